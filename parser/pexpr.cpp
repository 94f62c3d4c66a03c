// Expressions: the precedence climb over the four operator levels, the entry
// points that statements and declarations use, the lowering of the C-style
// compound assignments and the reading of a Delphi specialisation written
// with "<" inside an expression.

#include "parser/pexpr.h"

#include <array>
#include <memory>
#include <utility>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nset.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"

bool expression_value_needed = false;
bool parsing_call_arguments = false;
bool named_arguments_allowed = false;
bool named_argument_seen = false;
bool parsing_address_operand = false;
bool anonymous_inherited = false;
tdef* assignment_procvar_target = nullptr;
tdef* assignment_funcref_target = nullptr;

tnode_abort_guard::~tnode_abort_guard() {
  if (std::uncaught_exceptions() <= uncaught_) return;
  delete node_;
  node_ = nullptr;
}

namespace {

// The operator tokens of each level, one bit per token from NOTOKEN to
// _GENERICSPECIALTOKEN: 69 bits in 9 bytes per level.
constexpr int operator_set_tokens = _GENERICSPECIALTOKEN + 1;
constexpr int operator_set_bytes = (operator_set_tokens + 7) / 8;
using toperator_set = std::array<uint8_t, operator_set_bytes>;

constexpr toperator_set make_operator_set(std::initializer_list<ttoken> tokens) {
  toperator_set set{};
  for (ttoken token : tokens) set[token / 8] |= static_cast<uint8_t>(1u << (token % 8));
  return set;
}

constexpr std::array<toperator_set, 4> operator_sets = {
    make_operator_set({_EQ, _GT, _LT, _GTE, _LTE, _NE, _OP_IN, _OP_IS}),
    make_operator_set({_PLUS, _MINUS, _OP_OR, _OP_XOR, _PIPE}),
    make_operator_set({_STAR, _SLASH, _SYMDIF, _STARSTAR, _OP_AS, _OP_AND, _OP_DIV, _OP_MOD,
                       _OP_SHL, _OP_SHR, _CARET, _AMPERSAND}),
    make_operator_set({_STARSTAR}),
};

texprflags with_accept_equal(texprflags flags) {
  flags.include(ef_accept_equal);
  return flags;
}

texprflags only_accept_equal() { return texprflags{ef_accept_equal}; }

bool is_type_or_type_vmt(const tnode* node) {
  if (node == nullptr) return false;
  if (node->nodetype == typen) return true;
  return node->nodetype == loadvmtaddrn && static_cast<const tunarynode*>(node)->left != nullptr &&
         static_cast<const tunarynode*>(node)->left->nodetype == typen;
}

// The generic dummy symbol a node names, or nil: the symbol of a load, the
// routine symbol of a call, the type symbol of a type node (also under a
// class-reference load) and the symbol of an unresolved specialisation,
// each when it carries sp_generic_dummy.  In Delphi mode a load or type
// whose own symbol is none is looked up again by name among the
// placeholders, when the module knows a generic of that name.
tsym* generic_dummy_of_node(tnode* node) {
  if (node == nullptr) return nullptr;
  tsym* sym = nullptr;
  bool look_again = false;
  switch (node->nodetype) {
    case loadn:
      sym = static_cast<tloadnode*>(node)->symbol;
      look_again = true;
      break;
    case calln: sym = static_cast<tcallnode*>(node)->called_procsym; break;
    case typen:
      sym = static_cast<ttypenode*>(node)->type_sym;
      look_again = true;
      break;
    case loadvmtaddrn: {
      tnode* operand = static_cast<tunarynode*>(node)->left;
      if (operand != nullptr && operand->nodetype == typen)
        sym = static_cast<ttypenode*>(operand)->type_sym;
      look_again = true;
      break;
    }
    default:
      if (auto* specialize = dynamic_cast<tspecializenode*>(node)) sym = specialize->generic_sym;
      break;
  }
  if (sym == nullptr) return nullptr;
  if (sym->sym_options.contains(sp_generic_dummy)) return sym;
  if (!look_again || !active_settings.mode_switch_set.contains(m_delphi) ||
      !has_generic_dummy_key(sym->name()))
    return nullptr;
  return generic_placeholder_on_stack(sym->name());
}

tdef* type_of_type_operand(tnode* node) {
  if (node->nodetype == typen) return node->resultdef;
  return static_cast<tunarynode*>(node)->left->resultdef;
}

tsym* type_symbol_of_type_operand(tnode* node) {
  if (node->nodetype == typen) return static_cast<ttypenode*>(node)->type_sym;
  return static_cast<ttypenode*>(static_cast<tunarynode*>(node)->left)->type_sym;
}

// The generic definition behind a dummy symbol: a type symbol's type, a
// routine symbol's first routine; another symbol is the given internal
// error.
tdef* generic_definition_of(tsym* sym, int32_t internal_error) {
  if (sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
  if (sym->kind == procsym) {
    auto* routine = static_cast<tprocsym*>(sym);
    return routine->overloads.count() > 0 ? routine->overloads.item_at(0) : nullptr;
  }
  report_internal_error(internal_error);
  return nullptr;
}

// The type named like the symbol of a type argument that was read as a
// value, or nil: a parameter, variable, field or routine that hides a type
// of the same name (a method's parameter named like the type parameter of
// its class).  A type argument names a type, which such symbols never hide.
tnode* type_hidden_by_argument(const tnode* node) {
  const tsym* sym = nullptr;
  switch (node->nodetype) {
    case loadn: sym = static_cast<const tloadnode*>(node)->symbol; break;
    case subscriptn: sym = static_cast<const tsubscriptnode*>(node)->field; break;
    case calln:
      if (static_cast<const tcallnode*>(node)->left == nullptr)
        sym = static_cast<const tcallnode*>(node)->called_procsym;
      break;
    default: break;
  }
  if (sym == nullptr || sym->kind == typesym) return nullptr;
  tsym* type_sym = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_type_symbol(sym->name(), type_sym, table) || type_sym == nullptr ||
      type_sym->kind != typesym || static_cast<ttypesym*>(type_sym)->type_def == nullptr)
    return nullptr;
  auto* type = static_cast<ttypenode*>(
      ttypenode_impl->create(ctor_node_create{}, static_cast<ttypesym*>(type_sym)->type_def));
  type->type_sym = type_sym;
  type->fileposinfo = node->fileposinfo;
  tnode* result = type;
  run_type_check(result);
  return result;
}

// The comparison with "<" once its right operand is read: a Delphi
// specialisation when the left operand names a generic and the right one a
// type, otherwise the comparison node.
tnode* build_less_than(tnode* left, tnode* right, const tfileposinfo& position) {
  tsym* dummy = nullptr;
  if (active_settings.mode_switch_set.contains(m_delphi)) {
    const ttoken token = active_scanner()->token;
    if (token == _GT || token == _COMMA || token == _RSHARPBRACKET) dummy = generic_dummy_of_node(left);
  }
  if (dummy != nullptr && !is_type_or_type_vmt(right)) {
    if (tnode* type = type_hidden_by_argument(right)) {
      delete right;
      right = type;
    }
  }
  if (dummy != nullptr && is_type_or_type_vmt(right)) {
    tdef* generic = nullptr;
    if (auto* specialize = dynamic_cast<tspecializenode*>(left)) {
      tsym* sym = specialize->generic_sym;
      if (sym->kind == procsym && sym->sym_options.contains(sp_generic_dummy) &&
          static_cast<tprocsym*>(sym)->overloads.count() == 0)
        generic = nullptr;
      else
        generic = generic_definition_of(sym, ie_type_operand_generic_missing);
    }
    if (tsym* type_sym = type_symbol_of_type_operand(right))
      report_symbol_hints(type_sym, type_sym->sym_options, type_sym->deprecation_message.get(),
                          left->fileposinfo);
    // Both operands are freed here, also when the specialisation ends the
    // compile.
    const std::unique_ptr<tnode> held_left(left);
    const std::unique_ptr<tnode> held_right(right);
    return build_specialization_in_expression(generic, left, position, type_of_type_operand(right),
                                              dummy, right);
  }
  if (auto* specialize = dynamic_cast<tspecializenode*>(left)) {
    // The name was no specialisation after all: the module's generic dummy
    // list finds the real symbol of that name (a plain routine beside a
    // generic one, a variable named like a generic type).
    tsym* real = first_generic_dummy(specialize->generic_sym->name());
    // A routine placeholder with no plain routine behind it names nothing.
    if (real != nullptr && real->kind == procsym &&
        static_cast<tprocsym*>(real)->overloads.count() == 0)
      real = nullptr;
    tnode* factor = nullptr;
    if (real != nullptr) {
      report_symbol_hints(real, real->sym_options, real->deprecation_message.get(),
                          left->fileposinfo);
      bool again = false;
      tspecializationcontext* spez_context = nullptr;
      factor = build_symbol_factor(real, real->owner, again, specialize->want_address, false,
                                   texprflags{}, spez_context);
      delete spez_context;
      if (again) report_internal_error(ie_specialization_parsed_twice);
    } else {
      complain_unknown_identifier_at(specialize->generic_sym->display_name(), left->fileposinfo);
      factor = error_node();
    }
    delete left;
    left = factor;
  }
  if (left->resultdef == nullptr) run_type_check(left);
  if (left->nodetype == typen && left->resultdef == undefined_def) {
    tsym* type_sym = static_cast<ttypenode*>(left)->type_sym;
    if (type_sym != nullptr && !type_sym->sym_options.contains(sp_generic_para)) {
      complain_unknown_identifier_at(type_sym->display_name(), left->fileposinfo);
      delete left;
      left = error_node();
    }
  }
  for (tnode* operand : {left, right}) {
    if (!is_type_or_type_vmt(operand)) continue;
    tdef* def = type_of_type_operand(operand);
    if (def == nullptr) continue;
    switch (def->kind) {
      case arraydef:
      case recorddef:
      case objectdef:
      case procvardef:
        if (tsym* type_sym = type_symbol_of_type_operand(operand))
          report_symbol_hints(type_sym, type_sym->sym_options,
                              type_sym->deprecation_message.get(), current_source_position);
        break;
      default: break;
    }
  }
  return taddnode_impl->create(ctor_node_create{}, ltn, left, right);
}

// Set while the right operand of "<" after a generic's name is read: that
// operand may be the first type argument of a specialisation.
bool reading_first_type_argument = false;

tnode* resolve_nested_type_argument(tnode* node);

// Reads the type arguments after `generic` and the "<" that is the current
// token, and specialises it.  When no specialisation comes of it, the
// comparison is not what was written: an illegal expression.
tnode* read_specialisation_after_less_than(tnode* generic) {
  tscannerfile& scanner = *active_scanner();
  const tfileposinfo position = current_token_position;
  std::unique_ptr<tnode> held(generic);
  scanner.read_next_token(true);
  tnode* argument = resolve_nested_type_argument(parse_factor(false, texprflags{}));
  tnode* result = build_less_than(held.release(), argument, position);
  if (result->nodetype == ltn) {
    emit_message_at(position, msg_parser_illegal_expression);
    delete result;
    result = error_node();
  }
  result->fileposinfo = position;
  return result;
}

// A first type argument that is itself a specialisation: a generic's name
// followed by "<".  Its arguments are read as in a type, so that each ">"
// closes one list (also where ">>" is written).
tnode* resolve_nested_type_argument(tnode* node) {
  tscannerfile& scanner = *active_scanner();
  if (dynamic_cast<tspecializenode*>(node) == nullptr ||
      (scanner.token != _LT && scanner.token != _LSHARPBRACKET))
    return node;
  tsaved<tblock_type> saved_block(current_block_type);
  current_block_type = bt_type;
  return read_specialisation_after_less_than(node);
}

// In Delphi mode, a generic's name (made a specialise node by the factor
// reader) followed by "<": its type arguments follow.
bool starts_specialisation(tnode* node) {
  const ttoken token = active_scanner()->token;
  return active_settings.mode_switch_set.contains(m_delphi) &&
         (token == _LT || token == _LSHARPBRACKET) &&
         dynamic_cast<tspecializenode*>(node) != nullptr;
}

// "as" and "is": in Delphi mode a right operand naming a generic followed
// by "<" is the specialisation first.
tnode* build_as_is(ttoken token, tnode* left, tnode* right, const tfileposinfo& position) {
  const ttoken next = active_scanner()->token;
  if (active_settings.mode_switch_set.contains(m_delphi) &&
      (next == _LT || next == _LSHARPBRACKET)) {
    if (tsym* dummy = generic_dummy_of_node(right)) {
      tdef* generic = generic_definition_of(dummy, ie_generic_dummy_definition_missing);
      std::unique_ptr<tnode> held_left(left);
      const std::unique_ptr<tnode> held_right(right);
      right = build_specialization_in_expression(generic, right, position, nullptr, dummy, nullptr);
      left = held_left.release();
    }
  }
  if (token == _OP_AS) return tasnode_impl->create(ctor_node_create{}, left, right);
  if (token == _OP_IS) return tisnode_impl->create(ctor_node_create{}, left, right);
  report_internal_error(ie_type_operator_token);
  return error_node();
}

// The node of a binary operator.  "^" is an operator token without a node:
// error 3203 and an error node in its place (the operands are dropped).
tnode* build_binary_node(ttoken token, tnode* left, tnode* right, const tfileposinfo& position) {
  auto add = [&](tnodetype kind) {
    return taddnode_impl->create(ctor_node_create{}, kind, left, right);
  };
  auto short_bool = [&](tnodetype kind) {
    auto* node = static_cast<taddnode*>(add(kind));
    node->addnodeflags.include(anf_short_bool);
    return node;
  };
  switch (token) {
    case _PLUS: return add(addn);
    case _MINUS: return add(subn);
    case _STAR: return add(muln);
    case _SLASH: return add(slashn);
    case _SYMDIF: return add(symdifn);
    case _STARSTAR: return add(starstarn);
    case _EQ: return add(equaln);
    case _NE: return add(unequaln);
    case _LT: return build_less_than(left, right, position);
    case _GT: return add(gtn);
    case _LTE: return add(lten);
    case _GTE: return add(gten);
    case _OP_OR: return add(orn);
    case _OP_XOR: return add(xorn);
    case _OP_AND: return add(andn);
    case _PIPE: return short_bool(orn);
    case _AMPERSAND: return short_bool(andn);
    case _OP_DIV: return tmoddivnode_impl->create(ctor_node_create{}, divn, left, right);
    case _OP_MOD: {
      auto* node =
          static_cast<tmoddivnode*>(tmoddivnode_impl->create(ctor_node_create{}, modn, left, right));
      if (active_settings.mode_switch_set.contains(m_isolike_mod))
        node->moddiv_flags.include(mdnf_isomod);
      return node;
    }
    case _OP_SHL: return tshlshrnode_impl->create(ctor_node_create{}, shln, left, right);
    case _OP_SHR: return tshlshrnode_impl->create(ctor_node_create{}, shrn, left, right);
    case _OP_IN: return tinnode_impl->create(ctor_node_create{}, left, right);
    case _OP_AS:
    case _OP_IS: return build_as_is(token, left, right, position);
    default:
      emit_message_at(position, msg_parser_illegal_expression);
      delete left;
      delete right;
      return error_node();
  }
}

// The first node below the type conversions of the right side.
tnode** skip_type_conversions(tnode*& slot) {
  tnode** current = &slot;
  while (*current != nullptr && (*current)->nodetype == typeconvn)
    current = &static_cast<tunarynode*>(*current)->left;
  return current;
}

bool procvar_modes() {
  return active_settings.mode_switch_set.contains(m_tp_procvar) ||
         active_settings.mode_switch_set.contains(m_mac_procvar);
}

}  // namespace

void convert_call_to_procvar_load(tnode*& value, tdef* target) {
  if (!procvar_modes()) return;
  if (target == nullptr) report_internal_error(ie_procvar_load_without_target);
  tnode** slot = skip_type_conversions(value);
  if (*slot == nullptr || (*slot)->nodetype != calln) return;
  auto* call = static_cast<tcallnode*>(*slot);
  if (call->left != nullptr || call->called_procsym == nullptr) return;
  tprocdef* found =
      call->called_procsym->best_overload_for_procvar(static_cast<tprocvardef*>(target));
  if (found == nullptr) return;
  auto* load = static_cast<tloadnode*>(tloadnode_impl->create(
      ctor_node_create_procedure_load{}, call->called_procsym, found, call->procsym_table));
  if (static_cast<tabstractprocdef*>(target)->proc_options.contains(po_methodpointer))
    load->set_base_expression(routine_value_base(call->methodpointer, found));
  *slot = load;
  delete call;
}

void convert_call_to_funcref_load(tnode*& value, tdef* target) {
  if (!procvar_modes()) return;
  if (target == nullptr) report_internal_error(ie_funcref_load_without_target);
  if (!def_is_invokable_interface(target)) report_internal_error(ie_funcref_load_target_kind);
  tnode** slot = skip_type_conversions(value);
  if (*slot == nullptr || (*slot)->nodetype != calln) return;
  auto* call = static_cast<tcallnode*>(*slot);
  if (call->left != nullptr || call->called_procsym == nullptr) return;
  tprocdef* found =
      call->called_procsym->best_overload_for_funcref(static_cast<tobjectdef*>(target));
  if (found == nullptr) return;
  *slot = tloadnode_impl->create(ctor_node_create_procedure_load{}, call->called_procsym, found,
                                 call->procsym_table);
  delete call;
}

namespace {

// The right side of ":=", "+=" and the like, and of "..".
tnode* parse_right_side() {
  return parse_expression_level(opcompare, only_accept_equal(), nullptr);
}

// The characters of a wide string constant in the source code page.  The
// byte-mapped code pages go through their map; UTF-8 source text has no
// map, so its code units are encoded here (a lone surrogate becomes "?").
std::string wide_constant_as_source_bytes(const tcompilerwidestring* wide) {
  if (wide == nullptr) return {};
  const uint16_t code_page = active_settings.source_text_code_page;
  if (code_page != 65001) return widestring_to_string(wide, code_page);
  std::string text;
  const int64_t length = widestring_length(wide);
  for (int64_t i = 0; i < length; ++i) {
    uint32_t code = widestring_char_at(wide, i);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
      const uint32_t low = widestring_char_at(wide, i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) {
      text += '?';
    } else if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

}  // namespace

bool token_is_operator_of_level(ttoken token, toperator_precedence level) {
  if (token >= operator_set_tokens) return false;
  return (operator_sets[level][token / 8] & (1u << (token % 8))) != 0;
}

tnode* parse_expression_level(toperator_precedence level, texprflags flags, tnode* first_factor) {
  tscannerfile& scanner = *active_scanner();
  tnesting_chain chain = first_factor != nullptr
                             ? tnesting_chain(tnesting_chain::continued{}, parse_nesting_depth)
                             : tnesting_chain();
  tnode* left = nullptr;
  if (level == oppower) {
    // Only the first factor of the operand may be a type argument, and
    // not an expression nested inside that factor.
    const bool type_argument = std::exchange(reading_first_type_argument, false);
    left = first_factor != nullptr ? first_factor : parse_factor(false, flags);
    if (type_argument) left = resolve_nested_type_argument(left);
  } else {
    left = parse_expression_level(static_cast<toperator_precedence>(level + 1),
                                  with_accept_equal(flags), first_factor);
  }
  while (token_is_operator_of_level(scanner.token, level)) {
    if (scanner.token == _EQ && !flags.contains(ef_accept_equal)) break;
    const ttoken token = scanner.token;
    const tfileposinfo position = current_token_position;
    // The left operand is freed when reading the right one aborts.
    std::unique_ptr<tnode> held_left(left);
    // After a generic's name "<" may open its type arguments; the first of
    // them may be a specialisation itself.
    tsaved<bool> saved_type_argument(reading_first_type_argument);
    reading_first_type_argument = token == _LT &&
                                  active_settings.mode_switch_set.contains(m_delphi) &&
                                  generic_dummy_of_node(left) != nullptr;
    scanner.read_next_token(true);
    chain.start_operand();
    texprflags right_flags = with_accept_equal(flags);
    if (level == opmultiply) right_flags.include(ef_factor_operand);
    tnode* right = level == oppower
                       ? parse_factor(false, texprflags{})
                       : parse_expression_level(static_cast<toperator_precedence>(level + 1),
                                                right_flags, nullptr);
    // A right operand that starts with a specialisation: the generic's name
    // stopped the operand at the "<" of its type arguments.  The
    // specialisation, with what follows it, is the operand's first factor.
    if (token != _OP_AS && token != _OP_IS && starts_specialisation(right)) {
      right = read_specialisation_after_less_than(right);
      if (level != oppower)
        right = parse_expression_level(static_cast<toperator_precedence>(level + 1),
                                       with_accept_equal(flags), right);
    }
    // The operand is freed with the chain when the chain is too deep.
    std::unique_ptr<tnode> held_right(right);
    chain.join();
    left = build_binary_node(token, held_left.release(), held_right.release(), position);
    left->fileposinfo = position;
    // A "<" that opened the type arguments of a specialisation made the
    // leftmost factor, not a comparison: the operators of the levels above
    // this one that follow it still belong to the operand.
    if (token == _LT && level != oppower && left->nodetype != ltn)
      left = parse_expression_level(static_cast<toperator_precedence>(level + 1),
                                    with_accept_equal(flags), left);
  }
  // A Delphi specialisation whose "<" the scanner delivered as the opening
  // of a type-argument list; it is the leftmost factor of what follows.
  if (level == opcompare && scanner.token == _LSHARPBRACKET &&
      active_settings.mode_switch_set.contains(m_delphi)) {
    left = read_specialisation_after_less_than(left);
    if (left->nodetype != errorn) left = parse_expression_level(opcompare, flags, left);
  }
  return left;
}

tnode* parse_checked_expression(texprflags flags) {
  tsaved<bool> saved(expression_value_needed);
  expression_value_needed = true;
  tnode* node = parse_expression_level(opcompare, flags, nullptr);
  const tnode_abort_guard abort_guard(node);
  // Type-checks the tree when it has no result type yet; either way
  // error_already_shown then tells whether this tree holds an error, not
  // an earlier one.
  run_type_check_checked(node);
  return node;
}

tnode* parse_expression_with_assignment(bool type_check) {
  tscannerfile& scanner = *active_scanner();
  tsaved<bool> saved(expression_value_needed);
  tnode* left = parse_expression_level(opcompare, only_accept_equal(), nullptr);
  {
    const tnode_abort_guard abort_guard(left);
    if (type_check && left->resultdef == nullptr) run_type_check(left);
  }
  const tfileposinfo position = current_token_position;
  const ttoken token = scanner.token;
  if (token == _ASSIGNMENT || token == _PLUSASN || token == _MINUSASN || token == _STARASN ||
      token == _SLASHASN)
    expression_value_needed = true;

  tnode* result = left;
  // The left side is freed when reading the right side aborts.
  std::unique_ptr<tnode> held_left(left);
  bool built = true;
  auto compound = [&](tnodetype kind) {
    if (!active_settings.module_switch_set.contains(cs_support_c_operators))
      emit_message(msg_parser_c_styled_assignment_operators_are_turned);
    scanner.read_next_token(true);
    tnode* right = parse_right_side();
    return build_compound_assignment(kind, held_left.release(), right);
  };
  switch (token) {
    case _POINTPOINT: {
      scanner.read_next_token(true);
      tnode* right = parse_right_side();
      result = trangenode_impl->create(ctor_node_create{}, held_left.release(), right);
      break;
    }
    case _ASSIGNMENT: {
      scanner.read_next_token(true);
      const tassignment_target_reset target_reset;
      tdef* target = left->resultdef;
      if (target != nullptr && target->kind == procvardef)
        assignment_procvar_target = target;
      else if (target != nullptr && def_is_invokable_interface(target))
        assignment_funcref_target = target;
      tnode* right = parse_right_side();
      if (assignment_procvar_target != nullptr)
        convert_call_to_procvar_load(right, assignment_procvar_target);
      else if (assignment_funcref_target != nullptr)
        convert_call_to_funcref_load(right, assignment_funcref_target);
      result = tassignmentnode_impl->create(ctor_node_create{}, held_left.release(), right);
      break;
    }
    case _PLUSASN: result = compound(addn); break;
    case _MINUSASN: result = compound(subn); break;
    case _STARASN: result = compound(muln); break;
    case _SLASHASN: result = compound(slashn); break;
    default: built = false; break;
  }
  held_left.release();
  const bool generic_para = result->flags.contains(nf_generic_para);
  if (type_check && result->resultdef == nullptr) run_type_check(result);
  if (generic_para) result->flags.include(nf_generic_para);
  if (built) result->fileposinfo = position;
  return result;
}

tnode* build_compound_assignment(tnodetype kind, tnode* left, tnode* right) {
  if (left->flags.contains(nf_isproperty)) emit_message(msg_type_variable_identifier_expected);
  if (!has_possible_side_effects(left, tmhs_flags{})) {
    return tassignmentnode_impl->create(
        ctor_node_create{}, left,
        taddnode_impl->create(ctor_node_create{}, kind, left->copy_tree(), right));
  }
  // The target is evaluated once: its address goes into a pointer temp,
  // through which it is both read and written.
  run_type_check(left);
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  tdef* pointer = tpointerdef::get_shared(left->resultdef);
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create{}, pointer, static_cast<int32_t>(pointer->byte_size()), tt_persistent,
      false));
  append_statement(last, temp);
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp),
                             taddrnode_impl->create(ctor_node_create_internal{}, left)));
  auto deref_temp = [&]() {
    return tderefnode_impl->create(ctor_node_create{},
                                   ttemprefnode_impl->create(ctor_node_create{}, temp));
  };
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, deref_temp(),
                             taddnode_impl->create(ctor_node_create{}, kind, deref_temp(), right)));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, temp));
  return block;
}

Tconstexprint parse_integer_constant() {
  tnode* node = parse_checked_expression(only_accept_equal());
  Tconstexprint result = constexpr_from_int64(0);
  if (error_already_shown) {
    // The expression has reported its error already.
  } else if (node->nodetype == ordconstn && def_is_integer(node->resultdef)) {
    result = static_cast<tordconstnode*>(node)->value;
  } else {
    emit_message(msg_parser_illegal_expression);
  }
  delete node;
  return result;
}

std::string parse_string_constant() {
  std::string text = parse_file_name_constant();
  if (text.size() > 255) text.resize(255);
  return text;
}

std::string parse_file_name_constant() {
  std::string text;
  tnode* node = parse_checked_expression(only_accept_equal());
  if (node->nodetype == stringconstn) {
    auto* constant = static_cast<tstringconstnode*>(node);
    if (constant->kind == cst_widestring || constant->kind == cst_unicodestring)
      text = wide_constant_as_source_bytes(constant->wide_value);
    else
      text = constant->value_as_string();
  } else if (node->nodetype == ordconstn && def_is_any_char(node->resultdef)) {
    const uint64_t code = static_cast<tordconstnode*>(node)->value.value;
    text.assign(1, def_is_widechar(node->resultdef)
                       ? static_cast<char>(widechar_to_ansichar(static_cast<tcompilerwidechar>(code)))
                       : static_cast<char>(code));
  } else {
    emit_message(msg_parser_illegal_expression);
  }
  delete node;
  return text;
}
