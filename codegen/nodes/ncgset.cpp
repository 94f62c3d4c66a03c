// Code generation of set elements, in-tests and case statements.

#include "codegen/nodes/ncgset.h"

#include <algorithm>
#include <vector>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"
#include "codegen/cgpass.h"
#include "codegen/hlcgobj.h"
#include "codegen/ncgutil.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/tgobj.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "wasm/cpubase.h"

namespace {

// An instruction item without operands (the structured if of targets with
// an operand stack).
void append_bare_instruction(TAsmList* list, TAsmOp op) {
  list->append_item(instruction_item_class->create(ctor_cpu_create{}, op));
}

// Padding before a jump target of the case statement.
void emit_case_alignment(TAsmList* list) {
  const talignmentinfo& align = active_settings.align_info;
  list->append_item(alignment_item_class->create(ctor_align_create_limited{}, align.jump_align,
                                                 align.jump_align_max_skip));
}

// The lowest and highest value of an ordinal or enumeration type; false
// for other types.
bool element_bounds(const tdef* def, int64_t& low, int64_t& high) {
  if (def == nullptr) return false;
  if (def->kind == enumdef) {
    const auto* enumeration = static_cast<const tenumdef*>(def);
    low = enumeration->min_value();
    high = enumeration->max_value();
    return true;
  }
  if (def->kind == orddef) {
    const auto* ordinal = static_cast<const torddef*>(def);
    low = constexpr_to_int64(ordinal->low);
    // An unsigned high bound beyond the signed range is above any set.
    high = !ordinal->high.is_signed && ordinal->high.value > uint64_t{INT64_MAX}
               ? INT64_MAX
               : constexpr_to_int64(ordinal->high);
    return true;
  }
  return false;
}

// The set type's base and maximum element.
void set_range(const tdef* def, int64_t& base, int64_t& max) {
  // A type that is no set is treated as having the elements 0 to 255.
  const auto* set = dynamic_cast<const tsetdef*>(def);
  base = set != nullptr ? set->set_base : 0;
  max = set != nullptr ? set->set_max : 255;
}

// Unsigned values up to INT64_MAX pass and larger ones do not. generate_code asks this before it
// hands the lowest and highest label to branch_through_table as signed 64-bit numbers.
bool fits_int64(const Tconstexprint& v) { return v.is_signed || v.value <= uint64_t{INT64_MAX}; }

// The balanced tree over labels[lo..hi]; its middle label is the root.
tcaselabel* balance(std::vector<tlabelarrayentry>& labels, int64_t lo, int64_t hi) {
  // Needs lo <= hi and labels in ascending order. For 0..4 the root is 2, with 0..1 below and 3..4
  // above; in 0..1 the root is 0, which has only an upper child. Both links of every visited label
  // are overwritten, so the old tree must have been read completely before.
  const int64_t mid = (lo + hi) / 2;
  tcaselabel* node = labels[mid].label;
  node->lower_tree = lo < mid ? balance(labels, lo, mid - 1) : nullptr;
  node->upper_tree = mid < hi ? balance(labels, mid + 1, hi) : nullptr;
  return node;
}

}  // namespace

// Walks the tree in order with its own stack instead of recursion, so a tree that has grown into
// one long chain does not use up the call stack. The labels come out in ascending order, which the
// branch methods below depend on. A null root gives an empty list.
std::vector<tcaselabel*> labels_in_order(tcaselabel* root) {
  std::vector<tcaselabel*> result;
  std::vector<tcaselabel*> pending;
  tcaselabel* label = root;
  while (label != nullptr || !pending.empty()) {
    // Puts a label and its chain of lower children on the stack; the last one pushed is the
    // smallest not yet listed.
    while (label != nullptr) {
      pending.push_back(label);
      label = label->lower_tree;
    }
    label = pending.back();
    pending.pop_back();
    result.push_back(label);
    // The upper subtree holds the values between this label and the next one on the stack, so it
    // is walked before the stack is read again.
    label = label->upper_tree;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Set elements

void tcgsetelementnode::generate_code() {
  generate_node_code(left);
  // A range of elements must not reach this node. A single element needs no code of its own and
  // simply has the location of its operand.
  if (right != nullptr) report_internal_error(ie_setelement_with_range);
  duplicate_location(location, left->location);
}

tnode* tcgsetelementnode::create_blank() const {
  return new tcgsetelementnode(ctor_node_blank{});
}

// ---------------------------------------------------------------------------
// In-tests

tnode* tcginnode::first_pass() {
  // A replacement from the base class takes this node's place, so nothing more is decided for it.
  // Otherwise the node announces a jump result when the set can be tested by comparisons.
  // generate_code asks the same question again and must get the same answer, or the announced and
  // the produced location differ.
  tnode* replacement = tinnode::first_pass();
  if (replacement != nullptr) return replacement;
  Tsetparts parts{};
  uint8_t count = 0;
  bool small_set = false;
  if (test_by_comparisons_possible(parts, count, small_set)) expectloc = LOC_JUMP;
  return nullptr;
}

bool tcginnode::test_by_comparisons_possible(Tsetparts& parts, uint8_t& count, bool& small_set) {
  int64_t low = 0;
  int64_t high = 0;
  // small_set is filled in even when the method returns false, and generate_code uses it in that
  // case too. It requires an unsigned element type narrower than 8 bytes whose highest value is
  // below 32, so that the element can serve as a bit number without a range test.
  small_set = def_is_register_sized_set(right->resultdef) && !def_is_signed(left->resultdef) &&
              left->resultdef->byte_size() < 8 &&
              element_bounds(left->resultdef, low, high) && high < 32;
  // Only a set constant whose value is known can be split into ranges.
  if (right->nodetype != setconstn) return false;
  const auto* constant = static_cast<const tsetconstnode*>(right);
  if (constant->value == nullptr) return false;
  return split_set_into_ranges(*constant->value, parts, count, small_set);
}

bool tcginnode::split_set_into_ranges(const tconstsetbytes& value, Tsetparts& parts,
                                      uint8_t& count, bool small_set) {
  // Parts are numbered from 1 to count, and parts[0] stays empty. The set [1, 3, 4, 5] gives two
  // parts: the single element 1 and the range 3..5.
  for (Tsetpart& part : parts) part = Tsetpart{};
  count = 0;
  // The most parts accepted: 3 for a small set, otherwise 8 when optimizing for size and 5 when
  // not. A set with more parts is tested by its bit.
  const int32_t limit =
      small_set ? 3 : (active_settings.optimizer_switch_set.contains(cs_opt_size) ? 8 : 5);
  for (int32_t e = 0; e < 256; ++e) {
    // Element e is bit e % 8 of byte e / 8: element 10 is bit 2 of byte 1.
    if (((value[e / 8] >> (e % 8)) & 1) == 0) continue;
    // Extends the current part if e follows directly on its end. The test of count keeps an
    // element from joining the empty parts[0].
    if (count > 0 && e == parts[count].range_stop + 1) {
      Tsetpart& part = parts[count];
      // The second neighbouring element turns a single value into a range; its old value, held in
      // range_stop, becomes the start.
      if (!part.is_range) {
        part.is_range = true;
        part.range_start = part.range_stop;
      }
      part.range_stop = static_cast<uint8_t>(e);
      continue;
    }
    // By now parts and count describe only the beginning of the set. They must not be used after a
    // false result.
    if (count + 1 > limit) return false;
    ++count;
    parts[count].is_range = false;
    parts[count].range_stop = static_cast<uint8_t>(e);
  }
  // An empty set also arrives here, with count 0. generate_code then evaluates the element and
  // emits nothing but the jump to the false label.
  return true;
}

void tcginnode::generate_code() {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  Tsetparts parts{};
  uint8_t count = 0;
  bool small_set = false;
  // Decides between three forms: a few comparisons that end in jumps, the bit test of a small set,
  // and the general bit test with a guard where one is needed. The question is asked before the
  // operands may be exchanged, because it expects the set on the right.
  const bool by_jumps = test_by_comparisons_possible(parts, count, small_set);
  // A 64-bit element is compared in 64 bits; only a value inside the set's
  // range is cut to the 32-bit bit index.
  const bool wide_element =
      def_is_integer(left->resultdef) && left->resultdef->byte_size() == 8;
  tdef* const compare_def = wide_element ? (def_is_signed(left->resultdef) ? int64_def : qword_def)
                            : def_is_signed(left->resultdef) ? longint_def
                                                             : ulong_def;
  tdef* const u32 = ulong_def;
  // Range tests compare without sign even for signed elements. A value below the range becomes a
  // very large number after the subtraction and so fails the same single comparison as a value
  // above it.
  tdef* const unsigned_compare_def = wide_element ? qword_def : ulong_def;

  // The order matters only when both operands are generated. In the jump form the set's elements
  // become constants in the comparisons, and right is not generated at all.
  if (!by_jumps) choose_operand_order(this);
  generate_node_code(left);
  if ((left->expectloc == LOC_JUMP) != (left->location.kind == LOC_JUMP))
    report_internal_error(ie_in_element_jump_mismatch);
  if (!by_jumps) generate_node_code(right);
  if (error_already_shown) return;
  // Undoes the exchange once both operands have been generated, so that left is the element and
  // right the set in everything below.
  if (flags.contains(nf_swapped)) swap_operands();

  int64_t set_base = 0;
  int64_t set_max = 0;
  set_range(right->resultdef, set_base, set_max);

  if (by_jumps) {
    TAsmLabel* true_label = nullptr;
    TAsmLabel* false_label = nullptr;
    current_asm_data->new_jump_label(true_label);
    current_asm_data->new_jump_label(false_label);
    // The result is where control goes, not a value. This method only jumps to the two labels and
    // does not place them.
    clear_location_to_jump(location, true_label, false_label);
    hlcg.make_location_a_register(list, left->location, left->resultdef, compare_def, false);
    TRegister working = left->location.reg;
    // Throughout the loop, working holds the element minus last_start, and each constant is
    // reduced by the same amount. For [1, 3..5, 9] the tests are: equal to 1; subtract 3 and test
    // below 3; then equal to 9 - 3 = 6.
    int64_t last_start = 0;
    bool copied = false;
    for (int32_t i = 1; i <= count; ++i) {
      const Tsetpart& part = parts[i];
      if (!part.is_range) {
        hlcg.compare_constant_with_register_and_jump(list, compare_def, OC_EQ,
                                                     part.range_stop - last_start, working,
                                                     true_label);
        continue;
      }
      // The range 0..255 contains every unsigned byte, so the jump needs no comparison.
      if (part.range_stop - part.range_start == 255 &&
          size_class_of_def(left->resultdef) == OS_8) {
        hlcg.jump_to_label(list, true_label);
        continue;
      }
      // Parts ascend, so a range that starts at 0 is the first one, and working still holds the
      // plain element.
      if (part.range_start != 0) {
        if (left->location.kind == LOC_CREGISTER && !copied) {
          // A register variable keeps its value: the first difference goes
          // into a copy.
          const TRegister copy = hlcg.new_int_register(list, compare_def);
          hlcg.apply_op_constant_register_into_register(list, OP_SUB, compare_def,
                                                        part.range_start, working, copy);
          working = copy;
          copied = true;
        } else {
          // Only the distance from the previous start is subtracted: after a range that starts at
          // 3, one that starts at 20 takes off another 17.
          hlcg.apply_op_constant_to_register(list, OP_SUB, compare_def,
                                             part.range_start - last_start, working);
        }
        last_start = part.range_start;
      }
      // One comparison covers both ends. For 3..5 the limit is 3: element 4 has become 1 and
      // matches, 6 has become 3 and fails, and 2 has wrapped around to the largest number and
      // fails.
      hlcg.compare_constant_with_register_and_jump(list, unsigned_compare_def, OC_B,
                                                   part.range_stop - part.range_start + 1,
                                                   working, true_label);
    }
    // The set was not generated: there is no temp behind it to give back.
    hlcg.jump_to_label(list, false_label);
    return;
  }

  if (small_set) {
    generate_small_set_test(compare_def, set_base);
  } else {
    // The bit is first produced in a 32-bit register, whatever the result type; the end of this
    // branch moves it into a register of that type.
    clear_location(location, LOC_REGISTER, OS_32);
    const TRegister result = hlcg.new_int_register(list, u32);
    location.reg = result;
    int64_t element_low = 0;
    int64_t element_high = 0;
    const bool bounded = element_bounds(left->resultdef, element_low, element_high);
    if (wide_element && left->location.kind != LOC_CONSTANT) {
      hlcg.make_location_a_register(list, left->location, left->resultdef, compare_def, true);
      subtract_constant_from_register_location(list, compare_def, left->location, set_base);
      const TRegister element = left->location.reg;
      // The comparison is made in 64 bits, before the value is cut. With a set over 0..255, an
      // element of 2^32 + 3 would otherwise be cut to 3 and could be found in the set by mistake.
      // Elements below set_base have wrapped around in the subtraction and are caught here too.
      hlcg.compare_register_with_constant(list, unsigned_compare_def, OC_A, set_max - set_base,
                                          element);
      append_bare_instruction(list, a_if);
      // The if instruction takes the comparison's result off the operand stack, so the tracked
      // height goes down by one.
      hlcg.stack_height_down(list, 1);
      hlcg.load_constant_to_register(list, u32, 0, result);
      append_bare_instruction(list, a_else);
      const TRegister index = hlcg.new_int_register(list, u32);
      // Within this branch the value is at most set_max - set_base, so cutting it to 32 bits loses
      // nothing.
      hlcg.move_register_to_register(list, unsigned_compare_def, u32, element, index);
      hlcg.test_bit_register_index_in_location(list, u32, right->resultdef, u32, index,
                                               right->location, result);
      append_bare_instruction(list, a_end_if);
    } else if (right->location.kind == LOC_CONSTANT && !def_is_signed(compare_def) && bounded &&
        element_low >= set_base) {
      // A constant set with an unsigned element that cannot lie below set_base needs no branch:
      // the bit is read first, and a mask then clears it for elements beyond the 32 bits.
      hlcg.make_location_a_register(list, left->location, left->resultdef, u32, true);
      subtract_constant_from_register_location(list, u32, left->location, set_base);
      generate_masked_bit_test(u32, OS_32);
    } else if (left->location.kind == LOC_CONSTANT) {
      const int64_t v = left->location.const_value;
      // Both the element and the size of the set are known here, so a position before the set's
      // first byte or after its last one is an internal error, not a test in the generated
      // program. Element 20 with base 0 lies in byte 2 and needs a set of at least 3 bytes.
      if (v < set_base || (v - set_base) / 8 >= right->resultdef->byte_size())
        report_internal_error(ie_in_constant_outside_set);
      hlcg.test_bit_constant_index_in_location(list, right->resultdef, u32, v - set_base,
                                               right->location, result);
    } else {
      hlcg.make_location_a_register(list, left->location, left->resultdef, compare_def, true);
      subtract_constant_from_register_location(list, compare_def, left->location, set_base);
      const TRegister element = left->location.reg;
      // The guard can be left out only if the element type itself stays within the set. A byte
      // tested against a set over 0..255 needs none; a 16-bit element does, as its type reaches
      // 65535.
      const bool guard = def_is_signed(compare_def) || !bounded || element_low < set_base ||
                         element_high > set_max;
      if (guard) {
        // The comparison is unsigned and follows the subtraction, so it catches elements below
        // set_base as well as those above set_max. They get the result 0, and the set is not read
        // at a position outside it.
        hlcg.compare_register_with_constant(list, compare_def, OC_A, set_max - set_base,
                                            element);
        append_bare_instruction(list, a_if);
        hlcg.stack_height_down(list, 1);
        hlcg.load_constant_to_register(list, u32, 0, result);
        append_bare_instruction(list, a_else);
      }
      hlcg.test_bit_register_index_in_location(list, compare_def, right->resultdef, u32, element,
                                               right->location, result);
      if (guard) append_bare_instruction(list, a_end_if);
    }
    // The tests worked in 32 bits, while users of this node expect a value of its result type.
    const TRegister final_register = hlcg.new_int_register(list, resultdef);
    hlcg.move_register_to_register(list, u32, resultdef, result, final_register);
    location.reg = final_register;
    location.value_size = size_class_of_def(resultdef);
  }
  // Both the small-set form and the general form have generated the set on the right, so its
  // temporary is given back after the last read.
  release_location_temp(list, right->location);
}

// Reads the bit without any guard. It relies on the conditions for small_set in
// test_by_comparisons_possible, under which the element type has no value above 31. The result
// goes straight into a register of the result type.
void tcginnode::generate_small_set_test(tdef* element_def, int64_t set_base) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
  const TRegister result = hlcg.new_int_register(list, resultdef);
  location.reg = result;
  if (left->location.kind == LOC_CONSTANT) {
    // For a constant element the base is taken off at compile time, and no register is needed for
    // the element.
    hlcg.test_bit_constant_index_in_location(list, right->resultdef, resultdef,
                                             left->location.const_value - set_base,
                                             right->location, result);
    return;
  }
  hlcg.make_location_a_register(list, left->location, left->resultdef, element_def, true);
  subtract_constant_from_register_location(list, element_def, left->location, set_base);
  hlcg.test_bit_register_index_in_location(list, element_def, right->resultdef, resultdef,
                                           left->location.reg, right->location, result);
}

void tcginnode::generate_masked_bit_test(tdef* def, TCgSize size) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  const int32_t bits = 8 * operand_size_bytes[size];
  const TRegister element = left->location.reg;
  const TRegister result = location.reg;
  hlcg.test_bit_register_index_in_location(list, def, right->resultdef, def, element,
                                           right->location, result);
  hlcg.accept_undefined_register_value(list, def, result);
  // All ones for an element below `bits`, else 0.
  const TRegister mask = hlcg.new_int_register(list, def);
  // With 32 bits, element 5 gives -27, and the arithmetic shift by 31 spreads its sign bit to all
  // ones, so the bit is kept. Element 40 gives 8, which shifts to 0 and clears it.
  hlcg.apply_op_constant_register_into_register(list, OP_SUB, def, bits, element, mask);
  hlcg.apply_op_constant_to_register(list, OP_SAR, def, bits - 1, mask);
  hlcg.apply_op_register_to_register(list, OP_AND, def, mask, result);
}

tnode* tcginnode::create_blank() const { return new tcginnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Case statements

bool tcgcasenode::choose_block_label(tnode* statement, TAsmLabel*& label) {
  // The result tells whether the label already belongs to some other place. After true no label
  // has to be placed for the block; after false the label is new, and generate_code must place it
  // before the block's code. A missing statement goes to end_label, which must therefore exist
  // before this call.
  if (statement == nullptr) {
    label = end_label;
    return true;
  }
  if (!active_settings.optimizer_switch_set.contains(cs_opt_level2)) {
    current_asm_data->new_jump_label(label);
    return false;
  }
  // Looks through blocks and through lists of a single statement. A list with a second statement
  // stops the walk, since jumping past it would lose that statement.
  tnode* inner = statement;
  while (inner != nullptr) {
    if (inner->nodetype == blockn)
      inner = static_cast<tblocknode*>(inner)->left;
    else if (inner->nodetype == statementn && static_cast<tstatementnode*>(inner)->right == nullptr)
      inner = static_cast<tstatementnode*>(inner)->left;
    else
      break;
  }
  // A block that does nothing needs no code: its labels branch directly to the end of the case
  // statement.
  if (inner == nullptr || inner->nodetype == nothingn) {
    label = end_label;
    return true;
  }
  // A block that is only a goto is skipped: the case labels branch to the goto's target. If the
  // target is no tcglabelnode or has no label to give, the block gets a new label like any other.
  if (inner->nodetype == goton) {
    auto* jump = static_cast<tgotonode*>(inner);
    if (jump->label_symbol == nullptr) report_internal_error(ie_case_goto_without_label);
    if (auto* target = dynamic_cast<tcglabelnode*>(jump->target_label)) {
      label = target->asm_label();
      if (label != nullptr) {
        // The goto of a case block handled this way produces no code itself, so its effect on the
        // control flow has to be recorded here.
        flow_control_state.include(fc_gotolabel);
        return true;
      }
    }
  }
  current_asm_data->new_jump_label(label);
  return false;
}

TAsmLabel* tcgcasenode::case_branch_label(int32_t block_number) {
  // A number outside the list and an empty entry both end in the same internal error, so a branch
  // is not emitted without a target block.
  tcaseblock* block = block_number >= 0 && block_number < case_blocks.count()
                          ? case_blocks.item_at(block_number)
                          : nullptr;
  if (block == nullptr) report_internal_error(ie_case_block_missing);
  return block->block_code_label;
}

// Leaves both limits as generate_code computed them; an override can change them for its target.
void tcgcasenode::adjust_case_thresholds(int64_t&, int64_t&) {}

// While this returns false, generate_code does not call branch_through_table, since each of its
// calls is behind this test. A class that returns true must override that method as well, because
// the one here only reports an error.
bool tcgcasenode::can_branch_through_table() { return false; }

void tcgcasenode::branch_through_table(tcaselabel*, int64_t, int64_t) {
  report_internal_error(ie_case_jump_table);
}

// Afterwards scratch holds the selector from before the subtraction. Comparing scratch with value
// then answers whether the selector was below, at or above value, even if the subtraction wrapped
// around.
void tcgcasenode::subtract_from_selector(TRegister scratch, int64_t value) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  hlcg.move_register_to_register(list, selector_def, selector_def, selector_register, scratch);
  hlcg.apply_op_constant_to_register(list, OP_SUB, selector_def, value, selector_register);
}

// Tests the only label and leaves the jump for a failed test to the caller. For 10..20 the
// selector is reduced by 10 and compared without sign with 10: 15 becomes 5 and matches, while 9
// wraps around to a large number and fails. The subtraction changes selector_register.
void tcgcasenode::branch_to_single_label(const tcaselabel* t) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  // The value as the register holds it: QWord labels of 2^63 and above
  // keep their bits.
  const int64_t low = t->low_value.svalue();
  const int64_t high = t->high_value.svalue();
  TAsmLabel* target = case_branch_label(t->block_number);
  if (low == high) {
    hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_EQ, low,
                                                 selector_register, target);
    return;
  }
  subtract_from_selector(hlcg.new_int_register(list, selector_def), low);
  hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_BE, difference(high, low),
                                               selector_register, target);
}

// Expects labels in ascending order. On entry selector_register holds the original value minus
// last, and each path ends with last adjusted to what has been subtracted. For the labels 3 and
// 5..8: subtract 3 and test for equality, subtract 2 and send a smaller value (a 4) to the else
// part, then subtract 3 and test for the range.
void tcgcasenode::emit_subtraction_item(const tcaselabel* t, TRegister scratch, int64_t& last,
                                        bool first) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  const int64_t low = t->low_value.svalue();
  const int64_t high = t->high_value.svalue();
  TAsmLabel* target = case_branch_label(t->block_number);
  const Tconstexprint type_low = ordinal_low_bound(left->resultdef);
  // Values below the lowest label go to the else statements at once.
  if (first && constexpr_less(type_low, t->low_value))
    hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less, low,
                                                 selector_register, else_label);
  if (low == high) {
    const int64_t step = difference(low, last);
    // The step is 0 for a first label of 0, because last also starts at 0. The selector can then
    // be compared without a subtraction.
    if (step == 0) {
      hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_EQ, 0,
                                                   selector_register, target);
    } else {
      subtract_from_selector(scratch, step);
      // scratch is the value before the subtraction, so it equals step exactly when the selector
      // is the label.
      hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_EQ, step, scratch,
                                                   target);
    }
    last = low;
    return;
  }
  if (first) {
    // A type starting at a first range that starts at 0 needs no subtraction.
    if (!(constexpr_equal(type_low, t->low_value) && low == 0))
      subtract_from_selector(scratch, low);
  } else {
    const int64_t step = difference(low, last);
    // A value smaller than the step lies in the gap between the previous label and this range.
    // Since labels ascend, no later one can match it, and it goes to the else part at once.
    subtract_from_selector(scratch, step);
    hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less, step, scratch,
                                                 else_label);
  }
  const int64_t width = difference(high, low);
  // scratch now holds the distance from the range's start, and the selector the distance from its
  // end. This is why last becomes high below, not low.
  subtract_from_selector(scratch, width);
  hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less_equal, width,
                                               scratch, target);
  last = high;
}

void tcgcasenode::branch_by_subtraction_chain(tcaselabel* root) {
  // The chain counts upwards from last = 0, so signed labels that begin below 0 are left to the
  // comparisons with unchanged selector.
  if (selector_is_signed && constexpr_is_negative(lowest_label)) {
    branch_by_comparison_chain(root);
    return;
  }
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tcg& cg = *current_code_generator;
  const TCgSize wide_size = signed_operand_size[operand_size_of_register(selector_register)];
  // The subtractions work on the whole register. A byte selector in a 32-bit register is therefore
  // extended first, so that the differences are formed and compared in the same width. The
  // register and its type are replaced together, because the methods called below read both.
  if (selector_def->byte_size() < operand_size_bytes[wide_size]) {
    tdef* wide = int_type_for_size_class(wide_size);
    const TRegister widened = hlcg.new_int_register(list, wide);
    hlcg.move_register_to_register(list, selector_def, wide, selector_register, widened);
    selector_register = widened;
    selector_def = wide;
  }
  const std::vector<tcaselabel*> labels = labels_in_order(root);
  if (labels.size() <= 1 && active_settings.optimizer_switch_set.contains(cs_opt_level1)) {
    cg.emit_register_alloc_marker(list, NR_NO);
    if (!labels.empty()) branch_to_single_label(labels.front());
  } else {
    // Starting values of the chain: nothing has been subtracted yet, and only the first label
    // needs the test against the lower end.
    int64_t last = 0;
    bool first = true;
    const TRegister scratch = hlcg.new_int_register(list, selector_def);
    cg.emit_register_alloc_marker(list, NR_NO);
    for (const tcaselabel* t : labels) {
      emit_subtraction_item(t, scratch, last, first);
      first = false;
    }
  }
  cg.emit_register_release_marker(list, NR_NO);
  // Reached when no label matched.
  hlcg.jump_to_label(list, else_label);
}

// Compares the unchanged selector with each label in ascending order, so negative labels work too.
// The caller adds the jump for values that match nothing.
void tcgcasenode::emit_comparison_tests(tcaselabel* root) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  int64_t last = 0;
  bool last_was_range = false;
  for (const tcaselabel* t : labels_in_order(root)) {
    // The value as the register holds it: QWord labels of 2^63 and above
    // keep their bits.
    const int64_t low = t->low_value.svalue();
    const int64_t high = t->high_value.svalue();
    TAsmLabel* target = case_branch_label(t->block_number);
    if (low == high) {
      hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_EQ, low,
                                                   selector_register, target);
      // A failed test for equality does not show on which side the selector lies, so a following
      // range needs its own lower test.
      last_was_range = false;
      continue;
    }
    // After a range that ended at last, the selector is known to be above it. If 4..6 follows
    // 1..3, a value that gets here is at least 4, and the lower test is left out. With a gap
    // between them it is needed.
    if (!last_was_range || difference(low, last) > 1)
      hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less, low,
                                                   selector_register, else_label);
    hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less_equal, high,
                                                 selector_register, target);
    last = high;
    last_was_range = true;
  }
}

// Does not change the selector: it emits the tests, followed by the jump to the else part for
// values without a label.
void tcgcasenode::branch_by_comparison_chain(tcaselabel* root) {
  TAsmList* list = code_list();
  tcg& cg = *current_code_generator;
  cg.emit_register_alloc_marker(list, NR_NO);
  emit_comparison_tests(root);
  cg.emit_register_release_marker(list, NR_NO);
  current_high_level_generator->jump_to_label(list, else_label);
}

void tcgcasenode::branch_tree_node(tcaselabel* t, Tconstexprint) {
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  emit_case_alignment(list);
  // The parent branches to this label before it is placed here. For that reason
  // branch_by_comparison_tree creates the range labels of the whole tree before the first node is
  // emitted.
  current_code_generator->emit_label(list, t->range_label);
  TAsmLabel* lower = t->lower_tree != nullptr ? t->lower_tree->range_label : else_label;
  TAsmLabel* upper = t->upper_tree != nullptr ? t->upper_tree->range_label : else_label;
  const int64_t low = constexpr_to_int64(t->low_value);
  const int64_t high = constexpr_to_int64(t->high_value);
  if (low == high) {
    // Each subtree has its own label, so both sides are equal only if neither subtree exists and
    // both mean the else part. One test for inequality is then enough.
    if (lower == upper) {
      hlcg.compare_constant_with_register_and_jump(list, selector_def, OC_NE, low,
                                                   selector_register, lower);
    } else {
      hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less, low,
                                                   selector_register, lower);
      hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_greater, low,
                                                   selector_register, upper);
    }
  } else {
    hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_less, low,
                                                 selector_register, lower);
    hlcg.compare_constant_with_register_and_jump(list, selector_def, cond_greater, high,
                                                 selector_register, upper);
  }
  // Neither side was taken, so the selector matches this label. The jump also keeps control from
  // running into the code of the subtrees, which follows directly.
  hlcg.jump_to_label(list, case_branch_label(t->block_number));
  if (t->lower_tree != nullptr) branch_tree_node(t->lower_tree, t->low_value);
  if (t->upper_tree != nullptr) branch_tree_node(t->upper_tree, t->high_value);
}

void tcgcasenode::branch_by_comparison_tree(tcaselabel* root) {
  std::vector<tlabelarrayentry> labels;
  // The list is complete and in ascending order before balance changes the links it was read from.
  for (tcaselabel* label : labels_in_order(root)) labels.push_back(tlabelarrayentry{label});
  if (labels.empty()) return;
  tcaselabel* new_root = balance(labels, 0, static_cast<int64_t>(labels.size()) - 1);
  // The case node owns its labels through the root.
  if (root == case_labels) case_labels = new_root;
  // The branches of a node go to labels of nodes emitted after it, so the labels have to exist
  // before branch_tree_node starts.
  for (tlabelarrayentry& entry : labels) current_asm_data->new_jump_label(entry.label->range_label);
  branch_tree_node(new_root, constexpr_add(new_root->high_value, constexpr_from_int64(10)));
}

// Fixes the label of each block first, because the tests that branch to them come before the
// blocks. Then the selector goes into a register, one of the branch methods emits the tests, and
// the blocks follow, each ending in a jump to end_label. The else part comes last and runs on into
// the end.
void tcgcasenode::generate_code() {
  clear_location(location, LOC_VOID, OS_NO);
  TAsmList* list = code_list();
  thlcgobj& hlcg = *current_high_level_generator;
  tcg& cg = *current_code_generator;
  const tflowcontrol saved_flow = flow_control_state;
  flow_control_state.include(fc_inflowcontrol);

  // Must come before choose_block_label, which hands out end_label for empty blocks.
  current_asm_data->new_jump_label(end_label);
  const bool else_is_shortcut = choose_block_label(else_block, else_label);
  for (tcaseblock* block : case_blocks)
    if (block != nullptr)
      block->block_code_flag = choose_block_label(block->block_statement, block->block_code_label);

  // Signed and unsigned selectors need different conditions: as a byte, the bits of -1 are 255,
  // which must count as the highest value and not as the lowest.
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

  const auto& optimizations = active_settings.optimizer_switch_set;
  if (case_labels == nullptr) {
    // Only an else part: every value goes there.
    hlcg.jump_to_label(list, else_label);
  } else if (!optimizations.contains(cs_opt_level1)) {
    branch_by_subtraction_chain(case_labels);
  } else {
    const Tconstexprint highest = case_labels_highest(case_labels);
    Tconstexprint type_low;
    Tconstexprint type_high;
    ordinal_bounds(left->resultdef, type_low, type_high);
    // Only the two ends are compared, not the values between them: a byte selector with just the
    // labels 0 and 255 also counts as covered.
    labels_cover_type =
        constexpr_equal(type_low, lowest_label) && constexpr_equal(type_high, highest);
    const Tconstexprint distance = constexpr_sub(highest, lowest_label);
    // Larger distances are held at 4294967295 instead of losing their upper bits, so a distance of
    // 2^32 + 5 is not taken for 5 in the tests below.
    const uint32_t distance32 =
        constexpr_is_negative(distance)
            ? static_cast<uint32_t>(constexpr_neg(distance).value)
            : static_cast<uint32_t>(std::min<uint64_t>(distance.value, 4294967295u));
    const bool in_signed_range = fits_int64(lowest_label) && fits_int64(highest);
    const int64_t count = label_count();
    if (optimizations.contains(cs_opt_size)) {
      // For size, a table needs at least three labels and a span of at most three times their
      // number: 5 labels may span 15 but not 16.
      if (can_branch_through_table() && in_signed_range && count >= 3 &&
          static_cast<int64_t>(distance.value) >= 0 && distance32 <= 3 * count)
        branch_through_table(case_labels, constexpr_to_int64(lowest_label),
                             constexpr_to_int64(highest));
      else
        branch_by_subtraction_chain(case_labels);
    } else {
      // For speed, the span may be four times the number of covered values. If that exceeds four
      // times the number of labels, some labels are ranges, and the limit is held at 2048: nine
      // single labels and 1..1000 cover 1009 values, so 4036 is cut to 2048.
      int64_t max_distance = static_cast<int64_t>(4 * covered_value_count());
      if (4 * count < max_distance) max_distance = std::min<int64_t>(max_distance, 2048);
      int64_t linear_limit = labels_cover_type ? 4 : 2;
      adjust_case_thresholds(linear_limit, max_distance);
      // The order of the tests matters. A few labels are tested one after another even if a table
      // would be possible; then a table is preferred. Without one, 64 or more labels are searched
      // as a tree, and a number in between goes back to the subtraction chain.
      if (count <= linear_limit)
        branch_by_subtraction_chain(case_labels);
      else if (can_branch_through_table() && distance32 < max_distance && in_signed_range)
        branch_through_table(case_labels, constexpr_to_int64(lowest_label),
                             constexpr_to_int64(highest));
      else if (count >= 64)
        branch_by_comparison_tree(case_labels);
      else
        branch_by_subtraction_chain(case_labels);
    }
  }

  for (tcaseblock* block : case_blocks) {
    // A flagged block has its labels pointing elsewhere already, to the end or to a goto's target,
    // so no code is emitted for it.
    if (block == nullptr || block->block_code_flag) continue;
    emit_case_alignment(list);
    cg.emit_label(list, block->block_code_label);
    generate_node_code(block->block_statement);
    // Attributes the closing jump to the last line of the block instead of the line that was
    // current before it.
    if (const auto position = list->last_line_info_position()) current_source_position = *position;
    hlcg.jump_to_label(list, end_label);
  }
  if (!else_is_shortcut) {
    emit_case_alignment(list);
    cg.emit_label(list, else_label);
  }
  // No jump is needed after the else part, because end_label follows directly.
  if (else_block != nullptr) generate_node_code(else_block);
  emit_case_alignment(list);
  cg.emit_label(list, end_label);
  for (tcaseblock* block : case_blocks)
    if (block != nullptr) block->block_code_label = nullptr;

  // Flags that the blocks set are kept for the surrounding code. fc_inflowcontrol is taken out
  // first and comes back only through saved_flow, so it remains set just when the case statement
  // itself lies inside another control structure.
  tflowcontrol inside = flow_control_state;
  inside.exclude(fc_inflowcontrol);
  flow_control_state = inside + saved_flow;
}

tnode* tcgcasenode::create_blank() const { return new tcgcasenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// Start-up

const TClassOf<tcgsetelementnode, tsetelementnodeclass> tcgsetelementnode_class;
const TClassOf<tcginnode, tinnodeclass> tcginnode_class;
const TClassOf<tcgcasenode, tcasenodeclass> tcgcasenode_class;

// Points the three node kinds at the classes of this unit, and has to run before nodes are created
// through these pointers. The class objects have static storage, so the pointers stay valid for
// the whole run.
void init_ncgset() {
  tsetelementnode_impl = &tcgsetelementnode_class;
  tinnode_impl = &tcginnode_class;
  tcasenode_impl = &tcgcasenode_class;
}
