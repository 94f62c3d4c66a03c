// Constant addresses in typed constants: variables are declared from a
// real VAR section, the pointer value is read by the builder and the one
// address item it writes (symbol plus offset) is checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/nodes/ncgmem.h"
#include "nodes/nmem.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/parser/typed_constant_fixture.h"
#include "tests/scanner/scanner_fixture.h"
#include "tests/support/saved_global.h"

namespace {

using scanner_test::default_mode;

using ConstantAddressTest = parser_test::TypedConstantTest;
using test_support::address_symbols_of;
using test_support::bytes_of;
using test_support::sections_of;

// Each path lands on the variable's symbol at the byte offset of the
// element, field or pointer step it names.
TEST_F(ConstantAddressTest, PathsAddTheirOffsetsToTheVariable) {
  declare(
      "a: array[1..5] of LongInt;"
      "r: record x: LongInt; y: Word; z: LongInt; end;"
      "ra: array[1..3] of record x: LongInt; y: Word; z: LongInt; end;"
      "s: array[0..9] of Char;"
      "pl: ^LongInt; pc: ^Char; pp: Pointer;"
      "b: bitpacked array[0..7] of Byte; w: bitpacked array[1..4] of Int64;",
      "a");
  struct tcase {
    const char* target;  // the constant's variable
    const char* value;
    const char* symbol;  // the variable addressed
    int64_t offset;
  };
  const tcase cases[] = {
      {"pl", "@a", "A", 0},
      {"pl", "@a[1]", "A", 0},
      {"pl", "@a[4]", "A", 12},
      {"pl", "@r.z", "R", 8},
      {"pl", "@ra[2].z", "RA", 20},
      {"pc", "@s[3]", "S", 3},
      // Offsets count in the pointed-to size; "@" gives an untyped pointer.
      {"pl", "@a[2] + 2", "A", 6},
      {"pl", "@a[4] - 3", "A", 9},
      {"pc", "@s[2] + 1", "S", 3},
      {"pp", "Pointer(@a[3])", "A", 8},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.value);
    auto* target = static_cast<tstaticvarsym*>(find(program->local_symtable, c.target));
    ASSERT_NE(target, nullptr);
    read_value(target, c.value);
    // Only the hint on arithmetic with an untyped pointer may appear.
    for (const trecordedmessage& m : messages.messages)
      if (m.number != 4066) ADD_FAILURE() << m.line;
    const std::vector<tai_const*> items =
        test_support::items_of<tai_const>(builder->data_builder->list, ait_const);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_NE(items[0]->symbol, nullptr);
    EXPECT_NE(items[0]->symbol->name().find(c.symbol), std::string::npos)
        << items[0]->symbol->name();
    EXPECT_EQ(items[0]->symbol_offset, c.offset);
  }
  // An element of a bit-packed array has no byte address: 3222.
  for (const char* value : {"@b[3]", "@w[3]"}) {
    SCOPED_TRACE(value);
    read_value(static_cast<tstaticvarsym*>(find(program->local_symtable, "pp")), value);
    EXPECT_NE(messages.first_of(3222), nullptr);
    compile_status.error_total = 0;
    messages.clear();
  }
}

// Paths that are no constant address give 3203 and write nothing; a value
// that is not an address gives 4052.
TEST_F(ConstantAddressTest, PathsThatAreNoConstantAddressAreRefused) {
  declare(
      "a: array[1..5] of LongInt; d: array of LongInt; n: LongInt;"
      "pl: ^LongInt;",
      "a");
  auto* target = static_cast<tstaticvarsym*>(find(program->local_symtable, "pl"));
  struct tcase {
    const char* value;
    int32_t error;
  };
  const tcase cases[] = {
      {"@a[n]", 3203},
      {"@d[1]", 3203},
      {"@a[1] + n", 3203},
      {"@pl^", 3203},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.value);
    read_value(target, c.value);
    EXPECT_NE(messages.first_of(c.error), nullptr);
    EXPECT_TRUE(data_items().empty());
    compile_status.error_total = 0;
  }
}

// Character pointers to text get a zero-terminated block of their own:
// bytes for PChar, UTF-16 units for PWideChar; the pointer addresses its
// first element.
TEST_F(ConstantAddressTest, CharacterPointersGetABlockOfTheirOwn) {
  declare("pc: ^Char; pw: ^WideChar;", "pc");
  read_value(static_cast<tstaticvarsym*>(find(program->local_symtable, "pw")), "'hi'");
  EXPECT_TRUE(messages.empty());
  const std::vector<TAsmSymbol*> address = address_symbols_of(data_items());
  ASSERT_EQ(address.size(), 1u);
  EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
  const auto blocks = sections_of(*builder->separate_data_list);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(bytes_of(test_support::items_of_label(blocks[0], address[0])),
            (std::vector<uint8_t>{'h', 0, 'i', 0, 0, 0}));
}

// "@" before a label, written as a name or as digits, is the address of
// the label's assembler symbol.  The address node of the code generator's
// layer: the WebAssembly one refuses label addresses (tests/lit/wasm).
TEST_F(ConstantAddressTest, LabelsGiveTheAddressOfTheirSymbol) {
  tsavedglobal<const taddrnodeclass*> generic_address(taddrnode_impl, &tcgaddrnode_class);
  tstaticvarsym* target = declare("pp: Pointer;", "pp");
  auto* digits = clabelsym->create(ctor_sym_create{}, "10");
  auto* named = clabelsym->create(ctor_sym_create{}, "Lab");
  program->local_symtable->add_symbol(digits, true);
  program->local_symtable->add_symbol(named, true);
  for (const auto& [value, label] : {std::pair{"@10", digits}, std::pair{"@lab", named}}) {
    SCOPED_TRACE(value);
    read_value(target, value);
    EXPECT_TRUE(messages.empty());
    const std::vector<TAsmSymbol*> address = address_symbols_of(data_items());
    ASSERT_EQ(address.size(), 1u);
    ASSERT_NE(address[0], nullptr);
    EXPECT_EQ(address[0]->name(), label->linker_name());
    EXPECT_EQ(data_bytes(), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
}

}  // namespace
