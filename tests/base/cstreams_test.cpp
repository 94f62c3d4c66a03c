/*
 * Exercises file, memory and range streams, and the helpers that put output files in place, by
 * checking returned values, positions and the global stream_error side by side. Opening,
 * repositioning and the typed reads report through stream_error, while a failed block transfer on
 * a file stream raises EInOutError. Because stream_error is one variable shared by the streams,
 * many tests set it to 0 or -1 before the step they judge. File tests work in a temporary folder
 * made for each test, and memory streams serve both as subjects and as the base beneath range
 * streams.
 */
#include "base/cstreams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

// A folder of its own under the system's temporary directory, removed again
// after each test.
class TempFolder : public ::testing::Test {
protected:
  // mkdtemp rewrites the trailing X characters of its argument, so the pattern must be a writable
  // buffer, and the folder name is known only after the call. stream_error is global and would
  // otherwise carry over the result of an earlier test.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-streams-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    stream_error = 0;
  }
  // This runs even when SetUp stopped at its assertion. The error_code overload keeps a failed
  // removal from throwing out of the teardown.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Only builds the name. Nothing is created, so it serves equally for files that must be missing.
  std::string path(const char* name) const { return (folder / name).string(); }


  // Creates the stream through the replaceable file_stream_class. A failed open still yields an
  // object, so callers must look at stream_error. The file is closed when the pointer dies, which
  // is why tests put streams in inner blocks before they inspect the file on disk.
  std::unique_ptr<TCFileStream> open(const std::string& name, uint16_t mode) const {
    return std::unique_ptr<TCFileStream>(
        file_stream_class->create(ctor_create_file{}, name, mode));
  }

  std::filesystem::path folder;
};

// Byte i holds (i * 7 + 3) modulo 256. As 7 is odd, the values repeat only after 256 bytes, so
// data shifted by a few bytes does not compare equal.
std::string pattern_bytes(int32_t count) {
  std::string s(static_cast<size_t>(count), '\0');
  for (int32_t i = 0; i < count; ++i) s[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 3);
  return s;
}

// Writes at the current position without clearing first, so it expects an empty stream. The rewind
// lets the next read start at the first byte. The returned pointer is the caller's own object.
TCMemoryStream* memory_stream_with(TCMemoryStream& ms, const std::string& content) {
  ms.write_bytes(content.data(), static_cast<int32_t>(content.size()));
  ms.set_position(0);
  return &ms;
}

// A destination that records the size of every write it receives.
class TChunkRecorder : public TCStream {
public:
  int32_t read_bytes(void*, int32_t) override { return 0; }
  // Claiming the full count makes the write look complete, so the copy under test carries on with
  // its next chunk.
  int32_t write_bytes(const void*, int32_t count) override {
    chunks.push_back(count);
    return count;
  }
  int32_t reposition(int32_t, uint16_t) override { return 0; }

  // Kept in order of arrival. A write of zero bytes leaves an entry too.
  std::vector<int32_t> chunks;
};

}  // namespace

using FileStream = TempFolder;

// Follows stream_error across open and close: a failed open leaves 2 there even after the object
// is gone, while a created file ends with 0.
TEST_F(FileStream, OpeningAMissingFileFailsAndCreatingMakesItEmpty) {
  const std::string name = path("new.bin");
  {
    auto f = open(name, file_mode_read);
    EXPECT_EQ(stream_error, 2);  // file not found
    EXPECT_EQ(f->get_file_name(), name);
  }
  EXPECT_EQ(stream_error, 2);  // a stream that never opened keeps the open's result

  {
    auto f = open(path("no-such-dir/x.bin"), file_mode_create);
    // A missing parent folder gives the same number as a missing file. Code 3 belongs to ENOTDIR,
    // as the errno table below shows.
    EXPECT_EQ(stream_error, 2);
  }

  {
    auto f = open(name, file_mode_create);
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(f->measure_size(), 0);
    EXPECT_TRUE(f->at_end());
  }
  EXPECT_EQ(stream_error, 0);  // the close succeeded
  ASSERT_TRUE(std::filesystem::exists(name));
  EXPECT_EQ(std::filesystem::file_size(name), 0u);

  // Creating again replaces the content.
  write_file(name, "old content");
  { auto f = open(name, file_mode_create); }
  // The braces around the stream have closed it by now, so the size on disk is final.
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

TEST_F(FileStream, WritesAndReadsBackNumbersAndStrings) {
  const std::string name = path("data.bin");
  {
    auto f = open(name, file_mode_create);
    ASSERT_EQ(stream_error, 0);
    f->write_byte(0xAB);
    f->write_word(0x1234);
    f->write_dword(0xDEADBEEF);
    f->write_string("hello");
    f->write_string("");
    EXPECT_EQ(stream_error, 0);
  }
  // Numbers are stored low byte first, and a string is a four-byte length followed by its
  // characters. That makes 1 + 2 + 4 + 4 + 5 + 4 = 20 bytes, the last four being the length of the
  // empty string. The explicit 20 is needed because the literal contains zero bytes.
  EXPECT_EQ(read_file(name), std::string("\xAB\x34\x12\xEF\xBE\xAD\xDE\x05\0\0\0hello\0\0\0\0", 20));

  auto f = open(name, file_mode_read);
  ASSERT_EQ(stream_error, 0);
  EXPECT_EQ(f->read_byte(), 0xAB);
  EXPECT_EQ(f->read_word(), 0x1234);
  EXPECT_EQ(f->read_dword(), 0xDEADBEEFu);
  EXPECT_EQ(f->read_string(), "hello");
  EXPECT_EQ(f->read_string(), "");
  EXPECT_EQ(stream_error, 0);
  EXPECT_TRUE(f->at_end());
  // No bytes are left, so this typed read is short. It reports 102 in stream_error instead of
  // throwing.
  f->read_dword();
  EXPECT_EQ(stream_error, 102);
}

TEST_F(FileStream, RepositionsFromEachOrigin) {
  const std::string name = path("hundred.bin");
  write_file(name, pattern_bytes(100));
  auto f = open(name, file_mode_read);
  ASSERT_EQ(stream_error, 0);

  EXPECT_EQ(f->measure_size(), 100);
  EXPECT_EQ(f->get_position(), 0);  // measuring kept the position
  struct tcase {
    int32_t offset;
    uint16_t origin;
    int32_t answer;
  };
  // The rows depend on their order, because origin 1 counts from where the previous row stopped:
  // 30 + 5 gives 35, then 35 - 10 gives 25. In the second row 100 - 200 would be -100 and is held
  // at 0.
  const tcase cases[] = {
      {10, 2, 90},   // from the end the offset counts backwards
      {200, 2, 0},   // never before the start
      {0, 2, 100},
      {30, 0, 30},
      {5, 1, 35},
      {-10, 1, 25},
  };
  for (const tcase& c : cases) {
    // With -1 in place beforehand, the 0 expected below proves that the call itself stored a
    // success.
    stream_error = -1;
    EXPECT_EQ(f->reposition(c.offset, c.origin), c.answer) << c.offset << "," << c.origin;
    EXPECT_EQ(stream_error, 0);
    EXPECT_EQ(f->get_position(), c.answer);
  }
  f->set_position(98);
  // 98 * 7 + 3 is 689, which the cast reduces to 177. One byte remains after it, so the stream is
  // not yet at its end.
  EXPECT_EQ(f->read_byte(), static_cast<uint8_t>(98 * 7 + 3));
  EXPECT_FALSE(f->at_end());

  // Another origin moves nothing.
  f->set_position(40);
  f->reposition(5, 3);
  EXPECT_EQ(stream_error, 103);
  EXPECT_EQ(f->get_position(), 40);
}

TEST_F(FileStream, ChangeSizeTruncatesAndExtends) {
  const std::string name = path("sized.bin");
  write_file(name, pattern_bytes(100));
  {
    auto f = open(name, 2);  // read and write
    ASSERT_EQ(stream_error, 0);
    f->change_size(10);
    EXPECT_EQ(stream_error, 0);
    // Changing the size also moves the position to the new end.
    EXPECT_EQ(f->get_position(), 10);
    EXPECT_EQ(f->measure_size(), 10);
    f->change_size(20);
    EXPECT_EQ(f->measure_size(), 20);
  }
  // Bytes 10 to 19 come back as zeros, not as the old pattern: what was cut off does not return
  // when the file grows again.
  EXPECT_EQ(read_file(name), pattern_bytes(10) + std::string(10, '\0'));
}

TEST_F(FileStream, FailuresOfBlockTransfersRaiseInOutError) {
  // A folder opens for reading but cannot be read.
  auto dir = open(folder.string(), file_mode_read);
  // The open of a folder succeeds and only the read fails, with EISDIR, which maps to 5 like
  // EACCES.
  ASSERT_EQ(stream_error, 0);
  char buffer[4];
  try {
    dir->read_bytes(buffer, 4);
    // Reached only if the read returned normally. It records a failure without ending the test, so
    // the later cases still run.
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.error_code, 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }

  // Writing to a file opened for reading only.
  const std::string name = path("ro.bin");
  write_file(name, "abc");
  auto ro = open(name, file_mode_read);
  ASSERT_EQ(stream_error, 0);
  EXPECT_THROW(ro->write_bytes("x", 1), EInOutError);

  // A stream whose open failed is not open.
  auto missing = open(path("missing"), file_mode_read);
  try {
    missing->read_bytes(buffer, 1);
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    // The transfer reports 103 for the closed state, not the 2 that the failed open had given.
    EXPECT_EQ(e.error_code, 103);
  }
  EXPECT_THROW(missing->at_end(), EInOutError);
  // Unlike the transfers and at_end, repositioning a stream that is not open does not throw and
  // leaves 103 in stream_error.
  missing->reposition(0, 0);
  EXPECT_EQ(stream_error, 103);
}

// What the output helpers do to each kind of name: a plain file is the
// compiler's to stage, replace, remove and make executable; a pipe, a
// device and a link stay as they are found.
TEST_F(FileStream, OutputHelpersLeaveWhatIsNotAPlainFileAsItIs) {
  const std::string plain = path("plain");
  const std::string fifo = path("fifo");
  const std::string device_link = path("null");
  const std::string file_link = path("link");
  const std::string target = path("target");
  write_file(plain, "old");
  // A common umask of 022 takes nothing from 0640, so the mode can be compared exactly further
  // down.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0640), 0);
  std::filesystem::create_symlink("/dev/null", device_link);
  write_file(target, "old");
  ::chmod(target.c_str(), 0600);
  // The link text is relative, so it resolves inside the folder that holds the link.
  std::filesystem::create_symlink("target", file_link);
  // stat follows links, so a link reports the mode of what it points to. The mask drops the file
  // type bits and keeps the permissions.
  const auto mode_of = [](const std::string& name) {
    struct stat status {};
    ::stat(name.c_str(), &status);
    return status.st_mode & 07777;
  };
  // Taken before the helpers run, so the later comparison holds whatever mode the system gives the
  // device.
  const auto mode_of_null = mode_of("/dev/null");

  EXPECT_FALSE(is_special_output(plain));
  EXPECT_FALSE(is_special_output(folder.string()));
  EXPECT_FALSE(is_special_output(path("missing")));
  // The answer depends on what a link leads to: a link to a plain file is not special, while the
  // link to the device is.
  EXPECT_FALSE(is_special_output(file_link));
  EXPECT_TRUE(is_special_output(fifo));
  EXPECT_TRUE(is_special_output(device_link));

  // Written in place, never staged.
  EXPECT_EQ(staged_output_name(fifo), fifo);
  EXPECT_EQ(staged_output_name(device_link), device_link);
  EXPECT_NE(staged_output_name(plain), plain);

  // A failed write removes the plain file and nothing else.
  for (const std::string& name : {fifo, device_link, file_link, plain})
    discard_staged_output(name, name);
  // Each name was passed as both staged and final name, the situation that arises when an output
  // is written in place.
  EXPECT_FALSE(std::filesystem::exists(plain));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(device_link));
  EXPECT_TRUE(std::filesystem::is_symlink(file_link));
  EXPECT_EQ(read_file(target), "old");
  remove_output_file(device_link);
  remove_output_file(fifo);
  EXPECT_TRUE(std::filesystem::is_symlink(device_link));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  make_output_executable(fifo);
  make_output_executable(device_link);
  EXPECT_EQ(mode_of(fifo), 0640u);
  EXPECT_EQ(mode_of("/dev/null"), mode_of_null);

  // Through a link to a plain file: the file is staged beside itself and
  // replaced, the link kept.
  const std::string staged = staged_output_name(file_link);
  // The staged file has to lie in the same folder as the file it will replace.
  EXPECT_EQ(std::filesystem::path(staged).parent_path(), folder);
  write_file(staged, "new");
  EXPECT_EQ(publish_staged_output(staged, file_link), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(file_link));
  EXPECT_EQ(read_file(target), "new");
  make_output_executable(file_link);
  // The mode was 0600 before, so the change reached the target through the link.
  EXPECT_EQ(mode_of(target), 0755u);

  // Bytes copied into a device as it is; a device that refuses them gives
  // the write error.
  EXPECT_EQ(copy_into_output(target, device_link), 0);
  // Not each system has this device. Where it exists, writing to it fails with ENOSPC, which maps
  // to 101.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(copy_into_output(target, "/dev/full"), 101);
  }
  EXPECT_EQ(copy_into_output(path("missing"), device_link), 2);
}

TEST(InOutResult, MapsSystemErrorsToClassicNumbers) {
  struct tcase {
    int error_number;
    int32_t code;
  };
  // Several system errors may share one number: EACCES and EISDIR both become 5.
  const tcase cases[] = {{0, 0},       {ENOENT, 2},    {ENOTDIR, 3}, {EMFILE, 4},
                         {EACCES, 5},  {EISDIR, 5},    {EBADF, 6},   {EIO, 100},
                         {ENOSPC, 101}, {EINVAL, 156}, {ENOMEM, 203}};
  for (const tcase& c : cases) EXPECT_EQ(inout_result_from_errno(c.error_number), c.code);
  EXPECT_EQ(inout_error_text(2), "File not found");
  EXPECT_EQ(inout_error_text(101), "Disk write error");
}

TEST(CopyBytesFrom, MovesChunksOfAtMost1024Bytes) {
  struct tcase {
    int32_t available, asked, copied;
    std::vector<int32_t> chunks;
  };
  // 3000 bytes travel as 1024 + 1024 + 952. When 3000 are asked of a source holding 1500, the
  // third read finds nothing, and its zero-byte write still reaches the target before the copy
  // ends. Asking for 0 writes nothing.
  const tcase cases[] = {
      {3000, 3000, 3000, {1024, 1024, 952}},
      {5000, 1024, 1024, {1024}},
      // An exhausted source ends the copy with what was copied so far.
      {1500, 3000, 1500, {1024, 476, 0}},
      {100, 0, 0, {}},
  };
  for (const tcase& c : cases) {
    TCMemoryStream source;
    memory_stream_with(source, pattern_bytes(c.available));
    TChunkRecorder target;
    stream_error = -1;
    EXPECT_EQ(target.copy_bytes_from(source, c.asked), c.copied) << c.asked;
    EXPECT_EQ(target.chunks, c.chunks) << c.asked;
    // Even a copy cut short by its source counts as a success. Only the returned count shows the
    // difference.
    EXPECT_EQ(stream_error, 0);
  }
}

TEST(CopyBytesFrom, CopiesTheBytesThemselves) {
  TCMemoryStream source, target;
  memory_stream_with(source, pattern_bytes(2500));
  // 2500 bytes take three chunks, so the comparison below also covers the joins between them.
  EXPECT_EQ(target.copy_bytes_from(source, 2500), 2500);
  EXPECT_EQ(std::string(static_cast<const char*>(target.get_memory()), 2500), pattern_bytes(2500));
}

TEST(RangeStream, ReadsOnlyItsWindow) {
  TCMemoryStream base;
  memory_stream_with(base, pattern_bytes(2000));
  stream_error = 0;
  // Declared after its base, the range is destroyed first and never holds a dangling pointer. The
  // base stands at position 0 here, so the range has to find byte 1000 by itself.
  TCRangeStream range(&base, 1000, 40);
  ASSERT_EQ(stream_error, 0);

  char buffer[100];
  EXPECT_EQ(range.read_bytes(buffer, 100), 40);
  EXPECT_EQ(std::string(buffer, 40), pattern_bytes(2000).substr(1000, 40));
  EXPECT_EQ(range.read_bytes(buffer, 100), 0);

  // From the end, offsets count back from the last byte of the range.
  EXPECT_EQ(range.measure_size(), 39);
  EXPECT_EQ(range.reposition(0, 2), 39);
  EXPECT_EQ(range.reposition(5, 0), 5);
  EXPECT_EQ(range.reposition(10, 1), 15);
  // Byte 15 of the range is byte 1015 of the base. Reading it moves the position to 16, which the
  // refused calls below must leave alone.
  EXPECT_EQ(range.read_byte(), static_cast<uint8_t>(1015 * 7 + 3));

  // Offsets beyond the range and unknown origins are refused.
  for (uint16_t origin : {0, 1, 2}) {
    stream_error = 0;
    // A refused call returns the unchanged position, so only stream_error tells it from a move.
    EXPECT_EQ(range.reposition(40, origin), 16);
    EXPECT_EQ(stream_error, 156);
  }
  stream_error = 0;
  range.reposition(0, 7);
  EXPECT_EQ(stream_error, 156);
  EXPECT_EQ(range.get_position(), 16);

  // A position before the window transfers nothing.
  range.reposition(-5, 0);
  // Ten bytes from -5 would overlap the window's first five, yet not even those are delivered.
  EXPECT_EQ(range.read_bytes(buffer, 10), 0);
}

TEST(RangeStream, WritesAreCutAtTheEndOfTheRange) {
  TCMemoryStream base;
  memory_stream_with(base, std::string(20, '.'));
  TCRangeStream range(&base, 5, 4);
  // The window covers base bytes 5 to 8, so four of six characters fit and the next write returns
  // 0. Neither call touches the bytes around the window.
  EXPECT_EQ(range.write_bytes("abcdef", 6), 4);
  EXPECT_EQ(range.write_bytes("x", 1), 0);
  EXPECT_EQ(std::string(static_cast<const char*>(base.get_memory()), 20), ".....abcd...........");
}

TEST(RangeStream, CreationChecksItsBase) {
  TCMemoryStream base;
  memory_stream_with(base, pattern_bytes(100));
  char buffer[4];

  stream_error = 0;
  TCRangeStream no_base(nullptr, 0, 10);
  EXPECT_EQ(stream_error, 155);
  EXPECT_EQ(no_base.read_bytes(buffer, 4), 0);  // inert, not a crash

  struct tcase {
    int32_t start;
    int32_t error;
  };
  // The start may equal the base's size, here 100, which gives a range with nothing to read yet.
  // 101 lies past the end and is refused.
  for (const tcase& c : {tcase{-1, 156}, tcase{101, 156}, tcase{100, 0}, tcase{0, 0}}) {
    stream_error = 0;
    TCRangeStream range(&base, c.start, 10);
    EXPECT_EQ(stream_error, c.error) << c.start;
    if (c.error != 0) {
      EXPECT_EQ(range.write_bytes("abcd", 4), 0);
    }
  }

  // A negative size reaches to the largest position.
  stream_error = 0;
  // The limit becomes 2147483647 - 60, so start plus offset stays within int32_t. The last offset
  // accepted is one below that limit, and the limit itself gives 156.
  TCRangeStream open_ended(&base, 60, -1);
  EXPECT_EQ(stream_error, 0);
  EXPECT_EQ(open_ended.read_bytes(buffer, 4), 4);
  EXPECT_EQ(open_ended.reposition(2147483647 - 60 - 1, 0), 2147483647 - 60 - 1);
  EXPECT_EQ(stream_error, 0);
  open_ended.reposition(2147483647 - 60, 0);
  EXPECT_EQ(stream_error, 156);
}

TEST(MemoryStream, GrowsInStepsOf4096) {
  TCMemoryStream ms;
  // Writing nothing allocates nothing, so the capacity stays 0.
  EXPECT_EQ(ms.write_bytes("", 0), 0);
  EXPECT_EQ(ms.get_capacity(), 0);
  EXPECT_EQ(ms.get_size(), 0);

  EXPECT_EQ(ms.write_bytes("x", 1), 1);
  EXPECT_EQ(ms.get_capacity(), 4096);
  EXPECT_EQ(ms.get_size(), 1);

  const std::string big = pattern_bytes(5000);
  // This lands behind the "x", so the size becomes 5001 and the capacity is rounded up to two
  // steps of 4096. The comparison below skips that first byte.
  EXPECT_EQ(ms.write_bytes(big.data(), 5000), 5000);
  EXPECT_EQ(ms.get_capacity(), 8192);
  EXPECT_EQ(ms.get_size(), 5001);
  EXPECT_EQ(ms.measure_size(), 5001);
  EXPECT_EQ(std::string(static_cast<const char*>(ms.get_memory()) + 1, 5000), big);

  // Shrinking gives memory back and pulls the position from 5001 down to the new end.
  ms.change_size(10);
  EXPECT_EQ(ms.get_capacity(), 4096);
  EXPECT_EQ(ms.get_size(), 10);
  EXPECT_EQ(ms.get_position(), 10);

  ms.clear();
  EXPECT_EQ(ms.get_capacity(), 0);
  EXPECT_EQ(ms.get_size(), 0);
  EXPECT_EQ(ms.get_memory(), nullptr);
}

TEST(MemoryStream, ReadsAndSeeksWithinItsContent) {
  TCMemoryStream ms;
  memory_stream_with(ms, "abcdef");
  char buffer[8] = {};
  EXPECT_EQ(ms.read_bytes(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(ms.read_bytes(buffer, 4), 2);

  // Reading four bytes at the end is a short read.
  stream_error = 0;
  // Exact reads report a shortage in stream_error, whereas read_bytes just returns a smaller
  // count.
  ms.read_exactly(buffer, 4);
  EXPECT_EQ(stream_error, 102);
  ms.set_position(2);
  ms.read_exactly(buffer, 4);
  EXPECT_EQ(stream_error, 0);

  // From the end the offset is added; there is no bounds test.
  EXPECT_EQ(ms.reposition(-2, 2), 4);
  EXPECT_EQ(ms.reposition(3, 2), 9);
  EXPECT_EQ(ms.read_bytes(buffer, 1), 0);
  EXPECT_EQ(ms.reposition(-20, 0), -20);
  EXPECT_EQ(ms.read_bytes(buffer, 1), 0);
  EXPECT_EQ(ms.write_bytes("z", 1), 0);
}

TEST(MemoryStream, WritingBeyondTheEndFillsTheGapWithZeros) {
  TCMemoryStream ms;
  memory_stream_with(ms, "ab");
  ms.set_position(5);
  EXPECT_EQ(ms.write_bytes("z", 1), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(ms.get_memory()), 6), std::string("ab\0\0\0z", 6));
}

TEST(MemoryStream, StringsNeedTheirWholeLength) {
  TCMemoryStream ms;
  ms.write_string("abc");
  ms.set_position(0);
  EXPECT_EQ(ms.read_string(), "abc");

  // A length cut short reads as empty with the short-read error.
  TCMemoryStream cut;
  // The length field takes four bytes and only two are present.
  memory_stream_with(cut, std::string("\x03\x00", 2));
  EXPECT_EQ(cut.read_string(), "");
  EXPECT_EQ(stream_error, 102);
}

TEST(MemoryStream, ShortWritesOfAStringStayVisible) {
  TCMemoryStream base;
  memory_stream_with(base, std::string(6, '.'));
  // Room for the length but not the characters, and for part of a length.
  TCRangeStream room_for_length(&base, 0, 4);
  room_for_length.write_string("abc");
  EXPECT_EQ(stream_error, 103);
  TCRangeStream two_bytes(&base, 4, 2);
  two_bytes.write_string("");
  EXPECT_EQ(stream_error, 103);
}

using MemoryStreamFiles = TempFolder;

TEST_F(MemoryStreamFiles, SavesAndLoadsFiles) {
  const std::string name = path("saved.bin");
  const std::string content = pattern_bytes(6000);
  {
    TCMemoryStream ms;
    memory_stream_with(ms, content);
    ms.save_to_file(name);
    EXPECT_EQ(stream_error, 0);
  }
  EXPECT_EQ(read_file(name), content);

  TCMemoryStream loaded;
  // Loading must replace this content: the size afterwards is 6000, not 6003.
  loaded.write_bytes("old", 3);
  loaded.load_from_file(name);
  EXPECT_EQ(stream_error, 0);
  EXPECT_EQ(loaded.get_size(), 6000);
  EXPECT_EQ(std::string(static_cast<const char*>(loaded.get_memory()), 6000), content);

  // An empty file gives an empty stream.
  write_file(path("empty.bin"), "");
  loaded.load_from_file(path("empty.bin"));
  EXPECT_EQ(stream_error, 0);
  EXPECT_EQ(loaded.get_size(), 0);
}

TEST_F(MemoryStreamFiles, AFailedOpenRaisesWithItsResult) {
  TCMemoryStream ms;
  try {
    ms.load_from_file(path("missing.bin"));
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.error_code, 2);
    EXPECT_STREQ(e.what(), "File not found");
  }
  // The failure is reported twice, in the exception and in stream_error.
  EXPECT_EQ(stream_error, 2);

  memory_stream_with(ms, "abc");
  try {
    ms.save_to_file(path("missing-dir/out.bin"));
    ADD_FAILURE() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.error_code, 2);
  }
}

namespace {

// A substitute file stream class that counts what it opens.
int32_t counted_opens = 0;
class TCountingFileStream : public TCFileStream {
public:
  // Takes the same arguments as the base constructor, because creation passes them through the
  // class reference. The count rises once the base has finished its open.
  TCountingFileStream(ctor_create_file tag, const std::string& name, uint16_t mode)
      : TCFileStream(tag, name, mode) {
    ++counted_opens;
  }
};
// Lives at namespace scope, so the global pointer can refer to it for as long as a test has it
// installed.
const TClassOf<TCountingFileStream, TCFileStreamClass> tcountingfilestream_class;

}  // namespace

TEST_F(MemoryStreamFiles, OpensFilesThroughTheInstalledClass) {
  const TCFileStreamClass* saved = file_stream_class;
  // The pointer is global, so the saved class must be put back or later tests would open their
  // files through this substitute.
  file_stream_class = &tcountingfilestream_class;
  counted_opens = 0;
  TCMemoryStream ms;
  memory_stream_with(ms, "abc");
  ms.save_to_file(path("a.bin"));
  ms.load_from_file(path("a.bin"));
  file_stream_class = saved;
  // One open for saving and one for loading.
  EXPECT_EQ(counted_opens, 2);
  EXPECT_EQ(ms.get_size(), 3);
}
