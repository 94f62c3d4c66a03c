/*
 * Decides which WebAssembly value type, if any, can hold a definition, and uses that answer to
 * keep a routine's temporaries in locals. A reserve request that qualifies gets its value type
 * from wasm_type_of_def and an index from alloc_wasm_local, and comes back as a reference whose
 * displacement is that index; other requests go on to the base class. Giving the reference back
 * frees the local for a later request of the same value type. start_temps_at has to run before the
 * first local is made, because the bookkeeping counts positions from the first index used.
 */
#include "wasm/tgcpu.h"

#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

// ---------------------------------------------------------------------------
// Value type of a definition

namespace {

// The default branch takes in each kind not listed, so a narrow ordinal such as u8bit gets a whole
// i32. The kinds that answer false leave `type` untouched.
bool ordinal_value_type(tordtype kind, TWasmBasicType& type) {
  switch (kind) {
    case uvoid:
    case u128bit:
    case s128bit:
    case scurrency:
      return false;
    case u64bit:
    case s64bit:
    case pasbool64:
    case bool64bit:
      type = wbt_i64;
      return true;
    default:
      type = wbt_i32;
      return true;
  }
}

// A record holds a value type when it has exactly one instance field with
// a type, and that field's type has one.
bool record_value_type(const tabstractrecorddef* record, TWasmBasicType& type) {
  if (record->member_table == nullptr) return false;
  const tfieldvarsym* field = nullptr;
  const TSymList* symbols = record->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    const tsym* sym = symbols->item_at(i);
    if (sym->kind != fieldvarsym || sym->sym_options.contains(sp_static)) continue;
    const auto* candidate = static_cast<const tfieldvarsym*>(sym);
    if (candidate->var_type == nullptr) continue;
    // One local holds one value, so a second field that counts rules the record out. Static fields
    // and fields without a type were skipped above and do not count.
    if (field != nullptr) return false;
    field = candidate;
  }
  // This calls back into wasm_type_of_def, so nesting unwraps step by step: a record whose only
  // field is a record whose only field is an s64real ends as f64. A record without a counting
  // field leaves `field` null and answers false.
  return field != nullptr && wasm_type_of_def(field->var_type, type);
}

}  // namespace

bool wasm_type_of_def(const tdef* def, TWasmBasicType& type) {
  if (def == nullptr) return false;
  // The reference types and currency are tested before the switch on the kind, so their answer
  // wins over the one their kind alone would give.
  if (def_is_wasm_funcref(def)) {
    type = wbt_funcref;
    return true;
  }
  if (def_is_wasm_externref(def)) {
    type = wbt_externref;
    return true;
  }
  if (def->kind == pointerdef || def->kind == classrefdef) {
    type = wbt_i32;
    return true;
  }
  if (def_is_currency(def)) {
    type = wbt_i64;
    return true;
  }
  switch (def->kind) {
    case enumdef:
      type = wbt_i32;
      return true;
    case orddef:
      return ordinal_value_type(static_cast<const torddef*>(def)->ord_kind, type);
    case floatdef:
      switch (static_cast<const tfloatdef*>(def)->float_kind) {
        case s32real:
          type = wbt_f32;
          return true;
        // WebAssembly has no float wider than 64 bits, so s80real shares f64 with s64real.
        case s64real:
        case s80real:
          type = wbt_f64;
          return true;
        default:
          return false;
      }
    case recorddef:
      return register_sized(def->byte_size()) &&
             record_value_type(static_cast<const tabstractrecorddef*>(def), type);
    case arraydef: {
      const auto* array = static_cast<const tarraydef*>(def);
      // The static-array test comes before the element count is asked for, and the element type is
      // looked at last, so an array of several elements is refused whatever it holds.
      return register_sized(def->byte_size()) && def_is_static_array(def) &&
             array->element_count() == 1 && wasm_type_of_def(array->element_def, type);
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Locals

TWasmLocal::TWasmLocal(TWasmBasicType type, int32_t index)
    : local_index(index), value_type(type) {}

TWasmLocalVars::TWasmLocalVars(int32_t first_index) : next_index(first_index) {}

TWasmLocalVars::~TWasmLocalVars() {
  // The creation-order chain reaches each local exactly once, so it alone drives the deletion; the
  // type chains and by_position_ merely point at the same objects. The successor is read before
  // the local is deleted.
  TWasmLocal* local = first_allocated;
  while (local != nullptr) {
    TWasmLocal* next = local->next_allocated;
    delete local;
    local = next;
  }
}

TWasmLocal* TWasmLocalVars::append_local(TWasmBasicType type) {
  // The first index is fixed at the first append and not at construction, because start_temps_at
  // may still move next_index before that. From then on a local's position is its index less this
  // one: with a first index of 3, local 5 sits at position 2.
  if (by_position_.empty()) first_local_index_ = next_index;
  auto* local = new TWasmLocal(type, next_index++);
  local->in_use = true;
  by_position_.push_back(local);
  if (last_of_type_[type] != nullptr)
    last_of_type_[type]->next_of_type = local;
  else
    first_of_type[type] = local;
  last_of_type_[type] = local;
  if (last_allocated != nullptr)
    last_allocated->next_allocated = local;
  else
    first_allocated = local;
  last_allocated = local;
  return local;
}

int32_t alloc_wasm_local(TWasmLocalVars& locals, TWasmBasicType type) {
  // Each value type has its own heap with the lowest index on top. If i32 locals 7 and 5 were
  // released in that order, the next i32 request gets 5 and the one after it 7; an i64 request
  // sees neither of them.
  auto& free_indices = locals.free_indices_[type];
  if (free_indices.empty()) return locals.append_local(type)->local_index;
  const int32_t index = free_indices.top();
  free_indices.pop();
  locals.by_position_[static_cast<size_t>(index - locals.first_local_index_)]->in_use = true;
  return index;
}

int32_t TWasmLocalVars::allocate_permanent_local(TWasmBasicType type) {
  TWasmLocal* local = append_local(type);
  // The mark keeps release_local from ever putting this index in a free heap, so no temporary can
  // take over the local later in the routine.
  local->no_reuse = true;
  return local->local_index;
}

void TWasmLocalVars::release_local(int32_t index) {
  // Indices below the first one belong to no local made here, so they are ignored, as are those
  // past the end.
  if (index < first_local_index_) return;
  const auto position = static_cast<size_t>(index - first_local_index_);
  if (position >= by_position_.size()) return;
  TWasmLocal* local = by_position_[position];
  // A second release must stop here. Otherwise the index would enter the heap twice and two live
  // temporaries would be given the same local.
  if (!local->in_use) return;
  local->in_use = false;
  if (!local->no_reuse) free_indices_[local->value_type].push(index);
}

// ---------------------------------------------------------------------------
// The temp generator

namespace {

const TClassOf<ttgwasm, ttgobjclass> ttgwasm_class;

}  // namespace

bool is_wasm_local_reference(const treference& reference) {
  return reference.base_register == NR_LOCAL_STACK_POINTER_REG &&
         reference.index_register == NR_NO && reference.target_symbol == nullptr;
}

ttgwasm::ttgwasm(ctor_tg_create tag) : ttgobj(tag), local_vars(new TWasmLocalVars(0)) {}

ttgwasm::~ttgwasm() { delete local_vars; }

void ttgwasm::set_local_reference(treference& reference, int32_t index) {
  clear_reference_to_base(reference, NR_LOCAL_STACK_POINTER_REG, index,
                          treftemppos{no_temp_position}, 1, tvolatilityset{});
}

void ttgwasm::start_temps_at(int32_t first_index) {
  ttgobj::start_temps_at(first_index);
  // The same number starts both the memory temporaries and the locals. It only moves the counter,
  // so calling it after a local exists would break the rule that indices are consecutive, on which
  // by_position_ depends.
  local_vars->next_index = first_index;
}

void ttgwasm::reserve_temp(TAsmList* list, tdef* def, int32_t size, ttemptype kind,
                           treference& reference) {
  TWasmBasicType type = wbt_Unknown;
  if (kind == tt_regallocator) {
    // The type is worked out again only when the def differs from the previous request's. A null
    // def always takes this path, where it has no value type and ends in the internal error
    // instead of matching the initially null regalloc_def.
    if (def == nullptr || def != regalloc_def) {
      if (!wasm_type_of_def(def, type))
        report_internal_error(ie_wasm_regallocator_temp_without_type);
      regalloc_def = def;
      regalloc_type = type;
    }
    set_local_reference(reference, alloc_wasm_local(*local_vars, regalloc_type));
    return;
  }
  // Values of reference types cannot be stored in linear memory, so these must not fall through to
  // the base class.
  if (def_is_wasm_reference_type(def)) {
    if (!wasm_type_of_def(def, type)) report_internal_error(ie_wasm_reference_temp_without_type);
    set_local_reference(reference, alloc_wasm_local(*local_vars, type));
    return;
  }
  ttgobj::reserve_temp(list, def, size, kind, reference);
}

void ttgwasm::give_back_temp(TAsmList* list, const treference& reference) {
  // The base register alone tells the two kinds of temporary apart; for a local the displacement
  // is an index and not an offset, so it must not reach the memory temporaries.
  if (reference.base_register == NR_LOCAL_STACK_POINTER_REG) {
    local_vars->release_local(reference.displacement);
    return;
  }
  ttgobj::give_back_temp(list, reference);
}

void ttgwasm::reserve_local_variable_temp(TAsmList* list, int32_t size,
                                          int32_t requested_alignment,
                                          int32_t directive_alignment, tdef* def, tsym* sym,
                                          treference& reference) {
  if (def_is_wasm_reference_type(def)) {
    TWasmBasicType type = wbt_Unknown;
    if (!wasm_type_of_def(def, type)) report_internal_error(ie_wasm_reference_local_without_type);
    set_local_reference(reference, alloc_wasm_local(*local_vars, type));
    return;
  }
  ttgobj::reserve_local_variable_temp(list, size, requested_alignment, directive_alignment, def,
                                      sym, reference);
}

void ttgwasm::allocate_frame_pointer_local(TAsmList*, treference& reference) {
  set_local_reference(reference, local_vars->allocate_permanent_local(wbt_i32));
}

void ttgwasm::allocate_base_pointer_local(TAsmList*, treference& reference) {
  set_local_reference(reference, local_vars->allocate_permanent_local(wbt_i32));
}

void init_tgcpu() { temp_generator_class = &ttgwasm_class; }
