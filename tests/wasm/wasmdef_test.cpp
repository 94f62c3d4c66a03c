// How the WebAssembly back end sees definitions: small unsigned types,
// aggregates, signature texts and the numbering of signatures.

#include "wasm/wasmdef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/wasm_def_fixture.h"

namespace {

// Checks the translation of compiler definitions into what WebAssembly signatures need. The
// fixture tests build definitions with ord, routine and the compiler's own definition classes,
// then compare the answers case by case: definitions by pointer, signatures by text. The last test
// works on signature strings alone, so it runs without the fixture and checks that equal texts
// share one type index.
class WasmDefTest : public WasmDefFixture {};

TEST_F(WasmDefTest, SmallUnsignedTypesBeyondTheSignedRangeTravelAsSigned) {
  tdef* shortint = ord(s8bit, -128, 127);
  tdef* smallint = ord(s16bit, -32768, 32767);
  // The signed definitions answered for byte-sized and word-sized types are the globals
  // shortint_def and smallint_def. Both point at this test's own objects here, so the table can
  // expect exact pointers.
  tsavedglobal<tdef*> saved_shortint(shortint_def, shortint);
  tsavedglobal<tdef*> saved_smallint(smallint_def, smallint);

  // Only the upper bound decides. 0..127 fits a signed byte and stays as it is, while 100..128
  // goes one past it and becomes shortint; for words the same edge lies between 32767 and 32768.
  tdef* byte = ord(u8bit, 0, 255);
  tdef* small_byte_range = ord(u8bit, 0, 100);
  tdef* byte_edge = ord(u8bit, 0, 127);
  tdef* byte_above_edge = ord(u8bit, 100, 128);
  tdef* ansichar = ord(uchar, 0, 255);
  tdef* word = ord(u16bit, 0, 65535);
  tdef* word_edge = ord(u16bit, 0, 32767);
  tdef* word_above_edge = ord(u16bit, 0, 32768);
  tdef* cardinal = ord(u32bit, 0, 4294967295LL);
  struct tcase {
    const char* what;
    tdef* def;
    tdef* expected;
  };
  const tcase cases[] = {
      {"byte 0..255", byte, shortint},
      {"byte subrange 0..100", small_byte_range, small_byte_range},
      {"byte subrange 0..127", byte_edge, byte_edge},
      {"byte subrange 100..128", byte_above_edge, shortint},
      {"char 0..255", ansichar, shortint},
      {"word 0..65535", word, smallint},
      {"word subrange 0..32767", word_edge, word_edge},
      {"word subrange 0..32768", word_above_edge, smallint},
      {"cardinal", cardinal, cardinal},
      {"shortint", shortint, shortint},
      {"double", double_def, double_def},
      {"nil", nullptr, nullptr},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointers are compared, so a type that needs no change must come back as the same object
    // and not as an equal copy.
    EXPECT_EQ(signed_def_for_small_unsigned(c.def), c.expected);
  }
}

TEST_F(WasmDefTest, AggregatesAreArraysRecordsStringsObjectsAndFiles) {
  std::unique_ptr<tobjectdef> klass(
      cobjectdef->create(ctor_def_create{}, odt_class, "TThing", nullptr, false));
  std::unique_ptr<tdef> pointer(cpointerdef->create(ctor_def_create{}, void_def));
  EXPECT_TRUE(is_aggregate_def(klass.get()));
  EXPECT_FALSE(is_aggregate_def(pointer.get()));
  EXPECT_FALSE(is_aggregate_def(longint_def));
  EXPECT_FALSE(is_aggregate_def(double_def));
  EXPECT_FALSE(is_aggregate_def(nullptr));
}

TEST_F(WasmDefTest, SignatureTexts) {
  std::unique_ptr<tdef> pointer(cpointerdef->create(ctor_def_create{}, void_def));
  struct tcase {
    const char* text;
    tprocdef* def;
  };
  // Parameters stand before the colon and the result after it: LongInt and Double giving Int64 is
  // "iF:I". A pointer is written "i" like a LongInt, and a routine with void_def as its result
  // still has "i" after the colon.
  const tcase cases[] = {
      {"iF:I", routine({longint_def, double_def}, int64_def)},
      {":i", routine({}, void_def)},
      {"fIi:f", routine({single_def, int64_def, pointer.get()}, single_def)},
      {"i:F", routine({pointer.get()}, double_def)},
  };
  for (const tcase& c : cases) EXPECT_EQ(wasm_signature_text(c.def), c.text);
  EXPECT_EQ(wasm_signature_text(nullptr), "");

  // The letter starts as a character that is no type letter, which shows that a refused definition
  // leaves the caller's variable untouched.
  char letter = '?';
  EXPECT_FALSE(wasm_signature_letter(nullptr, letter));
  EXPECT_EQ(letter, '?');
}

TEST(WasmProcTypeLookup, SignaturesAreNumberedInTheOrderFirstAskedFor) {
  // Numbering starts at the 5 given here. The repeated "ii:i" gets its 5 again and uses up no
  // number, so four requests make three entries and leave next_index at 8.
  TWasmProcTypeLookup lookup(5);
  EXPECT_EQ(lookup.type_index_of_signature("ii:i"), 5);
  EXPECT_EQ(lookup.type_index_of_signature("F:I"), 6);
  EXPECT_EQ(lookup.type_index_of_signature("ii:i"), 5);
  EXPECT_EQ(lookup.type_index_of_signature(":i"), 7);
  EXPECT_EQ(lookup.next_index, 8);
  ASSERT_EQ(lookup.entries.count(), 3);
  const TWasmTypeEntry* entry = lookup.entries.lookup("F:I");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->index, 6);
  EXPECT_EQ(entry->name, "");
}

}  // namespace
