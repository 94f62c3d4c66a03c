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
#include "tests/parser/routine_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;
using scanner_test::delphi_mode;

class StructuredConstantTest : public parser_test::ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
  }

  void TearDown() override {
    builder.reset();
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // Declares the variables of the VAR section text (without "var") and
  // answers the one named.
  tstaticvarsym* declare(const std::string& declarations, const std::string& name) {
    start(declarations + " begin");
    bool generic_seen = false;
    parse_variable_declarations(tvar_dec_options{vd_check_generic}, generic_seen);
    tsym* sym = find(program->local_symtable, name);
    EXPECT_NE(sym, nullptr) << name;
    return static_cast<tstaticvarsym*>(sym);
  }

  // Reads the value text as a value of the variable's type.
  void read_value(tstaticvarsym* sym, const std::string& value,
                  const tmodeswitches& mode = default_mode) {
    builder = std::make_unique<tasmlisttypedconstbuilder>(sym);
    start(value + ";", mode);
    builder->dispatch_typed_const(sym->var_type);
  }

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

  std::unique_ptr<tasmlisttypedconstbuilder> builder;
  tsavedglobal<tblock_type> saved_block{current_block_type};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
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
  ttai_typedconstbuilder data;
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
