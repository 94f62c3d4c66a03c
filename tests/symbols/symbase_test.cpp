// The base classes of definitions and symbols: ids and their registration
// slots, the names shown in messages and used for mangling, alignment with
// the enclosing type, the walks to enclosing tables, moving between tables,
// use counting, and the declared name and its key.

#include "symbols/symbase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// A definition with the answers of a stored class held in fields.
class ttestdef : public tdef {
public:
  explicit ttestdef(tdeftyp kind, int64_t size = 4, int32_t align = 4)
      : tdef(kind), size(size), align(align) {}

  std::string display_name() const override { return shown_name; }
  std::string enclosing_types_prefix() const override { return prefix; }
  std::string enclosing_types_prefix_readable() const override { return prefix; }
  std::string unit_and_enclosing_prefix(bool, bool) override { return "UNIT." + prefix; }
  std::string param_mangle_text() const override { return "MANGLED"; }
  int64_t byte_size() const override { return size; }
  int32_t natural_alignment() const override { return align; }
  // Registration as a stored definition does it: an id below -2 becomes
  // the index it already has.
  void register_with_module() override {
    // A definition that has an id keeps it, so a second call neither appends it again nor changes
    // the module it belongs to.
    if (has_module_id()) return;
    // An unregistered definition whose hex text was asked for already sits in def_list, with index
    // i kept as -i - 3. Undoing that, -4 gives 4 - 3 = 1. Appending instead would give it a second
    // slot and change the unique name made from the first.
    if (def_id < -2) {
      def_id = -def_id - 3;
      return;
    }
    def_id = current_module->def_list->append(this);
    registering_module = current_module;
  }

  std::string shown_name = "<test type>";
  std::string prefix;
  int64_t size;
  int32_t align;
};

class ttestsym : public tsym {
public:
  ttestsym(tsymtyp kind, std::string_view name) : tsym(kind, name) {}
  void register_with_module() override {
    if (has_module_id()) return;
    sym_id = current_module->sym_list->append(this);
  }
};

class SymBaseTest : public ::testing::Test {
protected:
  // The module is made current because registration and id_as_hex_text take their slot list from
  // current_module. The position is cleared so that symbols created in a test do not pick up one
  // left from before.
  void SetUp() override {
    current_source_position = tfileposinfo{};
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
  }
  // A test may not have created the tables, hence the checks for null. Their references are given
  // up while the module still exists, because a destroyed definition empties its slot in the
  // module's def_list.
  void TearDown() override {
    if (implementation_table) implementation_table->release();
    if (interface_table) interface_table->release();
    current_module = nullptr;
    delete module;
  }

  // The module's interface and implementation tables, created on demand.
  tglobalsymtable* interface_symtable() {
    // share() gives the module a reference of its own; the one held here is dropped in TearDown.
    // Asking for the table also changes the module, so a test decides by its first call when the
    // module gets an interface table.
    if (!interface_table) {
      interface_table = new tglobalsymtable("TestUnit", module->unit_index);
      module->global_symtable = interface_table->share();
    }
    return interface_table;
  }
  tstaticsymtable* implementation_symtable() {
    if (!implementation_table) {
      implementation_table = new tstaticsymtable("TestUnit", module->unit_index);
      module->local_symtable = implementation_table->share();
    }
    return implementation_table;
  }
  TZEObjectList& module_definitions() { return *module->def_list; }

  // A type declared in the table: its definition and its type symbol.
  ttestdef* declare_type(TSymtable* table, std::string_view name, tdeftyp kind = orddef) {
    // The table takes both objects over, so a test releases the table and does not delete them.
    // The link from definition to symbol is set by hand, since ttestsym knows nothing of
    // definitions. An empty name leaves type_symbol null and the type anonymous.
    auto* def = new ttestdef(kind);
    table->add_def(def);
    if (!name.empty()) {
      auto* sym = new ttestsym(typesym, name);
      table->add_symbol(sym, false);
      def->type_symbol = sym;
    }
    return def;
  }

  tmodule* module = nullptr;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // Refers into capture, so it must stay declared after it: members are initialised in the order
  // of declaration.
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// ---------------------------------------------------------------------------
// Ids

TEST_F(SymBaseTest, NewDefinitionIsNotRegistered) {
  ttestdef def(orddef);
  EXPECT_EQ(def.def_id, -2);
  EXPECT_FALSE(def.has_module_id());
  EXPECT_EQ(def.owner, nullptr);
  EXPECT_EQ(def.type_symbol, nullptr);
  EXPECT_TRUE(def.def_options.empty());
  EXPECT_TRUE(def.def_states.empty());
  // Neither -2 nor -1 stands for a list position, so both are refused, although -1 already counts
  // as having a module id.
  expect_internal_error(2015102502, [&] { def.definition_list_index(); });
  def.def_id = -1;
  EXPECT_TRUE(def.has_module_id());
  expect_internal_error(2015102502, [&] { def.definition_list_index(); });
}

TEST_F(SymBaseTest, UniqueNameKeepsItsIndexThroughRegistration) {
  // With slot 0 filled the definition gets index 1, so a result of 0 cannot pass by chance.
  module_definitions().append(nullptr);  // index 0 is taken
  auto* def = new ttestdef(orddef);
  const std::string text = def->id_as_hex_text();
  EXPECT_EQ(text, "00000001");
  // Index 1 is kept as -1 - 3 = -4 until registration. That leaves has_module_id false while
  // definition_list_index can already decode the position.
  EXPECT_EQ(def->def_id, -4);
  EXPECT_FALSE(def->has_module_id());
  EXPECT_EQ(def->definition_list_index(), 1);
  EXPECT_EQ(def->id_as_hex_text(), text);  // not entered twice
  EXPECT_EQ(module_definitions().count(), 2);

  // Registration turns -4 back into 1 without appending, so the text used as a unique name is the
  // same before and after.
  def->register_with_module();
  EXPECT_EQ(def->def_id, 1);
  EXPECT_EQ(def->id_as_hex_text(), text);
  delete def;
}

TEST_F(SymBaseTest, HexTextIsUpperCaseAndNeedsAModule) {
  // Ten filled slots give the next definition index 10, the first whose hexadecimal digit is a
  // letter.
  for (int i = 0; i < 10; ++i) module_definitions().append(nullptr);
  ttestdef def(orddef);
  EXPECT_EQ(def.id_as_hex_text(), "0000000A");

  ttestdef orphan(orddef);
  current_module = nullptr;
  expect_internal_error(2015102505, [&] { orphan.id_as_hex_text(); });
}

TEST_F(SymBaseTest, FreedDefinitionLeavesItsModuleSlotEmpty) {
  auto* registered = new ttestdef(orddef);
  registered->register_with_module();
  // One definition has the plain id 0, the other the encoded id -1 - 3 = -4; the destructor has to
  // find the slot from either form.
  auto* entered = new ttestdef(orddef);
  entered->id_as_hex_text();
  ASSERT_EQ(module_definitions().count(), 2);

  delete registered;
  // The slot is emptied and not removed, since removing it would shift the later definitions away
  // from the indices in their ids.
  EXPECT_EQ(module_definitions().item_at(0), nullptr);
  EXPECT_EQ(module_definitions().item_at(1), entered);
  delete entered;
  EXPECT_EQ(module_definitions().item_at(1), nullptr);
}

TEST_F(SymBaseTest, FreeingDefinitionWithModuleButNoIdIsInternalError) {
  auto* def = new ttestdef(orddef);
  def->registering_module = module;
  delete def;  // reported and counted; a destructor cannot pass the abort on
  ASSERT_EQ(internal_errors.size(), 1u);
  EXPECT_EQ(internal_errors[0], 2021060101);
}

// ---------------------------------------------------------------------------
// Names

TEST_F(SymBaseTest, QualifiedTypeNames) {
  tglobalsymtable* unit = interface_symtable();
  ttestdef* record = declare_type(unit, "TRec", recorddef);
  auto* members = new trecordsymtable("TRec", 0, 1);
  members->def_owner = record;

  ttestdef* named = declare_type(members, "TInner");
  named->prefix = "TRec.";
  ttestdef* anonymous = declare_type(unit, "");
  anonymous->shown_name = "array of Byte";
  // A name starting with $ is internal: the type has a symbol, yet the qualified name comes from
  // display_name.
  ttestdef* internal = declare_type(unit, "$wasm_void_externref");
  internal->shown_name = "<internal>";
  ttestdef* routine_type = declare_type(unit, "TProc", procvardef);
  routine_type->shown_name = "procedure(Byte)";

  EXPECT_EQ(record->qualified_type_name(), "TRec");
  EXPECT_EQ(named->qualified_type_name(), "TRec.TInner");
  EXPECT_EQ(anonymous->qualified_type_name(), "array of Byte");
  EXPECT_EQ(internal->qualified_type_name(), "<internal>");
  EXPECT_EQ(routine_type->qualified_type_name(), "procedure(Byte)");
  EXPECT_EQ(named->fully_qualified_type_name(), "UNIT.TRec.TInner");

  // The mangled form joins the prefix as it stands to the upper-case key of the symbol, TRec. and
  // TINNER. Without a symbol it falls back to param_mangle_text.
  EXPECT_EQ(named->mangled_type_name(), "TRec.TINNER");
  EXPECT_EQ(anonymous->mangled_type_name(), "MANGLED");
  EXPECT_EQ(named->readable_type_name(), "TRec.TInner");
  EXPECT_EQ(anonymous->readable_type_name(), "<no type symbol>");

  // Short strings: a very long type name is cut to 255 characters.
  named->prefix = std::string(300, 'P');
  // 300 characters of prefix and 6 of TInner make 306, of which 255 remain.
  EXPECT_EQ(named->qualified_type_name().size(), 255u);
  members->release();
}

TEST_F(SymBaseTest, BaseClassAnswers) {
  ttestdef def(orddef, 4);
  EXPECT_EQ(def.size_in_bits(), 32);
  EXPECT_EQ(def.alignment_as_field(), 4);
  EXPECT_EQ(def.ancestor_def(), nullptr);
  EXPECT_EQ(def.own_symtable(gs_record), nullptr);
  EXPECT_EQ(def.tdef::display_name(), "<unknown type>");
  EXPECT_EQ(def.tdef::param_mangle_text(), "<unknown type>");
  // The base class has no answer for these two; calling them without an override ends in internal
  // error 211.
  expect_internal_error(211, [&] { def.tdef::variant_type_code(); });
  expect_internal_error(211, [&] { def.tdef::needs_init_final(); });
}

TEST_F(SymBaseTest, AlignmentWithEnclosingType) {
  struct Case {
    int32_t enclosing;
    int32_t own;
    int32_t expected;
  };
  for (const Case& c : {Case{8, 4, 8}, Case{2, 16, 16}, Case{4, 4, 4}}) {
    // The record is not in a table, so the unique_ptr frees it. That happens after members is
    // released at the end of the loop body, as members points to it.
    auto record = std::make_unique<ttestdef>(recorddef, 16, c.enclosing);
    auto* members = new trecordsymtable("TRec", 0, 1);
    members->def_owner = record.get();
    auto* field_type = new ttestdef(orddef, 4, c.own);
    members->add_def(field_type);
    // The larger of the two alignments wins: enclosing 8 raises 4 to 8, while enclosing 2 leaves
    // 16 as it is.
    EXPECT_EQ(field_type->alignment_with_enclosing(), c.expected)
        << c.enclosing << " " << c.own;
    members->release();
  }
  ttestdef top_level(orddef, 2, 2);
  EXPECT_EQ(top_level.alignment_with_enclosing(), 2);
}

TEST_F(SymBaseTest, DisplayNameOfSymbolsDropsInternalSuffix) {
  struct Case {
    const char* declared;
    const char* shown;
  };
  // The name is cut at its first $, so TList$1$crc5C loses both suffixes and a name that begins
  // with $ is shown as empty.
  for (const Case& c : {Case{"TList$1", "TList"}, Case{"TList$1$crc5C", "TList"},
                        Case{"Plain", "Plain"}, Case{"$hiddenX", ""}}) {
    ttestsym sym(typesym, c.declared);
    EXPECT_EQ(sym.display_name(), c.shown) << c.declared;
  }
}

TEST_F(SymBaseTest, NewSymbolTakesTheCurrentPosition) {
  current_source_position = tfileposinfo{12, 7, 1, 0};
  ttestsym sym(localvarsym, "Counter");
  EXPECT_EQ(sym.file_pos, (tfileposinfo{12, 7, 1, 0}));
  EXPECT_EQ(sym.visibility, vis_public);
  EXPECT_EQ(sym.sym_id, -2);
  EXPECT_FALSE(sym.has_module_id());
  EXPECT_EQ(sym.use_count, 0);
  EXPECT_EQ(sym.use_list, nullptr);
  EXPECT_EQ(sym.deprecation_message, nullptr);
  EXPECT_EQ(sym.name(), "COUNTER");
  EXPECT_EQ(sym.hash(), 0xFFFFFFFFu);  // never entered under its key
  expect_internal_error(200204171, [&] { sym.linker_name(); });
  expect_internal_error(211, [&] { sym.tsym::register_with_module(); });
}

TEST_F(SymBaseTest, DeclaredNames) {
  ttestsym upper(typesym, "FOO");
  ttestsym mixed(typesym, "Foo");
  // A name that equals its own upper-case key is marked with $, while Foo is mixed case and is
  // returned unmarked.
  EXPECT_EQ(upper.declared_name_or_marked(), "$FOO");
  EXPECT_EQ(mixed.declared_name_or_marked(), "Foo");
  ttestsym empty(typesym, "");
  expect_internal_error(200611011, [&] { empty.declared_name(); });
}

TEST_F(SymBaseTest, UsesAreCountedAndRecordedWithBrowser) {
  ttestsym sym(localvarsym, "x");
  sym.count_reference();
  EXPECT_EQ(sym.use_count, 1);
  EXPECT_EQ(sym.use_list, nullptr);

  active_settings.module_switch_set.include(cs_browser);
  current_source_position = tfileposinfo{40, 3, 1, 0};
  sym.count_reference();
  current_source_position = tfileposinfo{41, 9, 1, 0};
  sym.count_reference();
  EXPECT_EQ(sym.use_count, 3);
  ASSERT_NE(sym.use_list, nullptr);
  std::vector<int32_t> lines;
  for (TLinkedListItem* item = sym.use_list->first; item != nullptr; item = item->next)
    lines.push_back(static_cast<TrefItem*>(item)->position.line);
  // The first use was counted before the switch was on, so the list holds two positions while the
  // count is 3.
  EXPECT_EQ(lines, (std::vector<int32_t>{40, 41}));

  sym.add_references(5);
  EXPECT_EQ(sym.use_count, 8);
}

// ---------------------------------------------------------------------------
// Tables around a definition

TEST_F(SymBaseTest, UnitLevelTableOfNestedTables) {
  // The nesting is members, record, locals, routine, unit. A member table leads to its type
  // through def_owner, and the type leads to the table holding it through owner.
  tstaticsymtable* unit = implementation_symtable();
  ttestdef* routine = declare_type(unit, "", procdef);
  auto* locals = new tlocalsymtable(routine, 2);
  ttestdef* record = declare_type(locals, "TRec", recorddef);
  auto* members = new trecordsymtable("TRec", 0, 1);
  members->def_owner = record;
  ttestdef* inner = declare_type(members, "TInner");

  EXPECT_EQ(tdef::unit_level_symtable(members), unit);
  EXPECT_EQ(tdef::unit_level_symtable(locals), unit);
  EXPECT_EQ(tdef::unit_level_symtable(unit), unit);
  auto* macros = new tmacrosymtable(true);
  EXPECT_EQ(tdef::unit_level_symtable(macros), macros);

  // Without outermost: the first table that is not a record or object
  // table; with it, the unit's.
  EXPECT_EQ(inner->enclosing_symtable(false), locals);
  EXPECT_EQ(inner->enclosing_symtable(true), unit);
  EXPECT_EQ(routine->enclosing_symtable(false), unit);
  ttestdef loose(orddef);
  EXPECT_EQ(loose.enclosing_symtable(false), nullptr);

  expect_internal_error(200602034, [] { tdef::unit_level_symtable(nullptr); });
  auto* with_table = new twithsymtable(record, members->sym_list, nullptr);
  expect_internal_error(200602035, [&] { tdef::unit_level_symtable(with_table); });
  // A record table whose type is in no table leads nowhere.
  auto* detached = new trecordsymtable("TLoose", 0, 1);
  expect_internal_error(200602034, [&] { tdef::unit_level_symtable(detached); });

  // Released from the inside out: members points to record, which belongs to locals, and locals
  // points to routine, which belongs to unit.
  with_table->release();
  detached->release();
  macros->release();
  members->release();
  locals->release();
}

TEST_F(SymBaseTest, TableForSharedDefinitions) {
  tglobalsymtable* interface = interface_symtable();
  ttestdef* routine = declare_type(interface, "", procdef);
  auto* locals = new tlocalsymtable(routine, 2);
  ttestdef* record = declare_type(locals, "TRec", recorddef);
  auto* members = new trecordsymtable("TRec", 0, 1);
  members->def_owner = record;
  ttestdef* in_routine = declare_type(members, "TInner");
  ttestdef* in_unit = declare_type(interface, "TUnitType");

  // The type is declared inside a routine, so the search stops at the routine's locals; the record
  // table between them is skipped.
  EXPECT_EQ(in_routine->table_for_shared_defs(), locals);
  // A unit-level type: the implementation table, else the interface table.
  EXPECT_EQ(in_unit->table_for_shared_defs(), interface);
  // Creating the implementation table now changes the answer for the same type, so the table is
  // looked up at the call and not remembered.
  tstaticsymtable* implementation = implementation_symtable();
  EXPECT_EQ(in_unit->table_for_shared_defs(), implementation);

  auto* handler = new tstt_exceptsymtable;
  ttestdef* in_handler = declare_type(handler, "E");
  expect_internal_error(2015111701, [&] { in_handler->table_for_shared_defs(); });

  handler->release();
  members->release();
  locals->release();
}

TEST_F(SymBaseTest, MovingDefinitionsAndSymbols) {
  auto* from = new trecordsymtable("A", 0, 1);
  auto* to = new trecordsymtable("B", 0, 1);
  ttestdef* def = declare_type(from, "T");
  def->move_to_symtable(to);
  EXPECT_EQ(def->owner, to);
  EXPECT_EQ(from->def_list->count(), 0);
  EXPECT_EQ(to->def_list->item_at(0), def);

  tsym* sym = def->type_symbol;
  // The options are computed first so that options_computed is true and its reset by the move can
  // be seen.
  to->compute_table_options();
  sym->move_to_symtable(to);
  EXPECT_EQ(sym->owner, to);
  EXPECT_EQ(from->find_symbol("T"), nullptr);
  EXPECT_EQ(to->find_symbol("T"), sym);
  EXPECT_FALSE(to->options_computed);  // the contents changed

  sym->move_to_symtable_renamed(from, "RENAMED");
  EXPECT_EQ(sym->owner, from);
  EXPECT_EQ(to->find_symbol("T"), nullptr);
  EXPECT_EQ(from->find_symbol("RENAMED"), sym);
  EXPECT_EQ(sym->real_name, "T");

  from->release();
  to->release();
}

// ---------------------------------------------------------------------------
// Renaming a symbol in its table

TEST_F(SymBaseTest, SetDeclaredNameGivesTheEntryANewKey) {
  auto* table = new trecordsymtable("R", 0, 1);
  auto* sym = new ttestsym(fieldvarsym, "Foo");
  table->add_symbol(sym, false);

  // A leading $ is dropped and the case of the rest is kept: the key is hiddenFoo, not HIDDENFOO,
  // so an ordinary name, whose key is upper case, does not meet it.
  sym->set_declared_name("$hiddenFoo");
  EXPECT_EQ(sym->real_name, "$hiddenFoo");
  EXPECT_EQ(table->find_symbol("FOO"), nullptr);
  EXPECT_EQ(table->find_symbol("hiddenFoo"), sym);

  sym->set_declared_name("Bar");
  EXPECT_EQ(table->find_symbol("BAR"), sym);
  EXPECT_EQ(sym->declared_name(), "Bar");

  // A long name is keyed under the same 127 characters as any lookup.
  const std::string long_name(200, 'q');
  // 200 characters q give a key of 127 Q. The second lookup text has 130 characters and loses its
  // zzz to the same cut, so it finds the symbol too.
  sym->set_declared_name(long_name);
  EXPECT_EQ(table->find_symbol(TSymtable::make_key(long_name)), sym);
  EXPECT_EQ(table->find_symbol(TSymtable::make_key(std::string(127, 'Q') + "zzz")), sym);
  table->release();
}

TEST_F(SymBaseTest, SetDeclaredNameRenamesTheRightOneOfTwoEqualKeys) {
  auto* table = new trecordsymtable("R", 0, 1);
  auto* older = new ttestsym(fieldvarsym, "x");
  auto* newer = new ttestsym(fieldvarsym, "X");
  table->add_symbol(older, false);
  table->add_symbol(newer, false);
  ASSERT_EQ(table->find_symbol("X"), newer);

  // Looking up the old key X would find newer, so the rename has to pick the entry by the symbol
  // itself.
  older->set_declared_name("$hiddenx");
  EXPECT_EQ(table->find_symbol("hiddenx"), older);
  EXPECT_EQ(table->find_symbol("X"), newer);
  EXPECT_EQ(newer->real_name, "X");
  table->release();
}

TEST_F(SymBaseTest, UnkeyedSymbolKeepsItsNameUntilEntered) {
  ttestsym sym(typesym, "Old");
  sym.set_declared_name("New");
  EXPECT_EQ(sym.real_name, "New");
  auto* table = new trecordsymtable("R", 0, 1);
  auto* entered = new ttestsym(typesym, "Old");
  // The rename comes before add_symbol, so the table sees New and Old does not become a key.
  entered->set_declared_name("New");
  table->add_symbol(entered, false);  // the key is formed from the declared name
  EXPECT_EQ(table->find_symbol("NEW"), entered);
  table->release();
}

}  // namespace
