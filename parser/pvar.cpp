// Variable declarations: the groups of a VAR or THREADVAR section, with
// their ABSOLUTE clauses, initial values, linkage directives and section
// names, and the storage of the static variables declared.

#include "parser/pvar.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/ptconst.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

constexpr int32_t ie_variables_in_unexpected_table = 200411064;
constexpr int32_t ie_initial_value_for_other_symbol = 200611051;

// The highest address an ABSOLUTE clause may name.
constexpr uint64_t max_absolute_address = 4294967295ULL;

// The linkage word at the current token (CVAR, EXPORT, PUBLIC, EXTERNAL,
// WEAKEXTERNAL), or NOTOKEN.
ttoken linkage_word() {
  for (ttoken word : {_CVAR, _EXPORT, _PUBLIC, _EXTERNAL, _WEAKEXTERNAL})
    if (at_word(word)) return word;
  return NOTOKEN;
}

// Macintosh Pascal makes every variable of a section external or visible
// with the local switches.
bool mac_linkage_switch_on() {
  return mode_on(m_mac) &&
         (active_settings.local_switch_set.contains(cs_external_var) ||
          active_settings.local_switch_set.contains(cs_externally_visible));
}

bool is_static_table(const TSymtable* table) {
  return table->symtable_type == globalsymtable || table->symtable_type == staticsymtable;
}

// A routine type without a name of its own, whose directives and heading
// completion follow the variable.
bool is_anonymous_routine_type(const tdef* def);

// A routine type written in a variable declaration, after its directives:
// a function reference becomes its interface (5007 without function
// references, unless it is a block type), and the heading is completed.
void finish_anonymous_routine_variable_type(tdef*& def, std::vector<tabstractvarsym*>& group,
                                            const tfileposinfo& type_position) {
  if (def->kind != procvardef) return;
  auto* routine_type = static_cast<tprocvardef*>(def);
  if (routine_type->proc_options.contains(po_is_function_ref)) {
    if (!mode_on(m_function_references) && !routine_type->proc_options.contains(po_is_block))
      emit_message_at(type_position, msg_sym_error_in_type_definition);
    def = finish_function_reference_type(routine_type, nullptr, nullptr);
    for (tabstractvarsym* variable : group) variable->assign_type(def);
    if (active_scanner()->active_replay_count() == 0)
      if (auto* stored = dynamic_cast<tstoreddef*>(def)) stored->register_with_module();
    if (def->kind != procvardef) return;
  }
  check_and_complete_routine_heading(
      routine_type, thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
}

bool is_anonymous_routine_type(const tdef* def) {
  return def != nullptr && def->kind == procvardef && def->type_symbol == nullptr;
}

// Whether indexing or selecting a field of a value of this type goes
// through a pointer the compiler follows implicitly.
bool dereferences_implicitly(const tdef* def) {
  if (def == nullptr) return false;
  if (def_is_pointer(def) || def->kind == classrefdef || def_is_ansistring(def) ||
      def_is_widestring(def) || def_is_unicodestring(def) || def_is_dynamic_array(def))
    return true;
  return def->kind == objectdef && static_cast<const tobjectdef*>(def)->object_kind != odt_object;
}

// Conversions whose result is reached through a pointer.
bool conversion_dereferences(tconverttype kind) {
  switch (kind) {
    case tc_pchar_2_string:
    case tc_pointer_2_array:
    case tc_intf_2_string:
    case tc_intf_2_guid:
    case tc_dynarray_2_variant:
    case tc_interface_2_variant:
    case tc_array_2_dynarray:
      return true;
    default:
      return false;
  }
}

// The innermost node of the path from the outside in through fields,
// indexes and conversions, up to where an implicit dereference would
// happen.
tnode* path_root(tnode* node) {
  while (true) {
    switch (node->nodetype) {
      case subscriptn:
      case vecn: {
        tnode* operand = static_cast<tunarynode*>(node)->left;
        if (operand == nullptr || dereferences_implicitly(operand->resultdef)) return node;
        node = operand;
        break;
      }
      case typeconvn: {
        auto* conversion = static_cast<ttypeconvnode*>(node);
        if (conversion->left == nullptr || conversion_dereferences(conversion->convtype))
          return node;
        node = conversion->left;
        break;
      }
      default:
        return node;
    }
  }
}

bool is_variable_kind(tsymtyp kind) {
  return kind == staticvarsym || kind == localvarsym || kind == paravarsym ||
         kind == fieldvarsym || kind == absolutevarsym;
}

// Puts the absolute symbol in the variable's place: in its table, in the
// module's symbol list and as the group's first variable.
void replace_by_absolute(std::vector<tabstractvarsym*>& group, tabsolutevarsym* absolute) {
  tabstractvarsym* variable = group.front();
  absolute->file_pos = variable->file_pos;
  TZEObjectList* registered =
      current_module != nullptr ? current_module->sym_list.get() : nullptr;
  const int32_t id = variable->sym_id;
  if (registered != nullptr && id >= 0 && id < registered->count() &&
      registered->item_at(id) == variable) {
    registered->store_at(id, absolute);
    absolute->sym_id = id;
    variable->sym_id = -2;
  } else {
    absolute->register_with_module();
  }
  TSymtable* table = variable->owner;
  table->remove_symbol(variable);
  table->add_symbol(absolute, true);
  group.front() = absolute;
}

// The variables of a group whose type is still being read: not yet in
// their table, so freed here when the reading ends by an abort.
struct tpendingvariables {
  std::vector<tabstractvarsym*> items;
  tpendingvariables() = default;
  tpendingvariables(const tpendingvariables&) = delete;
  tpendingvariables& operator=(const tpendingvariables&) = delete;
  ~tpendingvariables() {
    for (tabstractvarsym* variable : items) delete variable;
  }
};

// Registers the group's variables and enters them with the duplicate
// check, each reported at its own name.
void enter_pending_variables(TSymtable* table, tpendingvariables& pending) {
  std::vector<tabstractvarsym*> items;
  items.swap(pending.items);
  for (std::size_t i = 0; i < items.size(); ++i) {
    tabstractvarsym* variable = items[i];
    variable->register_with_module();
    const tfileposinfo saved_position = current_source_position;
    current_source_position = variable->file_pos;
    try {
      table->add_new_symbol(variable);
    } catch (...) {
      current_source_position = saved_position;
      // add_new_symbol freed this one; the rest are still unowned.
      for (std::size_t j = i + 1; j < items.size(); ++j) delete items[j];
      throw;
    }
    current_source_position = saved_position;
  }
}

// Error 3095 (with the word's text) for a group of more than one.
void refuse_group(const std::vector<tabstractvarsym*>& group, ttoken word) {
  if (group.size() > 1)
    emit_message_1arg(msg_parser_can_be_associated_with_only_one,
                      std::string(token_table[word].text));
}

}  // namespace

// ---------------------------------------------------------------------------
// ABSOLUTE

namespace {

// An absolute variable shares its target's storage.  A WebAssembly global
// and a reference value have none in linear memory: the variable can only
// be the target itself again, as a value of the same WebAssembly type.
void check_absolute_wasm_storage(const tabstractvarsym* variable, const tnode* target,
                                 const tnode* root, const tsym* overlaid) {
  if (overlaid == nullptr || !is_variable_kind(overlaid->kind)) return;
  const auto* target_variable = static_cast<const tabstractvarsym*>(overlaid);
  const bool in_global = overlaid->kind == staticvarsym &&
                         lives_in_wasm_global(static_cast<const tstaticvarsym*>(overlaid));
  if (!in_global && !def_is_wasm_reference_type(variable->var_type) &&
      !def_is_wasm_reference_type(target->resultdef))
    return;
  TWasmBasicType own = wbt_Unknown;
  TWasmBasicType shared = wbt_Unknown;
  if (target == root && wasm_value_type_of_variable(variable, own) &&
      wasm_value_type_of_variable(target_variable, shared) && own == shared)
    return;
  if (in_global && !def_is_wasm_reference_type(target_variable->var_type))
    emit_message_1arg(msg_type_cannot_take_address_of_webassembly_global, overlaid->real_name);
  else
    emit_message(msg_type_webassembly_reference_in_memory);
}

}  // namespace

void parse_absolute_clause(std::vector<tabstractvarsym*>& group) {
  expect_token(_ABSOLUTE);
  refuse_group(group, _ABSOLUTE);
  tabstractvarsym* variable = group.front();
  if (variable->var_options.contains(vo_is_typed_const))
    emit_message(msg_parser_cannot_initialize_variables_declared_as_external);

  std::unique_ptr<tnode> target;
  {
    // The target is a place: naming it neither reads nor writes it.
    const tvariable_state_pause pause;
    target.reset(parse_expression_with_assignment(true));
  }
  if (target == nullptr) return;
  tabsolutevarsym* absolute = nullptr;
  const tdef* target_type = target->resultdef;
  // At a name or an address there is linear memory.
  if ((target->nodetype == stringconstn || target->nodetype == ordconstn) &&
      def_is_wasm_reference_type(variable->var_type))
    emit_message(msg_type_webassembly_reference_in_memory);

  if (target->nodetype == stringconstn ||
      (target->nodetype == ordconstn && def_is_char(target_type))) {
    absolute = static_cast<tabsolutevarsym*>(
        cabsolutevarsym->create(ctor_sym_create{}, variable->real_name, variable->var_type));
    absolute->absolute_kind = toasm;
    if (target->nodetype == stringconstn) {
      std::string name = static_cast<tstringconstnode*>(target.get())->value_as_string();
      if (name.size() > 255) name.resize(255);
      absolute->absolute_asm_name = name;
    } else {
      const auto* character = static_cast<tordconstnode*>(target.get());
      absolute->absolute_asm_name =
          std::string(1, static_cast<char>(constexpr_to_qword(character->value)));
    }
  } else if (target->nodetype == ordconstn && def_is_integer(target_type)) {
    absolute = static_cast<tabsolutevarsym*>(
        cabsolutevarsym->create(ctor_sym_create{}, variable->real_name, variable->var_type));
    absolute->absolute_kind = toaddr;
    const Tconstexprint value = static_cast<tordconstnode*>(target.get())->value;
    if (constexpr_is_negative(value) ||
        constexpr_greater(value, constexpr_from_qword(max_absolute_address))) {
      emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                         constexpr_to_str(value), "0", std::to_string(max_absolute_address));
    } else {
      absolute->absolute_address = static_cast<uint32_t>(constexpr_to_qword(value));
    }
  } else {
    if (!check_addressable(target.get(), true)) return;
    tnode* root = path_root(target.get());
    if (root->nodetype != loadn) {
      emit_message(msg_parser_absolute_can_only_be_associated_with);
      return;
    }
    tsym* overlaid = static_cast<tloadnode*>(root)->symbol;
    if (overlaid != nullptr && !is_variable_kind(overlaid->kind))
      emit_message(msg_parser_absolute_can_only_be_associated_with);
    if (overlaid == variable) {
      emit_message(msg_parser_absolute_variable_cannot_reference_itself);
      return;
    }
    check_absolute_wasm_storage(variable, target.get(), root, overlaid);
    std::unique_ptr<tpropaccesslist> path(access_list_from_nodes(target.get()));
    absolute = static_cast<tabsolutevarsym*>(cabsolutevarsym->create(
        ctor_sym_create_overlaying{}, variable->real_name, variable->var_type, std::move(path)));
    absolute->absolute_kind = tovar;
    if (target_type != nullptr && variable->var_type != nullptr &&
        (def_is_open_array(target_type) || def_is_array_of_const(target_type) ||
         target_type->byte_size() != variable->var_type->byte_size()))
      forbid_register_allocation(target.get(),
                                 tregableinfoflags{ra_addr_regable, ra_addr_taken});
    absolute->align_register_class();
  }
  replace_by_absolute(group, absolute);
}

// ---------------------------------------------------------------------------
// Initial values

void parse_initial_value(std::vector<tabstractvarsym*>& group) {
  if (group.size() > 1) emit_message(msg_parser_only_one_variable_can_be_initialized);
  tabstractvarsym* variable = group.front();
  if (variable->var_options.contains(vo_is_thread_var))
    emit_message(msg_parser_cannot_initialize_variables_declared_as_threadvar);
  expect_token(_EQ);
  switch (variable->kind) {
    case staticvarsym:
      // The data goes to the module's typed-constant data.
      parse_typed_constant_decl(nullptr, variable, false);
      break;
    case localvarsym: {
      // The value lives in a hidden static constant the routine copies
      // from on entry.
      auto* local = static_cast<tlocalvarsym*>(variable);
      auto* holder = static_cast<tstaticvarsym*>(cstaticvarsym->create(
          ctor_sym_create{}, "$default" + local->real_name, vs_const, local->var_type,
          tvaroptions{}));
      holder->sym_options.include(sp_internal);
      holder->file_pos = local->file_pos;
      symtable_stack->top()->add_symbol(holder, false);
      parse_typed_constant_decl(nullptr, holder, false);
      if (!parsing_generic) local->default_value = holder;
      break;
    }
    default:
      report_internal_error(ie_initial_value_for_other_symbol);
  }
  variable->var_state = vs_initialised;
}

// ---------------------------------------------------------------------------
// Linkage directives and sections

void parse_single_variable_linkage(std::vector<tabstractvarsym*>& group) {
  const tscannerfile& scanner = *active_scanner();
  refuse_group(group, scanner.token == _ID ? scanner.keyword_token : scanner.token);
  parse_variable_linkage_directives(group.front());
}

std::string parse_section_name() {
  if (!at_word(_SECTION)) return std::string();
  expect_token(_SECTION);
  std::string name = parse_string_constant();
  expect_token(_SEMICOLON);
  return name;
}

void parse_variable_linkage_directives(tabstractvarsym* sym) {
  tstaticvarsym* variable =
      sym->kind == staticvarsym ? static_cast<tstaticvarsym*>(sym) : nullptr;
  // The directives are read even for a variable that cannot take them, so
  // that reading goes on after the declaration.
  if (variable == nullptr) emit_message(msg_parser_cannot_declare_local_variable_as_external);

  std::string asm_name = sym->real_name;
  std::string library;
  std::string section;
  bool is_cvar = false;
  bool is_external = false;
  bool is_weak = false;
  bool is_public = false;
  bool has_library = false;

  if (mode_on(m_mac)) {
    if (active_settings.local_switch_set.contains(cs_external_var)) {
      is_cvar = true;
      is_external = true;
    } else if (active_settings.local_switch_set.contains(cs_externally_visible)) {
      is_cvar = true;
      is_public = true;
    }
  }
  if (at_word(_CVAR)) {
    expect_token(_CVAR);
    expect_token(_SEMICOLON);
    is_cvar = true;
  }
  // Messages about the directive go to its word rather than to the token
  // after its ";".
  tfileposinfo external_position = current_token_position;
  if (at_word(_WEAKEXTERNAL) || at_word(_EXTERNAL)) {
    external_position = current_token_position;
    is_weak = at_word(_WEAKEXTERNAL);
    expect_token(is_weak ? _WEAKEXTERNAL : _EXTERNAL);
    is_external = true;
    if (!at_word(_NAME) && active_scanner()->token != _SEMICOLON) {
      library = parse_string_constant();
      has_library = true;
      if (!std::filesystem::path(library).has_extension()) library += target_info.shared_lib_ext;
    }
    if (!is_cvar && at_word(_NAME)) {
      expect_token(_NAME);
      asm_name = parse_string_constant();
    }
    expect_token(_SEMICOLON);
  }
  if (at_word(_EXPORT) || at_word(_PUBLIC)) {
    expect_token(at_word(_EXPORT) ? _EXPORT : _PUBLIC);
    if (is_external)
      emit_message(msg_parser_cannot_use_both_export_and_external);
    else
      is_public = true;
    if (at_word(_NAME)) {
      expect_token(_NAME);
      asm_name = parse_string_constant();
    }
    if (at_word(_SECTION)) {
      expect_token(_SECTION);
      section = parse_string_constant();
    }
    expect_token(_SEMICOLON);
  }
  if (variable == nullptr) return;

  if (!section.empty()) {
    variable->section_name = section;
    variable->var_options.include(vo_has_section);
  }
  if (is_cvar) asm_name = target_info.c_prefix + asm_name;
  if (is_public) {
    variable->var_options.include(vo_is_public);
    variable->register_class = vr_none;
    // A public variable counts as used.
    variable->add_references(1);
  }
  if (is_external) {
    if (variable->var_options.contains(vo_is_typed_const))
      emit_message(msg_parser_cannot_initialize_variables_declared_as_external);
    variable->var_options.include(vo_is_external);
    if (is_weak) {
      // No target of this compiler links weak external symbols.
      emit_message_at(external_position, msg_parser_weak_external_symbols_are_not_supported);
      variable->var_options.include(vo_is_weak_external);
    }
    variable->register_class = vr_none;
    if (has_library && current_module != nullptr)
      current_module->add_import(library, variable->real_name, asm_name, 0, true, true);
    // An external variable without a library would be handed to a library
    // scanner; no target of this compiler has one.
  }
  variable->set_assembler_base_name(asm_name);
  variable->set_assembler_name(asm_name);
}

// ---------------------------------------------------------------------------
// Declaration groups

void parse_variable_declarations(tvar_dec_options options, bool& generic_seen) {
  generic_seen = false;
  tscannerfile& scanner = *active_scanner();
  const tblock_type saved_block = current_block_type;
  current_block_type = bt_var;
  if (scanner.token != _ID && scanner.token != _END && scanner.token != _CASE)
    expect_token(_ID);

  std::vector<tabstractvarsym*> group;
  tpendingvariables pending;
  bool first_group = true;
  while (active_scanner()->token == _ID) {
    group.clear();
    TSymtable* table = symtable_stack->top();
    // Declare the names of the group.
    do {
      const std::string name = active_scanner()->raw_pattern;
      const tfileposinfo position = current_token_position;
      const bool is_generic_word = options.contains(vd_check_generic) && !mode_on(m_delphi) &&
                                   active_scanner()->pattern == "GENERIC";
      expect_token(_ID);
      if (is_generic_word && group.empty() && !first_group &&
          (at_word(_CLASS) || at_word(_FUNCTION) || at_word(_PROCEDURE))) {
        generic_seen = true;
        current_block_type = saved_block;
        return;
      }
      tabstractvarsym* variable = nullptr;
      switch (table->symtable_type) {
        case globalsymtable:
        case staticsymtable: {
          tvaroptions var_options;
          if (options.contains(vd_threadvar)) var_options.include(vo_is_thread_var);
          variable = static_cast<tabstractvarsym*>(cstaticvarsym->create(
              ctor_sym_create{}, name, vs_value, error_type, var_options));
          break;
        }
        case localsymtable:
          variable = static_cast<tabstractvarsym*>(
              clocalvarsym->create(ctor_sym_create{}, name, vs_value, error_type, tvaroptions{}));
          break;
        default:
          report_internal_error(ie_variables_in_unexpected_table);
      }
      variable->file_pos = position;
      group.push_back(variable);
      pending.items.push_back(variable);
    } while (accept_token(_COMMA));
    first_group = false;

    // The type, shared by the group. The group's names are entered only
    // after it: in "var t: T" or "var integer: Integer" the type's name
    // means the type, not the variable being declared.
    current_block_type = bt_var_type;
    expect_token(_COLON);
    tdef* def = nullptr;
    const tfileposinfo type_position = current_token_position;
    parse_anonymous_type(def, false, nullptr);
    if (def == nullptr) def = error_type;
    enter_pending_variables(table, pending);
    for (tabstractvarsym* variable : group) variable->assign_type(def);
    current_block_type = bt_var;

    bool value_possible = true;
    bool semicolon_taken = false;
    if (is_anonymous_routine_type(def)) {
      semicolon_taken = read_field_procvar_directives(def);
      finish_anonymous_routine_variable_type(def, group, type_position);
    }
    if (at_word(_ABSOLUTE)) {
      parse_absolute_clause(group);
      value_possible = false;
    }
    if (linkage_word() != NOTOKEN) {
      parse_single_variable_linkage(group);
      value_possible = false;
      semicolon_taken = true;
    }

    tsymoptions hints;
    std::unique_ptr<std::string> deprecation;
    parse_hint_directives(hints, deprecation);
    for (tabstractvarsym* variable : group) {
      variable->sym_options += hints;
      if (deprecation != nullptr && variable->deprecation_message == nullptr)
        variable->deprecation_message = std::make_unique<std::string>(*deprecation);
    }

    bool value_read = false;
    if (value_possible && active_scanner()->token == _EQ && !mode_on(m_tp7) &&
        table->symtable_type != parasymtable) {
      parse_initial_value(group);
      value_read = true;
    } else if (!semicolon_taken && !(is_static_table(table) && at_word(_SECTION))) {
      // "SECTION" may also follow the type directly.
      expect_token(_SEMICOLON);
    }

    // Linkage directives after the declaration; after a value the
    // typed-constant reader has read them already.
    if (!value_read && ((linkage_word() != NOTOKEN && mode_on(m_cvar_support)) ||
                        mac_linkage_switch_on()))
      parse_single_variable_linkage(group);

    if (is_static_table(table) && at_word(_SECTION)) {
      const tfileposinfo section_position = current_token_position;
      const std::string section = parse_section_name();
      if (!section.empty()) {
        for (tabstractvarsym* variable : group) {
          if (variable->var_options.contains(vo_is_external) ||
              variable->var_options.contains(vo_is_weak_external))
            emit_message_at(section_position,
                            msg_parser_variables_being_declared_as_external_cannot);
          if (variable->kind != staticvarsym) {
            emit_message_at(section_position, msg_parser_non_static_and_non_global_variables);
            continue;
          }
          auto* stored = static_cast<tstaticvarsym*>(variable);
          stored->section_name = section;
          stored->var_options.include(vo_has_section);
        }
      }
    }

    // Storage of the static variables.  A variable refused as a duplicate
    // gets none: its name is the first one's, whose storage it would meet.
    for (tabstractvarsym* variable : group) {
      if (variable->kind != staticvarsym || variable->sym_options.contains(sp_implicitrename))
        continue;
      auto* stored = static_cast<tstaticvarsym*>(variable);
      if (!stored->var_options.contains(vo_is_typed_const) &&
          !stored->var_options.contains(vo_is_external))
        node_utilities_class->allocate_static_variable(stored);
      if (stored->var_options.contains(vo_is_public) && current_module != nullptr)
        current_module->declare_defined_asm_symbol(stored->linker_name(), AB_GLOBAL, AT_DATA);
    }
  }
  current_block_type = saved_block;
}
