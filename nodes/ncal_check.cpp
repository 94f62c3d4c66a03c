// The call's type check: which routine a call calls (through overload
// resolution, or the type of the routine variable it calls through), its
// result type, the completed argument list (default values, hidden
// arguments, C-style variable arguments), the argument checks, and the
// calls that become other nodes (built-in routines, dispatch-interface
// calls, routine loads in the routine-variable modes).  Also the abstract
// method warnings of constructor calls, the hidden high values of open
// arrays and the making of arguments simple enough to evaluate twice.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pgenutil.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symppu.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Arguments form a chain of these nodes that starts with the last argument written; next() steps
// towards the first.
tcallparanode* as_para(tnode* node) { return static_cast<tcallparanode*>(node); }

// The index counts hidden parameters as well as visible ones, so callers test is_hidden before
// they relate an index to an argument position.
tparavarsym* param_at(const tabstractprocdef* def, int32_t index) {
  return def->para_list->item_at(index);
}

int32_t param_total(const tabstractprocdef* def) { return def->para_list->count(); }

// Sqr of an integer under overflow checking: the product of the value
// (converted to the parameter's type, evaluated once) by itself, checked
// as any product is.
tnode* checked_square(tnode* value, tdef* type) {
  // The conversion comes first so that the temp, both factors and the result all have the
  // parameter's type; the size taken below relies on that.
  insert_implicit_conversion(value, type);
  const int32_t size = static_cast<int32_t>(type->byte_size());
  tblocknode* block = nullptr;
  tstatementnode* last = nullptr;
  // A nil result means the value can be written twice as it stands, and the bare product is
  // returned without a block. Otherwise the value is held in a temp, so a call inside it runs once
  // although the product names it twice.
  ttempcreatenode* cached = cache_in_temp_ref_if_complex(value, block, last, size, true);
  tnode* product = taddnode_impl->create(ctor_node_create{}, muln, value, value->copy_tree());
  if (cached == nullptr) return product;
  // The product needs a temp of its own because the cached value is released before the block
  // ends, and the block's last statement must still have something to read.
  ttempcreatenode* result =
      ttempcreatenode_impl->create(ctor_node_create{}, type, size, tt_persistent, true);
  append_statement(last, result);
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create_internal{},
                             ttemprefnode_impl->create(ctor_node_create{}, result), product));
  // The cached value may go only after the assignment above has computed the product from it.
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, cached));
  // This delete releases the temp to normal instead of ending it outright, as the reference
  // appended next still reads the result.
  append_statement(last,
                   ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, result));
  // The last statement gives the block its value.
  append_statement(last, ttemprefnode_impl->create(ctor_node_create{}, result));
  return block;
}

// A hidden parameter without the argument it belongs to.  The compiler
// never makes such a list; a routine loaded from a unit file can have one
// when the file is damaged (the fatal message names the file).
[[noreturn]] void report_misplaced_hidden_parameter(const tabstractprocdef* routine,
                                                    int32_t code) {
  report_bad_loaded_table(code, routine->owner);
}

bool is_variant_type(const tdef* def) { return def != nullptr && def->kind == variantdef; }

bool is_object_kind(const tdef* def, tobjecttyp kind) {
  return def != nullptr && def->kind == objectdef &&
         static_cast<const tobjectdef*>(def)->object_kind == kind;
}

// An old-style object type.
bool is_object_kind_only(const tdef* def) { return is_object_kind(def, odt_object); }

bool is_class_reference(const tdef* def) { return def != nullptr && def->kind == classrefdef; }

tdef* class_of_reference(tdef* def) {
  return static_cast<tclassrefdef*>(def)->pointed_def;
}

// The record or object type a method is called on: the type of the
// instance, or the class a class reference designates; nil otherwise.
tdef* instance_type_of(const tnode* methodpointer) {
  // A call without an instance gives nil, as does an instance whose type is neither a record nor
  // an object.
  if (methodpointer == nullptr) return nullptr;
  tdef* type = methodpointer->resultdef;
  if (is_class_reference(type)) type = class_of_reference(type);
  return type != nullptr && is_record_or_object_def(type) ? type : nullptr;
}

tnode* array_bounds_constant(int64_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), ptr_sint_def,
                                    false);
}

tnode* as_bounds_integer(tnode* value) {
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, value, ptr_sint_def);
}

// high - low in the array-bounds type.  The subtraction alone would fold to
// the smallest type that holds its value (a Byte for 128), which is not the
// type of the hidden parameter.
tnode* bounds_difference(tnode* high, tnode* low) {
  // Both operands are converted before the subtraction, so it is done in the signed bounds type.
  // The operands become children of the new node, so callers pass copies or freshly made nodes.
  // For a[2..5] the result is 3.
  tnode* difference = taddnode_impl->create(ctor_node_create_internal{}, subn,
                                            as_bounds_integer(high), as_bounds_integer(low));
  difference->flags.include(nf_internal);
  return as_bounds_integer(difference);
}

bool is_ordinal_or_real_constant(const tnode* node) {
  return node != nullptr && (node->nodetype == ordconstn || node->nodetype == realconstn);
}

// These are the conventions under which convert_array_of_const_to_varargs spreads a trailing array
// of const into separate arguments.
bool is_varargs_convention(tproccalloption convention) {
  switch (convention) {
    case pocall_cdecl:
    case pocall_cppdecl:
    case pocall_mwpascal:
    case pocall_sysv_abi_cdecl:
    case pocall_ms_abi_cdecl:
      return true;
    default:
      return false;
  }
}

// Whether the parameters after the first `para_count` ones all have default
// values.
bool defaults_cover_missing_arguments(tabstractprocdef* def, int32_t para_count) {
  // The first loop steps over as many visible parameters as there are arguments, the second looks
  // at the rest. With parameters a, a hidden one and b = 5, and one argument, the first loop stops
  // at index 1, the hidden one is skipped, b has a default and the answer is true.
  const int32_t total = param_total(def);
  int32_t index = 0;
  for (int32_t given = 0; given < para_count; ++index) {
    // There are more arguments than visible parameters, so defaults cannot make the list fit.
    if (index >= total) return false;
    if (!is_hidden(param_at(def, index))) ++given;
  }
  for (; index < total; ++index) {
    // A default must be a constant symbol, because add_default_arguments turns it into a constant
    // node and stops with an internal error on anything else.
    tparavarsym* p = param_at(def, index);
    if (!is_hidden(p) && (p->default_value == nullptr || p->default_value->kind != constsym))
      return false;
  }
  return true;
}

// An empty argument (nothing written between two commas) and a named one
// ("name := value") stand only for arguments of a dispatch-interface
// method; anywhere else they are reported where they are written (a name
// would otherwise be dropped and the value taken by its position).
// Inside a generic routine a generic placeholder may leave such a node,
// which its specialisations check.
bool check_empty_arguments(tnode* arguments, const tnode* methodpointer) {
  if (arguments == nullptr) return true;
  if (methodpointer != nullptr && is_object_kind(methodpointer->resultdef, odt_dispinterface))
    return true;
  if (current_routine() != nullptr && current_routine()->def_options.contains(df_generic))
    return true;
  // The chain runs from the last argument written to the first: the first
  // one written that is refused is reported.
  const tnode* refused = nullptr;
  for (tcallparanode* p = as_para(arguments); p != nullptr; p = p->next()) {
    const tnode* value = p->left;
    if (value != nullptr && value->nodetype == nothingn && def_is_void(value->resultdef))
      refused = value;
    else if (p->third != nullptr)
      refused = p->third;
  }
  if (refused == nullptr) return true;
  emit_message_guarded_at(refused->fileposinfo, msg_parser_illegal_expression);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The whole check

tnode* tcallnode::check_types() {
  // Returns nil when the node stays a call and also after an error; a non-nil result is the node
  // that takes the call's place. Paths that give arguments away or drop the call first clear the
  // back links, so that no argument goes on pointing at this node.
  tnode* replacement = nullptr;
  tabstractprocdef* routine = nullptr;

  // 1. The arguments as written and the method pointer.
  para_count = static_cast<int16_t>(parameter_count());
  set_para_back_links(this);
  if (left != nullptr) {
    // The arguments get their types before anything else, since overload resolution, the Variant
    // test and the check for empty arguments all read them.
    as_para(left)->check_list_types();
    if (error_already_shown) return nullptr;
  }
  if (methodpointer != nullptr) run_type_check(methodpointer);
  if (!check_empty_arguments(left, methodpointer)) return nullptr;

  if (right != nullptr) {
    // 2. A call through a routine variable.
    set_variable_state(right, vs_read, tvarstateflags{vsf_must_be_valid});
    run_type_check(right);
    if (error_already_shown) return nullptr;
    // An invokable interface is called through its one method: the interface value moves from
    // right to methodpointer and right becomes nil. From here on the call is treated as a method
    // call, not as one through a routine variable.
    if (def_is_invokable_interface(right->resultdef)) {
      called_procdef = invoke_method_of_invokable(right->resultdef);
      if (methodpointer != nullptr) report_internal_error(ie_call_invokable_methodpointer_set);
      methodpointer = right;
      methodpointer->flags.include(nf_load_procvar);
      right = nullptr;
    } else {
      // The type of a routine variable is itself the definition with the parameter list, so there
      // is nothing to choose and only the argument count needs checking.
      called_procdef = static_cast<tabstractprocdef*>(right->resultdef);
    }
    if (!check_procvar_argument_count()) return nullptr;
  } else if (called_procdef == nullptr) {
    // 3. A call of a routine symbol: overload resolution.
    if (left != nullptr && is_variant_type(as_para(left)->left->resultdef) &&
        procsym_table != nullptr && procsym_table->name == "SYSTEM" && called_procsym != nullptr &&
        (called_procsym->name() == "SQR" || called_procsym->name() == "ABS")) {
      // Abs or Sqr of a Variant goes directly to the real built-in, without overload resolution.
      // The argument is copied because this call still owns the original.
      const int32_t number = called_procsym->name() == "SQR" ? in_sqr_real : in_abs_real;
      replacement = tinlinenode_impl->create(ctor_node_create_internal{}, number, false,
                                             as_para(left)->left->copy_tree());
      set_para_back_links(nullptr);
      return replacement;
    }
    // False means either that the replacement is set or that an error was reported and it is still
    // nil; returning it serves both cases.
    if (!resolve_overload(replacement)) return replacement;
  } else if (called_procdef->proc_options.contains(po_anonymous)) {
    // An anonymous routine called where it is written: its one heading
    // takes the arguments as a routine variable's type does.
    if (!check_procvar_argument_count("<Anonymous Routine>")) return nullptr;
  } else if (para_count < called_procdef->max_param_count && !defaults_cover_missing_arguments(called_procdef, para_count)) {
    // Another routine given with the call and too few arguments for it.
    const tsym* sym = called_procdef->kind == procdef
                          ? static_cast<tprocdef*>(called_procdef)->proc_sym
                          : nullptr;
    emit_message_guarded_at_1arg(fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                 sym != nullptr ? sym->real_name : std::string("<Anonymous Routine>"));
    return nullptr;
  }
  // This is read only now because steps 2 and 3 may have set called_procdef.
  routine = called_procdef;

  // 4. Bookkeeping of a chosen routine.
  if (routine->kind == procdef) {
    // A routine variable's type has no symbol of its own, so hints and use are recorded only for a
    // declared routine.
    auto* def = static_cast<tprocdef*>(routine);
    if (def->proc_sym != nullptr) {
      // The hint directives of a routine heading belong to that overload:
      // they are kept on the definition, named by its symbol.
      report_symbol_hints(def->proc_sym, def->sym_options, def->deprecation_message.get(),
                          fileposinfo);
      record_symbol_use(def->proc_sym, def);
    }
  }

  // 5. Default values of parameters not given.
  if (para_count < routine->max_param_count) add_default_arguments();
  // Recursion is noted only when the chosen overload is the routine being compiled; a call of
  // another overload of the same name does not count.
  if (current_routine() != nullptr && routine == current_routine())
    current_procinfo->flags.include(pi_is_recursive);

  // 6. Built-in routines.
  if (routine->kind == procdef) {
    auto* def = static_cast<tprocdef*>(routine);
    bool constant = false;
    // In a type or constant declaration such a routine is always evaluated as a constant. In
    // ordinary code that happens when the arguments are ordinal or real constants: with two
    // arguments one constant is not enough, and with none the call stays an ordinary one.
    if (def->proc_options.contains(po_internconst)) {
      constant = current_block_type == bt_type || current_block_type == bt_const ||
                 current_block_type == bt_const_type || current_block_type == bt_var_type;
      if (!constant && left != nullptr) {
        tcallparanode* second = as_para(left)->next();
        constant = is_ordinal_or_real_constant(as_para(left)->left) &&
                   (second == nullptr || is_ordinal_or_real_constant(second->left));
      }
    }
    if (!constant && def->proc_options.contains(po_internconst) &&
        def->ext_number == in_const_sqr && localswitches.contains(cs_check_overflow) &&
        left != nullptr && as_para(left)->right == nullptr && param_total(def) == 1) {
      // The argument is taken out of its list node before the list is deleted, otherwise it would
      // be deleted with it. The parameter type of the chosen overload sets the width in which the
      // product is checked.
      set_para_back_links(nullptr);
      tnode* value = as_para(left)->left;
      as_para(left)->left = nullptr;
      delete left;
      left = nullptr;
      return checked_square(value, param_at(def, 0)->var_type);
    }
    if (def->calling_convention == pocall_internproc || constant) {
      const int32_t number = def->ext_number;
      // A real constant given to Abs, Sqr or Sqrt keeps its own real type,
      // as a variable does: the built-in works in it.
      const bool own_real_constant =
          (number == in_abs_real || number == in_sqr_real || number == in_sqrt_real) &&
          left != nullptr && as_para(left)->right == nullptr &&
          as_para(left)->left->nodetype == realconstn;
      // For the typed-file built-ins and for a real constant that keeps its own type, hidden
      // arguments and argument checks are left out; checking against the parameter would bring its
      // type into play.
      if (number != in_reset_typedfile && number != in_rewrite_typedfile &&
          number != in_reset_typedfile_name && number != in_rewrite_typedfile_name &&
          !own_real_constant) {
        insert_hidden_parameters();
        if (left != nullptr) as_para(left)->check_arguments();
      }
      // The built-in takes over the arguments in one of three forms: nil for none, the bare
      // expression for one, the whole chain for several. A single argument is detached from its
      // list node first, so that deleting the list node leaves it alive.
      tnode* arguments = nullptr;
      set_para_back_links(nullptr);
      if (left != nullptr && as_para(left)->right == nullptr) {
        arguments = as_para(left)->left;
        as_para(left)->left = nullptr;
        delete left;
      } else {
        arguments = left;
      }
      // The arguments now belong to the inline node; leaving the pointer here would give them two
      // owners.
      left = nullptr;
      return create_inline_node(number, constant, arguments);
    }
  }

  // 7. Result type and method checks.
  if (!check_result_and_method(replacement)) return replacement;

  // 8. An array of const passed as C-style variable arguments.
  convert_array_of_const_to_varargs();

  // 9. Hidden arguments; 10. the arguments against their parameters.
  insert_hidden_parameters();
  // This has to follow the hidden arguments, because that step also attaches to each argument the
  // parameter it is checked against.
  if (left != nullptr) as_para(left)->check_arguments();

  // 11. Calls of dispatch-interface methods.
  if (methodpointer != nullptr && is_object_kind(methodpointer->resultdef, odt_dispinterface)) {
    // The lowered call takes over the object and the arguments, already checked above, so the self
    // value of the next step is not set up for it.
    replacement = replace_dispatch_call();
    set_para_back_links(nullptr);
    return replacement;
  }

  // 12. The self value of the call.
  set_up_call_self_node();
  // Either node may be nil; the self node exists just for the calls that needs_call_self_node
  // selects.
  if (call_self_node != nullptr) run_type_check(call_self_node);
  if (call_vmt_node != nullptr) run_type_check(call_vmt_node);

  // 13. Currency results and calls of enclosing nested routines.
  if (def_is_currency(resultdef)) flags.include(nf_is_currency);
  if (current_routine() != nullptr && routine->kind == procdef) {
    const uint8_t called_level = routine->param_level();
    const uint8_t own_level = current_routine()->param_level();
    // Levels above 2 are nested routines. A caller at level 4 calling a routine at level 3, or one
    // at level 3 calling its sibling or itself, is recorded. A caller at level 3 calling its own
    // nested routine at level 4 is not, as the called level is higher.
    if (called_level > 2 && own_level > 2 && called_level <= own_level)
      current_procinfo->record_symbol_capture(static_cast<tprocdef*>(routine)->proc_sym,
                                              routine, fileposinfo);
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Step 2: the argument count of a routine-variable call

bool tcallnode::check_procvar_argument_count(const char* shown_name) {
  // There is no overload to choose, so only the counts are compared here; types are checked later
  // with the other arguments. On a mismatch it reports the error under shown_name and returns
  // false.
  tabstractprocdef* def = called_procdef;
  const bool varargs = def->proc_options.contains(po_varargs);
  const int32_t total = param_total(def);
  // The formal parameter the next argument (from the last) consumes.
  int32_t index = total - 1;
  if (!varargs && para_count < def->max_param_count) {
    // The trailing parameters not given must have default values.
    int32_t missing = def->max_param_count - para_count;
    // Skips the trailing parameters that were not given, leaving index at the last one that has an
    // argument. For a; b = 2; c = 3 and one argument, two are missing, so c and b are passed over
    // and index ends at a.
    while (missing > 0) {
      // Running out of parameters here means that max_param_count promises more visible parameters
      // than the list holds.
      if (index < 0) report_internal_error(ie_call_procvar_defaults_missing);
      tparavarsym* p = param_at(def, index--);
      if (is_hidden(p)) continue;
      if (p->default_value == nullptr) {
        emit_message_guarded_at_1arg(fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                     shown_name);
        return false;
      }
      --missing;
    }
  }
  // Match the arguments from the last one backwards.
  int32_t surplus = varargs ? std::max<int32_t>(0, para_count - def->max_param_count) : 0;
  int32_t matched = 0;
  tcallparanode* argument = as_para(left);
  for (; argument != nullptr; argument = argument->next()) {
    // The chain starts with the last argument, so the C-style extra ones come first and use up no
    // parameter. With one fixed parameter and three arguments the surplus is 2: two nodes are
    // skipped and the third meets the parameter.
    if (surplus > 0) {
      --surplus;
      ++matched;
      continue;
    }
    while (index >= 0 && is_hidden(param_at(def, index))) --index;
    // Arguments remain but no parameter does; the loop ends with argument still set, which is the
    // sign of too many arguments.
    if (index < 0) break;
    --index;
    ++matched;
  }
  if (argument != nullptr) {
    // Reported at the first argument written beyond those the type takes:
    // the one after the `matched` first ones in source order.
    tcallparanode* first_surplus = as_para(left);
    // With four arguments for two parameters, matched is 2 and the walk takes 4 - 1 - 2 = 1 step
    // from the fourth argument, so the message points at the third.
    for (int32_t i = para_count - 1 - matched; i > 0; --i) first_surplus = first_surplus->next();
    emit_message_guarded_at_1arg(first_surplus->fileposinfo,
                                 msg_parser_wrong_number_of_parameters_specified_for,
                                 shown_name);
    return false;
  }
  // The skipping of missing parameters above does not run for a variable-argument type, so too few
  // fixed arguments for such a type are caught here.
  for (; index >= 0; --index) {
    tparavarsym* p = param_at(def, index);
    if (!is_hidden(p) && p->default_value == nullptr) {
      emit_message_guarded_at_1arg(fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                   shown_name);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Step 3: overload resolution

bool tcallnode::resolve_overload(tnode*& replacement) {
  // On true, called_procdef holds the chosen routine. On false, either replacement holds the node
  // to use instead of the call, or an error was reported.
  const tmodeswitches& modes = active_settings.mode_switch_set;
  tcallcandidatesflags cc_flags;
  if (flags.contains(nf_isproperty) || callflags.contains(cnf_ignore_visibility) ||
      (callflags.contains(cnf_anon_inherited) && modes.contains(m_delphi)))
    cc_flags.include(cc_ignorevisibility);
  // A property access must match its access routine without the help of default values; for other
  // calls they may fill the tail of the list.
  if (!flags.contains(nf_isproperty)) cc_flags.include(cc_allowdefaultparas);
  if (callflags.contains(cnf_objc_id_call)) cc_flags.include(cc_objcidcall);
  if (callflags.contains(cnf_unit_specified)) cc_flags.include(cc_explicitunit);
  // An inherited call names a method of an ancestor, so helpers are left out of the search for it.
  if (!callflags.contains(cnf_inherited) && !callflags.contains(cnf_anon_inherited))
    cc_flags.include(cc_searchhelpers);
  if (callflags.contains(cnf_anon_inherited)) cc_flags.include(cc_anoninherited);

  tcallcandidates cc;
  // The candidates own what they are given: they take a copy of the
  // call's generic parameters.
  call_candidates_create(cc, called_procsym, procsym_table, as_para(left), cc_flags,
                         spec_context != nullptr ? spec_context->copy() : nullptr,
                         instance_type_of(methodpointer));

  if (cc.candidate_count == 0) {
    if (modes.contains(m_delphi) && callflags.contains(cnf_anon_inherited) &&
        called_procsym->owner != nullptr &&
        called_procsym->owner->symtable_type == ObjectSymtable &&
        called_procsym->overloads.count() >= 2 &&
        called_procsym->overloads.first_item()->proc_options.contains(po_overload)) {
      // In Delphi mode a bare inherited whose ancestor has overloads, none of which fits, is
      // dropped without a message: the call becomes an empty node.
      set_para_back_links(nullptr);
      replacement = tnothingnode_impl->create(ctor_node_create{});
      return false;
    }
    // A routine value needs a routine: the placeholder of a generic that
    // is only generic has none.
    if (left == nullptr && !callflags.contains(cnf_inherited) &&
        !callflags.contains(cnf_no_convert_procvar) && called_procsym->overloads.count() > 0 &&
        (modes.contains(m_tp_procvar) || modes.contains(m_mac_procvar)) &&
        (methodpointer == nullptr || methodpointer->nodetype != typen)) {
      // With no arguments written and none of the overloads callable that way, the name stands for
      // the routine itself in these modes. In p := DoIt, where DoIt needs an argument, the right
      // side becomes a load of DoIt and not a wrong call. The instance is copied because this call
      // still owns it.
      auto* load = tloadnode_impl->create(ctor_node_create{}, called_procsym, procsym_table);
      if (methodpointer != nullptr) load->set_base_expression(methodpointer->copy_tree());
      tnode* as_node = load;
      run_type_check(as_node);
      replacement = as_node;
      return false;
    }
    emit_message_guarded_at_1arg(fileposinfo, msg_parser_wrong_number_of_parameters_specified_for,
                                 called_procsym->real_name);
    called_procsym->list_declarations_except(nullptr);
    return false;
  }

  // Rating has to come before the choice, which compares the candidates by it.
  call_candidates_rate(cc);
  tprocdef* best = nullptr;
  const bool single_variant =
      para_count == 1 && is_variant_type(as_para(left)->left->resultdef);
  // The count tells how many candidates are equally good: 0 is an error of argument types, 1 a
  // clear choice, more than 1 an ambiguity. A lone Variant argument is passed on as a special case
  // of the choice.
  const int32_t count = call_candidates_choose_best(cc, best, single_variant);
  if (count == 0) {
    call_candidates_report_wrong_argument(cc);
    call_candidates_list_hints(cc, true);
    // The report's messages are not the guarded forms: mark the call as
    // erroneous, so that it gets the error type and enclosing nodes stay
    // silent.
    error_already_shown = true;
    return false;
  }
  if (count > 1) {
    // Inside a generic routine an argument whose type is still a placeholder can fit several
    // overloads equally; the ambiguity is then not reported, as the real type is not known yet.
    bool silent = false;
    if (current_routine() != nullptr && current_routine()->def_options.contains(df_generic))
      for (tcallparanode* p = as_para(left); p != nullptr; p = p->next())
        if (is_generic_placeholder_type(p->left->resultdef)) silent = true;
    if (!silent) {
      emit_message_guarded_at(fileposinfo, msg_type_cant_determine_which_overloaded_function_to);
      call_candidates_list_hints(cc, false);
    }
  }
  // After an ambiguity the best candidate found is used all the same, so that the later steps have
  // a definition to work with.
  called_procdef = best;
  // A routine specialised for this call is kept: it joins its symbol's
  // table, and both are registered with the module.
  if (best->kind == procdef) {
    auto* routine = static_cast<tprocdef*>(best);
    if (routine->owner == nullptr && routine->proc_sym != nullptr &&
        routine->proc_sym->owner != nullptr) {
      // A missing owner marks a routine that is in no table yet; once added it has one, so a later
      // call that picks the same routine does not add it again.
      routine->proc_sym->owner->add_def(routine);
      routine->proc_sym->register_with_module();
    }
    routine->register_with_module();
  }
  if (procsym_table == nullptr) procsym_table = best->owner;
  // A specialised routine gets its body generated with the module.
  if (best->kind == procdef && best->has_bound_generic_parameter())
    note_specialized_routine_use(static_cast<tprocdef*>(best), &cc.inferred_symbols);
  return true;
}

// Looks through array types of any depth, so an array of arrays of a placeholder counts as a
// placeholder too. A nil type does not.
bool tcallnode::is_generic_placeholder_type(const tdef* def) {
  while (def != nullptr && def->kind == arraydef)
    def = static_cast<const tarraydef*>(def)->element_def;
  return def != nullptr && def->kind == undefineddef;
}

// ---------------------------------------------------------------------------
// Step 5: default values

void tcallnode::add_default_arguments() {
  // The caller has made sure that the visible parameters not given have defaults, so a gap found
  // here is an internal error and not a message to the user.
  tabstractprocdef* def = called_procdef;
  const int32_t total = param_total(def);
  // The parameter after the last argument given.
  int32_t index = 0;
  for (int32_t given = 0; given < para_count; ++index) {
    if (index >= total) report_internal_error(ie_call_default_position_missing);
    if (!is_hidden(param_at(def, index))) ++given;
  }
  for (; index < total; ++index) {
    tparavarsym* p = param_at(def, index);
    if (is_hidden(p)) continue;
    if (p->default_value == nullptr || p->default_value->kind != constsym)
      report_internal_error(ie_call_default_value_missing);
    tnode* value = create_constant_from_symbol(static_cast<tconstsym*>(p->default_value));
    run_type_check(value);
    // The parameters are walked forwards and each value goes to the head, which keeps the chain in
    // its last-to-first order. For a; b = 2; c = 3 called with 1, the chain grows from 1 to 2, 1
    // and then 3, 2, 1.
    auto* argument = tcallparanode_impl->create(ctor_node_create{}, value, left);
    left = argument;
    // The back links were set before this argument existed, so it gets its own here.
    as_para(left)->set_call_node(this);
  }
}

// ---------------------------------------------------------------------------
// Step 7: result type and method checks

bool tcallnode::check_result_and_method(tnode*& replacement) {
  // Sets resultdef and then checks the way the method is reached. False means that the call is
  // dropped and replacement stands in for it; the other errors are reported and the check goes on.
  tabstractprocdef* routine = called_procdef;
  auto* def = routine->kind == procdef ? static_cast<tprocdef*>(routine) : nullptr;
  // Such a method returns the type it was called on rather than the one it declares. The type is
  // stored with cnf_typedefset, which the test below puts before all other rules.
  if (routine->proc_options.contains(po_objc_related_result_type) && methodpointer != nullptr) {
    callflags.include(cnf_typedefset);
    result_typedef = is_class_reference(methodpointer->resultdef)
                         ? class_of_reference(methodpointer->resultdef)
                         : methodpointer->resultdef;
  }
  // The first rule that fits decides. A constructor called through a class reference yields that
  // class, so TChild.Create is a TChild even when Create is declared in an ancestor. A constructor
  // called on the self of a class yields nothing, since the instance already exists. Otherwise the
  // declared result type holds.
  if (callflags.contains(cnf_typedefset))
    resultdef = result_typedef;
  else if (routine->proc_type == potype_constructor && methodpointer != nullptr &&
           is_class_reference(methodpointer->resultdef))
    resultdef = class_of_reference(methodpointer->resultdef);
  else if (routine->proc_type == potype_constructor && methodpointer != nullptr &&
           methodpointer->nodetype == loadn &&
           static_cast<tloadnode*>(methodpointer)->loadnodeflags.contains(loadnf_is_self) &&
           is_object_kind(methodpointer->resultdef, odt_class))
    resultdef = void_def;
  else
    resultdef = routine->return_def;

  if (methodpointer != nullptr) {
    // An inherited call is bound to the ancestor's own method, so an abstract one has no body to
    // run. A bare inherited in Delphi mode is dropped with a message; any other such call is an
    // error.
    if (callflags.contains(cnf_inherited) && routine->proc_options.contains(po_abstractmethod)) {
      if (callflags.contains(cnf_anon_inherited) &&
          active_settings.mode_switch_set.contains(m_delphi)) {
        emit_message_guarded_at(fileposinfo, msg_cg_inherited_call_to_abstract_method_ignored);
        set_para_back_links(nullptr);
        replacement = tnothingnode_impl->create(ctor_node_create{});
        return false;
      }
      emit_message_guarded_at(fileposinfo, msg_cg_abstract_methods_cannot_be_called_directly);
    }
    if (methodpointer->nodetype == typen && methodpointer->resultdef != nullptr &&
        methodpointer->resultdef->kind == objectdef) {
      // A type name stands before the method. Interfaces, protocols and categories are refused
      // there; a COM or CORBA interface is accepted when the method comes from a helper.
      auto* object = static_cast<tobjectdef*>(methodpointer->resultdef);
      const bool in_helper = def != nullptr && def->owning_struct != nullptr &&
                             def->owning_struct->kind == objectdef &&
                             static_cast<tobjectdef*>(def->owning_struct)->object_kind ==
                                 odt_helper;
      if (((object->object_kind == odt_interfacecom ||
            object->object_kind == odt_interfacecorba) &&
           !in_helper) ||
          object->object_kind == odt_objcprotocol || object->object_kind == odt_objccategory)
        emit_message_guarded_at_1arg(fileposinfo, msg_type_class_type_expected_but_got,
                                     object->display_name());
    }
    if (callflags.contains(cnf_inherited) && is_object_kind_only(methodpointer->resultdef) &&
        (routine->proc_type == potype_constructor || routine->proc_type == potype_destructor) &&
        current_routine() != nullptr && current_routine()->proc_type != potype_constructor &&
        current_routine()->proc_type != potype_destructor)
      emit_message_guarded_at(fileposinfo, msg_cg_possible_illegal_call_of_constructor_or);
    if (methodpointer->nodetype != typen) {
      // Peels off field selections and indexing to find what the expression starts from. For a
      // field of an element reached through a class reference, it is the class reference that
      // decides, not the field.
      tnode* base = methodpointer;
      while (base->nodetype == subscriptn || base->nodetype == vecn)
        base = static_cast<tunarynode*>(base)->left;
      const bool class_level_base =
          base->nodetype == loadvmtaddrn ||
          (base->nodetype == loadn && is_class_reference(base->resultdef));
      // A class reference has no instance, so it can reach constructors, class methods and static
      // methods, but not an ordinary method.
      if (class_level_base && routine->proc_type != potype_constructor &&
          !routine->proc_options.contains(po_classmethod) &&
          !routine->proc_options.contains(po_staticmethod))
        emit_message_guarded_at(fileposinfo,
                                msg_parser_only_class_methods_class_properties_and_error_3054);
      // A with statement whose expression went into a temp reaches its
      // members through a reference of that temp, which keeps the
      // expression.
      if (routine->proc_type == potype_constructor) {
        const tnode* reached = methodpointer;
        if (reached->nodetype == derefn) reached = static_cast<const tunarynode*>(reached)->left;
        if (reached->nodetype == temprefn) {
          const ttempinfo* info = static_cast<const ttemprefnode*>(reached)->tempinfo;
          if (info != nullptr && info->kept_node != nullptr)
            emit_message_guarded_at(fileposinfo,
                                    msg_cg_constructors_or_destructors_cannot_be_called);
        }
      }
      // A method of a record, or of an old-style object without virtual methods, may be what fills
      // the instance in, and a constructor does so by its nature. For these the instance counts as
      // read and written with no demand that it already has a value; any other instance must be
      // valid before the call.
      const bool record_like =
          methodpointer->resultdef != nullptr &&
          (methodpointer->resultdef->kind == recorddef ||
           (is_object_kind_only(methodpointer->resultdef) &&
            !static_cast<tobjectdef*>(methodpointer->resultdef)
                 ->object_options.contains(oo_has_virtual)));
      if (routine->proc_type == potype_constructor || record_like)
        set_variable_state(methodpointer, vs_readwritten, tvarstateflags{});
      else
        set_variable_state(methodpointer, vs_read, tvarstateflags{vsf_must_be_valid});
    }
    // Inherited and member calls of a constructor run on an instance that already exists, so the
    // abstract method warnings belong to the other constructor calls alone.
    if (routine->proc_type == potype_constructor && !callflags.contains(cnf_inherited) &&
        !callflags.contains(cnf_member_call))
      check_abstract_methods_on_create();
  } else if (right == nullptr && def != nullptr && def->owner != nullptr &&
             (def->owner->symtable_type == ObjectSymtable ||
              def->owner->symtable_type == recordsymtable) &&
             !routine->is_class_level()) {
    // With neither an instance nor a routine variable, only a class-level method can be called; an
    // ordinary method must have been given its instance before this point.
    report_internal_error(ie_call_method_not_class_level);
  }
  // Copies these properties of the routine to the call, so that they can be read from the call's
  // own flags.
  if (routine->proc_options.contains(po_varargs)) callflags.include(cnf_uses_varargs);
  if (routine->proc_options.contains(po_noreturn)) callflags.include(cnf_call_never_returns);
  return true;
}

// ---------------------------------------------------------------------------
// Step 8: an array of const as C-style variable arguments

void tcallnode::convert_array_of_const_to_varargs() {
  // Applies when the last parameter is an array of const and the calling convention is one of the
  // C-like ones. The array is then taken apart, because such a callee expects the elements as
  // separate arguments.
  tabstractprocdef* routine = called_procdef;
  if (left == nullptr || param_total(routine) == 0) return;
  tparavarsym* last = param_at(routine, param_total(routine) - 1);
  if (!def_is_array_of_const(last->var_type) ||
      !is_varargs_convention(routine->calling_convention))
    return;
  tcallparanode* head = as_para(left);
  // The head of the chain is the last argument written, the one for the array parameter. Its
  // elements can be spread only when they are written out in brackets; an array held in a variable
  // is reported as an error.
  if (head->left->nodetype != arrayconstructorn) {
    emit_message_guarded_at_1arg(head->left->fileposinfo, msg_type_wrong_type_in_array_constructor,
                                 head->left->resultdef != nullptr
                                     ? head->left->resultdef->display_name()
                                     : std::string());
    return;
  }
  callflags.include(cnf_uses_varargs);
  auto* constructor = static_cast<tarrayconstructornode*>(head->left);
  // The elements in source order; each becomes an argument at the head.
  for (tnode* element = constructor; element != nullptr;
       element = static_cast<tbinarynode*>(element)->right) {
    auto* item = static_cast<tbinarynode*>(element);
    // An empty constructor has a node without a value and adds no argument.
    if (item->left == nullptr) continue;
    tnode* value = item->left;
    item->left = nullptr;
    // Each element goes to the head, so the last one ends up first, as the chain requires. A
    // format text followed by [1, 2] turns into the chain 2, 1, placeholder, format text. The flag
    // tells insert_hidden_parameters that the argument belongs to no declared parameter.
    auto* argument = tcallparanode_impl->create(ctor_node_create{}, value, left);
    argument->resultdef = value->resultdef;
    argument->callparaflags.include(cpf_varargs_para);
    argument->set_call_node(this);
    left = argument;
  }
  // The elements were detached one by one above, so deleting the constructor frees only its own
  // nodes.
  delete constructor;
  // The empty node keeps the place of the array parameter; without it the later matching of
  // arguments and parameters would be off by one.
  head->left = tnothingnode_impl->create(ctor_node_create{});
  run_type_check(head->left);
}

// ---------------------------------------------------------------------------
// Step 9: hidden arguments

void tcallnode::insert_hidden_parameters() {
  // Walks the parameters and the chain together from last to first and puts a node in for each
  // hidden parameter. With parameters a, high of a and b, the chain b, a becomes b, high, a. On
  // the way each visible argument is tied to its parameter through parasym.
  tabstractprocdef* routine = called_procdef;
  // Arguments beyond the parameters are C-style variable arguments.
  int32_t visible = 0;
  for (int32_t i = 0; i < param_total(routine); ++i)
    if (!is_hidden(param_at(routine, i))) ++visible;
  // The chain is counted anew, since default values and spread array elements have lengthened it
  // while para_count was left alone. Four arguments against one visible parameter leave three
  // extra.
  int32_t extra = parameter_count() - visible;
  int32_t varargs_count = 0;
  tcallparanode* previous = nullptr;
  tcallparanode* current = as_para(left);
  while (current != nullptr &&
         (current->callparaflags.contains(cpf_varargs_para) || extra > 0)) {
    // Extra arguments sit at the head of the chain. Those not flagged yet are flagged here; those
    // from a spread array of const already are. After the loop, current is the first node that
    // belongs to a declared parameter.
    if (!current->callparaflags.contains(cpf_varargs_para)) {
      current->callparaflags.include(cpf_varargs_para);
      --extra;
    } else if (extra > 0 && current->parasym == nullptr) {
      --extra;
    }
    ++varargs_count;
    previous = current;
    current = current->next();
  }
  // The formal parameters from the last one, with the chain.
  for (int32_t i = param_total(routine) - 1; i >= 0; --i) {
    tparavarsym* p = param_at(routine, i);
    // Thanks to this test the step can run again on the same call without inserting a second
    // hidden argument.
    if (current != nullptr && current->parasym == p) {
      // Already attached on an earlier run.
      previous = current;
      current = current->next();
      continue;
    }
    if (is_hidden(p)) {
      tnode* value = nullptr;
      if (p->var_options.contains(vo_is_high_para)) {
        // A high parameter follows its array in the declaration. Walking backwards, current is
        // therefore the array argument, and with none left the list is malformed.
        if (current == nullptr)
          report_misplaced_hidden_parameter(routine, ie_call_high_without_argument);
        // The array argument is passed by reference, as working out its high value may replace it:
        // Slice(a, n) becomes a, for instance. The type comes from the attached parameter or,
        // before one is attached, from the parameter declared just before this one.
        value = build_high_value(current->left, current->parasym != nullptr
                                                    ? current->parasym->var_type
                                                    : param_at(routine, i - 1)->var_type);
        tparavarsym* array_param = i > 0 ? param_at(routine, i - 1) : nullptr;
        if (array_param != nullptr && array_param->var_kind == vs_out &&
            def_is_open_array(array_param->var_type) &&
            static_cast<tarraydef*>(array_param->var_type)->element_def->needs_init_final()) {
          // An out array whose elements need initialisation or finalisation also keeps the high
          // value on its own node. It is a copy because the value itself goes into the hidden
          // argument, and a call inside it goes to a temp so that it runs once.
          tnode* copy = value->copy_tree();
          maybe_load_in_temp(copy);
          run_type_check(copy);
          current->third = copy;
        }
      } else if (p->var_options.contains(vo_is_typinfo_para)) {
        if (current == nullptr)
          report_misplaced_hidden_parameter(routine, ie_call_typinfo_without_argument);
        // Passes the address of the type information for the type the argument really has, not for
        // the type its parameter declares.
        value = taddrnode_impl->create(
            ctor_node_create{},
            trttinode_impl->create(ctor_node_create{}, current->left->resultdef, fullrtti,
                                   rdt_normal));
      } else if (p->var_options.contains(vo_is_parentfp)) {
        value = build_parentfp_argument(p);
      } else {
        // Other hidden parameters get an empty node that holds their place in the chain, so the
        // chain still has one node per parameter.
        value = tnothingnode_impl->create(ctor_node_create{});
      }
      run_type_check(value);
      // The new node is linked in front of current and behind previous. With no previous node it
      // is the new head, so left has to change.
      auto* argument = tcallparanode_impl->create(ctor_node_create{}, value, current);
      argument->parasym = p;
      argument->set_call_node(this);
      if (previous == nullptr)
        left = argument;
      else
        previous->right = argument;
      previous = argument;
      continue;
    }
    // Default values were added before this step, so a visible parameter without an argument is an
    // internal error.
    if (current == nullptr) report_internal_error(ie_call_chain_ends_before_params);
    current->parasym = p;
    previous = current;
    current = current->next();
  }
  if (varargs_count > 0) {
    if (current_procinfo != nullptr) current_procinfo->flags.include(pi_calls_c_varargs);
    // The list owns the made-up parameter symbols and the arguments hold plain pointers to them,
    // so it has to live as long as the arguments. When the step runs again the old symbols are
    // freed here and the loop below points the arguments at the new ones.
    varargs_paras = std::make_unique<tvarargsparalist>();
    int32_t number = varargs_count;
    for (tcallparanode* p = as_para(left); p != nullptr && number > 0; p = p->next()) {
      if (!p->callparaflags.contains(cpf_varargs_para)) continue;
      // The chain starts with the last argument, so the numbers count down: of three extra
      // arguments the head gets va3 and the first one written gets va1.
      auto symbol = std::make_unique<tparavarsym>("va" + std::to_string(number),
                                                  static_cast<uint16_t>(number), vs_value,
                                                  p->left->resultdef, tvaroptions{});
      p->parasym = symbol.get();
      varargs_paras->push_back(std::move(symbol));
      --number;
    }
    // The symbols were added from the highest number to the lowest; the list is put back into
    // source order.
    std::sort(varargs_paras->begin(), varargs_paras->end(),
              [](const auto& a, const auto& b) { return a->param_number < b->param_number; });
  }
}

tnode* tcallnode::build_parentfp_argument(tparavarsym* parameter) {
  // A value that holds a nested routine carries the frame pointer itself. The value is needed
  // twice, for the code address and for the frame, so unless it is a plain code address a complex
  // one goes into a temp and is evaluated once.
  if (right != nullptr) {
    if (!static_cast<tabstractprocdef*>(right->resultdef)->is_plain_code_address_for_target())
      maybe_load_in_temp(right);
    if (right->resultdef->kind == procvardef &&
        static_cast<tabstractprocdef*>(right->resultdef)->proc_options.contains(po_is_block))
      return right->copy_tree();
    return parentfp_value_of_procvar();
  }
  auto* routine = static_cast<tprocdef*>(called_procdef);
  // Levels up to 2 are not nested and have no enclosing frame. An exception filter is the
  // exception: it is given the frame of the current routine.
  if (routine->param_level() <= 2) {
    if (routine->proc_type != potype_exceptfilter)
      report_internal_error(ie_call_parentfp_not_nested);
    return tloadparentfpnode_impl->create(ctor_node_create{}, current_routine(),
                                          lpf_forpara);
  }
  // A callee that never uses the frame gets a nil pointer, which spares the caller from finding
  // the frame.
  if (parameter_manager->parameter_unused_by_callee(parameter))
    return tpointerconstnode_impl->create(ctor_node_create{}, 0, parameter->var_type);
  // The frame wanted is that of the routine in which the callee is declared. A caller that is
  // nested itself has to reach it through its own parent frames, which is why the use is marked.
  tprocdef* enclosing = static_cast<tprocdef*>(routine->owner->def_owner);
  if (current_routine() != nullptr && current_routine()->param_level() > 2)
    current_procinfo->mark_parent_frame_use(enclosing->param_level());
  return tloadparentfpnode_impl->create(ctor_node_create{}, enclosing, lpf_forpara);
}

// ---------------------------------------------------------------------------
// The hidden high value of an open array or open string

tnode* tcallnode::build_high_value(tnode*& argument, tdef* param_type) {
  // The value is the last index counted from zero, whatever the bounds of the argument are. The
  // argument may be replaced on the way, by a temp reference or by the array inside a Slice or
  // range, so callers must go on with the node left in their variable.
  tnode* value = nullptr;
  empty_set_to_array_constructor(argument, param_type);
  // Read only after the line above, which can turn an empty set into an array constructor and so
  // change the type.
  tdef* argument_type = argument->resultdef;
  const bool string_constant = argument->nodetype == stringconstn;
  if (def_is_string(param_type) && string_constant) argument_type = param_type;
  if (param_type->kind == arraydef) {
    auto* array = static_cast<tarraydef*>(param_type);
    if (string_constant && def_is_char(array->element_def)) {
      // The text 'abc' gives 2. An empty text gives 0 rather than -1, the same as a text of one
      // character.
      const int64_t length = static_cast<tstringconstnode*>(argument)->length;
      value = array_bounds_constant(length == 0 ? 0 : length - 1);
    } else if (type_compatibility(argument_type, array->element_def, argument->nodetype) < te_equal) {
      if (argument->nodetype == inlinen &&
          static_cast<tinlinenode*>(argument)->inlinenumber == in_slice_x) {
        // Slice(a, n): n - 1, and the sliced array is passed.  The chain
        // holds the arguments in source order: the array, then the count.
        auto* slice = static_cast<tinlinenode*>(argument);
        tcallparanode* array_para = as_para(slice->left);
        tcallparanode* count_para = array_para->next();
        value = bounds_difference(count_para->left->copy_tree(), array_bounds_constant(1));
        tnode* sliced = array_para->left;
        // The count was copied above and the array is detached here, so the Slice node can be
        // deleted with everything left in it. Slice(a, 5) passes a with the high value 4.
        array_para->left = nullptr;
        delete argument;
        argument = sliced;
      } else if (argument->nodetype == vecn &&
                 static_cast<tvecnode*>(argument)->right->nodetype == rangen) {
        // a[x..y]: y - x, and the element a[x] starts the passed array.
        auto* vec = static_cast<tvecnode*>(argument);
        auto* range = static_cast<trangenode*>(vec->right);
        value = bounds_difference(range->right->copy_tree(), range->left->copy_tree());
        tnode* start = range->left;
        // The lower bound is detached before the range is deleted, as it lives on as the index;
        // the upper bound was only copied into the difference. For a[2..5] the argument becomes
        // a[2] and the value is 3.
        range->left = nullptr;
        vec->right = start;
        delete range;
        // The node was typed as a range of an array and now selects one element; the type is
        // cleared so that the check computes it again.
        vec->resultdef = nullptr;
        run_type_check(argument);
      } else if (argument_type->kind == arraydef && !def_is_open_array(argument_type) &&
                 !def_is_array_of_const(argument_type) && !def_is_dynamic_array(argument_type)) {
        // A static array, an array constructor among them: its bounds are
        // its type's.  Low and High of a copy of the argument would fold to
        // the same constants, but copying the argument at every level of
        // nested calls in constructors costs a square of the nesting.
        maybe_load_in_temp(argument);
        const auto* static_array = static_cast<const tarraydef*>(argument_type);
        // An array[3..7] gives 7 - 3 = 4, the last index counted from zero.
        value = array_bounds_constant(static_cast<int64_t>(static_array->high_range) -
                                      static_array->low_range);
      } else {
        // Open and dynamic arrays know their bounds only at run time. The argument then appears up
        // to three times, as itself, in Low and in High, so one with a call in it goes into a temp
        // first.
        maybe_load_in_temp(argument);
        tnode* low = tinlinenode_impl->create(ctor_node_create{}, in_low_x, false,
                                              argument->copy_tree());
        run_type_check(low);
        tnode* high = tinlinenode_impl->create(ctor_node_create{}, in_high_x, false,
                                               argument->copy_tree());
        // When Low folds to 0 the subtraction would change nothing, so High alone is the value and
        // the Low node is deleted.
        if (low->nodetype == ordconstn && constexpr_to_int64(static_cast<tordconstnode*>(low)->value) == 0) {
          delete low;
          value = as_bounds_integer(high);
          value->flags.include(nf_internal);
        } else {
          value = bounds_difference(high, low);
        }
      }
    } else {
      // The argument has the element type itself: it is passed as an array of one element, whose
      // high index is 0.
      value = array_bounds_constant(0);
    }
  } else if (def_is_string(param_type)) {
    if (def_is_open_shortstring(param_type)) {
      // An open string passes High of the argument, which is its capacity and not its present
      // length, so that the callee knows how much it may store.
      maybe_load_in_temp(argument);
      value = as_bounds_integer(tinlinenode_impl->create(ctor_node_create{}, in_high_x, false,
                                                         argument->copy_tree()));
    } else if (!def_is_char(argument->resultdef)) {
      if (string_constant) {
        const int64_t length = static_cast<tstringconstnode*>(argument)->length;
        value = array_bounds_constant(length == 0 ? 0 : length - 1);
      } else {
        maybe_load_in_temp(argument);
        value = bounds_difference(tinlinenode_impl->create(ctor_node_create{}, in_length_x, false,
                                                           argument->copy_tree()),
                                  array_bounds_constant(1));
      }
    } else {
      // A single character is passed as a string of length one, so length minus one is 0.
      value = array_bounds_constant(0);
    }
  } else {
    value = array_bounds_constant(0);
  }
  if (value == nullptr) report_internal_error(ie_call_high_value_missing);
  return value;
}

// ---------------------------------------------------------------------------
// Making an argument simple

namespace {

// Whether the expression holds a call or an as node; loads, type nodes,
// array constructors, temp references and class-table loads end the search.
bool needs_temp(const tnode* node) {
  if (node == nullptr) return false;
  switch (node->nodetype) {
    case calln:
    case asn:
      return true;
    case loadn:
    case typen:
    case arrayconstructorn:
    case temprefn:
    case loadvmtaddrn:
      return false;
    default:
      break;
  }
  // The node classes extend one another from one child to two to three, so the child count tells
  // which casts are valid and which of left, right and third exist.
  const int32_t children = node->structural_child_count();
  if (children >= 1 && needs_temp(static_cast<const tunarynode*>(node)->left)) return true;
  if (children >= 2 && needs_temp(static_cast<const tbinarynode*>(node)->right)) return true;
  return children >= 3 && needs_temp(static_cast<const ttertiarynode*>(node)->third);
}

bool held_by_address(const tdef* def) {
  // For these types maybe_load_in_temp stores a pointer and not a copy of the value. A large value
  // is not moved, and a callee that writes to the argument reaches the original.
  return def->kind == arraydef || def->kind == recorddef || def_is_shortstring(def) ||
         is_object_kind_only(def);
}

}  // namespace

void tcallnode::maybe_load_in_temp(tnode*& expression) {
  // An expression without a call or an as node can be copied freely and stays as it is. For others
  // the value moves into a temp, and the caller's variable then names the temp, so that copies of
  // it no longer repeat the call.
  if (!needs_temp(expression)) return;
  tnode** slot = &expression;
  // For a dereference only the pointer goes into the temp: GetNode()^ becomes the temp followed by
  // ^. The expression thus still designates the original memory, and no copy of the target is
  // made.
  if (expression->nodetype == derefn) slot = &static_cast<tunarynode*>(expression)->left;
  tnode* value = *slot;
  if (value->resultdef == nullptr) run_type_check(value);
  const bool by_address = held_by_address(value->resultdef);
  tdef* temp_type = by_address ? tpointerdef::get_shared(value->resultdef) : value->resultdef;
  auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, temp_type,
                                            static_cast<int32_t>(temp_type->byte_size()),
                                            tt_persistent, true);
  // The creation, the assignment and the delete go to the call's own init and cleanup statements.
  // The creation has to be added before the assignment that fills the temp.
  add_init_statement(temp);
  // The original node itself moves into the assignment, not a copy, so it is evaluated once.
  tnode* source = by_address ? taddrnode_impl->create(ctor_node_create_internal{}, value) : value;
  tnode* assignment = tassignmentnode_impl->create(
      ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp), source);
  run_type_check(assignment);
  add_init_statement(assignment);
  add_cleanup_statement(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, temp);
  if (def_is_invokable_interface(temp_type)) reference->flags.include(nf_load_procvar);
  // The temp holds an address in this case, so a dereference gives the expression its former type
  // back.
  if (by_address) reference = tderefnode_impl->create(ctor_node_create{}, reference);
  run_type_check(reference);
  *slot = reference;
  // The child of the dereference was exchanged, so the type of the outer node is cleared and
  // worked out again.
  if (slot != &expression) {
    expression->resultdef = nullptr;
    run_type_check(expression);
  }
}

// ---------------------------------------------------------------------------
// Fields of routine-variable values

tnode* tcallnode::self_value_of_procvar() {
  // Views the routine variable as a method pointer record and picks the instance out of it. A copy
  // is used because right still serves as the target of the call.
  tnode* record = ttypeconvnode_impl->create(ctor_node_create_internal{}, right->copy_tree(),
                                             methodpointer_def);
  return subscript_field_by_name(record, "$self");
}

tnode* tcallnode::parentfp_value_of_procvar() {
  // Works as self_value_of_procvar does, with the record of a nested routine pointer, which holds
  // a frame in place of an instance. build_parentfp_argument first puts a complex right into a
  // temp, so this copy does not evaluate it again.
  tnode* record = ttypeconvnode_impl->create(ctor_node_create_internal{}, right->copy_tree(),
                                             nestedprocpointer_def);
  return subscript_field_by_name(record, "$parentfp");
}

// ---------------------------------------------------------------------------
// Step 11: dispatch-interface calls

tnode* tcallnode::replace_dispatch_call() {
  tabstractprocdef* routine = called_procdef;
  tdispcalltype kind = dct_method;
  if (routine->proc_type == potype_propgetter) kind = dct_propget;
  if (routine->proc_type == potype_propsetter) kind = dct_propput;
  // Only a declared routine has a dispatch number; a bare routine type gives 0.
  const int32_t dispid =
      routine->kind == procdef ? static_cast<tprocdef*>(routine)->dispatch_id : 0;
  tnode* object = methodpointer;
  tnode* arguments = left;
  // The object and the arguments pass to the lowered call; both fields are cleared so that this
  // node does not delete them as well.
  methodpointer = nullptr;
  left = nullptr;
  // A result that is used is assigned to a temp inside a block, and the block stands for its
  // value. Otherwise the call is lowered with no result at all.
  if (callflags.contains(cnf_return_value_used) && !def_is_void(routine->return_def)) {
    return temp_block(routine->return_def, true, [&](tnode* destination) {
      // Holds the destination while the call is being lowered, so that it is freed if the lowering
      // is left by an exception; release() hands it to the assignment.
      std::unique_ptr<tnode> held_destination(destination);
      tnode* call = lower_dispatch_call(object, arguments, kind, "", dispid, routine->return_def);
      return tassignmentnode_impl->create(
          ctor_node_create{}, held_destination.release(),
          ttypeconvnode_impl->create(ctor_node_create_internal{}, call, routine->return_def));
    });
  }
  return lower_dispatch_call(object, arguments, kind, "", dispid, void_def);
}

// ---------------------------------------------------------------------------
// Step 12: the self value

bool tcallnode::needs_call_self_node() const {
  // An inherited call runs on the current instance. So does an instance method written after a
  // type name, while class methods and static methods written that way need no instance. A
  // constructor after a type name needs it only for an old-style object outside New, as a class
  // constructor makes its own instance.
  if (callflags.contains(cnf_inherited)) return true;
  if (methodpointer == nullptr || methodpointer->nodetype != typen) return false;
  tabstractprocdef* routine = called_procdef;
  if (routine->proc_type == potype_constructor)
    return is_object_kind_only(methodpointer->resultdef) && !callflags.contains(cnf_new_call) &&
           !is_class_reference(methodpointer->resultdef);
  return !routine->proc_options.contains(po_classmethod) &&
         !routine->proc_options.contains(po_staticmethod);
}

void tcallnode::set_up_call_self_node() {
  // The flag is set even when no self value turns out to be needed, so a second check of the same
  // call neither repeats the decision nor replaces a node already made.
  if (callflags.contains(cnf_call_self_node_done)) return;
  callflags.include(cnf_call_self_node_done);
  // A routine without a hidden self parameter, such as a plain procedure, has nowhere to put the
  // value.
  bool has_self = false;
  for (int32_t i = 0; i < param_total(called_procdef); ++i)
    if (param_at(called_procdef, i)->var_options.contains(vo_is_self)) has_self = true;
  if (has_self && needs_call_self_node()) call_self_node = make_self_load();
}

// ---------------------------------------------------------------------------
// Abstract methods of a constructed class

void tcallnode::check_abstract_methods_on_create() {
  // Warnings are given only when the class is known at compile time: an object type, or a class
  // named directly. A variable holding a class reference may designate a descendant at run time,
  // and a constructor called on self creates nothing new; both leave object nil.
  tobjectdef* object = nullptr;
  tdef* type = methodpointer->resultdef;
  const bool self_load =
      methodpointer->nodetype == loadn &&
      static_cast<tloadnode*>(methodpointer)->loadnodeflags.contains(loadnf_is_self);
  if (type != nullptr && type->kind == objectdef && !self_load)
    object = static_cast<tobjectdef*>(type);
  else if ((methodpointer->nodetype == typen || methodpointer->nodetype == loadvmtaddrn) &&
           is_class_reference(type) && class_of_reference(type)->kind == objectdef)
    object = static_cast<tobjectdef*>(class_of_reference(type));
  if (object == nullptr) return;

  // The class and its ancestors, the root first.
  std::unique_ptr<tobjectinfoitem> chain;
  bool any_abstract = false;
  for (tobjectdef* c = object; c != nullptr; c = c->parent_def) {
    auto item = std::make_unique<tobjectinfoitem>();
    item->objinfo = c;
    // Each ancestor is put in front of the ones before it, so a walk from child to parent gives a
    // list with the root first.
    item->next = std::move(chain);
    chain = std::move(item);
    const TSymList& list = *c->member_table->sym_list;
    for (int32_t i = 0; i < list.count(); ++i)
      if (tsym* sym = list.item_at(i); sym->kind == procsym)
        for (int32_t k = 0; k < static_cast<tprocsym*>(sym)->overloads.count(); ++k)
          if (static_cast<tprocsym*>(sym)->overloads.item_at(k)->proc_options.contains(
                  po_abstractmethod))
            any_abstract = true;
  }
  // Most classes can stop here; the signature texts below are built only when an abstract method
  // exists somewhere in the chain.
  if (!any_abstract) return;
  // The most derived definition of each signature wins.
  std::vector<std::string> order;
  // The map holds the latest definition for each signature, while order keeps the sequence in
  // which signatures first appear, so that the messages do not depend on the map's own order.
  std::unordered_map<std::string, tprocdef*> by_key;
  for (tobjectinfoitem* item = chain.get(); item != nullptr; item = item->next.get())
    for (int32_t i = 0; i < item->objinfo->member_table->sym_list->count(); ++i) {
      tsym* sym = item->objinfo->member_table->sym_list->item_at(i);
      if (sym->kind != procsym) continue;
      const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
      for (int32_t k = 0; k < overloads.count(); ++k) {
        tprocdef* def = overloads.item_at(k);
        // The parameter list is part of the key, so overloads of one name are judged separately.
        // Overriding Draw with the same parameters replaces the abstract entry; a Draw with other
        // parameters leaves it in place.
        std::string key = sym->name() + def->param_list_text(tprocnameoptions{});
        // Signatures that agree in their first 255 characters count as one.
        if (key.size() > 255) key.resize(255);
        if (by_key.find(key) == by_key.end()) order.push_back(key);
        // The root comes first, so a descendant's definition overwrites its ancestor's. If the
        // last one is not abstract there is no warning; if a descendant declares the method
        // abstract again, there is.
        by_key[key] = def;
      }
    }
  // These options shape only the text of the messages; the keys above were made without them.
  tprocnameoptions options;
  options.include(pno_proctypeoption);
  options.include(pno_paranames);
  options.include(pno_ownername);
  options.include(pno_noclassmarker);
  options.include(pno_prettynames);
  for (const std::string& key : order) {
    tprocdef* def = by_key[key];
    if (!def->proc_options.contains(po_abstractmethod)) continue;
    // Each abstract method left gives two messages, one at the constructor call and one at the
    // method's declaration.
    emit_message_at_2args(fileposinfo, msg_type_constructing_a_class_with_abstract_method,
                          object->readable_name(), def->full_name_with(options));
    emit_message_at_1arg(def->decl_position, msg_sym_found_abstract_method,
                         def->full_name_with(options));
  }
}
