// Assembler items in unit files: one record per item (marker byte 254,
// the kind byte, the item's fields) and the end record 254, 0; the class
// table that says which kinds can be loaded; the passes that turn an
// item's pointers into stored references and back.
//
// Assembler symbols are never stored (four zero bytes in their place), so
// a loaded item holds no symbol and no label.  Fields of an item that the
// record does not carry load cleared.

#include <cmath>
#include <cstring>
#include <memory>

#include "asmlists/aasmtai.h"
#include "base/comphook.h"
#include "base/verbose.h"
#include "parser/psystem.h"
#include "symbols/symppu.h"
#include "symbols/symvar.h"
#include "wasm/cpubase.h"

// Saves the items of assembler lists in unit files and builds them again on loading.
// write_item_to_unit_file puts the marker and kind in front and the item adds its own fields;
// load_item_from_unit_file reads those two bytes, finds the kind in this table and has the class's
// loading constructor read the fields. A record has no total length and no field tags, so each
// reader must match its writer in order and width, base class first. fill_asm_item_class_table
// must run before the first load; build_deref_info belongs before writing, resolve_deref_info
// after loading.
const tai_class* item_class_by_kind[asm_item_kind_max + 1] = {};

namespace {

// A field the record holds as raw bytes, never converted between byte
// orders.
template <typename T>
void write_raw_field(Tcompilerppufile& file, const T& value) {
  // The number of bytes follows from T alone, so changing the type of a field stored this way
  // changes the record layout.
  file.write_data(&value, sizeof value);
}

// Counterpart of write_raw_field: T must have the same size and byte layout as the type that was
// written, because nothing in the record tells them apart.
template <typename T>
void read_raw_field(Tcompilerppufile& file, T& value) {
  file.read_data(&value, sizeof value);
}

// A damaged record ends the compile with the unit file's read error.
[[noreturn]] void report_damaged_record(Tcompilerppufile& file) {
  // The flag is set here because some callers get this far with reads that succeeded but gave an
  // impossible value, such as an operand count that is too large. Without it check_read_error
  // would have no error to act on.
  file.error = true;
  file.check_read_error();
  // check_read_error does not return once the error is set.
  throw ECompilerAbort();
}

// The 80-bit extended value (little-endian: 64-bit mantissa with its
// explicit integer bit, then sign and 15-bit exponent) as a double.
double extended_to_double(const uint8_t* extended) {
  // Copying avoids any alignment demand on the buffer. The bytes are taken as they lie, so the
  // result relies on a little-endian host.
  uint64_t mantissa = 0;
  uint16_t sign_exponent = 0;
  std::memcpy(&mantissa, extended, 8);
  std::memcpy(&sign_exponent, extended + 8, 2);
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & 0x7FFF;
  double value;
  // The largest exponent marks infinity or NaN. The shift drops the explicit integer bit, so a
  // mantissa with nothing below that bit is infinity. Otherwise the mantissa counts as an integer,
  // 63 binary places too large: for -2.0 it is 2^63 with exponent 16384, so ldexp scales by 16384
  // - 16383 - 63 = -62 and gives 2, negated at the end. The cast to double rounds a mantissa that
  // needs more than 53 bits.
  if (exponent == 0x7FFF)
    value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
  else
    value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -value : value;
}

// A double as the 80-bit extended value of the same number.
void double_to_extended(double value, uint8_t* extended) {
  // Splits the double into sign, 11-bit exponent and 52-bit fraction, then rebuilds it with the
  // wider exponent and an explicit integer bit. Every double fits exactly, so nothing is rounded
  // here.
  uint64_t bits = 0;
  std::memcpy(&bits, &value, 8);
  const uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  // Both stay zero when exponent and fraction are zero, which gives an extended zero; the sign is
  // added separately, so negative zero keeps its sign.
  uint64_t mantissa = 0;
  int result_exponent = 0;
  if (exponent == 0x7FF) {
    result_exponent = 0x7FFF;
    // Moving the fraction up by 11 puts its top bit at bit 62, just below the integer bit. An
    // infinity keeps a zero fraction and a NaN keeps its nonzero one.
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent != 0) {
    // Changes the exponent bias from 1023 to 16383. For 1.5 the stored exponent 1023 becomes
    // 16383, and the fraction 2^51 moves to bit 62, so the mantissa is 0xC000000000000000.
    result_exponent = exponent - 1023 + 16383;
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (fraction != 0) {
    // A subnormal double is a normal extended value.
    int top = 63;
    while ((fraction >> top) == 0) --top;
    // The loop ends because the fraction is not zero, leaving top at its highest set bit, which is
    // shifted up to become the integer bit. The smallest subnormal has fraction 1 and top 0, so
    // the mantissa is 2^63 and the exponent 0 - 1074 + 16383 = 15309.
    mantissa = fraction << (63 - top);
    result_exponent = top - 1074 + 16383;
  }
  const uint16_t sign_exponent = static_cast<uint16_t>(sign | result_exponent);
  // Exactly ten bytes are written; whatever follows them in the caller's buffer is left as it was.
  std::memcpy(extended, &mantissa, 8);
  std::memcpy(extended + 8, &sign_exponent, 2);
}

// A null entry fails the cast just as an entry of another class does, so both end in the internal
// error. Callers for which null has a meaning must test for it first.
tai* as_item(TLinkedListItem* entry) {
  auto* item = dynamic_cast<tai*>(entry);
  if (item == nullptr) report_internal_error(ie_asm_item_missing);
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records of a list

void write_item_to_unit_file(Tcompilerppufile& file, TLinkedListItem* entry) {
  // Null is the request for an end record and must not reach as_item. An entry that is not an
  // assembler item is still an error and does not silently end the list.
  tai* item = entry != nullptr ? as_item(entry) : nullptr;
  file.write_byte(asm_item_record_marker);
  if (item == nullptr) {
    file.write_byte(ait_none);
    return;
  }
  // The kind comes before the fields because the loader has to choose the class before it can read
  // anything else.
  file.write_byte(item->kind);
  item->write_to_unit_file(file);
}

// Returns null for the end record, so a caller can read items until it gets null. In every other
// case it returns a new item or does not return normally.
TLinkedListItem* load_item_from_unit_file(Tcompilerppufile& file) {
  const uint8_t marker = file.read_byte();
  // A short entry is the unit file's read error, not a wrong marker.
  if (file.error) report_damaged_record(file);
  if (marker != asm_item_record_marker) report_internal_error(ie_asm_item_bad_marker);
  const uint8_t kind = file.read_byte();
  // Checked again before the kind is used, since a byte from a failed read could pass for the end
  // record and cut the list short unnoticed.
  if (file.error) report_damaged_record(file);
  if (kind == ait_none) return nullptr;
  // Must come before the lookup: the table has asm_item_kind_max + 1 places, so a larger kind
  // would index past its end.
  if (kind > asm_item_kind_max) report_internal_error(ie_asm_item_bad_kind);
  const tai_class* item_class = item_class_by_kind[kind];
  // A null place means that the kind has no loading class, or that the table has not been filled
  // yet.
  if (item_class == nullptr) report_internal_error(ie_asm_item_no_class);
  // The kind is handed to the constructor because its byte has already been consumed; the
  // constructor starts reading at the first field.
  return item_class->create(ctor_item_load{}, static_cast<taitype>(kind), file);
}

void build_item_deref_info(TLinkedListItem* entry) { as_item(entry)->build_deref_info(); }

void resolve_item_deref_info(TLinkedListItem* entry) { as_item(entry)->resolve_deref_info(); }

// ---------------------------------------------------------------------------
// The class table

namespace {

// The table stores the addresses of these objects, which is sound because objects at namespace
// scope live until the program ends.
const TClassOf<tai_align_abstract, tai_class> tai_align_abstract_load_class;
const TClassOf<tai_section, tai_class> tai_section_load_class;
const TClassOf<tai_comment, tai_class> tai_comment_load_class;
const TClassOf<tai_string, tai_class> tai_string_load_class;
const TClassOf<tai_cpu_abstract_sym, tai_class> tai_cpu_abstract_sym_load_class;
const TClassOf<tai_datablock, tai_class> tai_datablock_load_class;
const TClassOf<tai_symbol, tai_class> tai_symbol_load_class;
const TClassOf<tai_symbol_end, tai_class> tai_symbol_end_load_class;
const TClassOf<tai_directive, tai_class> tai_directive_load_class;
const TClassOf<tai_label, tai_class> tai_label_load_class;
const TClassOf<tai_const, tai_class> tai_const_load_class;
const TClassOf<tai_realconst, tai_class> tai_realconst_load_class;
const TClassOf<tai_stab, tai_class> tai_stab_load_class;
const TClassOf<tai_force_line, tai_class> tai_force_line_load_class;
const TClassOf<tai_function_name, tai_class> tai_function_name_load_class;
const TClassOf<tai_symbolpair, tai_class> tai_symbolpair_load_class;
const TClassOf<tai_cutobject, tai_class> tai_cutobject_load_class;
const TClassOf<tai_regalloc, tai_class> tai_regalloc_load_class;
const TClassOf<tai_tempalloc, tai_class> tai_tempalloc_load_class;
const TClassOf<tai_marker, tai_class> tai_marker_load_class;
const TClassOf<tai_seh_directive, tai_class> tai_seh_directive_load_class;

}  // namespace

// This pointer and the next are variables, so another class can be put in for instructions or
// alignments. That has to happen before fill_asm_item_class_table runs, because it copies their
// current values; a later change has no effect until the table is filled again.
const tai_class* instruction_load_class = &tai_cpu_abstract_sym_load_class;
const tai_class* alignment_load_class = &tai_align_abstract_load_class;

// Clearing everything first makes a repeated call start afresh and leaves null for any kind not
// named below, which load_item_from_unit_file then rejects.
void fill_asm_item_class_table() {
  for (const tai_class*& entry : item_class_by_kind) entry = nullptr;
  item_class_by_kind[ait_none] = nullptr;
  item_class_by_kind[ait_align] = alignment_load_class;
  item_class_by_kind[ait_section] = &tai_section_load_class;
  item_class_by_kind[ait_comment] = &tai_comment_load_class;
  item_class_by_kind[ait_string] = &tai_string_load_class;
  item_class_by_kind[ait_instruction] = instruction_load_class;
  item_class_by_kind[ait_datablock] = &tai_datablock_load_class;
  item_class_by_kind[ait_symbol] = &tai_symbol_load_class;
  item_class_by_kind[ait_symbol_end] = &tai_symbol_end_load_class;
  item_class_by_kind[ait_directive] = &tai_directive_load_class;
  item_class_by_kind[ait_label] = &tai_label_load_class;
  item_class_by_kind[ait_const] = &tai_const_load_class;
  item_class_by_kind[ait_realconst] = &tai_realconst_load_class;
  item_class_by_kind[ait_stab] = &tai_stab_load_class;
  item_class_by_kind[ait_force_line] = &tai_force_line_load_class;
  item_class_by_kind[ait_function_name] = &tai_function_name_load_class;
  item_class_by_kind[ait_symbolpair] = &tai_symbolpair_load_class;
  item_class_by_kind[ait_cutobject] = &tai_cutobject_load_class;
  item_class_by_kind[ait_regalloc] = &tai_regalloc_load_class;
  item_class_by_kind[ait_tempalloc] = &tai_tempalloc_load_class;
  item_class_by_kind[ait_marker] = &tai_marker_load_class;
  item_class_by_kind[ait_seh_directive] = &tai_seh_directive_load_class;
}

// ---------------------------------------------------------------------------
// Base classes

tai::tai(ctor_item_load, taitype item_kind, Tcompilerppufile&) : kind(item_kind) {}

// Adds nothing to the record. The derived writers still call their base first, in step with the
// constructors, where the base part is read before the derived fields.
void tai::write_to_unit_file(Tcompilerppufile&) {}

tailineinfo::tailineinfo(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), source_position(file.read_file_pos()) {}

// The position must precede the derived fields, because the loading constructor reads it in its
// initializer list, before any derived constructor body runs.
void tailineinfo::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_file_pos(source_position);
}

// ---------------------------------------------------------------------------
// Structural items

tai_section::tai_section(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), section_order(secorder_begin) {
  section_type = file.read_enum(sec_note);
  alignment = file.read_int32();
  name = file.read_short_string();
  flags = read_set_byte<TSectionFlags>(file);
  contents = file.read_enum(SPB_ARM_ATTRIBUTES);
}

// section_order is not part of the record, so a section loads with secorder_begin whatever it had
// when written.
void tai_section::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(section_type);
  file.write_int32(alignment);
  file.write_short_string(name);
  write_set_byte(file, flags);
  file.write_byte(contents);
}

tai_symbol::tai_symbol(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  // Reads the place of the symbol, which holds no symbol, so that size and is_global are read from
  // the right bytes.
  symbol = file.read_asm_symbol();
  size = file.read_int32();
  is_global = file.read_bool();
}

void tai_symbol::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_asm_symbol(symbol);
  file.write_int32(size);
  file.write_bool(is_global);
}

tai_symbol_end::tai_symbol_end(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file), symbol(file.read_asm_symbol()) {}

void tai_symbol_end::write_to_unit_file(Tcompilerppufile& file) {
  tailineinfo::write_to_unit_file(file);
  file.write_asm_symbol(symbol);
}

tai_label::tai_label(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), label(nullptr) {
  // The results of both reads are dropped, but the reads must stay: they step over the symbol's
  // place and the extra byte, and without them the next record would start in the middle of this
  // one.
  file.read_asm_symbol();
  file.read_byte();
}

void tai_label::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_asm_symbol(label);
  // Fills the byte that the loading constructor skips; its value is not looked at.
  file.write_byte(0);
}

// Marks the label as placed because this item is its position in the list. An item loaded from a
// unit file has a null label, so the test is needed and nothing happens for it.
void tai_label::resolve_deref_info() {
  if (label != nullptr) label->is_placed = true;
}

tai_directive::tai_directive(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file) {
  name = file.read_ansi_string();
  directive = file.read_enum(asd_option);
}

void tai_directive::write_to_unit_file(Tcompilerppufile& file) {
  tailineinfo::write_to_unit_file(file);
  file.write_ansi_string(name);
  file.write_byte(directive);
}

tai_symbolpair::tai_symbolpair(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  pair_kind = file.read_enum(spk_localentry);
  symbol_name = file.read_short_string();
  value_name = file.read_short_string();
}

void tai_symbolpair::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(pair_kind);
  file.write_short_string(symbol_name);
  file.write_short_string(value_name);
}

tai_comment::tai_comment(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), text(file.read_ansi_string()) {}

void tai_comment::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_ansi_string(text);
}

// The text is not stored.
tai_stab::tai_stab(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), stab_type(stab_stabs) {}

// The record is just the marker and the kind. The stab type is dropped along with the text, so
// every loaded item has stab_stabs.
void tai_stab::write_to_unit_file(Tcompilerppufile& file) { tai::write_to_unit_file(file); }

// Has no fields of its own: the source position read by tailineinfo is the whole content.
tai_force_line::tai_force_line(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file) {}

// The name is not stored.
tai_function_name::tai_function_name(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {}

void tai_function_name::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
}

tai_cutobject::tai_cutobject(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), place(file.read_enum(cut_end)) {}

void tai_cutobject::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(place);
}

tai_marker::tai_marker(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file), marker(file.read_enum(mark_Position)) {}

void tai_marker::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(marker);
}

tai_tempalloc::tai_tempalloc(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  position = file.read_int32();
  size = file.read_int32();
  is_allocation = file.read_bool();
}

void tai_tempalloc::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_int32(position);
  file.write_int32(size);
  file.write_bool(is_allocation);
}

tai_regalloc::tai_regalloc(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  // The register goes in as raw bytes, so its stored width is that of the register_ field; action
  // and keep follow directly after it.
  read_raw_field(file, register_);
  action = file.read_enum(ra_markused);
  keep = file.read_bool();
}

void tai_regalloc::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  write_raw_field(file, register_);
  file.write_byte(action);
  file.write_bool(keep);
}

// ---------------------------------------------------------------------------
// Alignment, unwind directives, attributes

// The fill size is the assembler's to work out again.
tai_align_abstract::tai_align_abstract(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  // Alignment, fill byte and maximum take one byte each, so none of them can be stored above 255.
  alignment = file.read_byte();
  fill_byte = file.read_byte();
  use_fill_byte = file.read_bool();
  max_bytes = file.read_byte();
}

void tai_align_abstract::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(alignment);
  file.write_byte(fill_byte);
  file.write_bool(use_fill_byte);
  file.write_byte(max_bytes);
}

tai_seh_directive::tai_seh_directive(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  directive = file.read_enum(ash_savenv);
  // The data kind is not stored but worked out from the directive, and it decides which fields
  // come next. It must therefore be set before the switch.
  data_kind = seh_directive_data_kind(directive);
  switch (data_kind) {
    case sd_string:
      name = file.read_short_string();
      name_flags = file.read_byte();
      break;
    // These three kinds share one layout with both register and offset, even where the kind's name
    // suggests only one of them. Reader and writer must keep the same grouping.
    case sd_reg:
    case sd_offset:
    case sd_regoffset:
      read_raw_field(file, register_);
      offset = file.read_uint32();
      break;
    case sd_none:
      break;
  }
}

void tai_seh_directive::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(directive);
  // Relies on data_kind being the one that belongs to the directive. The loader derives it from
  // the directive byte, so a different value here would make it read other fields than were
  // written.
  switch (data_kind) {
    case sd_string:
      file.write_short_string(name);
      file.write_byte(name_flags);
      break;
    case sd_reg:
    case sd_offset:
    case sd_regoffset:
      write_raw_field(file, register_);
      file.write_uint32(offset);
      break;
    case sd_none:
      break;
  }
}

void tai_attribute::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_uint32(tag);
  file.write_uint32(value);
}

// ---------------------------------------------------------------------------
// Data items

tai_const::tai_const(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  const_kind = file.read_enum(aitconst_tlsdesc);
  // Neither symbol survives storage, so of a constant that refers to symbols only the kind and the
  // numeric value come back.
  symbol = file.read_asm_symbol();
  end_symbol = file.read_asm_symbol();
  value = file.read_int64();
}

void tai_const::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(const_kind);
  file.write_asm_symbol(symbol);
  file.write_asm_symbol(end_symbol);
  file.write_int64(value);
}

// The record holds every floating kind as a double; a loaded constant is
// emitted in its kind's own size.
tai_realconst::tai_realconst(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tai(ctor_item_load{}, item_kind, file) {
  real_kind = file.read_enum(aitrealconst_s64comp);
  switch (real_kind) {
    case aitrealconst_s32bit: {
      // The writer widened a float to a double, which is exact, so narrowing it again gives back
      // the same number.
      const float single = static_cast<float>(file.read_double());
      std::memcpy(real_value, &single, sizeof single);
      break;
    }
    case aitrealconst_s64bit: {
      const double number = file.read_double();
      std::memcpy(real_value, &number, sizeof number);
      break;
    }
    case aitrealconst_s80bit:
    case aitrealconst_s128bit:
      // Both kinds are rebuilt in the same ten-byte extended form, which is also the form the
      // writer takes them from.
      double_to_extended(file.read_double(), real_value);
      break;
    case aitrealconst_s64comp: {
      // This kind travels as a 64-bit integer; as a double, values beyond 2^53 could lose their
      // low digits.
      const int64_t comp = file.read_int64();
      std::memcpy(real_value, &comp, sizeof comp);
      break;
    }
  }
  // The size is not in the record, so it is computed once the kind is known.
  stored_size = static_cast<uint8_t>(value_size());
}

void tai_realconst::write_to_unit_file(Tcompilerppufile& file) {
  tai::write_to_unit_file(file);
  file.write_byte(real_kind);
  // Each branch must use the same stored type as the branch for that kind in the loading
  // constructor.
  switch (real_kind) {
    case aitrealconst_s32bit: {
      float single;
      std::memcpy(&single, real_value, sizeof single);
      file.write_double(single);
      break;
    }
    case aitrealconst_s64bit: {
      double number;
      std::memcpy(&number, real_value, sizeof number);
      file.write_double(number);
      break;
    }
    case aitrealconst_s80bit:
    case aitrealconst_s128bit:
      // Precision is lost here: the 64-bit mantissa is rounded to the 53 bits of a double, so an
      // extended constant such as 1/3 comes back with its lowest 11 mantissa bits zero.
      file.write_double(extended_to_double(real_value));
      break;
    case aitrealconst_s64comp: {
      int64_t comp;
      std::memcpy(&comp, real_value, sizeof comp);
      file.write_int64(comp);
      break;
    }
  }
}

tai_string::tai_string(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file) {
  const std::string text = file.read_ansi_string();
  bytes.assign(text.begin(), text.end());
}

void tai_string::write_to_unit_file(Tcompilerppufile& file) {
  tailineinfo::write_to_unit_file(file);
  // Length and bytes are written separately but form the string that the constructor reads with
  // read_ansi_string. As the length is stored, zero bytes within the text are kept.
  file.write_int32(length());
  // An empty string is its length 0 and nothing more; data() of an empty vector need not point to
  // anything.
  if (!bytes.empty()) file.write_data(bytes.data(), length());
}

tai_datablock::tai_datablock(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file) {
  symbol = file.read_asm_symbol();
  // The size takes 64 bits in the record but is cut to 32 bits when loaded.
  size = static_cast<int32_t>(file.read_int64());
  is_global = file.read_bool();
}

void tai_datablock::write_to_unit_file(Tcompilerppufile& file) {
  tailineinfo::write_to_unit_file(file);
  file.write_asm_symbol(symbol);
  file.write_int64(size);
  file.write_bool(is_global);
}

// ---------------------------------------------------------------------------
// Instructions

// A stored operand count beyond the operand places comes from a damaged
// file: the records are never made for it.
tai_cpu_abstract::tai_cpu_abstract(ctor_item_load, taitype item_kind, Tcompilerppufile& file)
    : tailineinfo(ctor_item_load{}, item_kind, file), condition(C_None), opcode() {
  read_raw_field(file, condition);
  const uint8_t count = file.read_byte();
  // The count is checked before any operand record is made; the error flag is tested too, because
  // a count from a failed read means nothing.
  if (file.error || count > max_operands) report_damaged_record(file);
  // The destructor does not run for an object whose constructor throws:
  // what the operands own so far is freed here.
  try {
    ensure_operand_records(count);
    operand_count = count;
    for (int32_t i = 0; i < count; ++i) read_operand_from_unit_file(file, *operands[i]);
  } catch (...) {
    // Runs over all allocated records, not just those already read, since ensure_operand_records
    // made them before the first read. reset_operand frees the reference or local record that an
    // operand owns, and must come before the operand itself is deleted.
    for (int32_t i = 0; i < allocated_operands; ++i) {
      reset_operand(i);
      delete operands[i];
    }
    throw;
  }
  // Opcode and spare flag follow the operands in the record, so they can only be read once every
  // operand has been consumed.
  opcode = static_cast<TAsmOp>(file.read_word());
  spare_flag = file.read_byte();
}

void tai_cpu_abstract::write_to_unit_file(Tcompilerppufile& file) {
  tailineinfo::write_to_unit_file(file);
  write_raw_field(file, condition);
  file.write_byte(operand_count);
  for (int32_t i = 0; i < operand_count; ++i) {
    // A counted operand without a record cannot be written, and skipping it would leave fewer
    // operands in the file than the count promises.
    if (i >= allocated_operands) report_internal_error(ie_asm_operand_not_writable);
    write_operand_to_unit_file(file, *operands[i]);
  }
  file.write_word(static_cast<uint16_t>(opcode));
  file.write_byte(spare_flag);
}

tai_cpu_abstract_sym::tai_cpu_abstract_sym(ctor_item_load, taitype item_kind,
                                           Tcompilerppufile& file)
    : tai_cpu_abstract(ctor_item_load{}, item_kind, file) {}

// Needed before writing, because a local operand is stored through its sym_ref alone. The second
// bound passes over counted operands that have no record, where the writer reports an error.
void tai_cpu_abstract::build_deref_info() {
  for (int32_t i = 0; i < operand_count && i < allocated_operands; ++i)
    build_operand_deref_info(*operands[i]);
}

void tai_cpu_abstract::resolve_deref_info() {
  for (int32_t i = 0; i < operand_count && i < allocated_operands; ++i)
    resolve_operand_deref_info(*operands[i]);
}

void tai_cpu_abstract::write_operand_to_unit_file(Tcompilerppufile& file, const toper& operand) {
  // Kinds that cannot be stored are turned away before the first byte of the operand is written;
  // the default of the second switch is thus not reached.
  switch (operand.op_kind) {
    case top_reg:
    case top_ref:
    case top_const:
    case top_local:
      break;
    default:
      report_internal_error(ie_asm_operand_not_writable);
  }
  file.write_byte(operand.op_kind);
  file.write_int32(operand.type_mask);
  switch (operand.op_kind) {
    case top_reg:
      write_raw_field(file, operand.op_reg);
      break;
    case top_ref: {
      const treference& reference = *operand.op_ref;
      write_raw_field(file, reference.base_register);
      write_raw_field(file, reference.index_register);
      write_raw_field(file, reference.addressing);
      file.write_byte(reference.scale);
      file.write_int64(reference.displacement);
      // A stored reference keeps its registers, addressing, scale and displacement, but both
      // symbols come back empty.
      file.write_asm_symbol(reference.target_symbol);
      file.write_asm_symbol(reference.minus_symbol);
      break;
    }
    case top_const:
      file.write_int64(operand.op_const);
      break;
    case top_local: {
      const tlocaloper& local = *operand.op_local;
      file.write_deref(local.sym_ref);
      file.write_int64(local.disp);
      // The index register of a local goes out as a 32-bit integer, unlike the registers of a
      // reference, which are raw bytes; the loader makes the same distinction.
      file.write_int32(local.index_reg);
      file.write_byte(local.scale);
      file.write_bool(local.take_offset);
      break;
    }
    default:
      break;
  }
}

// The record is a fresh one of kind top_none.  A reference or local record
// is made cleared, so what the file does not carry stays cleared.
void tai_cpu_abstract::read_operand_from_unit_file(Tcompilerppufile& file, toper& operand) {
  const uint8_t kind = file.read_byte();
  operand.type_mask = file.read_int32();
  // Only a kind outside the enumeration's range, or a failed read, counts as damage. A kind within
  // the range that has no case below ends in the internal error instead.
  if (file.error || kind > top_double) report_damaged_record(file);
  switch (kind) {
    case top_reg:
      read_raw_field(file, operand.op_reg);
      operand.op_kind = top_reg;
      break;
    case top_ref: {
      operand.op_ref = new treference();
      // The kind is set straight after the allocation, before any further read. If one of those
      // reads throws, the instruction's constructor calls reset_operand, which can then tell that
      // there is a reference to free.
      operand.op_kind = top_ref;
      treference& reference = *operand.op_ref;
      read_raw_field(file, reference.base_register);
      read_raw_field(file, reference.index_register);
      read_raw_field(file, reference.addressing);
      reference.scale = file.read_byte();
      // Written as 64 bits but kept as 32, as is the displacement of a local below.
      reference.displacement = static_cast<int32_t>(file.read_int64());
      reference.target_symbol = file.read_asm_symbol();
      reference.minus_symbol = file.read_asm_symbol();
      break;
    }
    case top_const:
      operand.op_const = file.read_int64();
      operand.op_kind = top_const;
      break;
    case top_local: {
      operand.op_local = new tlocaloper();
      operand.op_kind = top_local;
      tlocaloper& local = *operand.op_local;
      // Only the stored reference is read here; turning it into a symbol is left to
      // resolve_deref_info, after loading.
      local.sym_ref = file.read_deref();
      local.disp = static_cast<int32_t>(file.read_int64());
      local.index_reg = static_cast<TRegister>(file.read_int32());
      local.scale = file.read_byte();
      local.take_offset = file.read_bool();
      break;
    }
    default:
      report_internal_error(ie_asm_operand_not_readable);
  }
}
