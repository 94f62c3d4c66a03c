// The call's first pass: removal of calls of empty procedures, the values
// of the hidden arguments (self, class table, result, check flags, message
// selector), the result temp or the assignment's destination as result,
// parameter locations and the outgoing area, the evaluation order of the
// arguments, the class-table entry of a virtual call, and the folding of
// Str and Val helper calls on constants.

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/paramgr.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/wpobase.h"
#include "parser/pbase.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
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

tcallparanode* first_para(tnode* chain) { return static_cast<tcallparanode*>(chain); }

bool is_class_ref(const tdef* def) { return def != nullptr && def->kind == classrefdef; }

tnode* untyped_pointer_constant(uint32_t value) {
  return tpointerconstnode_impl->create(ctor_node_create{}, value, void_pointer);
}

// The class table of the type the expression has.
tnode* class_table_of_type(const tnode* expression) {
  return tloadvmtaddrnode_impl->create(ctor_node_create{},
                                       ttypenode_impl->create(ctor_node_create{},
                                                              expression->resultdef));
}

// Looks through conversions that leave the value as it is, plus integer-to-integer ones when
// also_int_2_int is set, and stops at the first other conversion. The result still belongs to the
// tree it was found in, so a caller that wants to keep it has to copy it.
tnode* skip_conversions(tnode* node, bool also_int_2_int) {
  while (node != nullptr && node->nodetype == typeconvn) {
    const tconverttype kind = static_cast<ttypeconvnode*>(node)->convtype;
    if (kind != tc_equal && !(also_int_2_int && kind == tc_int_2_int)) break;
    node = static_cast<tunarynode*>(node)->left;
  }
  return node;
}

// Whether a node of the tree satisfies the test (children after the node).
template <typename Test>
bool tree_has(const tnode* node, const Test& test) {
  // Walks in pre-order and stops at the first match. The child count decides which casts are
  // valid: one child means left, two add right, three add third. In an argument chain, right is
  // the next argument, so a search started at the call's left covers the whole argument list.
  if (node == nullptr) return false;
  if (test(node)) return true;
  const int32_t children = node->structural_child_count();
  if (children >= 1 && tree_has(static_cast<const tunarynode*>(node)->left, test)) return true;
  if (children >= 2 && tree_has(static_cast<const tbinarynode*>(node)->right, test)) return true;
  return children >= 3 && tree_has(static_cast<const ttertiarynode*>(node)->third, test);
}

// Looks at the first location only, even when the parameter is split over several. Locations must
// have been computed for the caller side before this is used; a missing one is an internal error
// and not a default kind.
TCGLoc caller_location_kind(const tparavarsym* parameter) {
  if (parameter == nullptr || parameter->caller_location.first_location == nullptr)
    report_internal_error(ie_call_para_without_location);
  return parameter->caller_location.first_location->loc_kind;
}

// Has no check of its own: call it only after caller_location_kind has returned LOC_REFERENCE for
// the same parameter, which proves that the location exists and that its stack reference is the
// valid part.
int64_t caller_location_offset(const tparavarsym* parameter) {
  return parameter->caller_location.first_location->stack_ref.disp;
}

bool is_register_location(TCGLoc kind) {
  return kind == LOC_REGISTER || kind == LOC_FPUREGISTER || kind == LOC_MMREGISTER;
}

// The routine options that do not keep a call of an empty body.
const tprocoptions& removable_call_options() {
  // Built once, on first use. The caller subtracts this set from the routine's options and needs
  // an empty remainder, so an option that is not listed, such as po_virtualmethod, keeps the call.
  static const tprocoptions options = [] {
    tprocoptions set;
    for (tprocoption o :
         {po_none, po_classmethod, po_staticmethod, po_interrupt, po_iocheck, po_assembler,
          po_msgstr, po_msgint, po_exports, po_external, po_overload, po_nostackframe,
          po_has_mangledname, po_has_public_name, po_forward, po_global, po_inline,
          po_compilerproc, po_has_importdll, po_has_importname, po_kylixlocal, po_dispid,
          po_delphi_nested_cc, po_rtlproc, po_ignore_for_overload_resolution,
          po_auto_raised_visibility})
      set.include(o);
    return set;
  }();
  return options;
}

// Val's conversion of text to an integer of `size` bytes: the value and
// the 1-based position of the first bad character (0 when valid).
struct tvalresult {
  // Stays 0 whenever error_position is set, because the conversion stores the value only after the
  // last digit has been accepted.
  uint64_t value = 0;
  int32_t error_position = 0;
};

// Parses leading blanks, an optional sign, an optional base prefix and then digits up to the end.
// Every failure returns at once with the 1-based position of the offending character. Example:
// "300" as an unsigned 1-byte value has the limit 255; after "30" the next digit fails because 30
// > (255 - 0) / 10 = 25, so error_position is 3.
tvalresult val_integer(const std::string& text, bool is_signed, int32_t size) {
  tvalresult result;
  // Text after an embedded NUL does not count, neither as digits nor as bad characters.
  const size_t length = text.find('\0') == std::string::npos ? text.size() : text.find('\0');
  size_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    // An unsigned target rejects the minus itself, so "-5" gives position 1 and the digits are not
    // looked at.
    if (negative && !is_signed) {
      result.error_position = static_cast<int32_t>(i) + 1;
      return result;
    }
    ++i;
  }
  uint32_t base = 10;
  if (i < length && text[i] == '$') {
    base = 16, ++i;
  } else if (i < length && text[i] == '&') {
    base = 8, ++i;
  } else if (i < length && text[i] == '%') {
    base = 2, ++i;
  } else if (i + 1 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  const int32_t bits = size * 8;
  // A shift by 64 is undefined in C++, so the 8-byte mask is written out separately.
  const uint64_t all = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // Decimal signed values stop at the signed bounds; other bases may use
  // every bit of the size.
  uint64_t limit = all;
  // For one signed byte, all is 255, so the limit is 127, or 128 after a minus. That extra one
  // lets "-128" through while "128" is refused.
  if (is_signed && base == 10) limit = (all >> 1) + (negative ? 1 : 0);
  // No digits are left after the blanks, sign and prefix. The position reported is one past the
  // end: 1 for an empty text, 2 for "$" or "-".
  if (i >= length) {
    result.error_position = static_cast<int32_t>(i) + 1;
    return result;
  }
  uint64_t value = 0;
  for (; i < length; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(text[i]));
    // 99 is larger than any base used here, so a character that is no digit fails the same test as
    // a digit too large for the base.
    uint32_t digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    // Tests value * base + digit > limit without computing the product, which could wrap at 8
    // bytes. The digit check has to come first: it keeps 99 out of the subtraction, and with
    // digits of at most 15 limit - digit cannot go below zero.
    if (digit >= base || value > (limit - digit) / base) {
      result.error_position = static_cast<int32_t>(i) + 1;
      return result;
    }
    value = value * base + digit;
  }
  // Two's complement negation cut to the target size: "-5" in one byte turns 5 into 251, which the
  // sign extension below widens to -5 in 64 bits.
  if (negative) value = (~value + 1) & all;
  // This also gives prefixed numbers that use the top bit their signed meaning: "$FF" as a signed
  // byte is 255 here and becomes -1. At 64 bits there is nothing left to extend.
  if (is_signed && bits < 64 && (value >> (bits - 1)) != 0) value |= ~all;  // sign-extend
  result.value = value;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// The first pass

tnode* tcallnode::first_pass() {
  // Returns a replacement tree when the call folds or disappears, and nullptr when this node
  // stays. The steps depend on each other: inlining is decided before the result is placed, the
  // result before the hidden arguments are filled, and the parameter locations are computed before
  // anything sorts or inspects them. Folding comes first so that none of this work is done for a
  // call that vanishes.
  if (tnode* replacement = try_simplify(false)) {
    set_para_back_links(nullptr);
    return replacement;
  }
  // A helper type used as the qualifier where it is not allowed is reported here, and the node is
  // left without any further lowering.
  if (methodpointer != nullptr && methodpointer->nodetype == typen) {
    auto* type = static_cast<ttypenode*>(methodpointer);
    if (is_helper_def(type->type_def) && !type->helper_allowed) {
      emit_message_guarded(msg_parser_objective_c_categories_and_object_pascal);
      return nullptr;
    }
  }
  // A call whose routine was not chosen (the runtime-helper calls made by
  // lowerings, while the type check of calls keeps its least form) has no
  // formal parameters to work with: only its arguments are lowered.
  if (called_procdef == nullptr) {
    if (left != nullptr) first_para(left)->first_pass_of_list();
    if (right != nullptr) run_first_pass(right);
    if (current_procinfo != nullptr) current_procinfo->flags.include(pi_do_call);
    expectloc = LOC_VOID;
    return nullptr;
  }
  // Stays null for a call through a procedural type, which has no body, no symbol options of a
  // procdef and no owner to inspect. Code below that needs those tests routine first.
  tprocdef* routine = called_procdef != nullptr && called_procdef->kind == procdef
                          ? static_cast<tprocdef*>(called_procdef)
                          : nullptr;
  // A call of an empty body whose arguments may all be dropped.
  if (active_settings.optimizer_switch_set.contains(cs_opt_remove_empty_proc) &&
      !callflags.contains(cnf_return_value_used) && routine != nullptr &&
      routine->has_empty_body() &&
      (routine->proc_options - removable_call_options()).empty()) {
    // An argument may go only if its parameter is never used and evaluating it has no possible
    // side effects. One argument that fails keeps the whole call. A call without arguments skips
    // the loop and is removed even when cs_opt_dead_values is off.
    bool droppable = true;
    for (tcallparanode* p = first_para(left); p != nullptr && droppable; p = p->next())
      droppable = p->parasym != nullptr && p->parasym->use_count == 0 &&
                  !def_is_array_of_const(p->parasym->var_type) &&
                  active_settings.optimizer_switch_set.contains(cs_opt_dead_values) &&
                  !has_possible_side_effects(p->left, tmhs_flags{});
    if (droppable) {
      set_para_back_links(nullptr);
      return tnothingnode_impl->create(ctor_node_create{});
    }
  }
  // Objective-C calls bypass inlining and the class instantiation facts. The cnf_objc_processed
  // flag keeps a call that has already been through the lowering from entering it again.
  if (routine != nullptr && routine->proc_options.contains(po_objc)) {
    if (!callflags.contains(cnf_objc_processed))
      if (tnode* replacement = lower_objc_message_send()) return replacement;
  } else {
    // Has to precede the result and hidden-argument steps, since both read cnf_do_inline.
    decide_inlining();
    // Must run before methodpointer may be moved to a temp below: it recognises X.ClassType.Create
    // by methodpointer still being a call node.
    register_class_instantiation();
  }
  // methodpointer is copied later for self, for the class-table argument and for the virtual table
  // load. Holding a complex expression in a temp keeps its side effects from happening once per
  // copy.
  if (methodpointer != nullptr) maybe_load_in_temp(methodpointer);
  // A procedural value that is more than a code address also supplies self, so it is read more
  // than once and needs the same treatment.
  if (right != nullptr && right->resultdef != nullptr && right->resultdef->kind == procvardef &&
      !static_cast<tabstractprocdef*>(right->resultdef)->is_plain_code_address_for_target())
    maybe_load_in_temp(right);
  // A result returned directly adds its size to the procedure's temp estimate; one returned
  // through a hidden parameter is left out of that sum.
  if (called_procdef != nullptr && current_procinfo != nullptr &&
      called_procdef->return_def != nullptr &&
      !parameter_manager->result_via_hidden_parameter(called_procdef->return_def, called_procdef))
    current_procinfo->add_estimated_temp_size(
        static_cast<int64_t>(called_procdef->return_def->byte_size()));
  // Sets funcretnode, which fill_hidden_parameters needs for the result parameter. Both steps may
  // add statements to the init and cleanup blocks, so those blocks are type-checked only
  // afterwards.
  create_funcret_temp_if_needed();
  fill_hidden_parameters();
  if (callinitblock != nullptr) {
    run_type_check(callinitblock);
    simplify_tree(callinitblock);
  }
  if (callcleanupblock != nullptr) {
    run_type_check(callcleanupblock);
    simplify_tree(callcleanupblock);
  }
  // Recorded only when one constructor calls another as inherited or as a plain member call,
  // meaning on the object that is already being built.
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
      current_procinfo->procdef->proc_type == potype_constructor &&
      (callflags.contains(cnf_inherited) || callflags.contains(cnf_member_call)) &&
      called_procdef != nullptr && called_procdef->proc_type == potype_constructor)
    current_procinfo->calls_inherited_constructor = true;
  // Also type-checks the hidden values that were just filled in, so it has to come between filling
  // them and their first pass.
  mark_by_reference_arguments();
  if (called_procdef != nullptr) {
    // Fills in each parameter's caller_location, which mark_stack_parameter_use and
    // sort_parameters_by_location read below.
    called_procdef->compute_param_locations(callerside);
    // The procedure's outgoing area has to hold the largest argument area among its calls, so each
    // call raises the maximum and does not add to it.
    pushed_para_size = static_cast<uint32_t>(called_procdef->caller_arg_area_size);
    if (current_procinfo != nullptr)
      current_procinfo->raise_max_parameter_size(static_cast<int32_t>(pushed_para_size));
  }
  if (left != nullptr && (active_settings.optimizer_switch_set.contains(cs_opt_level1) ||
                          active_settings.optimizer_switch_set.contains(cs_opt_stackframe)))
    mark_stack_parameter_use();
  // The order follows the life of the temps: the init block creates them, the result, arguments,
  // procedural value and method pointer refer to them, and the cleanup block releases them.
  if (callinitblock != nullptr) run_first_pass(callinitblock);
  if (funcretnode != nullptr) run_first_pass(funcretnode);
  if (left != nullptr) first_para(left)->first_pass_of_list();
  if (right != nullptr) run_first_pass(right);
  // A type node only names the qualifier and yields no value to load, so it gets no first pass.
  if (methodpointer != nullptr && methodpointer->nodetype != typen) run_first_pass(methodpointer);
  if (callcleanupblock != nullptr) run_first_pass(callcleanupblock);
  // While type, constant or variable-type declarations are being parsed, the call belongs to a
  // declaration and not to code of the current procedure, so the procedure is not marked as making
  // calls.
  if (current_procinfo != nullptr && current_block_type != bt_type &&
      current_block_type != bt_const && current_block_type != bt_const_type &&
      current_block_type != bt_var_type)
    current_procinfo->flags.include(pi_do_call);
  // Comes after the arguments' first pass, because the order depends on the complexity of their
  // final trees and on whether they contain calls with memory parameters.
  if (left != nullptr) sort_parameters_by_location();
  // Chooses where the code generator should expect the result: nowhere for a procedure, in memory
  // for hidden-parameter results and for the dynamic string types, otherwise in the place its type
  // asks for. In this last case an unused result counts as no result at all.
  if (resultdef == nullptr || def_is_void(resultdef)) {
    expectloc = LOC_VOID;
  } else if ((called_procdef != nullptr &&
              parameter_manager->result_via_hidden_parameter(resultdef, called_procdef)) ||
             def_is_ansistring(resultdef) || def_is_widestring(resultdef) ||
             def_is_unicodestring(resultdef)) {
    expectloc = LOC_REFERENCE;
  } else {
    expectloc = callflags.contains(cnf_return_value_used) ? result_location_kind() : LOC_VOID;
  }
  build_vmt_entry_load();
  return nullptr;
}

TCGLoc tcallnode::result_location_kind() const {
  // With cnf_typedefset the call carries its own result type, and that one decides the location in
  // place of resultdef.
  const tdef* def = callflags.contains(cnf_typedefset) ? result_typedef : resultdef;
  const auto* stored = static_cast<const tstoreddef*>(def);
  if (stored->fits_integer_register()) return LOC_REGISTER;
  // Under floating-point emulation a float that does not fit an integer register is treated like
  // any other large value and expected in memory.
  if (def->kind != floatdef || active_settings.module_switch_set.contains(cs_fp_emulation))
    return LOC_REFERENCE;
  // Floating-point values of this target do not live in vector registers.
  return LOC_FPUREGISTER;
}

// ---------------------------------------------------------------------------
// The result

void tcallnode::create_funcret_temp_if_needed() {
  // A funcretnode set earlier is kept, and constructors get no result place here. Otherwise this
  // runs before the hidden arguments are filled and leaves funcretnode pointing either at the
  // assignment's destination or at a new temp.
  if (called_procdef == nullptr || called_procdef->proc_type == potype_constructor ||
      resultdef == nullptr || def_is_void(resultdef) || funcretnode != nullptr)
    return;
  const bool inline_call = callflags.contains(cnf_do_inline);
  const bool via_hidden = parameter_manager->result_via_hidden_parameter(resultdef, called_procdef);
  // An ordinary call with an unmanaged result that is returned directly needs no storage of its
  // own. Inline calls need a place to write to, managed results need one that is initialised and
  // finalised, and hidden-parameter results need an address to pass.
  if (!inline_call && !resultdef->needs_init_final() && !via_hidden) return;
  // Writing straight into the destination saves a temp and a copy. The flag on the assignment
  // records that the call has already done the store, so without it the value would be assigned a
  // second time.
  if (can_use_assignment_destination_as_result()) {
    funcretnode = current_assignment_node->left->copy_tree();
    funcretnode->flags.include(nf_is_funcret);
    current_assignment_node->assignmentnodeflags.include(anf_assign_done_in_right);
    return;
  }
  bool in_register = false;
  if (inline_call && called_procdef->kind == procdef) {
    // For an inline call the temp stands in for the routine's result variable, so it may live in a
    // register only if that variable could.
    const tsym* result = static_cast<tprocdef*>(called_procdef)->result_sym;
    if (result != nullptr && (result->kind == localvarsym || result->kind == paravarsym)) {
      const tvarregable regable = static_cast<const tabstractvarsym*>(result)->register_class;
      in_register = regable != vr_none && regable != vr_addr;
    }
  }
  auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, resultdef,
                                            static_cast<int32_t>(resultdef->byte_size()),
                                            tt_persistent, in_register);
  temp->flags.include(nf_is_funcret);
  if (via_hidden) include_temp_flag(*temp->tempinfo, ti_nofini);
  add_init_statement(temp);
  // With an inline call whose result nobody reads, the temp can die in the cleanup block. In the
  // other cases it is released to a normal temp instead, since the value may still be read after
  // the cleanup block has run.
  if (inline_call && !callflags.contains(cnf_return_value_used))
    add_cleanup_statement(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  else
    add_cleanup_statement(
        ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
  funcretnode = ttemprefnode_impl->create(ctor_node_create{}, temp);
  funcretnode->flags.include(nf_is_funcret);
}

// Decides whether the routine may write its result directly into the left side of the surrounding
// assignment. That holds only if this call is the entire right side, the types are identical, the
// left side is valid as a var argument, and the routine cannot see the destination while it is
// still computing. Any doubt returns false, which costs just a temp.
bool tcallnode::can_use_assignment_destination_as_result() {
  tassignmentnode* assignment = current_assignment_node;
  if (assignment == nullptr || assignment->right != this || assignment->left == nullptr ||
      assignment->left->resultdef != resultdef || !check_var_argument(assignment->left, false) ||
      !is_simple_para_load(assignment->left, false))
    return false;
  tnode* destination = assignment->left;
  const bool inline_call = callflags.contains(cnf_do_inline);
  // The result is not passed by address here, so a normal call is done with its arguments before
  // the destination is written. An inline call does write during its body, so it goes on to the
  // alias checks, and a destination that is costly to evaluate is turned down.
  if (!parameter_manager->result_via_hidden_parameter(resultdef, called_procdef)) {
    if (!inline_call) return true;
    if (estimate_complexity(destination) > 1) return false;
  }
  tnode* bare = skip_conversions(destination, false);
  // In x := x.Method the routine would overwrite its own self while still reading it.
  if (methodpointer != nullptr && nodes_equal(bare, skip_conversions(methodpointer, false)))
    return false;
  if (bare->nodetype == temprefn) {
    const ttempinfo* info = static_cast<ttemprefnode*>(bare)->tempinfo;
    const ttempinfoflags temp_flags = temp_flags_of(*info);
    // A temp whose address was taken could be reached from elsewhere, and one that may sit in a
    // register has no address to pass.
    if (temp_flags.contains(ti_addr_taken) || temp_flags.contains(ti_may_be_in_reg)) return false;
    // The temp must not appear in an argument either, or the call could read it after it has been
    // partly overwritten.
    return !tree_has(left, [info](const tnode* n) {
      return n->nodetype == temprefn && static_cast<const ttemprefnode*>(n)->tempinfo == info;
    });
  }
  if (bare->nodetype != loadn) return false;
  const tsym* sym = static_cast<tloadnode*>(bare)->symbol;
  if (sym == nullptr || (sym->kind != localvarsym && sym->kind != paravarsym) ||
      called_procdef->param_level() != 2)
    return false;
  const auto* variable = static_cast<const tabstractvarsym*>(sym);
  // For ordinary routines the destination must be private to the current procedure: a local, a
  // value parameter or the function result, with no address taken and no register assigned.
  // Otherwise the routine could reach it by another path. Compiler helper routines skip this test
  // but not the argument check that follows.
  if (!called_procdef->proc_options.contains(po_compilerproc)) {
    const bool local_or_value =
        sym->kind == localvarsym || variable->var_kind == vs_value ||
        variable->var_options.contains(vo_is_funcret);
    if (!local_or_value || variable->address_taken() ||
        (variable->register_class != vr_none && variable->register_class != vr_addr))
      return false;
  }
  // Refuses s := f(s), where writing the result early would change the argument.
  if (tree_has(left, [sym](const tnode* n) {
        return n->nodetype == loadn && static_cast<const tloadnode*>(n)->symbol == sym;
      }))
    return false;
  // The destination's alignment under the active settings must match what the target's defaults
  // give. With a natural alignment of 8, a target maximum of 8 and an active maximum of 4, the two
  // sides are 8 and 4, and the destination is refused.
  const int32_t natural = variable->var_type->natural_alignment();
  return clamp_alignment(natural, target_info.alignment.local_align_min,
                         target_info.alignment.local_align_max) ==
         clamp_alignment(natural, active_settings.align_info.local_align_min,
                         active_settings.align_info.local_align_max);
}

// True for trees that can be read again cheaply, looking through conversions that change nothing.
// With allow_register_candidates off, variables and temps that might live in a register are
// refused too, because the caller needs something with an address.
bool tcallnode::is_simple_para_load(tnode* node, bool allow_register_candidates) {
  node = skip_conversions(node, false);
  switch (node->nodetype) {
    case loadn: {
      if (allow_register_candidates) return true;
      const tsym* sym = static_cast<tloadnode*>(node)->symbol;
      // A symbol that is no local, parameter or static variable has no register class to check and
      // is accepted.
      if (sym == nullptr || (sym->kind != localvarsym && sym->kind != paravarsym &&
                             sym->kind != staticvarsym))
        return true;
      const tvarregable regable = static_cast<const tabstractvarsym*>(sym)->register_class;
      return regable == vr_none || regable == vr_addr;
    }
    case temprefn:
      return allow_register_candidates ||
             !temp_flags_of(*static_cast<ttemprefnode*>(node)->tempinfo)
                  .contains(ti_may_be_in_reg);
    case addrn:
    case typen:
    case arrayconstructorn:
    case loadvmtaddrn:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Hidden arguments

void tcallnode::fill_hidden_parameters() {
  // Replaces the nothing-node placeholders of hidden parameters with their values. An argument
  // that already has a value is left alone, so running this again does not overwrite it. The flags
  // are tested in a fixed order and the first match supplies the value.
  for (tcallparanode* p = first_para(left); p != nullptr; p = p->next()) {
    tparavarsym* para = p->parasym;
    if (para == nullptr || !para->var_options.contains(vo_is_hidden_para) ||
        p->left->nodetype != nothingn)
      continue;
    tnode* value = nullptr;
    if (para->var_options.contains(vo_is_funcret)) {
      if (funcretnode == nullptr) report_internal_error(ie_call_funcret_missing);
      // The result node is moved into the argument when nothing reads it after the call: either it
      // is the assignment's destination, or the call is inline with an unused result. Otherwise
      // the argument gets a copy, and funcretnode stays behind for reading the result.
      const bool take = funcretnode->nodetype != temprefn ||
                        (callflags.contains(cnf_do_inline) &&
                         !callflags.contains(cnf_return_value_used));
      if (take) {
        value = funcretnode;
        funcretnode = nullptr;
      } else {
        value = funcretnode->copy_tree();
      }
    } else if (para->var_options.contains(vo_is_self)) {
      // A call through a procedural value has to take self out of that value; otherwise self comes
      // from the qualifier, the inherited self or the class table.
      value = right != nullptr ? self_value_of_procvar() : build_self_value();
      // Self passed by reference needs an address, so it must not be kept in an ordinary register.
      if (parameter_manager->passes_parameter_by_reference(para->var_kind, para->var_type,
                                                           called_procdef->calling_convention))
        forbid_register_allocation(value, tregableinfoflags{ra_addr_regable});
    } else if (para->var_options.contains(vo_is_vmt)) {
      value = build_vmt_value();
    } else if (para->var_options.contains(vo_is_syscall_lib)) {
      value = load_syscall_lib_base();
    } else if (para->var_options.contains(vo_is_range_check)) {
      // The check flags are ordinary boolean constants taken from the switches in force at this
      // call, not from those of the called routine.
      value = tordconstnode_impl->create(
          ctor_node_create{}, constexpr_from_int64(localswitches.contains(cs_check_range)),
          boolean_def, false);
    } else if (para->var_options.contains(vo_is_overflow_check)) {
      value = tordconstnode_impl->create(
          ctor_node_create{}, constexpr_from_int64(localswitches.contains(cs_check_overflow)),
          boolean_def, false);
    } else if (para->var_options.contains(vo_is_msgsel)) {
      const std::string* name =
          called_procdef->kind == procdef
              ? static_cast<tprocdef*>(called_procdef)->message_info.text.get()
              : nullptr;
      value = new tobjcselectornode(
          ctor_node_create{},
          tstringconstnode_impl->create(ctor_node_create{}, name != nullptr ? *name : ""));
    }
    // Each hidden parameter has to get a value from one of the cases above; passing the
    // placeholder on would lead to a call with a missing argument.
    if (value == nullptr) report_internal_error(ie_call_hidden_without_value);
    // The placeholder is freed first, after which the argument node owns the new value.
    delete p->left;
    p->left = value;
  }
}

tnode* tcallnode::self_node_for_inherited() {
  // Outside a method there is no self to use. The error node is stored, so the message is given
  // only on the first request and callers still get a tree they can copy. The node stays owned by
  // the call.
  if (call_self_node == nullptr) {
    emit_message_guarded(msg_parser_illegal_expression);
    call_self_node = terrornode_impl->create(ctor_node_create{});
  }
  return call_self_node;
}

tnode* tcallnode::build_self_value() {
  // A call used as qualifier should have been moved to a temp by now; copying it here would run it
  // twice.
  if (methodpointer != nullptr && methodpointer->nodetype == calln)
    report_internal_error(ie_call_self_of_call);
  const tprocoptions& options = called_procdef->proc_options;
  if (options.contains(po_objc)) return methodpointer->copy_tree();
  const bool type_node = methodpointer != nullptr && methodpointer->nodetype == typen;
  const bool class_level =
      options.contains(po_classmethod) || options.contains(po_staticmethod);
  if (callflags.contains(cnf_inherited)) {
    tnode* self = self_node_for_inherited()->copy_tree();
    // An inherited class method expects a class table as self. If the current self is an instance,
    // its table is loaded; if it is already a class reference, it is passed unchanged.
    if (class_level && !is_class_ref(call_self_node->resultdef))
      self = tloadvmtaddrnode_impl->create(ctor_node_create{}, self);
    return self;
  }
  if (called_procdef->proc_type == potype_constructor) {
    // A constructor reached through a class reference receives the class, not an instance. For a
    // new call there is no instance yet, so self is nil. A type name is turned into a load of its
    // class table, marked as being for a call.
    if ((methodpointer != nullptr && is_class_ref(methodpointer->resultdef)) ||
        callflags.contains(cnf_new_call)) {
      if (callflags.contains(cnf_new_call)) return tnilnode_impl->create(ctor_node_create{});
      tnode* self = methodpointer->copy_tree();
      if (type_node) {
        auto* table = tloadvmtaddrnode_impl->create(ctor_node_create{}, self);
        table->for_call = true;
        self = table;
      }
      return self;
    }
    if (type_node) {
      tdef* type = methodpointer->resultdef;
      // An object type named as qualifier inside a method means the object being worked on, so the
      // current self is used.
      if (is_object_def(type)) return self_node_for_inherited()->copy_tree();
      // An advanced record: a temp of its type receives the new value.
      auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, type,
                                                static_cast<int32_t>(type->byte_size()),
                                                tt_persistent, false);
      // The temp must be created before the arguments are evaluated and must outlast the call,
      // because it then holds the constructed record. That is why it is released to a normal temp
      // and not deleted outright.
      add_init_statement(temp);
      add_cleanup_statement(
          ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
      return ttemprefnode_impl->create(ctor_node_create{}, temp);
    }
    return methodpointer->copy_tree();
  }
  if (!class_level) {
    // A type name before an instance method supplies no instance, so the current self is used;
    // with an expression before it, that expression is self.
    if (type_node) return self_node_for_inherited()->copy_tree();
    return methodpointer->copy_tree();
  }
  if (called_procdef->kind != procdef) report_internal_error(ie_call_class_method_not_procdef);
  // A helper type has no class table that matters here: the type it extends decides whether there
  // is one.
  const tdef* owner = static_cast<tprocdef*>(called_procdef)->owning_struct;
  if (owner != nullptr && is_helper_def(owner))
    owner = static_cast<const tobjectdef*>(owner)->extended_def;
  if (owner != nullptr && (owner->kind == recorddef || owner->kind == objectdef) &&
      object_options_of(owner).contains(oo_has_vmt) && methodpointer != nullptr) {
    // An instance or a type name has to be turned into its class table, while a class-reference
    // expression already has the right value.
    tnode* self = methodpointer->copy_tree();
    if (!is_class_ref(methodpointer->resultdef) || type_node)
      self = tloadvmtaddrnode_impl->create(ctor_node_create{}, self);
    return self;
  }
  // The owner has no class table, or there is no qualifier to take one from, so self carries
  // nothing and nil is passed.
  return tnilnode_impl->create(ctor_node_create{});
}

tnode* tcallnode::build_vmt_value() {
  // Only constructors and destructors have this hidden argument. Its value depends on how the call
  // was written, and the tests run from the most specific form to the most general, so their order
  // matters. Class references are settled first, then old-style objects, and class instances last.
  const bool constructor = called_procdef->proc_type == potype_constructor;
  const bool destructor = called_procdef->proc_type == potype_destructor;
  if (!constructor && !destructor) report_internal_error(ie_call_vmt_not_constructor);
  if (methodpointer != nullptr && methodpointer->nodetype == calln)
    report_internal_error(ie_call_vmt_of_call);
  const tdef* type = methodpointer != nullptr ? methodpointer->resultdef : nullptr;
  const bool type_node = methodpointer != nullptr && methodpointer->nodetype == typen;
  if (is_class_ref(type)) {
    if (!is_class_def(static_cast<const tclassrefdef*>(type)->pointed_def))
      report_internal_error(ie_call_vmt_classref_not_class);
    if (destructor) report_internal_error(ie_call_vmt_classref_destructor);
    return untyped_pointer_constant(1);
  }
  // Constructor calls made while another constructor is running may concern the object already
  // under construction; the class-instance cases below use this to pick 0.
  const bool in_constructor = current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
                              current_procinfo->procdef->proc_type == potype_constructor;
  if (type != nullptr && is_object_def(type)) {
    // For old-style objects the call flags are tested before the destructor case, so a dispose
    // call gets 0xFFFFFFFF although it calls a destructor. Only calls without any of these flags
    // reach the last line, where an instance passes its class table and a type name passes 0.
    if (callflags.contains(cnf_new_call)) return class_table_of_type(methodpointer);
    if (callflags.contains(cnf_dispose_call)) return untyped_pointer_constant(0xFFFFFFFFu);
    if (callflags.contains(cnf_create_failed))
      return ttypeconvnode_impl->create(ctor_node_create_internal{}, call_vmt_node->copy_tree(),
                                        void_pointer);
    if (callflags.contains(cnf_inherited) || callflags.contains(cnf_member_call) || destructor)
      return untyped_pointer_constant(0);
    return type_node ? untyped_pointer_constant(0) : class_table_of_type(methodpointer);
  }
  // A class instance.
  if (callflags.contains(cnf_inherited)) return untyped_pointer_constant(0);
  // A member call inside a constructor passes 0 for constructors and destructors alike. Elsewhere
  // a destructor gets 1 and a constructor 0xFFFFFFFF.
  if (callflags.contains(cnf_member_call)) {
    if (destructor) return untyped_pointer_constant(in_constructor ? 0 : 1);
    return untyped_pointer_constant(in_constructor ? 0 : 0xFFFFFFFFu);
  }
  if (destructor) {
    if (callflags.contains(cnf_create_failed)) return call_vmt_node->copy_tree();
    return untyped_pointer_constant(1);
  }
  // An explicit Self.Create within a constructor counts as work on the same object and passes 0; a
  // constructor call on any other instance passes 0xFFFFFFFF.
  const bool on_self = methodpointer != nullptr && methodpointer->nodetype == loadn &&
                       static_cast<tloadnode*>(methodpointer)->loadnodeflags.contains(loadnf_is_self);
  return untyped_pointer_constant(in_constructor && on_self ? 0 : 0xFFFFFFFFu);
}

tnode* tcallnode::load_syscall_lib_base() {
  report_internal_error(ie_call_syscall_lib_base);
}

// ---------------------------------------------------------------------------
// Register restrictions and locations

void tcallnode::mark_by_reference_arguments() {
  for (tcallparanode* p = first_para(left); p != nullptr; p = p->next()) {
    // Hidden values filled in just now still need their type; errors are
    // not this step's to report.
    const bool shown = error_already_shown;
    run_type_check(p->left);
    // Restores the flag as it was, so the type check in this loop does not change what later steps
    // see.
    error_already_shown = shown;
    tparavarsym* para = p->parasym;
    if (para == nullptr || p->callparaflags.contains(cpf_varargs_para)) continue;
    const tdef* value_type = p->left->resultdef;
    const bool pointer_value =
        value_type != nullptr && (value_type->kind == pointerdef || is_class_ref(value_type));
    // The value is itself an address, so nothing has to be kept in memory for it and no register
    // restriction is needed.
    if (para->var_options.contains(vo_is_hidden_para) && pointer_value) continue;
    if (!parameter_manager->passes_parameter_by_reference(para->var_kind, para->var_type,
                                                          called_procdef->calling_convention))
      continue;
    const tprocoptions& options = called_procdef->proc_options;
    // An inline routine, or a const parameter of a routine that is no compiler helper, may hand
    // the address on, so the variable also counts as having its address taken. The result
    // parameter gets only the milder restriction that it must be addressable.
    if (!para->var_options.contains(vo_is_funcret) &&
        (options.contains(po_inline) ||
         (!options.contains(po_compilerproc) && para->var_kind == vs_const)))
      forbid_register_allocation(p->left, tregableinfoflags{ra_addr_regable, ra_addr_taken});
    else
      forbid_register_allocation(p->left, tregableinfoflags{ra_addr_regable});
  }
}

void tcallnode::mark_stack_parameter_use() {
  // A parameter may be split over several locations, so the whole chain of each one is walked. One
  // part on the stack is enough to set the flag, and the search ends there. Needs the caller-side
  // locations to be computed already.
  for (tcallparanode* p = first_para(left); p != nullptr; p = p->next()) {
    if (p->parasym == nullptr) continue;
    for (const TCGParaLocation* part = p->parasym->caller_location.first_location;
         part != nullptr; part = part->next_loc)
      if (part->loc_kind == LOC_REFERENCE) {
        if (current_procinfo != nullptr) current_procinfo->flags.include(pi_has_stackparameter);
        return;
      }
  }
}

// Rebuilds the argument chain in evaluation order. Stack arguments come first by rising offset,
// then register arguments from the most to the least complex. Example: stack at 8, register of
// complexity 1, register of complexity 5, stack at 0 end up as stack 0, stack 8, complexity 5,
// complexity 1.
void tcallnode::sort_parameters_by_location() {
  std::vector<tcallparanode*> chain;
  int32_t number = 0;
  for (tcallparanode* p = first_para(left); p != nullptr; p = p->next(), ++number) {
    // The position is recorded before the chain is reordered, and a number given earlier is kept,
    // so the original order can still be found afterwards.
    if (p->order_number == -1) p->order_number = number;
    p->cache_memory_parameter_call();
    p->followed_by_memory_parameter_call = false;
    chain.push_back(p);
  }
  std::vector<tcallparanode*> sorted;
  sorted.reserve(chain.size());
  for (tcallparanode* p : chain) {
    const TCGLoc kind = caller_location_kind(p->parasym);
    auto position = sorted.end();
    // Arguments of any other location kind are simply appended at the end of what has been sorted
    // so far.
    if (is_register_location(kind) || kind == LOC_REFERENCE) {
      const uint32_t complexity = is_register_location(kind) ? estimate_complexity(p->left) : 0;
      position = std::find_if(sorted.begin(), sorted.end(), [&](tcallparanode* other) {
        const TCGLoc other_kind = caller_location_kind(other->parasym);
        // The strict comparison leaves register arguments of equal complexity in their original
        // order.
        if (is_register_location(kind))
          return other_kind != LOC_REFERENCE && estimate_complexity(other->left) < complexity;
        return is_register_location(other_kind) ||
               (other_kind == LOC_REFERENCE &&
                caller_location_offset(other->parasym) > caller_location_offset(p->parasym));
      });
    }
    sorted.insert(position, p);
  }
  // The arguments were collected in vectors first, so changing the links here cannot disturb the
  // walk. The last link must be cleared, or the chain could run in a circle.
  for (size_t i = 0; i < sorted.size(); ++i)
    sorted[i]->right = i + 1 < sorted.size() ? sorted[i + 1] : nullptr;
  left = sorted.empty() ? nullptr : sorted.front();
  // Arguments up to the next one that holds a call with memory parameters
  // are evaluated before it.
  size_t start = 0;
  // For A, B, C, D where B and D contain such calls, A is marked because of B and C because of D.
  // B and D keep false, since each range stops just before the argument that holds the call.
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (!sorted[i]->contains_memory_parameter_call_cached) continue;
    for (size_t j = start; j < i; ++j) sorted[j]->followed_by_memory_parameter_call = true;
    start = i + 1;
  }
}

// ---------------------------------------------------------------------------
// Whole-program facts and the class-table entry

void tcallnode::register_class_instantiation() {
  // An inherited call works on an existing object and creates none, and without a qualifier there
  // is no type to record.
  if (callflags.contains(cnf_inherited) || callflags.contains(cnf_anon_inherited) ||
      callflags.contains(cnf_ignore_devirt_wpo) || methodpointer == nullptr ||
      called_procdef == nullptr)
    return;
  // With whole-program facts loaded, a routine known not to be live adds no instantiations.
  if (wpo_manager != nullptr && !wpo_manager->current_routine_is_live()) return;
  tdef* type = methodpointer->resultdef;
  if (is_class_ref(type)) {
    if (!called_procdef->creates_instance(methodpointer)) return;
    const tnode* base = methodpointer;
    // A type name may by now be wrapped in a load of its class table. With the wrapper removed, a
    // type node means the exact class is known, and only that class is recorded.
    if (base->nodetype == loadvmtaddrn) base = static_cast<const tunarynode*>(base)->left;
    if (base->nodetype == typen) {
      static_cast<tclassrefdef*>(type)->pointed_def->note_class_instantiation();
      return;
    }
    // X.ClassType.Create: the class of X rather than any class.
    if (methodpointer->nodetype == calln) {
      const auto* inner = static_cast<const tcallnode*>(methodpointer);
      const tdef* x = inner->methodpointer != nullptr ? inner->methodpointer->resultdef : nullptr;
      // A ClassType call on an instance narrows the result to the declared class of X. For TObject
      // this would say nothing useful, so such calls fall through to the general case.
      if (inner->called_procsym != nullptr &&
          upper_string(inner->called_procsym->real_name) == "CLASSTYPE" && x != nullptr &&
          is_class_def(x) && x != tobject_def) {
        cclassrefdef->create(ctor_def_create{}, const_cast<tdef*>(x))->note_class_instantiation();
        return;
      }
    }
    // The class is known only at run time, so the reference type itself is recorded, standing for
    // the classes it may hold.
    type->note_class_instantiation();
    return;
  }
  if (type != nullptr && is_object_def(type)) {
    // An old-style object comes into being through new, or through a constructor called on a
    // variable. Dispose, inherited and member calls and calls qualified by a type name work on
    // existing storage and are not counted.
    if (callflags.contains(cnf_new_call) ||
        (called_procdef->proc_type == potype_constructor &&
         !callflags.contains(cnf_dispose_call) && !callflags.contains(cnf_inherited) &&
         !callflags.contains(cnf_member_call) && methodpointer->nodetype != typen))
      type->note_class_instantiation();
  }
}

void tcallnode::build_vmt_entry_load() {
  // Only a call that is dispatched at run time needs an entry: one through a procedural value,
  // with a forced target or qualified by a type name already has a fixed destination.
  if (right != nullptr || forced_procdef != nullptr || called_procdef == nullptr ||
      called_procdef->kind != procdef || methodpointer == nullptr ||
      methodpointer->nodetype == typen)
    return;
  auto* routine = static_cast<tprocdef*>(called_procdef);
  if (!routine->proc_options.contains(po_virtualmethod) || routine->owning_struct == nullptr ||
      is_helper_def(routine->owning_struct) || routine->owning_struct->kind != objectdef)
    return;
  auto* owner = static_cast<tobjectdef*>(routine->owning_struct);
  // The method pointer is copied because the original is still part of the call. The type check
  // that follows gives the table its layout type, which the slot lookup needs.
  tnode* table = tderefnode_impl->create(ctor_node_create{},
                                         insert_object_check(methodpointer->copy_tree()));
  run_type_check(table);
  // A damaged unit file stops the compilation while the slot is looked
  // up: the table load is held until the slot is known.
  std::unique_ptr<tnode> held_table(table);
  const tdef* layout = table->resultdef;
  tsym* field = nullptr;
  if (layout != nullptr && (layout->kind == recorddef || layout->kind == objectdef))
    field = vmt_slot_field_at(static_cast<const tabstractrecorddef*>(layout),
                              owner->vmt_slot_offset(routine->ext_number));
  // The subscript node takes over the table from here on. The entry is built after the other
  // children had their passes, so its own type check and first pass are run here.
  vmt_entry = tsubscriptnode_impl->create(ctor_node_create{}, field, held_table.release());
  run_type_check(vmt_entry);
  run_first_pass(vmt_entry);
}

// ---------------------------------------------------------------------------
// Folding of Str and Val on constants

tnode* tcallnode::try_simplify(bool) {
  // Folds helper calls marked with an intrinsic code, and only at optimisation level 3. Returning
  // nullptr at any point leaves the call untouched, so each check below must come before something
  // is built.
  if (intrinsiccode == 0 || !active_settings.optimizer_switch_set.contains(cs_opt_level3))
    return nullptr;
  const int32_t count = parameter_count();
  if (intrinsiccode == in_str_x_string) {
    if (count < 3) return nullptr;
    // The last three parameters are destination, width and value, so they are counted from the
    // end, which allows for helpers with extra parameters in front.
    tcallparanode* destination = para_by_order(count - 3);
    tcallparanode* width_para = para_by_order(count - 2);
    tcallparanode* value_para = para_by_order(count - 1);
    if (destination == nullptr || width_para == nullptr || value_para == nullptr) return nullptr;
    tnode* width = skip_conversions(width_para->left, true);
    tnode* value = skip_conversions(value_para->left, true);
    if (width->nodetype != ordconstn || value->nodetype != ordconstn) return nullptr;
    std::string text = constexpr_to_str(static_cast<tordconstnode*>(value)->value);
    const Tconstexprint w = static_cast<tordconstnode*>(width)->value;
    // Pads on the left as Str does: 42 with width 5 has two characters, so three blanks are put in
    // front. A width no greater than the text changes nothing.
    if (w.is_signed && w.svalue() > static_cast<int64_t>(text.size()) && w.svalue() <= 255)
      text.insert(0, static_cast<size_t>(w.svalue()) - text.size(), ' ');
    tnode* constant = nullptr;
    // A one-character text becomes a character constant and not a string, with the system unit's
    // CHAR type when it can be found.
    if (text.size() == 1) {
      tsym* char_type = lookup_system_type("CHAR");
      tdef* def = char_type != nullptr ? char_type->symbol_type() : ansichar_def;
      constant = tordconstnode_impl->create(
          ctor_node_create{}, constexpr_from_int64(static_cast<unsigned char>(text[0])), def,
          false);
    } else {
      constant = tstringconstnode_impl->create(ctor_node_create{}, text);
    }
    // The assignment takes the place of the whole call, so it works on a copy of the destination,
    // which is still owned by the argument.
    return create_assignment_node(destination->left->copy_tree(), constant);
  }
  if (intrinsiccode == in_val_x) {
    // Here the parameters are counted from the front: error code, source text, size. The source
    // must be a constant that is not wide, since the conversion works on single bytes.
    tcallparanode* code = para_by_order(0);
    tcallparanode* source = para_by_order(1);
    tcallparanode* size_para = para_by_order(2);
    if (code == nullptr || source == nullptr || size_para == nullptr ||
        source->left->nodetype != stringconstn ||
        static_cast<tstringconstnode*>(source->left)->wide_value != nullptr ||
        called_procsym == nullptr)
      return nullptr;
    // Only the helpers of the native signed and unsigned integers.
    const std::string prefix = called_procsym->name().substr(0, 12);
    if (prefix != "zek_val_sint" && prefix != "zek_val_uint") return nullptr;
    tnode* size_node = skip_conversions(size_para->left, true);
    if (size_node->nodetype != ordconstn) return nullptr;
    const int64_t size = static_cast<tordconstnode*>(size_node)->value.svalue();
    if (size != 1 && size != 2 && size != 4 && size != 8) report_internal_error(ie_call_val_size);
    if (resultdef == nullptr || resultdef->kind != orddef)
      report_internal_error(ie_call_val_result_not_ordinal);
    const bool is_signed = def_is_signed(resultdef);
    const tvalresult converted =
        val_integer(static_cast<tstringconstnode*>(source->left)->value_as_string(), is_signed,
                    static_cast<int32_t>(size));
    // The call becomes a block of two statements: the error code is stored, then the converted
    // value follows as the value of the block. For "12x" the code is set to 3 and the value is 0.
    tstatementnode* last = nullptr;
    tblocknode* block = create_internal_block(last);
    // The new block starts with a placeholder statement, which is freed and reused for the
    // assignment; last is moved on when the value is appended.
    delete last->left;
    last->left = create_assignment_node(
        code->left->copy_tree(),
        tordconstnode_impl->create(ctor_node_create{},
                                   constexpr_from_int64(converted.error_position),
                                   code->left->resultdef, false));
    // The signedness must follow the result type, or a large unsigned 8-byte value would turn into
    // a negative constant.
    Tconstexprint value = is_signed ? constexpr_from_int64(static_cast<int64_t>(converted.value))
                                    : constexpr_from_qword(converted.value);
    append_statement(last, tordconstnode_impl->create(ctor_node_create{}, value, resultdef, false));
    return block;
  }
  return nullptr;
}
