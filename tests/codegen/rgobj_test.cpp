// The register allocator: live ranges and their notes, the interference
// graph, coalescing, colouring and the choice of the register to spill.

#include "codegen/rgobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);
constexpr TSuperRegister first_virtual = 4;

// An instruction that is a move onto itself when its two operands name the
// same register.
class ttestinstruction : public tai_cpu_abstract {
public:
  using tai_cpu_abstract::tai_cpu_abstract;
  bool is_move_within_register_type(TRegisterType) override {
    return operand_count == 2 && operands[0]->op_kind == top_reg &&
           operands[1]->op_kind == top_reg && operands[0]->op_reg == operands[1]->op_reg;
  }
};

// A routine's code list and one integer allocator whose colours are the
// physical registers 0, 2 and 3 (K = 3); instructions report their
// register uses directly to it.
class AllocatorTest : public ::testing::Test {
protected:
  AllocatorTest() : saved_hook(register_use_hook, {}) {}

  // An instruction with the given register operands (one or two), each
  // reported as a use.
  tai_cpu_abstract* emit(std::initializer_list<TRegister> registers) {
    auto* instruction = new ttestinstruction(ctor_cpu_create{}, some_opcode);
    int32_t index = 0;
    for (TRegister reg : registers) instruction->set_register_operand(index++, reg);
    instruction->operand_count = static_cast<uint8_t>(index);
    list.append_item(instruction);
    for (TRegister reg : registers) allocator->add_register_use(instruction, reg, 100);
    return instruction;
  }
  // A move from `source` to `destination`, recorded as a coalescing candidate.
  tai_cpu_abstract* emit_move(TRegister source, TRegister destination) {
    tai_cpu_abstract* instruction = emit({source, destination});
    allocator->add_move_instruction(instruction);
    return instruction;
  }
  // The notes, the graph and one colouring pass.
  void colour() {
    allocator->insert_live_range_markers(&list);
    allocator->interference_bitmap = std::make_unique<Tinterferencebitmap>();
    allocator->build_interference_graph(&list, static_cast<tai*>(list.first));
    allocator->colour_graph(&list, static_cast<tai*>(list.first));
  }
  TRegister new_register() { return allocator->new_virtual_register(&list, R_SUBD); }
  TSuperRegister colour_of(TRegister reg) {
    return allocator->register_info[super_register_of(reg)].colour;
  }
  bool interfere(TRegister a, TRegister b) {
    return allocator->interference_bitmap->get(super_register_of(a), super_register_of(b));
  }
  std::vector<TSuperRegister> spilled() {
    const Tsuperregisterworklist& nodes = allocator->spilled_nodes;
    return {nodes.elements.begin(), nodes.elements.begin() + nodes.count};
  }

  tsavedglobal<tregisterusehook> saved_hook;
  TAsmList list;
  std::unique_ptr<trgobj> allocator = std::make_unique<trgobj>(
      R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3}, first_virtual, tcpuregisterset{});
};

// Registers are handed out above the physical ones; the type's default
// sub-register decides whether they keep the requested one.
TEST_F(AllocatorTest, HandsOutImaginaryRegistersAfterThePhysicalOnes) {
  EXPECT_FALSE(allocator->registers_used());
  EXPECT_EQ(new_register(), make_register(R_INTREGISTER, R_SUBD, first_virtual));
  EXPECT_EQ(new_register(), make_register(R_INTREGISTER, R_SUBD, first_virtual + 1));
  EXPECT_TRUE(allocator->registers_used());

  trgobj plain(R_FPUREGISTER, R_SUBNONE, {0}, 2, {});
  EXPECT_EQ(plain.new_virtual_register(&list, R_SUBFD), make_register(R_FPUREGISTER, R_SUBNONE, 2));
  EXPECT_EQ(plain.register_info[2].subregister, R_SUBNONE);
}

TEST_F(AllocatorTest, ConstructionAndClaimErrors) {
  const tcpuregisterset none;
  expect_internal_error(ie_rg_no_usable_registers,
                        [&] { trgobj bad(R_INTREGISTER, R_SUBNONE, {}, 4, none); });
  expect_internal_error(ie_rg_usable_register_twice,
                        [&] { trgobj bad(R_INTREGISTER, R_SUBNONE, {0, 2, 0}, 4, none); });
  expect_internal_error(ie_rg_usable_register_not_physical,
                        [&] { trgobj bad(R_INTREGISTER, R_SUBNONE, {0, 5}, 4, none); });
  const TRegister imaginary = new_register();
  expect_internal_error(ie_rg_claim_imaginary,
                        [&] { allocator->claim_cpu_register(&list, imaginary); });
  expect_internal_error(ie_rg_release_imaginary,
                        [&] { allocator->release_cpu_register(&list, imaginary); });
  expect_internal_error(ie_rg_alias_not_handed_out, [&] { allocator->alias_of(first_virtual + 1); });
  EXPECT_TRUE(list.is_empty());
}

// Claiming a physical register marks it used and notes the claim in the
// list; a set claims its members only.
TEST_F(AllocatorTest, ClaimedPhysicalRegistersAreNotedAndUsed) {
  tcpuregisterset set;
  set.include(0);
  set.include(2);
  allocator->claim_cpu_register_set(&list, set);
  allocator->release_cpu_register(&list, make_register(R_INTREGISTER, R_SUBD, 2));
  EXPECT_TRUE(allocator->registers_used());
  EXPECT_TRUE(allocator->used_in_routine.contains(0));
  EXPECT_TRUE(allocator->used_in_routine.contains(2));
  EXPECT_FALSE(allocator->used_in_routine.contains(3));
  std::vector<std::pair<TRegAllocType, TSuperRegister>> notes;
  for (auto* item = list.first; item != nullptr; item = item->next) {
    auto* note = static_cast<tai_regalloc*>(item);
    notes.emplace_back(note->action, super_register_of(note->register_));
  }
  EXPECT_EQ(notes, (std::vector<std::pair<TRegAllocType, TSuperRegister>>{
                       {ra_alloc, 0}, {ra_alloc, 2}, {ra_dealloc, 2}}));
}

// The allocation note goes before the first use, the release note before
// the last instruction and is tied to it; a register that starts at that
// instruction does not interfere with the one released there.
TEST_F(AllocatorTest, LiveRangesThatTouchDoNotInterfere) {
  const TRegister a = new_register(), b = new_register();
  tai_cpu_abstract* first = emit({a});
  tai_cpu_abstract* handover = emit({a, b});
  tai_cpu_abstract* last = emit({b});
  colour();
  std::vector<std::string> order;
  for (auto* item = list.first; item != nullptr; item = item->next) {
    auto* entry = static_cast<tai*>(item);
    if (entry->kind != ait_regalloc) {
      order.push_back(entry == first ? "first" : entry == handover ? "handover" : "last");
      continue;
    }
    auto* note = static_cast<tai_regalloc*>(entry);
    order.push_back(std::string(note->action == ra_alloc ? "alloc " : "release ") +
                    (super_register_of(note->register_) == super_register_of(a) ? "a" : "b"));
    EXPECT_EQ(note->instruction, note->action == ra_alloc
                                     ? (note->register_ == a ? first : handover)
                                     : (note->register_ == a ? handover : last));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"alloc a", "first", "release a", "alloc b",
                                             "handover", "release b", "last"}));
  EXPECT_FALSE(interfere(a, b));
  EXPECT_TRUE(spilled().empty());
}

// A move between registers that never interfere is coalesced and both ends
// get one colour; a move whose ends interfere is constrained and they get
// different colours.
TEST_F(AllocatorTest, MovesAreCoalescedUnlessTheirEndsInterfere) {
  struct tcase {
    const char* what;
    bool ends_interfere;
  };
  for (const tcase& c : {tcase{"apart", false}, tcase{"overlapping", true}}) {
    SCOPED_TRACE(c.what);
    list.free_all_items();
    allocator = std::make_unique<trgobj>(R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3},
                                         first_virtual, tcpuregisterset{});
    const TRegister source = new_register(), destination = new_register();
    emit({source});
    if (c.ends_interfere) emit({destination});
    emit_move(source, destination);
    if (c.ends_interfere) emit({source});
    emit({destination});
    colour();
    EXPECT_EQ(interfere(source, destination), c.ends_interfere);
    ASSERT_EQ(allocator->move_garbage.count, 1);
    const auto* move = static_cast<const Tmoveins*>(allocator->move_garbage.first);
    EXPECT_EQ(move->sequence_number, 1);
    EXPECT_EQ(move->move_set, c.ends_interfere ? ms_constrained_moves : ms_coalesced_moves);
    EXPECT_EQ(allocator->alias_of(super_register_of(destination)),
              c.ends_interfere ? super_register_of(destination) : super_register_of(source));
    EXPECT_EQ(colour_of(source) == colour_of(destination), !c.ends_interfere);
    EXPECT_TRUE(spilled().empty());
  }
}

// K + 1 registers that all interfere: K of them get the K colours, the one
// chosen for spilling (the longest adjacency list, then the lowest weight)
// stays without colour.
TEST_F(AllocatorTest, OneMoreInterferingRegisterThanColoursIsSpilled) {
  std::vector<TRegister> registers;
  for (int i = 0; i < 4; ++i) registers.push_back(new_register());
  for (TRegister reg : registers) emit({reg});
  emit({registers[0]});  // the first is used more: it is the costliest to spill
  emit({registers[0], registers[1]});
  emit({registers[2], registers[3]});
  colour();
  for (size_t i = 0; i < registers.size(); ++i)
    for (size_t j = i + 1; j < registers.size(); ++j)
      EXPECT_TRUE(interfere(registers[i], registers[j])) << i << " " << j;
  EXPECT_EQ(spilled(), std::vector<TSuperRegister>{super_register_of(registers[1])});
  std::vector<TSuperRegister> colours;
  for (TRegister reg : {registers[0], registers[2], registers[3]})
    colours.push_back(colour_of(reg));
  std::sort(colours.begin(), colours.end());
  EXPECT_EQ(colours, (std::vector<TSuperRegister>{0, 2, 3}));
}

// Colour 1 is the locals' stack pointer: integer registers never get it,
// registers of other types do.
TEST_F(AllocatorTest, IntegerRegistersNeverGetTheLocalsStackPointer) {
  for (TRegisterType type : {R_INTREGISTER, R_FPUREGISTER}) {
    SCOPED_TRACE(type);
    list.free_all_items();
    allocator =
        std::make_unique<trgobj>(type, R_SUBNONE, tcpuregisterarray{1, 2}, 4, tcpuregisterset{});
    const TRegister a = allocator->new_virtual_register(&list, R_SUBNONE);
    emit({a});
    emit({a});
    colour();
    if (type == R_INTREGISTER) {
      EXPECT_EQ(colour_of(a), 2);
    } else {
      EXPECT_EQ(colour_of(a), 1);
    }
  }
}

// A register that interferes with every usable physical register counts
// them as real interferences (the allocation spills it before colouring).
TEST_F(AllocatorTest, InterferencesWithUsablePhysicalRegistersAreCounted) {
  const TRegister a = new_register();
  emit({a});
  for (TSuperRegister physical : {0, 1, 2, 3})
    allocator->claim_cpu_register(&list, make_register(R_INTREGISTER, R_SUBD, physical));
  emit({make_register(R_INTREGISTER, R_SUBD, 0)});
  emit({a});
  colour();
  EXPECT_EQ(allocator->register_info[super_register_of(a)].real_interferences, 3);
}

// Backwards recording: the first use seen starts the range and, while the
// range is open, later uses extend its end; reinit starts afresh.
TEST_F(AllocatorTest, BackwardsRecordingKeepsTheFirstUseSeen) {
  const TRegister a = new_register();
  allocator->set_live_range_direction(rad_backwards);
  tai_cpu_abstract* first = emit({a});
  tai_cpu_abstract* second = emit({a});
  EXPECT_EQ(allocator->live_start(super_register_of(a)), first);
  EXPECT_EQ(allocator->live_end(super_register_of(a)), second);
  allocator->set_live_range_direction(rad_backwards);  // closes the open end
  emit({a});
  EXPECT_EQ(allocator->live_start(super_register_of(a)), first);
  EXPECT_EQ(allocator->live_end(super_register_of(a)), second);
  allocator->set_live_range_direction(rad_backwards_reinit);
  tai_cpu_abstract* fresh = emit({a});
  EXPECT_EQ(allocator->live_start(super_register_of(a)), fresh);
  EXPECT_EQ(allocator->live_end(super_register_of(a)), second);
  allocator->set_live_range_direction(rad_forward);
  tai_cpu_abstract* forward = emit({a});
  EXPECT_EQ(allocator->live_end(super_register_of(a)), forward);
  EXPECT_EQ(allocator->register_info[super_register_of(a)].weight, 500);
}

// A routine without imaginary registers: no notes, nothing to spill, and
// the list is left as it was.
TEST_F(AllocatorTest, AllocationWithoutImaginaryRegistersLeavesTheList) {
  allocator->claim_cpu_register(&list, make_register(R_INTREGISTER, R_SUBD, 2));
  emit({make_register(R_INTREGISTER, R_SUBD, 2)});
  allocator->allocate_registers(&list, static_cast<tai*>(list.first));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(allocator->spilled_nodes.count, 0);
}

// Register number 65533 is never handed out: asking for it ends the
// compilation with the fatal message.
TEST_F(AllocatorTest, RegisterNumber65533IsFatal) {
  setup_messages();
  tmessagerecorder recorder;
  uint32_t last = 0;
  bool aborted = false;
  try {
    for (;;) last = super_register_of(new_register());
  } catch (const ECompilerAbort&) {
    aborted = true;
  }
  EXPECT_TRUE(aborted);
  EXPECT_EQ(last, 65532u);
  ASSERT_EQ(recorder.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text, "Procedure too complex, it requires too many registers");
  EXPECT_NE(recorder.messages[0].level & vl_fatal, 0);
  EXPECT_EQ(allocator->info_capacity, 65534);
}

// The final translation: every register of the allocator's type in the
// instructions (operands, and the base and index of references) becomes
// its colour, other types stay; allocation markers take the colour and note
// it as used, sync and usage notes go; a variable-location item goes too,
// leaving a "Var" comment when assembler source is asked for.
TEST_F(AllocatorTest, TranslationTurnsRegistersIntoTheirColours) {
  for (const bool with_source : {false, true}) {
    SCOPED_TRACE(with_source);
    tsavedglobal<tsettings> saved_settings{active_settings};
    if (with_source)
      active_settings.global_switch_set.include(cs_asm_source);
    else
      active_settings.global_switch_set.exclude(cs_asm_source);
    list.free_all_items();
    allocator = std::make_unique<trgobj>(R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3},
                                         first_virtual, tcpuregisterset{});
    const TRegister a = new_register(), b = new_register();
    const TRegister other_type = make_register(R_FPUREGISTER, R_SUBFD, 9);
    tai_cpu_abstract* first = emit({a});
    first->set_register_operand(1, other_type);
    first->operand_count = 2;
    auto* by_reference = new ttestinstruction(ctor_cpu_create{}, some_opcode);
    treference reference;
    clear_reference(reference, 4, tvolatilityset{});
    reference.base_register = a;
    reference.index_register = b;
    by_reference->set_reference_operand(0, reference);
    by_reference->operand_count = 1;
    list.append_item(by_reference);
    allocator->add_register_use(by_reference, a, 100);
    allocator->add_register_use(by_reference, b, 100);
    tai_cpu_abstract* last = emit({b});
    // b is copied into c and never used together with it: both get one
    // colour, and the move onto itself goes.
    const TRegister c = new_register();
    emit_move(b, c);
    emit({c});
    list.append_item(tai_regalloc::create_sync_note(a));
    list.append_item(tai_regalloc::create_usage_mark(b));
    tlocalvarsym variable(ctor_sym_create{}, "v", vs_value, nullptr, tvaroptions{});
    list.append_item(new tai_varloc(&variable, b));

    allocator->allocate_registers(&list, static_cast<tai*>(list.first));
    const TSuperRegister colour_a = colour_of(a), colour_b = colour_of(b);
    EXPECT_LT(colour_a, first_virtual);
    EXPECT_LT(colour_b, first_virtual);
    EXPECT_EQ(first->operands[0]->op_reg, make_register(R_INTREGISTER, R_SUBD, colour_a));
    EXPECT_EQ(first->operands[1]->op_reg, other_type);
    EXPECT_EQ(by_reference->operands[0]->op_ref->base_register,
              make_register(R_INTREGISTER, R_SUBD, colour_a));
    EXPECT_EQ(by_reference->operands[0]->op_ref->index_register,
              make_register(R_INTREGISTER, R_SUBD, colour_b));
    EXPECT_EQ(last->operands[0]->op_reg, make_register(R_INTREGISTER, R_SUBD, colour_b));
    EXPECT_EQ(colour_of(c), colour_b);
    std::vector<std::string> comments;
    int32_t instructions = 0;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      auto* entry = static_cast<tai*>(item);
      if (entry->kind == ait_instruction) ++instructions;
      EXPECT_NE(entry->kind, ait_varloc);
      if (entry->kind == ait_comment) comments.push_back(static_cast<tai_comment*>(entry)->text);
      if (entry->kind != ait_regalloc) continue;
      auto* note = static_cast<tai_regalloc*>(entry);
      EXPECT_TRUE(note->action == ra_alloc || note->action == ra_dealloc);
      EXPECT_LT(super_register_of(note->register_), first_virtual);
      EXPECT_TRUE(allocator->used_in_routine.contains(
          static_cast<uint8_t>(super_register_of(note->register_))));
    }
    EXPECT_EQ(instructions, 4);  // first, by_reference, last and the use of c
    if (with_source) {
      ASSERT_EQ(comments.size(), 1u);
      EXPECT_EQ(comments[0].rfind("Var v located in register ", 0), 0u) << comments[0];
    } else {
      EXPECT_TRUE(comments.empty());
    }
  }
}

}  // namespace
