// End-of-scope checks: unused and only assigned symbols and private
// members, function results never set, undefined labels, unresolved
// forwards and block types, their messages and positions, and silence
// after an error.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/message_numbers.h"

namespace {

// ---------------------------------------------------------------------------
// Test definitions and symbols of the kinds the checks do not look into

class tcheckdef : public tdef {
public:
  // The parameter hides the field of the same name, so std::move takes from the parameter. The
  // kind goes to the base class, which lets one class stand for a record or an ordinal type.
  tcheckdef(tdeftyp kind, std::string name) : tdef(kind), name(std::move(name)) {}
  std::string display_name() const override { return name; }
  std::string enclosing_types_prefix() const override { return ""; }

  std::string name;
};

// A symbol with nothing but a kind, a name, a line and a type of the test's choosing. The kinds
// whose result depends on variable options or on var_state are built by add_variable instead when
// a test needs those values.
class tchecksym : public tsym {
public:
  tchecksym(tsymtyp kind, std::string_view name, int32_t line) : tsym(kind, name) {
    // Reports are expected at the declaration, so each test symbol carries its own line, which the
    // tests compare with the position of the message.
    file_pos.line = line;
  }
  tdef* symbol_type() const override { return type; }

  // Null until a test sets it. The specialisation case depends on it, because the mark that
  // silences the report sits on the definition and not on the symbol.
  tdef* type = nullptr;
};

// The variable options of a test case.
tvaroptions options_of(bool funcret, bool hidden, bool external, bool is_public, bool msgsel) {
  // Starts from the empty set, so five false flags give no options. The hidden result parameter
  // passes true for funcret and hidden and gets vo_is_funcret together with vo_is_hidden_para.
  tvaroptions options;
  if (funcret) options.include(vo_is_funcret);
  if (hidden) options.include(vo_is_hidden_para);
  if (external) options.include(vo_is_external);
  if (is_public) options.include(vo_is_public);
  if (msgsel) options.include(vo_is_msgsel);
  return options;
}

// Each test starts with a program as the current module, a second unit with both its tables, one
// routine with locals and parameters, and a record TRec declared in the program. Tests put symbols
// into these tables, run a check and read the captured messages.
class SymtableChecksTest : public ::testing::Test {
protected:
  // Modules are numbered for the whole run: the suite makes its own once.
  static void SetUpTestSuite() {
    program = new tmodule(nullptr, "PROG", "", false);
    unit = new tmodule(nullptr, "UNITA", "", true);
  }
  static void TearDownTestSuite() {
    // Deleted in the reverse order of creation. By now TearDown has released the tables of the
    // last test and cleared current_module, so nothing in the fixture still points at the modules.
    delete unit;
    delete program;
  }

  void SetUp() override {
    // The init calls come before anything is created through globals such as crecorddef, used
    // further down, and clocalvarsym, used in add_variable.
    init_symsym();
    init_symvar();
    init_symdef_record();
    init_symdef_object();
    current_source_position = tfileposinfo();
    current_source_position.line = 999;
    current_module = program;
    // The table takes the number of its module. unit_table and unit_interface get the other
    // module's number, so they do not belong to the current module.
    program_table = keep(new tstaticsymtable("Prog", program->unit_index));
    unit_table = keep(new tstaticsymtable("UnitA", unit->unit_index));
    unit_interface = keep(new tglobalsymtable("UnitA", unit->unit_index));
    // new_routine adds the definition to program_table, so that table has to exist first.
    routine = new_routine();
    // The local and parameter tables come with the routine. They are reached through it and are
    // not registered with keep, so TearDown does not release them separately.
    locals = static_cast<tlocalsymtable*>(routine->local_symtable);
    params = routine->para_symtable;
    // Handed to the record definition on the next line, so this table is not registered with keep
    // either.
    record_table = new trecordsymtable("TRec", 0, 1);
    record = crecorddef->create(ctor_def_create{}, "TRec", record_table);
    program_table->add_def(record);
    auto* record_sym = new tchecksym(typesym, "TRec", 1);
    record_sym->type = record;
    // The link back from the definition marks this symbol as the record's own declaration. Other
    // type symbols may refer to the same record, as TAlias does in later tests, but the members
    // are then not visited through them.
    record->type_symbol = record_sym;
    // Counted as used, because the walks over program_table meet this symbol too. With a count of
    // 0, DisplayNamesStopBeforeTheDollar would get a second message, for TRec, next to the one it
    // expects.
    record_sym->use_count = 1;
    // The false leaves out the check for duplicate identifiers, which could add messages of its
    // own.
    program_table->add_symbol(record_sym, false);
  }
  void TearDown() override {
    // Newest table first, the reverse of the order in which keep saw them: interface,
    // implementation, then the program's table.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    // The modules are deleted when the suite ends, and the global must not go on pointing at one
    // of them.
    current_module = nullptr;
  }

  // Returns its argument with its own type, so a creation can be wrapped in place and still be
  // assigned to a field of the derived table type. Register a table once only, since TearDown
  // releases each entry.
  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  tprocdef* new_routine() {
    // A new definition already has its local and parameter tables; SetUp reads both straight after
    // this call.
    auto* def = new tprocdef(2, false);
    program_table->add_def(def);
    return def;
  }
  // A variable of the kind in the table.
  tabstractvarsym* add_variable(TSymtable* table, tsymtyp kind, const std::string& name,
                                int32_t line, int32_t uses, tvarspez var_kind,
                                const tvaroptions& options) {
    tabstractvarsym* sym = nullptr;
    // The classes take different arguments, so each kind has its own call. The type is null
    // throughout, as these tests look at use, state and options and not at the type of a variable.
    switch (kind) {
      case localvarsym:
        sym = clocalvarsym->create(ctor_sym_create{}, name, var_kind, nullptr, options);
        break;
      case paravarsym:
        // Every parameter gets the same number, so the order seen by
        // ReportUnusedSymbolsVisitsInOrder cannot come from this value.
        sym = cparavarsym->create(ctor_sym_create{}, name, uint16_t{1}, var_kind, nullptr, options);
        break;
      case staticvarsym:
        sym = cstaticvarsym->create(ctor_sym_create{}, name, var_kind, nullptr, options);
        break;
      case fieldvarsym:
        sym = cfieldvarsym->create(ctor_sym_create{}, name, var_kind, nullptr, options);
        break;
      default:
        // Reached for absolutevarsym, the one other kind the tests pass. Its create call takes
        // neither options nor a kind of passing, so the options are set afterwards and var_kind is
        // ignored.
        sym = cabsolutevarsym->create(ctor_sym_create{}, name, nullptr);
        sym->var_options = options;
        break;
    }
    sym->file_pos.line = line;
    // A count of 0 leads to the "not used" reports. From 1 upwards the state of the variable
    // decides, and callers set that on the returned symbol.
    sym->use_count = uses;
    table->add_symbol(sym, false);
    return sym;
  }

  // Adds a plain test symbol, unused unless a count is given. Callers go on to set its type or
  // visibility through the returned pointer, which is possible because no check runs until they
  // ask for one.
  tchecksym* add(TSymtable* table, tsymtyp kind, const std::string& name, int32_t line,
                 int32_t uses = 0) {
    auto* sym = new tchecksym(kind, name, line);
    sym->use_count = uses;
    table->add_symbol(sym, false);
    return sym;
  }

  std::vector<int32_t> numbers() const { return all_message_numbers(capture.messages); }

  // Shared by all tests of the suite, as the modules are made once. The other pointers are filled
  // anew by SetUp for each test.
  static inline tmodule* program = nullptr;
  static inline tmodule* unit = nullptr;
  tstaticsymtable* program_table = nullptr;
  tstaticsymtable* unit_table = nullptr;
  tglobalsymtable* unit_interface = nullptr;
  tprocdef* routine = nullptr;
  tlocalsymtable* locals = nullptr;
  tparasymtable* params = nullptr;
  trecorddef* record = nullptr;
  trecordsymtable* record_table = nullptr;
  std::vector<TSymtable*> tables;
  // Members are constructed before SetUp runs, so this holds the settings from before the test.
  // The data-flow case changes the optimizer switches.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end) and the messages with the position each
  // was given at.
  tmessagecapture capture{true};
  // Must stay below capture: members are initialised in the order of declaration, and this
  // reference is bound to a list inside it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Variables

TEST_F(SymtableChecksTest, UnusedAndOnlyAssignedVariables) {
  // One row describes a variable, the table it lives in and the single message expected for it.
  // The level is a bit to look for and is compared as a mask.
  struct Case {
    const char* what;
    const char* table;  // "local", "param", "record", "program"
    tsymtyp kind;
    int32_t uses;
    tvarstate state;
    tvarspez var_kind;
    bool funcret, hidden, external, is_public;
    int32_t expected;  // 0: nothing
    int32_t level;
    const char* text;
  };
  // With 0 uses, the table and the options choose the "not used" text. With 1 use the state
  // decides: vs_written or vs_initialised gives "assigned but never used", vs_read_not_warned
  // gives "nowhere assigned", and vs_readwritten gives nothing. External and public variables stay
  // silent because other code may read or set them, and var, out and constref parameters because
  // the caller holds the variable.
  const std::vector<Case> cases = {
      {"unused local", "local", localvarsym, 0, vs_declared, vs_value, false, false, false, false,
       5025, vl_note, "Local variable \"x\" not used"},
      {"unused parameter", "param", paravarsym, 0, vs_initialised, vs_value, false, false, false,
       false, 5024, vl_hint, "Parameter \"x\" not used"},
      {"unused global of a program", "program", staticvarsym, 0, vs_declared, vs_value, false,
       false, false, false, 5025, vl_note, "Local variable \"x\" not used"},
      {"unused field", "record", fieldvarsym, 0, vs_declared, vs_value, false, false, false,
       false, 5029, vl_note, "Private field \"TRec.x\" is never used"},
      {"unused hidden parameter", "param", paravarsym, 0, vs_declared, vs_value, false, true,
       false, false, 0, 0, ""},
      {"result never set", "local", localvarsym, 0, vs_declared, vs_value, true, false, false,
       false, 5033, vl_warning, "Function result does not seem to be set"},
      {"hidden result parameter never set", "param", paravarsym, 0, vs_declared, vs_out, true,
       true, false, false, 5033, vl_warning, "Function result does not seem to be set"},
      {"local assigned only", "local", localvarsym, 1, vs_written, vs_value, false, false, false,
       false, 5027, vl_note, "Local variable \"x\" is assigned but never used"},
      {"local initialised only", "local", localvarsym, 1, vs_initialised, vs_value, false, false,
       false, false, 5027, vl_note, "Local variable \"x\" is assigned but never used"},
      {"external assigned only", "program", staticvarsym, 1, vs_written, vs_value, false, false,
       true, false, 0, 0, ""},
      {"public assigned only", "program", staticvarsym, 1, vs_written, vs_value, false, false,
       false, true, 0, 0, ""},
      {"result assigned", "local", localvarsym, 1, vs_written, vs_value, true, false, false,
       false, 0, 0, ""},
      {"value parameter assigned only", "param", paravarsym, 1, vs_written, vs_value, false,
       false, false, false, 5026, vl_hint, "Value parameter \"x\" is assigned but never used"},
      {"const parameter assigned only", "param", paravarsym, 1, vs_initialised, vs_const, false,
       false, false, false, 5026, vl_hint, "Value parameter \"x\" is assigned but never used"},
      {"var parameter assigned only", "param", paravarsym, 1, vs_written, vs_var, false, false,
       false, false, 0, 0, ""},
      {"out parameter assigned only", "param", paravarsym, 1, vs_written, vs_out, false, false,
       false, false, 0, 0, ""},
      {"constref parameter assigned only", "param", paravarsym, 1, vs_written, vs_constref,
       false, false, false, false, 0, 0, ""},
      {"field assigned only", "record", fieldvarsym, 1, vs_written, vs_value, false, false,
       false, false, 5030, vl_note, "Private field \"TRec.x\" is assigned but never used"},
      {"read before assigned", "local", localvarsym, 1, vs_read_not_warned, vs_value, false,
       false, false, false, 5061, vl_warning, "Variable \"x\" read but nowhere assigned"},
      {"external read", "program", staticvarsym, 1, vs_read_not_warned, vs_value, false, false,
       true, false, 0, 0, ""},
      {"read and written", "local", localvarsym, 2, vs_readwritten, vs_value, false, false,
       false, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // The list is shared by all rows, so without this the count of one message below would include
    // those of earlier rows.
    messages.clear();
    const std::string place = c.table;
    // The branches have different pointer types. The casts give the conditional operator the
    // common base type to convert the other branches to.
    TSymtable* table = place == "local"    ? static_cast<TSymtable*>(locals)
                       : place == "param"  ? params
                       : place == "record" ? static_cast<TSymtable*>(record_table)
                                           : program_table;
    tabstractvarsym* sym =
        add_variable(table, c.kind, "x", 42, c.uses, c.var_kind,
                     options_of(c.funcret, c.hidden, c.external, c.is_public, false));
    // add_variable does not take the state, so it is set here, before the check reads it.
    sym->var_state = c.state;
    check_unused_symbol(sym);
    if (c.expected == 0) {
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      // An ASSERT, because the lines below index the first message. If it fails the whole test
      // ends here, and the later rows do not run.
      ASSERT_EQ(messages.size(), 1u) << c.what;
      EXPECT_EQ(messages[0].number, c.expected) << c.what;
      // The recorded level may carry other bits as well, so only the presence of the expected one
      // is tested.
      EXPECT_NE(messages[0].level & c.level, 0) << c.what;
      EXPECT_EQ(messages[0].text, c.text) << c.what;
      EXPECT_EQ(messages[0].position.line, 42) << c.what;  // at the declaration
    }
    // The next row that uses this table adds another symbol named "x", so the old one has to leave
    // first.
    table->remove_symbol(sym);
  }
  EXPECT_EQ(current_source_position.line, 999);  // restored
}

// A result that is never set is worth a warning only where the routine could return one and
// nothing else looks after it. The rows remove one of these conditions at a time from the plain
// function, which does warn.
TEST_F(SymtableChecksTest, FunctionResultOfConstructorsNoReturnAndDataFlow) {
  struct Case {
    const char* what;
    bool constructor, noreturn, dataflow;
    // Chooses both the table and the symbol kind. A constructor is let off when its result is a
    // local, but the same result among the parameters is reported.
    bool in_params;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"plain function", false, false, false, false, true},
      {"constructor", true, false, false, false, false},
      {"constructor, result among the parameters", true, false, false, true, true},
      {"noreturn", false, true, false, false, false},
      {"data-flow analysis on", false, false, true, false, false},
  };
  for (const Case& c : cases) {
    messages.clear();
    // The same routine serves all rows, so its type, po_noreturn and the optimizer switches are
    // set or cleared each time. Otherwise the "noreturn" row would also silence the row after it.
    routine->proc_type = c.constructor ? potype_constructor : potype_function;
    if (c.noreturn)
      routine->proc_options.include(po_noreturn);
    else
      routine->proc_options.exclude(po_noreturn);
    active_settings.optimizer_switch_set = toptimizerswitches();
    if (c.dataflow) active_settings.optimizer_switch_set.include(cs_opt_nodedfa);
    TSymtable* table = c.in_params ? static_cast<TSymtable*>(params) : locals;
    tabstractvarsym* result = add_variable(table, c.in_params ? paravarsym : localvarsym, "result",
                                           5, 0, vs_value, tvaroptions{vo_is_funcret});
    check_unused_symbol(result);
    // Compares only whether there was a message; its number and text are covered by
    // UnusedAndOnlyAssignedVariables.
    EXPECT_EQ(!messages.empty(), c.reported) << c.what;
    table->remove_symbol(result);
  }
}

// The two symbols stay the same throughout while the marks on their routine change, so any
// difference in the reports comes from the marks.
TEST_F(SymtableChecksTest, VariablesOfGenericsAndAbstractMethodsAreSkipped) {
  tabstractvarsym* local = add_variable(locals, localvarsym, "unused", 3, 0, vs_value, {});
  tabstractvarsym* param = add_variable(params, paravarsym, "unused", 3, 0, vs_value, {});
  // The same state as in the "unused parameter" row above, where the parameter is reported with
  // 5024.
  param->var_state = vs_initialised;
  // Set once on the routine, this covers both symbols, as the local and the parameter table both
  // belong to it.
  routine->def_options.include(df_generic);
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_TRUE(messages.empty());
  // Taken off again so that the next step tests po_abstractmethod alone.
  routine->def_options.exclude(df_generic);
  // An abstract method has no body whose parameters could be used.
  routine->proc_options.include(po_abstractmethod);
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_TRUE(messages.empty());
  routine->proc_options.exclude(po_abstractmethod);
  // The control step: with both marks gone the same two symbols are reported, 5025 for the local
  // and 5024 for the parameter.
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{5025, 5024}));
}

// ---------------------------------------------------------------------------
// Other symbols

TEST_F(SymtableChecksTest, UnusedSymbolsOfOtherKinds) {
  auto* specialization = new tcheckdef(recorddef, "TList$1");
  // This mark on the definition is what keeps "TList$1" quiet. The plain type TIndex has no mark
  // and is reported when unused.
  specialization->def_options.include(df_specialization);
  program_table->add_def(specialization);
  auto* plain_type = new tcheckdef(orddef, "TIndex");
  program_table->add_def(plain_type);
  struct Case {
    const char* what;
    TSymtable* table;
    tsymtyp kind;
    const char* name;
    tdef* type;
    bool msgsel;
    bool funcret;
    // Number and text in one string, so a row reads like the message as it is shown, for example
    // "(5028) Local proc ...".
    std::string expected;  // empty: nothing
  };
  // The place matters as much as the kind. An unused routine is reported in a program but not in a
  // unit's implementation or nested in another routine, a constant is reported in the program but
  // not in a unit's interface, and members of the record get messages of their own with the
  // record's name in front.
  const std::vector<Case> cases = {
      {"routine of a program", program_table, procsym, "Helper", nullptr, false, false,
       "(5028) Local proc \"Helper\" is not used"},
      {"routine of a unit's implementation", unit_table, procsym, "Helper", nullptr, false,
       false, ""},
      {"nested routine", locals, procsym, "Inner", nullptr, false, false, ""},
      {"constant", program_table, constsym, "Limit", nullptr, false, false,
       "(5028) Local const \"Limit\" is not used"},
      {"local type", locals, typesym, "TIndex", plain_type, false, false,
       "(5028) Local type \"TIndex\" is not used"},
      {"specialisation type", program_table, typesym, "TList$1", specialization, false, false,
       ""},
      {"label", locals, labelsym, "10", nullptr, false, false,
       "(5028) Local label \"10\" is not used"},
      {"unit", program_table, unitsym, "SysUtils", nullptr, false, false, ""},
      {"enumeration value", program_table, enumsym, "Red", nullptr, false, false, ""},
      {"namespace", program_table, namespacesym, "System", nullptr, false, false, ""},
      {"absolute variable", locals, absolutevarsym, "Alias", nullptr, false, false,
       "(5028) Local absolutevar \"Alias\" is not used"},
      {"message selector", locals, absolutevarsym, "Sel", nullptr, true, false, ""},
      {"result alias", locals, absolutevarsym, "Res", nullptr, false, true, ""},
      {"symbol of an interface", unit_interface, constsym, "Limit", nullptr, false, false, ""},
      {"private type", record_table, typesym, "TInner", plain_type, false, false,
       "(5071) Private type \"TRec.TInner\" never used"},
      {"private constant", record_table, constsym, "Max", nullptr, false, false,
       "(5072) Private const \"TRec.Max\" never used"},
      {"private property", record_table, propertysym, "Size", nullptr, false, false,
       "(5073) Private property \"TRec.Size\" never used"},
      {"private method", record_table, procsym, "Grow", nullptr, false, false,
       "(5031) Private method \"TRec.Grow\" never used"},
  };
  for (const Case& c : cases) {
    messages.clear();
    tsym* sym = nullptr;
    // Absolute variables need real options, since the message selector and result alias rows
    // differ from the reported "Alias" only by vo_is_msgsel and vo_is_funcret.
    if (c.kind == absolutevarsym) {
      sym = add_variable(c.table, c.kind, c.name, 17, 0, vs_value,
                         options_of(c.funcret, false, false, false, c.msgsel));
    } else {
      tchecksym* plain = add(c.table, c.kind, c.name, 17);
      plain->type = c.type;
      sym = plain;
    }
    check_unused_symbol(sym);
    if (c.expected.empty()) {
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      ASSERT_EQ(messages.size(), 1u) << c.what;
      // Puts the number in front of the recorded text in the form used by the rows: 5028 and
      // "Local label ..." give "(5028) Local label ...".
      EXPECT_EQ("(" + std::to_string(messages[0].number) + ") " + messages[0].text, c.expected)
          << c.what;
      EXPECT_EQ(messages[0].position.line, 17) << c.what;
    }
    // Used symbols are never reported.
    messages.clear();
    sym->use_count = 1;
    check_unused_symbol(sym);
    EXPECT_TRUE(messages.empty()) << c.what;
    c.table->remove_symbol(sym);
  }
}

TEST_F(SymtableChecksTest, DisplayNamesStopBeforeTheDollar) {
  // The shown name is cut at the "$", so "Gen$crc1234" appears as "Gen". This test goes through
  // the walk over the whole table rather than a single check.
  add(program_table, constsym, "Gen$crc1234", 4);
  program_table->report_unused_symbols();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Local const \"Gen\" is not used");
}

TEST_F(SymtableChecksTest, KindWords) {
  const std::vector<std::pair<tsymtyp, std::string>> words = {
      {staticvarsym, "globalvar"}, {localvarsym, "localvar"},  {paravarsym, "paravar"},
      {fieldvarsym, "fieldvar"},   {syssym, "system sym"},     {programparasym, "programparasym"},
      {procsym, "proc"},           {propertysym, "property"},  {abstractsym, "abstractsym"},
  };
  // The table is indexed by the symbol kind, and its words go into the reports: procsym gives the
  // "proc" in "Local proc "Helper" is not used".
  for (const auto& [kind, word] : words) EXPECT_EQ(symbol_kind_names[kind], word);
}

TEST_F(SymtableChecksTest, NothingForInternalSymbolsOrAfterAnError) {
  tchecksym* internal = add(locals, localvarsym, "$tmp", 3);
  // The symbol has no uses and no error has been counted yet, so the silence here does not come
  // from the error rule tested below.
  internal->sym_options.include(sp_internal);
  check_unused_symbol(internal);
  EXPECT_TRUE(messages.empty());

  add(locals, localvarsym, "x", 4);
  add(params, paravarsym, "p", 5);
  add(program_table, procsym, "Helper", 6);
  add(record_table, fieldvarsym, "f", 7)->visibility = vis_private;
  // From here on an error has been counted, and all four walks must stay silent. Without it,
  // "Helper" would give 5028, as in the table of other kinds.
  count_error();
  locals->report_unused_symbols();
  params->report_unused_symbols();
  program_table->report_unused_symbols();
  program_table->report_unused_private_members();
  EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// The table operations

TEST_F(SymtableChecksTest, ReportUnusedSymbolsVisitsInOrder) {
  // Only the first row spells out std::tuple; the list takes its element type from it and the
  // braced rows convert to that. The used variable "b" stands between two unused ones, so the
  // expected result is "a" and then "c".
  for (auto [name, line, uses, state] : {std::tuple{"a", 1, 0, vs_initialised},
                                         {"b", 2, 1, vs_readwritten},
                                         {"c", 3, 0, vs_initialised}})
    add_variable(params, paravarsym, name, line, uses, vs_value, {})->var_state = state;
  params->report_unused_symbols();
  ASSERT_EQ(numbers(), (std::vector<int32_t>{5024, 5024}));
  EXPECT_EQ(messages[0].text, "Parameter \"a\" not used");
  EXPECT_EQ(messages[1].text, "Parameter \"c\" not used");
}

TEST_F(SymtableChecksTest, UnusedPrivateMembers) {
  // A real field variable, because this one is to be reported as a field. Strict private counts as
  // private here, just as vis_private does for "Helper".
  add_variable(record_table, fieldvarsym, "secret", 2, 0, vs_value, {})->visibility =
      vis_strictprivate;
  add(record_table, procsym, "Helper", 3)->visibility = vis_private;
  // Unused but public, so it is not a private member. The next symbol is private but used once.
  // Neither may appear in the result.
  add(record_table, fieldvarsym, "shown", 4)->visibility = vis_public;
  add(record_table, fieldvarsym, "kept", 5, 1)->visibility = vis_private;
  // A type nested in the record has its own private members: not visited.
  trecorddef* nested =
      crecorddef->create(ctor_def_create{}, "TNested", new trecordsymtable("TNested", 0, 1));
  // The qualified name calls the base class version directly and passes by any override in the
  // record table.
  record_table->TSymtable::add_def(nested);
  // Unused and private, so it would be a third message if the walk went down into nested types.
  add(nested->member_table, fieldvarsym, "deep", 6)->visibility = vis_private;
  tchecksym* nested_sym = add(record_table, typesym, "TNested", 7, 1);
  nested_sym->type = nested;
  nested->type_symbol = nested_sym;
  nested_sym->visibility = vis_public;
  // Another name for the record is not its declaration.
  add(program_table, typesym, "TAlias", 8, 1)->type = record;

  program_table->report_unused_private_members();
  // Two messages in the order in which the members were added. Following TAlias as well would
  // report both members a second time.
  ASSERT_EQ(numbers(), (std::vector<int32_t>{5029, 5031}));
  EXPECT_EQ(messages[0].text, "Private field \"TRec.secret\" is never used");
  EXPECT_EQ(messages[1].text, "Private method \"TRec.Helper\" never used");
}

TEST_F(SymtableChecksTest, UndefinedLabels) {
  auto label = [&](const char* name, int32_t line, bool used, bool defined) {
    // A real label symbol is needed, because the check tells its cases apart by is_used and
    // is_defined.
    tlabelsym* sym = clabelsym->create(ctor_sym_create{}, name);
    sym->file_pos.line = line;
    sym->is_used = used;
    sym->is_defined = defined;
    locals->add_symbol(sym, false);
  };
  // The three labels cover the outcomes: used without a definition is an error, neither used nor
  // defined is a warning, and a defined label gives nothing. The variable "x" added after them
  // must be passed over.
  label("10", 3, true, false);
  label("20", 4, false, false);
  label("done", 5, true, true);
  add(locals, localvarsym, "x", 6);
  locals->report_undefined_labels();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, 5015);
  EXPECT_NE(messages[0].level & vl_error, 0);
  EXPECT_EQ(messages[0].text, "Label used but not defined \"10\"");
  EXPECT_EQ(messages[0].position.line, 3);
  EXPECT_EQ(messages[1].number, 5014);
  EXPECT_NE(messages[1].level & vl_warning, 0);
  EXPECT_EQ(messages[1].text, "Label not defined \"20\"");
  // Two messages but one counted error, since the warning for label 20 does not count.
  EXPECT_EQ(counted_errors(), 1);
}

// Routines still only declared are reported in the order of the table's
// symbols: the record's methods with the record's own type symbol, the
// routines themselves, the object's methods.  Block types the
// Objective-C runtime can encode give nothing.
TEST_F(SymtableChecksTest, UnresolvedForwardsAndBlockTypes) {
  // Declares a routine with no body. The definition goes into the same table as its symbol, and
  // the two are linked both ways: the definition names its symbol, and the symbol lists it among
  // its overloads.
  auto forward_in = [&](TSymtable* table, const char* name) {
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
    table->add_symbol(sym, false);
    auto* def = new tprocdef(2, false);
    table->add_def(def);
    def->proc_sym = sym;
    sym->overloads.append(def);
    // The precondition of the whole test: a new definition counts as a forward until something
    // resolves it.
    EXPECT_TRUE(def->is_forward());
    return def;
  };
  forward_in(record_table, "Grow");
  forward_in(program_table, "Later");
  add(program_table, typesym, "TAlias", 3)->type = record;  // not the record's own symbol
  add(program_table, constsym, "c", 4);
  tobjectdef* object = cobjectdef->create(ctor_def_create{}, odt_object, "TObj", nullptr, false);
  program_table->add_def(object);
  tchecksym* object_sym = add(program_table, typesym, "TObj", 5);
  object_sym->type = object;
  // Makes "TObj" the object's own declaration, which is how its methods are reached. TAlias lacks
  // this link, so "Grow" is not reported twice.
  object->type_symbol = object_sym;
  forward_in(object->member_table, "Shrink");

  auto* block = new tprocvardef(ctor_def_create{}, 2, false);
  // Marks the procedural type as a block. It is added as a definition without a symbol, so it has
  // to be found among the table's definitions.
  block->proc_options.include(po_is_block);
  program_table->add_def(block);

  program_table->report_unresolved_forwards();
  // TRec was put into the table by SetUp, before "Later", and TObj was added last, which gives the
  // order Grow, Later, Shrink.
  ASSERT_EQ(numbers(), (std::vector<int32_t>{5005, 5005, 5005}));
  // Looks only for the routine's name, so the test does not depend on how the rest of the heading
  // is printed.
  EXPECT_NE(messages[0].text.find("Grow"), std::string::npos) << messages[0].text;
  EXPECT_NE(messages[1].text.find("Later"), std::string::npos) << messages[1].text;
  EXPECT_NE(messages[2].text.find("Shrink"), std::string::npos) << messages[2].text;
  EXPECT_EQ(counted_errors(), 3);
}

}  // namespace
