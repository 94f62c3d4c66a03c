// The external assembler's driver: the 128 KB text buffer and its flushes,
// a failing write, the command template, the program search (9005 once,
// 9006), running (9007, 9008) or queuing in the assemble-and-link script,
// the removal of the text file, and the real-number and LEB128 texts.

#include "objects/agbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/finput.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "msgidx.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace fs = std::filesystem;

namespace {

// Runs the external assembler's driver on files in a temporary directory, with small system
// programs standing in for the assembler. Tests set info_ and the global switches first, then get
// a driver from make_assembler and let it write, run or queue. Results are read back from the
// recorded messages, the error total, the files on disk and the lines of the script. The switches,
// options and current script are process-wide, so the fixture saves them and restores them after
// each test.
class ExternalAssemblerTest : public ::testing::Test {
protected:
  ExternalAssemblerTest()
      : capture_(true),
        saved_switches_(active_settings.global_switch_set),
        saved_extra_(asm_extra_option, ""),
        saved_utilities_(utilities_dir, ""),
        saved_prefix_(binutils_prefix, ""),
        saved_script_(current_asm_script, nullptr) {
    std::string pattern = (fs::temp_directory_path() / "agbase_test_XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern holds the directory's path
    // afterwards.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The outcome of the program search outlives a driver, so it is cleared here and again in the
    // destructor; otherwise a program missing in one test would affect the next.
    reset_assembler_program_search();
    // These switches change what is written, run or removed. They can be cleared freely, because
    // saved_switches_ took its copy before this body runs.
    for (tglobalswitch s : {cs_asm_leave, cs_asm_extern, cs_asm_source, cs_assemble_on_target,
                            cs_asm_regalloc, cs_asm_tempalloc})
      active_settings.global_switch_set.exclude(s);
    info_.id = as_wasm32_wasa;
    info_.id_text = "TEST";
    // The program true exits with code 0 and ignores its arguments, so a run counts as successful
    // although no object file is written.
    info_.program = "true";
    info_.command = "-o $OBJ $ASM";
    info_.comment = "# ";
  }
  ~ExternalAssemblerTest() override {
    reset_assembler_program_search();
    std::error_code ec;
    // The overload with an error code does not throw when the removal fails, which matters inside
    // a destructor.
    fs::remove_all(root_, ec);
  }

  // The stem gives the text file, the object file and the module name, and the module name appears
  // in the "Assembling" messages. A test that needs another program or command template changes
  // info_ before calling this.
  std::unique_ptr<TExternalAssembler> make_assembler(const std::string& stem = "m") {
    auto assembler =
        std::make_unique<TExternalAssembler>(ctor_assembler_create{}, &info_, false);
    assembler->asm_file_name = (root_ / (stem + ".wat")).string();
    assembler->object_file_name = (root_ / (stem + ".o")).string();
    assembler->module_name = stem;
    return assembler;
  }
  // A script to queue into, made current for the test.
  TAsmScript& use_script() {
    // script_ owns the script and the global merely borrows it; saved_script_ puts the former
    // pointer back at the end of the test.
    script_ = std::make_unique<TAsmScriptUnix>((root_ / "zoru.sh").string());
    current_asm_script = script_.get();
    return *script_;
  }
  // A running total that may not start at zero, so tests compare it with a value taken beforehand.
  int32_t errors() const { return compile_status.error_total; }
  static uintmax_t size_of(const std::string& name) { return fs::file_size(name); }

  tmessagecapture capture_;
  tsavedglobal<tglobalswitches> saved_switches_;
  tsavedglobal<std::string> saved_extra_;
  tsavedglobal<std::string> saved_utilities_;
  tsavedglobal<std::string> saved_prefix_;
  tsavedglobal<TAsmScript*> saved_script_;
  std::unique_ptr<TAsmScript> script_;
  tasminfo info_;
  fs::path root_;
};

// 131071 bytes stay in the buffer; the next byte flushes them first.  A
// 300000-byte text goes out as two full slices of 131072 bytes, the rest
// waiting in the buffer until the file is closed.
TEST_F(ExternalAssemblerTest, BufferFlushesOnlyWhenItWouldOverflow) {
  auto assembler = make_assembler();
  TExternalAssemblerOutputFile& out = *assembler->output_file;
  out.open_asm_output(cut_normal);
  out.write_text(std::string(131071, 'a'));
  EXPECT_EQ(out.buffer_count, 131071);
  // Opening has created the file, but its size stays 0 until the buffer is flushed.
  EXPECT_EQ(size_of(assembler->asm_file_name), 0u);
  out.write_char('b');
  EXPECT_EQ(size_of(assembler->asm_file_name), 131071u);
  // The byte that caused the flush is now alone in the buffer; closing writes it, which makes
  // 131071 + 1 = 131072 bytes.
  EXPECT_EQ(out.buffer_count, 1);
  out.close_asm_output();
  EXPECT_EQ(size_of(assembler->asm_file_name), 131072u);
  EXPECT_EQ(out.total_size, 131072);

  // Opening again starts the file over: the size ends at 300000, not at 131072 + 300000.
  out.open_asm_output(cut_normal);
  out.write_text(std::string(300000, 'x'));
  EXPECT_EQ(size_of(assembler->asm_file_name), 262144u);
  // 300000 - 2 * 131072 = 37856 bytes are left after the two full slices.
  EXPECT_EQ(out.buffer_count, 37856);
  out.close_asm_output();
  EXPECT_EQ(size_of(assembler->asm_file_name), 300000u);
  EXPECT_FALSE(out.write_failed);
}

TEST_F(ExternalAssemblerTest, ShortTextsAreCutAndEmptyPartsDropped) {
  auto assembler = make_assembler();
  TExternalAssemblerOutputFile& out = *assembler->output_file;
  out.open_asm_output(cut_normal);
  out.write_line_short(std::string(300, 's'));
  // The 300 characters are cut to 255, and the line end makes 256.
  EXPECT_EQ(out.total_size, 256);
  // Emptiness is measured from this mark, not from the start of the file: the 256 bytes before it
  // do not count, while a single character after it is enough to keep the part.
  out.mark_empty();
  EXPECT_TRUE(out.drop_if_empty());
  out.write_char('x');
  EXPECT_FALSE(out.drop_if_empty());
  out.close_asm_output();
}

// A disk that fills up gives error 9002 once with the file's name, and the
// file is not assembled.
TEST_F(ExternalAssemblerTest, FailingFlushCountsOneErrorAndSkipsTheAssembler) {
  // On Linux this device can be opened but refuses every write as if the disk were full, so the
  // failure comes from the flush and not from creating the file.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  class tbigwriter : public TExternalAssembler {
  public:
    using TExternalAssembler::TExternalAssembler;
    void write_asm_file() override {
      // Three lines of 100000 characters exceed the 131072-byte buffer more than twice, so
      // flushing is attempted while the text is still being written and again later. The error
      // must still be counted once.
      for (int i = 0; i < 3; ++i) output_file->write_line_text(std::string(100000, 'z'));
    }
  };
  tbigwriter writer(ctor_assembler_create{}, &info_, false);
  writer.asm_file_name = "/dev/full";
  writer.object_file_name = (root_ / "full.o").string();
  const int32_t before = errors();
  writer.produce_object_file();
  EXPECT_EQ(errors() - before, 1);
  EXPECT_EQ(capture_.messages.texts_of(9002),
            (std::vector<std::string>{"Can't create assembler file: /dev/full"}));
  // The absence of this message shows that the driver stopped before starting the program.
  EXPECT_FALSE(capture_.messages.contains(msg_exec_assembling));
  EXPECT_TRUE(writer.output_file->write_failed);
}

TEST_F(ExternalAssemblerTest, UncreatableFileGives9002AndNoAssembly) {
  auto assembler = make_assembler();
  // The directory "missing" is never made, so creating the file fails at once.
  assembler->asm_file_name = (root_ / "missing" / "m.wat").string();
  const int32_t before = errors();
  assembler->produce_object_file();
  EXPECT_EQ(errors() - before, 1);
  // Comparing the whole list of numbers also rules out a search or assembling message after the
  // error.
  EXPECT_EQ(capture_.messages.numbers(), (std::vector<int32_t>{9002}));
}

// Each "$" word is replaced wherever it stands, in any letter case, and
// only once: a file name holding "$OBJ" stays as it is.
TEST_F(ExternalAssemblerTest, CommandTemplateWords) {
  struct tcase {
    const char* command;
    // Sets cs_asm_source for the row; $NOWARN becomes -W without that switch and nothing with it.
    bool source_comments;
    const char* expected;
  } cases[] = {
      {"$NOWARN", false, "-W"},
      {"$NOWARN", true, ""},
      {"$nowarn|$Endian|$BIGOBJ|$PIC", false, "-W|-mlittle||"},
      {"$EXTRAOPT $extraopt", false, "--fast --fast"},
      {"$TRIPLET", false, "$TRIPLET"},
      {"-o $OBJ $ASM", false, "-o 'D/a b$ASM.o' 'D/a b$ASM.wat'"},
  };
  asm_extra_option = "--fast";
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.command);
    info_.command = c.command;
    // Both branches are needed because the switch survives from one round to the next: the second
    // row turns it on and the third expects it off.
    if (c.source_comments)
      active_settings.global_switch_set.include(cs_asm_source);
    else
      active_settings.global_switch_set.exclude(cs_asm_source);
    auto assembler = make_assembler();
    // The blank makes the names need quotes. The "$ASM" inside them must survive: if replaced text
    // were scanned again, the object's name would have the text file's name put into it.
    assembler->asm_file_name = "D/a b$ASM.wat";
    assembler->object_file_name = "D/a b$ASM.o";
    EXPECT_EQ(assembler->build_asm_command_line(), c.expected);
  }
}

// A program that exits with a non-zero code counts one error (9007) and
// keeps the text file.
TEST_F(ExternalAssemblerTest, FailingAssemblerCountsOneError) {
  // The program false exits with code 1, the number expected in the message below.
  info_.program = "false";
  auto assembler = make_assembler();
  const int32_t before = errors();
  assembler->produce_object_file();
  EXPECT_EQ(errors() - before, 1);
  EXPECT_EQ(capture_.messages.count_of(9007), 1);
  EXPECT_EQ(capture_.messages.texts_of(9007),
            (std::vector<std::string>{"Error while assembling exitcode 1"}));
  // 9006 comes from the program search, so the program was found and the error stems from running
  // it.
  EXPECT_TRUE(capture_.messages.contains(9006));
  EXPECT_TRUE(fs::exists(assembler->asm_file_name));
}

// After a successful run the text file goes, unless assembler files are
// kept.
TEST_F(ExternalAssemblerTest, SuccessfulAssemblyRemovesTheTextUnlessKept) {
  // The order matters: the switch set in the second round is not cleared again within this test,
  // so the round that expects removal has to come first.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    if (keep) active_settings.global_switch_set.include(cs_asm_leave);
    auto assembler = make_assembler(keep ? "kept" : "gone");
    const int32_t before = errors();
    assembler->produce_object_file();
    EXPECT_EQ(errors(), before);
    EXPECT_EQ(fs::exists(assembler->asm_file_name), keep);
  }
  EXPECT_EQ(capture_.messages.texts_of(9009), (std::vector<std::string>{"Assembling gone",
                                                                       "Assembling kept"}));
}

// A missing program is reported once (9005); from then on the commands are
// queued under the name that was searched for, with a delete command for
// each text file.
TEST_F(ExternalAssemblerTest, MissingProgramSwitchesToTheScriptOnce) {
  info_.program = "no-such-assembler-zz";
  use_script();
  auto first = make_assembler("a");
  first->produce_object_file();
  // By now the first driver has set cs_asm_extern, so this one goes to the script without
  // reporting the missing program again.
  auto second = make_assembler("b");
  second->produce_object_file();
  EXPECT_EQ(capture_.messages.texts_of(9005),
            (std::vector<std::string>{
                "Assembler no-such-assembler-zz not found, switching to external assembling"}));
  EXPECT_TRUE(active_settings.global_switch_set.contains(cs_asm_extern));
  const std::string a = (root_ / "a").string();
  const std::string b = (root_ / "b").string();
  auto q = [](const std::string& name) { return quote_for_script(name); };
  // Four lines for each module, in the order the modules were produced: the announcement, the
  // command, the check of its exit code and the removal of the text file.
  EXPECT_EQ(strings_of(script_->lines),
            (std::vector<std::string>{
                "echo Assembling a", "no-such-assembler-zz -o " + q(a + ".o") + " " + q(a + ".wat"),
                "if [ $? != 0 ]; then DoExitAsm a; fi", "rm " + q(a + ".wat"),
                "echo Assembling b", "no-such-assembler-zz -o " + q(b + ".o") + " " + q(b + ".wat"),
                "if [ $? != 0 ]; then DoExitAsm b; fi", "rm " + q(b + ".wat")}));
  // The texts stay for the script.
  EXPECT_TRUE(fs::exists(a + ".wat"));
}

// A program that cannot be started gives 9008, switches to the script and
// queues the command that failed.
TEST_F(ExternalAssemblerTest, ProgramThatCannotStartSwitchesToTheScript) {
  const fs::path tools = root_ / "tools";
  fs::create_directory(tools);
  // The file exists but has no execute permission, so the search finds it and starting it fails.
  // That separates this case from a missing program, which gives 9005.
  std::ofstream(tools / "notexec") << "not a program\n";
  ::chmod((tools / "notexec").c_str(), 0644);
  // The trailing slash is part of the value, as a directory prefix for the program's name.
  utilities_dir = tools.string() + "/";
  info_.program = "notexec";
  use_script();
  auto assembler = make_assembler();
  const int32_t before = errors();
  assembler->produce_object_file();
  EXPECT_EQ(errors() - before, 1);
  EXPECT_EQ(capture_.messages.count_of(9008), 1);
  EXPECT_TRUE(active_settings.global_switch_set.contains(cs_asm_extern));
  const std::vector<std::string> lines = strings_of(script_->lines);
  // One line fewer than for a module whose program was not found.
  ASSERT_EQ(lines.size(), 3u);
  // rfind with position 0 tests for a prefix: the queued command begins with the quoted full path
  // that the search found, not with the bare name.
  EXPECT_EQ(lines[1].rfind(quote_for_script((tools / "notexec").string()) + " -o ", 0), 0u);
}

TEST_F(ExternalAssemblerTest, RealAndLeb128Texts) {
  auto assembler = make_assembler();
  // The texts have a fixed width for their type: nine decimals and a two-digit exponent for
  // single, sixteen and three for double, and a four-digit exponent for extended.
  EXPECT_EQ(assembler->format_single(1.5f), "0d+1.500000000E+00");
  EXPECT_EQ(assembler->format_single(-0.25f), "0d-2.500000000E-01");
  EXPECT_EQ(assembler->format_double(1.5), "0d+1.5000000000000000E+000");
  // 1e300 has no exact double; the nearest one shows its difference in the seventeenth digit.
  EXPECT_EQ(assembler->format_double(1e300), "0d+1.0000000000000001E+300");
  EXPECT_EQ(assembler->format_extended(2.0L), "0d+2.00000000000000000000E+0000");
  // LEB128 stores seven bits per byte, lowest first, and adds 128 to every byte but the last. 128
  // gives 0 + 128 = 128, then 1. In the signed form bit 6 of the last byte is the sign, so 64
  // needs a second byte: 64 + 128 = 192, then 0. -65 is -1 * 128 + 63, which gives 63 + 128 = 191,
  // then 127.
  struct tleb {
    int64_t value;
    const char* signed_text;
    const char* unsigned_text;
  } cases[] = {
      {0, "0", "0"},         {63, "63", "63"},           {64, "192,0", "64"},
      {127, "255,0", "127"}, {128, "128,1", "128,1"},    {624485, "229,142,38", "229,142,38"},
      {-1, "127", nullptr},  {-65, "191,127", nullptr},  {-128, "128,127", nullptr},
  };
  for (const tleb& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(sleb128_text(c.value), c.signed_text);
    // Negative values have no unsigned text to compare.
    if (c.unsigned_text != nullptr) {
      EXPECT_EQ(uleb128_text(static_cast<uint64_t>(c.value)), c.unsigned_text);
    }
  }
}

TEST_F(ExternalAssemblerTest, RealConstantBytesWithComment) {
  auto assembler = make_assembler();
  TExternalAssemblerOutputFile& out = *assembler->output_file;
  out.open_asm_output(cut_normal);
  std::unique_ptr<tai_realconst> single(tai_realconst::create_single(1.5f));
  // With true as the last argument a comment with the value precedes the bytes. 1.5 as a single is
  // hexadecimal 3FC00000, written lowest byte first as 0,0,192,63.
  write_real_constant_with_comment(*assembler, *single, "\t.byte\t", true);
  std::unique_ptr<tai_realconst> comp(tai_realconst::create_comp(1));
  // A comp is stored as a 64-bit integer, so 1 becomes a one followed by seven zero bytes; false
  // leaves the comment out.
  write_real_constant_with_comment(*assembler, *comp, "\t.byte\t", false);
  // The text is still in the buffer until the file is closed, so this must come before reading it.
  out.close_asm_output();
  const std::string text = read_file(assembler->asm_file_name);
  EXPECT_EQ(text,
            "# s32bit real value: 0d+1.500000000E+00\n"
            "\t.byte\t0,0,192,63\n"
            "\t.byte\t1,0,0,0,0,0,0,0\n");
}

// Each source line is written once, with the file's name before the first
// of its lines; blanks around the text go and unprintable characters
// become ".".  Once the writer is done the marks are taken back.
TEST_F(ExternalAssemblerTest, SourceLineCommentsOncePerLine) {
  const std::string source = (root_ / "prog.pp").string();
  std::ofstream(source) << "program p;\n  x := 1; \t\n\tbad\x01\x7f;\n";
  // Deleted at the end, once saved_module has restored current_module, so that the global never
  // points at a freed module.
  auto* module = new tmodule(nullptr, "P", "", false);
  {
    tsavedglobal<tmodule*> saved_module(current_module, module);
    auto* file = new tdosinputfile(source);
    // The offsets at which the lines start in the text above: the first line takes 11 bytes with
    // its line end, and the second 12, so the third starts at 23.
    file->record_line_start(1, 0);
    file->record_line_start(2, 11);
    file->record_line_start(3, 23);
    module->source_files->enlist_file(file);
    auto assembler = make_assembler();
    TExternalAssemblerOutputFile& out = *assembler->output_file;
    out.open_asm_output(cut_normal);
    for (int32_t line : {2, 2, 3, 2}) {
      tai_force_line item;
      // The position leads back to the source text through the module's index and the file's index
      // within it.
      item.source_position = tfileposinfo{line, 1, static_cast<uint16_t>(file->ref_index),
                                          module->unit_index};
      write_source_line_comment(*assembler, item, true);
    }
    // A line already written is marked by a negative start in the file's own table. The mark
    // therefore outlives the writer, and the reset below has to bring back the true offsets 11 and
    // 23.
    EXPECT_LT(file->line_starts[2], 0);
    reset_source_line_marks(*assembler);
    EXPECT_EQ(file->line_starts[2], 11);
    EXPECT_EQ(file->line_starts[3], 23);
    out.close_asm_output();
    const std::string text = read_file(assembler->asm_file_name);
    EXPECT_EQ(text, "# [prog.pp]\n# [2] x := 1;\n# [3] bad..;\n");
  }
  delete module;
}

}  // namespace
