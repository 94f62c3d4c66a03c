#ifndef ZEK_WASM_WASMVALID_H
#define ZEK_WASM_WASMVALID_H

// The instruction validator: it follows a routine's flat instruction list
// the way a WebAssembly engine checks a function body, tracking the value
// types on the operand stack and the open constructs, and stops with an
// internal error at the first inconsistency.  It checks the compiler's own
// output and is switched on for development and tests only.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/clists.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

class TAsmList;

// Internal errors of the stacks: popping an empty value stack; a value
// distance outside the value stack (reading, writing); a frame distance
// outside the control stack (reading, writing); popping an empty control
// stack.
inline constexpr int32_t ie_wasmvalid_pop_empty_value_stack = 2024011701;
// The value-type bytes raise the same number on purpose (ie_wasm_unknown_value_type_byte).
inline constexpr int32_t ie_wasmvalid_value_read_outside = 2024011702;
inline constexpr int32_t ie_wasmvalid_value_write_outside = 2024011703;
inline constexpr int32_t ie_wasmvalid_frame_read_outside = 2024013101;
inline constexpr int32_t ie_wasmvalid_frame_write_outside = 2024013102;
inline constexpr int32_t ie_wasmvalid_pop_empty_control_stack = 2024013103;
// Internal errors of the checks: a value popped from the bottom of a
// reachable frame; a value of another type than expected; pop_ctrl without
// a frame; values left over when a frame closes; a value that is no
// reference where one is needed.
inline constexpr int32_t ie_wasmvalid_stack_underflow = 2024013104;
inline constexpr int32_t ie_wasmvalid_type_mismatch = 2024013105;
inline constexpr int32_t ie_wasmvalid_no_frame = 2024013106;
inline constexpr int32_t ie_wasmvalid_values_left = 2024013107;
inline constexpr int32_t ie_wasmvalid_not_a_reference = 2024020501;
// The operand of a local instruction: not exactly one; a reference with a
// symbol; a reference not based on localsstackptr; a reference with an
// index register; another operand kind.  An index without a known local.
inline constexpr int32_t ie_wasmvalid_local_operand_count = 2024020801;
inline constexpr int32_t ie_wasmvalid_local_symbol = 2024020802;
inline constexpr int32_t ie_wasmvalid_local_base = 2024020803;
inline constexpr int32_t ie_wasmvalid_local_index_register = 2024020804;
inline constexpr int32_t ie_wasmvalid_local_operand_kind = 2024020805;
inline constexpr int32_t ie_wasmvalid_unknown_local = 2026348101;
// call_indirect: not exactly one operand; no function type.
inline constexpr int32_t ie_wasmvalid_call_indirect_operands = 2024022401;
inline constexpr int32_t ie_wasmvalid_call_indirect_functype = 2024022402;
// call: not exactly two operands; the second no function type.
inline constexpr int32_t ie_wasmvalid_call_operands = 2024022501;
inline constexpr int32_t ie_wasmvalid_call_functype = 2024022502;
// global.get and global.set: not exactly one operand; no reference; no
// symbol; a displacement or register; a symbol that is no global.
inline constexpr int32_t ie_wasmvalid_global_operand_count = 2024022504;
inline constexpr int32_t ie_wasmvalid_global_not_reference = 2024022505;
inline constexpr int32_t ie_wasmvalid_global_no_symbol = 2024022506;
inline constexpr int32_t ie_wasmvalid_global_offset_or_register = 2024022507;
inline constexpr int32_t ie_wasmvalid_global_symbol_type = 2024022508;
// A construct's opening instruction: more than one operand; an operand
// that is no function type.
inline constexpr int32_t ie_wasmvalid_block_operand_count = 2024022510;
inline constexpr int32_t ie_wasmvalid_block_operand_kind = 2024022511;
// A separator or end instruction whose frame another instruction opened:
// else not after if; end_if, end_block, end_loop; catch; end_try.
inline constexpr int32_t ie_wasmvalid_else_without_if = 2024022512;
inline constexpr int32_t ie_wasmvalid_end_if_mismatch = 2024022513;
inline constexpr int32_t ie_wasmvalid_end_block_mismatch = 2024022514;
inline constexpr int32_t ie_wasmvalid_end_loop_mismatch = 2024022515;
inline constexpr int32_t ie_wasmvalid_catch_without_try = 2024022701;
inline constexpr int32_t ie_wasmvalid_end_try_mismatch = 2024022702;
// br and br_if: not exactly one operand; no constant depth; a depth beyond
// the open frames.
inline constexpr int32_t ie_wasmvalid_br_operand_count = 2024022516;
inline constexpr int32_t ie_wasmvalid_br_not_constant = 2024022517;
inline constexpr int32_t ie_wasmvalid_br_depth = 2024022518;
inline constexpr int32_t ie_wasmvalid_br_if_operand_count = 2024022519;
inline constexpr int32_t ie_wasmvalid_br_if_not_constant = 2024022520;
inline constexpr int32_t ie_wasmvalid_br_if_depth = 2024022521;
// An instruction after the end of the function; an instruction the
// validator does not know (A_None among them).
inline constexpr int32_t ie_wasmvalid_after_end_function = 2024022602;
inline constexpr int32_t ie_wasmvalid_unsupported = 2024030502;

// One open construct.
struct TWasmControlFrame {
  TAsmOp opcode = A_None;          // the instruction that opened it
  TWasmBasicTypeList start_types;  // its parameter types
  TWasmBasicTypeList end_types;    // its result types
  int32_t height = 0;              // the value stack's count when it opened
  // The rest of the construct cannot be reached: the stack below its
  // height holds values of any type.
  bool unreachable = false;
};
using PWasmControlFrame = TWasmControlFrame*;

// Distances into the stacks count from the top: 0 is the top value or the
// innermost frame.
class TWasmValueStack : public TZEObject {
public:
  void push(TWasmBasicType type) { items.push_back(type); }
  // Internal error 2024011701 on an empty stack.
  TWasmBasicType pop();
  int32_t count() const { return static_cast<int32_t>(items.size()); }
  // Cuts the stack to n entries.
  void set_count(int32_t n);
  // Internal errors 2024011702 and 2024011703 outside the stack.
  TWasmBasicType item_from_top(int32_t n) const;
  void set_item_from_top(int32_t n, TWasmBasicType type);

  std::vector<TWasmBasicType> items;  // top last
};

class TWasmControlStack : public TZEObject {
public:
  // Stores a copy.
  void push(const TWasmControlFrame& frame) { frames.push_back(frame); }
  // Internal error 2024013103 on an empty stack.
  void pop(TWasmControlFrame& frame);
  int32_t count() const { return static_cast<int32_t>(frames.size()); }
  // A copy, and the stored frame itself; internal error 2024013101 outside
  // the stack.
  void get_from_top(int32_t n, TWasmControlFrame& frame) const;
  PWasmControlFrame frame_from_top(int32_t n);
  // Internal error 2024013102 outside the stack.
  void set_from_top(int32_t n, const TWasmControlFrame& frame);

  std::vector<TWasmControlFrame> frames;  // innermost last
};

// The type of the local with that index (parameters first).
using TGetLocalTypeProc = std::function<TWasmBasicType(int32_t)>;

class TWasmValidationStacks : public TZEObject {
public:
  // Empty stacks and one outer frame without types: a branch to it carries
  // no values, and the routine's results are checked only at a return.
  TWasmValidationStacks(TGetLocalTypeProc local_type_proc, const TWasmFuncType* function_type);
  ~TWasmValidationStacks() override;
  TWasmValidationStacks(const TWasmValidationStacks&) = delete;
  TWasmValidationStacks& operator=(const TWasmValidationStacks&) = delete;

  // Checks one instruction and updates the stacks.
  void validate(const taicpu& instruction);

  void push_val(TWasmBasicType type) { value_stack->push(type); }
  // wbt_Unknown from the bottom of an unreachable frame; internal error
  // 2024013104 from the bottom of a reachable one.
  TWasmBasicType pop_val();
  // Internal error 2024013105 when the popped type and the expected one
  // differ and neither is wbt_Unknown.
  TWasmBasicType pop_val_expect(TWasmBasicType expected);
  // Internal error 2024020501 for a known type that is no reference.
  TWasmBasicType pop_ref();
  void push_vals(const TWasmBasicTypeList& types);
  // Pops the types from the last to the first; answers them in list order.
  TWasmBasicTypeList pop_vals(const TWasmBasicTypeList& types);
  void push_ctrl(TAsmOp opcode, const TWasmBasicTypeList& start_types,
                 const TWasmBasicTypeList& end_types);
  TWasmControlFrame pop_ctrl();
  // What a branch to the frame carries: a loop's start types, any other
  // construct's end types.
  static const TWasmBasicTypeList& label_types(const TWasmControlFrame& frame);
  void set_unreachable();

  TWasmValueStack* value_stack;      // owned
  TWasmControlStack* control_stack;  // owned
  TGetLocalTypeProc get_local_type;
  const TWasmFuncType* func_type;  // not owned
  bool end_function_seen = false;

private:
  int32_t local_index(const taicpu& instruction) const;
  // The opcodes the opcode table leaves to the validator (control,
  // locals, globals, calls).
  void validate_special(const taicpu& instruction);
  void validate_block_start(const taicpu& instruction);
  void validate_block_end(TAsmOp op);
  void validate_call(const taicpu& instruction);
  void validate_branch(const taicpu& instruction, bool conditional);
  void validate_global(const taicpu& instruction, bool is_set);
};

// Runs the validator on every routine the WebAssembly post-processing has
// finished; off unless a test or a development build switches it on.
extern bool wasm_validate_routines;

// Feeds every instruction of a finished routine's flat list to a new
// validator.  `local_types` holds the type of every local index, the
// parameters first; an index beyond it is internal error 2026348101.
void validate_wasm_routine(TAsmList& list, const TWasmFuncType& function_type,
                           const TWasmLocalsDynArray& local_types);

#endif
