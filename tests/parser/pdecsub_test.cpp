// Routine headings read over a scanner and real tables: names, parameter
// groups, modes, defaults, open arrays, kinds, results and operators.

#include <string>
#include <vector>

#include "parser/pdecsub.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"

namespace parser_test {
namespace {

using scanner_test::delphi_mode;
using scanner_test::tp_mode;

// Parses single routine headings from source text and checks the resulting definition, its
// parameters, the symbols entered in the program's table and the messages. The heading helper
// starts a scanner and calls the parser, and a test may pass a record or class as the enclosing
// type. SetUp creates the untyped and short string definitions when they are missing and notes
// that it did, so that TearDown can clear those globals. The tests also depend on the globals
// headings_only and current_operator_token, which SetUp resets.
class RoutineHeadingTest : public RoutineBodyTest {
protected:
  void SetUp() override {
    RoutineBodyTest::SetUp();
    init_symdef_record();
    init_symdef_ptr();
    init_symdef_array();
    // The tests that read headings inside a class or record body set this to true themselves.
    headings_only = false;
    // An untyped parameter such as "const d" gets this type, so it must exist before a heading is
    // read.
    if (formal_def == nullptr) {
      formal_def = cformaldef->create(ctor_def_create{}, false);
      // A definition that already has an owner sits in a table, so it is added only when it has
      // none; otherwise it would be entered twice.
      if (formal_def->owner == nullptr) program->local_symtable->add_def(formal_def);
      own_formal = true;
    }
    // Tests one of the two string globals and keeps a single flag for both, so they must be set
    // and cleared together.
    if (shortstring_def == nullptr) {
      shortstring_def = cstringdef->create(ctor_def_create_short_string_type{}, 255, true);
      openshortstring_def = cstringdef->create(ctor_def_create_short_string_type{}, 0, true);
      own_strings = true;
    }
    // Reading an operator heading leaves its token in this global; starting from NOTOKEN lets
    // OperatorNames see that the heading set it.
    current_operator_token = NOTOKEN;
  }

  // Reads one declaration heading at program level in the mode.
  tprocdef* heading(const std::string& source, tmodeswitches mode = default_mode,
                    tparse_proc_flags flags = {}, tabstractrecorddef* astruct = nullptr) {
    // Every call starts the scanner afresh, so the messages checked afterwards belong to this
    // heading alone.
    start(source, mode);
    return parse_routine_declaration_heading(flags, astruct);
  }

  // Collects messages of all levels in the order they were reported, so an unexpected hint also
  // fails a comparison.
  std::vector<int32_t> numbers() const {
    std::vector<int32_t> result;
    for (const trecordedmessage& m : messages.messages) result.push_back(m.number);
    return result;
  }

  // The written parameters in table order.
  std::vector<tparavarsym*> params(tprocdef* def) const {
    std::vector<tparavarsym*> result;
    for (uint64_t i = 0; i < static_cast<uint64_t>(def->para_symtable->sym_list->count()); ++i) {
      tsym* sym = def->para_symtable->sym_list->item_at(i);
      // The parameter table holds more than parameters: the constants made for default values live
      // there too. Testing the kind skips them and makes the cast valid.
      if (sym != nullptr && sym->kind == paravarsym) result.push_back(static_cast<tparavarsym*>(sym));
    }
    return result;
  }

  // A record type TRec declared in P, for methods and operators.
  trecorddef* make_record() {
    auto* table = new trecordsymtable("TRec", 0, 1);
    auto* record = crecorddef->create(ctor_def_create{}, "TRec", table);
    // Same rule as for formal_def: enter the definition only if creating it did not already give
    // it an owner.
    if (record->owner == nullptr) program->local_symtable->add_def(record);
    auto* sym = ctypesym->create(ctor_sym_create{}, "TRec", record);
    // Type and symbol point at each other: the symbol was created with the record, and the record
    // now learns its symbol. Adding the symbol to the program's table lets source text find TRec
    // by name.
    record->type_symbol = sym;
    program->local_symtable->add_symbol(sym, false);
    return record;
  }

  // Clears the globals before the base class tears down the program they were made for. A stale
  // pointer would also make the next SetUp believe that the definitions still exist and skip
  // creating them.
  void TearDown() override {
    if (own_formal) formal_def = nullptr;
    if (own_strings) shortstring_def = openshortstring_def = nullptr;
    RoutineBodyTest::TearDown();
  }

  bool own_formal = false;
  bool own_strings = false;
  // Initialised before SetUp runs, so it holds the value from before the test, not the false that
  // SetUp assigns.
  tsavedglobal<bool> saved_headings_only{headings_only};
  tsavedglobal<ttoken> saved_operator{current_operator_token};
};

// Takes the mode set by value, so switches added for one test do not leak into default_mode.
tmodeswitches with(tmodeswitches mode, std::initializer_list<tmodeswitch> extra) {
  for (tmodeswitch sw : extra) mode.include(sw);
  return mode;
}

TEST_F(RoutineHeadingTest, ParameterGroupsModesAndPositions) {
  // OUT is read as a parameter mode because m_out is switched on here.
  tprocdef* def = heading("procedure p(a, b: Integer; var c: Integer; const d; out e: Integer);",
                          with(default_mode, {m_out}));
  ASSERT_NE(def, nullptr);
  // The text after << is evaluated only when the expectation fails, that is when there is at least
  // one message, so front() is valid there.
  EXPECT_TRUE(messages.empty()) << messages.lines().front();
  ASSERT_NE(def->proc_sym, nullptr);
  EXPECT_EQ(def->proc_sym->real_name, "p");
  // The symbol found by name must be the very object that the definition points to, not a second
  // one with the same name.
  EXPECT_EQ(find(program->local_symtable, "p"), def->proc_sym);
  EXPECT_EQ(def->proc_type, potype_procedure);
  EXPECT_EQ(def->return_def, void_def);
  const std::vector<tparavarsym*> list = params(def);
  // Must stop the test if the count is wrong, because the loop below indexes the expected table by
  // position in the list.
  ASSERT_EQ(list.size(), 5u);
  const struct {
    // Numbers rise in tens and run on across groups: a and b from the first group get 10 and 20,
    // then c gets 30, d 40 and e 50.
    const char* name;
    uint16_t number;
    tvarspez kind;
  } expected[] = {{"a", 10, vs_value}, {"b", 20, vs_value}, {"c", 30, vs_var},
                  {"d", 40, vs_const}, {"e", 50, vs_out}};
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(list[i]->real_name, expected[i].name);
    EXPECT_EQ(list[i]->param_number, expected[i].number);
    EXPECT_EQ(list[i]->var_kind, expected[i].kind);
  }
  EXPECT_EQ(list[0]->var_type, integer);
  // "const d" has no type, so it receives the untyped definition that SetUp provides.
  EXPECT_EQ(list[3]->var_type, formal_def);
  // The closing semicolon is consumed as part of the heading, leaving nothing but the end of the
  // source.
  EXPECT_EQ(active_scanner()->token, _EOF);
}

TEST_F(RoutineHeadingTest, OpenArraysAndEmptyLists) {
  tprocdef* def = heading("procedure p(const a: array of Integer);");
  ASSERT_NE(def, nullptr);
  const std::vector<tparavarsym*> list = params(def);
  ASSERT_EQ(list.size(), 1u);
  // The kind is checked with a fatal assertion before the static_cast, which itself checks
  // nothing.
  ASSERT_EQ(list[0]->var_type->kind, arraydef);
  const auto* array = static_cast<tarraydef*>(list[0]->var_type);
  EXPECT_TRUE(def_is_open_array(array));
  EXPECT_EQ(array->element_def, integer);

  def = heading("procedure q();");
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(params(def).empty());
  EXPECT_TRUE(messages.empty());
  // TP mode reads a parameter group after "(": ")" is no identifier.
  EXPECT_NE(fatal_of([&] { heading("procedure r();", tp_mode); }).find("expected"),
            std::string::npos);
}

TEST_F(RoutineHeadingTest, StringParameters) {
  // active_settings is global, so its switch set is saved before cs_openstring is changed.
  tsavedglobal<tlocalswitches> saved_switches{active_settings.local_switch_set};
  active_settings.local_switch_set.include(cs_openstring);
  tprocdef* def = heading("procedure p(var s: string; t: string; out u: string);",
                          with(default_mode, {m_out}));
  ASSERT_NE(def, nullptr);
  std::vector<tparavarsym*> list = params(def);
  ASSERT_EQ(list.size(), 3u);
  // With open strings on, var and out parameters of type string become open strings, while the
  // value parameter t keeps the ordinary short string. With the switch off, further down, a var
  // parameter gets the ordinary type as well.
  EXPECT_EQ(list[0]->var_type, openshortstring_def);
  EXPECT_EQ(list[1]->var_type, shortstring_def);
  EXPECT_EQ(list[2]->var_type, openshortstring_def);
  active_settings.local_switch_set.exclude(cs_openstring);
  def = heading("procedure q(var s: string);");
  EXPECT_EQ(params(def).front()->var_type, shortstring_def);
}

TEST_F(RoutineHeadingTest, InlineRoutineTypeParameters) {
  tprocdef* def = heading("procedure p(function f(x: Integer): Integer; procedure g);",
                          scanner_test::macpas_mode);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(messages.empty()) << messages.lines().front();
  const std::vector<tparavarsym*> list = params(def);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->real_name, "f");
  // No mode is written before "function f", yet such a parameter is passed as const.
  EXPECT_EQ(list[0]->var_kind, vs_const);
  ASSERT_EQ(list[0]->var_type->kind, procvardef);
  const auto* type = static_cast<tprocvardef*>(list[0]->var_type);
  EXPECT_EQ(type->return_def, integer);
  // The inline routine type is nested (level 3): besides x it takes the
  // caller's frame, last in this mode.
  ASSERT_EQ(type->para_list->count(), 2);
  EXPECT_EQ(type->para_list->item_at(0)->real_name, "x");
  EXPECT_EQ(type->para_list->item_at(1)->real_name, "$parentfp");
  // Written parameters are numbered 10, 20 and so on, so 65534 places the hidden frame parameter
  // after them.
  EXPECT_EQ(type->para_list->item_at(1)->param_number, 65534);
  // The inner parameter x does not advance the outer numbering: g is the second parameter of p and
  // gets 20.
  EXPECT_EQ(list[1]->param_number, 20);
  // "..." ends the list of a Mac-style C routine.
  def = heading("procedure q(a: Integer; ...);", scanner_test::macpas_mode);
  EXPECT_TRUE(def->proc_options.contains(po_varargs));
  // "..." sets an option on the routine but adds no entry to the parameter list.
  EXPECT_EQ(params(def).size(), 1u);
}

// A default is allowed for a single parameter, not for a group such as "a, b" (3184) nor for var
// (3337), and once one parameter has a default the next needs one too (3185). After these errors
// parsing still returns a definition.
TEST_F(RoutineHeadingTest, DefaultValues) {
  const tmodeswitches mode = with(default_mode, {m_default_para});
  struct tcase {
    const char* source;
    std::vector<int32_t> numbers;
    const char* text;  // of the last message, when given
  };
  const std::vector<tcase> cases = {
      {"procedure p(a: Integer; b: Integer = 1);", {}, nullptr},
      {"procedure p(a, b: Integer = 1);", {3184}, nullptr},
      {"procedure p(a: Integer = 1; b: Integer);", {3185}, "Default parameter required for \"B\""},
      {"procedure p(var a: Integer = 1);", {3337}, nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    tprocdef* def = heading(c.source, mode);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(numbers(), c.numbers);
    // back() needs at least one message; a missing one has already been reported by the comparison
    // above.
    if (c.text != nullptr && !messages.empty()) {
      EXPECT_EQ(messages.messages.back().text, c.text);
    }
  }
  tprocdef* def = heading("procedure p(a: Integer; b: Integer = 7);", mode);
  const std::vector<tparavarsym*> list = params(def);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->default_value, nullptr);
  ASSERT_NE(list[1]->default_value, nullptr);
  // The 7 is kept as an internal constant symbol owned by the routine's own parameter table.
  // params() must therefore filter by kind, and the list still has two entries.
  EXPECT_TRUE(list[1]->default_value->sym_options.contains(sp_internal));
  EXPECT_EQ(list[1]->default_value->owner, def->para_symtable);
}

// These headings are wrong but not fatal: the parser reports the number and still returns a
// definition of the written kind, so a constructor outside a class remains potype_constructor.
TEST_F(RoutineHeadingTest, NameForms) {
  struct tcase {
    const char* source;
    tproctypeoption kind;
    std::vector<int32_t> numbers;
  };
  const std::vector<tcase> cases = {
      // Not a method, outside an interface part.
      {"constructor Create;", potype_constructor, {3081}},
      {"destructor Done;", potype_destructor, {3081}},
      // Integer is a type but no record or class.
      {"procedure Integer.Bar;", potype_procedure, {3045}},
      // A type of the same name: the routine gets a unique name.
      {"procedure Integer;", potype_procedure, {3027}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    tprocdef* def = heading(c.source);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->proc_type, c.kind);
    EXPECT_EQ(numbers(), c.numbers);
  }
  // Delphi mode names the clash 5002.
  heading("\nprocedure Integer;", delphi_mode);
  EXPECT_EQ(numbers(), std::vector<int32_t>{5002});
}

TEST_F(RoutineHeadingTest, QualifiedMethodNames) {
  trecorddef* record = make_record();
  // The method must already be in the record's member table, because a qualified heading is
  // matched to an existing symbol and does not declare a new member.
  tsym* bar = cprocsym->create(ctor_sym_create{}, "Bar");
  record->member_table->add_symbol(bar, false);
  // A member that is a type, not a routine, for the heading that names it as if it were a method.
  record->member_table->add_symbol(ctypesym->create(ctor_sym_create{}, "Alias", integer), false);

  tprocdef* def = heading("procedure TRec.Bar(a: Integer);");
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(def->proc_sym, bar);
  // No enclosing type was passed to heading, so the owner was worked out from the "TRec." part of
  // the name.
  EXPECT_EQ(def->owning_struct, record);
  EXPECT_TRUE(def->proc_options.contains(po_global));
  ASSERT_EQ(params(def).size(), 1u);

  struct tcase {
    const char* source;
    std::vector<int32_t> numbers;
  };
  // Missing is no member and gives 3047. Alias exists but is a type, which clashes as 3027.
  // Nowhere cannot be found at all, so 5000 for the unknown name is followed by 3045 for the
  // missing record or class.
  const std::vector<tcase> cases = {
      {"procedure TRec.Missing;", {3047}},
      {"procedure TRec.Alias;", {3027}},
      {"procedure Nowhere.Bar;", {5000, 3045}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_NE(heading(c.source), nullptr);
    EXPECT_EQ(numbers(), c.numbers);
  }
  // Outside the default mode a member that is no method is 3047.
  heading("\nprocedure TRec.Alias;", delphi_mode);
  EXPECT_EQ(numbers(), std::vector<int32_t>{3047});
}

TEST_F(RoutineHeadingTest, InterfaceMethodResolution) {
  init_symdef_object();
  auto* iface = cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IFoo", nullptr, true);
  // The interface needs a symbol so that "IFoo" in the source can be resolved. The class needs
  // none, since it is passed to the parser directly.
  program->local_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "IFoo", iface), false);
  auto* klass = cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, true);
  // The list may not exist yet on a new class, and the entry added below needs it.
  if (klass->implemented_interfaces == nullptr)
    klass->implemented_interfaces =
        std::make_unique<std::vector<std::unique_ptr<TImplementedInterface>>>();
  klass->implemented_interfaces->push_back(
      std::unique_ptr<TImplementedInterface>(cimplementedinterface->create(ctor_intf_create{}, iface)));
  headings_only = true;

  // A null result is the success case here: the line maps an interface method to another name and
  // declares no routine. Empty messages and the token at the end of the source tell it apart from
  // a failure.
  EXPECT_EQ(heading("procedure IFoo.Bar = Baz;", default_mode, {}, klass), nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(active_scanner()->token, _EOF);
  // Both names are stored in upper case, so "IFoo.Bar = Baz" is looked up as "IFOO.BAR" and yields
  // "BAZ".
  EXPECT_EQ(klass->implemented_interfaces->front()->mapped_method_name("IFOO.BAR"), "BAZ");

  // Integer is no interface of the class.
  EXPECT_EQ(heading("procedure Integer.Bar = Baz;", default_mode, {}, klass), nullptr);
  EXPECT_EQ(numbers(), std::vector<int32_t>{3169});
  EXPECT_EQ(active_scanner()->token, _EOF);
}

TEST_F(RoutineHeadingTest, AnonymousRoutinesAreNumberedByTheTableSize) {
  // Taken before parsing, because the heading adds a symbol itself. If the table holds 3 symbols
  // beforehand, the generated name ends in "_3".
  const int32_t count = program->local_symtable->sym_list->count();
  tparse_proc_flags flags{ppf_anonymous};
  // The heading has neither a name nor a closing semicolon, and r names the result variable.
  tprocdef* def = heading("function (x: Integer) r: Integer", default_mode, flags);
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(def->proc_sym->real_name, "__ZEKINTERNAL__Anonymous_" + std::to_string(count));
  EXPECT_TRUE(def->proc_sym->sym_options.contains(sp_internal));
  EXPECT_TRUE(def->proc_options.contains(po_anonymous));
  EXPECT_EQ(def->return_def, integer);
  ASSERT_NE(def->result_name(), nullptr);
  EXPECT_EQ(*def->result_name(), "r");
}

// Two sorts of failure appear: a second result type is reported as 3251 and parsing goes on, while
// a missing ";" or ":" is fatal, and fatal_of returns its text for the check.
TEST_F(RoutineHeadingTest, ResultTypesByKind) {
  tprocdef* def = heading("function f(a: Integer): Integer;");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->return_def, integer);
  EXPECT_TRUE(messages.empty());
  // A second ":" after the result.
  def = heading("function g: Integer: Integer;");
  EXPECT_EQ(numbers(), std::vector<int32_t>{3251});
  // A procedure has no result: ";" is expected at ":".
  EXPECT_NE(fatal_of([&] { heading("procedure p: Integer;"); }).find("\";\" expected"),
            std::string::npos);
  // Without the result: accepted in an implementation, not with the mode
  // switch that asks for repeated headings.
  def = heading("function h;", tmodeswitches{m_zek});
  ASSERT_NE(def, nullptr);
  EXPECT_TRUE(messages.empty());
  EXPECT_NE(fatal_of([&] { heading("function h;", default_mode); }).find("\":\" expected"),
            std::string::npos);
}

TEST_F(RoutineHeadingTest, OperatorNames) {
  // The table is indexed by the token's distance from NOTOKEN, so a change in token order must be
  // matched in the table.
  EXPECT_EQ(std::string(operator_name_table[_PLUS - NOTOKEN]), "plus");
  EXPECT_EQ(std::string(operator_name_table[_OP_DEC - NOTOKEN]), "dec");
  EXPECT_EQ(std::string(operator_name_table[_ASSIGNMENT - NOTOKEN]), "assign");

  heading("operator + (a, b: Integer) r: Integer;");
  EXPECT_EQ(current_operator_token, _PLUS);
  // An operator is entered as a routine symbol whose name is "$" plus its table name, hence
  // "$plus".
  tsym* sym = find(program->local_symtable, "$plus");
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(sym->kind, procsym);
  // The symbol table itself is marked as containing an operator, in addition to holding the
  // symbol.
  EXPECT_TRUE(program->local_symtable->table_options.contains(sto_has_operator));

  heading("operator ^ (a: Integer) r: Integer;");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.messages.front().number, 3089);
  // "^" cannot be overloaded, and the message points the user to "**".
  EXPECT_NE(messages.messages.front().text.find("**"), std::string::npos);
}

TEST_F(RoutineHeadingTest, ManagementAndAssignmentOperators) {
  trecorddef* record = make_record();
  headings_only = true;
  const tparse_proc_flags class_method{ppf_classmethod};
  struct tcase {
    const char* source;
    std::vector<int32_t> numbers;
  };
  // Initialize needs its parameter as var, and Copy needs constref followed by var; other modes
  // give 3084. An assignment from TRec to TRec gives 3083. The order in {3303, 3084} matters
  // because whole lists are compared.
  const std::vector<tcase> cases = {
      {"class operator Initialize(var r: TRec);", {}},
      {"class operator Initialize(r: TRec);", {3084}},
      {"class operator Copy(constref a: TRec; var b: TRec);", {}},
      {"class operator Copy(var a: TRec; var b: TRec);", {3084}},
      {"class operator := (a: TRec): TRec;", {3083}},
      // Neither result nor parameter of the record, and a built-in operator.
      {"class operator + (a: Integer; b: Integer): Integer;", {3303, 3084}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    // Advanced records with RESULT: no result name is needed.
    start(c.source, with(default_mode, {m_result, m_advanced_records}));
    // The parser expects to start after CLASS, whose presence it learns from the ppf_classmethod
    // flag. That is why this loop cannot use heading().
    active_scanner()->read_next_token(true);  // CLASS
    tprocdef* def = nullptr;
    // Catches an abort so that the case fails with the last message shown. def is captured by
    // reference and stays null if parsing is cut short.
    EXPECT_FALSE(aborts([&] { def = parse_routine_declaration_heading(class_method, record); }))
        << messages.lines().back();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(numbers(), c.numbers);
    // Operators of a record count as static methods, and this holds for the headings with errors
    // too.
    EXPECT_TRUE(def->proc_options.contains(po_staticmethod));
  }
  // Checked after the loop: reading the Initialize headings must have recorded the operator in the
  // record's own symbol table.
  EXPECT_TRUE(static_cast<trecordsymtable*>(record->member_table)
                  ->declared_operators.contains(mop_initialize));
}

TEST_F(RoutineHeadingTest, NestedStructScopesPushAndPopTheSameTables) {
  trecorddef* record = make_record();
  TSymtable* before = symtable_stack->top();
  // The result is the number of tables pushed. TRec is not nested in another type, so it is 1, and
  // the pop must report the same count and uncover the previous top.
  EXPECT_EQ(push_nested_struct_scopes(record), 1);
  EXPECT_EQ(symtable_stack->top(), record->member_table);
  EXPECT_EQ(pop_nested_struct_scopes(record), 1);
  EXPECT_EQ(symtable_stack->top(), before);
  // Null means no enclosing type: nothing is pushed, so no matching pop is needed.
  EXPECT_EQ(push_nested_struct_scopes(nullptr), 0);
}

}  // namespace
}  // namespace parser_test
