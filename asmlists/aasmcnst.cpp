/*
 * Tracks which field of an open record the next value fills, and implements the tree of typed
 * constants. advance_to_next_field() picks the field and returns the gap since the previous one;
 * for a record built on the fly it first appends the field under the name left by
 * set_next_field_name(). In the tree, simple constants own one list item and aggregates own their
 * values, so copies are deep. An aggregate that receives a string collapses into a single string
 * value that absorbs later additions, and finish_string_def() types that value once the last one
 * is in.
 */
#include "asmlists/aasmcnst.h"

#include "base/verbose.h"
#include "symbols/symbase.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// ---------------------------------------------------------------------------
// Open aggregates

taggregateinformation::taggregateinformation(ctor_aggregate_create, tdef* aggregate_def,
                                             ttypedconstkind aggregate_kind)
    : def(aggregate_def), kind(aggregate_kind) {}

namespace {

TSymList* record_symbols(tdef* def) {
  // Null stands for a type without fields to walk, such as an array or a record without a member
  // table; callers treat it like an empty list.
  auto* record = dynamic_cast<tabstractrecorddef*>(def);
  if (record == nullptr || record->member_table == nullptr) return nullptr;
  return record->member_table->sym_list;
}

int64_t end_of_field(const tfieldvarsym* field) {
  // A field without a type counts as empty, so its end is its own offset.
  const int64_t size = field->var_type != nullptr ? field->var_type->byte_size() : 0;
  return field->field_offset + size;
}

}  // namespace

int64_t taggregateinformation::end_of_current_field() const {
  // Comes first because a chosen field sets current_field without moving field_index, so the index
  // may still name an earlier field.
  if (current_field != nullptr) return end_of_field(current_field);
  if (field_index == -1) return 0;
  TSymList* symbols = record_symbols(def);
  if (symbols == nullptr || field_index >= symbols->count()) return 0;
  const auto* field =
      dynamic_cast<const tfieldvarsym*>(symbols->item_at(static_cast<uint64_t>(field_index)));
  return field != nullptr ? end_of_field(field) : 0;
}

void taggregateinformation::set_next_field_name(std::string_view name) {
  if (!pending_field_name.empty() || !built_on_the_fly)
    report_internal_error(ie_aggregate_name_pending);
  pending_field_name = std::string(name);
}

int32_t taggregateinformation::advance_to_next_field(tdef* next_def) {
  if (chosen_next_field != nullptr) {
    // Measured before current_field moves, since end_of_current_field() reads it. A 1-byte field
    // at offset 0 followed by a field at offset 4 gives 4 - 1 = 3 padding bytes.
    const int64_t padding = chosen_next_field->field_offset - end_of_current_field();
    current_field = chosen_next_field;
    return static_cast<int32_t>(padding);
  }
  auto* record = dynamic_cast<trecorddef*>(def);
  // In variant parts and objects the order of the symbols does not settle which field comes next,
  // so one must have been chosen beforehand.
  if (def == nullptr || def->kind == objectdef || (record != nullptr && record->has_variant_part))
    report_internal_error(ie_aggregate_variant_or_object);
  if (built_on_the_fly) {
    if (record == nullptr) report_internal_error(ie_aggregate_variant_or_object);
    // Appended before the scan below, so that the scan finds the field. Clearing the name lets
    // set_next_field_name() accept another.
    record->append_field(pending_field_name, next_def);
    pending_field_name.clear();
  } else if (!pending_field_name.empty()) {
    report_internal_error(ie_aggregate_unexpected_name);
  }
  const int64_t previous_end = end_of_current_field();
  TSymList* symbols = record_symbols(def);
  const int32_t count = symbols != nullptr ? symbols->count() : 0;
  for (int32_t i = field_index + 1; i < count; ++i) {
    auto* field = dynamic_cast<tfieldvarsym*>(symbols->item_at(static_cast<uint64_t>(i)));
    // Static fields and symbols that are not fields take no space in the record's data.
    if (field == nullptr || field->sym_options.contains(sp_static)) continue;
    current_field = field;
    field_index = i;
    return static_cast<int32_t>(field->field_offset - previous_end);
  }
  // A value after the last field has no field to go to.
  report_internal_error(ie_aggregate_past_last_field);
}

void ttypedconstplaceholder::replace_with(tai*, tdef*) {
  abstract_method_error("ttypedconstplaceholder.replace_with");
}

// ---------------------------------------------------------------------------
// Typed-constant items

void tai_abstracttypedconst::set_def_once(tdef* new_def) {
  if (def != nullptr) report_internal_error(ie_typedconst_def_set_twice);
  def = new_def;
}

tai_simpletypedconst::tai_simpletypedconst(const tai_simpletypedconst& other)
    : tai_abstracttypedconst(other),
      value(other.value != nullptr ? static_cast<tai*>(other.value->make_copy()) : nullptr) {
  // The copied item belongs to this constant alone and must not carry links into a list that it is
  // not in.
  if (value != nullptr) value->previous = value->next = nullptr;
}

tai_simpletypedconst::~tai_simpletypedconst() { delete value; }

TLinkedListItem* tai_simpletypedconst::make_copy() const { return new tai_simpletypedconst(*this); }

void tai_simpletypedconst::set_value(tai* item) {
  // Without this test, setting the item already held would delete it and keep a dangling pointer.
  if (item == value) return;
  delete value;
  value = item;
}

// is_string is copied with the values, so a copied string aggregate goes on merging what is added
// to it.
tai_aggregatetypedconst::tai_aggregatetypedconst(const tai_aggregatetypedconst& other)
    : tai_abstracttypedconst(other), is_string(other.is_string) {
  values.reserve(other.values.size());
  for (const std::unique_ptr<tai_abstracttypedconst>& value : other.values) {
    auto* copy = static_cast<tai_abstracttypedconst*>(value->make_copy());
    copy->previous = copy->next = nullptr;
    values.emplace_back(copy);
  }
}

TLinkedListItem* tai_aggregatetypedconst::make_copy() const {
  return new tai_aggregatetypedconst(*this);
}

bool tai_aggregatetypedconst::tadeenumerator::move_next() {
  // The index starts at -1 and the count is signed, so an empty aggregate ends at once. With three
  // values the calls answer true at 0, 1 and 2, then false with the index left at 2.
  if (index >= values.value_count() - 1) return false;
  ++index;
  return true;
}

tai_abstracttypedconst* tai_aggregatetypedconst::tadeenumerator::current() const {
  // Before the first move_next() the index -1 converts to a huge position, and at() throws.
  return values.values.at(static_cast<size_t>(index)).get();
}

namespace {

// Appends the value item's bytes to the string.
void append_to_string(tai_string& text, tai* item) {
  if (item != nullptr && item->kind == ait_string) {
    const auto& bytes = static_cast<tai_string*>(item)->bytes;
    text.bytes.insert(text.bytes.end(), bytes.begin(), bytes.end());
  } else if (item != nullptr && item->kind == ait_const) {
    auto* constant = static_cast<tai_const*>(item);
    // A wider constant does not fit the single byte appended below, and cutting it would change
    // the data.
    if (constant->byte_size() != 1) report_internal_error(ie_typedconst_merge_const_size);
    text.bytes.push_back(static_cast<uint8_t>(constant->value));
  } else {
    report_internal_error(ie_typedconst_merge_item_kind);
  }
}

bool holds_string(const tai_abstracttypedconst* value) {
  if (value->const_kind != tck_simple) return false;
  const tai* item = static_cast<const tai_simpletypedconst*>(value)->value;
  return item != nullptr && item->kind == ait_string;
}

// The casts are unchecked, so holds_string() must be true for the value first.
tai_string& string_of(tai_abstracttypedconst* value) {
  return *static_cast<tai_string*>(static_cast<tai_simpletypedconst*>(value)->value);
}

}  // namespace

// Takes ownership at once. A value merged into a string is freed on return and only its bytes are
// kept, so callers must not go on using the pointer they passed in.
void tai_aggregatetypedconst::add_value(tai_abstracttypedconst* value) {
  std::unique_ptr<tai_abstracttypedconst> added(value);
  if (!is_string && !holds_string(value)) {
    values.push_back(std::move(added));
    return;
  }
  // The first string after plain values turns those into one string. With the byte constants 97
  // and 98 held and "cd" added, the loop builds "ab", and the append further down makes "abcd".
  if (!is_string && !values.empty()) {
    auto* text = new tai_string(std::string_view());
    auto merged = std::make_unique<tai_simpletypedconst>(nullptr, text);
    for (const std::unique_ptr<tai_abstracttypedconst>& earlier : values) {
      if (earlier->const_kind != tck_simple) report_internal_error(ie_typedconst_merge_not_simple);
      append_to_string(*text, static_cast<tai_simpletypedconst*>(earlier.get())->value);
    }
    // Has to wait until the loop is done, because the earlier values own the items it reads.
    values.clear();
    values.push_back(std::move(merged));
  }
  is_string = true;
  if (values.empty()) {
    values.push_back(std::move(added));
  } else if (values.size() == 1) {
    // insert_value_at() and replace_value_at() can put in a value that holds no string, so
    // string_of() may not be used untested.
    if (!holds_string(values.front().get())) report_internal_error(ie_typedconst_merge_not_simple);
    if (added->const_kind != tck_simple) report_internal_error(ie_typedconst_merge_not_simple);
    append_to_string(string_of(values.front().get()),
                     static_cast<tai_simpletypedconst*>(added.get())->value);
  } else {
    report_internal_error(ie_typedconst_merge_count);
  }
}

void tai_aggregatetypedconst::insert_value_at(tai_abstracttypedconst* value, int32_t index) {
  // The index must lie between 0 and the count, where the count itself appends; nothing checks it
  // here.
  values.insert(values.begin() + index, std::unique_ptr<tai_abstracttypedconst>(value));
}

void tai_aggregatetypedconst::replace_value_at(tai_abstracttypedconst* value, int32_t index) {
  // at() throws for an index outside the list, negative ones included; the value replaced is
  // freed.
  values.at(static_cast<size_t>(index)).reset(value);
}

void tai_aggregatetypedconst::change_to_record_def(tdef* record_def) {
  // The values stay as they are and are merely seen as a record from now on, so both types must
  // cover the same number of bytes.
  if (def != nullptr && record_def != nullptr && def->byte_size() != record_def->byte_size())
    report_internal_error(ie_typedconst_record_size_differs);
  def = record_def;
  const_kind = tck_record;
}

void tai_aggregatetypedconst::finish_string_def() {
  if (!is_string) return;
  if (values.size() != 1 || !holds_string(values.front().get()))
    report_internal_error(ie_typedconst_string_value_count);
  tai_abstracttypedconst* value = values.front().get();
  // Assigned directly, because the value may have a def already, which set_def_once() would
  // refuse. The length is final only after the last add_value(): "abcd" gives an array of 4, and a
  // later addition would not update it.
  value->def = tarraydef::get_shared_plain(ansichar_def, string_of(value).length());
}
