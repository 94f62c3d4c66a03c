// Operator overloading: the table linking operator tokens to node kinds,
// the tests of which operator and operand-type combinations are built in
// (and so may not be overloaded), the check of an operator declaration,
// and the replacement of a unary or binary operator node by a call of the
// best user operator.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ninl.h"
#include "nodes/nmat.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"

namespace {

// The forms in which an operator may be declared.
enum TSupportedOpOverload_item : uint8_t { op_unary, op_binary };
using TSupportedOpOverload = tenumset<TSupportedOpOverload_item, 8>;

// A row ties an operator token to the node kind built for it. The number inr tells apart the two
// rows of kind inlinen, in_inc_x and in_dec_x. An empty set of forms, as in the _OP_AS and _OP_IS
// rows, makes check_operator_declaration refuse the operator whatever the operand types are.
struct Ttok2nodeRec {
  ttoken tok;
  tnodetype nod;
  tinlinenumber inr;
  TSupportedOpOverload op_overloading_supported;
};

const TSupportedOpOverload unary_form{op_unary};
const TSupportedOpOverload binary_form{op_binary};
const TSupportedOpOverload both_forms{op_unary, op_binary};

// Lookups scan the entries in this order and take the first match.
const Ttok2nodeRec tok2nodes[] = {
    {_PLUS, addn, in_none, both_forms},
    {_MINUS, subn, in_none, both_forms},
    {_STAR, muln, in_none, binary_form},
    {_SLASH, slashn, in_none, binary_form},
    {_EQ, equaln, in_none, binary_form},
    {_GT, gtn, in_none, binary_form},
    {_LT, ltn, in_none, binary_form},
    {_GTE, gten, in_none, binary_form},
    {_LTE, lten, in_none, binary_form},
    {_SYMDIF, symdifn, in_none, binary_form},
    {_STARSTAR, starstarn, in_none, binary_form},
    {_OP_AS, asn, in_none, TSupportedOpOverload{}},
    {_OP_IN, inn, in_none, binary_form},
    {_OP_IS, isn, in_none, TSupportedOpOverload{}},
    {_OP_OR, orn, in_none, binary_form},
    {_OP_AND, andn, in_none, binary_form},
    {_OP_DIV, divn, in_none, binary_form},
    {_OP_NOT, notn, in_none, unary_form},
    {_OP_MOD, modn, in_none, binary_form},
    {_OP_SHL, shln, in_none, binary_form},
    {_OP_SHR, shrn, in_none, binary_form},
    {_OP_XOR, xorn, in_none, binary_form},
    {_ASSIGNMENT, assignn, in_none, unary_form},
    {_OP_EXPLICIT, assignn, in_none, unary_form},
    {_NE, unequaln, in_none, binary_form},
    {_OP_INC, inlinen, in_inc_x, unary_form},
    {_OP_DEC, inlinen, in_dec_x, unary_form},
};
// The array takes its size from its initializer, so adding or dropping a row stops the build until
// this number is changed along with it.
static_assert(sizeof(tok2nodes) / sizeof(tok2nodes[0]) == 27);

// Gives nullptr for a token without a row, such as _OP_ENUMERATOR, so callers test the result. The
// token _MINUS yields the subn row even when a unary minus is being declared, which is why
// unary_operator_overloadable accepts subn beside unaryminusn, and addn beside unaryplusn.
const Ttok2nodeRec* entry_of_token(ttoken token) {
  for (const Ttok2nodeRec& entry : tok2nodes)
    if (entry.tok == token) return &entry;
  return nullptr;
}

std::string token_text(ttoken token) { return std::string(token_table[token].text); }

// ---------------------------------------------------------------------------
// The built-in rules of binary operators

bool is_comparison(tnodetype kind) {
  return kind == ltn || kind == lten || kind == gtn || kind == gten || kind == equaln ||
         kind == unequaln;
}

bool one_of(tnodetype kind, std::initializer_list<tnodetype> kinds) {
  for (tnodetype k : kinds)
    if (k == kind) return true;
  return false;
}

// Covers only currency held as an ordinal. A currency held as a floating-point kind has the kind
// floatdef and takes the float rows instead.
bool is_ordinal_currency(const tdef* def) {
  return def->kind == orddef && static_cast<const torddef*>(def)->ord_kind == scurrency;
}

bool is_integer_or_currency(const tdef* def) {
  return def_is_integer(def) || is_ordinal_currency(def);
}

bool is_ordinal_or_float(const tdef* def) {
  return def->kind == orddef || def->kind == enumdef || def->kind == floatdef;
}

bool is_dynamic_or_constructor(const tdef* def) {
  return def_is_dynamic_array(def) || def_is_array_constructor(def);
}

// The decision of a matching row: built in for the listed operators,
// overloadable for the others.  The answer is "overloadable".
std::optional<bool> built_in_for(tnodetype kind, std::initializer_list<tnodetype> kinds) {
  // The test is negated because the answer means "overloadable": with the list {addn}, addn gives
  // false and muln gives true. The result always holds a value, so a row that does not match the
  // operand types must return std::nullopt itself instead of calling this.
  return !one_of(kind, kinds);
}

std::optional<bool> built_in_for_comparisons_and(tnodetype kind,
                                                 std::initializer_list<tnodetype> kinds) {
  return !(is_comparison(kind) || one_of(kind, kinds));
}

// The rows of ordinal and float left types.
std::optional<bool> ordinal_or_float_rule(tnodetype kind, const tdef* ld, const tdef* rd) {
  // Tried first; they decide only that an operator is built in.
  if (is_ordinal_or_float(rd) && is_comparison(kind)) return false;
  // In m_mac mode an ordinal on the left may also be compared with text by a built-in operator, so
  // the comparison is closed to overloading there. In other modes the later rows decide.
  if (ld->kind == orddef && active_settings.mode_switch_set.contains(m_mac) &&
      def_is_text_like(rd) && is_comparison(kind))
    return false;
  if (ld->kind == orddef && rd->kind == setdef && kind == inn) return false;

  // The tests of the left type run from the special ordinals to the general ones, and each block
  // ends in std::nullopt. This leaves the pair undecided, so binary_operator_overloadable can
  // still try the operands in exchanged order.
  if (def_is_any_char(ld)) {
    if (def_is_text_like(rd)) return built_in_for_comparisons_and(kind, {addn});
    return std::nullopt;
  }
  if (def_is_boolean(ld)) {
    if (def_is_boolean(rd)) return built_in_for(kind, {orn, xorn, andn});
    return std::nullopt;
  }
  // The right type narrows the list of built-in operators. Integer shl integer is built in, but
  // integer shl float finds shln missing from the shorter float list and so gives true,
  // overloadable.
  if (is_integer_or_currency(ld)) {
    if (is_integer_or_currency(rd))
      return built_in_for(kind,
                          {addn, muln, subn, divn, modn, orn, xorn, shrn, shln, slashn, andn});
    if (def_is_float(rd)) return built_in_for(kind, {addn, muln, subn, slashn});
    // Only the sum of an integer and a pointer is built in with the integer on the left; a
    // difference in this order stays overloadable.
    if (def_is_integer(ld) && rd->kind == pointerdef) return built_in_for(kind, {addn});
    return std::nullopt;
  }
  // A float or another ordinal.
  if (def_is_float(rd) || def_is_integer(rd) || def_is_currency(rd))
    return built_in_for(kind, {addn, muln, subn, slashn});
  return std::nullopt;
}

// The node kind rt is needed beside the type rd because a nil operand is recognised by its node,
// niln, and not by its type.
std::optional<bool> array_rule(tnodetype kind, const tdef* ld, const tdef* rd, tnodetype rt) {
  if (def_is_vector_array(ld) && active_settings.global_switch_set.contains(cs_support_vectors))
    return false;
  if (def_is_text_like(ld)) {
    if (def_is_text_like(rd) || rt == niln) return built_in_for_comparisons_and(kind, {addn});
    if (def_is_integer(rd)) return built_in_for(kind, {addn, subn});
    // The pointer counts as matching only when it points to the very element type of the array,
    // compared by identity of the definitions.
    if ((def_is_pchar(rd) || def_is_pwidechar(rd)) &&
        static_cast<const tpointerdef*>(rd)->pointed_def ==
            static_cast<const tarraydef*>(ld)->element_def)
      return built_in_for(kind, {addn, subn});
  }
  const bool array_operators = active_settings.mode_switch_set.contains(m_array_operators) &&
                               is_dynamic_or_constructor(ld) && is_dynamic_or_constructor(rd);
  // Two dynamic arrays under array operators: the concatenation is built
  // in as well as the comparison.
  if (def_is_dynamic_array(ld) && (def_is_dynamic_array(rd) || rt == niln)) {
    // With array operators on, the sum of two dynamic arrays gives false, built in. Without them
    // addn is missing from the list and the same sum gives true, so a program may declare its own.
    if (array_operators) return built_in_for(kind, {equaln, unequaln, addn});
    return built_in_for(kind, {equaln, unequaln});
  }
  // Reached when the two operands are not both dynamic arrays, for instance a dynamic array plus
  // an array constructor. Here only the concatenation is built in.
  if (array_operators) return built_in_for(kind, {addn});
  return std::nullopt;
}

// The text-like test comes before the plain pointer rows because text pointers have more built-in
// operators: with text on both sides, addn is built in as well as subn and the comparisons.
std::optional<bool> pointer_rule(tnodetype kind, const tdef* ld, tnodetype lt, const tdef* rd) {
  if (def_is_text_like(ld)) {
    if (def_is_text_like(rd)) return built_in_for_comparisons_and(kind, {addn, subn});
    if (rd->kind == pointerdef) return built_in_for_comparisons_and(kind, {subn});
    if (def_is_integer(rd)) return built_in_for(kind, {addn, subn});
    return std::nullopt;
  }
  if (def_is_integer(rd)) return built_in_for(kind, {addn, subn});
  if (rd->kind == pointerdef) return built_in_for_comparisons_and(kind, {subn});
  // These right types can be compared only with a literal nil, so the row asks for the node kind
  // niln on the left and not merely for a pointer type.
  if (lt == niln && (rd->kind == procdef || rd->kind == procvardef || rd->kind == classrefdef ||
                     def_is_dynamic_array(rd)))
    return built_in_for(kind, {equaln, unequaln});
  if (is_implicitly_dereferenced_def(rd)) return built_in_for(kind, {equaln, unequaln});
  return std::nullopt;
}

// The decision of the rows for (left, right); nothing when none decides.
std::optional<bool> binary_rule(tnodetype kind, tdef* ld, tnodetype lt, tdef* rd, tnodetype rt) {
  // The left type picks the group of rows and the right type refines it. There is no row for a
  // record on the right, so such a pair is settled by the second, exchanged call in
  // binary_operator_overloadable.
  switch (ld->kind) {
    case recorddef:
    case formaldef:
    case variantdef:
      return true;
    case arraydef:
      return array_rule(kind, ld, rd, rt);
    case pointerdef:
      return pointer_rule(kind, ld, lt, rd);
    case orddef:
    case floatdef:
      return ordinal_or_float_rule(kind, ld, rd);
    case enumdef:
      if (rd->kind == setdef) return built_in_for(kind, {inn});
      if (rd->kind == enumdef) return built_in_for_comparisons_and(kind, {addn, subn});
      if (def_is_integer(rd))
        return built_in_for_comparisons_and(
            kind, {addn, muln, subn, divn, modn, orn, xorn, shrn, shln, andn});
      return std::nullopt;
    case setdef:
      if (rd->kind == setdef) return built_in_for_comparisons_and(kind, {addn, muln, subn, symdifn});
      if (def_is_ordinal(rd)) return built_in_for(kind, {addn});
      return std::nullopt;
    case procvardef:
      // The answer is false whatever the operator: no operator between a routine variable and one
      // of these types may be overloaded.
      if (rd->kind == pointerdef || rd->kind == procdef || rd->kind == procvardef) return false;
      return std::nullopt;
    case stringdef:
      if (def_is_text_like(rd)) return built_in_for_comparisons_and(kind, {addn});
      return std::nullopt;
    case objectdef:
      if (is_implicitly_dereferenced_def(ld) &&
          (is_implicitly_dereferenced_def(rd) || rd->kind == pointerdef || rt == niln))
        return built_in_for(kind, {equaln, unequaln});
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The kinds listed here belong to the same seven tokens that may_exchange_operands refuses. Keep
// both lists in step, or the type test and the operator search would disagree on whether operands
// can be exchanged.
bool is_commutative(tnodetype kind) {
  return !one_of(kind, {subn, divn, modn, shrn, shln, slashn, starstarn});
}

// ---------------------------------------------------------------------------
// Replacing an operator node

bool check_only(const toverload_check_flags& flags) { return flags.contains(ocf_check_only); }

// The node becomes an empty node after a reported failure; the old node
// is left to the caller, which frees it when it takes the replacement.
void replace_by_nothing(tnode*& node) {
  tnode* nothing = tnothingnode_impl->create(ctor_node_create{});
  nothing->fileposinfo = node->fileposinfo;
  node = nothing;
}

// The call of the chosen operator routine with the chain as its arguments.
tnode* operator_call(tnode* chain, tprocdef* best, const tfileposinfo& position) {
  // The call takes over the chain, so callers must not free it afterwards. The routine already
  // chosen is stored in called_procdef, and the position of the operator is copied so that later
  // messages point at the source expression.
  auto* sym = static_cast<tprocsym*>(best->proc_sym);
  record_symbol_use(sym, best);
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(ctor_node_create{}, chain, sym,
                                                              nullptr, nullptr, tcallnodeflags{}));
  call->called_procdef = best;
  call->fileposinfo = position;
  return call;
}

void free_chain(tnode*& chain) {
  delete chain;
  chain = nullptr;
}

// Whether the token's search may go on with the arguments exchanged.
bool may_exchange_operands(ttoken token) {
  switch (token) {
    case _MINUS:
    case _SLASH:
    case _STARSTAR:
    case _OP_DIV:
    case _OP_MOD:
    case _OP_SHL:
    case _OP_SHR:
      return false;
    default:
      return true;
  }
}

// Only the four order comparisons change when the operands are exchanged. Every other token, such
// as _EQ or _PLUS, stands for itself.
ttoken mirrored_comparison(ttoken token) {
  switch (token) {
    case _GT: return _LT;
    case _LT: return _GT;
    case _GTE: return _LTE;
    case _LTE: return _GTE;
    default: return token;
  }
}

// One search of a binary operator: the number of equally good candidates,
// with the chain (made here, possibly exchanged) and the best kept when
// it is not 0; the chain is freed otherwise.
int32_t search_binary_operator(tbinarynode* node, ttoken token, bool report, tnode*& chain,
                               tprocdef*& best) {
  tdef* ld = node->left->resultdef;
  tdef* rd = node->right->resultdef;
  // The last argument first: the right operand heads the chain.
  chain = tcallparanode_impl->create(ctor_node_create{}, node->left->copy_tree(), nullptr);
  chain = tcallparanode_impl->create(ctor_node_create{}, node->right->copy_tree(), chain);
  static_cast<tcallparanode*>(chain)->check_list_types();

  tcallcandidates cc;
  call_candidates_create_operator(cc, token, static_cast<tcallparanode*>(chain));
  int32_t count = 0;
  bool any_candidate = cc.candidate_count > 0;
  if (any_candidate) {
    call_candidates_rate(cc);
    count = call_candidates_choose_best(cc, best, false);
  }
  // The exchanged operands with the mirrored comparison: 5 > r finds an
  // operator r < 5.  Operators that fit no operand (those of Variant, which
  // every program sees) do not stop the search.
  if (count == 0 && may_exchange_operands(token)) {
    // The first set of candidates must be released before cc is used again, because filling it
    // adds to the candidate list and count it finds and does not clear them.
    call_candidates_destroy(cc);
    // The caller's own chain is reordered, so when this second search succeeds the chain already
    // has the operands in the order the chosen routine expects and can be used as its arguments
    // unchanged.
    invert_parameter_order(chain);
    call_candidates_create_operator(cc, mirrored_comparison(token),
                                    static_cast<tcallparanode*>(chain));
    if (cc.candidate_count > 0) {
      any_candidate = true;
      call_candidates_rate(cc);
      count = call_candidates_choose_best(cc, best, false);
    }
  }
  // Two failures are told apart: no operator of this name was found in either order, or some were
  // found but none accepts the operands. Only the second message names the operand types.
  if (!any_candidate) {
    if (report) emit_message_guarded(msg_parser_operator_is_not_overloaded_error_3082);
    free_chain(chain);
    return 0;
  }
  if (count == 0) {
    if (report)
      emit_message_guarded_3args(msg_parser_operator_is_not_overloaded_error_3284,
                                 ld->display_name(), token_text(token), rd->display_name());
    free_chain(chain);
    return 0;
  }
  // An ambiguity is reported, but the count is still returned with best set, so the caller goes on
  // with that candidate.
  if (count > 1) {
    emit_message(msg_type_cant_determine_which_overloaded_function_to);
    call_candidates_list_hints(cc, false);
  }
  return count;
}

// The operand of a unary operator or of a built-in call: the value of the
// head argument when the operand is an argument chain.
tnode* unary_operand(tnode* node) {
  tnode* operand = static_cast<tunarynode*>(node)->left;
  if (operand != nullptr && operand->nodetype == callparan)
    operand = static_cast<tcallparanode*>(operand)->left;
  return operand;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interfaces

std::string operator_text_of_node_kind(tnodetype kind) {
  // Takes the first row of the kind, so a kind shared by several tokens has one text: assignn
  // gives that of _ASSIGNMENT and inlinen that of _OP_INC. A kind without a row, such as
  // unaryminusn, gives "<unknown>".
  for (const Ttok2nodeRec& entry : tok2nodes)
    if (entry.nod == kind) return token_text(entry.tok);
  return "<unknown>";
}

int32_t management_operator_kind(ttoken token) {
  switch (token) {
    case _OP_INITIALIZE: return 1;
    case _OP_FINALIZE: return 2;
    case _OP_ADDREF: return 3;
    case _OP_COPY: return 4;
    default: return 0;
  }
}

// Serves both sides: a declaration passes the kind from the table (addn, subn), a use passes the
// kind of the real node (unaryplusn, unaryminusn). The kind assignn ends in false here, as
// conversions are judged separately in check_operator_declaration.
bool unary_operator_overloadable(tnodetype kind, tdef* ld) {
  switch (kind) {
    case addn:
    case subn:
    case unaryminusn:
    case unaryplusn:
    case inlinen:
      return !is_ordinal_or_float(ld);
    case notn:
      return ld->kind != orddef;
    default:
      return false;
  }
}

bool binary_operator_overloadable(tnodetype kind, tdef* ld, tnodetype lt, tdef* rd,
                                  tnodetype rt) {
  // No row lists starstarn as built in, so it is accepted before the rows could refuse it, even
  // for two ordinals.
  if (kind == starstarn) return true;
  std::optional<bool> decision = binary_rule(kind, ld, lt, rd, rt);
  // The exchanged order is tried only when the first one decides nothing. For 5 + r with a record
  // r, the integer rows give no answer, and with r on the left the record row gives true.
  if (!decision && is_commutative(kind)) decision = binary_rule(kind, rd, rt, ld, lt);
  return decision.value_or(false);
}

bool check_operator_declaration(tprocdef* pd, ttoken token) {
  // Trailing Boolean parameters named RangeCheck or OverflowCheck receive
  // the state of those checks at the call and are hidden.
  bool marked = false;
  // Runs backwards and stops at the first parameter that does not fit, so only an unbroken run at
  // the end is hidden. With (a, b: T; RangeCheck: Boolean) the last one is hidden, two remain
  // visible, and the routine is checked as a binary operator.
  for (int32_t i = pd->para_list->count() - 1; i >= 0; --i) {
    tparavarsym* param = pd->para_list->item_at(i);
    if (!def_is_boolean(param->var_type)) break;
    const std::string name = upper_string(param->real_name);
    tvaroption mark;
    if (name == "RANGECHECK")
      mark = vo_is_range_check;
    else if (name == "OVERFLOWCHECK")
      mark = vo_is_overflow_check;
    else
      break;
    param->var_options.include(vo_is_hidden_para);
    param->var_options.include(mark);
    marked = true;
  }
  if (marked) pd->rebuild_param_list();

  // Only the first two visible types are kept, but the count goes on, so a routine with three
  // visible parameters matches neither form below and is refused. The same happens with none.
  tdef* types[2] = {nullptr, nullptr};
  int32_t count = 0;
  for (int32_t i = 0; i < pd->para_list->count(); ++i) {
    tparavarsym* param = pd->para_list->item_at(i);
    if (param->var_options.contains(vo_is_hidden_para)) continue;
    if (count < 2) types[count] = param->var_type;
    ++count;
  }
  if (count == 1) {
    tdef* ld = types[0];
    if (token == _ASSIGNMENT || token == _OP_EXPLICIT) {
      tconverttype conversion;
      tprocdef* operator_def = nullptr;
      tcompare_defs_options options;
      if (token == _OP_EXPLICIT) options.include(cdo_explicit);
      // A conversion operator is accepted when the types have no conversion at all or are graded
      // te_exact. Any grade in between means that the language already converts one into the
      // other, and the declaration is refused.
      const tequaltype grade =
          classify_type_conversion(ld, pd->return_def, nothingn, conversion, operator_def, options);
      return grade == te_exact || grade == te_incompatible;
    }
    if (token == _OP_ENUMERATOR) {
      tdef* result = pd->return_def;
      if (result == nullptr ||
          !(is_class_or_object_def(result) || is_interface_like_def(result) ||
            is_record_def(result)))
        return false;
      auto* structure = static_cast<tabstractrecorddef*>(result);
      // Both members are looked up before returning, so a type lacking both gets both messages in
      // one go.
      bool valid = true;
      if (structure->find_enumerator_move_next() == nullptr) {
        emit_message_1arg(msg_sym_cannot_find_a_movenext_method_in, result->qualified_type_name());
        valid = false;
      }
      if (structure->find_enumerator_current() == nullptr) {
        emit_message_1arg(msg_sym_cannot_find_a_current_property_in, result->qualified_type_name());
        valid = false;
      }
      return valid;
    }
    const Ttok2nodeRec* entry = entry_of_token(token);
    if (entry == nullptr || !entry->op_overloading_supported.contains(op_unary)) return false;
    if (!unary_operator_overloadable(entry->nod, ld)) return false;
    // The return type must be the very definition of the operand type, since the pointers are
    // compared. An equal but separately defined type is refused.
    if (token == _OP_INC || token == _OP_DEC) return pd->return_def == ld;
    return true;
  }
  if (count == 2) {
    // A declaration has types but no operand nodes, so nothingn is passed for both node kinds and
    // the rows that depend on a literal nil cannot match.
    const Ttok2nodeRec* entry = entry_of_token(token);
    return entry != nullptr && entry->op_overloading_supported.contains(op_binary) &&
           binary_operator_overloadable(entry->nod, types[0], nothingn, types[1], nothingn);
  }
  return false;
}

// Answers whether the operator was dealt with. False leaves the node as it is. True normally means
// that node was replaced, by a call or, after a reported error, by an empty node. With
// ocf_check_only, true means only that an operator exists; the node is untouched and no error is
// reported.
bool find_unary_operator_overload(tnode*& node, const toverload_check_flags& flags) {
  tnode* operand = unary_operand(node);
  if (operand == nullptr || operand->resultdef == nullptr)
    report_internal_error(ie_operator_operand_without_type);
  tdef* ld = operand->resultdef;
  const int32_t inline_number =
      node->nodetype == inlinen ? static_cast<tinlinenode*>(node)->inlinenumber : in_none;
  // The flag ocf_check_non_overloadable skips this test, so the search then runs even for operand
  // types whose operator is built in.
  if (!flags.contains(ocf_check_non_overloadable) &&
      !unary_operator_overloadable(node->nodetype, ld))
    return false;
  const bool only_check = check_only(flags);

  ttoken token = NOTOKEN;
  switch (node->nodetype) {
    case unaryminusn: token = _MINUS; break;
    case unaryplusn: token = _PLUS; break;
    case notn: token = _OP_NOT; break;
    case inlinen:
      // Any other built-in routine leaves the token at NOTOKEN and ends in the branch below.
      if (inline_number == in_inc_x) token = _OP_INC;
      if (inline_number == in_dec_x) token = _OP_DEC;
      break;
    default: break;
  }
  if (token == NOTOKEN) {
    if (only_check) return false;
    emit_message_guarded(msg_parser_operator_is_not_overloaded_error_3082);
    replace_by_nothing(node);
    return true;
  }

  tnode* left = static_cast<tunarynode*>(node)->left;
  tnode* chain;
  // For a built-in call the whole argument chain is copied, not just the operand, so that for Inc
  // with a second argument both arguments take part in the choice and reach the operator routine.
  if (node->nodetype == inlinen && left->nodetype == callparan) {
    chain = left->copy_tree();
  } else {
    chain = tcallparanode_impl->create(ctor_node_create{}, operand->copy_tree(), nullptr);
    static_cast<tcallparanode*>(chain)->check_list_types();
  }

  tcallcandidates cc;
  call_candidates_create_operator(cc, token, static_cast<tcallparanode*>(chain));
  tprocdef* best = nullptr;
  int32_t count = 0;
  if (cc.candidate_count > 0) {
    call_candidates_rate(cc);
    count = call_candidates_choose_best(cc, best, false);
  }
  if (count == 0) {
    free_chain(chain);
    if (only_check) return false;
    emit_message_guarded_2args(msg_parser_operator_is_not_overloaded_error_3283,
                               ld->qualified_type_name(), token_text(token));
    replace_by_nothing(node);
    return true;
  }
  if (count > 1 && !only_check) {
    emit_message(msg_type_cant_determine_which_overloaded_function_to);
    call_candidates_list_hints(cc, false);
  }
  // The chain was only needed for rating. No call takes it over in this mode, so it is freed here.
  if (only_check) {
    free_chain(chain);
    return true;
  }
  node = operator_call(chain, best, node->fileposinfo);
  return true;
}

// Follows the same contract as find_unary_operator_overload, but its search may also exchange the
// operands, and it has a second search for inequality.
bool find_binary_operator_overload(tnode*& node, const toverload_check_flags& flags) {
  auto* binary = static_cast<tbinarynode*>(node);
  if (binary->left == nullptr || binary->right == nullptr || binary->left->resultdef == nullptr ||
      binary->right->resultdef == nullptr)
    report_internal_error(ie_operator_operand_without_type);
  if (!flags.contains(ocf_check_non_overloadable) &&
      !binary_operator_overloadable(node->nodetype, binary->left->resultdef,
                                    binary->left->nodetype, binary->right->resultdef,
                                    binary->right->nodetype))
    return false;
  const bool only_check = check_only(flags);

  ttoken token = NOTOKEN;
  for (const Ttok2nodeRec& entry : tok2nodes)
    if (entry.nod == node->nodetype && entry.op_overloading_supported.contains(op_binary)) {
      token = entry.tok;
      break;
    }
  if (token == NOTOKEN) {
    if (only_check) return false;
    emit_message_guarded(msg_parser_operator_is_not_overloaded_error_3082);
    replace_by_nothing(node);
    return true;
  }

  tnode* chain = nullptr;
  tprocdef* best = nullptr;
  ttoken found = token;
  // For _NE the search stays silent, because a failure is not final: the equality operator is
  // tried next, and that second search does the reporting.
  int32_t count =
      search_binary_operator(binary, token, token != _NE && !only_check, chain, best);
  // An inequality without its own operator is the negation of equality.
  if (count == 0 && token == _NE && !only_check) {
    found = _EQ;
    count = search_binary_operator(binary, _EQ, true, chain, best);
  }
  if (count == 0) {
    if (only_check) return false;
    replace_by_nothing(node);
    return true;
  }
  if (only_check) {
    free_chain(chain);
    return true;
  }
  tnode* call = operator_call(chain, best, node->fileposinfo);
  // The test of found keeps a real inequality operator from being negated. Only when a <> b was
  // answered by the equality operator does the call become not (a = b).
  if (node->nodetype == unequaln && found == _EQ) {
    call = tnotnode_impl->create(ctor_node_create{}, call);
    call->fileposinfo = node->fileposinfo;
  }
  node = call;
  return true;
}
