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

// The tests built on this opcode look at registers, weights and live ranges, so its value plays no
// part in what they check.
constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);

// Fixture for tests that call the generator directly. The constructor sets up the allocators and
// the destructor releases them, so a test that releases them itself has to set them up again
// before it ends. The tests share one list, and an item stays in it until the test empties it.
class CodeGeneratorTest : public ::testing::Test {
protected:
  // The hook is saved before the body runs setup_register_allocators, which installs this
  // generator's own hook. In the other order the saved value would already be the hook of a
  // generator that is about to go away.
  CodeGeneratorTest() : saved_hook(register_use_hook, {}) { cg.setup_register_allocators(); }
  ~CodeGeneratorTest() override { cg.release_register_allocators(); }

  // Creates the instruction through the class reference instruction_item_class, so the target's
  // own instruction class is what gets built. The item is appended before it is returned: live
  // ranges are recorded as pointers to instructions, and the tests compare those pointers with the
  // items made here. The operand count is left to the tests that need it.
  tai_cpu_abstract* new_instruction() {
    auto* instruction = instruction_item_class->create(ctor_cpu_create{}, some_opcode);
    list.append_item(instruction);
    return instruction;
  }
  // Reads the notes back in list order. The cast is unchecked, so the list may hold nothing but
  // tai_regalloc items when this is called; an instruction or a pseudo-instruction in between
  // would be read as the wrong type.
  std::vector<TRegAllocType> note_actions() const {
    std::vector<TRegAllocType> actions;
    for (auto* item = list.first; item != nullptr; item = item->next)
      actions.push_back(static_cast<tai_regalloc*>(item)->action);
    return actions;
  }

  // Declared before the list and the generator, and therefore destroyed after them: the global
  // hook gets its earlier value back once this generator is gone.
  tsavedglobal<tregisterusehook> saved_hook;
  TAsmList list;
  trecordingcg cg;
};

// Operand setters report every register to the allocator of its type
// through the hook, with the generator's weight; a type without allocator
// is ignored, and after the release nothing reaches the generator.
TEST_F(CodeGeneratorTest, OperandRegistersReachTheAllocatorsThroughTheHook) {
  // The weight is added to a register once for every operand that reports it, so the sums checked
  // below are multiples of 100 until the test changes the weight.
  EXPECT_EQ(cg.execution_weight, 100);
  const TRegister integer = cg.new_int_register(&list, OS_32);
  const TRegister address = cg.new_address_register(&list);  // no address allocator
  const TRegister real = cg.new_float_register(&list, OS_F64);
  // With no allocator for address registers, the request falls back to the integer allocator, and
  // the register that comes back has the integer type.
  EXPECT_EQ(register_type_of(address), R_INTREGISTER);
  EXPECT_EQ(register_type_of(real), R_FPUREGISTER);
  trgobj& ints = *cg.allocators[R_INTREGISTER];
  trgobj& floats = *cg.allocators[R_FPUREGISTER];

  // The first instruction names the integer and the float register directly. The second one
  // reaches the integer register as the base of a reference and the address register as its index,
  // which shows that the registers inside a reference are reported as well.
  tai_cpu_abstract* first = new_instruction();
  first->set_register_operand(0, integer);
  first->set_register_operand(1, real);
  tai_cpu_abstract* second = new_instruction();
  treference reference;
  clear_reference_to_base(reference, integer, 0, treftemppos{no_temp_position}, 4,
                          tvolatilityset{});
  reference.index_register = address;
  second->set_reference_operand(0, reference);
  // No allocator exists for this type, so the report has to be dropped quietly. The setter does
  // not fail here, unlike a request or a claim for the same type.
  second->set_register_operand(1, make_register(R_MMREGISTER, R_SUBNONE, 9));

  // The integer register is reported twice, by the first instruction and as the base in the second
  // one: 100 + 100 = 200, with a live range from the first to the second. The float register is
  // reported once, so its range starts and ends at the same instruction.
  const Treginfo& i = ints.register_info[super_register_of(integer)];
  EXPECT_EQ(i.live_start, first);
  EXPECT_EQ(i.live_end, second);
  EXPECT_EQ(i.weight, 200);
  EXPECT_EQ(ints.register_info[super_register_of(address)].live_start, second);
  // Kept as a reference into the allocator's table, so the check after the next instruction sees
  // the updated weight without another lookup.
  const Treginfo& f = floats.register_info[super_register_of(real)];
  EXPECT_EQ(f.live_start, first);
  EXPECT_EQ(f.live_end, first);
  EXPECT_EQ(f.weight, 100);

  // The weight is read when an operand is reported and not when the allocators are set up, so the
  // change affects the next report only: 100 + 7 = 107.
  cg.execution_weight = 7;
  new_instruction()->set_register_operand(0, real);
  EXPECT_EQ(f.weight, 107);

  // The release also clears the hook. Without that, the setter two lines further on would still
  // call into a generator that has no allocators left.
  cg.release_register_allocators();
  EXPECT_FALSE(register_use_hook);
  new_instruction()->set_register_operand(0, integer);  // reported nowhere
  // The fixture's destructor releases the allocators once more, so a set has to exist again by the
  // time the test ends.
  cg.setup_register_allocators();
}

// A move reported through the generator goes to the allocator of its
// first operand's type.
TEST_F(CodeGeneratorTest, MovesGoToTheAllocatorOfTheirType) {
  // Operand 0 becomes the source and operand 1 the destination of the recorded move, as the two
  // comparisons below show.
  const TRegister a = cg.new_int_register(&list, OS_32), b = cg.new_int_register(&list, OS_32);
  tai_cpu_abstract* move = new_instruction();
  move->set_register_operand(0, a);
  move->set_register_operand(1, b);
  // The instruction gets its operand count by hand, and gets it before the move is reported, so
  // the generator sees a complete two-operand instruction.
  move->operand_count = 2;
  cg.note_register_move(move);
  const trgobj& ints = *cg.allocators[R_INTREGISTER];
  // An assertion that stops the test, because the next lines read the first entry of the list and
  // would follow a null pointer if nothing had been recorded.
  ASSERT_EQ(ints.worklist_moves.count, 1);
  const auto* recorded = static_cast<const Tmoveins*>(ints.worklist_moves.first);
  EXPECT_EQ(recorded->source_register, super_register_of(a));
  EXPECT_EQ(recorded->destination_register, super_register_of(b));

  tai_cpu_abstract* other = new_instruction();
  // Setting this operand raises nothing, since the hook ignores a type without allocator.
  // Reporting the instruction as a move is stricter and ends in an internal error.
  other->set_register_operand(0, make_register(R_MMREGISTER, R_SUBNONE, 1));
  other->operand_count = 1;
  expect_internal_error(ie_cg_move_without_allocator, [&] { cg.note_register_move(other); });
}

// Claims and releases of physical registers become notes; a sync note
// counts as a use; a release of register 0 and a resize to the same
// sub-register add nothing.
TEST_F(CodeGeneratorTest, ClaimsReleasesAndNotes) {
  // A physical register, given by number and not requested from an allocator. Claiming it is
  // enough for registers_of_type_used to answer true for its type.
  const TRegister physical = make_register(R_INTREGISTER, R_SUBNONE, 2);
  EXPECT_FALSE(cg.registers_of_type_used(R_INTREGISTER));
  // Asking about a type that has no allocator is allowed and answers false; only requests, claims
  // and releases of such a type are errors.
  EXPECT_FALSE(cg.registers_of_type_used(R_ADDRESSREGISTER));
  cg.claim_cpu_register(&list, physical);
  EXPECT_TRUE(cg.registers_of_type_used(R_INTREGISTER));
  cg.release_cpu_register(&list, physical);
  // A set produces one note for each register in it, so the two registers here give two allocation
  // notes and later two release notes.
  tcpuregisterset set;
  set.include(0);
  set.include(1);
  cg.claim_cpu_register_set(&list, R_FPUREGISTER, set);
  cg.release_cpu_register_set(&list, R_FPUREGISTER, set);
  // NR_NO stands for no register at all, so the generator must not write a note for it. The exact
  // list compared below would show an extra entry if it did.
  cg.emit_register_release_marker(&list, NR_NO);
  // The register is returned unchanged and no move is emitted, because the size asked for leads to
  // the sub-register it already has.
  EXPECT_EQ(cg.resize_register(&list, physical, OS_8), physical);
  const TRegister real = cg.new_float_register(&list, OS_F32);
  cg.emit_register_alloc_marker(&list, real);
  cg.emit_register_sync(&list, real);
  cg.emit_register_release_marker(&list, real);
  // Nine notes in order: claim and release of the physical register, two claims and two releases
  // for the set, then claim, sync and release of the float register. The release of NR_NO and the
  // resize have no entry.
  EXPECT_EQ(note_actions(), (std::vector<TRegAllocType>{ra_alloc, ra_dealloc, ra_alloc, ra_alloc,
                                                        ra_dealloc, ra_dealloc, ra_alloc, ra_sync,
                                                        ra_dealloc}));
  // The last item is the release marker, so the one before it is the sync note. That the live
  // range starts there shows that the allocation marker, although it comes earlier, does not count
  // as a use.
  const Treginfo& info = cg.allocators[R_FPUREGISTER]->register_info[super_register_of(real)];
  EXPECT_EQ(info.live_start, list.last->previous);  // the sync note
}

// Around a call the caller-saved integer registers are claimed, the
// floating-point ones only once the routine uses floating-point registers.
TEST_F(CodeGeneratorTest, VolatileRegistersAreClaimedAroundCalls) {
  // The manager decides which registers a call clobbers. It is a local object, so the guard
  // declared after it puts the old global back before the manager is destroyed.
  trecordingparamanager manager;
  tsavedglobal<tparamanager*> saved_manager(parameter_manager, &manager);
  // Turns the notes into short strings such as "+ireg0" and then empties the list, so each call
  // returns only what was emitted since the previous one. Every action other than ra_alloc is
  // written as "-", which fits as long as only claims and releases are in the list.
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
  // No float register has been requested yet, so only integer registers 0 and 2 are claimed.
  // Register 1 does not appear, as it is not among the registers a call may change.
  cg.claim_volatile_registers(&list);
  cg.release_volatile_registers(&list);
  EXPECT_EQ(claimed(), (std::vector<std::string>{"+ireg0", "+ireg2", "-ireg0", "-ireg2"}));
  // The result is not needed: the request alone marks floating-point registers as used by the
  // routine, and from then on freg0 is part of each claim and release.
  cg.new_float_register(&list, OS_F64);
  cg.claim_volatile_registers(&list);
  cg.release_volatile_registers(&list);
  // The claims of both types come first and the releases follow, integer before float in each
  // group.
  EXPECT_EQ(claimed(), (std::vector<std::string>{"+ireg0", "+ireg2", "+freg0", "-ireg0", "-ireg2",
                                                 "-freg0"}));
}

// The recording target's slots write what they were asked; the generic
// slots built on them reach them.
TEST_F(CodeGeneratorTest, TheRecordingTargetWritesPseudoInstructions) {
  // The label belongs to the assembler data made here, which outlives every use of the label in
  // this test.
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  // Fresh allocators number new registers from 4 upwards, so these two are written as ireg4 and
  // ireg5 in the expected lines.
  const TRegister a = cg.new_int_register(&list, OS_32), b = cg.new_int_register(&list, OS_32);
  // The static call and the jump out of a protected block are generic slots. They produce a line
  // only because they pass the work on to emit_call_by_name and jump_to_label, which the recording
  // target supplies.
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
  // Register 0 of a type for which this generator has no allocator. A bad register number can
  // therefore not be the cause of the errors below; the type alone is.
  const TRegister vector = make_register(R_MMREGISTER, R_SUBNONE, 0);
  // Left empty on purpose of the check: claiming and releasing a set must fail for the type even
  // when there is no register in it to handle.
  const tcpuregisterset set;
  struct tcase {
    const char* what;
    int32_t code;
    std::function<void()> action;
  };
  // Every operation has a code of its own, so a wrong code means that the request was refused in a
  // different place from the one named in the row.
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
  // The actions capture by reference and run only here, one at a time, each under a trace that
  // names the row.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_internal_error(c.code, c.action);
  }
  // The hook is global and the second generator installs its own in setup_register_allocators, so
  // the fixture's hook has to be kept and put back by hand.
  const tregisterusehook hook = register_use_hook;
  tcg bare;
  // The plain generic class creates no allocators of its own, so even the integer, address and
  // float requests fail with it.
  bare.setup_register_allocators();
  expect_internal_error(ie_cg_no_int_allocator, [&] { bare.new_int_register(&list, OS_32); });
  expect_internal_error(ie_cg_no_address_allocator, [&] { bare.new_address_register(&list); });
  expect_internal_error(ie_cg_no_float_allocator, [&] { bare.new_float_register(&list, OS_F32); });
  // The release has to come before the hook is put back, because it clears the global hook; the
  // other order would leave the fixture's generator without one.
  bare.release_register_allocators();
  register_use_hook = hook;  // the fixture's generator again
}

// Labels go into the list as label items; the generic goto target is a
// plain label.
TEST_F(CodeGeneratorTest, LabelsAreAppended) {
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  // Both calls get the same label, and both must append an item for it. The generic goto target
  // adds nothing of its own to a plain label.
  cg.emit_label(&list, label);
  cg.emit_goto_target_label(&list, label);
  ASSERT_EQ(list.count, 2);
  for (auto* item = list.first; item != nullptr; item = item->next) {
    EXPECT_EQ(static_cast<tai*>(item)->kind, ait_label);
    EXPECT_EQ(static_cast<tai_label*>(item)->label, label);
  }
  // Appending the label item also marks the label as placed, a state that other code can read from
  // the label without searching the list.
  EXPECT_TRUE(label->is_placed);
  // The label items point to a label made by the local assembler data, while the list belongs to
  // the fixture and lives longer. Emptying it here leaves no item behind that refers to the label.
  list.free_all_items();
}

// The allocators run in their order over a routine without imaginary
// registers and leave it as it was; the live-range direction reaches them
// all.
TEST_F(CodeGeneratorTest, RegisterAllocationRunsEveryAllocator) {
  // The claim note gives the allocators one item to walk over. It names a physical register, so
  // there is nothing to colour and the list must still hold exactly one item afterwards.
  cg.claim_cpu_register(&list, make_register(R_INTREGISTER, R_SUBNONE, 0));
  cg.run_register_allocation(&list, static_cast<tai*>(list.first));
  EXPECT_EQ(list.count, 1);
  // The direction is passed to each existing allocator, so the test looks at the integer and the
  // float one separately.
  cg.set_live_range_direction(rad_backwards);
  EXPECT_TRUE(cg.allocators[R_INTREGISTER]->backwards_mode);
  EXPECT_TRUE(cg.allocators[R_FPUREGISTER]->backwards_mode);
  TRegister reg = cg.new_int_register(&list, OS_32);
  // The colour is written by hand in place of a full allocation run. Resolving then replaces the
  // register's number by that colour, so the new register becomes integer register 3.
  cg.allocators[R_INTREGISTER]->register_info[super_register_of(reg)].colour = 3;
  // The register is passed by reference and changed in place, which is why `reg` is not a constant
  // here.
  cg.resolve_allocated_register(reg);
  EXPECT_EQ(reg, make_register(R_INTREGISTER, R_SUBNONE, 3));
  TRegister other = make_register(R_MMREGISTER, R_SUBNONE, 5);
  // A register whose type has no allocator has no colour to look up and must come back unchanged,
  // without an error.
  cg.resolve_allocated_register(other);
  EXPECT_EQ(other, make_register(R_MMREGISTER, R_SUBNONE, 5));
}

// The 19 operations the target must supply report the abstract-method
// error naming them; the slots the generic class answers with an internal
// error of its own report that one.
TEST_F(CodeGeneratorTest, AbstractSlotsReportTheAbstractMethodError) {
  // The bare generic class, without any target behind it. Its allocators are not set up either,
  // which does no harm because the calls below end before a register is requested.
  tcg generic;
  const treference reference;
  const tlocation location;
  struct tcase {
    const char* name;
    std::function<void()> action;
  };
  // The arguments are mostly NR_NO, null labels and empty references: the abstract slots raise
  // their error before they use an argument. Each name in the table has to match the text in the
  // error message letter by letter.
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
  // Guards the table itself, so that a row dropped by accident is noticed.
  EXPECT_EQ(abstract_slots.size(), 19u);
  for (const tcase& c : abstract_slots) {
    SCOPED_TRACE(c.name);
    // A new recorder for every row, so the list of codes holds the one error of this call and the
    // comparison with a single 211 also rules out a second report.
    tinternalerrorrecorder recorder;
    EXPECT_THROW(c.action(), ECompilerAbort);
    EXPECT_EQ(recorder.codes, std::vector<int32_t>{211});
    EXPECT_EQ(recorder.last_text, std::string("abstract method called: ") + c.name);
  }
  // Slots reached through the abstract ones.
  expect_internal_error(211, [&] { generic.emit_static_call_by_name(&list, "F"); });
  // The null label is only handed on to jump_to_label, which raises the abstract-method error
  // before anybody looks at it.
  expect_internal_error(211, [&] { generic.jump_out_of_protected_block(&list, nullptr); });

  struct tnumbered {
    int32_t code;
    std::function<void()> action;
  };
  // These slots are not abstract: each reports its own code instead of 211, so the two kinds can
  // be told apart when a target lacks an operation. The temporary vector lives until the loop is
  // over.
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
  // The list has been passed to every call of this test, so being empty here also shows that the
  // calls that ended in an error had appended nothing before.
  EXPECT_TRUE(list.is_empty());
}

}  // namespace

// ---------------------------------------------------------------------------
// The generic slots built on the target's: parameters, loads, stores and
// moves, operations, comparisons, block copies and division by constants.
// Where the meaning matters the recorded lines run on the line interpreter.

#include "hlcgobj_fixture.h"

#include <algorithm>
#include <regex>

#include "asmlists/aasmdiv.h"
#include "base/systeminfo.h"

namespace {

// Fixture for the generic slots. A test calls a slot on the recording generator, takes the written
// lines with lines() and either compares them word for word or runs them on the line interpreter
// and compares registers and memory. Each call of lines() yields only what was written since the
// last one, which the table-driven loops depend on.
class LowLevelGeneratorTest : public HighLevelGeneratorTest {
protected:
  // The interpreter keeps registers by name: a register is the same
  // whatever its sub-register, so the sub-register letters go.
  static std::vector<std::string> by_super_register(const std::vector<std::string>& code) {
    // Matches an integer or float register with letters after its number and keeps the part before
    // the letters: "ireg9d" and "ireg9q" both become "ireg9". Without this the interpreter would
    // treat them as two registers, and a value written through one name would not be seen through
    // the other. Names without such letters pass through unchanged.
    static const std::regex sub(R"(((?:ireg|freg)\d+)[a-z]+)");
    std::vector<std::string> result;
    for (const std::string& line : code) result.push_back(std::regex_replace(line, sub, "$1"));
    return result;
  }
  // The counterpart of by_super_register for a single register: it gives the name under which the
  // interpreter knows the register after the lines have been stripped, so tests can set an input
  // or read a result.
  static std::string name(TRegister reg) {
    return std::regex_replace(trecordingcg::text(reg), std::regex(R"((ireg\d+)[a-z]+)"), "$1");
  }
  // A one-part parameter of `bytes` bytes in register 0 or in the stack
  // slot at `displacement`.
  static TCGPara parameter_in_register(int64_t bytes, TCgSize part_size, int8_t shift = 0) {
    // The size of the value and the size of the register part are separate arguments, so a 3-byte
    // value can arrive in an 8-byte register. A negative shift means that the value sits that many
    // bits higher in the register: with -8, the value 0x332211 is held as 0x33221100.
    TCGPara parameter;
    parameter.byte_size = bytes;
    parameter.align_bytes = 4;
    parameter.cg_size = int_operand_size_of_bytes(bytes, false);
    TCGParaLocation* part = parameter.append_location();
    part->loc_kind = LOC_REGISTER;
    part->loc_size = part_size;
    part->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 0);
    part->shift_bits = shift;
    return parameter;
  }
  static void add_stack_part(TCGPara& parameter, TCgSize part_size, int32_t displacement) {
    // The part is added behind those already there, and the order of parts is the order of the
    // value's bytes. The slot is addressed through integer register 1, so it shows up in the lines
    // as "[ireg1+8]" for displacement 8.
    TCGParaLocation* part = parameter.append_location();
    part->loc_kind = LOC_REFERENCE;
    part->loc_size = part_size;
    part->stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 1);
    part->stack_ref.disp = displacement;
  }
  static TCGPara parameter_on_stack(int64_t bytes, int32_t displacement) {
    TCGPara parameter;
    // The single part takes the size of the whole parameter. For byte counts that are not an
    // ordinary operand size, the tests set both sizes to OS_NO afterwards, which makes the copy a
    // block copy.
    parameter.byte_size = bytes;
    parameter.align_bytes = 4;
    parameter.cg_size = int_operand_size_of_bytes(bytes, false);
    add_stack_part(parameter, parameter.cg_size, displacement);
    return parameter;
  }
  static treference aligned_at(int32_t displacement, int32_t alignment) {
    // The alignment is what the generator looks at when it chooses between one access and several.
    // A value of 0 is also used below and leads to a single access, like full alignment.
    treference reference = at(displacement);
    reference.align_bytes = static_cast<uint8_t>(alignment);
    return reference;
  }
  // The assembler data creates the label and hands it back through the reference argument, so
  // tests get one that has a name to compare with.
  TAsmLabel* new_label() {
    TAsmLabel* label = nullptr;
    asm_data->new_jump_label(label);
    return label;
  }
};

// Division by a constant through the magic multiplier, run on the
// interpreter over extremes and many other dividends, at 32 and 64 bits,
// signed and unsigned: every quotient is exact (truncated towards zero).
TEST_F(LowLevelGeneratorTest, DivisionByConstantsGivesExactQuotients) {
  struct tcase {
    TCgSize size;
    int64_t divisor;
  };
  // Signed rows include negative divisors, which change the sign of the quotient. Each divisor has
  // its own multiplier, and the rows repeat several divisors at both widths because the multiplier
  // depends on the width too.
  const std::vector<tcase> cases = {
      {OS_S32, 3}, {OS_S32, 7}, {OS_S32, -7}, {OS_S32, 641}, {OS_S32, -3},
      {OS_S64, 3}, {OS_S64, 7}, {OS_S64, -7}, {OS_S64, 641}, {OS_S64, 1000000007},
      {OS_32, 7},  {OS_32, 10}, {OS_32, 3},   {OS_32, 641},  {OS_32, 0x7FFFFFFF},
      {OS_64, 7},  {OS_64, 10}, {OS_64, 3},   {OS_64, 641},  {OS_64, 1000000007},
  };
  // A fixed start value makes the dividends the same in every run, so a failure can be repeated.
  // It must not be zero: shifts and exclusive-ors of zero give zero again, and all further numbers
  // would be zero.
  uint64_t seed = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (const tcase& c : cases) {
    const bool wide = c.size == OS_S64 || c.size == OS_64;
    const bool is_signed = c.size == OS_S32 || c.size == OS_S64;
    SCOPED_TRACE(operand_size_name(c.size) + " by " + std::to_string(c.divisor));
    // Requested with the size under test, and new for each row, so the lines of one division name
    // registers that no other row uses as source or destination.
    const TRegister source = cg.new_int_register(&list, c.size);
    const TRegister destination = cg.new_int_register(&list, c.size);
    cg.divide_by_constant(&list, c.size, c.divisor, source, destination);
    // The code is generated once per divisor and then run for every dividend. The loop below also
    // insists that each line names exactly this size; since "OS_32" is not part of "OS_S32", a
    // step with the wrong signedness is caught as well.
    const std::vector<std::string> code = by_super_register(lines());
    // Every step works in the given size.
    for (const std::string& line : code)
      EXPECT_NE(line.find(operand_size_name(c.size)), std::string::npos) << line;

    std::vector<uint64_t> dividends;
    const int64_t d = c.divisor;
    if (is_signed) {
      // The limits of the type are where an intermediate sum is most likely to overflow, and the
      // values next to the divisor and its double are where the quotient changes: for 7, the
      // dividends 6, 7 and 8 give 0, 1 and 1.
      const int64_t lowest = wide ? INT64_MIN : INT32_MIN, highest = wide ? INT64_MAX : INT32_MAX;
      for (int64_t v : {lowest, lowest + 1, highest, highest - 1, int64_t{0}, int64_t{1},
                        int64_t{-1}, d, -d, d - 1, d + 1, -d + 1, -d - 1, 2 * d, -2 * d})
        dividends.push_back(static_cast<uint64_t>(v));
    } else {
      // Besides the limits, this takes the largest multiple of the divisor and the number just
      // below it, where the quotient drops by one. At 32 bits and divisor 10 these are 4294967290,
      // giving 429496729, and 4294967289, giving 429496728.
      const uint64_t highest = wide ? UINT64_MAX : UINT32_MAX;
      const uint64_t u = static_cast<uint64_t>(d);
      for (uint64_t v : {uint64_t{0}, uint64_t{1}, highest, highest - 1, highest / 2,
                         highest / 2 + 1, u, u - 1, u + 1, 2 * u, highest - highest % u,
                         highest - highest % u - 1})
        dividends.push_back(v);
    }
    // Every third value is shifted right by 0 to 63 bits. Plain 64-bit random numbers are nearly
    // always huge, so small dividends would hardly occur otherwise.
    for (int i = 0; i < 150; ++i) {
      uint64_t v = next();
      if (i % 3 == 0) v >>= (next() % 64);  // small ones too
      // The register must hold the dividend the way its size and signedness ask for: 32-bit signed
      // values are sign-extended to 64 bits, 32-bit unsigned ones have their upper half cleared.
      dividends.push_back(wide ? v
                          : is_signed ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(v)})
                                      : (v & 0xFFFFFFFFu));
    }
    int failures = 0;
    for (uint64_t dividend : dividends) {
      // A new machine for each dividend, so no register can carry a value over from the previous
      // run and hide a step that reads a register before writing it.
      tlineinterpreter machine;
      machine.reg(name(source)) = dividend;
      machine.run(code);
      uint64_t expected, got = machine.reg(name(destination));
      if (is_signed) {
        const int64_t n = static_cast<int64_t>(dividend);
        // Dividing the lowest 64-bit number by -1 overflows, which is undefined in C++, so the
        // test's own division steps around that pair and expects the dividend itself.
        expected = static_cast<uint64_t>(n == INT64_MIN && d == -1 ? n : n / d);
        if (!wide) {
          // Only the low 32 bits count in a 32-bit division. Both sides are cut to them and
          // sign-extended, so a register holding 0x00000000FFFFFFFF is accepted as -1.
          expected = static_cast<uint64_t>(int64_t{static_cast<int32_t>(expected)});
          got = static_cast<uint64_t>(int64_t{static_cast<int32_t>(got)});
        }
      } else {
        expected = dividend / static_cast<uint64_t>(d);
        if (!wide) got &= 0xFFFFFFFFu;
      }
      // The counter goes up only on a mismatch, and no more than five are reported per divisor, so
      // a wrong multiplier does not flood the output with hundreds of messages.
      if (got != expected && ++failures <= 5)
        ADD_FAILURE() << static_cast<int64_t>(dividend) << " gives " << static_cast<int64_t>(got)
                      << ", not " << static_cast<int64_t>(expected);
    }
  }
  // Narrower sizes are refused, signed and unsigned alike; the caller has to widen the value to 32
  // bits first.
  expect_internal_error(ie_cg_divide_by_constant_size, [&] {
    cg.divide_by_constant(&list, OS_16, 3, ireg(4), ireg(5));
  });
  expect_internal_error(ie_cg_divide_by_constant_size, [&] {
    cg.divide_by_constant(&list, OS_S8, 3, ireg(4), ireg(5));
  });
  list.free_all_items();
}

// The 64-bit forms keep the whole multiplier: the constant is loaded and
// multiplied in 64 bits, the sign fix shifts by 63.
TEST_F(LowLevelGeneratorTest, SixtyFourBitDivisionStaysSixtyFourBit) {
  // The lines are compared with their register numbers: the source is ireg4, the destination
  // ireg5, and the multiplier goes to the next new register, ireg6.
  const TRegister source = cg.new_int_register(&list, OS_S64);
  const TRegister destination = cg.new_int_register(&list, OS_S64);
  cg.divide_by_constant(&list, OS_S64, 7, source, destination);
  const std::vector<std::string> code = lines();
  // Stops the test when there are too few lines, since the next checks index the first two
  // directly.
  ASSERT_GE(code.size(), 3u);
  // The expected number is computed by the same function at 64 bits, so a multiplier cut to 32
  // bits on its way into the load would not match.
  EXPECT_EQ(code[0], "load OS_S64 " + std::to_string(compute_signed_division_magic(64, 7).multiplier) +
                         " -> ireg6");
  // The product is twice as wide as its factors and only one half goes to a register, the
  // destination. The "-" marks the half that nobody wants.
  EXPECT_EQ(code[1], "multiply OS_S64 ireg4 ireg6 -> - ireg5");
  // Shifting right by 63 leaves only the sign bit, 1 for a negative value and 0 otherwise. A shift
  // by 31 would leave other bits standing in a 64-bit value. The line is searched for anywhere,
  // since the steps before it depend on the multiplier.
  EXPECT_NE(std::find(code.begin(), code.end(), "OP_SHR OS_S64 63 -> ireg6"), code.end());
}

// Unaligned stores and loads go byte by byte (or by halves) in
// little-endian order; aligned ones are single operations.  Run on the
// interpreter, they leave the bytes and the values a direct access would.
TEST_F(LowLevelGeneratorTest, UnalignedStoresAndLoads) {
  // One store: the number of store lines expected is part of the row, so the test fixes both the
  // effect and the way it is reached.
  struct tstore {
    TCgSize size;
    int32_t alignment;
    uint64_t value;
    int32_t stores;  // store lines
  };
  // Note the difference from the loads further down: a 32-bit value at alignment 2 is stored as
  // four single bytes, yet loaded as two halves. The 64-bit row expects one store even at
  // alignment 1, as only 16- and 32-bit values are split in this table.
  for (const tstore& c : std::vector<tstore>{{OS_32, 1, 0x11223344u, 4},
                                             {OS_32, 2, 0xA1B2C3D4u, 4},
                                             {OS_32, 4, 0x11223344u, 1},
                                             {OS_S32, 1, 0xFFFFFF80u, 4},
                                             {OS_16, 1, 0xBEEF, 2},
                                             {OS_16, 2, 0xBEEF, 1},
                                             {OS_8, 1, 0x7F, 1},
                                             {OS_64, 1, 0x0102030405060708u, 1}}) {
    SCOPED_TRACE(operand_size_name(c.size) + " align " + std::to_string(c.alignment));
    const TRegister value = cg.new_int_register(&list, c.size);
    // The displacement 5 is odd, so the address has no more alignment than the reference claims,
    // and there is room in memory before and after the value to detect stray writes.
    cg.store_register_to_unaligned_memory(&list, c.size, c.size, value, aligned_at(5, c.alignment));
    const std::vector<std::string> code = by_super_register(lines());
    int32_t stores = 0;
    for (const std::string& line : code) stores += line.compare(0, 6, "store ") == 0;
    EXPECT_EQ(stores, c.stores);
    // The first line of a split store copies the value to another register, because the value is
    // shifted down between the stores and the caller's register must keep what it holds.
    if (c.stores > 1) {
      // Single bytes, lowest first, at rising displacements.
      EXPECT_EQ(code[0].compare(0, 5, "move "), 0) << code[0];
      // The lowest byte goes first, to displacement 5. Four stores then end at displacement 4 + 4
      // = 8. Comparing the last three characters works because these displacements have one digit.
      EXPECT_EQ(code[1].compare(0, 16, "store OS_8 OS_8 "), 0) << code[1];
      EXPECT_EQ(code[1].substr(code[1].size() - 3), "[5]");
      EXPECT_EQ(code.back().substr(code.back().size() - 3), "[" + std::to_string(4 + c.stores) + "]");
    }
    tlineinterpreter machine;
    // The whole memory is filled with a known byte, so the checks on displacement 4 and on the
    // byte after the value show whether anything outside the value was written.
    machine.memory.assign(32, 0xEE);
    machine.reg(name(value)) = c.value;
    machine.run(code);
    const int32_t bytes = operand_size_bytes[c.size];
    // An 8-byte value needs its own case, since shifting a 64-bit number by 64 is undefined. For 2
    // bytes the mask is (1 << 16) - 1 = 0xFFFF.
    const uint64_t mask = bytes == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1;
    EXPECT_EQ(machine.read_bytes(5, bytes), c.value & mask);
    EXPECT_EQ(machine.memory[4], 0xEE);
    EXPECT_EQ(machine.memory[5 + bytes], 0xEE);
  }
  // A narrowing store writes only the bytes of its size.
  const TRegister wide = cg.new_int_register(&list, OS_32);
  // The source is a 32-bit register and the target 16 bits wide, so 0x11223344 leaves 0x3344 in
  // memory, and the two bytes after it keep their filling.
  cg.store_register_to_unaligned_memory(&list, OS_32, OS_16, wide, aligned_at(5, 1));
  {
    tlineinterpreter machine;
    machine.memory.assign(32, 0xEE);
    machine.reg(name(wide)) = 0x11223344u;
    machine.run(by_super_register(lines()));
    EXPECT_EQ(machine.read_bytes(5, 2), 0x3344u);
    EXPECT_EQ(machine.read_bytes(7, 2), 0xEEEEu);
  }

  // A load converts from one size to another, so a row holds both, together with the raw bytes in
  // memory and the full 64-bit register value expected afterwards.
  struct tload {
    TCgSize from, to;
    int32_t alignment;
    uint64_t bytes;  // little-endian memory at displacement 3
    uint64_t expected;
    int32_t loads;
  };
  // Signed sources must be extended from their own top bit even though they are put together from
  // pieces: the bytes 0x80FF read as OS_S16 give 0xFFFFFFFFFFFF80FF, and as OS_16 just 0x80FF.
  // Alignment 2 allows halves, so a 32-bit value then takes two loads in place of four.
  for (const tload& c : std::vector<tload>{
           {OS_16, OS_32, 1, 0x80FF, 0x80FF, 2},
           {OS_S16, OS_S32, 1, 0x80FF, 0xFFFFFFFFFFFF80FFu, 2},
           {OS_16, OS_16, 2, 0x1234, 0x1234, 1},
           {OS_32, OS_32, 1, 0x89ABCDEF, 0x89ABCDEF, 4},
           {OS_S32, OS_S64, 1, 0x89ABCDEF, 0xFFFFFFFF89ABCDEFu, 4},
           {OS_32, OS_64, 2, 0x89ABCDEF, 0x89ABCDEF, 2},
           {OS_S32, OS_S64, 2, 0x89ABCDEF, 0xFFFFFFFF89ABCDEFu, 2},
           {OS_32, OS_32, 4, 0x01020304, 0x01020304, 1},
           {OS_32, OS_32, 0, 0x01020304, 0x01020304, 1},
           {OS_64, OS_64, 1, 0x0102030405060708u, 0x0102030405060708u, 1},
       }) {
    SCOPED_TRACE(operand_size_name(c.from) + " align " + std::to_string(c.alignment));
    const TRegister destination = cg.new_int_register(&list, c.to);
    cg.load_unaligned_memory_to_register(&list, c.from, c.to, aligned_at(3, c.alignment),
                                         destination);
    const std::vector<std::string> code = by_super_register(lines());
    int32_t loads = 0;
    for (const std::string& line : code) loads += line.compare(0, 5, "load ") == 0;
    EXPECT_EQ(loads, c.loads);
    tlineinterpreter machine;
    // Writes the eight bytes of the row lowest first, whatever the size. The lines that follow
    // overwrite the bytes behind the value with 0x5A, so a load that reads too far brings a
    // foreign byte into the result.
    for (int i = 0; i < 8; ++i) machine.memory[3 + i] = static_cast<uint8_t>(c.bytes >> (8 * i));
    machine.memory[3 + operand_size_bytes[c.from]] = 0x5A;  // beyond the value
    if (operand_size_bytes[c.from] < 8)
      for (int i = operand_size_bytes[c.from]; i < 8; ++i) machine.memory[3 + i] = 0x5A;
    machine.run(code);
    // Compared as a full 64-bit value, so a wrong extension is noticed even when the low bytes are
    // right.
    EXPECT_EQ(machine.reg(name(destination)), c.expected);
  }
}

// The first unaligned load of a 4-byte value with alignment 1 starts at
// the most significant byte.
TEST_F(LowLevelGeneratorTest, UnalignedWordLoadStartsAtTheHighByte) {
  // The interpreter accepts the four bytes in any order as long as the value comes out right, so
  // the order needs this separate check. The destination is ireg4, and each byte is loaded into a
  // new register of its own, ireg5 to ireg8.
  const TRegister destination = cg.new_int_register(&list, OS_32);
  cg.load_unaligned_memory_to_register(&list, OS_32, OS_32, aligned_at(0, 1), destination);
  EXPECT_EQ(lines_starting("load"),
            (std::vector<std::string>{"load OS_8 OS_32 [3] -> ireg5", "load OS_8 OS_32 [2] -> ireg6",
                                      "load OS_8 OS_32 [1] -> ireg7",
                                      "load OS_8 OS_32 [0] -> ireg8"}));
}

// Values of odd sizes passed from memory in one register are put together
// from 4-, 2- and 1-byte chunks; run on the interpreter the register holds
// the value's bytes (shifted into place when the part asks for it).
TEST_F(LowLevelGeneratorTest, OddSizedValuesPassedInARegister) {
  // The register part is 8 bytes wide, so a shift of 8 bits still leaves room for the largest
  // value: 7 bytes and one byte of shift fill it completely.
  for (int64_t bytes : {3, 5, 6, 7}) {
    for (int8_t shift : {int8_t{0}, int8_t{-8}}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, shift " + std::to_string(shift));
      // The operand size is OS_NO because no single load covers 3, 5, 6 or 7 bytes; the generator
      // has to take the byte count from the parameter.
      cg.pass_memory_as_parameter(&list, OS_NO, at(2), parameter_in_register(bytes, OS_64, shift));
      const std::vector<std::string> code = by_super_register(lines());
      tlineinterpreter machine;
      // Bytes with different values, 0x11, 0x22, 0x33 and so on, so a chunk put in the wrong place
      // changes the result. Three bytes read from displacement 2 give 0x332211.
      for (int i = 0; i < 16; ++i) machine.memory[2 + i] = static_cast<uint8_t>(0x11 * (i + 1));
      machine.run(code);
      const uint64_t value = machine.read_bytes(2, static_cast<int32_t>(bytes));
      // The shift is zero or negative, and negating it gives the number of bits the value is moved
      // up. The whole register is compared, so bytes picked up from behind the value would show.
      EXPECT_EQ(machine.reg("ireg0"), value << -shift);
    }
  }
  // Three bytes: a 2-byte chunk through a new register, then the third
  // byte shifted left by 16.
  cg.release_register_allocators();
  // Starting with fresh allocators makes the register numbers in the expected lines begin at 4
  // again, whatever the loop above has used.
  cg.setup_register_allocators();
  cg.pass_memory_as_parameter(&list, OS_NO, at(0), parameter_in_register(3, OS_32));
  // For bytes b0, b1 and b2 the first two end up in bits 0 to 15 of ireg0. The third is loaded
  // alone, moved to bits 16 to 23 and combined by OR, so no byte behind the value is ever read.
  EXPECT_EQ(lines(), (std::vector<std::string>{"load OS_16 OS_32 [0] -> ireg4",
                                               "move OS_32 OS_32 ireg4 -> ireg0",
                                               "load OS_8 OS_32 [2] -> ireg5",
                                               "OP_SHL OS_32 16 -> ireg5",
                                               "OP_OR OS_32 ireg5 -> ireg0"}));
  // An odd-sized part that is not the last one.
  TCGPara split = parameter_in_register(11, OS_64);
  split.first_location->loc_size = OS_64;
  split.byte_size = 11;
  // After the first 8 of 11 bytes, 3 remain for this 4-byte part. Such a remainder can only be put
  // together in the last part, and the third part behind it makes the layout an error.
  TCGParaLocation* second = split.append_location();
  second->loc_kind = LOC_REGISTER;
  second->loc_size = OS_32;
  second->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 2);
  TCGParaLocation* third = split.append_location();
  third->loc_kind = LOC_REGISTER;
  third->loc_size = OS_32;
  third->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 3);
  expect_internal_error(ie_cg_odd_size_part_not_last,
                        [&] { cg.pass_memory_as_parameter(&list, OS_NO, at(0), split); });
  // A call that ends in an internal error may already have written lines for the parts before the
  // faulty one, so the list is emptied by hand.
  list.free_all_items();
}

// Parameters into registers and stack slots: values, constants, addresses
// and memory, memory-to-memory copies, values split over several parts
// and the kinds that cannot take them.
TEST_F(LowLevelGeneratorTest, ParametersReachTheirParts) {
  struct tcase {
    const char* what;
    std::function<void()> action;
    std::vector<std::string> expected;
  };
  // Register 9 lies well above the first new registers, which start at 4, so the lines show
  // clearly which register the caller gave and which the generator made.
  const TRegister value = ireg(9);
  TCGPara slot = parameter_on_stack(4, 8);
  TCGPara in_register = parameter_in_register(4, OS_32);
  // A 2-byte value in the upper half of a 4-byte register: it has to be moved up by 16 bits before
  // it arrives.
  TCGPara shifted = parameter_in_register(2, OS_32, -16);
  TCGPara big = parameter_on_stack(12, 16);
  // Twelve bytes fit no operand size, so both the parameter and its part say OS_NO, and the copy
  // takes its length from byte_size.
  big.cg_size = OS_NO;
  big.first_location->loc_size = OS_NO;
  // 12 bytes: 4 in register 0, the rest in the stack slot at 20.
  TCGPara split = parameter_in_register(12, OS_32);
  split.cg_size = OS_NO;
  // The slot gets what the register does not hold, 12 - 4 = 8 bytes. Its size is left open, so the
  // generator has to work out the remainder.
  add_stack_part(split, OS_NO, 20);
  // A constant with a shift is shifted before it is loaded, so 3 becomes 3 * 65536 = 196608 in one
  // instruction. A register with a shift is first copied to a new one, which leaves the caller's
  // register alone. In the split row the source address advances with the parts: 4 bytes from [4],
  // then 8 from [8].
  const std::vector<tcase> cases = {
      {"register to slot", [&] { cg.pass_register_as_parameter(&list, OS_32, value, slot); },
       {"store OS_32 OS_32 ireg9d -> [ireg1+8]"}},
      {"narrow register to register",
       [&] { cg.pass_register_as_parameter(&list, OS_8, value, in_register); },
       {"move OS_8 OS_32 ireg9d -> ireg0"}},
      {"register shifted into place",
       [&] { cg.pass_register_as_parameter(&list, OS_16, value, shifted); },
       {"move OS_32 OS_32 ireg9d -> ireg4", "OP_SHL OS_32 16 -> ireg4",
        "move OS_32 OS_32 ireg4 -> ireg0"}},
      {"constant to slot", [&] { cg.pass_constant_as_parameter(&list, OS_32, 7, slot); },
       {"load OS_32 7 -> ireg4", "store OS_32 OS_32 ireg4 -> [ireg1+8]"}},
      {"constant shifted", [&] { cg.pass_constant_as_parameter(&list, OS_16, 3, shifted); },
       {"load OS_32 196608 -> ireg0"}},
      {"address to register",
       [&] { cg.pass_address_as_parameter(&list, at(12), in_register); },
       {"address [12] -> ireg0"}},
      {"address to slot", [&] { cg.pass_address_as_parameter(&list, at(12), slot); },
       {"address [12] -> ireg4", "store OS_32 OS_32 ireg4 -> [ireg1+8]"}},
      {"memory to register",
       [&] { cg.pass_memory_as_parameter(&list, OS_S16, at(4), in_register); },
       {"load OS_S16 OS_32 [4] -> ireg0"}},
      {"memory to slot", [&] { cg.pass_memory_as_parameter(&list, OS_32, at(4), slot); },
       {"load OS_32 OS_32 [4] -> ireg4", "store OS_32 OS_32 ireg4 -> [ireg1+8]"}},
      {"same memory", [&] { cg.copy_memory_to_memory(&list, OS_32, OS_32, at(4), at(4)); }, {}},
      {"large memory to slot", [&] { cg.pass_memory_as_parameter(&list, OS_NO, at(4), big); },
       {"copy 12 [4] -> [ireg1+16]"}},
      {"memory split over a register and a slot",
       [&] { cg.pass_memory_as_parameter(&list, OS_NO, at(4), split); },
       {"load OS_32 OS_32 [4] -> ireg0", "copy 8 [8] -> [ireg1+20]"}},
      {"location constant",
       [&] {
         // A location may be a constant, a register or memory, and the call picks the matching way
         // to pass it. For a constant the result is the same as passing the number directly.
         tlocation location;
         clear_location(location, LOC_CONSTANT, OS_32);
         location.const_value = 5;
         cg.pass_location_as_parameter(&list, location, in_register);
       },
       {"load OS_32 5 -> ireg0"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    c.action();
    EXPECT_EQ(lines(), c.expected);
    // Each row expects its new registers to start at 4, so the allocators are set up afresh after
    // every row.
    cg.release_register_allocators();
    cg.setup_register_allocators();
  }

  // The alignment of the slot part after 4 passed bytes of an 8-aligned
  // value is 4.
  split.align_bytes = 8;
  // Passing the same split value again, now with a stricter alignment for the whole parameter,
  // still has to end in a line for the slot part.
  cg.pass_memory_as_parameter(&list, OS_NO, at(4), split);
  auto* copy_line = static_cast<tai_comment*>(list.last);
  ASSERT_NE(copy_line, nullptr);
  list.free_all_items();

  // A register passed into a value split over two parts goes through a
  // temp.
  cg.pass_register_as_parameter(&list, OS_64, value, [&] {
    // The parameter is built inside the call. Its 8 bytes are spread over two 4-byte registers,
    // the first four in register 0 and the next four in register 2.
    TCGPara two = parameter_in_register(8, OS_32);
    two.para_def = int64_def;
    TCGParaLocation* high = two.append_location();
    high->loc_kind = LOC_REGISTER;
    high->loc_size = OS_32;
    high->loc_reg = make_register(R_INTREGISTER, R_SUBNONE, 2);
    return two;
  }());
  const std::vector<std::string> through_temp = lines();
  // One 8-byte store and two 4-byte loads. The register cannot be split directly, so memory serves
  // as the place where the value is cut into parts.
  ASSERT_EQ(through_temp.size(), 3u);
  const std::string stored = "store OS_64 OS_64 ireg9d -> ";
  ASSERT_EQ(through_temp[0].compare(0, stored.size(), stored), 0) << through_temp[0];
  // Where the temp lies is not fixed by the test, so its address is taken from the store line and
  // the loads are then compared with it.
  const std::string temp = through_temp[0].substr(stored.size());  // "[base+d]"
  const size_t plus = temp.rfind('+');
  // The number after the last plus sign is the displacement. The conversion accepts a minus sign
  // and stops at the closing bracket, so "-8]" is read as -8.
  const int32_t d = std::stoi(temp.substr(plus + 1));
  EXPECT_EQ(through_temp[1], "load OS_32 OS_32 " + temp + " -> ireg0");
  // The second load must read from 4 bytes further on, the size of the first part.
  EXPECT_EQ(through_temp[2], "load OS_32 OS_32 " + temp.substr(0, plus + 1) +
                                 std::to_string(d + 4) + "] -> ireg2");

  // A register part whose kind is changed to flags afterwards: everything else about it is valid,
  // so the kind alone has to cause the error.
  TCGPara flags = parameter_in_register(4, OS_32);
  flags.first_location->loc_kind = LOC_FLAGS;
  // A stack parameter with two parts. Constants are passed only to parameters of one part, and a
  // block copied into a stack slot must belong to the last part, so this value serves two error
  // rows.
  TCGPara two_slots = parameter_on_stack(8, 0);
  add_stack_part(two_slots, OS_32, 4);
  tlocation jump;
  clear_location_to_jump(jump, nullptr, nullptr);
  struct terror {
    int32_t code;
    std::function<void()> action;
  };
  // Each row expects a code of its own, which tells a bad part kind from a bad number of parts and
  // from a location that cannot be passed.
  for (const terror& c : std::vector<terror>{
           {ie_cg_pass_register_part_kind,
            [&] { cg.pass_register_as_parameter(&list, OS_32, value, flags); }},
           {ie_cg_pass_constant_part_kind,
            [&] { cg.pass_constant_as_parameter(&list, OS_32, 1, flags); }},
           {ie_paraloc_several_parts,
            [&] { cg.pass_constant_as_parameter(&list, OS_32, 1, two_slots); }},
           {ie_cg_pass_memory_part_kind,
            [&] { cg.pass_memory_as_parameter(&list, OS_32, at(0), flags); }},
           {ie_cg_memory_parameter_part_not_last,
            [&] {
              // The first of the two slots is given as the target although another part follows
              // it, which this operation does not accept.
              cg.copy_memory_into_memory_parameter(&list, OS_32, 4, at(0), at(8), two_slots,
                                                   *two_slots.first_location);
            }},
           {ie_cg_pass_location_kind,
            [&] { cg.pass_location_as_parameter(&list, jump, in_register); }},
       }) {
    SCOPED_TRACE(c.code);
    expect_internal_error(c.code, c.action);
  }
  list.free_all_items();
}

// Integer and float registers meet through a temp of their common size;
// sizes that differ or fit no register are internal errors.
TEST_F(LowLevelGeneratorTest, MovesBetweenIntegerAndFloatRegisters) {
  const TRegister real = cg.new_float_register(&list, OS_F32);
  cg.move_int_register_to_float_register(&list, OS_32, OS_F32, ireg(9), real);
  const std::vector<std::string> code = lines();
  // The two registers have no direct move between them, so the value is stored as an integer and
  // loaded back as a float of the same four bytes.
  ASSERT_EQ(code.size(), 2u);
  // The text before the temp's reference has 28 characters in the store line and 20 in the load
  // line, with the bracket of the reference as the 21st. These counts depend on the names of the
  // sizes and of the register.
  EXPECT_EQ(code[0].compare(0, 28, "store OS_32 OS_32 ireg9d -> "), 0) << code[0];
  EXPECT_EQ(code[1].compare(0, 21, "fload OS_F32 OS_F32 ["), 0) << code[1];
  // Cuts the reference out of both lines and compares them: the load must read the very place that
  // was stored to. The place itself is not fixed here.
  EXPECT_EQ(code[0].substr(28), code[1].substr(20, code[1].find(" ->") - 20));
  // Four bytes against eight: bits are moved unchanged, so both sides must have the same size. A
  // conversion of the number itself is not what this operation does.
  expect_internal_error(ie_cg_int_to_float_size, [&] {
    cg.move_int_register_to_float_register(&list, OS_32, OS_F64, ireg(9), real);
  });
  expect_internal_error(ie_cg_float_to_int_size, [&] {
    cg.move_float_register_to_int_register(&list, OS_F80, OS_64, real, ireg(9));
  });
  expect_internal_error(ie_cg_int_to_vector_size, [&] {
    cg.move_int_register_to_vector_register(&list, OS_64, OS_M64, ireg(9), ireg(10), nullptr);
  });
  list.free_all_items();
}

// Simplification of an operation with a constant operand.
TEST_F(LowLevelGeneratorTest, OperationsWithConstantsAreSimplified) {
  struct tcase {
    topcg operation;
    TCgSize size;
    int64_t value;
    bool overflow_checks;
    topcg expected_operation;
    int64_t expected_value;
  };
  // What is simplified depends on the size: 255 covers all bits of OS_8, so AND does nothing
  // there, but it still clears bits at OS_16. A multiplication by 8 becomes a shift by 3 only
  // without overflow checks, since a shift does not report overflow. Signed division by 4 stays a
  // division, because a shift rounds down and division towards zero: -1 must give 0. Rotation
  // counts wrap at the width, 33 to 1 at 32 bits.
  for (const tcase& c : std::vector<tcase>{
           {OP_AND, OS_8, 255, false, OP_NONE, 255},
           {OP_AND, OS_16, 255, false, OP_AND, 255},
           {OP_AND, OS_32, 0, false, OP_MOVE, 0},
           {OP_OR, OS_32, 0xFFFFFFFF, false, OP_MOVE, 0xFFFFFFFF},
           {OP_OR, OS_64, 0xFFFFFFFF, false, OP_OR, 0xFFFFFFFF},
           {OP_OR, OS_32, 0, false, OP_NONE, 0},
           {OP_ADD, OS_32, 0, false, OP_NONE, 0},
           {OP_IMUL, OS_32, 8, false, OP_SHL, 3},
           {OP_IMUL, OS_32, 8, true, OP_IMUL, 8},
           {OP_MUL, OS_32, 0, false, OP_MOVE, 0},
           {OP_DIV, OS_32, 1, true, OP_NONE, 1},
           {OP_DIV, OS_32, 16, false, OP_SHR, 4},
           {OP_IDIV, OS_32, 4, false, OP_IDIV, 4},
           {OP_ROL, OS_32, 33, false, OP_ROL, 1},
           {OP_ROR, OS_32, 32, false, OP_NONE, 0},
           {OP_ROL, OS_8, 9, false, OP_ROL, 1},
           {OP_SHL, OS_32, 0, false, OP_NONE, 0},
           {OP_NEG, OS_32, 0, false, OP_NEG, 0},
       }) {
    SCOPED_TRACE(operation_name(c.operation) + " " + operand_size_name(c.size) + " " +
                 std::to_string(c.value));
    // The switch lives in global settings, so each row sets or clears it itself and does not
    // depend on the row before.
    if (c.overflow_checks)
      active_settings.local_switch_set.include(cs_check_overflow);
    else
      active_settings.local_switch_set.exclude(cs_check_overflow);
    // Both are passed by reference and rewritten by the call, so each row works on copies and the
    // table keeps its values.
    topcg operation = c.operation;
    int64_t value = c.value;
    cg.simplify_op_with_constant(c.size, operation, value);
    EXPECT_EQ(operation, c.expected_operation);
    EXPECT_EQ(value, c.expected_value);
  }
  // A rotation count is reduced by the width of the operand in bits, and a floating-point size has
  // no place in that calculation, so it is refused.
  topcg rotate = OP_ROL;
  int64_t count = 1;
  expect_internal_error(ie_cg_rotate_size, [&] { cg.simplify_op_with_constant(OS_F64, rotate, count); });
}

// The three-operand forms, operations on memory (through a plain address
// when the reference names a symbol) and the unary operations.
TEST_F(LowLevelGeneratorTest, OperationsIntoRegistersAndMemory) {
  // With overflow checks on, the multiplication by 8 below would stay a multiplication and the
  // expected shift would not appear.
  active_settings.local_switch_set.exclude(cs_check_overflow);
  TAsmSymbol* symbol = asm_data->declare_symbol("COUNTER", AB_GLOBAL, AT_DATA, nullptr);
  treference named;
  // A reference that names a symbol, at 8 bytes behind its start. Operations on it first load the
  // address into a register and then use that register for both the load and the store.
  clear_reference_to_symbol(named, symbol, 8, 4, tvolatilityset{});
  // These numbers are above the ones new registers get in each row, so a helper register cannot be
  // mistaken for one of the operands.
  const TRegister a = ireg(9), b = ireg(10), d = ireg(11);
  struct tcase {
    const char* what;
    std::function<void()> action;
    std::vector<std::string> expected;
  };
  // The first source is the right-hand operand: OP_SUB with a and b computes b - a. The usual way
  // is to move b to the destination and subtract a from it. When the destination is a itself, that
  // move would destroy a, so a new register takes the result and is moved at the end. For ADD the
  // order does not matter, and b is added to a directly.
  const std::vector<tcase> cases = {
      {"add 0 in place",
       [&] { cg.apply_op_constant_register_into_register(&list, OP_ADD, OS_32, 0, a, a); }, {}},
      {"add 0 elsewhere",
       [&] { cg.apply_op_constant_register_into_register(&list, OP_ADD, OS_32, 0, a, d); },
       {"move OS_32 OS_32 ireg9d -> ireg11d"}},
      {"and 0", [&] { cg.apply_op_constant_register_into_register(&list, OP_AND, OS_32, 0, a, d); },
       {"load OS_32 0 -> ireg11d"}},
      {"multiply by 8",
       [&] { cg.apply_op_constant_register_into_register(&list, OP_IMUL, OS_32, 8, a, d); },
       {"move OS_32 OS_32 ireg9d -> ireg11d", "OP_SHL OS_32 3 -> ireg11d"}},
      {"checked",
       [&] {
         // The location starts as a register, so finding LOC_VOID afterwards proves that the call
         // wrote to it. The generic form only does the operation and reports that there is no
         // overflow result.
         tlocation overflow;
         clear_location(overflow, LOC_REGISTER, OS_32);
         cg.apply_op_registers_into_register_checked(&list, OP_ADD, OS_32, a, b, d, overflow);
         EXPECT_EQ(overflow.kind, LOC_VOID);
       },
       {"move OS_32 OS_32 ireg10d -> ireg11d", "OP_ADD OS_32 ireg9d -> ireg11d"}},
      {"sub into source1",
       [&] { cg.apply_op_registers_into_register(&list, OP_SUB, OS_32, a, b, a); },
       {"move OS_32 OS_32 ireg10d -> ireg4", "OP_SUB OS_32 ireg9d -> ireg4",
        "move OS_32 OS_32 ireg4 -> ireg9d"}},
      {"add into source1",
       [&] { cg.apply_op_registers_into_register(&list, OP_ADD, OS_32, a, b, a); },
       {"OP_ADD OS_32 ireg10d -> ireg9d"}},
      {"constant to named memory",
       [&] { cg.apply_op_constant_to_memory(&list, OP_ADD, OS_32, 5, named); },
       {"address [COUNTER+8] -> ireg4", "load OS_32 OS_32 [ireg4+0] -> ireg5",
        "OP_ADD OS_32 5 -> ireg5", "store OS_32 OS_32 ireg5 -> [ireg4+0]"}},
      {"register to memory",
       [&] { cg.apply_op_register_to_memory(&list, OP_XOR, OS_16, a, at(4)); },
       {"load OS_16 OS_16 [4] -> ireg4", "OP_XOR OS_16 ireg9d -> ireg4",
        "store OS_16 OS_16 ireg4 -> [4]"}},
      {"negated register to memory",
       [&] { cg.apply_op_register_to_memory(&list, OP_NEG, OS_32, a, at(4)); },
       {"OP_NEG OS_32 ireg9d -> ireg4", "store OS_32 OS_32 ireg4 -> [4]"}},
      {"memory to register",
       [&] { cg.apply_op_memory_to_register(&list, OP_SUB, OS_32, at(4), a); },
       {"load OS_32 OS_32 [4] -> ireg4", "OP_SUB OS_32 ireg4 -> ireg9d"}},
      {"inverted memory to register",
       [&] { cg.apply_op_memory_to_register(&list, OP_NOT, OS_32, at(4), a); },
       {"load OS_32 OS_32 [4] -> ireg9d", "OP_NOT OS_32 ireg9d -> ireg9d"}},
      {"negated memory", [&] { cg.apply_unary_op_to_memory(&list, OP_NEG, OS_S32, at(4)); },
       {"load OS_S32 OS_S32 [4] -> ireg4", "OP_NEG OS_S32 ireg4 -> ireg4",
        "store OS_S32 OS_S32 ireg4 -> [4]"}},
      {"memory to memory location",
       [&] {
         // The location lies in memory, so the second operand has to be loaded too. The operation
         // works on the location's value, and the result goes back to [12] while [4] is only read.
         tlocation location;
         clear_location_to_reference(location, LOC_REFERENCE, OS_32, 4, tvolatilityset{});
         location.mem_ref.displacement = 12;
         cg.apply_op_memory_to_location(&list, OP_AND, OS_32, at(4), location);
       },
       {"load OS_32 OS_32 [4] -> ireg4", "load OS_32 OS_32 [12] -> ireg5",
        "OP_AND OS_32 ireg4 -> ireg5", "store OS_32 OS_32 ireg5 -> [12]"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    c.action();
    EXPECT_EQ(lines(), c.expected);
    // New registers are numbered afresh for every case.
    cg.release_register_allocators();
    cg.setup_register_allocators();
  }
  tlocation jump;
  // A location that consists of two jump targets holds no value that an operation could read or
  // write back, which makes it a fitting argument for the errors below.
  clear_location_to_jump(jump, nullptr, nullptr);
  // Only negation and inversion have one operand. Any other operation is refused here, as it would
  // have no second operand to work with.
  expect_internal_error(ie_cg_unary_op_register,
                        [&] { cg.apply_unary_op_to_register(&list, OP_ADD, OS_32, a); });
  expect_internal_error(ie_cg_unary_op_memory,
                        [&] { cg.apply_unary_op_to_memory(&list, OP_SHL, OS_32, at(0)); });
  expect_internal_error(ie_cg_op_constant_location_kind,
                        [&] { cg.apply_op_constant_to_location(&list, OP_ADD, OS_32, 1, jump); });
  expect_internal_error(ie_cg_unary_op_location_kind,
                        [&] { cg.apply_unary_op_to_location(&list, OP_NEG, OS_32, jump); });
  // Operations that end in an error may have written some lines before, so the list is cleared.
  list.free_all_items();
}

// Comparisons load what is not in a register; the register given is the
// second operand ("jump if it CMP the first"), and a register compared
// with a location swaps the comparison.
TEST_F(LowLevelGeneratorTest, ComparisonsAndJumps) {
  // The label gets its name from the assembler data, so the expected jump lines are built from
  // that name and do not assume a number.
  TAsmLabel* label = new_label();
  const std::string to = " to " + label->name();
  const TRegister a = ireg(9);
  tlocation memory;
  clear_location_to_reference(memory, LOC_REFERENCE, OS_32, 4, tvolatilityset{});
  memory.mem_ref.displacement = 12;
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_32);
  constant.const_value = 3;
  struct tcase {
    const char* what;
    std::function<void()> action;
    std::vector<std::string> expected;
  };
  // The operand given second is tested against the first: OC_LT with the constant 5 and a register
  // jumps if the register is below 5. In the row with OC_GT, a register and the location 3, the
  // question is whether 3 > a. The register is written first there, so the comparison turns into a
  // OC_LT 3, which means the same.
  const std::vector<tcase> cases = {
      {"constant with register",
       [&] { cg.compare_constant_with_register_and_jump(&list, OS_32, OC_LT, 5, a, label); },
       {"load OS_32 5 -> ireg4", "jump if ireg9d OC_LT ireg4 OS_32" + to}},
      {"constant with memory",
       [&] { cg.compare_constant_with_memory_and_jump(&list, OS_8, OC_EQ, 5, at(4), label); },
       {"load OS_8 OS_8 [4] -> ireg4", "load OS_8 5 -> ireg5",
        "jump if ireg4 OC_EQ ireg5 OS_8" + to}},
      {"memory with register",
       [&] { cg.compare_memory_with_register_and_jump(&list, OS_32, OC_B, at(4), a, label); },
       {"load OS_32 OS_32 [4] -> ireg4", "jump if ireg9d OC_B ireg4 OS_32" + to}},
      {"register with memory",
       [&] { cg.compare_register_with_memory_and_jump(&list, OS_32, OC_B, a, at(4), label); },
       {"load OS_32 OS_32 [4] -> ireg4", "jump if ireg4 OC_B ireg9d OS_32" + to}},
      {"register with constant location",
       [&] { cg.compare_register_with_location_and_jump(&list, OS_32, OC_GT, a, constant, label); },
       {"load OS_32 3 -> ireg4", "jump if ireg9d OC_LT ireg4 OS_32" + to}},
      {"memory with memory location",
       [&] {
         // Both operands are in memory. The location is loaded first and the plain reference
         // second, and the jump tests the location's value against the other one.
         cg.compare_memory_with_location_and_jump(&list, OS_32, OC_AE, at(4), memory, label);
       },
       {"load OS_32 OS_32 [12] -> ireg4", "load OS_32 OS_32 [4] -> ireg5",
        "jump if ireg4 OC_AE ireg5 OS_32" + to}},
      {"out of a protected block", [&] { cg.jump_out_of_protected_block(&list, label); },
       {"jump " + label->name()}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    c.action();
    EXPECT_EQ(lines(), c.expected);
    cg.release_register_allocators();
    cg.setup_register_allocators();
  }
  tlocation jump;
  // Neither a value nor an address, so each of the three comparisons with a location has to refuse
  // it with its own code.
  clear_location_to_jump(jump, nullptr, nullptr);
  expect_internal_error(ie_cg_compare_constant_location_kind, [&] {
    cg.compare_constant_with_location_and_jump(&list, OS_32, OC_EQ, 1, jump, label);
  });
  expect_internal_error(ie_cg_compare_location_register_kind, [&] {
    cg.compare_location_with_register_and_jump(&list, OS_32, OC_EQ, jump, a, label);
  });
  expect_internal_error(ie_cg_compare_memory_location_kind, [&] {
    cg.compare_memory_with_location_and_jump(&list, OS_32, OC_EQ, at(0), jump, label);
  });
  list.free_all_items();
}

// The block copy through the runtime library takes the parameter
// locations of the system unit's Move, fills them length first, then the
// destination's and the source's addresses, and calls the runtime
// library's entry "ZEK_MOVE" by name between the claim and the release of
// the registers a call clobbers; it does not go through the high-level
// generator.  An unaligned block copy is a block copy; the routine-frame
// slots of this target emit nothing.
class tnoruntimecallhlcg : public ttesthlcg {
public:
  // Counts the calls and does nothing else, so the test can prove that the block copy did not take
  // this way. The empty parameter it returns is never looked at by the test.
  TCGPara emit_runtime_routine_call(TAsmList*, tprocdef*, const tcgparaarray&, tdef*,
                                    bool) override {
    ++calls;
    return TCGPara();
  }
  int calls = 0;
};

TEST_F(LowLevelGeneratorTest, BlockCopiesAndTheRoutineFrame) {
  // Builds the declaration the generator will look up: a procedure MOVE in the system unit with
  // source, destination and length. Without it there would be no parameter locations for the copy
  // to fill.
  auto* move = new tprocdef(2, false);
  system_unit_symtable->add_def(move);
  move->para_symtable->add_symbol(new tparavarsym("SOURCE", 1, vs_constref, longint_def, {}),
                                  false);
  move->para_symtable->add_symbol(new tparavarsym("DEST", 2, vs_var, longint_def, {}), false);
  move->para_symtable->add_symbol(new tparavarsym("COUNT", 3, vs_value, longint_def, {}), false);
  // Has to run after the last parameter was added, since the list of parameters is derived from
  // the symbols entered before.
  move->rebuild_param_list();
  auto* sym = new tprocsym(ctor_sym_create{}, "MOVE");
  system_unit_symtable->add_symbol(sym, false);
  // The symbol and the procedure are linked both ways: the symbol finds the procedure among its
  // overloads, and the procedure knows the symbol it is declared under.
  sym->overloads.append(move);
  move->proc_sym = sym;

  tnoruntimecallhlcg high_level;
  // Replaces the global pointer by a local object. It has to be set back before this body ends, as
  // the fixture's own clean-up runs after the object is gone.
  current_high_level_generator = &high_level;
  cg.copy_block_through_runtime_move(&list, at(4), at(16), 12);
  // The pseudo-instructions with the claims ("+") and releases ("-") of
  // the call-clobbered registers.
  std::vector<std::string> code;
  // The list holds pseudo-instructions and register notes side by side, and their order relative
  // to the call is what matters here, so both go into one sequence. Notes that are neither claim
  // nor release are passed over.
  for (auto* item = list.first; item != nullptr; item = item->next) {
    if (auto* comment = dynamic_cast<tai_comment*>(item)) {
      code.push_back(comment->text);
    } else if (auto* note = dynamic_cast<tai_regalloc*>(item)) {
      if (note->action == ra_alloc || note->action == ra_dealloc)
        code.push_back((note->action == ra_alloc ? "+" : "-") + name(note->register_));
    }
  }
  list.free_all_items();
  EXPECT_EQ(high_level.calls, 0);
  // The parameters are filled from the last to the first: length 12 at +8, the destination's
  // address at +4, the source's address at +0. The claims come only after that, directly before
  // the call, so filling the parameters does not fall into the range where the clobbered registers
  // are taken.
  EXPECT_EQ(code, (std::vector<std::string>{
                      "load OS_32 12 -> ireg4", "store OS_32 OS_32 ireg4 -> [ireg1+8]",
                      "address [16] -> ireg5", "store OS_32 OS_32 ireg5 -> [ireg1+4]",
                      "address [4] -> ireg6", "store OS_32 OS_32 ireg6 -> [ireg1+0]",
                      "+ireg0", "+ireg2", "call ZEK_MOVE", "-ireg0", "-ireg2"}));
  // The fixture's generator becomes the current one again while the local object still exists.
  current_high_level_generator = &generator;

  cg.copy_unaligned_block(&list, at(0), at(8), 3);
  // The generic answer is no register at all, which tells the caller that the symbol needs no
  // indirect access. It also writes no line, as the list compared below shows.
  EXPECT_EQ(cg.load_symbol_address_indirect(&list, "X", tindsymflags{}), NR_NO);
  tlocation location;
  // The generic form drops the extra location and falls back to the ordinary overflow check, which
  // the recording target writes as a line.
  cg.emit_overflow_check_at(&list, location, nullptr, location);
  cg.call_runtime_helper(&list, "zek_helper");
  EXPECT_EQ(lines(), (std::vector<std::string>{"copy 3 [0] -> [8]", "overflow check",
                                               "call zek_helper"}));
}

// A target with callee-saved registers: the routine must keep integer
// registers 3 and 2, address registers 1 and 0 and vector registers 3 and
// 2 (in that order); its generator has allocators for all three kinds and
// records vector loads and stores.
class tcalleesavingparamanager : public trecordingparamanager {
public:
  // The order inside these lists is the order in which registers are saved and restored, and 3
  // before 2 makes sure that it is not mistaken for ascending order.
  tcpuregisterarray callee_saved_int_registers(tproccalloption) override { return {3, 2}; }
  tcpuregisterarray callee_saved_address_registers(tproccalloption) override { return {1, 0}; }
  tcpuregisterarray callee_saved_vector_registers(tproccalloption) override { return {3, 2}; }
};

class tcalleesavingcg : public trecordingcg {
public:
  // The base class call comes first: it creates the integer and float allocators and installs the
  // hook. Only then are the address and vector allocators added. With an address allocator
  // present, address registers are a type of their own here and print as "areg".
  void setup_register_allocators() override {
    trecordingcg::setup_register_allocators();
    allocators[R_ADDRESSREGISTER] =
        new trgobj(R_ADDRESSREGISTER, R_SUBNONE, {0, 1, 2}, 4, tcpuregisterset{});
    allocators[R_MMREGISTER] =
        new trgobj(R_MMREGISTER, R_SUBMMWHOLE, {0, 1, 2, 3}, 4, tcpuregisterset{});
  }
  // Written as text like the other pseudo-instructions. The word "shuffled" at the end tells
  // whether a shuffle was passed, which is how the tests distinguish a scalar from a whole vector
  // register.
  void load_memory_to_vector_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                      const treference& reference, TRegister reg,
                                      pmmshuffle shuffle) override {
    list->append_item(new tai_comment("vload " + operand_size_name(from_size) + " " +
                                      operand_size_name(to_size) + " " + text(reference) +
                                      " -> " + text(reg) + (shuffle ? " shuffled" : "")));
  }
  void store_vector_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                       TRegister reg, const treference& reference,
                                       pmmshuffle shuffle) override {
    list->append_item(new tai_comment("vstore " + operand_size_name(from_size) + " " +
                                      operand_size_name(to_size) + " " + text(reg) + " -> " +
                                      text(reference) + (shuffle ? " shuffled" : "")));
  }
};

// Fixture for saving and restoring registers around a routine body. It runs on a second generator,
// `saver`, while the list, the temps and the routine record come from the base fixture. Registers
// count as used once they were claimed, so a test first calls use(), then saves, and restores
// last.
class CalleeSavedRegistersTest : public LowLevelGeneratorTest {
protected:
  void SetUp() override {
    LowLevelGeneratorTest::SetUp();
    // Replaced after the base class has done its own set-up, so that the lists of callee-saved
    // registers come from the manager of this fixture.
    parameter_manager = &saving_manager;
    saver.setup_register_allocators();
    routine.procdef = &procdef;
  }
  void TearDown() override {
    // The allocators of this generator are released first, while everything the base class set up
    // is still in place.
    saver.release_register_allocators();
    LowLevelGeneratorTest::TearDown();
  }
  void use(TRegisterType type, TSuperRegister number) {
    // The claim is what marks the register as used, and the note it writes is of no interest. It
    // goes to a list of its own, so the list under test stays empty until the save.
    TAsmList notes;
    saver.claim_cpu_register(&notes, make_register(type, R_SUBNONE, number));
    notes.free_all_items();
  }
  // The lines, with every displacement taken relative to the temp's.
  std::vector<std::string> relative_lines() {
    std::vector<std::string> result;
    // Taken by value, because each line is rewritten below.
    for (std::string line : lines()) {
      // Splits a reference into its base and its displacement, which may be negative. With the
      // temp at -24, "[ireg1+-16]" becomes "[temp+8]", since -16 - (-24) = 8. Lines without such a
      // reference are kept as they are.
      const std::regex reference(R"(\[([a-z0-9+]*?)(-?\d+)\])");
      std::smatch match;
      if (std::regex_search(line, match, reference))
        line = match.prefix().str() + "[temp+" +
               std::to_string(std::stoi(match[2].str()) -
                              routine.saved_registers_ref.displacement) +
               "]" + match.suffix().str();
      result.push_back(line);
    }
    // Clears the register notes along with the lines, so whoever wants to see the notes has to
    // read them before calling this.
    list.free_all_items();
    return result;
  }
  std::vector<TRegAllocType> marker_actions() const {
    std::vector<TRegAllocType> actions;
    // Restoring writes notes and loads into the same list, so the notes are picked by their actual
    // type and everything else is skipped.
    for (auto* item = list.first; item != nullptr; item = item->next)
      if (auto* marker = dynamic_cast<tai_regalloc*>(item)) actions.push_back(marker->action);
    return actions;
  }

  tcalleesavingparamanager saving_manager;
  tcalleesavingcg saver;
  tprocdef procdef{2, false};
};

// Only the callee-saved registers the routine used are kept, each integer
// and address register in 8 bytes of one temp that is never reused, the
// vector registers at the next multiple of 16; the restore reloads them
// from the same places, each after an allocation note, and gives the temp
// back.
TEST_F(CalleeSavedRegistersTest, UsedCalleeSavedRegistersAreKeptInANonReusedTemp) {
  // Integer register 2 is claimed before anything is saved; the save asks the allocators which
  // registers were used and keeps those that are also in the manager's lists.
  use(R_INTREGISTER, 2);
  use(R_INTREGISTER, 0);  // not callee-saved
  use(R_ADDRESSREGISTER, 1);
  use(R_MMREGISTER, 3);
  // Claimed after register 3 and saved after it as well, but because of the manager's list: the
  // order of use has no influence.
  use(R_MMREGISTER, 2);
  saver.save_used_registers(&list);
  EXPECT_TRUE(routine.flags.contains(pi_has_saved_regs));
  EXPECT_EQ(temps.kind_of_temp(routine.saved_registers_ref), tt_noreuse);
  // Eight bytes each for integer register 2 and address register 1, 16 bytes of slack for
  // aligning, and 16 for each of the two vector registers: 64 in total. The temp is aligned to 8
  // only, so the slack is needed to reach a multiple of 16.
  EXPECT_EQ(temps.size_of_temp(&list, routine.saved_registers_ref), 8 + 8 + 16 + 2 * 16);
  EXPECT_EQ(routine.saved_registers_ref.align_bytes, 8);
  // The distance from the start of the temp to the first multiple of 16 behind the two 8-byte
  // places. With a displacement of 8, 8 + 16 = 24 is rounded up to 32, so the vectors start 24
  // bytes into the temp and end at 56, still inside its 64 bytes.
  const int32_t vectors = align_int32(routine.saved_registers_ref.displacement + 16, 16) -
                          routine.saved_registers_ref.displacement;
  const std::string v0 = std::to_string(vectors), v1 = std::to_string(vectors + 16);
  // The 4-byte registers are stored with their own size but 8 bytes apart, while the vector
  // registers follow each other at 16 bytes.
  EXPECT_EQ(relative_lines(),
            (std::vector<std::string>{
                "store OS_32 OS_32 ireg2 -> [temp+0]", "store OS_32 OS_32 areg1 -> [temp+8]",
                "vstore OS_M128 OS_M128 mreg3ma -> [temp+" + v0 + "]",
                "vstore OS_M128 OS_M128 mreg2ma -> [temp+" + v1 + "]"}));

  saver.restore_used_registers(&list);
  // Has to be checked before the lines are read, because relative_lines empties the list. Four
  // notes for four registers: each is announced as allocated so that the value loaded into it
  // counts as live.
  EXPECT_EQ(marker_actions(), (std::vector<TRegAllocType>{ra_alloc, ra_alloc, ra_alloc, ra_alloc}));
  EXPECT_EQ(relative_lines(),
            (std::vector<std::string>{
                "load OS_32 OS_32 [temp+0] -> ireg2", "load OS_32 OS_32 [temp+8] -> areg1",
                "vload OS_M128 OS_M128 [temp+" + v0 + "] -> mreg3ma",
                "vload OS_M128 OS_M128 [temp+" + v1 + "] -> mreg2ma"}));
  // Given back, as a temp that is never handed out again.
  ASSERT_NE(temps.free_list, nullptr);
  // The block returns to the free list under the kind that belongs to tt_noreuse and not as
  // ordinary free space, so a later temp cannot be placed over the saved registers.
  EXPECT_EQ(temps.free_list->kind, temp_free_kind[tt_noreuse]);
  EXPECT_EQ(temps.free_list->size, 64);
}

// Nothing used, or nothing callee-saved used: no temp, no flag, and the
// restore emits nothing.  A target whose lists hold no register (the
// generic 65535) saves nothing either.
TEST_F(CalleeSavedRegistersTest, NothingToKeepEmitsNothing) {
  // Both registers are used but absent from the lists, 3 and 2 for integers and 1 and 0 for
  // addresses, so a call may change them and there is nothing to keep.
  use(R_INTREGISTER, 0);
  use(R_ADDRESSREGISTER, 2);
  tparamanager generic;
  // The same check for two managers: one whose lists name registers the routine did not use, and
  // the generic one, whose entry is no register and must not be taken for a number to look up.
  for (tparamanager* target : {static_cast<tparamanager*>(&saving_manager), &generic}) {
    tsavedglobal<tparamanager*> saved(parameter_manager, target);
    saver.save_used_registers(&list);
    saver.restore_used_registers(&list);
    EXPECT_TRUE(list.is_empty());
    EXPECT_FALSE(routine.flags.contains(pi_has_saved_regs));
    // No temp was requested, so the routine's reference belongs to none and its size is reported
    // as -1. This is also how the restore can do nothing without harm.
    EXPECT_EQ(temps.size_of_temp(&list, routine.saved_registers_ref), -1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The register-pair generator over the recording target, in both byte
// orders.

namespace {

// Fixture for 128-bit values held in two 64-bit registers. The pair generator breaks each
// operation into 64-bit steps, and which half comes first depends on the global byte order, so
// tests switch that setting and compare the recorded lines for both.
class RegisterPairTest : public LowLevelGeneratorTest {
protected:
  void TearDown() override {
    // The byte order is global and would carry over into the tests that run later, so it is set
    // back before the base class cleans up.
    target_info.endian = endian_little;
    LowLevelGeneratorTest::TearDown();
  }
  static TRegister qreg(TSuperRegister number) { return ireg(number, R_SUBQ); }
  // The low half comes first in the argument list, whatever the byte order: a pair is described by
  // meaning and not by its layout in memory.
  static tregister128 pair(TSuperRegister low, TSuperRegister high) {
    return make_register_pair(qreg(low), qreg(high));
  }
  static tlocation pair_location(TCGLoc kind, const tregister128& registers) {
    tlocation location;
    // The location's size covers both registers, while each register of the pair is 64 bits wide.
    clear_location(location, kind, OS_128);
    location.reg_pair128 = registers;
    return location;
  }
  static tlocation memory_location(int32_t displacement) {
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, OS_128, 8, tvolatilityset{});
    location.mem_ref.displacement = displacement;
    return location;
  }
  // A 16-byte parameter in integer registers 0 and 2 (two parts), or in
  // the stack slot at 32 (one part).
  static TCGPara pair_parameter(TCgSize size, bool in_registers) {
    TCGPara parameter;
    parameter.byte_size = 16;
    parameter.align_bytes = 16;
    parameter.cg_size = size;
    if (!in_registers) {
      add_stack_part(parameter, OS_128, 32);
      return parameter;
    }
    // The parts are appended in memory order, register 0 for the lower address. On a little-endian
    // target register 0 therefore holds the low half, on a big-endian one the high half.
    for (TSuperRegister number : {0, 2}) {
      TCGParaLocation* part = parameter.append_location();
      part->loc_kind = LOC_REGISTER;
      part->loc_size = OS_64;
      part->loc_reg = qreg(number);
    }
    return parameter;
  }

  // Its 64-bit steps end up as lines of the fixture's generator, and new registers come from there
  // too. That is why the loops below restart the allocators of `cg` and not of this object.
  tcg128 pairs;
};

// Each operation in both byte orders: the halves go to the reference and
// 8 bytes further on, the low half first on a little-endian target; as a
// parameter the high half is passed first.
TEST_F(RegisterPairTest, OperationsPutTheHalvesInTheTargetsByteOrder) {
  struct tcase {
    const char* what;
    std::function<void()> action;
    std::vector<std::string> little, big;
  };
  const TCGPara in_registers = pair_parameter(OS_128, true);
  const TCGPara on_stack = pair_parameter(OS_128, false);
  // Moves between registers and constants are the same in both byte orders, as registers have no
  // addresses. Only memory and parameters differ: a store to [16] puts the low half at 16 and the
  // high half at 24 on a little-endian target, and the other way round on a big-endian one.
  const std::vector<tcase> cases = {
      {"move", [&] { pairs.move_register_pair(&list, pair(8, 9), pair(10, 11)); },
       {"move OS_64 OS_64 ireg8q -> ireg10q", "move OS_64 OS_64 ireg9q -> ireg11q"},
       {"move OS_64 OS_64 ireg8q -> ireg10q", "move OS_64 OS_64 ireg9q -> ireg11q"}},
      {"store", [&] { pairs.store_register_pair_to_memory(&list, pair(8, 9), at(16)); },
       {"store OS_64 OS_64 ireg8q -> [16]", "store OS_64 OS_64 ireg9q -> [24]"},
       {"store OS_64 OS_64 ireg9q -> [16]", "store OS_64 OS_64 ireg8q -> [24]"}},
      {"load", [&] { pairs.load_memory_to_register_pair(&list, at(16), pair(8, 9)); },
       {"load OS_64 OS_64 [16] -> ireg8q", "load OS_64 OS_64 [24] -> ireg9q"},
       {"load OS_64 OS_64 [16] -> ireg9q", "load OS_64 OS_64 [24] -> ireg8q"}},
      {"register location to memory",
       [&] {
         // A constant register location is accepted just like an ordinary register location, since
         // it is only read here.
         pairs.store_location_to_memory(&list, pair_location(LOC_CREGISTER, pair(8, 9)), at(0));
       },
       {"store OS_64 OS_64 ireg8q -> [0]", "store OS_64 OS_64 ireg9q -> [8]"},
       {"store OS_64 OS_64 ireg9q -> [0]", "store OS_64 OS_64 ireg8q -> [8]"}},
      {"pair to a register location",
       [&] {
         pairs.move_register_pair_to_location(&list, pair(8, 9),
                                              pair_location(LOC_REGISTER, pair(10, 11)));
       },
       {"move OS_64 OS_64 ireg8q -> ireg10q", "move OS_64 OS_64 ireg9q -> ireg11q"},
       {"move OS_64 OS_64 ireg8q -> ireg10q", "move OS_64 OS_64 ireg9q -> ireg11q"}},
      {"pair to a memory location",
       [&] { pairs.move_register_pair_to_location(&list, pair(8, 9), memory_location(40)); },
       {"store OS_64 OS_64 ireg8q -> [40]", "store OS_64 OS_64 ireg9q -> [48]"},
       {"store OS_64 OS_64 ireg9q -> [40]", "store OS_64 OS_64 ireg8q -> [48]"}},
      {"constant",
       [&] {
         // The first number is the low half, the second the high half. The high half with all bits
         // set is printed as -1 because the line writes it as a signed number.
         pairs.load_constant_to_register_pair(&list, tint128value{5, 0xFFFFFFFFFFFFFFFFu},
                                              pair(8, 9));
       },
       {"load OS_64 5 -> ireg8q", "load OS_64 -1 -> ireg9q"},
       {"load OS_64 5 -> ireg8q", "load OS_64 -1 -> ireg9q"}},
      {"registers as a parameter in two registers",
       [&] {
         pairs.pass_location_as_parameter(&list, pair_location(LOC_REGISTER, pair(8, 9)),
                                          in_registers);
       },
       {"move OS_64 OS_64 ireg9q -> ireg2q", "move OS_64 OS_64 ireg8q -> ireg0q"},
       {"move OS_64 OS_64 ireg9q -> ireg0q", "move OS_64 OS_64 ireg8q -> ireg2q"}},
      {"memory as a parameter in two registers",
       [&] { pairs.pass_location_as_parameter(&list, memory_location(16), in_registers); },
       {"load OS_64 OS_64 [24] -> ireg2q", "load OS_64 OS_64 [16] -> ireg0q"},
       {"load OS_64 OS_64 [16] -> ireg0q", "load OS_64 OS_64 [24] -> ireg2q"}},
      {"memory as a parameter on the stack",
       [&] { pairs.pass_location_as_parameter(&list, memory_location(16), on_stack); },
       {"load OS_64 OS_64 [24] -> ireg4", "store OS_64 OS_64 ireg4 -> [ireg1+40]",
        "load OS_64 OS_64 [16] -> ireg5", "store OS_64 OS_64 ireg5 -> [ireg1+32]"},
       {"load OS_64 OS_64 [16] -> ireg4", "store OS_64 OS_64 ireg4 -> [ireg1+32]",
        "load OS_64 OS_64 [24] -> ireg5", "store OS_64 OS_64 ireg5 -> [ireg1+40]"}},
  };
  for (const tendian endian : {endian_little, endian_big}) {
    // The byte order is read when the operation runs, so it is enough to set it before the
    // actions; the table itself was built without it.
    target_info.endian = endian;
    for (const tcase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (endian == endian_little ? ", little" : ", big"));
      c.action();
      EXPECT_EQ(lines(), endian == endian_little ? c.little : c.big);
      cg.release_register_allocators();
      cg.setup_register_allocators();
    }
  }

  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_128);
  // The three operations differ in what they take: storing needs a pair in registers, moving a
  // pair needs registers or memory as its target, and a parameter can come from either but not
  // from a constant.
  for (const auto& [code, action] : std::vector<std::pair<int32_t, std::function<void()>>>{
           {ie_cg128_store_location_kind,
            [&] { pairs.store_location_to_memory(&list, memory_location(0), at(16)); }},
           {ie_cg128_move_to_location_kind,
            [&] { pairs.move_register_pair_to_location(&list, pair(8, 9), constant); }},
           {ie_cg128_pass_location_kind,
            [&] { pairs.pass_location_as_parameter(&list, constant, in_registers); }},
       }) {
    SCOPED_TRACE(code);
    expect_internal_error(code, action);
  }
  list.free_all_items();
}

// A base or index register that the first load overwrites is copied
// first, and both loads use the copy; the other register of the pair is
// left alone.
TEST_F(RegisterPairTest, TheFirstLoadDoesNotChangeTheAddress) {
  struct tcase {
    tendian endian;
    bool index;  // the clash is in the index register, else the base
    TSuperRegister clash;
    std::vector<std::string> expected;
  };
  // On a little-endian target the low half, ireg8, is loaded first. If ireg8 is also the base, the
  // second load would use the loaded value as its address, so the base is copied to ireg4 before.
  // In the big-endian row the first loaded register is ireg9, and the clash is in the index. A
  // base in the register loaded last needs no copy, as the address is read before the register is
  // written.
  for (const tcase& c : std::vector<tcase>{
           {endian_little, false, 8,
            {"move OS_32 OS_32 ireg8d -> ireg4", "load OS_64 OS_64 [ireg4+4] -> ireg8q",
             "load OS_64 OS_64 [ireg4+12] -> ireg9q"}},
           {endian_big, true, 9,
            {"move OS_32 OS_32 ireg9d -> ireg4", "load OS_64 OS_64 [ireg4+4] -> ireg9q",
             "load OS_64 OS_64 [ireg4+12] -> ireg8q"}},
           // The register loaded second may address the memory.
           {endian_little, false, 9,
            {"load OS_64 OS_64 [ireg9d+4] -> ireg8q", "load OS_64 OS_64 [ireg9d+12] -> ireg9q"}},
       }) {
    SCOPED_TRACE(std::to_string(c.clash) + (c.endian == endian_little ? " little" : " big"));
    // Together with the clashing register this decides whether a copy is needed, because it
    // determines which half is loaded first.
    target_info.endian = c.endian;
    treference reference = at(4);
    (c.index ? reference.index_register : reference.base_register) = ireg(c.clash);
    pairs.load_memory_to_register_pair(&list, reference, pair(8, 9));
    EXPECT_EQ(lines(), c.expected);
    cg.release_register_allocators();
    cg.setup_register_allocators();
  }
}

// A 128-bit parameter split into its halves: two parts go one to each
// half by byte order; a single stack part goes to both, the one at the
// higher address 8 bytes further on with at most 8-byte alignment.
TEST_F(RegisterPairTest, ParametersAreSplitIntoTwoHalves) {
  // Puts a half into one line of text: its size, bytes and alignment, then its part. The words
  // "and more" appear if the half still has a second part, so that no expected text matches in
  // that case.
  auto describe = [](const TCGPara& half) {
    const TCGParaLocation* part = half.first_location;
    std::string text = operand_size_name(half.cg_size) + " " + std::to_string(half.byte_size) +
                       " align " + std::to_string(half.align_bytes) + ": " +
                       operand_size_name(part->loc_size) + " ";
    text += part->loc_kind == LOC_REFERENCE
                ? "[" + trecordingcg::text(part->stack_ref.index_reg) + "+" +
                      std::to_string(part->stack_ref.disp) + "]"
                : trecordingcg::text(part->loc_reg);
    return text + (part->next_loc != nullptr ? " and more" : "");
  };
  struct tcase {
    const char* what;
    TCGPara parameter;
    tendian endian;
    std::string low, high;
  };
  // Only the high half of a signed value is signed, as the sign bit sits there; the low half is
  // always OS_64. For the single slot at 32, the half at 40 can no longer promise 16-byte
  // alignment, only 8, while the half at 32 keeps 16.
  const std::vector<tcase> cases = {
      {"two parts", pair_parameter(OS_128, true), endian_little,
       "OS_64 8 align 16: OS_64 ireg0q", "OS_64 8 align 16: OS_64 ireg2q"},
      {"two parts", pair_parameter(OS_S128, true), endian_big,
       "OS_64 8 align 16: OS_64 ireg2q", "OS_S64 8 align 16: OS_S64 ireg0q"},
      {"one part", pair_parameter(OS_S128, false), endian_little,
       "OS_64 8 align 16: OS_64 [ireg1+32]", "OS_S64 8 align 8: OS_S64 [ireg1+40]"},
      {"one part", pair_parameter(OS_128, false), endian_big,
       "OS_64 8 align 8: OS_64 [ireg1+40]", "OS_64 8 align 16: OS_64 [ireg1+32]"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.endian == endian_little ? ", little" : ", big"));
    target_info.endian = c.endian;
    // The low half starts with two parts of its own and the high half with none, so the split is
    // shown to work with used and with empty results.
    TCGPara low = pair_parameter(OS_128, true), high;  // the old parts go
    split_128bit_parameter(c.parameter, low, high);
    EXPECT_EQ(describe(low), c.low);
    EXPECT_EQ(describe(high), c.high);
    // The parameter that was split keeps its own parts: the halves get copies, and nothing is
    // taken out of the source.
    EXPECT_EQ(c.parameter.location_count(), c.parameter.first_location->loc_kind == LOC_REFERENCE ? 1 : 2);
  }

  // Three values that cannot be split: one whose size is not 128 bits, one of the right size
  // without any part, and one held in a single register, which has no address 8 bytes further on.
  TCGPara wide = pair_parameter(OS_64, true);
  TCGPara empty;
  empty.cg_size = OS_128;
  TCGPara in_register = parameter_in_register(16, OS_128);
  in_register.cg_size = OS_128;
  TCGPara low, high;
  for (const auto& [code, parameter] : std::vector<std::pair<int32_t, const TCGPara*>>{
           {ie_split128_size, &wide},
           {ie_split128_without_part, &empty},
           {ie_split128_single_part_kind, &in_register}}) {
    SCOPED_TRACE(code);
    expect_internal_error(code, [&] { split_128bit_parameter(*parameter, low, high); });
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Parts of incoming parameters moved into memory or into registers, in
// both byte orders.

namespace {

// The generator with vector registers, which also records vector moves.
class tpartcg : public tcalleesavingcg {
public:
  // The base recorder already writes vector loads and stores; with register-to-register moves
  // added, all ways a vector part can take leave a line.
  void move_vector_register(TAsmList* list, TCgSize from_size, TCgSize to_size, TRegister source,
                            TRegister destination, pmmshuffle shuffle) override {
    list->append_item(new tai_comment("vmove " + operand_size_name(from_size) + " " +
                                      operand_size_name(to_size) + " " + text(source) + " -> " +
                                      text(destination) + (shuffle ? " shuffled" : "")));
  }
};

// Fixture for the receiving side of a call: one part of a parameter is stored to memory or loaded
// into a register. It has a generator of its own with vector registers, set up after the base
// fixture, so the register-use hook belongs to `parts` and no longer to `cg`.
class IncomingParameterPartTest : public LowLevelGeneratorTest {
protected:
  void SetUp() override {
    LowLevelGeneratorTest::SetUp();
    init_cgbase();  // the scalar-move shuffle
    parts.setup_register_allocators();
  }
  void TearDown() override {
    // Undoes the set-up in reverse order and resets the byte order, which is global, before the
    // base class is torn down.
    parts.release_register_allocators();
    done_cgbase();
    target_info.endian = endian_little;
    LowLevelGeneratorTest::TearDown();
  }
  // New registers are numbered afresh.
  void restart() {
    parts.release_register_allocators();
    parts.setup_register_allocators();
  }
  static TCGParaLocation register_part(TCGLoc kind, TCgSize size, TRegister reg,
                                       int8_t shift = 0) {
    // All fields start at zero, so the part has no successor and the fields a test does not set
    // have a defined value.
    TCGParaLocation part{};
    part.loc_kind = kind;
    part.loc_size = size;
    part.loc_reg = reg;
    part.shift_bits = shift;
    return part;
  }
  static TCGParaLocation stack_part(TCgSize size, int32_t displacement) {
    TCGParaLocation part{};
    part.loc_kind = LOC_REFERENCE;
    part.loc_size = size;
    // All slots of these tests are addressed through integer register 1 and mostly lie at
    // displacement 16, which lets a test recognise them by the text "ireg1+16".
    part.stack_ref.index_reg = make_register(R_INTREGISTER, R_SUBNONE, 1);
    part.stack_ref.disp = displacement;
    return part;
  }
  static TRegister reg(TRegisterType type, TSuperRegister number) {
    return make_register(type, R_SUBNONE, number);
  }

  tpartcg parts;
};

// What each kind of part stores, with the shift undone in a copy and the
// pieces of odd sizes in the target's byte order.
TEST_F(IncomingParameterPartTest, PartsAreStoredIntoMemory) {
  const TRegister r0 = reg(R_INTREGISTER, 0);
  // A slot without an operand size: how much is copied comes from the number of bytes left, 12 in
  // the rows that use it.
  const TCGParaLocation slot = stack_part(OS_NO, 16);
  // The same base register and displacement as the slot itself. A parameter that stays where it
  // was passed must not be copied onto itself, so the row with this destination expects no lines.
  treference own_slot;
  clear_reference_to_base(own_slot, slot.stack_ref.index_reg, 16, treftemppos{no_temp_position},
                          4, tvolatilityset{});
  struct tcase {
    const char* what;
    TCGParaLocation part;
    int64_t size_left;
    treference destination;
    std::vector<std::string> little, big;
  };
  // Three bytes are stored as two and one. Little-endian takes the low 16 bits first and then
  // shifts a copy right by 16 for the byte at 10. Big-endian starts with the upper two bytes, from
  // a copy shifted right by 8, and ends with the lowest byte at 10. Seven bytes go as 4, 2 and 1,
  // with shifts 0, 32, 48 or 24, 8, 0. With 12 bytes left, a 4-byte register still stores only its
  // own 4.
  const std::vector<tcase> cases = {
      {"whole register", register_part(LOC_REGISTER, OS_32, r0), 4, at(8),
       {"store OS_32 OS_32 ireg0 -> [8]"}, {"store OS_32 OS_32 ireg0 -> [8]"}},
      {"fewer bytes than the register", register_part(LOC_CREGISTER, OS_32, r0), 2, at(8),
       {"store OS_32 OS_16 ireg0 -> [8]"}, {"store OS_32 OS_16 ireg0 -> [8]"}},
      {"more bytes than the register", register_part(LOC_REGISTER, OS_32, r0), 12, at(8),
       {"store OS_32 OS_32 ireg0 -> [8]"}, {"store OS_32 OS_32 ireg0 -> [8]"}},
      {"negative shift", register_part(LOC_REGISTER, OS_32, r0, -16), 2, at(8),
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHR OS_32 16 -> ireg4",
        "store OS_32 OS_16 ireg4 -> [8]"},
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHR OS_32 16 -> ireg4",
        "store OS_32 OS_16 ireg4 -> [8]"}},
      {"positive shift", register_part(LOC_REGISTER, OS_32, r0, 8), 4, at(8),
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHL OS_32 8 -> ireg4",
        "store OS_32 OS_32 ireg4 -> [8]"},
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHL OS_32 8 -> ireg4",
        "store OS_32 OS_32 ireg4 -> [8]"}},
      {"three bytes", register_part(LOC_REGISTER, OS_32, r0), 3, at(8),
       {"store OS_32 OS_16 ireg0 -> [8]", "move OS_32 OS_32 ireg0 -> ireg4",
        "OP_SHR OS_32 16 -> ireg4", "store OS_32 OS_8 ireg4 -> [10]"},
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHR OS_32 8 -> ireg4",
        "store OS_32 OS_16 ireg4 -> [8]", "store OS_32 OS_8 ireg0 -> [10]"}},
      {"seven bytes", register_part(LOC_REGISTER, OS_64, r0), 7, at(8),
       {"store OS_64 OS_32 ireg0 -> [8]", "move OS_64 OS_64 ireg0 -> ireg4",
        "OP_SHR OS_64 32 -> ireg4", "store OS_64 OS_16 ireg4 -> [12]",
        "move OS_64 OS_64 ireg0 -> ireg5", "OP_SHR OS_64 48 -> ireg5",
        "store OS_64 OS_8 ireg5 -> [14]"},
       {"move OS_64 OS_64 ireg0 -> ireg4", "OP_SHR OS_64 24 -> ireg4",
        "store OS_64 OS_32 ireg4 -> [8]", "move OS_64 OS_64 ireg0 -> ireg5",
        "OP_SHR OS_64 8 -> ireg5", "store OS_64 OS_16 ireg5 -> [12]",
        "store OS_64 OS_8 ireg0 -> [14]"}},
      {"float register", register_part(LOC_FPUREGISTER, OS_F64, reg(R_FPUREGISTER, 0)), 8,
       at(8), {"fstore OS_F64 OS_F64 freg0 -> [8]"}, {"fstore OS_F64 OS_F64 freg0 -> [8]"}},
      {"scalar vector register", register_part(LOC_MMREGISTER, OS_F32, reg(R_MMREGISTER, 0)), 4,
       at(8), {"vstore OS_F32 OS_F32 mreg0 -> [8] shuffled"},
       {"vstore OS_F32 OS_F32 mreg0 -> [8] shuffled"}},
      {"whole vector register", register_part(LOC_CMMREGISTER, OS_M128, reg(R_MMREGISTER, 0)),
       16, at(8), {"vstore OS_M128 OS_M128 mreg0 -> [8]"}, {"vstore OS_M128 OS_M128 mreg0 -> [8]"}},
      {"stack slot", slot, 12, at(8), {"copy 12 [ireg1+16] -> [8]"}, {"copy 12 [ireg1+16] -> [8]"}},
      {"stack slot used in place", slot, 12, own_slot, {}, {}},
  };
  for (const tendian endian : {endian_little, endian_big}) {
    target_info.endian = endian;
    for (const tcase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (endian == endian_little ? ", little" : ", big"));
      // The bytes left are counted for the whole rest of the value, not for this part. They may be
      // fewer than the register holds, which narrows the store, or more, and then the register's
      // size decides.
      parts.store_parameter_part_to_memory(&list, c.part, c.destination, c.size_left, 4);
      EXPECT_EQ(by_super_register(lines()), endian == endian_little ? c.little : c.big);
      // Shifted copies take new registers, and the rows expect these to start at 4.
      restart();
    }
  }
}

// The pieces of an odd-sized value keep what is known of the alignment.
TEST_F(IncomingParameterPartTest, PiecesKeepTheAlignmentTheyStillHave) {
  std::vector<int32_t> alignments;
  class taligncg : public tpartcg {
  public:
    explicit taligncg(std::vector<int32_t>& seen) : seen_(seen) {}
    // Records the alignment of each store and writes no line, so the test sees exactly one number
    // per piece.
    void store_register_to_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                  const treference& reference) override {
      seen_.push_back(reference.align_bytes);
    }

  private:
    std::vector<int32_t>& seen_;
  } aligned(alignments);
  // This generator is separate from the fixture's and needs allocators too, because the shifted
  // copies are new registers.
  aligned.setup_register_allocators();
  const TCGParaLocation part = register_part(LOC_REGISTER, OS_64, reg(R_INTREGISTER, 0));
  // Seven bytes are stored at offsets 0, 4 and 6. From an alignment of 8 this leaves 8, 4 and 2,
  // the largest that is still certain at each offset. An alignment of 0 says nothing about the
  // address, and it stays 0 for every piece.
  aligned.store_parameter_part_to_memory(&list, part, aligned_at(8, 8), 7, 4);
  aligned.store_parameter_part_to_memory(&list, part, aligned_at(8, 0), 7, 4);
  aligned.release_register_allocators();
  list.free_all_items();
  EXPECT_EQ(alignments, (std::vector<int32_t>{8, 4, 2, 0, 0, 0}));
}

// A value of every size up to 8 bytes, passed from memory into a register
// part (shifted to the top of the register or not) and stored back from
// the part on the receiving side, arrives with the same bytes in both
// byte orders; the part's register keeps the value it arrived with.  A
// register passed into a shifted part and read back from it is the same.
TEST_F(IncomingParameterPartTest, ValuesSurviveTheRoundTripThroughARegisterPart) {
  for (const tendian endian : {endian_little, endian_big}) {
    target_info.endian = endian;
    for (int64_t bytes = 1; bytes <= 8; ++bytes) {
      // The second shift moves the value to the top of the 8-byte register: a value of 3 bytes is
      // moved up by 8 * 5 = 40 bits, one of 8 bytes not at all.
      for (const int8_t shift : {int8_t{0}, static_cast<int8_t>(-8 * (8 - bytes))}) {
        if (bytes == 8 && shift != 0) continue;
        SCOPED_TRACE(std::to_string(bytes) + " bytes, shift " + std::to_string(shift) +
                     (endian == endian_little ? ", little" : ", big"));
        const TCGPara parameter = parameter_in_register(bytes, OS_64, shift);
        cg.pass_memory_as_parameter(&list, OS_NO, at(0), parameter);
        const std::vector<std::string> sent = by_super_register(lines());
        // The receiving side gets the very part the sender filled, with the same shift, and has to
        // undo it. The destination 16 lies behind the source bytes, so both can be compared in one
        // memory.
        parts.store_parameter_part_to_memory(&list, *parameter.first_location, at(16), bytes, 4);
        const std::vector<std::string> received = by_super_register(lines());
        // Only the receiving generator is restarted. New registers of the two listings may have
        // the same numbers, which does no harm: the sender's lines run first, and ireg0 alone
        // carries the value across.
        restart();

        tlineinterpreter machine;
        // The machine has to read and write in the same byte order the code was generated for.
        machine.big_endian = endian == endian_big;
        // Sixteen different bytes, the first with its top bit set, so that swapped pieces and
        // unwanted sign extensions change the result.
        for (int i = 0; i < 16; ++i) machine.memory[i] = static_cast<uint8_t>(0x81 + 0x13 * i);
        for (int i = 16; i < 32; ++i) machine.memory[i] = 0xEE;
        machine.run(sent);
        // Taken between the two runs. The receiving side must shift in a copy only, since the
        // part's register may still be needed with the value it arrived with.
        const uint64_t arrived = machine.reg("ireg0");
        machine.run(received);
        for (int i = 0; i < bytes; ++i) EXPECT_EQ(machine.memory[16 + i], machine.memory[i]) << i;
        // The byte behind the value still has its filling, so the odd sizes were not rounded up to
        // the next full store.
        EXPECT_EQ(machine.memory[16 + bytes], 0xEE);
        EXPECT_EQ(machine.reg("ireg0"), arrived);
      }
    }
  }
  const TRegister value = ireg(9), back = ireg(10);
  // A 4-byte value in the upper half of an 8-byte register. Passing 0x89ABCDEF gives
  // 0x89ABCDEF00000000, and loading it back shifts right by 32 and returns the same number,
  // without bits above it.
  const TCGPara shifted = parameter_in_register(4, OS_64, -32);
  cg.pass_register_as_parameter(&list, OS_32, value, shifted);
  const std::vector<std::string> sent = by_super_register(lines());
  parts.load_parameter_part_to_register(&list, OS_32, *shifted.first_location, back, 4);
  const std::vector<std::string> received = by_super_register(lines());
  tlineinterpreter machine;
  machine.reg("ireg9") = 0x89ABCDEFu;
  machine.run(sent);
  EXPECT_EQ(machine.reg("ireg0"), 0x89ABCDEF00000000u);
  machine.run(received);
  EXPECT_EQ(machine.reg("ireg10"), 0x89ABCDEFu);
}

// Each kind of part into each type of register it can reach.
TEST_F(IncomingParameterPartTest, PartsAreLoadedIntoRegistersOfTheirType) {
  const TRegister r0 = reg(R_INTREGISTER, 0), f0 = reg(R_FPUREGISTER, 0),
                  m0 = reg(R_MMREGISTER, 0);
  const TRegister int_target = ireg(9), float_target = reg(R_FPUREGISTER, 9),
                  vector_target = reg(R_MMREGISTER, 9);
  // The expected lines contain the word "temp" where the generator used memory of its own, because
  // the position of that memory is not fixed.
  struct tcase {
    const char* what;
    TCGParaLocation part;
    TCgSize register_size;
    TRegister target;
    std::vector<std::string> expected;  // "temp" for the temp's reference
  };
  // Registers of the same kind are joined by one move. Between integer registers and float or
  // vector registers the value takes the way through a temp, stored with the part's size and
  // loaded with that of the target. An integer-sized slot of 8 bytes that goes to a float register
  // is read as OS_F64, so its bits are taken unchanged. Scalars in vector registers carry a
  // shuffle, whole vectors do not.
  const std::vector<tcase> cases = {
      {"register into integer register", register_part(LOC_REGISTER, OS_32, r0), OS_16,
       int_target, {"move OS_32 OS_16 ireg0 -> ireg9"}},
      {"register into address register", register_part(LOC_CREGISTER, OS_32, r0), OS_32,
       reg(R_ADDRESSREGISTER, 9), {"move OS_32 OS_32 ireg0 -> areg9"}},
      {"shifted register", register_part(LOC_REGISTER, OS_32, r0, -24), OS_8, int_target,
       {"move OS_32 OS_32 ireg0 -> ireg4", "OP_SHR OS_32 24 -> ireg4",
        "move OS_32 OS_8 ireg4 -> ireg9"}},
      {"register into float register", register_part(LOC_REGISTER, OS_64, r0), OS_F64,
       float_target, {"store OS_64 OS_64 ireg0 -> temp", "fload OS_F64 OS_F64 temp -> freg9"}},
      {"register into vector register", register_part(LOC_REGISTER, OS_32, r0), OS_F32,
       vector_target,
       {"store OS_32 OS_32 ireg0 -> temp", "vload OS_F32 OS_F32 temp -> mreg9 shuffled"}},
      {"float register", register_part(LOC_CFPUREGISTER, OS_F32, f0), OS_F64, float_target,
       {"fmove OS_F32 OS_F64 freg0 -> freg9"}},
      {"vector into integer register", register_part(LOC_MMREGISTER, OS_F32, m0), OS_32,
       int_target,
       {"vstore OS_F32 OS_F32 mreg0 -> temp shuffled", "load OS_32 OS_32 temp -> ireg9"}},
      {"scalar vector", register_part(LOC_MMREGISTER, OS_F64, m0), OS_F64, vector_target,
       {"vmove OS_F64 OS_F64 mreg0 -> mreg9 shuffled"}},
      {"whole vector", register_part(LOC_CMMREGISTER, OS_M128, m0), OS_M128, vector_target,
       {"vmove OS_M128 OS_M128 mreg0 -> mreg9"}},
      {"stack slot into integer register", stack_part(OS_32, 16), OS_16, int_target,
       {"load OS_32 OS_16 [ireg1+16] -> ireg9"}},
      {"float stack slot", stack_part(OS_F32, 16), OS_F64, float_target,
       {"fload OS_F32 OS_F64 [ireg1+16] -> freg9"}},
      {"integer-sized stack slot into float register", stack_part(OS_64, 16), OS_F64,
       float_target, {"fload OS_F64 OS_F64 [ireg1+16] -> freg9"}},
      {"stack slot into vector register", stack_part(OS_64, 16), OS_F64, vector_target,
       {"vload OS_F64 OS_F64 [ireg1+16] -> mreg9 shuffled"}},
      {"vector stack slot", stack_part(OS_M128, 16), OS_M128, vector_target,
       {"vload OS_M128 OS_M128 [ireg1+16] -> mreg9"}},
  };
  // Matches a reference made of an integer register and a displacement, which may be negative, as
  // a temp below its base would have.
  static const std::regex temp(R"(\[ireg\d+\+-?\d+\])");
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    parts.load_parameter_part_to_register(&list, c.register_size, c.part, c.target, 4);
    std::vector<std::string> code = by_super_register(lines());
    // The temp of a move between register types: the same reference on
    // both sides, other than the part's slot.
    std::vector<std::string> temps;
    for (std::string& line : code) {
      std::smatch match;
      // The part's own slot has the same form as a temp, so lines that contain "ireg1+16" are left
      // as they are and compared literally.
      if (line.find("ireg1+16") == std::string::npos && std::regex_search(line, match, temp)) {
        temps.push_back(match.str());
        line = match.prefix().str() + "temp" + match.suffix().str();
      }
    }
    EXPECT_EQ(code, c.expected);
    // A value that goes through memory is written and read once, which gives two references, and
    // they must be equal. Rows without a temp have none to compare.
    if (temps.size() == 2) {
      EXPECT_EQ(temps[0], temps[1]);
    }
    restart();
  }
}

// The kinds and sizes the two operations do not take, and the register
// types each kind of part cannot reach.
TEST_F(IncomingParameterPartTest, UnhandledKindsAndSizesAreInternalErrors) {
  const TRegister r0 = reg(R_INTREGISTER, 0);
  // A register type that none of the part kinds can be loaded into, used to reach the error of the
  // register and the slot case.
  const TRegister special = reg(R_SPECIALREGISTER, 9);
  // Kind and size are set, but flags hold no value that could be stored or moved as a part, so
  // both operations refuse it with their own codes.
  TCGParaLocation flags = register_part(LOC_FLAGS, OS_32, r0);
  struct tcase {
    const char* what;
    int32_t code;
    std::function<void()> action;
  };
  // The byte count is checked from several sides: nothing left, a register without a size, and 12
  // of 16 bytes from one register, which would need pieces from beyond the 8 bytes that can be
  // split by shifting. The rows on register types pair a valid part with a target its kind cannot
  // reach.
  const std::vector<tcase> cases = {
      {"no bytes left in a register", ie_cg_store_part_byte_count,
       [&] {
         parts.store_parameter_part_to_memory(&list, register_part(LOC_REGISTER, OS_32, r0),
                                              at(8), 0, 4);
       }},
      {"register wider than 8 bytes, partly used", ie_cg_store_part_byte_count,
       [&] {
         parts.store_parameter_part_to_memory(&list, register_part(LOC_REGISTER, OS_128, r0),
                                              at(8), 12, 4);
       }},
      {"register of no size", ie_cg_store_part_byte_count,
       [&] {
         parts.store_parameter_part_to_memory(&list, register_part(LOC_REGISTER, OS_NO, r0),
                                              at(8), 4, 4);
       }},
      {"no bytes left in a slot", ie_cg_store_part_byte_count,
       [&] { parts.store_parameter_part_to_memory(&list, stack_part(OS_NO, 16), at(8), 0, 4); }},
      {"vector register of an integer size", ie_cg_store_part_vector_size,
       [&] {
         parts.store_parameter_part_to_memory(
             &list, register_part(LOC_MMREGISTER, OS_32, reg(R_MMREGISTER, 0)), at(8), 4, 4);
       }},
      {"store of flags", ie_cg_store_part_kind,
       [&] { parts.store_parameter_part_to_memory(&list, flags, at(8), 4, 4); }},
      {"register into a special register", ie_cg_load_register_part_register_type,
       [&] {
         parts.load_parameter_part_to_register(&list, OS_32,
                                               register_part(LOC_REGISTER, OS_32, r0), special, 4);
       }},
      {"float into an integer register", ie_cg_load_float_part_register_type,
       [&] {
         parts.load_parameter_part_to_register(
             &list, OS_32, register_part(LOC_FPUREGISTER, OS_F32, reg(R_FPUREGISTER, 0)),
             ireg(9), 4);
       }},
      {"vector into a float register", ie_cg_load_vector_part_register_type,
       [&] {
         parts.load_parameter_part_to_register(
             &list, OS_F64, register_part(LOC_MMREGISTER, OS_F64, reg(R_MMREGISTER, 0)),
             reg(R_FPUREGISTER, 9), 4);
       }},
      {"vector of an integer size into a vector register", ie_cg_load_vector_part_size,
       [&] {
         parts.load_parameter_part_to_register(
             &list, OS_M64, register_part(LOC_MMREGISTER, OS_64, reg(R_MMREGISTER, 0)),
             reg(R_MMREGISTER, 9), 4);
       }},
      {"slot into a special register", ie_cg_load_memory_part_register_type,
       [&] {
         parts.load_parameter_part_to_register(&list, OS_32, stack_part(OS_32, 16), special, 4);
       }},
      {"load of flags", ie_cg_load_part_kind,
       [&] { parts.load_parameter_part_to_register(&list, OS_32, flags, ireg(9), 4); }},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_internal_error(c.code, c.action);
    // Unlike some of the errors above, these must come before the first line is written, so a
    // refused part leaves no half-finished code behind.
    EXPECT_TRUE(list.is_empty());
    // Keeps the rows apart: if one of them did write something, the next row would still start
    // with an empty list.
    list.free_all_items();
  }
}

}  // namespace
