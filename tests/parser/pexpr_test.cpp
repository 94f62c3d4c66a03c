// Expressions and statements: the operator levels and their token sets,
// the trees the precedence climb builds, the assignments and compound
// assignments, the integer and string constant readers, the statement
// dispatch with the statement-kind rule, statement lists and their error
// recovery, and labels in statement position.
//
// The sources are real texts read by a scanner.  The program P being
// compiled sees a system table with the base types and its own table with
// the LongInt variables X and Y, the volatile LongInt variable V and the
// label 10.

#include "parser/pexpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pstatmnt.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

// Fixture for the tests that need a compiled program around the source text. A test calls start()
// with a text, runs one parser entry point, then compares shape() of the tree, the collected
// message numbers and the token the parser stopped at. The trees belong to the test, which deletes
// them, while the variables and the label live in the program's symbol table for the whole test.
class ExpressionTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    startup_settings.fpu_kind = fpu_standard;
    features.include(f_variants);
    open_parser_program();
    add_variable("X", tvaroptions{});
    add_variable("Y", tvaroptions{});
    add_variable("V", tvaroptions{vo_volatile});
    // A plain pointer to the label is kept beside the table entry so that tests can read and reset
    // is_defined; the fixture itself never deletes it.
    label = new tlabelsym(ctor_sym_create{}, "10");
    program->local_symtable->add_symbol(label, true);
  }

  // Undoes SetUp in reverse: the program and its system table go first, the base class's part
  // last.
  void TearDown() override {
    close_program_with_system();
    free_symtable_globals();
    // Many tests provoke errors on purpose, and this count is global, so without the reset it
    // would carry over into the next test.
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  void add_variable(const char* name, tvaroptions options) {
    program->local_symtable->add_symbol(
        cstaticvarsym->create(ctor_sym_create{}, name, vs_value, longint_def, options), true);
  }

  ttoken token() const { return active_scanner()->token; }

  tlabelsym* label = nullptr;
  // As members, these are built from the globals before SetUp runs and destroyed after TearDown
  // has finished.
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tfileposinfo> saved_token_position{current_token_position};
  tsavedglobal<bool> saved_value_needed{expression_value_needed};
};

// The shape of a tree: a variable by its name, an ordinal constant by its
// value, any other node as "(kind children...)" without the nil children.
std::string shape(const tnode* node) {
  // Missing children are skipped further down, so "nil" shows up only for an empty tree as a whole
  // or for an empty entry in a block's statement list.
  if (node == nullptr) return "nil";
  // The name comes from the symbol, not from the source: a text with "x" prints "X", as the
  // fixture declared it.
  if (node->nodetype == loadn) return static_cast<const tloadnode*>(node)->symbol->display_name();
  if (node->nodetype == ordconstn)
    return constexpr_to_str(static_cast<const tordconstnode*>(node)->value);
  std::string text = std::string("(") + node_type_names[node->nodetype];
  // These kinds return early and, apart from blockn, print no children, so a labeln is always the
  // bare "(labeln)" whatever hangs below it.
  if (node->nodetype == statementn || node->nodetype == blockn || node->nodetype == labeln ||
      node->nodetype == nothingn || node->nodetype == errorn) {
    if (node->nodetype == blockn) {
      // A block's statements form a chain: left holds the statement and right the next link. The
      // links themselves are not printed, so "x := 1; y := 2" in a block reads "(blockn (assignn X
      // 1) (assignn Y 2))" with no statementn in it.
      for (const tnode* s = static_cast<const tunarynode*>(node)->left; s != nullptr;
           s = static_cast<const tbinarynode*>(s)->right)
        text += " " + shape(static_cast<const tbinarynode*>(s)->left);
    }
    return text + ")";
  }
  // The casts go from the general node class to the more special ones, so children appear in the
  // order left, right, third, then the loop fields. As nil children leave no mark, the text does
  // not tell which slot was filled: an ifn with only a then branch and one with only an else
  // branch both read "(ifn condition statement)".
  if (auto* unary = dynamic_cast<const tunarynode*>(node)) {
    if (unary->left != nullptr) text += " " + shape(unary->left);
    if (auto* binary = dynamic_cast<const tbinarynode*>(node))
      if (binary->right != nullptr) text += " " + shape(binary->right);
    if (auto* tertiary = dynamic_cast<const ttertiarynode*>(node))
      if (tertiary->third != nullptr) text += " " + shape(tertiary->third);
    if (auto* loop = dynamic_cast<const tloopnode*>(node)) {
      if (loop->loop_field1 != nullptr) text += " " + shape(loop->loop_field1);
      if (loop->loop_field2 != nullptr) text += " " + shape(loop->loop_field2);
    }
  }
  return text + ")";
}

// ---------------------------------------------------------------------------
// Operator levels

TEST(OperatorLevels, EachLevelHoldsItsOperatorTokens) {
  struct tlevelcase {
    toperator_precedence level;
    std::vector<ttoken> members;
  };
  // _STARSTAR is listed under both opmultiply and oppower, so levels may overlap. _EQ belongs to
  // opcompare here even though the expression parser can be told to stop at it; that choice is
  // made by a flag, not by the token set.
  const std::vector<tlevelcase> cases = {
      {opcompare, {_EQ, _GT, _LT, _GTE, _LTE, _NE, _OP_IN, _OP_IS}},
      {opaddition, {_PLUS, _MINUS, _OP_OR, _OP_XOR, _PIPE}},
      {opmultiply,
       {_STAR, _SLASH, _SYMDIF, _STARSTAR, _OP_AS, _OP_AND, _OP_DIV, _OP_MOD, _OP_SHL, _OP_SHR,
        _CARET, _AMPERSAND}},
      {oppower, {_STARSTAR}},
  };
  for (const tlevelcase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    // Walks the whole token range and a few values beyond _GENERICSPECIALTOKEN, so a token wrongly
    // accepted at a level fails just as a missing one does.
    for (int t = NOTOKEN; t <= _GENERICSPECIALTOKEN + 5; ++t) {
      const auto tok = static_cast<ttoken>(t);
      const bool expected = std::find(c.members.begin(), c.members.end(), tok) != c.members.end();
      EXPECT_EQ(token_is_operator_of_level(tok, c.level), expected) << "token " << t;
    }
  }
}

// ---------------------------------------------------------------------------
// Trees of the precedence climb

TEST_F(ExpressionTest, OperatorsCombineByLevelLeftToRight) {
  struct tcase {
    const char* source;
    const char* tree;
  };
  // Operators of one level group to the left, the power operator included: "x ** y ** 2" is (x **
  // y) ** 2. The same holds across different operators of a level, so "x in y = x" compares the
  // result of "in" with x, and "><" groups before a following "/". A tighter level on the right
  // becomes the right operand, as in "x * y ** 2".
  const std::vector<tcase> cases = {
      {"x - y - 1", "(subn (subn X Y) 1)"},
      {"x + y * 2", "(addn X (muln Y 2))"},
      {"x ** y ** 2", "(starstarn (starstarn X Y) 2)"},
      {"x * y ** 2", "(muln X (starstarn Y 2))"},
      {"x in y = x", "(equaln (inn X Y) X)"},
      {"x div y mod 2 shl 3 shr 1", "(shrn (shln (modn (divn X Y) 2) 3) 1)"},
      {"x or y xor x and y", "(xorn (orn X Y) (andn X Y))"},
      {"x <> y", "(unequaln X Y)"},
      {"x <= y + 1", "(lten X (addn Y 1))"},
      {"x >< y / 2", "(slashn (symdifn X Y) 2)"},
      {"(x + y) * 2", "(muln (addn X Y) 2)"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    start(c.source);
    // ef_accept_equal is needed for the "x in y = x" case; without it the climb would stop at "="
    // and return only the "in" node.
    tnode* tree = parse_expression_level(opcompare, texprflags{ef_accept_equal}, nullptr);
    EXPECT_EQ(shape(tree), c.tree);
    EXPECT_EQ(token(), _EOF);
    // The streamed part is evaluated only when the expectation fails, that is when there is at
    // least one message, so front() is not called on an empty list.
    EXPECT_TRUE(messages.empty()) << messages.lines().front();
    delete tree;
  }
}

TEST_F(ExpressionTest, EqualsEndsTheExpressionWithoutAcceptEqual) {
  start("x = y");
  tnode* tree = parse_expression_level(opcompare, texprflags{}, nullptr);
  EXPECT_EQ(shape(tree), "X");
  EXPECT_EQ(token(), _EQ);
  delete tree;
  // Only "=" is held back by the missing flag; the other comparison tried here, "<", still builds
  // its node.
  start("x < y");
  tree = parse_expression_level(opcompare, texprflags{}, nullptr);
  EXPECT_EQ(shape(tree), "(ltn X Y)");
  delete tree;
}

// The scanner delivers "|" and "&" as operators in the Mac-like mode.
TEST_F(ExpressionTest, PipeAndAmpersandAreShortCircuitOrAndAnd) {
  start("x | y & x", tmodeswitches{m_mac});
  tnode* tree = parse_expression_level(opcompare, texprflags{ef_accept_equal}, nullptr);
  // Has to be an ASSERT: the static_casts below are unchecked and rely on exactly this tree.
  ASSERT_EQ(shape(tree), "(orn X (andn Y X))");
  auto* or_node = static_cast<taddnode*>(tree);
  EXPECT_TRUE(or_node->addnodeflags.contains(anf_short_bool));
  EXPECT_TRUE(static_cast<taddnode*>(or_node->right)->addnodeflags.contains(anf_short_bool));
  delete tree;
  // The word operator builds the same kind of node but without the flag, so anf_short_bool is what
  // sets "|" apart from "or".
  start("x or y");
  tree = parse_expression_level(opcompare, texprflags{ef_accept_equal}, nullptr);
  EXPECT_FALSE(static_cast<taddnode*>(tree)->addnodeflags.contains(anf_short_bool));
  delete tree;
}

TEST_F(ExpressionTest, ModIsTheIsoRemainderOnlyInIsoLikeModes) {
  for (bool iso : {false, true}) {
    start("x mod 2");
    // Switched on after start() and before the parse, so it is in force when the modn node is
    // built. The plain pass comes first, before the switch has been set.
    if (iso) active_settings.mode_switch_set.include(m_isolike_mod);
    tnode* tree = parse_expression_level(opcompare, texprflags{ef_accept_equal}, nullptr);
    ASSERT_EQ(tree->nodetype, modn);
    EXPECT_EQ(static_cast<tmoddivnode*>(tree)->moddiv_flags.contains(mdnf_isomod), iso);
    delete tree;
  }
}

TEST_F(ExpressionTest, OperatorNodesTakeTheOperatorsPosition) {
  start("x +\n  y");
  tnode* tree = parse_expression_level(opcompare, texprflags{ef_accept_equal}, nullptr);
  EXPECT_EQ(tree->fileposinfo.line, 1u);
  EXPECT_EQ(tree->fileposinfo.column, 3u);
  delete tree;
}

// "^" after a name or ")" is a dereference: on an integer it is 3205
// "Illegal qualifier", the postfix tokens after it are read past, and the
// operand becomes an error node; what follows ("2") is left for the caller.
// (After a number the scanner reads "^" and the next character as a
// control character, so the multiplying-level "^" with its 3203 is not
// reached from source text.)
TEST_F(ExpressionTest, CaretAfterAnIntegerIsAnIllegalQualifier) {
  for (const char* source : {"(1) ^ 2 + x", "y ^ 2 + x"}) {
    SCOPED_TRACE(source);
    start(source);
    tnode* tree = parse_checked_expression(texprflags{ef_accept_equal});
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_illegal_qualifier});
    EXPECT_EQ(shape(tree), "(errorn)");
    EXPECT_EQ(token(), _INTCONST);
    delete tree;
  }
}

// Constant readers

TEST_F(ExpressionTest, IntegerConstants) {
  // Gives 14 because 3 * 4 is taken first; strict left-to-right evaluation would give 20.
  start("2 + 3 * 4");
  EXPECT_EQ(constexpr_to_int64(parse_integer_constant()), 14);
  EXPECT_TRUE(messages.empty());
  start("x");
  // A variable is no constant. The reader reports it and returns 0, which looks like a valid
  // value, so only the message tells the two apart.
  EXPECT_EQ(constexpr_to_int64(parse_integer_constant()), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_illegal_expression});
  // An expression that reported its error gives 0 without a further one.
  start("(1) ^ 2");
  EXPECT_EQ(constexpr_to_int64(parse_integer_constant()), 0);
  // Just the one number is expected although the previous text reported another, so start() has to
  // begin with an empty message list.
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_illegal_qualifier});
}

TEST_F(ExpressionTest, StringConstants) {
  start("'abc'");
  EXPECT_EQ(parse_string_constant(), "abc");
  start("'q'");
  EXPECT_EQ(parse_string_constant(), "q");
  EXPECT_TRUE(messages.empty());
  // A literal of 300 characters comes back with 255, the longest string this reader is expected to
  // return.
  start("'" + std::string(300, 'z') + "'");
  EXPECT_EQ(parse_string_constant(), std::string(255, 'z'));
  start("1 + 2");
  // The expression is valid but its value is an integer, so the reader reports an error and
  // returns an empty string.
  EXPECT_EQ(parse_string_constant(), "");
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_illegal_expression});
}

// ---------------------------------------------------------------------------
// Statements

TEST_F(ExpressionTest, StatementDispatch) {
  struct tcase {
    const char* source;
    const char* tree;
    std::vector<int32_t> errors;
    // The token left unread for the caller. A statement does not consume the semicolon or "end"
    // that follows it.
    ttoken stops_at;
  };
  // Empty statements differ by place. A list that opens with a semicolon gets one nothingn, extra
  // semicolons between statements add nothing, an empty then branch stays nil, and an empty else
  // branch becomes a nothingn. A bare expression is reported but its tree is still returned. A
  // label with a statement after it yields a block holding both, while a label before "end" stays
  // a lone labeln.
  const std::vector<tcase> cases = {
      {";", "(nothingn)", {}, _SEMICOLON},
      {"end", "(nothingn)", {}, _END},
      {"x := 1", "(assignn X 1)", {}, _EOF},
      {"begin end", "(blockn)", {}, _EOF},
      {"begin ;; end", "(blockn (nothingn))", {}, _EOF},
      {"begin x := 1; y := 2 end", "(blockn (assignn X 1) (assignn Y 2))", {}, _EOF},
      {"if x = 1 then else y := 1", "(ifn (equaln X 1) (assignn Y 1))", {}, _EOF},
      {"if x = 1 then ;", "(ifn (equaln X 1))", {}, _SEMICOLON},
      {"if x = 1 then y := 1 else ;", "(ifn (equaln X 1) (assignn Y 1) (nothingn))", {},
       _SEMICOLON},
      {"while x < 3 do x := x + 1", "(whilerepeatn (ltn X 3) (assignn X (addn X 1)))", {}, _EOF},
      {"repeat until x = 1", "(whilerepeatn (equaln X 1) (blockn))", {}, _EOF},
      {"repeat x := 1; ; y := 2 until x = 1",
       "(whilerepeatn (equaln X 1) (blockn (assignn X 1) (assignn Y 2)))", {}, _EOF},
      {"x", "X", {msg_parser_illegal_expression}, _EOF},
      {"x + 1", "(addn X 1)", {msg_parser_illegal_expression}, _EOF},
      {"(1) ^ 2", "(errorn)", {msg_parser_illegal_qualifier}, _INTCONST},
      {"10: x := 1", "(blockn (labeln) (assignn X 1))", {}, _EOF},
      {"10: end", "(labeln)", {}, _END},
      // An undeclared label is an empty statement; what follows it is not
      // read as its statement.
      {"7: x := 1", "(nothingn)", {msg_sym_label_used_but_not_defined}, _ID},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.source);
    // The fixture's label is shared by all cases, and two of them define it; without the reset the
    // second would report a label that is already defined.
    label->is_defined = false;
    compile_status.error_total = 0;
    start(c.source);
    tnode* tree = parse_statement();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(shape(tree), c.tree);
    // A result type is expected on the nothingn and errorn trees too, not only on real statements.
    EXPECT_NE(tree->resultdef, nullptr);
    EXPECT_EQ(messages.numbers(), c.errors);
    EXPECT_EQ(token(), c.stops_at);
    delete tree;
  }
}

// Both loops give a whilerepeatn node, and the flags tell them apart. With "x = 1" a while loop
// goes on as long as the condition holds and tests it before the body, whereas a repeat loop stops
// once it holds, hence the negated check and no test at the start.
TEST_F(ExpressionTest, WhileLoopsTestFirstAndRepeatLoopsRunUntilTheCondition) {
  start("while x = 1 do ;");
  tnode* tree = parse_statement();
  auto* loop = static_cast<twhilerepeatnode*>(tree);
  EXPECT_TRUE(loop->loopflags.contains(lnf_testatbegin));
  EXPECT_FALSE(loop->loopflags.contains(lnf_checknegate));
  delete tree;
  start("repeat until x = 1");
  tree = parse_statement();
  loop = static_cast<twhilerepeatnode*>(tree);
  EXPECT_FALSE(loop->loopflags.contains(lnf_testatbegin));
  EXPECT_TRUE(loop->loopflags.contains(lnf_checknegate));
  delete tree;
}

TEST_F(ExpressionTest, StatementsTakeThePositionOfTheirFirstToken) {
  start("  begin\n x := 1 end");
  tnode* tree = parse_statement();
  EXPECT_EQ(tree->fileposinfo.line, 1u);
  EXPECT_EQ(tree->fileposinfo.column, 3u);
  EXPECT_TRUE(static_cast<tblocknode*>(tree)->blocknodeflags.contains(bnf_strippable));
  const tnode* assignment =
      static_cast<const tbinarynode*>(static_cast<tblocknode*>(tree)->left)->left;
  EXPECT_EQ(assignment->fileposinfo.line, 2u);
  EXPECT_EQ(assignment->fileposinfo.column, 2u);
  delete tree;
}

// After error 3000 the list keeps an error node and goes on to later
// errors.
TEST_F(ExpressionTest, AStatementStartingWithPlusIsSkippedAndTheBlockGoesOn) {
  start("+");
  // Called directly, parse_statement returns nullptr for such a start, so callers must be ready
  // for it; the block below shows an errorn in that place.
  EXPECT_EQ(parse_statement(), nullptr);
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_parser_parser_syntax_error});
  start("begin + ; x; y := 1 end");
  tnode* tree = parse_statement_block(_BEGIN);
  EXPECT_EQ(shape(tree), "(blockn (errorn) X (assignn Y 1))");
  EXPECT_EQ(messages.numbers(),
            (std::vector<int32_t>{msg_parser_parser_syntax_error, msg_parser_illegal_expression}));
  delete tree;
}

TEST_F(ExpressionTest, AMissingSemicolonBetweenStatementsIsFatal) {
  start("begin x := 1\n y := 2 end");
  // The parse is expected to abort before it returns. The delete runs only if it does return, and
  // then frees the tree while the expectation fails.
  EXPECT_TRUE(aborts([] { delete parse_statement_block(_BEGIN); }));
  // Must stop the test on failure, since back() on an empty list is undefined.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.messages.back().number, msg_scan_syntax_error_expected_but_found);
  EXPECT_NE(messages.messages.back().text.find("identifier Y"), std::string::npos);
}

// A fatal syntax error in the middle of a statement ends the compile; what
// was read of it is freed on the way out (the sanitizer build checks that
// nothing leaks).
TEST_F(ExpressionTest, AFatalErrorInsideAStatementEndsTheBlock) {
  // The texts break off at different depths, so different amounts of tree exist when the error
  // strikes: after a complete if statement, after a bare condition with "then" or "do" missing,
  // within a repeat list, after a labelled statement, and in a nested block whose outer block is
  // still open.
  for (const char* source :
       {"begin if x = 1 then x := 2 x := 3 end", "begin if x = 1 x := 2 end",
        "begin while x = 1 x := 2 end", "begin repeat x := 1; y := 2 x end",
        "begin 10: x := 1 y end", "begin begin x := 1; y := 2 x end end"}) {
    SCOPED_TRACE(source);
    start(source);
    EXPECT_TRUE(aborts([] { delete parse_statement_block(_BEGIN); }));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.messages.back().number, msg_scan_syntax_error_expected_but_found);
  }
}

TEST_F(ExpressionTest, FinalizationEndsAnInitializationBlock) {
  start("initialization x := 1; finalization");
  tnode* tree = parse_statement_block(_INITIALIZATION);
  EXPECT_EQ(shape(tree), "(blockn (assignn X 1))");
  // The closing word is left unread for the caller, and the semicolon before it adds no empty
  // statement.
  EXPECT_EQ(token(), _FINALIZATION);
  delete tree;
  // A block opened by _BEGIN does not accept "finalization" as its end, so the parse has to abort.
  start("begin x := 1 finalization");
  EXPECT_TRUE(aborts([] { delete parse_statement_block(_BEGIN); }));
}

// Reads a list with no opening word. The closing "end" is consumed, which is why the parser stands
// at _EOF afterwards.
TEST_F(ExpressionTest, StatementsToEnd) {
  start("x := 1;; y := 2 end");
  tnode* tree = parse_statements_to_end();
  EXPECT_EQ(shape(tree), "(blockn (assignn X 1) (assignn Y 2))");
  EXPECT_EQ(token(), _EOF);
  delete tree;
}

TEST_F(ExpressionTest, ALabelIsDefinedOnce) {
  start("begin 10: ; 10: end");
  tnode* tree = parse_statement_block(_BEGIN);
  // The second definition is an ordinary error, not a fatal one: the block is still read to its
  // end and the label stays defined.
  EXPECT_EQ(messages.numbers(), std::vector<int32_t>{msg_sym_label_already_defined});
  EXPECT_TRUE(label->is_defined);
  delete tree;
}

}  // namespace
