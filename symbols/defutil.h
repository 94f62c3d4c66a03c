#ifndef ZEK_SYMBOLS_DEFUTIL_H
#define ZEK_SYMBOLS_DEFUTIL_H

// Questions about definitions that type checking, the parser, the code
// generator and the table generators ask all the time (is this a pointer
// to char, an open array, a 64-bit ordinal ...), and the helpers that
// reason about value ranges: the bounds of a range-like type, the smallest
// integer type that holds a range, fitting a constant into a type with the
// range-check messages, the operand size class of a type, folding "not" on
// a constant and the run-time type-kind number.
//
// The predicates answer from the definition's kind and its kind-specific
// fields and change nothing.  Unless stated otherwise a definition of
// another kind gives false and the argument must not be nil.  Where the
// target matters the answers are those of wasm32: the native integer is 32
// bits wide.
//
// Ranges are Tconstexprint values compared with constexpr_less, under which
// a negative signed value lies below every unsigned value.

#include <cstdint>
#include <string>

#include "asmlists/cgbase.h"
#include "base/constexp.h"
#include "symbols/symconst.h"

class tdef;
class tprocdef;

// The ordinal kinds (symbols/symdef_ord.h).
enum tordtype : uint8_t;

// ---------------------------------------------------------------------------
// Enumerations

// How a constant that does not fit its type is reported
// (fit_constant_to_type_with_mode).
enum tperformrangecheck : uint8_t { rc_internal, rc_explicit, rc_implicit, rc_yes };

// Run-time type kinds, numbered as the type information tables store them.
enum TTypeKind : uint8_t {
  tkUnknown,
  tkInteger,
  tkChar,
  tkEnumeration,
  tkFloat,
  tkSet,
  tkMethod,
  tkSString,
  tkLString,
  tkAString,
  tkWString,
  tkVariant,
  tkArray,
  tkRecord,
  tkInterface,
  tkClass,
  tkObject,
  tkWChar,
  tkBool,
  tkInt64,
  tkQWord,
  tkDynArray,
  tkInterfaceRaw,
  tkProcVar,
  tkUString,
  tkUChar,
  tkHelper,
  tkFile,
  tkClassRef,
  tkPointer,
};

// MMX register types; these targets have none.
enum tmmxtype : uint8_t { mmxno };

// ---------------------------------------------------------------------------
// Floating-point kinds

bool def_is_float(const tdef* def);
// The target's currency type: an ordinal of the same kind when the
// predefined currency type is an ordinal, a floating-point type of the same
// kind when it is one; false without a predefined currency type.  Internal
// error 200304222 when the predefined currency type is of another kind.
bool def_is_currency(const tdef* def);
bool def_is_comp(const tdef* def);
bool def_is_single(const tdef* def);
bool def_is_double(const tdef* def);
// s80real or sc80real.
bool def_is_extended(const tdef* def);
bool def_is_float128(const tdef* def);
// s32real, s64real or s80real.
bool def_is_binary_real(const tdef* def);
// s32real, s64real, s80real or sc80real.
bool def_is_binary_real_or_c_extended(const tdef* def);

// ---------------------------------------------------------------------------
// Ordinal kinds

// Enumerations and ordinals, except void, the 128-bit integers and currency.
bool def_is_ordinal(const tdef* def);
// The 8- to 64-bit integers and custom ranges.
bool def_is_integer(const tdef* def);
bool def_is_boolean(const tdef* def);
bool def_is_pascal_boolean(const tdef* def);
bool def_is_c_boolean(const tdef* def);
bool def_is_void(const tdef* def);
bool def_is_char(const tdef* def);
bool def_is_widechar(const tdef* def);
bool def_is_any_char(const tdef* def);
bool def_is_8bit_integer(const tdef* def);
// u8bit, s8bit, pasbool1, pasbool8, bool8bit and uchar.
bool def_is_8bit_ordinal(const tdef* def);
bool def_is_16bit_integer(const tdef* def);
// u16bit, s16bit, pasbool16, bool16bit and uwidechar.
bool def_is_16bit_ordinal(const tdef* def);
bool def_is_32bit_integer(const tdef* def);
// u32bit, s32bit, pasbool32 and bool32bit.
bool def_is_32bit_ordinal(const tdef* def);
bool def_is_u32bit(const tdef* def);
bool def_is_s32bit(const tdef* def);
bool def_is_64bit_integer(const tdef* def);
// u64bit, s64bit, pasbool64, bool64bit and scurrency.
bool def_is_64bit_ordinal(const tdef* def);
bool def_is_u64bit(const tdef* def);
bool def_is_s64bit(const tdef* def);
bool def_is_wider_than_native_int(const tdef* def);
bool def_is_wider_than_native_ordinal(const tdef* def);
bool def_is_native_int(const tdef* def);
bool def_is_native_ordinal(const tdef* def);
bool def_is_native_unsigned_int(const tdef* def);
bool def_is_native_signed_int(const tdef* def);
// Both ordinals, a of an integer kind and b of the same kind (for custom
// ranges also with the same bounds).
bool same_integer_kind(const tdef* a, const tdef* b);
// An ordinal or enumeration with a negative lowest value; an array answers
// for its index type.
bool def_is_signed(const tdef* def);
bool def_is_enum(const tdef* def);
bool def_is_set(const tdef* def);
// A set of 1, 2 or 4 bytes.
bool def_is_register_sized_set(const tdef* def);

// ---------------------------------------------------------------------------
// Strings and text

// Any string type; nil gives false.
bool def_is_string(const tdef* def);
bool def_is_shortstring(const tdef* def);
bool def_is_longstring(const tdef* def);
bool def_is_ansistring(const tdef* def);
bool def_is_widestring(const tdef* def);
bool def_is_unicodestring(const tdef* def);
// A short string of length 0 (open string parameters).
bool def_is_open_shortstring(const tdef* def);
// An ansi string without code page (65535).
bool def_is_rawbytestring(const tdef* def);
// Ansi, wide and unicode strings.
bool def_is_heap_string(const tdef* def);
bool def_is_wide_or_unicode_string(const tdef* def);
// Strings, chars, pointers to chars, and static or open char arrays (wide
// forms included).
bool def_is_text_like(const tdef* def);
// The character type of a text-like type; internal error 2023012501 for
// any other definition.
tdef* char_type_of_text_like(const tdef* def);
// Whether the system unit's Char is 2 bytes wide (looked up once).
bool system_char_is_wide();

// ---------------------------------------------------------------------------
// Arrays

bool def_is_dynamic_array(const tdef* def);
// ado_OpenArray indexed by the signed size integer type, and neither
// dynamic, variant, constructor nor array of const.
bool def_is_open_array(const tdef* def);
bool def_is_array_constructor(const tdef* def);
bool def_is_variant_array(const tdef* def);
// ado_IsArrayOfConst without ado_IsConstructor.
bool def_is_array_of_const(const tdef* def);
bool def_is_constant_string_array(const tdef* def);
// Dynamic, variant, constructor, array of const or open.
bool def_is_special_array(const tdef* def);
bool def_is_static_array(const tdef* def);
bool def_is_zero_based_array(const tdef* def);
bool def_is_bitpacked_array(const tdef* def);
bool def_is_vector_array(const tdef* def);
// Static arrays of char, resp. wide char.
bool def_is_char_array(const tdef* def);
bool def_is_widechar_array(const tdef* def);
// Open arrays of char, resp. wide char.
bool def_is_open_char_array(const tdef* def);
bool def_is_open_widechar_array(const tdef* def);
// Always false on these targets.
bool array_fits_vector_register(const tdef* def);
// The array itself when it is a vector array.  Otherwise nil when
// `allow_nil`, else internal error 2022090810 (not an array) or 2022090811
// (an array that is not a vector).
tdef* vector_type_of_array(tdef* def, bool allow_nil);

// ---------------------------------------------------------------------------
// Pointers, records and other kinds

bool def_is_pointer(const tdef* def);
// A pointer to char or to a zero-based char array.
bool def_is_pchar(const tdef* def);
bool def_is_pwidechar(const tdef* def);
// A pointer to the void ordinal.
bool def_is_untyped_pointer(const tdef* def);
// A value that is one address: routines, formal types, class references,
// undefined types, pointers, dynamic arrays and reference-counted strings,
// class-like types, and address-only or block routine-variable types.
bool def_is_address_sized_value(const tdef* def);
// An array or pointer that reaches a definition of its own chain again by
// following element and pointed types (records are not followed).
bool def_is_self_referencing(const tdef* def);
// A bit-packed record or object type.
bool def_is_bitpacked_struct(const tdef* def);
// The type needs initialisation and finalisation.
bool def_is_managed(const tdef* def);
// A record or old-style object whose Initialize operator runs (its own or
// that of a record it holds in place), or a static array of them: zero
// bytes are not the initial value of such a type.
bool def_runs_initialize_operator(const tdef* def);
// Managed, and neither a COM or dispatch interface, a Variant nor a
// reference-counted string.
bool def_is_complex_managed(const tdef* def);
// Neither an open array, the void ordinal nor a formal type.
bool def_is_plain_value_type(const tdef* def);
// Types an automation (dispatch) call can pass.
bool def_is_automation_compatible(const tdef* def);
// An undefined definition or a generic constraint.
bool def_is_type_parameter(const tdef* def);
// Routine-variable types with po_methodpointer, resp. po_is_block.
bool def_is_method_pointer(const tdef* def);
bool def_is_block_type(const tdef* def);
// The external name of an object type (an imported Objective-C, Java or
// C++ class) and the import library of a record or object type; empty when
// it has none.
std::string def_external_name(const tdef* def);
std::string def_import_library_name(const tdef* def);

// Object types with oo_is_funcref, resp. oo_is_invokable.
bool def_is_function_reference_interface(const tdef* def);
bool def_is_invokable_interface(const tdef* def);
// A routine or routine-variable type with po_varargs or po_variadic.
bool def_has_c_varargs(const tdef* def);
// A routine whose parameter table lies deeper than level 2.
bool routine_is_nested(const tdef* def);
// A routine without parameters and without result, or a constructor.
bool routine_heading_is_bare(const tdef* def);
// Always false, resp. mmxno, on these targets.
bool def_fits_mmx_register(const tdef* def);
tmmxtype mmx_type_of(const tdef* def);

// The routine "INVOKE" of an invokable interface (searched up the
// ancestors): the first overload of the first routine symbol found.
// Internal errors 2022011701 (not invokable), 2021041001 (none found),
// 2021041002 (not a routine symbol), 2021041003 (no overload).
tprocdef* invoke_method_of_invokable(tdef* interface_def);
// Whether an overload of "INVOKE" can be called without arguments.
// Internal error 2022020701 for an interface that is not invokable.
bool invokable_has_parameterless_invoke(tdef* interface_def);

// ---------------------------------------------------------------------------
// Ranges and smallest types

// An ordinal's low (high) bound, an enumeration's lowest (highest) value;
// signed 0 for any other definition.
Tconstexprint ordinal_low_bound(const tdef* def);
Tconstexprint ordinal_high_bound(const tdef* def);
// The range of an array, ordinal or enumeration; undefined types give the
// range of the signed size integer type.  Internal error 200611054 for
// other kinds.
void ordinal_bounds(const tdef* def, Tconstexprint& low, Tconstexprint& high);
// The first of s8bit, u8bit, s16bit, u16bit, s32bit and u32bit that holds
// low..high; otherwise u64bit when high is above 2^63-1, else s64bit.
tordtype ordtype_for_range(Tconstexprint low, Tconstexprint high);
// The predefined integer type of ordtype_for_range.
void int_type_for_range(Tconstexprint low, Tconstexprint high, tdef*& type);
void int_type_for_value(Tconstexprint value, tdef*& type);
// The predefined integer type that holds the ranges of both ordinal types.
// With `keep_signedness`, when both agree in signedness and the result does
// not, an unsigned result becomes the next wider signed type and a signed
// one the unsigned type of the same size.
tdef* int_type_for_range_union(const tdef* a, const tdef* b, bool keep_signedness);
// Both of the same kind (ordinal, enumeration or set) with a's range inside
// b's.
bool range_within(const tdef* a, const tdef* b);
// An ordinal or enumeration that spans every value of its storage size
// (internal errors 2019062203 for other kinds, 2019062204 for sizes other
// than 1, 2, 4 and 8).
bool def_covers_storage_range(const tdef* def);
// The predefined integer type of the unsigned (signed) variant of an
// ordinal's or enumeration's size class; internal errors 2016062001 and
// 2022093007 for other kinds.
tdef* unsigned_type_of_same_size(const tdef* def);
tdef* signed_type_of_same_size(const tdef* def);
// The full-range type behind an ordinal or enumeration: the native signed
// integer for integers that fit it, the predefined type of the kind for
// booleans and chars, the root enumeration.  Internal errors 2018010901 and
// 2018010701.
tdef* base_ordinal_type(const tdef* def);
// The type whose storage holds the values (arrays: their index type), its
// bit mask and byte size.  Internal errors 2019062305 (size) and 2019062306
// (kind).
void ordinal_storage_info(const tdef* def, tdef*& storage_type, Tconstexprint& mask, int32_t& size);

// Checks a constant against the type's range and truncates it to the type's
// storage.  Out of range: error 4109 with rc_yes, and with rc_implicit for
// enumerations; warning 4110 with rc_implicit, and with rc_explicit unless
// the type is a Pascal boolean or covers its whole storage range; nothing
// with rc_internal.
void fit_constant_to_type_with_mode(const tdef* def, Tconstexprint& value, tperformrangecheck mode);
// The mode is rc_internal, rc_explicit, rc_yes or rc_implicit by the first
// flag that is set.
void fit_constant_to_type(const tdef* def, Tconstexprint& value, bool is_internal, bool is_explicit,
                          bool range_check);

// ---------------------------------------------------------------------------
// Size classes

// The operand size class of a value of the type.  Internal error 2013052201
// for a pointer of no integer size.
TCgSize size_class_of_def(const tdef* def);
// The predefined integer type of an integer size class; internal error
// 2012050401 for other classes.
tdef* int_type_for_size_class(TCgSize size_class);
// The vector size class of an array; other definitions: size_class_of_def.
// Internal errors 2013060103, 2017121400, 2017121401 and 2017121402.
TCgSize vector_size_class_of(const tdef* def);

// "not" of a constant of an ordinal type (not void, 128-bit, currency or a
// custom range): booleans flip, unsigned 32- and 64-bit values take the
// unsigned complement and keep their type, other integers and chars the
// signed complement with the type widened to hold the native signed
// integer's range.  False, changing nothing, for other types.
bool fold_not_of_constant(Tconstexprint& value, tdef*& type);

// The run-time type kind of the definition (TTypeKind numbering).
TTypeKind type_kind_number_of(const tdef* def);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_predefined_int_kind = 200802291;
inline constexpr int32_t ie_currency_test_kind = 200304222;
inline constexpr int32_t ie_char_type_of_text = 2023012501;
inline constexpr int32_t ie_vector_of_array_def = 2022090811;
inline constexpr int32_t ie_vector_of_non_array = 2022090810;
inline constexpr int32_t ie_invoke_ancestor_not_invokable = 2022011701;
inline constexpr int32_t ie_invoke_symbol_missing = 2021041001;
inline constexpr int32_t ie_invoke_symbol_kind = 2021041002;
inline constexpr int32_t ie_invoke_symbol_no_overloads = 2021041003;
inline constexpr int32_t ie_parameterless_invoke_not_invokable = 2022020701;
inline constexpr int32_t ie_ordinal_bounds_kind = 200611054;
inline constexpr int32_t ie_storage_range_kind = 2019062203;
inline constexpr int32_t ie_storage_range_size = 2019062204;
inline constexpr int32_t ie_unsigned_same_size_kind = 2016062001;
inline constexpr int32_t ie_signed_same_size_kind = 2022093007;
inline constexpr int32_t ie_base_ordinal_kind = 2018010901;
inline constexpr int32_t ie_base_ordinal_enum_root = 2018010701;
inline constexpr int32_t ie_ordinal_storage_kind = 2019062306;
inline constexpr int32_t ie_ordinal_storage_ord_kind = 2019062305;
inline constexpr int32_t ie_fit_constant_kind = 201906230;
inline constexpr int32_t ie_size_class_of_pointer = 2013052201;
inline constexpr int32_t ie_int_type_for_size_class = 2012050401;
inline constexpr int32_t ie_vector_size_class_int = 2013060103;
inline constexpr int32_t ie_vector_size_class_single = 2017121400;
inline constexpr int32_t ie_vector_size_class_double = 2017121401;
inline constexpr int32_t ie_vector_size_class_kind = 2017121402;

#endif
