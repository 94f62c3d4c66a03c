// Name lookup: the stack search with its flags, the type search, lookups by
// unit and in the system unit with their fatal messages, operators, use
// recording, messages about types; member lookup, the visibility rules,
// helpers and their registry, message methods, formal classes; the macro
// operations and the symbol-table globals.

#include "symbols/symlookup.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "modules/globstat.h"
#include "msgidx.h"
#include "scanner/scanner.h"
#include "symbols/predefmacros.h"
#include "symbols/symglobals.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symstack.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/scanner_in_use.h"

namespace {

// ---------------------------------------------------------------------------
// Test definitions and symbols

// A record or object type (or, with another kind, a plain type) with a
// readable name and its member table.  Object types are classes unless a
// test gives them another kind.
class tlookupdef : public tobjectdef {
public:
  // The body reads the member name and not the parameter, because the parameter has already been
  // moved from. The object kind follows from the definition kind: objectdef gives odt_class, while
  // recorddef or orddef gives odt_none. A helper therefore starts as a class and has its
  // object_kind changed afterwards.
  tlookupdef(tdeftyp def_kind, std::string def_name) : name(std::move(def_name)) {
    kind = def_kind;
    struct_real_name = name;
    object_kind = def_kind == objectdef ? odt_class : odt_none;
  }

  // Answers only the request for the record table and gives nullptr for other requests. A
  // definition made directly, without new_struct, has no member table, so even gs_record gives
  // nullptr there.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_record ? members : nullptr;
  }
  std::string display_name() const override { return name; }
  std::string readable_type_name() const override { return name; }
  std::string enclosing_types_prefix() const override { return std::string(); }

  std::string name;
  TSymtable* members = nullptr;  // owned by the fixture
};

// A routine with a readable name.
class tlookuproutine : public tprocdef {
public:
  explicit tlookuproutine(std::string routine_name) : name(std::move(routine_name)) {}
  std::string display_name() const override { return name; }
  std::string readable_type_name() const override { return name; }

  // A message method with the number.
  void set_message_number(int32_t id) {
    // The option and the number are set together, as a method handling message 15 needs both the
    // marker and the value that a search compares.
    proc_options.include(po_msgint);
    message_info.number = id;
  }

  std::string name;
};

// A symbol of whatever kind a test asks for, with its type handed in directly. It lets a test put
// a typesym, fieldvarsym or labelsym into a table without building the full symbol class for it.
class tlookupsym : public tsym {
public:
  tlookupsym(tsymtyp kind, std::string_view name, tdef* type = nullptr)
      : tsym(kind, name), type(type) {}

  tdef* symbol_type() const override { return type; }

  // Borrowed and possibly null: symbols made through the fixture's add have no type, while
  // new_struct passes the definition it has just made.
  tdef* type;
};

// A routine symbol with the overloads, in order.
void set_overloads(tprocsym* sym, std::initializer_list<tprocdef*> routines) {
  while (sym->overloads.count() > 0) sym->overloads.remove_first(sym->overloads.item_at(0));
  // The loop above has emptied the list, so a call replaces the overloads instead of adding to
  // them. The order of the arguments is kept and matters, since lookup_system_routine is expected
  // to return the first one.
  for (tprocdef* routine : routines) sym->overloads.append(routine);
}

// ---------------------------------------------------------------------------
// Fixture: the unit MYUNIT being compiled, another unit OTHER, a scope stack

class SymLookupTest : public ::testing::Test {
protected:
  // Both modules are made once and shared by the tests of the suite, which keeps their unit
  // indexes the same throughout. Anything a test hangs on them has to be taken off again in
  // TearDown.
  static void SetUpTestSuite() {
    module = new tmodule(nullptr, "MYUNIT", "", true);
    other_module = new tmodule(nullptr, "OTHER", "", true);
  }
  static void TearDownTestSuite() {
    delete other_module;
    delete module;
  }

  void SetUp() override {
    // The initialisation calls come first because the rest of SetUp and the tests create symbols
    // and definitions, some of them through class references such as cprocsym and corddef.
    init_symdef_object();
    init_symsym();
    init_symvar();
    init_symdef_ord();
    init_symdef_ptr();
    // Each test starts without mode switches; one that needs some calls set_modes. The previous
    // settings come back through saved_settings.
    active_settings.mode_switch_set = tmodeswitches();
    // With this switch on, system routines are looked up by their upper-case key, which would
    // change the results in SystemUnitFatalMessages. That test turns it on itself for its last
    // lookups.
    active_settings.module_switch_set.exclude(cs_compilesystem);

    // current_module is switched to match the table being made and ends up at MYUNIT, which is the
    // unit the tests take as being compiled.
    current_module = other_module;
    other_interface = keep(new tglobalsymtable("Other", other_module->unit_index));
    current_module = module;
    interface_table = keep(new tglobalsymtable("MyUnit", module->unit_index));
    implementation_table = keep(new tstaticsymtable("MyUnit", module->unit_index));
    // The modules refer to the tables without owning them.
    module->global_symtable = interface_table;
    module->local_symtable = implementation_table;
    other_module->global_symtable = other_interface;

    // A new, empty stack for each test: nothing is found through it until the test pushes tables.
    // The former pointer is held by saved_stack, so overwriting it here loses nothing.
    symtable_stack = new TSymtablestack();
    current_struct_def = nullptr;
    current_specialization_def = nullptr;
    // Left empty on purpose, so that the messages for a system unit that is not loaded can be
    // provoked. A test that needs a system unit assigns a table itself.
    system_unit_symtable = nullptr;
  }

  // The stack refers to tables, so it goes first, then the module links, and only then are the
  // tables released. The modules outlive the test, which is why their lists and registries are
  // emptied as well.
  void TearDown() override {
    delete symtable_stack;
    symtable_stack = nullptr;
    current_struct_def = nullptr;
    system_unit_symtable = nullptr;
    // The modules survive into the next test while the tables do not, so these links must be cut
    // or they would dangle.
    for (tmodule* each : {module, other_module}) {
      each->global_symtable = nullptr;
      each->local_symtable = nullptr;
    }
    // Released in reverse order of creation. A with table borrows the symbol list of a record made
    // before it, and a member table belongs to a type held by an earlier table, so the later one
    // has to go first.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
    install_active_scanner(nullptr);
    current_procinfo = nullptr;
    // Helpers registered by new_helper are entries of the shared module. Without the reset, a
    // later test that declares a TFOO in MYUNIT would find the helpers of an earlier one under the
    // same key.
    module->scope_registries.reset();
    module->imported_syms.release_all();
    module->sym_list->release_all();
    other_module->sym_list->release_all();
    module->local_macro_symtable = nullptr;
    // RecordingUses fills this map and sets its size by hand; both go back to empty together so
    // that they agree.
    module->unit_map.clear();
    module->unit_map_size = 0;
  }

  // Hands the table to the fixture for release in TearDown and returns it with its own type, so
  // the call can be wrapped around the new expression.
  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  // Replaces the whole set and does not add to it: an empty vector switches every mode off, which
  // the helper cases use to return from multi-helper mode to the single one.
  void set_modes(const std::vector<tmodeswitch>& modes) {
    active_settings.mode_switch_set = tmodeswitches();
    for (tmodeswitch mode : modes) active_settings.mode_switch_set.include(mode);
  }

  // The table stack from the bottom up.
  void push_all(const std::vector<TSymtable*>& bottom_first) {
    // The last table pushed becomes the top and is searched first, so the final element of the
    // vector is the innermost scope.
    for (TSymtable* table : bottom_first) symtable_stack->push(table);
  }

  // Makes a symbol, puts it into the table and lists it with its module. The symbol has no type.
  // Visibility is public unless stated, so a test names it only where access matters.
  tlookupsym* add(TSymtable* table, tsymtyp kind, const std::string& name,
                  tvisibility visibility = vis_public) {
    auto* sym = new tlookupsym(kind, name);
    sym->visibility = visibility;
    // This must come before the registration, which reads the owner of the symbol to choose the
    // module and lists nothing when there is no owner.
    table->add_symbol(sym, false);
    register_with_module(sym);
    return sym;
  }

  // A class (or record) type declared in the table, with its member table
  // and its type symbol.  The member table takes the current module's id.
  tlookupdef* new_struct(TSymtable* table, const std::string& name, tlookupdef* parent = nullptr,
                         tdeftyp kind = objectdef) {
    // The parent is taken as given, without a check of its kind, and stays null for a type without
    // an ancestor. The definition belongs to the table it is declared in, but its member table
    // belongs to the fixture.
    auto* def = new tlookupdef(kind, name);
    def->parent = parent;
    table->add_def(def);
    if (kind == objectdef)
      def->members = keep(new tObjectSymtable(def, name, 0, 1));
    else
      def->members = keep(new trecordsymtable(name, 0, 1));
    // The link from the member table back to its type. Tests often pass just the table, for
    // example to visibility_allows_access or nested_struct_path_name, and the type has to be
    // reachable from there.
    def->members->def_owner = def;
    // The type borrows its member table: the fixture releases it.
    def->member_table = static_cast<tabstractrecordsymtable*>(def->members);
    // The type and its symbol point at each other. The symbol is what a name lookup returns, and
    // its name gives the type's part of paths and registry keys.
    auto* type_sym = new tlookupsym(typesym, name, def);
    def->type_symbol = type_sym;
    table->add_symbol(type_sym, false);
    register_with_module(type_sym);
    return def;
  }

  // The same, declared in the other unit.
  tlookupdef* new_other_struct(const std::string& name, tlookupdef* parent = nullptr) {
    // The member table takes its module id from current_module, so the switch is what makes the
    // members count as foreign. Without it a private member would be visible in MYUNIT and the
    // visibility tests would lose their meaning. Afterwards the module is set to MYUNIT, whatever
    // it was before.
    current_module = other_module;
    tlookupdef* def = new_struct(other_interface, name, parent);
    current_module = module;
    return def;
  }

  // A helper for the type, declared in the table and registered in the
  // current module.
  tlookupdef* new_helper(TSymtable* table, const std::string& name, tdef* extended) {
    // The helper is built as a class and then turned into odt_helper. Its parent stays null, and
    // extended_def names the type it extends, which need not be an object type.
    tlookupdef* helper = new_struct(table, name);
    helper->object_kind = odt_helper;
    helper->extended_def = extended;
    thelpermap& map = module_scope_registries(current_module)->helper_map;
    const std::string key = helper_registry_key(extended);
    // Helpers of one type share one entry. The first helper finds no entry and makes one with the
    // map and the key; a second helper for the same type finds that entry and is appended to it.
    thelperregistryentry* entry = map.lookup(key);
    if (entry == nullptr) entry = new thelperregistryentry(&map, key);
    // The order of this list is the order of declaration, and it decides which helper wins: the
    // one appended last is the active one.
    entry->helpers.append(helper);
    return helper;
  }

  // A symbol is listed by the module of its table, as a unit records
  // it; uses from other units import it through that list.
  static void register_with_module(tsym* sym) {
    // The module is chosen by the id of the owning table: the index of OTHER selects the other
    // module, and any other id falls to MYUNIT. A symbol without an owner has no module and is not
    // listed.
    tmodule* owner = sym->owner == nullptr ? nullptr
                     : sym->owner->module_id == other_module->unit_index ? other_module
                                                                          : module;
    // The position returned by the list becomes the symbol's id, so the id and the place in the
    // module's list agree.
    if (owner != nullptr) sym->sym_id = owner->sym_list->append(sym);
  }

  // A routine symbol in the table, with the overloads.
  tprocsym* add_routines(TSymtable* table, const std::string& name,
                         std::initializer_list<tprocdef*> routines = {},
                         tvisibility visibility = vis_public) {
    // Uses the real routine symbol class and not tlookupsym, because the searches under test go
    // through its overload list.
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    sym->visibility = visibility;
    table->add_symbol(sym, false);
    set_overloads(sym, routines);
    // A routine that already has a symbol keeps it. In SystemUnitFatalMessages the second routine
    // is also listed under ZEK_UPPER, yet its proc_sym goes on pointing to $zek_write.
    for (tprocdef* routine : routines)
      if (routine->proc_sym == nullptr) routine->proc_sym = sym;
    return sym;
  }

  // A routine declared in the table.
  tlookuproutine* new_routine(TSymtable* table, const std::string& name) {
    // With a null table the routine has no owner: the caller must add it to a table or hold it in
    // a unique_ptr, as the tests that compile a routine do.
    auto* routine = new tlookuproutine(name);
    if (table != nullptr) table->add_def(routine);
    return routine;
  }

  // A method (routine symbol with one overload) of the type.
  tprocsym* add_method(tlookupdef* type, const std::string& name, tvisibility visibility) {
    // The visibility goes on the routine as well as on the symbol, since access to a routine
    // symbol is decided by its overloads. The routine is named after its type, such as TFOO.SHOW,
    // while the symbol is just SHOW.
    tlookuproutine* routine = new_routine(type->members, type->name + "." + name);
    routine->visibility = visibility;
    tprocsym* sym = add_routines(type->members, name, {routine}, visibility);
    routine->proc_sym = sym;
    return sym;
  }

  // A property of the table marked as the default one.
  tpropertysym* add_default_property(TSymtable* table, const std::string& name) {
    tpropertysym* property = cpropertysym->create(ctor_sym_create{}, name);
    // This option is what default_property_of looks for; a property without it, such as COUNT in
    // DefaultPropertyAndMessageMethods, is passed over.
    property->property_options.include(ppo_defaultproperty);
    table->add_symbol(property, false);
    return property;
  }

  // Real types of the operator tests, owned by the fixture.
  torddef* ordinal() {
    // Each call makes a separate definition with the range -100 to 100, so two calls give two
    // distinct types even though they are described alike.
    return keep_def(corddef->create(ctor_def_create{}, s32bit, constexpr_from_int64(-100),
                                    constexpr_from_int64(100), false));
  }
  tstringdef* short_string(int32_t length) {
    return keep_def(new tstringdef(st_shortstring, length));
  }
  // Made outside any scope: the fixture owns it.
  tpointerdef* pointer_to(tdef* pointed) {
    // The stack is taken away during the creation so that no scope can take the new type in. The
    // fixture owns it through keep_def, and a second owner would release it twice.
    TSymtablestack* const stack = symtable_stack;
    symtable_stack = nullptr;
    tpointerdef* def = cpointerdef->create(ctor_def_create{}, pointed);
    symtable_stack = stack;
    return keep_def(def);
  }
  template <class T>
  T* keep_def(T* def) {
    // The definitions live in a member of the fixture, so they are destroyed after TearDown has
    // released the tables whose routines refer to them.
    defs.emplace_back(def);
    return def;
  }
  // An operator routine of the table from the parameter to the result type.
  tlookuproutine* operator_routine(TSymtable* table, const std::string& name, tdef* parameter,
                                   tdef* result) {
    // Builds the routine only; the caller still has to list it under the operator's key, such as
    // $assign, with add_routines before a search can find it.
    tlookuproutine* routine = new_routine(table, name);
    // The routine type marks it as an operator. EnumeratorAndManagementOperators shows that a
    // routine under the same key without this mark is not chosen.
    routine->proc_type = potype_operator;
    routine->return_def = result;
    // The fixture owns the parameter, and the routine's list receives a plain pointer to it. The
    // parameter must therefore stay in params for as long as the routine is used.
    params.push_back(
        std::make_unique<tparavarsym>("p", uint16_t{1}, vs_value, parameter, tvaroptions()));
    routine->para_list->append(params.back().get());
    return routine;
  }

  // The routine becomes the one being compiled; nil: none.
  void compile_routine(tprocdef* routine) {
    // The flags are cleared with every change of routine, so a flag such as
    // pi_uses_static_symtable seen later was set by lookups made since this call. Only a pointer
    // to the routine is kept, so a test must call this with nullptr before its routine goes away.
    routine_info.flags = tprocinfoflags();
    routine_info.procdef = routine;
    current_procinfo = routine != nullptr ? &routine_info : nullptr;
  }

  // Runs the call and expects it to abort after showing the text as its first message. The list is
  // cleared beforehand, so front() belongs to this call, and it is left filled so that the caller
  // can check the message number next.
  void expect_fatal(const std::string& text, const std::function<void()>& call) {
    messages.clear();
    EXPECT_THROW(call(), ECompilerAbort);
    // An ASSERT because the next line reads the first element, which does not exist in an empty
    // list.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().text, text);
  }

  // The routine being compiled, installed by compile_routine.
  tprocinfo routine_info;
  // Declared before params, so it is destroyed after it: members go in reverse order, and the
  // parameters refer to these types.
  std::vector<std::unique_ptr<tdef>> defs;
  std::vector<std::unique_ptr<tparavarsym>> params;
  static inline tmodule* module = nullptr;
  static inline tmodule* other_module = nullptr;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  tglobalsymtable* other_interface = nullptr;
  std::vector<TSymtable*> tables;
  // The saved globals take their values when the fixture is constructed, before SetUp, and give
  // them back when it is destroyed, after TearDown. Assignments in between need no undoing of
  // their own.
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo, nullptr};
  tsavedglobal<bool> saved_error_shown{error_already_shown, false};
  tscannerinuse scanner_in_use;
  tscannerfile& scanner = scanner_in_use.scanner;
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end), the messages and the internal errors.
  tmessagecapture capture{true};
  // A short name for the recorded messages. It refers into capture, so clearing it in a test
  // clears the record itself.
  std::vector<trecordedmessage>& messages = capture.messages.messages;

  // The texts of the messages shown, without their numbers.
  std::vector<std::string> message_texts() const { return capture.messages.texts(); }
};

// ---------------------------------------------------------------------------
// Lookup order over the stack

TEST_F(SymLookupTest, InnermostTableWins) {
  // A table of locals needs a routine to belong to. The routine is given to the implementation
  // table, which then owns it.
  auto* routine = new_routine(nullptr, "P");
  implementation_table->add_def(routine);
  TSymtable* locals = keep(new tlocalsymtable(routine, 2));
  tlookupdef* record = new_struct(implementation_table, "TREC", nullptr, recorddef);
  // The with table is built on the symbol list of the record and not on a copy of it, so a field
  // added to the record later is found through it.
  TSymtable* with_record = keep(new twithsymtable(record, record->members->sym_list, nullptr));
  TSymtable* with_empty_record = nullptr;
  {
    tlookupdef* empty = new_struct(implementation_table, "TEMPTY", nullptr, recorddef);
    with_empty_record = keep(new twithsymtable(empty, empty->members->sym_list, nullptr));
  }

  // One table of the stack, with a note whether a symbol x is put into it for the case.
  struct layer {
    TSymtable* table;
    bool has_x;
  };
  struct stack_case {
    const char* label;
    std::vector<layer> bottom_first;
    int expected_layer;  // index into bottom_first; -1: not found
  };
  // The index counts from the bottom. In the case "implementation over interface", layers 0 and 1
  // have an x and layer 2, the locals, has none, so the search starts at 2, finds nothing there
  // and stops at 1.
  const std::vector<stack_case> cases = {
      {"unit, implementation, local",
       {{interface_table, true}, {implementation_table, true}, {locals, true}},
       2},
      {"only the interface",
       {{interface_table, true}, {implementation_table, false}, {locals, false}},
       0},
      {"implementation over interface",
       {{interface_table, true}, {implementation_table, true}, {locals, false}},
       1},
      {"with table over local", {{locals, true}, {with_record, true}}, 1},
      {"empty with table", {{implementation_table, true}, {with_empty_record, false}}, 0},
      {"nowhere", {{interface_table, false}, {locals, false}}, -1},
  };
  for (const stack_case& c : cases) {
    SCOPED_TRACE(c.label);
    // Runs parallel to the layers, with nullptr for a layer without x, so that expected_layer
    // indexes both lists.
    std::vector<tsym*> made;
    for (const layer& l : c.bottom_first) {
      if (!l.has_x) {
        made.push_back(nullptr);
        continue;
      }
      // A with table shares the record's list: the field is the record's.
      TSymtable* target = l.table == with_record ? record->members : l.table;
      made.push_back(add(target, l.table == with_record ? fieldvarsym : staticvarsym, "x"));
    }
    // The stack is shared by the cases, so the tables of the previous one have to be taken off
    // first.
    symtable_stack->clear();
    for (const layer& l : c.bottom_first) symtable_stack->push(l.table);
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    // The symbols were added as x and are searched as X: the key in the table is upper case, and
    // the caller of a lookup must pass it that way.
    const bool found = lookup_symbol("X", sym, table);
    if (c.expected_layer < 0) {
      EXPECT_FALSE(found);
      EXPECT_EQ(sym, nullptr);
      EXPECT_EQ(table, nullptr);
    } else {
      EXPECT_TRUE(found);
      EXPECT_EQ(sym, made[c.expected_layer]);
      // The table reported is the one on the stack. With with_record on top, that is the with
      // table, although the owner of the field is the record's own member table.
      EXPECT_EQ(table, c.bottom_first[c.expected_layer].table);
    }
    // The tables are used again by the next case, so each x is removed from the table that owns
    // it. For the with case this is the record's table, which is why the owner is asked and not
    // the layer.
    for (std::size_t i = 0; i < made.size(); ++i)
      if (made[i] != nullptr) made[i]->owner->remove_symbol(made[i]);
  }
}

// A successful lookup counts as a use of the symbol. The first call raises use_count from 0 to 1,
// and the second finds the same symbol but leaves the count at 1 because of ssf_no_addsymref.
TEST_F(SymLookupTest, AcceptedSymbolsAreRecordedUnlessTold) {
  tlookupsym* x = add(interface_table, staticvarsym, "X");
  push_all({interface_table});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("X", sym, table));
  EXPECT_EQ(x->use_count, 1);
  ASSERT_TRUE(lookup_symbol_flagged("X", sym, table, {ssf_no_addsymref}));
  EXPECT_EQ(x->use_count, 1);
}

TEST_F(SymLookupTest, UnitOnlyFlagAndTheCodeOneMarker) {
  tlookupsym* unit = add(interface_table, unitsym, "SYSUTILS");
  // The same name in the table pushed last, so a plain lookup stops here and does not reach the
  // unit symbol below it.
  tlookupsym* shadow = add(implementation_table, staticvarsym, "SYSUTILS");
  push_all({interface_table, implementation_table});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("SYSUTILS", sym, table));
  EXPECT_EQ(sym, shadow);
  // The variable is nearer, but with the flag a symbol that is not a unit or namespace is no
  // match, so the search goes on down to the interface.
  ASSERT_TRUE(lookup_symbol_flagged("SYSUTILS", sym, table, {ssf_unit_or_namespace_only}));
  EXPECT_EQ(sym, unit);
  // A leading character of code 1 asks for the same restriction from within the name itself; the
  // characters after it are the name to find.
  ASSERT_TRUE(lookup_symbol(std::string("\x01") + "SYSUTILS", sym, table));
  EXPECT_EQ(sym, unit);
  EXPECT_EQ(table, interface_table);
}

TEST_F(SymLookupTest, UnitSymbolsOfOtherModulesAreSkipped) {
  tlookupsym* below = add(interface_table, staticvarsym, "STRUTILS");
  add(other_interface, unitsym, "STRUTILS");
  // OTHER is on top and has a matching unit symbol. It is skipped because it belongs to another
  // module, and the variable underneath is found.
  push_all({interface_table, other_interface});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("STRUTILS", sym, table));
  EXPECT_EQ(sym, below);
  EXPECT_EQ(table, interface_table);

  // While a generic of the other unit is specialised its units count.
  tlookupdef* generic = new_other_struct("TGEN");
  tlookupdef* specialization = new_struct(implementation_table, "TGEN$1");
  specialization->generic_def = generic;
  // With no type being specialised, the routine installed below is the reason why the units of
  // OTHER count in the next lookup.
  current_specialization_def = nullptr;
  // The routine belongs to no table, so the unique_ptr frees it at the end of the test.
  std::unique_ptr<tlookuproutine> specialized(new_routine(nullptr, "SPECIALIZED"));
  specialized->def_options.include(df_specialization);
  specialized->generic_def = generic;
  compile_routine(specialized.get());
  ASSERT_TRUE(lookup_symbol("STRUTILS", sym, table));
  EXPECT_EQ(sym->kind, unitsym);
  // The fixture holds a plain pointer to the routine, so it is withdrawn before the unique_ptr
  // frees the routine.
  compile_routine(nullptr);
}

TEST_F(SymLookupTest, SearchOptionFlag) {
  tlookupsym* marked = add(interface_table, staticvarsym, "V");
  marked->sym_options.include(sp_internal);
  add(implementation_table, staticvarsym, "V");
  push_all({interface_table, implementation_table});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The innermost V lacks sp_internal and is passed over, so the marked one in the interface is
  // returned.
  ASSERT_TRUE(lookup_symbol_having_option("V", sym, table, sp_internal));
  EXPECT_EQ(sym, marked);

  // Inside a method (an ObjectSymtable on the stack) the search ends there.
  tlookupdef* cls = new_struct(interface_table, "TC");
  symtable_stack->push(cls->members);
  // Preset so that the failing call can be seen to leave sym alone. The table output does change,
  // to the class table where the search ended; lookup_symbol, in contrast, sets both outputs to
  // nullptr when it fails.
  tsym* untouched = marked;
  sym = untouched;
  EXPECT_FALSE(lookup_symbol_having_option("V", sym, table, sp_internal));
  EXPECT_EQ(sym, untouched);
  EXPECT_EQ(table, cls->members);
}

TEST_F(SymLookupTest, InvisiblePrivateFieldIsPassedOver) {
  tlookupsym* global = add(implementation_table, staticvarsym, "F");
  // Declared in OTHER, so its private field cannot be seen from MYUNIT. The search treats the
  // field as absent and continues to the global variable below the with table.
  tlookupdef* other_class = new_other_struct("TOTHER");
  add(other_class->members, fieldvarsym, "F", vis_private);
  TSymtable* with_other =
      keep(new twithsymtable(other_class, other_class->members->sym_list, nullptr));
  push_all({implementation_table, with_other});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("F", sym, table));
  EXPECT_EQ(sym, global);
}

TEST_F(SymLookupTest, WithOverGenericParameterIsSkipped) {
  tlookupsym* global = add(implementation_table, staticvarsym, "A");
  // An undefineddef takes the place of a generic parameter, whose members are not known yet. Field
  // A is really in the list of the with table, so finding the global proves that the table as a
  // whole was skipped.
  auto* undefined = new tlookupdef(undefineddef, "T");
  implementation_table->add_def(undefined);
  TSymtable* generic_members = keep(new trecordsymtable("T", 0, 1));
  add(generic_members, fieldvarsym, "A");
  TSymtable* with_generic = keep(new twithsymtable(undefined, generic_members->sym_list, nullptr));
  push_all({implementation_table, with_generic});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("A", sym, table));
  EXPECT_EQ(sym, global);
}

TEST_F(SymLookupTest, StaticTableUseIsNotedForTheRoutine) {
  add(implementation_table, staticvarsym, "S");
  add(interface_table, staticvarsym, "I");
  push_all({interface_table, implementation_table});
  std::unique_ptr<tlookuproutine> routine(new_routine(nullptr, "P"));
  compile_routine(routine.get());
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // A symbol from the interface table leaves the flag unset; the next lookup hits the
  // implementation table and sets it. The order matters, as nothing clears the flag in between.
  ASSERT_TRUE(lookup_symbol("I", sym, table));
  EXPECT_FALSE(routine_info.flags.contains(pi_uses_static_symtable));
  ASSERT_TRUE(lookup_symbol("S", sym, table));
  EXPECT_TRUE(routine_info.flags.contains(pi_uses_static_symtable));
  compile_routine(nullptr);
}

TEST_F(SymLookupTest, ClassTableOnTheStackSearchesAncestors) {
  tlookupdef* base = new_struct(interface_table, "TBASE");
  tlookupsym* inherited_member = add(base->members, fieldvarsym, "COUNT");
  tlookupsym* nested = add(base->members, typesym, "TNESTED");
  tlookupdef* derived = new_struct(interface_table, "TDERIVED", base);
  // Just the table of the derived class is pushed. COUNT can be found only by following the parent
  // link from there to TBASE.
  push_all({interface_table, derived->members});
  current_struct_def = derived;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("COUNT", sym, table));
  EXPECT_EQ(sym, inherited_member);
  // For an inherited member the table reported is the ancestor's own table, not the class table on
  // the stack.
  EXPECT_EQ(table, base->members);
  // Nested types of ancestors are types.
  ASSERT_TRUE(lookup_type_symbol("TNESTED", sym, table));
  EXPECT_EQ(sym, nested);
  EXPECT_EQ(table, base->members);
  // A failed search clears both outputs, so the values from the lookup before must not remain.
  EXPECT_FALSE(lookup_type_symbol("NOWHERE", sym, table));
  EXPECT_EQ(sym, nullptr);
  EXPECT_EQ(table, nullptr);
}

// ---------------------------------------------------------------------------
// Type names

TEST_F(SymLookupTest, FieldsAndMethodsDoNotHideTypes) {
  tlookupsym* type = add(interface_table, typesym, "TPOINT");
  tlookupdef* cls = new_struct(interface_table, "TSHAPE");
  tlookupsym* field = add(cls->members, fieldvarsym, "TPOINT");
  // A method under the name of a type. Like the field TPOINT, it sits in the inner table and would
  // be found first by a plain lookup.
  add_method(cls, "TSIZE", vis_public);
  tlookupsym* size_type = add(interface_table, typesym, "TSIZE");
  push_all({interface_table, cls->members});
  current_struct_def = cls;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol("TPOINT", sym, table));
  EXPECT_EQ(sym, field);
  ASSERT_TRUE(lookup_type_symbol("TPOINT", sym, table));
  EXPECT_EQ(sym, type);
  EXPECT_EQ(table, interface_table);
  ASSERT_TRUE(lookup_type_symbol("TSIZE", sym, table));
  EXPECT_EQ(sym, size_type);
  // The plain lookup of TPOINT counted a use of the field, so only the type search counts here,
  // which gives 1.
  EXPECT_EQ(type->use_count, 1);
}

// ---------------------------------------------------------------------------
// Lookups by unit

TEST_F(SymLookupTest, LookupInUnit) {
  tlookupsym* in_interface = add(interface_table, typesym, "TA");
  tlookupsym* in_implementation = add(implementation_table, staticvarsym, "B");
  add(other_interface, typesym, "TO");
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // No table has been pushed in this test: the search goes through the tables of the module given
  // and does not need the stack.
  ASSERT_TRUE(lookup_symbol_in_unit(module, "TA", sym, table));
  EXPECT_EQ(sym, in_interface);
  EXPECT_EQ(in_interface->use_count, 1);
  ASSERT_TRUE(lookup_symbol_in_unit(module, "B", sym, table));
  EXPECT_EQ(sym, in_implementation);
  EXPECT_EQ(table, implementation_table);
  // Another module's implementation table is not searched.
  other_module->local_symtable = implementation_table;
  // The table was assigned to OTHER just above, so B would be found if implementation tables of
  // other modules were searched. The failure also clears sym, unlike the call with a null module
  // below.
  EXPECT_FALSE(lookup_symbol_in_unit(other_module, "B", sym, table));
  EXPECT_EQ(sym, nullptr);
  other_module->local_symtable = nullptr;
  // A nil module leaves the outputs alone.
  sym = in_interface;
  EXPECT_FALSE(lookup_symbol_in_unit(nullptr, "TA", sym, table));
  EXPECT_EQ(sym, in_interface);

  // This lookup takes the name in any letter case: "ta" finds TA.
  EXPECT_EQ(lookup_current_unit_type("ta"), in_interface);
  EXPECT_EQ(lookup_current_unit_type("missing"), nullptr);
  // B exists but is a variable. A missing name gives nullptr, while a symbol of the wrong kind is
  // an internal error.
  expect_internal_error(2014091207, [] { lookup_current_unit_type("b"); });
}

TEST_F(SymLookupTest, LookupInNamedUnit) {
  tlookupsym* other_type = add(other_interface, typesym, "TO");
  tlookupsym* own_private = add(implementation_table, typesym, "TP");
  push_all({other_interface, interface_table});
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_symbol_in_named_unit("OTHER", "TO", sym, table));
  EXPECT_EQ(sym, other_type);
  // A lookup by unit name records no use, in contrast to lookup_symbol_in_unit, which raised the
  // count in the test before.
  EXPECT_EQ(other_type->use_count, 0);
  // TP is declared in the implementation table, which is not on the stack. It is found because
  // MYUNIT is the unit being compiled; the same name asked of OTHER fails.
  ASSERT_TRUE(lookup_symbol_in_named_unit("MYUNIT", "TP", sym, table));
  EXPECT_EQ(sym, own_private);
  EXPECT_FALSE(lookup_symbol_in_named_unit("OTHER", "TP", sym, table));

  // The last argument says whether a missing type is fatal. With false the result is nullptr and
  // no message appears, with true the compiler aborts with message 6050.
  EXPECT_EQ(lookup_unit_type("OTHER", "TO", true), other_type);
  EXPECT_EQ(lookup_unit_type("OTHER", "TX", false), nullptr);
  EXPECT_TRUE(messages.empty());
  expect_fatal(
      "Cannot find type \"TX\" in unit \"OTHER\". Check if you use the correct run time library.",
      [] { lookup_unit_type("OTHER", "TX", true); });
  EXPECT_EQ(messages.front().number, 6050);
}

// ---------------------------------------------------------------------------
// The system unit

TEST_F(SymLookupTest, SystemUnitFatalMessages) {
  // Each entry point is called while system_unit_symtable is null, so all four must stop with the
  // same message before they look for a name.
  expect_fatal("System unit not loaded", [] { require_system_unit(); });
  EXPECT_EQ(messages.front().number, 5100);
  expect_fatal("System unit not loaded", [] { lookup_system_type("LONGINT"); });
  expect_fatal("System unit not loaded", [] { lookup_system_routine("zek_write"); });
  expect_fatal("System unit not loaded", [] { list_system_routine_overloads("zek_write"); });

  // The interface of OTHER plays the system unit from here on.
  system_unit_symtable = other_interface;
  tlookupsym* longint = add(other_interface, typesym, "LONGINT");
  add(other_interface, staticvarsym, "FILEMODE");
  // Compiler-made names keep their letter case in the key.
  auto* first = new_routine(other_interface, "zek_write(LongInt)");
  auto* second = new_routine(other_interface, "zek_write(Char)");
  // The leading $ marks a name made by the compiler. The search for zek_write adds it to form the
  // key and keeps the lower-case letters.
  tprocsym* write = add_routines(other_interface, "$zek_write", {first, second});
  first->proc_sym = write;
  second->proc_sym = write;
  // Listed in upper case and without the $, so it is reachable only by the key used while the
  // system unit is compiled.
  add_routines(other_interface, "ZEK_UPPER", {second});

  EXPECT_EQ(lookup_system_type("LONGINT"), longint);
  expect_fatal(
      "Cannot find system type \"TMISSING\". Check if you use the correct run time library.",
      [] { lookup_system_type("TMISSING"); });
  EXPECT_EQ(messages.front().number, 6047);
  // FILEMODE is present but is a variable. For the caller that is no better than a missing type,
  // so the message is the same.
  expect_fatal(
      "Cannot find system type \"FILEMODE\". Check if you use the correct run time library.",
      [] { lookup_system_type("FILEMODE"); });
  EXPECT_EQ(lookup_system_type_if_present("TMISSING"), nullptr);
  EXPECT_EQ(lookup_system_type_if_present("LONGINT"), longint);
  // The tolerant form forgives a missing name only; a symbol that is not a type still aborts.
  expect_fatal(
      "Cannot find system type \"FILEMODE\". Check if you use the correct run time library.",
      [] { lookup_system_type_if_present("FILEMODE"); });

  EXPECT_EQ(lookup_system_routine("zek_write"), first);
  // Outside the system unit the key sought is $zek_upper, which does not exist. Once
  // cs_compilesystem is set below, the key becomes ZEK_UPPER and the same call succeeds.
  expect_fatal("Unknown compilerproc \"zek_upper\". Check if you use the correct run time library.",
               [] { lookup_system_routine("zek_upper"); });
  EXPECT_EQ(messages.front().number, 6046);
  expect_fatal("Unknown compilerproc \"FILEMODE\". Check if you use the correct run time library.",
               [] { lookup_system_routine("FILEMODE"); });
  // While the system unit itself is compiled the upper-case key counts.
  active_settings.module_switch_set.include(cs_compilesystem);
  EXPECT_EQ(lookup_system_routine("zek_upper"), second);

  messages.clear();
  list_system_routine_overloads("zek_write");
  // One line per overload, in order.
  EXPECT_EQ(message_texts(), (std::vector<std::string>{"Found declaration: $zek_write;",
                                                       "Found declaration: $zek_write;"}));
  // Listing overloads is reached with a routine name that should exist, so a missing name and a
  // symbol that is no routine are both internal errors and not fatal messages.
  expect_internal_error(2016060302, [] { list_system_routine_overloads("missing"); });
  expect_internal_error(2016060302, [] { list_system_routine_overloads("LONGINT"); });
}

// ---------------------------------------------------------------------------
// Visibility

TEST_F(SymLookupTest, VisibilityCases) {
  // The cast covers the cases that matter: a class of the other unit, one of this unit, two
  // descendants of the foreign class, an unrelated class, a type nested in the own class, and a
  // helper for the foreign class.
  tlookupdef* foreign = new_other_struct("TFOREIGN");
  tlookupdef* own = new_struct(interface_table, "TOWN");
  tlookupdef* descendant = new_struct(interface_table, "TDESC", foreign);
  tlookupdef* sibling = new_struct(interface_table, "TSIBLING", foreign);
  tlookupdef* unrelated = new_struct(interface_table, "TUNRELATED");
  tlookupdef* nested = new_struct(own->members, "TNESTED");
  tlookupdef* helper = new_struct(interface_table, "TFOREIGNHELPER");
  helper->object_kind = odt_helper;
  helper->extended_def = foreign;

  // member_type declares the member, current_struct is the type whose code is being compiled (null
  // outside types), and context is the type through which the member is reached.
  struct visibility_case {
    const char* label;
    tlookupdef* member_type;
    tvisibility visibility;
    tlookupdef* current_struct;
    tlookupdef* context;
    bool visible;
  };
  // Plain private and protected open a member to its whole unit, the strict forms do not. TDESC
  // reaching a strict protected member through TSIBLING is refused, as the sibling is not TDESC or
  // one of its descendants. With plain protected the same access passes, because TSIBLING is
  // declared in this unit.
  const std::vector<visibility_case> cases = {
      {"private, other unit, outside types", foreign, vis_private, nullptr, nullptr, false},
      {"private, this unit, outside types", own, vis_private, nullptr, nullptr, true},
      {"private, this unit, from another type", own, vis_private, unrelated, unrelated, true},
      {"private, other unit, from a descendant", foreign, vis_private, descendant, descendant,
       false},
      {"strict private, from the type", own, vis_strictprivate, own, own, true},
      {"strict private, from a nested type", own, vis_strictprivate, nested, nested, true},
      {"strict private, from another type of the unit", own, vis_strictprivate, unrelated,
       unrelated, false},
      {"strict private, outside types", own, vis_strictprivate, nullptr, nullptr, false},
      {"protected, other unit, descendant through itself", foreign, vis_protected, descendant,
       descendant, true},
      {"protected, other unit, unrelated type", foreign, vis_protected, unrelated, unrelated,
       false},
      {"protected, other unit, outside types", foreign, vis_protected, nullptr, nullptr, false},
      {"protected, this unit, outside types", own, vis_protected, nullptr, nullptr, true},
      {"strict protected, descendant through itself", foreign, vis_strictprotected, descendant,
       descendant, true},
      {"strict protected, descendant through the base", foreign, vis_strictprotected, descendant,
       foreign, true},
      {"strict protected, descendant through a sibling", foreign, vis_strictprotected, descendant,
       sibling, false},
      {"protected, descendant through a sibling of this unit", foreign, vis_protected, descendant,
       sibling, true},
      {"strict protected, this unit, outside types", own, vis_strictprotected, nullptr, nullptr,
       false},
      {"protected, inside a helper of the type", foreign, vis_protected, helper, foreign, true},
      {"strict protected, context a helper of the type", foreign, vis_strictprotected, nullptr,
       helper, true},
      {"public, other unit", foreign, vis_public, nullptr, nullptr, true},
      {"published, other unit", foreign, vis_published, unrelated, unrelated, true},
  };
  for (const visibility_case& c : cases) {
    SCOPED_TRACE(c.label);
    // The check reads the type being compiled from this global, while the context is passed as an
    // argument.
    current_struct_def = c.current_struct;
    EXPECT_EQ(visibility_allows_access(c.member_type->members, c.visibility, c.context), c.visible);
  }

  // A capturer sees every member of every type.
  own->object_options.include(oo_is_capturer);
  current_struct_def = own;
  EXPECT_TRUE(visibility_allows_access(foreign->members, vis_strictprivate, nullptr));
  own->object_options.exclude(oo_is_capturer);

  // Visibilities that no member should have at this point are internal errors, and so is a table
  // that belongs to a unit and not to a type, even when the member is public.
  current_struct_def = nullptr;
  expect_internal_error(2019050702,
                        [&] { visibility_allows_access(own->members, vis_hidden, nullptr); });
  expect_internal_error(2019050702,
                        [&] { visibility_allows_access(own->members, vis_none, nullptr); });
  expect_internal_error(200810285,
                        [&] { visibility_allows_access(interface_table, vis_public, nullptr); });
}

TEST_F(SymLookupTest, SpecializationsUseTheirGenericsRules) {
  tlookupdef* generic = new_struct(interface_table, "TLIST$1");
  generic->def_options.include(df_generic);
  tlookupdef* specialization = new_other_struct("TLIST$1$LONGINT");
  specialization->def_options.include(df_specialization);
  specialization->generic_def = generic;
  // The specialisation lives in the other unit, its generic here: private
  // members of the specialisation are visible in this unit.
  current_struct_def = nullptr;
  EXPECT_TRUE(visibility_allows_access(specialization->members, vis_private, nullptr));

  // A type marked as a specialisation but without a generic: the check has nothing to refer to and
  // stops with its own error number.
  tlookupdef* broken = new_struct(interface_table, "TBROKEN");
  broken->def_options.include(df_specialization);
  expect_internal_error(2024041201,
                        [&] { visibility_allows_access(broken->members, vis_private, nullptr); });
  broken->generic_def = new_struct(interface_table, "TNOTSTRUCT");
  // The kind is changed only after new_struct has built a full class, so the generic now exists
  // but is no structured type, which leads to a second, different error.
  broken->generic_def->kind = orddef;
  expect_internal_error(2024020901,
                        [&] { visibility_allows_access(broken->members, vis_private, nullptr); });
  // The definition was built as an object type, so it gets that kind back before the fixture
  // releases it.
  broken->generic_def->kind = objectdef;
}

TEST_F(SymLookupTest, RoutineSymbolVisibleThroughAnyOverload) {
  tlookupdef* foreign = new_other_struct("TFOREIGN");
  current_module = other_module;
  tprocsym* method = add_method(foreign, "RUN", vis_private);
  current_module = module;
  auto* public_overload = new_routine(nullptr, "TFOREIGN.RUN(x)");
  foreign->members->add_def(public_overload);
  current_struct_def = nullptr;
  // The only overload is private in another unit. Appending the public one below makes the symbol
  // visible without any change to its own visibility.
  EXPECT_FALSE(symbol_visible_from_struct(method, nullptr));
  method->overloads.append(public_overload);
  EXPECT_TRUE(symbol_visible_from_struct(method, nullptr));
  // An overload declared elsewhere (an inherited one) does not count.
  public_overload->owner = other_interface;
  EXPECT_FALSE(symbol_visible_from_struct(method, nullptr));
  // The routine was added to the member table of the class, so that owner is restored before the
  // tables are released.
  public_overload->owner = foreign->members;

  // A generic placeholder without overloads uses its own visibility.
  tlookupsym* dummy = add(foreign->members, procsym, "GENERICRUN", vis_public);
  dummy->sym_options.include(sp_generic_dummy);
  EXPECT_TRUE(symbol_visible_from_struct(dummy, nullptr));
  dummy->visibility = vis_private;
  EXPECT_FALSE(symbol_visible_from_struct(dummy, nullptr));
}

// ---------------------------------------------------------------------------
// Member lookup and helpers

TEST_F(SymLookupTest, MemberLookupWalksAncestorsWithVisibility) {
  tlookupdef* base = new_other_struct("TBASE");
  current_module = other_module;
  tlookupsym* base_private = add(base->members, fieldvarsym, "SECRET", vis_private);
  tlookupsym* base_public = add(base->members, fieldvarsym, "VALUE", vis_public);
  current_module = module;
  tlookupdef* derived = new_struct(interface_table, "TDERIVED", base);
  current_struct_def = derived;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The first type is where the search begins, the second is the context for the visibility check.
  // VALUE is not in TDERIVED, so the parent link leads to TBASE, and the table returned is that of
  // TBASE.
  ASSERT_TRUE(lookup_member_in_class(derived, derived, "VALUE", sym, table, {}));
  EXPECT_EQ(sym, base_public);
  EXPECT_EQ(table, base->members);
  EXPECT_EQ(base_public->use_count, 1);
  // SECRET exists but is private in OTHER, which counts as not found: both outputs are cleared and
  // no use is recorded.
  EXPECT_FALSE(lookup_member_in_class(derived, derived, "SECRET", sym, table, {}));
  EXPECT_EQ(sym, nullptr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(base_private->use_count, 0);
  // The context must derive from the class searched.
  tlookupdef* unrelated = new_struct(interface_table, "TUNRELATED");
  expect_internal_error(
      200811161, [&] { lookup_member_in_class(derived, unrelated, "VALUE", sym, table, {}); });
}

TEST_F(SymLookupTest, HelperMethodHidesClassMember) {
  tlookupdef* cls = new_struct(interface_table, "TFOO");
  tprocsym* class_method = add_method(cls, "SHOW", vis_public);
  tlookupdef* helper = new_helper(interface_table, "TFOOHELPER", cls);
  tprocsym* helper_method = add_method(helper, "SHOW", vis_public);
  tprocsym* helper_only = add_method(helper, "EXTRA", vis_public);
  current_struct_def = nullptr;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // With ssf_search_helper the helper comes before the class's own table, so the method of the
  // helper hides SHOW. Without the flag, in the next call, helpers are not considered.
  ASSERT_TRUE(lookup_member_in_class(cls, cls, "SHOW", sym, table, {ssf_search_helper}));
  EXPECT_EQ(sym, helper_method);
  ASSERT_TRUE(lookup_member_in_class(cls, cls, "SHOW", sym, table, {}));
  EXPECT_EQ(sym, class_method);
  ASSERT_TRUE(lookup_member_in_class(cls, cls, "EXTRA", sym, table, {ssf_search_helper}));
  EXPECT_EQ(sym, helper_only);

  // Inside the helper: its own table first, the extended class next; an
  // inherited call skips the helper's own table.
  ASSERT_TRUE(lookup_member_in_helper(helper, helper, "SHOW", sym, table, {}));
  EXPECT_EQ(sym, helper_method);
  ASSERT_TRUE(lookup_member_in_helper(helper, helper, "SHOW", sym, table, {ssf_has_inherited}));
  EXPECT_EQ(sym, class_method);
  // EXTRA exists in the helper's own table alone. An inherited call leaves that table out, and
  // neither the extended class nor an ancestor has the name, so the search fails.
  EXPECT_FALSE(lookup_member_in_helper(helper, helper, "EXTRA", sym, table, {ssf_has_inherited}));
  // The search has to start from a helper; an ordinary class is an internal error.
  expect_internal_error(2011030101,
                        [&] { lookup_member_in_helper(cls, cls, "SHOW", sym, table, {}); });
}

TEST_F(SymLookupTest, HelperRegistryOrderAndMultiHelpers) {
  tlookupdef* cls = new_struct(interface_table, "TFOO");
  tlookupdef* first = new_helper(interface_table, "TFIRST", cls);
  tprocsym* first_both = add_method(first, "BOTH", vis_public);
  tprocsym* first_only = add_method(first, "ONLYFIRST", vis_public);
  tlookupdef* second = new_helper(interface_table, "TSECOND", cls);
  tprocsym* second_both = add_method(second, "BOTH", vis_public);

  EXPECT_EQ(helper_registry_key(cls), "MYUNIT$_$TFOO_$_");
  TZEObjectList* registered = helpers_of_type(cls);
  ASSERT_NE(registered, nullptr);
  ASSERT_EQ(registered->count(), 2);
  // The registry keeps the order of declaration. The active helper is searched from the end, so
  // TSECOND is the one returned below.
  EXPECT_EQ(registered->item_at(0), first);
  EXPECT_EQ(registered->item_at(1), second);
  tdef* helper = nullptr;
  ASSERT_TRUE(last_visible_helper_for(cls, nullptr, helper));
  EXPECT_EQ(helper, second);

  struct helper_case {
    bool multi_helpers;
    const char* key;
    tsym* expected;
  };
  // With one active helper only TSECOND counts, and as ONLYFIRST is declared in TFIRST it is not
  // found. In multi-helper mode the search goes on to the earlier helper and finds it. BOTH comes
  // from TSECOND in either mode, as the last helper is asked first.
  const std::vector<helper_case> cases = {
      {false, "BOTH", second_both},
      {false, "ONLYFIRST", nullptr},
      {true, "BOTH", second_both},
      {true, "ONLYFIRST", first_only},
  };
  for (const helper_case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.multi_helpers ? " multi" : " single"));
    set_modes(c.multi_helpers ? std::vector<tmodeswitch>{m_multi_helpers}
                              : std::vector<tmodeswitch>{});
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    EXPECT_EQ(lookup_member_in_helpers(cls, cls, c.key, sym, table), c.expected != nullptr);
    EXPECT_EQ(sym, c.expected);
  }
  EXPECT_GE(first_only->use_count, 1);
  // The BOTH of TFIRST is hidden in both modes, and a symbol that was passed over must not be
  // counted as used.
  EXPECT_EQ(first_both->use_count, 0);
}

TEST_F(SymLookupTest, HelperRegistryKeysAndTypesWithoutHelpers) {
  auto* ordinal = new tlookupdef(orddef, "LongInt");
  other_interface->add_def(ordinal);
  // The key is formed from the unit and the name of the type symbol, so a definition made directly
  // needs this link.
  ordinal->type_symbol = add(other_interface, typesym, "LongInt");
  EXPECT_EQ(helper_registry_key(ordinal), "OTHER_$$_LONGINT");
  tlookupdef* record = new_struct(interface_table, "TREC", nullptr, recorddef);
  tlookupdef* inner = new_struct(record->members, "TINNER", nullptr, recorddef);
  // A nested type has its enclosing types in the key, so two inner types of the same name in
  // different records do not share their helpers.
  EXPECT_EQ(helper_registry_key(inner), "MYUNIT$_$TREC_$_TINNER_$_");
  expect_internal_error(2013020501, [] { helper_registry_key(nullptr); });

  // No helpers registered at all; then a type local to a routine.
  EXPECT_EQ(helpers_of_type(record), nullptr);
  new_helper(interface_table, "TRECHELPER", record);
  EXPECT_NE(helpers_of_type(record), nullptr);
  auto* routine = new_routine(nullptr, "P");
  implementation_table->add_def(routine);
  TSymtable* locals = keep(new tlocalsymtable(routine, 2));
  // A type inside a routine has no registry key of its own to be found under, so the answer is
  // nullptr even though the module has a registry by now.
  tlookupdef* local_type = new_struct(locals, "TLOCAL", nullptr, recorddef);
  EXPECT_EQ(helpers_of_type(local_type), nullptr);
  // A type without a name cannot be extended by a helper. The result is again nullptr and not an
  // error.
  auto* anonymous = new tlookupdef(recorddef, "");
  interface_table->add_def(anonymous);
  EXPECT_EQ(helpers_of_type(anonymous), nullptr);
}

TEST_F(SymLookupTest, HelperChainAcceptsKindsAndVisibleOverloads) {
  tlookupdef* cls = new_struct(interface_table, "TFOO");
  tlookupdef* parent_helper = new_struct(interface_table, "TPARENTHELPER");
  parent_helper->object_kind = odt_helper;
  // The helper is declared in the other unit: its private members are
  // invisible here.
  tlookupdef* helper = new_other_struct("THELPER", parent_helper);
  helper->object_kind = odt_helper;
  helper->extended_def = cls;
  // Placed in the parent helper, so that finding it also shows that the chain is followed through
  // the parent links.
  tlookupsym* constant = add(parent_helper->members, constsym, "LIMIT", vis_private);
  current_module = other_module;
  tprocsym* hidden_routine = add_method(helper, "RUN", vis_private);
  current_module = module;
  tprocsym* parent_routine = add_method(parent_helper, "RUN", vis_public);
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // Constants are taken without a visibility check.
  ASSERT_TRUE(lookup_member_in_helper_chain("LIMIT", helper, nullptr, sym, table));
  EXPECT_EQ(sym, constant);
  // The helper's own RUN is invisible here, so the ancestor's is found.
  ASSERT_TRUE(lookup_member_in_helper_chain("RUN", helper, nullptr, sym, table));
  EXPECT_EQ(sym, parent_routine);
  EXPECT_NE(sym, hidden_routine);
  // A label is none of the kinds that a helper can contain, so meeting one is an internal error
  // and not a failed search.
  add(helper->members, labelsym, "ODD");
  expect_internal_error(2014041101,
                        [&] { lookup_member_in_helper_chain("ODD", helper, nullptr, sym, table); });
}

TEST_F(SymLookupTest, RecordMembersAndStructMembers) {
  tlookupdef* record = new_struct(interface_table, "TREC", nullptr, recorddef);
  tlookupsym* field = add(record->members, fieldvarsym, "X");
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  ASSERT_TRUE(lookup_member_in_record(record, "X", sym, table));
  EXPECT_EQ(sym, field);
  EXPECT_EQ(field->use_count, 1);
  EXPECT_FALSE(lookup_member_in_record(record, "Y", sym, table));

  tlookupdef* base = new_other_struct("TBASE");
  current_module = other_module;
  tlookupsym* secret = add(base->members, fieldvarsym, "SECRET", vis_strictprivate);
  current_module = module;
  tlookupdef* derived = new_struct(interface_table, "TDERIVED", base);
  // This lookup applies no visibility rule: a strict private field of a class in another unit is
  // returned. A caller that cares about access has to check it separately.
  EXPECT_EQ(lookup_struct_member(derived, "SECRET"), secret);
  EXPECT_EQ(lookup_struct_member_without_helpers(derived, "SECRET"), secret);
  EXPECT_EQ(lookup_struct_member(derived, "NONE"), nullptr);
}

TEST_F(SymLookupTest, DefaultPropertyAndMessageMethods) {
  tlookupdef* base = new_struct(interface_table, "TBASE");
  tpropertysym* items = add_default_property(base->members, "ITEMS");
  tlookupdef* derived = new_struct(interface_table, "TDERIVED", base);
  add(derived->members, propertysym, "COUNT");
  // TDERIVED has a property of its own, but it is not marked as default, so the search goes on to
  // the parent and returns ITEMS.
  EXPECT_EQ(default_property_of(derived), items);

  tprocsym* handler = add_method(base, "WMPAINT", vis_private);
  // The cast holds because add_method puts a tlookuproutine into the list as the single overload.
  static_cast<tlookuproutine*>(handler->overloads.item_at(0))->set_message_number(15);
  tdef* routine = nullptr;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // The handler is declared in the parent. Besides the symbol and its table, the call returns the
  // very overload that carries the number, and it counts a use of the symbol.
  ASSERT_TRUE(lookup_message_method_by_number(derived, 15, routine, sym, table));
  EXPECT_EQ(routine, handler->overloads.item_at(0));
  EXPECT_EQ(sym, handler);
  EXPECT_EQ(table, base->members);
  EXPECT_EQ(handler->use_count, 1);
  EXPECT_FALSE(lookup_message_method_by_number(derived, 16, routine, sym, table));
  EXPECT_EQ(routine, nullptr);
  // The handler has a number and no text, so a search by text finds nothing.
  EXPECT_FALSE(lookup_message_method_by_text(derived, "paint", sym, table));
}

TEST_F(SymLookupTest, FormalClasses) {
  tlookupdef* formal = new_struct(other_interface, "NSVIEW");
  formal->object_options.include(oo_is_formal);
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  messages.clear();
  EXPECT_EQ(full_class_definition_of_formal(formal, false), formal);
  EXPECT_TRUE(messages.empty());
  // The result is the formal class itself in both calls, so a caller can go on with it. The second
  // argument only decides whether the missing definition is reported.
  EXPECT_EQ(full_class_definition_of_formal(formal, true), formal);
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{
                "No full definition of the formally declared class \"NSVIEW\" is in scope. Add "
                "the unit containing its full definition to the uses clause."}));

  tlookupdef* full = new_struct(interface_table, "NSVIEW");
  // From here on a full class of the same name can be found through the stack; in the calls above
  // the stack was empty.
  push_all({interface_table});
  // The two external names differ, which is reported with one message for each class. The full
  // class is returned all the same.
  formal->external_name = std::make_unique<std::string>("NSView");
  full->external_name = std::make_unique<std::string>("NSOtherView");
  messages.clear();
  EXPECT_EQ(full_class_definition_of_formal(formal, true), full);
  EXPECT_EQ(message_texts(), (std::vector<std::string>{
                                 "Invalid external name \"NSView\" for formal class \"NSVIEW\"",
                                 "Complete class definition with external name "
                                 "\"NSOtherView\" here"}));
  // Not formal: unchanged; not an object type: unchanged.
  EXPECT_EQ(full_class_definition_of_formal(full, true), full);
  auto* ordinal = new tlookupdef(orddef, "BYTE");
  interface_table->add_def(ordinal);
  EXPECT_EQ(full_definition_of_formal(ordinal, true), ordinal);
  (void)sym;
  (void)table;
}

TEST_F(SymLookupTest, NestingPredicates) {
  tlookupdef* outer = new_struct(interface_table, "TOUTER");
  tlookupdef* inner = new_struct(outer->members, "TINNER");
  tlookupdef* other = new_struct(interface_table, "TOTHER");
  EXPECT_TRUE(def_is_nested_in(inner, outer));
  // A type counts as nested in itself, which a caller has to exclude if it means strictly inside.
  EXPECT_TRUE(def_is_nested_in(outer, outer));
  EXPECT_FALSE(def_is_nested_in(outer, inner));
  EXPECT_FALSE(def_is_nested_in(other, outer));
  tlookupsym* field = add(inner->members, fieldvarsym, "F");
  EXPECT_TRUE(symbol_declared_within(field, outer->members));
  // Nesting is followed through all the levels: the field is in TINNER, which is in TOUTER, which
  // is in the interface.
  EXPECT_TRUE(symbol_declared_within(field, interface_table));
  EXPECT_FALSE(symbol_declared_within(field, other->members));

  // Marked after TINNER was made, which is enough: the check looks at the enclosing types when it
  // is called.
  outer->def_options.include(df_generic);
  tlookupdef* inner2 = new_struct(outer->members, "TINNER2");
  EXPECT_TRUE(same_outermost_generic(inner, inner2));
  EXPECT_FALSE(same_outermost_generic(inner, other));
  EXPECT_FALSE(same_outermost_generic(inner, nullptr));

  tlookupdef* generic_outer = new_struct(interface_table, "TLIST$1");
  tlookupdef* node = new_struct(generic_outer->members, "TNODE");
  auto* name_sym = new tlookupsym(typesym, "TList");
  // The name of the symbol is compared with the generic's name without its parameter count, so
  // TList matches TLIST$1. The search starts at the nested TNODE and moves outwards.
  EXPECT_EQ(enclosing_generic_struct_named(name_sym, node), generic_outer);
  auto* other_name = new tlookupsym(typesym, "TMap");
  EXPECT_EQ(enclosing_generic_struct_named(other_name, node), nullptr);
  tdef* found = nullptr;
  // Makes TNODE count as a specialisation of TOTHER. The search begins with the type itself, so
  // TNODE is the one found; for another generic the output is cleared.
  node->generic_def = other;
  EXPECT_TRUE(enclosing_specialization_of_generic(node, other, found));
  EXPECT_EQ(found, node);
  EXPECT_FALSE(enclosing_specialization_of_generic(node, generic_outer, found));
  EXPECT_EQ(found, nullptr);
  auto* ordinal = new tlookupdef(orddef, "B");
  interface_table->add_def(ordinal);
  expect_internal_error(2012051501, [&] { enclosing_generic_struct_named(name_sym, ordinal); });
  expect_internal_error(2012051601,
                        [&] { enclosing_specialization_of_generic(ordinal, other, found); });
  // These two symbols were added to no table, so nobody else frees them.
  delete name_sym;
  delete other_name;
}

// ---------------------------------------------------------------------------
// Operators

TEST_F(SymLookupTest, ConversionOperatorsAndShortStrings) {
  tstringdef* string20 = short_string(20);
  tstringdef* string255 = short_string(255);
  tstringdef* string30 = short_string(30);
  tstringdef* string40 = short_string(40);
  torddef* source = ordinal();
  // An assignment operator from the source to the result type.
  auto make_operator = [&](TSymtable* table, tdef* result) {
    // Each call adds a new $assign symbol to the table given, so a table has to be free of that
    // name when its next operator is made.
    tlookuproutine* routine = operator_routine(table, "op", source, result);
    add_routines(table, "$assign", {routine});
    return routine;
  };
  TSymtable* scope_a = interface_table;
  TSymtable* scope_b = implementation_table;
  push_all({scope_a, scope_b});

  // Two candidates to other short strings: none.
  tlookuproutine* op30 = make_operator(scope_b, string30);
  tlookuproutine* op40 = make_operator(scope_a, string40);
  // From source to string[20] there is one candidate giving string[30] and one giving string[40].
  // Neither is the better one, so the result is nullptr and not a pick by scope.
  EXPECT_EQ(lookup_conversion_operator(_ASSIGNMENT, source, string20), nullptr);
  // Only one: that one.
  scope_a->remove_symbol(op40->proc_sym);
  EXPECT_EQ(lookup_conversion_operator(_ASSIGNMENT, source, string20), op30);
  // One to string[255]: taken at once.
  tlookuproutine* op255 = make_operator(scope_a, string255);
  EXPECT_EQ(lookup_conversion_operator(_ASSIGNMENT, source, string20), op255);
  // Towards string[255] the candidates rate normally: short strings of any
  // length fit exactly, so the innermost scope's operator wins.
  EXPECT_EQ(lookup_conversion_operator(_ASSIGNMENT, source, string255), op30);
  // Towards any other short string the string[255] operator is taken.
  EXPECT_EQ(lookup_conversion_operator(_ASSIGNMENT, source, string30), op255);
  // The key of the explicit conversion is held here by a variable. An operator name that belongs
  // to no routine symbol is an internal error.
  add(scope_b, staticvarsym, "$explicit");
  expect_internal_error(200402031,
                        [&] { lookup_conversion_operator(_OP_EXPLICIT, source, string20); });
}

TEST_F(SymLookupTest, AssignmentOperatorsFromTheTypesAndUntypedPointers) {
  torddef* target = ordinal();
  tlookupdef* record = new_struct(interface_table, "TREC", nullptr, recorddef);
  // The operator is declared inside the record, whose table is not on the stack. It can be found
  // only because the search puts the table of the source type on the stack for a while.
  tlookuproutine* routine = operator_routine(record->members, "TREC.assign", record, target);
  add_routines(record->members, "$assign", {routine});
  push_all({interface_table});
  EXPECT_EQ(lookup_assignment_operator(record, target, false), routine);
  // The record's table was popped again.
  EXPECT_EQ(symtable_stack->top(), interface_table);

  torddef* source = ordinal();
  // A pointer to an ordinal type of kind uvoid serves as the untyped pointer, and the global
  // void_pointer is set to it for the rest of this test.
  tpointerdef* untyped = pointer_to(keep_def(corddef->create(
      ctor_def_create{}, uvoid, constexpr_from_int64(0), constexpr_from_int64(0), false)));
  tpointerdef* typed = pointer_to(target);
  tsavedglobal<tdef*> saved_void_pointer(void_pointer, untyped);
  tlookuproutine* explicit_routine = operator_routine(interface_table, "explicit", source, typed);
  add_routines(interface_table, "$explicit", {explicit_routine});
  // The last argument tells an explicit conversion from an assignment. With true the $explicit
  // operator is taken; with false it does not count, and no $assign from this source exists yet.
  EXPECT_EQ(lookup_assignment_operator(source, typed, true), explicit_routine);
  EXPECT_EQ(lookup_assignment_operator(source, typed, false), nullptr);
  // An assignment operator to the untyped pointer serves typed pointers.
  tlookuproutine* to_pointer = operator_routine(interface_table, "assign", source, untyped);
  add_routines(interface_table, "$assign", {to_pointer});
  // The typed pointer has no assignment operator of its own, so the one whose result is
  // void_pointer is accepted in its place.
  EXPECT_EQ(lookup_assignment_operator(source, typed, false), to_pointer);
}

TEST_F(SymLookupTest, EnumeratorAndManagementOperators) {
  torddef* source = ordinal();
  tstringdef* element = short_string(10);
  // An enumerator record whose Current property gives the element type.
  tlookupdef* enumerator = new_struct(interface_table, "TENUMERATOR", nullptr, recorddef);
  tpropertysym* current = cpropertysym->create(ctor_sym_create{}, "CURRENT");
  current->property_type = element;
  // This option marks the property whose type is the element type. The operator matches when that
  // type is the one asked for: string[10] succeeds, the ordinal source does not.
  current->property_options.include(ppo_enumerator_current);
  enumerator->members->add_symbol(current, false);
  tlookuproutine* routine = operator_routine(interface_table, "enumerator", source, enumerator);
  add_routines(interface_table, "$enumerator", {routine});
  push_all({interface_table});
  EXPECT_EQ(lookup_enumerator_operator(source, element), routine);
  EXPECT_EQ(lookup_enumerator_operator(source, source), nullptr);

  tlookupdef* record = new_struct(interface_table, "TMANAGED", nullptr, recorddef);
  // A record without the operator gives nullptr, which is a normal answer. The errors below are
  // for the operator mop_none, a type that is no record, and a name that belongs to no routine.
  EXPECT_EQ(record_management_operator(mop_initialize, record), nullptr);
  tlookuproutine* plain = new_routine(record->members, "initialize");
  tlookuproutine* operator_def = new_routine(record->members, "initialize");
  operator_def->proc_type = potype_operator;
  // The ordinary routine comes first in the list and is skipped, since the search takes the
  // overload whose type is potype_operator.
  add_routines(record->members, "$initialize", {plain, operator_def});
  EXPECT_EQ(record_management_operator(mop_initialize, record), operator_def);
  expect_internal_error(201602280, [&] { record_management_operator(mop_none, record); });
  tlookupdef* cls = new_struct(interface_table, "TCLS");
  expect_internal_error(201602281, [&] { record_management_operator(mop_copy, cls); });
  add(record->members, staticvarsym, "$copy");
  expect_internal_error(201602282, [&] { record_management_operator(mop_copy, record); });
}

TEST_F(SymLookupTest, OperatorNameTables) {
  EXPECT_STREQ(overloaded_operator_names[NOTOKEN], "error");
  EXPECT_STREQ(overloaded_operator_names[_GTE], "greater_or_equal");
  EXPECT_STREQ(overloaded_operator_names[_SYMDIF], "sym_diff");
  EXPECT_STREQ(overloaded_operator_names[_ASSIGNMENT], "assign");
  EXPECT_STREQ(overloaded_operator_names[_OP_DEC], "dec");
  EXPECT_EQ(management_operator_tokens[mop_copy], _OP_COPY);
  // Catches a token or option added to the enumeration without a name in the table; the index is
  // printed with the failure.
  for (int32_t i = 0; i < overloaded_operator_count; ++i)
    EXPECT_NE(overloaded_operator_names[i], nullptr) << i;
  for (int32_t i = 0; i < tprocoption_count; ++i) EXPECT_NE(routine_option_names[i], nullptr) << i;
  EXPECT_STREQ(routine_option_names[po_wasm_suspending], "\"SUSPENDING\"");
  EXPECT_STREQ(routine_option_names[po_objc_related_result_type], "objc-related-result-type");
  EXPECT_STREQ(routine_option_names[po_java_nonvirtual], "non-virtual Java methods");
  EXPECT_STREQ(routine_option_names[po_noreturn], "\"NORETURN\"");
  // The first option is the first in the order of the enumeration, not in the order written:
  // po_overload stands first here, but the name of po_virtualmethod is returned.
  EXPECT_EQ(first_routine_option_name(tprocoptions{po_overload, po_virtualmethod}), "\"VIRTUAL\"");
  EXPECT_EQ(first_routine_option_name(tprocoptions{po_varargs}), "variable argument lists");
  EXPECT_EQ(first_routine_option_name(tprocoptions{po_syscall_basereg}), "\"SYSCALL\"");
  EXPECT_EQ(first_routine_option_name(tprocoptions{po_iocheck}), "po_iocheck");
  // An empty set has no first option, so the caller must not pass one.
  expect_internal_error(2018051700, [] { first_routine_option_name(tprocoptions()); });
}

// ---------------------------------------------------------------------------
// Use recording

TEST_F(SymLookupTest, RecordingUses) {
  tlookupsym* own = add(interface_table, staticvarsym, "OWN");
  tlookupsym* foreign = add(other_interface, staticvarsym, "FOREIGN");
  tlookupdef* foreign_class = new_other_struct("TFOREIGN");
  tlookupsym* member = add(foreign_class->members, fieldvarsym, "M");
  // The module's unit map counts the uses of each unit.
  const auto map_size = static_cast<std::size_t>(other_module->unit_index + 1);
  module->unit_map.assign(map_size, tunitmaprec());
  module->unit_map_size = static_cast<int32_t>(map_size);
  // Taken before the uses, so the check below measures just what this test adds: FOREIGN and the
  // member M, but not OWN.
  const int32_t imported_before = module->imported_syms.count();
  record_symbol_use(own, nullptr);
  record_symbol_use(foreign, nullptr);
  record_symbol_use_plain(member);
  EXPECT_EQ(own->use_count, 1);
  EXPECT_EQ(foreign->use_count, 1);
  EXPECT_EQ(member->use_count, 1);
  EXPECT_EQ(module->unit_map[static_cast<std::size_t>(module->unit_index)].refs, 1);
  // Two uses fall to OTHER. The member belongs to a class table, and that table carries the id of
  // its unit.
  EXPECT_EQ(module->unit_map[static_cast<std::size_t>(other_module->unit_index)].refs, 2);
  // Symbols of other units are imported into the module.
  EXPECT_EQ(module->imported_syms.count(), imported_before + 2);

  // Nothing while a conditional expression is evaluated.
  scanner.in_preproc_expression = true;
  record_symbol_use(own, nullptr);
  EXPECT_EQ(own->use_count, 1);
  scanner.in_preproc_expression = false;

  // With the size equal to the index, the valid positions end just before OTHER, so recording a
  // use of FOREIGN is out of range and an internal error.
  module->unit_map_size = other_module->unit_index;
  expect_internal_error(200501152, [&] { record_symbol_use(foreign, nullptr); });
  // The scanner is asked whether a conditional expression is being evaluated, so recording a use
  // without an active scanner is an internal error.
  install_active_scanner(nullptr);
  expect_internal_error(2017050601, [&] { record_symbol_use(own, nullptr); });
}

// ---------------------------------------------------------------------------
// Messages about types

TEST_F(SymLookupTest, TypeMismatchNamesUnitsWhenNamesClash) {
  auto* mine = new tlookupdef(recorddef, "TPoint");
  interface_table->add_def(mine);
  // The same name as the type above apart from the letter case, in another unit. The names clash
  // when case is ignored, so both are shown with their unit in the message.
  auto* theirs = new tlookupdef(recorddef, "TPOINT");
  other_interface->add_def(theirs);
  auto* size = new tlookupdef(orddef, "TSize");
  interface_table->add_def(size);
  complain_type_mismatch(mine, theirs);
  // Reset by hand, because the guarded form reports nothing while this flag is set and the second
  // message is expected.
  error_already_shown = false;
  complain_type_mismatch(mine, size);
  // The guarded form stays silent while an error is already shown.
  error_already_shown = true;
  complain_type_mismatch(size, mine);
  error_already_shown = false;
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{
                "Incompatible types: got \"MyUnit.TPoint\" expected \"Other.TPOINT\"",
                "Incompatible types: got \"TPoint\" expected \"TSize\""}));
  EXPECT_EQ(messages.front().number, 4001);

  messages.clear();
  // An erroneous type has already led to a message, so a mismatch with it stays silent on either
  // side and avoids a follow-up error.
  auto* error = new tlookupdef(errordef, "<erroneous type>");
  interface_table->add_def(error);
  complain_type_mismatch(error, mine);
  complain_type_mismatch(mine, error);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(def_name_for_message(mine, nullptr), "TPoint");
}

TEST_F(SymLookupTest, NestedStructPathNames) {
  tlookupdef* outer = new_struct(interface_table, "TOuter");
  tlookupdef* middle = new_struct(outer->members, "TMiddle", nullptr, recorddef);
  tlookupdef* inner = new_struct(middle->members, "TInner");
  // The names come from the tables in upper case, outermost first, with the separator between
  // them. A table that belongs to a unit is not part of the path, so asking for it directly gives
  // an empty string.
  EXPECT_EQ(nested_struct_path_name(inner->members, "."), "TOUTER.TMIDDLE.TINNER");
  EXPECT_EQ(nested_struct_path_name(outer->members, "_"), "TOUTER");
  EXPECT_EQ(nested_struct_path_name(interface_table, "."), "");
}

TEST_F(SymLookupTest, SmallPredicates) {
  // The option vo_is_funcret decides the answer and not the name RESULT.
  tlocalvarsym* result = clocalvarsym->create(ctor_sym_create{}, "RESULT", vs_value, nullptr,
                                              tvaroptions{vo_is_funcret});
  interface_table->add_symbol(result, false);
  tlocalvarsym* local =
      clocalvarsym->create(ctor_sym_create{}, "L", vs_value, nullptr, tvaroptions{});
  interface_table->add_symbol(local, false);
  tlookupsym* field = add(interface_table, fieldvarsym, "F");
  tlookupsym* class_field = add(interface_table, fieldvarsym, "CF");
  // A static field is shared by the class, so it does not count as a field of an instance although
  // its kind is fieldvarsym.
  class_field->sym_options.include(sp_static);
  EXPECT_TRUE(is_function_result_symbol(result));
  EXPECT_FALSE(is_function_result_symbol(local));
  EXPECT_TRUE(is_instance_field(field));
  EXPECT_FALSE(is_instance_field(class_field));
  EXPECT_FALSE(is_instance_field(local));
}

// ---------------------------------------------------------------------------
// Macros

TEST_F(SymLookupTest, MacroOperationsAndTheirMessages) {
  // Predefined macros live in a global table that outlasts a test, so they are cleared here and
  // again at the end. The message list is emptied after it to start the count at the calls below.
  clear_predefined_macros();
  messages.clear();
  define_predefined_macro("Debug");
  set_predefined_macro_value("Version", "3");
  set_predefined_compile_time_variable("Level", "2");
  undefine_predefined_macro("debug");
  // There is no such macro, so nothing changes and nothing is reported: five calls give four
  // messages.
  undefine_predefined_macro("NeverDefined");
  EXPECT_EQ(message_texts(),
            (std::vector<std::string>{"Macro defined: DEBUG", "Macro VERSION set to 3",
                                      "Macro LEVEL set to 2", "Macro undefined: DEBUG"}));
  EXPECT_EQ(messages[0].number, 3101);
  EXPECT_EQ(messages[1].number, 3103);
  EXPECT_EQ(messages[3].number, 3102);

  tmacro* version = lookup_macro("VERSION");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->kind, macrosym);
  EXPECT_TRUE(version->is_defined);
  EXPECT_TRUE(version->has_value);
  EXPECT_EQ(version->value_text(), "3");
  tmacro* level = lookup_macro("LEVEL");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->is_compile_time_variable);
  EXPECT_EQ(level->value_text(), "2");
  // Undefining leaves the macro in the table and clears is_defined. A lookup that returns a macro
  // therefore does not mean that it is defined.
  tmacro* debug = lookup_macro("DEBUG");
  ASSERT_NE(debug, nullptr);
  EXPECT_FALSE(debug->is_defined);
  EXPECT_EQ(lookup_macro("NEVERDEFINED"), nullptr);
  EXPECT_EQ(lookup_macro("version"), nullptr);  // keys are upper case

  // A value replaces a compile-time variable.
  set_predefined_macro_value("level", "4");
  EXPECT_FALSE(level->is_compile_time_variable);
  EXPECT_EQ(level->value_text(), "4");

  // The lookups above did not mark the macro as used; asking whether it is defined does. This
  // question also takes the name in any letter case.
  EXPECT_FALSE(version->is_used);
  EXPECT_TRUE(macro_is_defined("version"));
  EXPECT_TRUE(version->is_used);
  EXPECT_FALSE(macro_is_defined("DEBUG"));
  EXPECT_FALSE(macro_is_defined("NEVERDEFINED"));

  // The four operations refuse an empty name, each with its own error number.
  expect_internal_error(2004121202, [] { define_predefined_macro(""); });
  expect_internal_error(2004121203, [] { set_predefined_macro_value("", "1"); });
  expect_internal_error(2004121204, [] { set_predefined_compile_time_variable("", "1"); });
  expect_internal_error(2004121205, [] { undefine_predefined_macro(""); });
  clear_predefined_macros();
  EXPECT_EQ(lookup_macro("VERSION"), nullptr);
}

TEST_F(SymLookupTest, MacrosOfTheModuleComeFirst) {
  clear_predefined_macros();
  // With no current module the macro goes into the initial table, as for a macro defined before
  // any unit is compiled.
  current_module = nullptr;
  define_predefined_macro("SHARED");
  TSymtable* local_macros = keep(new tmacrosymtable(false));
  current_module = module;
  module->local_macro_symtable = local_macros;
  define_predefined_macro("LOCALONLY");
  EXPECT_NE(local_macros->find_symbol("LOCALONLY"), nullptr);
  EXPECT_EQ(local_macros->find_symbol("SHARED"), nullptr);
  // An existing macro of the initial table is found and changed there.
  set_predefined_macro_value("SHARED", "1");
  // A copy in the module's table would hide the initial macro, so the change must not have created
  // one.
  EXPECT_EQ(local_macros->find_symbol("SHARED"), nullptr);
  // Added directly to the module's table, it hides the initial macro of the same name, which shows
  // that this table is searched first.
  auto* own_shared = new tmacro("SHARED");
  local_macros->add_symbol(own_shared, false);
  EXPECT_EQ(lookup_macro("SHARED"), own_shared);
  // Unlinked before the clearing below, so that clear_predefined_macros works with the initial
  // table and not with that of the module.
  module->local_macro_symtable = nullptr;
  clear_predefined_macros();
}

// ---------------------------------------------------------------------------
// The globals

TEST(SymGlobals, CreateAndFree) {
  // Whatever a previous test left is given back first.
  free_symtable_globals();
  // A value other than 0, so that the reset by create_symtable_globals can be seen.
  duplicate_counter = 7;
  // create_symtable_globals sets the stack pointer to nullptr without keeping the old one, so the
  // old value is held here and put back at the end.
  tsavedglobal<TSymtablestack*> saved_stack(symtable_stack);
  create_symtable_globals();
  EXPECT_EQ(symtable_stack, nullptr);
  EXPECT_EQ(system_unit_symtable, nullptr);
  EXPECT_EQ(duplicate_counter, 0);
  ASSERT_NE(error_symbol, nullptr);
  EXPECT_EQ(error_symbol->kind, errorsym);
  ASSERT_NE(error_type, nullptr);
  EXPECT_EQ(error_type->kind, errordef);
  // The error type and the error symbol are linked, so code that ends up with one of them can
  // reach the other.
  EXPECT_EQ(error_type->type_symbol, error_symbol);
  ASSERT_NE(initial_macro_symtable, nullptr);
  EXPECT_EQ(initial_macro_symtable->symtable_type, localmacrosymtable);
  ASSERT_NE(macro_symtable_stack, nullptr);
  EXPECT_EQ(macro_symtable_stack->top(), initial_macro_symtable);
  // The initial table is the only one on the macro stack after creation; further macro tables
  // would come above it.
  EXPECT_EQ(macro_symtable_stack->top_item->next, nullptr);
  free_symtable_globals();
  EXPECT_EQ(error_symbol, nullptr);
  EXPECT_EQ(error_type, nullptr);
  EXPECT_EQ(initial_macro_symtable, nullptr);
  EXPECT_EQ(macro_symtable_stack, nullptr);
}

}  // namespace
