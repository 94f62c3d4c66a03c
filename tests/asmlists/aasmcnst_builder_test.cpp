// The typed-constant builder: the layout of records and arrays with their
// padding, records built on the fly, the wrapping of finished lists, the
// low-level builder's placeholders, separate data, vectors, indirect
// pointers, string and dynamic-array bodies, pooled short strings and
// address expressions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/widestr.h"
#include "msgidx.h"
#include "symbols/symasm.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::ProgramTest;

using test_support::bytes_of;
using test_support::items_of;

// Gives the kinds in list order, so a test can compare the whole structure of a list at once. The
// cast is unchecked: the list may hold nothing but tai items.
std::vector<taitype> kinds_of(const TAsmList& list) {
  std::vector<taitype> kinds;
  for (TLinkedListItem* p = list.first; p != nullptr; p = p->next)
    kinds.push_back(static_cast<tai*>(p)->kind);
  return kinds;
}

ttcasmlistoptions options_of(std::initializer_list<ttcasmlistoption> members) {
  ttcasmlistoptions options;
  for (ttcasmlistoption m : members) options.include(m);
  return options;
}

// Program P with the System table and a module's assembler data current.
class TypedConstBuilderTest : public ProgramTest {
protected:
  // saved_data was built with the fixture, so it has taken current_asm_data before this replaces
  // it. The program has to be open before the scanner starts, and the data becomes current last.
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    // Type lookups record their uses at the scanner's position.
    start("begin");
    current_asm_data = data.get();
  }

  // The program is closed before the symbol table globals are freed. Some tests provoke error
  // messages on purpose, so the global error count is set back to 0 before the base class
  // finishes.
  void TearDown() override {
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  std::unique_ptr<ttai_typedconstbuilder> builder(ttcasmlistoptions options = {}) {
    return std::unique_ptr<ttai_typedconstbuilder>(
        typed_const_builder_class->create(ctor_tcb_create{}, options));
  }

  // A record of P (registered in the table on top of the stack) with
  // fields of the types, laid out with the packing.
  trecorddef* record_of(std::initializer_list<tdef*> fields, int8_t packing = 0,
                        std::vector<std::string> names = {}) {
    auto* members = new trecordsymtable("", packing, 1);
    trecorddef* def = crecorddef->create(ctor_def_create{}, "", members);
    size_t i = 0;
    for (tdef* field : fields) {
      def->append_field(i < names.size() ? names[i] : std::string(), field);
      ++i;
    }
    def->record_table()->pad_to_alignment();
    return def;
  }

  // Counts from 0 in declaration order. The cast is unchecked, so the record may hold no other
  // kind of symbol at that index.
  tfieldvarsym* field_at(trecorddef* record, int32_t index) {
    return static_cast<tfieldvarsym*>(
        record->record_table()->sym_list->item_at(static_cast<uint64_t>(index)));
  }

  std::string module_name = "P";
  // Built from module_name, which therefore stays above it, and destroyed after saved_data, which
  // is declared below it.
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data{current_asm_data};
};

// ---------------------------------------------------------------------------
// Records, arrays and their padding

TEST_F(TypedConstBuilderTest, RecordsArePaddedFieldByField) {
  struct tcase {
    const char* name;
    std::vector<tdef*> fields;
    int8_t packing;
    std::vector<uint8_t> expected;
  };
  const tcase cases[] = {
      // 1 value byte, 3 padding bytes, 4 value bytes.
      {"byte then longint", {byte_def, longint_def}, 0, {1, 0, 0, 0, 2, 0, 0, 0}},
      // 5 value bytes and 3 zero bytes up to the record's size.
      {"longint then byte", {longint_def, byte_def}, 0, {1, 0, 0, 0, 2, 0, 0, 0}},
      // A packed record has no gaps.
      {"packed", {byte_def, longint_def}, 1, {1, 2, 0, 0, 0}},
      {"bit-packed", {byte_def, byte_def}, bit_field_alignment, {1, 2}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    trecorddef* record = record_of({c.fields[0], c.fields[1]}, c.packing);
    auto b = builder();
    // The values are given in field order and the test emits no padding itself, so whatever zero
    // bytes appear between or after them come from the builder. Once the outermost aggregate is
    // closed, none is current any more.
    b->open_named_aggregate(record);
    b->emit_ordinal(1, c.fields[0]);
    b->emit_ordinal(2, c.fields[1]);
    b->close_named_aggregate(record);
    EXPECT_EQ(bytes_of(b->list), c.expected);
    EXPECT_EQ(b->current_aggregate(), nullptr);
  }
}

TEST_F(TypedConstBuilderTest, ValuesOutsideAggregatesAndInArraysGetNoPadding) {
  auto b = builder();
  // The longint follows the byte directly at offset 1, since without an open record nothing asks
  // for alignment. The array then starts at offset 5 and its two words follow each other without a
  // gap: 1 + 4 + 2 + 2 = 9 bytes.
  b->emit_ordinal(1, byte_def);
  b->emit_ordinal(2, longint_def);
  tdef* array = tarraydef::get_shared_plain(word_def, 2);
  b->open_named_aggregate(array);
  b->emit_ordinal(3, word_def);
  b->emit_ordinal(4, word_def);
  b->close_named_aggregate(array);
  EXPECT_EQ(bytes_of(b->list), (std::vector<uint8_t>{1, 2, 0, 0, 0, 3, 0, 4, 0}));
}

TEST_F(TypedConstBuilderTest, AnAggregateValueNeedsItsOwnOpenAggregate) {
  trecorddef* record = record_of({byte_def, byte_def});
  auto b = builder();
  // Three separate checks: a value of record type with no aggregate open, padding with no record
  // open, and padding for a type other than that of the open record. The failed calls leave the
  // builder usable, so the record can still be filled and closed below.
  expect_internal_error(2014091001, [&] { b->emit_item(tai_const::create_int8(0), record); });
  expect_internal_error(2014091002, [&] { b->pad_to_record_end(record); });
  b->open_named_aggregate(record);
  expect_internal_error(2014091205, [&] { b->pad_to_record_end(longint_def); });
  // Closing cleanly afterwards keeps the destructor quiet.
  b->emit_ordinal(1, byte_def);
  b->emit_ordinal(2, byte_def);
  b->close_named_aggregate(record);
}

TEST_F(TypedConstBuilderTest, NestedAnonymousRecordIsPaddedWhereItWasOpened) {
  auto b = builder();
  trecorddef* outer = b->open_record_on_the_fly("", 0, 1, 1);
  b->emit_ordinal(1, byte_def);
  // The inner record asks for an alignment of 4 after a single byte of the outer one. The outer
  // layout is then 1 at offset 0, three bytes of padding, the inner record from 4 to 11, and the
  // value 4 at offset 12, padded to 16.
  trecorddef* inner = b->open_record_on_the_fly("", 0, 4, 1);
  b->emit_ordinal(2, longint_def);
  b->emit_ordinal(3, byte_def);
  EXPECT_EQ(b->close_record_on_the_fly(), inner);
  b->emit_ordinal(4, byte_def);
  EXPECT_EQ(b->close_record_on_the_fly(), outer);
  // The inner record (8 bytes, aligned to 4) lies at offset 4 of the outer
  // one: its 3 padding bytes come before its data, not at the list's end.
  EXPECT_EQ(inner->byte_size(), 8);
  EXPECT_EQ(bytes_of(b->list),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(outer->byte_size(), 16);
  // The marker that kept the place for the padding has served its purpose once the record is
  // closed and must not remain in the finished list.
  EXPECT_TRUE(items_of<tai_marker>(b->list, ait_marker).empty());
}

TEST_F(TypedConstBuilderTest, RecordsBuiltOnTheFlyTakeNamedFieldsAndReuseNamedTypes) {
  auto b = builder();
  trecorddef* first = b->open_record_on_the_fly("$pair", 1, 1, 1);
  // Applies to the next value emitted, so it has to come before it. The symbol is entered with a $
  // in front of the name given, and the lookup below needs that form. With packing 1, the word and
  // the byte take 2 + 1 = 3 bytes.
  b->name_next_field("count");
  b->emit_ordinal(7, word_def);
  b->emit_ordinal(8, byte_def);
  b->close_record_on_the_fly();
  EXPECT_NE(first->member_table->find_symbol(TSymtable::make_key("$count")), nullptr);
  EXPECT_EQ(first->byte_size(), 3);
  // A second record of the same name fills the existing type.
  auto second = builder();
  // The name is already known, so no new type is laid out: the values have to follow the fields of
  // the first record, a word and then a byte.
  EXPECT_EQ(second->open_record_on_the_fly("$pair", 1, 1, 1), first);
  second->emit_ordinal(9, word_def);
  second->emit_ordinal(10, byte_def);
  second->close_record_on_the_fly();
  EXPECT_EQ(bytes_of(second->list), (std::vector<uint8_t>{9, 0, 10}));
  // The record is closed by now, so there is no field to name and nothing left to close.
  expect_internal_error(2015071502, [&] { second->name_next_field("x"); });
  expect_internal_error(2014080201, [&] { second->close_record_on_the_fly(); });
}

// ---------------------------------------------------------------------------
// Placeholders of the low-level builder

TEST_F(TypedConstBuilderTest, PlaceholderIsPaddedAndReplacedWhereItsMarkerWas) {
  trecorddef* record = record_of({byte_def, longint_def});
  auto b = builder();
  // A placeholder stands for one plain value inside an open aggregate. Without an aggregate it is
  // refused, and further down it is refused again for a record type, with the same number.
  expect_internal_error(2015091001, [&] { b->reserve_placeholder(longint_def); });
  b->open_named_aggregate(record);
  b->emit_ordinal(1, byte_def);
  expect_internal_error(2015091001, [&] { b->reserve_placeholder(record); });
  std::unique_ptr<ttypedconstplaceholder> placeholder(b->reserve_placeholder(longint_def));
  b->close_named_aggregate(record);
  // The four constants are the byte and the three padding bytes before the longint: the padding is
  // emitted when the place is reserved, and the marker after it holds the place of the value.
  EXPECT_EQ(kinds_of(b->list), (std::vector<taitype>{ait_const, ait_const, ait_const, ait_const,
                                                      ait_marker}));
  // The replacement must have the type that was reserved. This failure leaves the placeholder
  // usable, so the correct call below still succeeds; once that has used up the marker, another
  // replacement fails with the same number.
  expect_internal_error(2015091007,
                        [&] { placeholder->replace_with(tai_const::create_int8(0), byte_def); });
  placeholder->replace_with(tai_const::create_int32(0x01020304), longint_def);
  EXPECT_EQ(bytes_of(b->list), (std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_TRUE(items_of<tai_marker>(b->list, ait_marker).empty());
  expect_internal_error(2015091007,
                        [&] { placeholder->replace_with(tai_const::create_int32(0), longint_def); });
}

TEST_F(TypedConstBuilderTest, NestedPaddingWithoutMarkerIsAnInternalError) {
  trecorddef* record = record_of({byte_def, longint_def});
  auto b = builder();
  b->open_named_aggregate(record);
  // The record was opened as a named type and no place was marked in the list, so there is nowhere
  // to insert the padding.
  expect_internal_error(2014091401, [&] { b->insert_nested_record_padding(longint_def); });
}

// ---------------------------------------------------------------------------
// Finishing

TEST_F(TypedConstBuilderTest, FinishedListIsWrappedOnce) {
  struct tcase {
    const char* name;
    ttcasmlistoptions options;
    std::vector<taitype> kinds;
  };
  const tcase cases[] = {
      {"alignment only", {}, {ait_align, ait_symbol, ait_const, ait_symbol_end}},
      {"new section",
       options_of({tcalo_new_section}),
       {ait_section, ait_align, ait_symbol, ait_const, ait_symbol_end}},
      {"weak",
       options_of({tcalo_new_section, tcalo_weak}),
       {ait_section, ait_align, ait_symbol, ait_directive, ait_const, ait_symbol_end}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    TAsmSymbol* symbol = data->declare_symbol(std::string("DATA_") + c.name, AB_GLOBAL, AT_DATA,
                                              longint_def);
    auto b = builder(c.options);
    b->emit_ordinal(5, longint_def);
    // Asked for twice before anything is compared: the second call has to return the same list,
    // and wrapping it again would show up as extra items in the kinds or as a reference count
    // above 1.
    TAsmList* first = b->finished_list(symbol, longint_def, sec_data, "d", 4);
    TAsmList* second = b->finished_list(symbol, longint_def, sec_data, "d", 4);
    EXPECT_EQ(first, second);
    EXPECT_EQ(kinds_of(*first), c.kinds);
    EXPECT_EQ(symbol->reference_count(), 1);
    EXPECT_EQ(items_of<tai_symbol>(*first, ait_symbol).front()->is_global, true);
  }
  // A label is placed as a label.
  TAsmLabel* label = nullptr;
  data->new_data_label(label);
  // This option makes the builder place the symbol as a label item where the other cases have a
  // symbol item. It needs a TAsmLabel, and finishing marks that label as placed.
  auto b = builder(options_of({tcalo_is_lab}));
  b->emit_ordinal(5, byte_def);
  b->finished_list(label, byte_def, sec_data, "", 1);
  EXPECT_EQ(kinds_of(b->list), (std::vector<taitype>{ait_align, ait_label, ait_const,
                                                      ait_symbol_end}));
  EXPECT_TRUE(label->is_placed);
}

TEST_F(TypedConstBuilderTest, FinishingChecksOpenAggregatesAndSectionKinds) {
  TAsmSymbol* symbol = data->declare_symbol("D", AB_GLOBAL, AT_DATA, longint_def);
  trecorddef* record = record_of({byte_def, byte_def});
  auto open = builder();
  open->open_named_aggregate(record);
  // Three reasons for refusing to finish: an aggregate is still open, the no-dead-strip option is
  // given alone for sec_data, and a vector item is finished like ordinary data when it has to go
  // through finished_vector_item_list.
  expect_internal_error(2015072301,
                        [&] { open->finished_list(symbol, record, sec_data, "", 1); });
  auto keep = builder(options_of({tcalo_no_dead_strip}));
  expect_internal_error(2015101402, [&] { keep->finished_list(symbol, record, sec_data, "", 1); });
  auto vector = builder(options_of({tcalo_vectorized_dead_strip_item}));
  expect_internal_error(2015110602,
                        [&] { vector->finished_list(symbol, record, sec_data, "", 1); });
}

TEST_F(TypedConstBuilderTest, IndirectPointerOnlyForGlobalDataSymbols) {
  TAsmSymbol* global = data->declare_symbol("G", AB_GLOBAL, AT_DATA, longint_def);
  // Besides its own data, a global symbol finished with this option gets a pointer in
  // al_indirectglobals: a read-only section named after the symbol in lower case, holding a single
  // constant that refers to it. The new symbol is also recorded with the program's public symbols,
  // with the indirect bind.
  auto b = builder(options_of({tcalo_data_force_indirect}));
  b->emit_ordinal(1, longint_def);
  b->finished_list(global, longint_def, sec_data, "", 4);
  TAsmSymbol* indirect = data->find_symbol("G$indirect");
  ASSERT_NE(indirect, nullptr);
  EXPECT_TRUE(indirect->is_referenced());
  TAsmList& indirect_list = data->list(al_indirectglobals);
  auto sections = items_of<tai_section>(indirect_list, ait_section);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections.front()->section_type, sec_rodata);
  EXPECT_EQ(sections.front()->name, "g$indirect");
  auto constants = items_of<tai_const>(indirect_list, ait_const);
  ASSERT_EQ(constants.size(), 1u);
  EXPECT_EQ(constants.front()->symbol, global);
  TAsmSymbol* recorded = program->public_asm_symbols.lookup("G$indirect");
  ASSERT_NE(recorded, nullptr);
  EXPECT_EQ(recorded->bind, AB_INDIRECT);
  // A label gets none.
  TAsmLabel* label = nullptr;
  data->new_data_label(label);
  auto l = builder(options_of({tcalo_data_force_indirect, tcalo_is_lab}));
  l->emit_ordinal(1, longint_def);
  l->finished_list(label, longint_def, sec_data, "", 4);
  EXPECT_EQ(data->find_symbol(label->name() + "$indirect"), nullptr);
}

// ---------------------------------------------------------------------------
// Separate data and vectors

TEST_F(TypedConstBuilderTest, SeparateBlocksOfOneKindShareTheirSectionInfo) {
  TAsmList target;
  auto b = builder();
  std::unique_ptr<ttai_typedconstbuilder> block;
  TAsmLabel* first = nullptr;
  // Creates the builder for the block and its label. Until the matching end, a second begin for
  // the same section kind is refused, even with a fresh builder and label.
  b->begin_separate_data(&target, sec_rodata_norel, "", block, first);
  std::unique_ptr<ttai_typedconstbuilder> nested;
  TAsmLabel* nested_label = nullptr;
  expect_internal_error(2016082801, [&] {
    b->begin_separate_data(&target, sec_rodata_norel, "", nested, nested_label);
  });
  block->emit_ordinal(1, byte_def);
  b->end_separate_data(block, first, byte_def, 1);
  // Ending a block hands its data to the target list and clears the caller's pointer, so the same
  // variable can take the next block.
  EXPECT_EQ(block, nullptr);
  TAsmLabel* second = nullptr;
  b->begin_separate_data(&target, sec_rodata_norel, "", block, second);
  block->emit_ordinal(2, byte_def);
  b->end_separate_data(block, second, byte_def, 1);
  // Both blocks share one entry, found at index 0. A section kind that has not been used gives -1.
  ASSERT_EQ(b->section_infos.size(), 1u);
  EXPECT_EQ(b->find_section_info(sec_rodata_norel), 0);
  EXPECT_EQ(b->find_section_info(sec_data), -1);
  // The first block's label names the section; without smart linking the
  // labels are local data labels and the sections have no cut points.
  auto sections = items_of<tai_section>(target, ait_section);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0]->name, first->name());
  EXPECT_EQ(sections[1]->name, first->name());
  EXPECT_EQ(first->bind, AB_LOCAL);
  EXPECT_TRUE(items_of<tai>(target, ait_cutobject).empty());
  EXPECT_EQ(bytes_of(target), (std::vector<uint8_t>{1, 2}));
  // A section name other than the one the kind's section already has.
  TAsmLabel* third = nullptr;
  expect_internal_error(2015032401, [&] {
    b->begin_separate_data(&target, sec_rodata_norel, "other", block, third);
  });
  // The begin above stopped with an error and has no matching end, so the mark of an open block is
  // cleared by hand. The next call then fails because of its target list and not as a nested
  // block.
  b->separate_data_section = sec_none;
  // Another target list for the same builder.
  TAsmList other;
  expect_internal_error(2015032102,
                        [&] { b->begin_separate_data(&other, sec_data, "", block, second); });
}

TEST_F(TypedConstBuilderTest, VectorsHaveStartItemAndEndSymbols) {
  // The targets here smart-link by sections: every vector part gets its own.
  tsavedglobal<tsystemflagset> flags(target_info.flags, tsystemflagset{tf_smartlink_sections});
  TSymtable* table = program->local_symtable;
  struct tcase {
    ttcasmlistoption option;
    const char* item;
    std::string symbol;
    std::string section;
  };
  // The digits in the section names keep the parts in order when sections are sorted by name: 1_
  // for the start, 2_ for the items, 3_ for the end. The symbol names go without them.
  const tcase cases[] = {
      {tcalo_vectorized_dead_strip_start, "", build_assembler_name("RESSTR", table, "START"),
       build_assembler_name("RESSTR", table, "1_START")},
      {tcalo_vectorized_dead_strip_item, "HELLO", build_assembler_name("RESSTR", table, "HELLO"),
       build_assembler_name("RESSTR", table, "2_HELLO")},
      {tcalo_vectorized_dead_strip_end, "", build_assembler_name("RESSTR", table, "END"),
       build_assembler_name("RESSTR", table, "3_END")},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.symbol);
    auto b = builder(options_of({c.option}));
    b->emit_ordinal(0, longint_def);
    TAsmList* list = b->finished_vector_item_list(longint_def, "RESSTR", c.item, table, 4);
    EXPECT_TRUE(b->vector_names_made);
    auto symbols = items_of<tai_symbol>(*list, ait_symbol);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols.front()->symbol->name(), c.symbol);
    EXPECT_EQ(symbols.front()->symbol->bind, AB_GLOBAL);
    auto sections = items_of<tai_section>(*list, ait_section);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front()->name, c.section);
    EXPECT_EQ(sections.front()->section_type, sec_data);
    // The name is also noted with the program, not just defined in the assembler data.
    EXPECT_NE(program->noted_symbol_names.locate_string(c.symbol), nullptr);
  }
  // Start and end markers belong to the vector as a whole, so they take an empty item name; a name
  // given with either of them is refused.
  auto start = builder(options_of({tcalo_vectorized_dead_strip_start}));
  expect_internal_error(2015110801,
                        [&] { start->finished_vector_item_list(longint_def, "RESSTR", "X", table, 4); });
  auto end = builder(options_of({tcalo_vectorized_dead_strip_end}));
  expect_internal_error(2015110802,
                        [&] { end->finished_vector_item_list(longint_def, "RESSTR", "X", table, 4); });
}

// ---------------------------------------------------------------------------
// Strings, dynamic arrays and pooled short strings

TEST_F(TypedConstBuilderTest, StringBodiesHaveTheirHeaderAndTerminator) {
  struct tcase {
    const char* name;
    bool unicode;
    std::string text;
    std::vector<uint8_t> expected;
  };
  // The header is 12 bytes, low byte first: the 65001 passed in as 0xE9 0xFD, the character size
  // in 2 bytes, -1 in 4 bytes and the length in 4 bytes. The text and a zero character follow.
  // Three ansistring characters give 12 + 3 + 1 = 16 bytes; two unicode characters give 12 + 4 + 2
  // = 18, padded to 20.
  const tcase cases[] = {
      {"ansistring abc",
       false,
       "abc",
       {0xE9, 0xFD, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 'a', 'b', 'c', 0}},
      // 13 bytes, padded to the record's alignment of 4.
      {"empty ansistring", false, "", {0xE9, 0xFD, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,
                                       0, 0, 0}},
      {"unicode string of two",
       true,
       "hi",
       {0xE9, 0xFD, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0, 0, 0}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    TAsmList target;
    auto b = builder();
    tasmlabofs body;
    if (c.unicode) {
      tcompilerwidestring text;
      // Widens the characters one by one, which is enough for the plain ASCII texts of the table.
      // The length is kept apart from the data and has to be set as well.
      for (char ch : c.text) text.data.push_back(static_cast<uint16_t>(ch));
      text.length = static_cast<int64_t>(c.text.size());
      body = b->emit_widestring_data(&target, text, 65001, false);
    } else {
      body = b->emit_ansistring_data(&target, c.text.data(), static_cast<int32_t>(c.text.size()),
                                     65001);
    }
    EXPECT_EQ(body.offset, 12);
    EXPECT_EQ(bytes_of(target), c.expected);
    // The label heads the block in a read-only section of its own.
    auto sections = items_of<tai_section>(target, ait_section);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front()->section_type, sec_rodata_norel);
    auto labels = items_of<tai_label>(target, ait_label);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.front()->label, body.label);
    // The value is the label + 12, typed as the string type.
    b->emit_string_pointer(body, c.unicode ? st_unicodestring : st_ansistring, false);
    auto constants = items_of<tai_const>(b->list, ait_const);
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_EQ(constants.front()->symbol, body.label);
    EXPECT_EQ(constants.front()->symbol_offset, 12);
  }
}

TEST_F(TypedConstBuilderTest, StringHelpersAnswerByKind) {
  // The record name is made of a prefix for the string kind and the length, so strings of one kind
  // and length share a type. The flag matters for st_widestring: with false it is treated as a
  // unicode string, with true it keeps a record of its own and a label offset of 0.
  EXPECT_EQ(ttai_typedconstbuilder::string_record_type_name(st_ansistring, false, 3), "ansistrrec3");
  EXPECT_EQ(ttai_typedconstbuilder::string_record_type_name(st_unicodestring, false, 2),
            "unicodestrrec2");
  EXPECT_EQ(ttai_typedconstbuilder::string_record_type_name(st_widestring, true, 2), "widestrrec2");
  EXPECT_EQ(ttai_typedconstbuilder::string_label_offset(st_widestring, true), 0);
  EXPECT_EQ(ttai_typedconstbuilder::string_label_offset(st_shortstring, false), 0);
  EXPECT_EQ(ttai_typedconstbuilder::string_type_of_kind(st_widestring, false), unicodestring_def);
  expect_internal_error(2014080402, [] {
    ttai_typedconstbuilder::string_record_type_name(st_shortstring, false, 1);
  });
  expect_internal_error(2015122101,
                        [] { ttai_typedconstbuilder::string_type_of_kind(st_longstring, false); });
}

TEST_F(TypedConstBuilderTest, DynamicArrayHeaderHoldsHighAndItsLabelTheFirstElement) {
  TAsmLabel* label = nullptr;
  data->new_data_label(label);
  // Copied now, because emit_dynarray_header takes the name away from this label. The element
  // label gets it, so that references by that name reach the first element, and the label passed
  // in is renamed with a suffix and heads the whole block.
  const std::string element_label_name = label->name();
  auto b = builder();
  ttypedconstplaceholder* high = nullptr;
  TAsmLabel* element_label = b->emit_dynarray_header(longint_def, label, high);
  EXPECT_EQ(element_label->name(), element_label_name);
  EXPECT_EQ(label->name(), element_label_name + "$dynarrlab");
  tdef* elements = tarraydef::get_shared_plain(longint_def, 3);
  b->open_named_aggregate(elements);
  for (int32_t v : {10, 20, 30}) b->emit_ordinal(v, longint_def);
  b->close_named_aggregate(elements);
  // Only now is the element count known, so the placeholder reserved in the header is filled with
  // the highest index, 3 - 1 = 2, and the pointer to it is cleared. The header of 4 + 4 bytes and
  // three longints give a record of 20 bytes.
  trecorddef* record = b->finish_dynarray_constant(elements, 3, high, element_label);
  EXPECT_EQ(high, nullptr);
  EXPECT_EQ(record->byte_size(), 20);
  EXPECT_EQ(bytes_of(b->list), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 10, 0,
                                                      0, 0, 20, 0, 0, 0, 30, 0, 0, 0}));
  // The element label comes after the header; its symbol ends the data.
  EXPECT_EQ(kinds_of(b->list),
            (std::vector<taitype>{ait_const, ait_const, ait_label, ait_const, ait_const, ait_const,
                                  ait_symbol_end}));
}

TEST_F(TypedConstBuilderTest, PooledShortStringsShareOneLabelAndBlock) {
  auto b = builder();
  b->emit_pooled_shortstring_address("abc");
  b->emit_pooled_shortstring_address("abc");
  b->emit_pooled_shortstring_address("xy");
  // The builder's list receives three addresses, while the texts go to al_typedconsts. The
  // repeated string finds its label in the pool, so that list has two labels and two blocks, each
  // a length byte, the text and a zero.
  auto constants = items_of<tai_const>(b->list, ait_const);
  ASSERT_EQ(constants.size(), 3u);
  EXPECT_EQ(constants[0]->symbol, constants[1]->symbol);
  EXPECT_NE(constants[0]->symbol, constants[2]->symbol);
  TAsmList& pool = data->list(al_typedconsts);
  EXPECT_EQ(items_of<tai_label>(pool, ait_label).size(), 2u);
  EXPECT_EQ(bytes_of(pool), (std::vector<uint8_t>{3, 'a', 'b', 'c', 0, 2, 'x', 'y', 0}));
  EXPECT_EQ(constants[0]->symbol->bind, AB_GLOBAL);
}

TEST_F(TypedConstBuilderTest, ShortStringsCharactersAndOrdinals) {
  auto b = builder();
  // A short string record is its length byte and the text with no zero after it, unlike a pooled
  // one: 2, a, b for the first and a lone 0 for the empty one. The character arrays do end in a
  // zero, which gives q, 0 and then 0. The ordinals follow with the low byte first, so -2 becomes
  // 0xFE 0xFF.
  b->emit_shortstring_record("ab");
  b->emit_shortstring_record("");
  b->emit_zero_terminated_chars("q", 1);
  b->emit_zero_terminated_chars("", 0);
  b->emit_ordinal(-2, smallint_def);
  b->emit_ordinal(0x0102030405060708, int64_def);
  EXPECT_EQ(bytes_of(b->list),
            (std::vector<uint8_t>{2, 'a', 'b', 0, 'q', 0, 0, 0xFE, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
  // Packed to 3 bytes, a size for which there is no ordinal constant.
  tdef* odd = record_of({byte_def, byte_def, byte_def}, 1);
  expect_internal_error(2014100501, [&] { b->emit_ordinal(1, odd); });
}

TEST_F(TypedConstBuilderTest, GuidRecordFillsItsFieldsByName) {
  // The system unit's TGUID, laid out as declared there.
  trecorddef* guid_type =
      record_of({ulong_def, word_def, word_def, tarraydef::get_shared_plain(byte_def, 8)}, 0,
                {"DATA1", "DATA2", "DATA3", "DATA4"});
  // The builder takes the record type from this global, so it has to be set before the record is
  // emitted.
  tsavedglobal<tdef*> saved_guid(tguid_def, guid_type);
  const tguid guid{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
  auto b = builder();
  // The first three fields are written low byte first, and the eight bytes of the last one keep
  // their order. The fields lie at 0, 4, 6 and 8, so the 16 bytes have no padding.
  b->emit_guid_record(guid);
  EXPECT_EQ(bytes_of(b->list), (std::vector<uint8_t>{4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13,
                                                      14, 15, 16}));
  EXPECT_EQ(b->current_aggregate(), nullptr);
}

// ---------------------------------------------------------------------------
// Address expressions

TEST_F(TypedConstBuilderTest, AddressIndexMovesTheOffsetOrReportsItsError) {
  tarraydef* from_one = carraydef->create(ctor_def_create{}, 1, 10, longint_def);
  from_one->assign_element_type(longint_def);
  tarraydef* packed = carraydef->create(ctor_def_create{}, 0, 10, longint_def);
  packed->assign_element_type(byte_def);
  packed->array_options.include(ado_IsBitPacked);
  // The offset column counts for the cases without a message; where one is expected, the pending
  // offset has to stay at start.
  struct tcase {
    const char* name;
    tdef* def;
    Tconstexprint index;
    int32_t start;
    int32_t offset;
    int32_t message;
  };
  // The offset grows by (index - low bound) * element size: index 3 gives (3 - 1) * 4 = 8, and
  // index -1 from a start of 4 gives 4 + (-1 - 1) * 4 = -4, so a negative offset is allowed. In a
  // string the index counts bytes from the start. For 1 << 30 the product is about 4 * 2^30,
  // beyond 32 bits, and in the last case adding the start of 20 passes INT32_MAX by 10.
  const tcase cases[] = {
      {"low bound 1, size 4, index 3", from_one, Tconstexprint(3), 0, 8, 0},
      {"below the low bound", from_one, Tconstexprint(-1), 4, -4, 0},
      {"a string", shortstring_def, Tconstexprint(5), 0, 5, 0},
      {"bit-packed array", packed, Tconstexprint(1), 0, 0,
       msg_parser_dynamic_arrays_cannot_be_packed},
      {"not an array", longint_def, Tconstexprint(1), 0, 0, msg_parser_illegal_expression},
      {"index beyond 32 bits", shortstring_def, Tconstexprint(int64_t{1} << 40), 0, 0,
       msg_type_range_check_error_while_evaluating_constants_error},
      // Each index fits 32 bits, but the element size takes the offset out.
      {"offset beyond 32 bits", from_one, Tconstexprint(int64_t{1} << 30), 0, 0,
       msg_type_range_check_error_while_evaluating_constants_error},
      {"offset at the top", shortstring_def, Tconstexprint(INT32_MAX - 10), 20, 20,
       msg_type_range_check_error_while_evaluating_constants_error},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorded messages outlive a case, so they are cleared for the count of one below to
    // hold.
    messages.clear();
    compile_status.error_total = 0;
    auto b = builder();
    b->begin_address(void_pointer);
    b->pending_address_offset = c.start;
    b->address_add_index(c.def, c.index);
    EXPECT_EQ(b->pending_address_offset, c.message == 0 ? c.offset : c.start);
    if (c.message == 0) {
      EXPECT_TRUE(messages.messages.empty());
    } else {
      ASSERT_EQ(messages.messages.size(), 1u);
      EXPECT_EQ(messages.messages.front().number, c.message);
    }
    // Ends the pending address in the failing cases too, so that the builder is not destroyed with
    // one still open.
    b->finish_address_as_ordinal(0, longint_def);
  }
  compile_status.error_total = 0;
}

TEST_F(TypedConstBuilderTest, AddressesEndInOneValueAtTheirField) {
  trecorddef* inner = record_of({byte_def, word_def});
  trecorddef* outer = record_of({longint_def, inner});
  TAsmSymbol* target = data->declare_symbol("T", AB_GLOBAL, AT_DATA, outer);
  tdef* holder = record_of({byte_def, void_pointer});
  auto b = builder();
  b->open_named_aggregate(holder);
  b->emit_ordinal(1, byte_def);
  b->begin_address(void_pointer);
  expect_internal_error(2014062101, [&] { b->begin_address(void_pointer); });
  // The inner record lies at 4 in the outer one and its word at 2, which makes 6. Pointer steps
  // count in units of the type pointed to: 3 words add 6 and 1 word takes 2 away, leaving 10.
  b->address_add_field(outer, field_at(outer, 1));
  b->address_add_field(inner, field_at(inner, 1));
  b->address_add_pointer_offset(tpointerdef::get_shared(word_def), 3);
  b->address_subtract_pointer_offset(tpointerdef::get_shared(word_def), 1);
  EXPECT_EQ(b->pending_address_offset, 4 + 2 + 4);
  // An untyped pointer steps in bytes.
  b->address_add_pointer_offset(void_pointer, 3);
  b->address_subtract_pointer_offset(void_pointer, 3);
  EXPECT_EQ(b->pending_address_offset, 4 + 2 + 4);
  b->address_add_pointer_offset(void_pointer, 1);
  EXPECT_EQ(b->pending_address_offset, 4 + 2 + 4 + 1);
  // Takes back the extra byte added above, so the address is emitted with the offset 10.
  b->address_subtract_pointer_offset(void_pointer, 1);
  b->finish_address_of_symbol(target, outer);
  EXPECT_FALSE(b->address_pending());
  // Nothing was written while the address was pending. Finishing it emitted one value of the
  // pointer type, and the three bytes of padding were placed before it as for any other field.
  b->close_named_aggregate(holder);
  // One byte, the padding before the pointer field, the address.
  EXPECT_EQ(bytes_of(b->list), (std::vector<uint8_t>{1, 0, 0, 0, 10, 0, 0, 0}));
  auto constants = items_of<tai_const>(b->list, ait_const);
  EXPECT_EQ(constants.back()->symbol, target);
  // A routine's address takes no offset.
  auto r = builder();
  r->begin_address(void_pointer);
  r->address_add_field(outer, field_at(outer, 1));
  // The pending offset of 4 is enough to raise the error, so no routine is needed here. The
  // address is still pending afterwards and has to be ended on the next line.
  expect_internal_error(2014092101, [&] { r->finish_address_of_routine(nullptr); });
  r->finish_address_as_ordinal(0, longint_def);
}

TEST_F(TypedConstBuilderTest, FieldPathsAddTheOffsetsOfNamedFields) {
  trecorddef* inner = record_of({byte_def, word_def}, 0, {"B", "LOW"});
  trecorddef* outer = record_of({longint_def, inner}, 0, {"A", "INNER"});
  auto b = builder();
  b->begin_address(void_pointer);
  // The last argument is the index of the last name to follow, here 1 for two names. INNER adds 4
  // and LOW adds 2, and the type of the last field is returned.
  EXPECT_EQ(b->address_add_field_path(outer, {"INNER", "LOW"}, 1), word_def);
  EXPECT_EQ(b->pending_address_offset, 6);
  // An index of -1 means an empty path and has a number of its own. The two failures below share
  // another: a name the record does not have, and a further name after LOW, which is a word and
  // has no fields to search.
  expect_internal_error(2015071601, [&] { b->address_add_field_path(outer, {"INNER"}, -1); });
  expect_internal_error(2015071505, [&] { b->address_add_field_path(outer, {"NONE"}, 0); });
  expect_internal_error(2015071505,
                        [&] { b->address_add_field_path(outer, {"INNER", "LOW", "X"}, 2); });
  b->finish_address_as_ordinal(0, longint_def);
}

}  // namespace
