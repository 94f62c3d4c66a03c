/*
 * Tests reading source files in 32 KB blocks, reading single lines back through a table of line
 * starts, numbering input files, and deriving a module's output names. The disk tests write a real
 * file, reopen it, scan it and then query the same object; the line table filled by the scan is
 * what the later read-back depends on. In-memory inputs and the file manager are tested without
 * touching the disk. The name tests are steered by global options, which must be set before the
 * names are derived and are restored afterwards by a fixture.
 */
#include "base/finput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "driver/systems.h"
#include "tests/support/files.h"
#include "tests/support/saved_global.h"

namespace {

// A folder of its own under the system's temporary directory, removed again
// after each test.
class InputFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-finput-XXXXXX").string();
    // mkdtemp replaces the six X characters in place with a unique ending, so it needs a writable
    // string, and the folder name is taken from the pattern only after the call. A fatal failure
    // in SetUp makes the framework skip the test body.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw for a file system error, so trouble while
    // cleaning up cannot fail a test that has already passed.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  // Writes the file of that name in the test's folder; answers its path.
  std::string write_in_folder(const char* name, const std::string& content) const {
    const std::string full = (folder / name).string();
    write_file(full, content);
    return full;
  }

  std::filesystem::path folder;
};

// Source text of numbered lines of varying length, so that some line
// crosses every 32 KB block boundary.  Line 7 is longer than 255
// characters.
std::vector<std::string> make_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i) + ":";
    const int extra = i == 7 ? 300 : (i * 37) % 90;
    // The first filler letter depends on the line number, so text taken from a wrong offset or a
    // neighbouring line does not compare equal by accident.
    for (int k = 0; k < extra; ++k) line.push_back(static_cast<char>('a' + (i + k) % 26));
    lines.push_back(line);
  }
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines, const std::string& eol) {
  std::string text;
  // The last line gets a terminator too. Two lines "a" and "b" with LF give "a\nb\n", for which
  // scan_all records starts 0, 2 and 4, one more than there are lines.
  for (const std::string& line : lines) text += line + eol;
  return text;
}

// Reads the whole file block by block as the scanner does and records the
// start of every line.  Returns the text read.
std::string scan_all(tinputfile& f) {
  std::string text;
  int32_t line = 1;
  f.record_line_start(line, 0);
  while (true) {
    f.read_next_block();
    // The byte after the block's data must be a zero, also for a short last block, since several
    // tests turn the buffer into a string without giving a length.
    EXPECT_EQ(f.buffer[static_cast<std::size_t>(f.buffer_size)], '\0');
    for (int32_t i = 0; i < f.buffer_size; ++i) {
      text.push_back(f.buffer[static_cast<std::size_t>(i)]);
      // The index is relative to the block, so buffer_start is added to get a file offset; the
      // extra 1 steps past the line feed. A line feed at index 9 of the block starting at 32768
      // puts the next line at 32778. CR is not treated specially here.
      if (f.buffer[static_cast<std::size_t>(i)] == '\n') f.record_line_start(++line, f.buffer_start + i + 1);
    }
    // Tested after the block is consumed, because the read that sets end_of_file can also deliver
    // the final characters.
    if (f.end_of_file) break;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Files

TEST_F(InputFileTest, CreateSplitsTheNameAndOpensNothing) {
  tdosinputfile f("/some/dir/prog.pas");
  EXPECT_EQ(f.path, "/some/dir/");
  EXPECT_EQ(f.name, "prog.pas");
  EXPECT_TRUE(f.closed);
  EXPECT_FALSE(f.is_memory);
  EXPECT_FALSE(f.end_of_file);
  EXPECT_EQ(f.buffer, nullptr);
  // 32768 characters of data and one more byte for the terminating zero.
  EXPECT_EQ(f.max_buffer_size, 32769);
  EXPECT_EQ(f.ref_index, 0);
  EXPECT_EQ(f.file_time, -1);
  EXPECT_EQ(f.next, nullptr);
  EXPECT_EQ(f.stream, nullptr);

  tdosinputfile bare("prog.pas");
  EXPECT_EQ(bare.path, "");
  EXPECT_EQ(bare.name, "prog.pas");
}

TEST_F(InputFileTest, BlocksAndLineStartsAcrossThe32KBoundary) {
  // The same lines are used with both line endings, so the expected text of a line does not change
  // while its offset does. A CR must therefore be dropped by line_text, as scan_all splits on LF
  // alone.
  for (const std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol.size() == 1 ? "LF" : "CR LF");
    const std::vector<std::string> lines = make_lines(2500);  // about 120 KB
    const std::string content = join_lines(lines, eol);
    ASSERT_GT(content.size(), 3u * 32768u);
    tdosinputfile f(write_in_folder("big.pas", content));
    ASSERT_TRUE(f.reopen());
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(f.buffer_start, 0);
    EXPECT_EQ(f.buffer_size, 0);

    // Every block but the last is full; the blocks follow each other.
    f.read_next_block();
    EXPECT_EQ(f.buffer_start, 0);
    EXPECT_EQ(f.buffer_size, 32768);
    EXPECT_FALSE(f.end_of_file);
    f.read_next_block();
    EXPECT_EQ(f.buffer_start, 32768);
    EXPECT_EQ(std::string(f.buffer.get(), 16), content.substr(32768, 16));
    // Reopening a file that is already open starts again at offset 0. Without this the scan would
    // miss the two blocks consumed above and could not equal the whole content.
    ASSERT_TRUE(f.reopen());

    EXPECT_EQ(scan_all(f), content);
    EXPECT_TRUE(f.end_of_file);
    // After the last block, its start plus its size is the file's length, which shows that no
    // block was skipped or counted twice.
    EXPECT_EQ(f.buffer_start + f.buffer_size, static_cast<int32_t>(content.size()));

    // Every line reads back, the ones in earlier blocks and the ones that
    // cross a block boundary included; long lines are cut to 255.
    int crossing = 0;
    int32_t start = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int32_t end = start + static_cast<int32_t>(lines[i].size());
      // Here end is the offset of the line's terminator. A line starting at 32750 with 40
      // characters ends at 32790, so the divisions give 0 and 1 and it counts as crossing. The
      // count guards the test itself: it fails if the generated text stops covering this case.
      if (start / 32768 != end / 32768) ++crossing;
      start = end + static_cast<int32_t>(eol.size());
      ASSERT_EQ(f.line_text(static_cast<int32_t>(i + 1)), lines[i].substr(0, 255)) << "line " << i + 1;
    }
    EXPECT_GE(crossing, 3);
    EXPECT_EQ(f.line_text(7).size(), 255u);
    // Out of range: line 0, below, and beyond the table.
    EXPECT_EQ(f.line_text(0), "");
    EXPECT_EQ(f.line_text(-3), "");
    // Valid indexes end at capacity - 1, so the capacity itself is the first one outside the
    // table.
    EXPECT_EQ(f.line_text(f.line_starts_capacity), "");
  }
}

TEST_F(InputFileTest, LineStartTableGrowsInStepsOf512) {
  tdosinputfile f("x.pas");
  // Line numbers below 1 are ignored and do not even allocate the table.
  f.record_line_start(0, 99);
  f.record_line_start(-1, 99);
  EXPECT_EQ(f.line_starts_capacity, 0);
  f.record_line_start(1, 0);
  EXPECT_EQ(f.line_starts_capacity, 512);
  f.record_line_start(511, 10);
  EXPECT_EQ(f.line_starts_capacity, 512);
  f.record_line_start(512, 20);
  EXPECT_EQ(f.line_starts_capacity, 1024);
  // A jump grows the table in one go to the next multiple of 512 that holds the index: 3000 / 512
  // is 5, so 6 * 512 = 3072 entries. Entries recorded earlier must survive the growth.
  f.record_line_start(3000, 30);
  EXPECT_EQ(f.line_starts_capacity, 3072);
  EXPECT_EQ(f.line_starts[511], 10);
  EXPECT_EQ(f.line_starts[512], 20);
  EXPECT_EQ(f.line_starts[3000], 30);
}

TEST_F(InputFileTest, LineReadBackForAMessageReopensAClosedFile) {
  const std::string text = "program p;\nbegin\n  writeln('x');\nend.\n";
  tdosinputfile f(write_in_folder("p.pas", text));
  ASSERT_TRUE(f.reopen());
  scan_all(f);
  // Releasing a disk file drops its buffer and stream but keeps its path, name and line starts,
  // which the read-back below needs to find the text again.
  f.close_and_release();
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(f.stream, nullptr);

  EXPECT_EQ(f.line_text(3), "  writeln('x');");
  // The read-back leaves the file open, so the two calls after it work on an open file.
  EXPECT_FALSE(f.closed);
  EXPECT_EQ(f.line_text(1), "program p;");
  EXPECT_EQ(f.line_text(4), "end.");
  // Beyond the line table there is no text.
  EXPECT_EQ(f.line_text(600), "");
}

TEST_F(InputFileTest, LineMarkedAsListedStillReadsBack) {
  // An assembler writer marks a listed line by inverting its entry.
  tdosinputfile f(write_in_folder("m.pas", "first\nsecond\nthird\n"));
  ASSERT_TRUE(f.reopen());
  scan_all(f);
  f.line_starts[2] = ~f.line_starts[2];
  f.line_starts[1] = ~f.line_starts[1];
  EXPECT_LT(f.line_starts[1], 0);
  EXPECT_EQ(f.line_text(1), "first");
  EXPECT_EQ(f.line_text(2), "second");
  EXPECT_EQ(f.line_text(3), "third");
}

TEST_F(InputFileTest, MissingFileCannotBeOpened) {
  tdosinputfile f((folder / "absent.pas").string());
  EXPECT_FALSE(f.reopen());
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.stream, nullptr);
  // With a start recorded, the empty answer that follows comes from the file that cannot be opened
  // and not from a missing table entry.
  f.record_line_start(1, 0);
  EXPECT_EQ(f.line_text(1), "");
  EXPECT_EQ(f.modification_time(), -1);

  // A directory is not a source file.
  tdosinputfile dir(folder.string());
  EXPECT_FALSE(dir.reopen());
}

TEST_F(InputFileTest, SuspendAndResumeKeepThePosition) {
  const std::vector<std::string> lines = make_lines(2000);
  const std::string content = join_lines(lines, "\n");
  tdosinputfile f(write_in_folder("s.pas", content));
  ASSERT_TRUE(f.reopen());
  f.read_next_block();
  f.read_next_block();
  ASSERT_EQ(f.buffer_start, 32768);
  const int32_t size = f.buffer_size;
  const std::string block(f.buffer.get(), static_cast<std::size_t>(size));

  EXPECT_FALSE(f.resume());  // an open file is not suspended
  f.suspend();
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(f.stream, nullptr);
  // Position and size outlive the suspension although the buffer is gone; resume must bring back
  // this same block, not the one after it.
  EXPECT_EQ(f.buffer_start, 32768);
  EXPECT_EQ(f.buffer_size, size);

  ASSERT_TRUE(f.resume());
  EXPECT_FALSE(f.closed);
  EXPECT_EQ(f.buffer_start, 32768);
  EXPECT_EQ(f.buffer_size, size);
  EXPECT_EQ(std::string(f.buffer.get(), static_cast<std::size_t>(size)), block);
  // Reading goes on with the following block.
  f.read_next_block();
  // 32768 + 32768: the resumed block counts as already read, so it is neither delivered again nor
  // skipped over.
  EXPECT_EQ(f.buffer_start, 65536);
  EXPECT_EQ(std::string(f.buffer.get(), 20), content.substr(65536, 20));

  // A suspended file that has gone away does not resume.
  f.suspend();
  std::filesystem::remove(folder / "s.pas");
  EXPECT_FALSE(f.resume());
  EXPECT_TRUE(f.closed);
}

TEST_F(InputFileTest, SeekStartsTheNextBlockThere) {
  const std::string content = "0123456789abcdefghij";
  tdosinputfile f(write_in_folder("k.pas", content));
  f.seek(5);  // closed: nothing happens
  EXPECT_EQ(f.buffer_start, 0);
  ASSERT_TRUE(f.reopen());
  // Seeking sets the position and empties the buffer, but loads nothing until the next block is
  // read. From offset 10 the remaining 10 characters fit in one block, so that read also reaches
  // the end of the file.
  f.seek(10);
  EXPECT_EQ(f.buffer_start, 10);
  EXPECT_EQ(f.buffer_size, 0);
  f.read_next_block();
  EXPECT_EQ(f.buffer_start, 10);
  EXPECT_EQ(std::string(f.buffer.get()), "abcdefghij");
  EXPECT_TRUE(f.end_of_file);
}

TEST_F(InputFileTest, ModificationTimeIsFetchedOnce) {
  const std::string name = write_in_folder("t.pas", "x");
  tdosinputfile f(name);
  const int32_t t = f.modification_time();
  EXPECT_NE(t, -1);
  EXPECT_EQ(t, file_time_of_name(name));
  EXPECT_EQ(f.file_time, t);
  // With the file gone, an unchanged answer can only come from the stored file_time; the lookup by
  // name, which stores nothing in the object, now gives -1.
  std::filesystem::remove(name);
  EXPECT_EQ(f.modification_time(), t);
  EXPECT_EQ(file_time_of_name(name), -1);
}

TEST_F(InputFileTest, DefaultOpenHookMakesAClosedHostFile) {
  ASSERT_NE(open_input_file_hook, nullptr);
  // The hook returns a plain pointer that the caller has to delete, hence the unique_ptr around
  // it.
  std::unique_ptr<tinputfile> f(open_input_file_hook(write_in_folder("h.pas", "begin end.")));
  ASSERT_NE(dynamic_cast<tdosinputfile*>(f.get()), nullptr);
  EXPECT_TRUE(f->closed);
  EXPECT_EQ(f->name, "h.pas");
  EXPECT_EQ(f->path, folder.string() + "/");
  ASSERT_TRUE(f->reopen());
  f->read_next_block();
  EXPECT_EQ(std::string(f->buffer.get()), "begin end.");
}

// ---------------------------------------------------------------------------
// In-memory text

TEST(InputFileMemory, MemoryTextIsOneClosedBlock) {
  tdosinputfile f("macro");
  const char text[] = "a := 1;\nb := 2;";
  // The length is passed without the terminator: 7 characters, a line feed and 7 more make 15, and
  // the buffer takes 16. The second line thus starts at offset 8, as recorded below.
  f.set_memory_text(text, 15);
  EXPECT_TRUE(f.is_memory);
  EXPECT_TRUE(f.end_of_file);
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.buffer_start, 0);
  EXPECT_EQ(f.buffer_size, 15);
  EXPECT_EQ(f.max_buffer_size, 16);
  EXPECT_EQ(std::string(f.buffer.get()), text);
  EXPECT_EQ(f.buffer[15], '\0');

  // There is no further block and no file to reopen.
  f.end_of_file = false;
  // For memory text this sets end_of_file again and leaves the buffer as it is, so a scanner loop
  // stops instead of asking for a file.
  f.read_next_block();
  EXPECT_TRUE(f.end_of_file);
  EXPECT_EQ(f.buffer_size, 15);
  EXPECT_TRUE(f.resume());
  EXPECT_TRUE(f.closed);

  f.record_line_start(1, 0);
  f.record_line_start(2, 8);
  EXPECT_EQ(f.line_text(1), "a := 1;");
  EXPECT_EQ(f.line_text(2), "b := 2;");
  EXPECT_TRUE(f.closed);

  // Unlike a disk file, a memory input also loses its name and path here. Its text existed only in
  // the buffer, so no line can be read back afterwards.
  f.close_and_release();
  EXPECT_EQ(f.buffer, nullptr);
  EXPECT_EQ(f.name, "");
  EXPECT_EQ(f.path, "");
  EXPECT_EQ(f.line_text(1), "");
}

TEST(InputFileMemory, ResumeMovesTheRestToTheFront) {
  tdosinputfile f("macro");
  f.set_memory_text("abcdefgh", 8);
  // Three characters count as consumed. resume keeps the remaining 8 - 3 = 5, moves them to the
  // front and resets the start to 0, so offsets after it are relative to "defgh".
  f.set_buffer_start(3);
  EXPECT_TRUE(f.resume());
  EXPECT_EQ(f.buffer_start, 0);
  EXPECT_EQ(f.buffer_size, 5);
  EXPECT_EQ(std::string(f.buffer.get()), "defgh");

  tdosinputfile empty("e");
  empty.set_memory_text("", 0);
  EXPECT_EQ(empty.buffer_size, 0);
  EXPECT_EQ(empty.max_buffer_size, 1);
  EXPECT_EQ(empty.buffer[0], '\0');
  EXPECT_TRUE(empty.resume());
}

// ---------------------------------------------------------------------------
// The input-file manager

TEST(InputFileManager, NumbersFilesFromOneAndGrows) {
  tinputfilemanager m;
  EXPECT_EQ(m.file_of_index(1), nullptr);
  // Expected capacity after each file: four fit at first, the fifth raises it to 9, and the tenth,
  // added below, to 16.
  const std::vector<int32_t> capacities = {4, 4, 4, 4, 9, 9, 9, 9, 9};
  std::vector<tinputfile*> made;
  for (std::size_t i = 0; i < capacities.size(); ++i) {
    tinputfile* f = new tdosinputfile("dir" + std::to_string(i) + "/f" + std::to_string(i) + ".inc");
    m.enlist_file(f);
    made.push_back(f);
    EXPECT_EQ(f->ref_index, static_cast<int32_t>(i + 1));
    EXPECT_EQ(m.count, static_cast<int32_t>(i + 1));
    EXPECT_EQ(m.capacity, capacities[i]) << "after file " << i + 1;
  }
  // 9 + 2 + 1 + 4
  tinputfile* last = new tdosinputfile("z.inc");
  m.enlist_file(last);
  EXPECT_EQ(m.capacity, 16);

  for (std::size_t i = 0; i < made.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i + 1);
    EXPECT_EQ(m.file_of_index(index), made[i]);
    EXPECT_EQ(m.name_of_index(index), "f" + std::to_string(i) + ".inc");
    EXPECT_EQ(m.path_of_index(index), "dir" + std::to_string(i) + "/");
  }
  EXPECT_EQ(m.file_of_index(10), last);
  // 11 is the important case: it lies within the capacity of 16 but above the count of 10, so
  // lookups must check the count and not the capacity.
  for (int32_t index : {0, -1, 11, 1000}) {
    EXPECT_EQ(m.file_of_index(index), nullptr);
    EXPECT_EQ(m.name_of_index(index), "");
    EXPECT_EQ(m.path_of_index(index), "");
  }
}

TEST(InputFileManager, MemoryInputsAreNotEnlisted) {
  tinputfilemanager m;
  tdosinputfile macro("macro");
  macro.set_memory_text("x", 1);
  m.enlist_file(&macro);
  // A refused input uses up no number, so the disk file enlisted next still becomes number 1.
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(macro.ref_index, 0);
  m.enlist_file(new tdosinputfile("a.pas"));
  EXPECT_EQ(m.file_of_index(1)->name, "a.pas");
}

// ---------------------------------------------------------------------------
// Modules

TEST(ModuleBase, CreateNamesAndNumbers) {
  tmodulebase a("MyUnit");
  tmodulebase b("other");
  EXPECT_EQ(a.module_name, "MYUNIT");
  EXPECT_EQ(a.real_module_name, "MyUnit");
  EXPECT_EQ(a.state, ms_registered);
  EXPECT_GE(a.unit_index, 1);
  // Numbers are compared with each other and not with constants, because the counter is global and
  // modules made by other tests in the same process advance it.
  EXPECT_EQ(b.unit_index, a.unit_index + 1);
  // The counter holds the number given out last: if a has n, b has n + 1 and so does the counter.
  // This must be checked before long_name is created.
  EXPECT_EQ(a.unit_index, module_counter - 1);
  ASSERT_NE(a.source_files, nullptr);
  EXPECT_EQ(a.source_files->count, 0);
  EXPECT_EQ(a.object_file_name, "");
  EXPECT_FALSE(a.is_main_module);

  tmodulebase long_name(std::string(300, 'q'));
  EXPECT_EQ(long_name.module_name, std::string(255, 'Q'));
  EXPECT_EQ(long_name.real_module_name.size(), 255u);
}

TEST(ModuleBase, StateDisplayNames) {
  const struct {
    tmodulestate state;
    const char* name;
  } cases[] = {
      {ms_unknown, "Unknown"},
      {ms_registered, "Registered"},
      {ms_load, "Load"},
      {ms_compile, "Compile"},
      {ms_compiling_wait, "Compiling_Waiting"},
      {ms_compiling_waitintf, "Compiling_Waiting_interface"},
      {ms_compiling_waitimpl, "Compiling_Waiting_implementation"},
      {ms_compiling_waitfinish, "Compiling_Waiting_finish"},
      {ms_compiled_waitcrc, "Compiled_Waiting_crc"},
      {ms_compiled, "Compiled"},
      {ms_processed, "Processed"},
      {ms_moduleerror, "Error"},
  };
  // Adding a state without a row here stops the build, so its display name cannot go untested.
  static_assert(std::size(cases) == module_state_count, "a case for every state");
  for (const auto& c : cases) {
    EXPECT_STREQ(module_state_display_name(c.state), c.name);
    // The longest name, "Compiling_Waiting_implementation", is exactly 32 characters long, so
    // there is no room to extend it.
    EXPECT_LE(std::string(c.name).size(), 32u);
  }
}

// The output options and the target are globals: each test sets them and
// puts them back.
class DeriveFileNames : public ::testing::Test {
protected:
  void SetUp() override {
    init_target_registrations();
    ASSERT_TRUE(set_target(system_wasm32_wasip1));
  }

  // Members are constructed before SetUp runs, so the target is saved before set_target replaces
  // it.
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<std::string> saved_unit_dir{unit_output_dir, ""};
  tsavedglobal<std::string> saved_exe_dir{exe_unit_output_dir, ""};
  tsavedglobal<std::string> saved_exe_name{output_exe_name, ""};
  // No value means that no directive was given and the target's prefix applies, whereas an empty
  // string is a prefix of its own and removes the target's.
  tsavedglobal<std::optional<std::string>> saved_prefix{library_name_prefix, std::nullopt};
  tsavedglobal<std::optional<std::string>> saved_suffix{library_name_suffix, std::nullopt};
};

// The expected tables fill these fields by position, and names_of does the same. As they are all
// strings, a changed order would still compile and compare the wrong names, so the three must be
// changed together.
struct derived_names {
  std::string file_path, output_path, assembler, object, unit, import_library, static_library,
      export_object, executable, shared_library, map, debug;
};

derived_names names_of(const tmodulebase& m) {
  return {m.file_path,      m.output_path,         m.assembler_file_name, m.object_file_name,
          m.unit_file_name, m.import_library_name, m.static_library_name, m.export_object_name,
          m.executable_name, m.shared_library_name, m.map_file_name,      m.debug_file_name};
}

void expect_names(const derived_names& got, const derived_names& want) {
  EXPECT_EQ(got.file_path, want.file_path);
  EXPECT_EQ(got.output_path, want.output_path);
  EXPECT_EQ(got.assembler, want.assembler);
  EXPECT_EQ(got.object, want.object);
  EXPECT_EQ(got.unit, want.unit);
  EXPECT_EQ(got.import_library, want.import_library);
  EXPECT_EQ(got.static_library, want.static_library);
  EXPECT_EQ(got.export_object, want.export_object);
  EXPECT_EQ(got.executable, want.executable);
  EXPECT_EQ(got.shared_library, want.shared_library);
  EXPECT_EQ(got.map, want.map);
  EXPECT_EQ(got.debug, want.debug);
}

// Two groups of names are covered. Unit files, from the assembler file to the export object, go to
// -FU, else to -FE, else beside the source. The executable, shared library, map and debug file go
// to -FE, else beside the source, and never to -FU. With -o, a main module's second group takes
// that name, and map and debug replace its last extension: "x.y.wasm" gives "x.y.map".
TEST_F(DeriveFileNames, WebAssemblyTarget) {
  const struct {
    const char* what;
    const char* file;
    bool main;
    bool allow;
    const char* fu;  // -FU
    const char* fe;  // -FE (or the directory of -o)
    const char* o;   // file part of -o
    derived_names want;
  } cases[] = {
      {"unit, no output directories", "src/foo.pas", false, true, "", "", "",
       {"src/", "src/", "src/foo.wat", "src/foo.o", "src/foo.zaz", "src/foo.wasm", "src/foo.a",
        "src/expfoo.o", "src/foo.wasm", "src/foo", "src/foo.map", "src/foo.dbg"}},
      {"unit with -FU", "src/foo.pas", false, true, "out/u/", "", "",
       {"src/", "out/u/", "out/u/foo.wat", "out/u/foo.o", "out/u/foo.zaz", "out/u/foo.wasm",
        "out/u/foo.a", "out/u/expfoo.o", "src/foo.wasm", "src/foo", "src/foo.map",
        "src/foo.dbg"}},
      {"unit with -FE", "src/foo.pas", false, true, "", "out/e/", "",
       {"src/", "out/e/", "out/e/foo.wat", "out/e/foo.o", "out/e/foo.zaz", "out/e/foo.wasm",
        "out/e/foo.a", "out/e/expfoo.o", "out/e/foo.wasm", "out/e/foo", "out/e/foo.map",
        "out/e/foo.dbg"}},
      {"unit with -FU and -FE", "src/foo.pas", false, true, "out/u/", "out/e/", "",
       {"src/", "out/u/", "out/u/foo.wat", "out/u/foo.o", "out/u/foo.zaz", "out/u/foo.wasm",
        "out/u/foo.a", "out/u/expfoo.o", "out/e/foo.wasm", "out/e/foo", "out/e/foo.map",
        "out/e/foo.dbg"}},
      {"output not allowed: directories ignored", "src/foo.pas", true, false, "out/u/", "out/e/",
       "prog.wasm",
       {"src/", "src/", "src/foo.wat", "src/foo.o", "src/foo.zaz", "src/foo.wasm", "src/foo.a",
        "src/expfoo.o", "src/foo.wasm", "src/foo", "src/foo.map", "src/foo.dbg"}},
      {"unit ignores -o", "src/foo.pas", false, true, "", "", "prog.js",
       {"src/", "src/", "src/foo.wat", "src/foo.o", "src/foo.zaz", "src/foo.wasm", "src/foo.a",
        "src/expfoo.o", "src/foo.wasm", "src/foo", "src/foo.map", "src/foo.dbg"}},
      {"program", "/abs/prog.pp", true, true, "", "", "",
       {"/abs/", "/abs/", "/abs/prog.wat", "/abs/prog.o", "/abs/prog.zaz", "/abs/prog.wasm",
        "/abs/prog.a", "/abs/expprog.o", "/abs/prog.wasm", "/abs/prog", "/abs/prog.map",
        "/abs/prog.dbg"}},
      {"program with -o", "/abs/prog.pp", true, true, "", "", "hello.js",
       {"/abs/", "/abs/", "/abs/prog.wat", "/abs/prog.o", "/abs/prog.zaz", "/abs/prog.wasm",
        "/abs/prog.a", "/abs/expprog.o", "/abs/hello.js", "/abs/hello.js", "/abs/hello.map",
        "/abs/hello.dbg"}},
      {"program with -o dir/name", "/abs/prog.pp", true, true, "", "bin/", "hello",
       {"/abs/", "bin/", "bin/prog.wat", "bin/prog.o", "bin/prog.zaz", "bin/prog.wasm",
        "bin/prog.a", "bin/expprog.o", "bin/hello", "bin/hello", "bin/hello.map",
        "bin/hello.dbg"}},
      {"program with -FU, -FE and -o", "p.pas", true, true, "u/", "e/", "x.y.wasm",
       {"", "u/", "u/p.wat", "u/p.o", "u/p.zaz", "u/p.wasm", "u/p.a", "u/expp.o", "e/x.y.wasm",
        "e/x.y.wasm", "e/x.y.map", "e/x.y.dbg"}},
      {"bare name", "foo.pas", false, true, "", "", "",
       {"", "", "foo.wat", "foo.o", "foo.zaz", "foo.wasm", "foo.a", "expfoo.o", "foo.wasm", "foo",
        "foo.map", "foo.dbg"}},
      {"current directory, dots in names", "./a.b/Foo.Bar.pp", false, true, "", "", "",
       {"./a.b/", "./a.b/", "./a.b/Foo.Bar.wat", "./a.b/Foo.Bar.o", "./a.b/Foo.Bar.zaz",
        "./a.b/Foo.Bar.wasm", "./a.b/Foo.Bar.a", "./a.b/expFoo.Bar.o", "./a.b/Foo.Bar.wasm",
        "./a.b/Foo.Bar", "./a.b/Foo.Bar.map", "./a.b/Foo.Bar.dbg"}},
      {"no extension", "src/noext", false, true, "", "", "",
       {"src/", "src/", "src/noext.wat", "src/noext.o", "src/noext.zaz", "src/noext.wasm",
        "src/noext.a", "src/expnoext.o", "src/noext.wasm", "src/noext", "src/noext.map",
        "src/noext.dbg"}},
  };
  for (const auto& c : cases) {
    // The comparisons sit in a helper shared by the cases, so a failure there would not tell which
    // row it belongs to without this trace.
    SCOPED_TRACE(c.what);
    unit_output_dir = c.fu;
    exe_unit_output_dir = c.fe;
    output_exe_name = c.o;
    // The module's name plays no part in the result: it is "m" throughout while the files are
    // named after the source. is_main_module does matter and has to be set before the names are
    // derived.
    tmodulebase m("m");
    m.is_main_module = c.main;
    m.derive_file_names(c.file, c.allow);
    EXPECT_EQ(m.given_file_name, c.file);
    EXPECT_EQ(m.allow_output, c.allow);
    expect_names(names_of(m), c.want);
  }
}

TEST_F(DeriveFileNames, TargetPrefixesAndLibraryDirectives) {
  // A target whose libraries have prefixes and extensions (the host's
  // conventions) shows where each part goes.
  tsysteminfo t = target_info;
  t.asm_ext = ".s";
  t.exe_ext = "";
  t.shared_lib_ext = ".so";
  t.static_lib_prefix = "libp";
  t.shared_lib_prefix = "lib";
  t.import_lib_prefix = "libimp";
  t.import_lib_ext = ".a";
  target_info = t;

  tmodulebase m("foo");
  m.derive_file_names("src/foo.pas", true);
  expect_names(names_of(m), {"src/", "src/", "src/foo.s", "src/foo.o", "src/foo.zaz",
                             "src/libimpfoo.a", "src/libpfoo.a", "src/expfoo.o", "src/foo",
                             "src/libfoo.so", "src/foo.map", "src/foo.dbg"});

  // LIBPREFIX and LIBSUFFIX, and an empty prefix that replaces the
  // target's, take effect when the names are derived again.
  library_name_suffix = "-1.2";
  // The stored source name and output flag are passed back in, so only the changed global can
  // alter the result: "src/" + "lib" + "foo" + "-1.2" + ".so".
  m.derive_file_names(m.given_file_name, m.allow_output);
  EXPECT_EQ(m.shared_library_name, "src/libfoo-1.2.so");
  library_name_prefix = "";
  m.derive_file_names(m.given_file_name, m.allow_output);
  EXPECT_EQ(m.shared_library_name, "src/foo-1.2.so");
  library_name_prefix = "zz";
  m.derive_file_names(m.given_file_name, m.allow_output);
  EXPECT_EQ(m.shared_library_name, "src/zzfoo-1.2.so");

  // With -o the main module's library is the output name.
  output_exe_name = "out.so";
  m.is_main_module = true;
  m.derive_file_names(m.given_file_name, true);
  // The prefix "zz" and the suffix "-1.2" are still set but do not appear: a name given with -o is
  // used as it stands, after the directory.
  EXPECT_EQ(m.shared_library_name, "src/out.so");
  EXPECT_EQ(m.executable_name, "src/out.so");
}

}  // namespace
