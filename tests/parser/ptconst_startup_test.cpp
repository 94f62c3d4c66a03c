// Typed constants whose values the runtime completes at start-up: a
// resource string in a string constant records an item in the module's
// list of resource-string initialisations and makes the constant writable.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "parser/ptconst.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symvar.h"
#include "tests/parser/typed_constant_fixture.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using StartupItemTest = parser_test::TypedConstantTest;

std::vector<const TTCInitItem*> items_of(const TLinkedList& list) {
  std::vector<const TTCInitItem*> result;
  for (const TLinkedListItem* item = list.first; item != nullptr; item = item->next)
    result.push_back(static_cast<const TTCInitItem*>(item));
  return result;
}

TEST_F(StartupItemTest, ResourceStringsInStringConstantsAreCompletedAtStartUp) {
  declare("c: AnsiString; s: string[10]; r: record a: LongInt; b: AnsiString; end;", "c");
  program->local_symtable->add_symbol(
      cconstsym->create(ctor_sym_create_text{}, "RS", constresourcestring, "hello", nullptr),
      true);
  struct tcase {
    const char* target;
    const char* value;
    bool completed;  // an item is recorded, and the constant is writable
    int64_t offset;  // of the string pointer inside the constant
  };
  const tcase cases[] = {
      {"c", "rs", true, 0},
      {"r", "(a: 1; b: rs)", true, 4},
      // A short string holds its characters: nothing is left for start-up.
      {"s", "rs", false, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.value);
    auto* target = static_cast<tstaticvarsym*>(find(program->local_symtable, c.target));
    ASSERT_NE(target, nullptr);
    asm_data.resourcestring_inits->free_all_items();
    read_value(target, c.value);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(target->var_options.contains(vo_force_finalize), c.completed);
    const std::vector<const TTCInitItem*> recorded = items_of(*asm_data.resourcestring_inits);
    EXPECT_TRUE(items_of(*asm_data.wide_string_inits).empty());
    if (!c.completed) {
      EXPECT_TRUE(recorded.empty());
      continue;
    }
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->constant_symbol, target);
    EXPECT_EQ(recorded[0]->block_label, nullptr);
    EXPECT_EQ(recorded[0]->offset, c.offset);
    EXPECT_EQ(recorded[0]->def, char_pointer);
    ASSERT_NE(recorded[0]->data_label, nullptr);
    EXPECT_EQ(recorded[0]->data_label->name().rfind("RESSTR", 0), 0u)
        << recorded[0]->data_label->name();
    // The text itself is still written as the constant's data.
    const std::vector<uint8_t> blocks = test_support::bytes_of(*builder->separate_data_list);
    const std::string text(blocks.begin(), blocks.end());
    EXPECT_NE(text.find(std::string("hello\0", 6)), std::string::npos);
    builder.reset();
  }
}

// A value inside a dynamic-array constant lives in the array's block: its
// start-up item names the block's label (the one the constant points at,
// placed at the first element) and the element's offset from it, so that
// the runtime fills the element and leaves the constant's pointer alone.
TEST_F(StartupItemTest, ItemsOfDynamicArrayElementsNameTheirBlock) {
  declare("a: array of AnsiString; r: array of record n: LongInt; s: AnsiString; end;", "a");
  program->local_symtable->add_symbol(
      cconstsym->create(ctor_sym_create_text{}, "RS", constresourcestring, "hello", nullptr),
      true);
  struct tcase {
    const char* target;
    const char* value;
    int64_t offset;  // of the string pointer from the first element
  };
  const tcase cases[] = {
      {"a", "('y', rs)", 4},
      {"a", "(rs)", 0},
      {"r", "((n: 1; s: 'x'), (n: 2; s: rs))", 12},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.value);
    auto* target = static_cast<tstaticvarsym*>(find(program->local_symtable, c.target));
    ASSERT_NE(target, nullptr);
    asm_data.resourcestring_inits->free_all_items();
    read_value(target, c.value);
    EXPECT_TRUE(messages.empty());
    const std::vector<const TTCInitItem*> recorded = items_of(*asm_data.resourcestring_inits);
    ASSERT_EQ(recorded.size(), 1u);
    const std::vector<TAsmSymbol*> address = test_support::address_symbols_of(
        test_support::all_items_of(builder->data_builder->list));
    ASSERT_EQ(address.size(), 1u);
    ASSERT_NE(address[0], nullptr);
    EXPECT_EQ(recorded[0]->constant_symbol, target);
    EXPECT_EQ(recorded[0]->block_label, address[0]);
    EXPECT_EQ(recorded[0]->offset, c.offset);
    // Parsing the elements leaves the builder's place as it was.
    EXPECT_EQ(builder->value_block_label, nullptr);
    EXPECT_EQ(builder->value_offset, 0);
    builder.reset();
  }
}

}  // namespace
