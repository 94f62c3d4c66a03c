// The assembler-level optimizer on small lists: dead labels and needless
// alignments go, live ones stay, inline-assembler blocks are left alone,
// and each block gets its label table.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "optimize/aopt.h"
#include "tests/support/saved_global.h"

namespace {

// The tests but the last append items to the fixture's list, call run_peephole_optimizer on it,
// and compare what is left as a string of kind letters. The last test drives TAsmOptimizer
// directly and inspects the label range and table that prepare_block fills in. The fixture points
// the global assembler data at its own instance and turns the peephole switch on, so both hold
// before a test body builds its first item.
constexpr TAsmOp some_opcode = static_cast<TAsmOp>(7);

class AsmOptimizerTest : public ::testing::Test {
protected:
  AsmOptimizerTest()
      : saved_data(current_asm_data), saved_settings(active_settings) {
    // The former values are already held by saved_data and saved_settings, which the initializer
    // list fills before this body overwrites the globals.
    current_asm_data = data.get();
    active_settings.optimizer_switch_set = {cs_opt_level1, cs_opt_peephole};
  }

  tai* instruction() { return instruction_item_class->create(ctor_cpu_create{}, some_opcode); }
  // The reference added here is the sole difference between a live label and a dead one in these
  // tests.
  TAsmLabel* jump_label(bool referenced) {
    TAsmLabel* label = nullptr;
    data->new_jump_label(label);
    if (referenced) label->add_reference();
    return label;
  }
  static tai* align(int32_t boundary) {
    return alignment_item_class->create(ctor_align_create{}, boundary);
  }
  // Unlike align, this passes an explicit 0 after the boundary, which changes whether alignments
  // of different size merge.
  static tai* align_unlimited(int32_t boundary) {
    return alignment_item_class->create(ctor_align_create_limited{}, boundary, 0);
  }
  tai* add(tai* item) {
    list.append_item(item);
    return item;
  }
  // The kinds of the list's items, one letter each: I instruction, L label,
  // A alignment, M marker.
  std::string shape() const {
    std::string text;
    for (TLinkedListItem* p = list.first; p != nullptr; p = p->next) {
      switch (static_cast<tai*>(p)->kind) {
        case ait_instruction: text += 'I'; break;
        case ait_label: text += 'L'; break;
        case ait_align: text += 'A'; break;
        case ait_marker: text += 'M'; break;
        // An unforeseen kind still leaves a mark, so the comparison fails instead of overlooking
        // the item.
        default: text += '?'; break;
      }
    }
    return text;
  }

  // Members are destroyed in reverse order: the list first, then the two saved globals, and this
  // data last, so it outlives them all.
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  tsavedglobal<TAsmData*> saved_data;
  tsavedglobal<tsettings> saved_settings;
  TAsmList list;
};

TEST_F(AsmOptimizerTest, StripsDeadLabelsAndNeedlessAlignments) {
  struct tcase {
    const char* name;
    // Built as: instruction, the items, instruction.
    std::vector<char> items;  // d dead label, r referenced label, 4/6 alignments (16: 6)
    std::string expected;
  };
  const std::vector<tcase> cases = {
      {"dead label between instructions", {'d'}, "II"},
      {"referenced label", {'r'}, "ILI"},
      {"alignment before an instruction", {'6'}, "II"},
      {"alignment before a referenced label", {'6', 'r'}, "IALI"},
      {"alignment and dead label", {'6', 'd'}, "II"},
      {"two 16-byte alignments merge", {'6', '6', 'r'}, "IALI"},
      {"4 and 16 bytes stay apart", {'4', '6', 'r'}, "IAALI"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object, so the items of the previous case have to go first.
    list.free_all_items();
    // The leading instruction matters: a dead label that comes first in its block is kept.
    add(instruction());
    for (char item : c.items) {
      if (item == 'd') add(new tai_label(jump_label(false)));
      else if (item == 'r') add(new tai_label(jump_label(true)));
      else add(align(item == '4' ? 4 : 16));
    }
    add(instruction());
    run_peephole_optimizer(&list);
    EXPECT_EQ(shape(), c.expected);
  }
}

// Boundaries 4 and 16 stay apart in the table above when built by align; built with the explicit 0
// they become one alignment of 16.
TEST_F(AsmOptimizerTest, MergedAlignmentTakesTheLargerValues) {
  add(instruction());
  auto* first = static_cast<tai_align_abstract*>(add(align_unlimited(4)));
  auto* second = static_cast<tai_align_abstract*>(add(align_unlimited(16)));
  second->use_fill_byte = true;
  second->fill_byte = 0x90;
  add(new tai_label(jump_label(true)));
  add(instruction());
  run_peephole_optimizer(&list);
  ASSERT_EQ(shape(), "IALI");
  // Reading through first after the run relies on the merge keeping the earlier item and copying
  // the later one's values into it.
  EXPECT_EQ(first->alignment, 16);
  EXPECT_TRUE(first->use_fill_byte);
  EXPECT_EQ(first->fill_byte, 0x90);
}

TEST_F(AsmOptimizerTest, DeadLabelFirstInBlockStays) {
  add(new tai_label(jump_label(false)));
  add(instruction());
  run_peephole_optimizer(&list);
  EXPECT_EQ(shape(), "LI");
}

TEST_F(AsmOptimizerTest, GlobalLabelStays) {
  add(instruction());
  TAsmLabel* label = jump_label(false);
  // The label has no reference, so its global binding alone keeps it.
  label->bind = AB_GLOBAL;
  add(new tai_label(label));
  add(instruction());
  run_peephole_optimizer(&list);
  EXPECT_EQ(shape(), "ILI");
}

TEST_F(AsmOptimizerTest, WithoutPeepholeLabelsStay) {
  // This drops the peephole switch set by the constructor, and the expected shape is the input
  // unchanged.
  active_settings.optimizer_switch_set = {cs_opt_level1};
  add(instruction());
  add(new tai_label(jump_label(false)));
  add(align(16));
  add(instruction());
  run_peephole_optimizer(&list);
  EXPECT_EQ(shape(), "ILAI");
}

TEST_F(AsmOptimizerTest, AssemblerBlockIsLeftAlone) {
  add(instruction());
  add(new tai_label(jump_label(false)));
  add(instruction());
  add(new tai_marker(mark_AsmBlockStart));
  add(instruction());
  add(new tai_label(jump_label(false)));
  add(instruction());
  add(new tai_marker(mark_AsmBlockEnd));
  add(instruction());
  add(new tai_label(jump_label(false)));
  add(instruction());
  run_peephole_optimizer(&list);
  // The input is ILIMILIMILI. The labels before and after the markers go and the one between them
  // stays, so optimizing resumes once the block ends.
  EXPECT_EQ(shape(), "IIMILIMII");
}

TEST_F(AsmOptimizerTest, LabelTableOfABlock) {
  TAsmLabel* low = jump_label(true);
  TAsmLabel* unused = jump_label(false);
  TAsmLabel* high = jump_label(true);
  add(instruction());
  tai* placed_low = add(new tai_label(low));
  add(instruction());
  add(new tai_label(unused));
  tai* placed_high = add(new tai_label(high));
  add(instruction());
  TAsmOptimizer optimizer(ctor_asmoptimizer_create{}, &list);
  // prepare_block works from block_start, so it is set first.
  optimizer.block_start = static_cast<tai*>(list.first);
  optimizer.prepare_block();
  EXPECT_EQ(optimizer.block_end, nullptr);
  EXPECT_EQ(optimizer.own_labels.lowest_label, low->label_number);
  EXPECT_EQ(optimizer.own_labels.highest_label, high->label_number);
  // The count covers the whole number range, unreferenced labels included: with low 5 and high 7
  // it would be 3.
  ASSERT_EQ(optimizer.own_labels.label_count, high->label_number - low->label_number + 1);
  EXPECT_EQ(optimizer.own_labels.label_table.front().placing_item, placed_low);
  EXPECT_EQ(optimizer.own_labels.label_table.back().placing_item, placed_high);

  TAsmList empty;
  empty.append_item(instruction());
  TAsmOptimizer without_labels(ctor_asmoptimizer_create{}, &empty);
  without_labels.block_start = static_cast<tai*>(empty.first);
  without_labels.prepare_block();
  // A block without labels gives a count of zero and an empty table, so front and back must not be
  // called on it.
  EXPECT_EQ(without_labels.own_labels.label_count, 0);
  EXPECT_TRUE(without_labels.own_labels.label_table.empty());
}

}  // namespace
