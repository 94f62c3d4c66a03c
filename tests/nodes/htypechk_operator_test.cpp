// Operator overloading: which operator and operand-type combinations may
// be overloaded, the check of operator declarations, and the replacement
// of operator nodes by calls of user operators.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "node_kinds_fixture.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "tests/symbols/scanner_in_use.h"
#include "tests/support/internal_errors.h"

namespace {

class OperatorTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Operators are searched only in tables that declare some.
    scope->table_options.include(sto_has_operator);
    name_type(longint_def, "LongInt");
    name_type(word_def, "Word");
    record = record_type("TRec");
    other_record = record_type("TOther");
    set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false));
    enum_def = keep(cenumdef->create(ctor_def_create{}));
  }

  void name_type(tdef* def, const char* name) {
    auto* sym = new ttypesym(ctor_sym_create{}, name, def);
    scope->add_symbol(sym, false);
    def->type_symbol = sym;
  }

  trecorddef* record_type(const char* name) {
    auto* members = new trecordsymtable(name, 0, 1);
    trecorddef* def = keep(crecorddef->create(ctor_def_create{}, name, members));
    def->append_field("a", longint_def);
    name_type(def, name);
    return def;
  }

  // An operator routine with the parameters (named p1, p2 ... unless
  // names are given) and the result; not yet entered under a symbol.
  tprocdef* routine(const std::vector<tdef*>& params, tdef* result,
                    const std::vector<std::string>& names = {}) {
    auto* def = keep(new tprocdef(1, false));
    def->proc_type = potype_operator;
    def->return_def = result;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const std::string name = i < names.size() ? names[i] : "p" + std::to_string(i + 1);
      def->para_symtable->add_symbol(new tparavarsym(ctor_sym_create{}, name,
                                                     static_cast<uint16_t>(i + 1), vs_value,
                                                     params[i], tvaroptions{}),
                                     false);
    }
    def->rebuild_param_list();
    return def;
  }

  // The operator declared in the scope under the token's symbol.
  tprocdef* declare(ttoken token, const std::vector<tdef*>& params, tdef* result) {
    const std::string name = std::string("$") + overloaded_operator_names[token];
    auto* sym = static_cast<tprocsym*>(scope->find_symbol(overloaded_operator_names[token]));
    if (sym == nullptr) {
      sym = new tprocsym(ctor_sym_create{}, name);
      scope->add_symbol(sym, false);
    }
    tprocdef* def = routine(params, result);
    def->proc_sym = sym;
    def->proc_options.include(po_overload);
    sym->overloads.append(def);
    return def;
  }

  // A binary operator node over the operands, each type-checked.
  static tnode* binary(tnodetype kind, tnode* left, tnode* right) {
    tnode* node = taddnode_impl->create(ctor_node_create{}, kind, left, right);
    run_type_check(static_cast<tbinarynode*>(node)->left);
    run_type_check(static_cast<tbinarynode*>(node)->right);
    return node;
  }
  static tnode* unary(tnode* node) {
    run_type_check(static_cast<tunarynode*>(node)->left);
    return node;
  }

  // The call the slot holds (looking through a not node when asked).
  static tcallnode* call_in(tnode* node) {
    if (node->nodetype == notn) node = static_cast<tunarynode*>(node)->left;
    EXPECT_EQ(node->nodetype, calln);
    return static_cast<tcallnode*>(node);
  }

  trecorddef* record = nullptr;
  trecorddef* other_record = nullptr;
  tdef* set_def = nullptr;
  tdef* enum_def = nullptr;
  // Choosing an operator records its use, which needs a scanner in use.
  tscannerinuse scanner;
};

TEST_F(OperatorTest, OperatorTextsAndManagementKinds) {
  EXPECT_EQ(operator_text_of_node_kind(addn), "+");
  EXPECT_EQ(operator_text_of_node_kind(unequaln), "<>");
  EXPECT_EQ(operator_text_of_node_kind(assignn), ":=");
  EXPECT_EQ(operator_text_of_node_kind(inlinen), "inc");
  EXPECT_EQ(operator_text_of_node_kind(unaryminusn), "<unknown>");
  EXPECT_EQ(operator_text_of_node_kind(calln), "<unknown>");

  EXPECT_EQ(management_operator_kind(_OP_INITIALIZE), 1);
  EXPECT_EQ(management_operator_kind(_OP_FINALIZE), 2);
  EXPECT_EQ(management_operator_kind(_OP_ADDREF), 3);
  EXPECT_EQ(management_operator_kind(_OP_COPY), 4);
  EXPECT_EQ(management_operator_kind(_OP_INC), 0);
}

// What an operator may be declared for: the built-in combinations are
// refused, and a commutative operator is refused also when the exchanged
// operands are built in.
TEST_F(OperatorTest, DeclarationsOfBuiltInCombinationsAreRefused) {
  struct tcase {
    const char* what;
    ttoken token;
    std::vector<tdef*> params;
    tdef* result;
    bool valid;
  };
  const std::vector<tcase> cases = {
      {"+ (Integer, Integer)", _PLUS, {longint_def, longint_def}, longint_def, false},
      {"+ (record, Integer)", _PLUS, {record, longint_def}, record, true},
      {"+ (Integer, record)", _PLUS, {longint_def, record}, record, true},
      {"< (Integer, Double)", _LT, {longint_def, s64real_def}, boolean_def, false},
      {"div (Double, Double)", _OP_DIV, {s64real_def, s64real_def}, s64real_def, true},
      {"** (Integer, Integer)", _STARSTAR, {longint_def, longint_def}, longint_def, true},
      {"and (Boolean, Boolean)", _OP_AND, {boolean_def, boolean_def}, boolean_def, false},
      {"+ (Boolean, Boolean)", _PLUS, {boolean_def, boolean_def}, boolean_def, true},
      {"in (Integer, set)", _OP_IN, {longint_def, set_def}, boolean_def, false},
      {"in (record, set)", _OP_IN, {record, set_def}, boolean_def, true},
      {"+ (Integer, set), exchanged set + element", _PLUS, {longint_def, set_def}, set_def, false},
      {"= (set, set)", _EQ, {set_def, set_def}, boolean_def, false},
      {"+ (enum, enum)", _PLUS, {enum_def, enum_def}, enum_def, false},
      {"+ (pointer, Integer)", _PLUS, {void_pointer, longint_def}, void_pointer, false},
      {"* (pointer, Integer)", _STAR, {void_pointer, longint_def}, void_pointer, true},
      {"as (record, record) has no form", _OP_AS, {record, other_record}, record, false},
      {"- unary on a record", _MINUS, {record}, record, true},
      {"- unary on an Integer", _MINUS, {longint_def}, longint_def, false},
      {"* is binary only", _STAR, {record}, record, false},
      {"not on a record", _OP_NOT, {record}, record, true},
      {"not on an Integer", _OP_NOT, {longint_def}, longint_def, false},
      {"inc returning its operand type", _OP_INC, {record}, record, true},
      {"inc returning another type", _OP_DEC, {record}, longint_def, false},
      {":= Integer to Int64 (built in)", _ASSIGNMENT, {longint_def}, int64_def, false},
      {":= record to Int64", _ASSIGNMENT, {record}, int64_def, true},
      {"explicit record to Int64", _OP_EXPLICIT, {record}, int64_def, true},
      {"initialize has no table entry", _OP_INITIALIZE, {record}, void_def, false},
      {"three parameters", _PLUS, {record, longint_def, longint_def}, record, false},
      {"no parameter", _PLUS, {}, record, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(check_operator_declaration(routine(c.params, c.result), c.token), c.valid);
  }
  EXPECT_TRUE(shown_messages.empty());
}

// Trailing Boolean parameters named RangeCheck or OverflowCheck become
// hidden check parameters; another name ends the examination.
TEST_F(OperatorTest, TrailingCheckParametersBecomeHidden) {
  tprocdef* checked =
      routine({record, longint_def, boolean_def, boolean_def}, record,
              {"a", "b", "RangeCheck", "overflowcheck"});
  EXPECT_TRUE(check_operator_declaration(checked, _PLUS));
  ASSERT_EQ(checked->para_list->count(), 4);
  const tvaroptions range = checked->para_list->item_at(2)->var_options;
  const tvaroptions overflow = checked->para_list->item_at(3)->var_options;
  EXPECT_TRUE(range.contains(vo_is_hidden_para) && range.contains(vo_is_range_check));
  EXPECT_TRUE(overflow.contains(vo_is_hidden_para) && overflow.contains(vo_is_overflow_check));
  EXPECT_EQ(checked->max_param_count, 2);

  // A Boolean of another name is an ordinary third parameter, and the
  // check parameter before it stays visible.
  tprocdef* plain =
      routine({record, boolean_def, boolean_def}, record, {"a", "RangeCheck", "Flag"});
  EXPECT_FALSE(check_operator_declaration(plain, _PLUS));
  EXPECT_FALSE(plain->para_list->item_at(1)->var_options.contains(vo_is_hidden_para));
}

// An enumerator operator must return a structure with MoveNext and Current;
// each missing part is reported.
TEST_F(OperatorTest, EnumeratorOperatorNeedsMoveNextAndCurrent) {
  auto enumerator = [&](const char* name, bool move_next, bool current) {
    trecorddef* def = record_type(name);
    if (move_next) {
      auto* sym = new tprocsym(ctor_sym_create{}, "MoveNext");
      def->member_table->add_symbol(sym, false);
      tprocdef* method = routine({}, boolean_def);
      method->proc_options.include(po_enumerator_movenext);
      method->proc_sym = sym;
      sym->overloads.append(method);
    }
    if (current) {
      tpropertysym* property = cpropertysym->create(ctor_sym_create{}, "CURRENT");
      property->property_type = longint_def;
      property->property_options.include(ppo_enumerator_current);
      def->member_table->add_symbol(property, false);
    }
    return def;
  };
  struct tcase {
    const char* what;
    tdef* result;
    bool valid;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      {"both", enumerator("TBoth", true, true), true, {}},
      {"no Current", enumerator("TNoCurrent", true, false), false, {5069}},
      {"neither", enumerator("TNeither", false, false), false, {5068, 5069}},
      {"not a structure", longint_def, false, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    EXPECT_EQ(check_operator_declaration(routine({record}, c.result), _OP_ENUMERATOR), c.valid);
    EXPECT_EQ(message_numbers(), c.messages);
  }
  shown_messages.clear();
  check_operator_declaration(routine({record}, enumerator("TNone", false, false)),
                             _OP_ENUMERATOR);
  ASSERT_EQ(shown_messages.size(), 2u);
  EXPECT_EQ(shown_messages[0].text, "Cannot find a \"MoveNext\" method in enumerator \"TNone\"");
}

// A binary operator node is replaced by the call of the operator that fits,
// found directly or with the operands exchanged for a mirrored comparison.
TEST_F(OperatorTest, BinaryOperatorBecomesACall) {
  tprocdef* plus = declare(_PLUS, {record, longint_def}, record);
  tprocdef* lower = declare(_LT, {record, longint_def}, boolean_def);
  tprocdef* lower_or_equal = declare(_LTE, {record, longint_def}, boolean_def);
  struct tcase {
    const char* what;
    tnodetype kind;
    bool record_left;  // else the constant is the left operand
    tprocdef* called;
    bool exchanged;
  };
  const std::vector<tcase> cases = {
      {"r + 5", addn, true, plus, false},
      {"5 > r is r < 5", gtn, false, lower, true},
      {"5 >= r is r <= 5", gten, false, lower_or_equal, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tnode* r = var(record);
    tnode* five = constant(5, longint_def);
    tnode* node = c.record_left ? binary(c.kind, r, five) : binary(c.kind, five, r);
    tnode* slot = node;
    EXPECT_TRUE(find_binary_operator_overload(slot, {}));
    tcallnode* call = call_in(slot);
    EXPECT_EQ(call->called_procdef, c.called);
    EXPECT_EQ(call->called_procsym, c.called->proc_sym);
    // The record is the first argument of the operator in every case.
    ASSERT_EQ(call->parameter_count(), 2);
    EXPECT_EQ(call->parameter_value(0)->resultdef, record);
    EXPECT_EQ(call->parameter_value(1)->resultdef, longint_def);
    EXPECT_TRUE(shown_messages.empty());
    delete node;
    delete slot;
  }
}

// Operators for the written token that fit neither operand (as the
// Variant comparisons of the system unit, which every program sees) do not
// stop the exchanged search; when the exchanged search fits nothing either,
// 3284 names the operands in the written order.
TEST_F(OperatorTest, UnfittingCandidatesDoNotStopTheExchangedSearch) {
  tprocdef* decoy = declare(_GT, {other_record, other_record}, boolean_def);
  declare(_GTE, {other_record, other_record}, boolean_def);
  tprocdef* lower = declare(_LT, {record, longint_def}, boolean_def);
  tnode* node = binary(gtn, constant(5, longint_def), var(record));
  tnode* slot = node;
  EXPECT_TRUE(find_binary_operator_overload(slot, {}));
  tcallnode* call = call_in(slot);
  EXPECT_EQ(call->called_procdef, lower);
  EXPECT_NE(call->called_procdef, decoy);
  ASSERT_EQ(call->parameter_count(), 2);
  EXPECT_EQ(call->parameter_value(0)->resultdef, record);
  EXPECT_TRUE(shown_messages.empty());
  delete node;
  delete slot;

  // 5 >= r: the decoy fits nothing and no <= exists.
  node = binary(gten, constant(5, longint_def), var(record));
  slot = node;
  EXPECT_TRUE(find_binary_operator_overload(slot, {}));
  EXPECT_EQ(slot->nodetype, nothingn);
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3284});
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages[0].text,
            "Operator is not overloaded: \"LongInt\" >= \"<record type TRec>\"");
  delete node;
  delete slot;
}

// An inequality uses its own operator, or else the negated equality.
TEST_F(OperatorTest, InequalityFallsBackToNegatedEquality) {
  tprocdef* equal = declare(_EQ, {record, record}, boolean_def);
  tnode* node = binary(unequaln, var(record, 1), var(record, 2));
  tnode* slot = node;
  EXPECT_TRUE(find_binary_operator_overload(slot, {}));
  ASSERT_EQ(slot->nodetype, notn);
  EXPECT_EQ(call_in(slot)->called_procdef, equal);
  EXPECT_TRUE(shown_messages.empty());
  delete node;
  delete slot;

  tprocdef* not_equal = declare(_NE, {record, record}, boolean_def);
  node = binary(unequaln, var(record, 1), var(record, 2));
  slot = node;
  EXPECT_TRUE(find_binary_operator_overload(slot, {}));
  ASSERT_EQ(slot->nodetype, calln);
  EXPECT_EQ(call_in(slot)->called_procdef, not_equal);
  delete node;
  delete slot;
}

// Failures are reported once and leave an empty node; built-in
// combinations are not searched at all.
TEST_F(OperatorTest, MissingOrUnsuitableBinaryOperators) {
  declare(_MINUS, {longint_def, record}, record);
  struct tcase {
    const char* what;
    tnodetype kind;
    tdef* left;
    tdef* right;
    bool answer;
    std::vector<int32_t> messages;
    const char* text;  // of the first message, when given
  };
  const std::vector<tcase> cases = {
      {"no operator at all", muln, record, record, true, {3082}, nullptr},
      {"- is not exchanged", subn, record, longint_def, true, {3284},
       "Operator is not overloaded: \"<record type TRec>\" - \"LongInt\""},
      {"built in", addn, longint_def, longint_def, false, {}, nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    error_already_shown = false;
    tnode* node = binary(c.kind, var(c.left, 1), var(c.right, 2));
    tnode* slot = node;
    EXPECT_EQ(find_binary_operator_overload(slot, {}), c.answer);
    EXPECT_EQ(message_numbers(), c.messages);
    if (c.text != nullptr && !shown_messages.empty()) {
      EXPECT_EQ(shown_messages[0].text, c.text);
    }
    if (c.answer) {
      EXPECT_EQ(slot->nodetype, nothingn);
      delete slot;
    } else {
      EXPECT_EQ(slot, node);
    }
    delete node;
  }
}

// Check-only mode tells whether an operator exists without reporting or
// replacing; ocf_check_non_overloadable searches built-in combinations too,
// and two equally good operators give 4057 while the first is still called.
TEST_F(OperatorTest, CheckOnlyAndBuiltInSearches) {
  declare(_PLUS, {record, longint_def}, record);
  for (tdef* right : std::vector<tdef*>{longint_def, record}) {
    tnode* node = binary(addn, var(record, 1), var(right, 2));
    tnode* slot = node;
    EXPECT_EQ(find_binary_operator_overload(slot, {ocf_check_only}), right == longint_def);
    EXPECT_EQ(slot, node);
    delete node;
  }
  tnode* node = unary(tunaryminusnode_impl->create(ctor_node_create{}, var(record)));
  tnode* slot = node;
  EXPECT_FALSE(find_unary_operator_overload(slot, {ocf_check_only}));
  EXPECT_EQ(slot, node);
  delete node;
  EXPECT_TRUE(shown_messages.empty());

  declare(_PLUS, {longint_def, word_def}, longint_def);
  declare(_PLUS, {word_def, longint_def}, longint_def);
  node = binary(addn, var(word_def, 1), var(word_def, 2));
  slot = node;
  EXPECT_FALSE(find_binary_operator_overload(slot, {}));
  EXPECT_TRUE(find_binary_operator_overload(slot, {ocf_check_non_overloadable}));
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4057, 5039, 5039}));
  EXPECT_EQ(slot->nodetype, calln);
  delete node;
  delete slot;
}

// Unary operators and Inc and Dec of a record with operators become calls;
// a missing one is error 3283 with the type's name and the operator's text.
TEST_F(OperatorTest, UnaryOperators) {
  tprocdef* negate = declare(_MINUS, {record}, record);
  tprocdef* increment = declare(_OP_INC, {record}, record);

  tnode* node = unary(tunaryminusnode_impl->create(ctor_node_create{}, var(record)));
  tnode* slot = node;
  EXPECT_TRUE(find_unary_operator_overload(slot, {}));
  EXPECT_EQ(call_in(slot)->called_procdef, negate);
  EXPECT_EQ(call_in(slot)->parameter_count(), 1);
  delete node;
  delete slot;

  tnode* chain = tcallparanode_impl->create(ctor_node_create{}, var(record), nullptr);
  node = tinlinenode_impl->create(ctor_node_create{}, in_inc_x, false, chain);
  static_cast<tcallparanode*>(chain)->check_list_types();
  slot = node;
  EXPECT_TRUE(find_unary_operator_overload(slot, {}));
  EXPECT_EQ(call_in(slot)->called_procdef, increment);
  EXPECT_EQ(call_in(slot)->parameter_value(0)->resultdef, record);
  delete node;
  delete slot;
  EXPECT_TRUE(shown_messages.empty());

  struct tcase {
    const char* what;
    tnode* node;
    bool answer;
    const char* text;
  };
  const std::vector<tcase> cases = {
      {"minus of another record",
       unary(tunaryminusnode_impl->create(ctor_node_create{}, var(other_record))), true,
       "Operator is not overloaded: - \"TOther\""},
      {"not of a record", unary(tnotnode_impl->create(ctor_node_create{}, var(record))), true,
       "Operator is not overloaded: not \"TRec\""},
      {"minus of an Integer is built in",
       unary(tunaryminusnode_impl->create(ctor_node_create{}, var(longint_def))), false,
       nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    error_already_shown = false;
    slot = c.node;
    EXPECT_EQ(find_unary_operator_overload(slot, {}), c.answer);
    if (c.text != nullptr) {
      EXPECT_EQ(message_numbers(), (std::vector<int32_t>{3283}));
      if (!shown_messages.empty()) {
        EXPECT_EQ(shown_messages[0].text, c.text);
      }
      EXPECT_EQ(slot->nodetype, nothingn);
      delete slot;
    } else {
      EXPECT_TRUE(shown_messages.empty());
      EXPECT_EQ(slot, c.node);
    }
    delete c.node;
  }
}

TEST_F(OperatorTest, OperandWithoutTypeIsAnInternalError) {
  tnode* node = taddnode_impl->create(ctor_node_create{}, addn, var(record), var(record));
  tnode* slot = node;
  expect_internal_error(ie_operator_operand_without_type,
                        [&] { find_binary_operator_overload(slot, {}); });
  delete node;
}

}  // namespace
