// LEB128 and the byte-stream helpers: the encodings on every sink, the
// in-place patches, the store readers with values too long for 64 bits,
// and the bounded readers over a file and a section's bounds.

#include "objects/ogleb128.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

using tbytes = std::vector<uint8_t>;

// Returns the whole content of the store from byte 0, wherever its position stands. The position
// is put back afterwards because callers check it or go on using it: the patch test asks for the
// position after this call, and the copy test reads the destination and then appends to it.
tbytes bytes_of(tdynamicarray& store) {
  tbytes result(store.byte_size());
  const int32_t position = store.position();
  store.set_position(0);
  store.read_bytes(result.data(), static_cast<int32_t>(result.size()));
  store.set_position(position);
  return result;
}

// Fills the store with the bytes and puts its position at the start.
void fill(tdynamicarray& store, const tbytes& bytes) {
  store.write_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position behind the last byte, while the patches and the store readers
  // under test work from the current position, so it has to go back to 0.
  store.set_position(0);
}

// Each writer is checked against literal bytes, not against a reader, so a matching mistake in
// both could not cancel out. The minimal forms use as few bytes as the value allows; the fixed5
// forms fill five bytes with continuation bits so that a field can be patched later without moving
// what follows.
TEST(Leb128, EncodingsOfTheWriters) {
  struct tcase {
    // Goes into the failure trace, since the lambda beside it cannot be printed.
    const char* what;
    std::function<void(tdynamicarray&)> put;
    tbytes bytes;
  };
  // LEB128 puts seven bits in a byte, lowest first, and sets 0x80 when more follow: 200 is 0x48
  // plus 1 times 128, giving C8 81, which fixed5 pads with 80 80 00. In the signed form bit 6 of
  // the last byte is the sign, so 63 fits in 3F but 64 needs C0 00, as a lone 40 means -64. For
  // 2^31+15 the fifth byte holds bits 28 to 31 (1000) below three copies of the sign: 1111000, or
  // 78.
  const std::vector<tcase> cases = {
      {"uleb 0", [](tdynamicarray& s) { put_uleb(s, 0); }, {0x00}},
      {"uleb 127", [](tdynamicarray& s) { put_uleb(s, 127); }, {0x7F}},
      {"uleb 128", [](tdynamicarray& s) { put_uleb(s, 128); }, {0x80, 0x01}},
      {"uleb max", [](tdynamicarray& s) { put_uleb(s, UINT64_MAX); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"sleb -1", [](tdynamicarray& s) { put_sleb(s, -1); }, {0x7F}},
      {"sleb 63", [](tdynamicarray& s) { put_sleb(s, 63); }, {0x3F}},
      {"sleb 64", [](tdynamicarray& s) { put_sleb(s, 64); }, {0xC0, 0x00}},
      {"sleb -64", [](tdynamicarray& s) { put_sleb(s, -64); }, {0x40}},
      {"sleb -65", [](tdynamicarray& s) { put_sleb(s, -65); }, {0xBF, 0x7F}},
      {"sleb min", [](tdynamicarray& s) { put_sleb(s, INT64_MIN); },
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
      {"uleb5 0", [](tdynamicarray& s) { put_uleb_fixed5(s, 0); }, {0x80, 0x80, 0x80, 0x80, 0x00}},
      {"uleb5 1", [](tdynamicarray& s) { put_uleb_fixed5(s, 1); }, {0x81, 0x80, 0x80, 0x80, 0x00}},
      {"uleb5 200", [](tdynamicarray& s) { put_uleb_fixed5(s, 200); },
       {0xC8, 0x81, 0x80, 0x80, 0x00}},
      {"uleb5 keeps 32 bits", [](tdynamicarray& s) { put_uleb_fixed5(s, (uint64_t{1} << 35) | 3); },
       {0x83, 0x80, 0x80, 0x80, 0x00}},
      {"uleb5 max", [](tdynamicarray& s) { put_uleb_fixed5(s, UINT32_MAX); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"uleb5 2^32 wraps", [](tdynamicarray& s) { put_uleb_fixed5(s, uint64_t{1} << 32); },
       {0x80, 0x80, 0x80, 0x80, 0x00}},
      // The signed form holds an i32: an address of 2 GiB or more is
      // negative, and the fifth byte never carries more than the sign.
      {"sleb5 i32 max", [](tdynamicarray& s) { put_sleb_fixed5(s, INT32_MAX); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {"sleb5 2^31+15", [](tdynamicarray& s) { put_sleb_fixed5(s, int64_t{0x8000000F}); },
       {0x8F, 0x80, 0x80, 0x80, 0x78}},
      {"sleb5 i32 min", [](tdynamicarray& s) { put_sleb_fixed5(s, INT32_MIN); },
       {0x80, 0x80, 0x80, 0x80, 0x78}},
      {"sleb5 2^32-1", [](tdynamicarray& s) { put_sleb_fixed5(s, int64_t{UINT32_MAX}); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"sleb5 -1", [](tdynamicarray& s) { put_sleb_fixed5(s, -1); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"sleb5 -2", [](tdynamicarray& s) { put_sleb_fixed5(s, -2); },
       {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"sleb5 64", [](tdynamicarray& s) { put_sleb_fixed5(s, 64); },
       {0xC0, 0x80, 0x80, 0x80, 0x00}},
      {"byte", [](tdynamicarray& s) { put_byte(s, 0xAB); }, {0xAB}},
      {"float32 1.0", [](tdynamicarray& s) { put_float32(s, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"float64 -2.0", [](tdynamicarray& s) { put_float64(s, -2.0); },
       {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {"name", [](tdynamicarray& s) { put_wasm_name(s, "env"); }, {0x03, 'e', 'n', 'v'}},
      {"empty name", [](tdynamicarray& s) { put_wasm_name(s, ""); }, {0x00}},
      {"value types",
       [](tdynamicarray& s) {
         // The vector is a LEB128 count followed by one byte for a type, so seven types give 07
         // and seven bytes; the empty list in the next case still writes its count of 00.
         put_value_type_vector(s, {wbt_i32, wbt_i64, wbt_f32, wbt_f64, wbt_v128, wbt_funcref,
                                   wbt_externref});
       },
       {0x07, 0x7F, 0x7E, 0x7D, 0x7C, 0x7B, 0x70, 0x6F}},
      {"no value types", [](tdynamicarray& s) { put_value_type_vector(s, {}); }, {0x00}},
      {"zeros", [](tdynamicarray& s) { put_zero_bytes(s, 3); }, {0, 0, 0}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh store for each case keeps the bytes of one writer out of the next comparison.
    tdynamicarray store(64);
    c.put(store);
    EXPECT_EQ(bytes_of(store), c.bytes);
  }
  // The length function must agree with what the writer really emits. The values sit on both sides
  // of the steps where a byte is added: 127 takes one byte and 128 two, 16383 two and 16384 three,
  // and the largest value ten.
  for (uint64_t v : {uint64_t{0}, uint64_t{127}, uint64_t{128}, uint64_t{16383}, uint64_t{16384},
                     UINT64_MAX}) {
    tdynamicarray store(64);
    put_uleb(store, v);
    EXPECT_EQ(uleb_length(v), static_cast<int32_t>(store.byte_size())) << v;
  }
}

// Covers inputs much longer than the 64 passed to the store's constructor, and the two limits that
// shorten the output: the cut of a name and the end of the source in a copy.
TEST(Leb128, LongNamesAndZeroRunsAndCopies) {
  tdynamicarray store(64);
  put_wasm_name(store, std::string(300, 'n'));
  const tbytes name = bytes_of(store);
  // The prefix must give the length after the cut: 255 is 7F with the continuation bit, then 255
  // >> 7 = 1, so FF 01. ASSERT stops the test here on a wrong size, before the bytes below are
  // indexed.
  ASSERT_EQ(name.size(), 2u + 255u);  // a name is cut to 255 bytes
  EXPECT_EQ(name[0], 0xFF);
  EXPECT_EQ(name[1], 0x01);

  tdynamicarray zeros(64);
  put_zero_bytes(zeros, 5000);
  EXPECT_EQ(zeros.byte_size(), 5000u);

  tdynamicarray source(64);
  tbytes many(9000);
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a block
  // copied a few bytes out of place shows up in the comparison.
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint8_t>(i * 7);
  source.write_bytes(many.data(), static_cast<int32_t>(many.size()));
  // The copy starts at the source's position, not at its beginning, and appends behind the EE
  // already in the destination. Bytes 100 to 8899 of the source are therefore expected after that
  // first byte.
  source.set_position(100);
  tdynamicarray destination(64);
  put_byte(destination, 0xEE);
  copy_dynamic_array_bytes(source, destination, 8800);
  tbytes expected{0xEE};
  expected.insert(expected.end(), many.begin() + 100, many.begin() + 8900);
  EXPECT_EQ(bytes_of(destination), expected);
  // Past the source's end the copy stops with what there is.
  copy_dynamic_array_bytes(source, destination, 1000);
  // The first copy left the source at 8900 of 9000, so only 100 of the 1000 bytes asked for
  // remain: 1 + 8800 + 100 = 8901.
  EXPECT_EQ(destination.byte_size(), 1u + 8900u);
}

// The same writers are run on a store, on an object section and on an output file. The store and
// the section are compared with each other for all four encodings, the file with literal bytes for
// one value.
TEST(Leb128, ThreeSinksWriteTheSameBytes) {
  tmessagecapture capture(true);
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::temp_directory_path() / ("leb_sinks_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  tdynamicarray store(64);
  put_uleb(store, 624485);
  put_sleb(store, -123456);
  put_uleb_fixed5(store, 7);
  put_sleb_fixed5(store, -7);

  TObjData data(ctor_objdata_create{}, "s.o");
  TObjSection* section = data.find_or_create_section("s", 1, {oso_Data}, true);
  put_uleb(*section, 624485);
  put_sleb(*section, -123456);
  put_uleb_fixed5(*section, 7);
  put_sleb_fixed5(*section, -7);
  EXPECT_EQ(bytes_of(*section->data), bytes_of(store));
  // The section carries a size next to its data, and a write through the helpers has to advance
  // both.
  EXPECT_EQ(section->Size, store.byte_size());

  tobjectwriter writer{ctor_objwriter_create{}};
  const std::string name = (folder / "u.bin").string();
  ASSERT_TRUE(writer.open_new_file(name));
  put_uleb(writer, 624485);
  writer.finish_file();
  // The file is read back only once it has been finished. 624485 is 0x98765: the low seven bits 65
  // become E5, the next seven 0E become 8E, and 26 is left for the last byte.
  EXPECT_EQ(read_file(name), "\xE5\x8E\x26");
  fs::remove_all(folder);
}

// A type that has no byte in the binary format ends in an internal error instead of writing some
// placeholder.
TEST(Leb128, ValueTypeWithoutByte) {
  tdynamicarray store(64);
  expect_internal_error(ie_wasm_value_type_without_byte,
                        [&] { put_value_type(store, wbt_Unknown); });
  // The valid type in front shows that the elements are checked beyond the first one.
  expect_internal_error(ie_wasm_value_type_without_byte,
                        [&] { put_value_type_vector(store, {wbt_i32, wbt_Unknown}); });
}

// A patch reads the field at the store's position, adds to it, writes it back at full width and
// leaves the position behind it. The comparison covers the whole store, so a byte changed outside
// the field fails the case too.
TEST(Leb128, PatchesInPlace) {
  struct tcase {
    const char* what;
    tbytes before;
    std::function<void(tdynamicarray&)> patch;
    tbytes after;
  };
  // Adding 300 to a padded zero gives 2C plus 2 times 128, so AC 82, and the 11 behind the field
  // stays. In the minimal field the value is just 05, yet the result takes five bytes and
  // overwrites the four that follow, so a patch needs a field reserved at full width. Sums wrap at
  // 32 bits: 16 + 0x7FFFFFFF is 0x8000000F, stored as a negative number.
  const std::vector<tcase> cases = {
      {"uleb5 plus 300", {0x80, 0x80, 0x80, 0x80, 0x00, 0x11},
       [](tdynamicarray& s) { add_to_uleb_fixed5(s, 300); },
       {0xAC, 0x82, 0x80, 0x80, 0x00, 0x11}},
      {"uleb5 of a minimal field", {0x05, 0x11, 0x22, 0x33, 0x44},
       [](tdynamicarray& s) { add_to_uleb_fixed5(s, 1); }, {0x86, 0x80, 0x80, 0x80, 0x00}},
      {"sleb5 -1 plus -1", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       [](tdynamicarray& s) { add_to_sleb_fixed5(s, -1); }, {0xFE, 0xFF, 0xFF, 0xFF, 0x7F}},
      {"sleb5 -3 plus 10", {0xFD, 0xFF, 0xFF, 0xFF, 0x7F},
       [](tdynamicarray& s) { add_to_sleb_fixed5(s, 10); }, {0x87, 0x80, 0x80, 0x80, 0x00}},
      {"sleb5 up to i32 max", {0x8F, 0x80, 0x80, 0x80, 0x00},
       [](tdynamicarray& s) { add_to_sleb_fixed5(s, 0x7FFFFFF0); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {"sleb5 past i32 max", {0x90, 0x80, 0x80, 0x80, 0x00},
       [](tdynamicarray& s) { add_to_sleb_fixed5(s, 0x7FFFFFFF); }, {0x8F, 0x80, 0x80, 0x80, 0x78}},
      {"sleb5 below i32 min wraps", {0x80, 0x80, 0x80, 0x80, 0x78},
       [](tdynamicarray& s) { add_to_sleb_fixed5(s, -1); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
      {"uleb5 past u32 max wraps", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
       [](tdynamicarray& s) { add_to_uleb_fixed5(s, 2); }, {0x81, 0x80, 0x80, 0x80, 0x00}},
      {"int32 wraps", {0xFF, 0xFF, 0xFF, 0xFF}, [](tdynamicarray& s) { add_to_int32(s, 1); },
       {0x00, 0x00, 0x00, 0x00}},
      {"int32 minus", {0x10, 0x00, 0x00, 0x00}, [](tdynamicarray& s) { add_to_int32(s, -0x11); },
       {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    tdynamicarray store(64);
    fill(store, c.before);
    c.patch(store);
    EXPECT_EQ(bytes_of(store), c.after);
    // The first letter of the case's name selects the width: the names starting with i are the
    // plain four-byte integers, the others five-byte LEB128 fields. A new case has to be named
    // accordingly.
    EXPECT_EQ(store.position(), c.what[0] == 'i' ? 4 : 5);
  }
}

// Reads the same bytes once unsigned and once signed. These readers have no failure result: extra
// groups are dropped and missing ones are simply not there, in contrast to the bounded readers
// further down.
TEST(Leb128, StoreReadersIgnoreGroupsBeyondBit63) {
  struct tcase {
    tbytes bytes;
    uint64_t uvalue;
    int64_t svalue;
  };
  // C0 BB 78 carries the groups 40, 3B and 78, together 0x1E1DC0 or 1973696. Bit 6 of the last
  // group is set, so the signed value is that minus 2^21, which is -123456. In the ten-byte case
  // only the lowest bit of the last group still fits, as bit 63.
  const std::vector<tcase> cases = {
      {{0xE5, 0x8E, 0x26}, 624485, 624485},
      {{0x7F}, 127, -1},
      {{0xC0, 0xBB, 0x78}, 0x1E1DC0, -123456},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, uint64_t{1} << 63, INT64_MIN},
      // Twelve bytes: the groups past bit 63 are read and dropped.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, UINT64_MAX, -1},
      // The end of the data ends a value.
      {{0x81, 0x81}, 0x81, 0x81},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    tdynamicarray store(64);
    fill(store, c.bytes);
    EXPECT_EQ(get_uleb(store), c.uvalue);
    // Dropped groups count as read as well: after the twelve-byte value the position is 12, so
    // whatever follows would be read from the right place.
    EXPECT_EQ(store.position(), static_cast<int32_t>(c.bytes.size()));
    store.set_position(0);
    EXPECT_EQ(get_sleb(store), c.svalue);
  }
}

// The bounded readers over a file of the bytes given.
class BoundedReaderTest : public ::testing::Test {
protected:
  // mkdtemp replaces the X characters in the string itself, which is why it gets a writable buffer
  // and why the name is taken over only after the call has succeeded.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "leb_reader_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Writes the bytes to the one input file of the test, replacing those of the call before, and
  // opens it in the given reader. It returns void because ASSERT_TRUE can only be used in such
  // functions.
  void open(const tbytes& bytes, tobjectreader& file) {
    const fs::path name = root_ / "in.o";
    write_file_bytes(name, bytes);
    ASSERT_TRUE(file.open_whole_file(name.string()));
  }
  void open(const tbytes& bytes) { open(bytes, file_); }

  // A reader of a subclass: the bounded readers reach it through its
  // virtual functions only, where they step through a plain reader's
  // bytes themselves.
  class tsubclassreader : public tobjectreader {
  public:
    tsubclassreader() : tobjectreader(ctor_objreader_create{}) {}
  };

  fs::path root_;
  // Each file reader is declared ahead of the bounded reader that is built from its address.
  // Members are destroyed in reverse order, so the file outlives the reader pointing to it.
  tobjectreader file_{ctor_objreader_create{}};
  TWasmBoundedReader reader_{&file_};
  tsubclassreader sub_file_;
  TWasmBoundedReader sub_reader_{&sub_file_};
};

// The bounded readers report failure, and the test fixes three things for each case: the result,
// the value left in the output and the position. The last two matter on failure too.
TEST_F(BoundedReaderTest, LebValues) {
  const tbytes ten_80 = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  struct tcase {
    const char* what;
    tbytes bytes;
    char kind;  // u: uleb64, U: uleb32, s: sleb64, S: sleb32
    bool ok;
    // Unsigned results are cast back before the comparison, so -1 here stands for UINT64_MAX.
    int64_t value;
  };
  // The 32-bit limits are missed by exactly one: a fifth byte of 10 adds 16 * 2^28 = 2^32, a
  // signed 08 adds 2^31, and FF FF FF FF 77 is -9 * 2^28 + 2^28 - 1 = -2^31 - 1. Those leave 0 in
  // the output, while a 64-bit value cut short leaves what was gathered: 1 + 1 * 128 = 0x81.
  const std::vector<tcase> cases = {
      {"uleb32 of 2^32", {0x80, 0x80, 0x80, 0x80, 0x10}, 'U', false, 0},
      {"uleb32 max", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 'U', true, 4294967295},
      {"uleb64 ten bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 'u', true,
       -1},
      {"uleb64 eleven bytes fail", ten_80, 'u', false, 0},
      {"sleb64 eleven bytes fail", ten_80, 's', false, 0},
      {"uleb64 cut short keeps the bytes read", {0x81, 0x81}, 'u', false, 0x81},
      {"sleb64 low(Int64)", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, 's',
       true, INT64_MIN},
      {"sleb64 -123456", {0xC0, 0xBB, 0x78}, 's', true, -123456},
      {"sleb32 min", {0x80, 0x80, 0x80, 0x80, 0x78}, 'S', true, INT32_MIN},
      {"sleb32 below min", {0xFF, 0xFF, 0xFF, 0xFF, 0x77}, 'S', false, 0},
      {"sleb32 above max", {0x80, 0x80, 0x80, 0x80, 0x08}, 'S', false, 0},
      {"empty file", {}, 'U', false, 0},
  };
  // Each value is read through a plain reader and through a subclass, from
  // the start of the file and from behind a prefix byte; both end at the
  // same position.
  for (const tcase& c : cases) {
    for (const bool prefixed : {false, true}) {
      for (const bool sub : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (prefixed ? ", prefixed" : "") +
                     (sub ? ", subclass reader" : ""));
        tobjectreader& file = sub ? static_cast<tobjectreader&>(sub_file_) : file_;
        TWasmBoundedReader& reader = sub ? sub_reader_ : reader_;
        tbytes bytes = c.bytes;
        // Taken for the start of the value, the prefix 2A would decode as 42 in one byte, so a
        // reader that ignores the file position is noticed.
        if (prefixed) bytes.insert(bytes.begin(), 0x2A);
        open(bytes, file);
        file.set_read_position(prefixed ? 1 : 0);
        switch (c.kind) {
          case 'u': {
            // None of the cases expects 7, so an output the reader did not set fails the
            // comparison, also where the read itself is meant to fail.
            uint64_t v = 7;
            EXPECT_EQ(reader.read_uleb64(v), c.ok);
            EXPECT_EQ(v, static_cast<uint64_t>(c.value));
            break;
          }
          case 'U': {
            uint32_t v = 7;
            EXPECT_EQ(reader.read_uleb32(v), c.ok);
            EXPECT_EQ(v, static_cast<uint32_t>(c.value));
            break;
          }
          case 's': {
            int64_t v = 7;
            EXPECT_EQ(reader.read_sleb64(v), c.ok);
            EXPECT_EQ(v, c.value);
            break;
          }
          // Takes the kind S, the signed 32-bit reader.
          default: {
            int32_t v = 7;
            EXPECT_EQ(reader.read_sleb32(v), c.ok);
            EXPECT_EQ(v, c.value);
          }
        }
        // A value that fails stops behind the bytes it could take (ten at
        // most); the others behind their last byte.
        const int32_t used = !c.ok && c.bytes.size() > 10
                                 ? 10
                                 : static_cast<int32_t>(c.bytes.size());
        EXPECT_EQ(file.read_position(), (prefixed ? 1 : 0) + used);
      }
    }
  }
}

// A LEB128 value that runs on past the section's end stops at the end,
// whichever kind of reader holds the file.
TEST_F(BoundedReaderTest, LebValueCutByTheSectionEnd) {
  // The section ends at 1 + 2 = 3 while the file goes on with 01, the byte that would complete the
  // value. A reader that looks only at the file's end would succeed here.
  for (const bool sub : {false, true}) {
    SCOPED_TRACE(sub ? "subclass reader" : "plain reader");
    tobjectreader& file = sub ? static_cast<tobjectreader&>(sub_file_) : file_;
    TWasmBoundedReader& reader = sub ? sub_reader_ : reader_;
    open({0x00, 0x85, 0x83, 0x01, 0x00}, file);
    reader.bounded_to_section = true;
    reader.section_payload_start = 1;
    reader.section_payload_size = 2;  // bytes 85 83
    file.set_read_position(1);
    uint32_t value = 7;
    EXPECT_FALSE(reader.read_uleb32(value));
    // The 32-bit reader hands out 0 on failure, not the part it has gathered.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(file.read_position(), 3);
    reader.section_payload_size = 3;  // bytes 85 83 01
    file.set_read_position(1);
    EXPECT_TRUE(reader.read_uleb32(value));
    // With the third byte inside the section the groups are 05, 03 and 01: 5 + 3 * 128 + 16384 =
    // 16773, or 0x4185.
    EXPECT_EQ(value, 0x4185u);
    EXPECT_EQ(file.read_position(), 4);
  }
}

TEST_F(BoundedReaderTest, SectionBounds) {
  for (const bool sub : {false, true}) {
    SCOPED_TRACE(sub ? "subclass reader" : "plain reader");
    tobjectreader& file = sub ? static_cast<tobjectreader&>(sub_file_) : file_;
    TWasmBoundedReader& reader = sub ? sub_reader_ : reader_;
    open({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, file);
    reader.bounded_to_section = true;
    reader.section_payload_start = 2;
    reader.section_payload_size = 3;  // bytes 03 04 05
    // The section covers offsets 2 to 4 and ends at 5, so from here two of its bytes are left.
    file.set_read_position(3);
    uint8_t buffer[4] = {0, 0, 0, 0};
    // A read that crosses the end delivers the bytes there are and then fails: 04 and 05 arrive,
    // the rest of the buffer keeps its zeros, and the position stops at the section's end.
    EXPECT_FALSE(reader.read_section_bytes(buffer, 4));  // crosses the section's end
    EXPECT_EQ(buffer[0], 0x04);
    EXPECT_EQ(buffer[1], 0x05);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(file.read_position(), 5);
    EXPECT_FALSE(reader.read_section_bytes(buffer, 1));
    EXPECT_EQ(file.read_position(), 5);
    // Asking for nothing succeeds even at the very end of the section.
    EXPECT_TRUE(reader.read_section_bytes(buffer, 0));
    // A position already past the section's end reads nothing.
    file.set_read_position(6);
    // The end is 5 and the position 6, so the count of bytes left would be -1; it has to act as
    // zero and must not move the position back.
    EXPECT_FALSE(reader.read_section_bytes(buffer, 1));
    EXPECT_EQ(file.read_position(), 6);
    // A LEB128 value that runs past the section's end.
    file.set_read_position(2);
    reader.section_payload_size = 1;
    // A section of one byte can be read exactly to its end. This leaves the position at 3 for the
    // next read.
    EXPECT_TRUE(reader.read_section_bytes(buffer, 1));
    // Without the bound only the file's end counts: the four bytes from offset 3 now cross the old
    // section's end, and the last of them is 07.
    reader.bounded_to_section = false;
    EXPECT_TRUE(reader.read_section_bytes(buffer, 4));
    EXPECT_EQ(buffer[3], 0x07);
    EXPECT_FALSE(reader.read_section_bytes(buffer, 2));  // past the file's end
    EXPECT_EQ(buffer[0], 0x08);
    EXPECT_EQ(file.read_position(), 8);
    file.set_read_position(7);
    // One byte is left in the file, so only that one may reach the four-byte buffer. The length
    // would be -1 as a signed 32-bit number and has to be handled as a huge count.
    EXPECT_FALSE(reader.read_section_bytes(buffer, 0xFFFFFFFFu));
    EXPECT_EQ(file.read_position(), 8);
  }
}

// A name is a 32-bit LEB128 length and then that many bytes. The x behind the valid names shows
// that reading stops at the length and not at the end of the file.
TEST_F(BoundedReaderTest, Names) {
  struct tcase {
    const char* what;
    tbytes bytes;
    bool ok;
    std::string name;
  };
  const std::vector<tcase> cases = {
      {"a name", {0x03, 'e', 'n', 'v', 'x'}, true, "env"},
      {"an empty name", {0x00, 'x'}, true, ""},
      {"a name cut short", {0x05, 'e', 'n'}, false, ""},
      // A length of 4 GB in a tiny file fails before anything is sized.
      {"a length beyond the file", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'}, false, ""},
      {"a length beyond 32 bits", {0x80, 0x80, 0x80, 0x80, 0x10}, false, ""},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.bytes);
    // The old content must not survive: a failed read leaves an empty string, just as an empty
    // name does.
    std::string name = "old";
    EXPECT_EQ(reader_.read_wasm_name(name), c.ok);
    EXPECT_EQ(name, c.name);
  }
  // Inside a section the length must fit the section.
  open({0x03, 'e', 'n', 'v'});
  reader_.bounded_to_section = true;
  reader_.section_payload_start = 0;
  // The length byte itself uses up one of the three section bytes, so two are left for a name of
  // three, although the file holds them all. The position of 1 checked below shows that none of
  // the name was consumed.
  reader_.section_payload_size = 3;
  std::string name;
  EXPECT_FALSE(reader_.read_wasm_name(name));
  EXPECT_EQ(file_.read_position(), 1);
}

}  // namespace
