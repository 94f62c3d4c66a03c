// Stand-ins for the typed-constant builder, the storing of items in unit
// files and the object layer's section defaults until they are written.
// The builder records ordinals, character runs, records built on the fly
// and the other kinds of data as items of its finished data
// (ttypedconstdata); items are not stored in unit files yet, so storing
// one reports the internal error of the missing owner.

#include <bit>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symvar.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

namespace {

// The bytes of an x87 80-bit extended value made from a double.
void append_extended(std::vector<uint8_t>& image, uint64_t double_bits) {
  // The double is split into sign, 11-bit exponent and 52-bit fraction, then put together again
  // with a 15-bit exponent and a 64-bit mantissa. For 1.0 the exponent 1023 becomes 16383 and the
  // mantissa has only its top bit set, giving seven zero bytes, then 80, FF and 3F.
  const uint64_t sign = double_bits >> 63;
  const int32_t exponent = static_cast<int32_t>((double_bits >> 52) & 0x7FF);
  uint64_t fraction = double_bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  uint32_t exp80 = 0;
  // Infinity and NaN have the highest exponent in both formats. The fraction is kept, so a NaN
  // keeps its payload and an infinity its empty fraction.
  if (exponent == 0x7FF) {
    exp80 = 0x7FFF;
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent != 0) {
    // The exponent changes from a bias of 1023 to one of 16383.
    exp80 = static_cast<uint32_t>(exponent - 1023 + 16383);
    // An extended stores the leading 1 that a double leaves out. The shift by 11 moves the 52
    // fraction bits directly below it.
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (fraction != 0) {
    // A denormal double is a normal extended.
    int32_t shift = 0;
    // Each step doubles the fraction until its leading 1 reaches bit 52, and the exponent pays for
    // it. The smallest denormal, with fraction 1, takes 52 steps and gets the exponent 15309,
    // which is 16383 - 1074.
    while ((fraction & (uint64_t{1} << 52)) == 0) {
      fraction <<= 1;
      ++shift;
    }
    exp80 = static_cast<uint32_t>(1 - 1023 - shift + 16383);
    // The leading 1 is already in bit 52, so the shift alone brings it to bit 63.
    mantissa = fraction << 11;
  }
  for (int32_t i = 0; i < 8; ++i) image.push_back(static_cast<uint8_t>(mantissa >> (8 * i)));
  // The sign sits above the 15 exponent bits. Both kinds of zero reach this point with exponent
  // and mantissa 0, so -0.0 differs from 0.0 only in the last byte, 80.
  const uint32_t top = exp80 | static_cast<uint32_t>(sign << 15);
  image.push_back(static_cast<uint8_t>(top));
  image.push_back(static_cast<uint8_t>(top >> 8));
}

void append_little_endian(std::vector<uint8_t>& image, uint64_t value, int64_t size) {
  // Lowest byte first: 0x1234 in four bytes gives 34 12 00 00. Bytes past the eighth are written
  // as zero, because shifting a 64-bit value by 64 or more is undefined.
  for (int64_t i = 0; i < size; ++i)
    image.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

// This must give the same number of bytes that bytes() writes for each kind. The padding in
// aggregates is worked out from it, so a difference would move the fields that follow. Markers
// such as record starts and labels take no room.
int64_t item_size(const ttypedconstitem& item) {
  switch (item.kind) {
    case tci_ordinal:
      // An explicit size wins over the definition's size, and an ordinal with neither takes one
      // byte.
      return item.size != 0 ? item.size : item.def != nullptr ? item.def->byte_size() : 1;
    case tci_characters:
      return static_cast<int64_t>(item.characters.size());
    case tci_real:
    case tci_comp:
    case tci_address:
      return item.size;
    default:
      return 0;
  }
}

// A signed value cut to the width of def (as the data holds it).
uint64_t value_in_size(int64_t value, const tdef* def) {
  const int64_t size = def != nullptr ? def->byte_size() : 8;
  const auto bits = static_cast<uint64_t>(value);
  // For a 4-byte type, -1 becomes 0xFFFFFFFF. Sizes of 8 and more are returned whole, as the shift
  // that builds the mask would be undefined for 64 bits.
  return size >= 8 ? bits : bits & ((uint64_t{1} << (8 * size)) - 1);
}

std::string place_name_of(const TAsmLabel* label) {
  return label != nullptr ? label->name() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// The recorded data

std::vector<uint8_t> ttypedconstdata::bytes() const {
  // The items are laid end to end without any alignment. Gaps must already have been recorded as
  // zero bytes, as select_next_field and close_named_aggregate do.
  std::vector<uint8_t> image;
  for (const ttypedconstitem& item : items) {
    switch (item.kind) {
      case tci_ordinal:
        append_little_endian(image, item.value,
                             item.size != 0 ? item.size
                                            : item.def != nullptr ? item.def->byte_size() : 1);
        break;
      case tci_characters:
        image.insert(image.end(), item.characters.begin(), item.characters.end());
        break;
      case tci_real:
        // From ten bytes on, the value holds the bits of a double, which are widened here. The
        // rest of the item is filled with zeros, so a size of 12 gets two and 16 gets six.
        if (item.size >= 10) {
          append_extended(image, item.value);
          for (int32_t i = 10; i < item.size; ++i) image.push_back(0);
        } else {
          append_little_endian(image, item.value, item.size);
        }
        break;
      case tci_comp:
      case tci_address:
        // An address's symbol is left to the linker: only its offset is here.
        append_little_endian(image, item.value, item.size);
        break;
      default:
        break;
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Typed-constant builder

void trecordingconstbuilder::emit_ordinal(uint64_t value, tdef* def) {
  items.push_back({tci_ordinal, value, def, {}});
}

void trecordingconstbuilder::emit_zero_terminated_chars(const char* characters, int32_t length) {
  ttypedconstitem item{tci_characters, 0, nullptr, {}};
  // With a length of zero or less the pointer is not touched and only the terminator is stored.
  // The terminator counts in the item's size, so three characters take four bytes.
  if (length > 0) item.characters.assign(characters, static_cast<size_t>(length));
  item.characters.push_back('\0');
  items.push_back(std::move(item));
}

void trecordingconstbuilder::open_record_on_the_fly(std::string_view name, int8_t packing,
                                                    int32_t, int8_t min_alignment) {
  // The index saved is that of the start marker pushed next, so this line must come before it.
  // close_record_on_the_fly begins reading one item further on.
  open_records.push_back({std::string(name), packing, min_alignment, items.size()});
  items.push_back({tci_record_start, 0, nullptr, {}});
}

trecorddef* trecordingconstbuilder::close_record_on_the_fly() {
  if (open_records.empty()) report_internal_error(ie_typedconst_record_not_open);
  // This has to be a copy: a reference into open_records would dangle after pop_back.
  const topenrecord open = open_records.back();
  open_records.pop_back();
  trecorddef* record = crecorddef->create(ctor_def_create_compiler_record{}, open.name,
                                          open.packing, open.min_alignment);
  // Depth is above zero while the loop is inside a nested record, whose items are skipped. When
  // its end marker brings depth back to 0, the nested record is added as a single field, with the
  // definition stored in that marker.
  int32_t depth = 0;
  for (size_t i = open.first_item + 1; i < items.size(); ++i) {
    const ttypedconstitem& item = items[i];
    if (item.kind == tci_record_start) ++depth;
    if (item.kind == tci_record_end && --depth == 0) record->append_field("", item.def);
    if (depth != 0) continue;
    if (item.kind == tci_ordinal || ((item.kind == tci_real || item.kind == tci_comp) &&
                                     item.def != nullptr)) {
      record->append_field("", item.def);
    } else if (item.kind == tci_address) {
      // An address (a pointer to a string or an array body) is a field of
      // the pointer's size.
      record->append_field("", ptr_uint_def);
    } else if (item.kind == tci_characters) {
      // A run of characters becomes an array with bounds from 0 to its length minus 1, so four
      // bytes give 0..3.
      tarraydef* text = carraydef->create(ctor_def_create{}, 0,
                                          static_cast<int32_t>(item.characters.size()) - 1,
                                          ptr_uint_def);
      text->assign_element_type(ansichar_def);
      // An array definition that no table owns yet is placed in the record's own table, beside the
      // field that uses it.
      if (text->owner == nullptr) record->member_table->add_def(text);
      record->append_field("", text);
    }
  }
  // The padding depends on where the last field ends, so it can only follow the loop.
  record->member_table->pad_to_alignment();
  // The marker carries the finished definition, which a surrounding record reads as the type of
  // its field.
  items.push_back({tci_record_end, 0, record, {}});
  return record;
}

std::unique_ptr<ttypedconstdata> trecordingconstbuilder::finished_list(TAsmSymbol* symbol, tdef* def,
                                                                int32_t section_kind,
                                                                std::string_view section_name,
                                                                int32_t alignment) {
  // An open record remembers an index into items, which would mean nothing once the items have
  // moved to the list.
  if (!open_records.empty()) report_internal_error(ie_typedconst_record_left_open);
  auto list = std::make_unique<ttypedconstdata>();
  list->symbol = symbol;
  list->definition = def;
  list->section_kind = section_kind;
  list->section_name = std::string(section_name);
  list->alignment = alignment;
  list->items = std::move(items);
  // A moved-from vector is valid but its contents are unspecified. Clearing it makes sure the next
  // constant starts with no items.
  items.clear();
  return list;
}

int64_t trecordingconstbuilder::recorded_size(size_t first) const {
  int64_t size = 0;
  // The sum runs from the item first to the end. Markers count as zero, so callers can pass the
  // index of an aggregate's start marker.
  for (size_t i = first; i < items.size(); ++i) size += item_size(items[i]);
  return size;
}

void trecordingconstbuilder::emit_real(tfloattype kind, double value, int64_t stored_size,
                                       tdef* def) {
  ttypedconstitem item{tci_real, 0, def, {}};
  item.size = static_cast<int32_t>(stored_size);
  // A single is rounded to float and kept in the low 32 bits, so 1.0 becomes 0x3F800000. The other
  // kinds keep the double's bits, which bytes() widens when the stored size is ten or more.
  if (kind == s32real)
    item.value = std::bit_cast<uint32_t>(static_cast<float>(value));
  else
    item.value = std::bit_cast<uint64_t>(value);
  items.push_back(std::move(item));
}

void trecordingconstbuilder::emit_comp(int64_t value, tdef* def) {
  ttypedconstitem item{tci_comp, static_cast<uint64_t>(value), def, {}};
  // A comp is a 64-bit integer, so -1 is stored as eight FF bytes, not as a floating-point
  // pattern.
  item.size = 8;
  items.push_back(std::move(item));
}

void trecordingconstbuilder::emit_address(bool, bool is_null, uint32_t value, tdef* def) {
  // A null address is stored as 0 whatever value was passed.
  ttypedconstitem item{tci_address, is_null ? 0 : value, def, {}};
  item.size = 4;
  items.push_back(std::move(item));
}

void trecordingconstbuilder::emit_shortstring_record(const std::string& text) {
  ttypedconstitem item{tci_characters, 0, nullptr, {}};
  // The first byte holds the length and so cannot exceed 255. A text of 300 characters is stored
  // as length 255 and its first 255 characters, 256 bytes in all.
  item.characters.push_back(static_cast<char>(text.size() > 255 ? 255 : text.size()));
  item.characters.append(text, 0, 255);
  items.push_back(std::move(item));
}

void trecordingconstbuilder::emit_ansistring(const char* characters, int32_t length,
                                             uint16_t code_page, tstringtype kind) {
  tasmlabofs data;
  // An empty string gets no data block. emit_string_pointer then finds no label and records an
  // address without symbol or offset.
  if (length > 0 && current_asm_data != nullptr) {
    current_asm_data->constant_data.push_back(std::make_unique<ttypedconstdata>());
    // The list owns the block through a unique_ptr, so this plain pointer stays valid even if the
    // list grows.
    data = emit_ansistring_data(current_asm_data->constant_data.back().get(), characters, length,
                                code_page);
  }
  emit_string_pointer(data, length, kind, false, nullptr);
}

void trecordingconstbuilder::emit_widestring(const tcompilerwidestring* text, uint16_t code_page,
                                             bool windows_like, tstringtype kind) {
  tasmlabofs data;
  // A missing text is treated like an empty one, here and in the length passed on below.
  if (text != nullptr && text->length > 0 && current_asm_data != nullptr) {
    current_asm_data->constant_data.push_back(std::make_unique<ttypedconstdata>());
    data = emit_widestring_data(current_asm_data->constant_data.back().get(), text, code_page,
                                windows_like);
  }
  emit_string_pointer(data, static_cast<int32_t>(text != nullptr ? text->length : 0), kind,
                      windows_like, nullptr);
}

void trecordingconstbuilder::emit_guid_record(const tguid& guid) {
  // The first three fields are separate ordinals, so each is stored lowest byte first, while the
  // bytes of d4 keep their order.
  emit_ordinal(guid.d1, ulong_def);
  emit_ordinal(guid.d2, word_def);
  emit_ordinal(guid.d3, word_def);
  for (uint8_t b : guid.d4) emit_ordinal(b, byte_def);
}

void trecordingconstbuilder::emit_bytes(const std::string& bytes, tdef* def) {
  // The bytes are taken as they are, with no terminator added, which makes this fit for padding as
  // well as data.
  ttypedconstitem item{tci_characters, 0, def, bytes};
  items.push_back(std::move(item));
}

void trecordingconstbuilder::open_named_aggregate(tdef* def) {
  // An index is kept rather than a pointer, because items may move in memory as it grows. Nested
  // aggregates stack up here, the innermost last.
  open_aggregates.push_back(items.size());
  items.push_back({tci_aggregate_start, 0, def, {}});
}

void trecordingconstbuilder::close_named_aggregate(tdef* def) {
  // Aggregates close in the reverse order of opening: def must be the very definition the
  // innermost one was opened with.
  if (open_aggregates.empty() || items[open_aggregates.back()].def != def)
    report_internal_error(ie_typedconst_aggregate_not_open);
  const size_t first = open_aggregates.back();
  open_aggregates.pop_back();
  // A 12-byte record with 9 bytes written gets 3 zero bytes. Without a definition the size is
  // taken to be what was written, so nothing is added.
  const int64_t written = recorded_size(first);
  const int64_t size = def != nullptr ? def->byte_size() : written;
  if (written < size)
    emit_bytes(std::string(static_cast<size_t>(size - written), '\0'), nullptr);
  // The end marker follows the padding, so the filler lies inside the aggregate.
  items.push_back({tci_aggregate_end, 0, def, {}});
}

void trecordingconstbuilder::select_next_field(tfieldvarsym* field) {
  if (open_aggregates.empty()) report_internal_error(ie_typedconst_field_outside_aggregate);
  // The gap before the field is zero bytes (bit-packed records place their
  // bits themselves: their offsets count bits).
  const size_t first = open_aggregates.back();
  const tdef* aggregate = items[first].def;
  if (aggregate != nullptr && !def_is_bitpacked_struct(aggregate)) {
    // The offset is measured from the start of the innermost aggregate, not of the whole list.
    // With 5 bytes written and a field at offset 8, 3 zero bytes are added; a field whose offset
    // is already reached adds none. Fields therefore have to come in the order of their offsets.
    const int64_t written = recorded_size(first);
    if (written < field->field_offset)
      emit_bytes(std::string(static_cast<size_t>(field->field_offset - written), '\0'), nullptr);
  }
  // The marker takes no room in the data; it only passes on the field's name and type.
  ttypedconstitem item{tci_field, 0, field->var_type, {}};
  item.symbol = field->display_name();
  items.push_back(std::move(item));
}

void trecordingconstbuilder::emit_item(ttypedconstitem item, tdef* def) {
  // The def given here replaces the one the item came with.
  item.def = def;
  items.push_back(std::move(item));
}

ttypedconstitem create_character_item(int32_t size, uint32_t code) {
  // Bits above the character's width are cut off: code 0x141 with size 1 gives 0x41.
  if (size == 1) return {tci_ordinal, code & 0xffu, byte_def, {}};
  if (size == 2) return {tci_ordinal, code & 0xffffu, word_def, {}};
  report_internal_error(ie_typedconst_character_size);
}

void trecordingconstbuilder::begin_address(tdef* def) {
  // An address is built in steps: begin_address, then any adjustments, then one of the finish
  // calls. The builder has room for one pending address, so a second cannot begin before the first
  // is finished.
  if (pending_address.active) report_internal_error(ie_typedconst_address_pending);
  pending_address = {true, def, 0};
}

void trecordingconstbuilder::address_add_index(tdef* array_def, int64_t index) {
  // Bad indexes are reported as errors in the user's source, not as internal ones. The offset is
  // left unchanged and the address stays pending, so a finish call still works.
  if (array_def == nullptr || array_def->kind != arraydef) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  const auto* array = static_cast<const tarraydef*>(array_def);
  const bool bit_packed = array->array_options.contains(ado_IsBitPacked);
  // The elements of a dynamic array are reached through a pointer, so they have no fixed offset
  // from the variable.
  if (array->array_options.contains(ado_IsDynamicArray)) {
    emit_message(bit_packed ? msg_parser_dynamic_arrays_cannot_be_packed
                            : msg_parser_illegal_expression);
    return;
  }
  // An open array gets its bounds only at run time, so there is nothing to check the index
  // against.
  if (!array->array_options.contains(ado_OpenArray) &&
      (index < array->low_range || index > array->high_range)) {
    emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                       std::to_string(index), std::to_string(array->low_range),
                       std::to_string(array->high_range));
    return;
  }
  if (bit_packed) {
    // Only whole bytes can be addressed in a bit-packed array.
    const int64_t bits = (index - array->low_range) * array->element_bit_size();
    if (bits % 8 != 0) {
      emit_message(msg_parser_illegal_expression);
      return;
    }
    pending_address.offset += bits / 8;
    return;
  }
  // Offsets count from the low bound: in an array starting at 1 with 4-byte elements, index 3 adds
  // 8.
  pending_address.offset += (index - array->low_range) * array->element_byte_size();
}

void trecordingconstbuilder::address_add_field(tdef*, tfieldvarsym* field) {
  if (field != nullptr && field->field_offset > 0) pending_address.offset += field->field_offset;
}

void trecordingconstbuilder::address_type_conversion(tdef*, tdef* to) {
  // A conversion changes the type recorded with the address but not the offset; the last one
  // before the finish call counts.
  pending_address.def = to;
}

namespace {
int64_t pointed_size(tdef* pointer_def) {
  // This is the step for pointer arithmetic. Other types, and pointers whose target is missing or
  // has no size, count in single bytes, so an offset is never multiplied by zero.
  if (pointer_def == nullptr || pointer_def->kind != pointerdef) return 1;
  const tdef* pointed = static_cast<tabstractpointerdef*>(pointer_def)->pointed_def;
  const int64_t size = pointed != nullptr ? pointed->byte_size() : 1;
  return size > 0 ? size : 1;
}
}  // namespace

void trecordingconstbuilder::address_add_pointer_offset(tdef* pointer_def, int64_t count) {
  // Adding 3 to a pointer to a 4-byte type moves the address by 12 bytes.
  pending_address.offset += count * pointed_size(pointer_def);
}

void trecordingconstbuilder::address_subtract_pointer_offset(tdef* pointer_def, int64_t count) {
  pending_address.offset -= count * pointed_size(pointer_def);
}

void trecordingconstbuilder::finish_address(const std::string& name) {
  if (!pending_address.active) report_internal_error(ie_typedconst_no_address);
  // The other finish calls end up here too. The item must be recorded before the reset, which
  // clears the offset and type and lets begin_address be called again.
  emit_symbol_address(name, pending_address.offset, pending_address.def);
  pending_address = {};
}

void trecordingconstbuilder::finish_address_of_static(tabstractvarsym* variable) {
  finish_address(variable->linker_name());
}

void trecordingconstbuilder::finish_address_of_routine(tprocdef* routine) {
  // Only a routine's start can be named, so an offset gathered on the way is an error. If no
  // address is pending at all, finish_address reports that itself.
  if (pending_address.active && pending_address.offset != 0) report_internal_error(2014092101);
  finish_address(routine->assembler_name());
}

void trecordingconstbuilder::finish_address_of_named_symbol(const std::string& name) {
  finish_address(name);
}

void trecordingconstbuilder::finish_address_of_resourcestring(tconstsym* constant) {
  if (constant->const_kind != constresourcestring && constant->const_kind != constwresourcestring)
    report_internal_error(2014062102);
  // A resource string is addressed as a whole entry, so no offset into it is accepted.
  if (pending_address.active && pending_address.offset != 0) report_internal_error(2014062103);
  // The entry of the module's resource-string table, named as the
  // resource-string writer names it.
  finish_address(build_assembler_name("RESSTR", constant->owner, constant->name()));
}

void trecordingconstbuilder::finish_address_of_symbol(TAsmLabel* label, tdef*) {
  finish_address(label != nullptr ? label->name() : std::string());
}

void trecordingconstbuilder::finish_address_as_ordinal(int64_t value, tdef*) {
  // The number is added to the offset and recorded without a symbol, so 16 on a fresh address
  // gives the plain value 16. It must be added first, since finish_address resets the offset.
  pending_address.offset += value;
  finish_address(std::string());
}

void trecordingconstbuilder::emit_symbol_address(const std::string& name, int64_t offset,
                                                 tdef* def) {
  // The offset may be negative. It is kept in two's complement and four bytes of it are written,
  // so -4 comes out as FC FF FF FF.
  ttypedconstitem item{tci_address, static_cast<uint64_t>(offset), def, {}};
  item.size = 4;
  item.symbol = name;
  items.push_back(std::move(item));
}

void trecordingconstbuilder::begin_separate_data(ttypedconstdata* target, TAsmSectiontype section,
                                                 std::string_view name,
                                                 std::unique_ptr<trecordingconstbuilder>& builder,
                                                 TAsmLabel*& label) {
  // The target and the flag exist once per builder, so it can have one separate block open at a
  // time. The builder made below has its own, and can therefore open a further block itself.
  if (in_separate_data) report_internal_error(ie_typedconst_nested_separate);
  in_separate_data = true;
  separate_target = target;
  builder = std::make_unique<trecordingconstbuilder>(options);
  // A block with a name, or one made while there is no current assembler data, gets a label from
  // this builder's own table. Otherwise the current data hands out a new label.
  if (!name.empty() || current_asm_data == nullptr) {
    label = new TAsmLabel(ctor_asmsym_create{}, &own_labels, name, AB_LOCAL, AT_DATA);
  } else {
    current_asm_data->new_data_label(label);
  }
  // The label item must be the first in the block, because end_separate_data completes the front
  // item.
  ttypedconstitem start{tci_label, 0, nullptr, {}};
  start.symbol = label->name();
  start.section = section;
  builder->items.push_back(std::move(start));
}

void trecordingconstbuilder::end_separate_data(std::unique_ptr<trecordingconstbuilder>& builder,
                                               TAsmLabel* label, tdef* def, int32_t alignment) {
  // This is cleared before the early return, so that the builder can open another block in either
  // case.
  in_separate_data = false;
  if (builder == nullptr) return;
  if (!builder->items.empty()) {
    // The block is named by the label it ends with (a dynamic-array block
    // moved its first label to its first element).
    if (label != nullptr) builder->items.front().symbol = label->name();
    // In a label item the value field holds the block's alignment.
    builder->items.front().value = static_cast<uint64_t>(alignment);
    builder->items.front().def = def;
  }
  if (separate_target != nullptr) {
    ttypedconstdata& target = *separate_target;
    // The items go to the end of the target, so several blocks for one target follow each other in
    // the order they were ended. Without a target they are dropped together with the builder.
    for (ttypedconstitem& item : builder->items) target.items.push_back(std::move(item));
  }
  separate_target = nullptr;
  builder.reset();
}

tasmlabofs trecordingconstbuilder::emit_ansistring_data(ttypedconstdata* target,
                                                                    const char* characters,
                                                                    int32_t length,
                                                                    uint16_t code_page) {
  std::unique_ptr<trecordingconstbuilder> block;
  TAsmLabel* label = nullptr;
  begin_separate_data(target, sec_rodata_norel, "", block, label);
  // The header takes 2 + 2 + 4 + 4 = 12 bytes, and the offset 12 returned below leads past it to
  // the first character. A change to the header needs the same change there.
  block->emit_ordinal(code_page, word_def);
  block->emit_ordinal(1, word_def);
  block->emit_ordinal(static_cast<uint32_t>(-1), longint_def);
  block->emit_ordinal(static_cast<uint32_t>(length), longint_def);
  block->emit_zero_terminated_chars(characters, length);
  end_separate_data(block, label, nullptr, 4);
  return {label, 12};
}

tasmlabofs trecordingconstbuilder::emit_widestring_data(
    ttypedconstdata* target, const tcompilerwidestring* text, uint16_t code_page, bool windows_like) {
  std::unique_ptr<trecordingconstbuilder> block;
  TAsmLabel* label = nullptr;
  begin_separate_data(target, sec_rodata_norel, "", block, label);
  const int64_t length = text != nullptr ? text->length : 0;
  int32_t offset = 4;
  // This form has one 4-byte field with the length in bytes, so 5 characters store 10 and the text
  // starts at offset 4. The other form stores the length in characters in a 12-byte header.
  if (windows_like) {
    block->emit_ordinal(static_cast<uint32_t>(length * 2), longint_def);
  } else {
    block->emit_ordinal(code_page, word_def);
    block->emit_ordinal(2, word_def);
    block->emit_ordinal(static_cast<uint32_t>(-1), longint_def);
    block->emit_ordinal(static_cast<uint32_t>(length), longint_def);
    offset = 12;
  }
  for (int64_t i = 0; i < length; ++i)
    block->emit_ordinal(text->data[static_cast<size_t>(i)], word_def);
  // The closing zero is not counted in the stored length.
  block->emit_ordinal(0, word_def);
  end_separate_data(block, label, nullptr, 4);
  return {label, offset};
}

void trecordingconstbuilder::emit_string_pointer(const tasmlabofs& data, int32_t,
                                                 tstringtype, bool, tdef* pointer_def) {
  // Without a label the offset is forced to 0 as well, so an empty string gives a null pointer.
  emit_symbol_address(data.label != nullptr ? data.label->name() : std::string(),
                      data.label != nullptr ? data.offset : 0, pointer_def);
}

void trecordingconstbuilder::emit_label_address(TAsmLabel* label, int32_t offset, tdef* def) {
  emit_symbol_address(label != nullptr ? label->name() : std::string(), offset, def);
}

trecordedplaceholder trecordingconstbuilder::reserve_placeholder(tdef* def) {
  // The index stays right while items are only added at the end. The value has to be filled in
  // before finished_list moves the items away.
  trecordedplaceholder placeholder{items.size(), def};
  items.push_back({tci_ordinal, 0, def, {}});
  return placeholder;
}

void trecordingconstbuilder::replace_placeholder(const trecordedplaceholder& placeholder,
                                                 uint64_t value) {
  // The index, kind and definition must all still fit. This catches a placeholder used after its
  // list was finished, when the index is out of range.
  if (placeholder.item_index >= items.size() ||
      items[placeholder.item_index].kind != tci_ordinal ||
      items[placeholder.item_index].def != placeholder.def)
    report_internal_error(ie_typedconst_bad_placeholder);
  items[placeholder.item_index].value = value;
}

TAsmLabel* trecordingconstbuilder::emit_dynarray_header(tdef* label_def, TAsmLabel*& label,
                                                        trecordedplaceholder& placeholder) {
  // The record opened here stays open for the elements; finish_dynarray_constant closes it.
  open_record_on_the_fly("", 1, 4, 1);
  const size_t first = items.size();
  const int32_t offset = dynarray_label_offset();
  emit_ordinal(value_in_size(-1, ptr_sint_def), ptr_sint_def);
  placeholder = reserve_placeholder(size_sint_def);
  // The two header fields must add up to the offset of the first element that
  // dynarray_label_offset() promises. With two 4-byte fields that is 8.
  int64_t counted = recorded_size(first);
  TAsmLabel* element_label = label;
  // At offset 0 the label names the first element itself, so it is placed here, after the header.
  // counted restarts at 0 because the distance is now taken from that label.
  if (offset == 0) {
    ttypedconstitem place{tci_data_label, 0, label_def, {}};
    place.symbol = label != nullptr ? label->name() : std::string();
    items.push_back(std::move(place));
    counted = 0;
    // The block still needs a name for its start, so the caller's label is replaced by a new one.
    // If it was "x", "x" now marks the first element and "x$dynarrlab" the block, which
    // end_separate_data writes into the block's first item.
    label = new TAsmLabel(ctor_asmsym_create{}, &own_labels, place_name_of(label) + "$dynarrlab",
                          AB_LOCAL, AT_DATA);
  }
  if (counted != offset) report_internal_error(ie_typedconst_dynarray_header_size);
  return element_label;
}

trecorddef* trecordingconstbuilder::finish_dynarray_constant(
    tdef* def, int64_t element_count, const trecordedplaceholder& placeholder,
    TAsmLabel* end_label) {
  // The highest index is stored, not the count: five elements store 4, and none store -1 cut to
  // the field's width.
  replace_placeholder(placeholder, value_in_size(element_count - 1, placeholder.def));
  // This closes the label that emit_dynarray_header places only at offset 0, so both conditions
  // must stay the same.
  if (dynarray_label_offset() == 0) {
    ttypedconstitem end{tci_symbol_end, 0, def, {}};
    end.symbol = end_label != nullptr ? end_label->name() : std::string();
    items.push_back(std::move(end));
  }
  // Closing comes last, so that the elements and the end marker lie inside the record.
  return close_record_on_the_fly();
}

// ---------------------------------------------------------------------------
// Section defaults of the object layer

// Answers the usual defaults: code loaded and executable; data, bss and
// thread-variable sections loaded and writable (bss and the stack and heap
// without data); read-only data loaded; debug, stab and other sections
// neither; note and attribute sections their own contents.
void object_section_flags_and_kind(TAsmSectiontype type, TSectionProgbits& contents,
                                   TSectionFlags& flags) {
  flags = TSectionFlags{};
  contents = SPB_None;
  switch (type) {
    case sec_code:
    case sec_init:
    case sec_fini:
    case sec_stub:
      flags.include(SF_A);
      flags.include(SF_X);
      break;
    case sec_rodata:
    case sec_rodata_norel:
    case sec_gcc_except_table:
      flags.include(SF_A);
      break;
    case sec_bss:
    case sec_threadvar:
    case sec_stack:
    case sec_heap:
      flags.include(SF_A);
      flags.include(SF_W);
      // SPB_NOBITS means that the section takes up memory at run time but no room in the file.
      contents = SPB_NOBITS;
      break;
    case sec_note:
      contents = SPB_NOTE;
      break;
    case sec_arm_attribute:
      contents = SPB_ARM_ATTRIBUTES;
      break;
    case sec_none:
    case sec_stab:
    case sec_stabstr:
    case sec_debug_frame:
    case sec_debug_info:
    case sec_debug_line:
    case sec_debug_abbrev:
    case sec_debug_aranges:
    case sec_debug_ranges:
    case sec_debug_loc:
    case sec_debug_loclists:
      break;
    // Any type not listed above counts as writable data. A new type that must be read-only or not
    // loaded needs a case of its own.
    default:
      flags.include(SF_A);
      flags.include(SF_W);
      break;
  }
}

// ---------------------------------------------------------------------------
// Recorded data into list items

void write_recorded_constant_data(TAsmData& data) {
  for (const std::unique_ptr<ttypedconstdata>& recorded : data.constant_data) {
    if (recorded == nullptr || recorded->symbol == nullptr) continue;
    const auto kind = static_cast<TAsmSectiontype>(recorded->section_kind);
    // Only sec_rodata goes to the read-only list; the other kinds, sec_rodata_norel among them, go
    // to the general one.
    TAsmListType list_type = kind == sec_rodata ? al_rotypedconsts : al_typedconsts;
    // This is a reference to the slot, so a list made on the next line is stored in data.
    std::unique_ptr<TAsmList>& list = data.lists[list_type];
    if (list == nullptr) list = std::make_unique<TAsmList>();
    TAsmSymbol* symbol = recorded->symbol;
    const std::vector<uint8_t> image = recorded->bytes();
    const int32_t size = static_cast<int32_t>(image.size());
    // The order of the items is fixed: the section is selected first, then aligned, and only then
    // is the symbol defined, so that it names the aligned start of the bytes.
    list->append_item(new tai_section(kind, recorded->section_name, recorded->alignment,
                                      secorder_default));
    // The count has to be raised by hand for each section item appended.
    ++list->section_count;
    list->append_item(alignment_item_class->create(ctor_align_create{}, recorded->alignment));
    // A local symbol stays visible only inside its object file; any other binding is written as
    // global.
    list->append_item(symbol->bind == AB_LOCAL ? tai_symbol::create(symbol, size)
                                               : tai_symbol::create_with_global_bind(symbol, size));
    list->append_item(tai_string::create_from_buffer(image.data(), size, false));
    // The end marker comes right after the bytes, so it encloses exactly the size given with the
    // symbol.
    list->append_item(new tai_symbol_end(symbol));
  }
  // Emptying the list here keeps a second call from writing the same constants twice.
  data.constant_data.clear();
}
