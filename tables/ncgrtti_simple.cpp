// The bodies of the type information of ordinal, floating-point, string,
// set, enumeration, pointer, class-reference, array and variant types, and
// the plain body of every kind without a table of its own.  Each body
// starts inside the table's "$rttidef$" record; all records are
// byte-packed, so the fields below are the exact byte layout the runtime
// library reads.

#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symtable.h"
#include "tables/ncgrtti.h"

namespace {

// The runtime's type kinds.
constexpr uint8_t tk_unknown = 0;
constexpr uint8_t tk_integer = 1;
constexpr uint8_t tk_char = 2;
constexpr uint8_t tk_enumeration = 3;
constexpr uint8_t tk_float = 4;
constexpr uint8_t tk_set = 5;
constexpr uint8_t tk_variant = 11;
constexpr uint8_t tk_array = 12;
constexpr uint8_t tk_wchar = 17;
constexpr uint8_t tk_bool = 18;
constexpr uint8_t tk_int64 = 19;
constexpr uint8_t tk_qword = 20;
constexpr uint8_t tk_dynarray = 21;
constexpr uint8_t tk_classref = 28;
constexpr uint8_t tk_pointer = 29;

// The ordinal type byte of each ordinal kind.
uint8_t ordinal_type_byte(tordtype kind) {
  // For the plain integer sizes an even code is signed and the odd code after it unsigned: 2 and 3
  // for 16 bits, 6 and 7 for 64. write_ord_body derives the width and sign of the bounds from
  // these codes, so a changed value here also changes its layout.
  switch (kind) {
    case uvoid: return 1;
    case u8bit: return 1;
    case u16bit: return 3;
    case u32bit: return 5;
    case u64bit: return 7;
    case u128bit: return 1;
    case s8bit: return 0;
    case s16bit: return 2;
    case s32bit: return 4;
    case s64bit: return 6;
    case s128bit: return 1;
    case pasbool1: return 1;
    case pasbool8: return 1;
    case pasbool16: return 3;
    case pasbool32: return 5;
    case pasbool64: return 7;
    // These booleans take the signed codes, unlike the pasbool kinds of the same size. That
    // matches the signed bounds write_ord_body gives them.
    case bool8bit: return 0;
    case bool16bit: return 2;
    case bool32bit: return 4;
    case bool64bit: return 6;
    case uchar: return 1;
    case uwidechar: return 3;
    case scurrency: return 1;
    // The code 255 says nothing about size or sign, so write_ord_body works both out from the
    // definition itself.
    case customint: return 255;
  }
  return 1;
}

// Both 80-bit kinds share code 2, and a kind not listed is described like s64real. write_ord_body
// also calls this for currency held as an ordinal, which gives 4.
uint8_t float_type_byte(tfloattype kind) {
  switch (kind) {
    case s32real: return 0;
    case s64real: return 1;
    case s80real: return 2;
    case sc80real: return 2;
    case s64comp: return 3;
    case s64currency: return 4;
    case s128real: return 5;
    default: return 1;
  }
}

// The value serves twice: write_string_body uses it as the type kind in the header and as the
// suffix of the record names. An unlisted kind is treated as a shortstring.
uint8_t string_kind_byte(tstringtype kind) {
  switch (kind) {
    case st_shortstring: return 7;
    case st_longstring: return 8;
    case st_ansistring: return 9;
    case st_widestring: return 10;
    case st_unicodestring: return 24;
  }
  return 7;
}

// The ordinal type byte of a size: 2 bytes unsigned 16-bit, 4 bytes
// unsigned 32-bit, anything else unsigned 8-bit.
uint8_t ordinal_byte_of_size(int64_t size) {
  if (size == 2) return 3;
  if (size == 4) return 5;
  return 1;
}

// Without a current module the name is empty, and the tables then hold an empty string in its
// place instead of dropping the field.
std::string current_module_name() {
  return current_module != nullptr ? current_module->real_module_name : std::string();
}

}  // namespace

void tcgrttiwriter::write_ord_body(ttai_typedconstbuilder& builder, torddef* def,
                                   trttitype rtti_kind) {
  // Currency with an ordinal representation is presented as a floating-point type, so it has no
  // bounds and leaves before the ordinal layout starts.
  if (def->ord_kind == scurrency) {
    write_header(builder, def, tk_float);
    open_record(builder, "$1byte$");
    write_attribute_table_of(builder, def, rtti_kind);
    builder.emit_ordinal(float_type_byte(s64currency), byte_def);
    builder.close_record_on_the_fly();
    return;
  }
  uint8_t type_kind = tk_integer;
  // The signed views serve to tell whether a custom integer is signed, while low_bits and
  // high_bits are what gets emitted. A case that replaces the range has to set both pairs.
  int64_t low = def->low.svalue();
  int64_t high = def->high.svalue();
  uint64_t low_bits = def->low.value;
  uint64_t high_bits = def->high.value;
  switch (def->ord_kind) {
    case u64bit: type_kind = tk_qword; break;
    case s64bit: type_kind = tk_int64; break;
    case pasbool1:
    case pasbool8:
    case pasbool16:
    case pasbool32:
    case pasbool64: type_kind = tk_bool; break;
    case bool8bit:
    case bool16bit:
    case bool32bit:
      type_kind = tk_bool;
      // The declared bounds are replaced by the full signed 32-bit range, even for the 8-bit and
      // 16-bit kinds.
      low = -2147483648LL;
      high = 2147483647LL;
      low_bits = static_cast<uint64_t>(low);
      high_bits = static_cast<uint64_t>(high);
      break;
    case bool64bit:
      type_kind = tk_bool;
      low = INT64_MIN;
      high = INT64_MAX;
      low_bits = static_cast<uint64_t>(low);
      high_bits = static_cast<uint64_t>(high);
      break;
    case uchar: type_kind = tk_char; break;
    case uwidechar: type_kind = tk_wchar; break;
    default: break;
  }
  const uint8_t ordinal_byte = ordinal_type_byte(def->ord_kind);
  // Codes 6 and 7 are the 64-bit ones and need 8-byte bounds. A custom integer goes by its bit
  // size: 24 bits gives 4-byte bounds, 40 bits gives 8-byte ones.
  bool wide = ordinal_byte == 6 || ordinal_byte == 7;
  if (ordinal_byte == 255) wide = def->size_in_bits() > 32;
  // The width goes into all three record names, because the innermost layout differs between
  // 4-byte and 8-byte bounds and the outer two contain it.
  const std::string width = wide ? "8" : "4";

  write_header(builder, def, type_kind);
  open_record(builder, "$rtti_ord_outer$" + width);
  write_attribute_table_of(builder, def, rtti_kind);
  open_record(builder, "$rtti_ord_middle$" + width);
  builder.emit_ordinal(ordinal_byte, byte_def);
  open_record(builder, "$rtti_ord_inner$" + width);
  if (!wide) {
    // The casts keep the low 32 bits as a pattern. An upper bound of 4294967295 is emitted as -1,
    // which has the same four bytes, so signed and unsigned types can share one layout.
    builder.emit_ordinal(static_cast<int32_t>(static_cast<uint32_t>(low_bits)), longint_def);
    builder.emit_ordinal(static_cast<int32_t>(static_cast<uint32_t>(high_bits)), longint_def);
  } else {
    // Code 6 means signed and 7 unsigned; for a custom integer a negative lower bound decides. The
    // bits are equal either way, and only the type given to the field changes.
    bool is_signed = ordinal_byte == 6;
    if (ordinal_byte == 255) is_signed = low < 0;
    tdef* bound_def = is_signed ? int64_def : qword_def;
    builder.emit_ordinal(static_cast<int64_t>(low_bits), bound_def);
    builder.emit_ordinal(static_cast<int64_t>(high_bits), bound_def);
  }
  // Closes inner, middle and outer in turn. The records are nested here, whereas the float, string
  // and set bodies close the attribute record before they open the next.
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_float_body(ttai_typedconstbuilder& builder, tfloatdef* def,
                                     trttitype rtti_kind) {
  write_header(builder, def, tk_float);
  // Not "$1byte$": that name holds the currency layout.
  open_record(builder, "$rtti_float$");
  // The attribute table has a record to itself, and the type byte follows in a sibling record.
  write_attribute_table_of(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  open_record(builder, "$rtti_dyn_float$");
  builder.emit_ordinal(float_type_byte(def->float_kind), byte_def);
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_string_body(ttai_typedconstbuilder& builder, tstringdef* def,
                                      trttitype rtti_kind) {
  const uint8_t kind_byte = string_kind_byte(def->string_kind);
  const std::string kind_text = std::to_string(kind_byte);
  write_header(builder, def, kind_byte);
  open_record(builder, "$rtti_outer$" + kind_text);
  write_attribute_table_of(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  // Shortstrings add a maximum length and ansistrings a code page; the other string kinds end
  // after the attributes. The kind byte in the header tells a reader which tail to expect.
  if (def->string_kind == st_shortstring) {
    open_record(builder, "$rtti_case$" + kind_text);
    // The length is one byte, in line with a shortstring's length byte: a string[80] gives 80.
    builder.emit_ordinal(static_cast<uint8_t>(def->max_length), byte_def);
    builder.close_record_on_the_fly();
  } else if (def->string_kind == st_ansistring) {
    open_record(builder, "$rtti_case$" + kind_text);
    builder.emit_ordinal(def->code_page, word_def);
    builder.close_record_on_the_fly();
  }
}

void tcgrttiwriter::write_set_body(ttai_typedconstbuilder& builder, tsetdef* def,
                                   trttitype rtti_kind) {
  write_header(builder, def, tk_set);
  open_record(builder, "$rtti_set_outer$");
  write_attribute_table_of(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  open_record(builder, "$rtti_set_middle$");
  // This byte cannot express larger sets: one of 32 bytes gets 1, the same as a set of one byte.
  // The true size follows in the inner record.
  builder.emit_ordinal(ordinal_byte_of_size(def->byte_size()), byte_def);
  builder.close_record_on_the_fly();
  open_record(builder, "$rtti_set_inner$");
  builder.emit_ordinal(static_cast<int32_t>(def->byte_size()), longint_def);
  write_rtti_reference(builder, def->element_def, rtti_kind);
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_enum_body(ttai_typedconstbuilder& builder, tenumdef* def,
                                    trttitype rtti_kind) {
  // The id makes the record names unique to this enumeration, since the names stored inside give
  // each one a layout of its own.
  const std::string id = def->id_as_hex_text();
  write_header(builder, def, tk_enumeration);
  builder.name_next_field("size_start_rec");
  open_record(builder, "$rtti_enum_size_start_rec$" + id);
  write_attribute_table_of(builder, def, rtti_kind);
  builder.name_next_field("typ_union_rec");
  open_record(builder, "$rtti_enum_size_start_rec2$" + id);
  builder.emit_ordinal(ordinal_byte_of_size(def->byte_size()), byte_def);
  builder.name_next_field("min_max_rec");
  open_record(builder, "$rtti_enum_min_max_rec$" + id);
  builder.emit_ordinal(def->min_value(), longint_def);
  builder.emit_ordinal(def->max_value(), longint_def);
  builder.name_next_field("basetype_array_rec");
  // Opened directly on the builder, with an explicit alignment, where the other records of this
  // body go through open_record.
  builder.open_record_on_the_fly("$rtti_enum_basetype_array_rec$" + id, 1, data_alignment,
                                 static_cast<int8_t>(target_info.alignment.record_align_min));
  write_rtti_reference(builder, def->base_enum, rtti_kind);
  // A subrange has its element names in the enumeration it is based on, so the names are read from
  // there and cut to the subrange's bounds below.
  const tenumdef* names_of = def->base_enum != nullptr ? def->base_enum : def;
  if (TSymtable* table = names_of->enum_symtable) {
    for (int32_t i = 0; i < table->sym_list->count(); ++i) {
      tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
      if (sym == nullptr || sym->kind != enumsym) continue;
      const int32_t value = static_cast<tenumsym*>(sym)->enum_value;
      // With a base of a, b, c, d valued 0 to 3 and a subrange b..c, a is skipped, b and c are
      // written, and d ends the loop. Stopping at the first value above the maximum needs the
      // symbols in ascending order of value.
      if (value < def->min_value()) continue;
      if (value > def->max_value()) break;
      // The field is labelled with the symbol's name_string, while the emitted text is the
      // declared spelling, cut to what a shortstring can hold.
      builder.name_next_field(sym->name_string());
      builder.emit_shortstring_record(sym->real_name.substr(0, 255));
    }
  }
  // The module name follows the last element name directly, with no count of names before it, and
  // the zero byte after it closes the list.
  builder.emit_shortstring_record(current_module_name().substr(0, 255));
  builder.emit_ordinal(0, byte_def);
  // Four records are still open at this point, because each was opened inside the one before; all
  // must be closed, innermost first.
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_pointer_body(ttai_typedconstbuilder& builder, tdef* def,
                                       trttitype rtti_kind) {
  // Pointers and class references differ in the kind byte and the name of the second record; the
  // fields are the same. The cast below requires def to be one of the abstract pointer
  // definitions.
  const bool class_reference = def->kind == classrefdef;
  write_header(builder, def, class_reference ? tk_classref : tk_pointer);
  open_record(builder, "$rtti_ref$");
  write_attribute_table_of(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  open_record(builder, class_reference ? "$rtti_dyn_classref$" : "$rtti_dyn_pointer$");
  write_rtti_reference(builder, static_cast<tabstractpointerdef*>(def)->pointed_def, rtti_kind);
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_array_body(ttai_typedconstbuilder& builder, tarraydef* def,
                                     trttitype rtti_kind) {
  // Dynamic arrays store one element level and no bounds. An element that is itself an array is
  // described by its own table through the reference, not flattened as for static arrays.
  if (def_is_dynamic_array(def)) {
    tdef* element = def->element_def;
    builder.emit_ordinal(tk_dynarray, byte_def);
    write_rtti_name(builder, def);
    open_record(builder, "$rtti_dyn_array$");
    write_attribute_table_of(builder, def, rtti_kind);
    builder.close_record_on_the_fly();
    open_record(builder, "$rtti_dyn_array_inner$");
    builder.emit_item(tai_const::create_ptrsized_int(static_cast<int32_t>(def->element_byte_size())),
                      ptr_sint_def);
    write_rtti_reference(builder, element, rtti_kind);
    // A missing element type is given the variant code -1.
    builder.emit_ordinal(element != nullptr ? element->variant_type_code() : -1, longint_def);
    // The second reference to the element is filled just when the element needs initialisation or
    // finalisation. A nil here tells a reader that elements can be dropped without further work,
    // as with plain integers.
    if (element != nullptr && element->needs_init_final())
      write_rtti_reference(builder, element, rtti_kind);
    else
      emit_nil(builder);
    builder.emit_shortstring_record(current_module_name().substr(0, 255));
    builder.close_record_on_the_fly();
    return;
  }

  // The levels of nested static arrays, outermost first.
  std::vector<tarraydef*> levels{def};
  // Flattening stops at the first element that is not a static array, or is a bit-packed one; that
  // type becomes the innermost element and keeps its own table. An array[0..1] of array[0..2] of
  // byte gives two levels and byte as the innermost type.
  while (levels.back()->element_def != nullptr &&
         levels.back()->element_def->kind == arraydef &&
         def_is_static_array(levels.back()->element_def) &&
         !def_is_bitpacked_array(levels.back()->element_def))
    levels.push_back(static_cast<tarraydef*>(levels.back()->element_def));
  tdef* innermost = levels.back()->element_def;
  const std::string dimensions = std::to_string(levels.size());
  int64_t total_count = 1;
  // Multiplies the counts of all levels, 2 * 3 = 6 in the example above. A product outside the
  // positive 32-bit range is stored as 0.
  for (tarraydef* level : levels) total_count *= level->element_count();
  if (total_count < 0 || total_count > 0x7FFFFFFF) total_count = 0;

  builder.emit_ordinal(tk_array, byte_def);
  write_rtti_name(builder, def);
  // The number of dimensions is part of the record names because the list of range references at
  // the end grows with it.
  open_record(builder, "$rtti_normal_array$" + dimensions);
  write_attribute_table_of(builder, def, rtti_kind);
  builder.close_record_on_the_fly();
  open_record(builder, "$rtti_normal_array_inner$" + dimensions);
  // The size in bytes is taken from the outermost level alone, whose element size already covers
  // the inner levels: 2 elements of 3 bytes give 6. One factor is widened first so that the
  // product is formed in 64 bits.
  builder.emit_item(tai_const::create_ptrsized_int(static_cast<int32_t>(
                        static_cast<int64_t>(def->element_count()) * def->element_byte_size())),
                    ptr_sint_def);
  builder.emit_item(tai_const::create_ptrsized_int(static_cast<int32_t>(total_count)),
                    ptr_sint_def);
  // A missing element type and Objective-C classes or protocols are described by the table of the
  // untyped pointer, so the reference below has a definition to name.
  tdef* element_table = innermost;
  if (element_table == nullptr || is_objc_class_or_protocol_def(element_table))
    element_table = void_pointer;
  builder.emit_item(
      tai_const::create_symbol_address(type_info_label(element_table, rtti_kind, true)),
      void_pointer);
  // The dimension count tells a reader how many range references follow. They run from the
  // outermost level to the innermost, as the indexes are written in the source.
  builder.emit_ordinal(static_cast<int64_t>(levels.size()), byte_def);
  for (tarraydef* level : levels) write_rtti_reference(builder, level->range_def, rtti_kind);
  builder.close_record_on_the_fly();
}

void tcgrttiwriter::write_variant_body(ttai_typedconstbuilder& builder, tdef* def,
                                       trttitype rtti_kind) {
  // A variant has nothing of its own to describe, so the attribute table ends the body.
  write_header(builder, def, tk_variant);
  write_attribute_table_of(builder, def, rtti_kind);
}

void tcgrttiwriter::write_fallback_body(ttai_typedconstbuilder& builder, tdef* def,
                                        trttitype rtti_kind) {
  // Kind 0 tells a reader that just the name and the attributes follow.
  builder.emit_ordinal(tk_unknown, byte_def);
  write_rtti_name(builder, def);
  write_attribute_table_of(builder, def, rtti_kind);
}
