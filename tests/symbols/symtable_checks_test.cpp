// End-of-scope checks: unused and only assigned symbols and private
// members, function results never set, undefined labels, unresolved
// forwards and block types, their messages and positions, and silence
// after an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symtable.h"

namespace {

// ---------------------------------------------------------------------------
// Stand-ins for the definition and symbol classes

class tcheckdef : public tdef {
public:
  tcheckdef(tdeftyp kind, std::string name) : tdef(kind), name(std::move(name)) {}
  ~tcheckdef() override {
    if (members != nullptr) members->release();
  }
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_record ? members : nullptr;
  }
  std::string display_name() const override { return name; }
  std::string enclosing_types_prefix() const override { return ""; }

  std::string name;
  TSymtable* members = nullptr;
  tsymtable_routineinfo routine;
  bool block = false;
  const tdef* unencodable = nullptr;
};

class tchecksym : public tsym {
public:
  tchecksym(tsymtyp kind, std::string_view name, int32_t line) : tsym(kind, name) {
    file_pos.line = line;
  }

  tdef* type = nullptr;
  tsymtable_varinfo info;
  bool label_used = false;
  bool label_defined = false;
};

tchecksym* as_sym(const tsym* sym) { return static_cast<tchecksym*>(const_cast<tsym*>(sym)); }
tcheckdef* as_def(const tdef* def) { return static_cast<tcheckdef*>(const_cast<tdef*>(def)); }

std::vector<std::string> calls;

class tcheckclasslink : public tsymtable_class_link {
public:
  tdef* symbol_type(const tsym* sym) const override { return as_sym(sym)->type; }
  tsymtable_varinfo variable_info(const tsym* sym) const override { return as_sym(sym)->info; }
  void label_state(const tsym* label, bool& used, bool& defined) const override {
    used = as_sym(label)->label_used;
    defined = as_sym(label)->label_defined;
  }
  tsymtable_routineinfo routine_info(const tdef* routine) const override {
    return as_def(routine)->routine;
  }
  void check_unresolved_forwards(tsym* proc_sym) const override {
    calls.push_back("forwards " + proc_sym->real_name);
  }
  void check_unresolved_methods(tdef* struct_def) const override {
    calls.push_back("methods " + as_def(struct_def)->name);
  }
  bool is_block_type(const tdef* def) const override { return as_def(def)->block; }
  const tdef* first_objc_unencodable_type(const tdef* def) const override {
    return as_def(def)->unencodable;
  }
};

struct message_line {
  int32_t number;
  int32_t level;
  std::string text;
  int32_t line;  // the position the message was given at
};
std::vector<message_line> messages;

bool record_comment(int32_t level, const std::string& text) {
  int32_t number = 0;
  std::string rest = text;
  if (text.size() > 2 && text[0] == '(') {
    const std::size_t close = text.find(") ");
    number = std::stoi(text.substr(1, close - 1));
    rest = text.substr(close + 2);
  }
  messages.push_back({number, level, rest, current_source_position.line});
  return false;
}

class SymtableChecksTest : public ::testing::Test {
protected:
  // Modules are numbered for the whole run: the suite makes its own once.
  static void SetUpTestSuite() {
    program = new tmodule(nullptr, "PROG", "", false);
    unit = new tmodule(nullptr, "UNITA", "", true);
  }
  static void TearDownTestSuite() {
    delete unit;
    delete program;
  }

  void SetUp() override {
    setup_messages();
    saved_status = compile_status;
    compile_status.verbosity_mask = vl_all;
    compile_status.show_message_numbers = true;
    compile_status.error_limit = 1000;
    compile_status.error_total = 0;
    saved_comment_hook = comment_hook;
    comment_hook = record_comment;
    saved_settings = active_settings;
    saved_class_link = symtable_class_link;
    symtable_class_link = &classes;
    saved_position = current_source_position;
    current_source_position = tfileposinfo();
    current_source_position.line = 999;
    messages.clear();
    calls.clear();
    current_module = program;
    program_table = keep(new tstaticsymtable("Prog", program->unit_index));
    unit_table = keep(new tstaticsymtable("UnitA", unit->unit_index));
    unit_interface = keep(new tglobalsymtable("UnitA", unit->unit_index));
    routine = new_routine();
    locals = keep(new tlocalsymtable(routine, 2));
    params = keep(new tparasymtable(routine, 2));
    record = new tcheckdef(recorddef, "TRec");
    program_table->add_def(record);
    record_table = new trecordsymtable("TRec", 0, 1);
    record_table->def_owner = record;
    record->members = record_table;
    auto* record_sym = new tchecksym(typesym, "TRec", 1);
    record_sym->type = record;
    record->type_symbol = record_sym;
    record_sym->use_count = 1;
    program_table->add_symbol(record_sym, false);
  }
  void TearDown() override {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
    current_source_position = saved_position;
    symtable_class_link = saved_class_link;
    active_settings = saved_settings;
    comment_hook = saved_comment_hook;
    compile_status = saved_status;
    release_messages();
  }

  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  tcheckdef* new_routine() {
    auto* def = new tcheckdef(procdef, "Run");
    program_table->add_def(def);
    return def;
  }

  tchecksym* add(TSymtable* table, tsymtyp kind, const std::string& name, int32_t line,
                 int32_t uses = 0) {
    auto* sym = new tchecksym(kind, name, line);
    sym->use_count = uses;
    table->add_symbol(sym, false);
    return sym;
  }

  std::vector<int32_t> numbers() const {
    std::vector<int32_t> result;
    for (const message_line& m : messages) result.push_back(m.number);
    return result;
  }

  tcheckclasslink classes;
  static inline tmodule* program = nullptr;
  static inline tmodule* unit = nullptr;
  tstaticsymtable* program_table = nullptr;
  tstaticsymtable* unit_table = nullptr;
  tglobalsymtable* unit_interface = nullptr;
  tcheckdef* routine = nullptr;
  tlocalsymtable* locals = nullptr;
  tparasymtable* params = nullptr;
  tcheckdef* record = nullptr;
  trecordsymtable* record_table = nullptr;
  std::vector<TSymtable*> tables;
  TCompilerStatus saved_status;
  tsettings saved_settings;
  tfileposinfo saved_position;
  tsymtable_class_link* saved_class_link = nullptr;
  tcommentfunction saved_comment_hook = nullptr;
};

// ---------------------------------------------------------------------------
// Variables

TEST_F(SymtableChecksTest, UnusedAndOnlyAssignedVariables) {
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
    messages.clear();
    const std::string place = c.table;
    TSymtable* table = place == "local"    ? static_cast<TSymtable*>(locals)
                       : place == "param"  ? params
                       : place == "record" ? static_cast<TSymtable*>(record_table)
                                           : program_table;
    tchecksym* sym = add(table, c.kind, "x", 42, c.uses);
    sym->info.var_state = c.state;
    sym->info.var_kind = c.var_kind;
    sym->info.is_funcret = c.funcret;
    sym->info.is_hidden_para = c.hidden;
    sym->info.is_external = c.external;
    sym->info.is_public = c.is_public;
    check_unused_symbol(sym);
    if (c.expected == 0) {
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      ASSERT_EQ(messages.size(), 1u) << c.what;
      EXPECT_EQ(messages[0].number, c.expected) << c.what;
      EXPECT_NE(messages[0].level & c.level, 0) << c.what;
      EXPECT_EQ(messages[0].text, c.text) << c.what;
      EXPECT_EQ(messages[0].line, 42) << c.what;  // at the declaration
    }
    table->remove_symbol(sym);
  }
  EXPECT_EQ(current_source_position.line, 999);  // restored
}

TEST_F(SymtableChecksTest, FunctionResultOfConstructorsNoReturnAndDataFlow) {
  struct Case {
    const char* what;
    bool constructor, noreturn, dataflow;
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
    routine->routine.is_constructor = c.constructor;
    routine->routine.is_noreturn = c.noreturn;
    active_settings.optimizer_switch_set = toptimizerswitches();
    if (c.dataflow) active_settings.optimizer_switch_set.include(cs_opt_nodedfa);
    TSymtable* table = c.in_params ? static_cast<TSymtable*>(params) : locals;
    tchecksym* result = add(table, c.in_params ? paravarsym : localvarsym, "result", 5);
    result->info.is_funcret = true;
    check_unused_symbol(result);
    EXPECT_EQ(!messages.empty(), c.reported) << c.what;
    table->remove_symbol(result);
  }
}

TEST_F(SymtableChecksTest, VariablesOfGenericsAndAbstractMethodsAreSkipped) {
  tchecksym* local = add(locals, localvarsym, "unused", 3);
  tchecksym* param = add(params, paravarsym, "unused", 3);
  routine->def_options.include(df_generic);
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_TRUE(messages.empty());
  routine->def_options.exclude(df_generic);
  routine->routine.is_abstract = true;
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_TRUE(messages.empty());
  routine->routine.is_abstract = false;
  check_unused_symbol(local);
  check_unused_symbol(param);
  EXPECT_EQ(numbers(), (std::vector<int32_t>{5025, 5024}));
}

// ---------------------------------------------------------------------------
// Other symbols

TEST_F(SymtableChecksTest, UnusedSymbolsOfOtherKinds) {
  auto* specialization = new tcheckdef(recorddef, "TList$1");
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
    std::string expected;  // empty: nothing
  };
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
    tchecksym* sym = add(c.table, c.kind, c.name, 17);
    sym->type = c.type;
    sym->info.is_msgsel = c.msgsel;
    sym->info.is_funcret = c.funcret;
    check_unused_symbol(sym);
    if (c.expected.empty()) {
      EXPECT_TRUE(messages.empty()) << c.what;
    } else {
      ASSERT_EQ(messages.size(), 1u) << c.what;
      EXPECT_EQ("(" + std::to_string(messages[0].number) + ") " + messages[0].text, c.expected)
          << c.what;
      EXPECT_EQ(messages[0].line, 17) << c.what;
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
  for (const auto& [kind, word] : words) EXPECT_EQ(symbol_kind_names[kind], word);
}

TEST_F(SymtableChecksTest, NothingForInternalSymbolsOrAfterAnError) {
  tchecksym* internal = add(locals, localvarsym, "$tmp", 3);
  internal->sym_options.include(sp_internal);
  check_unused_symbol(internal);
  EXPECT_TRUE(messages.empty());

  add(locals, localvarsym, "x", 4);
  add(params, paravarsym, "p", 5);
  add(program_table, procsym, "Helper", 6);
  add(record_table, fieldvarsym, "f", 7)->visibility = vis_private;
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
  add(params, paravarsym, "a", 1);
  add(params, paravarsym, "b", 2, 1);
  add(params, paravarsym, "c", 3);
  params->report_unused_symbols();
  ASSERT_EQ(numbers(), (std::vector<int32_t>{5024, 5024}));
  EXPECT_EQ(messages[0].text, "Parameter \"a\" not used");
  EXPECT_EQ(messages[1].text, "Parameter \"c\" not used");
}

TEST_F(SymtableChecksTest, UnusedPrivateMembers) {
  tchecksym* strict_field = add(record_table, fieldvarsym, "secret", 2);
  strict_field->visibility = vis_strictprivate;
  add(record_table, procsym, "Helper", 3)->visibility = vis_private;
  add(record_table, fieldvarsym, "shown", 4)->visibility = vis_public;
  add(record_table, fieldvarsym, "kept", 5, 1)->visibility = vis_private;
  // A type nested in the record has its own private members: not visited.
  auto* nested = new tcheckdef(recorddef, "TNested");
  record_table->TSymtable::add_def(nested);
  nested->members = new trecordsymtable("TNested", 0, 1);
  nested->members->def_owner = nested;
  add(nested->members, fieldvarsym, "deep", 6)->visibility = vis_private;
  tchecksym* nested_sym = add(record_table, typesym, "TNested", 7, 1);
  nested_sym->type = nested;
  nested->type_symbol = nested_sym;
  nested_sym->visibility = vis_public;
  // Another name for the record is not its declaration.
  add(program_table, typesym, "TAlias", 8, 1)->type = record;

  program_table->report_unused_private_members();
  ASSERT_EQ(numbers(), (std::vector<int32_t>{5029, 5031}));
  EXPECT_EQ(messages[0].text, "Private field \"TRec.secret\" is never used");
  EXPECT_EQ(messages[1].text, "Private method \"TRec.Helper\" never used");
}

TEST_F(SymtableChecksTest, UndefinedLabels) {
  tchecksym* jumped_to = add(locals, labelsym, "10", 3);
  jumped_to->label_used = true;
  add(locals, labelsym, "20", 4);
  tchecksym* placed = add(locals, labelsym, "done", 5);
  placed->label_used = true;
  placed->label_defined = true;
  add(locals, localvarsym, "x", 6);
  locals->report_undefined_labels();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, 5015);
  EXPECT_NE(messages[0].level & vl_error, 0);
  EXPECT_EQ(messages[0].text, "Label used but not defined \"10\"");
  EXPECT_EQ(messages[0].line, 3);
  EXPECT_EQ(messages[1].number, 5014);
  EXPECT_NE(messages[1].level & vl_warning, 0);
  EXPECT_EQ(messages[1].text, "Label not defined \"20\"");
  EXPECT_EQ(counted_errors(), 1);
}

TEST_F(SymtableChecksTest, UnresolvedForwardsAndBlockTypes) {
  add(program_table, procsym, "Later", 2);
  add(program_table, typesym, "TAlias", 3)->type = record;  // not the record's own symbol
  add(program_table, constsym, "c", 4);
  auto* object = new tcheckdef(objectdef, "TObj");
  program_table->add_def(object);
  tchecksym* object_sym = add(program_table, typesym, "TObj", 5);
  object_sym->type = object;
  object->type_symbol = object_sym;

  auto* bad_type = new tcheckdef(orddef, "TWeird");
  program_table->add_def(bad_type);
  auto* named_block = new tcheckdef(procvardef, "TBlock");
  named_block->block = true;
  named_block->unencodable = bad_type;
  program_table->add_def(named_block);
  tchecksym* block_sym = add(program_table, typesym, "TBlock", 9);
  block_sym->type = named_block;
  named_block->type_symbol = block_sym;
  auto* anonymous_block = new tcheckdef(procvardef, "<anonymous block>");
  anonymous_block->block = true;
  anonymous_block->unencodable = bad_type;
  program_table->add_def(anonymous_block);
  auto* good_block = new tcheckdef(procvardef, "TGood");
  good_block->block = true;
  program_table->add_def(good_block);
  auto* not_block = new tcheckdef(procvardef, "TProc");
  not_block->unencodable = bad_type;
  program_table->add_def(not_block);

  program_table->report_unresolved_forwards();
  EXPECT_EQ(calls, (std::vector<std::string>{"methods TRec", "forwards Later", "methods TObj"}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].number, 4092);
  EXPECT_EQ(messages[0].text,
            "The type \"TWeird\" is not supported for interaction with the Objective-C and the "
            "blocks runtime.");
  EXPECT_EQ(messages[0].line, 9);  // at the block type's symbol
  EXPECT_EQ(messages[1].text,
            "The type \"<anonymous block>\" is not supported for interaction with the "
            "Objective-C and the blocks runtime.");
  EXPECT_EQ(messages[1].line, 999);  // at the current position
  EXPECT_EQ(counted_errors(), 2);
}

}  // namespace
