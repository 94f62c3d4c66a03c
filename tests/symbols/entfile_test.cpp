// Entry files: layout, buffered reading and writing, the typed primitives,
// the sticky error flag, byte-order swapping, in-place header patching,
// positions and ranges, suspending and resuming.

#include "symbols/entfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/cstreams.h"
#include "tests/support/files.h"

namespace {

// An entry file with the bare 20-byte common header; header flag 4 marks
// a file written in the other byte order.
class ttestentryfile : public tentryfile {
public:
  // The base part is complete here, so the virtual call reaches this class's init_header; from the
  // base constructor it could not.
  explicit ttestentryfile(const std::string& name) : tentryfile(name) { init_header(); }
  // Finishing happens here while header_size, header_data and store_header are still overridden;
  // in the base destructor they would be gone. The tests lean on this: a writer's closing brace
  // completes the file that is then read back.
  ~ttestentryfile() override { finish_and_close(); }

  void init_header() override {
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.id, "TST", 3);
    std::memcpy(header.version, "007", 3);
  }
  // Returns the header length, or -1 for a file shorter than 20 bytes or with another id, on which
  // open_for_reading fails. The flags are tested without swapping, so even a file in the other
  // byte order carries flag 4 in this machine's order.
  int32_t load_header() override {
    stream->set_position(0);
    if (stream->read_bytes(&header, sizeof header) != static_cast<int32_t>(sizeof header))
      return -1;
    if (std::memcmp(header.id, "TST", 3) != 0) return -1;
    change_endian = (header.flags & 4) != 0;
    return sizeof header;
  }
  // With count_only set, create_for_writing succeeds but opens no stream and leaves the mode
  // closed, so the field has to be set before that call.
  bool may_write() const override { return !count_only; }
  void reset_for_writing() override { ++resets; }
  int32_t header_size() const override { return sizeof header; }
  void* header_data() override { return &header; }
  void store_header() override {}

  tentryheader header;
  bool count_only = false;
  int resets = 0;
};

constexpr int32_t test_header_size = sizeof(tentryheader);

class EntryFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the string must be writable and end in them.
    // folder is set only after success and stays empty otherwise.
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-entfile-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // With an error code argument remove_all reports failure there instead of throwing out of
    // TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string path(const char* name) const { return (folder / name).string(); }


  std::filesystem::path folder;
};

// Builds the 6 bytes in front of an entry's data: the size in this machine's byte order, then kind
// and number. The size does not count these 6 bytes: entry_bytes(2, 1, 12) gives 02 00 00 00 01 0C
// on a little-endian machine.
std::string entry_bytes(int32_t size, uint8_t kind, uint8_t number) {
  std::string bytes(6, '\0');
  std::memcpy(bytes.data(), &size, 4);
  bytes[4] = static_cast<char>(kind);
  bytes[5] = static_cast<char>(number);
  return bytes;
}

// The braces zero every field, as memset does in init_header, so the result can be compared with a
// written header byte for byte.
std::string header_bytes(uint32_t flags) {
  tentryheader h{};
  std::memcpy(h.id, "TST", 3);
  std::memcpy(h.version, "007", 3);
  h.flags = flags;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

TEST_F(EntryFileTest, FileWithoutEntriesIsHeaderAndEndEntry) {
  const std::string name = path("empty.tst");
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    EXPECT_EQ(f.mode, entry_file_writing);
    EXPECT_EQ(f.resets, 1);
  }
  // 20 bytes of header and 6 of end entry, 26 in all. The end entry comes from finish_and_close,
  // run by the destructor.
  EXPECT_EQ(read_file(name), header_bytes(0) + entry_bytes(0, 1, 255));

  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  EXPECT_EQ(r.header_version(), 7);
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_FALSE(r.error);
}

// Values are stored without type marks, so the reads must repeat the types and the order of the
// writes.
TEST_F(EntryFileTest, TypedValuesRoundTrip) {
  const std::string name = path("values.tst");
  const std::string long_text(300, 'x');
  const uint8_t set_bytes[4] = {0x01, 0x80, 0x0F, 0xF0};
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_byte(0xAB);
    f.write_bool(true);
    f.write_word(0xBEEF);
    f.write_int32(-123456789);
    f.write_uint32(0xDEADBEEF);
    f.write_int64(-1234567890123456789LL);
    f.write_uint64(0xFEDCBA9876543210ULL);
    f.write_double(3.25);
    f.write_short_string("hello");
    f.write_short_string(long_text);  // cut to 255
    // All 300 characters survive here because an ansi string has a 4-byte length in front, where a
    // short string has a single byte.
    f.write_ansi_string(long_text);
    f.write_ansi_string("");
    // The last argument is the highest byte index, not a count: 3 covers the four bytes of
    // set_bytes.
    f.write_set_bytes(set_bytes, 3);
    f.finish_entry(7);
    f.write_aint(-2);
    f.write_asizeint(-3);
    f.write_asizeuint(4);
    f.write_pint(-5);
    f.write_auint(6);
    f.finish_entry(8);
  }
  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 7);
  EXPECT_EQ(r.read_byte(), 0xAB);
  EXPECT_TRUE(r.read_bool());
  EXPECT_EQ(r.read_word(), 0xBEEF);
  EXPECT_EQ(r.read_int32(), -123456789);
  EXPECT_EQ(r.read_uint32(), 0xDEADBEEFu);
  EXPECT_EQ(r.read_int64(), -1234567890123456789LL);
  EXPECT_EQ(r.read_uint64(), 0xFEDCBA9876543210ULL);
  EXPECT_EQ(r.read_double(), 3.25);
  EXPECT_EQ(r.read_short_string(), "hello");
  EXPECT_EQ(r.read_short_string(), std::string(255, 'x'));
  EXPECT_EQ(r.read_ansi_string(), long_text);
  EXPECT_EQ(r.read_ansi_string(), "");
  uint8_t set_back[4] = {};
  r.read_set_bytes(set_back, 3);
  EXPECT_EQ(std::memcmp(set_back, set_bytes, 4), 0);
  EXPECT_TRUE(r.entry_exhausted());
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.next_entry(), 8);
  // In the order written: 8 for aint, 4 each for asizeint, asizeuint and pint, 8 for auint, 28 in
  // all. The 6 header bytes are not counted.
  EXPECT_EQ(r.entry_size(), 8 + 4 + 4 + 4 + 8);
  EXPECT_EQ(r.read_aint(), -2);
  EXPECT_EQ(r.read_asizeint(), -3);
  EXPECT_EQ(r.read_asizeuint(), 4u);
  EXPECT_EQ(r.read_pint(), -5);
  EXPECT_EQ(r.read_auint(), 6u);
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_FALSE(r.error);
}

// Each read that needs more than the entry holds sets the flag, yields the
// empty value and consumes nothing; the flag stays set for later reads.
TEST_F(EntryFileTest, ReadsPastTheEntryEndSetTheErrorFlag) {
  const std::string name = path("short.tst");
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_byte(0x42);
    f.finish_entry(1);
    f.write_byte(5);  // a short string of 5 characters with only 2 present
    f.write_byte('a');
    f.write_byte('b');
    f.finish_entry(2);
    f.write_int32(10);  // an ansi string of 10 characters with none present
    f.finish_entry(3);
  }
  struct Case {
    const char* what;
    void (*read)(ttestentryfile&);
  };
  const Case cases[] = {
      {"word", [](ttestentryfile& r) { EXPECT_EQ(r.read_word(), 0); }},
      {"int32", [](ttestentryfile& r) { EXPECT_EQ(r.read_int32(), 0); }},
      {"uint64", [](ttestentryfile& r) { EXPECT_EQ(r.read_uint64(), 0u); }},
      {"double", [](ttestentryfile& r) { EXPECT_EQ(r.read_double(), 0.0); }},
      {"real of size 5", [](ttestentryfile& r) { EXPECT_EQ(r.read_real_of_size(5), 0.0); }},
      {"data", [](ttestentryfile& r) {
         // A refused read_data leaves its target as it was, so the 7 stays.
         uint8_t two[2] = {7, 7};
         r.read_data(two, 2);
         EXPECT_EQ(two[0], 7);
       }},
      {"set", [](ttestentryfile& r) {
         // A refused set read clears its target instead: the 9 becomes 0.
         uint8_t set[4] = {9, 9, 9, 9};
         r.read_set_bytes(set, 3);
         EXPECT_EQ(set[0], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new reader, since a flag set by one would carry over to the next.
    ttestentryfile r(name);
    ASSERT_TRUE(r.open_for_reading());
    ASSERT_EQ(r.next_entry(), 1);
    c.read(r);
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.entry_bytes_left(), 1);
    // A successful read does not clear the flag, so it is cleared by hand; otherwise the last
    // check could not tell whether read_byte itself succeeded.
    r.error = false;
    EXPECT_EQ(r.read_byte(), 0x42);  // the byte stayed unread
    EXPECT_FALSE(r.error);
  }

  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  ASSERT_EQ(r.next_entry(), 2);
  EXPECT_EQ(r.read_short_string(), "");
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.entry_bytes_left(), 2);  // the length byte was consumed
  // The next byte, 'a', would be a length of 97 with one byte behind it, so this read cannot
  // succeed either; null is its empty value.
  EXPECT_EQ(r.read_short_string_copy(), nullptr);
  // next_entry passes over what is left of entry 2 and works although the flag is set.
  ASSERT_EQ(r.next_entry(), 3);
  EXPECT_EQ(r.read_ansi_string(), "");
  EXPECT_EQ(r.entry_bytes_left(), 0);
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_TRUE(r.error);  // sticky
}

TEST_F(EntryFileTest, PartialReadsAndSkipping) {
  const std::string name = path("upto.tst");
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_data("abcdef", 6);
    f.finish_entry(1);
    std::vector<uint8_t> big(50000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    f.write_data(big.data(), static_cast<int32_t>(big.size()));
    f.finish_entry(2);
    f.write_int32(99);
    f.finish_entry(3);
  }
  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  char buf[10] = {};
  int32_t actual = -1;
  // Asking for 10 bytes where 6 are left is no error here, unlike with read_data; actual tells how
  // many bytes of buf are valid.
  r.read_data_upto(buf, 10, actual);
  EXPECT_EQ(actual, 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  EXPECT_FALSE(r.error);
  // The 50000-byte entry is skipped unread, past several buffers.
  ASSERT_EQ(r.next_entry(), 2);
  EXPECT_EQ(r.read_byte(), 0);
  EXPECT_EQ(r.read_byte(), 7);
  ASSERT_EQ(r.next_entry(), 3);
  EXPECT_EQ(r.read_int32(), 99);
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_FALSE(r.error);
}

// Entries whose headers land at the buffer's end, straddle it, or left the
// buffer long before the entry was finished.
TEST_F(EntryFileTest, EntryHeadersArePatchedWhereverTheyAre) {
  // Counted from the first entry header, the second starts at 6 + first. For a buffer of B bytes,
  // first = B - 12 puts it at B - 6, so it ends with the buffer; B - 9 puts it at B - 3, three
  // bytes on each side; B - 6 puts it at B.
  const int32_t sizes[] = {0,         10,
                           entry_file_buffer_size - 12,  // next header fills the buffer
                           entry_file_buffer_size - 9,   // next header straddles the end
                           entry_file_buffer_size - 6,   // next header starts a new buffer
                           40000};
  for (int32_t first : sizes) {
    SCOPED_TRACE(first);
    const std::string name = path("patch.tst");
    std::vector<uint8_t> data(static_cast<size_t>(first));
    // The period 251 is prime, so a block misplaced by a power of two does not match by chance.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 251);
    {
      ttestentryfile f(name);
      ASSERT_TRUE(f.create_for_writing());
      f.write_data(data.data(), first);
      f.finish_entry(10);
      f.write_data(data.data(), first);
      f.finish_entry(11);
      f.write_word(0x1234);
      f.finish_entry(12);
    }
    const std::string file = read_file(name);
    // Four entry headers count: those of 10, 11, 12 and the end entry. For first = 10 the file has
    // 20 + 24 + 20 + 2 = 66 bytes.
    ASSERT_EQ(file.size(), static_cast<size_t>(test_header_size + 6 * 4 + 2 * first + 2));
    // An entry's size is known only at finish_entry, after its data, so the header is filled in
    // afterwards. For first = 10 the four headers lie at 20, 36, 52 and 60.
    EXPECT_EQ(file.substr(test_header_size, 6), entry_bytes(first, 1, 10));
    EXPECT_EQ(file.substr(test_header_size + 6 + first, 6), entry_bytes(first, 1, 11));
    EXPECT_EQ(file.substr(test_header_size + 12 + 2 * first, 6), entry_bytes(2, 1, 12));
    EXPECT_EQ(file.substr(file.size() - 6), entry_bytes(0, 1, 255));
    EXPECT_EQ(file.compare(test_header_size + 6, first,
                           std::string(data.begin(), data.end())), 0);

    ttestentryfile r(name);
    ASSERT_TRUE(r.open_for_reading());
    for (uint8_t n : {10, 11}) {
      ASSERT_EQ(r.next_entry(), n);
      std::vector<uint8_t> back(static_cast<size_t>(first));
      r.read_byte_array(back);
      EXPECT_EQ(back, data);
    }
    ASSERT_EQ(r.next_entry(), 12);
    EXPECT_EQ(r.read_word(), 0x1234);
    EXPECT_EQ(r.next_entry(), 255);
    EXPECT_FALSE(r.error);
  }
}

TEST_F(EntryFileTest, SeekEntryFindsMainEntriesOnly) {
  const std::string name = path("seek.tst");
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_byte(1);
    f.finish_entry(20);
    // entry_kind keeps its value for later entries, so it has to go back to main before the entry
    // that is sought.
    f.entry_kind = entry_kind_sub;
    f.write_byte(2);
    f.finish_entry(30);  // a sub-entry numbered like the main entry sought
    f.entry_kind = entry_kind_main;
    f.write_byte(3);
    f.finish_entry(30);
  }
  {
    ttestentryfile r(name);
    ASSERT_TRUE(r.open_for_reading());
    ASSERT_TRUE(r.seek_entry(30));
    EXPECT_EQ(r.entry.kind, entry_kind_main);
    EXPECT_EQ(r.read_byte(), 3);
  }
  {
    ttestentryfile r(name);
    ASSERT_TRUE(r.open_for_reading());
    // A search without a hit stops at the end entry; that is an ordinary result, not an error.
    EXPECT_FALSE(r.seek_entry(40));
    EXPECT_EQ(r.entry.number, 255);
    EXPECT_FALSE(r.error);
  }
}

TEST_F(EntryFileTest, DamagedFilesEndTheEntryLoop) {
  const std::string good = header_bytes(0) + entry_bytes(2, 1, 5) + "xy";
  struct Case {
    const char* what;
    std::string content;
  };
  // The cases end the file where a header is due, leave 3 of a header's 6 bytes, use kind 3, and
  // announce 1000 bytes with 2 present. The third has a sound end entry behind the bad one, which
  // the loop must not reach.
  const Case cases[] = {
      {"cut before the end entry", good},
      {"cut inside an entry header", good + entry_bytes(0, 1, 255).substr(0, 3)},
      {"invalid entry kind", good + entry_bytes(0, 3, 6) + entry_bytes(0, 1, 255)},
      {"entry longer than the file", header_bytes(0) + entry_bytes(1000, 1, 5) + "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = path("damaged.tst");
    write_file(name, c.content);
    ttestentryfile r(name);
    ASSERT_TRUE(r.open_for_reading());
    // Bounds the loop, so a next_entry that did not stop on damage would fail the test instead of
    // hanging it. 0 means damage and 255 the regular end; entries before the damage may still be
    // delivered.
    int guard = 0;
    uint8_t n;
    while ((n = r.next_entry()) != 0 && n != 255 && ++guard < 10) {
    }
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(r.error);
  }
}

TEST_F(EntryFileTest, OpeningFailsWithoutException) {
  ttestentryfile missing(path("missing.tst"));
  EXPECT_FALSE(missing.open_for_reading());
  EXPECT_TRUE(missing.closed);
  EXPECT_EQ(missing.stream, nullptr);

  const std::string name = path("wrong.tst");
  // 40 bytes are enough for a header, so load_header gets past its length check and refuses the
  // id.
  write_file(name, std::string(40, 'Q'));
  ttestentryfile wrong(name);
  // This file could be opened, so refusing it has to undo that: neither a stream nor a reading
  // mode may stay behind.
  EXPECT_FALSE(wrong.open_for_reading());
  EXPECT_TRUE(wrong.closed);
  EXPECT_EQ(wrong.stream, nullptr);
  EXPECT_EQ(wrong.mode, entry_file_closed);

  ttestentryfile nowhere((folder / "no-such-dir" / "x.tst").string());
  EXPECT_FALSE(nowhere.create_for_writing());
}

// A file written in the other byte order: integers, reals and entry sizes
// are swapped on reading, set bytes have their bits reversed, strings and
// raw data stay as they are.
TEST_F(EntryFileTest, OtherByteOrderIsSwappedOnReading) {
  // Puts the highest byte first: be(0x1234, 2) gives 12 34. The shift binds tighter than the mask,
  // so each step cuts out one byte.
  auto be = [](uint64_t value, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(value >> (8 * i) & 0xFF);
    return s;
  };
  double d = -2.5;
  uint64_t d_bits;
  std::memcpy(&d_bits, &d, 8);
  float f = 1.5f;
  uint32_t f_bits;
  std::memcpy(&f_bits, &f, 4);
  // "\x03" stands apart from "abc" because a, b and c are hex digits and would be taken into the
  // escape. The parts have 2, 4, 8, 8, 4, 4, 4, 2 and 2 bytes, 38 in all.
  const std::string data = be(0x1234, 2) + be(0xFFFFFFFE, 4) + be(0x0102030405060708ULL, 8) +
                           be(d_bits, 8) + be(f_bits, 4) + "\x03" "abc" + be(2, 4) + "de" +
                           "\x01\x80";
  std::string entry_header = be(static_cast<uint32_t>(data.size()), 4) + "\x01\x09";
  const std::string content = header_bytes(4) + entry_header + data + be(0, 4) + "\x01\xff";
  const std::string name = path("swapped.tst");
  write_file(name, content);

  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  EXPECT_TRUE(r.change_endian);
  ASSERT_EQ(r.next_entry(), 9);
  EXPECT_EQ(r.entry_size(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(r.read_word(), 0x1234);
  EXPECT_EQ(r.read_int32(), -2);
  EXPECT_EQ(r.read_uint64(), 0x0102030405060708ULL);
  EXPECT_EQ(r.read_double(), -2.5);
  EXPECT_EQ(r.read_real_of_size(4), 1.5);
  EXPECT_EQ(r.read_short_string(), "abc");
  EXPECT_EQ(r.read_ansi_string(), "de");
  // Highest index 1, so two bytes. The bits turn round within a byte: 0000 0001 becomes 1000 0000,
  // and the second byte the reverse.
  uint8_t set[2];
  r.read_set_bytes(set, 1);
  EXPECT_EQ(set[0], 0x80);
  EXPECT_EQ(set[1], 0x01);
  EXPECT_TRUE(r.entry_exhausted());
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_FALSE(r.error);
}

TEST_F(EntryFileTest, CountOnlyModeWritesNothingButMovesOn) {
  ttestentryfile f(path("never.tst"));
  f.count_only = true;
  ASSERT_TRUE(f.create_for_writing());
  EXPECT_EQ(f.mode, entry_file_closed);
  EXPECT_EQ(f.stream, nullptr);
  std::vector<uint8_t> data(40000, 1);
  f.write_data(data.data(), 40000);
  EXPECT_EQ(f.entry_index, 40000);
  // The position keeps counting without a stream: 20 + 6 + 40000 + 6 = 40032 after this call.
  f.finish_entry(3);
  // header, entry header, data, then the next placeholder
  EXPECT_EQ(f.buffer_start + f.buffer_index, test_header_size + 6 + 40000 + 6);
  f.finish_and_close();
  EXPECT_FALSE(std::filesystem::exists(path("never.tst")));
}

TEST_F(EntryFileTest, SuspendAndResumeContinueWhereReadingStopped) {
  const std::string name = path("suspend.tst");
  {
    ttestentryfile f(name);
    ASSERT_TRUE(f.create_for_writing());
    for (int32_t i = 0; i < 10000; ++i) f.write_int32(i);
    f.finish_entry(1);
  }
  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  ASSERT_EQ(r.next_entry(), 1);
  // Stops after 20000 of the entry's 40000 bytes, so suspending has to keep the place within the
  // entry too.
  for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(r.read_int32(), i);
  const int32_t at = r.position();
  r.suspend();
  EXPECT_TRUE(r.closed);
  EXPECT_TRUE(r.suspended);
  EXPECT_EQ(r.stream, nullptr);
  EXPECT_EQ(r.position(), at);
  ASSERT_TRUE(r.resume());
  EXPECT_FALSE(r.closed);
  EXPECT_FALSE(r.suspended);
  for (int32_t i = 5000; i < 10000; ++i) ASSERT_EQ(r.read_int32(), i);
  EXPECT_EQ(r.next_entry(), 255);
  EXPECT_FALSE(r.error);

  // A file that went away while suspended cannot be resumed.
  ttestentryfile gone(name);
  ASSERT_TRUE(gone.open_for_reading());
  gone.suspend();
  // r still has the file open; POSIX allows the removal all the same, while gone has to open the
  // file by name again.
  std::filesystem::remove(name);
  EXPECT_FALSE(gone.resume());
  EXPECT_TRUE(gone.suspended);
}

// A file stored inside a larger one is read through a range of it; such a
// handed-in stream is neither freed nor suspended by the entry file.
TEST_F(EntryFileTest, ReadsAFileInsideALargerOne) {
  const std::string inner_name = path("inner.tst");
  {
    ttestentryfile f(inner_name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_short_string("inside");
    f.finish_entry(4);
  }
  const std::string inner = read_file(inner_name);
  const std::string outer_name = path("outer.pkg");
  // The inner file starts at 100. A read from a wrong offset would meet # bytes and fail on the
  // id.
  write_file(outer_name, std::string(100, '#') + inner + std::string(50, '#'));

  ttestentryfile outer(outer_name + "-unused");
  TCFileStream container(ctor_create_file{}, outer_name, file_mode_read);
  ASSERT_EQ(stream_error, 0);
  outer.stream = &container;  // stands for an open package file
  std::unique_ptr<TCRangeStream> range = outer.sub_stream(100, static_cast<int32_t>(inner.size()));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(outer.sub_stream(1000000, 10), nullptr);
  // container is destroyed before outer, whose destructor would otherwise find a pointer to a
  // stream that is gone.
  outer.stream = nullptr;

  {
    ttestentryfile r("inner");
    ASSERT_TRUE(r.attach_read_stream(range.get()));
    EXPECT_FALSE(r.owns_stream);
    // Has no effect on a handed-in stream, so reading goes on without a resume.
    r.suspend();
    EXPECT_FALSE(r.suspended);
    ASSERT_EQ(r.next_entry(), 4);
    EXPECT_EQ(r.read_short_string(), "inside");
    EXPECT_EQ(r.next_entry(), 255);
    EXPECT_FALSE(r.error);
  }
  // The range stream is still usable after the entry file is gone.
  range->set_position(0);
  char id[3];
  EXPECT_EQ(range->read_bytes(id, 3), 3);
  EXPECT_EQ(std::string(id, 3), "TST");
}

TEST_F(EntryFileTest, PositionAndSeekFollowTheStream) {
  const std::string name = path("pos.tst");
  ttestentryfile f(name);
  EXPECT_EQ(f.position(), 0);
  ASSERT_TRUE(f.create_for_writing());
  f.write_int32(1);
  f.finish_entry(1);
  // The flush brings the buffered bytes into the stream, giving 20 + 6 + 4 + 6 = 36. The last 6
  // are the placeholder for the next entry header.
  f.flush();
  EXPECT_EQ(f.position(), test_header_size + 6 + 4 + 6);
  f.finish_and_close();

  ttestentryfile r(name);
  ASSERT_TRUE(r.open_for_reading());
  r.seek_to(test_header_size);
  EXPECT_EQ(r.position(), test_header_size);
}

}  // namespace
