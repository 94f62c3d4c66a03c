// The assembler-level optimizer (aopt.h): block division, the label
// table, the register-note clean-up, the four passes and the removal of
// dead labels and needless alignments.

#include "optimize/aopt.h"

#include <algorithm>
#include <memory>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmdata.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"

namespace {

const TClassOf<TCpuAsmOptimizer, TAsmOptimizerClass> cpu_asm_optimizer_class;

bool is_marker(const tai* item, TAsmMarker marker) {
  return item != nullptr && item->kind == ait_marker &&
         static_cast<const tai_marker*>(item)->marker == marker;
}

// Both helpers read the link without a check, so the item must not be null; next_linked is the
// form that accepts null.
tai* next_of(const tai* item) { return static_cast<tai*>(item->next); }
tai* previous_of(const tai* item) { return static_cast<tai*>(item->previous); }

bool is_instruction(const tai* item) {
  return item != nullptr && item->kind == ait_instruction;
}

// The subregister part is left out of the comparison, so two views of one register with different
// widths count as the same register.
bool same_register(TRegister a, TRegister b) {
  return register_type_of(a) == register_type_of(b) && super_register_of(a) == super_register_of(b);
}

// The kinds the label-table walk steps over.
bool skipped_by_label_table(taitype kind) {
  // The same kinds as in is_transparent_kind except ait_regalloc: build_label_table has to stop at
  // each register note to drop, move or record it, so a note must not be stepped over here.
  switch (kind) {
    case ait_align:
    case ait_section:
    case ait_comment:
    case ait_symbol:
    case ait_symbol_end:
    case ait_directive:
    case ait_stab:
    case ait_force_line:
    case ait_function_name:
    case ait_tempalloc:
    case ait_varloc:
    case ait_seh_directive:
      return true;
    default:
      return false;
  }
}

}  // namespace

// run_peephole_optimizer creates its optimizer through this pointer; setting it to null turns that
// entry point into a no-op.
const TAsmOptimizerClass* asm_optimizer_class = &cpu_asm_optimizer_class;
// While this stays null, run_instruction_scheduler returns without touching the list.
const TAsmSchedulerClass* asm_scheduler_class = nullptr;

// ---------------------------------------------------------------------------
// Used registers

bool TUsedRegs::contains(TRegister reg) const {
  // A set holds super-register numbers of one register type. The type is compared first because
  // registers of two types may share a number.
  return register_type_of(reg) == register_type && used.count(super_register_of(reg)) != 0;
}

// ---------------------------------------------------------------------------
// TAoptBase

bool TAoptBase::instruction_mentions_register(TRegister reg, const tai* item) const {
  // Two places count as a mention: a register operand and the base register of a reference. A null
  // item or one that is no instruction mentions nothing.
  if (!is_instruction(item)) return false;
  const auto* instruction = static_cast<const tai_cpu_abstract*>(item);
  for (int32_t i = 0; i < instruction->operand_count && i < max_operands; ++i) {
    const toper* operand = instruction->operands[i];
    if (operand == nullptr) continue;
    if (operand->op_kind == top_reg && same_register(operand->op_reg, reg)) return true;
    if (operand->op_kind == top_ref && operand->op_ref != nullptr &&
        operand->op_ref->base_register != NR_NO &&
        same_register(operand->op_ref->base_register, reg))
      return true;
  }
  return false;
}

// The cautious answer for a target that does not override it: assuming a change can cost an
// optimization but cannot keep a stale value alive.
bool TAoptBase::instruction_may_change_register(const tai*, TRegister) const { return true; }
TRegister TAoptBase::full_width_register(TRegister reg) const { return reg; }
bool TAoptBase::always_true_query() const { return true; }

// Unlike its neighbours this query has no default answer and raises an internal error.
// build_label_table asks it when a deallocation is followed by a new allocation of the same
// register, so a target whose code has such pairs needs an override.
bool TAoptBase::register_overwritten_by_instruction(TRegister, const tai*) const {
  report_internal_error(ie_aopt_register_overwritten);
  return false;
}

// True is again the cautious answer. In build_label_table it makes each following instruction
// count as a reader, so a deallocation moves later and the register is held longer, not freed too
// early.
bool TAoptBase::instruction_uses_register_value(const tai*, TRegister) const { return true; }

// ---------------------------------------------------------------------------
// TAOptObj: navigation and register sets

TAOptObj::TAOptObj(TAsmList* code, tai* start, tai* end, TLabelInfo* labels)
    : list(code), label_info(labels), block_start(start), block_end(end) {
  // The sets must exist before any note is recorded: include_used_reg silently ignores a register
  // type that has no set.
  create_used_regs(used_regs);
}

// Items of these kinds do not end a walk between instructions. Labels and markers are not among
// them, so each walk decides for itself what to do at those.
bool TAOptObj::is_transparent_kind(taitype kind) {
  switch (kind) {
    case ait_align:
    case ait_section:
    case ait_comment:
    case ait_symbol:
    case ait_symbol_end:
    case ait_directive:
    case ait_stab:
    case ait_force_line:
    case ait_function_name:
    case ait_regalloc:
    case ait_tempalloc:
    case ait_varloc:
    case ait_seh_directive:
      return true;
    default:
      return false;
  }
}

// A jump label without references does not count, so next_item and previous_item pass over it, and
// code on both sides of a dead label is seen as adjacent.
bool TAOptObj::is_jump_label(const tai* item) {
  if (item == nullptr || item->kind != ait_label) return false;
  const TAsmLabel* label = static_cast<const tai_label*>(item)->label;
  return label != nullptr && label->label_type == alt_jump && label->reference_count() > 0;
}

namespace {

// Steps from `item` in one direction over transparent items, the extra
// kinds, labels that are no jump labels and the no-propagation regions.
bool step_over(tai* item, tai*& result, std::initializer_list<taitype> extra, bool forward) {
  // The region markers trade roles with the direction: a backward walk enters a region at its end
  // marker and leaves it at its start marker.
  const TAsmMarker opening = forward ? mark_NoPropInfoStart : mark_NoPropInfoEnd;
  const TAsmMarker closing = forward ? mark_NoPropInfoEnd : mark_NoPropInfoStart;
  auto advance = [forward](tai* p) { return forward ? next_of(p) : previous_of(p); };
  tai* p = item != nullptr ? advance(item) : nullptr;
  while (p != nullptr) {
    if (is_marker(p, opening)) {
      while (p != nullptr && !is_marker(p, closing)) p = advance(p);
      // Moves past the closing marker. If the region is never closed, p is null here and the walk
      // ends with a null result and the answer false.
      if (p != nullptr) p = advance(p);
      continue;
    }
    // Markers other than the region ones are not skipped, so the walk stops at the borders of an
    // inline-assembler block.
    const bool skipped =
        TAOptObj::is_transparent_kind(p->kind) ||
        std::find(extra.begin(), extra.end(), p->kind) != extra.end() ||
        (p->kind == ait_label && !TAOptObj::is_jump_label(p));
    if (!skipped) break;
    p = advance(p);
  }
  result = p;
  return p != nullptr;
}

}  // namespace

// The item is passed by value and the result by reference, so a caller may give the same variable
// for both, as find_block_labels does. The result is null whenever the answer is false.
bool TAOptObj::next_item(tai* item, tai*& next, std::initializer_list<taitype> extra) const {
  return step_over(item, next, extra, true);
}

bool TAOptObj::previous_item(tai* item, tai*& previous,
                             std::initializer_list<taitype> extra) const {
  return step_over(item, previous, extra, false);
}

tai* TAOptObj::next_linked(tai* item) const { return item != nullptr ? next_of(item) : nullptr; }

// One set is added per register type in ascending order, so the type's number is also the index of
// its set. The lookups below depend on this.
void TAOptObj::create_used_regs(TAllUsedRegs& regs) const {
  regs.clear();
  for (int32_t type = 0; type < aopt_register_type_count; ++type)
    regs.emplace_back(static_cast<TRegisterType>(type));
}

void TAOptObj::clear_used_regs(TAllUsedRegs& regs) const {
  for (TUsedRegs& set : regs) set.used.clear();
}

// Removes the sets themselves, not just their contents. Afterwards reg_in_used_regs answers false
// and the include and exclude calls do nothing until create_used_regs runs again.
void TAOptObj::free_used_regs(TAllUsedRegs& regs) const { regs.clear(); }

bool TAOptObj::reg_in_used_regs(TRegister reg, const TAllUsedRegs& regs) const {
  const auto type = static_cast<std::size_t>(register_type_of(reg));
  return type < regs.size() && regs[type].contains(reg);
}

void TAOptObj::include_used_reg(TRegister reg, TAllUsedRegs& regs) const {
  const auto type = static_cast<std::size_t>(register_type_of(reg));
  if (type < regs.size()) regs[type].used.insert(super_register_of(reg));
}

void TAOptObj::exclude_used_reg(TRegister reg, TAllUsedRegs& regs) const {
  const auto type = static_cast<std::size_t>(register_type_of(reg));
  if (type < regs.size()) regs[type].used.erase(super_register_of(reg));
}

// Applies the register notes between this item and the next one that is not transparent, so
// used_regs then describes the state before that next item. With "add, dealloc r1, alloc r2, sub",
// a call on the add removes r1, adds r2 and stops at the sub.
void TAOptObj::update_used_regs(tai* item) {
  for (tai* p = next_linked(item); p != nullptr && p != block_end && is_transparent_kind(p->kind);
       p = next_of(p)) {
    if (p->kind != ait_regalloc) continue;
    const auto* note = static_cast<const tai_regalloc*>(p);
    if (note->action == ra_alloc) include_used_reg(note->register_, used_regs);
    else if (note->action == ra_dealloc) exclude_used_reg(note->register_, used_regs);
  }
}

// Looks for an allocation of the register before the next instruction, live jump label or other
// item that is not transparent. Dead labels do not end the search, and notes about other registers
// or other actions are passed over.
tai_regalloc* TAOptObj::find_reg_alloc(TRegister reg, tai* start) const {
  for (tai* p = next_linked(start); p != nullptr && p != block_end; p = next_of(p)) {
    if (p->kind == ait_regalloc) {
      auto* note = static_cast<tai_regalloc*>(p);
      if (note->action == ra_alloc && same_register(note->register_, reg)) return note;
      continue;
    }
    if (!is_transparent_kind(p->kind) && !(p->kind == ait_label && !is_jump_label(p))) break;
  }
  return nullptr;
}

// The first note about the register decides: a deallocation means it dies here, any other action
// means it does not. A label, even a dead one, ends the search with false.
bool TAOptObj::register_dies_at(TRegister reg, tai* item) {
  for (tai* p = next_linked(item); p != nullptr && p != block_end; p = next_of(p)) {
    if (p->kind == ait_regalloc) {
      const auto* note = static_cast<const tai_regalloc*>(p);
      if (same_register(note->register_, reg)) return note->action == ra_dealloc;
      continue;
    }
    if (!is_transparent_kind(p->kind)) break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TAOptObj: passes

bool TAOptObj::rewrite_in_pre_pass(tai*&) { return false; }
// The contract shared by the rewrite hooks: a rule may replace or delete the item and then sets
// the reference to the place to go on from. True makes the pass examine that place again without
// advancing, so a rule that keeps answering true without making progress never lets the pass end.
bool TAOptObj::rewrite_in_pass_one(tai*&) { return false; }
bool TAOptObj::rewrite_in_pass_two(tai*&) { return false; }
bool TAOptObj::rewrite_in_post_pass(tai*&) { return false; }

bool TAOptObj::jump_optimisations(tai*&) {
  // The item model has no jump mark for instructions: branches of this
  // target are structured, and none is retargeted here.
  return false;
}

void TAOptObj::run_pre_pass() {
  clear_used_regs(used_regs);
  tai* p = block_start;
  while (p != nullptr && p != block_end) {
    // Rules are retried at the same place until none applies. Each success may have moved p to the
    // block's end or to null, so that is checked before the rule sees p again.
    while (rewrite_in_pre_pass(p)) {
      if (p == nullptr || p == block_end) return;
    }
    update_used_regs(p);
    p = next_of(p);
  }
}

// Runs the rule over the block up to the given number of rounds and stops early after a round that
// changes nothing. With 8 rounds allowed and changes in the first two, the third finds nothing and
// is the last.
void TAOptObj::run_repeated_pass(int32_t rounds, bool jumps, bool (TAOptObj::*rule)(tai*&)) {
  pass_one_restart = block_start;
  for (int32_t round = 0; round < rounds; ++round) {
    // Each round walks from the front again, so the register state left by the previous round must
    // not carry over.
    clear_used_regs(used_regs);
    bool changed = false;
    bool passed_unchanged = false;
    tai* p = pass_one_restart;
    while (p != nullptr && p != block_end) {
      bool here = false;
      if (jumps && allow_jump_optimisation() && jump_optimisations(p)) here = true;
      // The jump step may have moved p to the end or to null, so p is tested again before the rule
      // gets it.
      if (p != nullptr && p != block_end && (this->*rule)(p)) here = true;
      if (here) {
        changed = true;
        // While no item has yet passed unchanged, the front of the walk may itself have been
        // replaced or deleted. The next round then starts at the place the rule left, not at an
        // item that may be gone.
        if (!passed_unchanged) pass_one_restart = p;
        continue;
      }
      passed_unchanged = true;
      // A rule that answers false may still have moved p, so the end is checked before p is used
      // to update the registers.
      if (p == nullptr || p == block_end) break;
      update_used_regs(p);
      p = next_of(p);
    }
    if (!changed) break;
    block_changed = true;
  }
}

void TAOptObj::run_pass_one() {
  const toptimizerswitches& opt = active_settings.optimizer_switch_set;
  const int32_t rounds = opt.contains(cs_opt_level3) ? 8 : opt.contains(cs_opt_level2) ? 2 : 1;
  run_repeated_pass(rounds, true, &TAOptObj::rewrite_in_pass_one);
}

void TAOptObj::run_pass_two() {
  const int32_t rounds = active_settings.optimizer_switch_set.contains(cs_opt_level3) ? 8 : 1;
  run_repeated_pass(rounds, false, &TAOptObj::rewrite_in_pass_two);
}

void TAOptObj::run_post_pass() {
  clear_used_regs(used_regs);
  tai* p = block_start;
  while (p != nullptr && p != block_end) {
    // After a rewrite the new p is examined again before the walk advances.
    if (rewrite_in_post_pass(p)) continue;
    update_used_regs(p);
    // The skip may replay notes that update_used_regs has just applied. That is harmless, since
    // the last note about a register decides whether it is in the set.
    p = skip_and_update_used_regs(p);
    if (p == nullptr) break;
    p = next_of(p);
  }
}

// Steps over the items that follow, applying register notes and removing dead labels on the way,
// and returns the last item stepped over, so the caller continues with the one after it. The item
// must not be null. A live jump label ends the skip and is itself returned.
tai* TAOptObj::skip_and_update_used_regs(tai* item) {
  tai* following = next_linked(item);
  // The common case: an instruction or label directly followed by an instruction or the block's
  // end leaves nothing to skip.
  if ((is_instruction(item) || item->kind == ait_label) &&
      (following == block_end || is_instruction(following)))
    return item;
  tai* last = item;
  tai* p = following;
  while (p != nullptr && p != block_end) {
    const bool steppable = is_transparent_kind(p->kind) || p->kind == ait_label ||
                           is_marker(p, mark_AsmBlockEnd) || is_marker(p, mark_NoLineInfoStart) ||
                           is_marker(p, mark_NoLineInfoEnd);
    if (!steppable) break;
    if (p->kind == ait_align || p->kind == ait_label) {
      tai* current = p;
      // The call may delete p. In that case current has moved to the surviving item behind it, and
      // p must not be read again.
      strip_dead_labels(p, current);
      if (current != p) {
        // The item was removed; go on from what followed it.
        p = current;
        continue;
      }
      if (is_jump_label(p)) return p;
    } else if (p->kind == ait_regalloc) {
      const auto* note = static_cast<const tai_regalloc*>(p);
      if (note->action == ra_alloc) include_used_reg(note->register_, used_regs);
      else if (note->action == ra_dealloc) exclude_used_reg(note->register_, used_regs);
    }
    last = p;
    p = next_of(p);
  }
  return last;
}

// Deletes unreferenced local jump labels from the item on. If an alignment comes next, it merges
// the alignments behind it and removes them when no live label follows. The answer tells whether
// anything was deleted, and current is moved on whenever the item it points at goes.
bool TAOptObj::strip_dead_labels(tai* item, tai*& current) {
  bool removed = false;
  auto remove = [&](tai* victim) {
    tai* after = next_of(victim);
    if (victim == current) current = after;
    list->unlink_item(victim);
    delete victim;
    removed = true;
    return after;
  };
  // A label whose binding is not local can be referred to from outside this list, so it stays even
  // with a reference count of zero.
  auto is_live_label = [](const TAsmLabel* label) {
    return label->reference_count() > 0 || label->bind != AB_LOCAL;
  };

  tai* p = item;
  while (p != nullptr && p != block_end && p->kind == ait_label) {
    const TAsmLabel* label = static_cast<tai_label*>(p)->label;
    if (label == nullptr || label->label_type != alt_jump) {
      p = next_of(p);
      continue;
    }
    if (is_live_label(label)) return removed;
    p = remove(p);
  }
  if (p == nullptr || p == block_end || p->kind != ait_align) return removed;

  auto* alignment = static_cast<tai_align_abstract*>(p);
  // Collects the alignments that could not be merged into the first one, so that all of them can
  // go together if no live label turns up.
  std::vector<tai*> run{alignment};
  bool live = false;
  tai* q = next_of(alignment);
  while (q != nullptr && q != block_end) {
    if (q->kind == ait_align) {
      auto* other = static_cast<tai_align_abstract*>(q);
      // Two alignments become one when neither has a byte limit or when both ask for the same
      // alignment. With no limits, 4 followed by 16 leaves a single 16; with a limit on either,
      // both stay and the second joins the run.
      if ((alignment->max_bytes == 0 && other->max_bytes == 0) ||
          alignment->alignment == other->alignment) {
        alignment->alignment = std::max(alignment->alignment, other->alignment);
        alignment->max_bytes = std::max(alignment->max_bytes, other->max_bytes);
        alignment->fill_size = std::max(alignment->fill_size, other->fill_size);
        alignment->use_fill_byte = alignment->use_fill_byte || other->use_fill_byte;
        if (alignment->use_fill_byte && other->fill_byte != 0)
          alignment->fill_byte = other->fill_byte;
        // The strongest values now sit in the first alignment, so the later one can be deleted.
        q = remove(q);
      } else {
        run.push_back(q);
        q = next_of(q);
      }
      continue;
    }
    if (q->kind == ait_label) {
      const TAsmLabel* label = static_cast<tai_label*>(q)->label;
      if (label == nullptr || label->label_type >= alt_data) {
        q = next_of(q);
        continue;
      }
      if (is_live_label(label)) {
        live = true;
        break;
      }
      q = remove(q);
      continue;
    }
    if (is_transparent_kind(q->kind)) {
      q = next_of(q);
      continue;
    }
    break;
  }
  // At the block's end nothing follows that the alignments could serve
  // wrongly: they stay, as does the alignment of a live label.
  if (live || q == nullptr || q == block_end) return removed;
  // The scan stopped at an item such as an instruction with no live label before it. No jump
  // arrives here, so the padding would serve nothing.
  for (tai* needless : run) remove(needless);
  return removed;
}

// ---------------------------------------------------------------------------
// TAsmOptimizer

TAsmOptimizer::TAsmOptimizer(ctor_asmoptimizer_create, TAsmList* code)
    : TAOptObj(code, nullptr, nullptr, nullptr) {
  // The base constructor got null for the labels because own_labels, a member of this class, does
  // not exist yet while the base is being built.
  label_info = &own_labels;
  create_used_regs(second_used_regs);
}

TAsmOptimizer::~TAsmOptimizer() {
  free_used_regs(used_regs);
  free_used_regs(second_used_regs);
}

void TAsmOptimizer::clear_label_info() {
  own_labels.label_table.clear();
  // The limits start inverted, so the first label found replaces the lowest one.
  own_labels.lowest_label = 2147483647;
  own_labels.highest_label = 0;
  own_labels.label_count = 0;
}

// Finds the end of the block, which is the next inline-assembler start marker or null at the end
// of the list, and the range of its jump label numbers. Labels 12, 15 and 20 give a count of 9.
void TAsmOptimizer::find_block_labels() {
  clear_label_info();
  bool seen = false;
  tai* p = block_start;
  while (p != nullptr && !is_marker(p, mark_AsmBlockStart)) {
    if (is_jump_label(p)) {
      const int32_t number = static_cast<tai_label*>(p)->label->label_number;
      own_labels.lowest_label = std::min(own_labels.lowest_label, number);
      own_labels.highest_label = std::max(own_labels.highest_label, number);
      seen = true;
    }
    if (!next_item(p, p)) p = nullptr;
  }
  block_end = p;
  own_labels.label_count = seen ? own_labels.highest_label - own_labels.lowest_label + 1 : 0;
}

// Needs the range and block_end set by find_block_labels. One walk enters the jump labels into the
// table and tidies the register notes, tracking in used_regs which registers are allocated at that
// point.
void TAsmOptimizer::build_label_table() {
  clear_used_regs(used_regs);
  own_labels.label_table.assign(static_cast<std::size_t>(own_labels.label_count),
                                TLabelTableItem{});
  tai* p = block_start;
  while (p != nullptr && p != block_end) {
    // Taken before p is handled, because p may be deleted or moved further down the list.
    tai* next = next_of(p);
    while (next != nullptr && next != block_end && skipped_by_label_table(next->kind))
      next = next_of(next);
    if (is_jump_label(p)) {
      // The number of the lowest label is subtracted to get the index: in a range from 12 to 20,
      // label 15 goes to entry 3. The 64-bit type keeps the subtraction from overflowing.
      const int64_t index =
          static_cast<int64_t>(static_cast<tai_label*>(p)->label->label_number) -
          own_labels.lowest_label;
      if (index < 0 || index >= own_labels.label_count)
        report_internal_error(ie_aopt_label_beyond_table);
      own_labels.label_table[static_cast<std::size_t>(index)].placing_item = p;
    } else if (p->kind == ait_regalloc) {
      auto* note = static_cast<tai_regalloc*>(p);
      const TRegister reg = note->register_;
      if (note->action == ra_alloc) {
        // The register is already allocated, so this second allocation says nothing new and is
        // dropped.
        if (reg_in_used_regs(reg, used_regs)) {
          // The passes start at block_start, so it has to move on before its item is unlinked.
          if (p == block_start) block_start = next;
          list->unlink_item(p);
          delete p;
        } else {
          include_used_reg(reg, used_regs);
        }
      } else if (note->action == ra_dealloc) {
        // The last reader of the register before a new allocation.
        tai* last_reader = nullptr;
        tai* at = p;
        tai* real = nullptr;
        // Follows the unbroken run of instructions that still use the register and remembers the
        // last. An allocation of the same register, an instruction that does not use it or the
        // block's end stops the search.
        while (find_reg_alloc(reg, at) == nullptr && next_item(at, real) && real != block_end &&
               is_instruction(real) && instruction_uses_register_value(real, reg)) {
          last_reader = real;
          at = real;
        }
        if (last_reader != nullptr) {
          if (p == block_start) block_start = next;
          list->unlink_item(p);
          list->insert_item_after(p, last_reader);
          // The walk will reach the note again at its new place. The flag keeps it from being
          // deleted there, so it then takes the register out of used_regs.
          note->keep = true;
        } else if (find_reg_alloc(reg, p) != nullptr && next_item(p, real) && real != block_end &&
                   (!register_overwritten_by_instruction(reg, real) ||
                    instruction_uses_register_value(real, reg)) &&
                   !note->keep) {
          // The value lives on into the new allocation, so the gap between the two is closed. The
          // register stays in used_regs, and the allocation that follows is then dropped as a
          // repeated one: "dealloc r3, alloc r3, use of r3" keeps just the use.
          if (p == block_start) block_start = next;
          list->unlink_item(p);
          delete p;
        } else {
          exclude_used_reg(reg, used_regs);
        }
      }
    }
    p = next;
  }
}

void TAsmOptimizer::prepare_block() {
  find_block_labels();
  build_label_table();
}

// Alternates between a block of ordinary code and the inline-assembler blocks behind it.
// prepare_block runs before the passes because they rely on block_end and the label table, and it
// runs even with the peephole switch off, since the loop needs block_end to advance.
void TAsmOptimizer::optimise_list() {
  block_start = static_cast<tai*>(list->first);
  prepare_block();
  while (block_start != nullptr) {
    if (active_settings.optimizer_switch_set.contains(cs_opt_peephole)) {
      run_pre_pass();
      run_pass_one();
      run_pass_two();
      run_post_pass();
    }
    clear_label_info();
    // Null here ends the outer loop; otherwise this is the start marker of an inline-assembler
    // block.
    block_start = block_end;
    while (block_start != nullptr && is_marker(block_start, mark_AsmBlockStart)) {
      // The inline-assembler block is left as it is.
      tai* p = block_start;
      do {
        // Labels are added to the skipped kinds because live jump labels inside the assembler
        // block would otherwise stop the walk.
        if (!next_item(p, p, {ait_label})) p = nullptr;
      } while (p != nullptr && !is_marker(p, mark_AsmBlockEnd));
      if (p == nullptr) {
        block_start = nullptr;
        break;
      }
      tai* after = nullptr;
      // Ordinary code follows, so the next block begins at the end marker itself. If another
      // assembler block follows directly, the inner loop skips that one too; if nothing follows,
      // the work is done.
      if (next_item(p, after) && !is_marker(after, mark_AsmBlockStart)) {
        block_start = p;
        prepare_block();
      } else {
        block_start = after;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The scheduler

TAsmScheduler::TAsmScheduler(ctor_asmscheduler_create, TAsmList* code)
    : TAOptObj(code, nullptr, nullptr, nullptr) {}

// An override answers true when it has moved the reference on itself; after false,
// schedule_all_blocks steps to the next item.
bool TAsmScheduler::schedule_item(tai*&) { abstract_method_error("TAsmScheduler.schedule_item"); }

void TAsmScheduler::schedule_all_blocks() {
  tai* p = static_cast<tai*>(list->first);
  while (p != nullptr) {
    // Inline-assembler blocks are passed over whole, markers included. A block without an end
    // marker ends the scheduling.
    if (is_marker(p, mark_AsmBlockStart)) {
      while (p != nullptr && !is_marker(p, mark_AsmBlockEnd)) p = next_of(p);
      if (p == nullptr) break;
      p = next_of(p);
      continue;
    }
    if (!schedule_item(p)) p = next_of(p);
  }
}

// ---------------------------------------------------------------------------
// Entry points

void run_peephole_optimizer(TAsmList* code) {
  // Returns before the timer starts, so each start is matched by the stop at the end.
  if (code == nullptr || asm_optimizer_class == nullptr) return;
  start_profiling_timer(TCTimer::ct_aopt);
  std::unique_ptr<TAsmOptimizer> optimizer(
      asm_optimizer_class->create(ctor_asmoptimizer_create{}, code));
  optimizer->optimise_list();
  // Destroyed before the timer stops, so the clean-up counts towards the measured time.
  optimizer.reset();
  stop_profiling_timer();
}

void run_instruction_scheduler(TAsmList* code) {
  if (code == nullptr || asm_scheduler_class == nullptr) return;
  std::unique_ptr<TAsmScheduler> scheduler(
      asm_scheduler_class->create(ctor_asmscheduler_create{}, code));
  scheduler->schedule_all_blocks();
}
