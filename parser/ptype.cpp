// The type reader: decides from the current token which form of type
// follows, builds the simple forms (named, qualified and nested type
// references, string and file types, enumerations, subranges, pointers and
// class references) and hands records, arrays, sets, procedure types and
// object kinds to their own readers.  Every form yields a definition; a
// failure reports and yields the error type.

#include "parser/ptype.h"

#include <memory>
#include <string>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"

namespace {

// Internal errors of the type reader.
constexpr int32_t ie_second_specialize = 2015021301;
constexpr int32_t ie_enum_element_missing = 202504121;
constexpr int32_t ie_enum_element_not_enumsym = 201101021;
constexpr int32_t ie_subrange_of_non_ordinal = 2019050527;
constexpr int32_t ie_specialization_without_symbol = 2025103102;

// Consumes the current token.

// The record or object type being declared (nil outside one).
tabstractrecorddef* current_struct() { return current_struct_def; }

// Words such as helper or reference arrive from the scanner as ordinary identifiers, with
// keyword_token telling which word was written. Both fields are tested, so a real keyword token
// does not match here.
bool is_identifier(ttoken keyword) {
  return scanner().token == _ID && scanner().keyword_token == keyword;
}

bool allows_specialization(tsingletypeoptions options) {
  return options.contains(stoAllowTypeDef) || options.contains(stoAllowSpecialization);
}

// The flag is tested before the cast, so is_open_generic is asked just of definitions marked
// generic. A nil definition gives false.
bool is_open_generic_def(const tdef* def) {
  return def != nullptr && def->def_options.contains(df_generic) &&
         static_cast<const tstoreddef*>(def)->is_open_generic();
}

// The name of a type in messages; a forward definition shows the name it
// was written with.
std::string type_name_for_message(const tdef* def) {
  // The kind decides the cast: a forward definition still stands for an unresolved name, so its
  // written name is shown instead of a qualified one.
  if (def->kind == forwarddef) return static_cast<const tforwarddef*>(def)->forward_name;
  return def->qualified_type_name();
}

// Error recovery after a named reference that gave the error type.
void skip_to_semicolon_or_bracket() {
  // The stopping token stays current, so the caller can still match the semicolon or closing
  // bracket. The end-of-file test ends the loop when the source breaks off inside a type.
  while (scanner().token != _SEMICOLON && scanner().token != _RKLAMMER &&
         scanner().token != _EOF)
    next_token();
}

// What the resolution of one type identifier found.
struct ttypeidentifier {
  tdef* def = nullptr;
  // Stays nil when the enclosing-structure shortcut supplied the definition, and for a forward
  // reference to an unknown name. parse_named_type then takes the name from the definition itself
  // or refuses to specialise.
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  // True once the word "specialize" has been consumed, either directly or inside a unit-qualified
  // name. The caller then has to read the type arguments.
  bool specialize_read = false;
  // A unit-qualified name cannot become a forward reference. The flag is also handed on to the
  // instantiation.
  bool unit_qualified = false;
};

// Resolves the identifier at the current token as a type name.
void parse_type_identifier(ttypeidentifier& result, bool allow_forward, bool enclosing_shortcut,
                           bool allow_unit_qualification) {
  tscannerfile& sc = scanner();
  // Names of the structures being declared are tried first. On a match the name and its nested
  // parts are already consumed, and sym and table stay nil.
  if (enclosing_shortcut && current_struct() != nullptr &&
      resolve_enclosing_struct_reference(result.def, current_struct(), allow_forward))
    return;
  // With unit qualification allowed, the word is left for resolve_unit_qualified_symbol, which is
  // called with cuf_allow_specialize and reports it through specialize_seen.
  if (!mode_on(m_delphi) && !allow_unit_qualification && sc.token == _ID &&
      sc.keyword_token == _SPECIALIZE) {
    next_token();
    result.specialize_read = true;
  }
  if (sc.token != _ID) {
    expect_token(_ID);
    result.def = error_type;
    return;
  }
  // Copied now because consuming the identifier changes the scanner's pattern and the current
  // position, while the messages and the forward definition below still need both.
  std::string written = sc.raw_pattern;
  tfileposinfo position = current_token_position;

  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  bool found_as_type = lookup_type_symbol(sc.pattern, sym, table);
  bool found_other = false;
  // The general lookup runs just when no type was found. It separates a name that denotes
  // something else, reported as "type identifier expected", from a name that is unknown
  // altogether.
  if (!found_as_type) {
    sym = nullptr;
    table = nullptr;
    found_other = lookup_symbol(sc.pattern, sym, table);
    if (!found_other) sym = nullptr;
  }
  // The token that closes the reference and is still to be consumed. It is a plain identifier
  // unless the unit-qualified resolution changes it.
  ttoken end_token = _ID;
  if (allow_unit_qualification) {
    bool specialize_seen = false;
    const std::string key = sc.pattern;
    if (resolve_unit_qualified_symbol(sym, table, end_token,
                                      tconsume_unitsym_flags{cuf_consume_id, cuf_allow_specialize},
                                      specialize_seen, key)) {
      result.unit_qualified = true;
      if (specialize_seen) result.specialize_read = true;
      // The current token is now the last part of the qualified name, so text, position and both
      // found flags are taken again from it. For "u.t" a message then shows t and its place, not
      // u.
      written = sc.raw_pattern;
      position = current_token_position;
      found_other = sym != nullptr && sym->kind != typesym;
      found_as_type = sym != nullptr && sym->kind == typesym;
    }
  }
  result.sym = sym;
  result.table = table;
  // An unknown name is reported while it is still the current token: a
  // word of the modes with classes is recognised as such only then.
  const bool forward_reference = allow_forward && !result.unit_qualified;
  if (sym == nullptr && !forward_reference) {
    complain_unknown_identifier_at(written, position);
    expect_token(end_token);
    result.def = error_type;
    return;
  }
  expect_token(end_token);

  // A forward reference comes first: a pointer type may name the type being
  // declared, itself included (type P = ^P), which the end of the type
  // section resolves.
  if (forward_reference) {
    // The forward definition is made even if a symbol was found. The symbol stays in result.sym,
    // so that parse_named_type can go back to the real generic when type arguments follow.
    result.def = cforwarddef->create(ctor_def_create{}, written, position);
    return;
  }
  // A type symbol that still carries the error type has no usable definition yet. It gets its own
  // message instead of passing the error type on silently.
  if (found_as_type && sym->kind == typesym &&
      static_cast<ttypesym*>(sym)->type_def == error_type) {
    emit_message_at_1arg(position, msg_type_type_is_not_completely_defined, sym->real_name);
    result.def = error_type;
    return;
  }
  if (found_other || (sym != nullptr && sym->kind != typesym)) {
    emit_message_at(position, msg_type_type_identifier_expected);
    result.def = error_type;
    return;
  }
  // The symbol is a type symbol from here on: nil left through the unknown-name or the forward
  // branch, and other kinds were refused just above.
  tdef* def = static_cast<ttypesym*>(sym)->type_def;
  tabstractrecorddef* structure = current_struct();
  // Inside a generic structure, outside Delphi mode, the placeholder symbol of a generic may name
  // an enclosing structure. If none matches, the undefined definition is returned, and
  // check_generic_context decides about it later.
  if (def->kind == undefineddef && sym->sym_options.contains(sp_generic_dummy) &&
      structure != nullptr && structure->def_options.contains(df_generic) &&
      !mode_on(m_delphi)) {
    if (tdef* enclosing = enclosing_generic_struct_named(sym, structure)) def = enclosing;
  }
  result.def = def;
}

// The plain type of a generic's name, for a generic used without
// specialisation.
tdef* resolve_unspecialized_generic_named(const std::string& name) {
  tsym* resolved = lookup_generic_dummy(name);
  // A symbol that is still the placeholder means that no plain type shares the generic's name, so
  // the use without type arguments is an error.
  if (resolved == nullptr || resolved->sym_options.contains(sp_generic_dummy) ||
      resolved->kind != typesym) {
    emit_message(msg_parser_generics_without_specialization_cannot_be_used);
    return error_type;
  }
  return static_cast<ttypesym*>(resolved)->type_def;
}

// The checks of a type named outside a specialisation against the generic
// being declared or specialised.  `cut_suffix`: the name looked up for an
// unspecialised generic loses its "$n" suffix (a type reached through the
// expression parser).
void check_generic_context(tdef*& def, tsym* sym, bool cut_suffix) {
  // While a generic is being specialised, its own name inside its body means the specialisation
  // under construction. If TList names itself in a method, the body read for TList of Integer must
  // refer to TList of Integer, not to the open generic.
  if (current_specialization_def != nullptr && def == current_specialization_def->generic_def) {
    def = current_specialization_def;
    return;
  }
  // The generic being declared may name itself, and the definition stays as it is. This exit has
  // to precede the open-generic test below, which would otherwise look for a plain type of that
  // name.
  if (def == current_generic_def) return;
  tabstractrecorddef* structure = current_struct();
  if (structure != nullptr && structure->def_options.contains(df_specialization)) {
    tdef* specialization = nullptr;
    // The same replacement for structures further out: a nested type of a specialisation that
    // names the surrounding generic gets the matching enclosing specialisation.
    if (enclosing_specialization_of_generic(structure, def, specialization)) {
      def = specialization;
      return;
    }
  }
  const bool generic_is_struct = is_record_or_object_def(current_generic_def);
  if (is_open_generic_def(def)) {
    // An open generic may be used without arguments while a generic is being read if it is a
    // generic parameter, or, when that generic is a record or object, if it shares its outermost
    // generic or its symbol is declared within it. Anything else must resolve to a plain type.
    if (parsing_generic &&
        ((sym != nullptr && sym->sym_options.contains(sp_generic_para)) ||
         (generic_is_struct &&
          (same_outermost_generic(def, current_generic_def) ||
           (sym != nullptr &&
            symbol_declared_within(sym, current_generic_def->own_symtable(gs_record)))))))
      return;
    std::string name;
    if (cut_suffix && def->type_symbol != nullptr) {
      name = def->type_symbol->real_name;
      const tdef* own = def->type_symbol->kind == typesym
                            ? static_cast<ttypesym*>(def->type_symbol)->type_def
                            : nullptr;
      // The suffix is cut unless the symbol's own definition is the undefined placeholder.
      // "TList$1" becomes "TList", the name under which a plain type would be found.
      if (own == nullptr || own->kind != undefineddef) {
        int32_t count = 0;
        std::string base;
        split_generic_parameter_count(name, base, count);
        name = base;
      }
    } else if (sym != nullptr) {
      name = sym->real_name;
    }
    def = resolve_unspecialized_generic_named(name);
    return;
  }
  if (def->kind == undefineddef && sym != nullptr && sym->sym_options.contains(sp_generic_dummy)) {
    // The bare name of the generic being declared, or of a generic
    // record or class that encloses it, denotes that generic.
    tdef* own = nullptr;
    if (parsing_generic && generic_is_struct && !mode_on(m_delphi)) {
      const auto* generic = static_cast<tabstractrecorddef*>(current_generic_def);
      if (generic->struct_name.starts_with(sym->name()))
        own = current_generic_def;
      else
        own = enclosing_generic_struct_named(sym, current_generic_def);
    }
    // With no enclosing generic of that name, the placeholder is exchanged for the plain type of
    // the same name, or for the error type after a message.
    def = own != nullptr ? own : resolve_unspecialized_generic(sym);
  }
}

// Reads the type arguments after a generic's name and instantiates it;
// the context made for it is not kept.
tdef* specialize_named(tdef* generic, bool unit_only, const std::string& name, TSymtable* table,
                       bool class_parent = false) {
  return parse_and_instantiate_specialization(generic, unit_only, class_parent, "", name, table);
}

// ---------------------------------------------------------------------------
// Enumerations

// The enumeration a specialisation already has for this declaration: the
// enumeration of the first element's constant.
tenumdef* enumeration_of_specialization() {
  // Walks outward through the structure and array scopes on the symbol table stack and stops at
  // the first table of another kind, since an enumeration declared there does not belong to a
  // specialised structure.
  for (const TSymtablestackitem* item = symtable_stack->top_item; item != nullptr;
       item = item->next) {
    const TSymtable* table = item->symtable;
    if (table->symtable_type != ObjectSymtable && table->symtable_type != recordsymtable &&
        table->symtable_type != arraysymtable)
      break;
    // A scope that is not specialised is passed over, not taken as the end, because a structure
    // further out may be the specialisation.
    if (table->def_owner == nullptr || !table->def_owner->def_options.contains(df_specialization))
      continue;
    tsym* sym = nullptr;
    TSymtable* found_in = nullptr;
    // The opening parenthesis has been consumed, so the current token is the first element's name.
    // In a specialisation that name must already exist as an enumeration constant; anything else
    // is an internal error.
    if (!lookup_symbol(scanner().pattern, sym, found_in) || sym == nullptr)
      report_internal_error(ie_enum_element_missing);
    if (sym->kind != enumsym) report_internal_error(ie_enum_element_not_enumsym);
    return static_cast<tenumdef*>(static_cast<tenumsym*>(sym)->enum_def);
  }
  return nullptr;
}

// The explicit value of an element after "=" or ":="; false (reported)
// when the expression is no fitting constant.
bool read_enum_value(tenumdef* enumeration, Tconstexprint& value) {
  tnode* node = nullptr;
  {
    // Calculating with enumeration values is allowed just while this expression is read. The saved
    // switches come back at the end of the block, before the result is examined.
    tsaved<tlocalswitches> saved_switches(active_settings.local_switch_set);
    active_settings.local_switch_set.include(cs_allow_enum_calc);
    node = parse_checked_expression(texprflags{ef_accept_equal});
  }
  bool ok = false;
  if (node != nullptr && node->nodetype == ordconstn) {
    const tdef* type = node->resultdef;
    // Integers and characters are accepted, and so are constants of the same enumeration. Roots
    // are compared, so a constant typed as a subrange of this enumeration fits as well.
    if (def_is_integer(type) || def_is_any_char(type) ||
        (type != nullptr && type->kind == enumdef &&
         static_cast<const tenumdef*>(type)->root_enum() == enumeration->root_enum())) {
      value = static_cast<tordconstnode*>(node)->value;
      ok = true;
    } else {
      complain_type_mismatch(node->resultdef, longint_def);
    }
  } else if (node == nullptr || node->resultdef != error_type) {
    // Reached by a missing node or an expression that is not an ordinal constant. A node of the
    // error type gets no further message.
    emit_message(msg_parser_illegal_expression);
  }
  // The expression tree is owned here and freed on each path. The value was copied out before.
  delete node;
  return ok;
}

// "(" current: the enumeration type.
tdef* parse_enumeration(ttypesym* declared_sym) {
  expect_token(_LKLAMMER);
  // If a specialisation already has this enumeration, the list is still read to the end so that
  // the tokens are consumed and checked, but no symbols are added and the definition is not
  // changed.
  tenumdef* enumeration = enumeration_of_specialization();
  const bool create = enumeration == nullptr;
  if (create) enumeration = static_cast<tenumdef*>(cenumdef->create(ctor_def_create{}));
  TSymtable* outer_table = enumeration->owner != nullptr ? enumeration->owner : symtable_stack->top();
  // An enumeration without a declared name is not scoped even with the switch on: there would be
  // no type name to reach its elements through.
  const bool scoped = switch_on(cs_scopedenums) && declared_sym != nullptr;
  const Tconstexprint int32_low = constexpr_from_int64(INT32_MIN);
  const Tconstexprint int32_high = constexpr_from_int64(INT32_MAX);

  Tconstexprint value = constexpr_from_int64(0);
  Tconstexprint lowest = value;
  Tconstexprint highest = value;
  bool first = true;
  bool ascending_noted = false;
  do {
    const std::string name = scanner().raw_pattern;
    const tfileposinfo position = current_token_position;
    expect_token(_ID);
    // Without an explicit value an element is one above its predecessor, and the first is 0. The
    // list (a, b = 5, c) gives 0, 5 and 6.
    Tconstexprint element = first ? constexpr_from_int64(0) : value + constexpr_from_int64(1);
    // An explicit value follows "=" in the modes other than m_tp7; ":=" is accepted just in m_zek.
    const bool explicit_value =
        !mode_on(m_tp7) &&
        (scanner().token == _EQ || (mode_on(m_zek) && scanner().token == _ASSIGNMENT));
    if (explicit_value) {
      next_token();
      Tconstexprint given;
      if (read_enum_value(enumeration, given)) {
        // An equal value counts as out of order too: (a = 3, b = 3) gives the message. It appears
        // once per enumeration, and the value is used regardless.
        if (!first && given <= value && !ascending_noted) {
          emit_message(msg_parser_values_in_enumeration_types_have_to);
          ascending_noted = true;
        }
        element = given;
      }
      // Set for an explicit value even if it equals the default or was refused, so the flag means
      // that gaps are possible, not that one exists.
      if (create) enumeration->has_value_gaps = true;
    }
    // Kept up to date for a reused enumeration as well, since the next default value and the
    // ascending check depend on it.
    value = element;
    if (create) {
      if (element < int32_low || element > int32_high)
        emit_message_at(position,
                        mode_on(m_delphi)
                            ? msg_parser_enumeration_symbols_can_only_have_values_warning
                            : msg_parser_enumeration_symbols_can_only_have_values_error);
      // The low 32 bits are kept. In Delphi mode, where exceeding the range is a warning,
      // 4294967295 is stored as -1.
      const auto stored = static_cast<int32_t>(static_cast<uint32_t>(element.value));
      tsym* constant = cenumsym->create(ctor_sym_create{}, name, enumeration, stored);
      constant->file_pos = position;
      // An element gets one symbol in the enumeration's own table and, unless scoped, a second one
      // in the surrounding table. The error count shows whether the first insertion failed, in
      // which case the second is skipped.
      const int32_t errors_before = counted_errors();
      enumeration->enum_symtable->add_new_symbol(constant);
      // A name given twice in the list is reported once: the first element
      // of that name stays the visible one.
      if (!scoped && counted_errors() == errors_before) {
        tsym* visible = cenumsym->create(ctor_sym_create{}, name, enumeration, stored);
        visible->file_pos = position;
        outer_table->add_new_symbol(visible);
      }
      // Both limits are tracked separately because explicit values may descend: (a = 5, b = 2) has
      // the range 2 to 5. The first element replaces the initial zeros.
      if (first || element < lowest) lowest = element;
      if (first || element > highest) highest = element;
    }
    first = false;
  } while (accept_token(_COMMA));
  expect_token(_RKLAMMER);
  if (create) {
    enumeration->set_min_value(static_cast<int32_t>(static_cast<uint32_t>(lowest.value)));
    enumeration->set_max_value(static_cast<int32_t>(static_cast<uint32_t>(highest.value)));
  }
  return enumeration;
}

// ---------------------------------------------------------------------------
// Expression types and subranges

// The subrange type of two constant bounds; nil after a reported error.
tdef* make_subrange(tnode* low_node, tnode* high_node) {
  // Both nodes must be ordinal constants. The caller checks this with is_ordinal_constant before
  // the casts.
  const Tconstexprint low = static_cast<tordconstnode*>(low_node)->value;
  const Tconstexprint high = static_cast<tordconstnode*>(high_node)->value;
  // Equal bounds are accepted and give a type with one value; 5..1 is refused.
  if (high < low) {
    emit_message(msg_parser_high_range_limit_low_range_limit);
    return nullptr;
  }
  // No 64-bit type holds both a negative number and one from 2 to the power 63 upward, so
  // -1..9223372036854775808 is refused here.
  if (low.is_signed && constexpr_is_negative(low) && !high.is_signed &&
      high.value >= (uint64_t{1} << 63)) {
    emit_message(msg_type_cant_evaluate_constant_expression);
    return nullptr;
  }
  tdef* low_type = low_node->resultdef;
  // The lower bound's type chooses the form: characters and booleans keep their kind, and for
  // other ordinals the kind is computed from the two values. The upper bound's type is not
  // consulted, which is why the caller converts mixed bounds first.
  if (low_type->kind == orddef) {
    const tordtype kind = static_cast<torddef*>(low_type)->ord_kind;
    if (kind == uchar) return corddef->create(ctor_def_create{}, uchar, low, high, true);
    if (def_is_boolean(low_type))
      return corddef->create(ctor_def_create{}, pasbool1, low, high, true);
    return corddef->create(ctor_def_create{}, ordtype_for_range(low, high), low, high, true);
  }
  // The new range is attached to the root enumeration, so a subrange of a subrange does not build
  // a chain. Going through uint32_t keeps negative element values intact: -1 stays -1.
  if (low_type->kind == enumdef)
    return cenumdef->create(ctor_def_create_range_of{},
                            static_cast<tenumdef*>(low_type)->root_enum(),
                            static_cast<int32_t>(static_cast<uint32_t>(low.value)),
                            static_cast<int32_t>(static_cast<uint32_t>(high.value)));
  report_internal_error(ie_subrange_of_non_ordinal);
  return nullptr;
}

bool is_ordinal_constant(const tnode* node) {
  return node != nullptr && node->nodetype == ordconstn && def_is_ordinal(node->resultdef);
}

// A missing node counts as an error, so callers can test a failed parse and a wrongly typed
// expression in the same way.
bool is_error_node(const tnode* node) {
  return node == nullptr || node->nodetype == errorn || node->resultdef == error_type;
}

// A type that begins with an identifier or another token the expression
// parser reads: a type name, a subrange, a nested or specialised type.
tdef* parse_expression_type(ttypesym* declared_sym) {
  // The block type is restored on each way out, whatever the expression parser or a nested type
  // reader set it to.
  tsaved<tblock_type> saved_block(current_block_type);
  // A structure being declared, or one around it, is recognised before the expression parser sees
  // the name. Its definition is returned directly, without the generic checks below.
  if (scanner().token == _ID && current_struct() != nullptr) {
    tdef* def = nullptr;
    if (resolve_enclosing_struct_reference(def, current_struct(), false)) return def;
  }
  // The bounds are freed however the subrange ends, also when reading the
  // upper one aborts.
  std::unique_ptr<tnode> low_bound(parse_checked_expression(texprflags{ef_type_only}));
  // What was read is the lower bound if ".." follows, and otherwise the type itself. One
  // expression parse therefore serves both forms.
  if (scanner().token == _POINTPOINT) {
    next_token();
    const std::unique_ptr<tnode> high(parse_checked_expression(texprflags{}));
    tdef* result = nullptr;
    if (!is_error_node(low_bound.get()) && !is_error_node(high.get())) {
      // Unless both bounds are integers, the lower one is converted to the type of the upper one,
      // so that the two are comparable. The conversion may replace the node, so ownership is
      // released before the call and taken back afterwards.
      if (!def_is_integer(low_bound->resultdef) || !def_is_integer(high->resultdef)) {
        tnode* converted = low_bound.release();
        insert_implicit_conversion(converted, high->resultdef);
        low_bound.reset(converted);
      }
      if (!is_ordinal_constant(low_bound.get()) || !is_ordinal_constant(high.get()))
        emit_message(msg_sym_error_in_type_definition);
      else
        result = make_subrange(low_bound.get(), high.get());
    }
    // A failed bound or a refused range becomes the error type here.
    return result != nullptr ? result : error_type;
  }
  if (is_error_node(low_bound.get())) return error_type;
  if (low_bound->nodetype != typen) {
    // Freed first: the message may end the compile (the error limit).
    low_bound.reset();
    emit_message(msg_sym_error_in_type_definition);
    return error_type;
  }
  // Definition and symbol are read out before the reset, because the node holding them is freed
  // there.
  const auto* type_node = static_cast<const ttypenode*>(low_bound.get());
  tdef* def = type_node->type_def;
  tsym* sym = type_node->type_sym;
  low_bound.reset();
  // In Delphi mode type arguments follow the name directly. The instantiation needs the symbol's
  // name and owner, so a type node without a symbol cannot be continued.
  if (mode_on(m_delphi) && scanner().token == _LSHARPBRACKET) {
    if (sym == nullptr) report_internal_error(ie_specialization_without_symbol);
    def = specialize_named(def, false, sym->real_name, sym->owner);
    parse_postfix_on_type(def);
    return def;
  }
  tabstractrecorddef* structure = current_struct();
  if (sym != nullptr && sym->kind == typesym && sym->sym_options.contains(sp_generic_dummy) &&
      structure != nullptr) {
    tdef* resolved = nullptr;
    // The structure's name is compared without its parameter suffix: "TLIST$1" is cut to "TLIST".
    // A name without "$" is compared whole, as find then returns npos.
    if (!mode_on(m_delphi) && def->kind == undefineddef &&
        structure->def_options.contains(df_generic) && sym->owner == structure->owner &&
        sym->name() == structure->struct_name.substr(0, structure->struct_name.find('$'))) {
      resolved = structure;
    } else if (structure->def_options.contains(df_specialization)) {
      tdef* specialization = nullptr;
      if (enclosing_specialization_of_generic(structure, def, specialization))
        resolved = specialization;
    }
    if (resolved != nullptr) {
      // The postfix parser runs again after the replacement because a nested type may follow, and
      // it has to be looked up in the resolved structure.
      def = resolved;
      parse_postfix_on_type(def);
    }
  }
  check_generic_context(def, sym, true);
  // A helper extends another type and cannot serve as the type of something itself, so it is
  // replaced by the error type.
  if (def != error_type && is_any_helper_def(def)) {
    emit_message(msg_parser_objective_c_categories_and_object_pascal);
    def = error_type;
  }
  (void)declared_sym;
  return def;
}

// ---------------------------------------------------------------------------
// Pointers and class references

// "^" (or the ISO at sign) current: the pointer type.
tdef* parse_pointer_type(bool iso_at_sign) {
  next_token();
  // Remembered before the target is read. It decides both whether the target may be a forward
  // reference and whether an unspecialised generic is resolved below.
  const bool in_type_section = current_block_type == bt_type;
  tsingletypeoptions options;
  if (!iso_at_sign) options.include(stoAllowSpecialization);
  if (in_type_section) options.include(stoIsForwardDef);
  tdef* target = nullptr;
  const tfileposinfo target_position = current_token_position;
  parse_named_type(target, options);
  // What a pointer points to is in linear memory.
  if (def_is_wasm_reference_type(target))
    emit_message_at(target_position, msg_type_webassembly_reference_in_memory);
  // Outside the type section no later declaration can complete the target, so a generic's
  // placeholder is exchanged at once for the plain type of the same name. After a failure the
  // pointer is still built on the placeholder.
  if (!iso_at_sign && !in_type_section && target->kind == undefineddef &&
      target->type_symbol != nullptr &&
      target->type_symbol->sym_options.contains(sp_generic_dummy)) {
    tsym* resolved = lookup_generic_dummy(target->type_symbol->real_name);
    if (resolved == nullptr || resolved->sym_options.contains(sp_generic_dummy) ||
        resolved->kind != typesym)
      emit_message(msg_parser_generics_without_specialization_cannot_be_used);
    else
      target = static_cast<ttypesym*>(resolved)->type_def;
  }
  tdef* pointer = cpointerdef->create(ctor_def_create{}, target);
  // The module's list lets the end of the type section replace the forward target by the real
  // type. Without this entry the pointer would keep pointing to the placeholder.
  if (target->kind == forwarddef) current_module->forward_type_references.append(pointer);
  return pointer;
}

// After "CLASS" and "OF": the class-reference type.
tdef* parse_class_reference() {
  tsingletypeoptions options;
  if (current_block_type == bt_type) options.include(stoIsForwardDef);
  tdef* target = nullptr;
  parse_named_type(target, options);
  // A forward target cannot be checked for being a class yet, so the reference is built unchecked
  // and queued for resolution.
  if (target->kind == forwarddef) {
    tdef* reference = cclassrefdef->create(ctor_def_create{}, target);
    current_module->forward_type_references.append(reference);
    return reference;
  }
  if (is_class_def(target) || is_objc_class_def(target) || is_java_class_def(target))
    return cclassrefdef->create(ctor_def_create{}, target);
  // The error type has already led to a message, so it is passed on without a second one.
  if (target != error_type)
    emit_message_1arg(msg_type_class_or_objcclass_type_expected_but,
                      target->qualified_type_name());
  return error_type;
}

// ---------------------------------------------------------------------------
// Object kinds and packed forms

tdef* object_type(tobjecttyp kind, ttypesym* declared_sym, tdef* generic_def,
                  TZEObjectList* generic_params, thelpertype helper_kind = ht_none) {
  const std::string name = declared_sym != nullptr ? declared_sym->real_name : std::string();
  tdef* def = parse_object_type(kind, name, declared_sym, generic_def, generic_params,
                               nullptr, helper_kind);
  // An object reader that yields nil is turned into the error type, so callers of this function
  // get a definition in either case.
  return def != nullptr ? static_cast<tdef*>(def) : error_type;
}

tdef* record_type(ttypesym* declared_sym, tdef* generic_def, TZEObjectList* generic_params) {
  const std::string name = declared_sym != nullptr ? declared_sym->real_name : std::string();
  return parse_record_type(name, declared_sym, generic_def, generic_params);
}

// After "PACKED" or "BITPACKED".
tdef* parse_packed_type(bool bitpacked_keyword, ttypesym* declared_sym, tdef* generic_def,
                        TZEObjectList* generic_params) {
  // With the bit packing switch on, plain "packed" means the same as "bitpacked".
  const bool bit_packed = bitpacked_keyword || switch_on(cs_bitpacking);
  tdef* def = nullptr;
  switch (scanner().token) {
    // Arrays receive the packing as an argument. Sets and files are read as without the keyword.
    case _ARRAY: parse_array_type(def, bit_packed, generic_def, generic_params); return def;
    case _SET: parse_set_type(def); return def;
    case _FILE: parse_named_type(def, tsingletypeoptions{stoAllowTypeDef}); return def;
    default: break;
  }
  const bool class_like = scanner().token == _CLASS || scanner().token == _OBJECT;
  // Bit packing is applied to records; classes and objects take the pack size 1 even if it was
  // asked for. The setting must last until the body has been read, and it is restored on return.
  tsaved<int8_t> saved_pack(active_settings.record_pack_size,
                            bit_packed && !class_like ? int8_t{-2} : int8_t{1});
  if (scanner().token == _CLASS) {
    next_token();
    return object_type(odt_class, declared_sym, generic_def, generic_params);
  }
  if (scanner().token == _OBJECT) {
    next_token();
    return object_type(odt_object, declared_sym, generic_def, generic_params);
  }
  expect_token(_RECORD);
  return record_type(declared_sym, generic_def, generic_params);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

tdef* resolve_unspecialized_generic(tsym* sym) {
  return resolve_unspecialized_generic_named(sym != nullptr ? sym->real_name : std::string());
}

// Dispatches on the current token. had_type_keyword goes in and out: on entry it tells that "type"
// came before, and it is cleared when that word turns out to open a type helper.
void parse_type_expression(tdef*& def, ttypesym* declared_sym, tdef* generic_def,
                           TZEObjectList* generic_params, bool parse_procvar_directives,
                           bool& had_type_keyword) {
  const tnesting_guard nesting;
  tscannerfile& sc = scanner();
  def = nullptr;
  // After "type" just a name, a string or a file may follow. The word "reference" is refused too
  // when it would begin a function reference. The error is reported, and reading continues with
  // whatever form is there.
  if (had_type_keyword &&
      ((sc.token != _ID && sc.token != _STRING && sc.token != _FILE) ||
       (is_identifier(_REFERENCE) && mode_on(m_function_references))))
    expect_token(_ID);

  switch (sc.token) {
    case _CARET: def = parse_pointer_type(false); break;
    case _LKLAMMER: def = parse_enumeration(declared_sym); break;
    case _ID:
      // In "type helper" the first word belongs to the helper syntax, so the flag is cleared and
      // the caller does not treat the declaration as a distinct copy of a type.
      if (sc.keyword_token == _HELPER && had_type_keyword && mode_on(m_type_helpers)) {
        had_type_keyword = false;
        next_token();
        def = object_type(odt_helper, declared_sym, generic_def, generic_params, ht_type);
      } else if (sc.keyword_token == _REFERENCE && mode_on(m_function_references)) {
        next_token();
        expect_token(_TO);
        tprocvardef* procvar = parse_procedure_type(generic_def, generic_params, declared_sym,
                                                    false, parse_procvar_directives);
        // The flag marks the difference from an ordinary procedural type. It is set just on a real
        // procedural definition; a nil result becomes the error type at the end.
        if (procvar != nullptr && procvar->kind == procvardef)
          procvar->proc_options.include(po_is_function_ref);
        def = procvar;
      } else {
        def = parse_expression_type(declared_sym);
      }
      break;
    case _SET: parse_set_type(def); break;
    case _FILE:
    case _STRING:
      parse_named_type(def, had_type_keyword ? tsingletypeoptions{}
                                             : tsingletypeoptions{stoAllowTypeDef});
      break;
    case _ARRAY: parse_array_type(def, false, generic_def, generic_params); break;
    case _CLASS:
      next_token();
      // In Delphi mode "class of" counts as a class reference just within a type section.
      // Elsewhere the object reader goes on from "of".
      if (sc.token == _OF && (!mode_on(m_delphi) || current_block_type == bt_type)) {
        next_token();
        def = parse_class_reference();
      } else if (is_identifier(_HELPER)) {
        next_token();
        def = object_type(odt_helper, declared_sym, generic_def, generic_params, ht_class);
      } else {
        def = object_type(odt_class, declared_sym, generic_def, generic_params);
      }
      break;
    case _OBJECT:
      next_token();
      def = object_type(odt_object, declared_sym, generic_def, generic_params);
      break;
    case _PACKED:
    case _BITPACKED: {
      // Noted before the next token is read, since that overwrites the keyword.
      const bool bitpacked = sc.token == _BITPACKED;
      next_token();
      def = parse_packed_type(bitpacked, declared_sym, generic_def, generic_params);
      break;
    }
    case _RECORD:
      next_token();
      // Without advanced records the word is left alone, so a record whose first field is called
      // helper is still read as a plain record.
      if (is_identifier(_HELPER) && mode_on(m_advanced_records)) {
        next_token();
        def = object_type(odt_helper, declared_sym, generic_def, generic_params, ht_record);
      } else {
        def = record_type(declared_sym, generic_def, generic_params);
      }
      break;
    case _CPPCLASS:
      next_token();
      def = object_type(odt_cppclass, declared_sym, generic_def, generic_params);
      break;
    case _PROCEDURE:
    case _FUNCTION:
      def = parse_procedure_type(generic_def, generic_params, nullptr, true,
                                 parse_procvar_directives);
      break;
    case _INTERFACE:
      // The message does not stop the parse: the interface body is still read, so its tokens do
      // not cause follow-up errors.
      if (!mode_on(m_class)) emit_message(msg_parser_you_need_objzek_s2_or_delphi);
      next_token();
      def = object_type(active_settings.interface_kind == it_interfacecorba ? odt_interfacecorba
                                                                           : odt_interfacecom,
                        declared_sym, generic_def, generic_params);
      break;
    case _DISPINTERFACE:
      next_token();
      def = object_type(odt_dispinterface, declared_sym, generic_def, generic_params);
      break;
    case _KLAMMERAFFE:
      // In the ISO and extended Pascal modes the at sign is another spelling of "^". In other
      // modes it starts an expression.
      if (mode_on(m_iso) || mode_on(m_extpas)) {
        def = parse_pointer_type(true);
        break;
      }
      def = parse_expression_type(declared_sym);
      break;
    default: def = parse_expression_type(declared_sym); break;
  }
  // Readers may leave nil after a failure. Turning it into the error type here lets callers use
  // the result without a nil test.
  if (def == nullptr) def = error_type;
}

void parse_anonymous_type(tdef*& def, bool parse_procvar_directives, tdef* generic_def) {
  bool had_type_keyword = false;
  parse_type_expression(def, nullptr, generic_def, nullptr, parse_procvar_directives,
                        had_type_keyword);
}

namespace {

// A forward definition made for a name that turned out to be specialised
// (or refused) belongs to no table and no pointer, so nothing else frees it.
void drop_unowned_forward(tdef* def) {
  // Pointers and class references that keep a forward definition queue themselves for resolution,
  // so this must be called before such a definition is handed out.
  if (def->kind == forwarddef && def->owner == nullptr) delete def;
}

}  // namespace

// Works in three steps: read the name or the string or file form, decide whether type arguments
// follow, then either instantiate the generic or check the plain name against the generic context.
void parse_named_type(tdef*& def, tsingletypeoptions options) {
  tscannerfile& sc = scanner();
  const bool allow_specialization = allows_specialization(options);
  bool specialize = false;
  ttypeidentifier ident;
  def = error_type;
  // The loop repeats just for the word "specialize": it is consumed, and the second round reads
  // the name after it.
  for (;;) {
    if (sc.token == _STRING) {
      parse_string_type(def, options.contains(stoAllowTypeDef));
    } else if (sc.token == _FILE) {
      next_token();
      if (accept_token(_OF)) {
        // The use is reported where type definitions are not allowed, as in parameters, but the
        // file type is still read and built.
        if (!options.contains(stoAllowTypeDef))
          emit_message(msg_parser_parameters_or_result_types_cannot_contain);
        tdef* element = nullptr;
        const tfileposinfo element_position = current_token_position;
        parse_named_type(element, tsingletypeoptions{stoAllowTypeDef});
        // Typed files store their elements as raw data, so elements that need initialisation or
        // finalisation, such as reference-counted ones, are reported.
        if (element->needs_init_final())
          emit_message(msg_parser_typed_files_cannot_contain_reference_counted);
        else if (def_is_wasm_reference_type(element))
          emit_message_at(element_position, msg_type_webassembly_reference_in_memory);
        def = cfiledef->create(ctor_def_create_typed_file{}, element);
      } else {
        // An untyped file uses the one shared definition instead of a new one.
        def = file_def;
      }
    } else if (sc.token == _ID) {
      if (!mode_on(m_delphi) && sc.keyword_token == _SPECIALIZE && !specialize) {
        next_token();
        if (!allow_specialization) {
          emit_message(msg_parser_parameters_or_result_types_cannot_contain);
          skip_to_token(_SEMICOLON);
          def = error_type;
          return;
        }
        specialize = true;
        continue;
      }
      parse_type_identifier(ident, options.contains(stoIsForwardDef), true,
                            !(specialize && allow_specialization));
      if (ident.specialize_read) {
        if (specialize) report_internal_error(ie_second_specialize);
        specialize = true;
      }
      def = ident.def;
      parse_nested_type_reference(def, options.contains(stoIsForwardDef), allow_specialization,
                                  nullptr);
    } else {
      emit_message(msg_type_type_identifier_expected);
      def = error_type;
    }
    break;
  }

  // Delphi mode has no introducing word, so the token after the name decides, and the value set
  // above is replaced.
  if (mode_on(m_delphi) && allow_specialization)
    specialize = sc.token == _LT || sc.token == _LSHARPBRACKET;
  if (specialize && def->kind == forwarddef &&
      (ident.sym == nullptr || ident.sym->kind != typesym)) {
    // Instantiation needs an existing generic, and an unknown or non-type name offers none, as in
    // a pointer to an undeclared name with type arguments. The message comes before the deletion
    // because it reads the name from the forward definition.
    emit_message_1arg(msg_type_type_is_not_completely_defined, type_name_for_message(def));
    drop_unowned_forward(def);
    def = error_type;
    specialize = false;
  }
  // The rest of the type, such as an argument list, is skipped so that it does not lead to further
  // messages.
  if (def == error_type) {
    skip_to_semicolon_or_bracket();
    return;
  }
  if (specialize) {
    // The found symbol is a type symbol here, since the test above turned the other cases into the
    // error type. The forward definition is no longer needed and is exchanged for the generic
    // itself.
    if (def->kind == forwarddef) {
      drop_unowned_forward(def);
      def = static_cast<ttypesym*>(ident.sym)->type_def;
    }
    std::string name;
    TSymtable* table = ident.table;
    // The symbol found by lookup comes first. After the enclosing-structure shortcut there is
    // none, so the definition's own symbol is used, and a structure still without a symbol gives
    // its structure name.
    if (ident.sym != nullptr) {
      name = ident.sym->real_name;
    } else if (def->type_symbol != nullptr) {
      name = def->type_symbol->real_name;
      table = def->type_symbol->owner;
    } else if (is_record_or_object_def(def)) {
      name = static_cast<tabstractrecorddef*>(def)->struct_name;
      table = def->owner != nullptr ? def->owner : symtable_stack->top();
    }
    def = specialize_named(def, ident.unit_qualified, name, table,
                           options.contains(stoParseClassParent));
    // A nested type may follow the type arguments. It has to be looked up in the instantiated
    // type, so this second call comes after the specialisation.
    parse_nested_type_reference(def, options.contains(stoIsForwardDef), allow_specialization,
                                nullptr);
  } else {
    check_generic_context(def, ident.sym, false);
  }
  // Helpers are accepted just where a parent is being named, because a helper may inherit from
  // another one.
  if (def != error_type && is_any_helper_def(def) && !options.contains(stoParseClassParent)) {
    emit_message(msg_parser_objective_c_categories_and_object_pascal);
    def = error_type;
  }
}

tdef* parse_result_type(tsingletypeoptions options) {
  tdef* def = nullptr;
  parse_named_type(def, options);
  // The file type is reported but still returned, so the caller can go on with the declaration.
  if (def->kind == filedef) emit_message(msg_parser_illegal_function_result_type);
  return def;
}

// Follows ".Name" parts from def inward and replaces def at each step. chain, if given, lists the
// structures between the innermost declaration and def, with the one nearest to def at the back.
void parse_nested_type_reference(tdef*& def, bool allow_forward, bool allow_specialization,
                                 std::vector<tabstractrecorddef*>* chain) {
  tscannerfile& sc = scanner();
  while (sc.token == _POINT &&
         (def->kind == recorddef || is_class_def(def) || is_object_def(def))) {
    // A class known just by a formal declaration has no members to search, so its full definition
    // is taken first.
    if (is_class_def(def)) def = full_definition_of_formal(def, true);
    next_token();
    // Names on the path to the declaration in progress are matched without a symbol lookup. With
    // Inner inside Middle inside Outer, Outer is matched with Inner and Middle in the chain;
    // ".Middle" takes the back entry, and ".Inner" would then take the next.
    if (chain != nullptr && !chain->empty() && sc.token == _ID &&
        chain->back()->struct_name == sc.pattern) {
      def = chain->back();
      chain->pop_back();
      next_token();
      continue;
    }
    // Once a name leaves the recorded path, the remaining entries no longer lie below def, so the
    // chain is not consulted again.
    chain = nullptr;
    ttypeidentifier ident;
    {
      // Only the members of the type itself are found.
      TSymtablestack members;
      members.push(def->own_symtable(gs_record));
      // Declared after members, so the old stack pointer is restored before the temporary stack is
      // destroyed.
      tsaved<TSymtablestack*> saved_stack(symtable_stack, &members);
      parse_type_identifier(ident, allow_forward, false, false);
      members.pop(def->own_symtable(gs_record));
    }
    def = ident.def;
    if (ident.specialize_read || (mode_on(m_delphi) && sc.token == _LT)) {
      // The arguments are read even when a specialisation is not allowed here, so that they do not
      // remain as stray tokens.
      if (!allow_specialization) emit_message(msg_parser_parameters_or_result_types_cannot_contain);
      if (ident.sym != nullptr)
        def = specialize_named(def, false, ident.sym->real_name, ident.sym->owner);
    }
  }
}

// Compares the current identifier with start and then with each structure around it, innermost
// first. On false nothing was consumed and def is unchanged, so the caller can read the same token
// in another way.
bool resolve_enclosing_struct_reference(tdef*& def, tabstractrecorddef* start,
                                        bool allow_forward) {
  tscannerfile& sc = scanner();
  if (sc.token != _ID) return false;
  std::vector<tabstractrecorddef*> chain;
  tdef* walk = start;
  while (is_record_or_object_def(walk)) {
    auto* structure = static_cast<tabstractrecorddef*>(walk);
    if (structure->struct_name == sc.pattern) {
      next_token();
      def = structure;
      parse_nested_type_reference(def, allow_forward, true, &chain);
      return true;
    }
    // A structure is recorded after its name failed to match, so at a match the last entry is the
    // direct child of the matched structure. parse_nested_type_reference relies on this order.
    chain.push_back(structure);
    // The step outward goes through the table that owns the structure to the definition owning
    // that table. A structure without an owner, or one owned by something that is no structure,
    // ends the walk.
    walk = structure->owner != nullptr ? structure->owner->def_owner : nullptr;
  }
  return false;
}
