// Checking and converting a call's arguments once the routine is chosen:
// every argument is made to fit its formal parameter (routine names become
// routine values or calls as the mode wants, values are converted, short
// strings that may not fit are copied, by-reference arguments are checked),
// reads and writes are recorded and variables whose address escapes are
// kept out of registers.  Also the routine-variable tests that overload
// rating shares.

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// An argument checked without its formal parameter, or without a call
// whose routine gives the calling convention.
inline constexpr int32_t ie_argument_without_parameter = 2026121740;
inline constexpr int32_t ie_argument_without_routine = 2026121741;

// ---------------------------------------------------------------------------
// Routine-variable tests

namespace {

bool routine_variable_modes() {
  const tmodeswitches& modes = active_settings.mode_switch_set;
  return modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar);
}

}  // namespace

void check_local_proc_to_procvar(tdef* value_type, tdef* target_type) {
  if (active_settings.mode_switch_set.contains(m_nested_procvars)) return;
  if (!is_routine_type(value_type) || target_type == nullptr || target_type->kind != procvardef)
    return;
  const auto* value = static_cast<const tabstractprocdef*>(value_type);
  if (value->param_level() <= 2 || value->proc_options.contains(po_anonymous)) return;
  if (static_cast<const tabstractprocdef*>(target_type)->param_level() > 2) return;
  emit_message(msg_type_cant_assign_local_procedure_function_to);
}

bool is_proc_to_procvar_conversion(tnode* node, tprocdef*& routine) {
  routine = nullptr;
  if (node == nullptr) return false;
  if (routine_variable_modes() && node->nodetype == typeconvn &&
      def_is_untyped_pointer(static_cast<ttypeconvnode*>(node)->totypedef))
    node = static_cast<ttypeconvnode*>(node)->left;
  if (node == nullptr || node->nodetype != typeconvn) return false;
  auto* conversion = static_cast<ttypeconvnode*>(node);
  if (conversion->convtype != tc_proc_2_procvar) return false;
  tdef* operand_type = conversion->left != nullptr ? conversion->left->resultdef : nullptr;
  if (operand_type != nullptr && operand_type->kind == procdef)
    routine = static_cast<tprocdef*>(operand_type);
  return true;
}

bool is_own_function_result_load(tnode* node, tprocdef*& routine) {
  routine = nullptr;
  if (node == nullptr) return false;
  if (node->nodetype == typeconvn) {
    auto* conversion = static_cast<ttypeconvnode*>(node);
    if (conversion->left != nullptr && conversion->resultdef != nullptr &&
        conversion->left->resultdef != nullptr &&
        types_are_equal(conversion->resultdef, conversion->left->resultdef))
      node = conversion->left;
  }
  if (node == nullptr || node->nodetype != loadn) return false;
  tsym* sym = static_cast<tloadnode*>(node)->symbol;
  if (sym == nullptr || !is_function_result_symbol(sym)) return false;
  if (static_cast<tabstractvarsym*>(sym)->var_options.contains(vo_is_result)) return false;
  TSymtable* table = sym->owner;
  if (table == nullptr || table->def_owner == nullptr || table->def_owner->kind != procdef)
    return false;
  routine = static_cast<tprocdef*>(table->def_owner);
  return true;
}

// ---------------------------------------------------------------------------
// The argument check

namespace {

const tvarstateflags must_be_valid{vsf_must_be_valid};
const tvarstateflags must_be_valid_hinted{vsf_must_be_valid, vsf_use_hints};

bool is_void_call(const tnode* node) {
  return node->nodetype == calln && def_is_void(node->resultdef);
}

bool is_formal(const tdef* def) { return def != nullptr && def->kind == formaldef; }

// A value that may hold more characters than the short string parameter.
bool short_string_may_not_fit(const tnode* value, const tstringdef* parameter) {
  const auto* value_type = static_cast<const tstringdef*>(value->resultdef);
  if (def_is_open_shortstring(value_type) && parameter->max_length < 255) return true;
  if (value->nodetype != stringconstn) return parameter->max_length < value_type->max_length;
  return static_cast<const tstringconstnode*>(value)->length > parameter->max_length;
}

// The value becomes a block that copies it into a temp of the parameter's
// type (which cuts it to the parameter's length) and yields the temp.
void copy_into_parameter_temp(tnode*& value, tdef* parameter_type) {
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create{}, parameter_type, static_cast<int32_t>(parameter_type->byte_size()),
      tt_persistent, true));
  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  append_statement(last, temp);
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp),
                             value));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  append_statement(last, ttemprefnode_impl->create(ctor_node_create{}, temp));
  block->fileposinfo = value->fileposinfo;
  value = block;
  run_type_check(value);
}

}  // namespace

void empty_set_to_array_constructor(tnode*& value, tdef* parameter_type) {
  if (value->nodetype != setconstn || !is_empty_set_constant(value) ||
      static_cast<tsetdef*>(value->resultdef)->element_def != nullptr ||
      !(def_is_open_array(parameter_type) || def_is_array_of_const(parameter_type)))
    return;
  auto* empty = tarrayconstructornode_impl->create(ctor_node_create{}, nullptr, nullptr);
  empty->arrayconstructornodeflags.include(acnf_allow_array_constructor);
  empty->fileposinfo = value->fileposinfo;
  delete value;
  value = empty;
  run_type_check(value);
}

namespace {

// Steps on array constructor values: a set parameter takes a set, an
// untyped parameter an ordinal-only constructor as a set; one left as an
// array constructor learns whether it is an array of const.
void fit_array_constructor(tnode*& value, tdef* parameter_type) {
  empty_set_to_array_constructor(value, parameter_type);
  if (value->nodetype == arrayconstructorn && parameter_type->kind == setdef)
    insert_implicit_conversion(value, parameter_type);
  if (value->nodetype == arrayconstructorn && is_formal(parameter_type) &&
      array_constructor_is_ordinal_only(value)) {
    tnode* constructor = value;
    value = set_from_array_constructor(constructor, false);
    delete constructor;
  }
  if (!def_is_array_constructor(value->resultdef)) return;
  if (value->nodetype != arrayconstructorn)
    report_internal_error(ie_array_constructor_argument_kind);
  auto* constructor = static_cast<tarrayconstructornode*>(value);
  // The elements of an array of const keep their own types: the first pass
  // turns each into its variant record.
  if (def_is_array_of_const(parameter_type)) {
    constructor->arrayconstructornodeflags.include(acnf_forcevaria);
    return;
  }
  constructor->arrayconstructornodeflags.include(acnf_novariaallowed);
  if (parameter_type->kind == arraydef)
    constructor->convert_elements_to(static_cast<tarraydef*>(parameter_type)->element_def);
}

// Whether a variable passed by reference may keep its address in a
// register: a compiler routine, or a routine (not a routine variable) that
// is not inline, whose body is known and does not take the parameter's
// address.
bool address_may_stay_local(const tabstractprocdef* routine, const tparavarsym* parameter) {
  if (routine->proc_options.contains(po_compilerproc)) return true;
  if (routine->kind != procdef || routine->proc_options.contains(po_inline)) return false;
  const auto* def = static_cast<const tprocdef*>(routine);
  return def->impl_data != nullptr && def->parent_frame_use_known() && !parameter->address_taken();
}

// Records the reads and writes of the value and keeps its variable out of
// registers where the parameter kind lets its address escape.
void record_argument_use(tnode* value, const tparavarsym* parameter,
                         const tabstractprocdef* routine) {
  bool restrict_registers = true;
  switch (parameter->var_kind) {
    case vs_value:
    case vs_final:
      set_variable_state(value, vs_read, must_be_valid);
      restrict_registers = false;
      break;
    case vs_const:
      if (!is_formal(parameter->var_type)) {
        set_variable_state(value, vs_read, must_be_valid);
        restrict_registers = false;
      } else {
        // The routine reads the value through its address. Whether it must
        // be set is not checked here, but a variable that was assigned has
        // now been used.
        set_variable_state(value, vs_read, tvarstateflags{vsf_must_be_valid, vsf_only_when_set});
      }
      break;
    case vs_var:
      set_variable_state(value, vs_readwritten, must_be_valid_hinted);
      break;
    case vs_out:
      set_variable_state(value, vs_written, tvarstateflags{});
      set_variable_state(value, vs_readwritten, tvarstateflags{});
      break;
    case vs_constref:
      set_variable_state(value, vs_read, must_be_valid_hinted);
      break;
  }
  if (!restrict_registers) return;
  if (address_may_stay_local(routine, parameter))
    forbid_register_allocation_simple(value, tregableinfoflags{ra_addr_regable});
  else
    forbid_register_allocation_simple(value, tregableinfoflags{ra_addr_regable, ra_addr_taken});
}

// Checks one argument; false when a conversion reported an error, which
// ends the walk over the chain.
bool check_argument(tcallparanode* argument) {
  tnode*& value = argument->left;
  if (value->resultdef == nullptr) run_type_check(value);
  if (value->nodetype == nothingn) return true;
  tparavarsym* parameter = argument->parasym;
  if (parameter == nullptr) report_internal_error(ie_argument_without_parameter);
  const tcallnode* call = argument->call_node();
  if (call == nullptr || call->called_procdef == nullptr)
    report_internal_error(ie_argument_without_routine);
  const tabstractprocdef* routine = call->called_procdef;
  const tproccalloption convention = routine->calling_convention;
  tdef* parameter_type = parameter->var_type;
  const tmodeswitches& modes = active_settings.mode_switch_set;

  // The function's own name inside it passes the function, not its result.
  tprocdef* own_function = nullptr;
  if (modes.contains(m_mac) && parameter_type->kind == procvardef &&
      is_own_function_result_load(value, own_function) && own_function->proc_sym != nullptr) {
    tsym* routine_sym = own_function->proc_sym;
    delete value;
    value = tloadnode_impl->create(ctor_node_create_procedure_load{}, routine_sym, own_function,
                                   routine_sym->owner);
    run_type_check(value);
  }

  // A routine variable given for a parameter of another kind is called.
  if (!parameter->var_options.contains(vo_is_parentfp) && value->resultdef != nullptr &&
      value->resultdef->kind == procvardef && !is_formal(parameter_type) &&
      parameter_type->kind != procvardef && insert_implicit_procvar_call(value, true))
    argument->resultdef = value->resultdef;

  // @Routine written for a routine-variable parameter: the pointer cast
  // around the routine value goes.
  if (modes.contains(m_mac_procvar) && parameter_type->kind == procvardef &&
      value->nodetype == typeconvn) {
    auto* pointer_cast = static_cast<ttypeconvnode*>(value);
    if (def_is_untyped_pointer(pointer_cast->totypedef) && pointer_cast->left != nullptr &&
        pointer_cast->left->nodetype == typeconvn &&
        static_cast<ttypeconvnode*>(pointer_cast->left)->convtype == tc_proc_2_procvar) {
      tnode* routine_value = pointer_cast->left;
      pointer_cast->left = nullptr;
      delete pointer_cast;
      value = routine_value;
    }
  }

  retarget_routine_to_nested_procvar(value, parameter_type);

  if (argument->callparaflags.contains(cpf_varargs_para)) {
    set_variable_state(value, vs_read, must_be_valid);
    convert_varargs_elements(value, true);
    argument->resultdef = value->resultdef;
    parameter->assign_type(value->resultdef);
    return true;
  }
  if (parameter->var_options.contains(vo_is_hidden_para)) {
    set_variable_state(value, vs_read, must_be_valid);
    argument->resultdef = value->resultdef;
    return true;
  }

  fit_array_constructor(value, parameter_type);

  if (value->resultdef != nullptr && value->resultdef->kind == procvardef)
    check_local_proc_to_procvar(value->resultdef, parameter_type);

  const bool both_short_strings =
      def_is_shortstring(value->resultdef) && def_is_shortstring(parameter_type);
  if (!both_short_strings && !is_formal(parameter_type) && !parameter->is_univ) {
    if (parameter_manager->open_array_range_known_to_callee(parameter->var_kind, parameter_type,
                                                            convention)) {
      // The value keeps its own type, from which the range is taken.
      tdef* own_type = value->resultdef;
      insert_implicit_conversion(value, parameter_type);
      value->resultdef = own_type;
    } else {
      warn_conversion_size_mismatch(value->fileposinfo, value, parameter_type);
      insert_implicit_conversion(value, parameter_type);
    }
    if (error_already_shown) return false;
  }

  if (both_short_strings && parameter->var_kind == vs_value &&
      !parameter_manager->passes_parameter_by_reference(vs_value, parameter_type, convention) &&
      short_string_may_not_fit(value, static_cast<const tstringdef*>(parameter_type)))
    copy_into_parameter_temp(value, parameter_type);

  const bool by_reference = parameter->var_kind == vs_var || parameter->var_kind == vs_out ||
                            parameter->var_kind == vs_constref;
  if (both_short_strings && by_reference &&
      active_settings.local_switch_set.contains(cs_strict_var_strings) &&
      !def_is_open_shortstring(parameter_type) &&
      !types_are_equal(value->resultdef, parameter_type))
    emit_message_at(value->fileposinfo, msg_type_string_types_have_to_match_exactly);

  if (parameter->is_univ) {
    if (routine_variable_modes() && is_void_call(value)) {
      procvar_call_to_load(value);
      value = ttypeconvnode_impl->create(ctor_node_create_proc_as_procvar{}, value);
      run_type_check(value);
    }
    insert_explicit_conversion(value, parameter_type);
  }

  if (is_formal(parameter_type)) {
    if (routine_variable_modes() && is_void_call(value)) procvar_call_to_load(value);
    bool accepted = true;
    switch (parameter->var_kind) {
      case vs_const:
        accepted = check_formal_const_argument(value, true);
        break;
      case vs_var:
      case vs_out:
        accepted = check_formal_var_argument(value, true);
        break;
      case vs_constref:
        accepted = check_formal_constref_argument(value, true);
        break;
      default:
        break;
    }
    if (!accepted) emit_message_guarded_at(value->fileposinfo, msg_parser_illegal_parameter_list);
  } else if (parameter->var_kind == vs_var || parameter->var_kind == vs_out) {
    check_var_argument(value, true);
  }

  if (by_reference) mark_string_index_for_unique(value);
  record_argument_use(value, parameter, routine);
  argument->resultdef = parameter_type;
  return true;
}

}  // namespace

void tcallparanode::check_arguments() {
  for (tcallparanode* argument = this; argument != nullptr; argument = argument->next())
    if (!check_argument(argument)) return;
}
