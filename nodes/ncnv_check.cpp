// The conversion node's type check: it asks the type-compatibility test
// for the kind of conversion, drops conversions that change nothing, turns
// a user conversion operator into its call, applies the rules of explicit
// casts (with the run-time checked class cast), hints at casts between
// ordinals and pointers, then folds and runs the kind's own check.

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

bool is_pointer_like(const tdef* def) {
  return def->kind == pointerdef || def->kind == procvardef || def->kind == classrefdef;
}

// The signed integer of a byte size, nil for a size without one.
tdef* signed_integer_of_size(int64_t size) {
  switch (size) {
    case 1: return shortint_def;
    case 2: return smallint_def;
    case 4: return longint_def;
    case 8: return int64_def;
    default: return nullptr;
  }
}

void report_illegal_conversion(tdef* from, tdef* to) {
  emit_message_guarded_2args(msg_type_illegal_type_conversion_to, from->qualified_type_name(),
                             to->qualified_type_name());
}

}  // namespace

tnode* ttypeconvnode::check_types() {
  // 1. The target type, and the operand's own check.
  resultdef = totypedef;
  run_type_check(left);
  if (error_already_shown) return nullptr;
  tdef* from = left->resultdef;

  // 2. The retyping of an absolute variable keeps the operand as it is;
  // only its register use may have to change.
  if (flags.contains(nf_absolute)) {
    convtype = tc_equal;
    auto* source = static_cast<tstoreddef*>(from);
    auto* target = static_cast<tstoreddef*>(totypedef);
    if ((source->fits_integer_register() || target->fits_fpu_register()) &&
        (source->fits_integer_register() != target->fits_integer_register() ||
         source->fits_fpu_register() != target->fits_fpu_register() ||
         source->byte_size() != target->byte_size()))
      forbid_register_allocation_simple(left, tregableinfoflags{ra_addr_regable});
    return nullptr;
  }

  // 3. A routine variable used as a value is called, where the mode calls
  // routine variables implicitly.
  if (!flags.contains(nf_load_procvar) && totypedef->kind != recorddef &&
      totypedef->kind != setdef && totypedef->kind != procvardef &&
      !def_is_invokable_interface(totypedef) &&
      !(flags.contains(nf_internal) && def_is_invokable_interface(from))) {
    insert_implicit_procvar_call(left, true);
    from = left->resultdef;
  }

  // 4. The target may complete the node itself.
  if (check_target_conversion()) return nullptr;

  // 5. A kind chosen by the constructor is not classified again.
  if (convtype == tc_none) {
    // 6. Classification.
    tcompare_defs_options options{cdo_allow_variant, cdo_warn_incompatible_univ};
    if (current_block_type != bt_const && !flags.contains(nf_internal))
      options.include(cdo_check_operator);
    if (flags.contains(nf_explicit)) options.include(cdo_explicit);
    if (flags.contains(nf_internal)) options.include(cdo_internal);
    tprocdef* operator_def = nullptr;
    const tequaltype grade =
        classify_type_conversion(from, totypedef, left->nodetype, convtype, operator_def, options);
    switch (grade) {
      case te_exact:
      case te_equal: {
        if (tnode* folded = try_simplify(false)) return folded;
        if (accesses_unaligned_bitpacked_data(left)) convtype = tc_int_2_int;
        if ((convtype == tc_equal || convtype == tc_not_possible) &&
            (!from->needs_init_final() || from == totypedef)) {
          // Nothing to do: the operand takes the target type.
          left->resultdef = totypedef;
          if (flags.contains(nf_explicit) && left->nodetype == addrn)
            static_cast<taddrnode*>(left)->addrnodeflags.include(anf_typedaddr);
          return take_left();
        }
        break;
      }
      case te_convert_operator:
        return call_conversion_operator(operator_def);
      case te_incompatible: {
        tnode* replacement = nullptr;
        if (check_incompatible(replacement)) return replacement;
        break;
      }
      default:
        break;
    }
  }

  return check_common_tail();
}

// 8. A user-defined conversion operator becomes a call of it, with the
// operand as its one argument.
tnode* ttypeconvnode::call_conversion_operator(tprocdef* operator_def) {
  if (current_procinfo != nullptr) current_procinfo->flags.include(pi_do_call);
  auto* sym = static_cast<tprocsym*>(operator_def->proc_sym);
  record_symbol_use(sym, operator_def);
  tnode* argument = tcallparanode_impl->create(ctor_node_create{}, take_left(), nullptr);
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create{}, argument, sym, nullptr, nullptr, tcallnodeflags{}));
  call->called_procdef = operator_def;
  return call;
}

// 9. Types the classification found incompatible.  True when the check
// ends with `replacement` (nil: keep the node); false to go on to the
// common tail.
bool ttypeconvnode::check_incompatible(tnode*& replacement) {
  replacement = nullptr;
  // 9.1 An array constructor where a set is expected.
  if (totypedef->kind != arraydef && def_is_array_constructor(left->resultdef)) {
    left = set_from_array_constructor(left, true);
    run_type_check(left);
  }

  // 9.2 A routine written without arguments, in the routine-variable modes.
  const bool invokable_target = def_is_invokable_interface(totypedef);
  if (left->nodetype == calln &&
      static_cast<tcallnode*>(left)->para_count_without_defaults() == 0 &&
      (totypedef->kind == procvardef || invokable_target) &&
      (active_settings.mode_switch_set.contains(m_tp_procvar) ||
       active_settings.mode_switch_set.contains(m_mac_procvar))) {
    replacement = routine_as_value(invokable_target);
    return true;
  }

  // 9.3 Routine conversions made for another routine-variable type.
  if (retarget_routine_to_nested_procvar(left, totypedef) ||
      retarget_class_method_to_method_pointer(left, totypedef)) {
    replacement = take_left();
    return true;
  }

  // 9.4 Without a cast the types do not fit.
  if (!flags.contains(nf_explicit)) {
    complain_type_mismatch(left->resultdef, totypedef);
    return false;
  }

  // 9.5 The rules of explicit casts.  A type that is erroneous had its
  // error reported where it was made.  (A constant of such a type would
  // otherwise go through the integer of the target's size, which is the
  // same cast again when the target is that integer, without end.)
  convtype = left->resultdef->kind == procdef && totypedef->kind == procvardef
                 ? tc_proc_2_procvar
                 : tc_equal;
  if (left->resultdef->kind == errordef || totypedef->kind == errordef) return false;
  if (left->nodetype == ordconstn) {
    if (tdef* integer = signed_integer_of_size(totypedef->byte_size()))
      insert_internal_conversion(left, integer);
    else
      report_illegal_conversion(left->resultdef, totypedef);
  }
  tdef* from = left->resultdef;

  if (is_class_interface_or_objc_def(from) && is_class_interface_or_objc_def(totypedef)) {
    if (!flags.contains(nf_internal) && !def_derives_from(from, totypedef) &&
        !def_derives_from(totypedef, from)) {
      const std::string from_name = def_name_for_message(from, totypedef);
      const std::string to_name = def_name_for_message(totypedef, from);
      if (is_pascal_interface_def(totypedef) && !is_pascal_interface_def(from))
        emit_message_guarded_2args(msg_type_class_or_object_types_and_are, from_name, to_name);
      else
        emit_message_guarded_2args(msg_type_class_types_and_are_not_related, from_name, to_name);
    }
    if (!is_objc_class_or_protocol_def(from) && !is_objc_class_or_protocol_def(totypedef) &&
        active_settings.local_switch_set.contains(cs_check_object) &&
        !flags.contains(nf_internal)) {
      replacement = checked_class_cast();
      return true;
    }
    return false;
  }

  bool accepted;
  if (from->kind == formaldef || (def_is_void(from) && left->nodetype == derefn)) {
    accepted = true;
  } else {
    const bool anonymous_routine =
        from->kind == procdef &&
        static_cast<tprocdef*>(from)->proc_options.contains(po_anonymous);
    bool target_allows_constant;
    switch (totypedef->kind) {
      case arraydef: case recorddef: case stringdef: case objectdef:
      case filedef: case setdef: case variantdef:
        target_allows_constant = is_class_interface_or_objc_def(totypedef);
        break;
      default:
        target_allows_constant = true;
    }
    accepted = !def_is_open_array(from) && !def_is_array_constructor(from) &&
               !def_is_array_of_const(from) && !anonymous_routine &&
               from->byte_size() == totypedef->byte_size() &&
               (!is_constant_node(left) || target_allows_constant ||
                flags.contains(nf_internal));
  }
  if (!accepted) {
    report_illegal_conversion(from, totypedef);
    return false;
  }
  if (allow_target_explicit_cast()) {
    replacement = try_simplify(false);
    return true;
  }
  return false;
}

// 9.2 The routine of a call without arguments becomes a routine value (or
// the routine variable it calls becomes the operand).
tnode* ttypeconvnode::routine_as_value(bool invokable_target) {
  auto* call = static_cast<tcallnode*>(left);
  tnode* operand;
  tabstractprocdef* routine;
  if (call->right != nullptr) {
    convtype = tc_equal;
    operand = call->right->copy_tree();
    run_type_check(operand);
    routine = dynamic_cast<tabstractprocdef*>(operand->resultdef);
  } else {
    tprocdef* chosen;
    if (invokable_target) {
      convtype = tc_procvar_2_funcref;
      chosen = call->called_procsym->best_overload_for_funcref(static_cast<tobjectdef*>(totypedef));
    } else {
      convtype = tc_proc_2_procvar;
      chosen =
          call->called_procsym->best_overload_for_procvar(static_cast<tprocvardef*>(totypedef));
    }
    routine = chosen;
    auto* load = static_cast<tloadnode*>(tloadnode_impl->create(
        ctor_node_create_procedure_load{}, call->called_procsym, chosen, call->procsym_table));
    TSymtable* owner = call->called_procsym->owner;
    if (owner != nullptr && owner->symtable_type == ObjectSymtable) {
      if (call->methodpointer == nullptr)
        load->set_base_expression(make_self_load());
      else
        load->set_base_expression(routine_value_base(call->methodpointer, chosen));
    }
    operand = load;
    run_type_check(operand);
  }
  delete left;
  left = operand;
  if (!flags.contains(nf_explicit)) {
    const bool mismatch =
        routine == nullptr ||
        (invokable_target
             ? routine_fits_function_reference(routine, static_cast<tobjectdef*>(totypedef)) ==
                   te_incompatible
             : routine_matches_procvar(routine, static_cast<tprocvardef*>(totypedef), false) ==
                   te_incompatible);
    if (mismatch) {
      complain_type_mismatch(left->resultdef, totypedef);
      return nullptr;
    }
  }
  return check_by_kind(convtype);
}

// The checked class cast: the operand is evaluated once, checked with
// `as` at run time, and converted.
tnode* ttypeconvnode::checked_class_cast() {
  tdef* operand_type = left->resultdef;
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  tnode* operand = take_left();
  auto new_temp = [](tdef* def) {
    return static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
        ctor_node_create{}, def, static_cast<int32_t>(def->byte_size()), tt_persistent, true));
  };
  auto ref = [](ttempcreatenode* temp) {
    return ttemprefnode_impl->create(ctor_node_create{}, temp);
  };
  ttempcreatenode* temp;
  if (check_var_argument(operand, false)) {
    // The operand's address, so that it is read where it lives.
    temp = new_temp(void_pointer);
    append_statement(last, temp);
    tnode* address = taddrnode_impl->create(ctor_node_create{}, operand);
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, ref(temp), address));
    operand = ttypeconvnode_impl->create(ctor_node_create_internal{},
                                         tderefnode_impl->create(ctor_node_create{}, ref(temp)),
                                         operand_type);
  } else {
    temp = new_temp(operand_type);
    append_statement(last, temp);
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, ref(temp), operand));
    operand = ref(temp);
  }
  // The run-time check; its value is not used.
  tnode* class_table = tloadvmtaddrnode_impl->create(
      ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, totypedef));
  tnode* check = tasnode_impl->create(ctor_node_create{}, operand->copy_tree(), class_table);
  append_statement(last, check);
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  append_statement(last,
                   ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, totypedef));
  return block;
}

// 10. Common tail: the hints of ordinal/pointer casts, the folding, and the
// kind's own check.
tnode* ttypeconvnode::check_common_tail() {
  tdef* from = left->resultdef;
  if (!flags.contains(nf_internal) && left->nodetype != ordconstn && !def_is_void(from)) {
    const bool ordinal_to_pointer = from->kind == orddef && is_pointer_like(totypedef);
    const bool pointer_to_ordinal = is_pointer_like(from) && totypedef->kind == orddef;
    if (ordinal_to_pointer || pointer_to_ordinal) {
      warn_pointer_to_signed = false;
      if (totypedef->kind == orddef) {
        const tordtype kind = static_cast<torddef*>(totypedef)->ord_kind;
        warn_pointer_to_signed =
            kind == s8bit || kind == s16bit || kind == s32bit || kind == s64bit;
      }
      emit_message_guarded(from->byte_size() == totypedef->byte_size()
                               ? msg_type_conversion_between_ordinals_and_pointers_is_hint
                               : msg_type_conversion_between_ordinals_and_pointers_is_warning);
    }
  }
  if (convtype != tc_cord_2_pointer)
    if (tnode* folded = try_simplify(false)) return folded;
  return check_by_kind(convtype);
}
