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
#include "wasm/cpuops.h"

// ---------------------------------------------------------------------------
// Opcodes

// Every instruction the compiler can emit, in the order of the opcode table
// (wasm/cpuops.h).  The order is fixed: ranges of it are tested (the loads
// and stores a_i32_load .. a_i64_store32, the atomic instructions
// a_i32_atomic_load8_u .. a_atomic_fence).
enum TAsmOp : uint16_t {
#define ZEK_WASM_ENUM_ROW(name, ...) name,
  ZEK_WASM_OPCODES(ZEK_WASM_ENUM_ROW)
#undef ZEK_WASM_ENUM_ROW
};
inline constexpr int32_t asm_op_count = a_atomic_fence + 1;
static_assert(asm_op_count == 287, "287 opcodes");
static_assert(a_i32_load == 156 && a_i64_store32 == 178, "loads and stores");
static_assert(a_memory_grow == 179 && a_legacy_try == 205 && a_try_table == 212, "families");
static_assert(a_i32_atomic_load8_u == 220 && a_i32_atomic_rmw8_sub_u == 241, "atomics");
static_assert(a_i32_atomic_rmw8_cmpxchg_u == 276 && a_i64_atomic_rmw_cmpxchg == 282,
              "read-modify-write in seven widths per operation");
static_assert(a_memory_atomic_wait32 == 283, "wait, notify and fence last");

// The row of each opcode in the opcode table, indexed by the opcode.
inline constexpr TWasmOpInfo wasm_opcode_info[asm_op_count] = {
#define ZEK_WASM_INFO_ROW(name, text, legacy, prefix, code, immediate, encoded, effect) \
  {text, legacy, prefix, code, immediate, encoded, effect},
    ZEK_WASM_OPCODES(ZEK_WASM_INFO_ROW)
#undef ZEK_WASM_INFO_ROW
};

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

// Whether a value of the size fits one register.
inline bool register_sized(int64_t size) {
  return size == 1 || size == 2 || size == 4 || size == 8;
}

#endif
