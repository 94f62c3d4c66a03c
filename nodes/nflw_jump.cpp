// The jump statements: exit, break, continue, goto and the label nodes that
// gotos target.

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Unchecked downcast: the caller must already know that sym is a label symbol. A null pointer
// passes through as null.
tlabelsym* as_label(tsym* sym) { return static_cast<tlabelsym*>(sym); }

// The label node a label symbol is linked to, or nil.
tlabelnode* label_node_of(tsym* sym) {
  // Accepting null here lets tgotonode::clone ask about a goto that has no label symbol. The node
  // type is tested below before the downcast, so a code link to any other kind of node counts as
  // no label.
  if (sym == nullptr) return nullptr;
  tnode* code = as_label(sym)->label_code;
  return code != nullptr && code->nodetype == labeln ? static_cast<tlabelnode*>(code) : nullptr;
}

// Level 0 stands for code outside any routine, so callers can compare levels without testing
// current_procinfo themselves.
int32_t current_level() {
  return current_procinfo != nullptr ? current_procinfo->lexical_level() : 0;
}

// The label is local to the routine being compiled: no owner table, or one
// at the routine's own level.
bool is_local_label(const tsym* sym) {
  // Tables are compared by level number, not by identity: with a routine at level 2, a label owned
  // by a level 2 table is local and one owned by a level 1 table is not.
  return sym->owner == nullptr || sym->owner->symtable_level == current_level();
}

// Explicit exception use counts unconditionally. An implicit finally, needed or already present,
// counts only while the module has cs_implicit_exceptions switched on.
bool routine_has_exception_frame(const tprocinfo* info) {
  if (info->flags.contains(pi_uses_exceptions)) return true;
  return (info->flags.contains(pi_needs_implicit_finally) ||
          info->flags.contains(pi_has_implicit_finally)) &&
         active_settings.module_switch_set.contains(cs_implicit_exceptions);
}

}  // namespace

// ---------------------------------------------------------------------------
// texitnode

texitnode::texitnode(ctor_node_create, tnode* value)
    : tunarynode(ctor_node_create{}, exitn, nullptr) {
  // Without a value this is already the plain exit, and left stays null.
  if (value == nullptr) return;
  tsym* result = current_routine_result_symbol();
  tdef* return_type = current_procinfo != nullptr && current_procinfo->procdef != nullptr
                          ? current_procinfo->procdef->return_def
                          : nullptr;
  // A value needs both a result symbol to store into and a return type to convert to. The value is
  // freed before the report, so the code below relies on report_internal_error not returning.
  if (result == nullptr || return_type == nullptr) {
    delete value;
    report_internal_error(ie_exit_value_without_result);
  }
  // The value is held as a complete assignment, result := typeconv(value), so check_types only has
  // to move it into a statement.
  left = tassignmentnode_impl->create(
      ctor_node_create{}, tloadnode_impl->create(ctor_node_create{}, result, result->owner),
      ttypeconvnode_impl->create(ctor_node_create{}, value, return_type));
}

texitnode::texitnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {}
texitnode::texitnode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void texitnode::write_to_unit_file(Tcompilerppufile& file) { tunarynode::write_to_unit_file(file); }

// Splits an exit with a value into a block of two statements. For example, exit(5) becomes {
// result := 5 converted to the return type; exit }. The second exit has no value, so its own
// check_types returns at the null test and the rewriting stops there.
tnode* texitnode::check_types() {
  resultdef = void_def;
  if (left == nullptr) return nullptr;
  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  // Must come before clone() below: once the assignment has been taken out of left, the clone is a
  // bare exit. Cloning first would duplicate the assignment and split it again.
  append_statement(last, take_left());
  tnode* plain_exit = clone();
  plain_exit->flags.include(nf_internal);
  // The new exit has to run after the assignment, so it must not carry over a do-not-execute mark
  // from this node.
  plain_exit->transient_flags.exclude(tnf_do_not_execute);
  append_statement(last, plain_exit);
  return block;
}

tnode* texitnode::first_pass() {
  expectloc = LOC_VOID;
  // check_types has moved any value out by now, so one still here means the node skipped that
  // step.
  if (left != nullptr) report_internal_error(ie_exit_value_left);
  return nullptr;
}

tnode* texitnode::create_blank() const { return new texitnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tbreaknode, tcontinuenode

tbreaknode::tbreaknode(ctor_node_create) : tnode(ctor_node_create{}, breakn) {}
// Break and continue read nothing beyond the base node data when loaded from a unit file.
tbreaknode::tbreaknode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
tbreaknode::tbreaknode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

tnode* tbreaknode::check_types() {
  resultdef = void_def;
  return nullptr;
}
tnode* tbreaknode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}
tnode* tbreaknode::create_blank() const { return new tbreaknode(ctor_node_blank{}); }

tcontinuenode::tcontinuenode(ctor_node_create) : tnode(ctor_node_create{}, continuen) {}
tcontinuenode::tcontinuenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {}
tcontinuenode::tcontinuenode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

tnode* tcontinuenode::check_types() {
  resultdef = void_def;
  return nullptr;
}
tnode* tcontinuenode::first_pass() {
  expectloc = LOC_VOID;
  return nullptr;
}
tnode* tcontinuenode::create_blank() const { return new tcontinuenode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tlabelnode

tlabelnode::tlabelnode(ctor_node_create, tnode*, tsym* label)
    : tnode(ctor_node_create{}, labeln),
      exception_block(current_exception_block),
      label_symbol(label) {
  // Links the symbol back to this node, which is how label_node_of finds the target of a goto. If
  // several nodes are created for one symbol, the last one holds the link.
  if (label != nullptr) as_label(label)->label_code = this;
}

tlabelnode::tlabelnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  // Must be read right after the base data, in the order write_to_unit_file stores it.
  exception_block = file.read_int32();
}

tlabelnode::tlabelnode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

// Ownership follows the symbol's owner table. A symbol without a table belongs to this node and is
// deleted with it; a symbol in a table outlives the node and only loses its link.
tlabelnode::~tlabelnode() {
  if (label_symbol == nullptr) return;
  if (label_symbol->owner == nullptr) {
    // A label the compiler made for this node alone.
    as_label(label_symbol)->label_code = nullptr;
    delete label_symbol;
  } else if (as_label(label_symbol)->label_code == this) {
    // The link is cleared only while it still points here, so a node that has since taken over the
    // symbol keeps its link.
    as_label(label_symbol)->label_code = nullptr;
  }
}

void tlabelnode::write_to_unit_file(Tcompilerppufile& file) {
  tnode::write_to_unit_file(file);
  file.write_int32(exception_block);
}

tnode* tlabelnode::check_types() {
  resultdef = void_def;
  return nullptr;
}

tnode* tlabelnode::first_pass() {
  expectloc = LOC_VOID;
  // Internal labels do not mark the routine as containing labels.
  if (!flags.contains(nf_internal) && current_procinfo != nullptr)
    current_procinfo->flags.include(pi_has_label);
  if (active_settings.mode_switch_set.contains(m_non_local_goto) && label_symbol != nullptr &&
      label_symbol->owner != nullptr && label_symbol->owner->symtable_level != current_level())
    emit_message_guarded(msg_cg_label_must_be_defined_in_the);
  return nullptr;
}

// Two label nodes never compare equal, since each is a separate jump target.
bool tlabelnode::fields_equal(const tnode*) const { return false; }

// The first call makes the copy and remembers it in copied_label; later calls return that same
// node. This is how gotos in a copied tree find the matching label, and why clear_label_copy must
// run before the label can be copied afresh.
tnode* tlabelnode::clone() const {
  if (copied_label == nullptr) {
    copied_label = static_cast<tlabelnode*>(tnode::clone());
    copied_label->exception_block = exception_block;
  }
  return copied_label;
}

void tlabelnode::dump_data(std::ostream& out) const {
  out << tree_indent << "exception_block = " << exception_block;
  if (label_symbol != nullptr) out << tree_indent << "label = " << label_symbol->real_name;
  out << '\n';
}

tnode* tlabelnode::create_blank() const { return new tlabelnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// tgotonode

tgotonode::tgotonode(ctor_node_create, tsym* label)
    : tnode(ctor_node_create{}, goton),
      label_symbol(label),
      exception_block(current_exception_block) {}

tgotonode::tgotonode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tnode(ctor_node_load{}, kind, file) {
  // Only the index of the target is known at this point. target_label stays unset until
  // resolve_node_links turns the index into a node.
  target_label_index = file.read_int32();
  exception_block = file.read_int32();
}

tgotonode::tgotonode(ctor_node_blank) : tnode(ctor_node_blank{}) {}

void tgotonode::write_to_unit_file(Tcompilerppufile& file) {
  // Checked before anything is written, because the index below is taken from the target node.
  if (target_label == nullptr) report_internal_error(ie_goto_target_not_label);
  tnode::write_to_unit_file(file);
  target_label_index = target_label->ensure_unit_file_index();
  file.write_int32(target_label_index);
  file.write_int32(exception_block);
}

// Second half of loading. The lookup needs the label node to be registered under its index, so
// this runs once the nodes are loaded; a goto may come before its label. An index that leads to no
// node, or to one that is not a label, is an internal error.
void tgotonode::resolve_node_links() {
  tnode* target = node_by_unit_file_index(target_label_index);
  if (target == nullptr || target->nodetype != labeln)
    report_internal_error(ie_goto_target_not_label);
  target_label = static_cast<tlabelnode*>(target);
}

tnode* tgotonode::check_types() {
  resultdef = void_def;
  return nullptr;
}

// Settles where the goto leads. A label in this routine is linked directly through target_label. A
// label in an enclosing routine turns the goto into a call that jumps through the label's jump
// buffer, and that call is returned as the result.
tnode* tgotonode::first_pass() {
  expectloc = LOC_VOID;
  tnode* result = nullptr;
  // A goto that already has its target, such as one loaded and resolved or copied from a linked
  // one, skips the search and only has its exception blocks compared at the end.
  if (target_label == nullptr && label_symbol != nullptr) {
    auto* label = as_label(label_symbol);
    tlabelnode* label_node = label_node_of(label);
    if (label_node != nullptr && is_local_label(label)) {
      target_label = label_node;
    } else {
      // A goto out of the routine being compiled.
      if (!((active_settings.mode_switch_set.contains(m_non_local_goto) &&
             label->owner != nullptr) ||
            label->real_name == "$nestedexit")) {
        // Leaving the routine takes either m_non_local_goto with a label owned by a symbol table,
        // or the special name $nestedexit. A local label without a node also ends up here when
        // neither applies.
        emit_message_guarded_1arg(msg_cg_goto_label_not_defined_or_optimized, label->real_name);
        return nullptr;
      }
      // Jumps may only go outward. A goto at level 3 can reach a label at level 2, but one at
      // level 2 aimed at a label at level 3 is rejected.
      if (label->owner != nullptr && current_level() < label->owner->symtable_level) {
        emit_message_guarded_at(fileposinfo, msg_cg_interprocedural_gotos_are_allowed_only_to);
        return nullptr;
      }
      // target_label stays null on this path, so the comparison at the end never happens; any goto
      // inside an exception block is reported here instead.
      if (exception_block > 0) emit_message_guarded(msg_cg_jump_in_or_outside_of_an);
      // The goto travels as an exception, which runs the finally parts and
      // finalisation frames it leaves; only where exceptions are never
      // caught would it skip them.
      const bool frames_unwound =
          !active_settings.target_switch_set.contains(ts_wasm_no_exceptions);
      // Walks from the current routine out through its parents and stops after the one whose local
      // table owns the label. A label without an owner never matches, so the walk then covers the
      // whole chain.
      for (tprocinfo* info = current_procinfo; info != nullptr; info = info->parent) {
        if (!frames_unwound && routine_has_exception_frame(info))
          emit_message(msg_cg_leaving_procedures_containing_explicit_or_implicit);
        if (info->procdef != nullptr && label->owner != nullptr &&
            label->owner == info->procdef->local_symtable)
          break;
      }
      // The jump needs a buffer to return through; without one the label is reported as not
      // defined.
      if (label->jump_buffer == nullptr) {
        emit_message_1arg(msg_cg_goto_label_not_defined_or_optimized, label->real_name);
        return nullptr;
      }
      tsym* buffer = label->jump_buffer;
      // The parameter list is linked front to back: the constant 1 heads it and the buffer load
      // follows as the last entry.
      tnode* parameters = tcallparanode_impl->create(
          ctor_node_create{},
          tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(1), longint_def,
                                     true),
          tcallparanode_impl->create(
              ctor_node_create{}, tloadnode_impl->create(ctor_node_create{}, buffer, buffer->owner),
              nullptr));
      result = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_longjmp",
                                      parameters);
    }
  }
  // Both ends must carry the same block number: a goto in block 2 may reach a label in block 2,
  // but not one in block 0 or 3.
  if (target_label != nullptr && target_label->exception_block != exception_block)
    emit_message_guarded(msg_cg_jump_in_or_outside_of_an);
  return result;
}

bool tgotonode::fields_equal(const tnode*) const { return false; }

// The copy first points at the original label. If the label is copied too,
// retarget_goto_to_label_copy moves the link afterwards.
tnode* tgotonode::clone() const {
  auto* copy = static_cast<tgotonode*>(tnode::clone());
  copy->exception_block = exception_block;
  copy->label_symbol = label_symbol;
  tlabelnode* target = target_label;
  if (target == nullptr) target = label_node_of(label_symbol);
  copy->target_label = target;
  // A missing target is tolerated once errors have been counted, or when the label lies in another
  // routine and first_pass will handle it. Otherwise the copy could never be resolved, so it is
  // freed and reported.
  if (target == nullptr && counted_errors() == 0 &&
      (label_symbol == nullptr || is_local_label(label_symbol))) {
    delete copy;
    report_internal_error(ie_goto_copy_without_label);
  }
  return copy;
}

void tgotonode::dump_data(std::ostream& out) const {
  out << tree_indent << "exception_block = " << exception_block;
  if (label_symbol != nullptr) out << tree_indent << "label = " << label_symbol->real_name;
  out << '\n';
}

tnode* tgotonode::create_blank() const { return new tgotonode(ctor_node_blank{}); }

// copy_tree: the copy's goto follows its label into the copy.
void retarget_goto_to_label_copy(tnode* goto_node) {
  auto* jump = static_cast<tgotonode*>(goto_node);
  // A label outside the copied tree has no copied_label, and the goto keeps its original target.
  // This must run before clear_label_copy, which removes the link it follows.
  if (jump->target_label != nullptr && jump->target_label->copied_label != nullptr)
    jump->target_label = jump->target_label->copied_label;
}

// Called on the original label once the gotos are retargeted. A leftover link would make the next
// clone() hand out the old copy again.
void clear_label_copy(tnode* label_node) {
  static_cast<tlabelnode*>(label_node)->copied_label = nullptr;
}

namespace {
const TClassOf<texitnode, texitnodeclass> texitnode_class;
const TClassOf<tbreaknode, tbreaknodeclass> tbreaknode_class;
const TClassOf<tcontinuenode, tcontinuenodeclass> tcontinuenode_class;
const TClassOf<tlabelnode, tlabelnodeclass> tlabelnode_class;
const TClassOf<tgotonode, tgotonodeclass> tgotonode_class;
}  // namespace

const texitnodeclass* texitnode_impl = &texitnode_class;
const tbreaknodeclass* tbreaknode_impl = &tbreaknode_class;
const tcontinuenodeclass* tcontinuenode_impl = &tcontinuenode_class;
const tlabelnodeclass* tlabelnode_impl = &tlabelnode_class;
const tgotonodeclass* tgotonode_impl = &tgotonode_class;

// Fills the table from the _impl pointers, not from the class objects, so it registers whatever
// each pointer holds at the time of the call.
void register_nflw_jump_node_classes() {
  node_class_table[exitn] = texitnode_impl;
  node_class_table[breakn] = tbreaknode_impl;
  node_class_table[continuen] = tcontinuenode_impl;
  node_class_table[labeln] = tlabelnode_impl;
  node_class_table[goton] = tgotonode_impl;
}
