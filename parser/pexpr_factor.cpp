// Factors: literals, identifiers, parenthesised expressions, set
// constructors, addresses, unary operators, nil, file and string as type
// conversions, and the Mac Pascal return.  Identifiers are resolved here and
// handed to build_symbol_factor (pexpr_symbol.cpp).

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "base/widestr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/compinnr.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/psub.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

void expect_token_after(tnode* node, ttoken closing) {
  std::unique_ptr<tnode> held(node);
  expect_token(closing);
  held.release();
}

namespace {

constexpr int32_t ie_power_of_unknown_literal = 20021029;
constexpr int32_t ie_attribute_suffix_without_type_only = 2019063001;
constexpr int32_t ie_specialization_context_left_over = 2015061207;
constexpr int32_t ie_specialization_of_unknown_kind = 2015061204;

bool next_is_one_of(ttoken a, ttoken b = NOTOKEN, ttoken c = NOTOKEN) {
  const ttoken t = token();
  return t == a || (b != NOTOKEN && t == b) || (c != NOTOKEN && t == c);
}

void read_string_type(tdef*& def, bool allow_length, bool report_alias);

// The text as a signed 64-bit value.
bool text_to_int64(const std::string& text, int64_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!parse_integer_text(text, negative, magnitude)) return false;
  constexpr uint64_t max_positive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > max_positive + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > max_positive) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

// The text as an unsigned 64-bit value (no minus sign).
bool text_to_qword(const std::string& text, uint64_t& value) {
  bool negative = false;
  if (!parse_integer_text(text, negative, value)) return false;
  return !negative || value == 0;
}

// The currency value of a decimal real text (as parse_real_text accepts it):
// the number times 10000 from its decimal digits, exactly, rounded to the
// nearest whole with halves to even (as a Double is rounded when it
// becomes a currency).  The magnitude stops at 2^63, which the unary minus
// of the lowest currency value negates back into range.
int64_t decimal_text_to_currency(const std::string& text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  std::string digits;
  int64_t shift = 4;  // the power of ten that the digits are scaled by
  bool fraction = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      fraction = true;
    } else {
      if (!(digits.empty() && text[i] == '0')) digits += text[i];
      if (fraction) --shift;
    }
  }
  if (i < text.size()) {
    const int64_t exponent_limit = 100000;
    int64_t exponent = 0;
    bool exponent_negative = false;
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) exponent_negative = text[i++] == '-';
    for (; i < text.size(); ++i)
      if (exponent < exponent_limit) exponent = exponent * 10 + (text[i] - '0');
    shift += exponent_negative ? -exponent : exponent;
  }
  const uint64_t limit = uint64_t{1} << 63;
  const auto whole_digits = static_cast<int64_t>(digits.size()) + shift;
  uint64_t magnitude = 0;
  bool saturated = false;
  auto append = [&](int digit) {
    if (saturated) return;
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / 10) {
      saturated = true;
      magnitude = limit;
    } else {
      magnitude = magnitude * 10 + static_cast<uint64_t>(digit);
    }
  };
  for (int64_t k = 0; k < whole_digits && !saturated; ++k)
    append(k < static_cast<int64_t>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0);
  if (!saturated && whole_digits >= 0 && whole_digits < static_cast<int64_t>(digits.size())) {
    // The dropped digits: above one half rounds up, exactly one half to
    // the even neighbour.
    const auto first = static_cast<std::size_t>(whole_digits);
    const bool rest_zero = digits.find_first_not_of('0', first + 1) == std::string::npos;
    const char dropped = digits[first];
    if (dropped > '5' || (dropped == '5' && (!rest_zero || (magnitude & 1) != 0))) {
      if (magnitude < limit) ++magnitude;
    }
  }
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

// Reads the token after a node just built; the node is freed when that
// read aborts (a directive there can be fatal).
void read_token_after(tnode* node) {
  std::unique_ptr<tnode> held(node);
  scanner().read_next_token(true);
  held.release();
}

// An integer literal (its text possibly with a leading "-" put there by
// the unary minus): int64, else qword, else a real of the widest real type,
// else error 3204 and the constant 1.
tnode* build_integer_literal(const std::string& text) {
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  double double_value = 0;
  tnode* node;
  if (text_to_int64(text, signed_value) || text_to_qword(text, unsigned_value)) {
    const Tconstexprint value = text_to_int64(text, signed_value)
                                    ? constexpr_from_int64(signed_value)
                                    : constexpr_from_qword(unsigned_value);
    tdef* type = nullptr;
    int_type_for_value(value, type);
    auto* constant = tordconstnode_impl->create(ctor_node_create{}, value, type, true);
    constant->range_check = false;
    node = constant;
  } else if (parse_real_text(text, double_value)) {
    node = trealconstnode_impl->create(ctor_node_create{}, double_value, s64real_def);
  } else {
    emit_message(msg_parser_invalid_integer_expression);
    node = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1),
                                      native_sint_def, true);
  }
  read_token_after(node);
  return node;
}

// The label named by the digits at the current token, read as the
// operand of "@" (the token consumed); nil, with nothing read, when no
// label of that name is in scope, so that the digits are a number.
tnode* numeric_label_address() {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (!lookup_symbol(label_name_from_digits(scanner().pattern), sym, table) ||
      sym->kind != labelsym)
    return nullptr;
  scanner().read_next_token(true);
  bool again = false;
  tspecializationcontext* no_specialization = nullptr;
  return build_symbol_factor(sym, table, again, true, false, texprflags{}, no_specialization);
}

// Unary minus (after "-" was consumed).  With the ISO-like unary minus
// the sign at the start of a simple expression takes the whole term (-a * b
// is minus the product); after a multiplying operator (`factor_operand`) it
// takes the next factor only, so that 100 div -5 * 2 is (100 div -5) * 2.
tnode* parse_unary_minus(bool factor_operand) {
  if (token() == _INTCONST && !mode_on(m_isolike_unary_minus)) {
    // The sign goes into the literal, so that the most negative 64-bit
    // value can be written.
    scanner().pattern.insert(scanner().pattern.begin(), '-');
    tnode* operand = parse_expression_level(oppower, texprflags{}, nullptr);
    if (operand == nullptr || operand->nodetype != starstarn) return operand;
    // -a ** b is the negated power: the sign leaves the literal again.
    tnode* base = static_cast<tbinarynode*>(operand)->left;
    if (base != nullptr && base->nodetype == ordconstn) {
      auto* constant = static_cast<tordconstnode*>(base);
      constant->value = constexpr_neg(constant->value);
    } else if (base != nullptr && base->nodetype == realconstn) {
      auto* constant = static_cast<trealconstnode*>(base);
      constant->value = -constant->value;
      constant->value_currency = -constant->value_currency;
    } else {
      report_internal_error(ie_power_of_unknown_literal);
    }
    return tunaryminusnode_impl->create(ctor_node_create{}, operand);
  }
  const toperator_precedence level =
      mode_on(m_isolike_unary_minus) && !factor_operand ? opmultiply : oppower;
  return tunaryminusnode_impl->create(ctor_node_create{},
                                      parse_expression_level(level, texprflags{}, nullptr));
}

// A load of a routine symbol (the "^" after it belongs to the caller in
// TP procvar mode).
bool is_routine_load(const tnode* node) {
  return node != nullptr && node->nodetype == loadn &&
         static_cast<const tloadnode*>(node)->symbol != nullptr &&
         static_cast<const tloadnode*>(node)->symbol->kind == procsym;
}

// "@" operand [postfix].
tnode* parse_address_factor() {
  const tfileposinfo position = current_token_position;
  expect_token(_KLAMMERAFFE);
  const bool saved_address_operand = parsing_address_operand;
  parsing_address_operand = true;
  bool again = true;
  tnode* operand;
  if (accept_token(_LKLAMMER)) {
    operand = parse_factor(true, texprflags{});
    if (token() != _RKLAMMER)
      operand = parse_expression_level(opcompare, texprflags{ef_accept_equal}, operand);
    expect_token_after(operand, _RKLAMMER);
  } else {
    operand = parse_factor(true, texprflags{});
  }
  if (next_is_one_of(_CARET, _LECKKLAMMER, _POINT) &&
      !(mode_on(m_tp_procvar) && token() == _CARET && is_routine_load(operand)))
    parse_postfix_operators(operand, again, false);
  parsing_address_operand = saved_address_operand;
  auto* address = taddrnode_impl->create(ctor_node_create{}, operand);
  address->fileposinfo = position;
  if (active_settings.local_switch_set.contains(cs_typed_addresses))
    address->addrnodeflags.include(anf_typedaddr);
  if (assignment_procvar_target != nullptr && operand != nullptr && operand->nodetype == loadn)
    address->procvar_def = assignment_procvar_target;
  tnode* result = address;
  if (next_is_one_of(_CARET, _LECKKLAMMER, _POINT))
    parse_postfix_operators(result, again, false);
  return result;
}

// Mac Pascal `return [value]`.
tnode* parse_return_factor() {
  expect_token(_RETURN);
  tnode* value = nullptr;
  if (!next_is_one_of(_SEMICOLON, _END, _ELSE)) {
    value = parse_checked_expression(texprflags{ef_accept_equal});
    const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
    if (routine == nullptr || routine->proc_type == potype_constructor ||
        routine->proc_type == potype_destructor || routine->return_def == nullptr ||
        def_is_void(routine->return_def)) {
      emit_message(msg_parser_procedures_cannot_return_a_value);
      delete value;
      value = nullptr;
    }
  }
  return texitnode_impl->create(ctor_node_create{}, value);
}

// `function` or `procedure` in an expression.
tnode* parse_anonymous_routine_factor(bool get_address) {
  if (current_block_type != bt_body || !mode_on(m_anonymous_functions)) {
    emit_message(msg_parser_illegal_expression);
    scanner().read_next_token(true);
    return error_node();
  }
  const tfileposinfo position = current_source_position;
  tprocdef* routine = nullptr;
  {
    // The body's statements are read outside the expression the routine
    // stands in: an assignment in it is no named argument of a call around.
    tsaved<tdef*> procvar_target(assignment_procvar_target, nullptr);
    tsaved<tdef*> funcref_target(assignment_funcref_target, nullptr);
    tsaved<bool> value_needed(expression_value_needed, false);
    tsaved<bool> in_arguments(parsing_call_arguments, false);
    tsaved<bool> named_allowed(named_arguments_allowed, false);
    tsaved<bool> named_seen(named_argument_seen, false);
    tsaved<bool> address_operand(parsing_address_operand, false);
    routine = parse_routine_declaration(prd_anonymous, nullptr);
  }
  if (routine == nullptr || routine->proc_sym == nullptr) return error_node();
  bool again = false;
  tnode* base = nullptr;
  tnode* node = build_routine_call(static_cast<tprocsym*>(routine->proc_sym), routine->owner,
                                   nullptr, !next_is_one_of(_CARET, _LECKKLAMMER, _POINT), again,
                                   base, tcallnodeflags{}, nullptr);
  if (node->nodetype != errorn && get_address) {
    delete node;
    emit_message_at(position, msg_parser_illegal_expression);
    return error_node();
  }
  return node;
}

// `file` [ "(" expression ")" ].
tnode* parse_file_factor(bool& again) {
  expect_token(_FILE);
  if (!accept_token(_LKLAMMER)) return ttypenode_impl->create(ctor_node_create{}, file_def);
  tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
  expect_token_after(value, _RKLAMMER);
  tnode* node = ttypeconvnode_impl->create(ctor_node_create_explicit{}, value, file_def);
  parse_postfix_operators(node, again, false);
  return node;
}

// `string` [ "[" length "]" ] [ "(" expression ")" ].
tnode* parse_string_factor(bool& again) {
  if (active_settings.module_switch_set.contains(cs_compilesystem))
    emit_message(msg_parser_using_string_alias_is_not_allowed);
  tdef* def = nullptr;
  read_string_type(def, true, false);
  if (accept_token(_LKLAMMER)) {
    tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
    expect_token_after(value, _RKLAMMER);
    tnode* node = ttypeconvnode_impl->create(ctor_node_create_explicit{}, value, def);
    parse_postfix_operators(node, again, false);
    return node;
  }
  tnode* node = ttypenode_impl->create(ctor_node_create{}, def);
  if (token() == _POINT) parse_postfix_operators(node, again, false);
  return node;
}

// The name a node stands for when "<" may start a specialisation: the
// loaded symbol, the called routine, the type's symbol, or the type under a
// class-reference load.
const tsym* generic_name_symbol(const tnode* node) {
  switch (node->nodetype) {
    case loadn: return static_cast<const tloadnode*>(node)->symbol;
    case calln: return static_cast<const tcallnode*>(node)->called_procsym;
    case typen: return static_cast<const ttypenode*>(node)->type_sym;
    case loadvmtaddrn: {
      const tnode* operand = static_cast<const tunarynode*>(node)->left;
      if (operand != nullptr && operand->nodetype == typen)
        return static_cast<const ttypenode*>(operand)->type_sym;
      return nullptr;
    }
    default: return nullptr;
  }
}

// The symbol a generic name with type arguments stands for: its routine
// symbol (the context kept for the call), or the error symbol.
tsym* specialized_symbol(tsym* sym, TSymtable*& table, bool unit_qualified,
                         tspecializationcontext*& spez_context) {
  tdef* generic_def = nullptr;
  if (sym->kind == typesym)
    generic_def = static_cast<ttypesym*>(sym)->type_def;
  else if (sym->kind == procsym && static_cast<tprocsym*>(sym)->overloads.count() > 0)
    generic_def = static_cast<tprocdef*>(static_cast<tprocsym*>(sym)->overloads.item_at(0));
  tdef* def = parse_specialization_parameters(spez_context, generic_def, unit_qualified,
                                              sym->real_name, unit_qualified ? table : nullptr);
  if (def == nullptr || def == error_type) {
    delete spez_context;
    spez_context = nullptr;
    return error_symbol;
  }
  if (def->kind == procdef) {
    if (!in_specializing_block()) {
      emit_message(msg_parser_illegal_expression);
      delete spez_context;
      spez_context = nullptr;
      return error_symbol;
    }
    tsym* routine = static_cast<tprocdef*>(def)->proc_sym;
    table = routine->owner;
    return routine;
  }
  switch (def->kind) {
    case arraydef:
    case recorddef:
    case objectdef:
    case procvardef:
      break;
    default:
      report_internal_error(ie_specialization_of_unknown_kind);
  }
  // Freed also when the instantiation aborts.
  std::unique_ptr<tspecializationcontext> owned_context(spez_context);
  spez_context = nullptr;
  tdef* specialization = instantiate_generic(owned_context.get(), def, false, "");
  owned_context.reset();
  if (specialization == error_type || specialization->type_symbol == nullptr) return error_symbol;
  table = specialization->type_symbol->owner;
  return specialization->type_symbol;
}

// Whether the symbol found for a name is the placeholder of a generic that
// stands here for the symbol recorded behind it: in Delphi mode a
// placeholder of nothing but generics, not followed by type arguments;
// elsewhere any placeholder read without "specialize", except the name of
// a generic structure being declared (or one that encloses it).
bool generic_dummy_to_resolve(const tsym* sym, bool specialize) {
  if (sym == nullptr || (sym->kind != typesym && sym->kind != procsym) ||
      !sym->sym_options.contains(sp_generic_dummy))
    return false;
  if (mode_on(m_delphi)) {
    if (next_is_one_of(_LT, _LSHARPBRACKET)) return false;
    if (sym->kind == typesym) {
      const tdef* type = static_cast<const ttypesym*>(sym)->type_def;
      return type != nullptr && type->kind == undefineddef;
    }
    return static_cast<const tprocsym*>(sym)->overloads.count() == 0;
  }
  if (specialize) return false;
  return !parsing_generic || current_struct_def == nullptr ||
         enclosing_generic_struct_named(sym, current_struct_def) == nullptr;
}

// A placeholder read inside the declaration of a generic structure outside
// Delphi mode: it may name that structure, which has no type yet.
bool dummy_of_enclosing_generic_struct(const tsym* sym) {
  return sym->sym_options.contains(sp_generic_dummy) && !mode_on(m_delphi) &&
         current_struct_def != nullptr && current_struct_def->def_options.contains(df_generic);
}

// Reads an identifier and builds its factor.
tnode* parse_identifier_factor(bool get_address, texprflags flags, bool& again) {
  again = true;
  tfileposinfo position = current_source_position;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  tspecializationcontext* spez_context = nullptr;
  bool unit_qualified = false;
  bool unspecialized_generic = false;

  const bool allow_specialize =
      !mode_on(m_delphi) && !flags.contains(ef_had_specialize) && in_specializing_block();
  bool specialize = flags.contains(ef_had_specialize);
  if (allow_specialize && token() == _ID && scanner().keyword_token == _SPECIALIZE) {
    scanner().read_next_token(true);
    specialize = true;
  }

  std::string name;
  std::string written_name;
  // The keyword the name spells: it is consumed before an unknown name is
  // reported.
  ttoken keyword = NOTOKEN;
  if (token() != _ID) {
    sym = error_symbol;
    expect_token(_ID);
  } else {
    name = scanner().pattern;
    written_name = scanner().raw_pattern;
    keyword = scanner().keyword_token;
    position = current_token_position;
    bool identifier_current = true;
    if (flags.contains(ef_check_attr_suffix)) {
      if (!flags.contains(ef_type_only)) report_internal_error(ie_attribute_suffix_without_type_only);
      scanner().read_next_token(true);
      identifier_current = false;
      if (token() != _POINT) lookup_type_symbol(name + "ATTRIBUTE", sym, table);
    }
    if (sym == nullptr) {
      if (flags.contains(ef_type_only))
        lookup_type_symbol(name, sym, table);
      else
        lookup_symbol(name, sym, table);
    }
    if (!specialize) {
      tconsume_unitsym_flags unit_flags;
      if (identifier_current) unit_flags.include(cuf_consume_id);
      if (allow_specialize) unit_flags.include(cuf_allow_specialize);
      if (flags.contains(ef_check_attr_suffix)) unit_flags.include(cuf_check_attr_suffix);
      ttoken end_token = _ID;
      unit_qualified = resolve_unit_qualified_symbol(sym, table, end_token, unit_flags,
                                                     specialize, name);
      if (identifier_current || unit_qualified) {
        name = scanner().pattern;
        written_name = scanner().raw_pattern;
        keyword = scanner().keyword_token;
        position = current_token_position;
        scanner().read_next_token(true);
        (void)end_token;
      }
    } else if (identifier_current) {
      scanner().read_next_token(true);
    }

    // A named argument: `name := value` inside a call's argument list.
    named_argument_seen = false;
    if (!unit_qualified && !specialize && named_arguments_allowed && token() == _ASSIGNMENT) {
      named_argument_seen = true;
      expect_token(_ASSIGNMENT);
      return tstringconstnode_impl->create(ctor_node_create_from_buffer{}, written_name.data(),
                                           static_cast<int32_t>(written_name.size()), nullptr);
    }

    if (specialize) {
      if (sym == nullptr) {
        complain_unknown_identifier_read(written_name, position, keyword);
        sym = error_symbol;
      } else {
        sym = specialized_symbol(sym, table, unit_qualified, spez_context);
      }
    }

    // In Delphi mode a type name followed by "<" names the generic of that
    // name also where another type of the name is found first (the plain
    // type of a unit used later, a type of an inner scope).
    if (!specialize && !unit_qualified && sym != nullptr && sym->kind == typesym &&
        !sym->sym_options.contains(sp_generic_dummy) && mode_on(m_delphi) &&
        next_is_one_of(_LT, _LSHARPBRACKET) && has_generic_dummy_key(sym->name())) {
      if (tsym* placeholder = generic_placeholder_on_stack(sym->name())) {
        sym = placeholder;
        table = placeholder->owner;
      }
    }

    // A generic's plain name used without type arguments stands for the
    // symbol recorded behind it; without one it names an unspecialised
    // generic.
    if (generic_dummy_to_resolve(sym, specialize)) {
      sym = lookup_generic_dummy(name);
      if (sym == nullptr) {
        unspecialized_generic = true;
        table = nullptr;
      } else {
        table = sym->owner;
      }
    }

    if (sym != nullptr && sym != error_symbol) {
      report_symbol_hints(sym, sym->sym_options, sym->deprecation_message.get(), position);
    }
    const bool undefined_type = sym != nullptr && sym->kind == typesym &&
                                static_cast<ttypesym*>(sym)->type_def != nullptr &&
                                static_cast<ttypesym*>(sym)->type_def->kind == undefineddef &&
                                !sym->sym_options.contains(sp_generic_para) &&
                                !sym->sym_options.contains(sp_explicitrename) &&
                                !next_is_one_of(_LT, _LSHARPBRACKET) &&
                                !dummy_of_enclosing_generic_struct(sym);
    if (sym == nullptr || undefined_type) {
      // Inside a generic routine a name under a with statement may be a
      // member of a type parameter: what it is shows at specialisation.
      const tprocdef* routine = current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
      if (routine != nullptr && routine->def_options.contains(df_generic) &&
          with_scope_on_stack()) {
        sym = new tstoredsym(undefinedsym, "$undefinedsym");
      } else {
        if (unspecialized_generic)
          emit_message_at(position, msg_parser_generics_without_specialization_cannot_be_used);
        else
          complain_unknown_identifier_read(written_name, position, keyword);
        sym = error_symbol;
      }
      table = nullptr;
    }
    // A type whose declaration is still being read (or failed): a class
    // naming itself in its parent list, say.  The plain name of a Delphi
    // generic followed by "<" is a specialisation and is read as one.
    if (sym != nullptr && sym->kind == typesym &&
        static_cast<ttypesym*>(sym)->type_def == error_type &&
        !(sym->sym_options.contains(sp_generic_dummy) && next_is_one_of(_LT, _LSHARPBRACKET))) {
      emit_message_at_1arg(position, msg_type_type_is_not_completely_defined, sym->real_name);
      sym = error_symbol;
      table = nullptr;
    }
  }

  // The function's name inside the function: the result, unless it is
  // called.
  if (sym != nullptr && (sym->kind == localvarsym || sym->kind == paravarsym ||
                         sym->kind == absolutevarsym)) {
    const auto* var = static_cast<const tabstractvarsym*>(sym);
    const bool function_result = var->var_options.contains(vo_is_funcret) &&
                                 !var->var_options.contains(vo_is_result);
    const bool value_mode = mode_on(m_delphi) || mode_on(m_tp7) || mode_on(m_mac) ||
                            mode_on(m_iso) || mode_on(m_extpas);
    if (function_result &&
        (token() == _LKLAMMER ||
         (value_mode && (expression_value_needed || parsing_call_arguments)))) {
      tdef* owner_def = sym->owner != nullptr ? sym->owner->def_owner : nullptr;
      if (owner_def != nullptr && owner_def->kind == procdef &&
          static_cast<tprocdef*>(owner_def)->proc_sym != nullptr) {
        sym = static_cast<tprocdef*>(owner_def)->proc_sym;
        table = sym->owner;
      } else {
        emit_message(msg_parser_illegal_expression);
        sym = error_symbol;
        table = nullptr;
      }
    }
  }

  tnode* node = build_symbol_factor(sym, table, again, get_address, unit_qualified, flags,
                                    spez_context);
  if (spez_context != nullptr) report_internal_error(ie_specialization_context_left_over);
  if (node != nullptr && node->nodetype != errorn) node->fileposinfo = position;
  return node;
}

}  // namespace

// ---------------------------------------------------------------------------

tnode* parse_factor(bool get_address, texprflags flags) {
  const tnesting_guard nesting;
  tfileposinfo position = current_token_position;
  bool again = false;
  bool type_check = true;
  bool renew_position = false;
  tnode* node = nullptr;

  if (token() == _ID) {
    if (scanner().keyword_token == _SELF && self_is_available()) {
      node = make_self_load();
      read_token_after(node);
      again = true;
    } else {
      node = parse_identifier_factor(get_address, flags, again);
    }
    if (node != nullptr) {
      // The node keeps the identifier's position; a renewed position from
      // here on is that of the token after the identifier.
      node->fileposinfo = position;
      position = current_token_position;
      bool postfix = true;
      if (node->nodetype == specializen) {
        postfix = false;
        type_check = false;
      } else if (mode_on(m_delphi) && in_specializing_block() &&
                 next_is_one_of(_LT, _LSHARPBRACKET)) {
        const tsym* named = generic_name_symbol(node);
        if (named != nullptr && has_generic_dummy(named->real_name)) {
          postfix = false;
          type_check = false;
        }
      }
      if (postfix && mode_on(m_tp_procvar) && get_address && token() == _CARET &&
          is_routine_load(node))
        postfix = false;
      if (postfix && !flags.contains(ef_had_specialize))
        renew_position = parse_postfix_operators(node, again, get_address);
    }
  } else {
    renew_position = true;
    switch (token()) {
      case _PLUS:
        scanner().read_next_token(true);
        node = tunaryplusnode_impl->create(ctor_node_create{}, parse_factor(false, texprflags{}));
        break;
      case _MINUS:
        scanner().read_next_token(true);
        node = parse_unary_minus(flags.contains(ef_factor_operand));
        break;
      case _OP_NOT:
        scanner().read_next_token(true);
        node = tnotnode_impl->create(ctor_node_create{}, parse_factor(false, texprflags{}));
        break;
      case _LKLAMMER:
        scanner().read_next_token(true);
        node = parse_checked_expression(texprflags{ef_accept_equal});
        expect_token_after(node, _RKLAMMER);
        if (next_is_one_of(_CARET, _LECKKLAMMER, _POINT)) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      case _LECKKLAMMER:
        scanner().read_next_token(true);
        node = parse_set_constructor();
        expect_token_after(node, _RECKKLAMMER);
        break;
      case _KLAMMERAFFE:
        node = parse_address_factor();
        break;
      case _INTCONST:
        // "@" before a label written as digits is the label's address.
        if (get_address && (node = numeric_label_address()) != nullptr) break;
        node = build_integer_literal(scanner().pattern);
        if (token() == _POINT) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      case _REALNUMBER:
        node = create_real_constant_from_text(scanner().pattern);
        read_token_after(node);
        if (token() == _POINT) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      case _CSTRING: {
        const std::string& text = scanner().string_pattern;
        node = tstringconstnode_impl->create(ctor_node_create_from_buffer{}, text.data(),
                                             static_cast<int32_t>(text.size()), nullptr);
        read_token_after(node);
        if (next_is_one_of(_CARET, _LECKKLAMMER, _POINT)) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      }
      case _CCHAR: {
        const auto code = static_cast<unsigned char>(scanner().pattern.empty() ? 0 : scanner().pattern[0]);
        node = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_qword(code),
                                          ansichar_def, true);
        read_token_after(node);
        if (token() == _POINT) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      }
      case _CWSTRING:
      case _CWCHAR: {
        const tcompilerwidestring* text = scanner().wide_pattern;
        const int64_t length = text != nullptr ? widestring_length(text) : 0;
        if (token() == _CWCHAR || length == 1) {
          const uint64_t code = length > 0 ? widestring_char_at(text, 0) : 0;
          node = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_qword(code),
                                            widechar_def, true);
        } else {
          node = tstringconstnode_impl->create(ctor_node_create_from_widestring{}, text);
        }
        const bool string_postfix = token() == _CWSTRING && length != 1;
        read_token_after(node);
        if (string_postfix ? next_is_one_of(_CARET, _LECKKLAMMER, _POINT) : token() == _POINT) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      }
      case _NIL:
        scanner().read_next_token(true);
        node = tnilnode_impl->create(ctor_node_create{});
        if (next_is_one_of(_CARET, _POINT)) {
          again = true;
          parse_postfix_operators(node, again, false);
        }
        break;
      case _FILE:
        again = true;
        node = parse_file_factor(again);
        break;
      case _STRING:
        again = true;
        node = parse_string_factor(again);
        break;
      case _RETURN:
        node = parse_return_factor();
        break;
      case _FUNCTION:
      case _PROCEDURE:
        node = parse_anonymous_routine_factor(get_address);
        break;
      case _INHERITED:
        node = parse_inherited_factor(get_address, again);
        break;
      case _OBJCPROTOCOL:
        scanner().read_next_token(true);
        expect_token(_LKLAMMER);
        node = parse_factor(false, texprflags{});
        expect_token_after(node, _RKLAMMER);
        node = tinlinenode_impl->create(ctor_node_create{}, in_objc_protocol_x, false, node);
        break;
      default:
        emit_message(msg_parser_illegal_expression);
        node = error_node();
        read_token_after(node);
        break;
    }
  }

  if (node == nullptr) {
    node = error_node();
    renew_position = true;
  }
  if (node->resultdef == nullptr && type_check) {
    bool changed = false;
    if (run_type_check_reporting(node, changed)) renew_position = true;
  }
  if (renew_position) node->fileposinfo = position;
  return node;
}

bool self_is_available() {
  switch (current_block_type) {
    case bt_type:
    case bt_const:
    case bt_const_type:
    case bt_var_type:
      return false;
    default:
      break;
  }
  if (current_struct_def == nullptr || current_procinfo == nullptr) return false;
  const tprocinfo* outermost = current_procinfo->outermost_non_nested();
  if (outermost == nullptr || outermost->procdef == nullptr) return false;
  const tprocdef* routine = outermost->procdef;
  if (!routine->is_class_level()) return true;
  // A class method that is not static has Self too: the class reference
  // it was called on.
  return routine->proc_options.contains(po_classmethod) &&
         !routine->proc_options.contains(po_staticmethod);
}

tnode* parse_set_constructor() {
  if (token() == _RECKKLAMMER)
    return tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
  // The elements read so far are freed when a later one aborts.
  std::unique_ptr<tarrayconstructornode> head;
  tarrayconstructornode* last = nullptr;
  do {
    std::unique_ptr<tnode> element(parse_checked_expression(texprflags{ef_accept_equal}));
    if (accept_token(_POINTPOINT)) {
      tnode* high = parse_checked_expression(texprflags{ef_accept_equal});
      element.reset(tarrayconstructorrangenode_impl->create(ctor_node_create{}, element.release(),
                                                            high));
    }
    auto* item = tarrayconstructornode_impl->create(ctor_node_create{}, element.release(), nullptr);
    if (head == nullptr)
      head.reset(item);
    else
      last->right = item;
    last = item;
  } while (accept_token(_COMMA));
  if (current_block_type == bt_except || current_block_type == bt_body)
    head->arrayconstructornodeflags.include(acnf_allow_array_constructor);
  return head.release();
}

tnode* create_real_constant_from_text(const std::string& text) {
  double value = 1.0;
  const bool converted = parse_real_text(text, value);
  if (!converted) {
    emit_message(msg_parser_illegal_floating_point_constant);
    value = 1.0;
  }
  if (active_settings.fpu_kind == fpu_none) {
    emit_message(msg_parser_floating_point_not_supported_for_this);
    return error_node();
  }
  tdef* type = s64real_def;
  bool narrows_to_single = false;
  const bool fits_single =
      std::isnan(value) || static_cast<double>(static_cast<float>(value)) == value;
  if (!active_settings.min_float_const_precision_given) {
    // A Double, so that a literal never makes an operation less precise;
    // in the modes with one real type it is simply Real.
    const tmodeswitches& modes = active_settings.mode_switch_set;
    narrows_to_single = fits_single && !std::isnan(value) && !modes.contains(m_iso) &&
                        !modes.contains(m_extpas);
  } else if (active_settings.min_float_const_precision == s32real && fits_single) {
    type = s32real_def;
  }
  auto* node = trealconstnode_impl->create(ctor_node_create{}, value, type);
  node->narrows_to_single = narrows_to_single;
  if (converted) node->value_currency = decimal_text_to_currency(text);
  return node;
}

void parse_string_type(tdef*& def, bool allow_length) { read_string_type(def, allow_length, true); }

namespace {

// `string` with an optional length; report_alias: the alias message of
// the system unit is reported here (the factor reports it itself).
void read_string_type(tdef*& def, bool allow_length, bool report_alias) {
  def = shortstring_def;
  expect_token(_STRING);
  if (token() == _LECKKLAMMER) {
    if (!allow_length) emit_message(msg_parser_parameters_or_result_types_cannot_contain);
    expect_token(_LECKKLAMMER);
    const std::unique_ptr<tnode> held(parse_checked_expression(texprflags{ef_accept_equal}));
    const tnode* length = held.get();
    if (length == nullptr || length->nodetype != ordconstn ||
        !def_is_integer(static_cast<const tordconstnode*>(length)->typedef_ != nullptr
                            ? static_cast<const tordconstnode*>(length)->typedef_
                            : length->resultdef)) {
      emit_message(msg_parser_illegal_expression);
      expect_token(_RECKKLAMMER);
      return;
    }
    Tconstexprint value = static_cast<const tordconstnode*>(length)->value;
    if (parsing_generic && length->flags.contains(nf_generic_para))
      value = constexpr_from_qword(255);
    if (constexpr_less_equal(value, constexpr_from_int64(0))) {
      emit_message(msg_parser_string_length_must_be_a_value);
      value = constexpr_from_int64(255);
    }
    if (constexpr_greater(value, constexpr_from_int64(255))) {
      emit_message(msg_parser_string_length_must_be_a_value);
      def = cstringdef->create(ctor_def_create_short_string_type{}, 255, true);
    } else if (!constexpr_equal(value, constexpr_from_int64(255))) {
      def = cstringdef->create(ctor_def_create_short_string_type{},
                               static_cast<uint8_t>(value.value), true);
    }
    expect_token(_RECKKLAMMER);
    return;
  }
  if (report_alias && active_settings.module_switch_set.contains(cs_compilesystem))
    emit_message(msg_parser_using_string_alias_is_not_allowed);
  if (active_settings.local_switch_set.contains(cs_refcountedstrings))
    def = mode_on(m_default_unicodestring) ? unicodestring_def : ansistring_def;
}

}  // namespace

bool with_scope_on_stack() {
  if (symtable_stack == nullptr) return false;
  for (const TSymtablestackitem* item = symtable_stack->top_item; item != nullptr; item = item->next)
    if (item->symtable != nullptr && item->symtable->symtable_type == withsymtable) return true;
  return false;
}

// The blocks in which `specialize` may start a name and generic dummies
// count.
bool in_specializing_block() {
  switch (current_block_type) {
    case bt_type:
    case bt_const_type:
    case bt_var_type:
    case bt_except:
    case bt_body:
      return true;
    default:
      return false;
  }
}
