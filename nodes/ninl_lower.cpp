// The lowerings of the built-in node that become statement blocks or
// runtime-helper calls in the first pass: Inc and Dec under range or
// overflow checks, SetLength, Copy, New with a type, Assert, PopCnt and the
// atomics.  Each slot answers the replacement or nil to keep the node.

#include <algorithm>
#include <memory>
#include <string>

#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"

namespace {

// Gives a constant the native signed integer type; callers choose per value whether the range
// check applies.
tnode* native_constant(const Tconstexprint& value, bool range_check) {
  return tordconstnode_impl->create(ctor_node_create{}, value, native_sint_def, range_check);
}

// Types the call node with the caller's result type, which lower_copy needs because one helper
// serves more than one string or array type.
tnode* typed_helper_call(const std::string& name, tnode* chain, tdef* result) {
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, name, chain,
                                result);
}

// The first node of the chain in `chain` taken off and freed; answers its
// value.
tnode* pop_first_argument(tnode*& chain) {
  // The chain must not be empty. Its right link is cleared before the delete so that the remaining
  // nodes, which the caller's variable now points to, are not freed with the first one.
  auto* first = static_cast<tcallparanode*>(chain);
  tnode* value = take_value(first);
  chain = first->right;
  first->right = nullptr;
  delete first;
  return value;
}

// Gives the middle part of the helper's name. An amount changes the word for Inc and Dec alone: a
// decrement with an amount on an s32bit result becomes zek_atomic_sub_32, one without becomes
// zek_atomic_dec_32.
const char* atomic_operation(int32_t number, bool with_amount) {
  switch (number) {
    case in_atomic_inc: return with_amount ? "add" : "inc";
    case in_atomic_dec: return with_amount ? "sub" : "dec";
    case in_atomic_xchg: return "xchg";
    case in_atomic_cmp_xchg: return "cmp_xchg";
    default: report_internal_error(ie_atomic_unknown_number);
  }
}

// Gives the last part of the helper's name, the operand width in bits. A pointer takes the
// target's pointer size, so 8 bytes give "64". Of the integers just the signed kinds are accepted;
// an unsigned result type ends in an internal error, so the node must have a signed or pointer
// result type before lower_atomic runs.
std::string atomic_width(const tdef* def) {
  if (def_is_pointer(def)) return std::to_string(void_pointer->byte_size() * 8);
  if (!def_is_integer(def)) report_internal_error(ie_atomic_result_kind);
  switch (static_cast<const torddef*>(def)->ord_kind) {
    case s8bit: return "8";
    case s16bit: return "16";
    case s32bit: return "32";
    case s64bit: return "64";
    default: report_internal_error(ie_atomic_width);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Inc and Dec

tnode* tinlinenode::lower_inc_dec() {
  // Set before the decision, so it also holds when nil is returned and the node stays.
  expectloc = LOC_VOID;
  const bool checked =
      localswitches.contains(cs_check_overflow) || localswitches.contains(cs_check_range);
  // Pointers stay with the node even under checks; inc_dec_to_assignment relies on this, since it
  // treats whatever is not an integer as an enumeration, character or boolean.
  if (checked && !def_is_pointer(chain_value_slot(1)->resultdef)) return inc_dec_to_assignment();
  return nullptr;
}

// Rewrites the call as a block that assigns variable plus or minus amount to the variable, with a
// checked conversion around the sum. The variable is copied and stays in this node, while the
// amount is moved out of it. The chain here starts with the variable, unlike the one in
// lower_setlength, where the variable comes last.
tnode* tinlinenode::inc_dec_to_assignment() {
  if (chain_node(3) != nullptr) report_internal_error(ie_inc_dec_third_argument);
  // The block and the address temp's delete node (which owns the temp's
  // record) are held until returned: a missing helper ends the compile in
  // the checks' first pass.
  tstatementnode* last = nullptr;
  std::unique_ptr<tnode> block(create_internal_block(last));
  const tnode* variable = chain_value_slot(1);
  tdef* type = variable->resultdef;

  tnode* amount = nullptr;
  if (tcallparanode* second = chain_node(2)) {
    amount = take_value(second);
    // Unlinked before the delete, so that the variable's node does not keep a pointer to the freed
    // one.
    static_cast<tcallparanode*>(left)->right = nullptr;
    delete second;
  } else {
    const Tconstexprint one = constexpr_from_int64(1);
    tdef* amount_type = nullptr;
    // The type of the implicit 1 must hold both the variable's range and 1 itself. For a subrange
    // 5..10 the bounds passed are 1 and 10, for an enumeration with the single value 0 they are 0
    // and 1.
    int_type_for_range(std::min(ordinal_low_bound(type), one),
                       std::max(ordinal_high_bound(type), one), amount_type);
    amount = tordconstnode_impl->create(ctor_node_create{}, one, amount_type, false);
  }
  run_type_check(amount);

  // An expression that costs more than a load is evaluated once, through
  // its address.
  ttempcreatenode* address = nullptr;
  std::unique_ptr<tnode> address_delete;
  tnode* operand = nullptr;
  // The variable's tree is needed twice, as operand and as target. Without the temp a call inside
  // an array index would run twice.
  if (estimate_complexity(variable) > 3) {
    address = persistent_temp(void_pointer, true);
    append_statement(last, address);
    address_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, address));
    append_statement(
        last, tassignmentnode_impl->create(
                  ctor_node_create{}, temp_ref(address),
                  taddrnode_impl->create(ctor_node_create_internal{}, variable->copy_tree())));
    // The temp is an untyped pointer, so the dereference is given the variable's type back. The
    // target is copied from this expression, which therefore has to remain assignable.
    operand = ttypeconvnode_impl->create(
        ctor_node_create_internal{}, tderefnode_impl->create(ctor_node_create{}, temp_ref(address)),
        type);
  } else {
    // A cheap variable is simply duplicated, so it is evaluated once for reading and once for
    // storing.
    operand = variable->copy_tree();
  }
  // Copied before the operand is wrapped in the integer conversion below, because the target must
  // be the variable itself and not a converted value.
  tnode* target = operand->copy_tree();
  target->flags.exclude(nf_modify);

  // Enumerations, characters and booleans have no addition of their own, so both operands are
  // computed as native signed integers and the sum is converted back afterwards.
  const bool integer = def_is_integer(type);
  if (!integer) {
    operand = ttypeconvnode_impl->create(ctor_node_create_internal{}, operand, native_sint_def);
    amount = ttypeconvnode_impl->create(ctor_node_create_internal{}, amount, native_sint_def);
  }
  tnode* value = taddnode_impl->create(ctor_node_create{}, inlinenumber == in_inc_x ? addn : subn,
                                       operand, amount);
  // The checked conversion: to the variable's type, or for enumerations,
  // characters and booleans to a 32-bit range of their values.
  tdef* checked_type = type;
  // With an enumeration of values 0..2, Inc of the value 2 computes 3, and the conversion to a
  // 32-bit type bounded by 0..2 is where the check sees it.
  if (!integer)
    checked_type = corddef->create(ctor_def_create{}, s32bit, ordinal_low_bound(type),
                                   ordinal_high_bound(type), true);
  if (flags.contains(nf_internal))
    value = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, checked_type);
  else
    value = ttypeconvnode_impl->create(ctor_node_create{}, value, checked_type);
  // Outside the checked conversion, so that the range is tested before the value takes the
  // variable's own type for the assignment.
  value = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, type);
  // The amount already went through a type check and the operand is copied from a checked tree;
  // the new expression has to be checked as a whole.
  reset_tree_for_recheck(value);
  run_type_check_checked(value);

  tnode* assignment = tassignmentnode_impl->create(ctor_node_create{}, target, value);
  {
    // Held while its first pass may make the checks' helper calls.
    const tnode_slot_guard<tnode> assignment_guard(assignment);
    run_first_pass(assignment);
    append_statement(last, assignment);
    // Emptying the slot ends the guard's hold. The block owns the assignment from here on, and the
    // guard would otherwise free it as well.
    assignment = nullptr;
  }
  // The address temp may go only after the assignment, which reads it for both the operand and the
  // target.
  if (address_delete != nullptr) append_statement(last, address_delete.release());
  tnode* lowered = block.release();
  // This lowering runs the first pass on its block itself; the others here return theirs without
  // it.
  run_first_pass(lowered);
  return lowered;
}

// ---------------------------------------------------------------------------
// SetLength and Copy

tnode* tinlinenode::lower_setlength() {
  // The chain lists the last source argument first. For SetLength(a, 3, 4) the count is 3: node 1
  // holds 4, node 2 holds 3 and node 3 holds the variable, which leaves two lengths.
  const int32_t count = chain_length(left);
  if (count < 2) report_internal_error(ie_inline_argument_missing);
  tcallparanode* variable_node = chain_node(count);
  tdef* type = variable_node->left->resultdef;
  const int32_t lengths = count - 1;

  if (def_is_dynamic_array(type)) {
    // A single constant length of 0 needs no dimension array and becomes a clear call. A zero
    // known only at run time takes the general path below.
    if (lengths == 1 &&
        is_ordinal_constant_with_value(chain_node(1)->left, constexpr_from_int64(0))) {
      tnode* variable = take_value(variable_node);
      return helper_call("zek_dynarray_clear",
                         call_argument(init_type_information_address(type),
                                  call_argument(as_untyped_pointer(variable), nullptr)));
    }
    // The lengths go to an array temp: element i holds dimension i+1.  The
    // block and the temp's delete node (which owns the temp's record) are
    // held until returned: a missing helper ends the compile half-way.
    tstatementnode* last = nullptr;
    std::unique_ptr<tnode> block(create_internal_block(last));
    // One native integer for each length: two lengths with 8-byte integers make a temp of 16
    // bytes.
    tdef* dims_type = tarraydef::get_shared_plain(native_sint_def, lengths);
    auto* dims = ttempcreatenode_impl->create(
        ctor_node_create{}, dims_type, lengths * static_cast<int32_t>(native_sint_def->byte_size()),
        tt_persistent, false);
    append_statement(last, dims);
    std::unique_ptr<tnode> dims_delete(ttempdeletenode_impl->create(ctor_node_create{}, dims));
    // For SetLength(a, 3, 4) position 1 puts 4 into element 1 and position 2 puts 3 into element
    // 0. The length expressions are thus evaluated from the last dimension to the first.
    for (int32_t position = 1; position <= lengths; ++position) {
      tnode* element = tvecnode_impl->create(
          ctor_node_create{}, temp_ref(dims),
          native_constant(constexpr_from_int64(lengths - position), false));
      append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, element,
                                                          take_value(chain_node(position))));
    }
    // The helper receives the address of element 0 together with the number of lengths.
    tnode* first_element = tvecnode_impl->create(ctor_node_create{}, temp_ref(dims),
                                                 native_constant(constexpr_from_int64(0), false));
    // Pushed in call order: the chain lists the last parameter first.
    tnode* chain = call_argument(as_untyped_pointer(take_value(variable_node)), nullptr);
    chain = call_argument(init_type_information_address(type), chain);
    chain = call_argument(native_constant(constexpr_from_int64(lengths), true), chain);
    chain =
        call_argument(taddrnode_impl->create(ctor_node_create_internal{}, first_element), chain);
    append_statement(last, helper_call("zek_dynarray_setlength", chain));
    // Follows the helper call, which reads the lengths through the temp's address.
    append_statement(last, dims_delete.release());
    return block.release();
  }

  if (type->kind != stringdef) report_internal_error(ie_setlength_kind);
  const auto* string = static_cast<const tstringdef*>(type);
  // For strings the chain already stands in the helper's order, length before variable, and is
  // handed over whole.
  tnode* chain = take_left();
  // Ansi strings get their code page as the last parameter.
  if (string->string_kind == st_ansistring)
    chain = call_argument(tordconstnode_impl->create(ctor_node_create{},
                                                constexpr_from_int64(string->code_page_or_zero()),
                                                word_def, true),
                     chain);
  // The string type supplies the middle of the name, so each string kind reaches its own helper.
  return helper_call(std::string("zek_") + string->helper_name_part() + "_setlength", chain);
}

// Chooses the helper by the result type first and by the source type after that. String helpers
// take the argument chain as it stands; for a dynamic array result a new chain is built from it.
tnode* tinlinenode::lower_copy() {
  tdef* result = resultdef;
  // Copy(s, 5) becomes a copy from 5 with the largest native integer as count. The added node goes
  // to the front because the last argument comes first, and the chain length is therefore taken
  // again below.
  if (chain_length(left) == 2)
    left = call_argument(native_constant(ordinal_high_bound(native_sint_def), false), left);
  const int32_t count = chain_length(left);
  if (count < 1) report_internal_error(ie_inline_argument_missing);
  tcallparanode* source_node = chain_node(count);
  tdef* source_type = source_node->left->resultdef;

  if (def_is_ansistring(result)) return typed_helper_call("zek_ansistr_copy", take_left(), result);
  if (def_is_widestring(result)) return helper_call("zek_widestr_copy", take_left());
  if (def_is_unicodestring(result)) return helper_call("zek_unicodestr_copy", take_left());
  // Must come before the short string fallback, which would otherwise take a character source too.
  if (def_is_char(source_type)) return helper_call("zek_char_copy", take_left());
  if (!def_is_dynamic_array(result)) return helper_call("zek_shortstr_copy", take_left());

  const bool open = def_is_open_array(source_type);
  if (!open && !def_is_dynamic_array(source_type)) report_internal_error(ie_copy_source_kind);
  if (count != 1 && count != 3) report_internal_error(ie_copy_argument_count);
  tnode* source = take_value(source_node);
  // An open array has its address taken, while a dynamic array's own value is passed as the
  // pointer.
  tnode* source_address = open ? taddrnode_impl->create(ctor_node_create_internal{}, source)
                               : as_untyped_pointer(source);
  // Pushed in call order: the chain lists the last parameter first.
  tnode* chain = call_argument(source_address, nullptr);
  chain = call_argument(init_type_information_address(result), chain);
  if (count == 3) {
    // In Copy(a, 2, 5) node 2 holds the start 2 and node 1 the count 5. Copies are used, as the
    // originals stay in this node until it is emptied below.
    chain = call_argument(chain_node(2)->left->copy_tree(), chain);
    chain = call_argument(chain_node(1)->left->copy_tree(), chain);
  } else {
    // A copy of the whole array is expressed as start 0 with the largest possible count.
    chain = call_argument(native_constant(constexpr_from_int64(0), false), chain);
    chain = call_argument(native_constant(ordinal_high_bound(native_sint_def), false), chain);
  }
  // The source already belongs to the new chain, so the length call gets a tree of its own.
  chain = call_argument(create_inline_node(in_length_x, false, source->copy_tree()), chain);
  const auto* array = static_cast<const tarraydef*>(source_type);
  chain = call_argument(native_constant(constexpr_from_int64(array->element_byte_size()), false),
                        chain);
  tdef* element = array->element_def;
  // Elements that need initialisation or finalisation are described by their type information; for
  // others the helper gets a nil pointer.
  if (element != nullptr && element->needs_init_final())
    chain = call_argument(init_type_information_address(element), chain);
  else
    chain = call_argument(tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(0),
                                                     void_pointer, false),
                          chain);
  // Frees the start and count nodes left over, which must wait until both were copied above.
  delete take_left();
  return typed_helper_call("zek_array_to_dynarray_copy", chain, result);
}

// ---------------------------------------------------------------------------
// New, Assert and PopCnt

tnode* tinlinenode::lower_new() {
  // The block allocates the memory, initialises it if the type needs that, and yields the pointer
  // through its last statement.
  tdef* pointer = resultdef;
  tdef* pointed = static_cast<tabstractpointerdef*>(pointer)->pointed_def;
  // The block and the temp's delete node (which owns the temp's record) are
  // held until returned: a missing helper ends the compile half-way.
  tstatementnode* last = nullptr;
  std::unique_ptr<tnode> block(create_internal_block(last));
  ttempcreatenode* memory = persistent_temp(pointer, true);
  append_statement(last, memory);
  // The temp's delete statement stands before the final read of the temp. Releasing it to a normal
  // temp, instead of ending it outright, keeps the pointer readable for that last statement.
  std::unique_ptr<tnode> memory_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, memory));
  tnode* size = tordconstnode_impl->create(
      ctor_node_create{}, constexpr_from_int64(pointed->byte_size()), longint_def, true);
  tnode* allocation = helper_call("zek_getmem", call_argument(size, nullptr));
  append_statement(last,
                   tassignmentnode_impl->create(ctor_node_create{}, temp_ref(memory), allocation));
  // Has to follow the assignment, since the helper is given the pointer stored in the temp.
  if (pointed->needs_init_final()) {
    tnode* chain = call_argument(init_type_information_address(pointed),
                                 call_argument(temp_ref(memory), nullptr));
    append_statement(last, helper_call("zek_initialize", chain));
  }
  append_statement(last, memory_delete.release());
  append_statement(last, temp_ref(memory));
  return block.release();
}

// Turns the call into an if statement on the negated condition. As the helper call is the branch,
// the message expression is evaluated only when the assertion fails.
tnode* tinlinenode::lower_assert() {
  if (left == nullptr || left->nodetype != callparan)
    report_internal_error(ie_inline_argument_missing);
  auto* first = static_cast<tcallparanode*>(left);
  // Held until the helper call is made: a missing helper ends the compile.
  std::unique_ptr<tnode> condition(take_value(first));
  // The message keeps its parameter node and becomes the tail of the helper's chain. It is
  // detached first so that deleting the condition's node leaves it alive.
  tnode* message = first->right;
  first->right = nullptr;
  delete take_left();
  std::string file_name;
  // Without a current module or its list of source files the name stays empty.
  if (current_module != nullptr && current_module->source_files != nullptr)
    file_name = current_module->source_files->name_of_index(current_source_position.fileindex);
  // In call order: message, file name, line, frame; the chain lists the
  // last first.
  tnode* chain =
      call_argument(tstringconstnode_impl->create(ctor_node_create{}, file_name), message);
  chain = call_argument(create_integer_constant(constexpr_from_int64(fileposinfo.line)), chain);
  chain = call_argument(create_inline_node(in_get_frame, false, nullptr), chain);
  tnode* call = helper_call("zek_assert", chain);
  tnode* failed = tnotnode_impl->create(ctor_node_create{}, condition.release());
  tnode* result = tifnode_impl->create(ctor_node_create_internal{}, failed, call, nullptr);
  result->flags.include(nf_internal);
  return result;
}

// Accepts the unsigned kinds alone, the reverse of atomic_width. A type that is not an integer is
// mapped to uvoid and so ends in the same internal error as a signed one.
tnode* tinlinenode::lower_popcnt() {
  const tdef* type = operand_slot()->resultdef;
  const char* kind = nullptr;
  switch (def_is_integer(type) ? static_cast<const torddef*>(type)->ord_kind : uvoid) {
    case u8bit: kind = "byte"; break;
    case u16bit: kind = "word"; break;
    case u32bit: kind = "dword"; break;
    case u64bit: kind = "qword"; break;
    default: report_internal_error(ie_popcnt_kind);
  }
  tnode* operand = take_left();
  // The argument may be a bare expression or already a parameter node; the helper call needs a
  // chain.
  if (operand->nodetype != callparan) operand = call_argument(operand, nullptr);
  return helper_call(std::string("zek_popcnt_") + kind, operand);
}

// ---------------------------------------------------------------------------
// The atomics

tnode* tinlinenode::lower_atomic() {
  // Counted before the chain is taken and shortened, because the number of arguments selects the
  // helper and the result handling.
  const int32_t arguments = chain_length(left);
  const bool with_amount =
      (inlinenumber == in_atomic_inc || inlinenumber == in_atomic_dec) && arguments == 2;
  const std::string name = std::string("zek_atomic_") +
                           atomic_operation(inlinenumber, with_amount) + "_" +
                           atomic_width(resultdef);
  tnode* chain = take_left();
  // Puts the last source argument first. A compare-exchange with four arguments then starts with
  // the success variable, followed by the comparand.
  invert_parameter_order(chain);
  // Held until the helper call is made: a missing helper ends the compile.
  std::unique_ptr<tnode> held_success;
  std::unique_ptr<tnode> held_kept;  // the comparand or the amount
  if (inlinenumber == in_atomic_cmp_xchg && arguments == 4) {
    // The helper has no parameter for the success variable, so it leaves the chain. The comparand
    // stays in it and a copy is kept for the comparison after the call.
    held_success.reset(pop_first_argument(chain));
    held_kept.reset(static_cast<tcallparanode*>(chain)->left->copy_tree());
  } else if (with_amount) {
    held_kept.reset(static_cast<tcallparanode*>(chain)->left->copy_tree());
  }
  // The helper is chosen by width alone, so its result is given the node's own type, which may be
  // a pointer.
  tnode* call =
      ttypeconvnode_impl->create(ctor_node_create_internal{}, helper_call(name, chain), resultdef);
  tnode* success = held_success.release();
  tnode* kept = held_kept.release();
  // Exchanges, compare-exchanges without a success variable and increments or decrements by one
  // need nothing beyond the helper's result.
  if (kept == nullptr) return call;

  tstatementnode* last = nullptr;
  tnode* block = create_internal_block(last);
  ttempcreatenode* value = persistent_temp(resultdef, true);
  append_statement(last, value);
  if (success != nullptr) {
    // The result is stored first because success is derived from it: with comparand 7, a returned
    // 7 means the exchange took place and a returned 9 that it did not.
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, temp_ref(value), call));
    tnode* comparand = ttypeconvnode_impl->create(ctor_node_create_internal{}, kept, resultdef);
    append_statement(
        last, tassignmentnode_impl->create(
                  ctor_node_create{}, success,
                  taddnode_impl->create(ctor_node_create{}, equaln, comparand, temp_ref(value))));
  } else {
    // The new value the helper stored wraps as the helper's addition did:
    // the result computed again from the old one is not checked either.
    tnode* sum = taddnode_impl->create(ctor_node_create{},
                                       inlinenumber == in_atomic_inc ? addn : subn, call, kept);
    tnode* store = tassignmentnode_impl->create(ctor_node_create{}, temp_ref(value), sum);
    // Both nodes lose the checks, the sum for its overflow and the store for its range: an 8-bit
    // 127 plus 1 must give -128 here without an error.
    for (tnode* unchecked : {sum, store}) {
      unchecked->localswitches.exclude(cs_check_overflow);
      unchecked->localswitches.exclude(cs_check_range);
    }
    append_statement(last, store);
  }
  // Released to a normal temp, as in lower_new, because the next statement still reads it as the
  // block's value.
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, value));
  append_statement(last, temp_ref(value));
  return block;
}
