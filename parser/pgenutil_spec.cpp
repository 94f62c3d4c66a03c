// Specialisation of generics: the argument list after a generic's name,
// the lookup of the generic by its name and argument count, and the
// instantiation of the generic by replaying its recorded declaration while
// its parameter names stand for the arguments.

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ccrc.h"
#include "base/csaved.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symdef_array.h"
#include "codegen/procinfo.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symstack.h"
#include "symbols/symtable.h"

namespace {

constexpr int32_t ie_no_symbol_list = 2012061401;
constexpr int32_t ie_no_module_of_argument = 2016112802;
constexpr int32_t ie_constant_node_kind = 2019021601;
constexpr int32_t ie_nil_constant_node = 2020011401;
constexpr int32_t ie_no_generic_given = 2019112401;
constexpr int32_t ie_no_base_name = 2020071201;
constexpr int32_t ie_unit_table_missing = 2022102101;
constexpr int32_t ie_unit_table_kind = 2022102102;
constexpr int32_t ie_unit_module_unknown = 2022102103;
constexpr int32_t ie_stack_ran_empty = 2019123001;
constexpr int32_t ie_routine_without_def = 2015061203;
constexpr int32_t ie_no_context = 2015052203;
constexpr int32_t ie_owner_module_unknown = 2022102801;
constexpr int32_t ie_no_param_list = 2013092601;
constexpr int32_t ie_param_not_generic = 2013092602;
constexpr int32_t ie_param_count = 2013092603;
constexpr int32_t ie_no_current_generic = 2014050901;
constexpr int32_t ie_current_generic_kind = 2014050902;
constexpr int32_t ie_no_target_table = 2014050910;
constexpr int32_t ie_member_search_not_object = 2016112901;
constexpr int32_t ie_no_token_buffer = 200511171;
constexpr int32_t ie_generic_module_unknown = 2012051202;
constexpr int32_t ie_recording_started = 2014050909;
constexpr int32_t ie_reused_symbol_kind = 200710171;
constexpr int32_t ie_empty_unique_text = 2012061901;
// A deferred specialisation whose name finds no type symbol in its table,
// or one of another type than the forward class.
constexpr int32_t ie_forward_symbol_not_type = 2020070306;
constexpr int32_t ie_forward_symbol_other_type = 2020070307;
constexpr int32_t ie_expression_without_dummy = 2025103101;
constexpr int32_t ie_expression_definition_kind = 2015092702;
constexpr int32_t ie_expression_base_kind = 2015092703;
constexpr int32_t ie_expression_routine_through_with = 2015092704;
constexpr int32_t ie_expression_structure_kind = 2018092101;
constexpr int32_t ie_begin_without_generic = 200705151;
constexpr int32_t ie_begin_module_unknown = 200705152;
constexpr int32_t ie_used_unit_without_interface = 200705153;
constexpr int32_t ie_wait_module_unknown = 2012092401;
constexpr int32_t ie_routine_not_generic = 2015060301;
constexpr int32_t ie_routine_result_kind = 2015070303;
constexpr int32_t ie_counterpart_generic_kind = 2011052301;
constexpr int32_t ie_counterpart_missing = 2011052302;
constexpr int32_t ie_counterpart_not_specialized_routine = 2011120701;
constexpr int32_t ie_counterpart_routine_without_table = 2011120702;

// The generics whose instantiation is in progress, innermost last.
std::vector<tdef*> generics_being_instantiated;
// How deep the instantiations of one generic may nest (each with other
// arguments) before the specialisation counts as endless.
constexpr std::ptrdiff_t max_nested_instantiations_of_one_generic = 32;
// How deep a generic may nest in the arguments of its own specialisation
// (TFoo<TFoo<...>>) asked for by code made from a generic.  Far beyond
// what such code asks for; the comparison of such arguments with those of
// the enclosing specialisations doubles its work with each level of a
// specialised array type.
constexpr int32_t max_nesting_of_generic_in_arguments = 16;

bool at_closing_angle() {
  const ttoken token = scanner().token;
  return token == _GT || token == _RSHARPBRACKET;
}

// The module that owns a definition's table, the current module without
// an owner.
tmodule* module_of_def(const tdef* def) {
  if (def->owner == nullptr) return current_module;
  return module_of_symtable(def->owner);
}

// The readable text of one type argument.
std::string readable_type_argument(tdef* def) {
  TSymtable* top = symtable_stack != nullptr ? symtable_stack->top() : nullptr;
  if (top != nullptr && top->symtable_type == parasymtable && top->def_owner != nullptr &&
      top->def_owner->kind == procdef && def->owner == top) {
    auto* routine = static_cast<tprocdef*>(top->def_owner);
    std::string prefix = routine->unit_and_enclosing_prefix(true, true);
    return prefix + (routine->proc_sym != nullptr ? routine->proc_sym->display_name() : "");
  }
  std::string text = def->unit_and_enclosing_prefix(true, true);
  if (def->type_symbol != nullptr) text += def->type_symbol->display_name();
  return text;
}

// The set constant's text: its members in ascending order.
std::string set_constant_text(const tsetconstnode* node) {
  std::string text = "[";
  const auto* set = static_cast<const tsetdef*>(node->resultdef);
  const tdef* element = set != nullptr ? set->element_def : nullptr;
  bool first = true;
  if (node->value != nullptr) {
    for (int32_t v = 0; v < 256; ++v) {
      if (((*node->value)[static_cast<std::size_t>(v / 8)] >> (v % 8) & 1) == 0) continue;
      if (!first) text += ",";
      first = false;
      if (element != nullptr && element->kind == enumdef) {
        std::string name = std::to_string(v);
        const auto* enumeration = static_cast<const tenumdef*>(element);
        TSymtable* table = enumeration->enum_symtable;
        for (int32_t i = 0; table != nullptr && i < table->sym_list->count(); ++i) {
          const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
          if (sym != nullptr && sym->kind == enumsym &&
              static_cast<const tenumsym*>(sym)->enum_value == v) {
            name = sym->real_name;
            break;
          }
        }
        text += name;
      } else if (def_is_any_char(element)) {
        text += static_cast<char>(v);
      } else {
        text += std::to_string(v);
      }
    }
  }
  return text + "]";
}

bool is_constant_argument(const tnode* node) {
  switch (node->nodetype) {
    case ordconstn:
    case realconstn:
    case stringconstn:
    case niln:
    case setconstn: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Contexts

namespace {

// A constant symbol made for a constant argument that no specialisation's
// table took yet (taking it makes it a generic parameter).
bool is_untaken_argument_constant(const tsym* sym) {
  return sym != nullptr && sym->kind == constsym && sym->sym_options.contains(sp_generic_const) &&
         !sym->sym_options.contains(sp_generic_para);
}

tconstsym* copy_argument_constant(const tconstsym* from) {
  tconstsym* result = nullptr;
  switch (from->const_kind) {
    case constord:
    case constnil:
      result = cconstsym->create(ctor_sym_create_ordinal{}, from->real_name, from->const_kind,
                                 from->value.ord_value, from->const_type);
      break;
    case constreal:
    case constset:
      result = cconstsym->create(ctor_sym_create_with_data{}, from->real_name, from->const_kind,
                                 from->value.data, from->const_type);
      break;
    case conststring:
      result = cconstsym->create(
          ctor_sym_create_text{}, from->real_name, from->const_kind,
          std::string_view(static_cast<const char*>(from->value.data),
                           static_cast<std::size_t>(from->value.length)),
          from->const_type);
      break;
    default: report_internal_error(ie_constant_node_kind); return nullptr;
  }
  result->owner = from->owner;
  result->sym_options = from->sym_options;
  return result;
}

}  // namespace

tspecializationcontext::~tspecializationcontext() {
  for (tsym* sym : argument_syms)
    if (is_untaken_argument_constant(sym)) delete sym;
}

tspecializationcontext* tspecializationcontext::copy() const {
  auto* result = new tspecializationcontext;
  result->argument_syms = argument_syms;
  for (tsym*& sym : result->argument_syms)
    if (is_untaken_argument_constant(sym))
      sym = copy_argument_constant(static_cast<const tconstsym*>(sym));
  result->argument_positions = argument_positions;
  result->readable_arguments = readable_arguments;
  result->unique_arguments = unique_arguments;
  result->generic_name = generic_name;
  result->generic_sym = generic_sym;
  result->generic_symtable = generic_symtable;
  result->forward_def = forward_def;
  return result;
}

void append_specialization_name_part(tdef* def, bool is_first, const std::string& constant_text,
                                     std::string& readable, std::string& unique) {
  tmodule* module = module_of_def(def);
  if (module == nullptr) report_internal_error(ie_no_module_of_argument);
  std::string part = "_$" + upper_hex8(module->unit_index) + "$$" + def->id_as_hex_text();
  if (!constant_text.empty()) part += "$$" + constant_text;
  if (part.size() > 255) part.resize(255);
  unique += part;
  if (!is_first) readable += ",";
  readable += constant_text.empty() ? readable_type_argument(def) : constant_text;
}

tconstsym* create_generic_constant_symbol(tdef* type, tnode* node, std::string& text) {
  if (node == nullptr) report_internal_error(ie_nil_constant_node);
  tconstsym* sym = nullptr;
  switch (node->nodetype) {
    case ordconstn: {
      const Tconstexprint value = static_cast<tordconstnode*>(node)->value;
      sym = cconstsym->create(ctor_sym_create_ordinal{}, "undefined", constord, value, type);
      text = value.is_signed ? std::to_string(value.svalue())
                             : std::to_string(static_cast<int64_t>(value.value));
      break;
    }
    case realconstn: {
      const double value = static_cast<trealconstnode*>(node)->value;
      sym = cconstsym->create(ctor_sym_create_with_data{}, "undefined", constreal, &value, type);
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.17E", value);
      text = buffer;
      break;
    }
    case stringconstn: {
      const auto* string_node = static_cast<tstringconstnode*>(node);
      const std::string characters(string_node->value.begin(), string_node->value.end());
      sym = cconstsym->create(ctor_sym_create_text{}, "undefined", conststring,
                              std::string_view(characters), type);
      text = "'" + characters + "'";
      if (text.size() > 255) text.resize(255);
      break;
    }
    case niln:
      sym = cconstsym->create(ctor_sym_create_ordinal{}, "undefined", constnil,
                              constexpr_from_int64(0), type);
      text = "nil";
      break;
    case setconstn: {
      auto* set_node = static_cast<tsetconstnode*>(node);
      tconstsetbytes bytes{};
      if (set_node->value != nullptr) bytes = *set_node->value;
      sym = cconstsym->create(ctor_sym_create_with_data{}, "undefined", constset, &bytes, type);
      text = set_constant_text(set_node);
      break;
    }
    default:
      report_internal_error(ie_constant_node_kind);
      return nullptr;
  }
  sym->owner = type != nullptr ? type->owner : nullptr;
  sym->sym_options.include(sp_generic_const);
  return sym;
}

bool parse_specialization_arguments(std::vector<tsym*>* syms,
                                    std::vector<tfileposinfo>* positions, std::string& readable,
                                    std::string& unique, tdef* first, const tfileposinfo& first_pos) {
  readable.clear();
  if (syms == nullptr) report_internal_error(ie_no_symbol_list);
  tsaved<tblock_type> saved_block(current_block_type);
  bool result = true;
  bool is_first = true;
  if (first != nullptr) {
    unique = "$";
    if (positions != nullptr) positions->push_back(first_pos);
    // A type written out in place (string[3], an array) has no symbol to
    // stand for the parameter.
    if (first->type_symbol == nullptr) {
      emit_message(msg_type_type_parameters_of_specializations_of_generics);
      result = false;
    } else {
      syms->push_back(first->type_symbol);
      append_specialization_name_part(first, true, "", readable, unique);
    }
    is_first = false;
  } else {
    unique = "$";
  }
  while (!at_closing_angle()) {
    if (!is_first) expect_token(_COMMA);
    current_block_type = bt_type;
    const tfileposinfo position = current_token_position;
    tnode* node = parse_factor(false, texprflags{ef_type_only});
    if (node != nullptr && (node->nodetype == typen || is_constant_argument(node))) {
      tdef* type = node->nodetype == typen ? static_cast<ttypenode*>(node)->type_def
                                           : node->resultdef;
      const auto* stored = dynamic_cast<const tstoreddef*>(type);
      // An open generic is no usable argument: specialising with it would
      // only report the same fault again, at a line of the generic's own
      // source.
      bool open_generic = false;
      if (stored != nullptr && stored->is_open_generic() && !is_generic_in_progress(type) &&
          !(parsing_generic && same_outermost_generic(type, current_generic_def))) {
        emit_message(msg_parser_generics_cannot_be_used_as_parameters);
        open_generic = true;
      }
      if (positions != nullptr) positions->push_back(position);
      if (type == nullptr || type == error_type || open_generic) {
        result = false;
      } else if (node->nodetype == typen && type->type_symbol == nullptr) {
        // Without its argument the list would name a generic with fewer
        // parameters.
        emit_message(msg_type_type_parameters_of_specializations_of_generics);
        result = false;
      } else if (node->nodetype == typen) {
        syms->push_back(type->type_symbol);
        append_specialization_name_part(type, is_first, "", readable, unique);
      } else {
        std::string text;
        tconstsym* constant = create_generic_constant_symbol(type, node, text);
        syms->push_back(constant);
        append_specialization_name_part(type, is_first, text, readable, unique);
      }
    } else {
      if (node == nullptr || node->resultdef != error_type)
        emit_message(msg_type_type_identifier_expected);
      result = false;
    }
    delete node;
    is_first = false;
    if (!result && scanner().token != _COMMA) break;
  }
  return result;
}

bool is_generic_in_progress(tdef* def) {
  if (def == current_generic_def ||
      (current_generic_def != nullptr && same_outermost_generic(def, current_generic_def)))
    return true;
  for (const tspecializationstate* state : specialization_states())
    if (state->module == current_module &&
        (def == state->saved_generic ||
         (state->saved_generic != nullptr && same_outermost_generic(def, state->saved_generic))))
      return true;
  return false;
}

namespace {

void consume_closing_angle_if_present() {
  if (at_closing_angle()) next_token();
}

// A lookup that skips the result alias of the function whose body is
// being read, so that the function's own name finds the function.
bool lookup_skipping_result_alias(const std::string& key, tsym*& sym, TSymtable*& table) {
  if (!lookup_symbol(key, sym, table)) return false;
  if (sym == nullptr || sym->kind != absolutevarsym ||
      !static_cast<tabstractvarsym*>(sym)->var_options.contains(vo_is_funcret))
    return true;
  std::vector<TSymtable*> popped;
  TSymtable* found_in = table;
  for (;;) {
    TSymtable* top = symtable_stack->top();
    if (top == nullptr) report_internal_error(ie_stack_ran_empty);
    symtable_stack->pop(top);
    popped.push_back(top);
    if (top == found_in) break;
  }
  const bool found = lookup_symbol(key, sym, table);
  for (auto it = popped.rbegin(); it != popped.rend(); ++it) symtable_stack->push(*it);
  return found;
}

}  // namespace

tdef* parse_specialization_context(tspecializationcontext*& context, tdef* generic_def,
                                   bool unit_only, tdef* first, const std::string& generic_name,
                                   TSymtable* table, const tfileposinfo& first_pos) {
  context = nullptr;
  if (generic_name.empty()) {
    const bool ok =
        generic_def != nullptr &&
        ((generic_def->kind == procdef && static_cast<tprocdef*>(generic_def)->proc_sym != nullptr) ||
         generic_def->type_symbol != nullptr ||
         (generic_def->kind == objectdef &&
          static_cast<tobjectdef*>(generic_def)->object_options.contains(oo_is_forward)));
    if (!ok) report_internal_error(ie_no_generic_given);
  }
  if (first == nullptr) {
    if (!accept_token(_LT)) {
      expect_token(_LSHARPBRACKET);
      if (at_closing_angle()) {
        emit_message(msg_type_type_identifier_expected);
        next_token();
        return error_type;
      }
    }
  }
  // Freed on every way out but the last, which hands it to the caller.
  auto ctx = std::make_unique<tspecializationcontext>();
  if (!parse_specialization_arguments(&ctx->argument_syms, &ctx->argument_positions,
                                      ctx->readable_arguments, ctx->unique_arguments, first,
                                      first_pos)) {
    consume_closing_angle_if_present();
    return error_type;
  }
  std::string base = generic_name;
  if (base.empty()) {
    if (generic_def->kind == procdef)
      base = static_cast<tprocdef*>(generic_def)->proc_sym->real_name;
    else if (generic_def->type_symbol != nullptr)
      base = generic_def->type_symbol->real_name;
    else if (generic_def->kind == objectdef)
      base = static_cast<tobjectdef*>(generic_def)->struct_real_name;
    else
      report_internal_error(ie_no_base_name);
  }
  if (generic_def != nullptr && (generic_def->def_options.contains(df_generic) ||
                                 generic_def->def_options.contains(df_specialization))) {
    std::size_t dollar = base.rfind('$');
    if (dollar != std::string::npos) base.resize(dollar);
    if (generic_def->def_options.contains(df_specialization)) {
      dollar = base.rfind('$');
      if (dollar != std::string::npos) base.resize(dollar);
    }
  } else {
    std::string split;
    int32_t count = 0;
    split_generic_parameter_count(base, split, count);
    if (split != base) base = split;
  }
  ctx->generic_name = base + "$" + std::to_string(ctx->argument_syms.size());
  const std::string key = upper_string(ctx->generic_name);
  TSymtable* search_table = generic_def != nullptr && generic_def->owner != nullptr
                                ? generic_def->owner
                                : table;
  tsym* sym = nullptr;
  TSymtable* found_in = nullptr;
  bool found = false;
  if (search_table != nullptr && search_table->symtable_type == ObjectSymtable &&
      search_table->def_owner != nullptr) {
    found = lookup_member_in_class(search_table->def_owner, search_table->def_owner, key, sym,
                                   found_in, tsymbol_search_flags{});
    if (!found) found = lookup_skipping_result_alias(key, sym, found_in);
  } else if (search_table != nullptr && search_table->symtable_type == recordsymtable &&
             search_table->def_owner != nullptr) {
    found = lookup_member_in_record(search_table->def_owner, key, sym, found_in);
    if (!found) found = lookup_skipping_result_alias(key, sym, found_in);
  } else if (unit_only) {
    if (table == nullptr) report_internal_error(ie_unit_table_missing);
    if (table->symtable_type != globalsymtable && table->symtable_type != staticsymtable)
      report_internal_error(ie_unit_table_kind);
    tmodule* module = module_of_symtable(table);
    if (module == nullptr) report_internal_error(ie_unit_module_unknown);
    found = lookup_symbol_in_unit(module, key, sym, found_in);
  } else {
    found = lookup_skipping_result_alias(key, sym, found_in);
  }
  if (!found || sym == nullptr || (sym->kind != typesym && sym->kind != procsym)) {
    complain_unknown_identifier(base);
    consume_closing_angle_if_present();
    return error_type;
  }
  ctx->generic_sym = sym;
  ctx->generic_symtable = found_in;
  tdef* result = nullptr;
  if (sym->kind == typesym) {
    result = static_cast<ttypesym*>(sym)->type_def;
  } else {
    auto* routine = static_cast<tprocsym*>(sym);
    if (routine->overloads.count() == 0) report_internal_error(ie_routine_without_def);
    result = routine->overloads.item_at(0);
  }
  if (!accept_token(_GT)) expect_token(_RSHARPBRACKET);
  context = ctx.release();
  return result;
}

tdef* parse_specialization_parameters(tspecializationcontext*& context, tdef* generic_def,
                                      bool unit_only, const std::string& generic_name,
                                      TSymtable* table) {
  return parse_specialization_context(context, generic_def, unit_only, nullptr, generic_name,
                                      table, current_token_position);
}

tdef* parse_and_instantiate_specialization(tdef* generic_def, bool unit_only,
                                           bool parsing_class_parent,
                                           const std::string& readable_name,
                                           const std::string& generic_name, TSymtable* table) {
  tspecializationcontext* context = nullptr;
  tdef* def = parse_specialization_parameters(context, generic_def, unit_only, generic_name, table);
  // Freed also when the instantiation aborts.
  std::unique_ptr<tspecializationcontext> owned_context(context);
  if (def != error_type && context != nullptr)
    def = instantiate_generic(context, def, parsing_class_parent, readable_name);
  return def != nullptr ? def : error_type;
}

// ---------------------------------------------------------------------------
// Instantiation

void build_specialization_name(std::string& name, const std::string& generic_name,
                               const std::string& unique, const std::string& owner_text) {
  if (unique.empty()) report_internal_error(ie_empty_unique_text);
  name = generic_name + "$crc" +
         upper_hex8(crc32_continue(0, unique.data(), static_cast<int32_t>(unique.size())));
  if (!owner_text.empty())
    name += "_crc" +
            upper_hex8(crc32_continue(0, owner_text.data(), static_cast<int32_t>(owner_text.size())));
}

std::string current_routine_specialization_name;

std::vector<tspecializationstate*>& specialization_states() {
  static std::vector<tspecializationstate*> states;
  return states;
}

void begin_specialization(tdef* generic, tspecializationstate& state) {
  if (generic == nullptr) report_internal_error(ie_begin_without_generic);
  state.module = current_module;
  state.saved_stack = symtable_stack;
  state.saved_generic = current_generic_def;
  state.saved_operator = current_operator_token;
  current_operator_token = NOTOKEN;
  if (current_module != nullptr) state.saved_registries = std::move(current_module->scope_registries);
  specialization_states().push_back(&state);
  state.own_stack = std::make_unique<tdefawaresymtablestack>();
  symtable_stack = state.own_stack.get();

  tmodule* module = module_of_def(generic);
  if (module == nullptr) report_internal_error(ie_begin_module_unknown);
  if (module->used_units != nullptr) {
    for (auto* item = module->used_units->first; item != nullptr; item = item->next) {
      auto* used = static_cast<tused_unit*>(item);
      tmodule* unit = used->module;
      if (unit == nullptr) continue;
      if (unit->global_symtable != nullptr) {
        symtable_stack->push(unit->global_symtable);
      } else {
        if (!unit->in_interface) report_internal_error(ie_used_unit_without_interface);
        if (unit->local_symtable != nullptr) symtable_stack->push(unit->local_symtable);
      }
    }
  }
  if (module->global_symtable != nullptr) symtable_stack->push(module->global_symtable);
  if (module->local_symtable != nullptr && !(module == current_module && module->in_interface))
    symtable_stack->push(module->local_symtable);
  std::vector<TSymtable*> structs;
  for (TSymtable* table = generic->owner;
       table != nullptr &&
       (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable);
       table = table->def_owner != nullptr ? table->def_owner->owner : nullptr)
    structs.push_back(table);
  for (auto it = structs.rbegin(); it != structs.rend(); ++it) symtable_stack->push(*it);
}

tspecializationstate::~tspecializationstate() {
  if (own_stack != nullptr) end_specialization(*this);
}

void end_specialization(tspecializationstate& state) {
  if (state.module != nullptr) state.module->scope_registries = std::move(state.saved_registries);
  auto& states = specialization_states();
  if (!states.empty() && states.back() == &state) states.pop_back();
  current_operator_token = state.saved_operator;
  symtable_stack = state.saved_stack;
  state.own_stack.reset();
}

void note_generic_from_unfinished_module(tdef* def) {
  if (!def->def_options.contains(df_generic)) return;
  tmodule* module = module_of_def(def);
  if (module == nullptr) report_internal_error(ie_wait_module_unknown);
  if (module == current_module || module->state >= ms_compiling_waitfinish) return;
  tasks_changed = true;
  auto& waits = current_module->waiting_for;
  if (std::find(waits.begin(), waits.end(), module) == waits.end()) waits.push_back(module);
  auto& waiters = module->waited_by;
  if (std::find(waiters.begin(), waiters.end(), current_module) == waiters.end())
    waiters.push_back(current_module);
}

void clear_forward_flags(tdef* def) {
  if (def->kind == procdef) {
    static_cast<tprocdef*>(def)->set_forward(false);
  } else if (def->kind == recorddef || def->kind == objectdef) {
    TSymtable* table = static_cast<tabstractrecorddef*>(def)->member_table;
    if (table == nullptr) return;
    for (int32_t i = 0; i < table->def_list->count(); ++i)
      if (tdef* inner = table->def_list->item_at(i)) clear_forward_flags(inner);
  }
}

bool has_open_generic_arguments(const tdef* def) {
  const auto* stored = dynamic_cast<const tstoreddef*>(def);
  if (stored == nullptr || !stored->generic_params) return false;
  for (int32_t i = 0; i < stored->generic_params->count(); ++i) {
    const tsym* sym = stored->generic_params->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    if (sym->kind == typesym && sym->sym_options.contains(sp_generic_para)) return true;
    if (sym->kind == constsym && !sym->sym_options.contains(sp_generic_const)) return true;
  }
  return false;
}

namespace {

// Whether the specialisation has the mapped arguments: equal types (the
// same type when `same_defs` is set) and, for constants, the same values.
bool same_arguments(tstoreddef* def, const tgenericparammap& map, bool same_defs = false) {
  if (!def->generic_params || def->generic_params->count() != map.count()) return false;
  for (int32_t i = 0; i < map.count(); ++i) {
    tsym* a = def->generic_params->item_at(static_cast<uint64_t>(i));
    auto* b = static_cast<tsym*>(map.item_at(i));
    if (a == nullptr || b == nullptr || a->kind != b->kind) return false;
    tdef* da = generic_argument_def(a);
    tdef* db = generic_argument_def(b);
    if (same_defs ? da != db : !types_are_equal(da, db)) return false;
    if (a->kind == constsym) {
      auto* ca = static_cast<tconstsym*>(a);
      auto* cb = static_cast<tconstsym*>(b);
      if (ca->const_kind != cb->const_kind || !const_values_equal(ca->const_kind, ca->value, cb->value))
        return false;
    }
  }
  return true;
}

tdef* find_enclosing_specialization(tdef* start, tdef* generic, const tgenericparammap& map) {
  for (tdef* def = start; def != nullptr;
       def = def->owner != nullptr ? def->owner->def_owner : nullptr) {
    if (def == generic) return def;
    auto* stored = dynamic_cast<tstoreddef*>(def);
    if (stored != nullptr && def->def_options.contains(df_specialization) &&
        stored->generic_def == generic && same_arguments(stored, map))
      return def;
  }
  return nullptr;
}

// The definition an existing symbol of the specialisation's name gives.
tdef* specialization_from_symbol(tsym* sym, tdef* generic, tprocsym*& reused) {
  if (sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
  if (sym->kind == procsym) {
    auto* routine = static_cast<tprocsym*>(sym);
    reused = routine;
    for (int32_t i = 0; i < routine->overloads.count(); ++i)
      if (routine->overloads.item_at(i)->generic_def == generic) return routine->overloads.item_at(i);
    return nullptr;
  }
  report_internal_error(ie_reused_symbol_kind);
  return nullptr;
}

// The element type of an array or set, the pointed-to type of a pointer or
// class reference; nullptr for other types.
tdef* contained_def(tdef* def) {
  switch (def->kind) {
    case arraydef: return static_cast<tarraydef*>(def)->element_def;
    case pointerdef:
    case classrefdef: return static_cast<tabstractpointerdef*>(def)->pointed_def;
    case setdef: return static_cast<tsetdef*>(def)->element_def;
    default: return nullptr;
  }
}

// The innermost local or parameter table that owns the argument's type
// (following element and pointed-to types).
TSymtable* local_table_of_argument(tsym* sym) {
  tdef* def = generic_argument_def(sym);
  for (int depth = 0; def != nullptr && depth < 16; ++depth) {
    if (def->owner != nullptr && (def->owner->symtable_type == localsymtable ||
                                  def->owner->symtable_type == parasymtable))
      return def->owner;
    def = contained_def(def);
  }
  // A placeholder made by inference for an unnamed type ends up in the
  // parameter table of the routine a call was bound to: only its type's
  // owner counts.
  if (sym->owner != nullptr && !sym->sym_options.contains(sp_generic_unnamed_type) &&
      (sym->owner->symtable_type == localsymtable || sym->owner->symtable_type == parasymtable))
    return sym->owner;
  return nullptr;
}

// The local table of the innermost generic routine whose declarations
// hold the table (going outwards through the routines owning it).
TSymtable* enclosing_generic_routine_table(TSymtable* table) {
  while (table != nullptr && table->def_owner != nullptr &&
         (table->symtable_type == localsymtable || table->symtable_type == parasymtable)) {
    tdef* owner = table->def_owner;
    if (owner->kind != procdef) return nullptr;
    if (owner->def_options.contains(df_generic)) return static_cast<tprocdef*>(owner)->local_symtable;
    table = owner->owner;
  }
  return nullptr;
}

TSymtable* choose_target_table(tspecializationcontext* context, bool found) {
  if (context->forward_def != nullptr) return context->forward_def->owner;
  if (parsing_generic && !found) {
    TSymtable* top = symtable_stack->top();
    if ((top->symtable_type == localsymtable || top->symtable_type == parasymtable) &&
        top->def_owner != nullptr) {
      auto* owner = dynamic_cast<tstoreddef*>(top->def_owner);
      if (owner != nullptr && owner->has_bound_generic_parameter()) return top;
    }
    if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
        current_procinfo->procdef->def_options.contains(df_generic))
      return current_procinfo->procdef->local_symtable;
    if (current_generic_def == nullptr) {
      // The heading of a routine nested in a generic routine is read with
      // neither set: the enclosing generic routine's local table takes it.
      if (TSymtable* local = enclosing_generic_routine_table(top)) return local;
      report_internal_error(ie_no_current_generic);
    }
    switch (current_generic_def->kind) {
      case arraydef: return static_cast<tarraydef*>(current_generic_def)->array_symtable;
      case recorddef:
      case objectdef: return static_cast<tabstractrecorddef*>(current_generic_def)->member_table;
      case procdef: return static_cast<tprocdef*>(current_generic_def)->local_symtable;
      case procvardef: return static_cast<tprocvardef*>(current_generic_def)->para_symtable;
      default: report_internal_error(ie_current_generic_kind); return nullptr;
    }
  }
  for (tsym* sym : context->argument_syms) {
    TSymtable* local = local_table_of_argument(sym);
    if (local == nullptr) continue;
    if (local->symtable_type == parasymtable && local->def_owner != nullptr &&
        local->def_owner->kind == procdef)
      return static_cast<tprocdef*>(local->def_owner)->local_symtable;
    return local;
  }
  if (current_module == nullptr) return nullptr;
  if (current_module->is_unit && current_module->in_interface) return current_module->global_symtable;
  return current_module->local_symtable;
}

// Moves the symbols and definitions of the temporary table into the
// target.
void move_specialization_table(TSymtable* from, TSymtable* to, bool clear_forwards) {
  std::vector<tsym*> syms;
  for (int32_t i = 0; i < from->sym_list->count(); ++i)
    if (tsym* sym = from->sym_list->item_at(static_cast<uint64_t>(i))) syms.push_back(sym);
  std::vector<tdef*> defs;
  for (int32_t i = 0; i < from->def_list->count(); ++i)
    if (tdef* def = from->def_list->item_at(i)) defs.push_back(def);
  from->disown_entries();
  for (tsym* sym : syms) {
    from->sym_list->take_out(sym);
    sym->owner = nullptr;
    to->add_symbol(sym, true);
  }
  from->def_list->release_all();
  for (tdef* def : defs) {
    def->owner = nullptr;
    to->add_def(def);
    if (clear_forwards || has_open_generic_arguments(def)) clear_forward_flags(def);
  }
  if (from->table_options.contains(sto_has_generic)) to->include_option_upward(sto_has_generic);
}

// Reads hint directives into the symbol and ";" while tokens of the replay
// remain.
void read_replayed_hints(ttypesym* sym, int32_t replays) {
  if (scanner().active_replay_count() <= replays) return;
  parse_hint_directives(sym->sym_options, sym->deprecation_message);
  if (scanner().active_replay_count() > replays) expect_token(_SEMICOLON);
}

}  // namespace

namespace {

// The specialised types the module's interface table owns, gathered once
// per table.
const std::vector<tdef*>& interface_specializations_of(tmodule* module) {
  TSymtable* table = module->global_symtable;
  if (module->interface_specializations_table == table) return module->interface_specializations;
  module->interface_specializations.clear();
  module->interface_specializations_table = table;
  for (int32_t i = 0; i < table->def_list->count(); ++i) {
    tdef* def = table->def_list->item_at(i);
    if (def == nullptr || def->kind == procdef || !def->def_options.contains(df_specialization))
      continue;
    auto* stored = dynamic_cast<tstoreddef*>(def);
    if (stored == nullptr || stored->generic_def == nullptr || has_open_generic_arguments(def))
      continue;
    module->interface_specializations.push_back(def);
  }
  return module->interface_specializations;
}

// The specialisation with the same arguments that a unit whose interface
// this module sees already made there: a specialisation is one type, with
// one class table and one set of class variables, however many units name
// it.  Seen are the generic's own unit (searched first), the units this
// module uses and, through their interfaces, the units those use in their
// interfaces (depth first in the order of the uses clauses); the checksums
// of a unit file cover no more than that.
tdef* find_specialization_in_used_units(tdef* generic, const tgenericparammap& map) {
  if (current_module == nullptr || current_module->used_units == nullptr) return nullptr;
  std::vector<bool> seen;
  auto first_visit = [&seen](tmodule* module) {
    const auto id = static_cast<std::size_t>(module->unit_index);
    if (id >= seen.size()) seen.resize(id + 1, false);
    if (seen[id]) return false;
    seen[id] = true;
    return true;
  };
  auto search = [generic, &map](tmodule* module) -> tdef* {
    if (!module->is_unit || !module->interface_compiled || module->do_reload ||
        module->global_symtable == nullptr)
      return nullptr;
    for (tdef* def : interface_specializations_of(module)) {
      auto* stored = static_cast<tstoreddef*>(def);
      if (stored->generic_def == generic && same_arguments(stored, map, true)) return def;
    }
    return nullptr;
  };
  first_visit(current_module);
  tmodule* generic_module = generic->owner != nullptr ? module_of_symtable(generic->owner) : nullptr;
  if (generic_module != nullptr && generic_module != current_module) {
    first_visit(generic_module);
    if (tdef* found = search(generic_module)) return found;
  }
  std::vector<TLinkedListItem*> pending;
  auto push_used = [&pending](tmodule* module, bool interface_only) {
    if (module->used_units == nullptr) return;
    // Pushed last to first, so that the first used unit is searched first.
    const std::size_t start = pending.size();
    for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next)
      if (!interface_only || static_cast<tused_unit*>(item)->in_interface) pending.push_back(item);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(start), pending.end());
  };
  push_used(current_module, false);
  while (!pending.empty()) {
    tmodule* module = static_cast<tused_unit*>(pending.back())->module;
    pending.pop_back();
    if (module == nullptr || !first_visit(module)) continue;
    if (tdef* found = search(module)) return found;
    push_used(module, true);
  }
  return nullptr;
}

// The specialisation's name: the generic's name with the unique texts of
// the arguments, qualified by the generic's module and enclosing types.
std::string build_instantiation_name(tspecializationcontext* context, tdef* generic) {
  std::string owner_text = generic->enclosing_types_prefix();
  if (generic->owner != nullptr) {
    tmodule* module = module_of_symtable(generic->owner);
    if (module == nullptr) report_internal_error(ie_owner_module_unknown);
    owner_text = owner_text.empty() ? module->module_name : module->module_name + "." + owner_text;
  }
  std::string name;
  build_specialization_name(name, context->generic_name, context->unique_arguments, owner_text);
  return name;
}

// Maps each generic parameter to its argument.
void build_parameter_map(tstoreddef* stored_generic, tspecializationcontext* context,
                         tgenericparammap& map) {
  if (!stored_generic->generic_params) report_internal_error(ie_no_param_list);
  if (stored_generic->generic_params->count() != static_cast<int32_t>(context->argument_syms.size()))
    report_internal_error(ie_param_count);
  for (int32_t i = 0; i < stored_generic->generic_params->count(); ++i) {
    tsym* param = stored_generic->generic_params->item_at(static_cast<uint64_t>(i));
    if (param == nullptr || !param->sym_options.contains(sp_generic_para))
      report_internal_error(ie_param_not_generic);
    map.add(param->real_name, context->argument_syms[static_cast<std::size_t>(i)]);
  }
}

// The specialisation among the declarations in progress: the struct being
// declared, an enclosing specialisation, or the generic itself.
tdef* find_specialization_in_progress(tdef* generic, const std::string& upper_name,
                                      tgenericparammap& map) {
  if (current_struct_def != nullptr && current_struct_def->struct_name == upper_name)
    return current_struct_def;
  if (current_specialization_def != nullptr) {
    for (tdef* def = current_specialization_def; def != nullptr;
         def = def->owner != nullptr ? def->owner->def_owner : nullptr) {
      if (!def->def_options.contains(df_specialization)) break;
      if ((def->kind == recorddef || def->kind == objectdef) &&
          static_cast<tabstractrecorddef*>(def)->struct_name == upper_name)
        return def;
    }
  }
  tdef* result = nullptr;
  if (generic == current_generic_def)
    result = generic;
  else if (current_generic_def != nullptr)
    result = find_enclosing_specialization(current_generic_def, generic, map);
  if (result == nullptr && current_specialization_def != nullptr)
    result = find_enclosing_specialization(current_specialization_def, generic, map);
  return result;
}

// A type specialisation filed beside a routine's local table, in a table
// whose names the locals may not take: the routine's parameters and, for a
// method declared in its record or class, the members of that type and of
// its ancestors.  The heading of a method of a generic class files its
// specialisations in the class, and the body that names the same one again
// must reuse it rather than declare a clashing local.
tsym* find_type_specialization_beside_locals(TSymtable* locals, const std::string& upper_name) {
  if (locals->symtable_type != localsymtable || locals->def_owner == nullptr ||
      locals->def_owner->kind != procdef)
    return nullptr;
  auto* routine = static_cast<tprocdef*>(locals->def_owner);
  tsym* found = nullptr;
  if (routine->para_symtable != nullptr) found = routine->para_symtable->find_symbol(upper_name);
  if (found == nullptr && routine->owning_struct != nullptr &&
      routine->owner == routine->owning_struct->own_symtable(gs_record))
    found = lookup_struct_member_without_helpers(routine->owning_struct, upper_name);
  return found != nullptr && found->kind == typesym ? found : nullptr;
}

// The specialisation declared under its name in the target table (or the
// module's interface table), with the routine symbol to reuse; with a
// forward class, the symbol made for it.
tdef* find_specialization_in_target(tspecializationcontext* context, tdef* generic,
                                    TSymtable* target, const std::string& upper_name,
                                    tprocsym*& reused_routine, tsym*& forward_sym) {
  tsym* found = nullptr;
  if (target->symtable_type == ObjectSymtable && context->forward_def == nullptr) {
    if (current_generic_def == nullptr || current_generic_def->kind != objectdef)
      report_internal_error(ie_member_search_not_object);
    TSymtable* ignored = nullptr;
    if (!lookup_member_in_class(current_generic_def, current_generic_def, upper_name, found,
                                ignored, tsymbol_search_flags{}))
      found = nullptr;
  } else {
    found = target->find_symbol(upper_name);
  }
  if (context->forward_def == nullptr) {
    if (found == nullptr && generic->kind != procdef)
      found = find_type_specialization_beside_locals(target, upper_name);
    if (found == nullptr && current_module != nullptr &&
        current_module->global_symtable != nullptr && current_module->global_symtable != target)
      found = current_module->global_symtable->find_symbol(upper_name);
    if (found != nullptr) return specialization_from_symbol(found, generic, reused_routine);
    return nullptr;
  }
  // The forward class is completed under the symbol made for it.
  if (found == nullptr || found->kind != typesym)
    report_internal_error(ie_forward_symbol_not_type);
  if (static_cast<ttypesym*>(found)->type_def != context->forward_def)
    report_internal_error(ie_forward_symbol_other_type);
  forward_sym = found;
  return nullptr;
}

// The symbol of a new specialisation: a routine's heading declares its own
// in the temporary table (or takes the reused one there); a forward class
// keeps the symbol made for it; a type's is made here.
tsym* create_specialization_symbol(tspecializationcontext* context, bool is_routine,
                                   const std::string& name, TSymtable* target, TSymtable* temp,
                                   tprocsym* reused_routine, tsym* forward_sym) {
  if (is_routine) {
    if (reused_routine == nullptr) return nullptr;
    reused_routine->owner->sym_list->take_out(reused_routine);
    reused_routine->owner = nullptr;
    temp->add_symbol(reused_routine, false);
    return reused_routine;
  }
  // The specialisation made while the class was declared forward is
  // completed under its own symbol.
  if (context->forward_def != nullptr) return forward_sym;
  tsym* sym = ctypesym->create(ctor_sym_create{}, name, error_type);
  target->add_symbol(sym, true);
  return sym;
}

// Parses the replayed declaration of the generic with its parameters
// mapped: a routine heading, a forward class or a type. Nil when a
// routine heading gave no definition.
tdef* parse_replayed_declaration(tspecializationcontext* context, tdef* generic,
                                 tgenericparammap& map, const std::string& name,
                                 const std::string& readable_name, const std::string& readable,
                                 tsym*& sym) {
  if (generic->kind == procdef) {
    auto* generic_routine = static_cast<tprocdef*>(generic);
    tprocdef* def = nullptr;
    tsaved<std::string> saved_name(current_routine_specialization_name, name);
    tparse_proc_flags heading_flags;
    if (generic_routine->proc_options.contains(po_classmethod))
      heading_flags.include(ppf_classmethod);
    if (parse_routine_heading(generic_routine->owning_struct, generic_routine->proc_type,
                              heading_flags, generic, &map, def) &&
        def != nullptr) {
      sym = def->proc_sym;
      def->generic_def = generic;
      finish_routine_heading(def, heading_flags, generic_routine->owning_struct);
      return def;
    }
    return nullptr;
  }
  auto* type_sym = static_cast<ttypesym*>(sym);
  if (context->forward_def != nullptr) {
    tdef* def = resolve_forward_type_declaration(type_sym, name, generic, &map);
    if (def == nullptr) def = error_type;
    type_sym->pretty_name = readable_name.empty() ? readable : readable_name;
    return def;
  }
  type_sym->pretty_name = readable_name.empty() ? readable : readable_name;
  tdef* def = nullptr;
  bool had_type_keyword = false;
  parse_type_expression(def, type_sym, generic, &map, false, had_type_keyword);
  if (def == nullptr) def = error_type;
  type_sym->type_def = def;
  if (def != error_type && def->type_symbol == nullptr) def->type_symbol = type_sym;
  type_sym->pretty_name = readable_name.empty() ? readable : readable_name;
  return def;
}

// A specialised routine: its directives and hints, the completed heading
// and the match with earlier declarations. A heading merged into an earlier
// forward definition is freed: the routine becomes that definition.
void finish_replayed_routine(tprocdef*& def, tdef* generic, int32_t replays) {
  tpdflags flags;
  if (generic->owner != nullptr && generic->owner->symtable_type == ObjectSymtable)
    flags.include(pd_object);
  else if (generic->owner != nullptr && generic->owner->symtable_type == recordsymtable)
    flags.include(pd_record);
  read_directives_after_heading(def, flags);
  if (scanner().active_replay_count() > replays) read_routine_hint_directives(def);
  check_and_complete_routine_heading(
      def, parsing_generic ? thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras}
                           : thccflags{hcc_check, hcc_insert_hidden_paras});
  tprocdef* heading = def;
  match_previous_declaration(def);
  // A heading merged into an earlier definition is taken out of its table
  // and belongs to nothing any more.
  if (def != heading && heading->owner == nullptr) delete heading;
  // The body is generated later from the generic's recorded body;
  // inside a generic it never is.
  if (parsing_generic)
    clear_forward_flags(def);
  else
    def->set_forward(true);
}

// A specialised class or object: its hints, then deferred while declared
// forward, else its method headings or its class table completed.
void finish_replayed_object(tobjectdef* object, tsym* sym, tspecializationcontext* context,
                            int32_t replays) {
  read_replayed_hints(static_cast<ttypesym*>(sym), replays);
  if (object->object_options.contains(oo_is_forward) && object->object_kind == odt_class) {
    defer_forward_class_specialization(object, context);
  } else if (object->object_options.contains(oo_inherits_not_specialized)) {
    complete_struct_method_headings(object);
  } else {
    run_vmt_builder(object);
  }
}

// A specialised routine type: the directives of the generic's routine type
// are part of the replay; a function reference becomes its interface,
// which replaces the result.
void finish_replayed_procvar(tdef*& result, ttypesym* type_sym, int32_t replays) {
  tscannerfile& s = scanner();
  auto* procvar = static_cast<tprocvardef*>(result);
  bool hints_read = false;
  if (s.active_replay_count() > replays) {
    if (is_routine_directive(true)) {
      hints_read = true;
    } else {
      parse_hint_directives(type_sym->sym_options, type_sym->deprecation_message);
      if (s.active_replay_count() > replays) expect_token(_SEMICOLON);
    }
  }
  if (s.active_replay_count() > replays) read_procvar_directives(procvar);
  if (procvar->proc_options.contains(po_is_function_ref) && mode_on(m_function_references)) {
    tdef* reference = finish_function_reference_type(procvar, type_sym, nullptr);
    result = reference != nullptr ? reference : error_type;
    type_sym->type_def = result;
  }
  if (result->kind == procvardef)
    check_and_complete_routine_heading(
        procvar, thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
  else if (def_is_invokable_interface(result))
    check_and_complete_routine_heading(invoke_method_of_invokable(result),
                                       thccflags{hcc_declaration, hcc_check});
  if (!hints_read && s.active_replay_count() > replays) read_replayed_hints(type_sym, replays);
}

// Finishes the replayed declaration by the kind of its result.
void finish_replayed_declaration(tdef*& result, tsym* sym, tdef* generic,
                                 tspecializationcontext* context, int32_t replays) {
  if (result != nullptr && result->kind == procdef) {
    auto* routine = static_cast<tprocdef*>(result);
    finish_replayed_routine(routine, generic, replays);
    result = routine;
  } else if (result != nullptr && result->kind == objectdef) {
    finish_replayed_object(static_cast<tobjectdef*>(result), sym, context, replays);
  } else if (result != nullptr && result->kind == procvardef && sym != nullptr &&
             sym->kind == typesym) {
    finish_replayed_procvar(result, static_cast<ttypesym*>(sym), replays);
  } else if (result != nullptr && result->kind != error_type->kind && sym != nullptr) {
    if (sym->kind == typesym) read_replayed_hints(static_cast<ttypesym*>(sym), replays);
  }
}

// How deeply specialisations of the generic nest in the definition:
// TFoo<TFoo<Integer>> holds two levels of TFoo, and so does an array of
// it.  Each definition is counted once, however often the arguments share
// it.
int32_t nesting_of_generic(tdef* def, tdef* generic, std::unordered_map<tdef*, int32_t>& counted) {
  for (int steps = 0; def != nullptr && !def->def_options.contains(df_specialization) && steps < 16;
       ++steps) {
    tdef* inner = contained_def(def);
    if (inner == nullptr) break;
    def = inner;
  }
  auto* stored = dynamic_cast<tstoreddef*>(def);
  if (stored == nullptr || !def->def_options.contains(df_specialization) || !stored->generic_params)
    return 0;
  auto [entry, is_new] = counted.try_emplace(def, 0);
  if (!is_new) return entry->second;
  int32_t deepest = 0;
  for (int32_t i = 0; i < stored->generic_params->count(); ++i) {
    tsym* param = stored->generic_params->item_at(static_cast<uint64_t>(i));
    if (param == nullptr || param->kind != typesym) continue;
    deepest = std::max(deepest, nesting_of_generic(generic_argument_def(param), generic, counted));
  }
  const int32_t nesting = deepest + (stored->generic_def == generic ? 1 : 0);
  counted[def] = nesting;
  return nesting;
}

// Whether the arguments nest the generic as deeply as its instantiations
// may nest: a method of TFoo<T> that uses TFoo<TFoo<T>> asks for ever
// deeper specialisations, one after the other, when the bodies of the
// specialised methods are made.
bool arguments_nest_generic_too_deeply(tspecializationcontext* context, tdef* generic) {
  // Only the body of a specialised routine (or a routine nested in one)
  // can ask for ever deeper nesting by itself; elsewhere the nesting is as
  // deep as the source writes it.
  bool in_specialized_code = false;
  for (const tprocinfo* info = current_procinfo; info != nullptr && !in_specialized_code;
       info = info->parent)
    in_specialized_code =
        info->procdef != nullptr && info->procdef->def_options.contains(df_specialization);
  if (!in_specialized_code) return false;
  std::unordered_map<tdef*, int32_t> counted;
  for (tsym* sym : context->argument_syms) {
    if (sym == nullptr || sym->kind != typesym) continue;
    if (nesting_of_generic(generic_argument_def(sym), generic, counted) >=
        max_nesting_of_generic_in_arguments)
      return true;
  }
  return false;
}

// Creates the specialisation: replays the generic's recorded declaration
// with its parameters mapped, in a temporary table whose entries then move
// to the target table.
tdef* create_specialization(tspecializationcontext* context, tdef* generic,
                            bool parsing_class_parent, const std::string& readable_name,
                            const std::string& name, const std::string& readable,
                            tgenericparammap& map, TSymtable* target, tprocsym* reused_routine,
                            tsym* forward_sym) {
  auto* stored_generic = static_cast<tstoreddef*>(generic);
  const bool is_routine = generic->kind == procdef;
  // A generic type gets its recorded declaration once that declaration
  // ends: specialised inside it (where no earlier specialisation can be
  // reused), it is not completely defined yet.
  if (!is_routine && stored_generic->generic_tokens == nullptr) {
    emit_message_1arg(msg_type_type_is_not_completely_defined, generic->display_name());
    return error_type;
  }
  // A generic whose own declaration specialises it with ever new
  // arguments (a field of type ^G<G<T>> in G<T>) would be instantiated
  // without end: the instantiations of one generic in progress are
  // bounded, and so is its nesting in the arguments, which grows without
  // end when a method body asks for G<G<T>>.  The instantiations in
  // progress cannot be finished then, so the error ends the compile.
  if (std::count(generics_being_instantiated.begin(), generics_being_instantiated.end(),
                 generic) >= max_nested_instantiations_of_one_generic ||
      arguments_nest_generic_too_deeply(context, generic)) {
    emit_message(msg_type_type_parameters_of_specializations_of_generics);
    throw ECompilerAbort();
  }
  generics_being_instantiated.push_back(generic);
  struct tinstantiation_guard {
    ~tinstantiation_guard() { generics_being_instantiated.pop_back(); }
  } instantiation_guard;
  tspecializationstate state;
  begin_specialization(generic, state);
  auto* temp = new tspecializesymtable(
      current_module != nullptr ? current_module->module_name : std::string(),
      current_module != nullptr ? current_module->unit_index : 0);
  // The table lends its entries until they move to their owner at the
  // end; an abort before that leaves them to the table, which frees them.
  struct ttable_guard {
    TSymtable* table;
    int uncaught = std::uncaught_exceptions();
    ~ttable_guard() {
      if (table == nullptr) return;
      if (std::uncaught_exceptions() > uncaught) table->def_list->set_owns_objects(true);
      table->release();
    }
  } table_guard{temp};
  symtable_stack->push(temp);
  tsaved<tprocinfo*> saved_info(current_procinfo, nullptr);
  tprocinfo* saved_module_info = nullptr;
  if (current_module != nullptr) {
    saved_module_info = current_module->procinfo;
    current_module->procinfo = nullptr;
  }
  struct tinfo_guard {
    tprocinfo* info;
    ~tinfo_guard() {
      if (current_module != nullptr) current_module->procinfo = info;
    }
  } info_guard{saved_module_info};
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def);
  tsaved<tstoreddef*> saved_generic(current_generic_def);
  tsaved<tstoreddef*> saved_specialization(current_specialization_def);
  tsaved<bool> saved_parsing_generic(parsing_generic);
  if (parsing_class_parent) {
    current_struct_def = generic->owner != nullptr &&
                                 generic->owner->def_owner != nullptr &&
                                 (generic->owner->def_owner->kind == recorddef ||
                                  generic->owner->def_owner->kind == objectdef)
                             ? static_cast<tabstractrecorddef*>(generic->owner->def_owner)
                             : nullptr;
    current_generic_def = nullptr;
    current_specialization_def = nullptr;
  }
  note_generic_from_unfinished_module(generic);

  tsym* sym = create_specialization_symbol(context, is_routine, name, target, temp,
                                           reused_routine, forward_sym);

  tsaved<tblock_type> saved_block(current_block_type, bt_type);
  tdynamicarray* tokens = is_routine ? static_cast<tprocdef*>(generic)->generic_decl_tokens.get()
                                     : stored_generic->generic_tokens.get();
  if (tokens == nullptr) report_internal_error(ie_no_token_buffer);
  tmodule* generic_module = module_of_def(generic);
  if (generic_module == nullptr) report_internal_error(ie_generic_module_unknown);
  const tfileposinfo saved_position = current_source_position;
  const tfileposinfo saved_token_position = current_token_position;
  current_source_position.moduleindex = generic_module->unit_index;
  current_token_position = current_source_position;

  tscannerfile& s = scanner();
  tdynamicarray* suspended = s.record_target;
  s.record_target = nullptr;
  const int32_t replays = s.active_replay_count();
  s.begin_token_replay(tokens, generic_module->unit_file_swapped, unit_file_read(*generic_module));

  tdef* result =
      parse_replayed_declaration(context, generic, map, name, readable_name, readable, sym);
  current_source_position = saved_position;
  current_token_position = saved_token_position;

  finish_replayed_declaration(result, sym, generic, context, replays);
  while (s.active_replay_count() > replays) s.read_next_token(false);
  if (s.record_target != nullptr) report_internal_error(ie_recording_started);
  s.record_target = suspended;
  symtable_stack->pop(temp);
  move_specialization_table(temp, target, parsing_generic);
  end_specialization(state);
  if (!parsing_generic && result != nullptr && result != error_type && !is_routine &&
      !has_open_generic_arguments(result) &&
      (result->kind == recorddef || result->kind == objectdef))
    note_pending_specialization(result);
  return result;
}

tdef* instantiate_checked(tspecializationcontext* context, tdef* generic,
                          bool parsing_class_parent, const std::string& readable_name) {
  auto* stored_generic = static_cast<tstoreddef*>(generic);

  const std::string name = build_instantiation_name(context, generic);
  const std::string upper_name = upper_string(name);
  const bool is_routine = generic->kind == procdef;
  tsym* generic_sym = is_routine ? static_cast<tsym*>(static_cast<tprocdef*>(generic)->proc_sym)
                                 : generic->type_symbol;
  const std::string readable =
      (generic_sym != nullptr ? generic_sym->display_name() : std::string()) + "<" +
      context->readable_arguments + ">";

  tgenericparammap map;
  build_parameter_map(stored_generic, context, map);

  tdef* result = find_specialization_in_progress(generic, upper_name, map);
  TSymtable* target = choose_target_table(context, result != nullptr);
  if (target == nullptr) report_internal_error(ie_no_target_table);
  tprocsym* reused_routine = nullptr;
  tsym* forward_sym = nullptr;
  if (result == nullptr)
    result = find_specialization_in_target(context, generic, target, upper_name, reused_routine,
                                           forward_sym);
  // A type that would be filed in the module's own interface or
  // implementation table may already exist in a used unit's interface.
  if (result == nullptr && !is_routine && context->forward_def == nullptr &&
      current_module != nullptr &&
      (target == current_module->global_symtable || target == current_module->local_symtable))
    result = find_specialization_in_used_units(generic, map);
  if (result == nullptr)
    result = create_specialization(context, generic, parsing_class_parent, readable_name, name,
                                   readable, map, target, reused_routine, forward_sym);

  if (generic_sym != nullptr)
    report_symbol_hints(generic_sym, generic_sym->sym_options,
                        generic_sym->deprecation_message.get(), current_source_position);
  return result != nullptr ? result : error_type;
}

}  // namespace

tdef* instantiate_generic(tspecializationcontext* context, tdef* generic, bool parsing_class_parent,
                          const std::string& readable_name) {
  if (context == nullptr) report_internal_error(ie_no_context);
  if (!verify_generic_constraints(generic, context->argument_syms, context->argument_positions))
    return error_type;
  return instantiate_checked(context, generic, parsing_class_parent, readable_name);
}

bool specialize_generic_routine(tprocdef*& def, tspecializationcontext* context) {
  if (context == nullptr) return true;
  if (!def->def_options.contains(df_generic)) report_internal_error(ie_routine_not_generic);
  if (!verify_generic_constraints(def, context->argument_syms, context->argument_positions))
    return false;
  tdef* result = instantiate_checked(context, def, false, "");
  if (result == error_type) return true;
  if (result->kind != procdef) report_internal_error(ie_routine_result_kind);
  def = static_cast<tprocdef*>(result);
  return true;
}

// ---------------------------------------------------------------------------
// Specialisations inside expressions

tnode* build_specialization_in_expression(tdef* generic, tnode* left,
                                          const tfileposinfo& position, tdef* first_type,
                                          tsym* dummy, tnode* first_node) {
  if (dummy == nullptr) report_internal_error(ie_expression_without_dummy);
  // A specialisation read after a member's dot keeps the expression before
  // the dot (taken from the node, which the caller frees).
  bool get_address = false;
  bool unit_qualified = false;
  tnode* base = nullptr;
  tdef* structure = nullptr;
  if (auto* specialize = dynamic_cast<tspecializenode*>(left)) {
    get_address = specialize->want_address;
    unit_qualified = specialize->parse_flag;
    base = specialize->left;
    specialize->left = nullptr;
    structure = specialize->inherited_def;
  }
  struct tbase_guard {
    tnode*& base;
    ~tbase_guard() { delete base; }
  } base_guard{base};

  const std::string name = dummy->real_name;
  TSymtable* table = dummy->owner;
  if (generic != nullptr && generic->kind == undefineddef) generic = nullptr;
  tspecializationcontext* context = nullptr;
  tdef* def = first_type != nullptr && first_node != nullptr
                  ? parse_specialization_context(context, generic, unit_qualified, first_type,
                                                 name, table, first_node->fileposinfo)
                  : parse_specialization_parameters(context, generic, unit_qualified, name, table);
  // Freed on the ways out that do not hand it on, aborts included.
  std::unique_ptr<tspecializationcontext> owned_context(context);
  if (def == error_type || context == nullptr) {
    return terrornode_impl->create(ctor_node_create{});
  }
  tsym* sym = nullptr;
  bool again = true;
  if (def->kind == procdef) {
    if (current_block_type != bt_body && current_block_type != bt_except) {
      emit_message(msg_parser_illegal_expression);
      return terrornode_impl->create(ctor_node_create{});
    }
    // The table the generic routine was found in: a with statement's
    // scope shows here.
    sym = static_cast<tprocdef*>(def)->proc_sym;
    table = context->generic_symtable != nullptr ? context->generic_symtable : sym->owner;
  } else if (def->kind == arraydef || def->kind == recorddef || def->kind == objectdef ||
             def->kind == procvardef) {
    tdef* specialization = instantiate_generic(context, def, false, "");
    owned_context.reset();
    context = nullptr;
    if (specialization == error_type || specialization->type_symbol == nullptr)
      return terrornode_impl->create(ctor_node_create{});
    sym = specialization->type_symbol;
    table = sym->owner;
  } else {
    report_internal_error(ie_expression_definition_kind);
  }

  tnode* node = nullptr;
  if (base != nullptr) {
    run_type_check(base);
    const bool inherited = structure != nullptr;
    if (structure == nullptr) {
      tdef* type = base->resultdef;
      if (type != nullptr && type->kind == classrefdef)
        type = static_cast<tclassrefdef*>(type)->pointed_def;
      if (type == nullptr || (type->kind != recorddef && type->kind != objectdef)) {
        report_internal_error(ie_expression_base_kind);
      }
      structure = type;
    }
    if (structure->kind != recorddef && structure->kind != objectdef)
      report_internal_error(ie_expression_structure_kind);
    tcallnodeflags flags;
    if (inherited) {
      flags.include(cnf_inherited);
      if (current_procinfo != nullptr) current_procinfo->flags.include(pi_has_inherited);
    }
    node = build_member_access(structure, get_address, sym, base, again, flags,
                               owned_context.release());
    context = nullptr;
  } else {
    // A routine reached through a with statement would need the with
    // expression as its base, which a specialisation read here never has.
    if (sym->kind == procsym && table != nullptr && table->symtable_type == withsymtable)
      report_internal_error(ie_expression_routine_through_with);
    context = owned_context.release();
    node = build_symbol_factor(sym, table, again, get_address, unit_qualified, texprflags{},
                               context);
    delete context;
  }
  if (node != nullptr && node->nodetype != errorn) {
    node->fileposinfo = position;
    parse_postfix_operators(node, again, false);
  }
  return node;
}

namespace {

// The local table of the generic routine that a routine of a specialisation
// was made from. A routine nested in such a routine has no generic of its
// own: its counterpart is the routine of the same name and position in the
// generic of the routine it is nested in.
TSymtable* generic_local_table_of(tprocdef* routine) {
  if (routine == nullptr || !routine->def_options.contains(df_specialization))
    report_internal_error(ie_counterpart_not_specialized_routine);
  tprocdef* generic = nullptr;
  if (routine->generic_def != nullptr) {
    if (routine->generic_def->kind != procdef)
      report_internal_error(ie_counterpart_not_specialized_routine);
    generic = static_cast<tprocdef*>(routine->generic_def);
  } else if (routine->owner != nullptr && routine->owner->symtable_type == localsymtable &&
             routine->proc_sym != nullptr) {
    TSymtable* outer = generic_local_table_of(dynamic_cast<tprocdef*>(routine->owner->def_owner));
    tsym* sym = outer->find_symbol(routine->proc_sym->name());
    auto* own = static_cast<tprocsym*>(routine->proc_sym);
    if (sym != nullptr && sym->kind == procsym) {
      auto* counterpart = static_cast<tprocsym*>(sym);
      for (int32_t i = 0; i < own->overloads.count() && i < counterpart->overloads.count(); ++i)
        if (own->overloads.item_at(i) == routine) generic = counterpart->overloads.item_at(i);
    }
    if (generic == nullptr) report_internal_error(ie_counterpart_not_specialized_routine);
  } else {
    report_internal_error(ie_counterpart_not_specialized_routine);
  }
  if (generic->local_symtable == nullptr)
    report_internal_error(ie_counterpart_routine_without_table);
  return generic->local_symtable;
}

}  // namespace

tdef* generic_counterpart_type(const std::string& name) {
  tabstractrecorddef* structure = current_struct_def;
  if (structure == nullptr || !structure->def_options.contains(df_specialization)) return nullptr;
  const std::string key = upper_string(name);
  // A type declared in a routine of the specialisation: the routine's
  // generic declared it in its own local table.
  TSymtable* top = symtable_stack->top();
  if (top != nullptr && top->symtable_type == localsymtable) {
    TSymtable* generic_locals = generic_local_table_of(dynamic_cast<tprocdef*>(top->def_owner));
    tsym* sym = generic_locals->find_symbol(key);
    if (sym != nullptr && sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
  }
  tdef* generic = structure->generic_def;
  if (generic == nullptr || (generic->kind != recorddef && generic->kind != objectdef))
    report_internal_error(ie_counterpart_generic_kind);
  TSymtable* members = static_cast<tabstractrecorddef*>(generic)->member_table;
  tsym* sym = members != nullptr ? members->find_symbol(key) : nullptr;
  if (sym != nullptr && sym->kind != typesym) {
    // A member declared again under the type's name (reported in the
    // generic) is found first: the type is the latest type of that name.
    sym = nullptr;
    for (int32_t i = 0; i < members->sym_list->count(); ++i) {
      tsym* member = members->sym_list->item_at(static_cast<uint64_t>(i));
      if (member != nullptr && member->kind == typesym && member->name() == key) sym = member;
    }
  }
  if (sym == nullptr) report_internal_error(ie_counterpart_missing);
  return static_cast<ttypesym*>(sym)->type_def;
}
