// Routine headings: the routine's name in its forms, the interface method
// resolution clause, and the formal parameter list.

#include "parser/pdecsub.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/csaved.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

ttoken current_operator_token = NOTOKEN;

const std::array<const char*, operator_name_count> operator_name_table = {
    "error",     "plus",    "minus",      "star",     "slash",   "equal",    "greater",
    "lower",     "greater_or_equal",      "lower_or_equal",      "not_equal", "sym_diff",
    "starstar",  "as",      "in",         "is",       "or",      "and",      "div",
    "mod",       "not",     "shl",        "shr",      "xor",     "assign",   "explicit",
    "enumerator", "initialize", "finalize", "addref", "copy",    "inc",      "dec"};
static_assert(_OP_DEC - NOTOKEN + 1 == operator_name_count);

namespace {

constexpr int32_t ie_anonymous_outside_static_or_local = 2021050101;
constexpr int32_t ie_scope_counts_differ = 201011260;
constexpr int32_t ie_no_generic_of_specialization = 200512113;
constexpr int32_t ie_generic_without_table = 200512114;
constexpr int32_t ie_definition_not_in_table = 2014052301;
constexpr int32_t ie_no_definition_at_index = 200512115;
constexpr int32_t ie_interface_argument_without_module = 2016112803;
constexpr int32_t ie_generic_interface_without_module = 2022102105;

// The names of one heading part: the lookup key (upper case) and the name as
// written, with the generic suffix "$n" when generic parameters were read,
// and the plain forms without it.
struct theadingname {
  std::string upper;
  std::string written;
  std::string plain_upper;
  std::string plain_written;
  bool is_specialize = false;
  ttoken token = NOTOKEN;
  ttoken keyword = NOTOKEN;
  tfileposinfo position;
  TZEObjectList* generic_params = nullptr;  // owned while held here

  // Frees the list with the parameter symbols no definition took (those of
  // a method implementation's qualifier, or of a constructor).
  void discard_generic_params() {
    free_generic_parameter_list(generic_params);
    generic_params = nullptr;
  }
  void set_all(const std::string& name) {
    upper = plain_upper = TSymtable::make_key(name);
    written = plain_written = name;
  }
  ~theadingname() { discard_generic_params(); }
};

// The topmost table of the scope stack that is not a with table.
TSymtable* heading_symtable() {
  for (psymtablestackitem item = symtable_stack->top_item; item != nullptr; item = item->next)
    if (item->symtable->symtable_type != withsymtable) return item->symtable;
  return symtable_stack->top();
}

// The topmost global, static or local table: the level routines declared
// here are nested at.
uint8_t enclosing_routine_level() {
  for (psymtablestackitem item = symtable_stack->top_item; item != nullptr; item = item->next) {
    const TSymtabletype kind = item->symtable->symtable_type;
    if (kind == globalsymtable || kind == staticsymtable || kind == localsymtable)
      return item->symtable->symtable_level;
  }
  return 1;
}

// A name searched on the scope stack at the heading's position; the
// unknown-identifier error and the error symbol when it is not found.
tsym* find_heading_symbol(const theadingname& part) {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  if (lookup_symbol(part.upper, sym, table) && sym != nullptr) return sym;
  complain_unknown_identifier_at(part.written, part.position);
  return error_symbol;
}

// The operator a heading names, from the token kept by the name reader.
ttoken operator_of_token(ttoken token, ttoken keyword) {
  if (token >= _PLUS && token <= _OP_DEC) return token;
  if (token == _CARET) {
    emit_message_1arg(msg_parser_it_is_not_possible_to_overload, "**");
    return NOTOKEN;
  }
  if (token == _ID) {
    switch (keyword) {
      case _DEC: return _OP_DEC;
      case _INC: return _OP_INC;
      case _COPY: return _OP_COPY;
      case _ADDREF: return _OP_ADDREF;
      case _EXPLICIT: return _OP_EXPLICIT;
      case _FINALIZE: return _OP_FINALIZE;
      case _ENUMERATOR: return _OP_ENUMERATOR;
      case _INITIALIZE: return _OP_INITIALIZE;
      default: break;
    }
    if (active_settings.mode_switch_set.contains(m_delphi)) {
      switch (keyword) {
        case _IN: return _OP_IN;
        case _ADD:
        case _POSITIVE: return _PLUS;
        case _SUBTRACT:
        case _NEGATIVE: return _MINUS;
        case _MULTIPLY: return _STAR;
        case _DIVIDE: return _SLASH;
        case _INTDIVIDE: return _OP_DIV;
        case _MODULUS: return _OP_MOD;
        case _EQUAL: return _EQ;
        case _NOTEQUAL: return _NE;
        case _LESSTHAN: return _LT;
        case _LESSTHANOREQUAL: return _LTE;
        case _GREATERTHAN: return _GT;
        case _GREATERTHANOREQUAL: return _GTE;
        case _IMPLICIT: return _ASSIGNMENT;
        case _BITWISEAND:
        case _LOGICALAND: return _OP_AND;
        case _BITWISEOR:
        case _LOGICALOR: return _OP_OR;
        case _BITWISEXOR:
        case _LOGICALXOR: return _OP_XOR;
        case _LOGICALNOT: return _OP_NOT;
        case _LEFTSHIFT: return _OP_SHL;
        case _RIGHTSHIFT: return _OP_SHR;
        default: break;
      }
    }
  }
  emit_message_1arg(msg_parser_it_is_not_possible_to_overload, "");
  return NOTOKEN;
}

// Sets current_operator_token from the kept token and names the part after
// the operator.
void read_operator_name(theadingname& part) {
  current_operator_token = operator_of_token(part.token, part.keyword);
  part.set_all(operator_name_table[current_operator_token - NOTOKEN]);
}

// One name part of the heading.
void read_heading_name_part(theadingname& part, tproctypeoption kind, tparse_proc_flags flags) {
  tscannerfile& scanner = *active_scanner();
  part.token = scanner.token;
  part.keyword = scanner.keyword_token;
  part.position = current_token_position;
  part.is_specialize = false;
  part.discard_generic_params();
  if (kind == potype_operator) {
    current_operator_token = NOTOKEN;
    if (scanner.token != _ID) {
      read_operator_name(part);
      scanner.read_next_token(true);
      return;
    }
  }
  part.upper = part.plain_upper = scanner.pattern;
  part.written = part.plain_written = scanner.raw_pattern;
  if (!active_settings.mode_switch_set.contains(m_delphi) && scanner.keyword_token == _SPECIALIZE)
    part.is_specialize = true;
  expect_token(_ID);
  if ((flags.contains(ppf_generic) || active_settings.mode_switch_set.contains(m_delphi)) &&
      (scanner.token == _LT || scanner.token == _LSHARPBRACKET)) {
    const ttoken closing = scanner.token == _LT ? _GT : _RSHARPBRACKET;
    scanner.read_next_token(true);
    if (scanner.token == _GT || scanner.token == _RSHARPBRACKET) {
      emit_message(msg_type_type_identifier_expected);
      scanner.read_next_token(true);
      return;
    }
    // Constraints belong to a generic routine's declaration; written after
    // a type's name in a method implementation they are reported by
    // check_method_generic_parameters, after a merge by the heading match.
    part.generic_params = parse_generic_parameter_list(true);
    if (part.generic_params == nullptr) report_internal_error(ie_heading_generic_params_missing);
    if (part.generic_params->count() == 0) report_internal_error(ie_heading_generic_params_empty);
    const std::string suffix = "$" + std::to_string(part.generic_params->count());
    part.upper += suffix;
    part.written += suffix;
    // The scanner may deliver the closing bracket in either form.
    if (!accept_token(closing == _GT ? _RSHARPBRACKET : _GT)) expect_token(closing);
  }
}

// The generic parameters written after a generic record's or class's name
// in a method implementation must be the type's own, by name and without
// constraints.
void check_method_generic_parameters(tstoreddef* type, TZEObjectList* written) {
  if (!type->generic_params) report_internal_error(ie_method_generic_params_missing);
  if (written == nullptr || written->count() == 0)
    report_internal_error(ie_method_generic_params_unwritten);
  if (written->count() != type->generic_params->count())
    report_internal_error(ie_method_generic_params_count);
  for (int32_t i = 0; i < written->count(); ++i) {
    auto* given = static_cast<tsym*>(written->item_at(i));
    tsym* declared = type->generic_params->item_at(static_cast<uint64_t>(i));
    if (TSymtable::make_key(given->real_name) != TSymtable::make_key(declared->real_name)) {
      emit_message_at_1arg(given->file_pos, msg_sym_generic_type_parameter_does_not_match,
                           given->real_name);
      emit_message_at_1arg(declared->file_pos, msg_sym_generic_type_parameter_declared_as,
                           declared->real_name);
    }
    const tdef* given_type = generic_argument_def(given);
    if (given->kind == constsym ||
        (given_type != nullptr && given_type->def_options.contains(df_genconstraint)))
      emit_message_at(given->file_pos, msg_parser_generic_constraint_not_allowed_here);
  }
}

bool is_class_like_with_interfaces(tabstractrecorddef* astruct) {
  if (astruct == nullptr || astruct->kind != objectdef) return false;
  auto* object = static_cast<tobjectdef*>(astruct);
  return is_class_def(object) && object->implemented_interfaces != nullptr &&
         !object->implemented_interfaces->empty();
}

// The module a definition belongs to: that of its table, the current one
// for a definition without table.
tmodule* module_of_definition(const tdef* def) {
  return def->owner != nullptr ? module_of_symtable(def->owner) : current_module;
}

// The specialisation an interface name written with type arguments
// ("IFoo<Integer>") names in a method resolution clause: the type symbol
// the instantiation gave it, found by the name the instantiation built
// from the generic, its module and the arguments.  The error symbol after
// a reported failure, or when the name denotes no type.
tsym* resolve_generic_interface_name(const theadingname& part) {
  bool all_types = true;
  std::string unique = "$";
  std::string readable;
  for (int32_t i = 0; i < part.generic_params->count(); ++i) {
    auto* given = static_cast<tsym*>(part.generic_params->item_at(i));
    tsym* found = nullptr;
    TSymtable* found_in = nullptr;
    if (!lookup_symbol(TSymtable::make_key(given->real_name), found, found_in) ||
        found == nullptr) {
      complain_unknown_identifier_at(given->real_name, given->file_pos);
      all_types = false;
      continue;
    }
    if (found->kind != typesym) {
      emit_message_at(given->file_pos, msg_type_type_identifier_expected);
      all_types = false;
      continue;
    }
    tdef* type = static_cast<ttypesym*>(found)->type_def;
    tmodule* module = module_of_definition(type);
    if (module == nullptr) report_internal_error(ie_interface_argument_without_module);
    unique += "_$" + upper_hex8(module->unit_index) + "$$" + type->id_as_hex_text();
    if (i > 0) readable += ",";
    readable += found->display_name();
  }
  if (!all_types) return error_symbol;

  tsym* generic_sym = nullptr;
  TSymtable* generic_table = nullptr;
  if (!lookup_symbol(part.upper, generic_sym, generic_table) || generic_sym == nullptr ||
      generic_sym->kind != typesym)
    return error_symbol;
  tdef* generic = static_cast<ttypesym*>(generic_sym)->type_def;
  std::string owner_text = generic->enclosing_types_prefix();
  if (generic->owner != nullptr) {
    tmodule* module = module_of_symtable(generic->owner);
    if (module == nullptr) report_internal_error(ie_generic_interface_without_module);
    owner_text = owner_text.empty() ? module->module_name : module->module_name + "." + owner_text;
  }
  std::string name;
  build_specialization_name(name, part.written, unique, owner_text);
  tsym* specialization = nullptr;
  TSymtable* specialization_table = nullptr;
  if (lookup_symbol(upper_string(name), specialization, specialization_table) &&
      specialization != nullptr)
    return specialization;
  emit_message_at_1arg(part.position, msg_type_generic_declaration_of_differs_from_previous,
                       part.plain_written + "<" + readable + ">");
  return error_symbol;
}

// The interface method resolution clause after "IFoo": true after a valid
// clause, false after error 3169.
bool read_interface_method_resolution(tabstractrecorddef* astruct, theadingname& part) {
  tscannerfile& scanner = *active_scanner();
  expect_token(_POINT);
  tsym* sym = part.generic_params != nullptr && !part.is_specialize
                  ? resolve_generic_interface_name(part)
                  : find_heading_symbol(part);
  auto* object = static_cast<tobjectdef*>(astruct);
  if (sym != nullptr && sym->kind == typesym &&
      static_cast<ttypesym*>(sym)->type_def->kind == objectdef) {
    tdef* interface_def = static_cast<ttypesym*>(sym)->type_def;
    for (auto& entry : *object->implemented_interfaces) {
      if (entry->interface_def != interface_def) continue;
      std::string interface_name = part.upper;
      auto* interface_object = static_cast<tobjectdef*>(interface_def);
      if (interface_object->def_options.contains(df_generic) ||
          interface_object->def_options.contains(df_specialization))
        interface_name = interface_object->struct_name;
      if (entry->getter_sym != nullptr)
        emit_message_2args(msg_parser_interface_cannot_have_method_resolutions_already,
                           interface_object->qualified_type_name(), object->struct_real_name);
      const std::string method = scanner.pattern;
      expect_token(_ID);
      expect_token(_EQ);
      if (scanner.token == _ID)
        entry->map_method_name(interface_name + "." + method, scanner.pattern);
      expect_token(_ID);
      return true;
    }
  }
  emit_message(msg_parser_interface_identifier_expected);
  expect_token(_ID);
  if (accept_token(_EQ)) expect_token(_ID);
  return false;
}

// Whether a symbol found for the heading's name is hidden and the search
// repeated (true), with the placeholder mark where that applies.
bool hide_clashing_symbol(tsym* sym, bool has_generic_params, bool& make_placeholder) {
  const tmodeswitches& mode = active_settings.mode_switch_set;
  if (sym->kind == unitsym && !mode.contains(m_tp7)) {
    hide_symbol(sym);
    return true;
  }
  if (mode.contains(m_delphi) && sym->kind == absolutevarsym) {
    const auto* var = static_cast<tabstractvarsym*>(sym);
    if (var->var_options.contains(vo_is_funcret) && !var->var_options.contains(vo_is_result)) {
      hide_symbol(sym);
      return true;
    }
  }
  if (sym->kind == typesym && sym->sym_options.contains(sp_generic_dummy) && !has_generic_params &&
      static_cast<ttypesym*>(sym)->type_def->kind == undefineddef) {
    hide_symbol(sym);
    make_placeholder = true;
    return true;
  }
  return false;
}

// A symbol that is no routine under the heading's name: reported, and the
// name made unique so that a new routine symbol can be entered.
void rename_after_clash(theadingname& part, int32_t message_number, const std::string& arg) {
  if (arg.empty())
    emit_message(message_number);
  else
    emit_message_1arg(message_number, arg);
  const std::string suffix = "$" + std::to_string(current_source_position.line);
  part.written += suffix;
  part.upper = TSymtable::make_key(part.written);
}

int32_t clash_message() {
  return active_settings.mode_switch_set.contains(m_zek)
             ? msg_parser_overloaded_identifier_isnt_a_function
             : msg_sym_duplicate_identifier_error;
}

// Whether a generic placeholder of the name is declared in an ancestor of
// the class or object.
bool ancestor_has_generic_placeholder(tabstractrecorddef* astruct, const std::string& key) {
  if (astruct == nullptr || astruct->kind != objectdef) return false;
  for (tobjectdef* parent = static_cast<tobjectdef*>(astruct)->parent_def; parent != nullptr;
       parent = parent->parent_def) {
    if (parent->member_table == nullptr) continue;
    tsym* sym = parent->member_table->find_symbol(key);
    if (sym != nullptr && sym->sym_options.contains(sp_generic_dummy)) return true;
  }
  return false;
}

// Looks the key up in the heading's table and, for a body in the
// implementation part, in the module's interface table.
tsym* find_in_heading_tables(TSymtable* table, const std::string& key) {
  tsym* sym = table->find_symbol(key);
  if (sym == nullptr && !headings_only && current_module != nullptr &&
      table == current_module->local_symtable && current_module->global_symtable != nullptr)
    sym = current_module->global_symtable->find_symbol(key);
  return sym;
}

// The routine definition of the generic struct at the index the
// specialised one has in its own struct.
tprocdef* generic_of_specialized_method(tabstractrecorddef* astruct, tprocdef* def) {
  auto* generic = static_cast<tabstractrecorddef*>(astruct->generic_def);
  if (generic == nullptr) report_internal_error(ie_no_generic_of_specialization);
  if (generic->member_table == nullptr) report_internal_error(ie_generic_without_table);
  int32_t index = -1;
  int32_t position = 0;
  for (int32_t i = 0; i < astruct->member_table->def_list->count(); ++i) {
    tdef* item = astruct->member_table->def_list->item_at(i);
    if (item->kind != procdef) continue;
    if (item == def) {
      index = position;
      break;
    }
    ++position;
  }
  if (index < 0) report_internal_error(ie_definition_not_in_table);
  position = 0;
  for (int32_t i = 0; i < generic->member_table->def_list->count(); ++i) {
    tdef* item = generic->member_table->def_list->item_at(i);
    if (item->kind != procdef) continue;
    if (position == index) return static_cast<tprocdef*>(item);
    ++position;
  }
  // A method the generic's declaration refused (declared twice) was
  // dropped from the generic, not from the tokens replayed for the
  // specialisation: the specialisation refuses it again.
  if (!errors_counted()) report_internal_error(ie_no_definition_at_index);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Scopes of nested structures

int32_t push_nested_struct_scopes(tabstractrecorddef* astruct) {
  if (astruct == nullptr) return 0;
  int32_t count = 0;
  TSymtable* owner = astruct->owner;
  if (owner != nullptr && (owner->symtable_type == ObjectSymtable ||
                           owner->symtable_type == recordsymtable) &&
      owner->def_owner != nullptr)
    count += push_nested_struct_scopes(static_cast<tabstractrecorddef*>(owner->def_owner));
  // The ancestors root first, then the struct's own table.
  std::vector<TSymtable*> chain;
  for (tabstractrecorddef* item = astruct; item != nullptr;) {
    if (item->member_table != nullptr) chain.push_back(item->member_table);
    if (item->kind != objectdef) break;
    item = static_cast<tobjectdef*>(item)->parent_def;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    symtable_stack->push(*it);
    ++count;
  }
  return count;
}

int32_t pop_nested_struct_scopes(tabstractrecorddef* astruct) {
  if (astruct == nullptr) return 0;
  int32_t count = 0;
  for (tabstractrecorddef* item = astruct; item != nullptr;) {
    if (item->member_table != nullptr) {
      symtable_stack->pop(item->member_table);
      ++count;
    }
    if (item->kind != objectdef) break;
    item = static_cast<tobjectdef*>(item)->parent_def;
  }
  TSymtable* owner = astruct->owner;
  if (owner != nullptr && (owner->symtable_type == ObjectSymtable ||
                           owner->symtable_type == recordsymtable) &&
      owner->def_owner != nullptr)
    count += pop_nested_struct_scopes(static_cast<tabstractrecorddef*>(owner->def_owner));
  return count;
}

// ---------------------------------------------------------------------------
// The heading

namespace {

// The first name part: a generated name for an anonymous routine, the
// generic routine's name when a recorded heading is read again, else the
// part at the current token.
void read_first_heading_part(theadingname& part, TSymtable* table, tproctypeoption kind,
                             tparse_proc_flags flags, tdef* generic_def,
                             const tfileposinfo& start_position) {
  tscannerfile& scanner = *active_scanner();
  if (generic_def == nullptr) {
    if (flags.contains(ppf_anonymous)) {
      if (table->symtable_type != staticsymtable && table->symtable_type != localsymtable)
        report_internal_error(ie_anonymous_outside_static_or_local);
      part.set_all("__ZEKINTERNAL__Anonymous_" + std::to_string(table->sym_list->count()));
      part.position = start_position;
    } else {
      read_heading_name_part(part, kind, flags);
    }
  } else {
    // Re-reading a recorded heading: the recording began after the name
    // and its generic parameters, so the name is the generic routine's
    // (the caller supplies the parameters); a recording that holds the
    // name has it read again.
    if (generic_def->kind == procdef && scanner.token != _ID &&
        !current_routine_specialization_name.empty()) {
      part.set_all(current_routine_specialization_name);
      part.position = current_token_position;
    } else {
      read_heading_name_part(part, kind, tparse_proc_flags{});
    }
  }
}

// The interface named after "specialize", read as a type expression: its
// type symbol's name becomes the part's name (empty when it is no type).
void read_specialized_interface_name(theadingname& part) {
  texprflags expression_flags;
  expression_flags.include(ef_type_only);
  expression_flags.include(ef_had_specialize);
  tnode* type_node = parse_factor(false, expression_flags);
  std::string interface_name;
  if (type_node != nullptr && type_node->nodetype == typen) {
    tdef* type = type_node->resultdef;
    if (type != nullptr && type->type_symbol != nullptr)
      interface_name = type->type_symbol->real_name;
  }
  delete type_node;
  part.set_all(interface_name);
}

// Class.Method, Outer.Inner.Method: follows the qualifiers to the struct
// and returns the struct's routine symbol of the name, or nil. The struct
// is forgotten (nil) when a qualifier is no record or object type or the
// struct has no member of the name.
tprocsym* resolve_qualified_heading_name(tabstractrecorddef*& astruct, theadingname& part,
                                         tproctypeoption kind, tparse_proc_flags flags,
                                         tfileposinfo& start_position) {
  tscannerfile& scanner = *active_scanner();
  const tfileposinfo saved_source_position = current_source_position;
  current_source_position = part.position;
  tsym* qualifier = find_heading_symbol(part);
  current_source_position = saved_source_position;
  for (;;) {
    const tfileposinfo qualifier_position = part.position;
    const bool is_struct_type =
        qualifier != nullptr && qualifier->kind == typesym &&
        is_record_or_object_def(static_cast<ttypesym*>(qualifier)->type_def);
    if (is_struct_type && part.generic_params != nullptr) {
      auto* type = static_cast<tstoreddef*>(static_cast<ttypesym*>(qualifier)->type_def);
      if (type->is_open_generic())
        check_method_generic_parameters(type, part.generic_params);
    }
    accept_token(_POINT);
    start_position = current_token_position;
    read_heading_name_part(part, kind, flags);
    if (!is_struct_type) {
      emit_message_at(qualifier_position, msg_parser_class_identifier_expected);
      astruct = nullptr;
      return nullptr;
    }
    astruct = static_cast<tabstractrecorddef*>(static_cast<ttypesym*>(qualifier)->type_def);
    if (scanner.token == _POINT) {
      // A nested type: looked up in the enclosing type's own table.
      qualifier = astruct->member_table != nullptr
                      ? astruct->member_table->find_symbol(part.upper)
                      : nullptr;
      if (qualifier == nullptr) {
        complain_unknown_identifier_at(part.written, part.position);
        qualifier = error_symbol;
      }
      continue;
    }
    std::string key = part.upper;
    if (kind == potype_class_constructor || kind == potype_class_destructor) {
      part.set_all(lower_string(part.written));
      key = TSymtable::make_key("$" + part.written);
    } else if (kind == potype_operator) {
      if (current_operator_token == NOTOKEN) read_operator_name(part);
      key = TSymtable::make_key("$" + part.written);
    }
    tsym* member =
        astruct->member_table != nullptr ? astruct->member_table->find_symbol(key) : nullptr;
    if (member == nullptr) {
      emit_message_at(part.position, msg_parser_method_identifier_expected);
      astruct = nullptr;
      return nullptr;
    }
    if (member->kind == procsym) return static_cast<tprocsym*>(member);
    if (member->kind == typesym &&
        is_record_or_object_def(static_cast<ttypesym*>(member)->type_def)) {
      // A nested type needs its method after another ".".
      expect_token(_POINT);
      qualifier = member;
      continue;
    }
    if (active_settings.mode_switch_set.contains(m_zek))
      rename_after_clash(part, msg_parser_overloaded_identifier_isnt_a_function, part.written);
    else
      rename_after_clash(part, msg_parser_method_identifier_expected, "");
    return nullptr;
  }
}

// A plain name: the routine symbol of the name in the heading's tables, or
// nil; symbols in the way are hidden, or the name is made unique.
tprocsym* find_plain_routine_symbol(tabstractrecorddef* astruct, TSymtable* table,
                                    theadingname& part, tproctypeoption kind,
                                    const tfileposinfo& start_position, bool& make_placeholder) {
  for (;;) {
    current_token_position = start_position;
    if (kind == potype_operator && current_operator_token == NOTOKEN) read_operator_name(part);
    const std::string key =
        kind == potype_operator ? TSymtable::make_key("$" + part.written) : part.upper;
    tsym* found = find_in_heading_tables(table, key);
    if (found == nullptr) {
      if (ancestor_has_generic_placeholder(astruct, key)) make_placeholder = true;
      return nullptr;
    }
    if (found->kind == procsym) return static_cast<tprocsym*>(found);
    if (hide_clashing_symbol(found, part.generic_params != nullptr, make_placeholder)) continue;
    rename_after_clash(part, clash_message(), found->real_name);
    return nullptr;
  }
}

// An unqualified name, or a qualified one whose struct was forgotten: the
// routine symbol found for it, or nil.
tprocsym* resolve_unqualified_heading_name(tabstractrecorddef* astruct, TSymtable* table,
                                           theadingname& part, tproctypeoption kind,
                                           bool qualified, const tfileposinfo& start_position,
                                           bool& make_placeholder) {
  const bool is_class_constructor_or_destructor =
      kind == potype_class_constructor || kind == potype_class_destructor;
  if (!qualified && !headings_only &&
      (kind == potype_constructor || kind == potype_destructor ||
       is_class_constructor_or_destructor ||
       (kind == potype_operator && active_settings.mode_switch_set.contains(m_delphi))))
    emit_message(msg_parser_constructors_destructors_and_class_operators_must);
  if (!is_class_constructor_or_destructor && !qualified)
    return find_plain_routine_symbol(astruct, table, part, kind, start_position,
                                     make_placeholder);
  if (is_class_constructor_or_destructor) {
    part.set_all(lower_string(part.written));
    tsym* found = table->find_symbol(TSymtable::make_key("$" + part.written));
    if (found != nullptr && found->kind == procsym) return static_cast<tprocsym*>(found);
  }
  return nullptr;
}

// A new routine symbol for the heading, entered in its table; an operator
// takes the routine symbol of its internal name when there is one.
tprocsym* create_heading_routine_symbol(TSymtable* sym_table, const theadingname& part,
                                        tproctypeoption kind, tparse_proc_flags flags,
                                        bool make_placeholder) {
  current_token_position = part.position;
  std::string name = part.written;
  if (kind == potype_operator || kind == potype_class_constructor ||
      kind == potype_class_destructor)
    name = "$" + part.written;
  tsym* existing =
      kind == potype_operator ? sym_table->find_symbol(TSymtable::make_key(name)) : nullptr;
  if (existing != nullptr && existing->kind == procsym) return static_cast<tprocsym*>(existing);
  tprocsym* sym = cprocsym->create(ctor_sym_create{}, name);
  sym->file_pos = part.position;
  if (flags.contains(ppf_anonymous)) sym->sym_options.include(sp_internal);
  if (make_placeholder) sym->sym_options.include(sp_generic_dummy);
  sym_table->add_symbol(sym, true);
  return sym;
}

// The heading's new routine definition, nested one level below the
// routines of the enclosing table.
tprocdef* create_heading_definition(tabstractrecorddef* astruct, TSymtable* table, tprocsym* sym,
                                    tproctypeoption kind, tparse_proc_flags flags,
                                    tdef* generic_def, const tfileposinfo& start_position) {
  // Nesting past the deepest level is an error reported with the body; the
  // level stays at the last one a byte holds instead of wrapping round to
  // the unit's own, which would take the routine for one of the unit.
  current_token_position = start_position;
  const uint8_t enclosing_level = enclosing_routine_level();
  auto* def = static_cast<tprocdef*>(cprocdef->create(
      ctor_def_create{},
      static_cast<uint8_t>(enclosing_level == UINT8_MAX ? UINT8_MAX : enclosing_level + 1),
      generic_def == nullptr));
  def->owning_struct = astruct;
  def->proc_sym = sym;
  def->proc_type = kind;
  if (flags.contains(ppf_anonymous)) {
    def->proc_options.include(po_anonymous);
    if (table->symtable_type == localsymtable && table->def_owner != nullptr &&
        table->def_owner->kind == procdef) {
      const auto* outer = static_cast<const tprocdef*>(table->def_owner);
      if (outer->proc_options.contains(po_classmethod)) def->proc_options.include(po_classmethod);
      if (outer->proc_options.contains(po_staticmethod))
        def->proc_options.include(po_staticmethod);
    }
  }
  return def;
}

// A generic routine: the definition takes the heading's generic
// parameters, the plain name gets its placeholder symbol, and the rest of
// the declaration is recorded.
void set_up_generic_routine(tprocdef* def, tprocsym* sym, TSymtable* sym_table,
                            tabstractrecorddef* astruct, theadingname& part) {
  def->def_options.include(df_generic);
  symtable_stack->push(def->para_symtable);
  // The definition now holds the parameters; the list itself is the
  // heading's.
  attach_generic_parameters(def, part.generic_params);
  part.discard_generic_params();
  symtable_stack->pop(def->para_symtable);
  parsing_generic = true;
  tsym* placeholder = find_in_heading_tables(sym_table, part.plain_upper);
  if (placeholder == nullptr) {
    placeholder = cprocsym->create(ctor_sym_create{}, part.plain_written);
    sym_table->add_symbol(placeholder, true);
  } else if (placeholder->kind != procsym &&
             !(astruct != nullptr && symtable_stack->top()->symtable_level == 1)) {
    emit_message_1arg(msg_sym_duplicate_identifier_error, placeholder->real_name);
  }
  if (!placeholder->sym_options.contains(sp_generic_dummy)) {
    placeholder->sym_options.include(sp_generic_dummy);
    register_generic_dummy(placeholder, part.plain_upper);
  }
  if (placeholder->kind == procsym)
    static_cast<tprocsym*>(placeholder)->append_generic_overload(sym);
  def->create_generic_decl_token_buffer();
  active_scanner()->begin_token_recording(def->generic_decl_tokens.get());
}

// A method of a generic or specialised struct, the global mark, the
// position, the visibility and the optional mark of the definition.
void mark_heading_definition(tprocdef* def, tabstractrecorddef* astruct, TSymtable* sym_table,
                             const tfileposinfo& start_position) {
  if (astruct != nullptr && def->para_symtable->symtable_level == 2) {
    if (astruct->def_options.contains(df_generic)) {
      def->def_options.include(df_generic);
      parsing_generic = true;
    } else if (astruct->def_options.contains(df_specialization)) {
      if (current_specialization_def != nullptr) {
        def->def_options.include(df_specialization);
        def->generic_def = generic_of_specialized_method(astruct, def);
      } else {
        emit_message(msg_parser_explicit_implementation_of_methods_for_specializations);
      }
    }
  }
  if (astruct != nullptr) {
    TSymtable* top = symtable_stack->top();
    if (top->symtable_type == ObjectSymtable || top->symtable_type == recordsymtable ||
        top->symtable_level == 1)
      def->proc_options.include(po_global);
  }
  def->decl_position = start_position;
  def->visibility = sym_table->current_visibility;
  if (sym_table->currently_optional) def->proc_options.include(po_optional);
  if (astruct != nullptr && is_pascal_interface_def(astruct) && def->visibility == vis_published)
    def->synthetic_kind = tsk_invoke_helper;
}

// The parameter list, read with the struct's scopes and the definition's
// parameter table on the stack.
void read_heading_parameter_list(tprocdef* def, tabstractrecorddef* astruct) {
  tabstractrecorddef* const saved_struct = current_struct_def;
  tstoreddef* const saved_specialization = current_specialization_def;
  tstoreddef* const saved_generic = current_generic_def;
  int32_t pushed = 0;
  const bool push_struct = astruct != nullptr && def->para_symtable->symtable_level > 1 &&
                           symtable_stack->top()->symtable_type != ObjectSymtable &&
                           symtable_stack->top()->symtable_type != recordsymtable;
  if (push_struct) {
    pushed = push_nested_struct_scopes(astruct);
    current_struct_def = astruct;
    if (astruct->def_options.contains(df_generic)) current_generic_def = astruct;
    if (astruct->def_options.contains(df_specialization)) current_specialization_def = astruct;
  }
  if (def->is_open_generic()) current_generic_def = def;
  const bool push_params = def->para_symtable->symtable_type != staticsymtable;
  if (push_params) symtable_stack->push(def->para_symtable);
  parse_parameter_list(def);
  if (push_params) symtable_stack->pop(def->para_symtable);
  if (push_struct && pop_nested_struct_scopes(astruct) != pushed)
    report_internal_error(ie_scope_counts_differ);
  current_struct_def = saved_struct;
  current_specialization_def = saved_specialization;
  current_generic_def = saved_generic;
}

}  // namespace

bool parse_routine_heading(tabstractrecorddef* astruct, tproctypeoption kind,
                           tparse_proc_flags flags, tdef* generic_def,
                           TZEObjectList* generic_types, tprocdef*& def) {
  def = nullptr;
  tscannerfile& scanner = *active_scanner();
  tfileposinfo start_position = current_token_position;
  const bool saved_parsing_generic = parsing_generic;
  struct restore_generic_flag {
    bool value;
    ~restore_generic_flag() { parsing_generic = value; }
  } restore{saved_parsing_generic};
  TSymtable* table = heading_symtable();

  theadingname part;
  read_first_heading_part(part, table, kind, flags, generic_def, start_position);

  // Interface method resolution.
  if (is_class_like_with_interfaces(astruct) &&
      (scanner.token == _POINT || (part.is_specialize && scanner.token == _ID))) {
    if (part.is_specialize) read_specialized_interface_name(part);
    return read_interface_method_resolution(astruct, part);
  }

  // A routine declaration clears the current generic; a generic routine
  // declared inside the body of a generic (whose tokens are being
  // recorded) is nested in it all the same.
  if (part.generic_params != nullptr &&
      (current_generic_def != nullptr || (generic_def == nullptr && parsing_generic)))
    emit_message(msg_parser_declaration_of_generic_inside_another_generic);

  tprocsym* sym = nullptr;
  bool make_placeholder = false;
  const bool qualified = astruct == nullptr && symtable_stack->top()->symtable_level == 1 &&
                         scanner.token == _POINT;
  if (qualified)
    sym = resolve_qualified_heading_name(astruct, part, kind, flags, start_position);
  if (!qualified || (sym == nullptr && astruct == nullptr))
    sym = resolve_unqualified_heading_name(astruct, table, part, kind, qualified, start_position,
                                           make_placeholder);

  // The heading's table: the structure's own while its body is read; a
  // routine nested in a method goes into the method's local table.
  TSymtable* sym_table = table;
  if (sym == nullptr)
    sym = create_heading_routine_symbol(sym_table, part, kind, flags, make_placeholder);
  def = create_heading_definition(astruct, table, sym, kind, flags, generic_def, start_position);

  if (part.generic_params != nullptr) {
    if (kind == potype_constructor) {
      emit_message(msg_parser_constructors_cannot_take_type_parameters);
      part.discard_generic_params();
    } else {
      set_up_generic_routine(def, sym, sym_table, astruct, part);
    }
  } else if (generic_def != nullptr && generic_types != nullptr) {
    attach_generic_parameters(def, generic_types);
  }
  mark_heading_definition(def, astruct, sym_table, start_position);

  if (scanner.token == _LKLAMMER) read_heading_parameter_list(def, astruct);
  return true;
}

// ---------------------------------------------------------------------------
// Parameter lists

namespace {

// Reads the default value of the group's first parameter (after "=").
tconstsym* parse_default_parameter_value(tabstractprocdef* def, std::vector<tparavarsym*>& group,
                                         tdef* type) {
  // Types without a constant value.  Classes and interfaces are references
  // and take nil, as class references and pointers do.
  const tdeftyp kind = type->kind;
  if (kind == recorddef || kind == filedef || kind == formaldef || kind == variantdef ||
      (kind == objectdef && !is_class_or_interface_any_def(type)) ||
      (kind == arraydef && !def_is_dynamic_array(type)))
    emit_message_1arg(msg_type_it_is_not_possible_to_define, type->qualified_type_name());
  tparavarsym* para = group.front();
  if (group.size() > 1) emit_message(msg_parser_default_value_can_only_be_assigned);
  if (para->var_kind != vs_value && para->var_kind != vs_const && para->var_kind != vs_constref)
    emit_message(msg_parser_default_values_can_only_be_specified);
  const tblock_type saved_block = current_block_type;
  current_block_type = bt_const;
  // The value is no code of the routine whose declarations hold the heading
  // (a method heading in a program or local type section): a parameter
  // named in it is then not constant, as in any other heading, instead of
  // a variable reached through a frame that does not exist.
  tsaved<tprocinfo*> no_routine(current_procinfo, nullptr);
  tnodetype value_kind = nothingn;
  tconstsym* constant =
      read_constant_declaration("$def" + TSymtable::make_key(para->real_name), para->file_pos,
                                value_kind);
  current_block_type = saved_block;
  if (constant == nullptr) return nullptr;
  constant->sym_options.include(sp_internal);
  def->para_symtable->add_symbol(constant, true);
  if (constant->const_type == nullptr) return constant;
  tconverttype conversion{};
  tprocdef* operator_def = nullptr;
  const tequaltype grade = classify_type_conversion(constant->const_type, type, value_kind,
                                                    conversion, operator_def, {});
  if (grade == te_convert_operator || grade == te_incompatible)
    emit_message_at_2args(constant->file_pos, msg_type_incompatible_types_got_expected,
                          def_name_for_message(constant->const_type, type),
                          def_name_for_message(type, constant->const_type));
  return constant;
}

}  // namespace

void parse_parameter_list(tabstractprocdef* def) {
  tscannerfile& scanner = *active_scanner();
  const tmodeswitches& mode = active_settings.mode_switch_set;
  expect_token(_LKLAMMER);
  if (scanner.token == _RKLAMMER && !mode.contains(m_tp7)) {
    scanner.read_next_token(true);
    return;
  }
  const tblock_type saved_block = current_block_type;
  current_block_type = bt_var;
  int32_t count = 0;
  bool need_default = false;
  std::string last_name;
  do {
    tvarspez var_kind = vs_value;
    bool inline_routine_type = false;
    if (accept_token(_VAR)) {
      var_kind = vs_var;
    } else if (accept_token(_CONST)) {
      var_kind = vs_const;
    } else if (mode.contains(m_out) && accept_token(_OUT)) {
      var_kind = vs_out;
    } else if (accept_token(_CONSTREF)) {
      var_kind = vs_constref;
    } else if (mode.contains(m_mac) && scanner.token == _POINTPOINTPOINT) {
      scanner.read_next_token(true);
      def->proc_options.include(po_varargs);
      break;
    } else if (mode.contains(m_nested_procvars) &&
               (scanner.token == _PROCEDURE || scanner.token == _FUNCTION)) {
      var_kind = vs_const;
      inline_routine_type = true;
    }

    // The names of the group.
    std::vector<tparavarsym*> group;
    // Enters the parameter the current name declares.  A duplicate is
    // reported and still entered (under its own key), so that the group
    // keeps its parameter count.
    auto read_parameter_name = [&] {
      ++count;
      if (count == max_declared_parameters + 1)
        emit_message_1arg(msg_parser_too_many_parameters,
                          std::to_string(max_declared_parameters));
      auto* para = static_cast<tparavarsym*>(cparavarsym->create(
          ctor_sym_create{}, scanner.raw_pattern, declared_parameter_number(count), var_kind,
          error_type, tvaroptions{}));
      para->file_pos = current_token_position;
      last_name = scanner.pattern;
      def->para_symtable->add_new_symbol(para);
      group.push_back(para);
      expect_token(_ID);
    };
    if (!inline_routine_type) {
      do {
        read_parameter_name();
      } while (accept_token(_COMMA));
    }

    // The type of the group.
    tdef* type = error_type;
    tconstsym* default_value = nullptr;
    bool is_univ = false;
    tsym* type_sym = nullptr;
    if (inline_routine_type) {
      // The group is the one parameter named after the routine type's
      // keyword: PROCEDURE name(...) or FUNCTION name(...): T.
      const ttoken keyword = scanner.token;
      scanner.read_next_token(true);
      read_parameter_name();
      // The routine-type reader starts at the keyword's place.
      auto* type_def = static_cast<tprocvardef*>(cprocvardef->create(ctor_def_create{}, 3, true));
      if (scanner.token == _LKLAMMER) {
        symtable_stack->push(type_def->para_symtable);
        parse_parameter_list(type_def);
        symtable_stack->pop(type_def->para_symtable);
      }
      if (keyword == _FUNCTION) {
        expect_token(_COLON);
        current_block_type = bt_var_type;
        tdef* result = nullptr;
        parse_named_type(result, tsingletypeoptions{});
        type_def->return_def = result;
        current_block_type = bt_var;
      }
      if (is_routine_directive(true)) read_procvar_directives(type_def);
      check_and_complete_routine_heading(
          type_def, thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
      type = type_def;
    } else if (scanner.token != _COLON && var_kind != vs_value) {
      type = formal_def;
    } else {
      expect_token(_COLON);
      if (!active_settings.local_switch_set.contains(cs_bitpacking) && scanner.token == _PACKED)
        scanner.read_next_token(true);
      if (scanner.token == _ARRAY) {
        scanner.read_next_token(true);
        expect_token(_OF);
        auto* array = static_cast<tarraydef*>(carraydef->create(ctor_def_create_open{}));
        if (mode.contains(m_objpas) && scanner.token == _CONST) {
          scanner.read_next_token(true);
          tsym* varrec = lookup_system_type("TVARREC");
          array->element_def = varrec != nullptr && varrec->kind == typesym
                                   ? static_cast<ttypesym*>(varrec)->type_def
                                   : error_type;
          array->array_options.include(ado_IsArrayOfConst);
        } else {
          tsingletypeoptions options;
          if (mode.contains(m_delphi)) options.include(stoAllowSpecialization);
          tdef* element = nullptr;
          const tfileposinfo element_position = current_token_position;
          parse_named_type(element, options);
          array->element_def = element;
          // The elements of an open array are in linear memory.
          if (def_is_wasm_reference_type(element))
            emit_message_at(element_position, msg_type_webassembly_reference_in_memory);
          if (element->type_symbol != nullptr)
            report_symbol_hints_here(element->type_symbol, element->type_symbol->sym_options,
                                element->type_symbol->deprecation_message.get());
        }
        type = array;
      } else {
        if (mode.contains(m_mac) && accept_token(_UNIV)) is_univ = true;
        current_block_type = bt_var_type;
        tsingletypeoptions options;
        options.include(stoAllowSpecialization);
        parse_named_type(type, options);
        current_block_type = bt_var;
        type_sym = type->type_symbol;
        if (def_is_shortstring(type)) {
          const auto* string = static_cast<const tstringdef*>(type);
          if ((var_kind == vs_var || var_kind == vs_out) &&
              active_settings.local_switch_set.contains(cs_openstring) &&
              string->max_length == 255)
            type = openshortstring_def;
          else if (var_kind == vs_value && type == openshortstring_def)
            type = shortstring_def;
        }
        if (mode.contains(m_default_para) && scanner.token == _EQ && !group.empty()) {
          scanner.read_next_token(true);
          default_value = parse_default_parameter_value(def, group, type);
          need_default = true;
        } else if (need_default) {
          emit_message_1arg(msg_parser_default_parameter_required_for, last_name);
        }
      }
    }

    // Checks of the group's type.
    if (type_sym == nullptr) type_sym = type->type_symbol;
    if (type_sym != nullptr)
      report_symbol_hints_here(type_sym, type_sym->sym_options, type_sym->deprecation_message.get());
    if (type->kind == filedef && var_kind != vs_var && var_kind != vs_out)
      emit_message(msg_cg_file_types_must_be_var_parameters);
    if (def->kind == procdef) {
      auto* routine = static_cast<tprocdef*>(def);
      if (routine->owning_struct != nullptr && is_dispinterface_def(routine->owning_struct) &&
          !def_is_automation_compatible(type))
        emit_message_1arg(msg_type_type_is_not_automatable, type->qualified_type_name());
    }
    if (is_univ && !def_is_plain_value_type(type))
      emit_message_1arg(msg_parser_type_cannot_be_used_as_univ, type->qualified_type_name());

    for (tparavarsym* para : group) {
      para->is_univ = is_univ;
      para->assign_type(type);
      para->default_value = default_value;
      if ((var_kind == vs_var || var_kind == vs_out || var_kind == vs_constref) &&
          def_is_wasm_reference_type(type))
        emit_message(msg_parser_webassembly_reference_types_can_only_be);
    }
  } while (accept_token(_SEMICOLON));
  expect_token(_RKLAMMER);
  current_block_type = saved_block;
  // The ordered list, which the operator and variadic checks read before
  // the heading is completed.
  def->rebuild_param_list();
}

tprocdef* routine_of(tabstractprocdef* def, int32_t code) {
  if (def == nullptr || def->kind != procdef) report_internal_error(code);
  return static_cast<tprocdef*>(def);
}

tprocdef* as_routine(tabstractprocdef* def) {
  return def->kind == procdef ? static_cast<tprocdef*>(def) : nullptr;
}
