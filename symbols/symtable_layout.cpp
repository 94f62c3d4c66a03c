// Field layout of record and object tables: the offset of each field (in
// bytes, or in bits for bit-packed records), the size and alignment of the
// whole, padding at the end, the fields of variant parts, reordering of
// fields to save padding, and the offsets of nested fields that need a
// management operator.

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

bool is_static_field(const tsym* sym) { return sym->sym_options.contains(sp_static); }

tdef* type_of(const tsym* sym) { return sym->symbol_type(); }

// A field's offset (bytes, bits in a bit-packed record); -1 until it is laid
// out, and for symbols that are not fields.
int32_t field_offset_of(const tsym* sym) {
  // The cast yields nil for methods, constants and other symbols, so callers may ask about
  // whatever symbol a table holds without checking its kind first.
  const auto* field = dynamic_cast<const tfieldvarsym*>(sym);
  return field != nullptr ? field->field_offset : -1;
}

void set_field_offset(tsym* sym, int32_t offset) {
  auto* field = dynamic_cast<tfieldvarsym*>(sym);
  if (field == nullptr) report_internal_error(ie_layout_of_non_field);
  field->field_offset = offset;
}

// The bytes a variable occupies; for other symbols their type's size (0
// without a type).
int64_t storage_size_of(const tsym* sym) {
  // A variable answers for itself because storage_size() gives 0 for an empty static array,
  // whatever size the array type reports.
  if (const auto* variable = dynamic_cast<const tabstractvarsym*>(sym))
    return variable->storage_size();
  const tdef* type = sym->symbol_type();
  return type != nullptr ? type->byte_size() : 0;
}

bool is_variant_record(const tdef* def) {
  const auto* record = dynamic_cast<const trecorddef*>(def);
  return record != nullptr && record->has_variant_part;
}

// The alignment a type asks for as a field; types report at least 1.
int32_t field_alignment_of(const tdef* type) {
  return type != nullptr ? type->alignment_as_field() : 1;
}

int32_t natural_alignment_of(const tdef* type) {
  return type != nullptr ? type->natural_alignment() : 1;
}

// Offsets and sizes beyond the largest a record can have are reported once
// and clamped to it.
int32_t clamp_to_record_size(int64_t value) {
  // Just the upper end is limited, so a negative value passes through unchanged. Callers do their
  // sums in 64 bits and narrow them here, which keeps an oversized sum from wrapping before it is
  // compared.
  return static_cast<int32_t>(std::min(value, max_record_data_size));
}

int64_t round_up(int64_t value, int32_t alignment) {
  // An alignment of 0 or below leaves the value alone instead of dividing by it. Otherwise the
  // next multiple is taken: 5 with alignment 4 becomes 8, and 8 stays 8.
  return alignment > 0 ? align_int64(value, alignment) : value;
}

// The record and object table of a type; nil for other types.
tabstractrecordsymtable* record_table_of(const tdef* type) {
  // The kind is tested before the type is asked for its record table, so nil and types without
  // fields end here. Callers use a nil result as the sign that there is nothing nested to look
  // into.
  if (type == nullptr || (type->kind != recorddef && type->kind != objectdef)) return nullptr;
  return dynamic_cast<tabstractrecordsymtable*>(type->own_symtable(gs_record));
}

// The only instance field of the table, nil when it has none or several.
const tsym* only_instance_field(const TSymtable* table) {
  const tsym* found = nullptr;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || !is_instance_field(sym)) continue;
    // The second match ends the search at once, so nil covers both none and several; a caller
    // cannot tell the two apart.
    if (found != nullptr) return nullptr;
    found = sym;
  }
  return found;
}

// Field reordering: larger natural alignment first; equal alignments keep
// their list order, which the fields carry as their offset meanwhile.  A
// static field is equal to every field.
int32_t compare_fields_for_reordering(void* item1, void* item2) {
  // Works on the temporary offsets that place_field_list writes before sorting. For alignments 1,
  // 8, 2 and 8 at positions 0 to 3 the order becomes 1, 3, 2, 0: both 8s first in list order, then
  // the 2, then the 1.
  const auto* field1 = static_cast<const tsym*>(item1);
  const auto* field2 = static_cast<const tsym*>(item2);
  if (is_static_field(field1) || is_static_field(field2)) return 0;
  const int32_t alignment1 = natural_alignment_of(type_of(field1));
  const int32_t alignment2 = natural_alignment_of(type_of(field2));
  if (alignment1 != alignment2) return alignment1 > alignment2 ? -1 : 1;
  const int32_t position1 = field_offset_of(field1);
  const int32_t position2 = field_offset_of(field2);
  return position1 < position2 ? -1 : (position1 > position2 ? 1 : 0);
}

}  // namespace

// Finds the alignment a field really has at an offset, which may be less than it asks for. Offset
// 12 with alignment 16 gives 4: 12 is no multiple of 16 or 8, but 4 divides both numbers. An
// alignment of 0 gives 1.
int32_t alignment_at_offset(int64_t offset, int32_t alignment) {
  if (alignment > 0 && offset % alignment == 0) return alignment;
  for (int32_t candidate : {16, 8, 4, 2})
    if (alignment >= candidate && offset % candidate == 0 && alignment % candidate == 0)
      return candidate;
  return 1;
}

// ---------------------------------------------------------------------------
// Placing fields

int32_t tabstractrecordsymtable::note_field_alignment(int64_t field_offset, int32_t alignment) {
  // Raises largest_field_alignment where needed and does not lower it, so the strongest field
  // placed so far counts. pad_to_alignment reads that value later to choose the alignment of the
  // whole record.
  int32_t effective;
  switch (field_alignment_setting) {
    case mac68k_field_alignment:
      effective = 2;
      break;
    case c_field_alignment:
      // C mode counts the alignment the field asks for, within the configured bounds, and does not
      // look at the offset it received.
      effective = clamp_alignment(alignment, min_field_alignment,
                                  active_settings.align_info.max_c_record_align);
      break;
    default:
      // A field counts with the alignment its offset provides: one that asks for 8 but sits at
      // offset 4 of a packed record adds 4.
      effective = alignment_at_offset(field_offset, alignment);
      break;
  }
  largest_field_alignment =
      static_cast<int8_t>(std::max<int32_t>(largest_field_alignment, effective));
  return effective;
}

// Computes where a field would start if offset were the next free byte, without placing it. The
// limit goes in and out: some settings change it for the fields that follow. place_field passes
// the table's own limit so the change lasts, while place_field_list passes copies to try positions
// out.
int64_t tabstractrecordsymtable::aligned_field_offset(tsym* field, int64_t offset,
                                                      int8_t& limit) {
  const tdef* type = type_of(field);
  const int64_t size = storage_size_of(field);
  int32_t alignment = field_alignment_of(type);
  switch (field_alignment_setting) {
    case mac68k_field_alignment:
      // The alignment of 2 is cut down by the limit at the end, so a field of one byte may follow
      // directly, while a larger one goes to an even offset.
      limit = size > 1 ? 2 : 1;
      alignment = 2;
      break;
    case bit_field_alignment:
      // Bit-packed fields get their offsets in place_field, which counts in bits and returns
      // before it would call this function.
      report_internal_error(ie_field_alignment_bit_field);
    case c_field_alignment: {
      if (alignment > 4 && alignment % 4 != 0 && type != nullptr && type->kind == arraydef)
        emit_message_1arg(msg_sym_type_is_not_aligned_correctly_in, type->qualified_type_name());
      // The size stands in for the alignment as one byte.
      if (alignment == 0) alignment = static_cast<uint8_t>(size);
      // The limit climbs through 2, 4, 8, 12, 16 and 32 to the first step that covers the field's
      // alignment. Limit 1 and alignment 8 give 8; a later field with alignment 2 then leaves it
      // at 8, because the steps do not go down.
      const int32_t c_limit = active_settings.align_info.max_c_record_align;
      if (limit < c_limit) {
        if (alignment > 16 && limit < 32)
          limit = 32;
        else if (alignment > 12 && limit < 16)
          limit = 16;
        else if (alignment > 8 && limit < 12)
          limit = 12;
        else if (alignment > 4 && limit < 8)
          limit = 8;
        else if (alignment > 2 && limit < 4)
          limit = 4;
        else if (alignment > 1 && limit < 2)
          limit = 2;
      }
      // A step can overshoot the configured maximum: with a maximum of 4, limit 1 and alignment 8
      // first give 8, which is cut back to 4 here.
      limit = static_cast<int8_t>(std::min<int32_t>(limit, c_limit));
      break;
    }
    default:
      break;
  }
  if (alignment == 0) alignment = alignment_for_size(size);
  return round_up(offset, clamp_alignment(alignment, min_field_alignment, limit));
}

// Appends one field behind those already placed: its offset derives from data_size, or
// data_bit_size when bit-packed, and the counter then moves to the field's end. The field must
// already belong to this table and still have offset -1, which is how a second placement is
// detected.
void tabstractrecordsymtable::place_field(tsym* field, tvisibility visibility) {
  if (field->owner != this) report_internal_error(ie_place_field_other_owner);
  if (field_offset_of(field) != -1) report_internal_error(ie_place_field_twice);
  field->visibility = visibility;
  // The symbol's constructor chose a register class from the type alone. A field lives in the
  // memory of its record, so that choice is dropped.
  if (auto* variable = dynamic_cast<tabstractvarsym*>(field)) variable->register_class = vr_none;

  const tdef* type = type_of(field);
  // Collects the management operators found below this field: those the nested table gathered
  // itself and, for a record, those it declares. management_operator_offsets tests this set before
  // it searches, so an operator missing here would yield no offsets.
  if (const tabstractrecordsymtable* nested = record_table_of(type)) {
    managed_operators += nested->managed_operators;
    if (const auto* record = dynamic_cast<const trecordsymtable*>(nested);
        record != nullptr && type->kind == recorddef)
      managed_operators += record->declared_operators;
  }

  int64_t size = storage_size_of(field);
  int32_t alignment = field_alignment_of(type);

  if (is_bit_packed()) {
    int64_t offset;
    if (type != nullptr && def_is_ordinal(type)) {
      // An ordinal starts at the next free bit and takes just its bits. After 5 used bits a 3-bit
      // field gets offset 5; data_bit_size becomes 8 and data_size 1.
      offset = data_bit_size;
      size = type->size_in_bits();
    } else {
      // Any other type starts at the next whole byte.
      data_bit_size = clamp_to_record_size(int64_t{data_size} * 8);
      // data_size already counts a partly used byte as whole: with 10 bits used it is 2, so the
      // field starts at bit 16.
      offset = data_bit_size;
      // The size is still in bytes for this comparison and turns into bits on the next line.
      if (size > max_bit_packed_field_size) emit_message(msg_sym_data_element_too_large);
      size *= 8;
    }
    set_field_offset(field, static_cast<int32_t>(offset));
    if (alignment == 0) alignment = alignment_for_size(size);
    largest_field_alignment = static_cast<int8_t>(std::max<int32_t>(
        largest_field_alignment, alignment_at_offset(data_bit_size % 8, alignment)));
    if (offset + size > max_record_data_size) {
      emit_message(msg_sym_data_element_too_large);
      data_size = clamp_to_record_size(max_record_data_size);
      data_bit_size = data_size;
    } else {
      data_bit_size = static_cast<int32_t>(offset + size);
      // Rounds up to whole bytes: 10 bits give (10 + 7) / 8 = 2. The sum is done in 64 bits so
      // that adding 7 cannot overflow near the largest size.
      data_size = static_cast<int32_t>((int64_t{data_bit_size} + 7) / 8);
    }
    return;
  }

  // The table's own limit is passed by reference, so in C mode a strongly aligned field raises it
  // for later fields and, through pad_to_alignment, for the record.
  const int64_t offset = aligned_field_offset(field, data_size, field_alignment_limit);
  set_field_offset(field, clamp_to_record_size(offset));
  // The sum is 64 bits wide and checked before it is stored. After the message the layout
  // continues with the size at its maximum, so compilation can go on and report other errors.
  if (offset + size > max_record_data_size) {
    emit_message(msg_sym_data_element_too_large);
    data_size = clamp_to_record_size(max_record_data_size);
  } else {
    data_size = static_cast<int32_t>(offset + size);
  }
  note_field_alignment(offset, alignment);
}

// Places a list of fields, optionally after reordering it to save padding. The caller's list is
// itself rearranged, and static fields are passed over since they take no room in the record.
// Reordering tries positions with aligned_field_offset, which rejects the bit-packed setting, so
// such a table must not ask for it.
void tabstractrecordsymtable::place_field_list(TZETypedList<tsym>& fields,
                                               bool reordering_allowed) {
  if (reordering_allowed &&
      active_settings.optimizer_switch_set.contains(cs_opt_reorder_fields) &&
      fields.count() > 1) {
    // The list position, as offset, keeps equal alignments in list order.
    for (int32_t i = 0; i < fields.count(); ++i)
      if (tsym* field = fields.item_at(i); !is_static_field(field))
        set_field_offset(field, i);
    fields.sort_by(compare_fields_for_reordering);

    // Fill the gap before a field with smaller fields from further down
    // the list, again and again while that moves anything.
    bool moved;
    // Say data_size is 1 and the sorted alignments are 8, 2 and 1, each equal to its size. The
    // first field would start at 8, so the other two move before it, to 2 and 4. The next pass
    // moves the one-byte field into the gap at 1. The record ends at 16, where the sorted order
    // would have needed 19.
    do {
      moved = false;
      int64_t offset = data_size;
      int8_t limit = field_alignment_limit;
      for (int32_t i = 0; i < fields.count(); ++i) {
        tsym* field = fields.item_at(i);
        if (is_static_field(field)) continue;
        // A candidate would be placed ahead of this field, so it has to be tried with the limit as
        // it was before this field could raise it.
        const int8_t limit_before = limit;
        int8_t field_limit = limit;
        const int64_t position = aligned_field_offset(field, offset, field_limit);
        int64_t gap = position - offset;
        while (gap > 0) {
          int32_t best = -1;
          int64_t best_gap = 0, best_end = 0;
          for (int32_t j = i + 1; j < fields.count(); ++j) {
            tsym* candidate = fields.item_at(j);
            if (is_static_field(candidate)) continue;
            const int64_t candidate_size = storage_size_of(candidate);
            if (candidate_size > gap) continue;
            int8_t candidate_limit = limit_before;
            const int64_t end =
                aligned_field_offset(candidate, offset, candidate_limit) + candidate_size;
            // The size alone is not enough, as the candidate may need padding of its own. It has
            // to end at or before the waiting field's position, so that field does not move back.
            if (end > position) continue;
            // The candidate that leaves the smallest rest wins, the earlier one on a tie. An exact
            // fit cannot be beaten and ends the search.
            if (best < 0 || position - end < best_gap) {
              best = j;
              best_gap = position - end;
              best_end = end;
              if (best_gap == 0) break;
            }
          }
          if (best < 0) break;
          // The move puts the candidate at i and shifts the waiting field to i + 1, so i steps
          // along with it. The loop then tries to fill what is left of the gap.
          fields.move_item(best, i);
          ++i;
          moved = true;
          offset = best_end;
          gap = best_gap;
        }
        if (position < offset) report_internal_error(ie_field_list_position);
        offset = position + storage_size_of(field);
        limit = field_limit;
      }
    } while (moved);

    // Takes back the temporary positions: place_field treats an offset other than -1 as a field
    // placed twice.
    for (int32_t i = 0; i < fields.count(); ++i)
      if (tsym* field = fields.item_at(i); !is_static_field(field))
        set_field_offset(field, -1);
  }
  for (int32_t i = 0; i < fields.count(); ++i)
    if (tsym* field = fields.item_at(i); !is_static_field(field))
      place_field(field, field->visibility);
}

// ---------------------------------------------------------------------------
// Variant parts

void tabstractrecordsymtable::merge_variant_fields(tabstractrecordsymtable* variant_table,
                                                   int32_t offset) {
  // The variant was laid out in its own table starting at 0, and its fields are shifted by offset
  // as they arrive. Merging several variants at one offset makes them overlap. The size and limit
  // are kept to be restored at the end.
  const int32_t saved_data_size = data_size;
  const int8_t saved_limit = field_alignment_limit;
  const bool bit_packed = is_bit_packed();
  data_size = offset;
  if (bit_packed) data_bit_size = clamp_to_record_size(int64_t{offset} * 8);

  // The variant's symbols and definitions move here; its lists keep only
  // references to them.
  variant_table->disown_entries();

  TSymList* variant_syms = variant_table->sym_list;
  std::unordered_set<std::string_view> merged_names;
  for (int32_t i = 0; i < variant_syms->count(); ++i) {
    tsym* sym = variant_syms->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr) continue;
    if (!is_instance_field(sym)) report_internal_error(ie_variant_field_kind);
    const int32_t variant_offset = field_offset_of(sym);
    // Tests the offset within the variant before it is shifted, so the field that opens a variant
    // is marked even when the variant starts further into the record.
    if (variant_offset == 0)
      if (auto* field = dynamic_cast<tfieldvarsym*>(sym)) field->var_options.include(vo_is_first_field);
    // A name of the fixed part used again in a variant is a duplicate; a
    // name given twice within the variants was reported there already.
    add_symbol(sym, merged_names.insert(sym->name()).second);

    const tdef* type = type_of(sym);
    const int64_t storage = storage_size_of(sym);
    int32_t alignment = natural_alignment_of(type);
    if (alignment == 0) alignment = alignment_for_size(storage);

    int64_t new_offset, size;
    if (bit_packed) {
      // The variant starts at a whole byte while its fields count bits: offset 4 and bit 3 give
      // bit 35.
      new_offset = int64_t{offset} * 8 + variant_offset;
      if (type != nullptr && def_is_ordinal(type)) {
        size = type->size_in_bits();
      } else {
        if (storage > max_bit_packed_field_size) emit_message(msg_sym_data_element_too_large);
        size = storage * 8;
      }
    } else {
      new_offset = int64_t{offset} + variant_offset;
      size = storage;
    }
    set_field_offset(sym, clamp_to_record_size(new_offset));
    if (new_offset + size > max_record_data_size) {
      emit_message(msg_sym_data_element_too_large);
      data_size = clamp_to_record_size(max_record_data_size);
      data_bit_size = data_size;
    }
    // C mode takes the variant table's largest alignment as a whole further down, and the mac68k
    // setting pads to 2 regardless. The other settings count what each field has at its final
    // offset; a bit offset such as 35 counts as byte 4.
    if (field_alignment_setting != c_field_alignment &&
        field_alignment_setting != mac68k_field_alignment) {
      const int64_t byte_offset = bit_packed ? new_offset / 8 : new_offset;
      largest_field_alignment = static_cast<int8_t>(std::max<int32_t>(
          largest_field_alignment, alignment_at_offset(byte_offset, alignment)));
    }
  }

  if (field_alignment_setting == c_field_alignment)
    largest_field_alignment =
        std::max(largest_field_alignment, variant_table->largest_field_alignment);

  TDefList* variant_defs = variant_table->def_list;
  // Only definitions that still name the variant table as their owner are moved; one owned by
  // another table stays there.
  for (int32_t i = 0; i < variant_defs->count(); ++i)
    if (tdef* def = variant_defs->item_at(i); def != nullptr && def->owner == variant_table)
      def->move_to_symtable(this);

  // The caller sets the size of the variant part.
  data_size = saved_data_size;
  field_alignment_limit = saved_limit;
  // From now on first_field_from_offset raises an internal error for this record, and
  // single_field_type and layout_two_fields decline to answer.
  if (auto* record = dynamic_cast<trecorddef*>(def_owner)) record->has_variant_part = true;
}

// ---------------------------------------------------------------------------
// Size and alignment of the whole

void tabstractrecordsymtable::pad_to_alignment() {
  // An alignment of 1 is taken as not chosen yet; a larger one set earlier is kept. This has to
  // run after the last field and variant, since later ones would change the values used here. With
  // size 13 and alignment 8 the record grows to 16 with 3 bytes of padding.
  if (record_alignment == 1) {
    switch (field_alignment_setting) {
      case mac68k_field_alignment:
        record_alignment = 2;
        break;
      case bit_field_alignment:
        record_alignment = 1;
        break;
      case c_field_alignment:
        record_alignment = field_alignment_limit;
        break;
      case natural_field_alignment:
        record_alignment = largest_field_alignment;
        break;
      default:
        // A numeric setting acts as a ceiling: a largest field alignment of 8 under setting 2
        // gives 2, while 1 stays 1.
        record_alignment = std::min(largest_field_alignment, field_alignment_setting);
        break;
    }
  }
  const int32_t unpadded = data_size;
  data_size = clamp_to_record_size(round_up(data_size, record_alignment));
  padding_size = static_cast<uint16_t>(data_size - unpadded);
}

void tabstractrecordsymtable::assign_data_size(int32_t size) {
  data_size = size;
  // Both counters have to move together, because place_field puts the next ordinal at
  // data_bit_size: 3 bytes become 24 bits.
  if (is_bit_packed()) data_bit_size = clamp_to_record_size(int64_t{size} * 8);
}

// ---------------------------------------------------------------------------
// Questions about the layout

tsym* tabstractrecordsymtable::first_field_from_offset(int32_t offset) const {
  // The answer is the first match in list order, not the lowest matching offset. Variants overlap,
  // so the list order of such a record says nothing about offsets. Nil means that no field starts
  // at or after the given offset.
  if (def_owner != nullptr && is_variant_record(def_owner))
    report_internal_error(ie_first_field_variant_record);
  for (int32_t i = 0; i < sym_list->count(); ++i) {
    tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
    if (sym != nullptr && is_instance_field(sym) &&
        field_offset_of(sym) >= offset)
      return sym;
  }
  return nullptr;
}

// Unwraps records with one instance field and static arrays with one element until something else
// turns up. A record holding a one-element array of doubles yields the double type. Whenever the
// result is false, type is left as error_type.
bool tabstractrecordsymtable::single_field_type(tdef*& type) const {
  type = error_type;
  if (def_owner != nullptr && is_variant_record(def_owner)) return false;
  const tsym* field = only_instance_field(this);
  if (field == nullptr) return false;
  tdef* found = type_of(field);
  while (found != nullptr) {
    if (found->kind == arraydef) {
      // A dynamic, open or other special array ends the search.
      if (!def_is_static_array(found)) break;
      const auto* array = static_cast<const tarraydef*>(found);
      const int64_t count = array->element_count();
      tdef* element = array->element_def;
      if (element == nullptr) break;
      // An array with any other element count, zero included, means the record does not stand for
      // a single value.
      if (count != 1) return false;
      found = element;
    } else if (found->kind == recorddef) {
      const TSymtable* members = found->own_symtable(gs_record);
      if (members == nullptr || is_variant_record(found)) break;
      const tsym* inner = only_instance_field(members);
      // An inner record without exactly one field is itself the answer: a record wrapping a
      // two-field record succeeds and yields that inner record.
      if (inner == nullptr) break;
      found = type_of(inner);
    } else {
      break;
    }
  }
  if (found == nullptr) return false;
  type = found;
  return true;
}

// Returns 2 when the types of both fields are of the same kind, 1 when the kinds differ and 0 when
// the record does not qualify. Exactly two symbols are allowed, so a method beside two fields
// gives 0. Types and offset may already be filled in when 0 is returned, so callers must go by the
// result.
int32_t tabstractrecordsymtable::layout_two_fields(tdef*& type1, tdef*& type2,
                                                   int32_t& offset) const {
  type1 = nullptr;
  type2 = nullptr;
  offset = 0;
  if (symtable_type != recordsymtable ||
      (def_owner != nullptr && is_variant_record(def_owner)) ||
      sym_list->count() != 2)
    return 0;
  const tsym* first = sym_list->item_at(0);
  const tsym* second = sym_list->item_at(1);
  if (first == nullptr || second == nullptr || !is_instance_field(first) ||
      !is_instance_field(second))
    return 0;
  type1 = type_of(first);
  type2 = type_of(second);
  offset = field_offset_of(second);
  if (offset == 0 || type1 == nullptr || type2 == nullptr) return 0;
  return type1->kind == type2->kind ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Management operators of nested records

void tabstractrecordsymtable::management_operator_offsets(tmanagementoperator op,
                                                          tmanagementoperator_offset_list* list) {
  if (list == nullptr) report_internal_error(ie_management_offsets_without_list);
  if (op == mop_none || !managed_operators.contains(op)) return;

  // The reference makes the new list stay in the table, so the search runs once per operator. The
  // layout must be complete by then, because a field added later would not show up in the stored
  // list.
  tmanagementoperator_offset_list*& cache = operator_offset_cache[op];
  if (cache == nullptr) {
    cache = new tmanagementoperator_offset_list;
    for (int32_t i = 0; i < sym_list->count(); ++i) {
      tsym* sym = sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || !is_instance_field(sym)) continue;
      tdef* type = type_of(sym);
      if (type == nullptr) continue;
      const bool is_record = type->kind == recorddef;
      if (!is_record && !is_object_def(type) &&
          !is_cpp_class_def(type))
        continue;
      tabstractrecordsymtable* nested = record_table_of(type);
      if (nested == nullptr) continue;
      const int32_t field_offset = field_offset_of(sym);
      if (is_record) {
        const auto* record = dynamic_cast<const trecordsymtable*>(nested);
        // Covers an operator the field's record declares itself. Operators deeper down come from
        // the recursive call, which is also all that an object field contributes.
        if (record != nullptr && record->declared_operators.contains(op)) {
          tprocdef* routine = static_cast<tprocdef*>(record_management_operator(op, type));
          if (routine == nullptr) report_internal_error(ie_management_operator_routine_missing);
          cache->append(new tmanagementoperator_offset_entry{routine, field_offset});
        }
      }
      // The nested table's own entries, moved by the field's offset.
      const int32_t first_nested = cache->count();
      nested->management_operator_offsets(op, cache);
      // Entries from the nested call count from the start of the nested record. One at offset 4
      // inside a field at offset 16 becomes 20. The entry appended above is already relative to
      // this table, which is why counting starts after it.
      for (int32_t j = first_nested; j < cache->count(); ++j)
        cache->item_at(j)->offset += field_offset;
    }
  }
  // Hands out copies because the caller may change them: the enclosing table adds its field offset
  // to the entries it receives, and the stored list must keep its own values.
  for (const tmanagementoperator_offset_entry* entry : *cache)
    list->append(new tmanagementoperator_offset_entry(*entry));
}
