// Factors read from real source text: literals, the names of constants,
// variables, types and routines, "@", and the faults that leave an error
// node.  The predefined types and node classes are those of the node-kind
// tests; the source is read by a scanner over a small file.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symvar.h"
#include "tests/parser/factor_fixture.h"
#include "tests/support/saved_global.h"

namespace {

// Integer literals: int64 first, then qword, then a real; text that is no
// number in 64 bits nor a real is error 3204 and the constant 1.
TEST_F(FactorTest, IntegerLiteralsCascadeFromInt64ToQwordToReal) {
  struct tcase {
    const char* text;
    tnodetype kind;
    tdef** type;
    const char* value;  // the decimal value of an ordinal constant
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"5", ordconstn, &shortint_def, "5", {}},
      {"$FF", ordconstn, &byte_def, "255", {}},
      {"2147483648", ordconstn, &ulong_def, "2147483648", {}},
      {"4294967296", ordconstn, &int64_def, "4294967296", {}},
      {"9223372036854775807", ordconstn, &int64_def, "9223372036854775807", {}},
      {"9223372036854775808", ordconstn, &qword_def, "9223372036854775808", {}},
      {"18446744073709551615", ordconstn, &qword_def, "18446744073709551615", {}},
      {"18446744073709551616", realconstn, &s64real_def, nullptr, {}},
      {"$1FFFFFFFFFFFFFFFF", ordconstn, &native_sint_def, "1", {3204}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::unique_ptr<tnode> node = factor(std::string(c.text) + ";");
    ASSERT_EQ(node->nodetype, c.kind);
    EXPECT_EQ(node->resultdef, *c.type);
    if (c.value != nullptr) {
      EXPECT_EQ(constexpr_to_str(static_cast<tordconstnode*>(node.get())->value), c.value);
    }
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(source->token, _SEMICOLON);
  }
  std::unique_ptr<tnode> big = factor("18446744073709551616;");
  EXPECT_DOUBLE_EQ(static_cast<trealconstnode*>(big.get())->value, 18446744073709551616.0);
}

// Real literals are Doubles; one that a Single holds exactly narrows to a
// Single operand, except in the modes with one real type.  A precision
// given explicitly types the literal by it.
TEST_F(FactorTest, RealLiteralsAreDoublesThatMayNarrow) {
  struct tcase {
    const char* text;
    tmodeswitches modes;
    bool given;
    tfloattype precision;
    tdef** type;
    bool narrows;
  };
  const tmodeswitches plain = active_settings.mode_switch_set;
  const std::vector<tcase> cases = {
      {"1.5;", plain, false, s32real, &s64real_def, true},
      {"0.1;", plain, false, s32real, &s64real_def, false},
      {"1.5;", tmodeswitches{m_iso}, false, s32real, &s64real_def, false},
      {"1.5;", tmodeswitches{m_extpas}, false, s32real, &s64real_def, false},
      {"1.5;", plain, true, s32real, &s32real_def, false},
      {"0.1;", plain, true, s32real, &s64real_def, false},
      {"1.5;", plain, true, s64real, &s64real_def, false},
  };
  tsavedglobal<tsettings> saved(active_settings);
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    active_settings.mode_switch_set = c.modes;
    active_settings.min_float_const_precision_given = c.given;
    active_settings.min_float_const_precision = c.precision;
    std::unique_ptr<tnode> node = factor(c.text);
    ASSERT_EQ(node->nodetype, realconstn);
    EXPECT_EQ(node->resultdef, *c.type);
    EXPECT_EQ(static_cast<trealconstnode*>(node.get())->narrows_to_single, c.narrows);
  }
  active_settings.mode_switch_set = plain;
  active_settings.min_float_const_precision_given = false;
  std::unique_ptr<tnode> half = factor("1.5;");
  EXPECT_EQ(static_cast<trealconstnode*>(half.get())->value_currency, 15000);
  std::unique_ptr<tnode> tenth = factor("0.1;");
  EXPECT_DOUBLE_EQ(static_cast<trealconstnode*>(tenth.get())->value, 0.1);
}

// Character, string and nil literals.
TEST_F(FactorTest, CharacterStringAndNilLiterals) {
  std::unique_ptr<tnode> c = factor("'A';");
  ASSERT_EQ(c->nodetype, ordconstn);
  EXPECT_EQ(c->resultdef, ansichar_def);
  EXPECT_EQ(constant_value(c.get()), 65);
  std::unique_ptr<tnode> s = factor("'abc';");
  EXPECT_EQ(s->nodetype, stringconstn);
  std::unique_ptr<tnode> n = factor("nil;");
  EXPECT_EQ(n->nodetype, niln);
  EXPECT_TRUE(message_numbers().empty());
}

// Names of constants and enumeration values become constants; a variable
// is loaded; a type name alone is a type node; an unknown name is 5000.
TEST_F(FactorTest, NamesOfConstantsVariablesAndTypes) {
  scope->add_symbol(cconstsym->create(ctor_sym_create_ordinal{}, "Max", constord,
                                      constexpr_from_int64(10), longint_def),
                    false);
  auto* colours = keep(cenumdef->create(ctor_def_create{}));
  scope->add_symbol(cenumsym->create(ctor_sym_create{}, "Green", colours, 1), false);
  auto* x = new tlocalvarsym(ctor_sym_create{}, "X", vs_value, longint_def, tvaroptions{});
  scope->add_symbol(x, false);
  scope->add_symbol(ctypesym->create(ctor_sym_create{}, "LongInt", longint_def), false);

  std::unique_ptr<tnode> max = factor("Max;");
  EXPECT_EQ(constant_value(max.get()), 10);
  std::unique_ptr<tnode> green = factor("Green;");
  ASSERT_EQ(green->nodetype, ordconstn);
  EXPECT_EQ(green->resultdef, colours);
  EXPECT_EQ(constant_value(green.get()), 1);
  std::unique_ptr<tnode> load = factor("x;");
  ASSERT_EQ(load->nodetype, loadn);
  EXPECT_EQ(static_cast<tloadnode*>(load.get())->symbol, x);
  std::unique_ptr<tnode> type = factor("LongInt;");
  EXPECT_EQ(type->nodetype, typen);
  EXPECT_TRUE(message_numbers().empty());

  std::unique_ptr<tnode> unknown = factor("Nowhere;");
  EXPECT_EQ(unknown->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{5000});
}

// "@x" is the address of x; typed with $T+.
TEST_F(FactorTest, AddressOfAVariable) {
  auto* x = new tlocalvarsym(ctor_sym_create{}, "X", vs_value, longint_def, tvaroptions{});
  scope->add_symbol(x, false);
  std::unique_ptr<tnode> address = factor("@x;");
  ASSERT_EQ(address->nodetype, addrn);
  ASSERT_EQ(left_of(address.get())->nodetype, loadn);
  EXPECT_FALSE(static_cast<taddrnode*>(address.get())->addrnodeflags.contains(anf_typedaddr));
  EXPECT_FALSE(parsing_address_operand);

  active_settings.local_switch_set.include(cs_typed_addresses);
  std::unique_ptr<tnode> typed = factor("@x;");
  ASSERT_EQ(typed->nodetype, addrn);
  EXPECT_TRUE(static_cast<taddrnode*>(typed.get())->addrnodeflags.contains(anf_typedaddr));
}

// Inside a function its name is the result; with "(" after it, or (in the
// modes where a value is asked for) where a value is needed, it calls
// the function.
TEST_F(FactorTest, FunctionNameMeansResultUnlessCalled) {
  auto* sym = new tprocsym(ctor_sym_create{}, "F");
  scope->add_symbol(sym, false);
  auto* def = keep(new tprocdef(2, false));
  def->proc_sym = sym;
  def->return_def = longint_def;
  sym->overloads.append(def);
  tvaroptions result_options;
  result_options.include(vo_is_funcret);
  auto* result = new tlocalvarsym(ctor_sym_create{}, "F", vs_value, longint_def, result_options);
  TSymtable* locals = def->local_symtable;
  ASSERT_NE(locals, nullptr);
  ASSERT_EQ(locals->def_owner, def);
  locals->add_symbol(result, false);
  symtable_stack->push(locals);

  struct tcase {
    const char* text;
    tmodeswitches mode;
    bool value_needed;
    tnodetype kind;
  };
  tmodeswitches objzek;
  objzek.include(m_objpas);
  tmodeswitches delphi;
  delphi.include(m_delphi);
  const tcase cases[] = {
      {"F;", objzek, false, loadn},  {"F;", objzek, true, loadn},  {"F();", objzek, false, calln},
      {"F;", delphi, false, loadn},  {"F;", delphi, true, calln},  {"F();", delphi, false, calln},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.value_needed ? " value" : "") +
                 (c.mode.contains(m_delphi) ? " delphi" : " objzek"));
    active_settings.mode_switch_set = c.mode;
    start(c.text);
    expression_value_needed = c.value_needed;
    // Not type-checked here: only the node's kind and what it names count.
    tnode* node = parse_factor(false, texprflags{});
    expression_value_needed = false;
    ASSERT_EQ(node->nodetype, c.kind);
    if (node->nodetype == loadn) {
      EXPECT_EQ(static_cast<tloadnode*>(node)->symbol, result);
    }
    delete node;
  }
  symtable_stack->pop(locals);
}

// A token that cannot start a factor is 3203, an error node, and the
// token is skipped.
TEST_F(FactorTest, IllegalTokenGivesErrorNode) {
  std::unique_ptr<tnode> node = factor(") ;");
  EXPECT_EQ(node->nodetype, errorn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3203});
  EXPECT_EQ(source->token, _SEMICOLON);
}

}  // namespace
