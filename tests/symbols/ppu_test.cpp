// Compiled-unit files: the 40-byte header, the three checksums with the
// switches that keep data out of them, checksum-only mode, and the header
// checks a loader applies.

#include "symbols/ppu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/ccrc.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "tests/support/files.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Writes small unit files into a fresh temporary folder, then checks their raw bytes, running
// checksums or what a second tppufile reads back. A writer goes through create_for_writing, data
// writes closed by finish_entry, and finish_unit, which copies the sums into the header before
// storing it. A reader starts with open_for_reading, and the header check runs on that open reader
// before the next entry is taken. The tests share target_info and the active target switches:
// SetUp sets them, finish_unit stamps the target into the header, and single tests change them to
// provoke a mismatch.
class PpuFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and folder is taken from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-ppu-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // These two settings are where the 17 and 114 expected in headers come from, through
    // finish_unit.
    target_info.system = system_wasm32_wasip1;
    target_info.cpu = tsystemcpu::cpu_wasm32;
    active_settings.target_switch_set = ttargetswitches{};
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw for file system errors, so a folder that
    // can't be removed does not fail the test.
    std::filesystem::remove_all(folder, ignored);
  }

  std::string path(const char* name) const { return (folder / name).string(); }


  // Fills the header as the module writer does and closes the file.
  static void finish_unit(tppufile& f, uint32_t module_header_flags) {
    // The sums are copied from the running values, so every entry that should count must be
    // finished before this is called. The header fields have to be set before store_header, and
    // nothing can be written afterwards because the file is closed here.
    f.header.compiler = unit_file_compiler_version;
    f.header.cpu = static_cast<uint16_t>(target_info.cpu);
    f.header.target = static_cast<uint16_t>(target_info.system);
    f.header.flags = module_header_flags;
    f.header.checksum = f.crc;
    f.header.interface_checksum = f.interface_crc;
    f.header.indirect_checksum = f.indirect_crc;
    f.store_header();
    f.finish_and_close();
  }

  std::filesystem::path folder;
  // Member initialisers run when the fixture is constructed, ahead of SetUp, so the wrapper is
  // given target_info before this fixture changes it.
  tsavedglobal<tsysteminfo> saved_target_info{target_info};
  tsavedglobal<ttargetswitches> saved_switches{active_settings.target_switch_set};
  // The lines given to the comment hook.
  tmessagerecorder recorder;
  // A shorthand for the recorder's own list; it is declared after recorder so that it binds to a
  // member already constructed.
  std::vector<trecordedmessage>& messages = recorder.messages;
};

// Starts from 0, which is also the checksum of a unit with no data let in, so results compare
// directly with a writer's running sums.
uint32_t crc_of(const std::string& s) { return crc32_continue(0, s.data(), static_cast<int32_t>(s.size())); }

TEST_F(PpuFileTest, UnitWithoutEntriesIsHeaderAndEndEntry) {
  const std::string name = path("empty.zaz");
  {
    tppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    finish_unit(f, 64 | 128);
  }
  const std::string file = read_file(name);
  // 40 bytes of header plus the 6 bytes of the end entry. The header's size field counts only what
  // follows the header, hence 6 and not 46 below.
  ASSERT_EQ(file.size(), 46u);
  tppuheader h;
  std::memcpy(&h, file.data(), 40);
  EXPECT_EQ(std::string(h.id, 3), "ZAZ");
  EXPECT_EQ(std::string(h.version, 3), "209");
  EXPECT_EQ(h.compiler, 49537);
  EXPECT_EQ(h.cpu, 17);
  EXPECT_EQ(h.target, 114);
  // The flags read back hold 4096 on top of the 64 and 128 handed to finish_unit, so a stored
  // header need not equal the flags passed in.
  EXPECT_EQ(h.flags, 64u | 128u | 4096u);
  EXPECT_EQ(h.size, 6u);
  EXPECT_EQ(h.checksum, 0u);
  const char end_entry[6] = {0, 0, 0, 0, 1, static_cast<char>(255)};
  // The length is given because the entry contains zero bytes, at which a plain C string would
  // stop.
  EXPECT_EQ(file.substr(40), std::string(end_entry, 6));

  tppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  EXPECT_TRUE(r.has_unit_file_id());
  EXPECT_EQ(r.header_version(), 209);
  EXPECT_FALSE(r.change_endian);
  EXPECT_EQ(r.next_entry(), 255);
}

// A writer's sequence of data blocks, each with the switches in force.
struct Block {
  std::string data;
  bool do_crc = true;
  // Has an effect only together with do_crc: data kept out of the main checksum stays out of the
  // indirect one too.
  bool do_indirect = false;
};

// Writes each block as an entry of its own. The expected sums cover the block data alone, so entry
// numbers and sizes must not enter the checksums; this is why "1234" and "56789" in two entries
// give the sum of "123456789".
void write_blocks(tppufile& f, const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    f.do_crc = b.do_crc;
    f.do_indirect_crc = b.do_indirect;
    f.write_data(b.data.data(), static_cast<int32_t>(b.data.size()));
    f.finish_entry(b.do_crc ? 20 : 2);
  }
  // Puts the switches back so that whatever the caller writes next counts in the main checksum,
  // whichever block came last.
  f.do_crc = true;
  f.do_indirect_crc = false;
}

TEST_F(PpuFileTest, ChecksumsCoverOnlyTheDataLetIn) {
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    std::string expected_crc_data;
    std::string expected_indirect_data;
  };
  // In the last case "abc", "obj" and "def" enter the main sum, giving "abcobjdef". Only "obj" has
  // both switches on, so it alone makes up the indirect sum; "not" asks for the indirect sum with
  // do_crc off and enters neither.
  const Case cases[] = {
      {"nothing", {}, "", ""},
      {"one block is the standard CRC-32", {{"123456789"}}, "123456789", ""},
      {"split blocks give the same CRC", {{"1234"}, {"56789"}}, "123456789", ""},
      {"kept out entirely", {{"abc", false}, {"def", false}}, "", ""},
      {"kept out in the middle", {{"abc"}, {"XYZ", false}, {"def"}}, "abcdef", ""},
      {"indirect needs its switch",
       {{"abc"}, {"obj", true, true}, {"def"}, {"not", false, true}},
       "abcobjdef",
       "obj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tppufile f(path("crc.zaz"));
    ASSERT_TRUE(f.create_for_writing());
    write_blocks(f, c.blocks);
    EXPECT_EQ(f.crc, crc_of(c.expected_crc_data));
    // The blocks vary only the two switches above, and under these the interface checksum follows
    // the main one.
    EXPECT_EQ(f.interface_crc, f.crc);
    EXPECT_EQ(f.indirect_crc, crc_of(c.expected_indirect_data));
    f.finish_and_close();
  }
  // The published check value of CRC-32 ties crc_of itself to the standard. Without it the loop
  // would only show that writer and helper agree with each other.
  EXPECT_EQ(crc_of("123456789"), 0xCBF43926u);
}

TEST_F(PpuFileTest, ChecksumOnlyModeWritesNoFileAndGivesTheSameChecksums) {
  const std::vector<Block> blocks = {{"unit"},
                                     {"sources", false},
                                     {std::string(30000, 'd')},
                                     {"class", true, true},
                                     {"refs", false}};
  const std::string real_name = path("real.zaz");
  tppufile real(real_name);
  ASSERT_TRUE(real.create_for_writing());
  write_blocks(real, blocks);
  real.write_byte_array({1, 2, 3});
  real.write_char_array({'a', 'b'});
  real.finish_entry(21);

  const std::string only_name = path("only.zaz");
  tppufile only(only_name);
  // Set before create_for_writing, so the mode is already known when a file would otherwise be
  // made.
  only.crc_only = true;
  ASSERT_TRUE(only.create_for_writing());
  write_blocks(only, blocks);
  // Both writers must get the same calls in the same order, since the sums depend on the sequence
  // of bytes. These arrays count because write_blocks left do_crc on.
  only.write_byte_array({1, 2, 3});
  only.write_char_array({'a', 'b'});
  only.finish_entry(21);

  EXPECT_EQ(only.crc, real.crc);
  EXPECT_EQ(only.interface_crc, real.interface_crc);
  EXPECT_EQ(only.indirect_crc, real.indirect_crc);
  // Two indirect sums of zero would also be equal; this shows that the "class" block really
  // reached them.
  EXPECT_NE(real.indirect_crc, 0u);
  finish_unit(real, 0);
  // Run in checksum-only mode as well, so that storing the header and closing are also shown to
  // leave no file behind.
  finish_unit(only, 0);
  EXPECT_TRUE(std::filesystem::exists(real_name));
  EXPECT_FALSE(std::filesystem::exists(only_name));
  EXPECT_FALSE(real.error);
}

TEST_F(PpuFileTest, ShortHeaderFailsToOpen) {
  const std::string name = path("short.zaz");
  // Ten bytes that begin with a correct id and version. The id check below can therefore fail only
  // if the partly read header was cleared.
  write_file(name, "ZAZ209abcd");
  tppufile f(name);
  EXPECT_FALSE(f.open_for_reading());
  EXPECT_FALSE(f.has_unit_file_id());  // the header is all zeros again
  // An assertion rather than an expectation, because the next lines index the first message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].level, vl_error);
  EXPECT_EQ(messages[0].line, " Invalid header size 10 (expecting 40)");
}

TEST_F(PpuFileTest, BigEndianFlagSwapsLaterReads) {
  const std::string name = path("big.zaz");
  {
    tppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    f.write_uint32(0x11223344);
    f.finish_entry(5);
    finish_unit(f, unit_flag_big_endian);
  }
  // The entry size was written in this host's order; the file claims the
  // other one, so the reader swaps it: patch it to the swapped form.
  std::string file = read_file(name);
  const char swapped_size[4] = {0, 0, 0, 4};
  // Offset 40 is the first byte after the header, where the first entry's four-byte size stands.
  // On a little-endian host the size 4 was written as 4, 0, 0, 0; left like that, the swapping
  // reader would take it as 67108864.
  file.replace(40, 4, swapped_size, 4);
  write_file(name, file);

  tppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  EXPECT_TRUE(r.change_endian);
  ASSERT_EQ(r.next_entry(), 5);
  EXPECT_EQ(r.entry_size(), 4);
  // The value was not patched, so the swap shows: 0x11223344 in host order comes back with its
  // four bytes reversed.
  EXPECT_EQ(r.read_uint32(), 0x44332211u);
}

// ---------------------------------------------------------------------------
// Header checks

// Bits that stand for the module flags in these tests.
constexpr tppumoduleflagbits test_flag_bits = {10, 11, 12, 13, 14, 20, 21};
// Must match the 20 in test_flag_bits, the position at which the check looks for this flag.
constexpr uint32_t symansistr_flag = 1u << 20;

// The defaults describe a unit that passes every check under the fixture's target and empty
// switches, so each case states only its deviation. Changing a default affects all the cases.
struct UnitShape {
  std::string id = "ZAZ";
  std::string version = "209";
  uint16_t cpu = 17;
  uint16_t target = 114;
  uint8_t first_entry = 242;
  int32_t long_version = 32;
  uint32_t module_flags = symansistr_flag;
  bool extra_byte = false;
};

TEST_F(PpuFileTest, HeaderChecksInTheirOrder) {
  struct Case {
    const char* what;
    std::function<void(UnitShape&)> shape;
    ttargetswitches switches;
    int32_t message;
    std::string arg1;
    std::string arg2;
  };
  // Message 0 means accepted. Processor and target compare by low byte: 0x0111 gives 0x11, which
  // is 17, and 0x0172 gives 0x72, which is 114. A leftover byte in the extra header is reported
  // like a version mismatch, even with 32 on both sides. Where exceptions and threads both differ,
  // the exceptions message 10068 wins.
  const Case cases[] = {
      {"accepted", [](UnitShape&) {}, {}, 0, "", ""},
      {"wrong id", [](UnitShape& u) { u.id = "PPU"; }, {}, 10007, "", ""},
      {"wrong version", [](UnitShape& u) { u.version = "207"; }, {}, 10008, "207", "209"},
      {"no version", [](UnitShape& u) { u.version = "2x8"; }, {}, 10008, "0", "209"},
      {"other processor", [](UnitShape& u) { u.cpu = 6; }, {}, 10009, "vm", ""},
      {"unknown processor", [](UnitShape& u) { u.cpu = 200; }, {}, 10009, "invalid (200)", ""},
      {"only the low byte counts", [](UnitShape& u) { u.cpu = 0x0111; u.target = 0x0172; },
       {}, 0, "", ""},
      {"unregistered target", [](UnitShape& u) { u.target = 19; }, {}, 10010, "invalid (19)", ""},
      {"other first entry", [](UnitShape& u) { u.first_entry = 1; }, {}, 10007, "", ""},
      {"old long version", [](UnitShape& u) { u.long_version = 31; }, {}, 10072, "31", "32"},
      {"extra header too long", [](UnitShape& u) { u.extra_byte = true; }, {}, 10072, "32", "32"},
      {"exceptions mode in the unit only",
       [](UnitShape& u) { u.module_flags |= 1u << 11; }, {}, 10068, "", ""},
      {"exceptions mode in the program only", [](UnitShape&) {},
       {ts_wasm_native_exnref_exceptions}, 10068, "", ""},
      {"same exceptions mode", [](UnitShape& u) { u.module_flags |= 1u << 13; },
       {ts_wasm_native_legacy_exceptions}, 0, "", ""},
      {"threads differ", [](UnitShape&) {}, {ts_wasm_threads}, 10070, "", ""},
      {"exceptions checked before threads", [](UnitShape& u) { u.module_flags |= 1u << 10; },
       {ts_wasm_threads}, 10068, "", ""},
      {"no SYMANSISTR", [](UnitShape& u) { u.module_flags = 0; }, {}, 10069, "", ""},
      {"LLVM", [](UnitShape& u) { u.module_flags |= 1u << 21; }, {}, 10067, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitShape u;
    c.shape(u);
    active_settings.target_switch_set = c.switches;
    const std::string name = path("check.zaz");
    {
      tppufile f(name);
      ASSERT_TRUE(f.create_for_writing());
      // Keeps the extra header out of the checksums; the switch goes back on for the ordinary
      // entry that follows.
      f.do_crc = false;
      f.write_int32(u.long_version);
      f.write_byte(8);
      // Split by shifts, low byte first, so the layout does not depend on the host. Bit 20 lands
      // in the third byte as 16.
      const uint8_t flag_bytes[4] = {
          static_cast<uint8_t>(u.module_flags), static_cast<uint8_t>(u.module_flags >> 8),
          static_cast<uint8_t>(u.module_flags >> 16), static_cast<uint8_t>(u.module_flags >> 24)};
      f.write_set_bytes(flag_bytes, 3);
      if (u.extra_byte) f.write_byte(0);
      f.finish_entry(u.first_entry);
      f.do_crc = true;
      f.write_short_string("UNIT");
      f.finish_entry(1);
      // Done before finish_unit, which stores the header but leaves id and version alone. Exactly
      // three characters are copied, so a case must supply at least three.
      std::memcpy(f.header.id, u.id.data(), 3);
      std::memcpy(f.header.version, u.version.data(), 3);
      finish_unit(f, 0);
    }
    // Patch processor and target as a foreign writer would have set them.
    std::string file = read_file(name);
    // finish_unit takes both fields from target_info, so they can only be altered in the closed
    // file. They sit at offsets 8 and 10, after three bytes of id, three of version and two of
    // compiler version.
    file.replace(8, 2, reinterpret_cast<const char*>(&u.cpu), 2);
    file.replace(10, 2, reinterpret_cast<const char*>(&u.target), 2);
    write_file(name, file);

    tppufile r(name);
    ASSERT_TRUE(r.open_for_reading());
    tppuextraheader extra;
    const tppuheadercheck check = check_unit_file_header(r, test_flag_bits, extra);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.arg1, c.arg1);
    EXPECT_EQ(check.arg2, c.arg2);
    // The extra header's contents are compared only for accepted units; a refused one may have
    // failed before it was read.
    if (check.accepted()) {
      EXPECT_EQ(extra.long_version, 32);
      EXPECT_EQ(extra.real_size, 8);
      EXPECT_EQ(extra.module_flags, u.module_flags);
      // Loading goes on with the first entry after the extra header.
      EXPECT_EQ(r.next_entry(), 1);
      EXPECT_EQ(r.read_short_string(), "UNIT");
    }
  }
}

TEST_F(PpuFileTest, RegisteredTargetIsNamedAndAFileNotOpenedIsTooShort) {
  tppufile missing(path("missing.zaz"));
  EXPECT_FALSE(missing.open_for_reading());
  tppuextraheader extra;
  EXPECT_EQ(check_unit_file_header(missing, test_flag_bits, extra).message, 10006);

  const std::string name = path("other-target.zaz");
  {
    tppufile f(name);
    ASSERT_TRUE(f.create_for_writing());
    // Changed only while the header is written, so the file names another target than the one in
    // force when it is checked.
    target_info.system = system_wasm32_wasip2;
    finish_unit(f, 0);
    target_info.system = system_wasm32_wasip1;
  }
  // The registry is global, so the previous entry is held here and moved back once the check has
  // run.
  std::unique_ptr<tsysteminfo> saved = std::move(registered_targets[system_wasm32_wasip2]);
  auto info = std::make_unique<tsysteminfo>();
  info->system = system_wasm32_wasip2;
  info->short_name = "wasip2";
  registered_targets[system_wasm32_wasip2] = std::move(info);
  tppufile r(name);
  ASSERT_TRUE(r.open_for_reading());
  const tppuheadercheck check = check_unit_file_header(r, test_flag_bits, extra);
  registered_targets[system_wasm32_wasip2] = std::move(saved);
  EXPECT_EQ(check.message, 10010);
  // A registered target is reported by its short name, whereas the unregistered 19 in the table
  // above came out as "invalid (19)".
  EXPECT_EQ(check.arg1, "wasip2");
}

}  // namespace
