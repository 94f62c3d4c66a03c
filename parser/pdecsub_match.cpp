// Completion of a routine heading (calling convention, its checks, the
// hidden parameters, the ordered parameter list) and the matching of a
// heading against the earlier declarations of its routine symbol: forward
// and interface declarations are completed, everything else becomes a new
// overload after the overloading rules have been checked.

#include <string>

#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pdecsub.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

const tmodeswitches& modes() { return active_settings.mode_switch_set; }

// A routine symbol the current module defines for the linker: global, of
// function type.
void declare_global_function_symbol(const std::string& name) {
  // Without a current module there is nowhere to record the symbol, so the call does nothing.
  if (current_module != nullptr)
    current_module->declare_defined_asm_symbol(name, AB_GLOBAL, AT_FUNCTION);
}

// Each alias name of a public routine (its "public name" and the like).
void declare_public_alias_names(const tprocdef* routine) {
  for (auto* item = static_cast<const TCmdStrListItem*>(routine->alias_names.first);
       item != nullptr; item = static_cast<const TCmdStrListItem*>(item->next))
    declare_global_function_symbol(item->str);
}

// Null is accepted and answers false: the heading check passes on what as_routine gives, also when
// the heading belongs to a procedure variable type and not to a routine.
bool of_objc_class_or_protocol(const tprocdef* routine) {
  return routine != nullptr && routine->owning_struct != nullptr &&
         is_objc_class_or_protocol_def(routine->owning_struct);
}

bool of_external_cpp_class(const tprocdef* routine) {
  return routine != nullptr && routine->owning_struct != nullptr &&
         is_cpp_class_def(routine->owning_struct) &&
         routine->owning_struct->object_options.contains(oo_is_external);
}

// Serves as a message argument, so a heading without a symbol gives an empty string instead of
// failing.
std::string written_name(const tprocdef* def) {
  return def->proc_sym != nullptr ? def->proc_sym->real_name : std::string();
}

// Follows an error message to show the reader the competing declarations; it is silent when the
// heading has no routine symbol.
void list_other_declarations(const tprocdef* skip) {
  if (skip->proc_sym != nullptr && skip->proc_sym->kind == procsym)
    static_cast<const tprocsym*>(skip->proc_sym)->list_declarations_except(skip);
}

// Shared by the plain and generic heading comparisons and by the clash test in
// match_previous_declaration. Hidden parameters are left out of the grading there.
// merge_into_forward builds its own set, which also compares default values.
tcompare_paras_options plain_options() {
  return tcompare_paras_options{cpo_ignorehidden, cpo_openequalisexact, cpo_ignoreuniv};
}

// The parameter symbols of the table in declaration order.
std::vector<tparavarsym*> parameter_symbols(const tabstractprocdef* def) {
  // The result is a copy and not a view of the table. Callers depend on this:
  // remove_self_parameter takes a symbol out, and the hidden high parameters are added, while a
  // loop over the list is still running.
  std::vector<tparavarsym*> result;
  TSymList* symbols = def->para_symtable->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym->kind == paravarsym) result.push_back(static_cast<tparavarsym*>(sym));
  }
  return result;
}

// Hidden parameters do not count, so a heading that has nothing but an inserted self or result
// parameter answers false.
bool has_required_parameter(const tprocdef* def) {
  for (tparavarsym* para : parameter_symbols(def))
    if (!para->var_options.contains(vo_is_hidden_para)) return true;
  return false;
}

// Removes the routine's "self" parameter (a class method completing a
// static declaration).
void remove_self_parameter(tprocdef* def) {
  for (tparavarsym* para : parameter_symbols(def))
    if (para->var_options.contains(vo_is_self)) {
      def->para_symtable->remove_symbol(para);
      break;
    }
  // The grading of headings reads para_list and not the symbol table, so the list has to be
  // rebuilt or the removed self would still take part in the comparison.
  def->rebuild_param_list();
}

// The options VIRTUAL conflicts with, lowest first.
constexpr tprocoption virtual_conflicts[] = {po_staticmethod, po_overridingmethod, po_interrupt,
                                             po_exports, po_inline};

// The default stands for po_inline, the one entry of virtual_conflicts without a case. An option
// added to that table needs a case here too, or it is reported as INLINE.
const char* option_directive_name(tprocoption option) {
  switch (option) {
    case po_staticmethod: return "STATIC";
    case po_overridingmethod: return "OVERRIDE";
    case po_interrupt: return "INTERRUPT";
    case po_exports: return "EXPORT";
    default: return "INLINE";
  }
}

// Merges the heading `later` into the forward declaration `earlier`;
// false when the two disagree (reported).
bool merge_into_forward(tprocdef* earlier, tprocdef* later, bool later_bare) {
  tcompare_paras_options options{cpo_comparedefaultvalue, cpo_openequalisexact, cpo_ignoreuniv};
  // This has to be decided before the next block, which leaves both headings with the same
  // convention on every path. Hidden parameters are ignored when the conventions differ; with
  // m_repeat_forward they are compared in any case.
  if (!modes().contains(m_repeat_forward) &&
      earlier->calling_convention != later->calling_convention)
    options.include(cpo_ignorehidden);

  // Outside m_delphi any difference is an error, as it is when both headings name a convention. In
  // m_delphi the explicit side wins: an earlier heading with the default and a later one with an
  // explicit cdecl make the earlier one cdecl, while a later heading without a convention takes
  // over the earlier one. The error case also adopts the earlier convention and goes on merging.
  if (earlier->calling_convention != later->calling_convention) {
    const bool later_explicit = later->proc_options.contains(po_hascallingconvention);
    const bool earlier_explicit = earlier->proc_options.contains(po_hascallingconvention);
    if (!modes().contains(m_delphi) || (later_explicit && earlier_explicit)) {
      emit_message_at(later->decl_position, msg_parser_calling_convention_doesnt_match_forward);
      list_other_declarations(later);
      later->calling_convention = earlier->calling_convention;
    } else if (!later_explicit) {
      later->calling_convention = earlier->calling_convention;
    } else {
      earlier->calling_convention = later->calling_convention;
    }
  }

  // The implementation need not repeat STATIC. If it is a class method, its self parameter has to
  // go before the parameter lists are graded below, since the static declaration is to match it
  // without one.
  if (earlier->proc_options.contains(po_staticmethod) &&
      !later->proc_options.contains(po_staticmethod)) {
    later->proc_options.include(po_staticmethod);
    if (later->proc_options.contains(po_classmethod)) remove_self_parameter(later);
  }

  // A bare heading outside m_repeat_forward has nothing to compare; it simply takes over what the
  // forward declaration says.
  if (modes().contains(m_repeat_forward) || !later_bare) {
    bool mismatch;
    if (earlier->is_open_generic() && later->is_open_generic()) {
      bool params_equal = false;
      bool results_equal = false;
      mismatch = !compare_generic_headings(earlier, later, params_equal, results_equal);
    } else {
      tcompare_defs_options result_options{cdo_check_operator, cdo_strict_undefined_check};
      tconverttype conversion = tc_none;
      tprocdef* operator_def = nullptr;
      // The return types are graded only if the parameter lists are te_exact, and anything below
      // te_exact on either side counts as a mismatch.
      mismatch =
          grade_parameter_lists(earlier->para_list, later->para_list, cp_all, options) !=
              te_exact ||
          classify_type_conversion(earlier->return_def, later->return_def, nothingn, conversion,
                                   operator_def, result_options) != te_exact;
    }
    if (mismatch) {
      emit_message_at_1arg(later->decl_position,
                           msg_parser_function_header_doesnt_match_the_previous,
                           earlier->full_name(false));
      list_other_declarations(later);
      // The one failing exit. The options, aliases and import data of the earlier declaration are
      // still untouched, though its calling convention may have been changed above. All errors
      // found further down are reported, but the merge is carried through.
      return false;
    }
  }

  if (earlier->is_forward() && later->is_forward())
    emit_message_1arg(msg_parser_function_is_already_declared_public_forward,
                      later->full_name(false));
  // The internal convention on either side is forced on both, whatever the comparison of
  // conventions settled before.
  if (earlier->calling_convention == pocall_internproc ||
      later->calling_convention == pocall_internproc) {
    earlier->calling_convention = pocall_internproc;
    later->calling_convention = pocall_internproc;
  }

  // These options have to be present in both headings or in neither; m_zek adds two more to the
  // set.
  tprocoptions must_agree{po_classmethod, po_methodpointer};
  if (modes().contains(m_zek)) {
    must_agree.include(po_interrupt);
    must_agree.include(po_varargs);
  }
  bool options_agree = earlier->proc_type == later->proc_type;
  for (int option = 0; option < tprocoption_count; ++option) {
    const auto o = static_cast<tprocoption>(option);
    if (must_agree.contains(o) &&
        earlier->proc_options.contains(o) != later->proc_options.contains(o))
      options_agree = false;
  }
  // This test goes one way. An earlier heading with OVERLOAD and a later one without it agree, but
  // a later heading that introduces OVERLOAD or the no-return option is reported.
  for (tprocoption o : {po_overload, po_noreturn})
    if (later->proc_options.contains(o) && !earlier->proc_options.contains(o))
      options_agree = false;
  if (!options_agree) {
    emit_message_at_1arg(later->decl_position,
                         msg_parser_function_header_doesnt_match_the_previous,
                         earlier->full_name(false));
    list_other_declarations(earlier);
  }

  if (earlier->proc_options.contains(po_external))
    emit_message(msg_parser_procedure_is_already_declared_external);
  if (earlier->proc_options.contains(po_virtualmethod)) {
    for (tprocoption o : virtual_conflicts)
      if (later->proc_options.contains(o)) {
        emit_message_2args(msg_parser_procedure_directive_cannot_be_used_with, "VIRTUAL",
                           option_directive_name(o));
        // One conflict is enough: the first in the order of virtual_conflicts is named and the
        // others are not reported.
        break;
      }
  }

  // A heading without visible parameters has no names to check, unless the mode requires the
  // forward heading to be repeated.
  if (modes().contains(m_repeat_forward) || has_required_parameter(later)) {
    const std::vector<tparavarsym*> old_params = parameter_symbols(earlier);
    const std::vector<tparavarsym*> new_params = parameter_symbols(later);
    // The lists are paired by position and may differ in length, because hidden parameters can
    // have been ignored in the grading; the loop stops at the end of the shorter one.
    for (std::size_t i = 0; i < old_params.size() && i < new_params.size(); ++i) {
      tparavarsym* a = old_params[i];
      tparavarsym* b = new_params[i];
      if (a->sym_options.contains(sp_implicitrename) || b->sym_options.contains(sp_implicitrename))
        continue;
      if (TSymtable::make_key(a->real_name) != TSymtable::make_key(b->real_name)) {
        emit_message_at_3args(later->decl_position,
                              msg_parser_function_header_doesnt_match_forward_var,
                              written_name(later), a->real_name, b->real_name);
        // After one wrong name the following ones are likely to be shifted as well, so a single
        // message is given.
        break;
      }
    }
  }

  if (earlier->is_open_generic() && later->is_open_generic())
    check_generic_heading_parameters(earlier, later);

  // The forward state comes from the later heading: a heading with a body ends it, a repeated
  // forward keeps it. The flag set next is what match_previous_declaration consults when it checks
  // OVERLOAD against further headings.
  earlier->set_forward(later->is_forward());
  earlier->set_has_forward_declaration(true);
  // The union has to come after the option checks above, since it wipes out the differences they
  // look for. The tests below for local, compilerproc and public rely on it, so an option counts
  // whichever heading had it.
  earlier->proc_options += later->proc_options;

  if (earlier->proc_options.contains(po_kylixlocal) && earlier->owner != nullptr &&
      earlier->owner->symtable_type == globalsymtable)
    emit_message_at(earlier->decl_position, msg_type_cant_export_subroutine_marked_as_local);
  // A number the earlier declaration already has is kept; 0xFFFF is the value that gets replaced.
  if (earlier->ext_number == 0xFFFF) earlier->ext_number = later->ext_number;

  // The implementation's alias names go in front one by one, so they end
  // up in reverse order.
  while (TLinkedListItem* item = later->alias_names.take_first())
    earlier->alias_names.prepend_item(item);

  earlier->decl_position = later->decl_position;
  if (earlier->result_sym != nullptr) earlier->result_sym->file_pos = later->decl_position;
  // Message and import names are moved, not copied, and only if the later heading has them, so
  // that an absent one does not erase what the forward declaration gave. The later definition has
  // lost them afterwards, which fits its removal after a successful merge.
  if (later->deprecation_message != nullptr)
    earlier->deprecation_message = std::move(later->deprecation_message);
  if (later->import_dll != nullptr) earlier->import_dll = std::move(later->import_dll);
  if (later->import_name != nullptr) earlier->import_name = std::move(later->import_name);
  earlier->import_number = later->import_number;
  if (earlier->proc_options.contains(po_compilerproc)) {
    earlier->hide_symbol();
    if (earlier->proc_sym != nullptr)
      declare_global_function_symbol(earlier->proc_sym->real_name);
  }
  // The alias list now holds the names of both headings, so this is the point where they can be
  // declared. A routine without a forward declaration gets this at the end of
  // match_previous_declaration.
  if (earlier->proc_options.contains(po_public)) declare_public_alias_names(earlier);
  return true;
}

}  // namespace

// Checking and inserting hidden parameters are separate stages chosen by the flags, while the
// parameter list is rebuilt in either case. When both are asked for, the convention is settled
// first. An invokable interface is not completed itself; its invoke method is, with the same
// flags, and nothing happens if it has none.
void check_and_complete_routine_heading(tabstractprocdef* def, thccflags flags) {
  if (def->kind == objectdef && def_is_invokable_interface(def)) {
    tprocdef* invoke = invoke_method_of_invokable(def);
    if (invoke != nullptr) check_and_complete_routine_heading(invoke, flags);
    return;
  }
  if (def->kind != procdef && def->kind != procvardef) {
    report_internal_error(ie_calling_convention_def_kind);
    return;
  }
  tprocdef* routine = as_routine(def);
  if (flags.contains(hcc_check)) {
    // For these classes the convention follows from the kind of class, and neither the default
    // setting nor a written convention has a say. An explicit one should not get this far, hence
    // the internal error.
    if (of_objc_class_or_protocol(routine) || of_external_cpp_class(routine)) {
      if (def->proc_options.contains(po_hascallingconvention))
        report_internal_error(ie_foreign_class_explicit_convention);
      def->calling_convention = of_objc_class_or_protocol(routine) ? pocall_cdecl : pocall_cppdecl;
    } else if (!def->proc_options.contains(po_hascallingconvention)) {
      def->calling_convention = active_settings.default_calling_convention;
    } else if (def->calling_convention == pocall_none) {
      report_internal_error(ie_calling_convention_unset);
    }
    switch (def->calling_convention) {
      case pocall_cdecl:
      case pocall_cppdecl:
      case pocall_sysv_abi_cdecl:
      case pocall_ms_abi_cdecl:
        check_c_array_parameters(def);
        break;
      case pocall_far16:
        emit_message_1arg(msg_parser_procedure_type_ignored, "FAR16");
        break;
      default:
        break;
    }
    // With inlining switched off the option is dropped after the message, so that later stages see
    // an ordinary routine. m_default_inline merely selects which message is given.
    if (def->proc_options.contains(po_inline) &&
        !active_settings.local_switch_set.contains(cs_do_inline)) {
      if (modes().contains(m_default_inline))
        emit_message(msg_parser_inlining_disabled);
      else
        emit_message(msg_parser_procedure_type_inline_not_supported);
      def->proc_options.exclude(po_inline);
    }
    if (def->proc_options.contains(po_varargs)) {
      const tproccalloption cc = def->calling_convention;
      const bool external_or_type =
          def->proc_options.contains(po_external) || def->kind == procvardef;
      // With hcc_declaration one reason is enough, without it two conditions must hold. A routine
      // that is not external and uses stdcall passes as a declaration but fails otherwise; an
      // external cdecl routine passes both ways.
      bool allowed;
      if (flags.contains(hcc_declaration))
        allowed = external_or_type || of_objc_class_or_protocol(routine) ||
                  cdecl_like_conventions.contains(cc) || cc == pocall_stdcall;
      else
        allowed = external_or_type &&
                  (cc == pocall_cdecl || cc == pocall_cppdecl || cc == pocall_mwpascal ||
                   cc == pocall_sysv_abi_cdecl || cc == pocall_ms_abi_cdecl);
      if (!allowed) emit_message(msg_parser_varargs_directive_or_in_macpas_without);
    }
  }
  if (flags.contains(hcc_insert_hidden_paras)) {
    // Adding parameters after their locations were computed would leave those locations out of
    // step with the list.
    if (def->locations_computed != callnoside)
      report_internal_error(ie_hidden_params_after_locations);
    for (tparavarsym* para : parameter_symbols(def)) add_hidden_high_parameter(para, def);
    add_hidden_self_parameters(def);
    add_hidden_result_parameter(def);
    // The symbols are collected afresh, so the high, self and result parameters just added are
    // marked too. The parent frame parameter is added after this loop and is not visited by it.
    for (tparavarsym* para : parameter_symbols(def)) mark_reference_parameter_regable(para, def);
    add_hidden_parentfp_parameter(def);
  }
  def->rebuild_param_list();
}

// The two answers are given separately because match_previous_declaration needs to recognise
// headings that have equal parameters but different results.
bool compare_plain_headings(tprocdef* earlier, tprocdef* later, bool& params_equal,
                            bool& results_equal) {
  params_equal = grade_parameter_lists(earlier->para_list, later->para_list, cp_none,
                                       plain_options()) == te_exact;
  results_equal =
      type_compatibility_strict_undefined(earlier->return_def, later->return_def) == te_exact;
  return params_equal && results_equal;
}

bool compare_generic_headings(tprocdef* earlier, tprocdef* later, bool& params_equal,
                              bool& results_equal) {
  // Cleared first, so that the early returns below leave both answers defined.
  params_equal = false;
  results_equal = false;
  const int32_t count = earlier->generic_params != nullptr ? earlier->generic_params->count() : 0;
  const int32_t later_count = later->generic_params != nullptr ? later->generic_params->count() : 0;
  if (count != later_count) return false;
  // A heading that completes an interface declaration has to name its type parameters bare: a
  // constant, a constrained type or an already defined type rules out the match. Elsewhere only
  // constant parameters are tested, and these need a constant of equal type at the same position.
  const bool from_interface = earlier->impl_data != nullptr && earlier->may_become_external();
  for (int32_t i = 0; i < count; ++i) {
    if (from_interface) {
      tdef* type = later->generic_param_type(i);
      if (later->generic_param_is_constant(i) || type == nullptr || type->kind != undefineddef ||
          type->def_options.contains(df_genconstraint))
        return false;
    } else if (earlier->generic_param_is_constant(i)) {
      if (!later->generic_param_is_constant(i) ||
          !types_are_equal(earlier->generic_param_type(i), later->generic_param_type(i)))
        return false;
    }
  }
  tcompare_paras_options options = plain_options();
  options.include(cpo_generic);
  params_equal =
      grade_parameter_lists(earlier->para_list, later->para_list, cp_none, options) == te_exact;
  // Two specializations are compared as types. Otherwise an exact conversion suffices, or else the
  // two result types must correspond as generic parameters of their own headings, which is why
  // both parameter tables are passed on.
  if (earlier->return_def->def_options.contains(df_specialization) &&
      later->return_def->def_options.contains(df_specialization)) {
    results_equal = types_are_equal(earlier->return_def, later->return_def);
  } else {
    tconverttype conversion = tc_none;
    tprocdef* operator_def = nullptr;
    results_equal =
        classify_type_conversion(earlier->return_def, later->return_def, nothingn, conversion,
                                 operator_def,
                                 tcompare_defs_options{cdo_allow_variant,
                                                       cdo_strict_undefined_check}) == te_exact ||
        generic_parameters_correspond(earlier->return_def, later->return_def,
                                      earlier->para_symtable, later->para_symtable);
  }
  return params_equal && results_equal;
}

// Runs on headings that already belong together and only reports, without undoing the match. The
// numbers of generic parameters have to be equal, since both lists are walked with one index.
void check_generic_heading_parameters(tprocdef* earlier, tprocdef* later) {
  const int32_t count = earlier->generic_params != nullptr ? earlier->generic_params->count() : 0;
  const int32_t later_count = later->generic_params != nullptr ? later->generic_params->count() : 0;
  if (count != later_count) {
    report_internal_error(ie_heading_generic_params_count);
    return;
  }
  // Wider than the test in compare_generic_headings: members of a structure are included, so a
  // constraint repeated on a method's implementation is reported here although it did not prevent
  // the match.
  const bool strict = (earlier->impl_data != nullptr && earlier->may_become_external()) ||
                      earlier->owning_struct != nullptr;
  for (int32_t i = 0; i < count; ++i) {
    tsym* a = earlier->generic_params->item_at(i);
    tsym* b = later->generic_params->item_at(i);
    if (TSymtable::make_key(a->real_name) != TSymtable::make_key(b->real_name)) {
      // Two messages form a pair, one at the name in the later heading and one where the earlier
      // heading declared it.
      emit_message_at_1arg(b->file_pos, msg_sym_generic_type_parameter_does_not_match,
                           b->real_name);
      emit_message_at_1arg(a->file_pos, msg_sym_generic_type_parameter_declared_as, a->real_name);
    }
    tdef* later_type = later->generic_param_type(i);
    if (strict) {
      if (later->generic_param_is_constant(i) ||
          (later_type != nullptr && later_type->def_options.contains(df_genconstraint)))
        emit_message_at(b->file_pos, msg_parser_generic_constraint_not_allowed_here);
    } else if (earlier->generic_param_is_constant(i) &&
               (!later->generic_param_is_constant(i) ||
                !types_are_equal(earlier->generic_param_type(i), later_type))) {
      emit_message_at_1arg(later->decl_position,
                           msg_parser_function_header_doesnt_match_the_previous,
                           later->full_name(false));
    }
  }
}

// Answers true if the heading belongs to a forward declaration, even if merging failed, or is
// already listed. After a successful merge def points to the earlier definition and the one passed
// in is removed, so callers must go on with def. On false the heading has normally been added as
// an overload, except when one of the two early tests turned it away.
bool match_previous_declaration(tprocdef*& def) {
  tprocdef* later = def;
  // Members of a structure from another module are not matched here, apart from specializations.
  if (later->owning_struct != nullptr && later->owning_struct->member_table != nullptr &&
      !later->owning_struct->member_table->belongs_to_current_module() &&
      !later->def_options.contains(df_specialization))
    return false;
  if (later->proc_sym == nullptr || later->proc_sym->kind != procsym) return false;
  auto* sym = static_cast<tprocsym*>(later->proc_sym);
  const bool later_bare = routine_heading_is_bare(later);
  const bool later_generic = later->is_open_generic();

  bool found = false;
  // The later heading merged into its forward declaration; freed once the
  // checks after the loop have read it.
  bool merged = false;
  tprocdef* result_only_clash = nullptr;
  for (int32_t i = 0; i < sym->overloads.count(); ++i) {
    tprocdef* earlier = sym->overloads.item_at(i);
    // The heading is registered already; the declarations ahead of it in the list have been
    // compared, and it must not be appended twice.
    if (earlier == later) return true;
    if (earlier->proc_sym != later->proc_sym) continue;

    bool params_equal = false;
    bool results_equal = false;
    const bool earlier_generic = earlier->is_open_generic();
    bool matches = false;
    // A bare heading with a body takes the first declaration without OVERLOAD and no comparison is
    // made. With OVERLOAD the choice would be open, so the headings are compared. A generic and a
    // plain heading are not compared at all and stay unmatched.
    if (!modes().contains(m_repeat_forward) && !later->is_forward() && later_bare &&
        !earlier->proc_options.contains(po_overload))
      matches = true;
    else if (earlier_generic && later_generic)
      matches = compare_generic_headings(earlier, later, params_equal, results_equal);
    else if (!earlier_generic && !later_generic)
      matches = compare_plain_headings(earlier, later, params_equal, results_equal);

    // Only a forward declaration can be completed. In the abstract and duplicate cases found stays
    // false, so after the error the heading is still appended to the overloads.
    if (matches) {
      if (earlier->is_forward()) {
        if (merge_into_forward(earlier, later, later_bare)) {
          merged = true;
          def = earlier;
        }
        // Set even if the merge failed: the mismatch has been reported, and appending the heading
        // as an overload would treat it as a new routine.
        found = true;
      } else if (earlier->proc_options.contains(po_abstractmethod)) {
        emit_message_at(later->decl_position,
                        msg_parser_abstract_methods_shouldnt_have_any_definition);
      } else {
        emit_message_at(later->decl_position,
                        msg_parser_overloaded_functions_have_the_same_parameter);
        list_other_declarations(later);
      }
      break;
    }

    // m_zek overloads without any directive. In other modes, if one of two headings has OVERLOAD
    // the other needs it too, but this is not enforced for members of a structure, for an earlier
    // routine that had a forward declaration, or when just one of the two is a forward.
    if (!modes().contains(m_zek)) {
      const bool earlier_overload = earlier->proc_options.contains(po_overload);
      const bool later_overload = later->proc_options.contains(po_overload);
      if (earlier_overload || later_overload) {
        if (!earlier->has_forward_declaration() && later->owning_struct == nullptr &&
            earlier->is_forward() == later->is_forward() &&
            !(earlier_overload && later_overload)) {
          emit_message_at_1arg(later->decl_position,
                               msg_parser_not_all_declarations_of_are_declared,
                               written_name(later));
          break;
        }
      } else if (!earlier->is_forward()) {
        if (modes().contains(m_tp7))
          emit_message_at(later->decl_position, msg_parser_procedure_overloading_is_switched_off);
        else
          emit_message_at_1arg(later->decl_position,
                               msg_parser_not_all_declarations_of_are_declared,
                               written_name(later));
        break;
      }
    }

    bool same_params = params_equal;
    // Pairs that are not both generic and passed with cp_none are graded again with cp_all before
    // they count as having the same parameters.
    if (!earlier_generic || !later_generic)
      same_params = params_equal && grade_parameter_lists(earlier->para_list, later->para_list,
                                                          cp_all, plain_options()) == te_exact;
    // For example, f(integer): integer against f(integer): string has equal parameters and unequal
    // results. It is just remembered, as a later entry may still match, and it is reported once
    // after the loop.
    if (same_params && !results_equal) result_only_clash = earlier;
  }

  // Operators are exempt, so they may differ in their result type alone.
  if (result_only_clash != nullptr && later->proc_type != potype_operator) {
    emit_message_at(later->decl_position, msg_parser_overloaded_functions_have_the_same_parameter);
    list_other_declarations(later);
  }
  // Nothing below may touch the later heading after this. That holds because merged implies found,
  // which skips the block that follows.
  if (merged && later->owner != nullptr) later->owner->remove_def(later);

  if (!found) {
    // A missing result type is an error for a new routine only; a heading that completed a forward
    // declaration could leave it out.
    if (later->proc_type == potype_function &&
        (later->return_def == nullptr || def_is_void(later->return_def)))
      emit_message_1arg(msg_parser_no_function_result_type_specified_for, written_name(later));
    sym->overloads.append(later);
    // A forward declaration waits with its alias names until merge_into_forward has gathered those
    // of its implementation.
    if (!later->is_forward() && later->proc_options.contains(po_public))
      declare_public_alias_names(later);
  }
  return found;
}
