// The register allocator: live ranges and their notes, the interference
// graph, coalescing, colouring, the choice of the register to spill, the
// spill code and the final translation.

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
#include "codegen/tgobj.h"
#include "recording_target.h"
#include "symbols/symvar.h"
#include "wasm/aasmcpu.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);
constexpr TSuperRegister first_virtual = 4;

constexpr TAsmOp spill_load_opcode = static_cast<TAsmOp>(8);
constexpr TAsmOp spill_store_opcode = static_cast<TAsmOp>(9);

// An instruction that is a move onto itself when its two operands name the
// same register; it reports the access of each operand as it is told.
class ttestinstruction : public tai_cpu_abstract {
public:
  using tai_cpu_abstract::tai_cpu_abstract;
  bool is_move_within_register_type(TRegisterType) override {
    return operand_count == 2 && operands[0]->op_kind == top_reg &&
           operands[1]->op_kind == top_reg && operands[0]->op_reg == operands[1]->op_reg;
  }
  topertype operand_access(int32_t index) override { return access[index]; }
  std::array<topertype, 2> access{operand_read, operand_read};
};

// An allocator whose target loads a spilled register with a
// spill_load_opcode instruction (register, location) and stores it with a
// spill_store_opcode one; each reports its use of the spill-code register.
class tspillingallocator : public trgobj {
public:
  using trgobj::trgobj;
  void emit_spill_load(TAsmList* list, tai* position, const treference& location,
                       TRegister spill_register, TRegister) override {
    list->insert_item_after(made(spill_load_opcode, location, spill_register, operand_write),
                            position);
  }
  void emit_spill_store(TAsmList* list, tai* position, const treference& location,
                        TRegister spill_register, TRegister) override {
    list->insert_item_after(made(spill_store_opcode, location, spill_register, operand_read),
                            position);
  }

private:
  ttestinstruction* made(TAsmOp op, const treference& location, TRegister reg,
                         topertype access) {
    auto* instruction = new ttestinstruction(ctor_cpu_create{}, op);
    instruction->set_register_operand(0, reg);
    instruction->set_reference_operand(1, location);
    instruction->operand_count = 2;
    instruction->access = {access, operand_read};
    add_register_use(instruction, reg, 1);
    return instruction;
  }
};

// A routine's code list and one integer allocator whose colours are the
// physical registers 0, 2 and 3 (K = 3); instructions report their
// register uses directly to it.
class AllocatorTest : public ::testing::Test {
protected:
  AllocatorTest() : saved_hook(register_use_hook, {}) {
    current_procinfo = &routine;
    current_temp_generator = &temps;
    active_settings.align_info.local_align_min = 0;
    active_settings.align_info.local_align_max = 16;
  }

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
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temp_generator{current_temp_generator};
  tsavedglobal<tsettings> saved_settings{active_settings};
  trecordingprocinfo routine;
  ttgobj temps;
  TAsmList list;
  std::unique_ptr<trgobj> allocator = std::make_unique<tspillingallocator>(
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

// The spill code ------------------------------------------------------------

// The list as one line per item: instructions by opcode and registers
// ("use 5", "load 7", "store 7"), register notes ("alloc 7", "release 7"),
// temp notes, comments and position markers.
std::vector<std::string> rendered(const TAsmList& list) {
  std::vector<std::string> lines;
  for (auto* item = list.first; item != nullptr; item = item->next) {
    auto* entry = static_cast<tai*>(item);
    switch (entry->kind) {
      case ait_instruction: {
        auto* instruction = static_cast<tai_cpu_abstract*>(entry);
        std::string line = instruction->opcode == spill_load_opcode    ? "load"
                           : instruction->opcode == spill_store_opcode ? "store"
                                                                       : "use";
        for (int32_t i = 0; i < instruction->operand_count; ++i)
          if (instruction->operands[i]->op_kind == top_reg)
            line += " " + std::to_string(super_register_of(instruction->operands[i]->op_reg));
        lines.push_back(line);
        break;
      }
      case ait_regalloc: {
        auto* note = static_cast<tai_regalloc*>(entry);
        lines.push_back(std::string(note->action == ra_alloc ? "alloc " : "release ") +
                        std::to_string(super_register_of(note->register_)));
        break;
      }
      case ait_tempalloc:
        lines.push_back(static_cast<tai_tempalloc*>(entry)->is_allocation ? "temp" : "temp free");
        break;
      case ait_comment:
        lines.push_back(static_cast<tai_comment*>(entry)->text);
        break;
      case ait_marker:
        lines.push_back("marker");
        break;
      default:
        lines.push_back("other");
        break;
    }
  }
  return lines;
}

class SpillTest : public AllocatorTest {
protected:
  // An instruction using `reg` with that access.
  ttestinstruction* emit_access(TRegister reg, topertype access) {
    auto* instruction = static_cast<ttestinstruction*>(emit({reg}));
    instruction->access[0] = access;
    return instruction;
  }
  // The notes and the graph, then the spill code for `spilled`.
  bool spill(std::initializer_list<TRegister> spilled) {
    allocator->insert_live_range_markers(&list);
    allocator->interference_bitmap = std::make_unique<Tinterferencebitmap>();
    allocator->build_interference_graph(&list, static_cast<tai*>(list.first));
    for (TRegister reg : spilled) allocator->spilled_nodes.append(super_register_of(reg));
    return allocator->insert_spill_code(&list, static_cast<tai*>(list.first));
  }
  void start() {
    list.append_item(new tai_comment("entry"));
    emit({});  // no register: the loads stop here
  }
};

// An instruction that reads, writes or does both to a spilled register gets
// one spill-code register: a load before it when it reads, a store after it
// when it writes, its operand renamed; the spilled register's own notes go,
// and the spill-code register's notes bracket its short range.  An
// instruction at the end of the list gets a position marker after its
// store.
TEST_F(SpillTest, AnInstructionUsingASpilledRegisterLoadsAndStoresIt) {
  struct tcase {
    topertype access;
    std::vector<std::string> expected;
  };
  const std::vector<tcase> cases = {
      {operand_readwrite,
       {"entry", "temp", "use", "alloc 5", "load 5", "use 5", "release 5", "store 5", "marker",
        "temp free"}},
      {operand_write,
       {"entry", "temp", "use", "alloc 5", "use 5", "release 5", "store 5", "marker", "temp free"}},
      {operand_read,
       {"entry", "temp", "use", "alloc 5", "load 5", "release 5", "use 5", "marker", "temp free"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.access);
    list.free_all_items();
    allocator = std::make_unique<tspillingallocator>(
        R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3}, first_virtual, tcpuregisterset{});
    temps.reset_temps();
    start();
    const TRegister a = new_register();
    ttestinstruction* instruction = emit_access(a, c.access);
    EXPECT_TRUE(spill({a}));
    EXPECT_EQ(rendered(list), c.expected);
    const TRegister renamed = instruction->operands[0]->op_reg;
    EXPECT_EQ(renamed, make_register(R_INTREGISTER, R_SUBD, first_virtual + 1));
    const Treginfo& helper = allocator->register_info[super_register_of(renamed)];
    EXPECT_TRUE(helper.flags.contains(ri_spill_helper));
    EXPECT_GT(helper.weight, allocator->register_info[super_register_of(a)].weight);
    // Load and store address the spill temp, given back at the end.
    const tspillinfo& info = allocator->spill_info[super_register_of(a)];
    EXPECT_TRUE(info.spilled);
    for (auto* item = list.first; item != nullptr; item = item->next) {
      auto* entry = dynamic_cast<tai_cpu_abstract*>(item);
      if (entry == nullptr || entry->opcode == some_opcode) continue;
      EXPECT_EQ(entry->operands[1]->op_ref->temp_position.position,
                info.location.temp_position.position);
    }
  }
}

// An instruction that uses no spilled register is left alone; a move of a
// spilled register onto itself too (translation removes it).
TEST_F(SpillTest, InstructionsWithoutSpilledUsesAndSelfMovesStay) {
  start();
  const TRegister a = new_register(), b = new_register();
  emit_access(b, operand_write);
  emit({a, a});
  emit_access(b, operand_read);
  EXPECT_FALSE(spill({a}));
  EXPECT_EQ(rendered(list), (std::vector<std::string>{"entry", "temp", "use", "alloc 5", "use 5",
                                                      "use 4 4", "release 5", "use 5",
                                                      "temp free"}));
}

// A register that lives in memory from the start keeps that location as
// its spill slot; the instruction that loaded it from there goes.
TEST_F(SpillTest, AnInitialLocationIsTheSpillSlotAndItsLoadGoes) {
  start();
  const TRegister a = new_register();
  tai_cpu_abstract* loading = emit_access(a, operand_write);
  emit_access(a, operand_read);
  treference incoming;
  clear_reference_to_base(incoming, routine.frame_pointer, 40, treftemppos{no_temp_position}, 4,
                          tvolatilityset{});
  allocator->set_initial_spill_location(super_register_of(a), incoming);
  const int32_t weight = allocator->register_info[super_register_of(a)].weight;
  ASSERT_NE(loading, nullptr);
  EXPECT_TRUE(spill({a}));
  EXPECT_EQ(rendered(list), (std::vector<std::string>{"entry", "use", "alloc 5", "load 5",
                                                      "release 5", "use 5", "marker"}));
  EXPECT_EQ(allocator->register_info[super_register_of(a)].weight, weight - 100);
  auto* load = static_cast<tai_cpu_abstract*>(list.first->next->next->next);
  EXPECT_EQ(load->operands[1]->op_ref->displacement, 40);
  EXPECT_EQ(allocator->spill_info[super_register_of(a)].location.displacement, 40);
}

// With -O3 a register moved to or from one spilled before it, that does not
// interfere with it, shares its location; without, each gets a temp.
TEST_F(SpillTest, MovePartnersShareALocationAtLevel3) {
  for (const bool level3 : {false, true}) {
    SCOPED_TRACE(level3);
    if (level3)
      active_settings.optimizer_switch_set.include(cs_opt_level3);
    else
      active_settings.optimizer_switch_set.exclude(cs_opt_level3);
    list.free_all_items();
    allocator = std::make_unique<tspillingallocator>(
        R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3}, first_virtual, tcpuregisterset{});
    temps.reset_temps();
    start();
    const TRegister a = new_register(), b = new_register();
    emit_access(a, operand_write);
    static_cast<ttestinstruction*>(emit_move(a, b))->access = {operand_read, operand_write};
    emit_access(b, operand_read);
    EXPECT_TRUE(spill({a, b}));
    const treference& at_a = allocator->spill_info[super_register_of(a)].location;
    const treference& at_b = allocator->spill_info[super_register_of(b)].location;
    EXPECT_EQ(at_a.temp_position.position == at_b.temp_position.position, level3);
    const auto lines = rendered(list);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "temp"), level3 ? 1 : 2);
  }
}

// The whole allocation with one register more than colours: the spilled
// one's uses go through spill-code registers, and afterwards every operand
// names a physical register.
TEST_F(SpillTest, AllocationSpillsUntilEveryRegisterHasAColour) {
  start();
  std::vector<TRegister> registers;
  for (int i = 0; i < 4; ++i) registers.push_back(new_register());
  for (TRegister reg : registers) emit_access(reg, operand_write);
  emit({registers[0]});
  emit({registers[0], registers[1]});
  emit({registers[2], registers[3]});
  allocator->allocate_registers(&list, static_cast<tai*>(list.first));
  int32_t loads = 0, stores = 0;
  for (auto* item = list.first; item != nullptr; item = item->next) {
    auto* entry = dynamic_cast<tai_cpu_abstract*>(item);
    if (entry == nullptr) continue;
    loads += entry->opcode == spill_load_opcode;
    stores += entry->opcode == spill_store_opcode;
    for (int32_t i = 0; i < entry->operand_count; ++i) {
      if (entry->operands[i]->op_kind == top_reg) {
        EXPECT_LT(super_register_of(entry->operands[i]->op_reg), first_virtual);
      }
    }
  }
  EXPECT_GE(loads, 1);
  EXPECT_GE(stores, 1);
  EXPECT_TRUE(allocator->spill_info.empty());
}

// With assembler source, a variable-location item of a spilled register
// leaves "stack [base+displacement]", of a register "register name"; a pair
// puts the high register's text with its prefix before the low one's.
TEST_F(SpillTest, VariableLocationCommentsNameTheStackSlotOrTheRegister) {
  active_settings.global_switch_set.include(cs_asm_source);
  start();
  const TRegister a = new_register(), b = new_register();
  emit_access(a, operand_write);
  emit_access(b, operand_write);
  emit({a, b});
  tlocalvarsym one(ctor_sym_create{}, "One", vs_value, nullptr, tvaroptions{});
  tlocalvarsym both(ctor_sym_create{}, "Both", vs_value, nullptr, tvaroptions{});
  list.append_item(new tai_varloc(&one, a));
  list.append_item(new tai_varloc(&one, b));
  list.append_item(tai_varloc::create_pair(&both, a, b));
  spill({a});
  const treference location = allocator->spill_info[super_register_of(a)].location;
  allocator->register_info[super_register_of(b)].colour = 2;
  allocator->translate_registers(&list);
  const std::string stack = "[" + wasm_register_name(routine.frame_pointer) + "+" +
                            std::to_string(location.displacement) + "]";
  const std::string reg2 = wasm_register_name(make_register(R_INTREGISTER, R_SUBD, 2));
  std::vector<std::string> comments;
  for (const std::string& line : rendered(list))
    if (line.rfind("Var ", 0) == 0) comments.push_back(line);
  EXPECT_EQ(comments, (std::vector<std::string>{"Var One located in stack " + stack,
                                                "Var One located in register " + reg2,
                                                "Var Both located in register " + reg2 + ":" +
                                                    stack}));
}

TEST_F(SpillTest, SpillAndTranslationErrors) {
  const TRegister a = new_register();
  treference somewhere;
  clear_reference(somewhere, 4, tvolatilityset{});
  expect_internal_error(ie_rg_initial_spill_location,
                        [&] { allocator->set_initial_spill_location(2, somewhere); });
  expect_internal_error(ie_rg_initial_spill_location, [&] {
    allocator->set_initial_spill_location(super_register_of(a) + 1, somewhere);
  });
  TRegister other = make_register(R_FPUREGISTER, R_SUBNONE, 4);
  expect_internal_error(ie_rg_translate_other_type, [&] { allocator->translate_register(other); });
  // This target never spills: its load is an internal error.
  list.free_all_items();
  allocator = std::make_unique<trgobj>(R_INTREGISTER, R_SUBD, tcpuregisterarray{0, 2, 3},
                                       first_virtual, tcpuregisterset{});
  start();
  const TRegister b = new_register();
  emit_access(b, operand_read);
  expect_internal_error(ie_wasm_spill_load, [&] { spill({b}); });
}


}  // namespace
