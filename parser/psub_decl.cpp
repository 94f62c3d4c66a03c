// Routine declarations: one declaration with its heading, directives,
// matching with earlier declarations, and its body or external import; the
// reading of a body with its routine information, and the compilation of
// the body (with the routines nested in it) once the outermost routine is
// read.

#include <string>

#include "asmlists/aasmdata.h"
#include "base/csaved.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_import_of_routine_not_external = 2015121101;
constexpr int32_t ie_routine_info_out_of_order = 200304274;
constexpr int32_t ie_routine_symbol_without_asm_data = 2026123151;

// FAIL is reserved in every mode while a constructor's body is read; the
// token table's entry comes back however the body ends.
class tfail_keyword_guard {
public:
  explicit tfail_keyword_guard(bool active) : active_(active), saved_(token_table[_FAIL]) {
    if (!active_) return;
    tokenrec& entry = token_table[_FAIL];
    entry.keyword_modes = tmodeswitches{m_zek, m_objzek, m_delphi, m_tp7, m_mac, m_iso, m_extpas};
  }
  ~tfail_keyword_guard() {
    if (active_) token_table[_FAIL] = saved_;
  }
  tfail_keyword_guard(const tfail_keyword_guard&) = delete;
  tfail_keyword_guard& operator=(const tfail_keyword_guard&) = delete;

private:
  bool active_;
  tokenrec saved_;
};

tparse_proc_flags heading_flags_of(uint8_t flags) {
  tparse_proc_flags result;
  if ((flags & prd_class_method) != 0) result.include(ppf_classmethod);
  if ((flags & prd_generic) != 0) result.include(ppf_generic);
  if ((flags & prd_anonymous) != 0) result.include(ppf_anonymous);
  return result;
}

tprocsym* routine_symbol_of(const tprocdef* def) {
  if (def->proc_sym == nullptr || def->proc_sym->kind != procsym) return nullptr;
  return static_cast<tprocsym*>(def->proc_sym);
}

// A parameter that makes the routine call the runtime on entry or exit: a
// managed value or out parameter, or a shortstring passed by value.
bool parameter_needs_call(const tsym* sym) {
  if (sym->kind != paravarsym) return false;
  const auto* para = static_cast<const tparavarsym*>(sym);
  const tdef* type = para->var_type;
  if (type == nullptr) return false;
  if ((para->var_kind == vs_value || para->var_kind == vs_out) && type->needs_init_final())
    return true;
  return para->var_kind == vs_value && type->kind == stringdef &&
         static_cast<const tstringdef*>(type)->string_kind == st_shortstring;
}

// No earlier declaration was found for the heading: whether that is an
// error, and which.
void report_unmatched_heading(tprocdef* def, tabstractrecorddef* declared_struct) {
  tabstractrecorddef* owner = def->owning_struct;
  tprocsym* sym = routine_symbol_of(def);
  if (owner != nullptr && !owner->in_current_module() && !def->has_bound_generic_parameter()) {
    emit_message_at_1arg(def->decl_position, msg_parser_implementing_a_method_for_type_declared,
                         owner->readable_type_name());
    return;
  }
  if (owner != nullptr && declared_struct == nullptr) {
    emit_message_at_1arg(def->decl_position, msg_parser_function_header_doesnt_match_any_method,
                         def->full_name(false));
    if (sym != nullptr) sym->list_declarations_except(def);
    return;
  }
  // A lone definition, a new overload in the default mode or of two
  // overload-marked headings, or one that is itself only declared, is
  // fine; a body that does not fit the single forward or interface
  // declaration is not.
  const int32_t count = sym != nullptr ? sym->overloads.count() : 0;
  tprocdef* first = count > 0 ? sym->overloads.item_at(0) : nullptr;
  const bool allowed =
      def->is_forward() || def->may_become_external() || count <= 1 || first == nullptr ||
      !first->is_forward() || !first->may_become_external() || count > 2 ||
      active_settings.mode_switch_set.contains(m_zek) ||
      (def->proc_options.contains(po_overload) && first->proc_options.contains(po_overload));
  if (allowed) {
    if (def->is_open_generic() && owner == nullptr && def->owner != nullptr)
      def->owner->include_option_upward(sto_has_generic);
    return;
  }
  emit_message_at_1arg(def->decl_position, msg_parser_function_header_doesnt_match_the_previous,
                       def->full_name(false));
  if (sym != nullptr) sym->list_declarations_except(def);
}

}  // namespace

// ---------------------------------------------------------------------------
// One routine declaration

tprocdef* parse_routine_declaration(uint8_t flags, tprocdef* given) {
  tprocinfo* const outer_info = current_procinfo;
  tabstractrecorddef* const outer_struct = current_struct_def;
  tsaved<tprocinfo*> saved_info(current_procinfo);
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def);
  tsaved<tstoreddef*> saved_generic(current_generic_def);
  tsaved<tstoreddef*> saved_specialization(current_specialization_def);
  current_procinfo = nullptr;
  current_struct_def = nullptr;
  current_generic_def = nullptr;
  current_specialization_def = nullptr;

  tprocdef* def = given;
  if (def == nullptr) {
    def = parse_routine_declaration_heading(heading_flags_of(flags), outer_struct);
    if (def == nullptr) return nullptr;
  }

  tpdflags where;
  if (headings_only) {
    def->set_forward(true);
    def->set_may_become_external(true);
    def->proc_options.include(po_global);
    where.include(pd_interface);
  } else {
    where.include(pd_body);
    if (current_module != nullptr && !current_module->in_interface) where.include(pd_implemen);
    if (current_module == nullptr || !current_module->is_unit || creates_smart_linked_library())
      def->proc_options.include(po_global);
    def->set_forward(false);
  }

  if (given == nullptr) {
    read_directives_after_heading(def, where);
    if ((flags & prd_anonymous) == 0) read_routine_hint_directives(def);
    thccflags completion{hcc_check, hcc_insert_hidden_paras};
    if (headings_only) completion.include(hcc_declaration);
    check_and_complete_routine_heading(def, completion);
  }

  if (!match_previous_declaration(def)) report_unmatched_heading(def, outer_struct);

  set_routine_external_names(def);

  // A routine nested in a generic (or a specialisation) is one too.
  if (outer_info != nullptr && outer_info->procdef != nullptr) {
    const tprocdef* outer_def = outer_info->procdef;
    if (outer_def->def_options.contains(df_generic)) def->def_options.include(df_generic);
    if (outer_def->def_options.contains(df_specialization))
      def->def_options.include(df_specialization);
  }

  if (where.contains(pd_body)) {
    read_routine_body(outer_info, def);
  } else if (def->proc_options.contains(po_external)) {
    // A routine declared earlier and made external only now is
    // implemented by a call of a compiler-made routine imported under the
    // external name; C-style variadic routines cannot be forwarded so.
    // What is imported is then that routine, under its own symbol; so is
    // the compiler-made import of a suspending routine, which records its
    // own import.
    const std::string import_name = external_routine_import_name(def);
    if (!def->is_forward() && def->has_forward_declaration() && !import_name.empty()) {
      if (def->proc_options.contains(po_varargs) || def->proc_options.contains(po_variadic))
        emit_message_at_1arg(def->decl_position, msg_parser_cannot_redeclare_c_style_variadic_function,
                             def->full_name(false));
      create_external_redirect_routine(def, import_name);
      def->impl_options.include(pio_thunk);
      record_external_routine_import(static_cast<tprocdef*>(def->synthetic_data()));
    } else if (!def->proc_options.contains(po_wasm_suspending)) {
      record_external_routine_import(def);
    }
  }

  if (def->proc_options.contains(po_global) && !def->may_become_external() &&
      !def->def_options.contains(df_generic) && !def->def_options.contains(df_specialization)) {
    def->register_with_module();
    if (def->proc_sym != nullptr) def->proc_sym->register_with_module();
  }

  if (!def->proc_options.contains(po_external) && !def->proc_options.contains(po_weakexternal) &&
      def->calling_convention != pocall_internproc) {
    if (current_asm_data == nullptr) report_internal_error(ie_routine_symbol_without_asm_data);
    current_asm_data->declare_routine_symbol(def, def->assembler_name(), def->needs_global_symbol());
  }
  return def;
}

// ---------------------------------------------------------------------------
// External imports

void record_external_routine_import(tprocdef* def) {
  if (!def->proc_options.contains(po_external))
    report_internal_error(ie_import_of_routine_not_external);
  const std::string import_name = external_routine_import_name(def);
  if (def->import_dll == nullptr) {
    if (current_module != nullptr)
      current_module->declare_referenced_asm_symbol(import_name, AB_EXTERNAL, AT_FUNCTION);
    if (target_info.flags.contains(tf_has_dllscanner) && current_module != nullptr)
      current_module->library_scanner_names[import_name] = def;
    return;
  }
  if (current_module == nullptr) return;
  // The last flag says whether the symbol is imported by its own name; an
  // import by ordinal alone is stored with the ordinal negated.
  if (!import_name.empty())
    current_module->add_import(*def->import_dll, import_name, def->assembler_name(),
                               def->import_number, false, true);
  else
    current_module->add_import(*def->import_dll, def->assembler_name(), def->assembler_name(),
                               def->import_number, false, false);
}

// ---------------------------------------------------------------------------
// Routine bodies

void read_routine_body(tprocinfo* parent, tprocdef* def) {
  emit_message_1arg(msg_parser_procedure_function, def->full_name(false));

  // Freed here when the routine is not nested (active_routine_info is then
  // cleared); a nested one belongs to its parent from its creation on.
  tcgprocinfo* info = cprocinfo->create(ctor_procinfo_create{}, parent);
  info->procdef = def;
  current_procinfo = info;
  if (current_module != nullptr) current_module->procinfo = info;
  bool nested = def->para_symtable != nullptr && def->para_symtable->symtable_level > 2;
  if (def->proc_options.contains(po_anonymous)) {
    info->register_with_parent();
    nested = true;
  }
  // A body that ends by an abort leaves the module's routine information
  // at this routine: it goes back to the parent, which owns a nested one
  // and may be freed next.
  struct tinfo_owner {
    tcgprocinfo* info;
    bool owned;
    ~tinfo_owner() {
      if (current_module != nullptr && current_module->procinfo == info)
        current_module->procinfo = info->parent;
      if (!owned) return;
      if (current_procinfo == info) current_procinfo = nullptr;
      delete info;
    }
  } owner{info, !nested};

  def->alias_names.prepend_string(def->assembler_name());
  add_result_variable(def);

  if (!info->flags.contains(pi_do_call) && def->para_symtable != nullptr) {
    TSymtable* params = def->para_symtable;
    for (int32_t i = 0; i < params->sym_list->count(); ++i) {
      const tsym* sym = params->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym != nullptr && parameter_needs_call(sym)) {
        info->flags.include(pi_do_call);
        break;
      }
    }
  }

  {
    tfail_keyword_guard fail_keyword(def->proc_type == potype_constructor);
    info->read_body_tree();
  }

  if (!nested && !def->def_options.contains(df_generic)) {
    implement_pending_specializations();
    info->redirect_captured_variables_recursively();
    info->compile_routine_tree();
  }

  if (current_module != nullptr) {
    if (current_module->procinfo != info) report_internal_error(ie_routine_info_out_of_order);
    current_module->procinfo = parent;
  }

  if (!def->has_bound_generic_parameter()) {
    const bool own_specialization_method =
        def->owning_struct != nullptr &&
        def->owning_struct->def_options.contains(df_specialization) && def->owner != nullptr &&
        def->owner->def_owner == def->owning_struct;
    if (!def->proc_options.contains(po_anonymous) && !own_specialization_method)
      expect_token(_SEMICOLON);
  }
}

void parse_routine_for_specialization(tprocdef* def) {
  tsaved<tprocinfo*> saved_info(current_procinfo);
  tprocinfo* saved_module_info = nullptr;
  if (current_module != nullptr) {
    saved_module_info = current_module->procinfo;
    current_module->procinfo = nullptr;
  }
  current_procinfo = nullptr;
  struct trestore {
    tprocinfo* info;
    ~trestore() {
      if (current_module != nullptr) current_module->procinfo = info;
    }
  } restore{saved_module_info};
  read_routine_body(nullptr, def);
}

void tcgprocinfo::redirect_captured_variables_recursively() {
  if (counted_errors() != 0) return;
  tsaved<tprocinfo*> saved_info(current_procinfo);
  current_procinfo = this;
  for (tprocinfo* child = first_child_procinfo(); child != nullptr;
       child = static_cast<tprocinfo*>(child->next))
    static_cast<tcgprocinfo*>(child)->redirect_captured_variables_recursively();
  if (code != nullptr) redirect_captured_variables(procdef, code);
}
