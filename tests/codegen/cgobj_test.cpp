// The low-level code generator: its register allocators, the register-use
// hook, claims and notes, labels, and the slots left to the target.

#include "codegen/cgobj.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

#include "recording_target.h"

namespace {

constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);

class CodeGeneratorTest : public ::testing::Test {
protected:
  CodeGeneratorTest() : saved_hook(register_use_hook, {}) { cg.setup_register_allocators(); }
  ~CodeGeneratorTest() override { cg.release_register_allocators(); }

  tai_cpu_abstract* new_instruction() {
    auto* instruction = instruction_item_class->create(ctor_cpu_create{}, some_opcode);
    list.append_item(instruction);
    return instruction;
  }
  std::vector<TRegAllocType> note_actions() const {
    std::vector<TRegAllocType> actions;
    for (auto* item = list.first; item != nullptr; item = item->next)
      actions.push_back(static_cast<tai_regalloc*>(item)->action);
    return actions;
  }

  tsavedglobal<tregisterusehook> saved_hook;
  TAsmList list;
  trecordingcg cg;
};

// Operand setters report every register to the allocator of its type
// through the hook, with the generator's weight; a type without allocator
// is ignored, and after the release nothing reaches the generator.
TEST_F(CodeGeneratorTest, OperandRegistersReachTheAllocatorsThroughTheHook) {
  EXPECT_EQ(cg.execution_weight, 100);
  const TRegister integer = cg.new_int_register(&list, OS_32);
  const TRegister address = cg.new_address_register(&list);  // no address allocator
  const TRegister real = cg.new_float_register(&list, OS_F64);
  EXPECT_EQ(register_type_of(address), R_INTREGISTER);
  EXPECT_EQ(register_type_of(real), R_FPUREGISTER);
  trgobj& ints = *cg.allocators[R_INTREGISTER];
  trgobj& floats = *cg.allocators[R_FPUREGISTER];

  tai_cpu_abstract* first = new_instruction();
  first->set_register_operand(0, integer);
  first->set_register_operand(1, real);
  tai_cpu_abstract* second = new_instruction();
  treference reference;
  clear_reference_to_base(reference, integer, 0, treftemppos{no_temp_position}, 4,
                          tvolatilityset{});
  reference.index_register = address;
  second->set_reference_operand(0, reference);
  second->set_register_operand(1, make_register(R_MMREGISTER, R_SUBNONE, 9));

  const Treginfo& i = ints.register_info[super_register_of(integer)];
  EXPECT_EQ(i.live_start, first);
  EXPECT_EQ(i.live_end, second);
  EXPECT_EQ(i.weight, 200);
  EXPECT_EQ(ints.register_info[super_register_of(address)].live_start, second);
  const Treginfo& f = floats.register_info[super_register_of(real)];
  EXPECT_EQ(f.live_start, first);
  EXPECT_EQ(f.live_end, first);
  EXPECT_EQ(f.weight, 100);

  cg.execution_weight = 7;
  new_instruction()->set_register_operand(0, real);
  EXPECT_EQ(f.weight, 107);

  cg.release_register_allocators();
  EXPECT_FALSE(register_use_hook);
  new_instruction()->set_register_operand(0, integer);  // reported nowhere
  cg.setup_register_allocators();
}

// A move reported through the generator goes to the allocator of its
// first operand's type.
TEST_F(CodeGeneratorTest, MovesGoToTheAllocatorOfTheirType) {
  const TRegister a = cg.new_int_register(&list, OS_32), b = cg.new_int_register(&list, OS_32);
  tai_cpu_abstract* move = new_instruction();
  move->set_register_operand(0, a);
  move->set_register_operand(1, b);
  move->operand_count = 2;
  cg.note_register_move(move);
  const trgobj& ints = *cg.allocators[R_INTREGISTER];
  ASSERT_EQ(ints.worklist_moves.count, 1);
  const auto* recorded = static_cast<const Tmoveins*>(ints.worklist_moves.first);
  EXPECT_EQ(recorded->source_register, super_register_of(a));
  EXPECT_EQ(recorded->destination_register, super_register_of(b));

  tai_cpu_abstract* other = new_instruction();
  other->set_register_operand(0, make_register(R_MMREGISTER, R_SUBNONE, 1));
  other->operand_count = 1;
  expect_internal_error(ie_cg_move_without_allocator, [&] { cg.note_register_move(other); });
}

// Claims and releases of physical registers become notes; a sync note
// counts as a use; a release of register 0 and a resize to the same
// sub-register add nothing.
TEST_F(CodeGeneratorTest, ClaimsReleasesAndNotes) {
  const TRegister physical = make_register(R_INTREGISTER, R_SUBNONE, 2);
  EXPECT_FALSE(cg.registers_of_type_used(R_INTREGISTER));
  EXPECT_FALSE(cg.registers_of_type_used(R_ADDRESSREGISTER));
  cg.claim_cpu_register(&list, physical);
  EXPECT_TRUE(cg.registers_of_type_used(R_INTREGISTER));
  cg.release_cpu_register(&list, physical);
  tcpuregisterset set;
  set.include(0);
  set.include(1);
  cg.claim_cpu_register_set(&list, R_FPUREGISTER, set);
  cg.release_cpu_register_set(&list, R_FPUREGISTER, set);
  cg.emit_register_release_marker(&list, NR_NO);
  EXPECT_EQ(cg.resize_register(&list, physical, OS_8), physical);
  const TRegister real = cg.new_float_register(&list, OS_F32);
  cg.emit_register_alloc_marker(&list, real);
  cg.emit_register_sync(&list, real);
  cg.emit_register_release_marker(&list, real);
  EXPECT_EQ(note_actions(), (std::vector<TRegAllocType>{ra_alloc, ra_dealloc, ra_alloc, ra_alloc,
                                                        ra_dealloc, ra_dealloc, ra_alloc, ra_sync,
                                                        ra_dealloc}));
  const Treginfo& info = cg.allocators[R_FPUREGISTER]->register_info[super_register_of(real)];
  EXPECT_EQ(info.live_start, list.last->previous);  // the sync note
}

// Around a call the caller-saved integer registers are claimed, the
// floating-point ones only once the routine uses floating-point registers.
TEST_F(CodeGeneratorTest, VolatileRegistersAreClaimedAroundCalls) {
  trecordingparamanager manager;
  tsavedglobal<tparamanager*> saved_manager(parameter_manager, &manager);
  auto claimed = [&] {
    std::vector<std::string> notes;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      auto* note = static_cast<tai_regalloc*>(item);
      notes.push_back(std::string(note->action == ra_alloc ? "+" : "-") +
                      trecordingcg::text(note->register_));
    }
    list.free_all_items();
    return notes;
  };
  cg.claim_volatile_registers(&list);
  cg.release_volatile_registers(&list);
  EXPECT_EQ(claimed(), (std::vector<std::string>{"+ireg0", "+ireg2", "-ireg0", "-ireg2"}));
  cg.new_float_register(&list, OS_F64);
  cg.claim_volatile_registers(&list);
  cg.release_volatile_registers(&list);
  EXPECT_EQ(claimed(), (std::vector<std::string>{"+ireg0", "+ireg2", "+freg0", "-ireg0", "-ireg2",
                                                 "-freg0"}));
}

// The recording target's slots write what they were asked; the generic
// slots built on them reach them.
TEST_F(CodeGeneratorTest, TheRecordingTargetWritesPseudoInstructions) {
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  const TRegister a = cg.new_int_register(&list, OS_32), b = cg.new_int_register(&list, OS_32);
  cg.emit_static_call_by_name(&list, "F");
  cg.move_register_to_register(&list, OS_32, OS_8, a, b);
  cg.jump_out_of_protected_block(&list, label);
  std::vector<std::string> lines;
  for (auto* item = list.first; item != nullptr; item = item->next)
    lines.push_back(static_cast<tai_comment*>(item)->text);
  EXPECT_EQ(lines, (std::vector<std::string>{"call F", "move OS_32 OS_8 ireg4 -> ireg5",
                                             "jump " + label->name()}));
  list.free_all_items();
}

// Register requests and claims for a type without allocator.
TEST_F(CodeGeneratorTest, RegisterTypesWithoutAllocatorAreInternalErrors) {
  const TRegister vector = make_register(R_MMREGISTER, R_SUBNONE, 0);
  const tcpuregisterset set;
  struct tcase {
    const char* what;
    int32_t code;
    std::function<void()> action;
  };
  const std::vector<tcase> cases = {
      {"vector register", ie_cg_no_vector_allocator,
       [&] { cg.new_vector_register(&list, OS_M128); }},
      {"temp register", ie_cg_no_temp_allocator, [&] { cg.new_temp_register(&list); }},
      {"flags register", ie_cg_flags_register, [&] { cg.new_flags_register(&list, OS_8); }},
      {"claim", ie_cg_claim_without_allocator, [&] { cg.claim_cpu_register(&list, vector); }},
      {"release", ie_cg_release_without_allocator,
       [&] { cg.release_cpu_register(&list, vector); }},
      {"claim set", ie_cg_claim_set_without_allocator,
       [&] { cg.claim_cpu_register_set(&list, R_MMREGISTER, set); }},
      {"release set", ie_cg_release_set_without_allocator,
       [&] { cg.release_cpu_register_set(&list, R_MMREGISTER, set); }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_internal_error(c.code, c.action);
  }
  const tregisterusehook hook = register_use_hook;
  tcg bare;
  bare.setup_register_allocators();
  expect_internal_error(ie_cg_no_int_allocator, [&] { bare.new_int_register(&list, OS_32); });
  expect_internal_error(ie_cg_no_address_allocator, [&] { bare.new_address_register(&list); });
  expect_internal_error(ie_cg_no_float_allocator, [&] { bare.new_float_register(&list, OS_F32); });
  bare.release_register_allocators();
  register_use_hook = hook;  // the fixture's generator again
}

// Labels go into the list as label items; the generic goto target is a
// plain label.
TEST_F(CodeGeneratorTest, LabelsAreAppended) {
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  cg.emit_label(&list, label);
  cg.emit_goto_target_label(&list, label);
  ASSERT_EQ(list.count, 2);
  for (auto* item = list.first; item != nullptr; item = item->next) {
    EXPECT_EQ(static_cast<tai*>(item)->kind, ait_label);
    EXPECT_EQ(static_cast<tai_label*>(item)->label, label);
  }
  EXPECT_TRUE(label->is_placed);
  list.free_all_items();
}

// The allocators run in their order over a routine without imaginary
// registers and leave it as it was; the live-range direction reaches them
// all.
TEST_F(CodeGeneratorTest, RegisterAllocationRunsEveryAllocator) {
  cg.claim_cpu_register(&list, make_register(R_INTREGISTER, R_SUBNONE, 0));
  cg.run_register_allocation(&list, static_cast<tai*>(list.first));
  EXPECT_EQ(list.count, 1);
  cg.set_live_range_direction(rad_backwards);
  EXPECT_TRUE(cg.allocators[R_INTREGISTER]->backwards_mode);
  EXPECT_TRUE(cg.allocators[R_FPUREGISTER]->backwards_mode);
  TRegister reg = cg.new_int_register(&list, OS_32);
  cg.allocators[R_INTREGISTER]->register_info[super_register_of(reg)].colour = 3;
  cg.resolve_allocated_register(reg);
  EXPECT_EQ(reg, make_register(R_INTREGISTER, R_SUBNONE, 3));
  TRegister other = make_register(R_MMREGISTER, R_SUBNONE, 5);
  cg.resolve_allocated_register(other);
  EXPECT_EQ(other, make_register(R_MMREGISTER, R_SUBNONE, 5));
}

// The 19 operations the target must supply report the abstract-method
// error naming them; the slots the generic class answers with an internal
// error of its own report that one.
TEST_F(CodeGeneratorTest, AbstractSlotsReportTheAbstractMethodError) {
  tcg generic;
  const treference reference;
  const tlocation location;
  struct tcase {
    const char* name;
    std::function<void()> action;
  };
  const std::vector<tcase> abstract_slots = {
      {"tcg.emit_call_by_name", [&] { generic.emit_call_by_name(&list, "F", false); }},
      {"tcg.emit_call_through_register", [&] { generic.emit_call_through_register(&list, NR_NO); }},
      {"tcg.load_constant_to_register",
       [&] { generic.load_constant_to_register(&list, OS_32, 1, NR_NO); }},
      {"tcg.store_register_to_memory",
       [&] { generic.store_register_to_memory(&list, OS_32, OS_32, NR_NO, reference); }},
      {"tcg.move_register_to_register",
       [&] { generic.move_register_to_register(&list, OS_32, OS_32, NR_NO, NR_NO); }},
      {"tcg.load_memory_to_register",
       [&] { generic.load_memory_to_register(&list, OS_32, OS_32, reference, NR_NO); }},
      {"tcg.load_address_to_register",
       [&] { generic.load_address_to_register(&list, reference, NR_NO); }},
      {"tcg.move_float_register",
       [&] { generic.move_float_register(&list, OS_F64, OS_F64, NR_NO, NR_NO); }},
      {"tcg.load_memory_to_float_register",
       [&] { generic.load_memory_to_float_register(&list, OS_F64, OS_F64, reference, NR_NO); }},
      {"tcg.store_float_register_to_memory",
       [&] { generic.store_float_register_to_memory(&list, OS_F64, OS_F64, NR_NO, reference); }},
      {"tcg.apply_op_constant_to_register",
       [&] { generic.apply_op_constant_to_register(&list, OP_ADD, OS_32, 1, NR_NO); }},
      {"tcg.apply_op_register_to_register",
       [&] { generic.apply_op_register_to_register(&list, OP_ADD, OS_32, NR_NO, NR_NO); }},
      {"tcg.compare_registers_and_jump",
       [&] { generic.compare_registers_and_jump(&list, OS_32, OC_EQ, NR_NO, NR_NO, nullptr); }},
      {"tcg.jump_to_symbol_name", [&] { generic.jump_to_symbol_name(&list, "F"); }},
      {"tcg.jump_to_label", [&] { generic.jump_to_label(&list, nullptr); }},
      {"tcg.copy_block", [&] { generic.copy_block(&list, reference, reference, 4); }},
      {"tcg.emit_overflow_check", [&] { generic.emit_overflow_check(&list, location, nullptr); }},
      {"tcg.emit_routine_entry", [&] { generic.emit_routine_entry(&list, 0, false); }},
      {"tcg.emit_routine_exit", [&] { generic.emit_routine_exit(&list, 0, false); }},
  };
  EXPECT_EQ(abstract_slots.size(), 19u);
  for (const tcase& c : abstract_slots) {
    SCOPED_TRACE(c.name);
    tinternalerrorrecorder recorder;
    EXPECT_THROW(c.action(), ECompilerAbort);
    EXPECT_EQ(recorder.codes, std::vector<int32_t>{211});
    EXPECT_EQ(recorder.last_text, std::string("abstract method called: ") + c.name);
  }
  // Slots reached through the abstract ones.
  expect_internal_error(211, [&] { generic.emit_static_call_by_name(&list, "F"); });
  expect_internal_error(211, [&] { generic.jump_out_of_protected_block(&list, nullptr); });

  struct tnumbered {
    int32_t code;
    std::function<void()> action;
  };
  for (const tnumbered& c : std::vector<tnumbered>{
           {ie_cg_bit_scan,
            [&] { generic.bit_scan_register(&list, false, false, OS_32, OS_32, NR_NO, NR_NO); }},
           {ie_cg_multiply_to_pair,
            [&] { generic.multiply_to_register_pair(&list, OS_32, NR_NO, NR_NO, NR_NO, NR_NO); }},
           {ie_cg_move_vector,
            [&] { generic.move_vector_register(&list, OS_M128, OS_M128, NR_NO, NR_NO, nullptr); }},
           {ie_cg_allocate_stack_space, [&] { generic.allocate_stack_space(&list, 16); }},
       }) {
    SCOPED_TRACE(c.code);
    expect_internal_error(c.code, c.action);
  }
  // The empty slots emit nothing.
  generic.emit_profiling_code(&list);
  generic.emit_entry_hook_first(&list);
  generic.emit_entry_hook_second(&list);
  generic.check_fpu_exceptions(&list, true, true);
  EXPECT_TRUE(list.is_empty());
}

}  // namespace
