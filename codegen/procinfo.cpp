/*
 * Keeps the tree of records for routines being compiled, together with the facts each body
 * gathers. A new record is linked under its parent either by the constructor or by
 * register_with_parent, depending on the parent's lexical level, and deleting a record deletes
 * everything nested in it. While code is made, the note_ methods number the static variables and
 * routines it refers to; the mark_ methods later walk those same lists to flag the entries. Long
 * reference lists also have a position index in a table outside the record, keyed by the record's
 * address.
 */
#include "codegen/procinfo.h"

#include <unordered_map>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "nodes/node.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "symbols/symdef_proc.h"
#include "symbols/symvar.h"

tprocinfo* current_procinfo = nullptr;

namespace {

// Lists up to this length are searched; a longer one gets an index of the
// positions (the main block of a program may call thousands of routines).
constexpr int32_t referenced_search_limit = 16;

using treferenceindex = std::unordered_map<const void*, int32_t>;

// One index per list, filled independently: a record's entry exists as soon as either list has
// outgrown the limit, so the other index may still be empty.
struct treferenceindexes {
  treferenceindex static_variables;
  treferenceindex defs;
};

// The indexes of the records whose lists have grown past the limit; an
// entry goes with its record.
std::unordered_map<const tprocinfo*, treferenceindexes> reference_indexes;

// The position of `item` in `list`, appended when absent.  `index` is nil
// until the list grows past the search limit; then `make_index` gives the
// index to fill, which holds every entry's position from then on.
template <typename T, typename MakeIndex>
int32_t note_reference(TZETypedList<T>& list, treferenceindex* index, T* item,
                       MakeIndex make_index) {
  // Short list: a linear search finds duplicates, and an item already present keeps its first
  // position.
  if (index == nullptr) {
    const int32_t found = list.position_of(item);
    if (found >= 0) return found;
    const int32_t added = list.append(item);
    // The 17th distinct item makes the index, which takes in all 17 positions at once. From the
    // next call on the count is above 16, so the callers pass the index instead of nil.
    if (list.count() > referenced_search_limit) {
      treferenceindex& made = make_index();
      made.reserve(static_cast<std::size_t>(list.count()) * 2);
      for (int32_t i = 0; i < list.count(); ++i) made.emplace(list.item_at(i), i);
    }
    return added;
  }
  // The count before the append is the position a new item will get, e.g. 17 for the 18th item.
  // For an item already indexed, emplace changes nothing and the stored position is returned, so
  // list and index stay in step.
  const auto [entry, inserted] = index->emplace(item, list.count());
  if (inserted) list.append(item);
  return entry->second;
}

}  // namespace

tprocinfo::tprocinfo(tprocinfo* parent_info) : parent(parent_info) {
  max_alignment = target_info.stack_align;
  initialize_hook();
  frame_pointer = NR_FRAME_POINTER_REG;
  code_list = new TAsmList;
  data_list = new TAsmList;
  clear_reference(saved_registers_ref, 8, tvolatilityset{});
  // Records made outside a module's compile (tests of the front end) have
  // no assembler data to take labels from.
  if (current_asm_data != nullptr) {
    current_asm_data->new_jump_label(exit_label);
    current_asm_data->new_jump_label(second_label);
  }
  // The parent needs its procdef by now: without one its level is 0 and the record is not listed
  // here.
  if (parent != nullptr && parent->lexical_level() >= 2) parent->add_nested_procinfo(this);
}

tprocinfo::~tprocinfo() {
  // The list frees the nested records, each of which frees its own.
  delete nested_procinfos;
  nested_procinfos = nullptr;
  // A list still held here is freed, so code that hands one to another owner must first set the
  // field to nil.
  delete code_list;
  code_list = nullptr;
  delete data_list;
  data_list = nullptr;
  delete referenced_static_variables;
  referenced_static_variables = nullptr;
  delete referenced_defs;
  referenced_defs = nullptr;
  // The key is this record's address. A later record allocated at the same address would otherwise
  // find positions that belong to this one.
  if (!reference_indexes.empty()) reference_indexes.erase(this);
}

int32_t tprocinfo::frame_size() { abstract_method_error("tprocinfo.frame_size"); }
void tprocinfo::place_first_temp() {}
void tprocinfo::set_parameter_area_size() {
  // Needs procdef set; the area size is read only after the callee-side locations have been
  // computed.
  procdef->compute_param_locations(calleeside);
  parameter_area_size = procdef->callee_arg_area_size;
}
void tprocinfo::entry_setup_hook_first(TAsmList*) {}
void tprocinfo::entry_setup_hook_second(TAsmList*) {}
void tprocinfo::initialize_hook() {}
void tprocinfo::finish_routine_code() {}
void tprocinfo::record_exception_handling_info() {}
void tprocinfo::choose_exception_handling() {}
void tprocinfo::before_code_added_hook() {}
void tprocinfo::routine_entry_hook(TAsmList*) {}
void tprocinfo::routine_exit_hook(TAsmList*) {}

int32_t tprocinfo::lexical_level() const {
  return procdef != nullptr ? procdef->param_level() : 0;
}

// The level test is the exact opposite of the constructor's, so a record is listed by one of the
// two and not twice, as long as the parent's level stays the same in between.
void tprocinfo::register_with_parent() {
  if (parent != nullptr && parent->lexical_level() < 2) parent->add_nested_procinfo(this);
}

void tprocinfo::add_nested_procinfo(tprocinfo* info) {
  if (nested_procinfos == nullptr) nested_procinfos = new TLinkedList;
  nested_procinfos->prepend_item(info);
}

tprocinfo* tprocinfo::nested_procinfo_of_procdef(const tprocdef* routine) const {
  for (tprocinfo* info = first_child_procinfo(); info != nullptr;
       info = static_cast<tprocinfo*>(info->next))
    if (info->procdef == routine) return info;
  return nullptr;
}

tprocinfo* tprocinfo::first_child_procinfo() const {
  return nested_procinfos != nullptr ? static_cast<tprocinfo*>(nested_procinfos->first) : nullptr;
}

bool tprocinfo::owns_nested_routines() const {
  return nested_procinfos != nullptr && !nested_procinfos->is_empty();
}

// From level 4 the walk goes through 3 and stops at 2. It also stops at a record without a parent,
// whatever its level.
tprocinfo* tprocinfo::outermost_non_nested() {
  tprocinfo* info = this;
  while (info->parent != nullptr && info->lexical_level() > 2) info = info->parent;
  return info;
}

// This record is normally part of the tree that is freed, so neither it nor any pointer into the
// tree may be used afterwards.
void tprocinfo::free_from_outermost() {
  tprocinfo* top = this;
  while (top->parent != nullptr) top = top->parent;
  delete top;
}

TLinkedListItem* tprocinfo::make_copy() const { return nullptr; }

// Walks up the parent links and marks each record reached. With this routine at level 5 and
// `level` 3, the records at levels 4 and 3 are both marked, then the walk stops because 3 is not
// above 3.
void tprocinfo::mark_parent_frame_use(int32_t level) {
  const int32_t own_level = lexical_level();
  if (own_level <= 2) report_internal_error(ie_parent_frame_use_not_nested);
  // Variables at the routine's own level are reached without a parent frame.
  if (level >= own_level) return;
  // The walk goes no further out than the outermost routine, which is at level 2.
  if (level < 2) level = 2;
  procdef->parent_frame_param()->var_state = vs_read;
  tprocinfo* info = this;
  while (info->parent != nullptr && info->lexical_level() > level) {
    info = info->parent;
    // A level 2 routine is not nested and its parent-frame parameter is not touched; it still gets
    // pio_nested_access below.
    if (info->lexical_level() > 2) {
      tparavarsym* frame = info->procdef->parent_frame_param();
      frame->var_state = vs_read;
      frame->register_class = vr_none;
    }
    info->procdef->impl_options.include(pio_nested_access);
  }
}

void tprocinfo::record_symbol_capture(tsym* sym, tdef* def, const tfileposinfo& position) {
  procdef->add_captured_symbol(sym, def, position);
}

tsym* current_routine_result_symbol() {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return nullptr;
  return current_procinfo->procdef->result_sym;
}

void tprocinfo::raise_max_alignment(int32_t alignment) {
  if (alignment > max_alignment) max_alignment = alignment;
}

void tprocinfo::raise_max_parameter_size(int32_t size) {
  if (size > max_pushed_parameter_size) max_pushed_parameter_size = size;
}

int32_t tprocinfo::note_referenced_static_variable(tsym* sym) {
  if (referenced_static_variables == nullptr)
    referenced_static_variables = new TZETypedList<tsym>;
  treferenceindex* index = nullptr;
  // The count is tested before the lookup because the record's entry may have been made for the
  // definitions alone, leaving this index empty. Using it then would miss items already listed and
  // append them again.
  if (referenced_static_variables->count() > referenced_search_limit) {
    const auto found = reference_indexes.find(this);
    if (found != reference_indexes.end()) index = &found->second.static_variables;
  }
  return note_reference(*referenced_static_variables, index, sym,
                        [this]() -> treferenceindex& {
                          return reference_indexes[this].static_variables;
                        });
}

int32_t tprocinfo::note_referenced_def(tdef* def) {
  if (referenced_defs == nullptr) referenced_defs = new TZETypedList<tdef>;
  treferenceindex* index = nullptr;
  // Same guard as for static variables, with the two lists swapped.
  if (referenced_defs->count() > referenced_search_limit) {
    const auto found = reference_indexes.find(this);
    if (found != reference_indexes.end()) index = &found->second.defs;
  }
  return note_reference(*referenced_defs, index, def,
                        [this]() -> treferenceindex& { return reference_indexes[this].defs; });
}

void tprocinfo::mark_referenced_static_variables() {
  if (referenced_static_variables == nullptr) return;
  for (tsym* sym : *referenced_static_variables) {
    // The check must come before the cast, since the list accepts any tsym.
    if (sym->kind != staticvarsym) report_internal_error(ie_referenced_static_variable_kind);
    static_cast<tstaticvarsym*>(sym)->var_options.include(vo_has_global_ref);
  }
}

void tprocinfo::mark_referenced_defs() {
  if (referenced_defs == nullptr) return;
  for (tdef* def : *referenced_defs) {
    // The `::` picks the global enumerator; a plain `procdef` here would be the member of this
    // record.
    if (def->kind != ::procdef) report_internal_error(ie_referenced_def_kind);
    def->def_options.include(df_has_global_ref);
  }
}

tprocinfo* tprocinfo::create_for_internal_routine(tprocinfo* parent_info,
                                                  const std::string& name_prefix, tdef* owner,
                                                  tproctypeoption routine_kind, tdef* result_type,
                                                  const tnode* node) {
  // The record comes from the class object in cprocinfo, so it has the type registered there
  // rather than plain tprocinfo.
  tprocinfo* info = cprocinfo->create(ctor_procinfo_create{}, parent_info);
  // Works before procdef is set because only the parent's level is looked at; a nil parent makes
  // it do nothing.
  info->register_with_parent();
  info->procdef = create_internal_nested_routine(name_prefix, owner, routine_kind, result_type);
  info->entry_position = node->fileposinfo;
  info->entry_switches = node->localswitches;
  // Exit position and switches come from the global compile state at the time of the call, not
  // from `node`, so they depend on when this runs.
  info->exit_position = current_source_position;
  info->exit_switches = active_settings.local_switch_set;
  return info;
}
