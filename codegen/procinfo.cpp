#include "codegen/procinfo.h"

#include "base/verbose.h"
#include "symbols/symvar.h"

tprocinfo* current_procinfo = nullptr;
tflowcontrol flow_control_state;

tprocinfo::tprocinfo(tprocinfo* parent_info) : parent(parent_info) {
  if (parent != nullptr && parent->lexical_level() >= 2) parent->add_nested_procinfo(this);
}

tprocinfo::~tprocinfo() {
  // The list frees the nested records, each of which frees its own.
  delete nested_procinfos;
  nested_procinfos = nullptr;
}

int32_t tprocinfo::lexical_level() const {
  return procdef != nullptr ? procdef->param_level() : 0;
}

void tprocinfo::register_with_parent() {
  if (parent != nullptr && parent->lexical_level() < 2) parent->add_nested_procinfo(this);
}

void tprocinfo::add_nested_procinfo(tprocinfo* info) {
  if (nested_procinfos == nullptr) nested_procinfos = new TLinkedList;
  nested_procinfos->prepend_item(info);
}

tprocinfo* tprocinfo::first_child_procinfo() const {
  return nested_procinfos != nullptr ? static_cast<tprocinfo*>(nested_procinfos->first) : nullptr;
}

bool tprocinfo::owns_nested_routines() const {
  return nested_procinfos != nullptr && !nested_procinfos->is_empty();
}

tprocinfo* tprocinfo::outermost_non_nested() {
  tprocinfo* info = this;
  while (info->parent != nullptr && info->lexical_level() > 2) info = info->parent;
  return info;
}

void tprocinfo::free_from_outermost() {
  tprocinfo* top = this;
  while (top->parent != nullptr) top = top->parent;
  delete top;
}

TLinkedListItem* tprocinfo::make_copy() const { return nullptr; }

void tprocinfo::mark_parent_frame_use(int32_t level) {
  const int32_t own_level = lexical_level();
  if (own_level <= 2) report_internal_error(ie_parent_frame_use_not_nested);
  if (level >= own_level) return;
  if (level < 2) level = 2;
  procdef->parent_frame_param()->var_state = vs_read;
  tprocinfo* info = this;
  while (info->parent != nullptr && info->lexical_level() > level) {
    info = info->parent;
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

void tprocinfo::raise_max_parameter_size(int32_t size) {
  if (size > max_parameter_size) max_parameter_size = size;
}
