#ifndef ZEK_WASM_NWASMINL_H
#define ZEK_WASM_NWASMINL_H

// The WebAssembly class of built-in routine calls.  It does two things:
//
// - The WebAssembly built-ins, numbers in_wasm32_memory_size (10000) to
//   in_wasm32_set_base_pointer (10076): instructions that have no Pascal
//   operator (memory size, growth, copy and fill, unreachable, throw, the
//   atomics, fences, waits and notifies) and the thread-local-storage
//   globals.  The system unit declares them as routines with these
//   internal-procedure numbers; the call's type check turns a call into a
//   built-in node.  Arguments reach the operand stack in source order, first
//   argument first.
// - Abs, Sqr, Sqrt, Int, Trunc and Round of reals, PopCnt, Length and High
//   of dynamic arrays as single instructions or short sequences instead of
//   helper calls.
//
// The throw built-in needs the exception tag that only the two native
// exception modes declare, the TLS globals and the atomics a module
// compiled for threads; elsewhere each is fatal message 3092.
// The node class table (wasm/nwasmclasses.h) puts the class into
// tinlinenode_impl.
//
//   init_nwasmclasses();                  // once, at start-up
//   tnode* n = tinlinenode_impl->create(ctor_node_create{}, in_wasm32_memory_size, false, nullptr);
//   ... type check (result Cardinal), first pass (LOC_REGISTER) ...
//   generate_node_code(n);                // memory.size popped into a new register

#include <cstdint>
#include <string_view>

#include "codegen/nodes/ncginl.h"
#include "nodes/compinnr.h"
#include "wasm/cpubase.h"

class tdef;

// Internal errors of the float size checks: Sqrt, Abs, Int, Trunc, Round,
// Sqr of a value that is neither a Single nor a Double.
inline constexpr int32_t ie_wasminl_sqrt_size = 2021092901;
inline constexpr int32_t ie_wasminl_abs_size = 2021092902;
inline constexpr int32_t ie_wasminl_int_size = 2021092903;
inline constexpr int32_t ie_wasminl_trunc_size = 2021092904;
inline constexpr int32_t ie_wasminl_round_size = 2021092905;
inline constexpr int32_t ie_wasminl_sqr_size = 2021060102;
// The first pass of a number outside both the generic and the WebAssembly
// built-ins (the code generation's is ie_cginl_target_builtin).
// The generic built-ins raise the same number on purpose (ie_first_pass_unknown).
inline constexpr int32_t ie_wasminl_unknown_first_pass = 2017110101;

// Whether the number is one of the WebAssembly built-ins.
constexpr bool is_wasm_builtin_number(int32_t number) {
  return number >= in_wasm32_memory_size && number <= in_wasm32_set_base_pointer;
}

// The instruction of a WebAssembly built-in from 10000 to 10072 other than
// the throw (10003): "a_" + its name without the "in_wasm32_" or "in_"
// prefix.  A_None for any other number.
TAsmOp wasm_builtin_instruction(int32_t number);

// The argument count of a WebAssembly built-in and its result type (nil
// for none: void); -1 for a number outside 10000 to 10076.
int32_t wasm_builtin_argument_count(int32_t number);
tdef* wasm_builtin_result_def(int32_t number);

class twasminlinenode : public tcginlinenode {
public:
  using tcginlinenode::tcginlinenode;
  tnode* create_blank() const override;

  // The inherited check; then Inc and Dec of a WebAssembly reference are
  // error 4007, as they are of any other type that is no ordinal.
  tnode* check_types() override;
  // 10000 to 10076: the arguments marked read, the result type set; no
  // replacement.  Other numbers: the inherited fatal 6063.
  tnode* check_unknown() override;
  // 10000 to 10076: LOC_REGISTER with a result, LOC_VOID without.
  tnode* lower_unknown() override;
  // Single instructions: no helper call, the built-in stays.
  tnode* lower_abs_real() override;
  tnode* lower_sqr_real() override;
  tnode* lower_sqrt() override;
  tnode* lower_int() override;
  tnode* lower_round() override;
  tnode* lower_trunc() override;
  tnode* lower_popcnt() override;

  void generate_target_builtin() override;
  void generate_abs_real() override;
  void generate_sqr_real() override;
  void generate_sqrt_real() override;
  void generate_int_real() override;
  // Nearest (ties to even) before the truncation; in the ISO and Extended
  // Pascal modes halves go away from zero.  Then as Trunc.
  void generate_round() override;
  // A value outside Int64 or not a number calls "zek_invalidfloatop"
  // (runtime error 207); then i64.trunc_f32_s / i64.trunc_f64_s, or their
  // saturating forms under ts_wasm_saturating_float_to_int.
  void generate_trunc() override;
  void generate_popcount() override;
  // Short string: its length byte.  Otherwise an `if` with an i32 result:
  // 0 for nil without touching memory, else the header field before the
  // data (halved for a widestring, plus one for a dynamic array).
  void generate_length() override;
  // Dynamic arrays: an `if` with a result: the high bound stored before
  // the data, or -1 for nil.
  void generate_high() override;

  // The generators of the WebAssembly built-ins.
  void generate_memory_size();
  void generate_memory_grow();
  void generate_memory_copy();
  void generate_memory_fill();
  void generate_unreachable();
  void generate_throw_exception();
  void generate_atomic_fence();
  void generate_two_operand_atomic(TAsmOp op);
  void generate_three_operand_atomic(TAsmOp op);
  void generate_atomic_load(TAsmOp op);
  void generate_atomic_store(TAsmOp op);
  void generate_tls_global_get(std::string_view name);
  void generate_set_base_pointer();

private:
  // Generates the first `count` arguments in source order, each into a
  // register of its own type, and pushes them, first argument first.
  void push_arguments(int32_t count);
  // A result: LOC_REGISTER of resultdef's size class, a new register of
  // its kind, the stack top popped into it.
  void pop_result();
  // The operand as a float register pushed; its size class.
  TCgSize push_float_operand();
  // The float result of a unary float operation popped into a new register.
  void pop_float_result();
  // The operand generated into a float register, not pushed.
  TRegister float_operand_register();
  // The Int64 value of the float in `value` (the operand's type, size
  // class `size`) into the result: runtime error 207 unless it lies in
  // Int64's range, then the truncation.
  void push_checked_int64_of(TRegister value, TCgSize size);
};

// The class objects of the classes of this unit.
extern const TClassOf<twasminlinenode, tinlinenodeclass> twasminlinenode_class;

#endif
