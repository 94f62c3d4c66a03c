// The scalar values of typed constants as the data builder lays them out:
// one value of a type is read at the current token and dispatched by its
// kind; the test reads the items of the builder's list and their bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "parser/ptconst.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symvar.h"
#include "tests/parser/factor_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/list_data.h"

namespace {

class TypedConstantTest : public FactorTest {
protected:
  // Reads one value of the type from the text; answers the bytes written.
  std::vector<uint8_t> value_bytes(const std::string& text, tdef* def) {
    start(text + ";");
    variable = std::make_unique<tstaticvarsym>(ctor_sym_create{}, "C", vs_const, def,
                                               tvaroptions{});
    builder = std::make_unique<tasmlisttypedconstbuilder>(variable.get());
    builder->dispatch_typed_const(def);
    return test_support::bytes_of(builder->data_builder->list);
  }

  // The integer constants written, in order.
  std::vector<tai_const*> constants() const {
    return test_support::items_of<tai_const>(builder->data_builder->list, ait_const);
  }

  template <typename T>
  T* keep_def(T* def) {
    defs.emplace_back(def);
    return def;
  }

  std::unique_ptr<tstaticvarsym> variable;
  std::unique_ptr<tasmlisttypedconstbuilder> builder;
  std::vector<std::unique_ptr<tdef>> defs;
};

tstringdef* short_string(int32_t max_length) {
  auto* def = new tstringdef(ctor_def_create_short_string_type{}, static_cast<uint8_t>(max_length), false);
  return def;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(TypedConstantTest, ShortStringsArePaddedWithAZeroThenSpaces) {
  tstringdef* ten = keep_def(short_string(10));
  EXPECT_EQ(value_bytes("'abc'", ten), bytes_of(std::string("\x03" "abc\0      ", 11)));
  EXPECT_TRUE(message_numbers().empty());

  // Too long: warning 3141, cut to the maximum length.
  tstringdef* three = keep_def(short_string(3));
  EXPECT_EQ(value_bytes("'abcde'", three), bytes_of("\x03" "abc"));
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{3141});
}

TEST_F(TypedConstantTest, CurrencyAndCompValues) {
  auto* currency = keep_def(new tfloatdef(ctor_def_create{}, s64currency, false));
  auto* comp = keep_def(new tfloatdef(ctor_def_create{}, s64comp, false));
  struct tcase {
    const char* text;
    tdef* def;
    int64_t stored;
  };
  const std::vector<tcase> cases = {
      {"5", currency, 50000},   {"1.25", currency, 12500}, {"-3", currency, -30000},
      {"2.5", comp, 2},         {"3.5", comp, 4},          {"7", comp, 7},
  };
  // One 64-bit value, little-endian.
  const auto eight_bytes = [](int64_t value) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(value_bytes(c.text, c.def), eight_bytes(c.stored));
    EXPECT_EQ(test_support::all_items_of(builder->data_builder->list).size(), 1u);
    EXPECT_TRUE(message_numbers().empty());
  }
  // 10^16 times 10000 does not fit: 4109, and 0 is stored.
  EXPECT_EQ(value_bytes("10000000000000000", currency), eight_bytes(0));
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4109});
}

TEST_F(TypedConstantTest, SetsOfRegisterSizeAreOneItem) {
  // Sets packed to the byte ({$packset 1}): 0..15 takes two bytes (1..16
  // takes three, rounded to four, as bit 0 stays element 0).
  active_settings.set_alloc_size = 1;
  auto* small = keep_def(new tsetdef(ctor_def_create{}, byte_def, 0, 15, false));
  const std::vector<uint8_t> data = value_bytes("[1, 3, 15]", small);
  // One 16-bit item.
  ASSERT_EQ(constants().size(), 1u);
  EXPECT_EQ(constants()[0]->byte_size(), 2);
  EXPECT_EQ(data, (std::vector<uint8_t>{0x0A, 0x80}));

  auto* large = keep_def(new tsetdef(ctor_def_create{}, byte_def, 0, 255, false));
  EXPECT_EQ(value_bytes("[0, 255]", large).size(), 32u);
  EXPECT_EQ(constants().size(), 32u);
}

TEST_F(TypedConstantTest, OrdinalsAreFittedToTheirType) {
  value_bytes("200", byte_def);
  EXPECT_EQ(value_bytes("200", byte_def), std::vector<uint8_t>{200});
  EXPECT_EQ(value_bytes("-2", smallint_def), (std::vector<uint8_t>{0xFE, 0xFF}));
  // A string is not an integer: 4001, nothing written.
  EXPECT_TRUE(value_bytes("'x'", longint_def).empty());
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{4001});
}

// The base builder leaves every kind of value to its subclass: each slot
// reached on a base object is the shared abstract-method error.
TEST(TypedConstantBaseBuilder, EverySlotIsAbstract) {
  ttypedconstbuilder base(nullptr);
  tnode* node = nullptr;
  const std::vector<std::function<void()>> slots = {
      [&] { base.parse_array_value(nullptr); },
      [&] { base.parse_procvar_value(nullptr); },
      [&] { base.parse_record_value(nullptr); },
      [&] { base.parse_object_value(nullptr); },
      [&] { base.emit_ordinal_value(nullptr, node); },
      [&] { base.emit_float_value(nullptr, node); },
      [&] { base.emit_classref_value(nullptr, node); },
      [&] { base.emit_pointer_value(nullptr, node); },
      [&] { base.emit_set_value(nullptr, node); },
      [&] { base.emit_enum_value(nullptr, node); },
      [&] { base.emit_string_value(nullptr, node); },
  };
  for (const auto& slot : slots) expect_internal_error(211, slot);
}

}  // namespace
