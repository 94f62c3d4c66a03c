// The directory cache and the file search, search-path lists, path
// normalisation, shell quoting and running external programs.

#include "base/cfileutl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "driver/systems.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/support/string_lists.h"

namespace fs = std::filesystem;

namespace {

void touch_file(const fs::path& path) { write_file(path, "x"); }

// Each test gets its own temporary folder (removed afterwards), a fresh
// directory cache, a recording comment hook and the host and settings it
// found, restored at the end.  Tests that work with relative names run
// inside the folder (enter_folder).
class FileUtilsTest : public ::testing::Test {
protected:
  // Runs after the members have saved the globals, so everything changed here is put back when the
  // fixture is destroyed.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cfileutl_XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary folder may itself be reached through a link. Resolving it makes root_ agree
    // with what the system reports as the current directory, which some tests compare.
    root_ = fs::canonical(fs::path(pattern));
    root_str_ = root_.string() + "/";
    saved_cwd_ = fs::current_path();
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    recorder.emplace();
    // The default mask leaves out the tried-file and tool lines. Tests that compare those lines
    // switch them on themselves.
    compile_status.verbosity_mask = vl_default;
    init_file_utils();
  }

  void TearDown() override {
    done_file_utils();
    // The process has to leave the folder before it is deleted, or the next test would start in a
    // directory that no longer exists.
    fs::current_path(saved_cwd_);
    // The utilities are started once more so that they forget the test folder as current
    // directory, then shut down so that no cache outlives the test.
    init_file_utils();
    done_file_utils();
    ::setenv("PATH", saved_path_.c_str(), 1);
    recorder.reset();
    std::error_code ec;
    // The overload with an error code does not throw, so a leftover file cannot turn the clean-up
    // into a failure.
    fs::remove_all(root_, ec);
  }

  // Makes the folder the current directory (and forgets the cached one).
  void enter_folder() {
    fs::current_path(root_);
    init_file_utils();
  }

  void make_dirs(std::initializer_list<const char*> dirs) {
    // Creates missing parents too, so "units/rtl/src" needs no separate entries for the
    // directories above it.
    for (const char* d : dirs) fs::create_directories(root_ / d);
  }

  void make_files(std::initializer_list<const char*> files) {
    for (const char* f : files) touch_file(root_ / f);
  }

  // A registered-looking host with the given case flags.
  void set_host_case_rules(bool case_sensitive, bool case_aware) {
    // Starting from an empty description drops the real host's flags, so only the two chosen here
    // can be in force.
    source_info = tsysteminfo{};
    source_info.name = "test host";
    source_info.dir_sep = '/';
    source_info.script = script_unix;
    if (case_sensitive) source_info.flags.include(tf_files_case_sensitive);
    if (case_aware) source_info.flags.include(tf_files_case_aware);
    // The cache stores its keys by the host's case rules, so one made under the old flags has to
    // be replaced.
    init_file_utils();
  }

  fs::path root_;
  std::string root_str_;  // with a trailing "/"

  // The lines given to the comment hook.
  std::optional<tmessagerecorder> recorder;

private:
  // These members copy the globals while the fixture is constructed, before SetUp changes them,
  // and outlive TearDown.
  tsavedglobal<int32_t> saved_mask_{compile_status.verbosity_mask};
  tsavedglobal<tsysteminfo> saved_source_{source_info};
  tsavedglobal<tsysteminfo> saved_target_{target_info};
  tsavedglobal<tsettings> saved_settings_{active_settings};
  tsavedglobal<tfilesearchvariants> saved_variants_{file_search_variants};
  tsavedglobal<std::string> saved_exe_path_{compiler_exe_path};
  fs::path saved_cwd_;
  std::string saved_path_;
};

// ---------------------------------------------------------------------------
// find_file_case on a case-sensitive host

class FindFileCaseTest : public FileUtilsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FindFileCaseTest, TriesAsWrittenThenLowerThenUpper) {
  // Each test of this suite runs twice, with and without the cache, and must give the same names
  // and the same trace both ways.
  const bool use_cache = GetParam();
  make_files({"Alpha.pas", "beta.pas", "GAMMA.PAS", "both.pas", "BOTH.PAS"});
  compile_status.verbosity_mask = vl_default | vl_tried;

  struct Case {
    const char* asked;
    bool found;
    const char* found_name;  // relative to the folder; the bare name when not found
    std::vector<std::string> tried;
  };
  const std::vector<Case> cases = {
      {"Alpha.pas", true, "Alpha.pas", {"Alpha.pas... found"}},
      {"Beta.pas", true, "beta.pas", {"Beta.pas... not found", "beta.pas... found"}},
      // The lower-case form equals the name, so it is not tried twice.
      {"gamma.pas", true, "GAMMA.PAS", {"gamma.pas... not found", "GAMMA.PAS... found"}},
      {"Gamma.pas", true, "GAMMA.PAS",
       {"Gamma.pas... not found", "gamma.pas... not found", "GAMMA.PAS... found"}},
      // The lower-case form comes before the upper-case one.
      {"Both.pas", true, "both.pas", {"Both.pas... not found", "both.pas... found"}},
      {"Delta.pas", false, "Delta.pas",
       {"Delta.pas... not found", "delta.pas... not found", "DELTA.PAS... not found"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Without this the lines of earlier rows would be compared again with the present one.
    recorder->clear();
    std::string found;
    EXPECT_EQ(find_file_case(root_str_, c.asked, use_cache, found), c.found);
    // On success the result is the directory plus the spelling that was found. On failure it is
    // the bare name as asked for, so callers must go by the return value and not by whether the
    // text is empty.
    EXPECT_EQ(found, c.found ? root_str_ + c.found_name : std::string(c.found_name));
    std::vector<std::string> expected;
    // Every attempt is reported in order, including the failed ones, so the trace shows exactly
    // which spellings were tried.
    for (const std::string& t : c.tried) expected.push_back("Searching file " + root_str_ + t);
    EXPECT_EQ(recorder->texts_at(vl_tried), expected);
  }
}

TEST_P(FindFileCaseTest, ReducedVariantsSkipUpperCase) {
  make_files({"GAMMA.PAS", "beta.pas"});
  // Without the upper-case variant "GAMMA.PAS" can no longer be reached from "gamma.pas", while
  // "BETA.pas" still finds its lower-case form.
  file_search_variants = {fsv_as_written, fsv_lower_case};
  std::string found;
  EXPECT_FALSE(find_file_case(root_str_, "gamma.pas", GetParam(), found));
  EXPECT_EQ(found, "gamma.pas");
  EXPECT_TRUE(find_file_case(root_str_, "BETA.pas", GetParam(), found));
  EXPECT_EQ(found, root_str_ + "beta.pas");
}

TEST_P(FindFileCaseTest, NothingTracedWhenTriedFilesAreHidden) {
  make_files({"beta.pas"});
  std::string found;
  // The file is found at the second attempt, but the mask has no vl_tried, so neither attempt
  // reaches the recorder.
  EXPECT_TRUE(find_file_case(root_str_, "Beta.pas", GetParam(), found));
  EXPECT_FALSE(file_exists_traced(root_str_ + "nothing", GetParam()));
  EXPECT_TRUE(recorder->empty());
}

TEST_P(FindFileCaseTest, NameWithSubdirectoryAndRelativeDirectory) {
  make_dirs({"sub"});
  make_files({"sub/unit1.pas"});
  enter_folder();
  std::string found;
  // The directory is joined to the name as it stands: a relative one gives a relative result, and
  // an empty one means the current directory without adding "./".
  EXPECT_TRUE(find_file_case("sub/", "Unit1.pas", GetParam(), found));
  EXPECT_EQ(found, "sub/unit1.pas");
  EXPECT_TRUE(find_file_case("", "sub/unit1.pas", GetParam(), found));
  EXPECT_EQ(found, "sub/unit1.pas");
  // A directory is no file.
  EXPECT_FALSE(find_file_case("", "sub", GetParam(), found));
}

INSTANTIATE_TEST_SUITE_P(CacheOrNot, FindFileCaseTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // These become the last part of the test names, so a failure tells
                           // which of the two ways broke.
                           return info.param ? "Cached" : "Direct";
                         });

// ---------------------------------------------------------------------------
// The directory cache

TEST_F(FileUtilsTest, CacheAnswersFromMemoryUntilRecreated) {
  make_files({"old.pas"});
  // The first question reads the whole directory. The next one, for a name that is missing, is
  // answered from the same listing.
  EXPECT_TRUE(file_exists_traced(root_str_ + "old.pas", true));
  EXPECT_FALSE(file_exists_traced(root_str_ + "new.pas", true));

  // Changes after the directory was read are not seen through the cache...
  make_files({"new.pas"});
  fs::remove(root_ / "old.pas");
  EXPECT_TRUE(file_exists_traced(root_str_ + "old.pas", true));
  EXPECT_FALSE(file_exists_traced(root_str_ + "new.pas", true));
  // ... but without it.
  EXPECT_FALSE(file_exists_traced(root_str_ + "old.pas", false));
  EXPECT_TRUE(file_exists_traced(root_str_ + "new.pas", false));

  // Many questions, one directory read.
  std::string found;
  // Several spellings are tried for these names, yet all lie in the one directory, so the cache
  // still has a single entry.
  for (const char* name : {"a.pas", "b.pas", "Old.pas", "NEW.PAS"})
    find_file_case(root_str_, name, true, found);
  EXPECT_EQ(directory_cache->directories.count(), 1);
  EXPECT_TRUE(directory_cache->directory_of(root_str_)->loaded);

  // A new cache reads the directory again.
  init_file_utils();
  // The removed and the added file swap their answers. A caller that creates or deletes files has
  // to renew the cache or ask without it.
  EXPECT_FALSE(file_exists_traced(root_str_ + "old.pas", true));
  EXPECT_TRUE(file_exists_traced(root_str_ + "new.pas", true));
}

TEST_F(FileUtilsTest, DisabledCacheAsksTheFileSystem) {
  // The setting wins over the use_cache argument: the calls below pass true and still see the file
  // made between them.
  active_settings.directory_cache_disabled = true;
  EXPECT_FALSE(file_exists_traced(root_str_ + "late.pas", true));
  make_files({"late.pas"});
  make_dirs({"late_dir"});
  EXPECT_TRUE(file_exists_traced(root_str_ + "late.pas", true));
  EXPECT_TRUE(dir_present(root_str_ + "late_dir", true));
  // The cache can give an entry for the directory, but its listing was never read.
  EXPECT_FALSE(directory_cache->directory_of(root_str_)->loaded);
}

TEST_F(FileUtilsTest, FilesDirectoriesAndLinks) {
  make_dirs({"dir", "dir/inner"});
  make_files({"file.txt"});
  fs::create_directory_symlink(root_ / "dir", root_ / "dirlink");
  fs::create_symlink(root_ / "file.txt", root_ / "filelink");
  // A link whose target does not exist. It appears in the directory's listing, so being listed is
  // not enough to count as a file.
  fs::create_symlink(root_ / "missing", root_ / "dangling");
  for (bool use_cache : {true, false}) {
    SCOPED_TRACE(use_cache ? "cached" : "direct");
    // A new cache for each round, so that the second one does not depend on what the first has
    // read.
    init_file_utils();
    EXPECT_TRUE(file_exists_traced(root_str_ + "file.txt", use_cache));
    EXPECT_TRUE(file_exists_traced(root_str_ + "filelink", use_cache));
    EXPECT_FALSE(file_exists_traced(root_str_ + "dangling", use_cache));
    EXPECT_FALSE(file_exists_traced(root_str_ + "dir", use_cache));
    // A link takes the kind of its target: one to a directory is no file but counts as a directory
    // further down.
    EXPECT_FALSE(file_exists_traced(root_str_ + "dirlink", use_cache));
    EXPECT_TRUE(dir_present(root_str_ + "dir", use_cache));
    // A closing slash makes no difference to the answer.
    EXPECT_TRUE(dir_present(root_str_ + "dir/", use_cache));
    EXPECT_TRUE(dir_present(root_str_ + "dirlink", use_cache));
    EXPECT_TRUE(dir_present(root_str_ + "dir/inner", use_cache));
    EXPECT_FALSE(dir_present(root_str_ + "file.txt", use_cache));
    EXPECT_FALSE(dir_present(root_str_ + "nothing", use_cache));
    EXPECT_TRUE(dir_present("/", use_cache));
    // The empty path stands for the current directory and is therefore present.
    EXPECT_TRUE(dir_present("", use_cache));
  }
}

TEST_F(FileUtilsTest, RelativeDirectoriesAreTakenFromTheCurrentOne) {
  make_dirs({"src", "src/deep"});
  enter_folder();
  // The remembered directory ends in "/", like root_str_. The two match only because root_ was
  // resolved in SetUp.
  EXPECT_EQ(cached_current_dir(), root_str_);
  EXPECT_TRUE(dir_present("src", true));
  EXPECT_TRUE(dir_present("src/deep/", true));
  EXPECT_FALSE(dir_present("nothing", true));
  // These names do not appear in any listing under that spelling. "src/deep/../." has to be
  // resolved to "src" before the cache can answer.
  for (const char* dot : {".", "./", "src/..", "src/deep/../."}) {
    EXPECT_TRUE(dir_present(dot, true)) << dot;
    EXPECT_TRUE(dir_present(dot, false)) << dot;
  }
}

TEST_F(FileUtilsTest, ListingGivesEveryEntryInNameOrder) {
  make_dirs({"b_dir"});
  make_files({"c.pas", "A.pas", "a.pas"});
  TCachedSearchRec search;
  std::vector<std::pair<std::string, int32_t>> listed;
  // find_first already delivers the first match, so the loop uses the record before asking for the
  // next. The search must be closed even when nothing was found.
  if (directory_cache->find_first(root_str_ + "*", search)) {
    do listed.emplace_back(search.name, search.attributes);
    while (directory_cache->find_next(search));
  }
  directory_cache->find_close(search);
  // The order is by character code, so "A.pas" comes before "a.pas" and both before "b_dir". A
  // directory carries the archive bit as well as its own, so test for fa_directory and do not
  // compare the whole value.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"A.pas", fa_archive}, {"a.pas", fa_archive}, {"b_dir", fa_archive | fa_directory},
      {"c.pas", fa_archive}};
  EXPECT_EQ(listed, expected);
  // Only the part after the last slash is kept as the pattern; the directory selects the listing.
  EXPECT_EQ(search.pattern, "*");
  // A closed search gives false instead of starting again.
  EXPECT_FALSE(directory_cache->find_next(search));

  // A directory that does not exist has no first entry, which is the same answer as an empty one.
  EXPECT_FALSE(directory_cache->find_first(root_str_ + "nothing/*", search));
}

TEST_F(FileUtilsTest, CaseAwareHostFindsTheNameAsStored) {
  // A host that ignores case when comparing but keeps the spelling of its names.
  set_host_case_rules(false, true);
  make_dirs({"sub"});
  make_files({"Alpha.pas", "sub/MixedCase.Inc"});
  std::string found;
  EXPECT_TRUE(find_file_case(root_str_, "ALPHA.PAS", true, found));
  // The result has the spelling on disk and not the one asked for, because the cache compares
  // without case but keeps the names as read.
  EXPECT_EQ(found, root_str_ + "Alpha.pas");
  EXPECT_TRUE(find_file_case(root_str_, "sub/mixedcase.inc", true, found));
  EXPECT_EQ(found, root_str_ + "sub/MixedCase.Inc");
  // The name matches a directory in the listing, and a directory is no file. The spelling asked
  // for comes back unchanged.
  EXPECT_FALSE(find_file_case(root_str_, "SUB", true, found));
  EXPECT_EQ(found, "SUB");
  // Without the cache the name is tried once as written; this file system
  // itself compares exactly.
  EXPECT_FALSE(find_file_case(root_str_, "ALPHA.PAS", false, found));
  EXPECT_TRUE(find_file_case(root_str_, "Alpha.pas", false, found));
  // The listing gives the names as stored.
  TCachedSearchRec search;
  ASSERT_TRUE(directory_cache->find_first(root_str_ + "*", search));
  EXPECT_EQ(search.name, "Alpha.pas");
}

TEST_F(FileUtilsTest, CaseInsensitiveHostLooksForLowerCase) {
  // A host whose names carry no case: names are turned to lower case before the file system is
  // asked.
  set_host_case_rules(false, false);
  make_files({"beta.pas", "Upper.pas"});
  compile_status.verbosity_mask = vl_default | vl_tried;
  for (bool use_cache : {true, false}) {
    SCOPED_TRACE(use_cache ? "cached" : "direct");
    recorder->clear();
    std::string found;
    EXPECT_TRUE(find_file_case(root_str_, "BETA.PAS", use_cache, found));
    EXPECT_EQ(found, root_str_ + "beta.pas");
    // A single attempt is made, in lower case. The as-written and upper-case forms belong to
    // case-sensitive hosts.
    EXPECT_EQ(recorder->texts_at(vl_tried),
              std::vector<std::string>{"Searching file " + root_str_ + "beta.pas... found"});
  }
  // The cache keys in lower case.
  EXPECT_TRUE(directory_cache->file_exists(root_str_ + "UPPER.PAS"));
}

// ---------------------------------------------------------------------------
// Search-path lists

TEST_F(FileUtilsTest, AddingToTheFrontKeepsTheGivenOrder) {
  make_dirs({"a", "b", "c"});
  TSearchPathList list;
  list.add_directories(root_str_ + "c", false);
  // Putting the elements at the head one after another would give b, a, c. The group goes in as a
  // whole and keeps its order.
  list.add_directories(root_str_ + "a;" + root_str_ + "b", true);
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{root_str_ + "a/", root_str_ + "b/", root_str_ + "c/"}));
  // Adding c to the front moves it; adding it to the end changes nothing.
  list.add_directories(root_str_ + "c/", true);
  list.add_directories(root_str_ + "a", false);
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{root_str_ + "c/", root_str_ + "a/", root_str_ + "b/"}));
}

TEST_F(FileUtilsTest, AddingNormalisesAndDropsMissingAndDuplicates) {
  make_dirs({"lib", "LIB2", "with space", "Dup", "dup"});
  compile_status.verbosity_mask = vl_default | vl_tried;
  TSearchPathList list;
  // ":" separates like ";"; blanks and quotes are removed; "." and ".."
  // are resolved; backslashes become slashes; a directory already present
  // in another letter case is not added again.
  list.add_directories(" " + root_str_ + "lib/../lib : '" + root_str_ + "with space'  ;" +
                           root_str_ + "missing;" + root_str_ + "LIB2\\;" + root_str_ + "Dup;" +
                           root_str_ + "dup/;" + root_str_ + "./lib",
                       false);
  // Seven elements give four entries: the missing one is dropped, "dup/" repeats "Dup" in another
  // letter case, and "./lib" repeats the first. The spelling added first stays.
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{root_str_ + "lib/", root_str_ + "with space/",
                                      root_str_ + "LIB2/", root_str_ + "Dup/"}));
  // The message shows the path after normalising, with its closing slash. Duplicates are dropped
  // without a message.
  EXPECT_EQ(recorder->texts_at(vl_tried),
            std::vector<std::string>{"Path \"" + root_str_ + "missing/\" not found"});
}

TEST_F(FileUtilsTest, CurrentDirectoryBecomesThePrefix) {
  make_dirs({"units", "units/sub"});
  enter_folder();
  TSearchPathList list;
  // An absolute path below the current directory is shortened to the "./" form, and an empty
  // element is skipped. "units\x\..\sub" is resolved as text, for "units/x" does not exist, and
  // then turns out to be a duplicate.
  list.add_directories(".;units;" + root_str_ + "units/sub;;units\\x\\..\\sub", false);
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{"./", "./units/", "./units/sub/"}));
}

TEST_F(FileUtilsTest, BaseDirectoryForEqualsElements) {
  make_dirs({"sysroot/usr/lib", "usr/lib"});
  enter_folder();
  TSearchPathList list;
  // The "=" is replaced by the base directory, here giving "sysroot/usr/lib". With an empty base,
  // as in the next call, the rest is taken from the current directory.
  list.add_directories_with_base(root_str_ + "sysroot/", "=usr/lib", false);
  list.add_directories_with_base("", "=usr/lib", false);
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{"./sysroot/usr/lib/", "./usr/lib/"}));
}

TEST_F(FileUtilsTest, WildcardsExpandToSubdirectories) {
  make_dirs({"units/rtl/src", "units/rtl-extra/src", "units/rtlnosrc", "units/other/src",
             "flat", "empty"});
  make_files({"units/rtl.txt", "flat/file.txt"});
  compile_status.verbosity_mask = vl_default | vl_tried;

  TSearchPathList list;
  // The wildcard is matched against subdirectories, and the rest, "/src", is then added to each
  // match. "rtl.txt" is a file and "rtlnosrc" has no "src", so neither gives an entry.
  list.add_directories(root_str_ + "units/rtl*/src", false);
  EXPECT_EQ(strings_of(list), (std::vector<std::string>{root_str_ + "units/rtl/src/",
                                                        root_str_ + "units/rtl-extra/src/"}));
  // Without a remainder every matching subdirectory is taken; ones already
  // present are not added again.
  list.add_directories(root_str_ + "units/*", false);
  // The two old entries stay at the front. The new ones follow in name order, where "-" sorts
  // before "n" and so puts "rtl-extra" ahead of "rtlnosrc".
  EXPECT_EQ(strings_of(list),
            (std::vector<std::string>{root_str_ + "units/rtl/src/",
                                      root_str_ + "units/rtl-extra/src/", root_str_ + "units/other/",
                                      root_str_ + "units/rtl/", root_str_ + "units/rtl-extra/",
                                      root_str_ + "units/rtlnosrc/"}));
  EXPECT_TRUE(recorder->texts_at(vl_tried).empty());

  // Subdirectories exist but none matches: nothing, silently.
  TSearchPathList none;
  none.add_directories(root_str_ + "units/zzz*", false);
  // Here the wildcard matches every subdirectory and it is the remainder that none of them has.
  // That is silent too.
  none.add_directories(root_str_ + "units/*/nothing", false);
  EXPECT_TRUE(none.is_empty());
  EXPECT_TRUE(recorder->texts_at(vl_tried).empty());

  // No subdirectory at all: the path is reported.
  none.add_directories(root_str_ + "flat/*;" + root_str_ + "empty/*", false);
  EXPECT_TRUE(none.is_empty());
  // "flat" holds a file but no subdirectory, so it is treated like "empty". The message names the
  // pattern itself, with a slash added.
  EXPECT_EQ(recorder->texts_at(vl_tried),
            (std::vector<std::string>{"Path \"" + root_str_ + "flat/*/\" not found",
                                      "Path \"" + root_str_ + "empty/*/\" not found"}));

  // At the front the expansion keeps its order at the head.
  TSearchPathList front;
  front.add_directories(root_str_ + "flat", false);
  front.add_directories(root_str_ + "units/rtl*/src", true);
  EXPECT_EQ(strings_of(front),
            (std::vector<std::string>{root_str_ + "units/rtl/src/",
                                      root_str_ + "units/rtl-extra/src/", root_str_ + "flat/"}));
}

TEST_F(FileUtilsTest, MergeAndLocateFollowTheListOrder) {
  make_dirs({"one", "two", "three"});
  make_files({"one/shared.pas", "two/shared.pas", "three/only3.pas", "two/Mixed.pas"});
  TSearchPathList list;
  // The lists overlap in "one", so the merges below show what happens to a directory that is
  // already present.
  list.add_directories(root_str_ + "three;" + root_str_ + "one", false);
  TSearchPathList other;
  other.add_directories(root_str_ + "two;" + root_str_ + "one", false);

  TSearchPathList at_end;
  at_end.merge_list(list, false);
  at_end.merge_list(other, false);
  // Merging at the end leaves "one" where it was and adds only "two".
  EXPECT_EQ(strings_of(at_end), (std::vector<std::string>{root_str_ + "three/",
                                                          root_str_ + "one/",
                                                          root_str_ + "two/"}));
  list.merge_list(other, true);
  // Merging at the front puts the other list's entries first in their own order. "one" moves up
  // with them instead of appearing twice.
  EXPECT_EQ(strings_of(list), (std::vector<std::string>{root_str_ + "two/", root_str_ + "one/",
                                                        root_str_ + "three/"}));

  std::string found;
  // "shared.pas" is in two directories, and the first one in the list decides. The two merged
  // lists therefore give different files.
  EXPECT_TRUE(list.locate_file("shared.pas", true, found));
  EXPECT_EQ(found, root_str_ + "two/shared.pas");
  EXPECT_TRUE(at_end.locate_file("shared.pas", true, found));
  EXPECT_EQ(found, root_str_ + "one/shared.pas");
  // Each directory is searched with the same spelling variants as find_file_case, so the
  // lower-case file is found here as well.
  EXPECT_TRUE(list.locate_file("ONLY3.PAS", false, found));
  EXPECT_EQ(found, root_str_ + "three/only3.pas");
  EXPECT_TRUE(list.locate_file("Mixed.pas", true, found));
  EXPECT_FALSE(list.locate_file("absent.pas", true, found));
  EXPECT_EQ(found, "absent.pas");
}

TEST_F(FileUtilsTest, SearchingPathStringsAndPrograms) {
  make_dirs({"d1", "d2", "bin", "exe"});
  // "mytool" is in two directories, "other" in one, so the order of the program search can be told
  // from the result.
  make_files({"d2/target.txt", "bin/mytool", "exe/mytool", "bin/other", "cwdfile"});
  enter_folder();
  std::string found;
  // ":" and ";" both separate; the first hit wins.
  EXPECT_TRUE(find_file_in_path_string("target.txt", root_str_ + "d1:" + root_str_ + "d2", true,
                                       found));
  EXPECT_EQ(found, root_str_ + "d2/target.txt");
  // Relative directories give relative results, and no "./" is put in front.
  EXPECT_TRUE(find_file_in_path_string("target.txt", "d1;d2", true, found));
  EXPECT_EQ(found, "d2/target.txt");
  // An absolute name is tried as it is.
  EXPECT_TRUE(find_file_in_path_string(root_str_ + "cwdfile", "", true, found));
  EXPECT_EQ(found, root_str_ + "cwdfile");
  // Empty items do not stand for the current directory; "." does.
  EXPECT_FALSE(find_file_in_path_string("cwdfile", "d1::d2;", true, found));
  EXPECT_EQ(found, "cwdfile");
  EXPECT_TRUE(find_file_in_path_string("cwdfile", "d1:.", true, found));
  // This is the same text as after the failed search above. Only the return value tells a file in
  // the current directory from no file at all.
  EXPECT_EQ(found, "cwdfile");

  // Programs: the compiler's directory first, then "PATH".
  ::setenv("PATH", (root_str_ + "d1:" + root_str_ + "bin").c_str(), 1);
  // With no compiler directory set, "PATH" is the only place left to look.
  compiler_exe_path.clear();
  EXPECT_TRUE(find_program("mytool", true, found));
  EXPECT_EQ(found, root_str_ + "bin/mytool");
  compiler_exe_path = root_str_ + "exe/";
  EXPECT_TRUE(find_executable("mytool", true, found));
  // "PATH" still leads to bin/mytool, but the compiler's own directory is asked first.
  EXPECT_EQ(found, root_str_ + "exe/mytool");
  EXPECT_TRUE(find_executable("other", true, found));
  // There is no such tool beside the compiler, so the search goes on to "PATH".
  EXPECT_EQ(found, root_str_ + "bin/other");
  EXPECT_FALSE(find_executable("absent-tool", true, found));
  EXPECT_EQ(found, "absent-tool");
}

// ---------------------------------------------------------------------------
// Names and paths

TEST_F(FileUtilsTest, NormalisingDirectoriesAndNames) {
  struct Case {
    const char* path;
    // Decides what becomes of the current directory: kept as "./", or reduced to an empty string
    // that can be put before a name.
    bool keep_dot;
    const char* expected;
  };
  // Slashes are turned and a closing one is added unless the path is empty. Unlike the search-path
  // lists, this step does not resolve "..", so "..\x\" only becomes "../x/".
  const Case dir_cases[] = {
      {"", false, ""},           {".", false, ""},           {"./", false, ""},
      {".", true, "./"},         {"./", true, "./"},         {"a", false, "a/"},
      {"a/b/", false, "a/b/"},   {"a\\b", false, "a/b/"},    {"..\\x\\", false, "../x/"},
      {"/", false, "/"},         {"Mixed/Case", false, "Mixed/Case/"},
      {"c:", false, "c:/"},
  };
  for (const Case& c : dir_cases)
    EXPECT_EQ(normalise_dir_path(c.path, c.keep_dot), c.expected) << c.path;

  // The target form leaves a path ending in ":" alone.
  EXPECT_EQ(normalise_target_dir_path("c:", false), "c:");
  EXPECT_EQ(normalise_target_dir_path("a\\b", false), "a/b/");
  EXPECT_EQ(normalise_file_name("Dir\\Sub/Name.PAS"), "Dir/Sub/Name.PAS");
  EXPECT_EQ(normalise_target_file_name("A\\B.o"), "A/B.o");

  // A host whose names carry no case gives lower case.
  set_host_case_rules(false, false);
  // Here the case change comes on top of the slashes. A case-aware host, tested below, keeps the
  // letters as they are.
  EXPECT_EQ(normalise_dir_path("Mixed\\Case", false), "mixed/case/");
  EXPECT_EQ(normalise_file_name("Dir\\Name.PAS"), "dir/name.pas");
  set_host_case_rules(false, true);
  EXPECT_EQ(normalise_file_name("Dir\\Name.PAS"), "Dir/Name.PAS");
}

TEST_F(FileUtilsTest, SmallPathHelpers) {
  EXPECT_TRUE(starts_at_root("/usr"));
  // A leading backslash counts as the root just like a slash, so paths can be tested before they
  // are normalised.
  EXPECT_TRUE(starts_at_root("\\x"));
  EXPECT_FALSE(starts_at_root(""));
  EXPECT_FALSE(starts_at_root("usr/"));
  EXPECT_EQ(current_dir_prefix(source_info), "./");
  // Each backslash is turned by itself; a doubled one gives two slashes and is not merged.
  EXPECT_EQ(backslashes_to_slashes("a\\b\\\\c/d"), "a/b//c/d");
  EXPECT_EQ(host_short_path("/some/Path"), "/some/Path");

  std::string before, after;
  // Only the first blank splits. The later ones stay in the second part, which keeps a program's
  // arguments together.
  split_at_first_space("ld -o out x.o", before, after);
  EXPECT_EQ(before, "ld");
  EXPECT_EQ(after, "-o out x.o");
  split_at_first_space("alone", before, after);
  EXPECT_EQ(before, "alone");
  EXPECT_EQ(after, "");
  std::string s = "a b";
  // The input is also the first output, so the function must not overwrite it before the second
  // part has been taken.
  split_at_first_space(s, s, after);
  EXPECT_EQ(s, "a");
  EXPECT_EQ(after, "b");

  make_dirs({"gone", "full"});
  make_files({"full/f"});
  EXPECT_TRUE(delete_directory(root_str_ + "gone/"));
  EXPECT_FALSE(fs::exists(root_ / "gone"));
  // Only an empty directory is deleted. A full or missing one gives false and no exception.
  EXPECT_FALSE(delete_directory(root_str_ + "full"));
  EXPECT_FALSE(delete_directory(root_str_ + "never"));
}

// What the system takes: each name of a path up to 255 bytes, the whole
// path up to 4095; at the limits and one past them.
TEST(PathLimitsTest, NamesAndPathsUpToWhatTheSystemTakes) {
  const std::string name255(255, 'n');
  const std::string name256(256, 'n');
  // 16 names of 255 bytes and their separators: 4095 bytes.
  std::string path4095;
  // 16 names of 255 bytes are 4080, and the 15 separators between them bring the path to 4095.
  for (int i = 0; i < 16; ++i) path4095 += (i == 0 ? "" : "/") + name255;
  ASSERT_EQ(path4095.size(), 4095u);
  struct Case {
    std::string path;
    bool within;
  };
  // The name limit starts afresh after each slash: two names of 150 bytes pass although the path
  // is longer than 255. The last path has only short enough names and fails by its total, 4096.
  const Case cases[] = {
      {"", true},
      {name255, true},
      {name256, false},
      {"/" + name255 + "/", true},
      {"dir/" + name256 + "/x", false},
      {std::string(150, 'd') + "/" + std::string(150, 'e') + "/out.wasm", true},
      {path4095, true},
      {path4095 + "/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    EXPECT_EQ(path_within_limits(c.path), c.within);
  }
  tmessagecapture capture{true};
  // An overlong path is reported first and then stops the compilation, so the caller does not have
  // to check a result.
  EXPECT_THROW(check_path_limits(name256), ECompilerAbort);
  EXPECT_THROW(check_path_limits(path4095 + "/"), ECompilerAbort);
  EXPECT_NO_THROW(check_path_limits(path4095));
  // The path at the limit adds no message. The two texts differ, depending on whether one name or
  // the whole path is too long.
  ASSERT_EQ(capture.messages.messages.size(), 2u);
  EXPECT_EQ(capture.messages.messages[0].text,
            "Path \"" + name256 + "\" holds a name longer than the 255 bytes the system allows");
  EXPECT_EQ(capture.messages.messages[1].text,
            "Path \"" + path4095 + "/\" is longer than the 4095 bytes the system allows");
}

// ---------------------------------------------------------------------------
// Quoting

TEST(QuotingTest, QuotesForTheShells) {
  struct Case {
    const char* text;
    tscripttype script;
    const char* expected;
  };
  // Plain names stay unquoted. In the Unix form a single quote inside closes the quotes, is
  // escaped and opens them again: it's becomes 'it'\''s'. The DOS form uses double quotes and puts
  // a backslash before an inner one. A backslash alone needs quotes for Unix and Amiga but not for
  // DOS, where it separates directories.
  const Case cases[] = {
      {"plain-name_1.o", script_unix, "plain-name_1.o"},
      {"/usr/lib/x.a", script_unix, "/usr/lib/x.a"},
      {"a b", script_unix, "'a b'"},
      {"it's", script_unix, "'it'\\''s'"},
      {"back\\slash", script_unix, "'back\\slash'"},
      {"semi;colon", script_unix, "'semi;colon'"},
      {"new\nline", script_unix, "'new\nline'"},
      {"tab\there", script_unix, "'tab\there'"},
      {"$HOME", script_unix, "'$HOME'"},
      {"say\"hi\"", script_unix, "'say\"hi\"'"},
      {"", script_unix, "''"},
      {"plain", script_dos, "plain"},
      {"a b", script_dos, "\"a b\""},
      {"x\"y", script_dos, "\"x\\\"y\""},
      {"50%", script_dos, "\"50%\""},
      {"c:\\dir", script_dos, "c:\\dir"},
      {"c:\\dir", script_amiga, "\"c:\\dir\""},
      {"ctl\x01", script_dos, "\"ctl\x01\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quote_for_script_type(c.text, c.script), c.expected) << c.text;
  EXPECT_EQ(quote_for_script("a b"), "'a b'");
  // The full quoted form would have 303 characters, 301 and two quotes. The short form ends at
  // 255.
  EXPECT_EQ(quote_short_for_script(std::string(300, 'x') + " ").size(), 255u);
}

TEST(QuotingTest, QuotedNamesRoundTrip) {
  // The names hold the characters that end or change a word in a shell, among them quotes, blanks,
  // line ends and "$". The empty name checks that an argument without text does not vanish.
  const std::vector<std::string> names = {
      "plain",        "with blank",   "it's",          "a'; touch x; '", "new\nline",
      "tab\tand\rcr", "$(id)`id`$X",  "back\\slash\\", "dq\"uote",       "star*?[ab]",
      "",             "\xc3\xa9t\xc3\xa9", "-dash",      "''",             "\\'\\\"",
  };
  std::string command_line;
  for (const std::string& name : names) {
    const std::string quoted = quote_for_script_type(name, script_unix);
    // The result must be a list with this one name, so a name that falls into two words fails as
    // well as one with a changed character.
    EXPECT_EQ(split_command_line(quoted, script_unix), std::vector<std::string>{name}) << quoted;
    if (!command_line.empty()) command_line += ' ';
    command_line += quoted;
  }
  // Joined with single blanks, the names must come back in number and order, including the empty
  // one in the middle.
  EXPECT_EQ(split_command_line(command_line, script_unix), names);
}

TEST(QuotingTest, SplittingAndUnquotingCommandLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_command_line("  -o  out.wasm\tx.o \n", script_unix), (V{"-o", "out.wasm", "x.o"}));
  // Words end only at unquoted blanks, so quoted and bare pieces that touch are joined: 'e f'g is
  // the one word "e fg".
  EXPECT_EQ(split_command_line("a\\ b \"c d\" 'e f'g", script_unix), (V{"a b", "c d", "e fg"}));
  // Inside double quotes the backslash escapes only a quote or another backslash. Before the "n"
  // it stays, and no line end is made.
  EXPECT_EQ(split_command_line("\"x\\\"y\\\\z\\n\"", script_unix), (V{"x\"y\\z\\n"}));
  // Splitting does not expand variables; the "$" arrives as part of the name.
  EXPECT_EQ(split_command_line("--weak \"$__stack_top\"", script_unix), (V{"--weak", "$__stack_top"}));
  // An empty pair of quotes is one empty argument, while an empty line, tested next, has no
  // arguments.
  EXPECT_EQ(split_command_line("''", script_unix), (V{""}));
  EXPECT_EQ(split_command_line("", script_unix), V{});
  // In the DOS form a backslash before a quote gives the quote itself, also outside quotes.
  EXPECT_EQ(split_command_line("a \"b c\" d\\\"e", script_dos), (V{"a", "b c", "d\"e"}));

  // The double-quote form of a Unix command line.
  EXPECT_EQ(unquote_shell_string("-o 'a b'"), "-o \"a b\"");
  EXPECT_EQ(unquote_shell_string("plain args"), "plain args");
  // Quotes are changed from single to double, and the escaped single quote in the middle becomes a
  // plain one. The empty argument keeps its pair of quotes.
  EXPECT_EQ(unquote_shell_string("'it'\\''s' ''"), "\"it's\" \"\"");
  const std::vector<std::string> names = {"with blank", "it's", "dq\"uote", "new\nline", ""};
  std::string unix_line;
  for (const std::string& name : names) unix_line += quote_for_script_type(name, script_unix) + " ";
  // Quoting for Unix, changing to double quotes and splitting by the DOS rules must give the names
  // back. The blank after the last name adds no empty argument.
  EXPECT_EQ(split_command_line(unquote_shell_string(unix_line), script_dos), names);
}

// ---------------------------------------------------------------------------
// Running programs

TEST_F(FileUtilsTest, ExitCodesOfPrograms) {
  struct Case {
    const char* command_line;
    int32_t expected;
  };
  // A program ended by a signal has no exit code of its own and is reported as 128 plus the signal
  // number, as shells do: signal 9 gives 137.
  const Case cases[] = {
      {"-c 'exit 0'", 0},
      {"-c 'exit 1'", 1},
      {"-c 'exit 3'", 3},
      {"-c 'exit 255'", 255},
      {"-c 'kill -9 $$'", 128 + 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(execute_program("/bin/sh", c.command_line), c.expected) << c.command_line;
  // This form takes the arguments as a list, so nothing is split or quoted. A program name without
  // a slash is looked up in "PATH".
  EXPECT_EQ(execute_program_args("sh", {"-c", "exit 7"}), 7);
  EXPECT_EQ(execute_shell_command("exit 4"), 4);
  // "&&" is shell syntax, so this form has to go through a shell. The result is that of the last
  // command run.
  EXPECT_EQ(execute_shell_command("true && false"), 1);
}

TEST_F(FileUtilsTest, ProgramThatCannotStart) {
  const std::string missing = root_str_ + "no-such-tool";
  // A program that cannot start raises an exception, which keeps that case apart from a program
  // that ran and returned an error code.
  try {
    execute_program(missing, "-v");
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    // The system's text alone would not say which program was meant, so the exception has to carry
    // its path.
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  make_files({"not-executable"});
  // The file exists but has no execute permission, which fails in the same way as a missing one.
  EXPECT_THROW(execute_program(root_str_ + "not-executable", ""), std::system_error);
  EXPECT_THROW(execute_program_args("no-such-tool-anywhere-zek", {}), std::system_error);
}

TEST_F(FileUtilsTest, ExecutingMessagesAtTheToolsLevel) {
  EXPECT_EQ(execute_program("/bin/sh", "-c true"), 0);
  EXPECT_EQ(execute_shell_command("true"), 0);
  // With the default mask the calls above leave no line at all.
  EXPECT_TRUE(recorder->empty());

  compile_status.verbosity_mask = vl_default | vl_tools;
  EXPECT_EQ(execute_program("/bin/sh", "-c 'exit 0'"), 0);
  // The message joins the list with blanks and adds no quotes, so it reads "-c exit 0" although
  // "exit 0" went over as a single argument.
  EXPECT_EQ(execute_program_args("/bin/sh", {"-c", "exit 0"}), 0);
  EXPECT_EQ(execute_shell_command("exit 0"), 0);
  EXPECT_EQ(recorder->texts_at(vl_tools),
            (std::vector<std::string>{
                "Executing \"/bin/sh\" with command line \"-c 'exit 0'\"",
                "Executing \"/bin/sh\" with command line \"-c exit 0\"",
                "Executing \"exit 0\" with zeSystem call"}));
}

TEST_F(FileUtilsTest, QuotedNamesRunNoCommands) {
  // The commands hidden in the names would create "x" in the current directory, so the test must
  // run inside its own folder.
  enter_folder();
  const std::vector<std::string> names = {
      "a'; touch x; '", "b\"; touch x; \"", "c; touch x", "d\ntouch x", "e $(touch x)",
      "f `touch x`",    "g && touch x",     "h | touch x", "i > x",      "j\\'; touch x; '",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // As a program argument: no shell at all.
    EXPECT_EQ(execute_program("touch", quote_for_script(name)), 0);
    // The file must exist under the full name, quotes and line ends included. If part of the name
    // were run as a command, "x" would appear beside it.
    EXPECT_TRUE(fs::exists(root_ / name));
    EXPECT_FALSE(fs::exists(root_ / "x"));
    // Removed so that the second half cannot pass because of the file from the first.
    fs::remove(root_ / name);
    // Through the shell, quoted.
    EXPECT_EQ(execute_shell_command("touch " + quote_for_script(name)), 0);
    EXPECT_TRUE(fs::exists(root_ / name));
    EXPECT_FALSE(fs::exists(root_ / "x"));
    fs::remove(root_ / name);
  }
  // Also catches stray files under other names, such as the pieces of a name that was split.
  EXPECT_TRUE(fs::is_empty(root_));
}

}  // namespace
