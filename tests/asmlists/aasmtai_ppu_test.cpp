// Assembler items in unit files: the bytes of their records, what a loaded
// item holds, and the records that cannot be written or loaded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "parser/psystem.h"
#include "symbols/symppu.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "wasm/cpubase.h"

namespace {

using tbytes = std::vector<uint8_t>;

// Parentheses pick the constructor that makes count copies of zero; braces would pick the
// initializer-list one.
tbytes zeros(size_t count) { return tbytes(count, 0); }

// Copies the value in the host's byte order, which matches the expected records on a little-endian
// machine: 7 becomes 07 and seven zero bytes, -2 becomes FE and seven FF bytes.
tbytes int64_bytes(int64_t value) {
  tbytes bytes(8);
  std::memcpy(bytes.data(), &value, 8);
  return bytes;
}

// Takes the left side by value, so a chain such as marker + zeros + value + end grows its own copy
// and leaves named operands like `end` unchanged.
tbytes operator+(tbytes a, const tbytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives each test its own folder with one unit file, which the helpers write and then reopen by
// name. A test can therefore write through stored_bytes or write_bytes and afterwards call
// load_list on the same file. `data` is declared before the saved globals, so it is built first
// and destroyed after them.
class AsmItemUnitFileTest : public ::testing::Test {
protected:
  AsmItemUnitFileTest() : saved_data(current_asm_data), saved_position(current_source_position) {
    current_asm_data = data.get();
    // The byte tests expect zeros in an instruction's position fields, so every test starts from a
    // cleared source position.
    current_source_position = tfileposinfo{};
    fill_asm_item_class_table();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
    // string and is copied to `folder` only on success.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zek-aasmppu-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
    name = folder + "/items.zaz";
  }
  ~AsmItemUnitFileTest() override {
    // The error_code overload reports a failed removal through its argument, so a file system
    // error does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Writes one entry through `write`.
  void write_entry(const std::function<void(Tcompilerppufile&)>& write) {
    // ASSERT_TRUE returns from the enclosing function on failure, which needs a void return type.
    // The helpers below that return a value use EXPECT instead.
    Tcompilerppufile file(name);
    ASSERT_TRUE(file.create_for_writing());
    write(file);
    // The entry gets number 1, and both readers check for that number with next_entry before they
    // read any data.
    file.finish_entry(1);
    file.finish_and_close();
  }

  // The bytes of an entry holding exactly these bytes.
  void write_bytes(const tbytes& bytes) {
    // Bypasses the item writer, so a test can store records that no item would produce.
    write_entry([&](Tcompilerppufile& file) {
      file.write_data(bytes.data(), static_cast<int32_t>(bytes.size()));
    });
  }

  // The records of the items (each written as one record), then the end
  // record.
  tbytes stored_bytes(const std::vector<TLinkedListItem*>& items) {
    // The null item at the end writes the end record, so the result contains that record even for
    // an empty list of items.
    write_entry([&](Tcompilerppufile& file) {
      for (TLinkedListItem* item : items) write_item_to_unit_file(file, item);
      write_item_to_unit_file(file, nullptr);
    });
    Tcompilerppufile file(name);
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), 1);
    // Nothing of the entry has been read yet, so the bytes left are its whole length.
    tbytes bytes(static_cast<size_t>(file.entry_bytes_left()));
    file.read_data(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  // Loads the entry's records into a list until the end record.
  std::unique_ptr<TAsmList> load_list() {
    // The loop ends at the null that the end record yields. An internal error or abort raised by a
    // record passes through to the caller, and the unique_ptr then frees the partly filled list.
    auto list = std::make_unique<TAsmList>();
    Tcompilerppufile file(name);
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), 1);
    while (TLinkedListItem* item = load_item_from_unit_file(file)) {
      list->append_item(item);
      // Appending and counting are separate steps here; the round trip test checks the resulting
      // section_count.
      count_section_item(*list, item);
    }
    EXPECT_FALSE(file.error);
    return list;
  }

  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, "PROG")};
  tsavedglobal<TAsmData*> saved_data;
  tsavedglobal<tfileposinfo> saved_position;
  std::string folder;
  std::string name;
};

// The records of the edge items, byte for byte.
TEST_F(AsmItemUnitFileTest, RecordsHoldTheirFieldsInOrder) {
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  std::unique_ptr<tai> constant(tai_const::create_int32(7));
  std::unique_ptr<tai> placed(new tai_label(label));
  std::unique_ptr<tai> single(tai_realconst::create_single(1.5f));
  std::unique_ptr<tai_cpu_abstract> instruction(
      instruction_item_class->create(ctor_cpu_create{}, a_i32_const));
  instruction->set_const_operand(0, -2);
  // Four different bytes make the stored order visible: the mask appears in the record as 4, 3, 2,
  // 1, low byte first.
  instruction->operands[0]->type_mask = 0x01020304;
  instruction->operand_count = 1;
  // 254 opens each record and the next byte gives its kind; kind 0 ends the list.
  const tbytes end = {254, 0};

  EXPECT_EQ(stored_bytes({}), end);
  // The 32-bit constant is widened: after kind 11 and constant kind 2 come eight zero bytes, then
  // 7 as a full eight-byte value.
  EXPECT_EQ(stored_bytes({constant.get()}),
            (tbytes{254, 11, 2} + zeros(8) + int64_bytes(7) + end));
  // The record of a label item has only zeros after its kind, so it does not identify the label.
  // The round trip test accordingly finds a null label after loading.
  EXPECT_EQ(stored_bytes({placed.get()}), (tbytes{254, 10} + zeros(5) + end));
  // A single is stored as a double. 1.5 is 1.1 in binary with exponent 0, so the biased exponent
  // is 3FF and the top fraction bit is set, giving 3FF8 followed by zeros.
  EXPECT_EQ(stored_bytes({single.get()}),
            (tbytes{254, 12, 0} + int64_bytes(0x3FF8000000000000) + end));
  // Position (a flag byte and one byte each for file, line and column),
  // condition, count, the
  // operand (kind, type mask, value), the 16-bit opcode and the spare flag.
  const uint16_t opcode = a_i32_const;
  EXPECT_EQ(stored_bytes({instruction.get()}),
            (tbytes{254, 5, 0, 0, 0, 0, 0, 1, 3, 4, 3, 2, 1} + int64_bytes(-2) +
             tbytes{static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8), 0} + end));
}

// What each loadable item holds after a round trip, and the fields the
// record leaves out loaded cleared.
TEST_F(AsmItemUnitFileTest, LoadedItemsHoldWhatWasStored) {
  TAsmLabel* label = nullptr;
  data->new_jump_label(label);
  // The order of the appends fixes the indexes checked below. begin_section adds two items, a
  // section and an alignment, and the thirteen items after it bring the total to 15.
  TAsmList list;
  begin_section(list, sec_data, "mydata", 8);
  list.append_item(tai_const::create_symbol_address_plus(label, 4));
  list.append_item(tai_realconst::create_single(1.5f));
  list.append_item(tai_realconst::create_comp(-9));
  list.append_item(new tai_label(label));
  list.append_item(new tai_comment("a comment"));
  // The explicit length 4 keeps the zero byte and the c after it; without it the string would stop
  // at "ab".
  list.append_item(tai_string::create_from_text(std::string("ab\0c", 4)));
  list.append_item(new tai_directive(asd_extern, "name"));
  list.append_item(new tai_symbolpair(spk_set_global, "alias", "target"));
  list.append_item(new tai_marker(mark_AsmBlockEnd));
  list.append_item(tai_tempalloc::create_release_note(-16, 8));
  list.append_item(tai_regalloc::create_usage_mark(make_register(R_INTREGISTER, R_SUBD, 9)));
  list.append_item(tai_seh_directive::create_with_register_offset(
      ash_savereg, make_register(R_INTREGISTER, R_SUBD, 3), 40));
  auto* instruction = static_cast<tai_cpu_abstract*>(
      instruction_item_class->create(ctor_cpu_create{}, a_i32_load));
  treference reference;
  reference.displacement = -12;
  reference.scale = 4;
  reference.addressing = addr_full;
  // Set to a nonzero value on purpose: the record leaves it out, so the loaded reference must show
  // 0.
  reference.align_bytes = 4;
  reference.base_register = make_register(R_INTREGISTER, R_SUBD, 2);
  instruction->set_reference_operand(0, reference);
  instruction->set_register_operand(1, make_register(R_INTREGISTER, R_SUBD, 1));
  instruction->operand_count = 2;
  instruction->spare_flag = 1;
  list.append_item(instruction);
  write_entry([&](Tcompilerppufile& file) {
    // Walks the links without removing anything, because the original section is still needed for
    // the flags comparison below.
    for (TLinkedListItem* item = list.first; item != nullptr; item = item->next)
      write_item_to_unit_file(file, item);
    write_item_to_unit_file(file, nullptr);
  });

  std::unique_ptr<TAsmList> loaded = load_list();
  EXPECT_EQ(loaded->section_count, 1);
  std::vector<tai*> items;
  for (TLinkedListItem* item = loaded->first; item != nullptr; item = item->next)
    items.push_back(static_cast<tai*>(item));
  // An assertion rather than an expectation, since the fixed indexes below would run past a
  // shorter vector.
  ASSERT_EQ(items.size(), 15u);

  auto* section = dynamic_cast<tai_section*>(items[0]);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->section_type, sec_data);
  EXPECT_EQ(section->name, "mydata");
  EXPECT_EQ(section->alignment, 8);
  EXPECT_EQ(section->section_order, secorder_begin);
  EXPECT_EQ(section->flags, static_cast<tai_section*>(list.first)->flags);
  auto* align = dynamic_cast<tai_align_abstract*>(items[1]);
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(align->alignment, 8);
  auto* constant = dynamic_cast<tai_const*>(items[2]);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->const_kind, aitconst_32bit);
  // The constant was made from a label plus 4, yet symbol and offset both load cleared; only the
  // constant's kind survives of what is checked here.
  EXPECT_EQ(constant->symbol, nullptr);
  EXPECT_EQ(constant->symbol_offset, 0);
  auto* single = dynamic_cast<tai_realconst*>(items[3]);
  ASSERT_NE(single, nullptr);
  float single_value = 0;
  // real_value holds raw bytes, so the number is copied out in the width of its kind: four bytes
  // for the single, eight for the comp.
  std::memcpy(&single_value, single->real_value, 4);
  EXPECT_EQ(single->real_kind, aitrealconst_s32bit);
  EXPECT_EQ(single_value, 1.5f);
  EXPECT_EQ(single->stored_size, 4);
  auto* comp = dynamic_cast<tai_realconst*>(items[4]);
  ASSERT_NE(comp, nullptr);
  int64_t comp_value = 0;
  std::memcpy(&comp_value, comp->real_value, 8);
  EXPECT_EQ(comp_value, -9);
  EXPECT_EQ(comp->stored_size, 8);
  auto* placed = dynamic_cast<tai_label*>(items[5]);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->label, nullptr);
  EXPECT_EQ(dynamic_cast<tai_comment*>(items[6])->text, "a comment");
  EXPECT_EQ(dynamic_cast<tai_string*>(items[7])->bytes, (tbytes{'a', 'b', 0, 'c'}));
  auto* directive = dynamic_cast<tai_directive*>(items[8]);
  EXPECT_EQ(directive->directive, asd_extern);
  EXPECT_EQ(directive->name, "name");
  auto* pair = dynamic_cast<tai_symbolpair*>(items[9]);
  EXPECT_EQ(pair->pair_kind, spk_set_global);
  EXPECT_EQ(pair->symbol_name, "alias");
  EXPECT_EQ(pair->value_name, "target");
  EXPECT_EQ(dynamic_cast<tai_marker*>(items[10])->marker, mark_AsmBlockEnd);
  auto* temp = dynamic_cast<tai_tempalloc*>(items[11]);
  EXPECT_FALSE(temp->is_allocation);
  EXPECT_EQ(temp->position, -16);
  EXPECT_EQ(temp->size, 8);
  auto* note = dynamic_cast<tai_regalloc*>(items[12]);
  EXPECT_EQ(note->register_, make_register(R_INTREGISTER, R_SUBD, 9));
  EXPECT_EQ(note->action, ra_markused);
  // A register note loads without a link to an instruction.
  EXPECT_EQ(note->instruction, nullptr);
  auto* unwind = dynamic_cast<tai_seh_directive*>(items[13]);
  EXPECT_EQ(unwind->directive, ash_savereg);
  EXPECT_EQ(unwind->register_, make_register(R_INTREGISTER, R_SUBD, 3));
  EXPECT_EQ(unwind->offset, 40u);

  auto* loaded_instruction = dynamic_cast<tai_cpu_abstract*>(items[14]);
  ASSERT_NE(loaded_instruction, nullptr);
  EXPECT_EQ(loaded_instruction->opcode, a_i32_load);
  EXPECT_EQ(loaded_instruction->spare_flag, 1);
  ASSERT_EQ(loaded_instruction->operand_count, 2);
  ASSERT_EQ(loaded_instruction->operands[0]->op_kind, top_ref);
  const treference& ref = *loaded_instruction->operands[0]->op_ref;
  EXPECT_EQ(ref.displacement, -12);
  EXPECT_EQ(ref.scale, 4);
  EXPECT_EQ(ref.addressing, addr_full);
  EXPECT_EQ(ref.base_register, make_register(R_INTREGISTER, R_SUBD, 2));
  EXPECT_EQ(ref.align_bytes, 0);
  EXPECT_EQ(ref.target_symbol, nullptr);
  ASSERT_EQ(loaded_instruction->operands[1]->op_kind, top_reg);
  EXPECT_EQ(loaded_instruction->operands[1]->op_reg, make_register(R_INTREGISTER, R_SUBD, 1));
}

// Floating kinds are stored as doubles and load in their own kind.
TEST_F(AsmItemUnitFileTest, RealConstantsKeepTheirKind) {
  // The number 2 in the 80-bit format, low byte first. The 64-bit significand is 8000000000000000,
  // whose explicit top bit means 1.0, and the exponent word 4000 is 16384. Less the bias of 16383
  // that is 1, so the value is 1.0 times 2.
  const uint8_t extended_two[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40};
  std::unique_ptr<tai> extended(tai_realconst::create_extended(12, extended_two));
  std::unique_ptr<tai> number(tai_realconst::create_double(-0.25));
  // Only the kind byte tells the two apart, 2 for extended and 1 for double. 2.0 is 4000 followed
  // by zeros. For -0.25 the sign bit is set and the biased exponent is 3FD, that is -2, which
  // gives BFD0.
  EXPECT_EQ(stored_bytes({extended.get(), number.get()}),
            (tbytes{254, 12, 2} + int64_bytes(0x4000000000000000) + tbytes{254, 12, 1} +
             int64_bytes(static_cast<int64_t>(0xBFD0000000000000)) + tbytes{254, 0}));
  std::unique_ptr<TAsmList> loaded = load_list();
  auto* first = static_cast<tai_realconst*>(loaded->first);
  EXPECT_EQ(first->real_kind, aitrealconst_s80bit);
  // The way through a double loses nothing here because 2 is exact in both formats; a value
  // needing more than 53 significant bits would come back rounded.
  EXPECT_EQ(std::memcmp(first->real_value, extended_two, 10), 0);
  // The item was created with 12 as its first argument, but it loads with a stored size of 10.
  EXPECT_EQ(first->stored_size, 10);
}

// Items that can be written but not loaded, operands without a stored
// form, and records a list never holds.
TEST_F(AsmItemUnitFileTest, RecordsThatCannotBeStoredOrLoaded) {
  std::unique_ptr<tai> varloc(new tai_varloc(nullptr, make_register(R_INTREGISTER, R_SUBD, 1)));
  // Writing succeeds with just the marker and kind 22, so the failure shows up only when the
  // record is loaded.
  EXPECT_EQ(stored_bytes({varloc.get()}), (tbytes{254, 22, 254, 0}));
  expect_internal_error(ie_asm_item_no_class, [&] { load_list(); });

  std::unique_ptr<tai> attribute(tai_attribute::create_dword(ait_attribute, 5, 6));
  stored_bytes({attribute.get()});
  expect_internal_error(ie_asm_item_no_class, [&] { load_list(); });

  std::unique_ptr<tai_cpu_abstract> instruction(
      instruction_item_class->create(ctor_cpu_create{}, a_f32_const));
  // The operand record must exist before its fields can be set by hand.
  instruction->ensure_operand_records(1);
  instruction->operands[0]->op_kind = top_single;
  instruction->operands[0]->op_single = 1.5f;
  instruction->operand_count = 1;
  expect_internal_error(ie_asm_operand_not_writable,
                        [&] { stored_bytes({instruction.get()}); });

  struct tcase {
    tbytes bytes;
    int32_t code;
  };
  // In order: a first byte other than 254, a kind out of range, a kind with no class to load, and
  // an instruction with one operand of kind 7 and a zero type mask.
  const std::vector<tcase> cases = {
      {{253, 0}, ie_asm_item_bad_marker},
      {{254, 35}, ie_asm_item_bad_kind},
      {{254, 13}, ie_asm_item_no_class},
      // An instruction whose operand is of kind top_single.
      {{254, 5, 0, 0, 0, 0, 0, 1, 7, 0, 0, 0, 0}, ie_asm_operand_not_readable},
  };
  for (const tcase& c : cases) {
    // Each case replaces the file of the one before, so load_list sees only the current bytes.
    write_bytes(c.bytes);
    expect_internal_error(c.code, [&] { load_list(); });
  }
}

// A stored operand count above the two operand places comes from a
// damaged file: the unit file's read error, with nothing written past the
// operands.
TEST_F(AsmItemUnitFileTest, AnOperandCountAboveTwoIsADamagedFile) {
  // Apart from its count of 3 the record is well formed: three complete constant operands with
  // values 1, 2 and 3, then opcode, spare flag and end record. The count alone must therefore
  // cause the failure.
  write_bytes(tbytes{254, 5, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0} + int64_bytes(1) + tbytes{3, 0, 0, 0, 0} +
              int64_bytes(2) + tbytes{3, 0, 0, 0, 0} + int64_bytes(3) + tbytes{0, 0, 0, 254, 0});
  tmessagecapture capture{false};
  EXPECT_THROW(load_list(), ECompilerAbort);
  // Tells this case apart from the ones above: damage of this kind ends in a reported read error
  // and an abort, not in an internal error.
  EXPECT_TRUE(capture.internal_errors.codes.empty());
  ASSERT_EQ(capture.messages.messages.size(), 1u);
  EXPECT_NE(capture.messages.messages[0].text.find("Error reading ZAZ-File"), std::string::npos);
}

}  // namespace
