// The WebAssembly membership test and case statement.

#include "wasm/nwasmset.h"

#include <vector>

#include "asmlists/aasmdata.h"
#include "base/classref.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "nodes/nbas.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "wasm/aasmcpu.h"
#include "wasm/hlcgcpu.h"

// ---------------------------------------------------------------------------
// In-tests

bool twasminnode::test_by_comparisons_possible(Tsetparts& parts, uint8_t& count,
                                               bool& small_set) {
  tcginnode::test_by_comparisons_possible(parts, count, small_set);
  return false;
}

tnode* twasminnode::create_blank() const { return new twasminnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Case statements

void twasmcasenode::emit_branch(TAsmList* list, TAsmLabel* label) {
  list->append_item(taicpu::create_with_symbol(a_br, label));
}

bool twasmcasenode::open_block_for_statement(tnode* statement, TAsmLabel*& label) {
  bool empty = statement == nullptr;
  // Single-statement wrappers are peeled off until another kind of node turns up. A list with a
  // second statement stops the walk at the list itself, so it counts as non-empty even if it holds
  // nothing nodes only; a block without contents ends the walk at nil and still gets a block of
  // its own.
  if (!empty && active_settings.optimizer_switch_set.contains(cs_opt_level2)) {
    tnode* inner = statement;
    while (inner != nullptr) {
      if (inner->nodetype == blockn)
        inner = static_cast<tblocknode*>(inner)->left;
      else if (inner->nodetype == statementn &&
               static_cast<tstatementnode*>(inner)->right == nullptr)
        inner = static_cast<tstatementnode*>(inner)->left;
      else
        break;
    }
    empty = inner != nullptr && inner->nodetype == nothingn;
  }
  // A match on an empty statement thus branches straight out of the case. generate_code compares
  // labels with end_label to know that no block was opened, so end_label must exist before this is
  // called.
  if (empty) {
    label = end_label;
    return true;
  }
  current_asm_data->new_jump_label(label);
  emit(code_list(), a_block);
  return false;
}

void twasmcasenode::branch_by_subtraction_chain(tcaselabel* root) {
  // The comparison chain ends with its own branch to the else label, so nothing may follow it
  // here.
  if (selector_is_signed && constexpr_is_negative(lowest_label)) {
    branch_by_comparison_chain(root);
    return;
  }
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  const std::vector<tcaselabel*> labels = labels_in_order(root);
  if (labels.size() <= 1 && active_settings.optimizer_switch_set.contains(cs_opt_level1)) {
    if (!labels.empty()) branch_to_single_label(labels.front());
  } else {
    const TRegister copy = hlcg.new_int_register(list, selector_def);
    int64_t last = 0;
    bool first = true;
    for (const tcaselabel* t : labels) {
      emit_subtraction_item(t, copy, last, first);
      first = false;
    }
  }
  // Reached when no test has branched; without labels this is the only branch of the chain.
  emit_branch(list, else_label);
}

void twasmcasenode::branch_by_comparison_chain(tcaselabel* root) {
  emit_comparison_tests(root);
  emit_branch(code_list(), else_label);
}

void twasmcasenode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tcg& cg = *current_code_generator;
  // The old state is kept so that flow flags set by the statements can be added to it at the end,
  // while fc_inflowcontrol goes back to what it was before the case.
  const tflowcontrol saved_flow = flow_control_state;
  flow_control_state.include(fc_inflowcontrol);

  current_asm_data->new_jump_label(end_label);
  emit(list, a_block);
  // The order of opening fixes the nesting. With statement blocks 0, 1 and 2, of which 1 is empty,
  // and a non-empty else, the blocks opened are outer, else, 2, 0.
  const bool else_is_empty = open_block_for_statement(else_block, else_label);
  // The first statement block is the innermost.
  for (int32_t i = case_blocks.count() - 1; i >= 0; --i) {
    tcaseblock* block = case_blocks.item_at(i);
    if (block != nullptr)
      block->block_code_flag =
          open_block_for_statement(block->block_statement, block->block_code_label);
  }

  // Under the signed conditions an unsigned 32-bit selector of $80000000 would count as negative.
  // The conditions and lowest_label have to be set before the chain is generated.
  selector_is_signed = def_is_signed(left->resultdef);
  cond_greater = selector_is_signed ? OC_GT : OC_A;
  cond_less = selector_is_signed ? OC_LT : OC_B;
  cond_less_equal = selector_is_signed ? OC_LTE : OC_BE;

  generate_node_code(left);
  if ((left->expectloc == LOC_JUMP) != (left->location.kind == LOC_JUMP))
    report_internal_error(ie_case_selector_jump_mismatch);
  selector_def = left->resultdef;
  hlcg.make_location_a_register(list, left->location, selector_def, selector_def, false);
  selector_register = left->location.reg;
  lowest_label = case_labels != nullptr ? case_labels_lowest(case_labels) : Tconstexprint{};

  branch_by_subtraction_chain(case_labels);

  // Ascending order is the reverse of the opening order, so each end_block closes the block whose
  // label follows it. A block labelled end_label opened nothing; an end_block for it would close a
  // neighbour's block and shift the targets of the later labels.
  for (tcaseblock* block : case_blocks) {
    if (block == nullptr || block->block_code_label == end_label) continue;
    emit(list, a_end_block);
    cg.emit_label(list, block->block_code_label);
    generate_node_code(block->block_statement);
    emit_branch(list, end_label);
  }
  // An empty else shares end_label, which is placed once, below. Closing a block here as well
  // would end the outer one too early and define the label twice.
  if (!else_is_empty) {
    emit(list, a_end_block);
    cg.emit_label(list, else_label);
  }
  if (else_block != nullptr) generate_node_code(else_block);
  emit(list, a_end_block);
  cg.emit_label(list, end_label);
  // The labels belong to this code generation only.
  for (tcaseblock* block : case_blocks)
    if (block != nullptr) block->block_code_label = nullptr;

  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_inflowcontrol);
  flow_control_state = saved_flow + inside;
}

tnode* twasmcasenode::create_blank() const { return new twasmcasenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Class objects

const TClassOf<twasminnode, tinnodeclass> twasminnode_class;
const TClassOf<twasmcasenode, tcasenodeclass> twasmcasenode_class;
