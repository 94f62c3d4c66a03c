// Structured typed constants: a variable of P is declared with its type
// from a real VAR section, then its value text is read by the builder's
// parse operations and the items of the data builder's list are checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/typed_constant_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;

using StructuredConstantTest = parser_test::TypedConstantTest;
using test_support::address_symbols_of;
using test_support::bytes_of;
using test_support::items_of_label;
using test_support::sections_of;

// ---------------------------------------------------------------------------
// Bit packing

TEST(BitPacking, ValuesFillSuccessiveFieldsAndSpillOverSixtyFourBits) {
  tpackedbitsbuffer state;
  init_bitpack_state(state, 3);
  for (uint64_t v : {1, 2, 3, 4}) add_packed_value(v, state);
  EXPECT_EQ(state.pending_bits, 0x8D1u);
  EXPECT_EQ(state.bit_count, 12);

  // A 5-bit value added at bit 62 leaves its three high bits for later.
  init_bitpack_state(state, 5);
  state.bit_count = 62;
  add_packed_value(0x1F, state);
  EXPECT_EQ(state.pending_bits, uint64_t{3} << 62);
  EXPECT_EQ(state.overflow_bits, 0x7u);
  EXPECT_EQ(state.bit_count, 67);

  EXPECT_EQ(low_bit_mask(0), 0u);
  EXPECT_EQ(low_bit_mask(3), 7u);
  EXPECT_EQ(low_bit_mask(64), ~uint64_t{0});
  EXPECT_EQ(low_bit_mask(70), ~uint64_t{0});
}

TEST_F(StructuredConstantTest, BitPackingFlushWritesWholeBytesAndKeepsTheOverflow) {
  std::unique_ptr<ttai_typedconstbuilder> data(
      typed_const_builder_class->create(ctor_tcb_create{}, ttcasmlistoptions{}));
  tpackedbitsbuffer state;
  init_bitpack_state(state, 5);
  state.pending_bits = 0x0123456789ABCDEFu;
  state.overflow_bits = 0x5;
  state.bit_count = 67;
  flush_packed_bytes(state, *data);
  EXPECT_EQ(bytes_of(data->list),
            (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
  EXPECT_EQ(state.bit_count, 3);
  EXPECT_EQ(state.pending_bits, 0x5u);
  EXPECT_EQ(state.overflow_bits, 0u);

  // Nine bits round up to two bytes.
  data->list.free_all_items();
  state.pending_bits = 0x1FF;
  state.bit_count = 9;
  flush_packed_bytes(state, *data);
  EXPECT_EQ(bytes_of(data->list), (std::vector<uint8_t>{0xFF, 0x01}));
  EXPECT_EQ(state.bit_count, 0);
}

// ---------------------------------------------------------------------------
// Arrays

TEST_F(StructuredConstantTest, BitPackedArrayStoresThreeBitFieldsFromBitZero) {
  tstaticvarsym* a = declare("a: bitpacked array[0..3] of 0..7;", "a");
  read_value(a, "(1, 2, 3, 4)");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0xD1, 0x08}));
  // The aggregate is closed again.
  EXPECT_EQ(builder->data_builder->current_aggregate(), nullptr);
}

// Values outside the element's range are refused, not packed: a wider
// value would run into the elements after it.
TEST_F(StructuredConstantTest, BitPackedElementsOutsideTheirRangeReport4109) {
  struct tcase {
    const char* value;
    const char* text;
  };
  const tcase cases[] = {
      {"(1, 9, 0, 0)", "9 must be between 0 and 7"},
      {"(1, -1, 0, 0)", "-1 must be between 0 and 18446744073709551615"},
  };
  for (const tcase& c : cases) {
    tstaticvarsym* a = declare("a: bitpacked array[0..3] of 0..7;", "a");
    read_value(a, c.value);
    const trecordedmessage* m = messages.first_of(4109);
    ASSERT_NE(m, nullptr) << c.value;
    EXPECT_NE(m->text.find(c.text), std::string::npos) << m->text;
    // The refused element leaves its bits zero; the others stay in place.
    EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0x01, 0x00})) << c.value;
    compile_status.error_total = 0;
    program->local_symtable->remove_symbol(a);
  }
}

TEST_F(StructuredConstantTest, ArrayElementsAreCountedAgainstTheBounds) {
  tstaticvarsym* a = declare("a: array[1..3] of Byte;", "a");
  read_value(a, "(1, 2, 3)");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(builder->value_offset, 0);

  program->local_symtable->remove_symbol(a);
  a = declare("a: array[1..3] of Byte;", "a");
  read_value(a, "(1, 2)");
  const trecordedmessage* m = messages.first_of(3285);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->text.find("Expected another 1 array elements"), std::string::npos);
  EXPECT_EQ(token(), _SEMICOLON);
}

TEST_F(StructuredConstantTest, CharArraysFromStringsArePaddedOrCut) {
  tstaticvarsym* c = declare("c: array[0..4] of AnsiChar;", "c");
  read_value(c, "'abc'");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0}));

  program->local_symtable->remove_symbol(c);
  c = declare("c: array[0..4] of AnsiChar;", "c");
  read_value(c, "'abcdef'");
  EXPECT_TRUE(messages.contains(3142));
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
}

TEST_F(StructuredConstantTest, DynamicArraysWithoutElementsAreNil) {
  struct tcase {
    const char* value;
    const tmodeswitches& mode;
  };
  const tcase cases[] = {{"nil", default_mode}, {"()", default_mode}, {"[]", delphi_mode}};
  for (const tcase& c : cases) {
    tstaticvarsym* d = declare("d: array of Byte;", "d");
    read_value(d, c.value, c.mode);
    EXPECT_TRUE(messages.empty()) << c.value;
    ASSERT_EQ(data_items().size(), 1u) << c.value;
    EXPECT_EQ(address_symbols_of(data_items()), std::vector<TAsmSymbol*>{nullptr}) << c.value;
    EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0, 0, 0, 0})) << c.value;
    EXPECT_TRUE(builder->separate_data_list->is_empty()) << c.value;
    program->local_symtable->remove_symbol(d);
  }
}

// The block of a dynamic-array constant with elements: a section of its
// own (in the variable's section kind) under the record's label, named
// "$dynarrlab" after the elements' label, the record of reference count -1
// and high index, the elements' label at the first element, the elements,
// the end of the elements' symbol; the constant itself holds the address
// of the first element.
class DynamicArrayConstantTest : public StructuredConstantTest {
protected:
  // The label placed first in a block (after its section).
  static TAsmLabel* block_label(const std::vector<tai*>& block) {
    for (tai* item : block)
      if (item->kind == ait_label) return static_cast<tai_label*>(item)->label;
    return nullptr;
  }

  // The block whose elements' label is `label`.
  static const std::vector<tai*>* block_of(const std::vector<std::vector<tai*>>& all,
                                           const TAsmSymbol* label) {
    for (const auto& block : all)
      for (tai* item : block)
        if (item->kind == ait_label && static_cast<tai_label*>(item)->label == label)
          return &block;
    return nullptr;
  }
};

TEST_F(DynamicArrayConstantTest, ElementsGoToABlockWithTheHeader) {
  // A constant's block is read-only data, a variable's writable.
  struct tcase {
    const char* value;
    const tmodeswitches& mode;
    tvarspez var_kind;
    TAsmSectiontype section;
  };
  const tcase cases[] = {{"(1, 2, 3)", default_mode, vs_value, sec_data},
                         {"[1, 2, 3]", delphi_mode, vs_const, sec_rodata}};
  for (const tcase& c : cases) {
    tstaticvarsym* d = declare("d: array of LongInt;", "d");
    d->var_kind = c.var_kind;
    read_value(d, c.value, c.mode);
    EXPECT_TRUE(messages.empty()) << c.value;
    EXPECT_EQ(token(), _SEMICOLON) << c.value;

    // The constant: the address of the first element (offset 0).
    ASSERT_EQ(data_items().size(), 1u) << c.value;
    const std::vector<TAsmSymbol*> address = address_symbols_of(data_items());
    ASSERT_EQ(address.size(), 1u);
    ASSERT_NE(address[0], nullptr);
    EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));

    const auto all = sections_of(*builder->separate_data_list);
    ASSERT_EQ(all.size(), 1u) << c.value;
    const auto& block = all[0];
    auto* section = static_cast<tai_section*>(block[0]);
    EXPECT_EQ(section->section_type, c.section);
    EXPECT_EQ(section->alignment, 4);
    TAsmLabel* record_label = block_label(block);
    ASSERT_NE(record_label, nullptr);
    EXPECT_EQ(record_label->name(), address[0]->name() + "$dynarrlab");
    // The record: reference count -1 (pointer-sized), high index 2, then
    // the elements behind the elements' label.
    const std::vector<tai*> record = items_of_label(block, record_label);
    EXPECT_EQ(bytes_of(record), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 0,
                                                      0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(bytes_of(items_of_label(block, address[0])),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    // No marker is left of the reserved high index.
    for (tai* item : block) EXPECT_NE(item->kind, ait_marker);
    program->local_symtable->remove_symbol(d);
    builder.reset();
  }
}

// An array of dynamic arrays: each inner array is a block of its own,
// ended before the outer one, whose elements are the inner addresses (an
// empty inner array is nil); an array of records holds each record's
// fields at their offsets.
TEST_F(DynamicArrayConstantTest, NestedArraysAndRecordElements) {
  tstaticvarsym* n = declare("n: array of array of Byte;", "n");
  read_value(n, "((1, 2), (3), ())");
  EXPECT_TRUE(messages.empty());
  auto all = sections_of(*builder->separate_data_list);
  ASSERT_EQ(all.size(), 3u);
  const std::vector<TAsmSymbol*> outer_address = address_symbols_of(data_items());
  ASSERT_EQ(outer_address.size(), 1u);
  const auto* outer = block_of(all, outer_address[0]);
  ASSERT_EQ(outer, &all.back());
  const std::vector<tai*> outer_elements = items_of_label(*outer, outer_address[0]);
  const std::vector<TAsmSymbol*> addresses = address_symbols_of(outer_elements);
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(bytes_of(items_of_label(*outer, block_label(*outer))),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0}));
  const auto* first = block_of(all, addresses[0]);
  const auto* second = block_of(all, addresses[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Header and elements; the record may be padded to its alignment.
  const auto expect_record = [](const std::vector<uint8_t>& got,
                                const std::vector<uint8_t>& expected) {
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + expected.size()), expected);
    for (size_t i = expected.size(); i < got.size(); ++i) EXPECT_EQ(got[i], 0) << i;
    EXPECT_LT(got.size(), expected.size() + 4);
  };
  expect_record(bytes_of(items_of_label(*first, block_label(*first))),
                {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2});
  expect_record(bytes_of(items_of_label(*second, block_label(*second))),
                {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3});
  EXPECT_EQ(addresses[2], nullptr);
  program->local_symtable->remove_symbol(n);

  builder.reset();
  tstaticvarsym* r = declare("r: array of record a: Byte; b: LongInt; end;", "r");
  read_value(r, "((a: 1; b: 2), (a: 3; b: 4))");
  EXPECT_TRUE(messages.empty());
  all = sections_of(*builder->separate_data_list);
  ASSERT_EQ(all.size(), 1u);
  // The elements' bytes: each record 8 bytes, b at offset 4; high index 1.
  const std::vector<TAsmSymbol*> address = address_symbols_of(data_items());
  ASSERT_EQ(address.size(), 1u);
  EXPECT_EQ(bytes_of(items_of_label(all[0], address[0])),
            (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(bytes_of(items_of_label(all[0], block_label(all[0])))[4], 1);
}

// Faults in the elements: a bad element is reported and the list goes
// on; a missing separator and "[" outside mode Delphi end the compile.
TEST_F(DynamicArrayConstantTest, ElementFaults) {
  tstaticvarsym* d = declare("d: array of LongInt;", "d");
  read_value(d, "(1, 'a', 3)");
  EXPECT_TRUE(messages.contains(4001));
  EXPECT_EQ(token(), _SEMICOLON);
  program->local_symtable->remove_symbol(d);

  struct tfatalcase {
    const char* value;
    const tmodeswitches& mode;
    const char* fatal;
  };
  const tfatalcase fatal_cases[] = {
      {"(1, 2 3)", default_mode, "Syntax error, \",\" expected but \"ordinal const\" found"},
      {"[1]", default_mode, "Syntax error, \"(\" expected but \"[\" found"},
      {"[1, 2)", delphi_mode, "Syntax error, \",\" expected but \")\" found"}};
  for (const tfatalcase& c : fatal_cases) {
    builder.reset();
    messages.clear();
    tstaticvarsym* e = declare("e: array of LongInt;", "e");
    builder = std::make_unique<tasmlisttypedconstbuilder>(e);
    start(std::string(c.value) + ";", c.mode);
    EXPECT_EQ(fatal_of([&] { builder->dispatch_typed_const(e->var_type); }), c.fatal)
        << c.value;
    program->local_symtable->remove_symbol(e);
  }
}

// ---------------------------------------------------------------------------
// Records

TEST_F(StructuredConstantTest, RecordFieldsAreWrittenInOrder) {
  tstaticvarsym* r = declare("r: record x: Byte; y: Word; end;", "r");
  read_value(r, "(x: 1; y: 2)");
  EXPECT_TRUE(messages.empty());
  // y at offset 2 behind one zero byte.
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{1, 0, 2, 0}));
}

// The data image of a record, alone and as array elements: the gap
// before an aligned field and the tail up to the record's size are zero
// bytes, so that each field lands at its offset.
TEST_F(StructuredConstantTest, RecordFieldsLandAtTheirOffsets) {
  tstaticvarsym* r = declare("r: record a: Byte; b: LongInt; c: Word; end;"
                             " s: array[0..1] of record a: Byte; b: LongInt; c: Word; end;",
                             "r");
  ASSERT_EQ(r->var_type->byte_size(), 12);
  const auto image = [&]() { return data_bytes(); };
  read_value(r, "(a: 1; b: 2; c: 3)");
  EXPECT_TRUE(messages.empty());
  const std::vector<uint8_t> one{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  EXPECT_EQ(image(), one);

  auto* s = static_cast<tstaticvarsym*>(find(program->local_symtable, "s"));
  ASSERT_NE(s, nullptr);
  read_value(s, "((a: 1; b: 2; c: 3), (a: 4; b: 5; c: 6))");
  EXPECT_TRUE(messages.empty());
  const std::vector<uint8_t> two{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
  EXPECT_EQ(image(), two);
}

TEST_F(StructuredConstantTest, RecordFieldOrderFaults) {
  struct tcase {
    const char* value;
    const tmodeswitches& mode;
    int32_t number;
    const char* text;
    bool ends;  // the error skips to ";", where the syntax error ends the compile
  };
  const tcase cases[] = {
      {"(y: 2)", default_mode, 3176, "Some fields coming before \"y\" were not initialized", true},
      {"(y: 2)", delphi_mode, 3175, "Some fields coming before \"y\" were not initialized", false},
      {"(x: 1)", default_mode, 3177, "Some fields coming after \"x\" were not initialized", false},
      {"(z: 1)", default_mode, 5035, "Unknown record field identifier \"z\"", true},
  };
  for (const tcase& c : cases) {
    tstaticvarsym* r = declare("r: record x: Byte; y: Word; end;", "r");
    EXPECT_EQ(aborts([&] { read_value(r, c.value, c.mode); }), c.ends) << c.value;
    const trecordedmessage* m = messages.first_of(c.number);
    ASSERT_NE(m, nullptr) << c.value << " " << c.number;
    EXPECT_NE(m->text.find(c.text), std::string::npos) << m->text;
    compile_status.error_total = 0;
    program->local_symtable->remove_symbol(r);
  }
}

// After an order error the rest of the value is skipped to ";", where the
// next field name is expected: the compile ends with the syntax error.
TEST_F(StructuredConstantTest, EarlierFieldAfterALaterOneReports3078ThenEnds) {
  tstaticvarsym* r = declare("r: record x: Byte; y: Word; end;", "r");
  EXPECT_TRUE(aborts([&] { read_value(r, "(y: 2; x: 1)", delphi_mode); }));
  EXPECT_TRUE(messages.contains(3175));
  EXPECT_TRUE(messages.contains(3078));
  EXPECT_TRUE(messages.contains(2003));
}

TEST_F(StructuredConstantTest, BitPackedRecordPacksOrdinalFields) {
  tstaticvarsym* r = declare("r: bitpacked record a: 0..7; b: 0..31; end;", "r");
  read_value(r, "(a: 5; b: 3)");
  EXPECT_TRUE(messages.empty());
  // 5 in bits 0-2, 3 in bits 3-7.
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0x1D}));
}

// ---------------------------------------------------------------------------
// Routine variables

TEST_F(StructuredConstantTest, NilRoutineVariables) {
  start("TP = procedure; TM = procedure of object; begin", delphi_mode);
  bool ended_at_generic = false;
  trtti_attribute_list* attributes = nullptr;
  parse_type_declarations(false, ended_at_generic, attributes);
  tstaticvarsym* p = declare("p: TP;", "p");
  read_value(p, "nil");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(address_symbols_of(data_items()), std::vector<TAsmSymbol*>{nullptr});
  EXPECT_EQ(data_items().size(), 1u);
  // A method pointer carries its Self as a second nil.
  tstaticvarsym* m = declare("m: TM;", "m");
  read_value(m, "nil");
  EXPECT_EQ(address_symbols_of(data_items()), (std::vector<TAsmSymbol*>{nullptr, nullptr}));
  EXPECT_EQ(data_items().size(), 2u);
}

}  // namespace
