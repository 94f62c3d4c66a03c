#ifndef ZEK_WASM_CPUBASE_H
#define ZEK_WASM_CPUBASE_H

// The vocabulary of the WebAssembly target: the opcodes with their text
// names, the memory description, and the registers as the code generator
// and the front end see them (a stack machine has none of its own: a few
// pseudo-registers stand for the locals' stack pointer and the frame
// pointer).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "asmlists/cgbase.h"
#include "base/settypes.h"

// ---------------------------------------------------------------------------
// Opcodes

// Every instruction the compiler can emit.  The order is fixed: ranges of
// it are tested (the loads and stores a_i32_load .. a_i64_store32, the
// atomic instructions a_i32_atomic_load8_u .. a_atomic_fence).
enum TAsmOp : uint16_t {
  // 0: no instruction
  A_None,
  // 1-15: control and stack
  a_block, a_loop, a_br, a_br_if, a_br_table, a_if, a_else, a_end_block, a_end_loop, a_end_if,
  a_end_function, a_return, a_unreachable, a_nop, a_drop,
  // 16-19: constants
  a_i32_const, a_i64_const, a_f32_const, a_f64_const,
  // 20-24: locals and globals
  a_local_get, a_local_set, a_local_tee, a_global_get, a_global_set,
  // 25: select
  a_select,
  // 26-27: calls
  a_call, a_call_indirect,
  // 28-57: integer binary operations, i32 and i64 form of each
  a_i32_add, a_i64_add, a_i32_sub, a_i64_sub, a_i32_mul, a_i64_mul, a_i32_div_s, a_i64_div_s,
  a_i32_div_u, a_i64_div_u, a_i32_rem_s, a_i64_rem_s, a_i32_rem_u, a_i64_rem_u, a_i32_and,
  a_i64_and, a_i32_or, a_i64_or, a_i32_xor, a_i64_xor, a_i32_shl, a_i64_shl, a_i32_shr_s,
  a_i64_shr_s, a_i32_shr_u, a_i64_shr_u, a_i32_rotl, a_i64_rotl, a_i32_rotr, a_i64_rotr,
  // 58-63: integer bit counts
  a_i32_clz, a_i64_clz, a_i32_ctz, a_i64_ctz, a_i32_popcnt, a_i64_popcnt,
  // 64-65: integer test for zero
  a_i32_eqz, a_i64_eqz,
  // 66-93: floating-point operations, f32 and f64 form of each
  a_f32_add, a_f64_add, a_f32_sub, a_f64_sub, a_f32_mul, a_f64_mul, a_f32_div, a_f64_div,
  a_f32_sqrt, a_f64_sqrt, a_f32_min, a_f64_min, a_f32_max, a_f64_max, a_f32_ceil, a_f64_ceil,
  a_f32_floor, a_f64_floor, a_f32_trunc, a_f64_trunc, a_f32_nearest, a_f64_nearest, a_f32_abs,
  a_f64_abs, a_f32_neg, a_f64_neg, a_f32_copysign, a_f64_copysign,
  // 94-113: integer comparisons
  a_i32_eq, a_i64_eq, a_i32_ne, a_i64_ne, a_i32_lt_s, a_i64_lt_s, a_i32_lt_u, a_i64_lt_u,
  a_i32_le_s, a_i64_le_s, a_i32_le_u, a_i64_le_u, a_i32_gt_s, a_i64_gt_s, a_i32_gt_u, a_i64_gt_u,
  a_i32_ge_s, a_i64_ge_s, a_i32_ge_u, a_i64_ge_u,
  // 114-125: floating-point comparisons
  a_f32_eq, a_f64_eq, a_f32_ne, a_f64_ne, a_f32_lt, a_f64_lt, a_f32_le, a_f64_le, a_f32_gt,
  a_f64_gt, a_f32_ge, a_f64_ge,
  // 126-155: conversions
  a_i32_wrap_i64, a_i64_extend_i32_s, a_i64_extend_i32_u, a_i32_extend8_s, a_i32_extend16_s,
  a_i64_extend8_s, a_i64_extend16_s, a_i64_extend32_s, a_i32_trunc_f32_s, a_i32_trunc_f64_s,
  a_i64_trunc_f32_s, a_i64_trunc_f64_s, a_i32_trunc_f32_u, a_i32_trunc_f64_u, a_i64_trunc_f32_u,
  a_i64_trunc_f64_u, a_f32_demote_f64, a_f64_promote_f32, a_f32_convert_i32_s,
  a_f32_convert_i64_s, a_f64_convert_i32_s, a_f64_convert_i64_s, a_f32_convert_i32_u,
  a_f32_convert_i64_u, a_f64_convert_i32_u, a_f64_convert_i64_u, a_i32_reinterpret_f32,
  a_i64_reinterpret_f64, a_f32_reinterpret_i32, a_f64_reinterpret_i64,
  // 156-178: memory loads and stores
  a_i32_load, a_i64_load, a_f32_load, a_f64_load, a_i32_store, a_i64_store, a_f32_store,
  a_f64_store, a_i32_load8_s, a_i32_load16_s, a_i64_load8_s, a_i64_load16_s, a_i64_load32_s,
  a_i32_load8_u, a_i32_load16_u, a_i64_load8_u, a_i64_load16_u, a_i64_load32_u, a_i32_store8,
  a_i32_store16, a_i64_store8, a_i64_store16, a_i64_store32,
  // 179-184: memory and data segments
  a_memory_grow, a_memory_size, a_memory_copy, a_memory_fill, a_memory_init, a_data_drop,
  // 185-188: references
  a_ref_null_funcref, a_ref_null_externref, a_ref_is_null, a_ref_func,
  // 189-196: tables
  a_table_get, a_table_set, a_table_size, a_table_grow, a_table_fill, a_table_copy, a_table_init,
  a_elem_drop,
  // 197-204: saturating float-to-integer truncations
  a_i32_trunc_sat_f32_s, a_i32_trunc_sat_f32_u, a_i32_trunc_sat_f64_s, a_i32_trunc_sat_f64_u,
  a_i64_trunc_sat_f32_s, a_i64_trunc_sat_f32_u, a_i64_trunc_sat_f64_s, a_i64_trunc_sat_f64_u,
  // 205-211: legacy exception handling
  a_legacy_try, a_legacy_catch, a_legacy_catch_all, a_legacy_delegate, a_legacy_throw,
  a_legacy_rethrow, a_end_legacy_try,
  // 212-219: exception handling with exception references
  a_try_table, a_catch, a_catch_ref, a_catch_all, a_catch_all_ref, a_throw, a_throw_ref,
  a_end_try_table,
  // 220-233: atomic loads and stores
  a_i32_atomic_load8_u, a_i32_atomic_load16_u, a_i32_atomic_load, a_i64_atomic_load8_u,
  a_i64_atomic_load16_u, a_i64_atomic_load32_u, a_i64_atomic_load, a_i32_atomic_store8,
  a_i32_atomic_store16, a_i32_atomic_store, a_i64_atomic_store8, a_i64_atomic_store16,
  a_i64_atomic_store32, a_i64_atomic_store,
  // 234-282: atomic read-modify-write: add, sub, and, or, xor, xchg, cmpxchg, seven widths each
  a_i32_atomic_rmw8_add_u, a_i32_atomic_rmw16_add_u, a_i32_atomic_rmw_add,
  a_i64_atomic_rmw8_add_u, a_i64_atomic_rmw16_add_u, a_i64_atomic_rmw32_add_u,
  a_i64_atomic_rmw_add, a_i32_atomic_rmw8_sub_u, a_i32_atomic_rmw16_sub_u, a_i32_atomic_rmw_sub,
  a_i64_atomic_rmw8_sub_u, a_i64_atomic_rmw16_sub_u, a_i64_atomic_rmw32_sub_u,
  a_i64_atomic_rmw_sub, a_i32_atomic_rmw8_and_u, a_i32_atomic_rmw16_and_u, a_i32_atomic_rmw_and,
  a_i64_atomic_rmw8_and_u, a_i64_atomic_rmw16_and_u, a_i64_atomic_rmw32_and_u,
  a_i64_atomic_rmw_and, a_i32_atomic_rmw8_or_u, a_i32_atomic_rmw16_or_u, a_i32_atomic_rmw_or,
  a_i64_atomic_rmw8_or_u, a_i64_atomic_rmw16_or_u, a_i64_atomic_rmw32_or_u, a_i64_atomic_rmw_or,
  a_i32_atomic_rmw8_xor_u, a_i32_atomic_rmw16_xor_u, a_i32_atomic_rmw_xor,
  a_i64_atomic_rmw8_xor_u, a_i64_atomic_rmw16_xor_u, a_i64_atomic_rmw32_xor_u,
  a_i64_atomic_rmw_xor, a_i32_atomic_rmw8_xchg_u, a_i32_atomic_rmw16_xchg_u,
  a_i32_atomic_rmw_xchg, a_i64_atomic_rmw8_xchg_u, a_i64_atomic_rmw16_xchg_u,
  a_i64_atomic_rmw32_xchg_u, a_i64_atomic_rmw_xchg, a_i32_atomic_rmw8_cmpxchg_u,
  a_i32_atomic_rmw16_cmpxchg_u, a_i32_atomic_rmw_cmpxchg, a_i64_atomic_rmw8_cmpxchg_u,
  a_i64_atomic_rmw16_cmpxchg_u, a_i64_atomic_rmw32_cmpxchg_u, a_i64_atomic_rmw_cmpxchg,
  // 283-286: atomic wait, notify and fence
  a_memory_atomic_wait32, a_memory_atomic_wait64, a_memory_atomic_notify, a_atomic_fence,
};
inline constexpr int32_t asm_op_count = a_atomic_fence + 1;
static_assert(asm_op_count == 287, "287 opcodes");
static_assert(a_i32_load == 156 && a_i64_store32 == 178, "loads and stores");
static_assert(a_memory_grow == 179 && a_legacy_try == 205 && a_try_table == 212, "families");
static_assert(a_i32_atomic_load8_u == 220 && a_i32_atomic_rmw8_sub_u == 241, "atomics");
static_assert(a_i32_atomic_rmw8_cmpxchg_u == 276 && a_i64_atomic_rmw_cmpxchg == 282,
              "read-modify-write in seven widths per operation");
static_assert(a_memory_atomic_wait32 == 283, "wait, notify and fence last");

// WebAssembly instructions carry no condition codes.
enum TAsmCond : uint8_t { C_None };

// The text name of each opcode, at most 31 characters.
using op2strtable = std::array<std::string_view, asm_op_count>;
// The current text names ("i32.add", "i64.extend_i32_s", "memory.grow 0",
// "end_block"); several opcodes share "catch", "catch_all" and "throw".
extern const op2strtable opcode_text_names;
// The older text names, which the older text assemblers accept: "end" for
// every block end, "" for the end of a function, conversions in the form
// "i32.wrap/i64", "grow_memory" and "current_memory".
extern const op2strtable legacy_opcode_text_names;

inline constexpr int32_t ie_wasm_no_natural_alignment = 2021092614;

// The base-2 logarithm of the natural access width of a load, store or
// atomic memory opcode: 0, 1 or 2 for a width of 8, 16 or 32 bits named
// after "load", "store" or "rmw", 2 for the 32-bit wait and for notify, 3
// for the 64-bit wait, else 2 for an i32 or f32 access and 3 for an i64 or
// f64 access.  Internal error 2021092614 for any other opcode
// (a_atomic_fence included).
int32_t natural_alignment_log2(TAsmOp op);
// a_i32_atomic_load8_u .. a_atomic_fence.
constexpr bool is_atomic_opcode(TAsmOp op) {
  return op >= a_i32_atomic_load8_u && op <= a_atomic_fence;
}

// ---------------------------------------------------------------------------
// Memory description

enum TWasmMemoryFlag : uint8_t { wmfHasMaximumBound, wmfShared, wmfMemory64, wmfCustomPageSize };
using TWasmMemoryFlags = tenumset<TWasmMemoryFlag, wmfCustomPageSize + 1>;

struct TWasmMemoryType {
  TWasmMemoryFlags flags;
  uint64_t minimum_size = 0;
  uint64_t maximum_size = 0;
  uint32_t page_size = 0;
};

// ---------------------------------------------------------------------------
// Registers

// "localsstackptr", the base register of a reference that names a local
// (the displacement is the local's index), and "localframeptr", the
// routine's frame pointer until the frame-pointer local replaces it.
inline constexpr TRegister NR_LOCAL_STACK_POINTER_REG =
    make_register(R_INTREGISTER, R_SUBNONE, 1);
inline constexpr TRegister NR_FRAME_POINTER_REG = make_register(R_INTREGISTER, R_SUBNONE, 3);

// The registers that have names: entry 0 is no register ("INVALID"), then
// the four pseudo-registers 0x01000000 .. 0x01000003.  The two index
// tables list the entries by number and by name in byte order.
inline constexpr int32_t wasm_register_entry_count = 5;
struct TWasmRegisterTable {
  std::array<TRegister, wasm_register_entry_count> numbers;
  std::array<std::string_view, wasm_register_entry_count> names;
  std::array<int32_t, wasm_register_entry_count> by_number;
  std::array<int32_t, wasm_register_entry_count> by_name;
};
extern const TWasmRegisterTable wasm_register_table;

// The DWARF writer raises the same number on purpose (ie_dwarf_base_register).
inline constexpr int32_t ie_wasm_no_debug_register_numbers = 200603251;

// The entry of the register in wasm_register_table, 0 when it has none.
int32_t register_index_of_number(TRegister reg);
// The register's name from the table, else its generic name
// (register_to_generic_text).
std::string wasm_register_name(TRegister reg);
// The name the GNU-style assembler writer prints: the generic one.
std::string register_assembler_name(TRegister reg);
// OS_NO for every register.
TCgSize operand_size_of_register(TRegister reg);
// R_SUBNONE for every register type and size.
TSubRegister subregister_for_size(TRegisterType type, TCgSize size);
// The register of that (lower-case) name: on this target no name names a
// register, so always NR_NO.
TRegister register_from_name(const std::string& name);
// This target has no DWARF register numbering: internal error 200603251.
[[noreturn]] int32_t debug_register_number(TRegister reg);
// -1 for every register.
int32_t debug_register_number_or_none(TRegister reg);
// The register number of the index-th exception-handler data register:
// -1, no register carries exception data.
int32_t exception_data_register(int32_t index);

#endif
