// Code generation of call arguments: each argument is evaluated into the
// temporary location its parameter gets from the parameter manager.

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "nodes/nld.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symvar.h"

namespace {

// Names the kinds whose value is not ready in a whole register or in plain memory: a pending jump,
// processor flags, or bits packed inside a register or a memory cell. evaluate_value_argument
// turns these into a register first; a kind that is not listed goes to
// load_location_into_parameter as it stands.
bool needs_register_first(TCGLoc kind) {
  switch (kind) {
    case LOC_JUMP:
    case LOC_FLAGS:
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      return true;
    default:
      return false;
  }
}

// Only the first piece counts, so a parameter split over several locations is judged by where it
// begins. With no location at all the answer is false, and parameter_can_be_left_out then keeps
// the parameter.
bool starts_in_register(const TCGPara& location) {
  const TCGParaLocation* first = location.first_location;
  return first != nullptr && (first->loc_kind == LOC_REGISTER || first->loc_kind == LOC_CREGISTER);
}

// The self parameter of a method of a helper whose extended type is a
// pointer: its value is the pointer's address.
bool is_self_of_pointer_helper(const tparavarsym* parameter, const tabstractprocdef* routine) {
  // The kind test has to come before the cast to tprocdef below, which is valid for a procdef
  // only. The routine is null when the call has no known procdef, and the answer is then false.
  if (!parameter->var_options.contains(vo_is_self) || routine == nullptr ||
      routine->kind != procdef)
    return false;
  const tabstractrecorddef* owner = static_cast<const tprocdef*>(routine)->owning_struct;
  if (owner == nullptr || !is_helper_def(owner)) return false;
  const tdef* extended = static_cast<const tobjectdef*>(owner)->extended_def;
  return extended != nullptr && extended->kind == pointerdef;
}

}  // namespace

// The callee must not use the parameter and the signature must not need an exact match. After that
// one of three things is enough: outgoing space is preallocated, so an unfilled slot moves
// nothing; the parameter is the parent frame pointer of a po_delphi_nested_cc routine; or its
// caller location begins in a register. Otherwise it stays, because leaving out a pushed argument
// would shift the others.
bool parameter_can_be_left_out(const tparavarsym* parameter) {
  if (!parameter_manager->parameter_unused_by_callee(parameter) ||
      parameter_manager->signature_must_match_exactly(parameter))
    return false;
  if (parameter_manager->outgoing_parameters_preallocated()) return true;
  if (parameter->var_options.contains(vo_is_parentfp)) {
    const auto* owner_def = dynamic_cast<const tabstractprocdef*>(parameter->owner != nullptr
                                                                      ? parameter->owner->def_owner
                                                                      : nullptr);
    if (owner_def != nullptr && owner_def->proc_options.contains(po_delphi_nested_cc)) return true;
  }
  return starts_in_register(parameter->caller_location);
}

tnode* tcgcallparanode::create_blank() const { return new tcgcallparanode(ctor_node_blank{}); }

// Gives pocall_none when there is no call or no known procdef, so the parameter manager can be
// asked without a null check at each use.
tproccalloption tcgcallparanode::calling_convention() const {
  const tcallnode* call = call_node();
  if (call == nullptr || call->called_procdef == nullptr) return pocall_none;
  return call->called_procdef->calling_convention;
}

// The arguments are linked through right, and the recursion goes on only after this one has been
// placed, so code comes out in list order. A nothingn argument emits nothing but does not end the
// walk.
void tcgcallparanode::generate_parameters() {
  if (parasym == nullptr) report_internal_error(ie_callpara_without_symbol);
  if (left->nodetype != nothingn) {
    generate_argument();
    generate_parameter();
  }
  if (auto* following = static_cast<tcgcallparanode*>(right)) following->generate_parameters();
}

void tcgcallparanode::generate_argument() {
  // Both steps append to the same code list, so whatever parainit sets up is in place by the time
  // left is evaluated.
  if (parainit != nullptr) generate_node_code(parainit);
  generate_node_code(left);
}

void tcgcallparanode::force_argument_into_memory() {
  if (!is_memory_location(left->location))
    current_high_level_generator->make_location_memory(code_list(), left->location,
                                                       left->resultdef);
}

// Needs generate_argument to have run, since it reads left->location. The order of the tests
// matters: varargs are judged by the argument's own type, hidden parameters have their own rule,
// and untyped ones are taken before the parameter manager is asked about the declared type. What
// falls through to the end is an ordinary by-reference parameter. The result location is copied
// last, because force_argument_into_memory may have replaced left->location.
void tcgcallparanode::generate_parameter() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  const tproccalloption cc = calling_convention();
  const tcallnode* call = call_node();
  const tabstractprocdef* routine = call != nullptr ? call->called_procdef : nullptr;

  hlcg.give_register_variable_fresh_register(list, left, true);
  // Fills temp_parameter, the destination of each branch below, so it has to come before them.
  parameter_manager->temporary_parameter_location(list, cc, parasym,
                                                  !followed_by_memory_parameter_call,
                                                  temp_parameter);

  tdef* type = parasym->var_type;
  if (callparaflags.contains(cpf_varargs_para)) {
    if (parameter_manager->passes_parameter_by_reference(vs_value, left->resultdef, cc))
      pass_argument_address();
    else
      evaluate_value_argument();
  } else if (parasym->var_options.contains(vo_is_hidden_para)) {
    const bool by_reference = parameter_manager->passes_parameter_by_reference(
        parasym->var_kind, type, cc);
    const tdef* argument_type = left->resultdef;
    const bool argument_is_pointer =
        argument_type != nullptr &&
        (argument_type->kind == pointerdef || argument_type->kind == classrefdef);
    // An argument that is itself a pointer or class reference already holds the address a
    // by-reference hidden parameter wants, so its value is passed; taking its address would add
    // one indirection too many. The function result and the self of a C++ class are passed by
    // address whatever the parameter manager says.
    const bool pass_address =
        parasym->var_options.contains(vo_is_funcret) ||
        (parasym->var_options.contains(vo_is_self) && is_cpp_class_def(type)) ||
        (by_reference && (!argument_is_pointer || is_self_of_pointer_helper(parasym, routine)));
    if (pass_address) {
      force_argument_into_memory();
      pass_argument_address();
    } else {
      evaluate_value_argument();
    }
  } else if (type != nullptr && type->kind == formaldef) {
    evaluate_untyped_argument();
  } else if (parameter_manager->passes_copy_out_parameter(parasym->var_kind, type, cc)) {
    evaluate_copy_out_argument();
  } else if (!parameter_manager->passes_parameter_by_reference(parasym->var_kind, type, cc)) {
    evaluate_value_argument();
  } else if (def_is_array_of_const(type) && def_is_dynamic_array(left->resultdef)) {
    // The value of a dynamic array is the address of its first element, so loading the value hands
    // over the address of the data.
    evaluate_value_argument();
  } else if (left->nodetype == loadn &&
             static_cast<const tloadnode*>(left)->is_by_reference_param_load()) {
    // The address is already in the base register: pass it on.
    const treference& reference = left->location.mem_ref;
    // Only the base register is passed on, so a displacement or an index would be lost without
    // notice.
    if (reference.displacement != 0 || reference.index_register != NR_NO)
      report_internal_error(ie_callpara_reference_not_plain_base);
    if (!skip_unused_parameter())
      hlcg.pass_register_as_parameter(list, tpointerdef::get_shared(left->resultdef),
                                      reference.base_register, temp_parameter);
  } else {
    force_argument_into_memory();
    pass_argument_address();
  }

  // The call's value is found where the function result or the self of a
  // record constructor was passed.
  if (call != nullptr &&
      (parasym->var_options.contains(vo_is_funcret) ||
       (parasym->var_options.contains(vo_is_self) && routine != nullptr &&
        routine->proc_type == potype_constructor && !is_object_def(type) &&
        !is_class_def(type))))
    duplicate_location(owning_call->location, left->location);
}

void tcgcallparanode::pass_argument_address() {
  if (!is_memory_location(left->location)) report_internal_error(ie_callpara_address_not_in_memory);
  if (skip_unused_parameter()) return;
  // For an open array parameter the address is typed by the parameter, not by the dynamic array
  // type of the argument.
  tdef* def = def_is_dynamic_array(left->resultdef) && def_is_open_array(parasym->var_type)
                  ? parasym->var_type
                  : left->resultdef;
  current_high_level_generator->pass_address_as_parameter(code_list(), def, left->location.mem_ref,
                                                          temp_parameter);
}

void tcgcallparanode::evaluate_value_argument() {
  // Nothing is loaded for a value of zero bytes. This test comes before skip_unused_parameter, so
  // such an argument gets no assembler comment either.
  if (left->resultdef->byte_size() == 0 &&
      !parameter_manager->signature_must_match_exactly(parasym))
    return;
  if (skip_unused_parameter()) return;
  TAsmList* list = code_list();
  if (needs_register_first(left->location.kind))
    current_high_level_generator->make_location_a_register(list, left->location, left->resultdef,
                                                           left->resultdef, false);
  current_high_level_generator->load_location_into_parameter(list, left->resultdef,
                                                             left->location, temp_parameter);
}

void tcgcallparanode::evaluate_untyped_argument() {
  if (skip_unused_parameter()) return;
  // A constant untyped parameter accepts values that have no address yet, so these are spilled
  // first. For the other kinds pass_argument_address reports an error if the argument is not in
  // memory.
  if (parasym->var_kind == vs_const) force_argument_into_memory();
  pass_argument_address();
}

// A target whose parameter manager chooses copy-out passing must override this; reaching this body
// is an error.
void tcgcallparanode::evaluate_copy_out_argument() {
  abstract_method_error("tcgcallparanode.evaluate_copy_out_argument");
}

// True means the parameter is dealt with and the caller must load nothing more. That holds both
// when it is left out and when an undefined value was loaded to keep its place.
bool tcgcallparanode::skip_unused_parameter() {
  const bool unused = parameter_manager->parameter_unused_by_callee(parasym);
  if (!unused) return false;
  const bool with_source = active_settings.global_switch_set.contains(cs_asm_source);
  TAsmList* list = code_list();
  if (!parameter_can_be_left_out(parasym)) {
    if (with_source)
      list->append_item(new tai_comment("Parameter " + parasym->real_name +
                                        " is unused, loading undefined value"));
    current_high_level_generator->pass_undefined_value_as_parameter(list, left->resultdef,
                                                                    temp_parameter);
  } else if (with_source) {
    list->append_item(new tai_comment("Parameter " + parasym->real_name + " is unused"));
  }
  return true;
}
