// Duplicate identifiers: the rule of each kind of table, the report with
// the hint naming the earlier declaration, and hidden symbols.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "scanner/scanner.h"
#include "symbols/symbase.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symstack.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/message_numbers.h"
#include "tests/symbols/scanner_in_use.h"

namespace {

// ---------------------------------------------------------------------------
// Test symbols and definitions

// A definition of a kind no rule looks into (records, placeholders).
class tdupdef : public tdef {
public:
  // Only the kind matters: recorddef gives an owner that is neither a class nor a routine, and
  // undefineddef gives the placeholder type of a generic name.
  explicit tdupdef(tdeftyp kind) : tdef(kind) {}
};

// A symbol of any kind, with a type of its own; the rules that read a
// variable's options, a unit link or a program parameter's index get real
// symbols of those classes.
class tdupsym : public tsym {
public:
  tdupsym(tsymtyp kind, std::string_view name, int32_t line = 0) : tsym(kind, name) {
    file_pos.line = line;
    // Index 1 is the file that SetUpTestSuite enlisted in the module. Together with the module
    // that owns the table, it lets the hint print "myunit.pas" or "other.pas".
    file_pos.fileindex = 1;
  }
  tdef* symbol_type() const override { return type; }

  // Null unless a test sets it, as the tests of generic placeholder names do.
  tdef* type = nullptr;
};

// ---------------------------------------------------------------------------
// Fixture: a unit being compiled, with its source file, another unit, and
// the mode switches in force.

class SymtableDupTest : public ::testing::Test {
protected:
  // Modules are numbered for the whole run: the suite makes its own once.
  static void SetUpTestSuite() {
    module = new tmodule(nullptr, "MYUNIT", "", true);
    // The first file enlisted, so symbols with file index 1 refer to it. The hints show the file
    // name without its directory.
    module->source_files->enlist_file(new tdosinputfile("/src/myunit.pas"));
    other_module = new tmodule(nullptr, "OTHER", "", true);
    other_module->source_files->enlist_file(new tdosinputfile("/src/other.pas"));
    bare_module = new tmodule(nullptr, "BARE", "", true);  // no source file known
  }
  static void TearDownTestSuite() {
    delete bare_module;
    delete other_module;
    delete module;
  }

  void SetUp() override {
    init_symsym();
    init_symconstsym();
    init_symvar();
    init_symdef_object();
    // Helpers registered in an earlier test belong to tables that are gone, so each test starts
    // without registries.
    module->scope_registries.reset();
    // The counter becomes part of the changed names, for example "dup42FOO", so tests that look at
    // it need a known start.
    duplicate_counter = 0;

    current_module = module;
    // Both tables carry the number of the current module. That makes them its interface and
    // implementation and decides which form of the hint is used.
    interface_table = keep(new tglobalsymtable("MyUnit", module->unit_index));
    implementation_table = keep(new tstaticsymtable("MyUnit", module->unit_index));
    // The modules refer to the tables without owning them.
    module->global_symtable = interface_table;
    module->local_symtable = implementation_table;
    other_interface = keep(new tglobalsymtable("Other", other_module->unit_index));
    other_module->global_symtable = other_interface;
  }
  void TearDown() override {
    // The modules live on for the next test while the tables do not, so the pointers are cleared
    // before the release. bare_module is left out because no test gives it a table through these
    // fields.
    for (tmodule* each : {module, other_module}) {
      each->global_symtable = nullptr;
      each->local_symtable = nullptr;
    }
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
    // The helper lists refer to definitions from the tables just released, so they are dropped as
    // well.
    module->scope_registries.reset();
  }

  // Returns the table with its own type so that the call can wrap a creation. TearDown releases
  // each registered table once, in reverse order.
  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  void set_modes(const std::vector<tmodeswitch>& modes) {
    // Starts from an empty set, so the modes replace those of the previous case instead of adding
    // to them. An empty list leaves no mode switch on.
    active_settings.mode_switch_set = tmodeswitches();
    for (tmodeswitch mode : modes) active_settings.mode_switch_set.include(mode);
  }

  // A class (or old-style object, or helper) type declared in the
  // interface table, with its member table.
  tobjectdef* new_struct(const std::string& name, tobjectdef* parent = nullptr,
                         tobjecttyp kind = odt_class) {
    // The parent may be null. The definition and its type symbol both go into the interface table
    // and are linked to each other.
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, kind, name, parent, false);
    interface_table->add_def(def);
    ttypesym* type_sym = ctypesym->create(ctor_sym_create{}, name, def);
    def->type_symbol = type_sym;
    // Added without the duplicate check, because the tests declare "TParent" or "TOwner" again for
    // each row in the same interface table.
    interface_table->add_symbol(type_sym, false);
    return def;
  }

  // A routine with its local and parameter tables, declared as a method
  // of the struct (in the struct's table) or as a global routine.
  tprocdef* new_routine(tobjectdef* struct_def) {
    // The struct decides two things that belong together: the table that receives the definition
    // and owning_struct. With a null struct the routine is global, and its locals have no class to
    // clash with.
    auto* routine = new tprocdef(2, false);
    if (struct_def != nullptr) {
      struct_def->member_table->add_def(routine);
      routine->owning_struct = struct_def;
    } else {
      implementation_table->add_def(routine);
    }
    return routine;
  }
  // A unit, namespace or static variable symbol of its own class; other
  // kinds as test symbols.
  tsym* make_symbol(tsymtyp kind, const std::string& name) {
    // The tests read unit_symbol from a real namespace symbol, and variables need real options. A
    // plain test symbol of the same kind has neither.
    switch (kind) {
      case unitsym:
        return cunitsym->create(ctor_sym_create{}, name, nullptr);
      case namespacesym:
        return cnamespacesym->create(ctor_sym_create{}, name);
      case staticvarsym:
        return cstaticvarsym->create(ctor_sym_create{}, name, vs_value, nullptr, tvaroptions{});
      default:
        return new tdupsym(kind, name);
    }
  }
  // A local variable of a routine that holds its function result.
  tlocalvarsym* result_variable(const std::string& name, bool is_result = false, int32_t line = 0) {
    tvaroptions options{vo_is_funcret};
    // Tells the variable Result apart from a result variable that bears the function's name. Both
    // hold the function result, but only the second gives way to a local.
    if (is_result) options.include(vo_is_result);
    tlocalvarsym* sym = clocalvarsym->create(ctor_sym_create{}, name, vs_value, nullptr, options);
    sym->file_pos.line = line;
    // Set by hand, since this is not a tdupsym, whose constructor does it. The hint needs it to
    // name the file.
    sym->file_pos.fileindex = 1;
    return sym;
  }

  tdupsym* add(TSymtable* table, tsymtyp kind, const std::string& name, int32_t line = 0) {
    auto* sym = new tdupsym(kind, name, line);
    // The true turns on the duplicate check, so the second add of a name is what sets off a
    // report. Setups that must stay silent call add_symbol with false instead.
    table->add_symbol(sym, true);
    return sym;
  }

  // "(5002) Duplicate identifier ..." counts as 5002.
  std::vector<int32_t> message_numbers() const { return all_message_numbers(capture.messages); }

  static inline tmodule* module = nullptr;
  static inline tmodule* other_module = nullptr;
  static inline tmodule* bare_module = nullptr;
  tglobalsymtable* interface_table = nullptr;
  tstaticsymtable* implementation_table = nullptr;
  tglobalsymtable* other_interface = nullptr;
  std::vector<TSymtable*> tables;
  // Holds the settings from before SetUp, since members are constructed first; set_modes then
  // changes the active ones freely.
  tsavedglobal<tsettings> saved_settings{active_settings};
  // Member lookups record uses, which needs a scanner in use.
  tscannerinuse scanner;
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end), the messages and the internal errors.
  tmessagecapture capture{true};
  // Refers to a list inside capture, so it must be declared after it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// The report

TEST_F(SymtableDupTest, DuplicateInOneSectionIsReportedAndBothStay) {
  auto* record = new tdupdef(recorddef);
  // Gives the record a place in the unit. The table names the record as its owner, and the record
  // lies in the interface table, which is how the hint arrives at myunit.pas.
  interface_table->add_def(record);
  auto* table = keep(new trecordsymtable("TRec", 0, 1));
  table->def_owner = record;
  tsym* first = add(table, fieldvarsym, "x", 3);
  tsym* second = add(table, fieldvarsym, "X", 7);

  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, 5002);
  EXPECT_NE(messages[0].level & vl_error, 0);
  // The message shows the spelling of the earlier declaration, "x", and not the "X" that caused
  // it.
  EXPECT_EQ(messages[0].text, "Duplicate identifier \"x\"");
  EXPECT_EQ(messages[1].number, 5003);
  EXPECT_NE(messages[1].level & vl_hint, 0);
  EXPECT_EQ(messages[1].text, "Identifier already defined in myunit.pas at line 3");
  // The hint is a message but not an error, so the pair counts once.
  EXPECT_EQ(counted_errors(), 1);

  // Both stay; later uses find the second declaration.
  EXPECT_EQ(table->sym_list->count(), 2);
  EXPECT_EQ(table->find_symbol("X"), second);
  EXPECT_EQ(first->owner, table);
  // Only the newcomer gets the mark; the first declaration is left as it was.
  EXPECT_TRUE(second->sym_options.contains(sp_implicitrename));
  EXPECT_FALSE(first->sym_options.contains(sp_implicitrename));
  EXPECT_EQ(duplicate_counter, 1);
}

TEST_F(SymtableDupTest, ReportChangesTheKeyOutOfReach) {
  auto* table = keep(new tmacrosymtable(false));
  // The first symbol of an empty table, so the check finds nothing. It serves as the earlier
  // declaration for the direct calls below.
  tsym* existing = add(table, macrosym, "FOO");
  THashedIDString key("FOO");
  // Set to 41 so that the next number is easy to follow: the report counts up to 42 and puts
  // "dup42" in front of the key.
  duplicate_counter = 41;
  // The new symbol may be null. The last argument chooses the message: false gives the error 5002,
  // true the warning 5095.
  report_duplicate_symbol(key, nullptr, existing, false);
  EXPECT_EQ(key.id(), "dup42FOO");
  // The hash has to change along with the text, or a later search with this key would use the hash
  // of "FOO".
  EXPECT_EQ(key.hash, THashedIDString("dup42FOO").hash);
  EXPECT_EQ(duplicate_counter, 42);
  // A macro table has no name: no hint.
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002}));

  // The longest key is cut, not overrun.
  const std::string long_key(127, 'K');
  THashedIDString long_id(long_key);
  report_duplicate_symbol(long_id, nullptr, existing, true);
  // "dup43" and 127 letters make 132 characters. The first 127 remain, which is the prefix
  // followed by 122 of the letters.
  EXPECT_EQ(long_id.id(), ("dup43" + long_key).substr(0, 127));
}

TEST_F(SymtableDupTest, HintNamesWhereTheEarlierDeclarationIs) {
  // A table of the module without a source file, so the hint can give only the unit and the line.
  auto* bare_interface = keep(new tglobalsymtable("Bare", bare_module->unit_index));
  struct Case {
    const char* what;
    TSymtable* table;
    std::string expected;
  };
  // The four forms of the hint. A symbol in the module's own interface is placed by file alone,
  // one elsewhere gets the unit name in front, and where no file is known the unit stands alone.
  const std::vector<Case> cases = {
      {"own interface", interface_table,
       "Identifier already defined in myunit.pas at line 12"},
      {"own implementation", implementation_table,
       "Identifier already defined in unit MYUNIT: myunit.pas at line 12"},
      {"other unit", other_interface,
       "Identifier already defined in unit OTHER: other.pas at line 12"},
      {"unit without file name", bare_interface,
       "Identifier already defined in unit BARE at line 12"},
  };
  for (const Case& c : cases) {
    messages.clear();
    auto* existing = new tdupsym(constsym, "Limit", 12);
    // Added without a check, because the report is called directly below.
    c.table->add_symbol(existing, false);
    // Made anew for each row, since the report changes the key it is given.
    THashedIDString key("LIMIT");
    // The true makes this the warning 5095, so none of the four rows raises the error count.
    report_duplicate_symbol(key, nullptr, existing, true);
    ASSERT_EQ(messages.size(), 2u) << c.what;
    EXPECT_EQ(messages[0].number, 5095) << c.what;
    EXPECT_NE(messages[0].level & vl_warning, 0) << c.what;
    EXPECT_EQ(messages[1].text, c.expected) << c.what;
  }
  // Symbols of a routine name the unit-level table outside the routine.
  tprocdef* routine = new_routine(nullptr);
  messages.clear();
  auto* local = new tdupsym(localvarsym, "i", 30);
  // The local table belongs to a routine in the implementation, so the hint reads as in the "own
  // implementation" row.
  routine->local_symtable->add_symbol(local, false);
  THashedIDString key("I");
  report_duplicate_symbol(key, nullptr, local, false);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "Identifier already defined in unit MYUNIT: myunit.pas at line 30");
  // Only the last call passed false and gave an error.
  EXPECT_EQ(counted_errors(), 1);
}

TEST_F(SymtableDupTest, PlainTablesFindButNeverReport) {
  // This kind of table has no rule of its own: "e" is added beside "E" without a message although
  // the check is on, and the later one is found.
  auto* except_table = keep(new tstt_exceptsymtable);
  add(except_table, localvarsym, "E");
  tsym* second = add(except_table, localvarsym, "e");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(except_table->find_symbol("E"), second);
}

TEST_F(SymtableDupTest, HidingKeepsTheSymbolUnderAHiddenName) {
  tsym* sym = add(implementation_table, staticvarsym, "Counter");
  // Set to public first, so that the change to vis_hidden can be seen.
  sym->visibility = vis_public;
  // Renames the symbol inside its table and lowers its visibility. The symbol itself, its owner
  // and the number of entries stay the same, so code that holds a pointer to it is not affected.
  hide_symbol(sym);
  EXPECT_EQ(sym->real_name, "$hiddenCounter");
  EXPECT_EQ(sym->visibility, vis_hidden);
  EXPECT_EQ(implementation_table->find_symbol("COUNTER"), nullptr);
  // A real name that starts with "$" gives a key without the "$" and with its case kept. Ordinary
  // names are turned to upper case, so "hiddenCounter" cannot be reached by one.
  EXPECT_EQ(implementation_table->find_symbol("hiddenCounter"), sym);
  EXPECT_EQ(sym->owner, implementation_table);
  EXPECT_EQ(implementation_table->sym_list->count(), 1);
  // No identifier can produce the key.
  EXPECT_EQ(TSymtable::make_key("hiddenCounter"), "HIDDENCOUNTER");
  // The name shown stops before the "$".
  EXPECT_EQ(sym->display_name(), "");
  // A new symbol takes the name.
  tsym* successor = add(implementation_table, staticvarsym, "counter");
  // The new symbol went in with the check on and met no clash, because the key "COUNTER" was free
  // again.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(implementation_table->find_symbol("COUNTER"), successor);
}

// ---------------------------------------------------------------------------
// Object tables

TEST_F(SymtableDupTest, ClassMembersAgainstInheritedAndHelperMembers) {
  // Each row sets up one earlier member and then adds "value" to the child class. An empty list of
  // expected numbers means that the two may stand side by side.
  struct Case {
    const char* what;
    std::vector<tmodeswitch> modes;
    bool old_style_object;
    tsymtyp existing_kind;
    const char* existing_place;  // "parent", "own", "helper"
    bool existing_invisible;
    tsymtyp new_kind;
    std::vector<int32_t> expected;
  };
  // Without a mode, a field clashes with any visible field it inherits. Delphi mode lets a class
  // reuse the parent's name, but not an old-style object, where even an invisible field of the
  // parent is reported. Against a helper's method a new field is only a warning, a method is
  // accepted and a type is an error.
  const std::vector<Case> cases = {
      {"field like a parent's field", {}, false, fieldvarsym, "parent", false, fieldvarsym,
       {5002, 5003}},
      {"field like a parent's invisible field", {}, false, fieldvarsym, "parent", true,
       fieldvarsym, {}},
      {"field like an own field", {}, false, fieldvarsym, "own", false, fieldvarsym,
       {5002, 5003}},
      {"Delphi: field like a parent's field", {m_delphi}, false, fieldvarsym, "parent", false,
       fieldvarsym, {}},
      {"Delphi: field like an own field", {m_delphi}, false, fieldvarsym, "own", false,
       fieldvarsym, {5002, 5003}},
      {"Delphi: object field like a parent's", {m_delphi}, true, fieldvarsym, "parent", true,
       fieldvarsym, {5002, 5003}},
      {"method redeclaring a parent's method", {}, false, procsym, "parent", false, procsym, {}},
      {"method like an own method", {}, false, procsym, "own", false, procsym, {5002, 5003}},
      {"property like a parent's field", {}, false, fieldvarsym, "parent", false, propertysym,
       {}},
      {"field like a helper's method", {}, false, procsym, "helper", false, fieldvarsym,
       {5095, 5003}},
      {"method like a helper's method", {}, false, procsym, "helper", false, procsym, {}},
      {"type like a helper's method", {}, false, procsym, "helper", false, typesym,
       {5002, 5003}},
  };
  for (const Case& c : cases) {
    messages.clear();
    set_modes(c.modes);
    const tobjecttyp kind = c.old_style_object ? odt_object : odt_class;
    // New types for each row, so members left by an earlier row cannot take part.
    tobjectdef* parent = new_struct("TParent", nullptr, kind);
    tobjectdef* child = new_struct("TChild", parent, kind);
    tobjectdef* helper = new_struct("THelper", nullptr, odt_helper);
    // The helper extends the child and is registered for it, as the scope
    // stack registers the helpers of a unit it pushes.
    helper->extended_def = child;
    // Removes the helper registered by the previous row; the pointer to the registries is fetched
    // only after this.
    module->scope_registries.reset();
    // The new entry is hung into the map by its constructor, under the key made from the child
    // class, so the pointer need not be kept. Lookups in the child then come upon the helper.
    tmodulescoperegistries* registries = module_scope_registries(module);
    (new thelperregistryentry(&registries->helper_map, helper_registry_key(child)))
        ->helpers.append(helper);

    TSymtable* place = std::string(c.existing_place) == "parent" ? parent->member_table
                       : std::string(c.existing_place) == "own" ? child->member_table
                                                                : helper->member_table;
    tsym* existing = nullptr;
    if (place == helper->member_table) {
      // A helper's method is found through its routines.
      tprocsym* method = cprocsym->create(ctor_sym_create{}, "Value");
      method->file_pos.line = 4;
      method->file_pos.fileindex = 1;
      // A method symbol alone is not enough. The routine names its symbol, the symbol lists the
      // routine as an overload, and the public visibility is set on the routine.
      auto* routine = new tprocdef(2, false);
      helper->member_table->add_def(routine);
      routine->proc_sym = method;
      routine->visibility = vis_public;
      method->overloads.append(routine);
      existing = method;
    } else {
      existing = new tdupsym(c.existing_kind, "Value", 4);
    }
    // Strict private members of the parent are not seen from the child.
    if (c.existing_invisible) existing->visibility = vis_strictprivate;
    // The earlier member goes in unchecked, so the only messages come from adding the new one.
    place->add_symbol(existing, false);
    auto* sym = new tdupsym(c.new_kind, "value", 9);
    child->member_table->add_symbol(sym, true);

    EXPECT_EQ(message_numbers(), c.expected) << c.what;
    // Holds for clashing and accepted rows alike: the member declared last is the one found in the
    // child's table.
    EXPECT_EQ(child->member_table->find_symbol("VALUE"), sym) << c.what;
  }
}

TEST_F(SymtableDupTest, InternalSymbolsOfAClassClashOnlyInTheirTable) {
  tobjectdef* parent = new_struct("TParent");
  tobjectdef* child = new_struct("TChild", parent);
  add(parent->member_table, fieldvarsym, "$VMT");
  auto* internal = new tdupsym(fieldvarsym, "$VMT");
  // Must be set before the symbol is added, since the check reads it then. With it, the "$VMT" of
  // the parent is no obstacle to one in the child.
  internal->sym_options.include(sp_internal);
  child->member_table->add_symbol(internal, true);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymtableDupTest, ObjectTableWithoutTypeIsInternalError) {
  // The first argument is the class the table belongs to. It is null here, and the check needs it
  // to look through the parents.
  auto* table = keep(new tObjectSymtable(nullptr, "TLost", 0, 1));
  // Lives on the stack, so the error has to come before the table takes the symbol.
  tdupsym sym(fieldvarsym, "x");
  expect_internal_error(200602061, [&] { table->add_symbol(&sym, true); });
}

// ---------------------------------------------------------------------------
// Routine locals and parameters

TEST_F(SymtableDupTest, LocalsAgainstLocalsParametersAndClassMembers) {
  struct Case {
    const char* what;
    std::vector<tmodeswitch> modes;
    bool method;
    bool old_style_object;
    const char* existing_place;  // "local", "param", "class"
    std::vector<int32_t> expected;
  };
  // A local may share a name with a field only under m_duplicate_names, and only if the owner is a
  // class. Delphi mode does not help a local, although it does let parameters of a class method
  // pass. In the last row the field exists, but the routine is global and has no owner to search.
  const std::vector<Case> cases = {
      {"local twice", {}, false, false, "local", {5002, 5003}},
      {"local like a parameter", {}, false, false, "param", {5002, 5003}},
      {"local like a field", {}, true, false, "class", {5002, 5003}},
      {"duplicate names: local like a class field", {m_duplicate_names}, true, false, "class",
       {}},
      {"duplicate names: local like an object field", {m_duplicate_names}, true, true, "class",
       {5002, 5003}},
      {"Delphi: local like a class field", {m_delphi}, true, false, "class", {5002, 5003}},
      {"global routine: no class", {}, false, false, "class", {}},
  };
  for (const Case& c : cases) {
    messages.clear();
    set_modes(c.modes);
    tobjectdef* owner_type =
        new_struct("TOwner", nullptr, c.old_style_object ? odt_object : odt_class);
    tprocdef* routine = new_routine(c.method ? owner_type : nullptr);
    const std::string place = c.existing_place;
    // All three branches become the base table type, so the earlier symbol can be placed by one
    // call.
    TSymtable* table = place == "local" ? static_cast<TSymtable*>(routine->local_symtable)
                       : place == "param" ? static_cast<TSymtable*>(routine->para_symtable)
                                          : owner_type->member_table;
    table->add_symbol(new tdupsym(place == "class" ? fieldvarsym : localvarsym, "Count", 2),
                      false);
    // Goes through the check and is spelled in lower case, while the earlier symbol is "Count".
    tsym* local = add(routine->local_symtable, localvarsym, "count");
    EXPECT_EQ(message_numbers(), c.expected) << c.what;
    EXPECT_EQ(routine->local_symtable->find_symbol("COUNT"), local) << c.what;
  }
}

TEST_F(SymtableDupTest, ResultVariableNamedLikeTheFunctionGivesWay) {
  // The result variable is there first, and an ordinary local of the same name follows.
  struct Case {
    const char* what;
    std::vector<tmodeswitch> modes;
    const char* result_name;
    bool is_result;  // the variable Result of modes that have one
    bool hidden;
  };
  // The result gives way if m_duplicate_names is on and the variable is not marked as Result. The
  // name of the function may thus be reused for a local, but "Result" may not in a mode that has
  // it.
  const std::vector<Case> cases = {
      {"duplicate names", {m_duplicate_names}, "Foo", false, true},
      {"without duplicate names", {}, "Foo", false, false},
      {"duplicate names and Result", {m_duplicate_names, m_result}, "Result", true, false},
      {"duplicate names, Result mode, function name", {m_duplicate_names, m_result}, "Foo",
       false, true},
  };
  for (const Case& c : cases) {
    messages.clear();
    set_modes(c.modes);
    tprocdef* routine = new_routine(nullptr);
    tlocalvarsym* result = result_variable(c.result_name, c.is_result, 1);
    // Placed without a check as the earlier declaration. It is the next line, adding the local,
    // that hides it or reports a clash.
    routine->local_symtable->add_symbol(result, false);
    tsym* local = add(routine->local_symtable, localvarsym, c.result_name, 5);

    // Under either outcome the plain name leads to the new local.
    EXPECT_EQ(routine->local_symtable->find_symbol(TSymtable::make_key(c.result_name)), local)
        << c.what;
    if (c.hidden) {
      EXPECT_TRUE(messages.empty()) << c.what;
      EXPECT_EQ(result->real_name, std::string("$hidden") + c.result_name) << c.what;
      EXPECT_EQ(result->visibility, vis_hidden) << c.what;
      // The hidden result is still in the table and can be found under the key "hiddenFoo", which
      // no source name produces.
      EXPECT_EQ(routine->local_symtable->find_symbol(std::string("hidden") + c.result_name),
                result)
          << c.what;
    } else {
      EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003})) << c.what;
      EXPECT_EQ(result->real_name, c.result_name) << c.what;
    }
  }
}

// Here the parameter comes first and the result is the newcomer, so it is the new symbol that is
// renamed while the parameter keeps "Foo".
TEST_F(SymtableDupTest, ResultVariableNamedLikeAParameterHidesItself) {
  set_modes({m_duplicate_names});
  tprocdef* routine = new_routine(nullptr);
  tsym* param = add(routine->para_symtable, paravarsym, "Foo");
  tlocalvarsym* result = result_variable("Foo");
  // The symbol is renamed during this call and enters the table under its hidden name.
  routine->local_symtable->add_symbol(result, true);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(result->real_name, "$hiddenFoo");
  EXPECT_EQ(routine->local_symtable->find_symbol("hiddenFoo"), result);
  EXPECT_EQ(routine->para_symtable->find_symbol("FOO"), param);

  // Without the mode it is a clash.
  set_modes({});
  // The first result lies under "hiddenFoo" and is not met again. The single pair of messages
  // comes from the parameter.
  routine->local_symtable->add_symbol(result_variable("Foo"), true);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
}

// An ordinary local named like a field is an error without a mode, as the "local like a field" row
// shows. A variable marked vo_is_funcret is let through.
TEST_F(SymtableDupTest, FunctionResultIsNotCheckedAgainstTheClass) {
  tobjectdef* owner_type = new_struct("TOwner");
  add(owner_type->member_table, fieldvarsym, "Size");
  tprocdef* routine = new_routine(owner_type);
  routine->local_symtable->add_symbol(result_variable("Size"), true);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymtableDupTest, LocalTableOfSomethingElseIsInternalError) {
  auto* record = new tdupdef(recorddef);
  implementation_table->add_def(record);
  // Local tables normally belong to a routine. This one is owned by a record, which the check does
  // not accept.
  auto* table = keep(new tlocalsymtable(record, 2));
  tdupsym sym(localvarsym, "x");
  expect_internal_error(200602042, [&] { table->add_symbol(&sym, true); });
}

TEST_F(SymtableDupTest, ParametersAgainstClassMembers) {
  struct Case {
    const char* what;
    std::vector<tmodeswitch> modes;
    bool old_style_object;
    std::vector<int32_t> expected;
  };
  // More lenient than for locals: m_duplicate_names lets a parameter share a name with a field
  // even in an old-style object, and Delphi mode does so for classes. Delphi with an old-style
  // object still clashes.
  const std::vector<Case> cases = {
      {"default", {}, false, {5002, 5003}},
      {"duplicate names", {m_duplicate_names}, false, {}},
      {"duplicate names, object", {m_duplicate_names}, true, {}},
      {"Delphi, class", {m_delphi}, false, {}},
      {"Delphi, object", {m_delphi}, true, {5002, 5003}},
  };
  for (const Case& c : cases) {
    messages.clear();
    set_modes(c.modes);
    tobjectdef* owner_type =
        new_struct("TOwner", nullptr, c.old_style_object ? odt_object : odt_class);
    add(owner_type->member_table, fieldvarsym, "Width");
    tprocdef* routine = new_routine(owner_type);
    add(routine->para_symtable, paravarsym, "width");
    EXPECT_EQ(message_numbers(), c.expected) << c.what;
  }
  // Two parameters of one name clash in every mode.
  messages.clear();
  // The two modes that relax the check against the class are both on, and a second parameter of
  // the same name is still an error.
  set_modes({m_duplicate_names, m_delphi});
  tprocdef* routine = new_routine(nullptr);
  add(routine->para_symtable, paravarsym, "a");
  add(routine->para_symtable, paravarsym, "A");
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
}

// ---------------------------------------------------------------------------
// Unit tables

TEST_F(SymtableDupTest, UnitAndNamespaceSymbolsGiveWay) {
  struct Case {
    const char* what;
    std::vector<tmodeswitch> modes;
    tsymtyp existing_kind;
    tsymtyp new_kind;
    // Tells which of the two symbols ends up as "$hiddenSys". Where neither is hidden, both keep
    // the name, with or without a report.
    bool existing_hidden;
    bool new_hidden;
    std::vector<int32_t> expected;
  };
  // A namespace gives way to anything but another namespace: to a unit it keeps its name and the
  // unit is hidden, while a variable takes the name over. A unit gives way to a namespace in every
  // mode, but to a variable only in Delphi or ISO mode.
  const std::vector<Case> cases = {
      {"unit under a namespace name", {}, namespacesym, unitsym, false, true, {}},
      {"namespace twice", {}, namespacesym, namespacesym, false, false, {}},
      {"variable under a namespace name", {}, namespacesym, staticvarsym, true, false, {}},
      {"Delphi: variable under a unit name", {m_delphi}, unitsym, staticvarsym, true, false, {}},
      {"variable under a unit name", {}, unitsym, staticvarsym, false, false, {5002, 5003}},
      {"namespace under a unit name", {}, unitsym, namespacesym, true, false, {}},
      {"ISO: variable under a unit name", {m_iso}, unitsym, staticvarsym, true, false, {}},
      {"variable twice", {m_delphi}, staticvarsym, staticvarsym, false, false, {5002, 5003}},
  };
  for (const Case& c : cases) {
    messages.clear();
    set_modes(c.modes);
    // A separate table for each row, so "Sys" is free at the start.
    auto* table = keep(new tglobalsymtable("Scratch", module->unit_index));
    tsym* existing = make_symbol(c.existing_kind, "Sys");
    table->add_symbol(existing, false);
    tsym* sym = make_symbol(c.new_kind, "Sys");
    table->add_symbol(sym, true);
    EXPECT_EQ(message_numbers(), c.expected) << c.what;
    // Compares two truth values, so rows that expect no hiding fail if the name was changed after
    // all.
    EXPECT_EQ(existing->real_name == "$hiddenSys", c.existing_hidden) << c.what;
    EXPECT_EQ(sym->real_name == "$hiddenSys", c.new_hidden) << c.what;
    // Neither hiding nor a reported clash removes a symbol, so both are there in every row.
    EXPECT_EQ(table->sym_list->count(), 2) << c.what;
    // The namespace learns the unit of its name.
    if (c.existing_kind == namespacesym && c.new_kind == unitsym) {
      EXPECT_EQ(static_cast<tnamespacesym*>(existing)->unit_symbol, sym) << c.what;
    }
    if (c.existing_kind == unitsym && c.new_kind == namespacesym) {
      // The link is made in either order of declaration, here when the namespace arrives after its
      // unit.
      EXPECT_EQ(static_cast<tnamespacesym*>(sym)->unit_symbol, existing) << c.what;
    }
  }
}

TEST_F(SymtableDupTest, ProgramParameterTakenOverByItsVariable) {
  // The index separates a real program parameter, with 3, from one without a place in the list,
  // with 0.
  for (int32_t index : {3, 0}) {
    messages.clear();
    set_modes({m_isolike_program_para});
    auto* table = keep(new tstaticsymtable("Prog", module->unit_index));
    tprogramparasym* parameter = cprogramparasym->create(ctor_sym_create{}, "input", index);
    table->add_symbol(parameter, false);
    tstaticvarsym* variable =
        cstaticvarsym->create(ctor_sym_create{}, "Input", vs_value, nullptr, tvaroptions{});
    // A new variable starts without an index, so the 3 checked below must have been taken from the
    // parameter.
    EXPECT_EQ(variable->program_param_index, 0);
    table->add_symbol(variable, true);
    if (index != 0) {
      EXPECT_TRUE(messages.empty());
      // The hidden name keeps the parameter's own spelling, "input", and not the "Input" of the
      // variable.
      EXPECT_EQ(parameter->real_name, "$hiddeninput");
      EXPECT_EQ(variable->program_param_index, 3);
    } else {
      // A parameter without index is an ordinary clash.
      EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
    }
  }
}

TEST_F(SymtableDupTest, DeclarationTakesOverTheGenericName) {
  for (bool delphi : {true, false}) {
    messages.clear();
    // Starts at 6, so the placeholder gets number 7 and can be looked up as "dup_7TFoo".
    duplicate_counter = 6;
    set_modes(delphi ? std::vector<tmodeswitch>{m_delphi} : std::vector<tmodeswitch>{});
    auto* table = keep(new tglobalsymtable("Scratch", module->unit_index));
    auto* placeholder_type = new tdupdef(undefineddef);
    table->add_def(placeholder_type);
    auto* placeholder = new tdupsym(typesym, "TFoo");
    placeholder->type = placeholder_type;
    // The mark and a type of kind undefineddef together make this symbol a placeholder for a
    // generic name. RenameGenericDummyOnlyForPlaceholders shows that the mark alone does not
    // suffice.
    placeholder->sym_options.include(sp_generic_dummy);
    table->add_symbol(placeholder, false);
    auto* type_sym = new tdupsym(typesym, "TFoo");
    table->add_symbol(type_sym, true);
    if (delphi) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(table->find_symbol("TFOO"), type_sym);
      // This prefix has an underscore, unlike the "dup" of a reported duplicate. The rest of the
      // key keeps the spelling "TFoo", so the name "TFOO" is free for the real type.
      EXPECT_EQ(table->find_symbol("dup_7TFoo"), placeholder);
      EXPECT_TRUE(placeholder->sym_options.contains(sp_implicitrename));
      // The new symbol takes over the mark from the placeholder, so the name still counts as that
      // of a generic.
      EXPECT_TRUE(type_sym->sym_options.contains(sp_generic_dummy));
      EXPECT_EQ(duplicate_counter, 7);
    } else {
      // Without Delphi mode the placeholder does not give way, and the second declaration is an
      // ordinary duplicate.
      EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
      EXPECT_FALSE(type_sym->sym_options.contains(sp_generic_dummy));
    }
  }
}

TEST_F(SymtableDupTest, RenameGenericDummyOnlyForPlaceholders) {
  set_modes({m_delphi});
  // Filled by rename_generic_dummy with what the new symbol is to take over. It must stay empty
  // when the call returns false.
  tsymoptions options;
  auto* plain = new tdupsym(typesym, "TBar");
  plain->type = new tdupdef(orddef);
  implementation_table->add_def(plain->type);
  plain->sym_options.include(sp_generic_dummy);
  implementation_table->add_symbol(plain, false);
  EXPECT_FALSE(rename_generic_dummy(plain, options));  // its type is not a placeholder
  EXPECT_FALSE(options.contains(sp_generic_dummy));
  EXPECT_EQ(implementation_table->find_symbol("TBAR"), plain);

  // Null and an error symbol are both refused with the same internal error, so callers have to
  // sort these out first.
  expect_internal_error(2011081101, [&] { rename_generic_dummy(nullptr, options); });
  tdupsym error_sym(errorsym, "error");
  expect_internal_error(2011081101, [&] { rename_generic_dummy(&error_sym, options); });
}

TEST_F(SymtableDupTest, ImplementationMayNotReuseInterfaceNames) {
  add(interface_table, procsym, "DoIt", 5);
  // The names lie in two different tables. The check of the implementation also looks into the
  // interface of its module, so this counts as a duplicate.
  add(implementation_table, staticvarsym, "doit", 20);
  ASSERT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
  EXPECT_EQ(messages[0].text, "Duplicate identifier \"DoIt\"");
  EXPECT_EQ(messages[1].text, "Identifier already defined in myunit.pas at line 5");

  // Another module's implementation table is not checked against this
  // module's interface.
  messages.clear();
  // Has the number of the other module, whose interface contains no "DoIt". The "DoIt" in the
  // current module's interface must not matter.
  auto* foreign = keep(new tstaticsymtable("Other", other_module->unit_index));
  add(foreign, staticvarsym, "DoIt");
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymtableDupTest, UnitNameAndInterfaceSymbolInDelphiMode) {
  // In Delphi mode a global identifier may reuse the name of a used unit,
  // also from the implementation, where the unit symbol is in the interface.
  set_modes({m_delphi});
  tsym* unit_sym = add(interface_table, unitsym, "Classes");
  // The check starts in the implementation table but hides the unit symbol in the interface table,
  // where it was found. Without Delphi mode this name would be a clash, as in the "variable under
  // a unit name" row.
  tsym* variable = add(implementation_table, staticvarsym, "Classes");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(unit_sym->real_name, "$hiddenClasses");
  EXPECT_EQ(interface_table->find_symbol("CLASSES"), nullptr);
  EXPECT_EQ(implementation_table->find_symbol("CLASSES"), variable);
}

}  // namespace
