/*
 * Implements the tree nodes for while/repeat, if and for: checking their types, folding or
 * rotating them where constants and optimiser switches allow, and rewriting for loops into simpler
 * nodes. A check or simplification returns null to keep the node, or a replacement tree that has
 * taken over the children it reuses. In while and if nodes `left` is the condition and `right` the
 * body or then branch, with the else branch in `loop_field1`; in a for node they are the counter,
 * start, end and, in `loop_field2`, the body. A for node generates no code itself, so
 * convert_for_loops_in_tree must have replaced it before code generation. The outcome also depends
 * on global state: the active optimiser switches, the error flag, the current routine's flags and
 * the current source position.
 */
#include "nodes/nflw.h"

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "optimize/optloop.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

namespace {

// Copies the whole position, as the loop's messages point at its condition
// or variable.
void take_position(tnode* node, const tnode* from) {
  // A null source leaves the node's position as it was, so a loop can be built without a left
  // child.
  if (from != nullptr) node->fileposinfo = from->fileposinfo;
}

// Step 7 of the while and if checks: a condition that is no boolean becomes
// one (the conversion reports an impossible one).
void convert_condition_to_boolean(tnode*& condition) {
  // A generic parameter's type is not known yet, so such a condition is left unconverted here.
  if (!def_is_boolean(condition->resultdef) && !is_generic_parameter_type(condition->resultdef))
    insert_implicit_conversion(condition, boolean_def);
}

bool is_ordinal_zero(const tnode* node) {
  return node->nodetype == ordconstn &&
         static_cast<const tordconstnode*>(node)->value.value == 0;
}

// The last statement of a body: from a block to its first statement,
// through a statement list to its last statement, and again into nested
// blocks.
tnode* last_statement_of_body(tnode* node) {
  // Each turn goes one level deeper. For begin a; begin b; Dec(x) end end it passes the outer
  // block, the second statement and the inner block, and ends at Dec(x). An empty body or block
  // gives null, which callers must test for.
  while (node != nullptr) {
    if (node->nodetype == blockn) {
      node = static_cast<tblocknode*>(node)->left;
    } else if (node->nodetype == statementn) {
      auto* statement = static_cast<tstatementnode*>(node);
      while (statement->right != nullptr) statement = static_cast<tstatementnode*>(statement->right);
      node = statement->left;
      // Anything but a block or a statement list is the answer, including null for an empty last
      // statement; the other two kinds go round again.
      if (node == nullptr || (node->nodetype != blockn && node->nodetype != statementn)) return node;
    } else {
      return node;
    }
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// tloopnode

tloopnode::tloopnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node,
                     tnode* field1, tnode* field2)
    : tbinarynode(ctor_node_create{}, kind, left_node, right_node),
      loop_field1(field1),
      loop_field2(field2) {
  take_position(this, left);
}

// Reads in the order write_to_unit_file writes: base part, both fields, then the flags. A change
// to one side needs the same change on the other, or whatever follows in the unit file is misread.
tloopnode::tloopnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {
  loop_field1 = load_node_from_unit_file(file);
  loop_field2 = load_node_from_unit_file(file);
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  loopflags = tloopflags::from_bits(bits);
}

tloopnode::tloopnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

// The node owns both extra children. Code that moves one into another tree must clear the field
// first, as fold_constant_condition and to_while_loop do; otherwise it would be freed here while
// still in use.
tloopnode::~tloopnode() {
  delete loop_field1;
  delete loop_field2;
}

void tloopnode::write_to_unit_file(Tcompilerppufile& file) {
  tbinarynode::write_to_unit_file(file);
  write_node_to_unit_file(file, loop_field1);
  write_node_to_unit_file(file, loop_field2);
  // The flags travel as one byte, so a loop flag needs a bit position below 8 to survive being
  // stored and loaded.
  uint8_t bits = static_cast<uint8_t>(loopflags.to_bits());
  file.write_set_bytes(&bits, 0);
}

// Has to reach the same children as resolve_deref_info, since the one prepares what the other
// resolves after loading.
void tloopnode::build_deref_info() {
  tbinarynode::build_deref_info();
  if (loop_field1 != nullptr) loop_field1->build_deref_info();
  if (loop_field2 != nullptr) loop_field2->build_deref_info();
}

void tloopnode::resolve_deref_info() {
  tbinarynode::resolve_deref_info();
  if (loop_field1 != nullptr) loop_field1->resolve_deref_info();
  if (loop_field2 != nullptr) loop_field2->resolve_deref_info();
}

bool tloopnode::fields_equal(const tnode* other) const {
  const auto* o = static_cast<const tloopnode*>(other);
  return tbinarynode::fields_equal(other) &&
         loopflags.contains(lnf_backward) == o->loopflags.contains(lnf_backward) &&
         nodes_equal(loop_field1, o->loop_field1) && nodes_equal(loop_field2, o->loop_field2);
}

tnode* tloopnode::clone() const {
  auto* copy = static_cast<tloopnode*>(tbinarynode::clone());
  // The copy gets children of its own, so either tree can be rewritten or deleted without touching
  // the other.
  copy->loop_field1 = loop_field1 != nullptr ? loop_field1->clone() : nullptr;
  copy->loop_field2 = loop_field2 != nullptr ? loop_field2->clone() : nullptr;
  copy->loopflags = loopflags;
  return copy;
}

void tloopnode::reserved_hook() {}

void tloopnode::dump_tree(std::ostream& out) const {
  out << tree_indent << '(';
  indent_more();
  dump_info(out);
  out << '\n';
  dump_node(out, left);
  dump_node(out, right);
  dump_node(out, loop_field1);
  dump_node(out, loop_field2);
  indent_less();
  out << tree_indent << ")\n";
}

// ---------------------------------------------------------------------------
// twhilerepeatnode

twhilerepeatnode::twhilerepeatnode(ctor_node_create, tnode* condition, tnode* body,
                                   bool test_at_begin, bool check_negate)
    : tloopnode(ctor_node_create{}, whilerepeatn, condition, body, nullptr, nullptr) {
  // The two flags give the loop's form. The first puts the test before the body. The second makes
  // the loop go on while the condition is false: repeat ... until c has the first off and the
  // second on, while c do has the reverse.
  if (test_at_begin) loopflags.include(lnf_testatbegin);
  if (check_negate) loopflags.include(lnf_checknegate);
}

twhilerepeatnode::twhilerepeatnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tloopnode(ctor_node_load{}, kind, file) {}

twhilerepeatnode::twhilerepeatnode(ctor_node_blank) : tloopnode(ctor_node_blank{}) {}

tnode* twhilerepeatnode::check_types() {
  resultdef = void_def;
  run_type_check(left);
  insert_implicit_procvar_call(left, true);
  if (left->nodetype == notn) {
    // while not c: the loop tests c with the opposite sense.
    tnode* negation = left;
    // The operand is detached before the negation is deleted, as it lives on as the condition.
    left = static_cast<tunarynode*>(negation)->take_left();
    delete negation;
    // The sense is flipped rather than set, because the loop may be negated already: repeat ...
    // until not c arrives with the flag on and becomes a loop that repeats while c holds.
    if (loopflags.contains(lnf_checknegate))
      loopflags.exclude(lnf_checknegate);
    else
      loopflags.include(lnf_checknegate);
  }
  if (right != nullptr) run_type_check(right);
  // The condition is marked as read after the body has been checked, so what that check records
  // about variables comes first; a repeat loop does run its body before the test.
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  // After an error the condition's type may mean nothing, and converting it could bring follow-up
  // messages.
  if (error_already_shown) return nullptr;
  convert_condition_to_boolean(left);
  if (loopflags.contains(lnf_testatbegin) && is_ordinal_zero(left) &&
      !left->flags.contains(nf_internal) && right != nullptr && !holds_label_statement(right))
    emit_message_guarded_at(right->fileposinfo, msg_cg_unreachable_code);
  return nullptr;
}

// Rotates a while loop into an if around a loop tested at its end, which saves a jump in each
// round. The new loop lacks lnf_testatbegin, so this method leaves it alone when it meets it
// again.
tnode* twhilerepeatnode::try_simplify(bool) {
  const toptimizerswitches& optimizer = active_settings.optimizer_switch_set;
  if (!optimizer.contains(cs_opt_level2) || !loopflags.contains(lnf_testatbegin) ||
      loopflags.contains(lnf_checknegate))
    return nullptr;
  tnode* result = nullptr;
  auto* test = left->nodetype == gtn ? static_cast<tbinarynode*>(left) : nullptr;
  if (test != nullptr && test->left != nullptr && test->left->nodetype == loadn &&
      is_integer_constant(test->right) &&
      constexpr_equal(static_cast<tordconstnode*>(test->right)->value, constexpr_from_int64(0))) {
    // Count-down form: while x > 0 do begin ...; Dec(x) end becomes
    // if x > 0 then repeat ... until x = 0.  Without the final Dec the loop
    // is not rotated.
    const tnode* last = last_statement_of_body(right);
    if (last == nullptr || last->nodetype != inlinen) return nullptr;
    const auto* decrement = static_cast<const tinlinenode*>(last);
    // The decrement must be by one and of the tested variable, since the new test looks for
    // exactly zero. Dec(x, 2) from 3 would give 1 and then -1, stepping over the zero, so a second
    // argument rules the form out.
    if (decrement->inlinenumber != in_dec_x || decrement->argument_count() != 1 ||
        !nodes_equal(decrement->argument_value(0), test->left))
      return nullptr;
    tnode* guard = left->copy_tree();
    auto* loop = twhilerepeatnode_impl->create(ctor_node_create{}, left, right, false, true);
    // The condition node is reused, with its comparison changed in place from x > 0 to x = 0. The
    // guard must therefore have been copied before this line, or it would test for zero as well.
    loop->left->nodetype = equaln;
    result = tifnode_impl->create(ctor_node_create_internal{}, guard, loop, nullptr);
  } else {
    // This form writes the condition twice, so it is not used when optimising for size or when the
    // condition costs more than 3. The number of evaluations stays the same: two rounds take one
    // in the guard and two at the end, three in all, as in the while loop.
    if (optimizer.contains(cs_opt_size) || estimate_complexity(left) > 3) return nullptr;
    // General form: if c then repeat body while c.
    tnode* guard = left->copy_tree();
    auto* loop = twhilerepeatnode_impl->create(ctor_node_create{}, left, right, false, false);
    result = tifnode_impl->create(ctor_node_create_internal{}, guard, loop, nullptr);
  }
  // Condition and body now belong to the new loop; clearing them here keeps the deletion of this
  // node from freeing them.
  left = nullptr;
  right = nullptr;
  return result;
}

tnode* twhilerepeatnode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  if (!error_already_shown && right != nullptr) run_first_pass(right);
  return nullptr;
}

tnode* twhilerepeatnode::create_blank() const { return new twhilerepeatnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tifnode

tifnode::tifnode(ctor_node_create, tnode* condition, tnode* then_branch, tnode* else_branch)
    : tloopnode(ctor_node_create{}, ifn, condition, then_branch, else_branch, nullptr) {}

tifnode::tifnode(ctor_node_create_internal, tnode* condition, tnode* then_branch,
                 tnode* else_branch)
    : tifnode(ctor_node_create{}, condition, then_branch, else_branch) {
  // The mark keeps check_types from warning about a dropped branch in an if that the compiler made
  // itself.
  flags.include(nf_internal);
}

tifnode::tifnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tloopnode(ctor_node_load{}, kind, file) {}

tifnode::tifnode(ctor_node_blank) : tloopnode(ctor_node_blank{}) {}

// Both branches are checked before a constant condition drops one, so errors in the dropped branch
// are still reported.
tnode* tifnode::check_types() {
  resultdef = void_def;
  run_type_check(left);
  insert_implicit_procvar_call(left, true);
  if (right != nullptr) run_type_check(right);
  if (loop_field1 != nullptr) run_type_check(loop_field1);
  set_variable_state(left, vs_read, tvarstateflags{vsf_must_be_valid});
  if (error_already_shown) return nullptr;
  convert_condition_to_boolean(left);
  return fold_constant_condition(!flags.contains(nf_internal));
}

// Replaces an if with a constant condition by the branch it selects; any nonzero value counts as
// true. With condition 0 the else branch is returned, and the then branch stays behind to be
// deleted with the if. Null means the if has to stay.
tnode* tifnode::fold_constant_condition(bool warn) {
  if (left == nullptr || left->nodetype != ordconstn) return nullptr;
  const bool take_then = static_cast<tordconstnode*>(left)->value.value != 0;
  tnode*& selected = take_then ? right : loop_field1;
  tnode* dropped = take_then ? loop_field1 : right;
  // A branch holding a label is reachable by a goto: the if stays.
  if (holds_label_statement(dropped)) return nullptr;
  if (warn && dropped != nullptr && !left->flags.contains(nf_internal))
    emit_message_guarded_at(dropped->fileposinfo, msg_cg_unreachable_code);
  tnode* result = selected;
  // Detaches the chosen branch, so that deleting the if does not take it along.
  selected = nullptr;
  // A missing branch needs an empty node as its replacement, because returning null would mean
  // that the if is kept.
  if (result == nullptr) result = tnothingnode_impl->create(ctor_node_create{});
  return result;
}

// Folds without a warning, as check_types has its own call that gives it.
tnode* tifnode::try_simplify(bool) { return fold_constant_condition(false); }

tnode* tifnode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  if (right != nullptr) run_first_pass(right);
  if (loop_field1 != nullptr) run_first_pass(loop_field1);
  return nullptr;
}

tnode* tifnode::create_blank() const { return new tifnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tfornode

tfornode::tfornode(ctor_node_create, tnode* variable, tnode* start, tnode* end, tnode* body,
                   bool backward)
    : tloopnode(ctor_node_create{}, forn, variable, start, end, body) {
  if (backward) loopflags.include(lnf_backward);
  // The loop counts as one that may run zero times until try_simplify finds from constant bounds
  // that it runs at least once.
  loopflags.include(lnf_testatbegin);
}

tfornode::tfornode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tloopnode(ctor_node_load{}, kind, file) {}

tfornode::tfornode(ctor_node_blank) : tloopnode(ctor_node_blank{}) {}

tfornode::~tfornode() { delete iteration_marker; }

tnode* tfornode::check_types() {
  resultdef = void_def;
  run_type_check(left);
  run_type_check(right);
  run_type_check(loop_field1);
  // The loop itself assigns the counter, so it counts as written here, not as read.
  set_variable_state(left, vs_written, tvarstateflags{});
  // A counter that is no ordinal was reported by the for statement.
  tdef* counter_type = active_settings.mode_switch_set.contains(m_iso) &&
                               def_is_ordinal(left->resultdef)
                           ? base_ordinal_type(left->resultdef)
                           : left->resultdef;
  // The size warning has to come before the conversion: afterwards the bound already has the
  // counter's type and there is no mismatch left to see. The same goes for the end value below.
  warn_conversion_size_mismatch(right->fileposinfo, right, counter_type);
  insert_implicit_conversion(right, counter_type);
  warn_conversion_size_mismatch(loop_field1->fileposinfo, loop_field1, counter_type);
  insert_implicit_conversion(loop_field1, counter_type);
  if (loop_field2 != nullptr) run_type_check(loop_field2);
  if (tnode* simplified = try_simplify(false)) return simplified;
  if (active_settings.optimizer_switch_set.contains(cs_opt_loopunroll) && loop_field2 != nullptr &&
      !loop_field2->transient_flags.contains(tnf_error)) {
    run_type_check(loop_field2);
    // A result that is not null stands in for the body, so the old body is deleted and the new one
    // checked before the unroller looks at it.
    if (tnode* simpler = loop_field2->try_simplify(false)) {
      delete loop_field2;
      loop_field2 = simpler;
      run_type_check(loop_field2);
    }
    if (tnode* unrolled = unroll_counted_loop(this)) {
      run_type_check(unrolled);
      return unrolled;
    }
  }
  return nullptr;
}

// Decides a loop with two constant bounds. 5 to 3 and 3 downto 5 never run and become an empty
// node, while 3 to 3 runs once. Bounds that are not both constants leave the loop and its flags
// untouched.
tnode* tfornode::try_simplify(bool) {
  if (right == nullptr || loop_field1 == nullptr || right->nodetype != ordconstn ||
      loop_field1->nodetype != ordconstn)
    return nullptr;
  const Tconstexprint start = static_cast<tordconstnode*>(right)->value;
  const Tconstexprint end = static_cast<tordconstnode*>(loop_field1)->value;
  const bool never = loopflags.contains(lnf_backward) ? constexpr_less(start, end)
                                                      : constexpr_less(end, start);
  if (never) {
    // A body holding a label is reachable by a goto: the loop stays.
    if (holds_label_statement(loop_field2)) return nullptr;
    return tnothingnode_impl->create(ctor_node_create{});
  }
  // Reached only when the constant bounds give at least one round, so no test is needed before the
  // first.
  loopflags.exclude(lnf_testatbegin);
  return nullptr;
}

tnode* tfornode::first_pass() {
  expectloc = LOC_VOID;
  run_first_pass(left);
  run_first_pass(right);
  run_first_pass(loop_field1);
  if (loop_field2 != nullptr) run_first_pass(loop_field2);
  return nullptr;
}

// Being called at all means that a for loop was left unconverted, which is an internal error.
void tfornode::generate_code() { report_internal_error(ie_for_node_generated); }

tnode* tfornode::create_blank() const { return new tfornode(ctor_node_blank{}); }

namespace {

// A copy of the counter for reading: no longer marked as written.
tnode* counter_copy(const tnode* counter) {
  tnode* copy = counter->copy_tree();
  // The counter node comes from a place where it is assigned. Besides the write marks, the
  // first-pass mark is cleared too, so that the copy is processed anew as a read.
  clear_tree_flags(copy, tnodeflags{nf_write, nf_modify}, TTransientNodeFlags{tnf_pass1_done});
  return copy;
}

// counter := succ(counter) (upward) or pred(counter).
tnode* counter_step(const tnode* counter, bool upward) {
  tnode* step = tinlinenode_impl->create(ctor_node_create_internal{},
                                         upward ? in_succ_x : in_pred_x, false,
                                         counter_copy(counter));
  return tassignmentnode_impl->create(ctor_node_create_internal{}, counter->copy_tree(), step);
}

// The counter set from a value one step against the loop direction.
tnode* step_against(const tnode* counter, tnode* value, bool upward) {
  // Takes over `value`. For a loop from 1 upward it sets the counter to pred(1) = 0, and the step
  // at the head of the body brings it to 1 before the first statement runs.
  return tassignmentnode_impl->create(
      ctor_node_create_internal{}, counter->copy_tree(),
      tinlinenode_impl->create(ctor_node_create_internal{}, upward ? in_pred_x : in_succ_x, false,
                               value));
}

bool contains_continue(tnode* node) {
  return node != nullptr && tree_contains_node_kind(node, tnodetypeset{continuen});
}

}  // namespace

// Builds R: temps for the bounds, then G, inside an if where a guard is needed. G sets the counter
// and repeats W. For 1 to 3, stepping first gives i := 0; repeat i := succ(i); body until i >= 3,
// which ends with i = 3. Counting after the body gives i := 1; repeat body; i := succ(i) until i >
// 3, which ends with i = 4.
tnode* tfornode::to_while_loop() {
  const tfileposinfo saved_position = current_source_position;
  // The nodes are built with the loop's own position as the current one; both ways out put the old
  // position back.
  current_source_position = fileposinfo;
  // Counter and bounds stay with this node and enter the new tree as copies, because several
  // places need them. The body is the one child that is moved.
  tnode* const counter = left;
  tnode* const start = right;
  tnode* const end = loop_field1;
  const bool backward = loopflags.contains(lnf_backward);
  const bool upward = !backward;

  // 1. The counter's range.
  Tconstexprint low, high;
  // The range serves to tell whether the counter can go one step past the end value.
  const tdef* counter_type = counter->resultdef;
  if (counter_type != nullptr && counter_type->kind == orddef) {
    low = static_cast<const torddef*>(counter_type)->low;
    high = static_cast<const torddef*>(counter_type)->high;
  } else if (counter_type != nullptr && counter_type->kind == enumdef) {
    low = constexpr_from_int64(static_cast<const tenumdef*>(counter_type)->min_value());
    high = constexpr_from_int64(static_cast<const tenumdef*>(counter_type)->max_value());
  } else {
    current_source_position = saved_position;
    report_internal_error(ie_for_counter_type);
  }

  // 2. Counting after the body. It leaves the counter one step past the
  // end, so it is chosen only where the life information of this routine
  // found the counter unread after the loop; the mark alone (which the
  // parser sets in some modes) would let the optimisation level decide
  // what a program that reads the counter prints.
  const bool counter_dead_on_exit =
      loopflags.contains(lnf_dont_mind_loopvar_on_exit) && current_procinfo != nullptr &&
      current_procinfo->flags.contains(pi_dfaavailable);
  // Stepping past the end must be possible: with a byte counter and end 255, i > 255 could never
  // become true. A continue jumps to the loop test and would skip a step placed after the body, so
  // the counter would stand still. In both cases the step goes before the body.
  const bool count_at_end =
      counter_dead_on_exit && is_constant_node(end) &&
      !constexpr_equal(ordinal_value_of(end), upward ? high : low) &&
      !contains_continue(loop_field2) && entry_label == nullptr;
  // 3. A guard unless both bounds are constants.
  const bool guarded = !(is_constant_node(start) && is_constant_node(end));

  // 4. The result R, the guarded part G and the loop body W.
  tstatementnode* r_last = nullptr;
  tstatementnode* g_last = nullptr;
  tstatementnode* w_last = nullptr;
  tblocknode* r = create_internal_block(r_last);
  tblocknode* g = create_internal_block(g_last);
  tblocknode* w = create_internal_block(w_last);

  // 5. Which bounds live in temps.
  const bool start_temp =
      (has_possible_side_effects(end, tmhs_flags{}) && !is_constant_value(start)) ||
      estimate_complexity(start) > 1;
  // The end value is fixed before the first round. With for i := 1 to n, a body that changes n
  // must not change the number of rounds, so anything but a constant is kept in a temp.
  const bool end_temp = !is_constant_value(end);
  ttempcreatenode* start_create = nullptr;
  ttempcreatenode* end_create = nullptr;

  if (guarded) {
    // 6a, 6b.
    if (start_temp) {
      // The start is saved before the end is evaluated. If the end is a call that changes a
      // variable used in the start, the loop still begins with the old value. A costly start is
      // saved too, since both the guard and the first assignment read it.
      start_create = ttempcreatenode_impl->create(ctor_node_create{}, start->resultdef,
                                                  static_cast<int32_t>(start->resultdef->byte_size()),
                                                  tt_persistent, true);
      include_temp_flag(*start_create->tempinfo, ti_no_final_regsync);
      append_statement(r_last, start_create);
      append_statement(r_last, tassignmentnode_impl->create(
                                   ctor_node_create_internal{},
                                   ttemprefnode_impl->create(ctor_node_create{}, start_create),
                                   start->copy_tree()));
    }
    if (end_temp) {
      end_create = ttempcreatenode_impl->create(ctor_node_create{}, end->resultdef,
                                                static_cast<int32_t>(end->resultdef->byte_size()),
                                                tt_persistent, true);
      append_statement(r_last, end_create);
      append_statement(r_last, tassignmentnode_impl->create(
                                   ctor_node_create_internal{},
                                   ttemprefnode_impl->create(ctor_node_create{}, end_create),
                                   end->copy_tree()));
    }
  }
  // 6c, 7. The counter's first value.
  if (guarded && start_temp) {
    // The start goes through the temp only in a guarded loop, as the temp is created only there.
    tnode* first = ttemprefnode_impl->create(ctor_node_create{}, start_create);
    append_statement(g_last, count_at_end
                                 ? tassignmentnode_impl->create(ctor_node_create_internal{},
                                                                counter->copy_tree(), first)
                                 : step_against(counter, first, upward));
  } else {
    append_statement(g_last, count_at_end
                                 ? tassignmentnode_impl->create(ctor_node_create_internal{},
                                                                counter->copy_tree(),
                                                                start->copy_tree())
                                 : step_against(counter, start->copy_tree(), upward));
  }
  // 8. Entering a partly unrolled loop.
  if (entry_label != nullptr)
    append_statement(g_last, tgotonode_impl->create(ctor_node_create{}, entry_label->label_symbol));
  // 9. The loop body.
  if (!count_at_end) append_statement(w_last, counter_step(counter, upward));
  if (loop_field2 != nullptr) append_statement(w_last, loop_field2);
  // The body now belongs to W; without this line the destructor would free it a second time.
  loop_field2 = nullptr;
  if (count_at_end) append_statement(w_last, counter_step(counter, upward));

  // 10. The loop test.
  tnodetype test_kind = count_at_end ? (backward ? ltn : gtn) : (backward ? lten : gten);
  // The loop built below ends when its test holds. Stepping first, it ends on reaching the end
  // value (>= upward, <= downward); counting after the body, it ends once past it (> or <).
  tnode* counter_in_test = counter_copy(counter);
  if (guarded) {
    // 11.
    tnode* bound = end_temp ? ttemprefnode_impl->create(ctor_node_create{}, end_create)
                            : end->copy_tree();
    // Turns the end test of a loop down to 1 into a comparison with zero: from 3 the counter goes
    // 3, 2, 1, 0, and i < 1 becomes i = 0. The range must include 0 for that. Only the copy in
    // `bound` changes; the guard below copies `end` again and still compares with 1.
    if (count_at_end && backward && is_integer_constant(bound) &&
        constexpr_equal(static_cast<tordconstnode*>(bound)->value, constexpr_from_int64(1)) &&
        constexpr_less(low, constexpr_from_int64(1))) {
      static_cast<tordconstnode*>(bound)->value = constexpr_from_int64(0);
      test_kind = equaln;
    }
    append_statement(
        g_last,
        twhilerepeatnode_impl->create(
            ctor_node_create{},
            taddnode_impl->create(ctor_node_create_internal{}, test_kind, counter_in_test, bound),
            w, false, true));
    // The guard gets nodes of its own, as a node can hang in one place of the tree only.
    tnode* guard_start = start_temp ? ttemprefnode_impl->create(ctor_node_create{}, start_create)
                                    : start->copy_tree();
    tnode* guard_end = end_temp ? ttemprefnode_impl->create(ctor_node_create{}, end_create)
                                : end->copy_tree();
    append_statement(r_last,
                     tifnode_impl->create(ctor_node_create{},
                                          taddnode_impl->create(ctor_node_create_internal{},
                                                                backward ? gten : lten,
                                                                guard_start, guard_end),
                                          g, nullptr));
    // The temps are released outside the guarded part, because the guard reads them as well and G
    // is skipped when it fails.
    if (end_create != nullptr)
      append_statement(r_last, ttempdeletenode_impl->create(ctor_node_create{}, end_create));
    if (start_create != nullptr)
      append_statement(r_last, ttempdeletenode_impl->create(ctor_node_create{}, start_create));
  } else {
    // 12.
    tnode* test;
    // With the counter unused in the body, the loop can stop on equality with the value just past
    // the end: 5 downto 3 stops at i = 2. That value is in range, since count_at_end has ruled out
    // an end at the type's lower limit.
    if (count_at_end && backward && loopflags.contains(lnf_counter_not_used)) {
      test = taddnode_impl->create(
          ctor_node_create_internal{}, equaln, counter_in_test,
          taddnode_impl->create(ctor_node_create_internal{}, subn, end->copy_tree(),
                                tordconstnode_impl->create(ctor_node_create{},
                                                           constexpr_from_int64(1),
                                                           end->resultdef, false)));
    } else {
      test = taddnode_impl->create(ctor_node_create_internal{}, test_kind, counter_in_test,
                                   end->copy_tree());
    }
    append_statement(g_last, twhilerepeatnode_impl->create(ctor_node_create{}, test, w, false, true));
    // With two constant bounds, G goes into the result without an if around it.
    append_statement(r_last, g);
  }
  current_source_position = saved_position;
  return r;
}

namespace {
// The slot is overwritten before the old loop is deleted, so the parent never points at a freed
// node. The deletion frees the counter and the bounds, of which the new tree has copies, but not
// the body, which was moved out.
foreachnoderesult convert_for_loop(tnode*& slot, void*) {
  if (slot->nodetype != forn) return fen_false;
  auto* loop = static_cast<tfornode*>(slot);
  slot = loop->to_while_loop();
  run_first_pass_checked(slot);
  delete loop;
  return fen_true;
}
}  // namespace

// Children before their parent, so that inner loops are converted first.
bool convert_for_loops_in_tree(tnode*& tree) {
  return walk_nodes_ordered(pm_preprocess, tree, convert_for_loop, nullptr);
}

// ---------------------------------------------------------------------------
// Queries of the tree utilities

bool is_loop_node(const tnode* node) { return dynamic_cast<const tloopnode*>(node) != nullptr; }

// The cast is unchecked, here and in the next two functions, so a caller must know that it has a
// loop node, for instance from is_loop_node.
bool loop_simplify_processing(const tnode* loop) {
  return static_cast<const tloopnode*>(loop)->loopflags.contains(lnf_simplify_processing);
}

void set_loop_simplify_processing(tnode* loop, bool on) {
  tloopflags& flags = static_cast<tloopnode*>(loop)->loopflags;
  if (on)
    flags.include(lnf_simplify_processing);
  else
    flags.exclude(lnf_simplify_processing);
}

bool walk_loop_node_slots(tnode* loop, tnode_walker& walker) {
  auto* node = static_cast<tloopnode*>(loop);
  // Just the two extra fields are handed over; `left` and `right` are not visited here. The walker
  // gets the slots themselves and can thus replace a child in place, and it must cope with empty
  // ones.
  walker.walk_slot(node->loop_field1);
  walker.walk_slot(node->loop_field2);
  return true;
}

// ---------------------------------------------------------------------------
// Class references

namespace {
const TClassOf<twhilerepeatnode, twhilerepeatnodeclass> twhilerepeatnode_class;
const TClassOf<tifnode, tifnodeclass> tifnode_class;
const TClassOf<tfornode, tfornodeclass> tfornode_class;
}  // namespace

// Nodes are created through these pointers, in this code too, so pointing one at a derived class
// changes the kind of node built in each of those places.
const twhilerepeatnodeclass* twhilerepeatnode_impl = &twhilerepeatnode_class;
const tifnodeclass* tifnode_impl = &tifnode_class;
const tfornodeclass* tfornode_impl = &tfornode_class;

void register_nflw_node_classes() {
  // Each index must be the node kind that the class's constructor passes on, so that a lookup by
  // kind gives the matching class.
  node_class_table[whilerepeatn] = twhilerepeatnode_impl;
  node_class_table[ifn] = tifnode_impl;
  node_class_table[forn] = tfornode_impl;
}
