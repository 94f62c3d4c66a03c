/*
 * Checks the instructions of a routine by tracking the types of the values they would pop and
 * push, without running anything. validate takes one instruction at a time, in code order: those
 * with a fixed stack effect are handled from the opcode table, the rest go through
 * validate_special. Two stacks carry the state between calls: the value types, and a frame per
 * open block that records how high the value stack stood when the block began. A broken rule ends
 * in an internal error with its own number.
 */
#include "wasm/wasmvalid.h"

#include <utility>

#include "asmlists/aasmdata.h"
#include "base/verbose.h"

bool wasm_validate_routines = false;

// ---------------------------------------------------------------------------
// Value stack

TWasmBasicType TWasmValueStack::pop() {
  if (items.empty()) report_internal_error(ie_wasmvalid_pop_empty_value_stack);
  const TWasmBasicType type = items.back();
  items.pop_back();
  return type;
}

void TWasmValueStack::set_count(int32_t n) {
  // This only ever shrinks the stack; a count that is negative or not below the present one
  // changes nothing.
  if (n >= 0 && n < count()) items.resize(static_cast<size_t>(n));
}

TWasmBasicType TWasmValueStack::item_from_top(int32_t n) const {
  if (n < 0 || n >= count()) report_internal_error(ie_wasmvalid_value_read_outside);
  // Items are counted from the top: with three values, n = 0 reads items[2] and n = 2 reads
  // items[0].
  return items[items.size() - 1 - static_cast<size_t>(n)];
}

void TWasmValueStack::set_item_from_top(int32_t n, TWasmBasicType type) {
  if (n < 0 || n >= count()) report_internal_error(ie_wasmvalid_value_write_outside);
  items[items.size() - 1 - static_cast<size_t>(n)] = type;
}

// ---------------------------------------------------------------------------
// Control stack

void TWasmControlStack::pop(TWasmControlFrame& frame) {
  if (frames.empty()) report_internal_error(ie_wasmvalid_pop_empty_control_stack);
  frame = std::move(frames.back());
  frames.pop_back();
}

void TWasmControlStack::get_from_top(int32_t n, TWasmControlFrame& frame) const {
  if (n < 0 || n >= count()) report_internal_error(ie_wasmvalid_frame_read_outside);
  frame = frames[frames.size() - 1 - static_cast<size_t>(n)];
}

PWasmControlFrame TWasmControlStack::frame_from_top(int32_t n) {
  if (n < 0 || n >= count()) report_internal_error(ie_wasmvalid_frame_read_outside);
  // The pointer leads into the stack's own storage, so callers may change the frame through it but
  // must not keep it across a push or pop of the control stack.
  return &frames[frames.size() - 1 - static_cast<size_t>(n)];
}

void TWasmControlStack::set_from_top(int32_t n, const TWasmControlFrame& frame) {
  if (n < 0 || n >= count()) report_internal_error(ie_wasmvalid_frame_write_outside);
  frames[frames.size() - 1 - static_cast<size_t>(n)] = frame;
}

// ---------------------------------------------------------------------------
// Primitives

TWasmValidationStacks::TWasmValidationStacks(TGetLocalTypeProc local_type_proc,
                                             const TWasmFuncType* function_type)
    : value_stack(new TWasmValueStack),
      control_stack(new TWasmControlStack),
      get_local_type(std::move(local_type_proc)),
      func_type(function_type) {
  // This outermost frame exists before any instruction, so pop_val and set_unreachable have a
  // frame to consult even outside every block. Its height is 0.
  push_ctrl(a_block, {}, {});
}

TWasmValidationStacks::~TWasmValidationStacks() {
  delete control_stack;
  delete value_stack;
}

TWasmBasicType TWasmValidationStacks::pop_val() {
  const TWasmControlFrame& frame = *control_stack->frame_from_top(0);
  // Values at or below the frame's height belong to the enclosing block and are out of reach. If a
  // block began at height 2 and two values remain, a pop fails in live code; after a branch or the
  // like it yields wbt_Unknown and removes nothing.
  if (value_stack->count() == frame.height) {
    if (frame.unreachable) return wbt_Unknown;
    report_internal_error(ie_wasmvalid_stack_underflow);
  }
  return value_stack->pop();
}

TWasmBasicType TWasmValidationStacks::pop_val_expect(TWasmBasicType expected) {
  const TWasmBasicType actual = pop_val();
  // wbt_Unknown on either side matches everything, which lets code after an unconditional branch
  // pass without real operands. The type found is returned, not the expected one.
  if (actual != expected && actual != wbt_Unknown && expected != wbt_Unknown)
    report_internal_error(ie_wasmvalid_type_mismatch);
  return actual;
}

TWasmBasicType TWasmValidationStacks::pop_ref() {
  const TWasmBasicType actual = pop_val();
  // wbt_Unknown is let through for the same reason as in pop_val_expect.
  if (actual != wbt_Unknown && actual != wbt_funcref && actual != wbt_externref)
    report_internal_error(ie_wasmvalid_not_a_reference);
  return actual;
}

void TWasmValidationStacks::push_vals(const TWasmBasicTypeList& types) {
  for (const TWasmBasicType type : types) push_val(type);
}

TWasmBasicTypeList TWasmValidationStacks::pop_vals(const TWasmBasicTypeList& types) {
  TWasmBasicTypeList popped(types.size());
  // The last type of a list is on top, so popping runs backwards: for (i32, i64) the i64 is
  // checked first. The result is still filled in list order.
  for (size_t i = types.size(); i-- > 0;) popped[i] = pop_val_expect(types[i]);
  return popped;
}

void TWasmValidationStacks::push_ctrl(TAsmOp opcode, const TWasmBasicTypeList& start_types,
                                      const TWasmBasicTypeList& end_types) {
  TWasmControlFrame frame;
  frame.opcode = opcode;
  frame.start_types = start_types;
  frame.end_types = end_types;
  // The height is taken before the start types are pushed, so a block's parameters lie above it
  // and can be popped inside the block. Callers must already have popped them from the enclosing
  // frame. With three values and one parameter, the pop leaves 2, which becomes the height, and
  // the push brings the count back to 3.
  frame.height = value_stack->count();
  frame.unreachable = false;
  control_stack->push(frame);
  push_vals(start_types);
}

TWasmControlFrame TWasmValidationStacks::pop_ctrl() {
  if (control_stack->count() == 0) report_internal_error(ie_wasmvalid_no_frame);
  const PWasmControlFrame innermost = control_stack->frame_from_top(0);
  // The end types are popped while the frame is still on the control stack, because pop_val reads
  // the height and the unreachable flag from it. After that the count must be back at the height;
  // a surplus value is an error even in unreachable code.
  pop_vals(innermost->end_types);
  if (value_stack->count() != innermost->height) report_internal_error(ie_wasmvalid_values_left);
  TWasmControlFrame frame;
  control_stack->pop(frame);
  return frame;
}

const TWasmBasicTypeList& TWasmValidationStacks::label_types(const TWasmControlFrame& frame) {
  // A branch to a loop jumps to its start and must supply the loop's parameters; a branch to any
  // other block jumps to its end and must supply the results.
  return frame.opcode == a_loop ? frame.start_types : frame.end_types;
}

void TWasmValidationStacks::set_unreachable() {
  const PWasmControlFrame innermost = control_stack->frame_from_top(0);
  // The block's remaining values are dropped and the flag lets later pops succeed with
  // wbt_Unknown. It holds for this frame only, so the enclosing block is unaffected once the frame
  // is popped.
  value_stack->set_count(innermost->height);
  innermost->unreachable = true;
}

// ---------------------------------------------------------------------------
// Instructions

namespace {

const toper* operand(const taicpu& instruction, int32_t index) {
  // An operand slot that was never allocated gives null, which the callers report like an operand
  // of the wrong kind.
  if (index >= instruction.allocated_operands) return nullptr;
  return instruction.operands[index];
}

}  // namespace

int32_t TWasmValidationStacks::local_index(const taicpu& instruction) const {
  if (instruction.operand_count != 1) report_internal_error(ie_wasmvalid_local_operand_count);
  const toper* op = operand(instruction, 0);
  if (op == nullptr) report_internal_error(ie_wasmvalid_local_operand_kind);
  switch (op->op_kind) {
    case top_ref: {
      const treference& ref = *op->op_ref;
      if (ref.target_symbol != nullptr) report_internal_error(ie_wasmvalid_local_symbol);
      if (ref.base_register != NR_LOCAL_STACK_POINTER_REG)
        report_internal_error(ie_wasmvalid_local_base);
      if (ref.index_register != NR_NO) report_internal_error(ie_wasmvalid_local_index_register);
      return ref.displacement;
    }
    case top_const:
      // Only the low 32 bits are kept. A constant of 4294967295 becomes -1, which the lookup set
      // up in validate_wasm_routine rejects.
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(op->op_const)));
    default:
      report_internal_error(ie_wasmvalid_local_operand_kind);
  }
}

void TWasmValidationStacks::validate_block_start(const taicpu& instruction) {
  // The condition lies above the block's parameters, so it has to be popped before them.
  if (instruction.opcode == a_if) pop_val_expect(wbt_i32);
  if (instruction.operand_count > 1) report_internal_error(ie_wasmvalid_block_operand_count);
  if (instruction.operand_count == 0) {
    push_ctrl(instruction.opcode, {}, {});
    return;
  }
  const toper* op = operand(instruction, 0);
  if (op == nullptr || op->op_kind != top_functype || op->op_functype == nullptr)
    report_internal_error(ie_wasmvalid_block_operand_kind);
  const TWasmFuncType& type = *op->op_functype;
  // The parameters are popped here, under the enclosing frame, and pushed again by push_ctrl under
  // the new one.
  pop_vals(type.params);
  push_ctrl(instruction.opcode, type.params, type.results);
}

void TWasmValidationStacks::validate_branch(const taicpu& instruction, bool conditional) {
  if (instruction.operand_count != 1)
    report_internal_error(conditional ? ie_wasmvalid_br_if_operand_count
                                      : ie_wasmvalid_br_operand_count);
  const toper* op = operand(instruction, 0);
  if (op == nullptr || op->op_kind != top_const)
    report_internal_error(conditional ? ie_wasmvalid_br_if_not_constant
                                      : ie_wasmvalid_br_not_constant);
  if (op->op_const > control_stack->count())
    report_internal_error(conditional ? ie_wasmvalid_br_if_depth : ie_wasmvalid_br_depth);
  // Depth 0 is the innermost frame: inside a loop within a block, 0 targets the loop and 1 the
  // block.
  const int32_t depth = static_cast<int32_t>(op->op_const);
  // A copy: the frame may move while values are popped and pushed.
  TWasmControlFrame target;
  control_stack->get_from_top(depth, target);
  if (conditional) {
    // The condition is on top of the values for the label. Those values are popped to check them
    // and pushed back, since execution goes on with them when the branch is not taken.
    pop_val_expect(wbt_i32);
    pop_vals(label_types(target));
    push_vals(label_types(target));
  } else {
    pop_vals(label_types(target));
    // Nothing after an unconditional branch runs, so the rest of the block is checked with unknown
    // operands.
    set_unreachable();
  }
}

void TWasmValidationStacks::validate_global(const taicpu& instruction, bool is_set) {
  if (instruction.operand_count != 1) report_internal_error(ie_wasmvalid_global_operand_count);
  const toper* op = operand(instruction, 0);
  if (op == nullptr || op->op_kind != top_ref)
    report_internal_error(ie_wasmvalid_global_not_reference);
  const treference& ref = *op->op_ref;
  if (ref.target_symbol == nullptr) report_internal_error(ie_wasmvalid_global_no_symbol);
  // A global is named by its symbol alone; an offset or register would have no meaning in the
  // instruction.
  if (ref.displacement != 0 || ref.base_register != NR_NO || ref.index_register != NR_NO)
    report_internal_error(ie_wasmvalid_global_offset_or_register);
  const auto* global = dynamic_cast<const TWasmGlobalAsmSymbol*>(ref.target_symbol);
  if (ref.target_symbol->typ != AT_WASM_GLOBAL || global == nullptr)
    report_internal_error(ie_wasmvalid_global_symbol_type);
  // The type comes from the symbol, so a set must find that type on the stack and a get leaves it
  // there.
  if (is_set)
    pop_val_expect(global->global_type);
  else
    push_val(global->global_type);
}

void TWasmValidationStacks::validate(const taicpu& instruction) {
  if (end_function_seen) report_internal_error(ie_wasmvalid_after_end_function);
  const TAsmOp op = instruction.opcode;
  // The opcode is used as an index into the table just below, so its range has to be checked
  // first.
  if (op >= asm_op_count) report_internal_error(ie_wasmvalid_unsupported);
  const TWasmStackEffect& effect = wasm_opcode_info[op].effect;
  switch (effect.kind) {
    case wek_fixed:
      // The parameters are listed in order with the last one on top, hence the countdown. An
      // effect yields at most one result.
      for (int32_t i = effect.param_count; i-- > 0;) pop_val_expect(effect.params[i]);
      if (effect.result_count != 0) push_val(effect.result);
      return;
    case wek_special:
      validate_special(instruction);
      return;
    default:
      report_internal_error(ie_wasmvalid_unsupported);
  }
}

void TWasmValidationStacks::validate_special(const taicpu& instruction) {
  const TAsmOp op = instruction.opcode;
  switch (op) {
    case a_block: case a_loop: case a_if: case a_legacy_try:
      validate_block_start(instruction);
      return;
    case a_else: {
      // Popping the frame checks that the first branch left exactly the results. The new frame
      // starts reachable and with the same parameters, so the second branch is checked on its own.
      // It is marked a_else, which makes a second else fail the test below.
      const TWasmControlFrame frame = pop_ctrl();
      if (frame.opcode != a_if) report_internal_error(ie_wasmvalid_else_without_if);
      push_ctrl(a_else, frame.start_types, frame.end_types);
      return;
    }
    case a_end_block: case a_end_loop: case a_end_if: case a_end_legacy_try:
      validate_block_end(op);
      return;
    case a_legacy_catch: {
      // This closes the try body or the catch before it, so several catches may follow one try.
      const TWasmControlFrame frame = pop_ctrl();
      if (frame.opcode != a_legacy_try && frame.opcode != a_legacy_catch)
        report_internal_error(ie_wasmvalid_catch_without_try);
      push_ctrl(a_legacy_catch, frame.start_types, frame.end_types);
      return;
    }
    case a_br:
      validate_branch(instruction, false);
      return;
    case a_br_if:
      validate_branch(instruction, true);
      return;
    case a_return:
      // The results are required whatever the nesting, but they must lie above the innermost
      // frame's height. Without a function type they are not checked.
      if (func_type != nullptr) pop_vals(func_type->results);
      set_unreachable();
      return;
    case a_unreachable: case a_legacy_throw: case a_legacy_rethrow:
      set_unreachable();
      return;
    case a_end_function:
      // Once this is set, validate rejects each further instruction.
      end_function_seen = true;
      return;
    case a_drop:
      pop_val();
      return;
    case a_local_get: case a_local_set: case a_local_tee: {
      const TWasmBasicType type = get_local_type(local_index(instruction));
      if (op == a_local_get) {
        push_val(type);
      } else {
        pop_val_expect(type);
        // A tee stores the value and keeps it, so the type popped is pushed back. What goes back
        // is the local's type, which turns an unknown operand into a known one.
        if (op == a_local_tee) push_val(type);
      }
      return;
    }
    case a_global_get: case a_global_set:
      validate_global(instruction, op == a_global_set);
      return;
    case a_call: case a_call_indirect:
      validate_call(instruction);
      return;
    case a_ref_is_null:
      // Either reference type will do as operand, which is why this has no fixed effect in the
      // table.
      pop_ref();
      push_val(wbt_i32);
      return;
    default:
      report_internal_error(ie_wasmvalid_unsupported);
  }
}

void TWasmValidationStacks::validate_block_end(TAsmOp op) {
  // The frame is popped first, so wrong or surplus values in the block are reported before a
  // mismatched end.
  const TWasmControlFrame frame = pop_ctrl();
  bool matches = false;
  int32_t error = 0;
  switch (op) {
    case a_end_block:
      matches = frame.opcode == a_block;
      error = ie_wasmvalid_end_block_mismatch;
      break;
    case a_end_loop:
      matches = frame.opcode == a_loop;
      error = ie_wasmvalid_end_loop_mismatch;
      break;
    case a_end_if:
      // An else replaces the frame of its if, so the end may meet either opcode; the same goes for
      // a try and its catches.
      matches = frame.opcode == a_if || frame.opcode == a_else;
      error = ie_wasmvalid_end_if_mismatch;
      break;
    default:
      matches = frame.opcode == a_legacy_try || frame.opcode == a_legacy_catch;
      error = ie_wasmvalid_end_try_mismatch;
      break;
  }
  if (!matches) report_internal_error(error);
  // With the frame gone, the results now land on the enclosing block's part of the stack.
  push_vals(frame.end_types);
}

void TWasmValidationStacks::validate_call(const taicpu& instruction) {
  if (instruction.opcode == a_call) {
    if (instruction.operand_count != 2) report_internal_error(ie_wasmvalid_call_operands);
    // The signature is the second operand of a direct call; an indirect call carries it as its
    // only one.
    const toper* type = operand(instruction, 1);
    if (type == nullptr || type->op_kind != top_functype || type->op_functype == nullptr)
      report_internal_error(ie_wasmvalid_call_functype);
    pop_vals(type->op_functype->params);
    push_vals(type->op_functype->results);
    return;
  }
  if (instruction.operand_count != 1) report_internal_error(ie_wasmvalid_call_indirect_operands);
  const toper* type = operand(instruction, 0);
  if (type == nullptr || type->op_kind != top_functype || type->op_functype == nullptr)
    report_internal_error(ie_wasmvalid_call_indirect_functype);
  // The index of the callee lies above the arguments, so it is popped before them.
  pop_val_expect(wbt_i32);
  pop_vals(type->op_functype->params);
  push_vals(type->op_functype->results);
}

// ---------------------------------------------------------------------------
// Checking a finished routine

void validate_wasm_routine(TAsmList& list, const TWasmFuncType& function_type,
                           const TWasmLocalsDynArray& local_types) {
  // Local indices go straight into local_types, so the list must start with local 0 and leave no
  // gap. The function captures it by reference, which is enough because the validator does not
  // outlive this call.
  TWasmValidationStacks validator(
      [&local_types](int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= local_types.size())
          report_internal_error(ie_wasmvalid_unknown_local);
        return local_types[static_cast<size_t>(index)];
      },
      &function_type);
  for (TLinkedListItem* item = list.first; item != nullptr; item = item->next) {
    const taicpu* instruction = as_wasm_instruction(item);
    // List items that are not instructions have no effect on the stacks and are passed over.
    if (instruction != nullptr) validator.validate(*instruction);
  }
}
