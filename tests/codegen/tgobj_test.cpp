// The temp generator: where temps go, how given-back temps are reused,
// split and merged, the notes in the code list and the size limit.

#include "codegen/tgobj.h"

#include <gtest/gtest.h>

#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "msgidx.h"
#include "recording_target.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Runs the temp generator against a recording procinfo and a bare code list. The tests name a temp
// by its position alone: claim hands one out, and give_back and at turn it into a reference again.
class TempTest : public ::testing::Test {
protected:
  TempTest() {
    current_procinfo = &routine;
    // Pinned so that the expected positions do not depend on the active settings. The maximum of
    // 16 leaves alignments of 4 and 8 as they are, and the 32 and 64 of the local variable test
    // exceed it.
    active_settings.align_info.local_align_min = 0;
    active_settings.align_info.local_align_max = 16;
  }

  // A temp of the size, alignment and kind; answers its position.
  int32_t claim(int32_t size, int32_t alignment = 4, ttemptype kind = tt_normal) {
    treference ref;
    temps.reserve_temp_of_size(&list, size, alignment, kind, ref);
    return ref.temp_position.position;
  }
  void give_back(int32_t position) {
    treference ref;
    // The position serves both as the displacement from the frame pointer and as the temp
    // position, the same shape that reserve_temp_of_size fills in.
    clear_reference_to_base(ref, routine.frame_pointer, position, treftemppos{position}, 1,
                            tvolatilityset{});
    temps.give_back_temp(&list, ref);
  }
  treference at(int32_t position) {
    treference ref;
    clear_reference(ref, 1, tvolatilityset{});
    // The base register stays cleared, because the size and kind lookups go by the temp position.
    ref.temp_position.position = position;
    return ref;
  }
  // The notes in the code list as (allocation?, position, size).
  std::vector<std::tuple<bool, int32_t, int32_t>> notes() const {
    std::vector<std::tuple<bool, int32_t, int32_t>> result;
    for (auto* item = list.first; item != nullptr; item = item->next)
      if (auto* note = dynamic_cast<tai_tempalloc*>(item))
        result.emplace_back(note->is_allocation, note->position, note->size);
    return result;
  }

  // Member initializers run before the constructor body, so the savers see the globals before the
  // body overwrites them.
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tmessagecatalogue catalogue{true};
  tsavedglobal<bool> saved_shown{error_already_shown, false};
  trecordingprocinfo routine;
  TAsmList list;
  ttgobj temps;
};

TEST_F(TempTest, NewTempsExtendTheAreaInOrder) {
  temps.start_temps_at(8);
  EXPECT_EQ(claim(4), 8);
  EXPECT_EQ(claim(4), 12);
  EXPECT_EQ(temps.last_temp, 16);
  EXPECT_EQ(claim(0), 16);     // a size of 0 takes 4 bytes
  EXPECT_EQ(claim(3), 20);     // 3 bytes at alignment 4 take 4
  // The claim before ended the area at 24, a multiple of 8, so this temp starts there without a
  // gap and the end moves to 32.
  EXPECT_EQ(claim(8, 8), 24);  // aligned up
  EXPECT_EQ(temps.last_temp, 32);
  EXPECT_GE(routine.max_alignment, 8);
  using note = std::tuple<bool, int32_t, int32_t>;
  // The notes carry the rounded sizes, so the requests for 0 and 3 bytes both appear as 4.
  EXPECT_EQ(notes(), (std::vector<note>{{true, 8, 4}, {true, 12, 4}, {true, 16, 4},
                                        {true, 20, 4}, {true, 24, 8}}));
  treference ref;
  temps.reserve_temp_of_size(&list, 4, 4, tt_normal, ref);
  EXPECT_EQ(ref.base_register, routine.frame_pointer);
  EXPECT_EQ(ref.displacement, ref.temp_position.position);
  EXPECT_TRUE(temps.is_exact_temp_reference(ref));
}

TEST_F(TempTest, StartPositions) {
  // The start 5 is moved up to 6. No temp is claimed yet, so the area is empty and both ends
  // agree.
  temps.start_temps_at(5);
  EXPECT_EQ(temps.first_temp, 6);
  EXPECT_EQ(temps.last_temp, 6);
  expect_internal_error(ie_temps_start_negative, [&] { temps.start_temps_at(-4); });
}

TEST_F(TempTest, AdjacentFreeTempsMergeAndAreReusedWhole) {
  temps.start_temps_at(0);
  const int32_t first = claim(8, 8);
  const int32_t second = claim(8, 8);
  claim(4);  // keeps the area from ending at the two
  give_back(first);
  give_back(second);
  ASSERT_NE(temps.free_list, nullptr);
  // The records of 8 bytes at 0 and at 8 have become one of 16 at 0; the null next_free shows that
  // no second record is left.
  EXPECT_EQ(temps.free_list->size, 16);
  EXPECT_EQ(temps.free_list->position, 0);
  EXPECT_EQ(temps.free_list->next_free, nullptr);
  const int32_t last = temps.last_temp;
  // The exact fit takes the merged record off the free list, and the area keeps its end at 20.
  EXPECT_EQ(claim(16, 8), 0);
  EXPECT_EQ(temps.last_temp, last);
  EXPECT_EQ(temps.free_list, nullptr);
}

TEST_F(TempTest, FreeKindsDecideWhoReusesATemp) {
  struct tcase {
    const char* what;
    ttemptype freed;
    ttemptype requested;
    bool reused;
  } cases[] = {
      {"normal serves persistent", tt_normal, tt_persistent, true},
      {"persistent serves normal", tt_persistent, tt_normal, true},
      {"normal does not serve the register allocator", tt_normal, tt_regallocator, false},
      {"register allocator serves itself", tt_regallocator, tt_regallocator, true},
      {"register allocator does not serve normal", tt_regallocator, tt_normal, false},
      {"no-reuse is never handed out again", tt_noreuse, tt_normal, false},
  };
  for (const tcase& c : cases) {
    // Without the reset, a block freed in an earlier case could serve this one and blur the
    // result.
    temps.reset_temps();
    temps.start_temps_at(0);
    const int32_t position = claim(16, 4, c.freed);
    give_back(position);
    // A refused block stays at its position and the request is placed elsewhere, so comparing
    // positions tells reuse from a new temp.
    EXPECT_EQ(claim(16, 4, c.requested) == position, c.reused) << c.what;
  }
  expect_internal_error(ie_temp_kind_not_requestable, [&] { claim(4, 4, tt_free); });
}

TEST_F(TempTest, ALargerFreeTempIsSplit) {
  temps.start_temps_at(0);
  const int32_t block = claim(12, 4);
  claim(4);
  give_back(block);
  // The free 12 bytes at 0 are cut: 8 go to this request and the remaining 4 stay free at position
  // 8.
  EXPECT_EQ(claim(8, 8), block);
  ASSERT_NE(temps.free_list, nullptr);
  EXPECT_EQ(temps.free_list->position, block + 8);
  EXPECT_EQ(temps.free_list->size, 4);
  EXPECT_EQ(temps.size_of_temp(&list, at(block)), 8);
  EXPECT_EQ(temps.size_of_temp(&list, at(1000)), -1);
  EXPECT_EQ(temps.kind_of_temp(at(1000)), tt_none);
  EXPECT_EQ(temps.kind_of_temp(at(block)), tt_normal);
  // The remainder is known to the generator but free, which is an error here, while the unknown
  // position 1000 just answers tt_none.
  expect_internal_error(ie_kind_of_free_temp, [&] { temps.kind_of_temp(at(block + 8)); });
}

TEST_F(TempTest, TypedTempsAreReusedOnlyForTheirDefinition) {
  // Two distinct objects of the same kind, and requests of equal size, so that the definition
  // alone can decide about reuse.
  tdef* a = new tdef(orddef);
  tdef* b = new tdef(orddef);
  temps.start_temps_at(0);
  treference ref;
  temps.reserve_aligned_temp(&list, 8, 4, tt_normal, a, true, ref);
  const int32_t position = ref.temp_position.position;
  temps.give_back_temp(&list, ref);
  EXPECT_NE(claim(8), position) << "an untyped request";
  temps.reserve_aligned_temp(&list, 8, 4, tt_normal, b, true, ref);
  EXPECT_NE(ref.temp_position.position, position) << "another definition";
  // The block is still free, since the two requests before were placed elsewhere.
  temps.reserve_aligned_temp(&list, 8, 4, tt_normal, a, true, ref);
  EXPECT_EQ(ref.temp_position.position, position);
  delete a;
  delete b;
}

TEST_F(TempTest, GiveBackIfTempOnlyGivesBackNormalTemps) {
  temps.start_temps_at(0);
  treference ref;
  temps.reserve_temp_of_size(&list, 8, 4, tt_persistent, ref);
  // The persistent temp survives this call; it takes the unconditional give_back_temp below to
  // free it.
  temps.give_back_if_temp(&list, ref);
  EXPECT_EQ(temps.kind_of_temp(ref), tt_persistent);
  temps.give_back_temp(&list, ref);
  EXPECT_FALSE(temps.change_temp_kind(&list, ref, tt_normal));
  EXPECT_FALSE(temps.is_exact_temp_reference(ref));
  treference not_temp;
  clear_reference(not_temp, 4, tvolatilityset{});
  temps.give_back_if_temp(&list, not_temp);  // ignored
  EXPECT_FALSE(temps.reference_is_temp(not_temp));
}

TEST_F(TempTest, OversizedTempsAreErrorsOfSizeZero) {
  tmessagerecorder recorder;
  temps.start_temps_at(8);
  treference ref;
  // One byte over the limit fails whatever the start is. The reference then names a temp of size 0
  // and the area does not grow.
  temps.reserve_temp_of_size(&list, max_temp_area_end + 1, 1, tt_normal, ref);
  EXPECT_EQ(recorder.count_of(msg_cg_local_variables_size_exceeds_supported_limit), 1);
  EXPECT_EQ(temps.size_of_temp(&list, ref), 0);
  EXPECT_EQ(temps.last_temp, 8);

  // A temp that fits alone but not at the end of the area.
  error_already_shown = false;
  // Flag and recorder start over, so that the count of 1 below belongs to the second request.
  recorder.clear();
  // The size is 4 below the limit, but the area starts at 8: 8 + limit - 4 ends 4 bytes beyond it.
  temps.reserve_temp_of_size(&list, max_temp_area_end - 4, 1, tt_normal, ref);
  EXPECT_EQ(recorder.count_of(msg_cg_local_variables_size_exceeds_supported_limit), 1);
  EXPECT_EQ(temps.size_of_temp(&list, ref), 0);
}

TEST_F(TempTest, LocalVariablesWarnAboutAlignmentAboveTheMaximum) {
  tmessagerecorder recorder;
  temps.start_temps_at(0);
  tdef* type = new tdef(orddef);
  tstaticvarsym sym(ctor_sym_create{}, "V", vs_value, type, tvaroptions{});
  treference ref;
  // Above the maximum of 16, the first alignment argument leads to the note; the second one, 64 in
  // the later call, leads to the warning.
  temps.reserve_local_variable_temp(&list, 8, 32, 0, type, &sym, ref);
  EXPECT_EQ(recorder.count_of(msg_scan_local_variable_has_align_directive_larger_note), 1);
  EXPECT_EQ(temps.kind_of_temp(ref), tt_persistent);
  // Drops the note, so that texts()[0] below is the warning.
  recorder.clear();
  temps.reserve_local_variable_temp(&list, 8, 4, 64, type, &sym, ref);
  EXPECT_EQ(recorder.count_of(msg_scan_local_variable_has_align_directive_larger_warning), 1);
  ASSERT_EQ(recorder.texts_of(msg_scan_local_variable_has_align_directive_larger_warning).size(),
            1u);
  EXPECT_NE(recorder.texts()[0].find("\"V\""), std::string::npos);
  delete type;
}

}  // namespace
