// Code generation of the basic nodes on the recording target: blocks with
// an exit of their own, temps and their references, assembler blocks (the
// copies of an inlined block, names of constants, local operands).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgbas.h"
#include "hlcgobj_fixture.h"
#include "msgidx.h"
#include "symbols/symdef_proc.h"
#include "tests/support/message_recorder.h"

namespace {

// Fixture for the basic nodes. Most tests create a node through its class variable, generate it
// into the module's current code list, and look at the list, the node's location or the internal
// error raised.
class BasicNodeTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgbas();
    // A fresh routine without the inline option, so assembler blocks move their items unless a
    // test asks for inlining.
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    // Starts each test with no pending exit or break; saved_flow puts the former value back.
    flow_control_state = tflowcontrol{};
  }

  // The items of the module's code list as lines (comments, labels and
  // cpu directives); the list is emptied.
  std::vector<std::string> code() {
    // Items of other types, such as markers and symbol constants, give no line. Tests that care
    // about those walk the list themselves.
    std::vector<std::string> result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
      else if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* directive = dynamic_cast<tai_directive*>(item))
        result.push_back("cpu " + directive->name);
    }
    code_list->free_all_items();
    return result;
  }

  // The node class variables as the front end left them.
  tsavedglobal<const tnothingnodeclass*> saved_nothing{tnothingnode_impl};
  tsavedglobal<const tstatementnodeclass*> saved_statement{tstatementnode_impl};
  tsavedglobal<const tblocknodeclass*> saved_block{tblocknode_impl};
  tsavedglobal<const tasmnodeclass*> saved_asm{tasmnode_impl};
  tsavedglobal<const ttempcreatenodeclass*> saved_create{ttempcreatenode_impl};
  tsavedglobal<const ttemprefnodeclass*> saved_ref{ttemprefnode_impl};
  tsavedglobal<const ttempdeletenodeclass*> saved_delete{ttempdeletenode_impl};
  tsavedglobal<const tfinalizetempsnodeclass*> saved_finalize{tfinalizetempsnode_impl};
  // Saved like the class variables because both SetUp and the test of block exits write to it.
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
};

// init_ncgbas has run in SetUp, so creating through the front end's variables must give objects of
// the derived classes. The casts check the real type of the object, not the declared one.
TEST_F(BasicNodeTest, StartUpPutsTheCodeGeneratingClassesInTheNodeClassVariables) {
  std::unique_ptr<tnode> nothing(tnothingnode_impl->create(ctor_node_create{}));
  std::unique_ptr<tnode> block(tblocknode_impl->create(ctor_node_create{}, nullptr));
  EXPECT_NE(dynamic_cast<tcgnothingnode*>(nothing.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgblocknode*>(block.get()), nullptr);
  // A copy is of the code-generating class too.
  std::unique_ptr<tnode> copy(block->clone());
  EXPECT_NE(dynamic_cast<tcgblocknode*>(copy.get()), nullptr);
}

// While such a block is generated the routine's exit label is replaced and must be put back
// afterwards. The blocks are empty, so an exit or break pending before one must still be pending
// after it.
TEST_F(BasicNodeTest, ABlockWithAnExitOfItsOwnRestoresTheRoutinesExitAndKeepsOtherEvents) {
  TAsmLabel* routine_exit = nullptr;
  asm_data->new_jump_label(routine_exit);
  struct tcase {
    tflowcontrol before;
    tflowcontrol after;
  } cases[] = {
      {tflowcontrol{}, tflowcontrol{}},
      {tflowcontrol{fc_exit}, tflowcontrol{fc_exit}},
      {tflowcontrol{fc_break}, tflowcontrol{fc_break}},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> block(tblocknode_impl->create(ctor_node_create{}, nullptr));
    block->flags.include(nf_block_with_exit);
    // Set again for each case, so that a label left behind by one case cannot spoil the next.
    routine.exit_label = routine_exit;
    flow_control_state = c.before;
    generate_node_code(block.get());
    const std::vector<std::string> lines = code();
    // An empty block emits nothing but its exit label.
    ASSERT_EQ(lines.size(), 1u);
    // The block's own exit label, not the routine's.
    EXPECT_NE(lines[0], routine_exit->name() + ":");
    EXPECT_EQ(routine.exit_label, routine_exit);
    EXPECT_EQ(flow_control_state, c.after);
    EXPECT_EQ(block->location.kind, LOC_VOID);
  }
}

// A reference to a temp in LOC_REGISTER or LOC_FPUREGISTER uses it up, so a second one is an
// internal error. Memory and constant registers stay valid for further references and for the
// deletion.
TEST_F(BasicNodeTest, ATempInAPlainRegisterCanBeReferencedOnlyOnce) {
  struct tcase {
    TCGLoc kind;
    int32_t second_reference_error;
  } cases[] = {
      {LOC_REFERENCE, 0},
      {LOC_CREGISTER, 0},
      {LOC_REGISTER, ie_temp_not_valid},
      {LOC_FPUREGISTER, ie_temp_not_valid},
  };
  for (const tcase& c : cases) {
    auto* create = static_cast<ttempcreatenode*>(
        ttempcreatenode_impl->create(ctor_node_create{}, longint_def, 4, tt_normal, false));
    // The references and the deletion point to the creating node, so its owner is declared first
    // and thus destroyed last.
    std::unique_ptr<tnode> create_owner(create);
    std::unique_ptr<tnode> first(ttemprefnode_impl->create(ctor_node_create{}, create));
    std::unique_ptr<tnode> second(ttemprefnode_impl->create(ctor_node_create{}, create));
    std::unique_ptr<tnode> deletion(ttempdeletenode_impl->create(ctor_node_create{}, create));
    generate_node_code(create);
    ttempinfo& info = *create->tempinfo;
    ASSERT_EQ(info.location.kind, LOC_REFERENCE);
    // Creation places this temp in memory, as asserted above. The register cases overwrite the
    // shared location afterwards, and the references then read it from there.
    if (c.kind != LOC_REFERENCE) {
      clear_location(info.location, c.kind, OS_32);
      info.location.reg = c.kind == LOC_FPUREGISTER
                              ? make_register(R_FPUREGISTER, R_SUBNONE, 7)
                              : cg.new_int_register(current_asm_data->current_list.get(), OS_32);
    }
    generate_node_code(first.get());
    EXPECT_EQ(first->location.kind, c.kind);
    // An expected error of 0 stands for no error, which lets one comparison cover both outcomes.
    EXPECT_EQ(internal_error_of([&] { generate_node_code(second.get()); }),
              c.second_reference_error)
        << c.kind;
    // Deletion is tried only where the temp is still valid after two references.
    if (c.second_reference_error == 0) {
      EXPECT_EQ(internal_error_of([&] { generate_node_code(deletion.get()); }), 0) << c.kind;
    }
    code();
  }
}

TEST_F(BasicNodeTest, TempsCreatedTwiceOrDeletedFromAnUnknownPlaceAreInternalErrors) {
  auto* create = static_cast<ttempcreatenode*>(
      ttempcreatenode_impl->create(ctor_node_create{}, longint_def, 4, tt_normal, false));
  std::unique_ptr<tnode> create_owner(create);
  std::unique_ptr<tnode> deletion(ttempdeletenode_impl->create(ctor_node_create{}, create));
  generate_node_code(create);
  // The first run has already made the temp valid, so running the same node again must be refused.
  expect_internal_error(ie_temp_created_twice, [&] { generate_node_code(create); });
  // Forces a kind of location that a temp cannot be deleted from; the labels are not needed, as
  // only the kind counts.
  clear_location_to_jump(create->tempinfo->location, nullptr, nullptr);
  expect_internal_error(ie_temp_delete_location_kind, [&] { generate_node_code(deletion.get()); });
  code();
}

// An inlined block may be emitted several times in one module, and a local label placed twice
// would clash. Each run therefore copies the items and gives the copy a new label.
TEST_F(BasicNodeTest, EachCopyOfAnInlinedAssemblerBlockGetsLocalLabelsOfItsOwn) {
  // The inline option of the routine is what selects copying; without it the items are moved out
  // of the block.
  routine.procdef->proc_options.include(po_inline);
  TAsmLabel* local = nullptr;
  asm_data->new_jump_label(local);
  TAsmSymbol* global = asm_data->declare_symbol("SHARED", AB_GLOBAL, AT_DATA, nullptr);
  auto* items = new TAsmList();
  // One label, a constant referring to it and a constant referring to a global symbol: the first
  // two must change together in a copy, the third must not change.
  items->append_item(new tai_label(local));
  items->append_item(tai_const::create_symbol_address(local));
  items->append_item(tai_const::create_symbol_address(global));
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, items));

  std::vector<std::string> label_names;
  for (int copy = 0; copy < 2; ++copy) {
    generate_node_code(block.get());
    TAsmList* code_list = current_asm_data->current_list.get();
    TAsmSymbol* label_placed = nullptr;
    std::vector<TAsmSymbol*> constants;
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      // Pointers are collected rather than names, so the checks below compare the identity of the
      // symbols.
      if (auto* label = dynamic_cast<tai_label*>(item)) label_placed = label->label;
      if (auto* constant = dynamic_cast<tai_const*>(item)) constants.push_back(constant->symbol);
    }
    ASSERT_NE(label_placed, nullptr);
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_EQ(constants[0], label_placed) << "the copy refers to its own label";
    EXPECT_EQ(constants[1], global) << "other symbols are shared";
    label_names.push_back(label_placed->name());
    // Empties the list so that the next round finds only the items of its own copy.
    code();
  }
  // The two copies differ from each other, and the first also differs from the label the block was
  // written with.
  EXPECT_NE(label_names[0], label_names[1]);
  EXPECT_NE(label_names[0], local->name());
  // The block keeps its own items for the next copy.
  EXPECT_EQ(static_cast<tasmnode*>(block.get())->asm_list->count, 3);
}

TEST_F(BasicNodeTest, AnAssemblerBlockOutsideInliningMovesItsItemsBetweenCpuDirectives) {
  auto* items = new TAsmList();
  items->append_item(new tai_comment("user code"));
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, items));
  // The block's cpu kind differs from the target's, so a directive before the user code selects
  // it, here with an empty name, and one after it switches back to WASM32.
  active_settings.asm_cpu_kind = cpu_none;
  active_settings.target_cpu_kind = cpu_wasm32;
  generate_node_code(block.get());
  EXPECT_EQ(code(), (std::vector<std::string>{"cpu ", "user code", "cpu WASM32"}));
  // The items were moved, not copied, so the block is left empty and cannot be emitted a second
  // time.
  EXPECT_EQ(static_cast<tasmnode*>(block.get())->asm_list->count, 0);

  // A position marker only records where it stands.
  std::unique_ptr<tasmnode> marker(create_asm_position_marker());
  // Puts something in front, so that the marker has to be found at the end of the list and not
  // merely as its only item.
  current_asm_data->current_list->append_item(new tai_comment("before"));
  generate_node_code(marker.get());
  ASSERT_NE(marker->position_item, nullptr);
  EXPECT_EQ(marker->position_item, current_asm_data->current_list->last);
  EXPECT_NE(dynamic_cast<tai_marker*>(marker->position_item), nullptr);
  code();
}

// Outside inlining, the symbol name of a constant is looked up among the routine's variables. The
// routine here has none, so no name can match.
TEST_F(BasicNodeTest, AConstantNamingNoVariableOfTheRoutineIsAnInternalError) {
  auto* items = new TAsmList();
  items->append_item(
      tai_const::create_symbol_address(asm_data->declare_symbol("nowhere", AB_NONE, AT_DATA, nullptr)));
  std::unique_ptr<tnode> block(tasmnode_impl->create(ctor_node_create{}, items));
  expect_internal_error(ie_asm_constant_unknown_variable,
                        [&] { generate_node_code(block.get()); });
  code();
}

TEST_F(BasicNodeTest, LocalOperandsBecomeRegistersReferencesOrConstantsByTheVariablesPlace) {
  // The block needs no items, since the operands are passed straight to resolve_asm_operand.
  tcgasmnode block(ctor_node_create{}, nullptr);
  std::unique_ptr<tabstractnormalvarsym> variable_owner(
      clocalvarsym->create(ctor_sym_create{}, "v", vs_value, longint_def, tvaroptions{}));
  tabstractnormalvarsym* variable = variable_owner.get();
  // Marks the second variable as a function result; left without a place, it brings up the message
  // about nostackframe.
  tvaroptions result_options;
  result_options.include(vo_is_funcret);
  std::unique_ptr<tabstractnormalvarsym> result_owner(
      clocalvarsym->create(ctor_sym_create{}, "result", vs_value, longint_def, result_options));
  tabstractnormalvarsym* result = result_owner.get();
  // The outcome depends on where the variable lives, on the displacement and on whether its offset
  // is asked for. Cases that report a message still end as a register operand, so the operand is
  // never left as top_local.
  struct tcase {
    const char* name;
    tabstractnormalvarsym* sym;
    TCGLoc kind;
    int32_t displacement;
    bool take_offset;
    toptype result_kind;
    std::string message;  // part of the message reported, or empty
  } cases[] = {
      {"register", variable, LOC_REGISTER, 0, false, top_reg, ""},
      {"register with displacement", variable, LOC_REGISTER, 4, false, top_ref, ""},
      {"offset of a register", variable, LOC_REGISTER, 0, true, top_reg, "Invalid reference syntax"},
      {"float register in memory", variable, LOC_FPUREGISTER, 4, false, top_reg,
       "Invalid register used in memory reference expression"},
      {"offset of memory", variable, LOC_REFERENCE, 4, true, top_const, ""},
      {"memory", variable, LOC_REFERENCE, 4, false, top_ref, ""},
      {"unplaced result", result, LOC_INVALID, 0, false, top_reg, "nostackframe"},
  };
  for (const tcase& c : cases) {
    if (c.kind == LOC_REFERENCE) {
      clear_location_to_reference(c.sym->local_location, c.kind, OS_32, 4, tvolatilityset{});
      // The variable lies at 16 from ireg1; with the operand's displacement of 4 this makes 20,
      // both as a constant offset and in a reference.
      c.sym->local_location.mem_ref.base_register = ireg(1);
      c.sym->local_location.mem_ref.displacement = 16;
    } else {
      clear_location(c.sym->local_location, c.kind, OS_32);
    }
    // An unplaced variable keeps the cleared location, and a variable in memory has no register of
    // its own to set.
    if (c.kind != LOC_REFERENCE && c.kind != LOC_INVALID) {
      c.sym->local_location.reg =
          c.kind == LOC_FPUREGISTER ? make_register(R_FPUREGISTER, R_SUBNONE, 5) : ireg(5);
    }
    // Built anew for each case, because resolving rewrites the operand in place.
    toper operand{};
    operand.op_kind = top_local;
    operand.op_local = new tlocaloper{};
    operand.op_local->sym = c.sym;
    operand.op_local->disp = c.displacement;
    operand.op_local->take_offset = c.take_offset;
    // Made before the call and once per case, so the count below covers this operand only.
    tmessagerecorder recorder;
    block.resolve_asm_operand(tfileposinfo{}, operand);
    EXPECT_EQ(operand.op_kind, c.result_kind) << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(recorder.empty()) << c.name;
    } else {
      ASSERT_EQ(recorder.size(), 1u) << c.name;
      EXPECT_NE(recorder.messages[0].text.find(c.message), std::string::npos) << c.name;
    }
    if (operand.op_kind == top_const) {
      // The offset of memory is the plain sum 16 + 4, without the base register.
      EXPECT_EQ(operand.op_const, 20) << c.name;
    }
    if (operand.op_kind == top_ref) {
      // A register with displacement turns into a reference through that register, so only the
      // operand's own 4 remains there.
      EXPECT_EQ(operand.op_ref->displacement, c.kind == LOC_REFERENCE ? 20 : 4) << c.name;
      // The resolved reference was allocated for this operand, and the test releases it itself.
      delete operand.op_ref;
    }
  }
}

}  // namespace
