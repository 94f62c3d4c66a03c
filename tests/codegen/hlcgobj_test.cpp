// The code-generation pass and the high-level code generator on the
// recording target: the context of each node's code generation, register
// types of definitions, the location dispatchers of loads and stores, and
// location conversion.

#include "codegen/hlcgobj.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "optimize/optutils.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "recording_target.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// A node whose code generation runs a test's action.
class tprobenode : public tnothingnode {
public:
  // The action usually captures the test's locals by reference, so a probe must be run while those
  // locals are still alive. It is moved into the node and runs anew at each generate_code call,
  // which is what lets a test count the runs.
  explicit tprobenode(std::function<void()> action)
      : tnothingnode(ctor_node_create{}), action(std::move(action)) {}
  void generate_code() override { action(); }
  std::function<void()> action;
};

// Gives each test its own assembler data, routine, temp generator and instruction list, and points
// the globals the generators work through at them. GoogleTest builds a new fixture object for each
// test, so registers, temps and recorded lines do not carry over from one test to the next.
class HighLevelGeneratorTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    global_def_slots[gds_void_pointer] = void_pointer;
    // The globals get the addresses of fixture members, so they are valid only while the fixture
    // object lives. They are set before the generators are created and the register allocators set
    // up, so both steps already find this test's routine, temps and assembler data.
    current_procinfo = &routine;
    current_temp_generator = &temps;
    current_asm_data = &asm_data;
    create_recording_code_generators(nullptr);
    current_high_level_generator->setup_register_allocators();
  }
  void TearDown() override {
    // Tear-down runs in the reverse order of SetUp. The allocators are released through
    // current_high_level_generator, so this has to come before the generators themselves are
    // freed.
    current_high_level_generator->release_register_allocators();
    free_code_generators();
    NodeKindsTest::TearDown();
  }
  // The pseudo-instructions and labels of the list, one a line.
  std::vector<std::string> lines() const { return lines_of(list); }
  // Only comment and label items become lines; a label is its name followed by a colon. Items of
  // other types, such as tai_varloc, are skipped, so an empty result does not mean an empty list.
  // The list is not emptied either: a second call returns the earlier lines again, with the newer
  // ones after them.
  static std::vector<std::string> lines_of(const TAsmList& list) {
    std::vector<std::string> result;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item)) result.push_back(comment->text);
      if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    return result;
  }
  // Builds a reference relative to the routine's frame pointer that is tied to no temp. Two calls
  // with the same arguments give references that compare equal, which the copy tests rely on; a
  // different alignment alone makes them differ.
  treference frame_reference(int32_t displacement, int32_t alignment = 4) {
    treference reference;
    clear_reference_to_base(reference, routine.frame_pointer, displacement,
                            treftemppos{no_temp_position}, alignment, tvolatilityset{});
    return reference;
  }
  thlcgobj& hlcg() { return *current_high_level_generator; }

  // Members are initialised in the order declared, before SetUp runs, so these take hold of the
  // globals while they still have their earlier values. Destruction goes the other way: the list,
  // temps, routine and assembler data go first and these last, after TearDown. A new global
  // changed by SetUp or a test belongs in this group.
  tsavedglobal<tdef*> saved_void_pointer{global_def_slots[gds_void_pointer]};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
  TAsmData asm_data{ctor_asmdata_create{}, "test"};
  trecordingprocinfo routine;
  ttgobj temps;
  TAsmList list;
};

// The pass -------------------------------------------------------------------

// A node runs at the weight it was given, else at the weight of its
// optimiser record, 100 without either, and the weight in force before is
// back afterwards.
TEST_F(HighLevelGeneratorTest, NodesRunAtTheirExecutionWeight) {
  std::vector<int32_t> seen;
  // Reads the weight while the node's code is being generated; after the call the pass has already
  // put the old one back.
  auto weight = [&] { seen.push_back(current_code_generator->execution_weight); };
  tprobenode plain(weight);
  tprobenode loop_body(weight);
  loop_body.ensure_optinfo()->execution_weight = 800;
  tprobenode weighed(weight);
  weighed.execution_weight = 12;
  // 37 belongs to none of the three nodes, so finding it after a call shows that it was restored.
  // It also shows that a node without a weight does not inherit the one in force: the plain probe
  // records 100, not 37.
  current_code_generator->execution_weight = 37;
  generate_node_code(&plain);
  EXPECT_EQ(current_code_generator->execution_weight, 37);
  generate_node_code(&loop_body);
  EXPECT_EQ(current_code_generator->execution_weight, 37);
  generate_node_code(&weighed);
  EXPECT_EQ(seen, (std::vector<int32_t>{100, 800, 12}));
}

// An error in a child flags that child; the parent sees it after the child
// returns although the child started with the flag cleared, and the flag
// stays set after the parent; the erroneous child is not generated again.
TEST_F(HighLevelGeneratorTest, AnErrorInAChildStaysVisibleAndIsNotGeneratedAgain) {
  int32_t child_runs = 0;
  // Starts as true, the opposite of what is expected, so the later check passes only if the child
  // really ran and saw the flag cleared.
  bool shown_at_child_start = true;
  tprobenode child([&] {
    ++child_runs;
    shown_at_child_start = error_already_shown;
    error_already_shown = true;  // what a guarded message does
  });
  bool shown_in_parent = false;
  tprobenode parent([&] {
    generate_node_code(&child);
    // The flag is read after the nested call returns, in the middle of the parent's own
    // generation. This is the point where a parent has to learn that its operand failed.
    shown_in_parent = error_already_shown;
  });
  error_already_shown = false;
  generate_node_code(&parent);
  EXPECT_FALSE(shown_at_child_start);
  EXPECT_TRUE(shown_in_parent);
  EXPECT_TRUE(child.transient_flags.contains(tnf_error));
  EXPECT_TRUE(parent.transient_flags.contains(tnf_error));
  EXPECT_TRUE(error_already_shown);

  // The flag is cleared by hand, so finding it set again must come from the second call. That call
  // meets tnf_error on the child, skips its action (child_runs stays 1) and still reports the
  // error to whoever called.
  error_already_shown = false;
  generate_node_code(&child);
  EXPECT_EQ(child_runs, 1);
  EXPECT_TRUE(error_already_shown);
  EXPECT_TRUE(list.is_empty());
}

// The position follows the node being generated (a statement of an include
// file is reported at its own file and line) and returns afterwards.
TEST_F(HighLevelGeneratorTest, ThePositionFollowsTheNode) {
  // The action copies the position out, because the pass puts the outer one back before
  // generate_node_code returns. File and line both differ between node and surroundings (2 and 14
  // against 1 and 3), so a mix-up of either would show.
  tfileposinfo seen{};
  tprobenode included([&] { seen = current_source_position; });
  included.fileposinfo.fileindex = 2;
  included.fileposinfo.line = 14;
  tfileposinfo outer{};
  outer.fileindex = 1;
  outer.line = 3;
  current_source_position = outer;
  generate_node_code(&included);
  EXPECT_EQ(seen.fileindex, 2);
  EXPECT_EQ(seen.line, 14);
  EXPECT_EQ(current_source_position.fileindex, 1);
  EXPECT_EQ(current_source_position.line, 3);
}

TEST_F(HighLevelGeneratorTest, PassInternalErrors) {
  expect_internal_error(ie_pass_nil_node, [] { generate_node_code(nullptr); });
  tprobenode detached([] {});
  // A node flagged tnf_do_not_execute must not reach code generation, so the pass stops on it
  // instead of running the empty action.
  detached.transient_flags.include(tnf_do_not_execute);
  expect_internal_error(ie_pass_detached_node, [&] { generate_node_code(&detached); });
  // One item in the current code list is enough for the refusal. The root is still the detached
  // node, so getting the list error and not ie_pass_detached_node shows that the list is checked
  // before the root is generated.
  current_asm_data->current_list->append_item(new tai_comment("earlier"));
  tnode* root = &detached;
  expect_internal_error(ie_pass_code_list_not_empty,
                        [&] { generate_routine_body_code(root); });
}

// Register types ----------------------------------------------------------------

TEST_F(HighLevelGeneratorTest, RegisterTypesOfDefinitions) {
  tdef* variant = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  tdef* file = keep(cfiledef->create(ctor_def_create_text_file{}));
  struct {
    const char* what;
    tdef* def;
    TRegisterType type;
  } cases[] = {
      {"longint", longint_def, R_INTREGISTER},
      {"pointer", void_pointer, R_ADDRESSREGISTER},
      {"double", s64real_def, R_FPUREGISTER},
      {"variant", variant, R_INVALIDREGISTER},
      {"file", file, R_INVALIDREGISTER},
      {"undefined", undefined_def, R_INVALIDREGISTER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hlcg().register_type_of_def(c.def), c.type) << c.what;
    // For a definition without a register type, asking for the type is allowed and answers
    // R_INVALIDREGISTER, while asking for a register is an internal error. Callers therefore have
    // to look at the type first.
    if (c.type == R_INVALIDREGISTER)
      expect_internal_error(ie_hlcg_register_of_def_kind,
                            [&] { hlcg().new_register_of_def_kind(&list, c.def); });
  }
  // Comes after the loop, whose double row expects R_FPUREGISTER: with floating point emulated,
  // the same definition lives in an integer register.
  active_settings.module_switch_set.include(cs_fp_emulation);
  EXPECT_EQ(hlcg().register_type_of_def(s64real_def), R_INTREGISTER);
}

TEST_F(HighLevelGeneratorTest, ANilHelperClassIsTheGenericOne) {
  EXPECT_EQ(hlcg().helper_class, &hlcgobjhelpers_class);
  // Lives on the stack beside the generator that points to it. The comparison is by address, so
  // the generator has to keep the very object it was given.
  const thlcgobjhelpers other;
  trecordinghlcg with_helper(&other);
  EXPECT_EQ(with_helper.helper_class, &other);
}

// Loads and stores -------------------------------------------------------------------

TEST_F(HighLevelGeneratorTest, CopiesBetweenEqualReferencesEmitNothing) {
  // The count of two further down is for the whole list, since lines() does not empty it. It holds
  // only because this first copy adds nothing.
  hlcg().copy_memory_to_memory(&list, longint_def, longint_def, frame_reference(8),
                               frame_reference(8));
  EXPECT_TRUE(lines().empty());
  // Only the alignment differs: a load and a store.
  hlcg().copy_memory_to_memory(&list, longint_def, longint_def, frame_reference(8, 4),
                               frame_reference(8, 1));
  EXPECT_EQ(lines().size(), 2u);
}

// The location is an 8-bit constant, yet the load is recorded as OS_S32, the size of the
// destination. A constant needs no narrow load followed by a widening move. Only the last line is
// compared, whatever was recorded before it.
TEST_F(HighLevelGeneratorTest, AConstantLocationLoadsWithTheDestinationDef) {
  tlocation location;
  clear_location(location, LOC_CONSTANT, OS_8);
  location.const_value = 5;
  const TRegister reg = hlcg().new_int_register(&list, longint_def);
  hlcg().load_location_to_register(&list, byte_def, longint_def, location, reg);
  EXPECT_EQ(lines().back(), "load OS_S32 5 -> " + trecordinghlcg::text(reg));
}

TEST_F(HighLevelGeneratorTest, FloatCopiesGoThroughTheWiderDef) {
  hlcg().copy_float_memory_to_memory(&list, s32real_def, s64real_def, frame_reference(0),
                                     frame_reference(8));
  hlcg().copy_float_memory_to_memory(&list, s64real_def, s32real_def, frame_reference(0),
                                     frame_reference(8));
  const auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  // rfind with position 0 can match only at the start of the string, so this is a prefix test; the
  // registers and references after the sizes are left open. Single to double widens in the load
  // (OS_F32 to OS_F64), and double to single narrows only in the store (OS_F64 to OS_F32), so the
  // register holds OS_F64 both times.
  EXPECT_EQ(l[0].rfind("fload OS_F32 OS_F64 ", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind("fstore OS_F64 OS_F64 ", 0), 0u) << l[1];
  EXPECT_EQ(l[2].rfind("fload OS_F64 OS_F64 ", 0), 0u) << l[2];
  EXPECT_EQ(l[3].rfind("fstore OS_F64 OS_F32 ", 0), 0u) << l[3];
}

// Kinds a dispatcher does not accept are its internal error.
TEST_F(HighLevelGeneratorTest, DispatchersRefuseKindsTheyDoNotTake) {
  const TRegister reg = hlcg().new_int_register(&list, longint_def);
  for (TCGLoc kind : {LOC_JUMP, LOC_FLAGS, LOC_VOID, LOC_INVALID}) {
    tlocation location;
    // Nothing but the kind is filled in: each dispatcher has to stop on the kind before it uses a
    // register, constant or reference of the location.
    location.kind = kind;
    expect_internal_error(ie_hlcg_load_location_to_register, [&] {
      hlcg().load_location_to_register(&list, longint_def, longint_def, location, reg);
    });
    expect_internal_error(ie_hlcg_store_location_to_memory, [&] {
      hlcg().store_location_to_memory(&list, longint_def, longint_def, location,
                                      frame_reference(0));
    });
    expect_internal_error(ie_hlcg_store_constant_to_location, [&] {
      hlcg().store_constant_to_location(&list, longint_def, 1, location);
    });
    expect_internal_error(ie_hlcg_store_register_to_location, [&] {
      hlcg().store_register_to_location(&list, longint_def, longint_def, reg, location);
    });
  }
}

// Conversion ---------------------------------------------------------------------------

// A jump becomes 1 or 0 in a register; -1 for a C boolean.
TEST_F(HighLevelGeneratorTest, AJumpBecomesAValueInARegister) {
  tdef* c_boolean = keep(corddef->create(ctor_def_create{}, bool32bit, constexpr_from_int64(-1), constexpr_from_int64(0), false));
  for (tdef* def : {boolean_def, c_boolean}) {
    // Hides the fixture's list, so each of the two definitions starts from an empty one and the
    // line numbers below count from 0. The labels are made anew for the same reason: each is
    // placed once in its own list.
    TAsmList list;
    TAsmLabel* yes = nullptr;
    TAsmLabel* no = nullptr;
    current_asm_data->new_jump_label(yes);
    current_asm_data->new_jump_label(no);
    tlocation location;
    clear_location_to_jump(location, yes, no);
    hlcg().make_location_a_register(&list, location, def, def, false);
    ASSERT_EQ(location.kind, LOC_REGISTER);
    const std::string reg = trecordinghlcg::text(location.reg);
    const std::string size = trecordinghlcg::size(def);
    const auto l = lines_of(list);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], yes->name() + ":");
    EXPECT_EQ(l[1], "load " + size + (def == c_boolean ? " -1 -> " : " 1 -> ") + reg);
    EXPECT_EQ(l[3], no->name() + ":");
    EXPECT_EQ(l[4], "load " + size + " 0 -> " + reg);
  }
}

// An Int64 in memory made a LongInt register is loaded in 64 bits and
// truncated by a move.
TEST_F(HighLevelGeneratorTest, ANarrowerRegisterTruncatesThroughTheWiderDef) {
  tlocation location;
  clear_location_to_reference(location, LOC_REFERENCE, OS_S64, 8, tvolatilityset{});
  location.mem_ref = frame_reference(16, 8);
  hlcg().make_location_a_register(&list, location, int64_def, longint_def, false);
  const auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].rfind("load OS_S64 OS_S64 ", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind("move OS_S64 OS_S32 ", 0), 0u) << l[1];
  // The location's size has to follow the new register; left at OS_S64, it would describe more
  // bits than the truncated value has.
  EXPECT_EQ(location.value_size, OS_S32);
}

TEST_F(HighLevelGeneratorTest, ADynamicArrayInARegisterTakesAPointerSizedTemp) {
  tdef* dynamic = dynamic_array(longint_def);
  // With temps starting at 0, last_temp is afterwards simply the number of bytes taken. The 4 is
  // the size of one pointer on this target: what is spilled is the reference to the array, not its
  // elements.
  temps.start_temps_at(0);
  tlocation location;
  clear_location(location, LOC_REGISTER, OS_32);
  location.reg = hlcg().new_address_register(&list, dynamic);
  hlcg().make_location_memory(&list, location, dynamic);
  EXPECT_EQ(location.kind, LOC_REFERENCE);
  EXPECT_EQ(temps.last_temp, 4);
}

TEST_F(HighLevelGeneratorTest, AJumpWithTheSameLabelsEmitsNothing) {
  TAsmLabel* yes = nullptr;
  TAsmLabel* no = nullptr;
  current_asm_data->new_jump_label(yes);
  current_asm_data->new_jump_label(no);
  tprobenode condition([] {});
  condition.resultdef = boolean_def;
  // The location is filled in by hand, as if the condition had already been generated. Its labels
  // are the very ones asked for below, so jumps to them already arrive where the caller wants, and
  // neither a label nor a jump is added.
  clear_location_to_jump(condition.location, yes, no);
  hlcg().turn_node_result_into_jump(&list, &condition, yes, no);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(condition.location.kind, LOC_JUMP);
}

TEST_F(HighLevelGeneratorTest, AFramePointerBaseStaysOutOfRegisterVariables) {
  tlocation location;
  clear_location_to_reference(location, LOC_CREFERENCE, OS_32, 4, tvolatilityset{});
  location.mem_ref = frame_reference(12);
  tlocation result;
  // The frame pointer does not change while the routine's body runs, unlike a register variable,
  // which a later assignment may overwrite. The reference therefore needs no copy of its base and
  // comes back equal, with nothing recorded.
  hlcg().copy_location_out_of_register_variables(&list, longint_def, location, result);
  EXPECT_TRUE(references_equal(result.mem_ref, location.mem_ref));
  EXPECT_TRUE(lines().empty());
}

// Register variables -------------------------------------------------------------------

// A load of a register variable inside an expression gets a register of its
// own: the load (also below a node that passes its operand through) takes
// the new register, the reload copies the old value into it, and a
// variable-location item names the variable with its new register.
// Nothing happens inside flow control, for an MMX location, when no load
// holds the old register, or below an operation whose operands are not
// searched.
TEST_F(HighLevelGeneratorTest, ARegisterVariableGetsAFreshRegisterInsideAnExpression) {
  const TRegister old_int = hlcg().new_int_register(&list, longint_def);
  const TRegister old_float = hlcg().new_float_register(&list, s64real_def);
  // Stands for a register unrelated to the variable; a load placed in it must not be picked up by
  // the search for the old register.
  const TRegister other = hlcg().new_int_register(&list, longint_def);
  // Drops whatever allocating the registers put into the list, so that the first case starts empty
  // like those after it.
  list.free_all_items();
  enum tshape : uint8_t { bare_load, load_in_typeconv, load_in_add };
  struct tcase {
    const char* name;
    tshape shape;
    TCGLoc kind;
    bool reload;
    tflowcontrol flow;
    bool load_holds_old;  // the load's own location is the old register
    bool replaced;
    // A null pointer means that no line is expected. A variable-location item is still due if the
    // register is replaced, as in the case without a reload.
    const char* move;     // the reload's line, up to the registers
  };
  const tcase cases[] = {
      {"integer, reload", bare_load, LOC_CREGISTER, true, {}, true, true, "move OS_S32 OS_S32 "},
      {"integer, no reload", bare_load, LOC_CREGISTER, false, {}, true, true, nullptr},
      {"float, reload", bare_load, LOC_CFPUREGISTER, true, {}, true, true, "fmove OS_F64 OS_F64 "},
      {"below a conversion", load_in_typeconv, LOC_CREGISTER, true, {}, true, true,
       "move OS_S32 OS_S32 "},
      {"inside a loop", bare_load, LOC_CREGISTER, true, tflowcontrol{fc_inflowcontrol}, true,
       false, nullptr},
      {"after a goto label", bare_load, LOC_CREGISTER, true, tflowcontrol{fc_gotolabel}, true,
       false, nullptr},
      {"MMX register", bare_load, LOC_CMMXREGISTER, true, {}, true, false, nullptr},
      {"load elsewhere", load_in_typeconv, LOC_CREGISTER, true, {}, false, false, nullptr},
      {"operands not searched", load_in_add, LOC_CREGISTER, true, {}, true, false, nullptr},
  };
  int32_t id = 1;
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    flow_control_state = c.flow;
    const bool is_float = c.kind == LOC_CFPUREGISTER;
    tdef* def = is_float ? s64real_def : longint_def;
    const TCgSize size = is_float ? OS_F64 : OS_S32;
    const TRegister old_register = is_float ? old_float : old_int;
    tnode* tree = var(def, id++);
    tree->resultdef = def;
    // Keeps pointing at the load while tree moves up to the node wrapped around it. For a bare
    // load both are the same node.
    tnode* load = tree;
    if (c.shape == load_in_typeconv) {
      tree = ttypeconvnode_impl->create(ctor_node_create{}, tree, def);
      tree->resultdef = def;
    } else if (c.shape == load_in_add) {
      tree = taddnode_impl->create(ctor_node_create{}, addn, tree, constant(1, def));
      tree->resultdef = def;
    }
    clear_location(load->location, c.kind, size);
    load->location.reg = c.load_holds_old ? old_register : other;
    // The wrapping node claims the old register whatever the load holds. In "load elsewhere" the
    // tree therefore has the old register but the load below has another one, and nothing may be
    // replaced.
    if (tree != load) {
      clear_location(tree->location, c.kind, size);
      tree->location.reg = old_register;
    }
    const TRegister before = tree->location.reg;
    hlcg().give_register_variable_fresh_register(&list, tree, c.reload);

    // Looked up separately, because lines() leaves these items out.
    tai_varloc* varloc = nullptr;
    for (auto* item = list.first; item != nullptr; item = item->next)
      if (auto* found = dynamic_cast<tai_varloc*>(item)) varloc = found;
    const auto l = lines();
    if (!c.replaced) {
      EXPECT_EQ(tree->location.reg, before);
      EXPECT_EQ(load->location.reg, c.load_holds_old ? old_register : other);
      EXPECT_TRUE(l.empty());
      EXPECT_EQ(varloc, nullptr);
    } else {
      const TRegister fresh = tree->location.reg;
      EXPECT_NE(fresh, old_register);
      // Tree and load must end up with the same register. Were only the root changed, the
      // variable's load would go on naming the old one.
      EXPECT_EQ(load->location.reg, fresh);
      EXPECT_EQ(register_type_of(fresh), register_type_of(old_register));
      if (c.move != nullptr) {
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].rfind(c.move, 0), 0u) << l[0];
      } else {
        EXPECT_TRUE(l.empty());
      }
      ASSERT_NE(varloc, nullptr);
      EXPECT_EQ(varloc->variable, static_cast<tloadnode*>(load)->symbol);
      EXPECT_EQ(varloc->new_register, fresh);
    }
    // The old registers are shared by all cases, but the list is not: an item left here would be
    // taken for output of the next case, including those that expect none.
    list.free_all_items();
    delete tree;
  }
}

// The function result is left alone while the exit code is generated.
TEST_F(HighLevelGeneratorTest, TheResultKeepsItsRegisterWhileExiting) {
  const TRegister old_register = hlcg().new_int_register(&list, longint_def);
  list.free_all_items();
  tnode* tree = var(longint_def);
  tree->resultdef = longint_def;
  tree->flags.include(nf_is_funcret);
  clear_location(tree->location, LOC_CREGISTER, OS_S32);
  tree->location.reg = old_register;
  // Both calls use the same tree, and only the flow state changes between them. The first must
  // keep the register and record nothing; the second, with the state empty, replaces it, which
  // shows that fc_exit held it back and not something about the tree.
  flow_control_state = tflowcontrol{fc_exit};
  hlcg().give_register_variable_fresh_register(&list, tree, true);
  EXPECT_EQ(tree->location.reg, old_register);
  EXPECT_TRUE(lines().empty());
  flow_control_state = tflowcontrol{};
  hlcg().give_register_variable_fresh_register(&list, tree, true);
  EXPECT_NE(tree->location.reg, old_register);
  delete tree;
}

}  // namespace
