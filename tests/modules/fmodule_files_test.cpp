// The files of a compile: which outputs are refused as inputs of the
// compile, whatever the order in which the two become known.

#include "modules/fmodule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"

namespace {

// Each test works in its own folder and starts with no option files remembered. The noted inputs
// and claimed outputs live outside the fixture, so they have to be forgotten by call; destroying
// the fixture object would not clear them.
class CompileFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The running test's name is part of the folder name, so two tests of this fixture never share
    // files.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("fmodule_files_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    // The subfolder has to exist because several paths go through it: the file system resolves
    // "sub/../o.o" only when "sub" is there.
    std::filesystem::create_directories(folder / "sub");
    forget_option_files();
  }
  void TearDown() override {
    forget_option_files();
    std::filesystem::remove_all(folder);
  }

  std::string path(const std::string& relative) const { return (folder / relative).string(); }
  // Creates the file and returns its full path. Cases use this for files that must exist on disk,
  // and plain path() for outputs that nobody has written yet.
  std::string made(const std::string& relative) {
    write_file(path(relative), "x");
    return path(relative);
  }
  // A module whose files are named <stem>.o, <stem>.zaz, <stem>.wat and,
  // for the main module, <stem>.wasm.
  static void name_files(tmodulebase& module, const std::string& stem) {
    module.object_file_name = stem + ".o";
    module.unit_file_name = stem + ".zaz";
    module.assembler_file_name = stem + ".wat";
    module.executable_name = stem + ".wasm";
    module.shared_library_name = stem + ".wasm";
  }
  // The texts of the fatal messages the steps gave.
  std::vector<std::string> refusals(const std::function<void()>& steps) {
    // Messages of earlier steps are dropped, so the result holds only what these steps gave.
    capture.messages.clear();
    // A refusal may end the steps with ECompilerAbort. It is swallowed here so that the recorded
    // text can be compared; steps after the throwing one do not run.
    try {
      steps();
    } catch (const ECompilerAbort&) {
    }
    std::vector<std::string> texts;
    // The level is a set of bits, so the fatal bit is tested by mask and messages of other levels
    // are left out.
    for (const trecordedmessage& m : capture.messages.messages)
      if ((m.level & vl_fatal) != 0) texts.push_back(m.text);
    return texts;
  }
  // Both names are quoted as the caller spelled them, so "sub/../o.o" stays unresolved in the
  // expected text.
  static std::string refused(const std::string& output, const std::string& input) {
    return "Output file \"" + output + "\" is the same file as the input \"" + input + "\"";
  }

  tmessagecapture capture{true};
  std::filesystem::path folder;
};

TEST_F(CompileFilesTest, AnOutputIsRefusedOnlyWhereItWouldReplaceWhatTheCompileReads) {
  tmodulebase program("P");
  program.is_main_module = true;
  tmodulebase unit("U");
  tmodulebase other("O");
  name_files(program, path("p"));
  name_files(unit, path("u"));
  name_files(other, path("o"));
  struct Case {
    const char* what;
    // The steps capture the three modules by reference. A file name changed in one case would
    // therefore reach the next one if the loop did not name the files again.
    std::function<void()> steps;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a unit writes again the unit file and object it was loaded from",
       [&] {
         // With cf_rebuilt and the unit as owner, u.zaz and u.o may be both inputs and outputs of
         // that same unit.
         note_compile_input(made("u.zaz"), &unit, cf_rebuilt);
         note_compile_input(made("u.o"), &unit, cf_rebuilt);
         claim_module_outputs(unit);
       },
       {}},
      {"the program's module onto a used unit's unit file",
       [&] {
         // The input is again marked cf_rebuilt for the unit, but here the program claims the
         // name, so the mark does not help.
         note_compile_input(made("u.zaz"), &unit, cf_rebuilt);
         program.executable_name = path("u.zaz");
         claim_module_outputs(program);
       },
       {refused(path("u.zaz"), path("u.zaz"))}},
      {"a unit's object onto the object of another unit, neither written yet",
       [&] {
         // Neither object exists, so the match has to come from the names: "sub/../o.o" and "o.o"
         // lead to one path. The output claimed first takes the place of the input in the message.
         claim_module_outputs(other);
         unit.object_file_name = path("sub/../o.o");
         claim_module_outputs(unit);
       },
       {refused(path("sub/../o.o"), path("o.o"))}},
      {"the module onto the program's own object",
       [&] {
         // Both names belong to one module, so a single claim has to compare the module's outputs
         // with each other.
         program.executable_name = path("p.o");
         claim_module_outputs(program);
       },
       {refused(path("p.o"), path("p.o"))}},
      {"an include file found after the outputs were claimed",
       [&] {
         // The claim comes first and the input second, yet the message still names the output
         // before the input.
         claim_module_outputs(program);
         note_compile_input(made("p.wasm"), &program);
       },
       {refused(path("p.wasm"), path("p.wasm"))}},
      {"a unit's object onto an include file of another module",
       [&] {
         // This u.o is noted for the program and without cf_rebuilt, so the unit may not write
         // over it.
         note_compile_input(made("u.o"), &program);
         claim_module_outputs(unit);
       },
       {refused(path("u.o"), path("u.o"))}},
      {"a file read by two modules",
       [&] {
         // Two inputs never clash, even when the same file is spelled in two ways.
         note_compile_input(made("defs.inc"), &unit);
         note_compile_input(path("sub/../defs.inc"), &program);
       },
       {}},
      {"an output named anew no longer holds its old name",
       [&] {
         // A second claim by the same module replaces its first one, so defs.inc is free again
         // when it is noted as an input.
         program.executable_name = path("defs.inc");
         claim_module_outputs(program);
         program.executable_name = path("p.wasm");
         claim_module_outputs(program);
         note_compile_input(made("defs.inc"), &program);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Claims, files and names are all reset for each case. Otherwise a u.zaz noted earlier, or an
    // executable name changed earlier, would decide the result of a later case.
    forget_compile_files();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    name_files(program, path("p"));
    name_files(unit, path("u"));
    name_files(other, path("o"));
    // The whole list is compared, so a second refusal or a missing one fails as well.
    EXPECT_EQ(refusals(c.steps), c.expected);
  }
}

TEST_F(CompileFilesTest, FilesAreTheSameByIdentityWhereTheyExist) {
  tmodulebase program("P");
  program.is_main_module = true;
  name_files(program, path("p"));
  const std::string source = made("source.pp");
  // The hard link and the symbolic link have names unlike the source's, so only the identity of
  // the file on disk can show the clash.
  std::filesystem::create_hard_link(source, path("hard.pp"));
  std::filesystem::create_symlink(source, path("soft.pp"));
  note_compile_input(source, &program);
  for (const char* name : {"hard.pp", "soft.pp"}) {
    SCOPED_TRACE(name);
    program.executable_name = path(name);
    EXPECT_EQ(refusals([&] { claim_module_outputs(program); }),
              std::vector<std::string>{refused(path(name), source)});
  }
  // A copy is another file.
  std::filesystem::copy_file(source, path("copy.pp"));
  // The copy has the same bytes as the source and is still accepted, so contents play no part in
  // the comparison.
  program.executable_name = path("copy.pp");
  EXPECT_TRUE(refusals([&] { claim_module_outputs(program); }).empty());
}

// The option reader's files last for the run; the check that every writer
// makes refuses only what the compile reads, not a module's own files.
TEST_F(CompileFilesTest, TheOptionFilesStayAndEveryWriterIsChecked) {
  tmodulebase unit("U");
  name_files(unit, path("u"));
  const std::string source = made("main.pp");
  const std::string config = made("zek.cfg");
  note_option_input(source);
  note_option_input(config);
  // This output does not exist yet; the file is created further down, when it is noted as an
  // input.
  claim_option_output(path("messages.txt"));
  // A compile begins and ends: what the options named is still known.
  forget_compile_files();
  // The writer gives a bare path and no module. The other spelling of main.pp is still recognised,
  // and the message keeps both spellings.
  EXPECT_EQ(refusals([&] { claim_output_file(path("sub/../main.pp")); }),
            std::vector<std::string>{refused(path("sub/../main.pp"), source)});
  // Here the clash is found from the input's side, against the output claimed for the options.
  EXPECT_EQ(refusals([&] { note_compile_input(made("messages.txt"), &unit); }),
            std::vector<std::string>{refused(path("messages.txt"), path("messages.txt"))});
  EXPECT_EQ(refusals([&] { check_output_file(config); }),
            std::vector<std::string>{refused(config, config)});
  // A unit writes again the unit file it was loaded from: not refused.
  note_compile_input(made("u.zaz"), &unit, cf_rebuilt);
  // The check is given no module, so the cf_rebuilt mark on the noted input is what lets this path
  // through.
  EXPECT_TRUE(refusals([&] { check_output_file(path("u.zaz")); }).empty());
  // A new run forgets them.
  forget_option_files();
  // The same path was noted as an option input above; after the reset it passes.
  EXPECT_TRUE(refusals([&] { check_output_file(source); }).empty());
}

}  // namespace
