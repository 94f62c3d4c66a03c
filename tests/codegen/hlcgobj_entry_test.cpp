// Routine entry and exit on the recording target: the main program's
// entry and exit actions through the whole compile sequence, and the
// prologue and epilogue of a routine: error 3324 for a frame in a
// nostackframe routine and the parameter bytes the routine removes.

#include <gtest/gtest.h>

#include "codegen/ncgutil.h"
#include "compile_harness.h"
#include "hlcgobj_fixture.h"
#include "driver/options.h"
#include "nodes/nadd.h"
#include "nodes/nld.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/message_recorder.h"

namespace {

using lines_t = std::vector<std::string>;

// Both sources are compiled with one harness, and the recorded lines of each main routine are
// checked from both ends: the start call directly after the entry line, the exit line last.
TEST(RoutineEntryExitHarness, TheMainBlockStartsTheUnitsAndEndsTheProgram) {
  REQUIRE_RUNTIME_LIBRARY();
  struct tcase {
    const char* source;
    const char* start_call;
    // True for the program alone: the library's main block must not contain a call to zek_do_exit.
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
    // The checks below dereference main, so a missing main routine has to end the test here; the
    // listing shows what was compiled instead.
    ASSERT_NE(main, nullptr) << c.source << "\n" << harness.listing();
    EXPECT_TRUE(harness.routine_calls(main->name, c.start_call)) << harness.listing();
    EXPECT_EQ(harness.routine_calls(main->name, "zek_do_exit"), c.calls_do_exit)
        << harness.listing();
    EXPECT_FALSE(harness.routine_calls(main->name, "zek_stackcheck")) << harness.listing();
    // The start call comes after the frame is set up, the exit call before
    // it is taken down.
    // The routine's names come first.
    size_t first = 0;
    // rfind with position 0 is a prefix test. Two leading name lines, for example, leave first at
    // 2, the index of the entry line. The bound is tested before the line is read, so a routine of
    // name lines only stops at the end.
    while (first < main->lines.size() && (main->lines[first].rfind("symbol ", 0) == 0 ||
                                          main->lines[first].rfind("set ", 0) == 0))
      ++first;
    // Guards the reads of lines[first], lines[first + 1] and back() below, also for an empty
    // routine.
    ASSERT_GE(main->lines.size(), first + 2);
    EXPECT_EQ(main->lines[first], "entry 0") << harness.listing();
    EXPECT_EQ(main->lines[first + 1], std::string("call ") + c.start_call) << harness.listing();
    EXPECT_EQ(main->lines.back(), "exit 0") << harness.listing();
  }
}

// A routine record whose frame size the test chooses.
class tfixedframeprocinfo : public trecordingprocinfo {
public:
  // Replaces the frame size of the recording record with the plain field, so a test sets the size
  // by assignment before it calls the prologue.
  int32_t frame_size() override { return size; }
  int32_t size = 0;
};

// Puts a routine definition and a frame record of its own in place of the base fixture's routine,
// so tests can vary options, convention and sizes directly.
class RoutineFrameTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    // Has to run first: the base SetUp points current_procinfo at its own routine and would undo
    // the assignment below.
    HighLevelGeneratorTest::SetUp();
    frame.procdef = &routine_def;
    current_procinfo = &frame;
    routine_def.return_def = void_def;
  }
  void TearDown() override {
    // The record drops its pointer to routine_def before the rest of the fixture is taken down.
    frame.procdef = nullptr;
    HighLevelGeneratorTest::TearDown();
  }
  tprocdef routine_def;
  tfixedframeprocinfo frame;
};

// The error needs both the option and a size other than zero, so each of the other two rows lacks
// one of them. The entry line is expected even in the row that reports the error.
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
    // A new recorder for each row, so the count of messages covers that row alone.
    tmessagerecorder recorder;
    frame.size = c.size;
    // routine_def is shared by the rows, so the option is also taken out again; otherwise the
    // third row would still be a nostackframe routine.
    if (c.nostackframe)
      routine_def.proc_options.include(po_nostackframe);
    else
      routine_def.proc_options.exclude(po_nostackframe);
    emit_routine_prologue(&list);
    // lines() also empties the list, which keeps one row's output out of the next comparison.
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

// With a parameter area of 12 bytes, cdecl is in the caller-clears set and removes 0, register is
// not and removes all 12, and register with po_delphi_nested_cc removes 12 - 4 = 8.
TEST_F(RoutineFrameTest, TheEpilogueRemovesTheParametersOnlyWhereTheCalleeClearsThem) {
  struct tcase {
    tproccalloption convention;
    bool nested;
    const char* exit;
  };
  // The set is a global, so it is saved before the test installs its own; the expected bytes then
  // do not depend on its earlier contents.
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

// The profiling switch is cleared explicitly for the first check, and proc_align stays 4 for the
// second, which shows that 16 replaces the setting.
TEST_F(RoutineFrameTest, RoutineCodeIsAlignedAsTheSettingsSayOrTo16WhenProfiling) {
  active_settings.align_info.proc_align = 4;
  active_settings.module_switch_set.exclude(cs_profile);
  EXPECT_EQ(routine_code_alignment(), 4);
  active_settings.module_switch_set.include(cs_profile);
  EXPECT_EQ(routine_code_alignment(), 16);
}

// Operand order and register variables --------------------------------------------------

class CodeGenerationUtilityTest : public HighLevelGeneratorTest {};

// The costlier operand is generated first; a short-circuit boolean operator
// keeps its order, and finding one swapped is an internal error.
TEST_F(CodeGenerationUtilityTest, TheCostlierOperandComesFirst) {
  struct tcase {
    const char* name;
    tnodetype kind;
    bool product_on_the_right;
    tdef* def;
    bool swapped;
  };
  const tcase cases[] = {
      {"a + b*c", addn, true, longint_def, true},
      {"b*c + a", addn, false, longint_def, false},
      {"a and (b and c), short-circuit", andn, true, boolean_def, false},
      {"a or (b or c), short-circuit", orn, true, boolean_def, false},
  };
  int32_t id = 1;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Boolean rows nest the same operator, as in "a and (b and c)"; the integer rows use a
    // multiplication as the costlier operand.
    const tnodetype inner = c.def == boolean_def ? c.kind : muln;
    tnode* product = taddnode_impl->create(ctor_node_create{}, inner, var(c.def, id),
                                           var(c.def, id + 1));
    tnode* plain = var(c.def, id + 2);
    // Each row uses three variable numbers, 1 to 3 and then 4 to 6, so no variable is shared
    // between rows.
    id += 3;
    tnode* tree = c.product_on_the_right
                      ? taddnode_impl->create(ctor_node_create{}, c.kind, plain, product)
                      : taddnode_impl->create(ctor_node_create{}, c.kind, product, plain);
    checked(tree);
    // The cast and the swap checks below rely on the tree still having the kind it was built with.
    ASSERT_EQ(tree->nodetype, c.kind);
    auto* binary = static_cast<tbinarynode*>(tree);
    // Kept to compare pointers afterwards: the flag and the actual exchange of the operands must
    // agree.
    tnode* left_before = binary->left;
    choose_operand_order(tree);
    EXPECT_EQ(tree->flags.contains(nf_swapped), c.swapped);
    EXPECT_EQ(binary->left != left_before, c.swapped);
    if (c.kind != addn) {
      // The call above leaves the flag clear in the boolean rows, so it is set by hand to reach
      // the internal error.
      tree->flags.include(nf_swapped);
      expect_internal_error(ie_ncg_operand_order_swapped, [&] { choose_operand_order(tree); });
    }
    delete tree;
  }
}

// A variable in registers: a constant location for a register variable,
// integer registers for integers and, under floating-point emulation, for
// floats; otherwise a floating-point register.
TEST_F(CodeGenerationUtilityTest, RegisterVariableLocationsByKind) {
  // The constant column selects the LOC_C kinds. In the last row emulation turns the same Double
  // from OS_F64 in a floating-point register into OS_64 in an integer register.
  struct tcase {
    const char* name;
    tdef* def;
    bool constant;
    bool emulation;
    TCGLoc kind;
    TCgSize size;
    TRegisterType type;
  };
  const tcase cases[] = {
      {"LongInt variable", longint_def, true, false, LOC_CREGISTER, OS_S32, R_INTREGISTER},
      {"LongInt value", longint_def, false, false, LOC_REGISTER, OS_S32, R_INTREGISTER},
      {"Int64 variable", int64_def, true, false, LOC_CREGISTER, OS_S64, R_INTREGISTER},
      {"Double variable", s64real_def, true, false, LOC_CFPUREGISTER, OS_F64, R_FPUREGISTER},
      {"Double value", s64real_def, false, false, LOC_FPUREGISTER, OS_F64, R_FPUREGISTER},
      {"Double, emulated", s64real_def, true, true, LOC_CREGISTER, OS_64, R_INTREGISTER},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set or cleared in every row, so no row depends on the state the switch had before.
    if (c.emulation)
      active_settings.module_switch_set.include(cs_fp_emulation);
    else
      active_settings.module_switch_set.exclude(cs_fp_emulation);
    tlocation location;
    allocate_register_location(&list, location, c.def, c.constant);
    EXPECT_EQ(location.kind, c.kind);
    EXPECT_EQ(location.value_size, c.size);
    EXPECT_EQ(register_type_of(location.reg), c.type);
    EXPECT_NE(location.reg, NR_NO);
    // Drops whatever the allocation put in the list before the next row uses it.
    list.free_all_items();
  }
}

}  // namespace
