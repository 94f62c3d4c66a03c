// The WebAssembly register level: virtual registers of each type, their
// mapping to locals of the routine's temp generator (shared by registers
// whose live ranges do not overlap, never across value types), dead
// register notes, the diagnostic mode without allocation, and the refused
// register-level operations.

#include "wasm/rgcpu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "symbols/symcpu.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"
#include "wasm/cgcpu.h"
#include "wasm/cpupi.h"
#include "wasm/cpubase.h"
#include "wasm/tgcpu.h"

namespace {

// Each test appends instructions to list by hand, runs the allocation of cg over it, and then
// reads the result from two places: the operands in list and the locals that temps created.
class WasmRegisterLevelTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    wasm_void_externref = keep(tcpupointerdef::create_externref(void_def));
    // Allocation is switched on for every test; the one that wants the registers to stay sets the
    // switch again itself.
    active_settings.global_switch_set.exclude(cs_no_regalloc);
    // The allocation takes its locals from the current temp generator, so pointing it at temps
    // lets local_types see them.
    current_temp_generator = &temps;
    // Two parameters: the first temporary is local 2.
    temps.start_temps_at(2);
    current_code_generator = &cg;
    // New allocators for each test, which is why the register numbers expected below start at 4
    // every time.
    cg.setup_register_allocators();
  }
  void TearDown() override {
    // Released while the code generator and the base fixture's state are still in place; the saved
    // globals go back later, when the members are destroyed.
    cg.release_register_allocators();
    NodeKindsTest::TearDown();
  }

  // `local.set reg` then `local.get reg`, so that the register is live
  // between the two.
  void set_and_get(TRegister reg) {
    // The pair forms a complete live range, so two calls in a row give ranges that do not overlap
    // and may share a local. Each call adds two entries to locals_used.
    list.append_item(taicpu::create_with_register(a_local_set, reg));
    list.append_item(taicpu::create_with_register(a_local_get, reg));
  }
  // Appends an instruction without operands, as filler around the register uses; locals_used
  // passes over it.
  void append(TAsmOp op) { list.append_item(taicpu::create_plain(op)); }

  // The local each register operand became, in list order (-1 for an
  // operand that is still a register); the register notes left.
  std::vector<int32_t> locals_used() const {
    std::vector<int32_t> found;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      const auto* entry = static_cast<const tai*>(item);
      if (entry->kind != ait_instruction) continue;
      const auto* instruction = static_cast<const taicpu*>(entry);
      // Tested before the operand is read, because the filler instructions have no operand 0.
      if (instruction->opcode != a_local_get && instruction->opcode != a_local_set) continue;
      const toper& operand = *instruction->operands[0];
      // A mapped register has become a reference based on the local stack pointer, whose
      // displacement is the number of the local.
      if (operand.op_kind == top_ref && operand.op_ref->base_register == NR_LOCAL_STACK_POINTER_REG)
        found.push_back(operand.op_ref->displacement);
      else
        found.push_back(-1);
    }
    return found;
  }
  // Counts notes and not pairs: an allocation and its release make 2.
  int32_t register_notes() const {
    int32_t count = 0;
    for (auto* item = list.first; item != nullptr; item = item->next)
      if (static_cast<const tai*>(item)->kind == ait_regalloc) ++count;
    return count;
  }
  // The value types of the temp generator's locals in creation order.
  std::vector<TWasmBasicType> local_types() const {
    // Entry i describes local 2 + i, since the two parameters take the numbers 0 and 1.
    std::vector<TWasmBasicType> types;
    for (const TWasmLocal* local = temps.local_vars->first_allocated; local != nullptr;
         local = local->next_allocated)
      types.push_back(local->value_type);
    return types;
  }

  TAsmList list;
  ttgwasm temps;
  TCgWasm cg;
  // Taken when the fixture is constructed, before SetUp changes the global, and put back before
  // temps is destroyed; saved_cg does the same for cg.
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
};

// Numbers are handed out per allocator, starting at 4. Integer and address registers draw on the
// same one and get 4, 5 and 6, while the floats, funcref and externref each start at 4 again.
TEST_F(WasmRegisterLevelTest, RegistersOfEachTypeStartAfterThePseudoRegisters) {
  const TRegister word = cg.new_int_register(&list, OS_16);
  const TRegister quad = cg.new_int_register(&list, OS_S64);
  const TRegister address = cg.new_address_register(&list);
  const TRegister single = cg.new_float_register(&list, OS_F32);
  const TRegister dbl = cg.new_float_register(&list, OS_F64);
  const TRegister funcref = cg.new_funcref_register(&list);
  const TRegister externref = cg.new_externref_register(&list);
  // A 16-bit value gets a 32-bit register, as WebAssembly has no smaller integer type for a local.
  EXPECT_EQ(word, make_register(R_INTREGISTER, R_SUBD, 4));
  EXPECT_EQ(quad, make_register(R_INTREGISTER, R_SUBQ, 5));
  // An address is an ordinary 32-bit integer register, which is why there is no allocator for
  // R_ADDRESSREGISTER at the end of this test.
  EXPECT_EQ(address, make_register(R_INTREGISTER, R_SUBD, 6));
  EXPECT_EQ(single, make_register(R_FPUREGISTER, R_SUBFS, 4));
  EXPECT_EQ(dbl, make_register(R_FPUREGISTER, R_SUBFD, 5));
  EXPECT_EQ(funcref, make_register(R_FUNCREFREGISTER, R_SUBNONE, 4));
  EXPECT_EQ(externref, make_register(R_EXTERNREFREGISTER, R_SUBNONE, 4));
  // The vector allocator exists even though its registers cannot become locals; a later test
  // relies on it to provoke that error.
  EXPECT_NE(cg.allocators[R_MMREGISTER], nullptr);
  EXPECT_EQ(cg.allocators[R_ADDRESSREGISTER], nullptr);
}

// Each register is finished before the next one is set, so the local is free again every time.
TEST_F(WasmRegisterLevelTest, TenIntegerRegistersInTurnShareOneLocal) {
  for (int32_t i = 0; i < 10; ++i) {
    append(a_i32_const);
    set_and_get(cg.new_int_register(&list, OS_32));
    append(a_drop);
  }
  // Used by one instruction only, a register still gets its local.
  list.append_item(taicpu::create_with_register(a_local_get, cg.new_int_register(&list, OS_32)));
  append(a_drop);
  cg.run_register_allocation(&list, nullptr);
  // Ten turns with a set and a get make 20 operands and the single get makes 21, all of them on
  // local 2, the first after the parameters.
  EXPECT_EQ(locals_used(), std::vector<int32_t>(21, 2));
  EXPECT_EQ(local_types(), std::vector<TWasmBasicType>{wbt_i32});
  // The live-range notes serve the allocation only and must be gone from the list afterwards.
  EXPECT_EQ(register_notes(), 0);
}

// Covers both reasons for a new local: an overlap within one type, and a change of type even when
// an earlier local is free.
TEST_F(WasmRegisterLevelTest, LocalsAreSharedOnlyWithinAValueTypeAndAfterARangeEnds) {
  const TRegister a = cg.new_int_register(&list, OS_32);
  const TRegister b = cg.new_int_register(&list, OS_64);
  const TRegister c = cg.new_int_register(&list, OS_32);
  const TRegister d = cg.new_float_register(&list, OS_F64);
  const TRegister e = cg.new_funcref_register(&list);
  const TRegister f = cg.new_externref_register(&list);
  // a lives while c is set: they overlap.  b follows a but is 64 bits.
  list.append_item(taicpu::create_with_register(a_local_set, a));
  // Set before a is read for the last time, so c cannot take over local 2 and gets local 3.
  list.append_item(taicpu::create_with_register(a_local_set, c));
  list.append_item(taicpu::create_with_register(a_local_get, a));
  list.append_item(taicpu::create_with_register(a_local_get, c));
  // Locals 2 and 3 are both free by now, but they hold i32 values, so the 64-bit register needs
  // local 4.
  set_and_get(b);
  set_and_get(d);
  set_and_get(e);
  set_and_get(f);
  cg.run_register_allocation(&list, nullptr);
  // In list order: a and c are set as 2 and 3 and read as 2 and 3; then b, d, e and f use 4, 5, 6
  // and 7 twice each.
  EXPECT_EQ(locals_used(), (std::vector<int32_t>{2, 3, 2, 3, 4, 4, 5, 5, 6, 6, 7, 7}));
  EXPECT_EQ(local_types(), (std::vector<TWasmBasicType>{wbt_i32, wbt_i32, wbt_i64, wbt_f64,
                                                        wbt_funcref, wbt_externref}));
  EXPECT_EQ(register_notes(), 0);
}

// A register that has notes but appears in no instruction must cost neither a local nor a leftover
// note.
TEST_F(WasmRegisterLevelTest, ARegisterAllocatedAndReleasedWithoutUseLeavesNothing) {
  const TRegister unused = cg.new_int_register(&list, OS_32);
  const TRegister used = cg.new_int_register(&list, OS_32);
  cg.emit_register_alloc_marker(&list, unused);
  // Something that is not an instruction stands between the two notes, so they are not neighbours
  // in the list and must still be recognised as a dead pair.
  list.append_item(new tai_comment("between"));
  cg.emit_register_release_marker(&list, unused);
  // These instructions also matter to the unused pair: notes with nothing after the release are
  // kept by the removal step, as the next test shows.
  set_and_get(used);
  append(a_drop);
  cg.run_register_allocation(&list, nullptr);
  EXPECT_EQ(register_notes(), 0);
  // Only the used register got a local.
  EXPECT_EQ(local_types(), std::vector<TWasmBasicType>{wbt_i32});
  // The used register gets the first free local, although it was created second.
  EXPECT_EQ(locals_used(), (std::vector<int32_t>{2, 2}));
}

TEST_F(WasmRegisterLevelTest, DeadNotesGoOnlyWhenNoInstructionUsesTheRegister) {
  // The removal step is called directly here, without an allocation that would delete the
  // remaining notes as well. The cast is needed to reach it on the wasm allocator.
  trgcpu& ints = *static_cast<trgcpu*>(cg.allocators[R_INTREGISTER]);
  const TRegister reg = cg.new_int_register(&list, OS_32);
  // alloc, release, then an instruction that reads the register: kept.
  cg.emit_register_alloc_marker(&list, reg);
  cg.emit_register_release_marker(&list, reg);
  list.append_item(taicpu::create_with_register(a_local_get, reg));
  ints.remove_dead_register_markers(&list);
  // Both notes are still there, because the instruction after the release reads the register.
  EXPECT_EQ(register_notes(), 2);
  // With nothing after the release, the notes stay too.
  list.free_all_items();
  cg.emit_register_alloc_marker(&list, reg);
  cg.emit_register_release_marker(&list, reg);
  ints.remove_dead_register_markers(&list);
  EXPECT_EQ(register_notes(), 2);
  // Nested dead pairs go in repeated passes.
  list.free_all_items();
  // The pair of reg lies inside the pair of other. Once the inner pair is gone, nothing is left
  // between the outer notes, and a further pass can take them too.
  const TRegister other = cg.new_int_register(&list, OS_32);
  cg.emit_register_alloc_marker(&list, other);
  cg.emit_register_alloc_marker(&list, reg);
  cg.emit_register_release_marker(&list, reg);
  cg.emit_register_release_marker(&list, other);
  // Puts an instruction that does not use either register after the last release; without one the
  // notes would stay, as in the step before.
  append(a_nop);
  ints.remove_dead_register_markers(&list);
  EXPECT_EQ(register_notes(), 0);
}

// A use is found by register number, both when the register is the operand itself and when it is
// the base of a memory reference.
TEST_F(WasmRegisterLevelTest, UsesOfARegisterByOperand) {
  const TRegister reg = cg.new_int_register(&list, OS_32);
  // Same number as reg but with the 64-bit sub-register: the match must ignore the width. Number 9
  // below has the width of reg and must not match.
  const TRegister same_number = make_register(R_INTREGISTER, R_SUBQ, super_register_of(reg));
  taicpu* get = taicpu::create_with_register(a_local_get, reg);
  list.append_item(get);
  EXPECT_TRUE(trgcpu::instruction_uses_register(get, same_number));
  EXPECT_FALSE(trgcpu::instruction_uses_register(get, make_register(R_INTREGISTER, R_SUBD, 9)));
  auto* load = taicpu::create_plain(a_i32_load);
  treference based;
  clear_reference_to_base(based, reg, 0, treftemppos{no_temp_position}, 1, tvolatilityset{});
  // The operand record has to exist before set_reference_operand fills it, and operand_count has
  // to include it, because this instruction was created without operands.
  load->ensure_operand_records(1);
  load->operand_count = 1;
  load->set_reference_operand(0, based);
  list.append_item(load);
  EXPECT_TRUE(trgcpu::instruction_uses_register(load, reg));
}

// In this mode the list keeps its virtual registers for inspection and the temp generator is left
// untouched.
TEST_F(WasmRegisterLevelTest, WithoutRegisterAllocationTheRegistersStay) {
  active_settings.global_switch_set.include(cs_no_regalloc);
  set_and_get(cg.new_int_register(&list, OS_32));
  cg.run_register_allocation(&list, nullptr);
  // Both operands are still registers, which locals_used reports as -1.
  EXPECT_EQ(locals_used(), (std::vector<int32_t>{-1, -1}));
  // The notes stay as well, one for the allocation and one for the release; a normal run would end
  // with none.
  EXPECT_EQ(register_notes(), 2);
  EXPECT_EQ(temps.local_vars->first_allocated, nullptr);
}

// Each case reaches the allocation with a register that has no matching WebAssembly local type,
// and expects the error that belongs to its kind.
TEST_F(WasmRegisterLevelTest, RegistersWithoutALocalTypeAreInternalErrors) {
  // An integer register of a byte sub-register, a float register of an
  // extended sub-register, a vector register.
  const TRegister byte_register = make_register(R_INTREGISTER, R_SUBL, 4);
  const TRegister extended = make_register(R_FPUREGISTER, R_SUBFQ, 4);
  struct tcase {
    TRegister reg;
    TRegisterType allocator;
    int32_t error;
  } cases[] = {
      {byte_register, R_INTREGISTER, ie_wasm_int_register_no_local},
      {extended, R_FPUREGISTER, ie_wasm_float_register_no_local},
      {make_register(R_MMREGISTER, R_SUBNONE, 4), R_MMREGISTER, ie_wasm_register_type_no_local},
  };
  for (const tcase& c : cases) {
    list.free_all_items();
    // Setting the allocators up again restarts the numbering, so the register made below is number
    // 4 and agrees with c.reg in each case.
    cg.release_register_allocators();
    cg.setup_register_allocators();
    // Asks the allocator directly, since the code generator's own functions choose the
    // sub-register from the operand size and would not produce these.
    cg.allocators[c.allocator]->new_virtual_register(&list, subregister_of(c.reg));
    // Vector registers get no live-range notes of their own.
    cg.emit_register_alloc_marker(&list, c.reg);
    set_and_get(c.reg);
    // Only the allocation itself is expected to fail; creating the register and appending its uses
    // must pass.
    expect_internal_error(c.error, [&] { cg.run_register_allocation(&list, nullptr); });
  }
}

// WebAssembly code works on the value stack, so these inherited register operations must stop with
// an internal error instead of emitting anything.
TEST_F(WasmRegisterLevelTest, RegisterLevelInstructionsAreRefused) {
  // The operands are placeholders: an empty reference, an empty location and a null label are
  // enough, since each call has to refuse its work.
  treference ref;
  tlocation location{};
  const TRegister r = cg.new_int_register(&list, OS_32);
  TAsmLabel* label = nullptr;
  // Every refused operation has a number of its own, so an error raised by a different operation
  // is not taken for the expected one. The number 0 stands for no error.
  const std::vector<std::pair<int32_t, std::function<void()>>> cases = {
      {2014081201, [&] { cg.resize_register(&list, r, OS_64); }},
      {2012042802, [&] { cg.emit_call_by_name(&list, "F", false); }},
      {2012042803, [&] { cg.emit_call_through_register(&list, r); }},
      {2012042812, [&] { cg.load_constant_to_register(&list, OS_32, 1, r); }},
      {2012042814, [&] { cg.store_register_to_memory(&list, OS_32, OS_32, r, ref); }},
      {2012042815, [&] { cg.move_register_to_register(&list, OS_32, OS_32, r, r); }},
      {2012042813, [&] { cg.load_memory_to_register(&list, OS_32, OS_32, ref, r); }},
      {2012042808, [&] { cg.load_address_to_register(&list, ref, r); }},
      {2012042801, [&] { cg.bit_scan_register(&list, false, false, OS_32, OS_32, r, r); }},
      {2012042811, [&] { cg.move_float_register(&list, OS_F32, OS_F32, r, r); }},
      {2012042809, [&] { cg.load_memory_to_float_register(&list, OS_F32, OS_F32, ref, r); }},
      {2012042810, [&] { cg.store_float_register_to_memory(&list, OS_F32, OS_F32, r, ref); }},
      {2012042816, [&] { cg.apply_op_constant_to_register(&list, OP_ADD, OS_32, 1, r); }},
      {2012042817, [&] { cg.apply_op_register_to_register(&list, OP_ADD, OS_32, r, r); }},
      {2012042804, [&] { cg.compare_registers_and_jump(&list, OS_32, OC_EQ, r, r, label); }},
      {2012042807, [&] { cg.jump_to_symbol_name(&list, "L"); }},
      {2012042805, [&] { cg.jump_to_label(&list, label); }},
      {2012042818, [&] { cg.copy_block(&list, ref, ref, 16); }},
      {2012042820, [&] { cg.emit_overflow_check(&list, location, longint_def); }},
      {2012042823, [&] { cg.allocate_stack_space(&list, 16); }},
      {2012042821, [&] { cg.emit_routine_entry(&list, 16, false); }},
      {2012042822, [&] { cg.emit_routine_exit(&list, 0, false); }},
      // The saving and restoring of used registers does nothing.
      {0, [&] { cg.save_used_registers(&list); }},
      {0, [&] { cg.restore_used_registers(&list); }},
  };
  for (const auto& [error, action] : cases) expect_internal_error(error, action);
  // Neither the refused calls nor the saving and restoring of registers may leave an item in the
  // list; creating r added none either.
  EXPECT_TRUE(list.is_empty());
}

// A label that a goto targets is placed and known to the routine's
// post-processing.
TEST_F(WasmRegisterLevelTest, GotoTargetLabelsAreRegisteredWithTheRoutine) {
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  tsavedglobal<TAsmData*> saved_data(current_asm_data, data.get());
  tcpuprocinfo info(nullptr);
  // Declared after info, so the global is restored before info is destroyed.
  tsavedglobal<tprocinfo*> saved_info(current_procinfo, &info);
  TAsmLabel* target = nullptr;
  TAsmLabel* other = nullptr;
  data->new_jump_label(target);
  data->new_jump_label(other);
  // This call does two things, placing the label and recording it with the current routine;
  // emit_label on the next line only places it.
  cg.emit_goto_target_label(&list, target);
  cg.emit_label(&list, other);
  EXPECT_TRUE(info.is_goto_label(target));
  // The second label is in the list too, so being placed is not enough to count as a goto target.
  EXPECT_FALSE(info.is_goto_label(other));
  ASSERT_NE(list.first, nullptr);
  // The label item itself is first in the list, with nothing emitted before it.
  EXPECT_EQ(static_cast<const tai*>(list.first)->kind, ait_label);
  EXPECT_EQ(static_cast<const tai_label*>(list.first)->label, target);
}

}  // namespace
