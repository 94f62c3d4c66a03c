// The WebAssembly class of built-in routine calls.

#include "wasm/nwasminl.h"

#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/procinfo.h"
#include "codegen/tgobj.h"
#include "msgidx.h"
#include "nodes/ncal.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm/tgcpu.h"
#include "wasm/wasmtypes.h"

namespace {

// The lookup goes to the settings active at the moment of the call, so the type check, the first
// pass and code generation each see the switches in force when they run.
bool switch_set(ttargetswitch which) {
  return active_settings.target_switch_set.contains(which);
}

// Appending an instruction does not change the tracked stack height, so the one value pushed here
// is counted by hand. For a 32-bit operand the constant is narrowed first; the values passed in
// this unit (0.5, 1.0 and plus or minus 2^63) are exact in both widths.
void push_float_constant(TAsmList* list, bool single, double value) {
  if (single)
    list->append_item(taicpu::create_with_single(a_f32_const, static_cast<float>(value)));
  else
    list->append_item(taicpu::create_with_double(a_f64_const, value));
  wasm_hlcg().stack_height_up(list, 1);
}

// ISO 7185 and Extended Pascal round halves away from zero; the other
// modes to the even neighbour.
bool rounds_half_away_from_zero() {
  // This decides only how ties go in generate_round: 2.5 becomes 3 and -2.5 becomes -3 when true,
  // 2 and -2 when false.
  return active_settings.mode_switch_set.contains(m_iso) ||
         active_settings.mode_switch_set.contains(m_extpas);
}

// The position of a read-modify-write number within its group of seven
// (three 32-bit widths, then four 64-bit ones).
bool is_64bit_rmw(int32_t number) {
  // Valid only for numbers from in_wasm32_i32_atomic_rmw8_add_u up to the last xchg. With offset 8
  // the remainder is 1, a 32-bit width; with offset 10 it is 3, the first 64-bit one. The test
  // holds only while every operation keeps its seven widths in this order.
  return (number - in_wasm32_i32_atomic_rmw8_add_u) % 7 >= 3;
}

// Built-ins of one shape take the same number of stack operands and share a generator method. The
// argument count, the result type and the code generation all switch on this value, so a new shape
// needs a case in each of them.
enum class tbuiltinshape {
  none,               // not a WebAssembly built-in
  memory_size,
  memory_grow,
  unreachable,
  throw_exception,
  memory_copy,
  memory_fill,
  fence,
  two_operand,        // read-modify-write and notify
  three_operand,      // compare-exchange and waits
  atomic_load,
  atomic_store,
  tls_get,
  set_base_pointer,
};

tbuiltinshape shape_of(int32_t number) {
  // Numbers outside the WebAssembly range leave here, which lets the final return treat whatever
  // is left as a store.
  if (!is_wasm_builtin_number(number)) return tbuiltinshape::none;
  switch (number) {
    case in_wasm32_memory_size: return tbuiltinshape::memory_size;
    case in_wasm32_memory_grow: return tbuiltinshape::memory_grow;
    case in_wasm32_unreachable: return tbuiltinshape::unreachable;
    case in_wasm32_throw_zekexception: return tbuiltinshape::throw_exception;
    case in_wasm32_memory_copy: return tbuiltinshape::memory_copy;
    case in_wasm32_memory_fill: return tbuiltinshape::memory_fill;
    case in_wasm32_atomic_fence: return tbuiltinshape::fence;
    case in_wasm32_memory_atomic_notify: return tbuiltinshape::two_operand;
    case in_wasm32_memory_atomic_wait32:
    case in_wasm32_memory_atomic_wait64: return tbuiltinshape::three_operand;
    case in_wasm32_tls_size:
    case in_wasm32_tls_align:
    case in_wasm32_tls_base: return tbuiltinshape::tls_get;
    case in_wasm32_set_base_pointer: return tbuiltinshape::set_base_pointer;
    default: break;
  }
  // The remaining numbers are classified by range, which relies on the enumeration keeping each
  // family contiguous. The compare-exchange family is kept apart from the other read-modify-write
  // numbers because it takes three operands: address, expected value and replacement.
  if (number >= in_wasm32_i32_atomic_rmw8_cmpxchg_u && number <= in_wasm32_i64_atomic_rmw_cmpxchg)
    return tbuiltinshape::three_operand;
  if (number >= in_wasm32_i32_atomic_rmw8_add_u && number <= in_wasm32_i64_atomic_rmw_xchg)
    return tbuiltinshape::two_operand;
  if (number >= in_i32_atomic_load8_u && number <= in_i64_atomic_load)
    return tbuiltinshape::atomic_load;
  // Nothing is checked here: a number that passes is_wasm_builtin_number and matches no case above
  // is taken for a store. A newly added built-in therefore has to be recognised earlier in this
  // function.
  return tbuiltinshape::atomic_store;  // in_i32_atomic_store8 .. in_i64_atomic_store
}

// The default stands for in_wasm32_tls_base, so call this only for numbers whose shape is tls_get.
const char* tls_global_name(int32_t number) {
  switch (number) {
    case in_wasm32_tls_size: return "__tls_size";
    case in_wasm32_tls_align: return "__tls_align";
    default: return "__tls_base";
  }
}

// The values of a built-in's arguments in source order.  One argument is
// the operand itself (or a chain of one); several are the call's
// parameter chain, whose first node holds the last argument.
std::vector<tnode*> arguments_in_source_order(tnode* operand, int32_t count) {
  std::vector<tnode*> values;
  // With a count of zero the operand is not looked at, and the size check below is skipped too.
  if (count == 0) return values;
  if (operand != nullptr && operand->nodetype == callparan) {
    // Inserting at the front undoes the reversal of the chain. For arguments a, b, c the nodes
    // come as c, b, a, and the vector grows from c to b, c to a, b, c.
    for (tnode* chain = operand; chain != nullptr;
         chain = static_cast<tcallparanode*>(chain)->right)
      values.insert(values.begin(), static_cast<tcallparanode*>(chain)->left);
  } else if (operand != nullptr) {
    values.push_back(operand);
  }
  // A null operand with a nonzero count also ends up here, since the vector is then empty. The
  // generators rely on this check, as they lower the stack height by fixed amounts.
  if (static_cast<int32_t>(values.size()) != count)
    report_internal_error(ie_cginl_target_builtin);
  return values;
}

}  // namespace

// ---------------------------------------------------------------------------
// The table of the WebAssembly built-ins

TAsmOp wasm_builtin_instruction(int32_t number) {
  // Built-ins whose generator picks the instruction itself, such as the throw, the TLS reads and
  // the base pointer store, have no entry and give A_None, just like numbers that are not
  // WebAssembly built-ins.
  switch (number) {
    case in_wasm32_memory_size: return a_memory_size;
    case in_wasm32_memory_grow: return a_memory_grow;
    case in_wasm32_unreachable: return a_unreachable;
    case in_wasm32_memory_copy: return a_memory_copy;
    case in_wasm32_memory_fill: return a_memory_fill;
    case in_wasm32_atomic_fence: return a_atomic_fence;
    default: break;
  }
  // The read-modify-write instructions, the waits and the notify follow
  // each other in both enumerations, as do the loads and stores.
  if (number >= in_wasm32_i32_atomic_rmw8_add_u && number <= in_wasm32_memory_atomic_notify)
    return static_cast<TAsmOp>(a_i32_atomic_rmw8_add_u + (number - in_wasm32_i32_atomic_rmw8_add_u));
  if (number >= in_i32_atomic_load8_u && number <= in_i64_atomic_store)
    return static_cast<TAsmOp>(a_i32_atomic_load8_u + (number - in_i32_atomic_load8_u));
  return A_None;
}

// A result of -1 means that the number is not a WebAssembly built-in, as distinct from 0 for one
// without arguments. check_unknown uses the sign to decide whether to hand the node to the base
// class.
int32_t wasm_builtin_argument_count(int32_t number) {
  switch (shape_of(number)) {
    case tbuiltinshape::none: return -1;
    case tbuiltinshape::memory_size:
    case tbuiltinshape::unreachable:
    case tbuiltinshape::throw_exception:
    case tbuiltinshape::fence:
    case tbuiltinshape::tls_get: return 0;
    case tbuiltinshape::memory_grow:
    case tbuiltinshape::atomic_load:
    case tbuiltinshape::set_base_pointer: return 1;
    case tbuiltinshape::two_operand:
    case tbuiltinshape::atomic_store: return 2;
    case tbuiltinshape::memory_copy:
    case tbuiltinshape::memory_fill:
    case tbuiltinshape::three_operand: return 3;
  }
  return -1;
}

// A null result covers both a built-in that returns nothing and a number that is no WebAssembly
// built-in; a caller that must tell them apart asks for the argument count first.
tdef* wasm_builtin_result_def(int32_t number) {
  switch (shape_of(number)) {
    case tbuiltinshape::none:
    case tbuiltinshape::unreachable:
    case tbuiltinshape::throw_exception:
    case tbuiltinshape::memory_copy:
    case tbuiltinshape::memory_fill:
    case tbuiltinshape::fence:
    case tbuiltinshape::atomic_store:
    case tbuiltinshape::set_base_pointer: return nullptr;
    case tbuiltinshape::memory_size:
    case tbuiltinshape::memory_grow: return ulong_def;
    case tbuiltinshape::tls_get: return number == in_wasm32_tls_base ? void_pointer : ulong_def;
    case tbuiltinshape::atomic_load:
      // The 32-bit loads come first in the enumeration and end with in_i32_atomic_load; the loads
      // after it produce 64-bit values.
      return number <= in_i32_atomic_load ? ulong_def : qword_def;
    case tbuiltinshape::two_operand:
      // Notify shares the two-operand shape but lies outside the groups of seven, so it must be
      // answered before is_64bit_rmw is asked.
      if (number == in_wasm32_memory_atomic_notify) return ulong_def;
      return is_64bit_rmw(number) ? qword_def : ulong_def;
    case tbuiltinshape::three_operand:
      // The width in a wait's name is that of the memory cell compared. The instruction itself
      // returns a 32-bit status for both, hence one result type.
      if (number == in_wasm32_memory_atomic_wait32 || number == in_wasm32_memory_atomic_wait64)
        return longint_def;
      return number >= in_wasm32_i64_atomic_rmw8_cmpxchg_u ? qword_def : ulong_def;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Type check and first pass

tnode* twasminlinenode::create_blank() const { return new twasminlinenode(ctor_node_blank{}); }

tnode* twasminlinenode::check_types() {
  // The inherited check runs first. If it returns a replacement node or has already shown an
  // error, the test below is skipped, so the user does not get a second message for the same call.
  tnode* result = tcginlinenode::check_types();
  // Inc and Dec take pointers, but no instruction computes a reference.
  if (result == nullptr && !error_already_shown &&
      (inlinenumber == in_inc_x || inlinenumber == in_dec_x) && left != nullptr &&
      left->nodetype == callparan) {
    tnode* variable = chain_value_slot(1);
    if (variable != nullptr && def_is_wasm_reference_type(variable->resultdef))
      emit_message_guarded_at(fileposinfo, msg_type_ordinal_expression_expected);
  }
  return result;
}

tnode* twasminlinenode::check_unknown() {
  const int32_t count = wasm_builtin_argument_count(inlinenumber);
  // Numbers unknown to this target go on to the base class, so this override only adds built-ins
  // and takes none away.
  if (count < 0) return tcginlinenode::check_unknown();
  mark_parameters_read(left, count);
  tdef* result = wasm_builtin_result_def(inlinenumber);
  // A built-in without a result gets void_def rather than a null type. generate_target_builtin
  // later relies on resultdef, because pop_result takes the register type from it.
  resultdef = result != nullptr ? result : void_def;
  return nullptr;
}

tnode* twasminlinenode::lower_unknown() {
  // Unlike check_unknown, this pass does not delegate: a number that is not a WebAssembly built-in
  // is an internal error here.
  if (!is_wasm_builtin_number(inlinenumber)) report_internal_error(ie_wasminl_unknown_first_pass);
  // The expected location has to agree with what the generator leaves behind: a register filled by
  // pop_result, or LOC_VOID for the built-ins that return nothing.
  expectloc = wasm_builtin_result_def(inlinenumber) != nullptr ? LOC_REGISTER : LOC_VOID;
  return nullptr;
}

// Returning null keeps this node in the tree, so the operation is generated inline by
// generate_abs_real instead of being replaced by a call. The overrides below that set expectloc
// work the same way.
tnode* twasminlinenode::lower_abs_real() {
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}
tnode* twasminlinenode::lower_sqr_real() {
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}
// The instruction gives NaN for a negative value; in the ISO modes that is
// a run-time error, which the library routine reports.
tnode* twasminlinenode::lower_sqrt() {
  if (active_settings.mode_switch_set.contains(m_iso) ||
      active_settings.mode_switch_set.contains(m_extpas))
    return tinlinenode::lower_sqrt();
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}
tnode* twasminlinenode::lower_int() {
  expectloc = LOC_FPUREGISTER;
  return nullptr;
}
// Round and Trunc take a float but deliver an integer, because both end in push_checked_int64_of,
// which leaves its result in an integer register.
tnode* twasminlinenode::lower_round() {
  expectloc = LOC_REGISTER;
  return nullptr;
}
tnode* twasminlinenode::lower_trunc() {
  expectloc = LOC_REGISTER;
  return nullptr;
}
tnode* twasminlinenode::lower_popcnt() {
  expectloc = LOC_REGISTER;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Common steps

void twasminlinenode::push_arguments(int32_t count) {
  // On return the stack holds count more values, the last argument on top, which is the operand
  // order the instructions expect. The caller must account for what its instruction consumes.
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  const std::vector<tnode*> values = arguments_in_source_order(left, count);
  // Each value is generated into a register first, so that no argument's
  // own code runs with earlier arguments on the stack.
  for (tnode* value : values) {
    generate_node_code(value);
    hlcg.make_location_a_register(list, value->location, value->resultdef, value->resultdef,
                                  false);
  }
  for (tnode* value : values) hlcg.push_register(list, value->resultdef, value->location.reg);
}

// Expects the finished value on top of the stack and resultdef already set. The value moves into a
// fresh register and the node's location is pointed at it, so this must be the last step of a
// generator.
void twasminlinenode::pop_result() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_register_of_def_kind(list, resultdef);
  hlcg.pop_to_location(list, resultdef, location);
}

// Leaves the operand both on the stack and in its register, which generate_sqr_real uses to push
// it a second time. The returned size picks between the 32-bit and 64-bit instruction.
TCgSize twasminlinenode::push_float_operand() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tnode* operand = operand_slot();
  generate_node_code(operand);
  hlcg.make_location_a_float_register(list, operand->location, operand->resultdef, false);
  hlcg.push_register(list, operand->resultdef, operand->location.reg);
  return operand->location.value_size;
}

// Differs from push_float_operand in leaving the stack untouched, for generators that read the
// value several times. The operand's value_size should be read only after this call, since
// generating the operand is what fills in its location.
TRegister twasminlinenode::float_operand_register() {
  TAsmList* list = code_list();
  tnode* operand = operand_slot();
  generate_node_code(operand);
  wasm_hlcg().make_location_a_float_register(list, operand->location, operand->resultdef, false);
  return operand->location.reg;
}

// The register must have the operand's float type, even when it holds a rounded copy, because each
// push uses the operand's definition. The method pushes what it needs and finishes the node by
// storing the result in its location.
void twasminlinenode::push_checked_int64_of(TRegister value, TCgSize size) {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tdef* def = operand_slot()->resultdef;
  const bool single = size == OS_F32;
  // Int64 holds exactly the values from -2^63 up to below 2^63, both
  // bounds exact in either width; not a number fails both comparisons.
  // Anything else is runtime error 207, where the truncation would trap.
  constexpr double two_63 = 9223372036854775808.0;
  // The range test leaves one flag on the stack. For 2^63 the first comparison gives 1 and the
  // second 0, so the conjunction is 0 and a_i32_eqz turns it into 1, which raises the error. For
  // -2^63 both give 1, the flag ends as 0 and the conversion goes ahead.
  hlcg.push_register(list, def, value);
  push_float_constant(list, single, -two_63);
  emit(list, single ? a_f32_ge : a_f64_ge);
  hlcg.stack_height_down(list, 1);
  hlcg.push_register(list, def, value);
  push_float_constant(list, single, two_63);
  emit(list, single ? a_f32_lt : a_f64_lt);
  hlcg.stack_height_down(list, 1);
  emit(list, a_i32_and);
  hlcg.stack_height_down(list, 1);
  emit(list, a_i32_eqz);
  hlcg.call_error_routine_if(list, "zek_invalidfloatop");
  hlcg.push_register(list, def, value);
  // For a value that passed the range test the saturating and the trapping instruction give the
  // same integer, so the switch affects only which instruction is emitted.
  const bool saturating = switch_set(ts_wasm_saturating_float_to_int);
  if (single)
    emit(list, saturating ? a_i64_trunc_sat_f32_s : a_i64_trunc_f32_s);
  else
    emit(list, saturating ? a_i64_trunc_sat_f64_s : a_i64_trunc_f64_s);
  pop_result();
}

// The float counterpart of pop_result, with the same demand that the value be on top of the stack;
// the location kind matches the LOC_FPUREGISTER announced in the first pass.
void twasminlinenode::pop_float_result() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  clear_location(location, LOC_FPUREGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_register_of_def_kind(list, resultdef);
  hlcg.pop_to_location(list, resultdef, location);
}

// ---------------------------------------------------------------------------
// The WebAssembly built-ins

void twasminlinenode::generate_target_builtin() {
  // The shape decides which generator runs, while the exact instruction within a family comes from
  // wasm_builtin_instruction. Both read inlinenumber, so they must agree on the ranges of the
  // enumeration.
  const tbuiltinshape shape = shape_of(inlinenumber);
  // The atomic instructions exist only in a module compiled for threads.
  if ((shape == tbuiltinshape::fence || shape == tbuiltinshape::two_operand ||
       shape == tbuiltinshape::three_operand || shape == tbuiltinshape::atomic_load ||
       shape == tbuiltinshape::atomic_store) &&
      !switch_set(ts_wasm_threads))
    emit_message_at_1arg(fileposinfo, msg_parser_use_of_unsupported_feature,
                         "WebAssembly atomic instructions without -CTWASMTHREADS");
  switch (shape) {
    case tbuiltinshape::none: tcginlinenode::generate_target_builtin(); return;
    case tbuiltinshape::memory_size: generate_memory_size(); return;
    case tbuiltinshape::memory_grow: generate_memory_grow(); return;
    case tbuiltinshape::unreachable: generate_unreachable(); return;
    case tbuiltinshape::throw_exception: generate_throw_exception(); return;
    case tbuiltinshape::memory_copy: generate_memory_copy(); return;
    case tbuiltinshape::memory_fill: generate_memory_fill(); return;
    case tbuiltinshape::fence: generate_atomic_fence(); return;
    case tbuiltinshape::two_operand:
      generate_two_operand_atomic(wasm_builtin_instruction(inlinenumber));
      return;
    case tbuiltinshape::three_operand:
      generate_three_operand_atomic(wasm_builtin_instruction(inlinenumber));
      return;
    case tbuiltinshape::atomic_load: generate_atomic_load(wasm_builtin_instruction(inlinenumber)); return;
    case tbuiltinshape::atomic_store:
      generate_atomic_store(wasm_builtin_instruction(inlinenumber));
      return;
    case tbuiltinshape::tls_get: generate_tls_global_get(tls_global_name(inlinenumber)); return;
    case tbuiltinshape::set_base_pointer: generate_set_base_pointer(); return;
  }
}

// The instruction takes no operand and pushes one value, so the height is raised by hand before
// pop_result lowers it again.
void twasminlinenode::generate_memory_size() {
  TAsmList* list = code_list();
  emit(list, a_memory_size);
  wasm_hlcg().stack_height_up(list, 1);
  pop_result();
}

// The instruction replaces the requested number of pages with the previous size, so the height
// stays at one. A failed growth yields -1, which the unsigned result type shows as 4294967295.
void twasminlinenode::generate_memory_grow() {
  push_arguments(1);
  emit(code_list(), a_memory_grow);
  pop_result();
}

void twasminlinenode::generate_memory_copy() {
  clear_location(location, LOC_VOID, OS_NO);
  push_arguments(3);
  TAsmList* list = code_list();
  emit(list, a_memory_copy);
  // The three operands are consumed and nothing is pushed, so the height returns to what it was
  // before push_arguments.
  wasm_hlcg().stack_height_down(list, 3);
}

void twasminlinenode::generate_memory_fill() {
  clear_location(location, LOC_VOID, OS_NO);
  push_arguments(3);
  TAsmList* list = code_list();
  emit(list, a_memory_fill);
  wasm_hlcg().stack_height_down(list, 3);
}

// No operand is involved, so the tracked height is left alone.
void twasminlinenode::generate_unreachable() {
  clear_location(location, LOC_VOID, OS_NO);
  emit(code_list(), a_unreachable);
}

void twasminlinenode::generate_throw_exception() {
  clear_location(location, LOC_VOID, OS_NO);
  const bool legacy = switch_set(ts_wasm_native_legacy_exceptions);
  // Only the native modes declare the exception tag; a throw elsewhere
  // would reference a tag no object file defines.
  if (!legacy && !switch_set(ts_wasm_native_exnref_exceptions))
    emit_message_at_1arg(fileposinfo, msg_parser_use_of_unsupported_feature,
                         "WebAssembly throw without native exceptions "
                         "(-CTWASMEXCEPTIONS or -CTLEGACYEXCEPTIONS)");
  // The tag is only referenced here, and weakly, so this method does not define it. The same tag
  // serves both throw instructions; only the opcode depends on the exception mode.
  TAsmSymbol* tag =
      current_asm_data->weak_reference_symbol("__ZEK_exception", AT_WASM_EXCEPTION_TAG);
  code_list()->append_item(taicpu::create_with_symbol(legacy ? a_legacy_throw : a_throw, tag));
}

void twasminlinenode::generate_atomic_fence() {
  clear_location(location, LOC_VOID, OS_NO);
  emit(code_list(), a_atomic_fence);
}

void twasminlinenode::generate_two_operand_atomic(TAsmOp op) {
  push_arguments(2);
  TAsmList* list = code_list();
  // The address on the stack is already complete, so the instruction's constant offset is 0. The
  // other atomic accesses below do the same.
  list->append_item(taicpu::create_with_constant(op, 0));
  // Two operands go and one result comes, a net loss of one: the old value for a
  // read-modify-write, the number of woken waiters for notify.
  wasm_hlcg().stack_height_down(list, 1);
  pop_result();
}

void twasminlinenode::generate_three_operand_atomic(TAsmOp op) {
  push_arguments(3);
  TAsmList* list = code_list();
  list->append_item(taicpu::create_with_constant(op, 0));
  // Three operands are replaced by one result, so the height drops by two and pop_result finds
  // exactly one value.
  wasm_hlcg().stack_height_down(list, 2);
  pop_result();
}

// The loaded value takes the place of the address, so no height correction is needed between the
// instruction and pop_result.
void twasminlinenode::generate_atomic_load(TAsmOp op) {
  push_arguments(1);
  code_list()->append_item(taicpu::create_with_constant(op, 0));
  pop_result();
}

void twasminlinenode::generate_atomic_store(TAsmOp op) {
  clear_location(location, LOC_VOID, OS_NO);
  push_arguments(2);
  TAsmList* list = code_list();
  list->append_item(taicpu::create_with_constant(op, 0));
  // A store consumes both the address and the value and leaves no result to pop.
  wasm_hlcg().stack_height_down(list, 2);
}

void twasminlinenode::generate_tls_global_get(std::string_view name) {
  TAsmList* list = code_list();
  // Only a module compiled for threads declares the TLS globals; the
  // object writer has no type for an undeclared one.
  if (!switch_set(ts_wasm_threads))
    emit_message_at_1arg(fileposinfo, msg_parser_use_of_unsupported_feature,
                         "WebAssembly thread-local storage globals without -CTWASMTHREADS");
  auto* global = static_cast<TWasmGlobalAsmSymbol*>(current_asm_data->reference_symbol_of_class(
      wasm_global_asm_symbol_class, name, AT_WASM_GLOBAL, false));
  // The type is set on the symbol before the instruction refers to it. It matches the 32-bit
  // results that wasm_builtin_result_def gives for these globals.
  global->set_global_type(wbt_i32);
  list->append_item(taicpu::create_with_symbol(a_global_get, global));
  wasm_hlcg().stack_height_up(list, 1);
  pop_result();
}

void twasminlinenode::generate_set_base_pointer() {
  clear_location(location, LOC_VOID, OS_NO);
  push_arguments(1);
  TAsmList* list = code_list();
  auto* routine = dynamic_cast<tcpuprocdef*>(current_procinfo->procdef);
  auto* temps = dynamic_cast<ttgwasm*>(current_temp_generator);
  // Both casts must succeed: the routine supplies the reference to its base pointer, and the temp
  // generator is needed to create the local behind it.
  if (routine == nullptr || temps == nullptr) report_internal_error(ie_cginl_target_builtin);
  // The local is created on first use. A routine that sets its base pointer more than once finds
  // the reference already pointing to a local and writes to the same one.
  if (!is_wasm_local_reference(routine->base_pointer_reference))
    temps->allocate_base_pointer_local(list, routine->base_pointer_reference);
  list->append_item(taicpu::create_with_reference(a_local_set, routine->base_pointer_reference));
  // Setting the local consumes the argument, which was the only value pushed.
  wasm_hlcg().stack_height_down(list, 1);
}

// ---------------------------------------------------------------------------
// The standard built-ins

void twasminlinenode::generate_abs_real() {
  // A unary float instruction replaces its operand in place, so the height does not change here,
  // nor in the square root and Int methods that follow.
  const TCgSize size = push_float_operand();
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_abs_size);
  emit(code_list(), size == OS_F32 ? a_f32_abs : a_f64_abs);
  pop_float_result();
}

void twasminlinenode::generate_sqrt_real() {
  const TCgSize size = push_float_operand();
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_sqrt_size);
  emit(code_list(), size == OS_F32 ? a_f32_sqrt : a_f64_sqrt);
  pop_float_result();
}

// Int drops the fraction but keeps the float type, so -2.7 becomes -2.0. No range check is needed,
// in contrast to Trunc, which converts to an integer.
void twasminlinenode::generate_int_real() {
  const TCgSize size = push_float_operand();
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_int_size);
  emit(code_list(), size == OS_F32 ? a_f32_trunc : a_f64_trunc);
  pop_float_result();
}

void twasminlinenode::generate_sqr_real() {
  TAsmList* list = code_list();
  const TCgSize size = push_float_operand();
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_sqr_size);
  tnode* operand = operand_slot();
  // The second factor comes from the same register instead of a second evaluation, so an operand
  // with side effects is generated only once.
  wasm_hlcg().push_register(list, operand->resultdef, operand->location.reg);
  emit(list, size == OS_F32 ? a_f32_mul : a_f64_mul);
  wasm_hlcg().stack_height_down(list, 1);
  pop_float_result();
}

// The conversion instruction itself cuts off the fraction, so the unrounded value is handed
// straight to the range check.
void twasminlinenode::generate_trunc() {
  const TRegister value = float_operand_register();
  const TCgSize size = operand_slot()->location.value_size;
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_trunc_size);
  push_checked_int64_of(value, size);
}

void twasminlinenode::generate_round() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  const TRegister value = float_operand_register();
  tdef* def = operand_slot()->resultdef;
  const TCgSize size = operand_slot()->location.value_size;
  if (size != OS_F32 && size != OS_F64) report_internal_error(ie_wasminl_round_size);
  const bool single = size == OS_F32;
  // The rounded value gets its own register because the original is still needed afterwards, for
  // the fraction and for the sign.
  const TRegister rounded = hlcg.new_float_register(list, def);
  hlcg.push_register(list, def, value);
  if (rounds_half_away_from_zero()) {
    // t := trunc(x); a fraction of at least one half (exact: x - t loses
    // nothing) moves t one further from zero.  Adding 0.5 before the
    // truncation would round up values just below one half and odd
    // integers beyond 2^52.
    emit(list, single ? a_f32_trunc : a_f64_trunc);
    hlcg.pop_to_register(list, def, rounded);
    // Rounding away from zero with -2.5: t is -2, the difference is -0.5, and its absolute value
    // reaches 0.5, so the branch is taken. With 0.49999999999999994, t is 0 and the fraction stays
    // below 0.5, so the result is 0.
    hlcg.push_register(list, def, value);
    hlcg.push_register(list, def, rounded);
    emit(list, single ? a_f32_sub : a_f64_sub);
    hlcg.stack_height_down(list, 1);
    emit(list, single ? a_f32_abs : a_f64_abs);
    push_float_constant(list, single, 0.5);
    emit(list, single ? a_f32_ge : a_f64_ge);
    hlcg.stack_height_down(list, 1);
    emit(list, a_if);
    // The branch consumes the comparison result. Its body pushes and pops evenly, so the height is
    // the same whether or not it runs.
    hlcg.stack_height_down(list, 1);
    hlcg.push_register(list, def, rounded);
    push_float_constant(list, single, 1.0);
    // The copysign gives 1.0 the sign of the original value, not of t, because t may be a zero.
    // For -0.5 the step is -1.0 and the result -1.
    hlcg.push_register(list, def, value);
    emit(list, single ? a_f32_copysign : a_f64_copysign);
    hlcg.stack_height_down(list, 1);
    emit(list, single ? a_f32_add : a_f64_add);
    hlcg.stack_height_down(list, 1);
    hlcg.pop_to_register(list, def, rounded);
    emit(list, a_end_if);
  } else {
    // The instruction rounds halves to the even neighbour in one step: 2.5 gives 2 and 3.5 gives
    // 4.
    emit(list, single ? a_f32_nearest : a_f64_nearest);
    hlcg.pop_to_register(list, def, rounded);
  }
  // The range check sees the rounded value, since that is what gets converted. Not a number and
  // the infinities pass through the rounding unchanged in kind and are caught there.
  push_checked_int64_of(rounded, size);
}

void twasminlinenode::generate_popcount() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tnode* operand = operand_slot();
  generate_node_code(operand);
  hlcg.make_location_a_register(list, operand->location, operand->resultdef, operand->resultdef,
                                false);
  hlcg.push_register(list, operand->resultdef, operand->location.reg);
  // A negative 8- or 16-bit value is sign-extended in its register: only
  // the bits of its own width count.
  const auto size = operand->resultdef->byte_size();
  // An 8-bit -1 is held as 32 set bits; masking with 0xFF leaves 8, the right count. Unsigned
  // values need no mask, and from 32 bits on the value fills its own width.
  if (size < 4 && def_is_signed(operand->resultdef))
    hlcg.apply_op_constant_on_stack(list, OP_AND, ulong_def, size == 1 ? 0xFF : 0xFFFF);
  emit(list, def_is_64bit_ordinal(operand->resultdef) ? a_i64_popcnt : a_i32_popcnt);
  pop_result();
}

void twasminlinenode::generate_length() {
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  tnode* operand = operand_slot();
  generate_node_code(operand);
  if (def_is_shortstring(operand->resultdef)) {
    // The length byte at the start of the string.
    duplicate_location(location, operand->location);
    // The location still addresses the whole string, so narrowing the size to one byte makes later
    // reads fetch just the length. No code is emitted and no register is taken.
    location.value_size = OS_8;
    return;
  }
  // A pointer to the data of a string or dynamic array, nil when empty.
  hlcg.make_location_a_register(list, operand->location, operand->resultdef, operand->resultdef,
                                false);
  // The test avoids reading in front of a nil pointer: an empty string or array has no length
  // field, so the first branch supplies 0 directly.
  hlcg.compare_register_with_constant(list, operand->resultdef, OC_EQ, 0, operand->location.reg);
  emit_if_with_result(list, wbt_i32);
  hlcg.stack_height_down(list, 1);
  list->append_item(taicpu::create_with_constant(a_i32_const, 0));
  hlcg.stack_height_up(list, 1);
  emit(list, a_else);
  // Each branch leaves one value, but only one branch runs. The value counted for the first is
  // taken off again before the second is generated, so that the block as a whole adds one.
  hlcg.stack_height_down(list, 1);
  // The length field before the data: bytes of a widestring, the high
  // bound of a dynamic array, characters of the other strings.
  const bool wide = def_is_widestring(operand->resultdef);
  tdef* field_def = wide ? ulong_def : ptr_sint_def;
  treference field;
  // The negative offset equals the size of the field, which places it directly before the data;
  // its width therefore decides both where and how much is read.
  hlcg.clear_reference_to_base(field, operand->resultdef, operand->location.reg,
                               -static_cast<int32_t>(field_def->byte_size()),
                               treftemppos{no_temp_position}, field_def->natural_alignment(),
                               tvolatilityset{});
  const bool pushed = hlcg.ref_address_to_stack(list, field, false);
  hlcg.load_memory_to_stack(list, field_def, field, pushed);
  // A widestring of 3 characters stores 6 bytes, and shifting right by one gives 3. A dynamic
  // array of 5 elements stores 4, and adding one gives 5. The other strings need no adjustment.
  if (wide)
    hlcg.apply_op_constant_on_stack(list, OP_SHR, field_def, 1);
  else if (def_is_dynamic_array(operand->resultdef))
    hlcg.apply_op_constant_on_stack(list, OP_ADD, field_def, 1);
  emit(list, a_end_if);
  pop_result();
}

void twasminlinenode::generate_high() {
  tnode* operand = operand_slot();
  // Only dynamic arrays are handled here; an operand of another type is an internal error.
  if (!def_is_dynamic_array(operand->resultdef)) report_internal_error(ie_cginl_high_kind);
  TAsmList* list = code_list();
  thlcgwasm& hlcg = wasm_hlcg();
  generate_node_code(operand);
  hlcg.make_location_a_register(list, operand->location, operand->resultdef, operand->resultdef,
                                false);
  const TRegister data = operand->location.reg;
  // The pointer itself serves as the condition: nonzero enters the first branch, which may read
  // the header, and nil goes to the other.
  hlcg.push_register(list, operand->resultdef, data);
  const bool wide_result = def_is_64bit_ordinal(resultdef);
  // The block type follows the result type, so both branches must leave a value of that width;
  // hence the conversion in the first and the typed constant in the second.
  emit_if_with_result(list, wide_result ? wbt_i64 : wbt_i32);
  hlcg.stack_height_down(list, 1);
  // The high bound stored before the data.
  hlcg.push_register(list, operand->resultdef, data);
  // The address is moved back by the size of the field, so the load can use offset 0. An array of
  // 5 elements yields the stored 4 unchanged, unlike generate_length, which adds one.
  hlcg.apply_op_constant_on_stack(list, OP_SUB, ptr_sint_def, ptr_sint_def->byte_size());
  list->append_item(
      taicpu::create_with_constant(ptr_sint_def->byte_size() == 8 ? a_i64_load : a_i32_load, 0));
  if (wide_result != (ptr_sint_def->byte_size() == 8))
    hlcg.convert_stack_top(list, ptr_sint_def, resultdef);
  emit(list, a_else);
  hlcg.stack_height_down(list, 1);
  // A nil array has no elements, so its high bound is -1, which keeps High equal to Length minus
  // one.
  hlcg.push_constant(list, resultdef, -1, R_INTREGISTER);
  emit(list, a_end_if);
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  location.reg = hlcg.new_int_register(list, resultdef);
  hlcg.pop_to_location(list, resultdef, location);
}

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasminlinenode, tinlinenodeclass> twasminlinenode_class;
