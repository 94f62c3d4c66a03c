// Resource strings: the hash of their values, the JSON escapes of the
// ".rsj" file, and the items made of byte and wide resource-string
// constants (names, lengths, source bytes, collection order).  The whole
// file and the object's table are checked through the compiler in the
// command-line tests.

#include "tables/cresstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "tests/symbols/record_unit_fixture.h"

namespace {

tcompilerwidestring units_of(const std::vector<tcompilerwidechar>& units) {
  tcompilerwidestring text;
  for (tcompilerwidechar unit : units) widestring_append_char(&text, unit);
  return text;
}

TEST(ResourceStringHash, IsTheElfHashWithZeroReplaced) {
  struct hash_case {
    std::string bytes;
    uint32_t hash;
  };
  const std::vector<hash_case> cases = {
      {"abc", 26499u},
      {"", 4294967295u},
      // A value whose hash is 0 gets the same replacement.
      {std::string(1, '\0'), 4294967295u},
      {"a\t/\xC3\xA9", 6409177u},
      // Long enough for the top nibble to fold back in.
      {"resource strings are hashed", 91842868u},
      // Bytes above 127 count unsigned.
      {"\xFF\xFE\xFD\xFC\xFB\xFA\xF9\xF8", 249350776u},
  };
  for (const hash_case& c : cases)
    EXPECT_EQ(resource_string_hash(c.bytes), c.hash) << "bytes \"" << c.bytes << "\"";
}

TEST(ResourceStringJson, EscapesByUnit) {
  struct escape_case {
    std::vector<tcompilerwidechar> units;
    std::string text;
  };
  const std::vector<escape_case> cases = {
      {{8, 9, 10, 12, 13}, "\\b\\t\\n\\f\\r"},
      {{'"', '/', '\\'}, "\\\"\\/\\\\"},
      // Other control characters, and everything above 127, as \u with
      // four upper-case digits; 32 and 127 stay as they are.
      {{0, 1, 11, 31, 32, 127, 128}, "\\u0000\\u0001\\u000B\\u001F \x7F\\u0080"},
      {{'a', 0xE9, 0x20AC}, "a\\u00E9\\u20AC"},
      // A surrogate pair is two escapes.
      {{0xD83D, 0xDE00}, "\\uD83D\\uDE00"},
      {{}, ""},
  };
  for (const escape_case& c : cases)
    EXPECT_EQ(resource_string_json_escaped(units_of(c.units)), c.text) << c.text;
}

TEST(ResourceStringUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(resource_string_utf8(units_of({'a', 0xE9, 0x20AC})), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(resource_string_utf8(units_of({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
  EXPECT_EQ(resource_string_utf8(units_of({0xDE00, 'x', 0xD83D})), "\xEF\xBF\xBDx\xEF\xBF\xBD");
}

// Constants of the unit MyUnit being compiled.
class ResourceStringItemTest : public RecordUnitTest {
protected:
  void init_more_units() override { init_symdef_array(); }

  void SetUp() override {
    RecordUnitTest::SetUp();
    ansichar_def = new_ord(unit, "AnsiChar", uchar, 0, 255);
    widechar_def = new_ord(unit, "WideChar", uwidechar, 0, 65535);
  }

  tconstsym* byte_string(std::string_view name, std::string_view bytes,
                         tconsttyp kind = constresourcestring) {
    tconstsym* sym = cconstsym->create(ctor_sym_create_text{}, name, kind, bytes, nullptr);
    unit->add_symbol(sym, false);
    return sym;
  }
  tconstsym* wide_string(std::string_view name, const std::vector<tcompilerwidechar>& units) {
    const tcompilerwidestring text = units_of(units);
    tconstsym* sym =
        cconstsym->create(ctor_sym_create_wide_text{}, name, constwresourcestring, &text);
    unit->add_symbol(sym, false);
    return sym;
  }
};

TEST_F(ResourceStringItemTest, ByteValue) {
  TResourceStringItem item(byte_string("Greeting", "a\t/\xC3\xA9"));
  EXPECT_EQ(item.name, "myunit.greeting");
  EXPECT_FALSE(item.is_wide);
  EXPECT_EQ(item.length, 5);
  EXPECT_EQ(item.hash, 6409177u);
  EXPECT_EQ(item.rsj_line(65001),
            "{\"hash\":6409177,\"name\":\"myunit.greeting\",\"sourcebytes\":[97,9,47,195,169],"
            "\"value\":\"a\\t\\/\\u00E9\"}");
  // Without UTF-8 the bytes are characters of the source code page.
  EXPECT_EQ(item.rsj_line(28591),
            "{\"hash\":6409177,\"name\":\"myunit.greeting\",\"sourcebytes\":[97,9,47,195,169],"
            "\"value\":\"a\\t\\/\\u00C3\\u00A9\"}");
}

TEST_F(ResourceStringItemTest, WideValue) {
  // "a", the euro sign and a character outside the basic plane.
  TResourceStringItem item(wide_string("Price", {'a', 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_TRUE(item.is_wide);
  EXPECT_EQ(item.length, 8);
  // The hash is taken over the UTF-8 encoding.
  EXPECT_EQ(item.hash, resource_string_hash("a\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // Source bytes: each unit low byte first.
  EXPECT_EQ(item.rsj_line(28591),
            "{\"hash\":" + std::to_string(item.hash) +
                ",\"name\":\"myunit.price\",\"sourcebytes\":[97,0,172,32,61,216,0,222],"
                "\"value\":\"a\\u20AC\\uD83D\\uDE00\"}");
}

TEST_F(ResourceStringItemTest, EmptyValue) {
  TResourceStringItem item(byte_string("Nothing", ""));
  EXPECT_EQ(item.length, 0);
  EXPECT_EQ(item.hash, 4294967295u);
  EXPECT_EQ(item.rsj_line(65001),
            "{\"hash\":4294967295,\"name\":\"myunit.nothing\",\"sourcebytes\":[],\"value\":\"\"}");
}

TEST_F(ResourceStringItemTest, NameIsCutTo255Characters) {
  // A unit name may be longer than an identifier.
  TSymtable* table = keep(new tstaticsymtable(std::string(200, 'U'), module->unit_index));
  tconstsym* sym = cconstsym->create(ctor_sym_create_text{}, std::string(100, 'N'),
                                     constresourcestring, "v", nullptr);
  table->add_symbol(sym, false);
  TResourceStringItem item(sym);
  EXPECT_EQ(item.name, std::string(200, 'u') + "." + std::string(54, 'n'));
}

TEST_F(ResourceStringItemTest, CollectsOnlyResourceStringsInSymbolOrder) {
  byte_string("First", "1");
  byte_string("Plain", "not a resource string", conststring);
  wide_string("Second", {'2'});
  byte_string("Third", "3");
  Tresourcestrings strings;
  strings.collect(unit);
  strings.collect(nullptr);
  std::vector<std::string> names;
  for (TLinkedListItem* p = strings.list.first; p != nullptr; p = p->next)
    names.push_back(static_cast<TResourceStringItem*>(p)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"myunit.first", "myunit.second", "myunit.third"}));
  EXPECT_EQ(strings.rsj_text(),
            "{\"version\":1,\"strings\":[\n"
            "{\"hash\":49,\"name\":\"myunit.first\",\"sourcebytes\":[49],\"value\":\"1\"},\n"
            "{\"hash\":50,\"name\":\"myunit.second\",\"sourcebytes\":[50,0],\"value\":\"2\"},\n"
            "{\"hash\":51,\"name\":\"myunit.third\",\"sourcebytes\":[51],\"value\":\"3\"}\n"
            "]}\n");
}

}  // namespace
