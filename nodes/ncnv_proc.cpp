// The type checks of the conversions that turn a routine into a value: a
// routine (anonymous ones included) to a procedure variable, a method
// pointer, a nested procedure variable or a block, and a routine, routine
// value or anonymous routine to a function reference.

#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pblocks.h"
#include "parser/pdecsub.h"
#include "parser/pfuncref.h"
#include "parser/psub.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// Internal errors of turning an anonymous routine into a value.
inline constexpr int32_t ie_anonymous_routine_not_loaded = 2021062402;
// Adding the hidden parameters left the routine without a Self parameter.
inline constexpr int32_t ie_anonymous_method_self_missing = 2021062202;
// The routine that is to become a method has no procinfo nested in the current one, so its body
// cannot be reached to redirect its loads of Self.
inline constexpr int32_t ie_anonymous_method_procinfo_missing = 2021062203;
// Self is captured, but no enclosing routine supplied the structure the new method would belong
// to.
inline constexpr int32_t ie_anonymous_method_owner_missing = 2021062204;
// An anonymous routine converted to a function reference whose operand is
// not a routine definition.
inline constexpr int32_t ie_anonymous_funcref_not_routine = 2026121743;

namespace {

// Nil stands for a routine without implementation data, so the result has to be tested, or
// captured_count asked first, before it is read.
const std::vector<tcapturedsyminfo>* captured_symbols_of(const tprocdef* routine) {
  return routine->impl_data != nullptr ? routine->captured_syms() : nullptr;
}

// A missing list counts as 0. A count above 0 therefore proves that captured_symbols_of returned a
// list, which check_proc_2_procvar relies on when it reads element 0.
std::size_t captured_count(const tprocdef* routine) {
  const std::vector<tcapturedsyminfo>* captured = captured_symbols_of(routine);
  return captured != nullptr ? captured->size() : 0;
}

// Self is recognised by its variable option, not by its name. The kind is tested before the cast,
// since other symbols need not be variables.
bool is_captured_self(const tcapturedsyminfo& info) {
  const tsym* sym = info.sym;
  return sym != nullptr && (sym->kind == localvarsym || sym->kind == paravarsym) &&
         static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_is_self);
}

// The first parameter of the routine with the option, nil when none has it.
tparavarsym* first_parameter_with(const tabstractprocdef* routine, tvaroption option) {
  // The list can be absent, which counts the same as having no matching parameter.
  if (routine->para_list == nullptr) return nullptr;
  for (int32_t i = 0; i < routine->para_list->count(); ++i) {
    tparavarsym* parameter = routine->para_list->item_at(static_cast<uint64_t>(i));
    if (parameter->var_options.contains(option)) return parameter;
  }
  return nullptr;
}

// The symbol leaves the parameter table first and the list is rebuilt afterwards, so that both
// describe the same parameters.
void remove_parameter(tabstractprocdef* routine, tparavarsym* parameter) {
  routine->para_symtable->remove_symbol(parameter);
  routine->rebuild_param_list();
}

// The routine load found under conversions that change nothing and under
// routine-to-routine-variable conversions to no or a routine-variable type.
tnode* routine_load_below_conversions(tnode* node) {
  while (node != nullptr && node->nodetype == typeconvn) {
    auto* conversion = static_cast<ttypeconvnode*>(node);
    // A conversion that has not been type-checked yet has no resultdef, so its requested type is
    // looked at instead.
    const tdef* type = conversion->resultdef != nullptr ? conversion->resultdef
                                                        : conversion->totypedef;
    const bool keeps = conversion->convtype == tc_equal;
    const bool inner_routine = conversion->convtype == tc_proc_2_procvar &&
                               (def_is_void(type) || (type != nullptr && type->kind == procvardef));
    // Any other conversion ends the walk and is itself returned. can_become_block then refuses it,
    // because it is not a load.
    if (!keeps && !inner_routine) break;
    node = conversion->left;
  }
  return node;
}

// The candidate must be a direct load of a routine definition. Nested routines and methods of
// Objective-C classes are refused, which makes the caller report an illegal conversion.
bool can_become_block(const tnode* load) {
  if (load == nullptr || load->nodetype != loadn || load->resultdef == nullptr ||
      load->resultdef->kind != procdef)
    return false;
  const auto* routine = static_cast<const tprocdef*>(load->resultdef);
  return !routine_is_nested(routine) && !is_objc_class_def(routine->owning_struct);
}

// An anonymous routine whose captures the routine variable cannot hold: the
// expression is erroneous, and the mismatch is reported so that the compile
// does not end as a success.
tnode* capturing_routine_refused(tdef* routine, tdef* target) {
  // The error node replaces the conversion, unlike the nil result of the successful paths, which
  // keeps it.
  complain_type_mismatch(routine, target);
  return terrornode_impl->create(ctor_node_create{});
}

// The load of the capturer variable, or nil when there is none.
tnode* capturer_value(tsym* capturer) {
  if (capturer != nullptr)
    return tloadnode_impl->create(ctor_node_create{}, capturer, capturer->owner);
  return tnilnode_impl->create(ctor_node_create{});
}

}  // namespace

// Sets resultdef and returns nil when this conversion node can stay; a node that is returned takes
// its place. Without a target type the routine's shared type is used. Otherwise a block target is
// handled first, then an anonymous routine, whose definition is reshaped to suit the target, and
// last an ordinary routine, which just takes the target type.
tnode* ttypeconvnode::check_proc_2_procvar() {
  auto* routine = static_cast<tabstractprocdef*>(left->resultdef);
  const tmodeswitches& modes = active_settings.mode_switch_set;

  // No routine-variable type to convert to: the routine's own shared one.
  if (totypedef == nullptr || totypedef->kind != procvardef) {
    // A load with an operand carries an instance or a frame, so its value is more than a code
    // address. A global routine loaded without one gets pc_address_only, a method loaded with its
    // instance pc_normal.
    const bool plain_load =
        left->nodetype == loadn && static_cast<tloadnode*>(left)->left == nullptr;
    // With nested procedure variables enabled, a nested routine keeps the full form even when its
    // load has no operand yet.
    const bool nested_value = routine_is_nested(routine) && modes.contains(m_nested_procvars);
    resultdef = tprocvardef::get_shared(
        routine, plain_load && !nested_value ? pc_address_only : pc_normal);
    return nullptr;
  }
  auto* target = static_cast<tabstractprocdef*>(totypedef);

  // Blocks come before the anonymous case, so an anonymous routine can become a block without its
  // parameters being changed below.
  if (target->proc_options.contains(po_is_block)) {
    tnode* load = routine_load_below_conversions(left);
    if (can_become_block(load)) return build_block_literal(load);
    emit_message_guarded_2args(msg_type_illegal_type_conversion_to,
                               left->resultdef->display_name(), totypedef->display_name());
    // The type is set even after the error, so that the node still has one for whatever looks at
    // it next.
    resultdef = totypedef;
    return nullptr;
  }

  if (routine->proc_options.contains(po_anonymous)) {
    if (left->nodetype != loadn) report_internal_error(ie_anonymous_routine_not_loaded);
    auto* load = static_cast<tloadnode*>(left);
    auto* anonymous = static_cast<tprocdef*>(routine);
    // A parent frame already attached to the load is dropped, because the branches below decide
    // anew what the load carries: nothing for a plain variable, a frame for a nested one, an
    // instance for a method pointer.
    if (load->left != nullptr && load->left->nodetype == loadparentfpn) {
      delete load->left;
      load->left = nullptr;
      load->resultdef = nullptr;
    }
    const std::size_t captures = captured_count(anonymous);

    if (!target->is_method_pointer() && target->is_address_only()) {
      // A plain procedure variable has no room for captured state.
      if (captures > 0) return capturing_routine_refused(left->resultdef, totypedef);
      if (anonymous->para_list != nullptr) {
        // Both the frame and the Self parameter go, as a bare code address supplies neither.
        // Walking down from the last index keeps the indices still to be visited valid after a
        // removal.
        for (int32_t i = anonymous->para_list->count() - 1; i >= 0; --i) {
          tparavarsym* parameter = anonymous->para_list->item_at(static_cast<uint64_t>(i));
          if (parameter->var_options.contains(vo_is_parentfp) ||
              parameter->var_options.contains(vo_is_self))
            anonymous->para_symtable->remove_symbol(parameter);
        }
      }
      // With the frame parameter gone the option for passing it must go too, and the list is
      // rebuilt once, after all removals.
      anonymous->proc_options.exclude(po_delphi_nested_cc);
      anonymous->rebuild_param_list();
    } else if (!target->is_method_pointer()) {
      // A nested procedure variable: the routine is called on the frame of
      // the routine it was written in.
      TSymtable* found_in = load->symtable;
      // A routine that captures nothing gets no frame operand. With captures, the frame belongs to
      // the routine that owns the symbol table the load was found in.
      if (captures > 0 && found_in != nullptr && found_in->def_owner != nullptr &&
          found_in->def_owner->kind == procdef) {
        auto* owner_routine = static_cast<tprocdef*>(found_in->def_owner);
        tnode* frame =
            tloadparentfpnode_impl->create(ctor_node_create{}, owner_routine, lpf_forload);
        // The new node needs its own type check here, since it is attached to the load afterwards.
        run_type_check(frame);
        load->left = frame;
        // The use of the frame is recorded at the owner's parameter level in the anonymous
        // routine's own procinfo. When no such procinfo is found, only the recording is skipped.
        if (tprocinfo* info = current_procinfo != nullptr
                                  ? current_procinfo->nested_procinfo_of_procdef(anonymous)
                                  : nullptr)
          info->mark_parent_frame_use(owner_routine->param_level());
      }
    } else {
      // A method pointer: the routine becomes a method, on the current
      // instance when it uses Self, else on nil.
      const std::vector<tcapturedsyminfo>* captured = captured_symbols_of(anonymous);
      // A method pointer has room for one instance beside the code address, so Self is the one
      // capture it can hold. Captures of Self alone pass; Self and a local variable, or a single
      // local variable, are refused.
      if (captures > 1 || (captures == 1 && !is_captured_self((*captured)[0])))
        return capturing_routine_refused(left->resultdef, totypedef);
      anonymous->proc_options.include(po_methodpointer);
      anonymous->para_symtable->symtable_level = 2;
      if (anonymous->local_symtable != nullptr)
        anonymous->local_symtable->symtable_level = 2;
      // As a method the routine reaches its data through Self, so the frame parameter is removed
      // before the hidden Self is added.
      if (tparavarsym* frame = first_parameter_with(anonymous, vo_is_parentfp))
        remove_parameter(anonymous, frame);
      // A routine that already has a Self parameter skips this part, which keeps a repeated check
      // from adding a second one.
      if (first_parameter_with(anonymous, vo_is_self) == nullptr) {
        if (captures == 1) {
          // An anonymous routine may sit several levels deep, so the structure is taken from the
          // outermost routine that is not nested, the method whose Self was captured. It is
          // settled before the hidden parameters are added.
          if (anonymous->owning_struct == nullptr && current_procinfo != nullptr) {
            tprocinfo* outer = current_procinfo->outermost_non_nested();
            if (outer != nullptr && outer->procdef != nullptr)
              anonymous->owning_struct = outer->procdef->owning_struct;
          }
          if (anonymous->owning_struct == nullptr)
            report_internal_error(ie_anonymous_method_owner_missing);
          add_hidden_self_parameters(anonymous);
          anonymous->rebuild_param_list();
          if (first_parameter_with(anonymous, vo_is_self) == nullptr)
            report_internal_error(ie_anonymous_method_self_missing);
          auto* info = static_cast<tcgprocinfo*>(
              current_procinfo != nullptr
                  ? current_procinfo->nested_procinfo_of_procdef(anonymous)
                  : nullptr);
          if (info == nullptr) report_internal_error(ie_anonymous_method_procinfo_missing);
          // The body reads the Self of the method it was written in; as a
          // method of its own it reads its own Self parameter instead.
          if (info->code != nullptr)
            retarget_symbol_loads(info->code, (*captured)[0].sym,
                                  first_parameter_with(anonymous, vo_is_self));
        } else {
          // Nothing is captured, so the body does not depend on the instance: TObject can serve as
          // the owner and nil as the instance.
          if (anonymous->owning_struct == nullptr)
            anonymous->owning_struct = static_cast<tabstractrecorddef*>(tobject_def);
          add_hidden_self_parameters(anonymous);
          load->set_base_expression(tnilnode_impl->create(ctor_node_create{}));
        }
      }
      anonymous->proc_options.exclude(po_delphi_nested_cc);
      anonymous->rebuild_param_list();
      // A load still without an operand belongs to a routine that uses Self or was already turned
      // into a method, and it gets the current instance.
      if (load->left == nullptr) load->set_base_expression(make_self_load());
    }
    resultdef = totypedef;
    return nullptr;
  }

  resultdef = totypedef;
  return nullptr;
}

// Works in two steps. A class method that was already turned into a method pointer is first
// rebuilt with its class as the instance; then the operand is handed to
// routine_to_function_reference, and the result is the capturer, or nil, converted to the target
// interface.
tnode* ttypeconvnode::check_procvar_2_funcref() {
  // A class method is referenced with its class as the instance.
  if (!active_settings.mode_switch_set.contains(m_tp_procvar) &&
      def_is_invokable_interface(totypedef) && left->nodetype == typeconvn) {
    auto* inner = static_cast<ttypeconvnode*>(left);
    tdef* inner_type = inner->resultdef;
    if (inner->convtype == tc_proc_2_procvar && def_is_method_pointer(inner_type) &&
        inner->left != nullptr && inner->left->resultdef != nullptr &&
        inner->left->resultdef->kind == procdef) {
      const tprocoptions& options = static_cast<tabstractprocdef*>(inner_type)->proc_options;
      auto* method = static_cast<tprocdef*>(inner->left->resultdef);
      // A static class method takes no instance and is left alone, and the method must also fit
      // the target at te_convert_l1 or better.
      if (options.contains(po_classmethod) && !options.contains(po_staticmethod) &&
          routine_fits_function_reference(method, static_cast<tobjectdef*>(totypedef)) >=
              te_convert_l1) {
        // The operand is detached before the old conversion is deleted, so that it survives to be
        // used in the new one.
        tnode* operand = inner->left;
        inner->left = nullptr;
        delete inner;
        left = operand;
        if (left->nodetype == loadn) {
          auto* load = static_cast<tloadnode*>(left);
          if (load->left == nullptr && load->symtable != nullptr &&
              load->symtable->def_owner != nullptr) {
            // The base is the VMT address of the type that owns the symbol table the method was
            // found in. A load that already has an operand keeps it.
            tnode* base = tloadvmtaddrnode_impl->create(
                ctor_node_create{},
                ttypenode_impl->create(ctor_node_create{}, load->symtable->def_owner));
            run_type_check(base);
            load->set_base_expression(base);
          }
        }
        auto* conversion = static_cast<ttypeconvnode*>(
            ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, left));
        conversion->totypedef = resultdef != nullptr ? resultdef : totypedef;
        conversion->fileposinfo = fileposinfo;
        left = conversion;
        run_type_check(left);
      }
    }
  }

  // Both variables are filled in by the call. A nil interface means failure and becomes an error
  // node.
  tsym* capturer = nullptr;
  tnode* assignment_target = nullptr;
  tobjectdef* interface_def =
      routine_to_function_reference(current_procinfo, left, capturer, assignment_target);
  if (interface_def == nullptr) return terrornode_impl->create(ctor_node_create{});
  tnode* value = capturer_value(capturer);
  // The inner conversion gives the capturer the interface returned by the call, and the outer one
  // goes from there to the requested type.
  tnode* result = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      ttypeconvnode_impl->create(ctor_node_create_internal{}, value, interface_def), totypedef);
  // When a target is given, the routine value must be stored before the reference is used, so the
  // block assigns first and ends with the result. The operand then belongs to the assignment,
  // which is why left is cleared.
  if (assignment_target == nullptr) return result;
  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, assignment_target, left));
  left = nullptr;
  append_statement(last, result);
  return block;
}

// Needs just the routine definition, not the operand's value: the result is built from the
// capturer alone, and no assignment has to come first.
tnode* ttypeconvnode::check_anonproc_2_funcref() {
  if (left->resultdef == nullptr || left->resultdef->kind != procdef)
    report_internal_error(ie_anonymous_funcref_not_routine);
  tsym* capturer = nullptr;
  tobjectdef* interface_def = anonymous_routine_to_function_reference(
      current_procinfo, static_cast<tprocdef*>(left->resultdef), capturer);
  if (interface_def == nullptr) return terrornode_impl->create(ctor_node_create{});
  tnode* value = capturer_value(capturer);
  return ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      ttypeconvnode_impl->create(ctor_node_create_internal{}, value, interface_def), totypedef);
}
