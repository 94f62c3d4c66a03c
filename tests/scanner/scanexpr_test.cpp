// The evaluator of preprocessor expressions, read through a scanner from a
// test directive EVAL that evaluates its argument and records the value as
// "kind:text" (ord, str, real, set, bool, err).

#include <limits>

#include "base/globals.h"
#include "directive_fixture.h"
#include "scanner/scanexpr.h"
#include "modules/fmodule.h"
#include "symbols/predefmacros.h"
#include "symbols/symconstsym.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace scanner_test {
namespace {

std::string describe(const texprvalue& v) {
  switch (v.kind) {
    case constord:
      if (v.def == preproc_bool_type) return "bool:" + std::string(v.as_bool() ? "T" : "F");
      return "ord:" + v.as_str();
    case conststring: return "str:" + v.as_str();
    case constreal: return "real:" + v.as_str();
    case constset: return "set:" + v.as_str();
    case constnone: return "err:";
    default: return "other:" + v.as_str();
  }
}

class PreprocExpressionTest : public DirectiveTest {
protected:
  void SetUp() override {
    DirectiveTest::SetUp();
    clear_predefined_macros();
    add_directive("EVAL", directive_all, [] {
      const std::unique_ptr<texprvalue> v = parse_compiler_expr(nullptr);
      handled.push_back(describe(*v));
    });
  }
  void TearDown() override {
    DirectiveTest::TearDown();
    clear_predefined_macros();
  }

  // The value of the expression, with the numbers of the messages of error
  // and warning level it gave.
  std::string eval(const std::string& expression) {
    handled.clear();
    messages.clear();
    scan("{$EVAL " + expression + "} z");
    return handled.empty() ? "<none>" : handled.back();
  }
  std::vector<int32_t> problems() const {
    std::vector<int32_t> numbers;
    for (const trecordedmessage& m : messages.messages)
      if (m.level & (vl_error | vl_warning)) numbers.push_back(m.number);
    return numbers;
  }
};

struct tcase {
  std::string expression;
  std::string value;
  std::vector<int32_t> messages;
};

TEST_F(PreprocExpressionTest, OperatorsAndValues) {
  const std::vector<tcase> cases = {
      {"1", "ord:1", {}},
      {"$FF + %101 + &10", "ord:268", {}},
      {"18446744073709551615", "ord:18446744073709551615", {}},
      {"-5 * 2", "ord:-10", {}},
      {"1 + 2 * 3", "ord:7", {}},
      {"(1 + 2) * 3", "ord:9", {}},
      {"7 div 2 = 3", "bool:T", {}},
      {"7 mod 3", "ord:1", {}},
      {"7 / 2 = 3.5", "bool:T", {}},
      {"7 / 2", "real:3.5", {}},
      {"1 shl 4 shr 2", "ord:4", {}},
      {"1 shl 64", "ord:0", {}},
      // A zero divisor gives 0 (its overflow flag is set, not reported).
      {"5 div 0", "ord:0", {3138}},
      {"5 mod 0", "ord:0", {3138}},
      // The error value fails the later comparison too.
      {"7.0 div 2 = 3", "err:", {3203, 4001}},
      {"2.5 * 2", "real:5", {}},
      {"1.5 < 2", "bool:T", {}},
      // Signedness of each operand is respected.
      {"-1 < 18446744073709551615", "bool:T", {}},
      {"3 >= 3", "bool:T", {}},
      {"3 <= 2", "bool:F", {}},
      {"3 <> 2", "bool:T", {}},
      // Strings compare byte-wise, case-sensitively; + concatenates.
      {"'abc' < 'abd'", "bool:T", {}},
      {"'ab' < 'abc'", "bool:T", {}},
      {"'B' < 'a'", "bool:T", {}},
      {"'ab' + 'cd'", "str:abcd", {}},
      {"'a' = 1", "err:", {4001}},
      {"'a' * 'b'", "err:", {3203}},
      // Logic on booleans, bit operations on integers.
      {"TRUE and FALSE", "bool:F", {}},
      {"TRUE xor TRUE", "bool:F", {}},
      {"6 and 3", "ord:2", {}},
      {"6 or 3", "ord:7", {}},
      {"6 xor 3", "ord:5", {}},
      {"TRUE or 'x'", "bool:T", {}},  // the right side is not evaluated
      {"FALSE or 'x'", "err:", {2072}},
      {"'x' and TRUE", "err:", {2072}},
      {"NOT TRUE", "bool:F", {}},
      {"NOT 0", "bool:T", {}},  // 0 counts as boolean
      {"NOT 'x'", "err:", {2072}},
      {"-'x'", "err:", {2019}},
      {"ORD(TRUE) = 1", "bool:T", {}},
      // The argument is one factor: ORD(1) is read, then "+ 1" follows it.
      {"ORD(1 + 1)", "ord:2", {2019}},
      {"ORD('x')", "ord:0", {2072}},
      {"12345678901", "ord:12345678901", {}},
      {"ORD(4294967297)", "ord:1", {}},  // the low 32 bits
      {")", "err:", {2019}},
      {"(1", "ord:1", {2018}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression), c.value);
    EXPECT_EQ(problems(), c.messages);
  }
}

TEST_F(PreprocExpressionTest, Sets) {
  const std::vector<tcase> cases = {
      {"[1, 3]", "set:,1,3,", {}},
      {"[]", "set:,", {}},
      {"3 in [1, 3, 5]", "bool:T", {}},
      {"4 in [1, 3, 5]", "bool:F", {}},
      {"3 in [1, 1]", "err:", {5002, 2072}},
      // 300 is stored as bit 44, and the test of 300 is false.
      {"300 in [300]", "bool:F", {}},
      {"44 in [300]", "bool:T", {}},
      {"1 in 2", "err:", {2072}},
      {"'a' in [1]", "err:", {2072}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(c.expression), c.value);
    EXPECT_EQ(problems(), c.messages);
  }
}

TEST_F(PreprocExpressionTest, IdentifiersAndMacros) {
  // An undeclared identifier is its own upper-case name.
  EXPECT_EQ(eval("noname = 'NONAME'"), "bool:T");
  EXPECT_EQ(problems(), std::vector<int32_t>{});

  active_settings.module_switch_set.include(cs_support_macro);
  scan("{$DEFINE A:=B}{$DEFINE B:=5}{$DEFINE T:=true}{$DEFINE EMPTY} z");
  // Two substitution steps, then the number.
  EXPECT_EQ(eval("A = 5"), "bool:T");
  EXPECT_TRUE(find_predefined_macro("A")->is_used);
  EXPECT_EQ(eval("T"), "bool:T");
  // A defined macro without a value.
  EXPECT_EQ(eval("EMPTY"), "str:EMPTY");
  EXPECT_EQ(problems(), std::vector<int32_t>{2065});

  // A value that names itself stops after 16 steps.
  scan("{$DEFINE LOOP:=LOOP} z");
  EXPECT_EQ(eval("LOOP"), "str:LOOP");
  EXPECT_EQ(problems(), std::vector<int32_t>{2030});

  // Blanks kept at the end of a macro value do not stop the number.
  scan("{$DEFINE N := 5 } z");
  EXPECT_EQ(eval("N + 1"), "ord:6");

  // A value over 255 characters is cut, with a warning.
  scan("{$DEFINE LONG:=" + std::string(300, 'x') + "} z");
  EXPECT_EQ(eval("LONG"), "str:" + std::string(255, 'X'));
  EXPECT_EQ(problems(), std::vector<int32_t>{2020});
}

TEST_F(PreprocExpressionTest, DefinedAndUndefined) {
  scan("{$DEFINE X}{$DEFINE Y}{$UNDEF Y} z");
  EXPECT_EQ(eval("defined(X)"), "bool:T");
  EXPECT_EQ(eval("DEFINED(Y)"), "bool:F");
  EXPECT_EQ(eval("defined(Q)"), "bool:F");
  EXPECT_EQ(problems(), std::vector<int32_t>{});
  // The right side is parsed, not evaluated: no type error.
  EXPECT_EQ(eval("defined(Q) and (Q > 3)"), "bool:F");
  EXPECT_EQ(problems(), std::vector<int32_t>{});
  // Without parentheses only in the Mac mode.
  EXPECT_EQ(eval("defined X"), "bool:T");
  EXPECT_EQ(problems(), std::vector<int32_t>{2019});
  EXPECT_EQ(eval("defined()"), "err:");
  EXPECT_EQ(problems(), std::vector<int32_t>{2019});
  // UNDEFINED is an ordinary identifier outside the Mac mode.
  EXPECT_EQ(eval("UNDEFINED = 'UNDEFINED'"), "bool:T");

  active_settings.mode_switch_set = macpas_mode;
  EXPECT_EQ(eval("defined X"), "bool:T");
  EXPECT_EQ(eval("UNDEFINED Q"), "bool:T");
  // An undefined macro still exists.
  EXPECT_EQ(eval("UNDEFINED Y"), "bool:F");
  EXPECT_EQ(problems(), std::vector<int32_t>{});
  // An identifier that is no defined macro is an error in the Mac mode.
  EXPECT_EQ(eval("NONAME = 'NONAME'"), "bool:T");
  EXPECT_EQ(problems(), std::vector<int32_t>{2068});
}

TEST_F(PreprocExpressionTest, UnevaluatedCallsStillParse) {
  EXPECT_EQ(eval("TRUE or F(1)"), "bool:T");
  EXPECT_EQ(problems(), std::vector<int32_t>{});
  EXPECT_EQ(eval("TRUE or F(1"), "bool:T");
  EXPECT_EQ(problems(), std::vector<int32_t>{2019});
}

TEST_F(PreprocExpressionTest, FileExists) {
  write_in_folder("present.inc", "");
  write_in_folder("other.pp", "");
  std::vector<std::pair<std::string, std::string>> cases = {
      {"FILEEXISTS('" + (folder / "present.inc").string() + "')", "bool:T"},
      // The extensions .inc, .pp and .pas are tried.
      {"FILEEXISTS('" + (folder / "present").string() + "')", "bool:T"},
      {"FILEEXISTS('" + (folder / "other").string() + "')", "bool:T"},
      {"FILEEXISTS('" + (folder / "absent").string() + "')", "bool:F"},
  };
  for (const auto& [expression, value] : cases) {
    SCOPED_TRACE(expression);
    EXPECT_EQ(eval(expression), value);
    EXPECT_EQ(problems(), std::vector<int32_t>{});
  }
  EXPECT_EQ(eval("FILEEXISTS(x)"), "bool:F");
  EXPECT_EQ(problems(), (std::vector<int32_t>{2018}));
}

TEST_F(PreprocExpressionTest, DeclaredAndSizeofWithoutSymbols) {
  // Nothing is declared: DECLARED is false, SIZEOF and HIGH name the
  // missing identifier.
  EXPECT_EQ(eval("DECLARED(TList<>)"), "bool:F");
  EXPECT_EQ(eval("DECLARED(TList<,>)"), "bool:F");
  EXPECT_EQ(problems(), std::vector<int32_t>{});
  // A name between the brackets, then the ")" that does not follow.
  EXPECT_EQ(eval("DECLARED(TList<T>)"), "err:");
  EXPECT_EQ(problems(), (std::vector<int32_t>{2019, 2019}));
  EXPECT_EQ(eval("SIZEOF(Nothing)"), "err:");
  EXPECT_EQ(problems(), std::vector<int32_t>{5000});
  EXPECT_EQ(eval("HIGH(Nothing)"), "err:");
  EXPECT_EQ(problems(), std::vector<int32_t>{5000});
}

// A unit MAIN being compiled declares the unit symbol U of the used unit
// U, whose interface holds the constant C = 5; MAIN's interface is the
// scope searched, and MAIN keeps a unit map.
class PreprocQualifiedNameTest : public PreprocExpressionTest {
protected:
  void SetUp() override {
    PreprocExpressionTest::SetUp();
    init_symsym();
    init_symconstsym();
    init_preproc_types();
    used = new tmodule(nullptr, "U", "", true);
    main = new tmodule(nullptr, "MAIN", "", true);
    used_table = new tglobalsymtable("U", used->unit_index);
    used->global_symtable = used_table;
    main_table = new tglobalsymtable("MAIN", main->unit_index);
    main->global_symtable = main_table;
    used_table->add_symbol(cconstsym->create(ctor_sym_create_ordinal{}, "C", constord,
                                             constexpr_from_int64(5), preproc_int_type),
                           false);
    main_table->add_symbol(cunitsym->create(ctor_sym_create{}, "U", used), false);
    saved_stack = symtable_stack;
    symtable_stack = new TSymtablestack();
    symtable_stack->push(main_table);
    saved_module = current_module;
    current_module = main;
    main->unit_map.resize(loaded_module_table_size());
    main->unit_map_size = static_cast<int32_t>(main->unit_map.size());
  }
  void TearDown() override {
    // The scanner's input file is registered with the main module: the
    // scanner goes before the modules do.
    scanner.reset();
    current_module = saved_module;
    delete symtable_stack;
    symtable_stack = saved_stack;
    main->unit_map.clear();
    main->unit_map_size = 0;
    for (tmodule* module : {main, used}) {
      module->global_symtable->release();
      module->global_symtable = nullptr;
      delete module;
    }
    PreprocExpressionTest::TearDown();
  }

  tmodule* used = nullptr;
  tmodule* main = nullptr;
  TSymtable* used_table = nullptr;
  TSymtable* main_table = nullptr;
  TSymtablestack* saved_stack = nullptr;
  tmodule* saved_module = nullptr;
};

TEST_F(PreprocQualifiedNameTest, UnitQualifiedNamesReachTheUnitsSymbols) {
  const tcase cases[] = {
      {"U.C = 5", "bool:T", {}},
      {"U.C", "ord:5", {}},
      {"U.C + 1 = 6", "bool:T", {}},
      // A constant has no members.
      {"U.C.X", "err:", {4003}},
      // Without a dot the unit name stands for its own text.
      {"U", "str:U", {}},
  };
  for (const tcase& c : cases) {
    EXPECT_EQ(eval(c.expression), c.value) << c.expression;
    EXPECT_EQ(problems(), c.messages) << c.expression;
  }
  // Each use of U.C that evaluated counted one reference to U in MAIN's
  // unit map.
  EXPECT_EQ(main->unit_map[used->unit_index].refs, 3);
}

TEST(PreprocValueTest, NumbersAndTexts) {
  EXPECT_EQ(texprvalue::try_parse_number("-9223372036854775808")->as_int64(),
            std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(texprvalue::try_parse_number("18446744073709551615")->ord_value.is_signed);
  EXPECT_EQ(texprvalue::try_parse_number("1e3")->kind, constreal);
  EXPECT_EQ(texprvalue::try_parse_number("abc"), nullptr);
  EXPECT_EQ(texprvalue::try_parse_number("$G"), nullptr);
  EXPECT_EQ(texprvalue::try_parse_number(""), nullptr);
  EXPECT_EQ(texprvalue::try_parse_real("1.5x"), nullptr);
  EXPECT_EQ(texprvalue::create_str(std::string(300, 'a'))->as_str().size(), 255u);
  EXPECT_EQ(texprvalue::create_bool(true)->as_str(), "1");
  EXPECT_TRUE(texprvalue::create_int(1)->is_boolean());
  EXPECT_FALSE(texprvalue::create_int(2)->is_boolean());
  EXPECT_EQ(texprvalue::create_error()->as_str(), "");
  // NOT of a non-boolean integer is the complement within its size.
  EXPECT_EQ(texprvalue::create_int(2)->evaluate(nullptr, _OP_NOT)->as_int64(), -3);
}

}  // namespace
}  // namespace scanner_test
