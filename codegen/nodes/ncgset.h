#ifndef ZEK_CODEGEN_NODES_NCGSET_H
#define ZEK_CODEGEN_NODES_NCGSET_H

// Code generation of set-constructor elements, the membership test `in`
// and case statements.  The membership test against a constant set of a
// few runs becomes a chain of range comparisons (a jump result); a small
// set is a bit test; anything else a bit test guarded against elements
// outside the set's range.  A case statement branches through a chain of
// subtractions, a chain of comparisons or a balanced comparison tree,
// chosen by the number and spread of its labels and the optimiser
// switches.  init_ncgset puts these classes into the node class variables
// at start-up.
//
//   init_ncgset();                        // once, before any module
//   generate_node_code(in_node);          // LOC_JUMP or LOC_REGISTER

#include <cstdint>
#include <vector>

#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "nodes/nset.h"
#include "symbols/symconstsym.h"

class TAsmLabel;
class tdef;

// Internal errors: a set element that still has a range; the in-test's
// element or the case selector with a jump location against its first
// pass's expectation; a constant element outside the set; a case block
// that is a goto without a label symbol; a label whose block number has no
// block; a jump table asked of a class that has none.
inline constexpr int32_t ie_setelement_with_range = 2015111106;
inline constexpr int32_t ie_in_element_jump_mismatch = 2007070101;
inline constexpr int32_t ie_in_constant_outside_set = 2007020402;
inline constexpr int32_t ie_case_selector_jump_mismatch = 2006050501;
inline constexpr int32_t ie_case_goto_without_label = 2018121131;
inline constexpr int32_t ie_case_block_missing = 200411301;
inline constexpr int32_t ie_case_jump_table = 200209161;

// One run of a constant set: a single element (held in range_stop) or a
// range.
struct Tsetpart {
  bool is_range = false;
  uint8_t range_start = 0;
  uint8_t range_stop = 0;
};
// Parts 1 to 8 are used (index 0 stays empty), with a separate count.
using Tsetparts = Tsetpart[9];

// One label of the comparison tree's array.
struct tlabelarrayentry {
  tcaselabel* label = nullptr;
  TAsmLabel* asm_label = nullptr;  // nothing reads it
};

class tcgsetelementnode : public tsetelementnode {
public:
  using tsetelementnode::tsetelementnode;
  // The element's location; the range has been lowered before.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcginnode : public tinnode {
public:
  using tinnode::tinnode;
  // The inherited pass; a test that becomes comparisons expects LOC_JUMP.
  tnode* first_pass() override;
  void generate_code() override;
  tnode* create_blank() const override;

  // The bit of the element in a set of 1, 2 or 4 bytes.
  virtual void generate_small_set_test(tdef* element_def, int64_t set_base);
  // Whether the right operand is a constant set of few enough runs;
  // `small_set` tells whether the set fits a register and the element is
  // below 32.
  virtual bool test_by_comparisons_possible(Tsetparts& parts, uint8_t& count, bool& small_set);
  // The runs of the set value, at most 3 for a small set and else 5 (8
  // when optimising for size); false when there are more.
  virtual bool split_set_into_ranges(const tconstsetbytes& value, Tsetparts& parts,
                                     uint8_t& count, bool small_set);
  // The bit test of a 32-bit constant set, masked to 0 for an element of
  // 32 and above.
  virtual void generate_masked_bit_test(tdef* def, TCgSize size);
};

class tcgcasenode : public tcasenode {
public:
  using tcasenode::tcasenode;
  void generate_code() override;
  tnode* create_blank() const override;

  // Hooks of targets: thresholds (nothing here) and jump tables (none
  // here: false, and internal error 200209161).
  virtual void adjust_case_thresholds(int64_t& linear_limit, int64_t& max_distance);
  virtual bool can_branch_through_table();
  virtual void branch_through_table(tcaselabel* root, int64_t lowest, int64_t highest);
  virtual void branch_by_subtraction_chain(tcaselabel* root);
  virtual void branch_by_comparison_chain(tcaselabel* root);
  // The tests of the comparison chain, lowest label first: a single value
  // jumps to its block when equal; a range sends what lies below it to
  // the else label (unless the range before ended right below it) and
  // jumps to its block when at most its upper bound.  The caller ends the
  // chain with the jump to the else label.
  void emit_comparison_tests(tcaselabel* root);
  // One node of the comparison tree; the bound is not read here.
  virtual void branch_tree_node(tcaselabel* label, Tconstexprint bound);
  virtual void branch_by_comparison_tree(tcaselabel* root);
  // The code label of the block; internal error 200411301 when there is
  // no block of that number.
  TAsmLabel* case_branch_label(int32_t block_number);
  // The subtraction chain for one label alone: an equality test, or the
  // selector less the range's low bound compared unsigned with its width.
  void branch_to_single_label(const tcaselabel* label);
  // One label of the subtraction chain, lowest first: the selector holds
  // selector - last; `scratch` receives the value before each subtraction.
  void emit_subtraction_item(const tcaselabel* label, TRegister scratch, int64_t& last,
                             bool first);
  // scratch := selector; selector := selector - value.
  void subtract_from_selector(TRegister scratch, int64_t value);

  // Set by generate_code before a strategy runs.
  bool selector_is_signed = false;
  tdef* selector_def = nullptr;
  TOpCmp cond_greater = OC_NONE;
  TOpCmp cond_less = OC_NONE;
  TOpCmp cond_less_equal = OC_NONE;
  TRegister selector_register = NR_NO;
  TAsmLabel* end_label = nullptr;
  TAsmLabel* else_label = nullptr;
  bool labels_cover_type = false;
  Tconstexprint lowest_label;

private:
  // The label a block's statement starts at; true when the block needs no
  // code of its own (no statement, an empty one, or a goto).
  bool choose_block_label(tnode* statement, TAsmLabel*& label);
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgsetelementnode, tsetelementnodeclass> tcgsetelementnode_class;
extern const TClassOf<tcginnode, tinnodeclass> tcginnode_class;
extern const TClassOf<tcgcasenode, tcasenodeclass> tcgcasenode_class;

// Stores the classes in tsetelementnode_impl, tinnode_impl and
// tcasenode_impl.
void init_ncgset();

// The labels of a tree, lowest first; without recursion, as a tree built
// from sorted labels can be as deep as it has labels.
std::vector<tcaselabel*> labels_in_order(tcaselabel* root);

// Differences of labels are taken on their 64-bit values, wrapping as the
// register arithmetic does.
inline int64_t difference(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

#endif
