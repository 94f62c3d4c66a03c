// The helper- and generic-aware scope stack: registering the helpers and
// generic dummies of a pushed table with the current module and removing
// them when the table is popped.

#include "symbols/symstack.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/symdef_object.h"
#include "modules/fmodule.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// A plain ordinal definition.
class ttestord : public tstoreddef {
public:
  ttestord() : tstoreddef(orddef, false) {}
};

class SymStackTest : public ::testing::Test {
protected:
  void SetUp() override {
    init_symdef();
    init_symvar();
    init_symdef_record();
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 1000;

    module = new tmodule(nullptr, "MyUnit", "", true);
    current_module = module;
    system_table = keep(new tglobalsymtable("System", module->unit_index));
    unit_table = keep(new tglobalsymtable("MyUnit", module->unit_index));
    integer_def = new_ord(system_table, "LongInt");
    string_def = new_ord(system_table, "ShortString");
  }

  void TearDown() override {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
    delete module;
  }

  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  ttypesym* name_type(TSymtable* table, std::string_view name, tdef* def) {
    ttypesym* sym = ctypesym->create(ctor_sym_create{}, name, def);
    table->add_symbol(sym, false);
    return sym;
  }

  tdef* new_ord(TSymtable* table, std::string_view name) {
    auto* def = new ttestord;
    table->add_def(def);
    name_type(table, name, def);
    return def;
  }

  // An object type of the kind declared in the table, with its own table.
  tobjectdef* new_object(TSymtable* table, std::string_view name, tobjecttyp kind) {
    auto* def = new tobjectdef();
    def->object_kind = kind;
    def->struct_real_name = std::string(name);
    table->add_def(def);
    // The table-less object type borrows the table: the test releases it.
    def->member_table = keep(new tObjectSymtable(def, name, 0, 1));
    name_type(table, name, def);
    return def;
  }

  tobjectdef* new_helper(TSymtable* table, std::string_view name, tdef* extended) {
    tobjectdef* helper = new_object(table, name, odt_helper);
    helper->extended_def = extended;
    table->include_option_upward(sto_has_helper);
    return helper;
  }

  // The helpers registered for the type, in order; empty when none.
  std::vector<tdef*> helpers_for(tdef* def) {
    std::vector<tdef*> result;
    if (TZEObjectList* list = helpers_of_type(def))
      for (int32_t i = 0; i < list->count(); ++i)
        result.push_back(static_cast<tdef*>(list->item_at(i)));
    return result;
  }

  thelpermap& helper_map() { return module_scope_registries(module)->helper_map; }
  tgenericdummymap& dummy_map() {
    return module_scope_registries(module)->generic_dummy_map;
  }

  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
  tmodule* module = nullptr;
  std::vector<TSymtable*> tables;
  TSymtable* system_table = nullptr;
  TSymtable* unit_table = nullptr;
  tdef* integer_def = nullptr;
  tdef* string_def = nullptr;
  tdefawaresymtablestack stack;
};

// ---------------------------------------------------------------------------
// Helpers

TEST_F(SymStackTest, PushingAUnitRegistersItsHelpersAndPoppingRemovesThem) {
  tobjectdef* helper = new_helper(unit_table, "TIntHelper", integer_def);
  EXPECT_TRUE(helpers_for(integer_def).empty());

  stack.push(system_table);
  stack.push(unit_table);
  EXPECT_EQ(stack.top(), unit_table);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].level & vl_debug, vl_debug);
  EXPECT_NE(messages[0].text.find("Adding helper for " + helper_registry_key(integer_def)),
            std::string::npos)
      << messages[0].text;

  stack.pop(unit_table);
  EXPECT_TRUE(helpers_for(integer_def).empty());
  // The only helper's entry is gone from the map.
  EXPECT_EQ(helper_map().count(), 0);
  stack.pop(system_table);
}

// The maps are the module's own: another module has its own, and a module
// freed with entries still registered leaves nothing to the next module,
// even one made at the same address.
TEST_F(SymStackTest, TheMapsBelongToTheModuleAndGoWithIt) {
  tobjectdef* helper = new_helper(unit_table, "TIntHelper", integer_def);
  auto* generics = keep(new tstaticsymtable("MyUnit", module->unit_index));
  generics->table_options.include(sto_has_generic);
  tprocsym* routine_dummy = cprocsym->create(ctor_sym_create{}, "Max");
  routine_dummy->sym_options.include(sp_generic_dummy);
  generics->add_symbol(routine_dummy, false);
  EXPECT_EQ(module->scope_registries, nullptr);

  stack.push(unit_table);
  stack.push(generics);
  ASSERT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});
  ASSERT_EQ(dummy_map().count(), 1);
  ASSERT_NE(module->scope_registries, nullptr);

  tmodule* other = new tmodule(nullptr, "Other", "", true);
  current_module = other;
  EXPECT_FALSE(module_has_registered_helpers(other));
  EXPECT_TRUE(helpers_for(integer_def).empty());
  current_module = module;
  delete other;
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});

  // Freed while both maps hold entries; the next module starts empty.
  current_module = nullptr;
  delete module;
  module = new tmodule(nullptr, "MyUnit", "", true);
  current_module = module;
  EXPECT_EQ(module->scope_registries, nullptr);
  EXPECT_FALSE(module_has_registered_helpers(module));
  EXPECT_TRUE(helpers_for(integer_def).empty());
  EXPECT_EQ(dummy_map().count(), 0);

  // Popping onto empty maps finds nothing to remove; pushing again
  // registers with the new module as before.
  stack.pop(generics);
  stack.pop(unit_table);
  EXPECT_EQ(helper_map().count(), 0);
  stack.push(unit_table);
  stack.push(generics);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});
  EXPECT_EQ(dummy_map().count(), 1);

  // A module reset for recompiling starts with empty maps too.
  module->discard_compiled_state(false);
  EXPECT_FALSE(module_has_registered_helpers(module));
  EXPECT_TRUE(helpers_for(integer_def).empty());
  EXPECT_EQ(dummy_map().count(), 0);
  stack.pop(generics);
  stack.pop(unit_table);
}

TEST_F(SymStackTest, HelpersOfOneTypeStayInDeclarationOrder) {
  tobjectdef* first = new_helper(unit_table, "TFirst", integer_def);
  tobjectdef* for_string = new_helper(unit_table, "TStrHelper", string_def);
  tobjectdef* second = new_helper(unit_table, "TSecond", integer_def);
  TSymtable* other_unit = keep(new tglobalsymtable("Other", module->unit_index));
  tobjectdef* third = new_helper(other_unit, "TThird", integer_def);

  stack.push(other_unit);
  stack.push(unit_table);
  EXPECT_EQ(helpers_for(integer_def), (std::vector<tdef*>{third, first, second}));
  EXPECT_EQ(helpers_for(string_def), std::vector<tdef*>{for_string});
  tdef* last = nullptr;
  EXPECT_TRUE(last_visible_helper_for(integer_def, nullptr, last));
  EXPECT_EQ(last, second);

  // Popping one unit takes only its own helpers away.
  stack.pop(unit_table);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{third});
  EXPECT_TRUE(helpers_for(string_def).empty());
  stack.pop(other_unit);
  EXPECT_EQ(helper_map().count(), 0);
}

TEST_F(SymStackTest, HelpersNestedInAClassStayRegisteredAfterTheUnitIsPopped) {
  tobjectdef* outer = new_object(unit_table, "TOuter", odt_class);
  tobjectdef* nested = new_helper(outer->member_table, "TNested", string_def);
  EXPECT_TRUE(unit_table->table_options.contains(sto_has_helper));

  stack.push(unit_table);
  EXPECT_EQ(helpers_for(string_def), std::vector<tdef*>{nested});
  stack.pop(unit_table);
  // The walk from the class's table stops before the unit table.
  EXPECT_EQ(helpers_for(string_def), std::vector<tdef*>{nested});

  // Popping the class's own table removes it.
  tdefawaresymtablestack::remove_helpers(outer->member_table);
  EXPECT_TRUE(helpers_for(string_def).empty());
}

TEST_F(SymStackTest, OnlyUnitTablesAndTablesWithGenericsTakePart) {
  auto* local = keep(new tlocalsymtable(nullptr, 2));
  auto* record = keep(new trecordsymtable("TRec", 0, 1));
  new_helper(local, "TLocalHelper", integer_def);
  new_helper(record, "TRecHelper", integer_def);
  auto* implementation = keep(new tstaticsymtable("MyUnit", module->unit_index));

  struct take_part_case {
    const char* label;
    TSymtable* table;
    bool with_generic;
    bool expected;
  };
  const std::vector<take_part_case> cases = {
      {"local table with helpers only", local, false, false},
      {"record table with helpers only", record, false, false},
      {"implementation table without helpers", implementation, false, false},
      {"local table with generics", local, true, true},
      {"record table with generics", record, true, true},
  };
  for (const take_part_case& c : cases) {
    if (c.with_generic)
      c.table->table_options.include(sto_has_generic);
    else
      c.table->table_options.exclude(sto_has_generic);
    EXPECT_EQ(tdefawaresymtablestack::takes_part(c.table), c.expected) << c.label;
    stack.push(c.table);
    EXPECT_EQ(helpers_for(integer_def).size(), c.expected ? 1u : 0u) << c.label;
    stack.pop(c.table);
    EXPECT_TRUE(helpers_for(integer_def).empty()) << c.label;
  }
  implementation->table_options.include(sto_has_helper);
  EXPECT_TRUE(tdefawaresymtablestack::takes_part(implementation));
  EXPECT_FALSE(tdefawaresymtablestack::takes_part(nullptr));
}

TEST_F(SymStackTest, InsertBelowAndTheExplicitOperationsRegisterToo) {
  tobjectdef* helper = new_helper(unit_table, "TIntHelper", integer_def);
  stack.push(system_table);
  stack.insert_below(unit_table, system_table);
  EXPECT_EQ(stack.top(), system_table);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});
  tdefawaresymtablestack::remove_helpers_and_generics(unit_table);
  EXPECT_TRUE(helpers_for(integer_def).empty());

  // Registration without pushing, and removal without the take-part check.
  tdefawaresymtablestack::add_helpers_if_needed(unit_table);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{helper});
  tdefawaresymtablestack::remove_helpers_and_generics(unit_table);
  EXPECT_TRUE(helpers_for(integer_def).empty());
  auto* local = keep(new tlocalsymtable(nullptr, 2));
  new_helper(local, "TLocalHelper", integer_def);
  tdefawaresymtablestack::add_helpers_if_needed(local);
  EXPECT_TRUE(helpers_for(integer_def).empty());
}

TEST_F(SymStackTest, SomethingElseThanAnObjectInTheHelperMapIsAnInternalError) {
  thelpermap& map = helper_map();
  auto* entry = new thelperregistryentry(&map, "KEY");
  entry->helpers.append(integer_def);
  EXPECT_THROW(tdefawaresymtablestack::remove_helpers(unit_table), ECompilerAbort);
  EXPECT_EQ(internal_errors, std::vector<int32_t>{2011031501});
}

// ---------------------------------------------------------------------------
// Generic dummies

TEST_F(SymStackTest, GenericDummiesAreRegisteredWhileTheirTableIsPushed) {
  // The generic TList of another table, found on the stack when the dummy
  // of its plain name is registered.
  auto* other = keep(new tstaticsymtable("Other", module->unit_index));
  other->table_options.include(sto_has_generic);
  ttypesym* generic = name_type(other, "TList", string_def);
  // The dummies of the table pushed later: a type dummy whose type is not
  // known yet, a routine dummy and a plain type.
  auto* generics = keep(new tstaticsymtable("MyUnit", module->unit_index));
  generics->table_options.include(sto_has_generic);
  tundefineddef undefined(ctor_def_create{}, false);
  ttypesym* dummy = name_type(generics, "TList", &undefined);
  dummy->sym_options.include(sp_generic_dummy);
  tprocsym* routine_dummy = cprocsym->create(ctor_sym_create{}, "Max");
  routine_dummy->sym_options.include(sp_generic_dummy);
  generics->add_symbol(routine_dummy, false);
  name_type(generics, "TPlain", string_def);
  symtable_stack = &stack;

  stack.push(other);
  stack.push(generics);
  tgenericdummymap& map = dummy_map();
  ASSERT_EQ(map.count(), 2);
  tgenericdummylist* lists = map.lookup("TLIST");
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->entries.count(), 1);
  EXPECT_EQ(lists->entries.item_at(0)->dummy_sym, dummy);
  EXPECT_EQ(lists->entries.item_at(0)->resolved_sym, generic);
  ASSERT_NE(map.lookup("MAX"), nullptr);
  EXPECT_EQ(map.lookup("MAX")->entries.item_at(0)->resolved_sym, routine_dummy);
  EXPECT_EQ(map.lookup("TPLAIN"), nullptr);

  // An entry goes with the table its resolved symbol lies in.
  stack.pop(generics);
  ASSERT_EQ(map.count(), 1);
  ASSERT_EQ(map.lookup("TLIST")->entries.count(), 1);
  EXPECT_EQ(map.lookup("MAX"), nullptr);
  stack.pop(other);
  EXPECT_EQ(map.count(), 0);
  symtable_stack = nullptr;
  // The dummy's type lives on the stack frame: the table must not keep it.
  dummy->type_def = string_def;
}

TEST_F(SymStackTest, HelpersInsideTypesAreRegisteredWithoutTheirGenerics) {
  auto* generics = keep(new tstaticsymtable("MyUnit", module->unit_index));
  generics->table_options.include(sto_has_generic);
  tobjectdef* outer = new_object(generics, "TOuter", odt_class);
  tobjectdef* nested = new_helper(outer->member_table, "TNested", integer_def);
  ttypesym* inner_dummy = name_type(outer->member_table, "TInner", string_def);
  inner_dummy->sym_options.include(sp_generic_dummy);

  stack.push(generics);
  EXPECT_EQ(helpers_for(integer_def), std::vector<tdef*>{nested});
  EXPECT_EQ(dummy_map().count(), 0);
  stack.pop(generics);
}

}  // namespace
