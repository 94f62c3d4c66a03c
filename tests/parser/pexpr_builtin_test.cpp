// Built-in routines and call arguments read from real source text: the
// argument chains each built-in builds (last argument first or in source
// order), formatted and named arguments, the constant sizes, Exit with and
// without a value, and the faults that leave an error node.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/parser/factor_fixture.h"

namespace {

class BuiltinTest : public FactorTest {
protected:
  void SetUp() override {
    FactorTest::SetUp();
    for (const char* name : {"i", "v", "code", "x"}) name_variable(name, longint_def);
    name_variable("s", shortstring_def);
    name_variable("c", boolean_def);
    name_variable("p", void_pointer);
    name_variable("arr", static_array(1, 3, longint_def));
    name_variable("dyn", dynamic_array(longint_def));
    name_type("TArr", static_array(0, 9, byte_def));
  }
  void TearDown() override {
    parsing_call_arguments = false;
    routine.procdef = nullptr;
    FactorTest::TearDown();
  }

  ttoken token() const { return source->token; }
  void name_type(const std::string& name, tdef* def) {
    auto* sym = new ttypesym(ctor_sym_create{}, name, def);
    if (def->type_symbol == nullptr) def->type_symbol = sym;
    scope->add_symbol(sym, false);
  }
  void name_variable(const std::string& name, tdef* def) {
    scope->add_symbol(new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, tvaroptions{}),
                      false);
  }
  // The routine being compiled: a function of `result` (void: a procedure).
  void in_routine(tdef* result, tproctypeoption kind = potype_function) {
    auto* def = new tprocdef(2, false);
    def->return_def = result;
    def->proc_type = kind;
    scope->add_def(def);
    if (!def_is_void(result)) {
      def->result_sym = new tlocalvarsym(ctor_sym_create{}, "result" + std::to_string(++results),
                                         vs_value, result, tvaroptions{vo_is_funcret});
      scope->add_symbol(def->result_sym, false);
    }
    routine.procdef = def;
  }

  int32_t results = 0;

  // The built-in's operands read from the text after its name.
  std::unique_ptr<tnode> builtin(int32_t number, const std::string& operands) {
    start(operands + ";");
    return std::unique_ptr<tnode>(parse_builtin_routine(number));
  }

  // One word per argument of the chain from its head: a constant's value,
  // a variable's name, a string in quotes, "_" for an empty argument;
  // a width or precision ends in "*", a named argument starts "name=".
  static std::string chain(const tnode* head) {
    std::string text;
    for (const tnode* p = head; p != nullptr; p = right_of(p)) {
      EXPECT_EQ(p->nodetype, callparan);
      const auto* para = static_cast<const tcallparanode*>(p);
      if (!text.empty()) text += " ";
      if (para->third != nullptr) text += describe(para->third) + "=";
      text += describe(para->left);
      if (para->callparaflags.contains(cpf_is_colon_para)) text += "*";
    }
    return text;
  }
  static std::string describe(const tnode* value) {
    switch (value->nodetype) {
      case ordconstn:
        return std::to_string(static_cast<const tordconstnode*>(value)->value.svalue());
      case loadn:
        return loaded_symbol(value)->real_name;
      case stringconstn: {
        return "'" + static_cast<const tstringconstnode*>(value)->value_as_string() + "'";
      }
      case nothingn:
        return "_";
      default:
        return node_type_names[value->nodetype];
    }
  }
  // The argument chain of a built-in node.
  static std::string inline_chain(const tnode* node, int32_t number) {
    EXPECT_EQ(node->nodetype, inlinen);
    if (node->nodetype != inlinen) return "?";
    EXPECT_EQ(static_cast<const tinlinenode*>(node)->inlinenumber, number);
    return chain(left_of(node));
  }
};

// Each built-in builds its chain in the order it is known by: text I/O,
// Str and Val last argument first, Inc, Include, Pack, Assert and the
// atomics in source order; widths and precisions are marked.
TEST_F(BuiltinTest, ArgumentChainsOfEachBuiltin) {
  struct tcase {
    int32_t number;
    const char* operands;
    const char* chain;
  } cases[] = {
      {in_write_x, "(x:8:2)", "2* 8* x"},
      {in_writeln_x, "(s, i:3)", "3* i s"},
      {in_writeln_x, "", ""},
      {in_read_x, "(s, i)", "i s"},
      {in_str_x_string, "(x:5, s)", "s 5* x"},
      {in_val_x, "(s, v)", "v s"},
      {in_val_x, "(s, v, code)", "code v s"},
      {in_inc_x, "(i, 2)", "i 2"},
      {in_dec_x, "(i)", "i"},
      {in_include_x_y, "(i, 3)", "i 3"},
      {in_pack_x_y_z, "(i, v, x)", "i v x"},
      {in_atomic_cmp_xchg, "(i, v, x, code)", "i v x code"},
      {in_assert_x_y, "(c)", "c ''"},
      {in_assert_x_y, "(c, 'why')", "c 'why'"},
      {in_volatile_x, "(i)", "i"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.operands);
    std::unique_ptr<tnode> node = builtin(c.number, c.operands);
    EXPECT_EQ(inline_chain(node.get(), c.number), c.chain);
    EXPECT_EQ(token(), _SEMICOLON);
    EXPECT_TRUE(message_numbers().empty());
  }
}

// Ordinary calls: empty arguments and named ones; the flags are restored.
TEST_F(BuiltinTest, CallArgumentsWithEmptyAndNamedArguments) {
  start("1, , Name := i, 4)");
  named_arguments_allowed = true;
  std::unique_ptr<tnode> arguments(parse_call_arguments(false, true, _RKLAMMER));
  EXPECT_EQ(chain(arguments.get()), "4 'Name'=i _ 1");
  EXPECT_EQ(token(), _RKLAMMER);
  EXPECT_TRUE(named_arguments_allowed);
  EXPECT_FALSE(parsing_call_arguments);
  EXPECT_FALSE(named_argument_seen);
  named_arguments_allowed = false;

  // Without named arguments ":=" ends the argument; at the closing token
  // nothing is read.
  start(")");
  EXPECT_EQ(parse_call_arguments(false, false, _RKLAMMER), nullptr);
  EXPECT_EQ(token(), _RKLAMMER);
}

// Slice only inside an argument list; Assigned only for types that can be
// nil; TypeOf only for object types: each fault leaves an error node after
// its closing parenthesis.
TEST_F(BuiltinTest, FaultsLeaveAnErrorNode) {
  struct tcase {
    int32_t number;
    const char* operands;
    int32_t message;
  } cases[] = {
      {in_slice_x, "(arr, 2)", msg_parser_slice_cannot_be_used_outside_of},
      {in_assigned_x, "(arr)", msg_parser_illegal_parameter_list},
      {in_typeof_x, "(i)", msg_parser_class_identifier_expected},
      {in_leave, "", msg_sym_identifier_not_found},
      {in_cycle, "", msg_sym_identifier_not_found},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.operands);
    std::unique_ptr<tnode> node = builtin(c.number, c.operands);
    EXPECT_EQ(node->nodetype, errorn);
    EXPECT_EQ(message_numbers(), std::vector<int32_t>{c.message});
    EXPECT_EQ(token(), _SEMICOLON);
  }

  // Inside an argument list Slice is a built-in node of the array and the
  // count; Assigned accepts pointers and dynamic arrays.
  parsing_call_arguments = true;
  EXPECT_EQ(inline_chain(builtin(in_slice_x, "(arr, 2)").get(), in_slice_x), "arr 2");
  parsing_call_arguments = false;
  EXPECT_EQ(inline_chain(builtin(in_assigned_x, "(p)").get(), in_assigned_x), "p");
  EXPECT_EQ(inline_chain(builtin(in_assigned_x, "(dyn)").get(), in_assigned_x), "dyn");
  EXPECT_TRUE(message_numbers().empty());
}

// Leave and Cycle are Break and Continue in Mac Pascal mode.
TEST_F(BuiltinTest, LeaveAndCycleInMacMode) {
  active_settings.mode_switch_set.include(m_mac);
  EXPECT_EQ(builtin(in_leave, "")->nodetype, breakn);
  EXPECT_EQ(builtin(in_cycle, "")->nodetype, continuen);
  EXPECT_TRUE(message_numbers().empty());
}

// SizeOf of a type or a variable of fixed size is a constant; BitSizeOf
// multiplies by 8.
TEST_F(BuiltinTest, SizesOfTypesAndVariables) {
  std::unique_ptr<tnode> size = builtin(in_sizeof_x, "(TArr)");
  EXPECT_EQ(constant_value(size.get()), 10);
  size = builtin(in_sizeof_x, "(i)");
  EXPECT_EQ(constant_value(size.get()), 4);
  tnode* bits = builtin(in_bitsizeof_x, "(i)").release();
  ASSERT_EQ(bits->nodetype, muln);
  EXPECT_EQ(constant_value(right_of(bits)), 8);
  checked(bits);
  EXPECT_EQ(constant_value(bits), 32);
  delete bits;
  EXPECT_TRUE(message_numbers().empty());
}

// Exit: a value only in a function; Exit() and Exit exit without one.
TEST_F(BuiltinTest, ExitWithAndWithoutValue) {
  struct tcase {
    tdef* const* result;
    tproctypeoption kind;
    const char* operands;
    bool has_value;
    bool error;
  } cases[] = {
      {&longint_def, potype_function, "(1)", true, false},
      {&longint_def, potype_function, "()", false, false},
      {&longint_def, potype_function, "", false, false},
      {&void_def, potype_procedure, "(1)", false, true},
      {&void_def, potype_procedure, "()", false, false},
      {&void_def, potype_constructor, "(1)", false, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.operands);
    in_routine(*c.result, c.kind);
    std::unique_ptr<tnode> node = builtin(in_exit, c.operands);
    ASSERT_EQ(node->nodetype, exitn);
    EXPECT_EQ(left_of(node.get()) != nullptr, c.has_value);
    EXPECT_EQ(message_numbers(),
              c.error ? std::vector<int32_t>{msg_parser_procedures_cannot_return_a_value}
                      : std::vector<int32_t>{});
    EXPECT_EQ(token(), _SEMICOLON);
  }
}

}  // namespace
