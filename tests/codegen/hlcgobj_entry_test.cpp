// Routine entry and exit on the recording target: the main program's
// entry and exit actions through the whole compile sequence, and the
// prologue and epilogue of a routine: error 3324 for a frame in a
// nostackframe routine and the parameter bytes the routine removes.

#include <gtest/gtest.h>

#include "codegen/ncgutil.h"
#include "compile_harness.h"
#include "hlcgobj_fixture.h"
#include "driver/options.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/message_recorder.h"

namespace {

using lines_t = std::vector<std::string>;

TEST(RoutineEntryExitHarness, TheMainBlockStartsTheUnitsAndEndsTheProgram) {
  if (!tcompileharness::rtl_available()) GTEST_SKIP() << "no runtime library built";
  struct tcase {
    const char* source;
    const char* start_call;
    bool calls_do_exit;
  };
  const tcase cases[] = {
      {"program p; begin end.", "zek_initializeunits", true},
      {"library l; begin end.", "zek_libinitializeunits", false},
  };
  tcompileharness harness;
  for (const tcase& c : cases) {
    harness.compile(c.source);
    const tcompiledroutine* main = harness.main_routine();
    ASSERT_NE(main, nullptr) << c.source << "\n" << harness.listing();
    EXPECT_TRUE(harness.routine_calls(main->name, c.start_call)) << harness.listing();
    EXPECT_EQ(harness.routine_calls(main->name, "zek_do_exit"), c.calls_do_exit)
        << harness.listing();
    EXPECT_FALSE(harness.routine_calls(main->name, "zek_stackcheck")) << harness.listing();
    // The start call comes after the frame is set up, the exit call before
    // it is taken down.
    // The routine's names come first.
    size_t first = 0;
    while (first < main->lines.size() && (main->lines[first].rfind("symbol ", 0) == 0 ||
                                          main->lines[first].rfind("set ", 0) == 0))
      ++first;
    ASSERT_GE(main->lines.size(), first + 2);
    EXPECT_EQ(main->lines[first], "entry 0") << harness.listing();
    EXPECT_EQ(main->lines[first + 1], std::string("call ") + c.start_call) << harness.listing();
    EXPECT_EQ(main->lines.back(), "exit 0") << harness.listing();
  }
}

// A routine record whose frame size the test chooses.
class tfixedframeprocinfo : public trecordingprocinfo {
public:
  int32_t frame_size() override { return size; }
  int32_t size = 0;
};

class RoutineFrameTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    frame.procdef = &routine_def;
    current_procinfo = &frame;
    routine_def.return_def = void_def;
  }
  void TearDown() override {
    frame.procdef = nullptr;
    HighLevelGeneratorTest::TearDown();
  }
  tprocdef routine_def;
  tfixedframeprocinfo frame;
};

TEST_F(RoutineFrameTest, ANostackframeRoutineWithAFrameIsError3324) {
  struct tcase {
    bool nostackframe;
    int32_t size;
    const char* entry;
    bool error;
  };
  const tcase cases[] = {
      {true, 8, "entry 8 no frame", true},
      {true, 0, "entry 0 no frame", false},
      {false, 8, "entry 8", false},
  };
  for (const tcase& c : cases) {
    tmessagerecorder recorder;
    frame.size = c.size;
    if (c.nostackframe)
      routine_def.proc_options.include(po_nostackframe);
    else
      routine_def.proc_options.exclude(po_nostackframe);
    emit_routine_prologue(&list);
    EXPECT_EQ(lines(), lines_t{c.entry});
    if (c.error) {
      ASSERT_EQ(recorder.messages.size(), 1u);
      EXPECT_EQ(recorder.messages[0].number, 3324);
      EXPECT_NE(recorder.messages[0].line.find("Procedure/Function declared with call option "
                                               "NOSTACKFRAME but local stack size is 8"),
                std::string::npos)
          << recorder.messages[0].line;
    } else {
      EXPECT_TRUE(recorder.messages.empty()) << c.size;
    }
  }
}

TEST_F(RoutineFrameTest, TheEpilogueRemovesTheParametersOnlyWhereTheCalleeClearsThem) {
  struct tcase {
    tproccalloption convention;
    bool nested;
    const char* exit;
  };
  tsavedglobal<tproccalloptions> saved_conventions{caller_clears_stack_conventions};
  caller_clears_stack_conventions = {pocall_cdecl, pocall_cppdecl, pocall_syscall,
                                     pocall_mwpascal, pocall_sysv_abi_cdecl, pocall_ms_abi_cdecl};
  const tcase cases[] = {
      {pocall_cdecl, false, "exit 0"},
      {pocall_register, false, "exit 12"},
      {pocall_register, true, "exit 8"},
  };
  for (const tcase& c : cases) {
    routine_def.calling_convention = c.convention;
    frame.parameter_area_size = 12;
    if (c.nested)
      routine_def.proc_options.include(po_delphi_nested_cc);
    else
      routine_def.proc_options.exclude(po_delphi_nested_cc);
    emit_routine_epilogue(&list);
    EXPECT_EQ(lines(), lines_t{c.exit}) << c.convention;
  }
}

TEST_F(RoutineFrameTest, RoutineCodeIsAlignedAsTheSettingsSayOrTo16WhenProfiling) {
  active_settings.align_info.proc_align = 4;
  active_settings.module_switch_set.exclude(cs_profile);
  EXPECT_EQ(routine_code_alignment(), 4);
  active_settings.module_switch_set.include(cs_profile);
  EXPECT_EQ(routine_code_alignment(), 16);
}

}  // namespace
