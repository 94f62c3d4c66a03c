/*
 * Answers questions about type definitions: which kind a definition has, which values it can hold,
 * and which size class or predefined type stands for it. Small kind tests sit at the bottom and
 * the range, size class and constant functions are built from them, so changing a mask or an array
 * test also changes their results. Predefined types are read from shared globals such as
 * size_sint_def and longint_def; a few functions fall back on 32-bit bounds while these are nil.
 * Several functions end in report_internal_error for a kind outside their domain and rely on it
 * not returning.
 */
#include "symbols/defutil.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"

namespace {

// ---------------------------------------------------------------------------
// Kind tests over bit masks, so that each predicate is one comparison and
// one bit test.

constexpr uint32_t ord_bit(tordtype kind) { return 1u << static_cast<uint32_t>(kind); }
// The shift needs a kind numbered below 32, the width of the mask. A larger enumerator would not
// compile in these constants and would be undefined behaviour in the run-time tests below.
constexpr uint32_t float_bit(tfloattype kind) { return 1u << static_cast<uint32_t>(kind); }
constexpr uint32_t string_bit(tstringtype kind) { return 1u << static_cast<uint32_t>(kind); }

// These downcasts are unchecked: the caller must have tested def->kind first, because a
// static_cast to the wrong class gives undefined behaviour.
inline const tenumdef* as_enum(const tdef* def) { return static_cast<const tenumdef*>(def); }
inline const tfloatdef* as_float(const tdef* def) { return static_cast<const tfloatdef*>(def); }
inline const tstringdef* as_string(const tdef* def) { return static_cast<const tstringdef*>(def); }
inline const tarraydef* as_array(const tdef* def) { return static_cast<const tarraydef*>(def); }
inline const tpointerdef* as_pointer(const tdef* def) {
  return static_cast<const tpointerdef*>(def);
}
inline const tabstractprocdef* as_routine(const tdef* def) {
  return static_cast<const tabstractprocdef*>(def);
}

// The kind test must stay on the left of the && so that the cast happens for ordinal definitions
// only. A nil definition is dereferenced here, so the tests built directly on this helper need a
// real one.
inline bool ord_in(const tdef* def, uint32_t kinds) {
  return def->kind == orddef && ((kinds >> static_cast<uint32_t>(as_ord(def)->ord_kind)) & 1u) != 0;
}
inline bool float_in(const tdef* def, uint32_t kinds) {
  return def->kind == floatdef &&
         ((kinds >> static_cast<uint32_t>(as_float(def)->float_kind)) & 1u) != 0;
}
inline bool string_in(const tdef* def, uint32_t kinds) {
  return def->kind == stringdef &&
         ((kinds >> static_cast<uint32_t>(as_string(def)->string_kind)) & 1u) != 0;
}

// customint counts as an integer here but is in none of the width groups below. A customint type
// therefore answers false to tests such as def_is_32bit_integer, whatever its byte size is.
constexpr uint32_t integer_kinds = ord_bit(u8bit) | ord_bit(u16bit) | ord_bit(u32bit) |
                                   ord_bit(u64bit) | ord_bit(s8bit) | ord_bit(s16bit) |
                                   ord_bit(s32bit) | ord_bit(s64bit) | ord_bit(customint);
// Pascal and C booleans are kept in separate masks because their true values differ:
// fold_not_of_constant turns 0 into 1 for the first group and into -1 for the second.
constexpr uint32_t pascal_boolean_kinds = ord_bit(pasbool1) | ord_bit(pasbool8) |
                                          ord_bit(pasbool16) | ord_bit(pasbool32) |
                                          ord_bit(pasbool64);
constexpr uint32_t c_boolean_kinds =
    ord_bit(bool8bit) | ord_bit(bool16bit) | ord_bit(bool32bit) | ord_bit(bool64bit);
// Sets the lowest tordtype_count bits: a count of 4 would give binary 1111. The count must stay
// below 32 for the shift to be valid.
constexpr uint32_t all_ord_kinds = (1u << tordtype_count) - 1;
// Built by removal, so a kind newly added to tordtype counts as ordinal unless it is taken out
// here. Void, the 128-bit integers and currency are orddef definitions too, but they are not
// ordinals to the language.
constexpr uint32_t ordinal_kinds =
    all_ord_kinds & ~(ord_bit(uvoid) | ord_bit(u128bit) | ord_bit(s128bit) | ord_bit(scurrency));
constexpr uint32_t ordinal_8bit_kinds = ord_bit(u8bit) | ord_bit(s8bit) | ord_bit(pasbool1) |
                                        ord_bit(pasbool8) | ord_bit(bool8bit) | ord_bit(uchar);
constexpr uint32_t ordinal_16bit_kinds = ord_bit(u16bit) | ord_bit(s16bit) | ord_bit(pasbool16) |
                                         ord_bit(bool16bit) | ord_bit(uwidechar);
constexpr uint32_t ordinal_32bit_kinds =
    ord_bit(u32bit) | ord_bit(s32bit) | ord_bit(pasbool32) | ord_bit(bool32bit);
// scurrency is in this width group although ordinal_kinds leaves it out. For such a type
// def_is_64bit_ordinal is true while def_is_ordinal is false.
constexpr uint32_t ordinal_64bit_kinds = ord_bit(u64bit) | ord_bit(s64bit) | ord_bit(pasbool64) |
                                         ord_bit(bool64bit) | ord_bit(scurrency);
constexpr uint32_t heap_string_kinds =
    string_bit(st_ansistring) | string_bit(st_widestring) | string_bit(st_unicodestring);

// ---------------------------------------------------------------------------
// Predefined types

// The signed size integer type is s32bit on these targets; its range is
// used while the predefined type does not exist yet.
constexpr int64_t int32_low = std::numeric_limits<int32_t>::min();
constexpr int64_t int32_high = std::numeric_limits<int32_t>::max();

// Handles exactly the eight kinds that ordtype_for_range can produce. Passing customint, a boolean
// or a character kind ends in the internal error.
tdef* predefined_int_type(tordtype kind) {
  switch (kind) {
    case s8bit:
      return shortint_def;
    case u8bit:
      return byte_def;
    case s16bit:
      return smallint_def;
    case u16bit:
      return word_def;
    case s32bit:
      return longint_def;
    case u32bit:
      return ulong_def;
    case s64bit:
      return int64_def;
    case u64bit:
      return qword_def;
    default:
      report_internal_error(ie_predefined_int_kind);
  }
}

// ---------------------------------------------------------------------------
// Size classes

TCgSize int_size_class_of_bytes(int64_t size) {
  // A size without a matching class, such as 3 or 32 bytes, gives OS_NO instead of an error; the
  // caller decides whether that is acceptable, as size_class_of_def does for pointers.
  switch (size) {
    case 1:
      return OS_8;
    case 2:
      return OS_16;
    case 4:
      return OS_32;
    case 8:
      return OS_64;
    case 16:
      return OS_128;
    default:
      return OS_NO;
  }
}

// Keeps the width and changes the signedness. Classes that are already signed, floating-point
// classes and OS_NO pass through unchanged, so applying it twice does no more than once.
TCgSize signed_size_class(TCgSize size_class) {
  switch (size_class) {
    case OS_8:
      return OS_S8;
    case OS_16:
      return OS_S16;
    case OS_32:
      return OS_S32;
    case OS_64:
      return OS_S64;
    case OS_128:
      return OS_S128;
    default:
      return size_class;
  }
}

// The inverse of signed_size_class, with the same pass-through for classes that have no signed
// form to undo.
TCgSize unsigned_size_class(TCgSize size_class) {
  switch (size_class) {
    case OS_S8:
      return OS_8;
    case OS_S16:
      return OS_16;
    case OS_S32:
      return OS_32;
    case OS_S64:
      return OS_64;
    case OS_S128:
      return OS_128;
    default:
      return size_class;
  }
}

bool fp_emulation_on() { return active_settings.module_switch_set.contains(cs_fp_emulation); }

// Whether a record or object type holds a field (not a static one) of a
// floating-point type that lives in floating-point registers, directly or
// in a nested record.  `visited` stops the search at a record seen before.
bool record_holds_float_field(const tdef* record, std::vector<const tdef*>& visited) {
  // Answering false for a record seen before loses nothing, because the call that first put it in
  // `visited` examines its fields itself.
  if (std::find(visited.begin(), visited.end(), record) != visited.end()) return false;
  visited.push_back(record);
  const TSymtable* table = record->own_symtable(gs_record);
  if (table == nullptr) return false;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    const tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      continue;
    const tdef* type = sym->symbol_type();
    if (type == nullptr) continue;
    // Under floating-point emulation the field does not count, and the search simply moves on to
    // the next one.
    if (type->kind == floatdef && !fp_emulation_on()) return true;
    // The search follows nested records but not arrays or object types: a record whose one field
    // is an array of single values is not reported as holding a float.
    if (type->kind == recorddef && record_holds_float_field(type, visited)) return true;
  }
  return false;
}

// The vector size class of a vector of s32real (`double_elements` false)
// or s64real elements of the given byte size; OS_NO for other sizes.
TCgSize float_vector_size_class(int64_t size, bool double_elements) {
  // The small sizes depend on the element: 4 bytes hold one single but no double, and 8 bytes are
  // accepted for one double but not for two singles. From 16 bytes on both element types share a
  // class.
  switch (size) {
    case 4:
      return double_elements ? OS_NO : OS_M32;
    case 8:
      return double_elements ? OS_M64 : OS_NO;
    case 16:
      return OS_M128;
    case 32:
      return OS_M256;
    case 64:
      return OS_M512;
    default:
      return OS_NO;
  }
}

// ---------------------------------------------------------------------------
// Ranges

// Whether the constant lies in lo..hi (bounds within the signed 64-bit
// range): an unsigned value of 2^63 or more lies above every such bound.
inline bool value_in(const Tconstexprint& v, int64_t lo, int64_t hi) {
  // This has to come before the signed reading below. An unsigned 2^64-1 has the same bits as -1
  // and would otherwise seem to lie inside -128..127.
  if (!v.is_signed && v.value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return false;
  const int64_t s = v.svalue();
  return s >= lo && s <= hi;
}

// The predefined signed size integer type's bounds.
void size_sint_bounds(Tconstexprint& low, Tconstexprint& high) {
  // The bounds come from the definition when it exists. The 32-bit fallback lets ordinal_bounds
  // answer for undefined types before the predefined types have been set up.
  if (size_sint_def != nullptr && size_sint_def->kind == orddef) {
    low = as_ord(size_sint_def)->low;
    high = as_ord(size_sint_def)->high;
  } else {
    low = constexpr_from_int64(int32_low);
    high = constexpr_from_int64(int32_high);
  }
}

// Looks at the kind alone, unlike def_is_signed, which looks at the low bound. It serves
// int_type_for_range_union, where the kind comes from ordtype_for_range and so is one of the plain
// integer kinds.
bool is_signed_ord_kind(tordtype kind) {
  return kind == s8bit || kind == s16bit || kind == s32bit || kind == s64bit;
}

}  // namespace

// ---------------------------------------------------------------------------
// Floating-point kinds

bool def_is_float(const tdef* def) { return def->kind == floatdef; }

// The currency type may be set up as an ordinal or as a floating-point definition, so its own kind
// decides which family `def` must belong to. With either definition nil the answer is false; a
// currency type of another kind is an internal error.
bool def_is_currency(const tdef* def) {
  const tdef* currency = s64currency_def;
  if (currency == nullptr || def == nullptr) return false;
  switch (currency->kind) {
    case orddef:
      return def->kind == orddef && as_ord(def)->ord_kind == as_ord(currency)->ord_kind;
    case floatdef:
      return def->kind == floatdef && as_float(def)->float_kind == as_float(currency)->float_kind;
    default:
      report_internal_error(ie_currency_test_kind);
  }
}

bool def_is_comp(const tdef* def) { return float_in(def, float_bit(s64comp)); }
bool def_is_single(const tdef* def) { return float_in(def, float_bit(s32real)); }
bool def_is_double(const tdef* def) { return float_in(def, float_bit(s64real)); }
bool def_is_extended(const tdef* def) {
  return float_in(def, float_bit(s80real) | float_bit(sc80real));
}
bool def_is_float128(const tdef* def) { return float_in(def, float_bit(s128real)); }
bool def_is_binary_real(const tdef* def) {
  return float_in(def, float_bit(s32real) | float_bit(s64real) | float_bit(s80real));
}
bool def_is_binary_real_or_c_extended(const tdef* def) {
  return float_in(
      def, float_bit(s32real) | float_bit(s64real) | float_bit(s80real) | float_bit(sc80real));
}

// ---------------------------------------------------------------------------
// Ordinal kinds

bool def_is_ordinal(const tdef* def) { return def->kind == enumdef || ord_in(def, ordinal_kinds); }
bool def_is_integer(const tdef* def) { return ord_in(def, integer_kinds); }
bool def_is_boolean(const tdef* def) { return ord_in(def, pascal_boolean_kinds | c_boolean_kinds); }
bool def_is_pascal_boolean(const tdef* def) { return ord_in(def, pascal_boolean_kinds); }
bool def_is_c_boolean(const tdef* def) { return ord_in(def, c_boolean_kinds); }
bool def_is_void(const tdef* def) { return ord_in(def, ord_bit(uvoid)); }
bool def_is_char(const tdef* def) { return ord_in(def, ord_bit(uchar)); }
bool def_is_widechar(const tdef* def) { return ord_in(def, ord_bit(uwidechar)); }
bool def_is_any_char(const tdef* def) { return ord_in(def, ord_bit(uchar) | ord_bit(uwidechar)); }
bool def_is_8bit_integer(const tdef* def) { return ord_in(def, ord_bit(u8bit) | ord_bit(s8bit)); }
bool def_is_8bit_ordinal(const tdef* def) { return ord_in(def, ordinal_8bit_kinds); }
bool def_is_16bit_integer(const tdef* def) {
  return ord_in(def, ord_bit(u16bit) | ord_bit(s16bit));
}
bool def_is_16bit_ordinal(const tdef* def) { return ord_in(def, ordinal_16bit_kinds); }
bool def_is_32bit_integer(const tdef* def) {
  return ord_in(def, ord_bit(u32bit) | ord_bit(s32bit));
}
bool def_is_32bit_ordinal(const tdef* def) { return ord_in(def, ordinal_32bit_kinds); }
bool def_is_u32bit(const tdef* def) { return ord_in(def, ord_bit(u32bit)); }
bool def_is_s32bit(const tdef* def) { return ord_in(def, ord_bit(s32bit)); }
bool def_is_64bit_integer(const tdef* def) {
  return ord_in(def, ord_bit(u64bit) | ord_bit(s64bit));
}
bool def_is_64bit_ordinal(const tdef* def) { return ord_in(def, ordinal_64bit_kinds); }
bool def_is_u64bit(const tdef* def) { return ord_in(def, ord_bit(u64bit)); }
bool def_is_s64bit(const tdef* def) { return ord_in(def, ord_bit(s64bit)); }
// The native integer is 32 bits wide here, so "wider than native" means 64 bits. The six functions
// from here on carry that decision and have to change together, along with the int32 fallback
// bounds used in base_ordinal_type.
bool def_is_wider_than_native_int(const tdef* def) { return def_is_64bit_integer(def); }
bool def_is_wider_than_native_ordinal(const tdef* def) { return def_is_64bit_ordinal(def); }
bool def_is_native_int(const tdef* def) { return def_is_32bit_integer(def); }
bool def_is_native_ordinal(const tdef* def) { return def_is_32bit_ordinal(def); }
bool def_is_native_unsigned_int(const tdef* def) { return def_is_u32bit(def); }
bool def_is_native_signed_int(const tdef* def) { return def_is_s32bit(def); }

bool same_integer_kind(const tdef* a, const tdef* b) {
  if (!def_is_integer(a) || b->kind != orddef) return false;
  const torddef* oa = as_ord(a);
  const torddef* ob = as_ord(b);
  if (oa->ord_kind != ob->ord_kind) return false;
  if (oa->ord_kind != customint) return true;
  return oa->low == ob->low && oa->high == ob->high;
}

// Signedness follows the low bound, not the ordinal kind: an s32bit subrange 0..100 counts as
// unsigned. size_class_of_def and fit_constant_to_type_with_mode depend on this, since it decides
// between zero and sign extension of a value.
bool def_is_signed(const tdef* def) {
  switch (def->kind) {
    case orddef:
      return constexpr_is_negative(as_ord(def)->low);
    case enumdef:
      return as_enum(def)->min_value() < 0;
    case arraydef: {
      // An array answers for its index type, not for its elements; without an index type it counts
      // as unsigned.
      const tdef* index_type = as_array(def)->range_def;
      return index_type != nullptr && def_is_signed(index_type);
    }
    default:
      return false;
  }
}

bool def_is_enum(const tdef* def) { return def->kind == enumdef; }
bool def_is_set(const tdef* def) { return def->kind == setdef; }

// Sets of 3 or 8 bytes are refused: the size must match an integer of at most the native 32 bits
// exactly.
bool def_is_register_sized_set(const tdef* def) {
  if (def->kind != setdef) return false;
  const int64_t size = def->byte_size();
  return size == 1 || size == 2 || size == 4;
}

// ---------------------------------------------------------------------------
// Strings and text

bool def_is_string(const tdef* def) { return def != nullptr && def->kind == stringdef; }
// Answers false for nil, which string_in could not do because it reads def->kind. The open
// shortstring test inherits this; the long, ansi, wide and unicode tests do not.
bool def_is_shortstring(const tdef* def) {
  if (def == nullptr) return false;
  return string_in(def, string_bit(st_shortstring));
}
bool def_is_longstring(const tdef* def) { return string_in(def, string_bit(st_longstring)); }
bool def_is_ansistring(const tdef* def) { return string_in(def, string_bit(st_ansistring)); }
bool def_is_widestring(const tdef* def) { return string_in(def, string_bit(st_widestring)); }
bool def_is_unicodestring(const tdef* def) { return string_in(def, string_bit(st_unicodestring)); }
// A maximum length of 0 marks the open form. The shortstring test has to come first, since it
// guards both against nil and against a wrong cast.
bool def_is_open_shortstring(const tdef* def) {
  return def_is_shortstring(def) && as_string(def)->max_length == 0;
}
bool def_is_rawbytestring(const tdef* def) {
  return def_is_ansistring(def) && as_string(def)->code_page == code_page_none;
}
bool def_is_heap_string(const tdef* def) { return string_in(def, heap_string_kinds); }
bool def_is_wide_or_unicode_string(const tdef* def) {
  return string_in(def, string_bit(st_widestring) | string_bit(st_unicodestring));
}

// Pointers count when they lead to characters, and arrays when they are static or open arrays of
// characters. A dynamic array of characters fails both array tests and is not text here.
bool def_is_text_like(const tdef* def) {
  switch (def->kind) {
    case stringdef:
      return true;
    case orddef:
      return def_is_any_char(def);
    case pointerdef:
      return def_is_pchar(def) || def_is_pwidechar(def);
    case arraydef:
      return def_is_char_array(def) || def_is_widechar_array(def) || def_is_open_char_array(def) ||
             def_is_open_widechar_array(def);
    default:
      return false;
  }
}

// The argument must satisfy def_is_text_like; anything else reaches the internal error. A
// character type is its own answer, which is why constness is cast away there instead of returning
// the predefined character type.
tdef* char_type_of_text_like(const tdef* def) {
  if (def->kind == stringdef) return as_string(def)->char_type();
  if (def_is_any_char(def)) return const_cast<tdef*>(def);
  if (def_is_pchar(def) || def_is_char_array(def) || def_is_open_char_array(def))
    return ansichar_def;
  if (def_is_pwidechar(def) || def_is_widechar_array(def) || def_is_open_widechar_array(def))
    return widechar_def;
  report_internal_error(ie_char_type_of_text);
}

// A system character type that is nil counts as narrow.
bool system_char_is_wide() {
  const tdef* system_char = demand_system_char_def();
  return system_char != nullptr && system_char->byte_size() == 2;
}

// ---------------------------------------------------------------------------
// Arrays

namespace {

// Tests the kind before casting, so the option predicates built on it can be asked about
// definitions that are not arrays.
inline bool array_has(const tdef* def, tarraydefoption option) {
  return def->kind == arraydef && as_array(def)->array_options.contains(option);
}

// Dynamic, variant, constructor or array of const.
inline bool has_special_array_option(const tarraydefoptions& options) {
  // ado_OpenArray is left out on purpose of this list: an open array also has to pass the index
  // type check in def_is_open_array, which in turn calls this function.
  return options.contains(ado_IsDynamicArray) || options.contains(ado_IsVariant) ||
         options.contains(ado_IsConstructor) || options.contains(ado_IsArrayOfConst);
}

// The cast has no kind test of its own. Callers must have established an array first, which the
// static or open array tests to the left of each && do.
inline bool element_is_char(const tdef* array_def) {
  const tdef* element = as_array(array_def)->element_def;
  return element != nullptr && def_is_char(element);
}

inline bool element_is_widechar(const tdef* array_def) {
  const tdef* element = as_array(array_def)->element_def;
  return element != nullptr && def_is_widechar(element);
}

}  // namespace

bool def_is_dynamic_array(const tdef* def) { return array_has(def, ado_IsDynamicArray); }

// The option alone is not enough. The index type must be the very definition size_sint_def points
// to, compared by address and not by range, and none of the special options may be set.
bool def_is_open_array(const tdef* def) {
  if (def->kind != arraydef) return false;
  const tarraydef* array = as_array(def);
  return array->array_options.contains(ado_OpenArray) && array->range_def == size_sint_def &&
         !has_special_array_option(array->array_options);
}

bool def_is_array_constructor(const tdef* def) { return array_has(def, ado_IsConstructor); }
bool def_is_variant_array(const tdef* def) { return array_has(def, ado_IsVariant); }

// An array constructor may carry the array of const option as well; it is reported by
// def_is_array_constructor and not here.
bool def_is_array_of_const(const tdef* def) {
  return array_has(def, ado_IsArrayOfConst) &&
         !as_array(def)->array_options.contains(ado_IsConstructor);
}

bool def_is_constant_string_array(const tdef* def) { return array_has(def, ado_IsConstString); }

// Special means dynamic, variant, constructor, array of const or open. size_class_of_def gives
// OS_NO for these, dynamic arrays excepted.
bool def_is_special_array(const tdef* def) {
  return def->kind == arraydef &&
         (has_special_array_option(as_array(def)->array_options) || def_is_open_array(def));
}

// Static is whatever is left over, so arrays that are merely bit-packed, vectors or constant
// strings still count as static. An option added to has_special_array_option takes arrays out of
// this group and out of the character array tests.
bool def_is_static_array(const tdef* def) {
  return def->kind == arraydef && !def_is_special_array(def);
}

// Requires a static array, so an open or dynamic array answers false here even if its low bound is
// 0.
bool def_is_zero_based_array(const tdef* def) {
  return def_is_static_array(def) && as_array(def)->low_range == 0;
}

bool def_is_bitpacked_array(const tdef* def) { return array_has(def, ado_IsBitPacked); }
bool def_is_vector_array(const tdef* def) { return array_has(def, ado_IsVector); }

bool def_is_char_array(const tdef* def) { return def_is_static_array(def) && element_is_char(def); }
bool def_is_widechar_array(const tdef* def) {
  return def_is_static_array(def) && element_is_widechar(def);
}
bool def_is_open_char_array(const tdef* def) {
  return def_is_open_array(def) && element_is_char(def);
}
bool def_is_open_widechar_array(const tdef* def) {
  return def_is_open_array(def) && element_is_widechar(def);
}

// The answer is the same for each array, whatever its size. It does not stop size_class_of_def
// from giving vector arrays a vector class.
bool array_fits_vector_register(const tdef*) { return false; }

// Returns the array itself when it has the vector option. With `allow_nil` false the caller
// promises a vector, and the error number then tells an ordinary array from a definition that is
// no array at all.
tdef* vector_type_of_array(tdef* def, bool allow_nil) {
  if (def->kind == arraydef && as_array(def)->array_options.contains(ado_IsVector)) return def;
  if (allow_nil) return nullptr;
  report_internal_error(def->kind == arraydef ? ie_vector_of_array_def : ie_vector_of_non_array);
}

// ---------------------------------------------------------------------------
// Pointers, records and other kinds

bool def_is_pointer(const tdef* def) { return def->kind == pointerdef; }

// Accepts a pointer to a character and also a pointer to a zero-based static array of characters:
// ^array[0..9] of char qualifies, ^array[1..9] of char does not. A pointer whose target is nil
// answers false.
bool def_is_pchar(const tdef* def) {
  if (def->kind != pointerdef) return false;
  const tdef* pointed = as_pointer(def)->pointed_def;
  return pointed != nullptr &&
         (def_is_char(pointed) || (def_is_zero_based_array(pointed) && element_is_char(pointed)));
}

bool def_is_pwidechar(const tdef* def) {
  if (def->kind != pointerdef) return false;
  const tdef* pointed = as_pointer(def)->pointed_def;
  return pointed != nullptr && (def_is_widechar(pointed) ||
                                (def_is_zero_based_array(pointed) && element_is_widechar(pointed)));
}

// An untyped pointer points to the void definition. A pointer whose target is still nil is not
// one.
bool def_is_untyped_pointer(const tdef* def) {
  if (def->kind != pointerdef) return false;
  const tdef* pointed = as_pointer(def)->pointed_def;
  return pointed != nullptr && def_is_void(pointed);
}

// True for kinds whose value is represented by one address. The mixed kinds need a closer look: a
// dynamic array qualifies but a static one does not, a heap string qualifies but a shortstring
// does not, and a routine variable must be a bare address or a block.
bool def_is_address_sized_value(const tdef* def) {
  switch (def->kind) {
    case procdef:
    case formaldef:
    case classrefdef:
    case undefineddef:
    case pointerdef:
      return true;
    case arraydef:
      return def_is_dynamic_array(def);
    case stringdef:
      return def_is_heap_string(def);
    case objectdef:
    case recorddef:
      return is_implicitly_dereferenced_def(def);
    case procvardef:
      return is_address_only_routine_type(def) || def_is_block_type(def);
    default:
      return false;
  }
}

namespace {

// Each array or pointer has a single successor, so the walk is a straight line and meeting a
// definition twice proves a cycle. For P = ^array of P it visits P, then the array, then P again
// and answers true. Other kinds end the walk with false, so a pointer to a record that contains
// the same pointer is not self-referencing.
bool self_referencing(const tdef* def, std::vector<const tdef*>& chain) {
  if (def == nullptr || (def->kind != arraydef && def->kind != pointerdef)) return false;
  if (std::find(chain.begin(), chain.end(), def) != chain.end()) return true;
  chain.push_back(def);
  const tdef* next =
      def->kind == arraydef ? as_array(def)->element_def : as_pointer(def)->pointed_def;
  return self_referencing(next, chain);
}

}  // namespace

bool def_is_self_referencing(const tdef* def) {
  std::vector<const tdef*> chain;
  return self_referencing(def, chain);
}

// The table type must be checked before the cast, since is_bit_packed exists only on record and
// object tables. The order of the && terms guarantees that.
bool def_is_bitpacked_struct(const tdef* def) {
  if (def->kind != recorddef && def->kind != objectdef) return false;
  const TSymtable* table = def->own_symtable(gs_record);
  return table != nullptr &&
         (table->symtable_type == recordsymtable || table->symtable_type == ObjectSymtable) &&
         static_cast<const tabstractrecordsymtable*>(table)->is_bit_packed();
}

bool def_is_managed(const tdef* def) { return def->needs_init_final(); }

// Strips static array levels until another kind appears: for array[0..1] of array[0..2] of R the
// answer is that of R. A special or open array ends the search with false, even if its elements
// have the operator.
bool def_runs_initialize_operator(const tdef* def) {
  while (def != nullptr && def->kind == arraydef) {
    const tarraydef* array = as_array(def);
    if (has_special_array_option(array->array_options) || def_is_open_array(def)) return false;
    def = array->element_def;
  }
  if (def == nullptr) return false;
  if (def->kind == recorddef) {
    const trecordsymtable* table = static_cast<const trecorddef*>(def)->record_table();
    return table != nullptr && table->runs_management_operator(mop_initialize);
  }
  // Among object types only the odt_object kind is considered; classes and interfaces fall through
  // to false.
  if (def->kind == objectdef && static_cast<const tobjectdef*>(def)->object_kind == odt_object) {
    const tabstractrecordsymtable* table = static_cast<const tobjectdef*>(def)->member_table;
    return table != nullptr && table->managed_operators.contains(mop_initialize);
  }
  return false;
}

// Leaves out the managed kinds that consist of a single well-known reference or variant: COM and
// dispatch interfaces, variants and heap strings. What remains is managed in some other way.
bool def_is_complex_managed(const tdef* def) {
  return def_is_managed(def) && !is_com_or_dispinterface_def(def) && def->kind != variantdef &&
         !def_is_heap_string(def);
}

bool def_is_plain_value_type(const tdef* def) {
  return !def_is_open_array(def) && !def_is_void(def) && def->kind != formaldef;
}

bool def_is_automation_compatible(const tdef* def) {
  switch (def->kind) {
    case orddef:
      return ord_in(def, ord_bit(u8bit) | ord_bit(u16bit) | ord_bit(u32bit) | ord_bit(u64bit) |
                             ord_bit(s8bit) | ord_bit(s16bit) | ord_bit(s32bit) | ord_bit(s64bit) |
                             ord_bit(bool16bit) | ord_bit(scurrency));
    case stringdef:
      return def_is_heap_string(def);
    case objectdef: {
      // `type` has a value only after object_kind_of has succeeded, so the comparisons must stay
      // behind it in the && chain.
      tobjecttyp type;
      return object_kind_of(def, type) &&
             (type == odt_interfacecom || type == odt_interfacecorba || type == odt_dispinterface);
    }
    case floatdef:
      return float_in(def, float_bit(s32real) | float_bit(s64real) | float_bit(s64currency));
    case variantdef:
      return true;
    default:
      return false;
  }
}

// Covers both forms a generic parameter takes: an undefined type, and a definition of some real
// kind that carries the constraint option. Testing the kind alone would miss the second.
bool def_is_type_parameter(const tdef* def) {
  return def->kind == undefineddef || def->def_options.contains(df_genconstraint);
}

bool def_is_method_pointer(const tdef* def) {
  return def->kind == procvardef && as_routine(def)->proc_options.contains(po_methodpointer);
}

bool def_is_block_type(const tdef* def) {
  return def->kind == procvardef && as_routine(def)->proc_options.contains(po_is_block);
}

// Tests oo_is_funcref, which is a different option from the oo_is_invokable tested by
// def_is_invokable_interface. Neither test here implies the other.
bool def_is_function_reference_interface(const tdef* def) {
  return def->kind == objectdef && object_options_of(def).contains(oo_is_funcref);
}

namespace {

// Accepts nil and then answers false, so it can be applied to a definition without a prior check.
bool is_invokable(const tdef* def) {
  return def != nullptr && def->kind == objectdef && object_options_of(def).contains(oo_is_invokable);
}

}  // namespace

bool def_is_invokable_interface(const tdef* def) { return is_invokable(def); }

// The dynamic_cast turns a nil definition or one that is not an object type into nil, so those
// give an empty string, just as an object type without an external name does. The caller cannot
// tell these cases apart.
std::string def_external_name(const tdef* def) {
  const auto* object = dynamic_cast<const tobjectdef*>(def);
  return object != nullptr && object->external_name ? *object->external_name : std::string();
}

// Works like def_external_name but on the wider record base class, so it also answers for
// definitions that are not object types.
std::string def_import_library_name(const tdef* def) {
  const auto* record = dynamic_cast<const tabstractrecorddef*>(def);
  return record != nullptr && record->import_lib_name ? *record->import_lib_name : std::string();
}

bool def_has_c_varargs(const tdef* def) {
  if (def->kind != procdef && def->kind != procvardef) return false;
  const tprocoptions& options = as_routine(def)->proc_options;
  return options.contains(po_varargs) || options.contains(po_variadic);
}

// Decided by the level of the routine's own parameter table, which has to be above 2. Routine
// variables, and routines without such a table, are not nested.
bool routine_is_nested(const tdef* def) {
  if (def->kind != procdef) return false;
  const TSymtable* parameters = def->own_symtable(gs_para);
  return parameters != nullptr && parameters->symtable_level > 2;
}

// A constructor counts as bare even with visible parameters, so this test must come before the
// parameter loop. Other routines need both no visible parameter and no result.
bool routine_heading_is_bare(const tdef* def) {
  if (def->kind != procdef) return false;
  const tabstractprocdef* routine = as_routine(def);
  if (routine->proc_type == potype_constructor) return true;
  // The maximal argument count: the parameters that are not hidden.
  if (routine->para_list != nullptr) {
    for (int32_t i = 0; i < routine->para_list->count(); ++i) {
      const tparavarsym* parameter = routine->para_list->item_at(i);
      if (!parameter->var_options.contains(vo_is_hidden_para)) return false;
    }
  }
  // A missing result type is treated like void.
  return routine->return_def == nullptr || def_is_void(routine->return_def);
}

// This answer and mmx_type_of belong together: as long as no type fits, the type reported for each
// definition has to be mmxno.
bool def_fits_mmx_register(const tdef*) { return false; }
tmmxtype mmx_type_of(const tdef*) { return mmxno; }

// ---------------------------------------------------------------------------
// Invoke methods of invokable interfaces

namespace {

// The routine symbol "INVOKE" of the interface's own table; nil when there
// is none or the symbol found is not a routine symbol.
tprocsym* own_invoke_symbol(const tdef* interface_def) {
  const TSymtable* table = interface_def->own_symtable(gs_record);
  if (table == nullptr) return nullptr;
  tsym* sym = table->find_symbol("INVOKE");
  return sym != nullptr && sym->kind == procsym ? static_cast<tprocsym*>(sym) : nullptr;
}

// No parameters, only the result, or only hidden parameters and
// parameters with a default value.
bool callable_without_arguments(const tprocdef* routine) {
  const tparalist* parameters = routine->para_list;
  if (parameters == nullptr || parameters->count() == 0) return true;
  // A lone result parameter is not something the caller supplies. It is accepted here because it
  // need not be marked hidden, in which case the loop below would refuse it.
  if (parameters->count() == 1 && parameters->item_at(0)->var_options.contains(vo_is_result))
    return true;
  for (int32_t i = 0; i < parameters->count(); ++i) {
    const tparavarsym* parameter = parameters->item_at(i);
    if (!parameter->var_options.contains(vo_is_hidden_para) && parameter->default_value == nullptr)
      return false;
  }
  return true;
}

}  // namespace

// Finds the nearest INVOKE, starting at the interface and going up its ancestors, and returns its
// first overload. Each interface visited must be invokable and the symbol must exist with at least
// one overload; otherwise an internal error follows.
tprocdef* invoke_method_of_invokable(tdef* interface_def) {
  tprocsym* sym = nullptr;
  // The walk stops at the first symbol found, so ancestors above that point are not checked for
  // being invokable.
  for (tdef* current = interface_def; sym == nullptr && current != nullptr;
       current = current->ancestor_def()) {
    if (!is_invokable(current)) report_internal_error(ie_invoke_ancestor_not_invokable);
    sym = own_invoke_symbol(current);
  }
  if (sym == nullptr) report_internal_error(ie_invoke_symbol_missing);
  if (sym->kind != procsym) report_internal_error(ie_invoke_symbol_kind);
  if (sym->overloads.count() == 0) report_internal_error(ie_invoke_symbol_no_overloads);
  return sym->overloads.item_at(0);
}

// Unlike invoke_method_of_invokable, this looks at each overload and treats a missing INVOKE as a
// plain false. A nil interface also gives false, because the loop is not entered.
bool invokable_has_parameterless_invoke(tdef* interface_def) {
  for (tdef* current = interface_def; current != nullptr; current = current->ancestor_def()) {
    if (!is_invokable(current)) report_internal_error(ie_parameterless_invoke_not_invokable);
    const tprocsym* sym = own_invoke_symbol(current);
    if (sym == nullptr) continue;
    for (int32_t i = 0; i < sym->overloads.count(); ++i)
      if (callable_without_arguments(sym->overloads.item_at(i))) return true;
    // An INVOKE that is not marked as overloaded hides those of the ancestors, so the search ends
    // here. With the mark, the ancestors' versions can still be called and the walk goes on.
    if (!sym->sym_options.contains(sp_has_overloaded)) return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Ranges and smallest types

Tconstexprint ordinal_low_bound(const tdef* def) {
  // Kinds without bounds give 0 here instead of the internal error raised by ordinal_bounds.
  // int_type_for_range_union therefore treats such a type as the range 0..0.
  if (def->kind == orddef) return as_ord(def)->low;
  if (def->kind == enumdef) return constexpr_from_int64(as_enum(def)->min_value());
  return constexpr_from_int64(0);
}

Tconstexprint ordinal_high_bound(const tdef* def) {
  if (def->kind == orddef) return as_ord(def)->high;
  if (def->kind == enumdef) return constexpr_from_int64(as_enum(def)->max_value());
  return constexpr_from_int64(0);
}

// For an array these are the index bounds, not the range of its elements. An undefined type
// borrows the signed size integer's range, since its real bounds are not known yet.
void ordinal_bounds(const tdef* def, Tconstexprint& low, Tconstexprint& high) {
  switch (def->kind) {
    case arraydef:
      low = constexpr_from_int64(as_array(def)->low_range);
      high = constexpr_from_int64(as_array(def)->high_range);
      return;
    case orddef:
      low = as_ord(def)->low;
      high = as_ord(def)->high;
      return;
    case enumdef:
      low = constexpr_from_int64(as_enum(def)->min_value());
      high = constexpr_from_int64(as_enum(def)->max_value());
      return;
    case undefineddef:
      size_sint_bounds(low, high);
      return;
    default:
      report_internal_error(ie_ordinal_bounds_kind);
  }
}

tordtype ordtype_for_range(Tconstexprint low, Tconstexprint high) {
  struct range {
    tordtype kind;
    int64_t lo, hi;
  };
  // The order of the rows is the rule itself. They must go from narrow to wide with the signed
  // kind first, and int_type_for_range_union corrects for that preference when it has to keep
  // unsigned inputs unsigned.
  static constexpr range ranges[] = {
      {s8bit, -128, 127},
      {u8bit, 0, 255},
      {s16bit, -32768, 32767},
      {u16bit, 0, 65535},
      {s32bit, int32_low, int32_high},
      {u32bit, 0, 4294967295LL},
  };
  for (const range& r : ranges)
    if (value_in(low, r.lo, r.hi) && value_in(high, r.lo, r.hi)) return r.kind;
  // Beyond 32 bits only the high bound decides: 2^63 or more needs u64bit, anything lower gets
  // s64bit.
  return constexpr_greater(high, constexpr_from_int64(std::numeric_limits<int64_t>::max()))
             ? u64bit
             : s64bit;
}

void int_type_for_range(Tconstexprint low, Tconstexprint high, tdef*& type) {
  type = predefined_int_type(ordtype_for_range(low, high));
}

// A single value is the range from itself to itself: 100 gives the type of s8bit, 200 that of
// u8bit and -200 that of s16bit.
void int_type_for_value(Tconstexprint value, tdef*& type) {
  int_type_for_range(value, value, type);
}

// Takes the smaller low bound and the larger high bound, then the narrowest kind that holds them.
// Byte 0..255 with shortint -128..127 becomes -128..255, which gives s16bit.
tdef* int_type_for_range_union(const tdef* a, const tdef* b, bool keep_signedness) {
  const Tconstexprint low = min_constexpr(ordinal_low_bound(a), ordinal_low_bound(b));
  const Tconstexprint high = max_constexpr(ordinal_high_bound(a), ordinal_high_bound(b));
  tordtype kind = ordtype_for_range(low, high);
  if (keep_signedness) {
    const bool signed_inputs = def_is_signed(a);
    // Needed because ordtype_for_range prefers signed kinds: two unsigned inputs 0..100 and 0..50
    // give s8bit, which becomes u8bit here. When the inputs differ in signedness the kind is left
    // as found.
    if (signed_inputs == def_is_signed(b) && is_signed_ord_kind(kind) != signed_inputs) {
      switch (kind) {
        case u8bit:
          kind = s16bit;
          break;
        case u16bit:
          kind = s32bit;
          break;
        case u32bit:
          kind = s64bit;
          break;
        case s8bit:
          kind = u8bit;
          break;
        case s16bit:
          kind = u16bit;
          break;
        case s32bit:
          kind = u32bit;
          break;
        case s64bit:
          kind = u64bit;
          break;
        default:
          // u64bit has no wider signed type and stays.
          break;
      }
    }
  }
  return predefined_int_type(kind);
}

bool range_within(const tdef* a, const tdef* b) {
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case orddef:
      return as_ord(a)->low >= as_ord(b)->low && as_ord(a)->high <= as_ord(b)->high;
    case enumdef:
      return as_enum(a)->min_value() >= as_enum(b)->min_value() &&
             as_enum(a)->max_value() <= as_enum(b)->max_value();
    case setdef: {
      const auto* sa = static_cast<const tsetdef*>(a);
      const auto* sb = static_cast<const tsetdef*>(b);
      return sa->set_low >= sb->set_low && sa->set_max <= sb->set_max;
    }
    default:
      return false;
  }
}

// Tells whether each bit pattern of the storage is a value of the type: true for 0..255 in one
// byte, false for 0..100 in one byte. Definitions other than ordinals and enumerations, and sizes
// other than 1, 2, 4 or 8 bytes, are internal errors.
bool def_covers_storage_range(const tdef* def) {
  if (def->kind != orddef && def->kind != enumdef) report_internal_error(ie_storage_range_kind);
  const int64_t size = def->byte_size();
  if (size != 1 && size != 2 && size != 4 && size != 8)
    report_internal_error(ie_storage_range_size);
  const uint32_t bits = static_cast<uint32_t>(size * 8);
  // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined.
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  // Masking compares bounds as bit patterns of the storage width. For one signed byte -128 becomes
  // 0x80, the sign bit, and 127 is 0x7F, one less.
  const uint64_t low = ordinal_low_bound(def).value & mask;
  const uint64_t high = ordinal_high_bound(def).value & mask;
  if (def_is_signed(def)) {
    const uint64_t sign_bit = uint64_t{1} << (bits - 1);
    return low == sign_bit && high == sign_bit - 1;
  }
  return low == 0 && high == mask;
}

// Goes through the size class, so the result depends on width alone and bounds are dropped: a
// one-byte enumeration gives byte_def. A size without a predefined integer type ends in the
// internal error of int_type_for_size_class.
tdef* unsigned_type_of_same_size(const tdef* def) {
  if (def->kind != orddef && def->kind != enumdef)
    report_internal_error(ie_unsigned_same_size_kind);
  return int_type_for_size_class(unsigned_size_class(size_class_of_def(def)));
}

tdef* signed_type_of_same_size(const tdef* def) {
  if (def->kind != orddef && def->kind != enumdef) report_internal_error(ie_signed_same_size_kind);
  return int_type_for_size_class(signed_size_class(size_class_of_def(def)));
}

// Removes a subrange. Integers whose bounds fit the native signed integer become that type, wider
// ones the narrowest type that holds them; booleans and characters map to their predefined type,
// enumerations to their root.
tdef* base_ordinal_type(const tdef* def) {
  if (def->kind == orddef) {
    const torddef* ord = as_ord(def);
    if (def_is_integer(def)) {
      const tdef* native = native_sint_def;
      Tconstexprint native_low = constexpr_from_int64(int32_low);
      Tconstexprint native_high = constexpr_from_int64(int32_high);
      if (native != nullptr && native->kind == orddef) {
        native_low = as_ord(native)->low;
        native_high = as_ord(native)->high;
      }
      // Both bounds must fit. A range 0..4294967295 exceeds the 32-bit high bound and goes on to
      // int_type_for_range, which chooses u32bit.
      if (ord->low >= native_low && ord->high <= native_high) return native_sint_def;
      tdef* type = nullptr;
      int_type_for_range(ord->low, ord->high, type);
      return type;
    }
    switch (ord->ord_kind) {
      case pasbool1:
        return boolean_def;
      case pasbool8:
        return boolean8_def;
      case pasbool16:
        return boolean16_def;
      case pasbool32:
        return boolean32_def;
      case pasbool64:
        return boolean64_def;
      case bool8bit:
        return bytebool_def;
      case bool16bit:
        return wordbool_def;
      case bool32bit:
        return longbool_def;
      case bool64bit:
        return qwordbool_def;
      case uchar:
        return ansichar_def;
      case uwidechar:
        return widechar_def;
      case scurrency:
        return s64currency_def;
      default:
        report_internal_error(ie_base_ordinal_kind);
    }
  }
  if (def->kind == enumdef) {
    // A subrange of an enumeration points to the enumeration it was taken from, possibly over
    // several steps; the root is the one without a base.
    const tenumdef* root = as_enum(def);
    while (root->base_enum != nullptr) root = root->base_enum;
    return const_cast<tenumdef*>(root);
  }
  report_internal_error(ie_base_ordinal_enum_root);
}

void ordinal_storage_info(const tdef* def, tdef*& storage_type, Tconstexprint& mask,
                          int32_t& size) {
  switch (def->kind) {
    // An array is described by the storage of its index type, in line with ordinal_bounds, which
    // gives its index bounds.
    case arraydef: {
      const tdef* index_type = as_array(def)->range_def;
      if (index_type == nullptr) report_internal_error(ie_ordinal_storage_kind);
      ordinal_storage_info(index_type, storage_type, mask, size);
      return;
    }
    case orddef:
    case enumdef:
      storage_type = const_cast<tdef*>(def);
      size = static_cast<int32_t>(def->byte_size());
      switch (size) {
        case 1:
          mask = constexpr_from_qword(0xFF);
          return;
        case 2:
          mask = constexpr_from_qword(0xFFFF);
          return;
        case 4:
          mask = constexpr_from_qword(0xFFFFFFFF);
          return;
        case 8:
          // As a signed constant -1 has all 64 bits set, so the mask keeps the whole value.
          mask = constexpr_from_int64(-1);
          return;
        default:
          report_internal_error(ie_ordinal_storage_ord_kind);
      }
    case undefineddef:
      storage_type = size_sint_def;
      // The size integer may not exist yet; its width is then taken as 4 bytes, matching the
      // 32-bit fallback in size_sint_bounds.
      size = size_sint_def != nullptr ? static_cast<int32_t>(size_sint_def->byte_size())
                                      : static_cast<int32_t>(sizeof(int32_t));
      mask = constexpr_from_int64(-1);
      return;
    default:
      report_internal_error(ie_ordinal_storage_kind);
  }
}

// Reports a constant outside the type's bounds as the mode demands, then cuts it to the storage
// width and reads it back with the signedness of the type. The mode affects the messages only; the
// resulting value is the same in each mode.
void fit_constant_to_type_with_mode(const tdef* def, Tconstexprint& value,
                                    tperformrangecheck mode) {
  Tconstexprint low, high;
  ordinal_bounds(def, low, high);
  // A constant inside the bounds is left entirely as it was, including its signedness flag.
  if (low <= value && value <= high) return;

  // Kept because the messages and the comparison after truncation need the original value.
  const Tconstexprint incoming = value;
  bool reported = false;
  auto report = [&](int32_t number) {
    emit_message_3args(number, constexpr_to_str(incoming), constexpr_to_str(low),
                       constexpr_to_str(high));
    reported = true;
  };
  switch (mode) {
    case rc_yes:
      report(msg_type_range_check_error_while_evaluating_constants_error);
      break;
    case rc_implicit:
      // Without an explicit conversion an enumeration is treated more strictly: a value outside it
      // is an error, while for other types it is a warning.
      report(def->kind == enumdef ? msg_type_range_check_error_while_evaluating_constants_error
                                  : msg_type_range_check_error_while_evaluating_constants_warning);
      break;
    case rc_explicit:
      // A partial range has to be reported here, because truncation alone would miss it: 200
      // converted to 0..100 in one byte survives the cut unchanged. For types that fill their
      // storage the check after truncation decides.
      if (!def_is_pascal_boolean(def) && !def_covers_storage_range(def))
        report(msg_type_range_check_error_while_evaluating_constants_warning);
      break;
    case rc_internal:
      // Internal conversions are meant to be silent, so the later check skips this mode too.
      break;
  }

  // Truncate to the storage of the type.
  tdef* storage_type = nullptr;
  Tconstexprint mask;
  int32_t size = 0;
  ordinal_storage_info(def, storage_type, mask, size);
  // For one byte 300 is 0x12C and keeps 0x2C, which is 44; -1 keeps 0xFF, which is 255.
  Tconstexprint truncated = constexpr_and(value, mask);
  // The flag is cleared so that the unsigned reading holds at the full width too: -1 cut to 8
  // bytes then stands for 2^64-1.
  truncated.is_signed = false;
  // Reads the same bits a second time as a signed number of the storage width, extending the sign:
  // 0xFF in one byte gives -1.
  int64_t narrow = 0;
  switch (size) {
    case 1:
      narrow = static_cast<int8_t>(truncated.value);
      break;
    case 2:
      narrow = static_cast<int16_t>(truncated.value);
      break;
    case 4:
      narrow = static_cast<int32_t>(truncated.value);
      break;
    case 8:
      narrow = static_cast<int64_t>(truncated.value);
      break;
    default:
      report_internal_error(ie_fit_constant_kind);
  }
  const Tconstexprint as_signed = constexpr_from_int64(narrow);

  // Warns only when the bits that were cut off carried information and no message was given yet.
  // -1 converted to a byte equals the signed reading and passes silently, while 300 matches
  // neither 44 reading and is reported.
  if (!reported && mode != rc_internal && !(incoming == truncated) && !(incoming == as_signed))
    report(msg_type_range_check_error_while_evaluating_constants_warning);

  // The result fits the storage but not necessarily the bounds: 200 for a type 0..100 stays 200,
  // while 200 for -128..127 becomes -56.
  value = storage_type != nullptr && def_is_signed(storage_type) ? as_signed : truncated;
}

void fit_constant_to_type(const tdef* def, Tconstexprint& value, bool is_internal, bool is_explicit,
                          bool range_check) {
  // The flags are ranked: internal wins over explicit, and explicit over range checking. With none
  // of them set the conversion is implicit and reports a warning, or an error for enumerations.
  tperformrangecheck mode = rc_implicit;
  if (is_internal)
    mode = rc_internal;
  else if (is_explicit)
    mode = rc_explicit;
  else if (range_check)
    mode = rc_yes;
  fit_constant_to_type_with_mode(def, value, mode);
}

// ---------------------------------------------------------------------------
// Size classes

TCgSize size_class_of_def(const tdef* def) {
  // Maps a definition to the class its value has when loaded as one unit. OS_NO means that no
  // class fits, which is a normal answer for large types and an error for pointers and class
  // references only.
  switch (def->kind) {
    case orddef:
    case enumdef:
    case setdef: {
      // Sets reach this too and get the unsigned class, because def_is_signed answers false for
      // them. A 32-byte set gives OS_NO.
      const TCgSize size_class = int_size_class_of_bytes(def->byte_size());
      return def_is_signed(def) ? signed_size_class(size_class) : size_class;
    }
    case pointerdef:
    case classrefdef: {
      const TCgSize size_class = int_size_class_of_bytes(def->byte_size());
      if (size_class == OS_NO) report_internal_error(ie_size_class_of_pointer);
      return size_class;
    }
    case stringdef:
    case objectdef:
    case procvardef:
      return int_size_class_of_bytes(def->byte_size());
    case formaldef:
      // A formal parameter type has no value size of its own, so it takes the class of an untyped
      // pointer.
      return int_size_class_of_bytes(untyped_pointer_size());
    case floatdef:
      // With emulation a floating-point value is handled as an integer of the same size: a 4-byte
      // single gives OS_32 instead of OS_F32.
      if (fp_emulation_on()) return int_size_class_of_bytes(def->byte_size());
      switch (as_float(def)->float_kind) {
        case s32real:
          return OS_F32;
        case s64real:
          return OS_F64;
        case s80real:
        case sc80real:
          return OS_F80;
        case s64comp:
        case s64currency:
          return OS_C64;
        case s128real:
          return OS_F128;
        default:
          return OS_NO;
      }
    case recorddef: {
      const int64_t size = def->byte_size();
      // A record this small with a float field gets a floating-point class by its total size,
      // whatever else it holds: two singles make 8 bytes and give OS_F64. Records of other sizes
      // use the integer classes without a search.
      if (size == 4 || size == 8) {
        std::vector<const tdef*> visited;
        if (record_holds_float_field(def, visited)) return size == 4 ? OS_F32 : OS_F64;
      }
      return int_size_class_of_bytes(size);
    }
    case arraydef: {
      // Open arrays and the other special forms are answered before byte_size is asked. Dynamic
      // arrays go on and are classed by their own byte size, not by that of their contents.
      if (def_is_special_array(def) && !def_is_dynamic_array(def)) return OS_NO;
      const int64_t size = def->byte_size();
      const tdef* element = as_array(def)->element_def;
      if (def_is_vector_array(def) && element != nullptr && !fp_emulation_on() &&
          (def_is_single(element) || def_is_double(element))) {
        const TCgSize vector_class = float_vector_size_class(size, def_is_double(element));
        // A vector size without a vector class falls back to the integer classes: two singles take
        // 8 bytes, get OS_NO above and end as OS_64.
        if (vector_class != OS_NO) return vector_class;
      }
      return int_size_class_of_bytes(size);
    }
    default:
      return OS_NO;
  }
}

// The reverse of int_size_class_of_bytes for widths of 1 to 8 bytes. The 128-bit, floating-point
// and vector classes and OS_NO have no predefined integer type and raise the internal error.
tdef* int_type_for_size_class(TCgSize size_class) {
  switch (size_class) {
    case OS_8:
      return byte_def;
    case OS_16:
      return word_def;
    case OS_32:
      return ulong_def;
    case OS_64:
      return qword_def;
    case OS_S8:
      return shortint_def;
    case OS_S16:
      return smallint_def;
    case OS_S32:
      return longint_def;
    case OS_S64:
      return int64_def;
    default:
      report_internal_error(ie_int_type_for_size_class);
  }
}

TCgSize vector_size_class_of(const tdef* def) {
  // The vector option is not tested, so the caller must pass an array that is meant as a vector.
  // An array of three one-byte elements, for example, ends in the internal error for sizes.
  if (def->kind == arraydef && as_array(def)->element_def != nullptr) {
    const tdef* element = as_array(def)->element_def;
    const int64_t size = def->byte_size();
    if (def_is_ordinal(element)) {
      switch (size) {
        case 1:
          return OS_M8;
        case 2:
          return OS_M16;
        case 4:
          return OS_M32;
        case 8:
          return OS_M64;
        case 16:
          return OS_M128;
        case 32:
          return OS_M256;
        case 64:
          return OS_M512;
        default:
          report_internal_error(ie_vector_size_class_int);
      }
    }
    if (element->kind == floatdef) {
      switch (as_float(element)->float_kind) {
        case s32real: {
          const TCgSize size_class = float_vector_size_class(size, false);
          // Stricter than size_class_of_def: 8 bytes of singles are an internal error here, while
          // there they fall back to an integer class.
          if (size_class == OS_NO) report_internal_error(ie_vector_size_class_single);
          return size_class;
        }
        case s64real: {
          const TCgSize size_class = float_vector_size_class(size, true);
          if (size_class == OS_NO) report_internal_error(ie_vector_size_class_double);
          return size_class;
        }
        default:
          report_internal_error(ie_vector_size_class_kind);
      }
    }
  }
  // Reached by definitions that are not arrays and by arrays whose elements are neither ordinal
  // nor floating-point.
  return size_class_of_def(def);
}

// Returns false and leaves value and type untouched when the type is not one it folds, such as
// customint, currency or an enumeration. Otherwise the value is replaced, and possibly the type
// with it.
bool fold_not_of_constant(Tconstexprint& value, tdef*& type) {
  if (!ord_in(type, all_ord_kinds & ~(ord_bit(uvoid) | ord_bit(u128bit) | ord_bit(s128bit) |
                                      ord_bit(scurrency) | ord_bit(customint))))
    return false;
  if (def_is_pascal_boolean(type)) {
    // Any nonzero value counts as true, so 2 becomes 0 just as 1 does; the result is 0 or 1.
    value = constexpr_from_qword(value.value == 0 ? 1 : 0);
  } else if (def_is_c_boolean(type)) {
    // C booleans use -1, with all bits set, for true, so a false value folds to -1 here.
    value = constexpr_from_int64(value.value == 0 ? -1 : 0);
  } else if (ord_in(type, ord_bit(u8bit) | ord_bit(u16bit) | ord_bit(u32bit) | ord_bit(u64bit) |
                              ord_bit(uchar) | ord_bit(uwidechar)) &&
             (def_is_native_ordinal(type) || def_is_wider_than_native_ordinal(type))) {
    value = constexpr_from_qword(~value.value);
  } else {
    value = constexpr_from_int64(static_cast<int64_t>(~value.value));
    // The type has to grow with the result: not 5 for a byte is -6, which a byte cannot hold. The
    // union of 0..255 with the native signed range gives the 32-bit signed type.
    type = int_type_for_range_union(type, native_sint_def, false);
  }
  return true;
}

// Chooses the type kind number by definition kind and then by subkind. Definitions without a
// number of their own give tkUnknown instead of an error.
TTypeKind type_kind_number_of(const tdef* def) {
  switch (def->kind) {
    case arraydef:
      return def_is_dynamic_array(def) ? tkDynArray : tkArray;
    case recorddef:
      return tkRecord;
    case pointerdef:
      return tkPointer;
    case orddef:
      // The two 64-bit integers have separate numbers, unlike the narrower ones, which share
      // tkInteger. Currency is reported as tkFloat even when it is stored as an ordinal, which
      // matches the answer for floatdef; customint and void give tkUnknown.
      switch (as_ord(def)->ord_kind) {
        case u8bit:
        case u16bit:
        case u32bit:
        case s8bit:
        case s16bit:
        case s32bit:
          return tkInteger;
        case u64bit:
          return tkQWord;
        case s64bit:
          return tkInt64;
        case pasbool1:
        case pasbool8:
        case pasbool16:
        case pasbool32:
        case pasbool64:
        case bool8bit:
        case bool16bit:
        case bool32bit:
        case bool64bit:
          return tkBool;
        case uchar:
          return tkChar;
        case uwidechar:
          return tkWChar;
        case scurrency:
          return tkFloat;
        default:
          return tkUnknown;
      }
    case stringdef:
      switch (as_string(def)->string_kind) {
        case st_shortstring:
          return tkSString;
        case st_longstring:
          return tkLString;
        case st_ansistring:
          return tkAString;
        case st_widestring:
          return tkWString;
        case st_unicodestring:
          return tkUString;
      }
      // Reached when the string kind is none of the listed ones; without it control would fall
      // into the enumeration case.
      return tkUnknown;
    case enumdef:
      return tkEnumeration;
    case objectdef: {
      tobjecttyp type;
      // `type` may be read only after this call has succeeded, so the check must stay before the
      // switch.
      if (!object_kind_of(def, type)) return tkUnknown;
      switch (type) {
        case odt_class:
        case odt_javaclass:
          return tkClass;
        case odt_object:
          return tkObject;
        case odt_interfacecom:
        case odt_dispinterface:
        case odt_interfacejava:
          return tkInterface;
        case odt_interfacecorba:
          return tkInterfaceRaw;
        case odt_helper:
          return tkHelper;
        default:
          return tkUnknown;
      }
    }
    case setdef:
      return tkSet;
    case procvardef:
      return def_is_method_pointer(def) ? tkMethod : tkProcVar;
    case floatdef:
      return tkFloat;
    case classrefdef:
      return tkClassRef;
    case variantdef:
      return tkVariant;
    default:
      return tkUnknown;
  }
}
