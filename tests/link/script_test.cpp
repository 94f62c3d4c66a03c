// The assemble-and-link script and the module-definition file: the lines
// each queue operation adds, the file as written (header, line ends, mode),
// what stays when the file cannot be written, and the definition file's
// order, headings and deletion.  The scripts zek writes are checked in
// tests/lit/link/script-*.pp and deffile-*.pp.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cstreams.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/options.h"
#include "modules/script.h"
#include "tests/support/files.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace {

// Checks script and definition-file output against exact expected text, first as queued lines in
// memory and then as the file on disk. The fixture gives each test its own temporary directory and
// clears three link switches, because whether a definition file outlives its object depends on two
// of them. The saved globals are members, so they are constructed before SetUp changes the
// settings. A script is driven by queuing, saving and reading back; a definition file also has to
// be destroyed before its deletion can be checked.
class ScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zek-script-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = std::string(pattern) + "/";
    active_settings.global_switch_set.exclude(cs_link_on_target);
    active_settings.global_switch_set.exclude(cs_link_nolink);
    active_settings.global_switch_set.exclude(cs_link_deffile);
    // Copied after the three exclusions, so that the startup settings start from the same cleared
    // switches.
    startup_settings.global_switch_set = active_settings.global_switch_set;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string dir;
  tsavedglobal<tsettings> saved_active{active_settings};
  tsavedglobal<tsettings> saved_startup{startup_settings};
  // Has to start out false: once description_set is true, has_no_entries answers true even with an
  // export queued.
  tsavedglobal<bool> saved_description{description_set, false};
};

TEST_F(ScriptTest, UnixQueueOperationsAddTheirLines) {
  struct tcase {
    const char* what;
    void (*queue)(TAsmScript&);
    std::vector<std::string> lines;
  };
  // In the link cases the entries IFS=" and " form one assignment that spans two lines and sets
  // IFS to a single line feed, so the shell no longer splits expansions at spaces. OFS holds the
  // old value until the last line. The $? test has to come straight after the linker call, since
  // the assignment IFS=$OFS would itself set $? to 0. An empty file name drops the echo line; the
  // assemble check then passes '' while the link check passes nothing.
  const std::vector<tcase> cases = {
      {"assemble",
       [](TAsmScript& s) { s.queue_assemble_command("llvm-mc", "-o a.o a.wat", "a.wat"); },
       {"echo Assembling a.wat", "llvm-mc -o a.o a.wat", "if [ $? != 0 ]; then DoExitAsm a.wat; fi"}},
      {"assemble without a file",
       [](TAsmScript& s) { s.queue_assemble_command("llvm-mc", "-x", ""); },
       {"llvm-mc -x", "if [ $? != 0 ]; then DoExitAsm ''; fi"}},
      {"link",
       [](TAsmScript& s) { s.queue_link_command("wasm-ld", "-o hello.wasm hello.o", "hello.wasm"); },
       {"echo Linking hello.wasm", "OFS=$IFS", "IFS=\"", "\"", "wasm-ld -o hello.wasm hello.o",
        "if [ $? != 0 ]; then DoExitLink hello.wasm; fi", "IFS=$OFS"}},
      {"link without an output",
       [](TAsmScript& s) { s.queue_link_command("wasm-ld", "x.o", ""); },
       {"OFS=$IFS", "IFS=\"", "\"", "wasm-ld x.o", "if [ $? != 0 ]; then DoExitLink ; fi",
        "IFS=$OFS"}},
      // A name the shell would read as more than a word is quoted in every
      // line, the link lines included.
      {"link with a name to quote",
       [](TAsmScript& s) { s.queue_link_command("my ld", "o", "a;b $(c).wasm"); },
       {"echo Linking 'a;b $(c).wasm'", "OFS=$IFS", "IFS=\"", "\"", "'my ld' o",
        "if [ $? != 0 ]; then DoExitLink 'a;b $(c).wasm'; fi", "IFS=$OFS"}},
      {"delete", [](TAsmScript& s) { s.queue_delete_command("it's.o"); }, {"rm 'it'\\''s.o'"}},
      {"remove directory", [](TAsmScript& s) { s.queue_remove_directory_command("t.sl"); },
       {"rmdir t.sl"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new script for each case, so that lines from one case cannot show up in the next.
    TAsmScriptUnix script(dir + "zoru");
    c.queue(script);
    EXPECT_EQ(strings_of(script.lines), c.lines);
  }
}

// The caller owns what create_asm_script returns, hence the delete at the end. The header is not
// part of the queue: it appears only in the saved file, ahead of "rm a.o".
TEST_F(ScriptTest, SavingWritesTheHeaderThenTheQueuedLinesAndMakesItExecutable) {
  TAsmScript* script = create_asm_script(dir + "zoru");
  ASSERT_NE(dynamic_cast<TAsmScriptUnix*>(script), nullptr);
  EXPECT_EQ(script->file_name, dir + "zoru.sh");
  EXPECT_TRUE(script->executable);
  script->queue_delete_command("a.o");
  script->queue_link_command("wasm-ld", "a.o", "a.wasm");
  script->save_to_file();
  // A successful save empties the queue, so the lines can afterwards be checked only in the file.
  EXPECT_TRUE(script->has_no_lines());
  EXPECT_EQ(read_file(dir + "zoru.sh"),
            "#!/bin/sh\n"
            "DoExitAsm ()\n"
            "{ echo \"An error occurred while assembling $1\"; exit 1; }\n"
            "DoExitLink ()\n"
            "{ echo \"An error occurred while linking $1\"; exit 1; }\n"
            "rm a.o\n"
            "echo Linking a.wasm\n"
            "OFS=$IFS\n"
            "IFS=\"\n"
            "\"\n"
            "wasm-ld a.o\n"
            "if [ $? != 0 ]; then DoExitLink a.wasm; fi\n"
            "IFS=$OFS\n");
  struct stat info {};
  ASSERT_EQ(stat((dir + "zoru.sh").c_str(), &info), 0);
  // The mask removes the file type bits from st_mode but keeps the set-id and sticky bits, so
  // these must be clear too.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  delete script;
}

// An executable script gets the extension .sh in place of the one it had: hello_zoru.pp becomes
// hello_zoru.sh. Only a dot in the last path part counts, so a.dir/zoru becomes a.dir/zoru.sh. A
// plain script keeps its name as given.
TEST_F(ScriptTest, PlainAndExecutableScriptNames) {
  struct tcase {
    bool executable;
    const char* name;
    const char* file_name;
  };
  const std::vector<tcase> cases = {
      {false, "out/list.reslst", "out/list.reslst"},
      {false, "out/plain", "out/plain"},
      {true, "out/zoru", "out/zoru.sh"},
      {true, "out/hello_zoru.pp", "out/hello_zoru.sh"},
      {true, "a.dir/zoru", "a.dir/zoru.sh"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.executable) {
      // The empty tag argument selects the constructor for executable scripts; the name alone
      // selects the plain one.
      TScript script(ctor_script_create_executable{}, c.name);
      EXPECT_EQ(script.file_name, c.file_name);
      EXPECT_TRUE(script.executable);
    } else {
      TScript script(c.name);
      EXPECT_EQ(script.file_name, c.file_name);
      EXPECT_FALSE(script.executable);
    }
  }
  // An empty text is not added; add_line_first puts a line in front.
  TScript script(dir + "list");
  script.add_line("b");
  script.add_line("");
  script.add_line_first("a");
  EXPECT_EQ(strings_of(script.lines), (std::vector<std::string>{"a", "b"}));
  script.save_to_file();
  EXPECT_EQ(read_file(dir + "list"), "a\nb\n");
  struct stat info {};
  ASSERT_EQ(stat((dir + "list").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & 0111, 0111u);
}

TEST_F(ScriptTest, AScriptThatCannotBeWrittenKeepsItsLinesAndLeavesNoFile) {
  // The directory "missing" does not exist yet, which makes the save fail whatever rights the user
  // has.
  TAsmScriptUnix script(dir + "missing/zoru");
  script.queue_delete_command("a.o");
  try {
    script.save_to_file();
    ADD_FAILURE() << "no EInOutError";
  } catch (const EInOutError& error) {
    // The message names the file.
    EXPECT_EQ(error.what(), dir + "missing/zoru.sh: Disk write error");
  }
  // The failed save has neither dropped the queued line nor put header lines into the queue, so
  // the same object can be saved again.
  EXPECT_EQ(strings_of(script.lines), std::vector<std::string>{"rm a.o"});
  EXPECT_FALSE(std::filesystem::exists(dir + "missing/zoru.sh"));
  // Written later, the header is there once.
  std::filesystem::create_directory(dir + "missing");
  script.save_to_file();
  EXPECT_EQ(read_file(dir + "missing/zoru.sh").find("#!/bin/sh\nDoExitAsm"), 0u);
  // rfind gives the last match; at position 0 it is also the first, so there is just one header.
  EXPECT_EQ(read_file(dir + "missing/zoru.sh").rfind("#!/bin/sh"), 0u);
}

// Closing does not free the instance: after the first close, which writes nothing, the same script
// takes a line and is closed again. Only free_asm_script_instance sets the global back to null.
TEST_F(ScriptTest, ClosingTheCompilationsScriptWritesItOnlyWithLines) {
  tsavedglobal<TAsmScript*> saved(current_asm_script, nullptr);
  make_asm_script_instance(dir + "zoru");
  close_asm_script();
  EXPECT_FALSE(std::filesystem::exists(dir + "zoru.sh"));
  current_asm_script->queue_delete_command("x");
  close_asm_script();
  EXPECT_TRUE(std::filesystem::exists(dir + "zoru.sh"));
  free_asm_script_instance();
  EXPECT_EQ(current_asm_script, nullptr);
}

// ---------------------------------------------------------------------------
// The module-definition file

TEST_F(ScriptTest, DefinitionFileListsImportsThenExportsLastQueuedFirst) {
  {
    // The inner block ends the object's life before the last check, as its destructor deletes the
    // file.
    tdeffile file(dir + "l.def");
    EXPECT_TRUE(file.has_no_entries());
    file.queue_export_entry("f");
    file.queue_export_entry("g");
    file.queue_export_entry("g");
    file.queue_import_entry("i");
    EXPECT_FALSE(file.has_no_entries());
    file.write_definition_file();
    // Imports come first although "i" was queued last. Exports queued as f, g, g come out as g, g,
    // f, so duplicates are kept.
    EXPECT_EQ(read_file(dir + "l.def"), "\nIMPORTS\n\ti\n\nEXPORTS\n\tg\n\tg\n\tf\n");
    // Written once: a later call changes nothing.
    file.queue_export_entry("h");
    file.write_definition_file();
    EXPECT_EQ(read_file(dir + "l.def"), "\nIMPORTS\n\ti\n\nEXPORTS\n\tg\n\tg\n\tf\n");
  }
  // Neither -D nor no-link: the file goes with the object.
  EXPECT_FALSE(std::filesystem::exists(dir + "l.def"));
}

TEST_F(ScriptTest, DefinitionFileStaysWithDefOptionOrNoLinkMode) {
  for (tglobalswitch keep : {cs_link_deffile, cs_link_nolink}) {
    SCOPED_TRACE(static_cast<int>(keep));
    // The switch has to stay set until the inner block ends, because the destructor decides there
    // whether the file stays.
    active_settings.global_switch_set.include(keep);
    {
      tdeffile file(dir + "k.def");
      file.write_definition_file();
    }
    active_settings.global_switch_set.exclude(keep);
    // An empty file: nothing was queued.
    EXPECT_TRUE(std::filesystem::exists(dir + "k.def"));
    EXPECT_EQ(read_file(dir + "k.def"), "");
    // Without this the file from the first switch would still satisfy the existence check for the
    // second.
    std::filesystem::remove(dir + "k.def");
  }
}

TEST_F(ScriptTest, DefinitionFileThatCannotBeCreatedIsTriedAgain) {
  tdeffile file(dir + "sub/l.def");
  file.queue_export_entry("f");
  file.write_definition_file();
  // A failed creation throws nothing here; it leaves written false and keeps the entry, so the
  // second call can still write "f".
  EXPECT_FALSE(file.written);
  std::filesystem::create_directory(dir + "sub");
  file.write_definition_file();
  EXPECT_TRUE(file.written);
  EXPECT_EQ(read_file(dir + "sub/l.def"), "\nEXPORTS\n\tf\n");
}

TEST_F(ScriptTest, DescriptionDirectiveCountsAsNoEntries) {
  tdeffile file(dir + "d.def");
  file.queue_export_entry("f");
  // Set only after an export is queued, to show that the directive outweighs a queued entry.
  description_set = true;
  EXPECT_TRUE(file.has_no_entries());
}

}  // namespace
