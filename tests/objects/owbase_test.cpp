// The object-file writer and reader bases: buffering, empty files, create
// and open failures, short reads and positions outside the file, and the
// format bases' section contents and error texts.

#include "objects/owbase.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "msgidx.h"
#include "tests/support/files.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace fs = std::filesystem;

namespace {

class ttestobjdata : public TObjData {
public:
  ttestobjdata(ctor_objdata_create tag, const std::string& name) : TObjData(tag, name) {}
  std::string name_of_section_type(TAsmSectiontype, const std::string& base_name,
                                   TAsmSectionOrder) override {
    return base_name;
  }
};

// A format that places its sections after a 4-byte header and writes their
// bytes where they were placed; write_object_contents counts its calls.
class ttestobjoutput : public TObjOutput {
public:
  using TObjOutput::TObjOutput;
  bool write_object_contents(TObjData* data) override {
    ++calls;
    uint32_t position = 4;
    if (!keep_places) data->place_sections_in_file(position);
    Writer->append_bytes("HEAD", 4);
    write_section_data(data);
    return true;
  }
  int32_t calls = 0;
  bool keep_places = false;
};

// A writer that records the global names it is told of.
class trecordingwriter : public tobjectwriter {
public:
  trecordingwriter() : tobjectwriter(ctor_objwriter_create{}) {}
  void note_global_symbol(const std::string& name) override { names.push_back(name); }
  std::vector<std::string> names;
};

class ObjFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "owbase_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string path(const std::string& name) const { return (root_ / name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> files_in_root() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The texts given with that level (the message output adds the position
  // bit to it).
  std::vector<std::string> texts_with_level(int32_t level) const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : capture_.messages.messages)
      if ((m.level & level) != 0) result.push_back(m.text);
    return result;
  }

  fs::path root_;
  tmessagecapture capture_{true};
};

TEST_F(ObjFileTest, WriterBuffersFullBlocks) {
  tobjectwriter writer{ctor_objwriter_create{}};
  const std::vector<uint8_t> bytes(32769, 0x5A);
  struct tcase {
    uint32_t appended;
    uintmax_t on_disk;
    int32_t buffered;
  };
  for (const tcase& c : std::vector<tcase>{{32768, 0, 32768}, {32769, 32768, 1}, {100, 0, 100}}) {
    SCOPED_TRACE(c.appended);
    ASSERT_TRUE(writer.open_new_file(path("out.o")));
    writer.append_bytes(bytes.data(), c.appended);
    // Until it is finished the file is written under its staged name.
    EXPECT_EQ(fs::file_size(writer.staged_file_name()), c.on_disk);
    EXPECT_EQ(writer.bufidx, c.buffered);
    EXPECT_EQ(writer.FileSize, static_cast<int32_t>(c.appended));
    EXPECT_EQ(writer.ObjectSize, static_cast<int32_t>(c.appended));
    writer.finish_file();
    EXPECT_FALSE(writer.opened);
    EXPECT_EQ(fs::file_size(root_ / "out.o"), c.appended);
  }
  // A full buffer goes out on the next append.
  ASSERT_TRUE(writer.open_new_file(path("out.o")));
  writer.append_bytes(bytes.data(), 32768);
  writer.append_zeros(2050);
  EXPECT_EQ(fs::file_size(writer.staged_file_name()), 32768u);
  EXPECT_EQ(writer.bufidx, 2050);
  writer.finish_file();
  const std::string written = read_file(path("out.o"));
  ASSERT_EQ(written.size(), 32768u + 2050u);
  EXPECT_EQ(written[32767], 0x5A);
  EXPECT_EQ(written.substr(32768), std::string(2050, '\0'));
}

// The hash of a stream is the same however it is cut; a byte changed,
// moved or added (a zero too) gives another.
TEST(ContentHashTest, DependsOnTheBytesNotOnTheirPieces) {
  std::vector<uint8_t> bytes(100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 1);
  auto hash_in_pieces = [&](const std::vector<std::size_t>& pieces) {
    tcontenthash hash;
    std::size_t at = 0;
    for (std::size_t piece : pieces) {
      hash.add(bytes.data() + at, piece);
      at += piece;
    }
    hash.add(bytes.data() + at, bytes.size() - at);
    return hash.value();
  };
  const uint64_t whole = hash_in_pieces({});
  for (const std::vector<std::size_t>& pieces :
       std::vector<std::vector<std::size_t>>{{1}, {7, 1}, {3, 3, 3, 0, 9}, {8, 8}, {99}, {13, 50}})
    EXPECT_EQ(hash_in_pieces(pieces), whole);

  auto hash_of = [](const std::vector<uint8_t>& v) {
    tcontenthash hash;
    hash.add(v.data(), v.size());
    return hash.value();
  };
  std::vector<uint8_t> changed = bytes;
  changed[50] ^= 1;
  std::vector<uint8_t> swapped = bytes;
  std::swap(swapped[8], swapped[9]);
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  for (const std::vector<uint8_t>& other : {changed, swapped, longer})
    EXPECT_NE(hash_of(other), whole);
  EXPECT_NE(hash_of({}), hash_of({0}));
}

// A file a writer that keeps its files known finished is known by its
// bytes; bytes that differ, a file nothing wrote, a file broken off and the
// files of a writer that keeps nothing known are not.
TEST_F(ObjFileTest, FilesTheWritersFinishedAreKnownByTheirBytes) {
  std::vector<uint8_t> bytes(40000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  EXPECT_FALSE(written_by_this_compile(bytes.data(), bytes.size()));
  tobjectwriter writer{ctor_objwriter_create{}};
  ASSERT_TRUE(writer.open_new_file(path("unknown.o")));
  writer.append_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  writer.finish_file();
  EXPECT_FALSE(written_by_this_compile(bytes.data(), bytes.size()));
  writer.keep_known = true;
  ASSERT_TRUE(writer.open_new_file(path("known.o")));
  writer.append_bytes(bytes.data(), 5);
  writer.append_bytes(bytes.data() + 5, 39995);
  // Not before the file is finished.
  EXPECT_FALSE(written_by_this_compile(bytes.data(), bytes.size()));
  writer.finish_file();
  EXPECT_TRUE(written_by_this_compile(bytes.data(), bytes.size()));
  std::vector<uint8_t> changed = bytes;
  changed[39999] ^= 0x80;
  EXPECT_FALSE(written_by_this_compile(changed.data(), changed.size()));
  EXPECT_FALSE(written_by_this_compile(bytes.data(), bytes.size() - 1));
  ASSERT_TRUE(writer.open_new_file(path("broken.o")));
  writer.append_bytes(changed.data(), static_cast<uint32_t>(changed.size()));
  writer.abandon_file();
  EXPECT_FALSE(written_by_this_compile(changed.data(), changed.size()));
}

TEST_F(ObjFileTest, AnEmptyOutputLeavesNoFile) {
  {
    tobjectwriter writer{ctor_objwriter_create{}};
    write_file(path("empty.o"), "old");
    ASSERT_TRUE(writer.open_new_file(path("empty.o")));
    writer.finish_file();
    EXPECT_FALSE(fs::exists(root_ / "empty.o"));
    EXPECT_EQ(files_in_root(), std::vector<std::string>{});
    // A writer freed while open finishes its file.
    ASSERT_TRUE(writer.open_new_file(path("open.o")));
    writer.append_bytes("abc", 3);
  }
  EXPECT_EQ(read_file(path("open.o")), "abc");
}

// A file is written under a staged name beside its own and takes its name
// only when finished: until then the file of that name is the one before
// (or none); a file broken off leaves neither.
TEST_F(ObjFileTest, AFileTakesItsNameOnlyWhenFinished) {
  tobjectwriter writer{ctor_objwriter_create{}};
  write_file(path("u.o"), "old");
  ASSERT_TRUE(writer.open_new_file(path("u.o")));
  writer.append_zeros(40000);
  EXPECT_EQ(read_file(path("u.o")), "old");
  // The staged name is a short one of its own, in the same folder.
  const std::vector<std::string> while_open = files_in_root();
  ASSERT_EQ(while_open.size(), 2u);
  EXPECT_EQ(while_open[1], "u.o");
  EXPECT_EQ(while_open[0].rfind(".zek", 0), 0u) << while_open[0];
  EXPECT_EQ(root_ / while_open[0], fs::path(writer.staged_file_name()));
  writer.finish_file();
  EXPECT_EQ(read_file(path("u.o")), std::string(40000, '\0'));
  EXPECT_EQ(files_in_root(), std::vector<std::string>{"u.o"});

  ASSERT_TRUE(writer.open_new_file(path("v.o")));
  writer.append_bytes("abc", 3);
  writer.abandon_file();
  EXPECT_EQ(files_in_root(), std::vector<std::string>{"u.o"});
}

// Sizes are kept and read back in 32 signed bits: bytes that would take a
// file past 2 GiB are fatal error 8031 before they are written.
TEST_F(ObjFileTest, AFilePast2GiBGives8031) {
  tobjectwriter writer{ctor_objwriter_create{}};
  ASSERT_TRUE(writer.open_new_file(path("huge.o")));
  writer.append_bytes("ab", 2);
  writer.FileSize = INT32_MAX - 2;
  writer.append_bytes("cd", 2);  // exactly 2 GiB - 1 still fits
  EXPECT_THROW(writer.append_bytes("e", 1), ECompilerAbort);
  EXPECT_EQ(writer.FileSize, INT32_MAX);
  EXPECT_EQ(capture_.messages.texts_of(msg_asmw_data_segment_too_large).size(), 1u);
  writer.abandon_file();
}

TEST_F(ObjFileTest, AnUncreatableFileGives9003) {
  tobjectwriter writer{ctor_objwriter_create{}};
  const std::string name = path("no/such/folder/x.o");
  EXPECT_FALSE(writer.open_new_file(name));
  EXPECT_FALSE(writer.opened);
  const std::vector<std::string> texts =
      capture_.messages.texts_of(msg_exec_cant_create_object_file_error_code);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Can't create object file: " + name + " (error code: " +
                          std::to_string(inout_result_from_errno(ENOENT)) + ")"),
            std::string::npos);

  // The object output turns it into a fatal text that ends the compile.
  ttestobjoutput output(&writer);
  capture_.messages.clear();
  EXPECT_THROW(output.open_output_file(name), ECompilerAbort);
  EXPECT_EQ(texts_with_level(vl_fatal),
            std::vector<std::string>{"Can't create object " + name});
}

TEST_F(ObjFileTest, ReaderKeepsItsPositionInsideTheFile) {
  write_file(path("in.o"), "0123456789ABCDEFGHIJ");
  tobjectreader reader{ctor_objreader_create{}};
  ASSERT_TRUE(reader.open_whole_file(path("in.o")));
  EXPECT_EQ(reader.total_size(), 20);
  EXPECT_EQ(reader.source_file_name(), path("in.o"));
  EXPECT_FALSE(reader.walks_archive());
  struct tcase {
    int32_t position;
    int32_t count;
    bool ok;
    std::string copied;
    int32_t position_after;
  };
  const std::vector<tcase> cases = {
      {0, 4, true, "0123", 4},
      {16, 10, false, "GHIJ", 20},  // 10 bytes 4 before the end
      {20, 1, false, "", 20},
      {25, 1, false, "", 20},  // a position past the end reads nothing
      {-3, 2, true, "01", 2},  // a negative one starts at the beginning
      {INT32_MAX, 5, false, "", 20},
      {5, 0, true, "", 5},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.position);
    reader.set_read_position(c.position);
    std::string buffer(static_cast<std::size_t>(c.count), '.');
    EXPECT_EQ(reader.read_bytes(buffer.data(), c.count), c.ok);
    EXPECT_EQ(buffer.substr(0, c.copied.size()), c.copied);
    EXPECT_EQ(buffer.substr(c.copied.size()), std::string(c.count - c.copied.size(), '.'));
    EXPECT_EQ(reader.read_position(), c.position_after);
    EXPECT_EQ(reader.has_bytes_left(), c.position_after < 20);
  }
  tdynamicarray store(64);
  reader.set_read_position(18);
  EXPECT_FALSE(reader.read_into_dynamic_array(store, 5));
  EXPECT_EQ(store.byte_size(), 2u);
  reader.release_file();
  EXPECT_FALSE(reader.opened);
  EXPECT_EQ(reader.total_size(), 0);
  EXPECT_FALSE(reader.read_bytes(store.first_block()->data(), 1));
}

TEST_F(ObjFileTest, UnreadableInputsAreReported) {
  write_file(path("empty.o"), "");
  tobjectreader reader{ctor_objreader_create{}};
  ASSERT_TRUE(reader.open_whole_file(path("empty.o")));
  EXPECT_EQ(reader.total_size(), 0);
  for (const std::string& name : {path("missing.o"), root_.string()}) {
    SCOPED_TRACE(name);
    capture_.messages.clear();
    EXPECT_FALSE(reader.open_whole_file(name));
    EXPECT_FALSE(reader.opened);
    EXPECT_EQ(texts_with_level(vl_error),
              std::vector<std::string>{"Can't open object file: " + name});
  }
}

TEST_F(ObjFileTest, PlainClassesHaveNoSecondConstructor) {
  expect_internal_error(ie_objwriter_unsupported_variant, [] {
    object_writer_class.create(ctor_objwriter_create_unsupported_variant{}, std::string("x.a"));
  });
  expect_internal_error(ie_objreader_unsupported_variant, [] {
    object_reader_class.create(ctor_objreader_create_unsupported_variant{}, std::string("x.a"),
                               false);
  });
}

TEST_F(ObjFileTest, SectionContentsAtTheirPlaces) {
  tobjectwriter writer{ctor_objwriter_create{}};
  ttestobjoutput output(&writer);
  const TClassOf<ttestobjdata, TObjDataClass> test_class;
  output.ObjDataClass = &test_class;
  std::unique_ptr<TObjData> data(output.make_object_data("a/b.o"));
  EXPECT_EQ(data->Name, "b.o");
  data->find_or_create_section("one", 1, {oso_Data}, true)->write_short_text("abc");
  data->find_or_create_section("nobits", 4, {oso_load}, true)->reserve(100);
  data->find_or_create_section("two", 8, {oso_Data}, true)->write_short_text("xy");
  ASSERT_TRUE(output.open_output_file(path("b.o")));
  EXPECT_TRUE(output.write_object_file(data.get()));
  // "HEAD", "abc" at 4, one zero byte, "xy" at 8.
  EXPECT_EQ(read_file(path("b.o")), std::string("HEADabc\0xy", 10));
  EXPECT_EQ(data->find_section("two")->DataAlignBytes, 1);

  // A writer that is already past a section's place.
  output.keep_places = true;
  data->find_section("one")->DataPos = 2;
  ASSERT_TRUE(output.open_output_file(path("c.o")));
  expect_internal_error(ie_objoutput_section_position,
                        [&] { output.write_object_file(data.get()); });
  EXPECT_FALSE(fs::exists(root_ / "c.o"));
}

TEST_F(ObjFileTest, NothingIsWrittenAfterAnError) {
  tobjectwriter writer{ctor_objwriter_create{}};
  ttestobjoutput output(&writer);
  const TClassOf<ttestobjdata, TObjDataClass> test_class;
  output.ObjDataClass = &test_class;
  std::unique_ptr<TObjData> data(output.make_object_data("e.o"));
  data->find_or_create_section("one", 1, {oso_Data}, true)->write_short_text("abc");
  count_error();
  ASSERT_TRUE(output.open_output_file(path("e.o")));
  EXPECT_TRUE(output.write_object_file(data.get()));
  EXPECT_EQ(output.calls, 0);
  EXPECT_FALSE(fs::exists(root_ / "e.o"));
}

TEST_F(ObjFileTest, GlobalSymbolsAreNotedToTheWriter) {
  trecordingwriter writer;
  ttestobjoutput output(&writer);
  ttestobjdata data(ctor_objdata_create{}, "g.o");
  data.find_or_create_section("code", 1, {oso_Data}, true);
  for (TAsmsymbind bind : {AB_GLOBAL, AB_LOCAL, AB_PRIVATE_EXTERN, AB_WEAK, AB_COMMON}) {
    const std::string name = std::string("S") + asm_symbind_name(bind);
    output.note_global_object_symbol(data.define_symbol(name, bind, AT_DATA));
  }
  output.note_global_object_symbol(data.reference_symbol("EXT"));
  EXPECT_EQ(writer.names, (std::vector<std::string>{"SAB_GLOBAL", "SAB_PRIVATE_EXTERN",
                                                    "SAB_COMMON"}));
}

TEST_F(ObjFileTest, SectionBytesAreLoadedFromTheirPlaces) {
  write_file(path("in.o"), "....abcdefgh");
  tobjectreader reader{ctor_objreader_create{}};
  ASSERT_TRUE(reader.open_whole_file(path("in.o")));
  TObjInput input;
  input.Reader = &reader;
  input.InputFileName = "in.o";
  EXPECT_FALSE(input.accepts_object_file(&reader));

  ttestobjdata data(ctor_objdata_create{}, "in.o");
  TObjSection* first = data.find_or_create_section("first", 1, {oso_Data}, true);
  TObjSection* debug = data.find_or_create_section("debug", 1, {oso_Data, oso_debug}, true);
  first->DataPos = 4;
  first->Size = 3;
  debug->DataPos = 9;
  debug->Size = 3;
  {
    tsavedglobal<tglobalswitches> switches(active_settings.global_switch_set);
    active_settings.global_switch_set.include(cs_link_strip);
    EXPECT_TRUE(input.load_section_bytes(&data));
    EXPECT_EQ(first->data->byte_size(), 3u);
    EXPECT_EQ(debug->data->byte_size(), 0u);  // skipped while stripping
  }
  first->data->reset();
  EXPECT_TRUE(input.load_section_bytes(&data));
  EXPECT_EQ(debug->data->byte_size(), 3u);

  // Places and sizes from a damaged file that lie beyond it.
  struct tcase {
    uint32_t position;
    uint32_t size;
  };
  for (const tcase& c : std::vector<tcase>{{10, 3}, {100, 1}, {0x80000000u, 1}, {0, 0xFFFFFFF0u}}) {
    SCOPED_TRACE(c.position);
    first->data->reset();
    first->DataPos = c.position;
    first->Size = c.size;
    capture_.messages.clear();
    EXPECT_FALSE(input.load_section_bytes(&data));
    EXPECT_EQ(texts_with_level(vl_error),
              std::vector<std::string>{"Can't read object data while reading in.o"});
    EXPECT_LE(first->data->byte_size(), 12u);
  }
}

}  // namespace
