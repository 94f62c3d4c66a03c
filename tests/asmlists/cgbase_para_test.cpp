// Parameter locations: the chain of parts with its copies, the location
// view of the first part, and the stored form in unit files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/cgbase.h"
#include "symbols/ppu.h"
#include "symbols/symdef_array.h"
#include "symbols/symppu.h"
#include "tests/support/internal_errors.h"

namespace {

// In the stored form this register is the bytes 3, 0, 0, 1, with its number in the low byte.
const TRegister frame_register = make_register(R_INTREGISTER, R_SUBNONE, 3);
// Differs from the frame register in number and subregister, so a mix-up of the two fields would
// be noticed.
const TRegister value_register = make_register(R_INTREGISTER, R_SUBD, 17);

// The folder is named after the running test, so tests of this fixture do not share a file. The
// helpers pass data only through that file: one writes it and closes it, another opens it again.
class ParameterLocationTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = std::filesystem::path(::testing::TempDir()) /
             ("paraloc_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left under the same name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string file_name() const { return (folder / "paraloc.zaz").string(); }

  // Writes the parameter as the only entry of a unit file.
  void write(const TCGPara& para) {
    Tcompilerppufile file(file_name());
    ASSERT_TRUE(file.create_for_writing());
    para.write_to_unit_file(file);
    // The readers expect entry number 1. The entry is finished before the header is stored, and
    // the file is closed last so that it can be reopened.
    file.finish_entry(1);
    file.store_header();
    file.finish_and_close();
  }

  // Writes an entry of the given bytes, as a damaged file might hold them.
  void write_raw_entry(const std::vector<uint8_t>& bytes) {
    Tcompilerppufile file(file_name());
    ASSERT_TRUE(file.create_for_writing());
    // Skips TCGPara's own writer, so counts and kinds that it would refuse or never produce can be
    // stored.
    file.write_data(bytes.data(), static_cast<int32_t>(bytes.size()));
    file.finish_entry(1);
    file.store_header();
    file.finish_and_close();
  }

  // The bytes of that entry.
  std::vector<uint8_t> entry_bytes() {
    Tcompilerppufile file(file_name());
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), 1);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(file.entry_size()));
    file.read_data(bytes.data(), file.entry_size());
    return bytes;
  }

  // Reads the entry into `para`; answers whether it was read whole.
  bool read(TCGPara& para) {
    Tcompilerppufile file(file_name());
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), 1);
    para.read_from_unit_file(file);
    // Both conditions are needed: a read may run without an error and still leave bytes behind,
    // for instance if a part were read in too short a form.
    return !file.error && file.entry_exhausted();
  }

  std::filesystem::path folder;
};

// The stored reference of a def: its offset in the module's reference data.
constexpr int32_t def_reference = 7;

// A parameter of two parts: a register part with a shift, then a stack slot.
void fill_two_parts(TCGPara& para) {
  // The reference is set directly, so the parameter can be written without any def object behind
  // it.
  para.stored_def_ref.data_index = def_reference;
  para.align_bytes = 4;
  para.cg_size = OS_64;
  para.byte_size = 8;
  // append_location returns the new part, already linked at the end of the chain, so the order of
  // the calls is the order of the parts. The two OS_32 parts together make up the eight bytes of
  // the OS_64 parameter.
  TCGParaLocation* low = para.append_location();
  low->loc_size = OS_32;
  low->loc_kind = LOC_REGISTER;
  // A negative shift checks that the sign survives storing; the stack displacement below does the
  // same for its field.
  low->shift_bits = -8;
  low->loc_reg = value_register;
  TCGParaLocation* high = para.append_location();
  high->loc_size = OS_32;
  high->loc_kind = LOC_REFERENCE;
  high->stack_ref.index_reg = frame_register;
  high->stack_ref.disp = -8;
}

TEST_F(ParameterLocationTest, AStackPartAtMinusEightIsStoredWithAOneByteCount) {
  TCGPara para;
  para.stored_def_ref.data_index = def_reference;
  para.align_bytes = 4;
  para.cg_size = OS_S32;
  para.byte_size = 4;
  TCGParaLocation* part = para.append_location();
  part->loc_size = OS_S32;
  part->loc_kind = LOC_REFERENCE;
  part->stack_ref.index_reg = frame_register;
  part->stack_ref.disp = -8;
  write(para);

  // The parameter's own fields take 15 bytes with the count, and the stack part adds 14: size,
  // kind, four bytes of register and eight of displacement. The displacement is in two's
  // complement, low byte first, so -8 is F8 followed by seven FF bytes.
  const std::vector<uint8_t> expected = {
      4, OS_S32,                          // alignment, size class
      4, 0, 0, 0, 0, 0, 0, 0,             // byte size
      def_reference, 0, 0, 0,             // the def's stored reference
      1,                                  // one part
      OS_S32, LOC_REFERENCE,              // its size and kind
      3, 0, 0, 1,                         // index register
      0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // displacement -8
  EXPECT_EQ(entry_bytes(), expected);

  TCGPara loaded;
  ASSERT_TRUE(read(loaded));
  EXPECT_EQ(loaded.align_bytes, 4);
  EXPECT_EQ(loaded.cg_size, OS_S32);
  EXPECT_EQ(loaded.byte_size, 4);
  EXPECT_EQ(loaded.stored_def_ref.data_index, def_reference);
  ASSERT_EQ(loaded.location_count(), 1);
  EXPECT_EQ(loaded.first_location->loc_size, OS_S32);
  EXPECT_EQ(loaded.first_location->loc_kind, LOC_REFERENCE);
  EXPECT_EQ(loaded.first_location->stack_ref.index_reg, frame_register);
  EXPECT_EQ(loaded.first_location->stack_ref.disp, -8);
}

TEST_F(ParameterLocationTest, PartsOfEveryStoredKindReadBackUnchanged) {
  for (TCGLoc kind : {LOC_VOID, LOC_REGISTER, LOC_CREGISTER, LOC_FPUREGISTER, LOC_CFPUREGISTER,
                      LOC_MMREGISTER, LOC_CMMREGISTER, LOC_REFERENCE}) {
    SCOPED_TRACE(location_kind_name(kind));
    TCGPara para;
    fill_two_parts(para);
    // Only the kind of the first part changes, so the same two-part chain goes through each stored
    // form, and the stack part behind it shows whether the reader consumed the right number of
    // bytes.
    para.first_location->loc_kind = kind;
    if (kind == LOC_VOID) para.first_location->loc_reg = NR_NO;
    write(para);

    // The loaded parameter's old parts are released first.
    TCGPara loaded;
    // Gives the target a part of its own. If reading appended to it instead of replacing it, the
    // count below would be 3.
    loaded.append_location();
    ASSERT_TRUE(read(loaded));
    ASSERT_EQ(loaded.location_count(), 2);
    const TCGParaLocation* first = loaded.first_location;
    EXPECT_EQ(first->loc_kind, kind);
    if (kind == LOC_REFERENCE) {
      // The first part was filled as a register part, so its stack fields are compared with the
      // source and not with fixed numbers.
      EXPECT_EQ(first->stack_ref.index_reg, para.first_location->stack_ref.index_reg);
      EXPECT_EQ(first->stack_ref.disp, para.first_location->stack_ref.disp);
    } else if (kind != LOC_VOID) {
      EXPECT_EQ(first->shift_bits, -8);
      EXPECT_EQ(first->loc_reg, value_register);
    }
    EXPECT_EQ(first->next_loc->stack_ref.disp, -8);
    EXPECT_EQ(first->next_loc->next_loc, nullptr);
  }
}

TEST_F(ParameterLocationTest, NoPartsIsACountOfZero) {
  TCGPara para;
  para.stored_def_ref.data_index = def_reference;
  para.cg_size = OS_8;
  write(para);
  const std::vector<uint8_t> bytes = entry_bytes();
  // Two bytes for alignment and size class, eight for the byte size, four for the def reference
  // and one for the count make 15, so the count is at index 14.
  ASSERT_EQ(bytes.size(), 15u);
  EXPECT_EQ(bytes[14], 0);
  TCGPara loaded;
  ASSERT_TRUE(read(loaded));
  EXPECT_EQ(loaded.first_location, nullptr);
  EXPECT_EQ(loaded.cg_size, OS_8);
}

TEST_F(ParameterLocationTest, KindsWithoutAStoredFormAreInternalErrors) {
  for (TCGLoc kind : {LOC_MMXREGISTER, LOC_CREFERENCE, LOC_JUMP, LOC_SUBSETREG}) {
    TCGPara para;
    para.stored_def_ref.data_index = def_reference;
    TCGParaLocation* part = para.append_location();
    part->loc_kind = kind;
    Tcompilerppufile file(file_name());
    ASSERT_TRUE(file.create_for_writing());
    // The kind is rejected while writing, so the entry is never finished and nothing is read back.
    expect_internal_error(ie_paraloc_write_kind, [&] { para.write_to_unit_file(file); });
  }
  // A stored part of such a kind, and one of a damaged kind.
  for (uint8_t kind : {uint8_t{LOC_MMXREGISTER}, uint8_t{200}}) {
    // Ten zero bytes cover alignment, size class and byte size. The def reference follows, then a
    // count of 1 and a part that breaks off after its kind.
    write_raw_entry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, def_reference, 0, 0, 0, 1, OS_32, kind});
    // A damaged unit file: the read fails, and the loader reports the file.
    TCGPara loaded;
    // The same kind that is an internal error on writing is only a failed read here. The cast
    // prints the kind as a number instead of a character.
    EXPECT_FALSE(read(loaded)) << int(kind);
  }
}

TEST_F(ParameterLocationTest, ACountBeyondTheEntryStopsAtItsEnd) {
  // 255 parts announced, one void part present.
  write_raw_entry({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, def_reference, 0, 0, 0, 255, OS_NO, LOC_VOID});
  TCGPara loaded;
  EXPECT_FALSE(read(loaded));
  // The part that was present is kept, and the 254 missing ones leave no empty parts in the chain.
  EXPECT_EQ(loaded.location_count(), 1);
}

TEST(ParameterLocations, CopiesOwnTheirParts) {
  // Held by pointer so that the source can be destroyed midway, while the object moved from it is
  // still in use.
  auto source = std::make_unique<TCGPara>();
  fill_two_parts(*source);
  TCGParaLocation* third = source->append_location();
  third->loc_kind = LOC_VOID;
  source->is_temporary = true;

  TCGPara copy;
  copy.append_location();  // freed, not dropped
  source->copy_to(copy);
  ASSERT_EQ(copy.location_count(), 3);
  // Different addresses show that the parts were duplicated; equal ones would mean two owners of
  // the same chain.
  EXPECT_NE(copy.first_location, source->first_location);
  EXPECT_EQ(copy.first_location->loc_reg, value_register);
  EXPECT_EQ(copy.first_location->next_loc->stack_ref.disp, -8);
  EXPECT_EQ(copy.first_location->next_loc->next_loc->loc_kind, LOC_VOID);
  EXPECT_EQ(copy.cg_size, OS_64);
  EXPECT_EQ(copy.byte_size, 8);
  EXPECT_EQ(copy.align_bytes, 4);
  EXPECT_TRUE(copy.is_temporary);

  // Freeing the copy leaves the source; the C++ copy is the same copy.
  {
    // Lives only in this block, so its destructor runs before the source is checked again.
    // Together with the explicit release of `copy`, this tests both ways of freeing a duplicate.
    TCGPara second(*source);
    EXPECT_EQ(second.location_count(), 3);
    copy.release_locations();
  }
  EXPECT_EQ(source->location_count(), 3);
  EXPECT_EQ(source->first_location->next_loc->stack_ref.disp, -8);

  // A move takes the chain.
  TCGPara moved(std::move(*source));
  // The source must give up its pointer, or its destruction just below would free the parts that
  // `moved` now holds.
  EXPECT_EQ(source->first_location, nullptr);
  EXPECT_EQ(moved.location_count(), 3);
  source.reset();

  // The release takes effect because the flag was carried along by the move. It clears the parts,
  // the size class and the byte size, but leaves the flag itself set.
  moved.release_if_temporary();
  EXPECT_EQ(moved.first_location, nullptr);
  EXPECT_EQ(moved.cg_size, OS_NO);
  EXPECT_EQ(moved.byte_size, 0);
  EXPECT_TRUE(moved.is_temporary);
}

TEST(ParameterLocations, SingleLocationAndLocationView) {
  TCGPara para;
  // Having no part and having several are separate errors; the second is checked at the end, after
  // another part is appended.
  expect_internal_error(ie_paraloc_without_part, [&] { para.require_single_location(); });
  tlocation location;
  expect_internal_error(ie_paraloc_to_location_empty, [&] { para.to_location(location); });

  para.align_bytes = 8;
  // The part's own size is left unset, so the OS_F64 found in the location below must come from
  // the parameter. The alignment of 8 is likewise taken from the parameter.
  para.cg_size = OS_F64;
  TCGParaLocation* part = para.append_location();
  part->loc_kind = LOC_REFERENCE;
  part->stack_ref.index_reg = frame_register;
  part->stack_ref.disp = 24;
  para.require_single_location();
  para.to_location(location);
  EXPECT_EQ(location.kind, LOC_REFERENCE);
  EXPECT_EQ(location.value_size, OS_F64);
  EXPECT_EQ(location.mem_ref.base_register, frame_register);
  EXPECT_EQ(location.mem_ref.displacement, 24);
  EXPECT_EQ(location.mem_ref.align_bytes, 8);
  // Not the no-temp position of the clear operations.
  EXPECT_EQ(location.mem_ref.temp_position.position, 0);

  // Reuses the same part and the same location, so the second conversion must replace the kind and
  // register from the first.
  part->loc_kind = LOC_FPUREGISTER;
  part->loc_reg = value_register;
  para.to_location(location);
  EXPECT_EQ(location.kind, LOC_FPUREGISTER);
  EXPECT_EQ(location.reg, value_register);
  // The parameter has a single part, so there is no second register to report.
  EXPECT_EQ(location.reg_high, NR_NO);

  part->loc_kind = LOC_CREGISTER;
  // LOC_CREGISTER can be stored in a unit file, as the tests above show, but it has no location
  // view.
  expect_internal_error(ie_paraloc_to_location_kind, [&] { para.to_location(location); });

  para.append_location();
  expect_internal_error(ie_paraloc_several_parts, [&] { para.require_single_location(); });
}

TEST(ParameterLocations, CarriesNoValue) {
  TCGPara para;
  EXPECT_TRUE(para.carries_no_value());  // no def
  // The bounds 0 to -1 describe an empty array; it is the option set on the next line that makes
  // this def count as a value.
  tarraydef array_of_const(ctor_def_create{}, 0, -1, nullptr);
  array_of_const.array_options.include(ado_IsArrayOfConst);
  para.para_def = &array_of_const;
  EXPECT_FALSE(para.carries_no_value());  // even without parts
  tarraydef plain(ctor_def_create{}, 0, 3, nullptr);
  para.para_def = &plain;
  // An ordinary def with no parts carries nothing, unlike the array of const above.
  EXPECT_TRUE(para.carries_no_value());
  para.append_location()->loc_kind = LOC_VOID;
  EXPECT_TRUE(para.carries_no_value());
  para.append_location()->loc_kind = LOC_REGISTER;
  // One part that is not void is enough, even though the void part stays first in the chain.
  EXPECT_FALSE(para.carries_no_value());
}

}  // namespace
