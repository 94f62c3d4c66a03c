// The DWARF entries of types: ordinal, floating-point and enumeration
// types, arrays, records with their fields, pointers, strings, routine
// types, sets, object types, files, variants and the placeholder types.
// begin_type_entry has placed the definition's entry label (and its typedef)
// before each of these writers runs; end_type_entry follows.

#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "debuginfo/dbgdwarf.h"
#include "debuginfo/dbgdwarf_layout.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of the type writers: definitions the front end cannot
// produce.
constexpr int32_t ie_dwarf_range_size = 2008032201;
constexpr int32_t ie_dwarf_ordinal_kind = 200601287;
constexpr int32_t ie_dwarf_float_kind = 200601289;
constexpr int32_t ie_dwarf_enum_base_size = 2025041701;
constexpr int32_t ie_dwarf_enum_value_size = 2025041601;
constexpr int32_t ie_dwarf_bit_field_too_wide = 2007061201;
constexpr int32_t ie_dwarf_visibility = 2019050720;
constexpr int32_t ie_dwarf2_object_kind = 200602041;
constexpr int32_t ie_dwarf3_object_kind = 200609171;
constexpr int32_t ie_dwarf_variant_type_field = 200609271;
// The 1-based row number is added to this base, so the reported number tells which row of
// variant_rows had no matching field. A failure on the tenth row, VDISPATCH, reports 2006092712.
// Inserting a row shifts the numbers of the rows after it.
constexpr int32_t ie_dwarf_variant_row_field = 2006092702;

// add_block1_attribute is given only the byte count of an expression; the expression bytes
// themselves are appended here by the caller, straight after that call.
TAsmList& dwarf_info() { return current_asm_data->list(al_dwarf_info); }

void emit_byte(uint8_t value) { dwarf_info().append_item(tai_const::create_int8(value)); }

// The caller must have announced exactly bytes.size() as the block length, or a reader loses its
// place in the entry.
void emit_bytes(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) emit_byte(b);
}

// The encoded length depends on the value, so callers that put one inside a block size it with
// dwarf_uleb128_size first.
void emit_uleb(uint64_t value) { dwarf_info().append_item(tai_const::create_unsigned_leb128(value)); }

bool dwarf_cpp_on() { return active_settings.debug_switch_set.contains(ds_dwarf_cpp); }

// A new label to which an entry refers before it is placed: a global data
// label (a local address label on targets that use only local labels).
TAsmLabel* new_forward_label() {
  // Filled in by whichever call runs below. The caller owes the label a place_label directly
  // before the entry it is meant to name.
  TAsmLabel* label = nullptr;
  if (target_info.flags.contains(tf_dwarf_only_local_labels))
    current_asm_data->new_address_label(label);
  else
    current_asm_data->new_global_data_label(label);
  return label;
}

// The field of the record's table under that key; nil when there is none
// or it is no field.
tfieldvarsym* record_field(trecorddef* record, std::string_view key) {
  // A null record, a missing table, an unknown key and a symbol of another kind all give nullptr;
  // write_variant_type turns that into an internal error.
  if (record == nullptr || record->member_table == nullptr) return nullptr;
  tsym* sym = record->member_table->find_symbol(key);
  return sym != nullptr && sym->kind == fieldvarsym ? static_cast<tfieldvarsym*>(sym) : nullptr;
}

// The predefined unsigned or signed ordinal of the size.
tdef* ordinal_of_size(int64_t size, bool is_signed, int32_t error) {
  // Other sizes have no predefined ordinal and end in the caller's error number. There is no value
  // to return after that, so report_internal_error must not come back.
  switch (size) {
    case 1: return is_signed ? shortint_def : byte_def;
    case 2: return is_signed ? smallint_def : word_def;
    case 4: return is_signed ? longint_def : ulong_def;
    case 8: return is_signed ? int64_def : qword_def;
    default: report_internal_error(error);
  }
}

// DW_AT_type referring to the definition's entry; nothing without one.
void add_type_reference(TDebugInfoDwarf& writer, tdef* def) {
  // Leaving the attribute out is how DWARF expresses "no type" or void, so a null definition needs
  // no entry of its own.
  if (def != nullptr) writer.add_reference_attribute(DW_AT_type, writer.entry_label_of_def(def));
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordinal and floating-point types

void TDebugInfoDwarf::write_ordinal_type(TAsmList&, torddef* def) {
  // The writer has three outcomes: a base type with a fixed name for kinds that
  // dwarf_fixed_ordinal_info knows, a base type under the type's own name when its bounds fill the
  // predefined ordinal of its size, and otherwise a subrange of that ordinal. A customint is first
  // mapped to a kind by its range. The high bound is passed as the raw unsigned value, so the sign
  // of the low bound goes along as a flag.
  tordtype kind = def->ord_kind;
  if (kind == customint)
    kind = dwarf_ordinal_kind_for_range(def->low.svalue(), def->high.value,
                                        constexpr_is_negative(def->low));
  tdwarf_base_type_info info;
  // The entry takes its name, encoding and size from info, not from the definition, so a type
  // symbol of another name does not show up here.
  if (dwarf_fixed_ordinal_info(kind, info)) {
    open_entry(DW_TAG_base_type, false);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(info.name));
    add_attribute(DW_AT_encoding, DW_FORM_data1, info.encoding);
    add_attribute(DW_AT_byte_size, DW_FORM_data1, info.byte_size);
    close_entry();
    return;
  }
  // Only the plain integer kinds may go on to the range handling below; any other kind without
  // fixed information is an internal error.
  switch (kind) {
    case u8bit:
    case u16bit:
    case u32bit:
    case s8bit:
    case s16bit:
    case s32bit: break;
    default: report_internal_error(ie_dwarf_ordinal_kind);
  }
  // Signedness follows the low bound and not the ordinal kind: -5..10 is signed, while 0..100 is
  // unsigned even if its kind is s8bit.
  const bool is_signed = constexpr_is_negative(def->low);
  const int32_t encoding = is_signed ? DW_ATE_signed : DW_ATE_unsigned;
  const int32_t bound_form = is_signed ? DW_FORM_sdata : DW_FORM_udata;
  const int64_t size = def->byte_size();
  tdef* base = nullptr;
  // The base is chosen by storage size and signedness. A size of 3 shares the four-byte base, and
  // sizes beyond 4 are refused, since eight-byte types are expected to have been handled before
  // this point.
  switch (size) {
    case 1: base = is_signed ? shortint_def : byte_def; break;
    case 2: base = is_signed ? smallint_def : word_def; break;
    case 3:
    case 4: base = is_signed ? longint_def : ulong_def; break;
    default: report_internal_error(ie_dwarf_range_size);
  }
  auto* base_ord = static_cast<torddef*>(base);
  // The identity test keeps a predefined ordinal from being written as a subrange of itself. The
  // bounds test does the same for a type that merely equals its base. A one-byte unsigned type
  // 0..100 has a smaller range than byte_def and goes on to the subrange entry.
  if (base_ord == def || (def->low == base_ord->low && def->high == base_ord->high)) {
    open_entry(DW_TAG_base_type, false);
    add_type_name(def);
    add_attribute(DW_AT_encoding, DW_FORM_data1, encoding);
    add_attribute(DW_AT_byte_size, DW_FORM_data1, static_cast<int32_t>(size));
    close_entry();
    return;
  }
  open_entry(DW_TAG_subrange_type, false);
  add_type_name(def);
  // The form must match the sign: a bound of -5 needs the signed LEB128 form, while a large
  // unsigned bound is taken from the raw value so that it is not read as negative.
  if (is_signed) {
    add_attribute(DW_AT_lower_bound, bound_form, tdwarf_value::of_int64(def->low.svalue()));
    add_attribute(DW_AT_upper_bound, bound_form, tdwarf_value::of_int64(def->high.svalue()));
  } else {
    add_attribute(DW_AT_lower_bound, bound_form, tdwarf_value::of_uint64(def->low.value));
    add_attribute(DW_AT_upper_bound, bound_form, tdwarf_value::of_uint64(def->high.value));
  }
  add_type_reference(*this, base);
  close_entry();
}

void TDebugInfoDwarf::write_float_type(TAsmList&, tfloatdef* def) {
  int32_t encoding = DW_ATE_float;
  int64_t size = def->byte_size();
  switch (def->float_kind) {
    case s32real:
    case s64real:
    case s80real:
    case sc80real: break;
    // These two kinds hold a 64-bit integer rather than a floating-point value, hence the signed
    // encoding and the size set to 8 whatever the definition reports.
    case s64comp:
    case s64currency:
      encoding = DW_ATE_signed;
      size = 8;
      break;
    default: report_internal_error(ie_dwarf_float_kind);
  }
  open_entry(DW_TAG_base_type, false);
  add_type_name(def);
  add_attribute(DW_AT_encoding, DW_FORM_data1, encoding);
  add_attribute(DW_AT_byte_size, DW_FORM_data1, static_cast<int32_t>(size));
  // An extended value stored in more than its 10 bytes: the value bits sit
  // at the bottom of the storage (the targets are little-endian).
  if (def->type_symbol != nullptr && (def->float_kind == s80real || def->float_kind == sc80real) &&
      size != 10) {
    // DW_AT_bit_offset counts from the most significant bit of the storage, so it equals the
    // unused bits above the value. With 16 bytes of storage it is (16 - 10) * 8 = 48, with 12
    // bytes it is 16.
    add_attribute(DW_AT_bit_size, DW_FORM_data1, 80);
    add_attribute(DW_AT_bit_offset, DW_FORM_data1, static_cast<int32_t>((size - 10) * 8));
  }
  close_entry();
}

// ---------------------------------------------------------------------------
// Enumerations

void TDebugInfoDwarf::write_enumeration_type(TAsmList&, tenumdef* def) {
  const int64_t size = def->byte_size();
  // The entry is declared to have children even if no constant gets written, so the end_children
  // at the bottom must run in every case.
  open_entry(DW_TAG_enumeration_type, true);
  add_type_name(def);
  add_attribute(DW_AT_byte_size, DW_FORM_data1, static_cast<int32_t>(size));
  // An enumeration based on another one refers to that one. A root enumeration refers to the
  // integer type of its size from DWARF 3 on, signed when its lowest value is negative; below
  // version 3 the attribute is left out.
  if (def->base_enum != nullptr)
    add_type_reference(*this, def->base_enum);
  else if (written_version() >= 3)
    add_reference_attribute(
        DW_AT_type, entry_label_of_def(ordinal_of_size(size, def->min_value() < 0,
                                                       ie_dwarf_enum_base_size)));
  close_entry();

  // The constants are written in the same width as the enumeration's storage, so a size other than
  // 1, 2, 4 or 8 has no form and is an internal error.
  int32_t value_form = 0;
  switch (size) {
    case 1: value_form = DW_FORM_data1; break;
    case 2: value_form = DW_FORM_data2; break;
    case 4: value_form = DW_FORM_data4; break;
    case 8: value_form = DW_FORM_data8; break;
    default: report_internal_error(ie_dwarf_enum_value_size);
  }
  const tenumdef* root = def->root_enum();
  // An enumeration without a symbol table of its own borrows the constants of its root, which is
  // why the loop has to filter by this definition's minimum and maximum.
  TSymtable* constants = def->enum_symtable != nullptr ? def->enum_symtable : root->enum_symtable;
  if (constants != nullptr) {
    for (int32_t i = 0; i < constants->sym_list->count(); ++i) {
      tsym* sym = constants->sym_list->item_at(i);
      if (sym == nullptr || sym->kind != enumsym) continue;
      const int32_t value = static_cast<tenumsym*>(sym)->enum_value;
      // Values below the range are skipped, but the first one above it ends the loop, which relies
      // on the list being in ascending order of value. For a range 1..3 over a root 0..4, 0 is
      // skipped, 1 to 3 are written and 4 stops the loop.
      if (value < def->min_value()) continue;
      if (value > def->max_value()) break;
      open_entry(DW_TAG_enumerator, false);
      add_attribute(DW_AT_name, DW_FORM_string,
                    dwarf_name_value(symbol_name_for_dwarf(sym, false)));
      add_attribute(DW_AT_const_value, value_form, tdwarf_value::of_int64(value));
      close_entry();
    }
  }
  end_children();
}

// ---------------------------------------------------------------------------
// Arrays

void TDebugInfoDwarf::write_array_type(TAsmList&, tarraydef* def) {
  const bool dynamic = def_is_dynamic_array(def);
  if (dynamic) {
    // The variable holds a pointer to the elements.
    TAsmLabel* target = new_forward_label();
    // The definition's own entry label stands before this pointer, so whoever refers to the array
    // type reaches the pointer first. The array entry follows as a sibling under the new label,
    // which must be placed between close_entry and the array's open_entry.
    open_entry(DW_TAG_pointer_type, false);
    add_reference_attribute(DW_AT_type, target);
    close_entry();
    place_label(target, ie_dwarf_entry_label_bind);
  }
  const bool bit_packed = def->array_options.contains(ado_IsBitPacked);
  // The attribute and its unit change together: bit-packed elements of 3 bits give a bit stride of
  // 3, other arrays give the distance between elements in bytes.
  const int32_t stride_attribute = bit_packed ? DW_AT_bit_stride : DW_AT_byte_stride;
  const int64_t stride = bit_packed ? def->element_bit_size() : def->element_byte_size();
  // Only an array whose bounds are fixed at compile time gets a total size and an upper bound. For
  // the other kinds the number of elements is known at run time only, so both are left out.
  const bool is_static = !dynamic && !def->array_options.contains(ado_OpenArray) &&
                         !def->array_options.contains(ado_IsArrayOfConst) &&
                         !def->array_options.contains(ado_IsVariant) &&
                         !def->array_options.contains(ado_IsConstructor);
  open_entry(DW_TAG_array_type, true);
  add_type_name(def);
  if (is_static) {
    int64_t size = def->byte_size();
    // The size is written as an unsigned number, so a negative one would turn into a huge value;
    // -1 would become 18446744073709551615.
    if (size < 0) size = 0;
    add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(size));
  }
  add_attribute(stride_attribute, DW_FORM_udata, tdwarf_value::of_uint64(stride));
  add_type_reference(*this, def->element_def);
  close_entry();

  // The child subrange describes the index, not the elements: its type is range_def, while
  // element_def is the type of the array entry itself.
  open_entry(DW_TAG_subrange_type, false);
  // The signed form is needed because an index range may start below zero, as in -5..5.
  add_attribute(DW_AT_lower_bound, DW_FORM_sdata, tdwarf_value::of_int64(def->low_range));
  if (is_static)
    add_attribute(DW_AT_upper_bound, DW_FORM_sdata, tdwarf_value::of_int64(def->high_range));
  add_type_reference(*this, def->range_def);
  close_entry();
  end_children();
}

// A dynamic array is described here by one array entry without a pointer entry in front.
// Expressions for the data location and the upper bound let the debugger follow the pointer and
// find the length at run time. All other arrays use the inherited writer.
void TDebugInfoDwarf3::write_array_type(TAsmList& list, tarraydef* def) {
  if (!def_is_dynamic_array(def)) {
    TDebugInfoDwarf::write_array_type(list, def);
    return;
  }
  open_entry(DW_TAG_array_type, true);
  add_type_name(def);
  add_attribute(DW_AT_byte_stride, DW_FORM_udata,
                tdwarf_value::of_uint64(def->element_byte_size()));
  // The argument 0 is the one emit_located_string_array passes too for strings held through a
  // pointer; strings stored in place pass the size of their length prefix instead.
  const std::vector<uint8_t> location = dwarf_string_data_location(0);
  // DW_FORM_block1 stores its length in a single byte, so an expression may take at most 255
  // bytes, and the length has to equal what emit_bytes appends next.
  add_block1_attribute(DW_AT_data_location, static_cast<int32_t>(location.size()));
  emit_bytes(location);
  add_type_reference(*this, def->element_def);
  close_entry();

  open_entry(DW_TAG_subrange_type, false);
  // Dynamic arrays start at index 0, so this bound is a constant; the upper one is an expression,
  // evaluated by the debugger for the variable at hand.
  add_attribute(DW_AT_lower_bound, DW_FORM_udata, 0);
  const std::vector<uint8_t> upper = dwarf_dynamic_array_upper_bound(target_pointer_size);
  add_block1_attribute(DW_AT_upper_bound, static_cast<int32_t>(upper.size()));
  emit_bytes(upper);
  add_type_reference(*this, def->range_def);
  close_entry();
  end_children();
}

// ---------------------------------------------------------------------------
// Records and their members

void TDebugInfoDwarf::write_record_type(TAsmList&, trecorddef* def) {
  emit_record_entry(def, def->struct_name);
}

// The name is a parameter so that the same code can write a record under another name, as the
// DWARF 2 variant writer does with "Variant". With an empty name the structure stays anonymous.
void TDebugInfoDwarf::emit_record_entry(trecorddef* def, const std::string& name) {
  open_entry(DW_TAG_structure_type, true);
  if (!name.empty()) add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  int64_t size = def->byte_size();
  if (size < 0) size = 0;
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(size));
  close_entry();
  if (def->member_table != nullptr) {
    // Members come out in the order of the symbol list; null slots are passed over.
    for (int32_t i = 0; i < def->member_table->sym_list->count(); ++i)
      if (tsym* sym = def->member_table->sym_list->item_at(i)) emit_member_symbol(sym);
    // The routines become children of the structure, so they have to be written before
    // end_children. An external record gets its fields, constants and properties but no routines.
    if (!def->object_options.contains(oo_is_external))
      emit_table_routines(info_list(), def->member_table);
  }
  end_children();
}

// Sorts a member by its symbol kind. Kinds other than fields, constants and properties write
// nothing here; routines come from emit_table_routines instead.
void TDebugInfoDwarf::emit_member_symbol(tsym* sym) {
  switch (sym->kind) {
    case fieldvarsym: write_field(info_list(), static_cast<tfieldvarsym*>(sym)); break;
    case constsym: emit_constant_entry(static_cast<tconstsym*>(sym), true); break;
    case propertysym: write_property(info_list(), static_cast<tpropertysym*>(sym)); break;
    default: break;
  }
}

// The plain case of emit_field_entry: the field's own name and type, with no offset added.
void TDebugInfoDwarf::write_field(TAsmList&, tfieldvarsym* sym) {
  emit_field_entry(sym, symbol_name_for_dwarf(sym, false), sym->var_type, 0);
}

// Name, type and extra_offset may differ from those of the symbol, so that a variable can be
// written as a member at another place. The type argument affects only DW_AT_type; the bit layout
// and its size still come from sym->var_type.
void TDebugInfoDwarf::emit_field_entry(tabstractvarsym* sym, const std::string& name, tdef* type,
                                       int64_t extra_offset) {
  // A static field takes no room in the instance, so it has no member location to give. Hidden
  // fields are left out as well.
  if (sym->sym_options.contains(sp_static) || sym->visibility == vis_hidden) return;
  int64_t field_offset = 0;
  // For other kinds of variables the offset stays 0 and extra_offset alone gives the position.
  if (sym->kind == fieldvarsym) field_offset = static_cast<tfieldvarsym*>(sym)->field_offset;
  TSymtable* owner = sym->owner;
  // The owner's kind is tested first because the cast to tabstractrecorddef is valid only for
  // records and objects. The result also decides the unit of field_offset: bits in a bit-packed
  // owner, bytes elsewhere.
  const bool bit_packed = owner != nullptr && owner->def_owner != nullptr &&
                          (owner->def_owner->kind == recorddef ||
                           owner->def_owner->kind == objectdef) &&
                          static_cast<tabstractrecorddef*>(owner->def_owner)->is_bit_packed();
  int64_t byte_offset;
  if (bit_packed && sym->var_type != nullptr && def_is_ordinal(sym->var_type)) {
    const int64_t bits = sym->var_type->size_in_bits();
    // The width is written below in a one-byte form, which cannot hold more than 255.
    if (bits > 255) report_internal_error(ie_dwarf_bit_field_too_wide);
    // Here extra_offset goes into the layout and must not be added again afterwards; the other
    // branch adds it itself.
    const tdwarf_bit_field layout =
        dwarf_bit_field_layout(field_offset, bits, sym->var_type->byte_size(), extra_offset);
    byte_offset = layout.byte_offset;
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
    add_attribute(DW_AT_byte_size, DW_FORM_data1, static_cast<int32_t>(layout.unit_size));
    add_attribute(DW_AT_bit_size, DW_FORM_data1, static_cast<int32_t>(bits));
    add_attribute(DW_AT_bit_offset, DW_FORM_data4, static_cast<int32_t>(layout.bit_offset));
  } else {
    // In a bit-packed owner a non-ordinal field still counts its offset in bits, so it is divided
    // down to bytes: offset 24 with an extra_offset of 4 gives byte 3 + 4 = 7.
    byte_offset = (bit_packed ? field_offset / 8 : field_offset) + extra_offset;
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  }
  // The block holds one opcode byte and the LEB128 offset. Offset 5 takes one byte, so the block
  // length is 2; offset 200 takes two, so it is 3.
  add_block1_attribute(DW_AT_data_member_location,
                       dwarf_uleb128_size(static_cast<uint64_t>(byte_offset)) + 1);
  emit_byte(DW_OP_plus_uconst);
  emit_uleb(static_cast<uint64_t>(byte_offset));
  // Visibility has a meaning only for members of an object or a record; a variable with another
  // owner gets no accessibility attribute.
  if (owner != nullptr &&
      (owner->symtable_type == ObjectSymtable || owner->symtable_type == recordsymtable))
    add_accessibility(sym->visibility);
  add_type_reference(*this, type);
  close_entry();
}

// A type without a type symbol is anonymous and gets no name attribute; the callers need not test
// for that.
void TDebugInfoDwarf::add_type_name(tdef* def) {
  if (def->type_symbol != nullptr)
    add_attribute(DW_AT_name, DW_FORM_string,
                  dwarf_name_value(symbol_name_for_dwarf(def->type_symbol, false)));
}

// DWARF knows three access levels, so the strict variants fold into private and protected. Public
// and published members write nothing, and an unknown visibility is an internal error.
void TDebugInfoDwarf::add_accessibility(tvisibility visibility) {
  switch (visibility) {
    case vis_hidden:
    case vis_strictprivate:
    case vis_private:
      add_attribute(DW_AT_accessibility, DW_FORM_data1, DW_ACCESS_private);
      break;
    case vis_strictprotected:
    case vis_protected:
      add_attribute(DW_AT_accessibility, DW_FORM_data1, DW_ACCESS_protected);
      break;
    case vis_public:
    case vis_published: break;
    default: report_internal_error(ie_dwarf_visibility);
  }
}

// ---------------------------------------------------------------------------
// Pointers

void TDebugInfoDwarf::write_pointer_type(TAsmList&, tpointerdef* def) {
  open_entry(DW_TAG_pointer_type, false);
  // An untyped pointer gets no DW_AT_type, which is how DWARF describes a pointer to void.
  if (!def_is_untyped_pointer(def) && def->pointed_def != nullptr)
    add_type_reference(*this, def->pointed_def);
  close_entry();
}

// ---------------------------------------------------------------------------
// Strings

void TDebugInfoDwarf::write_string_type(TAsmList&, tstringdef* def) {
  switch (def->string_kind) {
    // The last argument is the greatest length the kind can have; emit_counted_string_struct uses
    // it as a cap and as the default.
    case st_shortstring: emit_counted_string_struct(def, "ShortString", byte_def, 255); break;
    case st_longstring: emit_counted_string_struct(def, "LongString", ulong_def, 1048576); break;
    // The pointer-based kinds appear as plain pointers to a character, so neither the length nor
    // the string's name is part of the description.
    case st_ansistring:
      open_entry(DW_TAG_pointer_type, false);
      add_type_reference(*this, ansichar_def);
      close_entry();
      break;
    case st_widestring:
    case st_unicodestring:
      open_entry(DW_TAG_pointer_type, false);
      add_type_reference(*this, widechar_def);
      close_entry();
      break;
  }
}

// Writes a structure with a length member and a character member "st", followed by a separate
// array entry for the characters. The member refers to that array before it exists, hence the
// forward label.
void TDebugInfoDwarf::emit_counted_string_struct(tstringdef* def, const std::string& name,
                                                 tdef* length_type, int64_t maximum) {
  int64_t length = def->max_length;
  // A missing or excessive length becomes the maximum. A short string of at most 20 characters
  // keeps 20 and gets a structure size of 1 + 20 = 21.
  if (length <= 0 || length > maximum) length = maximum;
  const int64_t length_size = length_type->byte_size();
  TAsmLabel* characters = new_forward_label();

  open_entry(DW_TAG_structure_type, true);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(length_size + length));
  close_entry();

  open_entry(DW_TAG_member, false);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("length"));
  // One opcode byte plus the single-byte offset 0 make up the two bytes announced.
  add_block1_attribute(DW_AT_data_member_location, 2);
  emit_byte(DW_OP_plus_uconst);
  emit_byte(0);
  add_type_reference(*this, length_type);
  close_entry();

  open_entry(DW_TAG_member, false);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("st"));
  // The characters start right behind the length, at offset 1 for a short string and 4 for a long
  // one. Both offsets fit one LEB128 byte, so the block length comes to 2.
  add_block1_attribute(DW_AT_data_member_location,
                       1 + dwarf_uleb128_size(static_cast<uint64_t>(length_size)));
  emit_byte(DW_OP_plus_uconst);
  emit_uleb(static_cast<uint64_t>(length_size));
  add_reference_attribute(DW_AT_type, characters);
  close_entry();
  end_children();
  // The structure's children must be ended first, or the array would become a child of it. The
  // label goes directly before the array entry so that "st" refers to it.
  place_label(characters, ie_dwarf_entry_label_bind);

  open_entry(DW_TAG_array_type, true);
  int64_t size = def->byte_size();
  if (size < 0) size = 0;
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(size));
  add_attribute(DW_AT_byte_stride, DW_FORM_udata, 1);
  add_type_reference(*this, ansichar_def);
  close_entry();
  open_entry(DW_TAG_subrange_type, false);
  // String characters are counted from 1, so a string of length 20 has the index range 1..20.
  add_attribute(DW_AT_lower_bound, DW_FORM_udata, 1);
  add_attribute(DW_AT_upper_bound, DW_FORM_udata, tdwarf_value::of_uint64(length));
  add_type_reference(*this, length_type);
  close_entry();
  end_children();
}

// With ds_dwarf_cpp set, strings fall back to the structures and character pointers of the base
// writer. Otherwise each kind is an array of characters whose place and length the debugger
// computes by expressions.
void TDebugInfoDwarf3::write_string_type(TAsmList& list, tstringdef* def) {
  if (dwarf_cpp_on()) {
    TDebugInfoDwarf::write_string_type(list, def);
    return;
  }
  // The fixed name only for a named string type.
  const bool named = def->type_symbol != nullptr;
  // The last argument is the size of the length prefix stored in front of the characters: 1 byte
  // for a short string, 4 for a long one. Kinds held through a pointer pass 0, as their length is
  // found by another expression.
  switch (def->string_kind) {
    case st_shortstring:
      emit_located_string_array(named ? "ShortString" : "", ansichar_def, false, 1);
      break;
    case st_longstring:
      emit_located_string_array(named ? "LongString" : "", ansichar_def, false, 4);
      break;
    case st_ansistring:
      emit_located_string_array(named ? "AnsiString" : "", ansichar_def, true, 0);
      break;
    case st_widestring:
      emit_located_string_array(named ? "WideString" : "", widechar_def, true, 0);
      break;
    case st_unicodestring:
      emit_located_string_array(named ? "UnicodeString" : "", widechar_def, true, 0);
      break;
  }
}

void TDebugInfoDwarf3::emit_located_string_array(const std::string& name, tdef* char_type,
                                                 bool through_pointer, int32_t length_size) {
  // An empty name: the string type has no type symbol.
  open_entry(DW_TAG_array_type, true);
  if (!name.empty()) add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  // A string stored in place has to step over its length prefix to reach the first character; one
  // held through a pointer has no prefix in the variable itself.
  const std::vector<uint8_t> location = dwarf_string_data_location(through_pointer ? 0 : length_size);
  add_block1_attribute(DW_AT_data_location, static_cast<int32_t>(location.size()));
  emit_bytes(location);
  add_type_reference(*this, char_type);
  close_entry();

  open_entry(DW_TAG_subrange_type, false);
  add_attribute(DW_AT_lower_bound, DW_FORM_udata, 1);
  std::vector<uint8_t> upper;
  // How the length is found depends on the storage: in the prefix of a counted string, or by way
  // of the pointer. Wide characters on targets with tf_winlikewidestring need an expression of
  // their own, and the remaining pointer strings use one that depends on the pointer size.
  if (!through_pointer)
    upper = dwarf_counted_string_upper_bound(length_size);
  else if (char_type == widechar_def && target_info.flags.contains(tf_winlikewidestring))
    upper = dwarf_winlike_widestring_upper_bound();
  else
    upper = dwarf_pointer_string_upper_bound(target_pointer_size);
  add_block1_attribute(DW_AT_upper_bound, static_cast<int32_t>(upper.size()));
  emit_bytes(upper);
  close_entry();
  end_children();
}

// ---------------------------------------------------------------------------
// Routine types

void TDebugInfoDwarf::write_procedure_type(TAsmList&, tprocvardef* def) {
  if (!def->is_address_only()) {
    // A method pointer or nested routine variable: code and data pointer.
    TAsmLabel* routine_type = new_forward_label();
    // This structure comes directly after the definition's entry label, so references to the type
    // reach the pair of pointers and not the routine type.
    open_entry(DW_TAG_structure_type, true);
    // The 8 bytes are made up of "Proc" at offset 0 and "Self" at offset 4.
    add_attribute(DW_AT_byte_size, DW_FORM_data1, 8);
    close_entry();
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("Proc"));
    add_block1_attribute(DW_AT_data_member_location, 2);
    emit_byte(DW_OP_plus_uconst);
    emit_byte(0);
    add_reference_attribute(DW_AT_type, routine_type);
    close_entry();
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("Self"));
    add_block1_attribute(DW_AT_data_member_location, 2);
    emit_byte(DW_OP_plus_uconst);
    emit_byte(4);
    // The data pointer is described as a tobject_def whatever class the method belongs to, because
    // the type of the variable does not record that class.
    add_type_reference(*this, tobject_def);
    close_entry();
    end_children();
    // Must come directly before emit_subroutine_type, whose entry is the one "Proc" refers to.
    place_label(routine_type, ie_dwarf_entry_label_bind);
  }
  // Serves both cases. For a plain address the routine type itself stands under the definition's
  // entry label; otherwise it stands under routine_type.
  emit_subroutine_type(def);
}

// The type name goes on this entry, so for a method pointer the routine type carries the name and
// the structure before it has none. A routine without a result, or with a void one, gets no
// DW_AT_type.
void TDebugInfoDwarf::emit_subroutine_type(tabstractprocdef* def) {
  open_entry(DW_TAG_subroutine_type, true);
  add_type_name(def);
  add_attribute(DW_AT_prototyped, DW_FORM_flag, 1);
  if (def->return_def != nullptr && !def_is_void(def->return_def))
    add_type_reference(*this, def->return_def);
  close_entry();
  if (def->para_list != nullptr) {
    // Parameters are written in list order, with nothing but null slots left out, so the debugger
    // sees the same sequence as the definition holds.
    for (int32_t i = 0; i < def->para_list->count(); ++i) {
      tparavarsym* para = def->para_list->item_at(i);
      if (para == nullptr) continue;
      open_entry(DW_TAG_formal_parameter, false);
      add_attribute(DW_AT_name, DW_FORM_string,
                    dwarf_name_value(symbol_name_for_dwarf(para, false)));
      add_type_reference(*this, para->var_type);
      close_entry();
    }
  }
  end_children();
}

// ---------------------------------------------------------------------------
// Sets

void TDebugInfoDwarf2::write_set_type(TAsmList&, tsetdef* def) { emit_set_entry(def); }
// Uses the emit_set_entry of TDebugInfoDwarf2, which tells the versions apart by written_version
// itself.
void TDebugInfoDwarf3::write_set_type(TAsmList&, tsetdef* def) { emit_set_entry(def); }

void TDebugInfoDwarf2::emit_set_entry(tsetdef* def) {
  const int64_t size = def->byte_size();
  // Below version 3 a set is shown as an unsigned number of its size, without its elements, unless
  // ds_dwarf_sets asks for a real set entry.
  if (written_version() < 3 && !active_settings.debug_switch_set.contains(ds_dwarf_sets)) {
    open_entry(DW_TAG_base_type, false);
    add_type_name(def);
    add_attribute(DW_AT_encoding, DW_FORM_data1, DW_ATE_unsigned);
    add_attribute(DW_AT_byte_size, DW_FORM_data2, static_cast<int32_t>(size));
    close_entry();
    return;
  }
  open_entry(DW_TAG_set_type, false);
  add_type_name(def);
  add_attribute(DW_AT_byte_size, DW_FORM_data2, static_cast<int32_t>(size));
  // Without an element type there is no range to describe, so the entry ends with its size and no
  // reference.
  if (def->element_def == nullptr) {
    close_entry();
    return;
  }
  // The range of the elements is a sibling written after the set entry, so it needs a label that
  // the set can refer to in advance.
  TAsmLabel* range = new_forward_label();
  add_reference_attribute(DW_AT_type, range);
  close_entry();
  place_label(range, ie_dwarf_entry_label_bind);
  // The high bound of the element type.
  int64_t high = def->set_max;
  // The element type's own high bound replaces set_max for ordinals and enumerations, while the
  // low bound remains set_base, where the set's storage begins. Elements 3..7 with a set_base of 0
  // thus give 0..7.
  if (def->element_def->kind == orddef)
    high = static_cast<torddef*>(def->element_def)->high.svalue();
  else if (def->element_def->kind == enumdef)
    high = static_cast<tenumdef*>(def->element_def)->max_value();
  open_entry(DW_TAG_subrange_type, false);
  add_attribute(DW_AT_lower_bound, DW_FORM_sdata, tdwarf_value::of_int64(def->set_base));
  add_attribute(DW_AT_upper_bound, DW_FORM_sdata, tdwarf_value::of_int64(high));
  add_type_reference(*this, def->element_def);
  close_entry();
}

// ---------------------------------------------------------------------------
// Object types

void TDebugInfoDwarf2::write_class_type(TAsmList&, tobjectdef* def) {
  switch (def->object_kind) {
    case odt_class:
    case odt_helper:
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface:
      // Variables of these kinds hold a reference, so the definition's entry label names a pointer
      // and the class entry gets a second label. That struct label is only referred to here;
      // emit_object_struct binds it, which is why true is passed.
      open_entry(DW_TAG_pointer_type, false);
      add_reference_attribute(DW_AT_type, struct_label_of_def(def));
      close_entry();
      emit_object_struct(def, true, def->struct_name);
      break;
    // These kinds are stored in place, so the class entry itself stands under the definition's
    // entry label and no struct label is placed.
    case odt_object:
    case odt_cppclass: emit_object_struct(def, false, def->struct_name); break;
    // No pointer entry is written, so the entry label and the struct label both name the class
    // entry. The external name is preferred when there is one.
    case odt_objcclass:
      emit_object_struct(def, true,
                         def->external_name != nullptr ? *def->external_name : def->struct_name);
      break;
    // A protocol has no layout to describe and is shown as a pointer to the untyped pointer type.
    case odt_objcprotocol:
      open_entry(DW_TAG_pointer_type, false);
      add_type_reference(*this, void_pointer);
      close_entry();
      break;
    default: report_internal_error(ie_dwarf2_object_kind);
  }
}

// Differs from the DWARF 2 writer in two ways: classes and helpers use struct_real_name, and
// interfaces get entries of their own kind without a pointer entry in front. The other kinds are
// written alike.
void TDebugInfoDwarf3::write_class_type(TAsmList&, tobjectdef* def) {
  switch (def->object_kind) {
    case odt_class:
    case odt_helper:
      open_entry(DW_TAG_pointer_type, false);
      add_reference_attribute(DW_AT_type, struct_label_of_def(def));
      close_entry();
      emit_object_struct(def, true, def->struct_real_name);
      break;
    case odt_interfacecom:
    case odt_interfacecorba:
    case odt_dispinterface: {
      const bool has_interfaces =
          def->implemented_interfaces != nullptr && !def->implemented_interfaces->empty();
      const bool has_symbols =
          def->member_table != nullptr && def->member_table->sym_list->count() > 0;
      // An interface with nothing to list is opened without children, so end_children must not
      // follow. If any of the three conditions fails, the entry is opened with children and has to
      // be closed by end_children.
      if (def->parent_def == nullptr && !has_interfaces && !has_symbols) {
        emit_interface_struct_head(def, false);
        break;
      }
      emit_interface_struct_head(def, true);
      // Ancestors come before members. Routines are not listed for interfaces, since
      // emit_member_symbol ignores their symbols and emit_table_routines is not called.
      emit_parent_inheritance(def);
      if (def->member_table != nullptr)
        for (int32_t i = 0; i < def->member_table->sym_list->count(); ++i)
          if (tsym* sym = def->member_table->sym_list->item_at(i)) emit_member_symbol(sym);
      end_children();
      break;
    }
    case odt_object:
    case odt_cppclass: emit_object_struct(def, false, def->struct_name); break;
    case odt_objcclass:
      emit_object_struct(def, true,
                         def->external_name != nullptr ? *def->external_name : def->struct_name);
      break;
    case odt_objcprotocol:
      open_entry(DW_TAG_pointer_type, false);
      add_type_reference(*this, void_pointer);
      close_entry();
      break;
    default: report_internal_error(ie_dwarf3_object_kind);
  }
}

// Writes the class entry and its children in this order: parent, pointer to the method table,
// members, routines. place_struct_label must be true for the kinds that others reach through
// struct_label_of_def, because this is where the label is bound.
void TDebugInfoDwarf2::emit_object_struct(tobjectdef* def, bool place_struct_label,
                                          const std::string& name) {
  if (place_struct_label) place_label(struct_label_of_def(def), ie_dwarf_entry_label_bind);
  const bool objc_class = def->object_kind == odt_objcclass;
  open_entry(DW_TAG_class_type, true);
  if (!name.empty()) add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(name));
  // The size is that of the instance data, not of the reference to it; without a member table it
  // is 0.
  const int64_t instance_size = def->member_table != nullptr ? def->member_table->data_size : 0;
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(instance_size));
  if (objc_class) add_attribute(DW_AT_APPLE_runtime_class, DW_FORM_data1, 16);
  close_entry();

  if (def->parent_def != nullptr) {
    open_entry(DW_TAG_inheritance, false);
    add_attribute(DW_AT_accessibility, DW_FORM_data1, DW_ACCESS_public);
    // The parent's part begins at offset 0 of the instance, so its fields keep their own offsets.
    add_block1_attribute(DW_AT_data_member_location, 2);
    emit_byte(DW_OP_plus_uconst);
    emit_byte(0);
    // The reference below needs the parent's entry to exist, so an unused parent is marked as
    // used. A parent in any other state is left alone.
    if (def->parent_def->debug_state == dbg_state_unused)
      def->parent_def->debug_state = dbg_state_used;
    // For a type handled by reference the parent's entry label names a pointer, and a class cannot
    // inherit from that, so the parent's struct label is taken instead.
    add_reference_attribute(DW_AT_type, is_implicitly_dereferenced_def(def)
                                            ? struct_label_of_def(def->parent_def)
                                            : entry_label_of_def(def->parent_def));
    close_entry();
  }
  // Only the first type of a chain that has a method table writes the member. If a parent already
  // has one, a descendant finds it through the inheritance entry, and writing it again would show
  // it twice.
  if (def->object_options.contains(oo_has_vmt) &&
      (def->parent_def == nullptr || !def->parent_def->object_options.contains(oo_has_vmt))) {
    const uint64_t offset = static_cast<uint64_t>(def->vmt_pointer_offset());
    open_entry(DW_TAG_member, false);
    add_attribute(DW_AT_artificial, DW_FORM_flag, 1);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("_vptr$" + def->struct_name));
    // The block is one opcode byte plus the encoded offset: 2 bytes for offset 0, 3 bytes for
    // offset 200.
    add_block1_attribute(DW_AT_data_member_location, 1 + dwarf_uleb128_size(offset));
    emit_byte(DW_OP_plus_uconst);
    emit_uleb(offset);
    // As with the parent above, the type has to be marked before it is referred to.
    if (void_pointer->debug_state == dbg_state_unused) void_pointer->debug_state = dbg_state_used;
    add_type_reference(*this, void_pointer);
    close_entry();
  }
  if (def->member_table != nullptr)
    for (int32_t i = 0; i < def->member_table->sym_list->count(); ++i)
      if (tsym* sym = def->member_table->sym_list->item_at(i)) emit_member_symbol(sym);
  // The position of end_children decides where the routines land: for an Objective-C class they
  // follow as siblings of the class entry, for the other kinds they are its children.
  if (objc_class) end_children();
  if (!def->object_options.contains(oo_is_external) && def->member_table != nullptr)
    emit_table_routines(info_list(), def->member_table);
  if (!objc_class) end_children();
}

// Writes the opening entry alone. A caller that passes true for has_children has to add the
// children and call end_children.
void TDebugInfoDwarf3::emit_interface_struct_head(tobjectdef* def, bool has_children) {
  // struct_name decides between a named interface entry and an anonymous structure, but the name
  // written is struct_real_name.
  if (!def->struct_name.empty()) {
    open_entry(DW_TAG_interface_type, has_children);
    add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value(def->struct_real_name));
  } else {
    open_entry(DW_TAG_structure_type, has_children);
  }
  const int64_t instance_size = def->member_table != nullptr ? def->member_table->data_size : 0;
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(instance_size));
  // The expression takes the address of the variable and reads the pointer stored there. As
  // DW_AT_allocated, a nil pointer yields 0 and means that there is no instance; as
  // DW_AT_data_location, the same two operations give the address of the instance.
  add_block1_attribute(DW_AT_allocated, 2);
  emit_byte(DW_OP_push_object_address);
  emit_byte(DW_OP_deref);
  add_block1_attribute(DW_AT_data_location, 2);
  emit_byte(DW_OP_push_object_address);
  emit_byte(DW_OP_deref);
  close_entry();
}

// The parent and the implemented interfaces are written alike, as inheritance entries without a
// location. They refer to entry labels, since interfaces have no separate struct label here.
void TDebugInfoDwarf3::emit_parent_inheritance(tobjectdef* def) {
  if (def->parent_def != nullptr) {
    open_entry(DW_TAG_inheritance, false);
    add_type_reference(*this, def->parent_def);
    close_entry();
  }
  if (def->implemented_interfaces == nullptr) return;
  for (const auto& entry : *def->implemented_interfaces) {
    if (entry == nullptr || entry->interface_def == nullptr) continue;
    open_entry(DW_TAG_inheritance, false);
    add_type_reference(*this, entry->interface_def);
    close_entry();
  }
}

// ---------------------------------------------------------------------------
// Files

void TDebugInfoDwarf2::write_file_type(TAsmList&, tfiledef* def) {
  // The inner layout of a file variable is not described; the debugger gets its name and size.
  open_entry(DW_TAG_structure_type, false);
  add_type_name(def);
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(def->byte_size()));
  close_entry();
}

void TDebugInfoDwarf3::write_file_type(TAsmList&, tfiledef* def) {
  open_entry(DW_TAG_file_type, false);
  add_type_name(def);
  add_attribute(DW_AT_byte_size, DW_FORM_data2, static_cast<int32_t>(def->byte_size()));
  // Only a typed file has an element type to refer to; the other kinds of files carry just their
  // name and size.
  if (def->file_kind == ft_typed && def->element_def != nullptr)
    add_type_reference(*this, def->element_def);
  close_entry();
}

// ---------------------------------------------------------------------------
// Untyped parameters and undefined types

namespace {
// What DWARF 2 writes for both: an unsigned base type of size 0.
void emit_formal_def_base(TDebugInfoDwarf& writer) {
  writer.open_entry(DW_TAG_base_type, false);
  // The fixed name is used for both kinds of definition, even where an undefined type has a type
  // symbol of its own.
  writer.add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("FormalDef"));
  writer.add_attribute(DW_AT_encoding, DW_FORM_data1, DW_ATE_unsigned);
  writer.add_attribute(DW_AT_byte_size, DW_FORM_data1, 0);
  writer.close_entry();
}
}  // namespace

void TDebugInfoDwarf2::write_untyped_parameter_type(TAsmList&, tformaldef*) {
  emit_formal_def_base(*this);
}

void TDebugInfoDwarf2::write_undefined_type(TAsmList&, tundefineddef*) {
  emit_formal_def_base(*this);
}

void TDebugInfoDwarf3::write_untyped_parameter_type(TAsmList&, tformaldef*) {
  // With ds_dwarf_cpp set, the DWARF 2 form is used in place of the unspecified type.
  if (dwarf_cpp_on()) {
    emit_formal_def_base(*this);
    return;
  }
  open_entry(DW_TAG_unspecified_type, false);
  close_entry();
}

void TDebugInfoDwarf3::write_undefined_type(TAsmList&, tundefineddef* def) {
  open_entry(DW_TAG_unspecified_type, false);
  // An undefined type may have a name, which is kept here; the untyped parameter above is written
  // without one.
  add_type_name(def);
  close_entry();
}

// ---------------------------------------------------------------------------
// Variants

void TDebugInfoDwarf2::write_variant_type(TAsmList&, tvariantdef*) {
  // DWARF 2 output shows a variant as the plain TVARDATA record under the name "Variant", with all
  // its fields side by side. Without such a record nothing is written.
  if (tvardata_def != nullptr && tvardata_def->kind == recorddef)
    emit_record_entry(static_cast<trecorddef*>(tvardata_def), "Variant");
}

namespace {
struct tvariant_row {
  // Written as DW_AT_discr_value, which a debugger compares with the VTYPE field to pick the
  // matching entry.
  int32_t code;
  const char* field;  // nil: no field
  // The row is left out unless f_softfpu is among the features.
  bool needs_softfpu;
};

// The variant type codes and the TVARDATA field that holds each.
constexpr tvariant_row variant_rows[] = {
    {0, nullptr, false},         {1, nullptr, false},        {2, "VSMALLINT", false},
    {3, "VINTEGER", false},      {4, "VSINGLE", true},       {5, "VDOUBLE", true},
    {6, "VCURRENCY", true},      {7, "VDATE", true},         {8, "VOLESTR", false},
    {9, "VDISPATCH", false},     {10, "VERROR", false},      {11, "VBOOLEAN", false},
    {12, nullptr, false},        {13, "VUNKNOWN", false},    {14, nullptr, false},
    {16, "VSHORTINT", false},    {17, "VBYTE", false},       {18, "VWORD", false},
    {19, "VLONGWORD", false},    {20, "VINT64", false},      {21, "VQWORD", false},
    {36, "VRECORD", false},      {72, nullptr, false},       {256, "VSTRING", false},
    {257, "VANY", false},        {8192, "VARRAY", false},    {16384, "VPOINTER", false},
};
}  // namespace

// Describes a variant as a structure holding one variant part. Its first child is the VTYPE field,
// and one variant entry per row follows, so the debugger shows the field that fits the current
// type code. The entries are nested, and each one opened with children needs its own end_children.
void TDebugInfoDwarf3::write_variant_type(TAsmList&, tvariantdef*) {
  if (tvardata_def == nullptr || tvardata_def->kind != recorddef) return;
  auto* record = static_cast<trecorddef*>(tvardata_def);
  int64_t size = record->byte_size();
  if (size < 0) size = 0;
  open_entry(DW_TAG_structure_type, true);
  add_attribute(DW_AT_name, DW_FORM_string, dwarf_name_value("Variant"));
  add_attribute(DW_AT_byte_size, DW_FORM_udata, tdwarf_value::of_uint64(size));
  close_entry();

  TAsmLabel* discriminant = new_forward_label();
  open_entry(DW_TAG_variant_part, true);
  // The discriminant is the VTYPE member written just below, so the reference goes to a label that
  // is not placed yet.
  add_reference_attribute(DW_AT_discr, discriminant);
  close_entry();
  tfieldvarsym* type_field = record_field(record, "VTYPE");
  if (type_field == nullptr) report_internal_error(ie_dwarf_variant_type_field);
  // Must stand directly before the write_field call, whose member entry then becomes the
  // discriminant.
  place_label(discriminant, ie_dwarf_entry_label_bind);
  write_field(info_list(), type_field);

  int32_t row_number = 0;
  for (const tvariant_row& row : variant_rows) {
    // Counted before a row can be skipped, so the number matches the position in the table
    // whichever rows are left out.
    ++row_number;
    if (row.needs_softfpu && !features.contains(f_softfpu)) continue;
    // A code without a field still gets an entry, with no children, so the debugger knows the code
    // and shows no value for it. No end_children belongs to this entry.
    if (row.field == nullptr) {
      open_entry(DW_TAG_variant, false);
      add_attribute(DW_AT_discr_value, DW_FORM_udata, row.code);
      close_entry();
      continue;
    }
    open_entry(DW_TAG_variant, true);
    add_attribute(DW_AT_discr_value, DW_FORM_udata, row.code);
    close_entry();
    tfieldvarsym* field = record_field(record, row.field);
    if (field == nullptr) report_internal_error(ie_dwarf_variant_row_field + row_number);
    // The member keeps its offset within TVARDATA, which is right because the variant part adds no
    // offset of its own.
    write_field(info_list(), field);
    end_children();
  }
  // The first call ends the variant part, the second one the structure around it.
  end_children();
  end_children();
}
