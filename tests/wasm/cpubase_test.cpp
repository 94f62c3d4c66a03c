// The opcodes with their text names and access widths, and the registers.

#include "wasm/cpubase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/internal_errors.h"

namespace {

// Spot checks and whole-table sweeps over the opcode and register tables of the WebAssembly
// target. Tests with a local case table walk it row by row and compare one lookup per row, while
// the sweeps run an index over a whole table or a range of opcodes to find empty, overlong,
// repeated or unsorted entries. Opcodes serve directly as indices into both name tables, so a
// shifted row shows up as a wrong name. The register tests cover the named registers, the generic
// text for the others, and the lookups that have no register to offer.
TEST(WasmOpcodes, TextNamesOfBothTables) {
  struct tcase {
    TAsmOp op;
    const char* current;
    const char* legacy;
  };
  // The rows favour places where the two spellings part: conversions such as i32.wrap_i64 against
  // i32.wrap/i64, memory instructions whose current name carries its index operands, as in
  // "memory.copy 0,0", and the ends of constructs.
  const tcase cases[] = {
      {A_None, "<none>", "<none>"},
      {a_block, "block", "block"},
      {a_end_block, "end_block", "end"},
      {a_end_loop, "end_loop", "end"},
      {a_end_if, "end_if", "end"},
      {a_end_function, "end_function", ""},
      {a_call_indirect, "call_indirect", "call_indirect"},
      {a_local_get, "local.get", "local.get"},
      {a_global_set, "global.set", "global.set"},
      {a_i32_const, "i32.const", "i32.const"},
      {a_i32_add, "i32.add", "i32.add"},
      {a_i64_shr_u, "i64.shr_u", "i64.shr_u"},
      {a_f64_copysign, "f64.copysign", "f64.copysign"},
      {a_f64_gt, "f64.gt", "f64.gt"},
      {a_f64_ge, "f64.ge", "f64.ge"},
      {a_i32_wrap_i64, "i32.wrap_i64", "i32.wrap/i64"},
      {a_i64_extend_i32_s, "i64.extend_i32_s", "i64.extend_s/i32"},
      {a_i64_extend_i32_u, "i64.extend_i32_u", "i64.extend_u/i32"},
      {a_i32_extend8_s, "i32.extend8_s", "i32.extend_s/8"},
      {a_i64_extend32_s, "i64.extend32_s", "i64.extend_s/32"},
      {a_i32_trunc_f64_u, "i32.trunc_f64_u", "i32.trunc_u/f64"},
      {a_f32_demote_f64, "f32.demote_f64", "f32.demote/f64"},
      {a_f64_promote_f32, "f64.promote_f32", "f64.promote/f32"},
      {a_f64_convert_i64_u, "f64.convert_i64_u", "f64.convert_u/i64"},
      {a_f64_reinterpret_i64, "f64.reinterpret_i64", "f64.reinterpret/i64"},
      {a_i64_load32_s, "i64.load32_s", "i64.load32_s"},
      {a_memory_grow, "memory.grow 0", "grow_memory"},
      {a_memory_size, "memory.size 0", "current_memory"},
      {a_memory_copy, "memory.copy 0,0", "memory.copy"},
      {a_memory_fill, "memory.fill 0", "memory.fill"},
      {a_data_drop, "data.drop", "data.drop"},
      {a_ref_null_funcref, "ref.null_func", "ref.null_func"},
      {a_ref_null_externref, "ref.null_extern", "ref.null_extern"},
      {a_ref_is_null, "ref.is_null", "ref.is_null"},
      {a_elem_drop, "elem.drop", "elem.drop"},
      {a_i64_trunc_sat_f64_u, "i64.trunc_sat_f64_u", "i64.trunc_sat_f64_u"},
      {a_legacy_try, "try", "try"},
      {a_legacy_catch, "catch", "catch"},
      {a_legacy_throw, "throw", "throw"},
      {a_end_legacy_try, "end_try", "end"},
      {a_try_table, "try_table", "try_table"},
      {a_catch, "catch", "catch"},
      {a_catch_all_ref, "catch_all_ref", "catch_all_ref"},
      {a_end_try_table, "end_try_table", "end"},
      {a_i32_atomic_load8_u, "i32.atomic.load8_u", "i32.atomic.load8_u"},
      {a_i64_atomic_store, "i64.atomic.store", "i64.atomic.store"},
      {a_i32_atomic_rmw8_add_u, "i32.atomic.rmw8.add_u", "i32.atomic.rmw8.add_u"},
      {a_i32_atomic_rmw_and, "i32.atomic.rmw.and", "i32.atomic.rmw.and"},
      {a_i64_atomic_rmw32_xchg_u, "i64.atomic.rmw32.xchg_u", "i64.atomic.rmw32.xchg_u"},
      {a_i64_atomic_rmw_cmpxchg, "i64.atomic.rmw.cmpxchg", "i64.atomic.rmw.cmpxchg"},
      {a_memory_atomic_wait32, "memory.atomic.wait32", "memory.atomic.wait32"},
      {a_memory_atomic_notify, "memory.atomic.notify", "memory.atomic.notify"},
      {a_atomic_fence, "atomic.fence", "atomic.fence"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(opcode_text_names[c.op], c.current);
    EXPECT_EQ(legacy_opcode_text_names[c.op], c.legacy);
  }
}

// Only the shared names of the legacy and the newer exception forms stand
// for two opcodes: a name given twice anywhere else is a slip in the table.
TEST(WasmOpcodes, CurrentNamesAreUniqueButForTheSharedExceptionForms) {
  std::map<std::string, int> uses;
  // Starting at 0 brings A_None into the sweep, so its placeholder name is held to the same rules
  // as the real opcodes.
  for (int32_t op = 0; op < asm_op_count; ++op) {
    const std::string name(opcode_text_names[op]);
    // Only the current table must have a text for every opcode; the legacy name of a_end_function
    // is empty on purpose.
    EXPECT_FALSE(name.empty()) << op;
    EXPECT_LE(name.size(), 31u) << op;
    EXPECT_LE(legacy_opcode_text_names[op].size(), 31u) << op;
    ++uses[name];
  }
  for (const auto& [name, count] : uses) {
    // The count must be exactly 2, so losing one of the two forms fails just as a third use does.
    // For example, "catch" is counted once for a_legacy_catch and once for a_catch.
    if (name == "catch" || name == "catch_all" || name == "throw")
      EXPECT_EQ(count, 2) << name;
    else
      EXPECT_EQ(count, 1) << name;
  }
}

TEST(WasmOpcodes, NaturalAlignmentOfMemoryAccesses) {
  struct tcase {
    TAsmOp op;
    int32_t log2;
  };
  // The width of the access decides, not the type of the value: a_i64_load32_s yields an i64 but
  // reads 4 bytes, so its entry is 2, since 2^2 = 4. The narrow atomic forms follow the same rule.
  const tcase cases[] = {
      {a_i32_load, 2},
      {a_i64_load, 3},
      {a_f32_store, 2},
      {a_f64_load, 3},
      {a_i64_store, 3},
      {a_i32_load8_s, 0},
      {a_i64_load16_u, 1},
      {a_i64_load32_s, 2},
      {a_i32_store8, 0},
      {a_i64_store16, 1},
      {a_i64_store32, 2},
      {a_i32_atomic_load8_u, 0},
      {a_i32_atomic_load, 2},
      {a_i64_atomic_load32_u, 2},
      {a_i64_atomic_store, 3},
      {a_i32_atomic_rmw16_cmpxchg_u, 1},
      {a_i32_atomic_rmw_add, 2},
      {a_i64_atomic_rmw8_or_u, 0},
      {a_i64_atomic_rmw32_xchg_u, 2},
      {a_i64_atomic_rmw_cmpxchg, 3},
      {a_memory_atomic_wait32, 2},
      {a_memory_atomic_wait64, 3},
      {a_memory_atomic_notify, 2},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(opcode_text_names[c.op]);
    EXPECT_EQ(natural_alignment_log2(c.op), c.log2);
  }
}

TEST(WasmOpcodes, NaturalAlignmentOutsideMemoryAccessesIsAnInternalError) {
  // Being atomic or working on memory is not enough to have an alignment: a_atomic_fence,
  // a_memory_grow and a_memory_fill are refused like plain arithmetic.
  for (const TAsmOp op : {a_atomic_fence, A_None, a_i32_add, a_memory_grow, a_memory_fill,
                          a_end_try_table, a_i64_reinterpret_f64}) {
    SCOPED_TRACE(opcode_text_names[op]);
    expect_internal_error(2021092614, [op] { natural_alignment_log2(op); });
  }
}

// The samples lie on both sides of the boundary: a_end_try_table is still outside,
// a_i32_atomic_load8_u is inside, and a_atomic_fence belongs to the range although it accesses no
// address.
TEST(WasmOpcodes, AtomicOpcodesAreTheLastRange) {
  EXPECT_FALSE(is_atomic_opcode(A_None));
  EXPECT_FALSE(is_atomic_opcode(a_i64_store32));
  EXPECT_FALSE(is_atomic_opcode(a_end_try_table));
  EXPECT_TRUE(is_atomic_opcode(a_i32_atomic_load8_u));
  EXPECT_TRUE(is_atomic_opcode(a_i64_atomic_rmw_cmpxchg));
  EXPECT_TRUE(is_atomic_opcode(a_atomic_fence));
}

TEST(WasmRegisters, NamesFromTheTableElseTheGenericText) {
  struct tcase {
    TRegister reg;
    const char* name;
  };
  const tcase cases[] = {
      {static_cast<TRegister>(0x01000000), "evalstacktopptr"},
      {static_cast<TRegister>(0x01000001), "localsstackptr"},
      {static_cast<TRegister>(0x01000002), "evalstacktop"},
      {static_cast<TRegister>(0x01000003), "localframeptr"},
      {NR_NO, "INVALID"},
      // A virtual register and a pseudo-register's number with a
      // subregister have no entry.
      {make_register(R_INTREGISTER, R_SUBNONE, 4), "ireg4"},
      {make_register(R_INTREGISTER, R_SUBNONE, 40), "ireg40"},
      {make_register(R_INTREGISTER, R_SUBD, 1), "ireg1d"},
      {make_register(R_FPUREGISTER, R_SUBNONE, 1), "freg1"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wasm_register_name(c.reg), c.name);
  }
  // These constants must keep the numbers that the table above names localsstackptr and
  // localframeptr.
  EXPECT_EQ(NR_LOCAL_STACK_POINTER_REG, 0x01000001);
  EXPECT_EQ(NR_FRAME_POINTER_REG, 0x01000003);
  EXPECT_EQ(register_index_of_number(NR_FRAME_POINTER_REG), 4);
  // A register without an entry gives index 0 instead of an error, so a caller has to treat 0 as
  // no match.
  EXPECT_EQ(register_index_of_number(make_register(R_INTREGISTER, R_SUBNONE, 9)), 0);
  // The assembler name bypasses the table: the same register is "localsstackptr" above and "ireg1"
  // here.
  EXPECT_EQ(register_assembler_name(NR_LOCAL_STACK_POINTER_REG), "ireg1");
}

// The index tables must list the entries in ascending number and name
// order, or the searches over them miss entries.
TEST(WasmRegisters, IndexTablesAreSorted) {
  const TWasmRegisterTable& table = wasm_register_table;
  // Each entry is compared with the one before it, hence the start at 1. The comparison is strict,
  // so a duplicate number or name fails as well as a wrong order.
  for (int32_t i = 1; i < wasm_register_entry_count; ++i) {
    // Numbers are compared as unsigned; in a signed comparison a number with its top bit set would
    // sort before all the others.
    EXPECT_LT(static_cast<uint32_t>(table.numbers[table.by_number[i - 1]]),
              static_cast<uint32_t>(table.numbers[table.by_number[i]]));
    EXPECT_LT(table.names[table.by_name[i - 1]], table.names[table.by_name[i]]);
  }
}

TEST(WasmRegisters, TheTargetAnswersNoRegisterForEveryQuestion) {
  for (const int32_t index : {-1, 0, 1, 7}) EXPECT_EQ(exception_data_register(index), -1);
  // The same question has two forms: this one answers -1 when there is no debug number, the next
  // one raises an internal error.
  EXPECT_EQ(debug_register_number_or_none(NR_LOCAL_STACK_POINTER_REG), -1);
  expect_internal_error(200603251, [] { debug_register_number(NR_FRAME_POINTER_REG); });
  EXPECT_EQ(operand_size_of_register(NR_LOCAL_STACK_POINTER_REG), OS_NO);
  EXPECT_EQ(subregister_for_size(R_INTREGISTER, OS_32), R_SUBNONE);
  // The name is in the register table, yet the lookup by name still answers NR_NO.
  EXPECT_EQ(register_from_name("localsstackptr"), NR_NO);
}

}  // namespace

// The text writers and the inline reader spell opcodes through the legacy
// table: every comparison has a spelling of its own, and every end of a
// construct is "end" while the end of a function is spelled not at all.
TEST(WasmOpcodes, LegacyNamesOfComparisonsAndEnds) {
  // Uniqueness alone would accept these two names swapped, so both are pinned to their opcodes
  // first.
  EXPECT_EQ(legacy_opcode_text_names[a_f64_ge], "f64.ge");
  EXPECT_EQ(legacy_opcode_text_names[a_f64_gt], "f64.gt");
  std::map<std::string, int> uses;
  // The loop relies on the comparisons standing together in the enumeration, from a_i32_eq to
  // a_f64_ge; an opcode moved out of that range would no longer be checked.
  for (int32_t op = a_i32_eq; op <= a_f64_ge; ++op)
    ++uses[std::string(legacy_opcode_text_names[op])];
  for (const auto& [name, count] : uses) EXPECT_EQ(count, 1) << name;
  for (TAsmOp op : {a_end_block, a_end_loop, a_end_if, a_end_legacy_try, a_end_try_table})
    EXPECT_EQ(legacy_opcode_text_names[op], "end") << op;
  EXPECT_EQ(legacy_opcode_text_names[a_end_function], "");
}
