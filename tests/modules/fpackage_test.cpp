// Package records and the package list.

#include "modules/fpackage.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/globutil.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"

namespace {

// Counts the destructor runs of tcountedpackage. It is shared by the tests of this group, so a
// test sets it to 0 before it creates the packages it wants to count.
int destroyed = 0;

class tcountedpackage : public tpackage {
public:
  using tpackage::tpackage;
  ~tcountedpackage() override { ++destroyed; }
};

TEST(PackageTest, NamesKeepTheirSpellingAndAreKeyedInUpperCase) {
  tpackage package("mypack");
  EXPECT_EQ(package.real_package_name, "mypack");
  EXPECT_EQ(package.package_name, "MYPACK");
  EXPECT_EQ(package.contained_modules.count(), 0);
  EXPECT_EQ(package.required_packages.count(), 0);
}

TEST(PackageTest, FreeingAPackageLeavesRequiredPackagesAndModules) {
  destroyed = 0;
  // Base is a counted package as well: if Extra freed its required packages, the count after the
  // block would be 2 and not 1. Base and the module are read again after the block to show that
  // both outlive the package.
  auto base = std::make_unique<tcountedpackage>("Base");
  auto module = std::make_unique<tppumodule>(nullptr, "Utils", "", true);
  {
    tcountedpackage package("Extra");
    package.required_packages.append(base->package_name, base.get());
    tcontainedunit* unit = package.add_contained_unit("UTILS", module.get(), "utils.zaz");
    EXPECT_EQ(package.contained_unit("UTILS"), unit);
    EXPECT_EQ(unit->unit_file_name, "utils.zaz");
    EXPECT_EQ(unit->offset, 0);
    EXPECT_EQ(package.contained_unit("OTHER"), nullptr);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(base->package_name, "BASE");
  EXPECT_EQ(module->module_name, "UTILS");
}

TEST(PackageTest, TheListFreesEveryPackageOnceAtTheEnd) {
  start_package_list();
  ASSERT_NE(package_list, nullptr);
  destroyed = 0;
  for (const char* name : {"One", "Two"}) {
    // The entry and its package are both made with new and left to the list, which frees them in
    // end_package_list. That call also sets package_list to nullptr, and this is what makes a
    // second call harmless.
    auto* entry = new tpackageentry;
    entry->package = new tcountedpackage(name);
    entry->real_package_name = name;
    package_list->append(entry->package->package_name, entry);
  }
  end_package_list();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(package_list, nullptr);
  end_package_list();  // nothing left to free
  EXPECT_EQ(destroyed, 2);
}

}  // namespace

// ---------------------------------------------------------------------------
// Package description files and units taken from packages

#include <cstring>
#include <map>

#include "base/ccrc.h"
#include "link/link.h"
#include "modules/fpackage_pcp.h"
#include "tests/modules/unit_file_fixture.h"
#include "tests/support/files.h"

namespace {

// The value is copied out with memcpy because an entry can start at any offset, aligned or not.
// There is no range check, so the caller must make sure that four bytes are there.
uint32_t u32_at(const std::vector<uint8_t>& bytes, std::size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// The entries of a file written in the host's byte order, walked from the
// header on: number -> offset of the data and its size, and where the end
// marker's header ends.
struct tentrywalk {
  std::map<uint8_t, std::pair<std::size_t, uint32_t>> entries;
  std::vector<uint8_t> order;
  std::size_t end = 0;
};

// An entry has a header of 6 bytes, with the size of its data in the first four and its number in
// the last. An entry at 40 with 4 bytes of data thus has its data at 46, and the next entry starts
// at 50. If a number occurs twice, order lists both but entries keeps the later one.
tentrywalk walk_entries(const std::vector<uint8_t>& bytes, std::size_t header_size) {
  tentrywalk walk;
  std::size_t at = header_size;
  while (at + 6 <= bytes.size()) {
    const uint32_t size = u32_at(bytes, at);
    const uint8_t number = bytes[at + 5];
    walk.order.push_back(number);
    walk.entries[number] = {at + 6, size};
    at += 6 + size;
    // Tested only after the step forward, so that end lies behind the header of the end marker and
    // not in front of it.
    if (number == entry_number_end) break;
  }
  walk.end = at;
  return walk;
}

class PackageFileTest : public UnitLoadTest {
protected:
  // These members give the globals a known starting value: an empty package search path, no output
  // directories and no package list. File names and searches then depend only on what a test sets
  // itself.
  tsavedglobal<std::unique_ptr<TSearchPathList>> saved_package_path{
      package_search_path, std::make_unique<TSearchPathList>()};
  tsavedglobal<std::string> saved_unit_output_dir{unit_output_dir, ""};
  tsavedglobal<std::string> saved_exe_output_dir{exe_unit_output_dir, ""};
  tsavedglobal<TViHashList*> saved_package_list{package_list, nullptr};

  void SetUp() override {
    UnitLoadTest::SetUp();
    start_package_list();
  }
  // The list is freed before the base fixture is taken down. The member that holds the earlier
  // package_list is destroyed later still, so the global points to the list made in SetUp when it
  // is freed.
  void TearDown() override {
    end_package_list();
    UnitLoadTest::TearDown();
  }

  // A unit file that can go into a package: statically linked, with one
  // object file in entry 5 and one library in entry 10.
  std::string packable_unit(const std::string& name, uint32_t header_flags = unit_flag_static_linked) {
    const std::string file = path(lower_string(name) + ".zaz");
    unit_layout layout;
    layout.name = name;
    layout.header_flags = header_flags;
    // The name is captured by copy because the function is stored in the layout and only called
    // later, inside write_unit. Whatever is written up to a finish_entry call becomes the data of
    // the entry with that number.
    layout.interface_extra = [name](Tcompilerppufile& f) {
      f.write_short_string(lower_string(name) + ".o");
      f.write_uint32(2);
      f.finish_entry(iblinkunitofiles);
      f.write_short_string("libextra.so");
      f.write_uint32(4);
      f.finish_entry(iblinkothersharedlibs);
    };
    write_unit(file, layout);
    return file;
  }

  // Writes <folder>/pkg/<name>.pcp holding the units, each made from its
  // own packable unit file; answers the file's name.
  std::string write_package(const std::string& name, const std::vector<std::string>& units,
                            const std::vector<std::string>& required = {}) {
    std::filesystem::create_directories(folder / "pkg");
    // The file name is set with the extension .ppk and ends up with .pcp, so the package MyPack is
    // written to pkg/MyPack.pcp.
    tpcppackage package(name);
    package.set_pcp_file_name(path("pkg/" + name + ".ppk"), false);
    package.ppl_file_name = "lib" + lower_string(name) + ".wasm";
    // The package holds bare pointers to its required packages and modules, so these vectors must
    // keep the objects alive until the file is written. A growing vector moves only the
    // unique_ptrs, and the pointers already handed over stay valid.
    std::vector<std::unique_ptr<tpackage>> others;
    for (const std::string& other : required) {
      others.push_back(std::make_unique<tpackage>(other));
      package.add_required_package(others.back().get());
    }
    std::vector<std::unique_ptr<tppumodule>> modules;
    for (const std::string& unit_name : units) {
      modules.push_back(std::make_unique<tppumodule>(nullptr, unit_name, "", true));
      // The unit file has to exist on disk under this name before the package is written, because
      // its contents are copied from there.
      modules.back()->unit_file_name = packable_unit(unit_name);
      package.add_contained_module(modules.back().get());
    }
    package.write_pcp_file();
    return package.pcp_file_name;
  }

  std::vector<std::string> error_texts() const {
    std::vector<std::string> result;
    for (const trecordedmessage& m : shown)
      if ((m.level & vl_error) != 0) result.push_back(m.text);
    return result;
  }

  // The package file must already be written and its folder be on package_search_path, as the file
  // is read here at once. Registering creates the entry with a null package; the one put in here
  // then belongs to the list and is freed by end_package_list in TearDown.
  tpcppackage* listed_package(const std::string& name, bool is_direct = true) {
    register_package_name(name, false, is_direct);
    auto* entry = static_cast<tpackageentry*>(package_list->lookup(upper_short(name)));
    auto* package = new tpcppackage(name);
    entry->package = package;
    package->read_pcp_file();
    return package;
  }
};

TEST_F(PackageFileTest, WrittenFileHasItsHeaderEntriesAndAlignedCopies) {
  // Writing the package adds the files to link to the current module, which is why program has to
  // be current here; its link lists are checked at the end.
  make_module_current(program);
  const std::string file = write_package("MyPack", {"Utils"}, {"Base"});
  EXPECT_EQ(file, path("pkg/MyPack.pcp"));
  const std::vector<uint8_t> bytes = read_file_bytes(file);
  ASSERT_GE(bytes.size(), sizeof(tpcpheader));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "PCP003");
  tpcpheader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(header.common.compiler, 0xC181);
  EXPECT_EQ(header.common.flags & pcp_flag_written_here, pcp_flag_written_here);
  EXPECT_EQ(header.required_count, 1u);
  EXPECT_EQ(header.contained_count, 1u);

  const tentrywalk walk = walk_entries(bytes, sizeof(tpcpheader));
  EXPECT_EQ(walk.order, (std::vector<uint8_t>{93, 92, 244, 245, 246, 247, 243, 255}));
  // The size in the header runs from the first entry to the end marker. It counts neither the
  // header itself nor the unit copies that follow.
  EXPECT_EQ(header.common.size, walk.end - sizeof(tpcpheader));

  // The CRC covers the data of the entries before 243 and nothing else.
  uint32_t crc = 0;
  // The numbers are listed in file order because a CRC depends on the order of its input, whereas
  // the map is sorted by number. The offsets point at the data, so the 6 bytes of each entry
  // header stay out of the sum.
  for (uint8_t number : {93, 92, 244, 245, 246, 247}) {
    const auto [offset, size] = walk.entries.at(number);
    crc = crc32_continue(crc, bytes.data() + offset, static_cast<int32_t>(size));
  }
  EXPECT_EQ(header.checksum, crc);

  // Entry 243 holds the copy's place: at the next multiple of 16 after the
  // end marker, followed by zeros up to a multiple of 16.
  const auto [table, table_size] = walk.entries.at(ibpputable);
  ASSERT_EQ(table_size, 8u);
  const uint32_t offset = u32_at(bytes, table);
  const uint32_t size = u32_at(bytes, table + 4);
  // The division rounds down before 1 is added, so there is always some padding: an end of 200
  // gives 208, and an end of 208 gives 224 with a full 16 zeros between.
  EXPECT_EQ(offset, (walk.end / 16 + 1) * 16);
  EXPECT_EQ(offset % 16, 0u);
  EXPECT_EQ(bytes.size() % 16, 0u);
  EXPECT_GT(bytes.size(), std::size_t{offset} + size);
  for (std::size_t i = walk.end; i < offset; ++i) EXPECT_EQ(bytes[i], 0) << i;
  for (std::size_t i = offset + size; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;

  // The copy is a unit file marked as being in a library, linked shared.
  EXPECT_EQ(std::string(bytes.begin() + offset, bytes.begin() + offset + 3), "ZAZ");
  tppuheader copy;
  std::memcpy(&copy, bytes.data() + offset, sizeof copy);
  EXPECT_EQ(copy.flags & (unit_flag_in_library | unit_flag_shared_linked),
            unit_flag_in_library | unit_flag_shared_linked);
  EXPECT_EQ(copy.size, size - sizeof(tppuheader));
  // The copy is cut out before it is walked, so its offsets count from its own start. An end equal
  // to size then means that its end marker is the last thing in the copy.
  const tentrywalk unit_walk = walk_entries(
      std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size), sizeof(tppuheader));
  EXPECT_EQ(unit_walk.entries.count(iblinkunitsharedlibs), 1u);
  EXPECT_EQ(unit_walk.end, size);
  // The package's own module links the unit's object file and library.
  EXPECT_EQ(items_of(program->link_other_objects),
            (std::vector<std::pair<std::string, uint32_t>>{{"utils.o", 1}}));
  EXPECT_EQ(items_of(program->link_other_shared_libraries),
            (std::vector<std::pair<std::string, uint32_t>>{{"extra", 1}}));
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(PackageFileTest, FileReadBackGivesNamesUnitsAndTheCopies) {
  write_package("MyPack", {"Utils", "Tools"}, {"Base"});
  unit_output_dir = path("elsewhere/");  // reading ignores the output directories
  package_search_path->add_directories(path("pkg"), false);
  tpcppackage package("MyPack");
  package.read_pcp_file();
  EXPECT_TRUE(same_file(package.pcp_file_name, path("pkg/MyPack.pcp")));
  EXPECT_EQ(package.ppl_file_name, "libmypack.wasm");
  ASSERT_EQ(package.required_packages.count(), 1);
  EXPECT_EQ(package.required_packages.name_of(0), "BASE");
  // Reading the file yields only the names of required packages. The pointer stays null until
  // open_listed_packages finds the package itself.
  EXPECT_EQ(package.required_packages.data_at(0), nullptr);
  ASSERT_EQ(package.contained_modules.count(), 2);
  tcontainedunit* utils = package.contained_unit("UTILS");
  tcontainedunit* tools = package.contained_unit("TOOLS");
  ASSERT_NE(utils, nullptr);
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(utils->unit_file_name, "utils.zaz");
  EXPECT_EQ(utils->offset % 16, 0);
  // The copies lie in the order in which the units were added. The distance is larger than the
  // size of Utils because padding follows every copy.
  EXPECT_GT(tools->offset, utils->offset + utils->size);
  EXPECT_EQ(tools->offset % 16, 0);
  for (const int32_t number : {msg_package_pcp_file_for_package_found, msg_package_ppl_filename,
                               msg_package_required_package, msg_package_contained_unit})
    EXPECT_TRUE(messages.contains(number)) << number;

  // The copy reads back as a unit file.
  auto module = std::make_unique<tppumodule>(nullptr, "Tools", "", true);
  // The stream is looked up by the module pointer and not by the unit's name, so nothing is found
  // until the contained unit has been tied to this module.
  EXPECT_EQ(package.unit_stream(module.get()), nullptr);
  tools->module = module.get();
  std::unique_ptr<TCStream> stream = package.unit_stream(module.get());
  ASSERT_NE(stream, nullptr);
  // The file reads from a stream it is given by bare pointer. Being declared after the stream, it
  // is also destroyed first.
  Tcompilerppufile copy("tools.zaz");
  ASSERT_TRUE(copy.attach_read_stream(stream.get()));
  EXPECT_TRUE(copy.has_unit_file_id());
  EXPECT_NE(copy.header.flags & unit_flag_in_library, 0u);
  ASSERT_EQ(copy.next_entry(), ibextraheader);
}

TEST_F(PackageFileTest, NameWithADotKeepsItWholeAndOutputDirectoriesApply) {
  unit_output_dir = path("units/");
  // If the part after the dot were taken for an extension, the result would be my.pcp. The name is
  // formed in the constructor, so the output directories must be set before the package is
  // created.
  tpcppackage dotted("my.pack");
  EXPECT_EQ(dotted.pcp_file_name, path("units/my.pack.pcp"));
  unit_output_dir.clear();
  // The directory for programs only counts once unit_output_dir is empty; with both empty the name
  // has no folder.
  exe_unit_output_dir = path("exe/");
  EXPECT_EQ(tpcppackage("Other").pcp_file_name, path("exe/Other.pcp"));
  exe_unit_output_dir.clear();
  EXPECT_EQ(tpcppackage("Bare").pcp_file_name, "Bare.pcp");
}

TEST_F(PackageFileTest, UnitsThatCannotGoIntoAPackageAreErrors) {
  // Version 209 is the one accepted here, so every row has just one thing wrong, and expected is
  // the message up to the file name that follows it. Packed keeps the static flag on purpose, to
  // show that being in a library is enough to be refused.
  const struct {
    const char* name;
    bool write;
    const char* version;
    uint32_t flags;
    std::string expected;
  } cases[] = {
      {"Absent", false, "209", unit_flag_static_linked, "Could not open : "},
      {"Old", true, "207", unit_flag_static_linked, "Wrong ZAZ Version 207 in "},
      {"Packed", true, "209", unit_flag_static_linked | unit_flag_in_library,
       "ZAZ is already in a library : "},
      {"Dynamic", true, "209", 0, "ZAZ is not static linked : "},
  };
  for (const auto& c : cases) {
    const std::string file = path(lower_string(c.name) + ".zaz");
    if (c.write) {
      unit_layout layout;
      layout.name = c.name;
      layout.version = c.version;
      layout.header_flags = c.flags;
      write_unit(file, layout);
    }
    // Clearing for every case lets the comparison demand exactly one error text. The number of
    // errors keeps running across the cases, hence the comparison with the value taken before the
    // call.
    messages.clear();
    const int32_t errors = counted_errors();
    TCMemoryStream output;
    EXPECT_FALSE(copy_unit_file_into_package(file, output)) << c.name;
    EXPECT_EQ(counted_errors(), errors + 1) << c.name;
    EXPECT_EQ(error_texts(), std::vector<std::string>{c.expected + file}) << c.name;
  }
  // A file that is no unit file at all, and one without entry 5.
  touch(path("text.zaz"));
  TCMemoryStream output;
  EXPECT_FALSE(copy_unit_file_into_package(path("text.zaz"), output));
  unit_layout bare;
  bare.name = "Bare";
  // With this flag the unit gets past the check for static linking and fails only later, because
  // there is no object file to link.
  bare.header_flags = unit_flag_nothing_to_link;
  write_unit(path("bare.zaz"), bare);
  messages.clear();
  EXPECT_FALSE(copy_unit_file_into_package(path("bare.zaz"), output));
  EXPECT_EQ(error_texts(),
            std::vector<std::string>{"No files to be linked found : " + path("bare.zaz")});
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(PackageFileTest, UnitIsTakenFromTheFirstPackageThatContainsIt) {
  write_package("First", {"Utils"});
  write_package("Second", {"Utils", "Tools"});
  package_search_path->add_directories(path("pkg"), false);
  // Both packages contain Utils, so the order in which they are registered decides which one
  // supplies it.
  tpcppackage* first = listed_package("First");
  listed_package("Second");
  std::filesystem::remove(path("utils.zaz"));  // only the package has it now

  tppumodule* utils = unit("Utils");
  EXPECT_TRUE(utils->begin_load(program));
  EXPECT_EQ(utils->state, ms_compiled);
  EXPECT_EQ(utils->package_entry, first);
  EXPECT_EQ(utils->unit_file, nullptr);
  EXPECT_EQ(messages.texts_of(msg_unit_loading_unit_from_package),
            std::vector<std::string>{"Loading unit UTILS from package FIRST"});
  // Taking a unit from a package also appends it to all_used_units. The entry counts as an
  // interface use, but not as one named in a uses clause.
  ASSERT_NE(all_used_units, nullptr);
  const auto* used = static_cast<tused_unit*>(all_used_units->last);
  EXPECT_EQ(used->module, utils);
  EXPECT_TRUE(used->in_interface);
  EXPECT_FALSE(used->in_uses);
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(PackageFileTest, DamagedFilesEndInAFatalMessage) {
  const std::string file = write_package("Broken", {"Utils"});
  package_search_path->add_directories(path("pkg"), false);
  const std::vector<uint8_t> good = read_file_bytes(file);
  const tentrywalk walk = walk_entries(good, sizeof(tpcpheader));
  // Every call starts from a fresh copy of the good file and overwrites four bytes at position at
  // within the data of one entry, so each case has a single fault. In ibpputable position 0 is the
  // offset of the copy and 4 its size.
  const auto patched = [&](uint8_t number, std::size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + walk.entries.at(number).first + at, &value, 4);
    return bytes;
  };
  // The large values test both ends of a signed count or offset: 0xFFFFFFFF reads as -1 and
  // 0x80000000 as the lowest 32-bit value. Damage among the entries, a file cut to 32 bytes and
  // one cut to 20 end in three different messages; the shortest is not accepted as a package file
  // at all, so the search finds nothing.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t fatal;
  } cases[] = {
      {"huge required count", patched(ibrequiredpackagecount, 0, 0x7FFFFFFF),
       msg_package_error_reading_pcp_file},
      {"negative unit count", patched(ibcontainedunitcount, 0, 0xFFFFFFFF),
       msg_package_error_reading_pcp_file},
      {"copy past the end", patched(ibpputable, 4, 0x10000000), msg_package_error_reading_pcp_file},
      {"negative offset", patched(ibpputable, 0, 0x80000000), msg_package_error_reading_pcp_file},
      {"cut after the name",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(
                                                              walk.entries.at(ibpackagefiles).first)),
       msg_package_error_reading_pcp_file},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 32),
       msg_package_failed_to_read_pcp_file_for},
      {"too short", std::vector<uint8_t>(good.begin(), good.begin() + 20),
       msg_package_cant_find_package},
  };
  for (const auto& c : cases) {
    write_file_bytes(file, c.bytes);
    // A new package is made for every case, so nothing that an earlier failed read left behind can
    // affect the next one.
    tpcppackage package("Broken");
    EXPECT_EQ(fatal_of([&] { package.read_pcp_file(); }), c.fatal) << c.what;
  }
  EXPECT_TRUE(internal_errors.empty());
}

TEST_F(PackageFileTest, RefusedHeadersLetTheSearchGoOn) {
  const std::string file = write_package("Mine", {"Utils"});
  std::filesystem::create_directories(folder / "bad");
  std::vector<uint8_t> bytes = read_file_bytes(file);
  bytes[10] = static_cast<uint8_t>(bytes[10] + 1);  // another target
  write_file_bytes(path("bad/mine.pcp"), bytes);
  // The folder with the altered copy must come first, otherwise the good file would be found
  // before the refused one is ever looked at.
  package_search_path->add_directories(path("bad"), false);
  package_search_path->add_directories(path("pkg"), false);
  tpcppackage package("Mine");
  package.read_pcp_file();
  EXPECT_TRUE(messages.contains(msg_package_pcp_is_compiled_for_another_target));
  EXPECT_TRUE(same_file(package.pcp_file_name, file));
  EXPECT_EQ(package.contained_modules.count(), 1);
}

TEST_F(PackageFileTest, RegisteringComparesNamesInUpperCase) {
  // All three spellings of foo share one entry. The second argument decides whether a repeat is
  // reported: FOO passes true and stays silent, Foo passes false and gives the message. The first
  // entry keeps its spelling and its is_direct, although both later calls pass false for the
  // latter.
  register_package_name("foo", true, true);
  register_package_name("FOO", true, false);
  register_package_name("Foo", false, false);
  register_package_name("bar", false, false);
  ASSERT_EQ(package_list->count(), 2);
  EXPECT_EQ(messages.texts_of(msg_package_duplicate_package),
            std::vector<std::string>{"Duplicate package Foo"});
  const auto* foo = static_cast<tpackageentry*>(package_list->lookup("FOO"));
  ASSERT_NE(foo, nullptr);
  EXPECT_EQ(foo->real_package_name, "foo");
  EXPECT_TRUE(foo->is_direct);
  EXPECT_EQ(foo->use_count, 0);
  EXPECT_EQ(foo->package, nullptr);
  EXPECT_FALSE(static_cast<tpackageentry*>(package_list->lookup("BAR"))->is_direct);
}

TEST_F(PackageFileTest, PackagesOfATargetWithoutPackageSupportSupplyNoUnit) {
  write_unit(path("utils.zaz"), unit_layout{.name = "Utils"});
  register_package_name("Pack", true, true);
  // The entry stays in the list with a null package, and loading a unit has to pass over such an
  // entry. Utils is then found through the ordinary search path; the 0 expected from fatal_of
  // stands for no fatal message.
  open_listed_packages();  // no target of this compiler supports packages
  EXPECT_EQ(static_cast<tpackageentry*>(package_list->lookup("PACK"))->package, nullptr);
  tppumodule* utils = unit("Utils");
  unit_search_path->add_directories(path(""), false);
  EXPECT_EQ(fatal_of([&] { utils->begin_load(program); }), 0);
  EXPECT_TRUE(internal_errors.empty());
  EXPECT_EQ(utils->state, ms_compiled);
  EXPECT_EQ(utils->package_entry, nullptr);
}

TEST_F(PackageFileTest, OpeningFollowsRequiredPackagesAndLinksTheirLibraries) {
  // Without this flag opening would leave both packages null, as in the test before. The prefix
  // and the extension are needed at the end, where libbase.wasm has to be reduced to base.
  target_info.flags.include(tf_supports_packages);
  target_info.shared_lib_prefix = "lib";
  target_info.shared_lib_ext = ".wasm";
  // A required package is stored under its upper-case name and found
  // under the lower-case form of that name.
  write_package("base", {"Core"});
  write_package("App", {"Utils"}, {"Base"});
  package_search_path->add_directories(path("pkg"), false);
  register_package_name("App", true, true);
  open_listed_packages();
  // Only App was registered. Opening it adds BASE, named as required in its file, as a second
  // entry that is not direct, and fills in the pointer that reading alone leaves null.
  ASSERT_EQ(package_list->count(), 2);
  auto* app = static_cast<tpackageentry*>(package_list->lookup("APP"));
  auto* base = static_cast<tpackageentry*>(package_list->lookup("BASE"));
  ASSERT_NE(base, nullptr);
  EXPECT_TRUE(app->is_direct);
  EXPECT_FALSE(base->is_direct);
  ASSERT_NE(base->package, nullptr);
  EXPECT_EQ(app->package->required_packages.data_at(0), base->package);

  // A unit from the indirectly required package is warned about.
  tppumodule* core = unit("Core");
  EXPECT_TRUE(core->begin_load(program));
  EXPECT_EQ(core->package_entry, base->package);
  TLinkedList used;
  // The list is built by hand with a single entry made with new, which free_all_items releases
  // below. It is kept apart from the module's own used units.
  used.append_item(new tused_unit(core, true, true, nullptr));
  warn_indirect_package_units(&used);
  EXPECT_EQ(messages.texts_of(msg_package_unit_is_imported_from_indirectly_required),
            std::vector<std::string>{"Unit Core is imported from indirectly required package BASE"});
  used.free_all_items();

  // Only used packages are linked, under their bare library name.
  count_package_use(base->package);
  EXPECT_EQ(base->use_count, 1);
  TLinker linker;
  link_used_package_libraries(linker);
  EXPECT_EQ(strings_of(&linker.shared_library_files), std::vector<std::string>{"base"});
  EXPECT_TRUE(internal_errors.empty());
}

TEST(ExportLibraryTest, TheBaseLibraryReportsOnceThatItCannotExport) {
  tmessagecapture capture{true};
  texportlib library;
  auto item = std::make_unique<texported_item>();
  item->name = "UTILS_$$_RUN";
  item->options.include(eo_name);
  // The routine and the variable take different calls but share one not_supported_reported flag,
  // so the second call adds no message. The item is filled in first because ownership passes to
  // the library with the move.
  library.add_exported_routine(std::move(item));
  library.add_exported_variable(std::make_unique<texported_item>());
  EXPECT_EQ(capture.messages.count_of(msg_exec_creation_of_dynamic_shared_libraries_not), 1);
  EXPECT_TRUE(library.not_supported_reported);
}

}  // namespace
