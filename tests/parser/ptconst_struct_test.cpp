// Structured typed constants: a variable of P is declared with its type
// from a real VAR section, then its value text is read by the builder's
// parse operations and the items the data builder recorded are checked.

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

class StructuredConstantTest : public parser_test::TypedConstantTest {
protected:
  // The ordinal items' values in order (bytes of the data as written).
  std::vector<uint64_t> ordinals() const {
    std::vector<uint64_t> values;
    for (const ttypedconstitem& item : builder->data_builder->items)
      if (item.kind == tci_ordinal) values.push_back(item.value);
    return values;
  }

  std::vector<ttypedconstitemkind> kinds() const {
    std::vector<ttypedconstitemkind> result;
    for (const ttypedconstitem& item : builder->data_builder->items) result.push_back(item.kind);
    return result;
  }
};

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

TEST(BitPacking, FlushWritesWholeBytesAndKeepsTheOverflow) {
  trecordingconstbuilder data;
  tpackedbitsbuffer state;
  init_bitpack_state(state, 5);
  state.pending_bits = 0x0123456789ABCDEFu;
  state.overflow_bits = 0x5;
  state.bit_count = 67;
  flush_packed_bytes(state, data);
  ASSERT_EQ(data.items.size(), 8u);
  EXPECT_EQ(data.items[0].value, 0xEFu);
  EXPECT_EQ(data.items[7].value, 0x01u);
  EXPECT_EQ(state.bit_count, 3);
  EXPECT_EQ(state.pending_bits, 0x5u);
  EXPECT_EQ(state.overflow_bits, 0u);

  // Nine bits round up to two bytes.
  data.items.clear();
  state.pending_bits = 0x1FF;
  state.bit_count = 9;
  flush_packed_bytes(state, data);
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[1].value, 0x01u);
  EXPECT_EQ(state.bit_count, 0);
}

// ---------------------------------------------------------------------------
// Arrays

TEST_F(StructuredConstantTest, BitPackedArrayStoresThreeBitFieldsFromBitZero) {
  tstaticvarsym* a = declare("a: bitpacked array[0..3] of 0..7;", "a");
  read_value(a, "(1, 2, 3, 4)");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{0xD1, 0x08}));
  EXPECT_EQ(kinds().front(), tci_aggregate_start);
  EXPECT_EQ(kinds().back(), tci_aggregate_end);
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
    EXPECT_EQ(ordinals(), (std::vector<uint64_t>{0x01, 0x00})) << c.value;
    compile_status.error_total = 0;
    program->local_symtable->remove_symbol(a);
  }
}

TEST_F(StructuredConstantTest, ArrayElementsAreCountedAgainstTheBounds) {
  tstaticvarsym* a = declare("a: array[1..3] of Byte;", "a");
  read_value(a, "(1, 2, 3)");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{1, 2, 3}));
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
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{'a', 'b', 'c', 0, 0}));

  program->local_symtable->remove_symbol(c);
  c = declare("c: array[0..4] of AnsiChar;", "c");
  read_value(c, "'abcdef'");
  EXPECT_TRUE(messages.contains(3142));
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{'a', 'b', 'c', 'd', 'e'}));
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
    ASSERT_EQ(builder->data_builder->items.size(), 1u) << c.value;
    EXPECT_EQ(builder->data_builder->items[0].kind, tci_address);
    EXPECT_EQ(builder->data_builder->items[0].value, 0u);
    program->local_symtable->remove_symbol(d);
  }
}

// The block of a dynamic-array constant with elements: its label (named
// "$dynarrlab" after the elements' label) in the variable's section, the
// record of reference count -1 and high index, the elements' label at the
// first element, the elements, the end of the elements' symbol; the
// constant itself holds the address of the first element.
class DynamicArrayConstantTest : public StructuredConstantTest {
protected:
  // The separate blocks, each from its tci_label item up to the next.
  std::vector<std::vector<ttypedconstitem>> blocks() const {
    std::vector<std::vector<ttypedconstitem>> result;
    for (const ttypedconstitem& item : builder->separate_data_list->items) {
      if (item.kind == tci_label) result.emplace_back();
      if (!result.empty()) result.back().push_back(item);
    }
    return result;
  }

  // The block whose elements' label is `name`.
  const std::vector<ttypedconstitem>* block_of(
      const std::vector<std::vector<ttypedconstitem>>& all, const std::string& name) const {
    for (const auto& block : all)
      for (const ttypedconstitem& item : block)
        if (item.kind == tci_data_label && item.symbol == name) return &block;
    return nullptr;
  }

  // The ordinal values of a block's items (header included).
  static std::vector<uint64_t> ordinals_of(const std::vector<ttypedconstitem>& block) {
    std::vector<uint64_t> values;
    for (const ttypedconstitem& item : block)
      if (item.kind == tci_ordinal) values.push_back(item.value);
    return values;
  }

  std::string asm_data_name = "P";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
};

TEST_F(DynamicArrayConstantTest, ElementsGoToABlockWithTheHeader) {
  current_asm_data = &asm_data;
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

    // The constant: the address of the first element, typed as the array.
    const auto& data = builder->data_builder->items;
    ASSERT_EQ(data.size(), 1u) << c.value;
    EXPECT_EQ(data[0].kind, tci_address);
    EXPECT_EQ(data[0].value, 0u);
    EXPECT_EQ(data[0].def, d->var_type);
    ASSERT_FALSE(data[0].symbol.empty());

    const auto all = blocks();
    ASSERT_EQ(all.size(), 1u) << c.value;
    const auto& block = all[0];
    const std::vector<ttypedconstitemkind> expected_kinds = {
        tci_label,   tci_record_start, tci_ordinal, tci_ordinal,   tci_data_label,
        tci_ordinal, tci_ordinal,      tci_ordinal, tci_symbol_end, tci_record_end};
    std::vector<ttypedconstitemkind> got_kinds;
    for (const ttypedconstitem& item : block) got_kinds.push_back(item.kind);
    EXPECT_EQ(got_kinds, expected_kinds) << c.value;
    ASSERT_EQ(block.size(), expected_kinds.size());
    // Aligned to 4, named after the elements' label.
    EXPECT_EQ(block[0].section, c.section);
    EXPECT_EQ(block[0].value, 4u);
    EXPECT_EQ(block[0].symbol, data[0].symbol + "$dynarrlab");
    EXPECT_EQ(block[4].symbol, data[0].symbol);
    EXPECT_EQ(block[8].symbol, data[0].symbol);
    // Reference count -1 (pointer-sized), high index 2, the elements.
    EXPECT_EQ(block[2].def, ptr_sint_def);
    EXPECT_EQ(ordinals_of(block), (std::vector<uint64_t>{0xFFFFFFFFu, 2, 1, 2, 3}));
    // The block's record: header and three elements, packed.
    ASSERT_NE(block.back().def, nullptr);
    EXPECT_EQ(block.back().def->byte_size(), 20);
    program->local_symtable->remove_symbol(d);
  }
}

// An array of dynamic arrays: each inner array is a block of its own,
// ended before the outer one, whose elements are the inner addresses (an
// empty inner array is nil); an array of records holds each record's
// fields at their offsets.
TEST_F(DynamicArrayConstantTest, NestedArraysAndRecordElements) {
  current_asm_data = &asm_data;
  tstaticvarsym* n = declare("n: array of array of Byte;", "n");
  read_value(n, "((1, 2), (3), ())");
  EXPECT_TRUE(messages.empty());
  auto all = blocks();
  ASSERT_EQ(all.size(), 3u);
  const auto* outer = block_of(all, builder->data_builder->items.at(0).symbol);
  ASSERT_EQ(outer, &all.back());
  std::vector<const ttypedconstitem*> addresses;
  for (const ttypedconstitem& item : *outer)
    if (item.kind == tci_address) addresses.push_back(&item);
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(ordinals_of(*outer), (std::vector<uint64_t>{0xFFFFFFFFu, 2}));
  const auto* first = block_of(all, addresses[0]->symbol);
  const auto* second = block_of(all, addresses[1]->symbol);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ordinals_of(*first), (std::vector<uint64_t>{0xFFFFFFFFu, 1, 1, 2}));
  EXPECT_EQ(ordinals_of(*second), (std::vector<uint64_t>{0xFFFFFFFFu, 0, 3}));
  EXPECT_TRUE(addresses[2]->symbol.empty());
  program->local_symtable->remove_symbol(n);

  builder.reset();
  tstaticvarsym* r = declare("r: array of record a: Byte; b: LongInt; end;", "r");
  read_value(r, "((a: 1; b: 2), (a: 3; b: 4))");
  EXPECT_TRUE(messages.empty());
  all = blocks();
  ASSERT_EQ(all.size(), 1u);
  // The elements' bytes: each record 8 bytes, b at offset 4.
  ttypedconstdata elements;
  bool in_elements = false;
  for (const ttypedconstitem& item : all[0]) {
    if (item.kind == tci_data_label) in_elements = true;
    if (item.kind == tci_symbol_end) in_elements = false;
    if (in_elements) elements.items.push_back(item);
  }
  EXPECT_EQ(elements.bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0,
                                                    0}));
  EXPECT_EQ(ordinals_of(all[0])[1], 1u);
}

// Faults in the elements: a bad element is reported and the list goes
// on; a missing separator and "[" outside mode Delphi end the compile.
TEST_F(DynamicArrayConstantTest, ElementFaults) {
  current_asm_data = &asm_data;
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
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{1, 2}));
  std::vector<std::string> fields;
  for (const ttypedconstitem& item : builder->data_builder->items)
    if (item.kind == tci_field) fields.push_back(item.symbol);
  EXPECT_EQ(fields, (std::vector<std::string>{"x", "y"}));
}

// The data image of a record, alone and as array elements: the gap
// before an aligned field and the tail up to the record's size are zero
// bytes, so that each field lands at its offset.
TEST_F(StructuredConstantTest, RecordFieldsLandAtTheirOffsets) {
  tstaticvarsym* r = declare("r: record a: Byte; b: LongInt; c: Word; end;"
                             " s: array[0..1] of record a: Byte; b: LongInt; c: Word; end;",
                             "r");
  ASSERT_EQ(r->var_type->byte_size(), 12);
  const auto image = [&]() {
    return builder->data_builder->finished_list(nullptr, nullptr, 0, "", 1)->bytes();
  };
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
  EXPECT_EQ(ordinals(), (std::vector<uint64_t>{0x1D}));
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
  EXPECT_EQ(kinds(), (std::vector<ttypedconstitemkind>{tci_aggregate_start, tci_address,
                                                       tci_aggregate_end}));
  // A method pointer carries its Self as a second nil.
  tstaticvarsym* m = declare("m: TM;", "m");
  read_value(m, "nil");
  EXPECT_EQ(kinds(), (std::vector<ttypedconstitemkind>{tci_aggregate_start, tci_address,
                                                       tci_address, tci_aggregate_end}));
}

}  // namespace
