// The DWARF writer's entries: abbreviation sharing and numbering, the
// bytes of each form, the errors of malformed entries, and the opcodes of
// the line-number program.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "debuginfo/dbgdwarf.h"
#include "driver/systems.h"
#include "tests/support/internal_errors.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using bytes = std::vector<uint8_t>;

// The bytes of a list as the object writer lays them out: LEB128 constants
// encoded, the other data little-endian.
bytes encoded_bytes(const TAsmList& list) {
  bytes out;
  for (tai* item : test_support::all_items_of(list)) {
    // Stays null for items of other kinds, which sends them to the plain branch at the end.
    const auto* constant = item->kind == ait_const ? static_cast<const tai_const*>(item) : nullptr;
    if (constant != nullptr && constant->const_kind == aitconst_uleb128bit) {
      // Unsigned, so the shifts bring in zeros and the loop ends even when the top bit is set. The
      // do-while gives the value 0 its one byte. 300 shows the split: its low seven bits are 0x2c,
      // written as ac because 300 >> 7 leaves 2, then 02.
      auto value = static_cast<uint64_t>(constant->value);
      do {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value != 0) byte |= 0x80;
        out.push_back(byte);
      } while (value != 0);
    } else if (constant != nullptr && constant->const_kind == aitconst_sleb128bit) {
      // Kept signed so that the shift preserves the sign. For -150 the low seven bits are 0x6a and
      // the rest is -2, so ea is written; then 0x7e leaves -1 with bit 0x40 set, which ends the
      // number.
      int64_t value = constant->value;
      bool more = true;
      while (more) {
        uint8_t byte = value & 0x7f;
        value >>= 7;
        // The rest must be pure sign and bit 0x40 must agree with it, because a reader extends the
        // sign from that bit. 64 therefore takes c0 00: a lone 40 would be read back as -64.
        more = !((value == 0 && (byte & 0x40) == 0) || (value == -1 && (byte & 0x40) != 0));
        if (more) byte |= 0x80;
        out.push_back(byte);
      }
    } else {
      const bytes plain = test_support::bytes_of(std::vector<tai*>{item});
      out.insert(out.end(), plain.begin(), plain.end());
    }
  }
  return out;
}

// Gives each test a fresh writer and fresh assembler data, so abbreviation numbers start at 1 and
// the lists hold the test's own entries. Members are destroyed in reverse order: the writer goes
// first, and the data outlives both the writer and the savers.
class DwarfWriterTest : public ::testing::Test {
protected:
  DwarfWriterTest() : saved_asm(target_asm), saved_data(current_asm_data) {
    // The savers are members and are initialized before this body runs, so they take the globals
    // as they were before these two assignments.
    target_asm.label_prefix = "..@";
    current_asm_data = data.get();
  }

  // Writes one entry and returns its abbreviation number.
  int64_t entry(int32_t tag, bool children, const std::vector<tdwarf_value>& triples) {
    writer->open_entry(tag, children, triples);
    // The item has to be fetched while the entry is open, but its value is read after the close:
    // attributes can be added until then, and the number depends on the complete sequence.
    tai_const* head = writer->pending_abbrev_number;
    writer->close_entry();
    return head->value;
  }

  // The bytes of the abbreviation table and of the entries.
  bytes abbrev_bytes() { return encoded_bytes(data->list(al_dwarf_abbrev)); }
  bytes info_bytes() { return encoded_bytes(data->list(al_dwarf_info)); }

  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<tasminfo> saved_asm;
  tsavedglobal<TAsmData*> saved_data;
  std::unique_ptr<TDebugInfoDwarf> writer{
      static_cast<TDebugInfoDwarf*>(debug_info_dwarf2_class.create(ctor_debuginfo_create{}))};
};

// ---------------------------------------------------------------------------
// Abbreviations

TEST_F(DwarfWriterTest, EqualSequencesShareANumberAndAnotherOrderGetsANewOne) {
  const auto name = dwarf_name_value("a");
  EXPECT_EQ(entry(DW_TAG_base_type, false,
                  {DW_AT_name, DW_FORM_string, name, DW_AT_byte_size, DW_FORM_data1, 4}),
            1);
  // Other values with the same attributes and forms: values are not part of an abbreviation, so
  // number 1 is found again.
  EXPECT_EQ(entry(DW_TAG_base_type, false,
                  {DW_AT_name, DW_FORM_string, dwarf_name_value("other"), DW_AT_byte_size,
                   DW_FORM_data1, 8}),
            1);
  EXPECT_EQ(entry(DW_TAG_base_type, false,
                  {DW_AT_byte_size, DW_FORM_data1, 4, DW_AT_name, DW_FORM_string, name}),
            2);
  // The children flag and the form are part of the sequence.
  EXPECT_EQ(entry(DW_TAG_base_type, true,
                  {DW_AT_name, DW_FORM_string, name, DW_AT_byte_size, DW_FORM_data1, 4}),
            3);
  EXPECT_EQ(entry(DW_TAG_base_type, false,
                  {DW_AT_name, DW_FORM_string, name, DW_AT_byte_size, DW_FORM_udata, 4}),
            4);
  // Number 2 is found although 3 and 4 were added since, so the lookup is not limited to the
  // latest abbreviation.
  EXPECT_EQ(entry(DW_TAG_base_type, false,
                  {DW_AT_byte_size, DW_FORM_data1, 4, DW_AT_name, DW_FORM_string, name}),
            2);
  // Six entries were written, and the two repeats took no number.
  EXPECT_EQ(writer->last_abbrev_number, 4);
  // Each abbreviation is written once: number, tag, children flag, the
  // pairs, two zero bytes.
  const bytes expected = {
      1, DW_TAG_base_type, 0, DW_AT_name, DW_FORM_string, DW_AT_byte_size, DW_FORM_data1, 0, 0,
      2, DW_TAG_base_type, 0, DW_AT_byte_size, DW_FORM_data1, DW_AT_name, DW_FORM_string, 0, 0,
      3, DW_TAG_base_type, 1, DW_AT_name, DW_FORM_string, DW_AT_byte_size, DW_FORM_data1, 0, 0,
      4, DW_TAG_base_type, 0, DW_AT_name, DW_FORM_string, DW_AT_byte_size, DW_FORM_udata, 0, 0};
  EXPECT_EQ(abbrev_bytes(), expected);
}

TEST_F(DwarfWriterTest, AProperPrefixOfAnEarlierSequenceGetsANumberOfItsOwn) {
  EXPECT_EQ(entry(DW_TAG_member, false,
                  {DW_AT_name, DW_FORM_string, dwarf_name_value("a"), DW_AT_byte_size,
                   DW_FORM_data1, 4}),
            1);
  // Number 1 starts with the same pair but goes on with a byte size. Under that number a reader
  // would take the byte after the name as the size and lose its place in the entries.
  EXPECT_EQ(entry(DW_TAG_member, false, {DW_AT_name, DW_FORM_string, dwarf_name_value("b")}), 2);
  // The empty sequence is a prefix of both earlier ones and still needs its own number.
  EXPECT_EQ(entry(DW_TAG_member, false, {}), 3);
  EXPECT_EQ(entry(DW_TAG_member, false, {DW_AT_name, DW_FORM_string, dwarf_name_value("c")}), 2);
  // The shorter abbreviations list their complete sequences.
  const bytes expected = {
      1, DW_TAG_member, 0, DW_AT_name, DW_FORM_string, DW_AT_byte_size, DW_FORM_data1, 0, 0,
      2, DW_TAG_member, 0, DW_AT_name, DW_FORM_string, 0, 0,
      3, DW_TAG_member, 0, 0, 0};
  EXPECT_EQ(abbrev_bytes(), expected);
}

TEST_F(DwarfWriterTest, NumbersFrom128OnTakeTwoUlebBytes) {
  std::vector<tai_const*> heads;
  // Tags that differ make each entry a new abbreviation, so 130 entries get the numbers 1 to 130
  // and heads[i] holds i + 1.
  for (int32_t tag = 0x100; tag < 0x100 + 130; ++tag) {
    writer->open_entry(tag, false, {});
    heads.push_back(writer->pending_abbrev_number);
    writer->close_entry();
  }
  // 127 is the largest number that fits the seven bits of one ULEB128 byte; 128 needs a second.
  // The size has to follow the value that was filled in at the close.
  EXPECT_EQ(heads[126]->value, 127);
  EXPECT_EQ(heads[126]->byte_size(), 1);
  EXPECT_EQ(heads[127]->value, 128);
  EXPECT_EQ(heads[127]->byte_size(), 2);
  EXPECT_EQ(heads[129]->byte_size(), 2);
  // In the table: abbreviation 128 starts with 80 01, then its tag 0x17f
  // as ULEB128 (ff 02).
  const bytes table = abbrev_bytes();
  // Number, tag, children flag 0 and the two closing zeros, with no pairs between. For the tag,
  // the low seven bits of 0x17f are 0x7f, written as ff, and 0x17f >> 7 leaves 02.
  const bytes entry_128 = {0x80, 0x01, 0xff, 0x02, 0, 0, 0};
  EXPECT_NE(std::search(table.begin(), table.end(), entry_128.begin(), entry_128.end()),
            table.end());
}

// ---------------------------------------------------------------------------
// Forms

TEST_F(DwarfWriterTest, EachFormWritesItsBytes) {
  struct tcase {
    const char* what;
    int32_t form;
    tdwarf_value value;
    bytes expected;
  };
  // The expected bytes cover the value of the one attribute. In the large udata case, five groups
  // of seven zero bits use up 35 bits and leave 1 << 5, the final 0x20. The block forms write just
  // the length; the content is up to the caller.
  const std::vector<tcase> cases = {
      {"data1 keeps the low byte", DW_FORM_data1, 0x1ff, {0xff}},
      {"data2", DW_FORM_data2, 0x1234, {0x34, 0x12}},
      {"data4", DW_FORM_data4, tdwarf_value::of_uint64(0xfedcba98u), {0x98, 0xba, 0xdc, 0xfe}},
      {"data8 sign-extends", DW_FORM_data8, -1, bytes(8, 0xff)},
      {"data8 of 64 bits", DW_FORM_data8, tdwarf_value::of_int64(0x0102030405060708),
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"flag", DW_FORM_flag, 1, {1}},
      {"sdata", DW_FORM_sdata, -150, {0xea, 0x7e}},
      {"udata", DW_FORM_udata, 300, {0xac, 0x02}},
      {"udata of a large unsigned", DW_FORM_udata, tdwarf_value::of_uint64(1ull << 40),
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x20}},
      {"string as given", DW_FORM_string, dwarf_name_value("ab"), {'a', 'b', 0}},
      {"string of a character", DW_FORM_string, tdwarf_value::of_char('x'), {'x'}},
      {"block1 length", DW_FORM_block1, 5, {5}},
      {"block length of 300 bytes", DW_FORM_block, 300, {0xac, 0x02}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The entries of all cases pile up in one list, so the old size marks where the entry of this
    // case begins.
    const std::size_t before = info_bytes().size();
    writer->open_entry(DW_TAG_variable, false, {});
    writer->add_attribute(DW_AT_const_value, c.form, c.value);
    writer->close_entry();
    const bytes all = info_bytes();
    // Must hold before the range below is built: without a new byte its start would lie past the
    // end.
    ASSERT_GT(all.size(), before);
    // The extra 1 skips the abbreviation number, which is a single byte because the few forms here
    // stay far below 128 abbreviations.
    EXPECT_EQ(bytes(all.begin() + static_cast<std::ptrdiff_t>(before) + 1, all.end()), c.expected);
  }
}

TEST_F(DwarfWriterTest, ABlockOf300BytesIsReadBackWhole) {
  writer->open_entry(DW_TAG_constant, false, {});
  // Writes the length as ULEB128 and nothing of the content. A one-byte length, as in
  // DW_FORM_block1, ends at 255 and could not express 300.
  writer->add_attribute(DW_AT_const_value, DW_FORM_block, 300);
  const std::string block(300, 'z');
  // The content goes straight into the list while the entry is still open, so that it directly
  // follows its length.
  data->list(al_dwarf_info).append_item(tai_string::create_from_text(block));
  writer->close_entry();
  const bytes all = info_bytes();
  // One byte of abbreviation number, two of length and the 300 of the block; the text item adds no
  // terminator.
  ASSERT_EQ(all.size(), 1u + 2u + 300u);
  EXPECT_EQ(all[0], 1);
  EXPECT_EQ(all[1], 0xac);
  EXPECT_EQ(all[2], 0x02);
  // The attribute was added after the opening, yet its pair is in the table: the abbreviation is
  // made from what the entry holds at its close.
  const bytes abbrev = {1, DW_TAG_constant, 0, DW_AT_const_value, DW_FORM_block, 0, 0};
  EXPECT_EQ(abbrev_bytes(), abbrev);
}

TEST_F(DwarfWriterTest, MalformedEntriesAreInternalErrors) {
  struct tcase {
    const char* what;
    int32_t code;
    // Held as a function so that the failing call runs inside expect_internal_error and not while
    // the table is being built.
    std::function<void()> action;
  };
  TDebugInfoDwarf& w = *writer;
  const std::vector<tcase> cases = {
      {"a form without writer", ie_dwarf_unknown_form,
       [&] { w.open_entry(DW_TAG_variable, false, {DW_AT_name, DW_FORM_strp, 0}); }},
      {"a string form with a number", ie_dwarf_string_value,
       [&] { w.open_entry(DW_TAG_variable, false, {DW_AT_name, DW_FORM_string, 1}); }},
      {"a number form with a text", ie_dwarf_data1_value,
       [&] {
         w.open_entry(DW_TAG_variable, false,
                      {DW_AT_byte_size, DW_FORM_data1, dwarf_name_value("x")});
       }},
      {"a udata form with a text", ie_dwarf_udata_value,
       [&] {
         w.open_entry(DW_TAG_variable, false,
                      {DW_AT_byte_size, DW_FORM_udata, dwarf_name_value("x")});
       }},
      {"triples short of a value", ie_dwarf_triples_not_multiple_of_three,
       [&] { w.open_entry(DW_TAG_variable, false, {DW_AT_name, DW_FORM_string}); }},
      {"an attribute that is no plain integer", ie_dwarf_attribute_not_integer,
       [&] {
         // The name and the value are both valid texts; the fault lies in the attribute place,
         // which accepts a plain integer and nothing else.
         w.open_entry(DW_TAG_variable, false,
                      {dwarf_name_value("n"), DW_FORM_string, dwarf_name_value("x")});
       }},
      {"a form that is no plain integer", ie_dwarf_form_not_integer,
       [&] {
         // The number is that of a valid form, but wrapped as a 64-bit value. The check therefore
         // looks at the kind of the value, not at its size.
         w.open_entry(DW_TAG_variable, false,
                      {DW_AT_name, tdwarf_value::of_int64(DW_FORM_string), dwarf_name_value("x")});
       }},
      {"two values for one attribute", ie_dwarf_more_than_one_value,
       [&] {
         // The opening succeeds here; the error comes from passing two values in one call.
         w.open_entry(DW_TAG_variable, false, {});
         w.add_attribute_value(DW_AT_byte_size, DW_FORM_data1, {1, 2});
       }},
  };
  // The cases share one writer and do not close their entries, so each code has to be raised
  // whatever the case before left behind.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    expect_internal_error(c.code, c.action);
  }
}

// ---------------------------------------------------------------------------
// Line-number program

// An instruction at a source line (file reference 0: the module's files are
// not looked at).
class tline_instruction : public tailineinfo {
public:
  // Carries a kind and a position but no real machine instruction, which is enough for the line
  // table.
  tline_instruction(int32_t line, uint16_t column) : tailineinfo(ait_instruction) {
    source_position.line = line;
    source_position.column = column;
  }
};

// The opcodes and operands of the line program; a constant that holds a
// symbol (an address or an address difference) is -1.
std::vector<int64_t> program_values(const TAsmList& program) {
  std::vector<int64_t> values;
  for (tai* item : test_support::all_items_of(program)) {
    // Labels and other items that are not constants are left out, so the expected lists contain
    // opcodes and operands alone.
    if (item->kind != ait_const) continue;
    const auto* constant = static_cast<const tai_const*>(item);
    // No expected list has a literal operand of -1, so the marker for symbols cannot be confused
    // with a number.
    values.push_back(constant->symbol != nullptr ? -1 : constant->value);
  }
  return values;
}

TEST_F(DwarfWriterTest, LineRowsUseSpecialOpcodesAndAdvanceLineOtherwise) {
  struct tcase {
    const char* what;
    std::vector<std::pair<int32_t, uint16_t>> lines;  // (line, column) per instruction
    std::vector<int64_t> expected;
  };
  const int64_t sym = -1;
  const std::vector<tcase> cases = {
      {"first row on line 10: special opcode 22",
       {{10, 0}},
       {0, 5, DW_LNE_set_address, sym, 22, 0, 5, DW_LNE_set_address, sym, 0, 1,
        DW_LNE_end_sequence}},
      {"a column other than 0 is set first",
       {{10, 7}},
       {0, 5, DW_LNE_set_address, sym, DW_LNS_set_column, 7, 22, 0, 5, DW_LNE_set_address, sym,
        0, 1, DW_LNE_end_sequence}},
      {"a step of 127 lines and a step back from 200 to 50",
       {{1, 0}, {1, 0}, {128, 0}, {200, 0}, {50, 0}},
       {0, 5, DW_LNE_set_address, sym, 13,
        DW_LNS_advance_pc, sym, DW_LNS_advance_line, 127, DW_LNS_copy,
        DW_LNS_advance_pc, sym, 13 + 72,
        DW_LNS_advance_pc, sym, DW_LNS_advance_line, -150, DW_LNS_copy,
        0, 5, DW_LNE_set_address, sym, 0, 1, DW_LNE_end_sequence}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A writer of its own for each case, because the comparison takes the whole line program and
    // rows of an earlier case would be in it.
    std::unique_ptr<TDebugInfoDwarf> lines{
        static_cast<TDebugInfoDwarf*>(debug_info_dwarf2_class.create(ctor_debuginfo_create{}))};
    TAsmList code;
    for (const auto& [line, column] : c.lines) code.append_item(new tline_instruction(line, column));
    lines->add_routine_line_table(&code);
    EXPECT_EQ(program_values(*lines->line_program), c.expected);
    EXPECT_TRUE(lines->line_sequence_written);
  }
}

TEST_F(DwarfWriterTest, CodeWithoutLineInfoGivesRowsOfLine0WithoutIsStmt) {
  TAsmList code;
  code.append_item(new tline_instruction(5, 0));
  code.append_item(new tai_marker(mark_NoLineInfoStart));
  code.append_item(new tline_instruction(6, 0));
  code.append_item(new tai_marker(mark_NoLineInfoEnd));
  code.append_item(new tline_instruction(7, 0));
  writer->add_routine_line_table(&code);
  const int64_t sym = -1;
  const std::vector<int64_t> expected = {
      0, 5, DW_LNE_set_address, sym, 13 + 4,
      DW_LNS_advance_pc, sym, DW_LNS_negate_stmt, DW_LNS_advance_line, -5, DW_LNS_copy,
      DW_LNS_advance_pc, sym, DW_LNS_negate_stmt, 13 + 7,
      0, 5, DW_LNE_set_address, sym, 0, 1, DW_LNE_end_sequence};
  EXPECT_EQ(program_values(*writer->line_program), expected);
  // A label was placed before each instruction that starts a row.
  int32_t labels = 0;
  // The comparison counts as 1 or 0. The labels were added to the code list itself, since the
  // address operands of the program refer to them.
  for (tai* item : test_support::all_items_of(code)) labels += item->kind == ait_label;
  EXPECT_EQ(labels, 4);  // three rows and the end of the routine
}

}  // namespace
