// Definition predicates; ranges, the smallest type of a range, fitting
// constants to types with the range-check messages, size classes, folding
// "not" on constants and the run-time type kinds.

#include "symbols/defutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// Records of a given size and management

// A definition of a given kind and size, with a record table of its own.
class ttestdef : public tstoreddef {
public:
  // Stands in for a record of arbitrary size: the size is given by hand and stored directly, so it
  // need not match the fields later put in the table. SizeClassesOfDefinitions uses this for a
  // record of 3 bytes that has a single Byte field.
  explicit ttestdef(tdeftyp kind, int32_t size = 4) : tstoreddef(kind, false) {
    stored_size = size;
  }
  // A test that assigns a table hands it over; the definition gives it up here. The null check
  // covers the many test records that are created without a table.
  ~ttestdef() override {
    if (table != nullptr) table->release();
  }
  // The record table is offered under gs_record alone; other kinds of table give null. With no
  // table assigned, gs_record gives null too, and BitPackedRecordsAndObjects relies on that to ask
  // about a record without a table.
  TSymtable* own_symtable(tgetsymtable which) const override {
    return which == gs_record ? table : nullptr;
  }
  // Lets a test declare a record managed by setting a flag, with no need for a field of a managed
  // type inside it.
  bool needs_init_final() const override { return managed; }

  TSymtable* table = nullptr;  // owned
  bool managed = false;
};

// Signed and unsigned constants have separate helpers because the tests check signedness as well
// as value. A bound such as qword_max lies above int64_max, so it can only be written with u();
// negative bounds need s().
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
Tconstexprint u(uint64_t v) { return constexpr_from_qword(v); }

constexpr int64_t int64_min = std::numeric_limits<int64_t>::min();
constexpr int64_t int64_max = std::numeric_limits<int64_t>::max();
constexpr uint64_t qword_max = std::numeric_limits<uint64_t>::max();

// Base fixture: it fills the global definition slots with a fresh set of standard types before a
// test and owns what the helpers create. Tests may therefore reassign slots such as
// s64currency_def or change active_settings without putting them back themselves.
class DefutilTest : public ::testing::Test {
protected:
  // The init calls come first because make_standard_types creates its definitions through corddef,
  // cfloatdef and cpointerdef. A new helper that goes through another such variable needs the
  // matching init call above it.
  void SetUp() override {
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    init_symsym();
    init_symvar();
    init_symdef_object();
    // Warnings have to be enabled for the range-check tests: implicit and explicit conversions
    // report at warning level, and those tests count the recorded messages.
    compile_status.verbosity_mask |= vl_warning;
    make_standard_types();
  }
  // The global slots point at definitions owned by defs, so the two are dropped together. After
  // defs.clear() a slot such as byte_def would still hold the address of a destroyed definition
  // until the slots are cleared.
  void TearDown() override {
    defs.clear();
    clear_global_def_slots();
  }

  // Takes ownership of a new definition and returns the same pointer, so a creation can be wrapped
  // in place. The definition then lives until TearDown. Pass a pointer here once; a second time
  // would make two owners delete it.
  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  // A call makes a new definition even when kind and bounds equal those of a standard type. That
  // lets tests tell a standard type from a lookalike by address: base_ordinal_type of a new
  // pasbool1 0..1 has to return boolean_def itself.
  torddef* ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
  }
  tfloatdef* real(tfloattype kind) {
    return keep(cfloatdef->create(ctor_def_create{}, kind, false));
  }
  // The storage size depends on active_settings.enum_pack_size at the time of this call, so a test
  // that cares about the size sets the pack size first. Changing it later does not resize an
  // enumeration made earlier, as SizeClassesOfDefinitions shows.
  tenumdef* enumeration(int32_t min, int32_t max) {
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    def->set_min_value(min);
    def->set_max_value(max);
    return def;
  }
  tpointerdef* pointer_to(tdef* pointed) {
    return keep(cpointerdef->create(ctor_def_create{}, pointed));
  }
  // The bounds 0..-1 stand for an array without a fixed length, as used for the dynamic and
  // variant arrays. Without an explicit index type the array is indexed by longint_def, which is
  // also size_sint_def in this fixture.
  tarraydef* array_of(tdef* element, int32_t low, int32_t high, tarraydefoptions options = {},
                      tdef* index_type = nullptr) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high,
                                            index_type != nullptr ? index_type : longint_def));
    // This replaces the whole option set, unlike object_of, which adds its options to those the
    // definition already has.
    def->array_options = options;
    def->assign_element_type(element);
    return def;
  }
  // Uses the dedicated constructor for open arrays rather than array_of with ado_OpenArray, so
  // that bounds, index type and option come from the code that the compiler itself uses for them.
  tarraydef* open_array_of(tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create_open{}));
    def->assign_element_type(element);
    return def;
  }
  tobjectdef* object_of(tobjecttyp type, tobjectoptions options = {},
                        tobjectdef* parent = nullptr) {
    tobjectdef* def = keep(cobjectdef->create(ctor_def_create{}, type, "", parent, false));
    // The given options are added to the ones that creation has set for this object type; a plain
    // assignment would lose those.
    def->object_options = def->object_options + options;
    return def;
  }

  // Models a 32-bit target: the native, size and pointer integers are all longint_def. Many
  // expectations follow from that, such as OS_32 for a pointer, and QWord and Int64 as the
  // integers wider than the native one.
  void make_standard_types() {
    byte_def = ord(u8bit, s(0), s(255));
    shortint_def = ord(s8bit, s(-128), s(127));
    word_def = ord(u16bit, s(0), s(65535));
    smallint_def = ord(s16bit, s(-32768), s(32767));
    ulong_def = ord(u32bit, s(0), s(4294967295LL));
    longint_def = ord(s32bit, s(-2147483648LL), s(2147483647LL));
    qword_def = ord(u64bit, s(0), u(qword_max));
    int64_def = ord(s64bit, s(int64_min), s(int64_max));
    // The 128-bit types get the bounds of the 64-bit ones, so bounds alone cannot tell them apart.
    // A predicate has to look at the kind: UInt128 has the range of QWord and still must not count
    // as def_is_u64bit.
    uint128_def = ord(u128bit, s(0), u(qword_max));
    int128_def = ord(s128bit, s(int64_min), s(int64_max));
    void_def = ord(uvoid, s(0), s(0));
    boolean_def = ord(pasbool1, s(0), s(1));
    boolean8_def = ord(pasbool8, s(0), s(1));
    boolean16_def = ord(pasbool16, s(0), s(1));
    boolean32_def = ord(pasbool32, s(0), s(1));
    boolean64_def = ord(pasbool64, s(0), s(1));
    // The C-style booleans have signed ranges, with -1 as the complement of 0, while the Pascal
    // ones run from 0 to 1. This is why ByteBool and its relatives are expected to be signed, and
    // why "not LongBool(0)" folds to -1.
    bytebool_def = ord(bool8bit, s(-128), s(127));
    wordbool_def = ord(bool16bit, s(-32768), s(32767));
    longbool_def = ord(bool32bit, s(-2147483648LL), s(2147483647LL));
    qwordbool_def = ord(bool64bit, s(int64_min), s(int64_max));
    ansichar_def = ord(uchar, s(0), s(255));
    widechar_def = ord(uwidechar, s(0), s(65535));
    currency = ord(scurrency, s(int64_min), s(int64_max));
    // The predefined currency type is an ordinal here, as on a target that computes currency with
    // integers. CurrencyFollowsThePredefinedCurrencyType switches this slot to a floating-point
    // type to cover the other form.
    s64currency_def = currency;
    native_sint_def = longint_def;
    size_sint_def = longint_def;
    ptr_sint_def = longint_def;
    s32real_def = real(s32real);
    s64real_def = real(s64real);
    // Comes after void_def has been assigned, because the pointer stores the definition it points
    // to.
    void_pointer = pointer_to(void_def);
  }

  torddef* currency = nullptr;
  // Owner of the definitions made through keep(). The global slots and the local pointers in the
  // tests merely refer to them.
  std::vector<std::unique_ptr<tdef>> defs;
  // Keeps a copy of the settings for the duration of a test, since tests change enum_pack_size and
  // the module switches in place.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack, nullptr};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // A shorter name for the list inside capture. It is a reference initialised from capture, so it
  // must be declared after it. Tests that loop over cases clear the list before the next
  // conversion.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
};

// ---------------------------------------------------------------------------
// Predicates: each row names the definitions of the universe for which the
// predicate answers true; every other definition must give false.

TEST_F(DefutilTest, PredicateTables) {
  // These arrays exist before the map because they appear in it twice: once as themselves and once
  // behind a pointer. The 0-based and 1-based pair separates predicates that need a zero lower
  // bound from those that accept either.
  tarraydef* chars10 = array_of(ansichar_def, 0, 9);
  tarraydef* chars1to10 = array_of(ansichar_def, 1, 10);
  tarraydef* widechars10 = array_of(widechar_def, 0, 9);
  // The keys are the names used in the rows below and must be unique: a map built from a list
  // keeps one entry per key and silently drops a repeated one. A new entry is tested against every
  // row, so it has to be added to the rows that accept it.
  std::map<std::string, tdef*> universe = {
      {"Byte", byte_def},
      {"ShortInt", shortint_def},
      {"Word", word_def},
      {"SmallInt", smallint_def},
      {"DWord", ulong_def},
      {"LongInt", longint_def},
      {"QWord", qword_def},
      {"Int64", int64_def},
      {"UInt128", uint128_def},
      {"Int128", int128_def},
      {"void", void_def},
      {"Boolean", boolean_def},
      {"Boolean8", boolean8_def},
      {"Boolean16", boolean16_def},
      {"Boolean32", boolean32_def},
      {"Boolean64", boolean64_def},
      {"ByteBool", bytebool_def},
      {"WordBool", wordbool_def},
      {"LongBool", longbool_def},
      {"QWordBool", qwordbool_def},
      {"Char", ansichar_def},
      {"WideChar", widechar_def},
      {"Currency", currency},
      {"Custom24", ord(customint, s(0), s(16777215))},
      {"Enum", enumeration(0, 2)},
      {"NegEnum", enumeration(-1, 1)},
      {"SmallSet", keep(csetdef->create(ctor_def_create{}, byte_def, 0, 7, false))},
      {"BigSet", keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false))},
      {"Single", s32real_def},
      {"Double", s64real_def},
      {"Extended", real(s80real)},
      {"CExtended", real(sc80real)},
      {"Comp", real(s64comp)},
      {"FloatCurrency", real(s64currency)},
      {"Float128", real(s128real)},
      {"ShortString",
       keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false))},
      {"OpenString",
       keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{0}, false))},
      {"LongString", keep(cstringdef->create(ctor_def_create_long_string_type{}, 1000, false))},
      {"AnsiString",
       keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false))},
      {"RawByteString",
       keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65535}, false))},
      {"WideString", keep(cstringdef->create(ctor_def_create_wide_string_type{}, false))},
      {"UnicodeString", keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false))},
      {"PChar", pointer_to(ansichar_def)},
      {"PChars10", pointer_to(chars10)},
      {"PChars1to10", pointer_to(chars1to10)},
      {"PWideChar", pointer_to(widechar_def)},
      {"PWideChars10", pointer_to(widechars10)},
      {"Pointer", void_pointer},
      {"PByte", pointer_to(byte_def)},
      {"Chars10", chars10},
      {"Chars1to10", chars1to10},
      {"WideChars10", widechars10},
      {"OpenChars", open_array_of(ansichar_def)},
      {"OpenWideChars", open_array_of(widechar_def)},
      {"OpenBytes", open_array_of(byte_def)},
      {"DynBytes", array_of(byte_def, 0, -1, {ado_IsDynamicArray})},
      {"ArrayOfConst", array_of(byte_def, 0, -1, {ado_IsArrayOfConst, ado_OpenArray})},
      {"Constructor", array_of(byte_def, 0, 2, {ado_IsConstructor, ado_IsArrayOfConst})},
      {"VariantArray", array_of(byte_def, 0, -1, {ado_IsVariant})},
      {"ConstString", array_of(ansichar_def, 0, 4, {ado_IsConstString})},
      {"BitPacked", array_of(boolean_def, 0, 7, {ado_IsBitPacked})},
      {"Vector", array_of(s32real_def, 0, 3, {ado_IsVector})},
      {"Formal", keep(cformaldef->create(ctor_def_create{}, false))},
      {"Undefined", keep(cundefineddef->create(ctor_def_create{}, false))},
  };
  // One predicate with the names it accepts. The names of the definitions it must reject are not
  // written down; they follow from the rest of the universe.
  struct Row {
    const char* predicate;
    bool (*test)(const tdef*);
    std::set<std::string> true_for;
  };
  // Some rows differ from what the names suggest. Currency is a 64-bit ordinal but not an ordinal,
  // and the 128-bit types count as neither ordinal nor integer. Every array in the universe counts
  // as signed. A pointer to Chars10 is a PChar, but one to Chars1to10 is not, because that array
  // does not start at 0. Two rows have an empty list, so the predicate must reject the whole
  // universe.
  const std::vector<Row> rows = {
      {"def_is_float",
       def_is_float,
       {"Single", "Double", "Extended", "CExtended", "Comp", "FloatCurrency", "Float128"}},
      {"def_is_currency", def_is_currency, {"Currency"}},
      {"def_is_comp", def_is_comp, {"Comp"}},
      {"def_is_single", def_is_single, {"Single"}},
      {"def_is_double", def_is_double, {"Double"}},
      {"def_is_extended", def_is_extended, {"Extended", "CExtended"}},
      {"def_is_float128", def_is_float128, {"Float128"}},
      {"def_is_binary_real", def_is_binary_real, {"Single", "Double", "Extended"}},
      {"def_is_binary_real_or_c_extended",
       def_is_binary_real_or_c_extended,
       {"Single", "Double", "Extended", "CExtended"}},
      {"def_is_ordinal",
       def_is_ordinal,
       {"Byte",      "ShortInt", "Word",     "SmallInt", "DWord",     "LongInt",
        "QWord",     "Int64",    "Boolean",  "Boolean8", "Boolean16", "Boolean32",
        "Boolean64", "ByteBool", "WordBool", "LongBool", "QWordBool", "Char",
        "WideChar",  "Custom24", "Enum",     "NegEnum"}},
      {"def_is_integer",
       def_is_integer,
       {"Byte", "ShortInt", "Word", "SmallInt", "DWord", "LongInt", "QWord", "Int64", "Custom24"}},
      {"def_is_boolean",
       def_is_boolean,
       {"Boolean", "Boolean8", "Boolean16", "Boolean32", "Boolean64", "ByteBool", "WordBool",
        "LongBool", "QWordBool"}},
      {"def_is_pascal_boolean",
       def_is_pascal_boolean,
       {"Boolean", "Boolean8", "Boolean16", "Boolean32", "Boolean64"}},
      {"def_is_c_boolean", def_is_c_boolean, {"ByteBool", "WordBool", "LongBool", "QWordBool"}},
      {"def_is_void", def_is_void, {"void"}},
      {"def_is_char", def_is_char, {"Char"}},
      {"def_is_widechar", def_is_widechar, {"WideChar"}},
      {"def_is_any_char", def_is_any_char, {"Char", "WideChar"}},
      {"def_is_8bit_integer", def_is_8bit_integer, {"Byte", "ShortInt"}},
      {"def_is_8bit_ordinal",
       def_is_8bit_ordinal,
       {"Byte", "ShortInt", "Boolean", "Boolean8", "ByteBool", "Char"}},
      {"def_is_16bit_integer", def_is_16bit_integer, {"Word", "SmallInt"}},
      {"def_is_16bit_ordinal",
       def_is_16bit_ordinal,
       {"Word", "SmallInt", "Boolean16", "WordBool", "WideChar"}},
      {"def_is_32bit_integer", def_is_32bit_integer, {"DWord", "LongInt"}},
      {"def_is_32bit_ordinal", def_is_32bit_ordinal, {"DWord", "LongInt", "Boolean32", "LongBool"}},
      {"def_is_u32bit", def_is_u32bit, {"DWord"}},
      {"def_is_s32bit", def_is_s32bit, {"LongInt"}},
      {"def_is_64bit_integer", def_is_64bit_integer, {"QWord", "Int64"}},
      {"def_is_64bit_ordinal",
       def_is_64bit_ordinal,
       {"QWord", "Int64", "Boolean64", "QWordBool", "Currency"}},
      {"def_is_u64bit", def_is_u64bit, {"QWord"}},
      {"def_is_s64bit", def_is_s64bit, {"Int64"}},
      {"def_is_wider_than_native_int", def_is_wider_than_native_int, {"QWord", "Int64"}},
      {"def_is_wider_than_native_ordinal",
       def_is_wider_than_native_ordinal,
       {"QWord", "Int64", "Boolean64", "QWordBool", "Currency"}},
      {"def_is_native_int", def_is_native_int, {"DWord", "LongInt"}},
      {"def_is_native_ordinal",
       def_is_native_ordinal,
       {"DWord", "LongInt", "Boolean32", "LongBool"}},
      {"def_is_native_unsigned_int", def_is_native_unsigned_int, {"DWord"}},
      {"def_is_native_signed_int", def_is_native_signed_int, {"LongInt"}},
      {"def_is_signed",
       def_is_signed,
       {"ShortInt",     "SmallInt",    "LongInt",      "Int64",         "Int128",    "ByteBool",
        "WordBool",     "LongBool",    "QWordBool",    "Currency",      "NegEnum",   "Chars10",
        "Chars1to10",   "WideChars10", "OpenChars",    "OpenWideChars", "OpenBytes", "DynBytes",
        "ArrayOfConst", "Constructor", "VariantArray", "ConstString",   "BitPacked", "Vector"}},
      {"def_is_enum", def_is_enum, {"Enum", "NegEnum"}},
      {"def_is_set", def_is_set, {"SmallSet", "BigSet"}},
      {"def_is_register_sized_set", def_is_register_sized_set, {"SmallSet"}},
      {"def_is_string",
       def_is_string,
       {"ShortString", "OpenString", "LongString", "AnsiString", "RawByteString", "WideString",
        "UnicodeString"}},
      {"def_is_shortstring", def_is_shortstring, {"ShortString", "OpenString"}},
      {"def_is_longstring", def_is_longstring, {"LongString"}},
      {"def_is_ansistring", def_is_ansistring, {"AnsiString", "RawByteString"}},
      {"def_is_widestring", def_is_widestring, {"WideString"}},
      {"def_is_unicodestring", def_is_unicodestring, {"UnicodeString"}},
      {"def_is_open_shortstring", def_is_open_shortstring, {"OpenString"}},
      {"def_is_rawbytestring", def_is_rawbytestring, {"RawByteString"}},
      {"def_is_heap_string",
       def_is_heap_string,
       {"AnsiString", "RawByteString", "WideString", "UnicodeString"}},
      {"def_is_wide_or_unicode_string",
       def_is_wide_or_unicode_string,
       {"WideString", "UnicodeString"}},
      {"def_is_text_like",
       def_is_text_like,
       {"ShortString", "OpenString", "LongString", "AnsiString", "RawByteString", "WideString",
        "UnicodeString", "Char", "WideChar", "PChar", "PChars10", "PWideChar", "PWideChars10",
        "Chars10", "Chars1to10", "WideChars10", "ConstString", "OpenChars", "OpenWideChars"}},
      {"def_is_dynamic_array", def_is_dynamic_array, {"DynBytes"}},
      {"def_is_open_array", def_is_open_array, {"OpenChars", "OpenWideChars", "OpenBytes"}},
      {"def_is_array_constructor", def_is_array_constructor, {"Constructor"}},
      {"def_is_variant_array", def_is_variant_array, {"VariantArray"}},
      {"def_is_array_of_const", def_is_array_of_const, {"ArrayOfConst"}},
      {"def_is_constant_string_array", def_is_constant_string_array, {"ConstString"}},
      {"def_is_special_array",
       def_is_special_array,
       {"OpenChars", "OpenWideChars", "OpenBytes", "DynBytes", "ArrayOfConst", "Constructor",
        "VariantArray"}},
      {"def_is_static_array",
       def_is_static_array,
       {"Chars10", "Chars1to10", "WideChars10", "ConstString", "BitPacked", "Vector"}},
      {"def_is_zero_based_array",
       def_is_zero_based_array,
       {"Chars10", "WideChars10", "ConstString", "BitPacked", "Vector"}},
      {"def_is_bitpacked_array", def_is_bitpacked_array, {"BitPacked"}},
      {"def_is_vector_array", def_is_vector_array, {"Vector"}},
      {"def_is_char_array", def_is_char_array, {"Chars10", "Chars1to10", "ConstString"}},
      {"def_is_widechar_array", def_is_widechar_array, {"WideChars10"}},
      {"def_is_open_char_array", def_is_open_char_array, {"OpenChars"}},
      {"def_is_open_widechar_array", def_is_open_widechar_array, {"OpenWideChars"}},
      {"array_fits_vector_register", array_fits_vector_register, {}},
      {"def_is_pointer",
       def_is_pointer,
       {"PChar", "PChars10", "PChars1to10", "PWideChar", "PWideChars10", "Pointer", "PByte"}},
      {"def_is_pchar", def_is_pchar, {"PChar", "PChars10"}},
      {"def_is_pwidechar", def_is_pwidechar, {"PWideChar", "PWideChars10"}},
      {"def_is_untyped_pointer", def_is_untyped_pointer, {"Pointer"}},
      {"def_is_address_sized_value",
       def_is_address_sized_value,
       {"AnsiString", "RawByteString", "WideString", "UnicodeString", "PChar", "PChars10",
        "PChars1to10", "PWideChar", "PWideChars10", "Pointer", "PByte", "DynBytes", "Formal",
        "Undefined"}},
      {"def_is_plain_value_type", def_is_plain_value_type,
       [&] {
         // Builds the expected set by exclusion, since nearly the whole universe qualifies: open
         // arrays, void and the formal type are left out. An entry added to the universe is
         // therefore expected to be a plain value type unless it is named here.
         std::set<std::string> all;
         for (const auto& [name, def] : universe)
           if (name != "OpenChars" && name != "OpenWideChars" && name != "OpenBytes" &&
               name != "void" && name != "Formal")
             all.insert(name);
         return all;
       }()},
      {"def_is_type_parameter", def_is_type_parameter, {"Undefined"}},
      {"def_fits_mmx_register", def_fits_mmx_register, {}},
  };
  for (const Row& row : rows) {
    // Guards against a misspelt name in a row. Such a name would match no definition in the loop
    // below, so the acceptance it was meant to demand would go unchecked. It is an assertion, so
    // the test stops at the bad row.
    for (const std::string& name : row.true_for)
      ASSERT_TRUE(universe.count(name) != 0) << row.predicate << ": " << name;
    // Runs the full cross product, so a predicate that accepts too much fails just like one that
    // accepts too little.
    for (const auto& [name, def] : universe)
      EXPECT_EQ(row.test(def), row.true_for.count(name) != 0)
          << row.predicate << "(" << name << ")";
  }
}

TEST_F(DefutilTest, OpenArraysNeedTheSizeIndexTypeAndNoOtherSpecialOption) {
  // [0..-1] indexed by another type than the signed size integer.
  tarraydef* other_index = array_of(byte_def, 0, -1, {ado_OpenArray}, shortint_def);
  // Bounds and option are those of an open array; the index type ShortInt is the single
  // difference. It is enough to make the array count as static.
  EXPECT_FALSE(def_is_open_array(other_index));
  EXPECT_TRUE(def_is_static_array(other_index));
  // A dynamic array that also carries ado_OpenArray.
  tarraydef* dynamic = open_array_of(byte_def);
  // Adding one option to a real open array is enough to change its class, so the more specific
  // option wins over ado_OpenArray.
  dynamic->array_options.include(ado_IsDynamicArray);
  EXPECT_FALSE(def_is_open_array(dynamic));
  EXPECT_TRUE(def_is_dynamic_array(dynamic));
  EXPECT_TRUE(def_is_special_array(dynamic));
  // An array of const made from an open array.
  tarraydef* of_const = open_array_of(byte_def);
  // The options build up on the same definition: open array, then array of const, then
  // constructor. The last check below therefore has three options set and shows that
  // ado_IsConstructor takes precedence over ado_IsArrayOfConst.
  of_const->array_options.include(ado_IsArrayOfConst);
  EXPECT_FALSE(def_is_open_array(of_const));
  EXPECT_TRUE(def_is_array_of_const(of_const));
  // A constructor of mixed elements is not an array of const.
  of_const->array_options.include(ado_IsConstructor);
  EXPECT_FALSE(def_is_array_of_const(of_const));
}

TEST_F(DefutilTest, CurrencyFollowsThePredefinedCurrencyType) {
  tfloatdef* float_currency = real(s64currency);
  // The predefined type is an ordinal: only ordinals of its kind match.
  EXPECT_TRUE(def_is_currency(currency));
  // The range is 0..1 here instead of the full 64 bits; the kind alone decides.
  EXPECT_TRUE(def_is_currency(ord(scurrency, s(0), s(1))));
  EXPECT_FALSE(def_is_currency(float_currency));
  // A floating-point currency type.
  s64currency_def = float_currency;
  // Asks about a second definition of the kind, not the one stored in the slot, to show that kinds
  // are compared and not addresses. The ordinal currency, accepted before the switch, is rejected
  // next.
  EXPECT_TRUE(def_is_currency(real(s64currency)));
  EXPECT_FALSE(def_is_currency(currency));
  EXPECT_FALSE(def_is_currency(s64real_def));
  // None at all, or no definition.
  EXPECT_FALSE(def_is_currency(nullptr));
  // With no predefined currency type nothing counts as currency, and the question gives false
  // instead of an internal error.
  s64currency_def = nullptr;
  EXPECT_FALSE(def_is_currency(currency));
  EXPECT_FALSE(def_is_string(nullptr));
  // Of another kind.
  s64currency_def = void_pointer;
  // A slot that holds neither an ordinal nor a floating-point type is a broken compiler state. It
  // must stop with the given number instead of answering false. The helper runs the lambda and
  // checks for exactly that number.
  expect_internal_error(200304222, [&] { def_is_currency(currency); });
}

TEST_F(DefutilTest, SameIntegerKind) {
  // Bounds do not matter for the standard kinds: 0..10 and 0..255 are both u8bit and so match.
  EXPECT_TRUE(same_integer_kind(byte_def, ord(u8bit, s(0), s(10))));
  EXPECT_FALSE(same_integer_kind(byte_def, shortint_def));
  EXPECT_FALSE(same_integer_kind(ansichar_def, ansichar_def));  // not an integer kind
  EXPECT_FALSE(same_integer_kind(byte_def, enumeration(0, 255)));
  torddef* custom = ord(customint, s(0), s(1000));
  // For customint the kind says nothing about the range, so the bounds are compared too: 0..1000
  // matches another 0..1000, but not 0..1001.
  EXPECT_TRUE(same_integer_kind(custom, ord(customint, s(0), s(1000))));
  EXPECT_FALSE(same_integer_kind(custom, ord(customint, s(0), s(1001))));
}

TEST_F(DefutilTest, CharTypeOfTextLikeTypes) {
  struct Case {
    tdef* def;
    tdef* expected;
  };
  tdef* wide_string = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
  // Covers strings, single characters, pointers, fixed arrays and open arrays, each in a narrow
  // and a wide form. Array bounds play no part: 1..5 works as well as 0..5.
  const std::vector<Case> cases = {
      {keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{20}, false)),
       ansichar_def},
      {wide_string, widechar_def},
      {ansichar_def, ansichar_def},
      {widechar_def, widechar_def},
      {pointer_to(ansichar_def), ansichar_def},
      {pointer_to(widechar_def), widechar_def},
      {array_of(ansichar_def, 1, 5), ansichar_def},
      {array_of(widechar_def, 0, 5), widechar_def},
      {open_array_of(ansichar_def), ansichar_def},
      {open_array_of(widechar_def), widechar_def},
  };
  for (const Case& c : cases) EXPECT_EQ(char_type_of_text_like(c.def), c.expected);
  expect_internal_error(2023012501, [&] { char_type_of_text_like(byte_def); });
  // Being an array is not enough: with Byte elements it is not text-like and fails with the same
  // number as a plain Byte.
  expect_internal_error(2023012501, [&] { char_type_of_text_like(array_of(byte_def, 0, 3)); });
}

TEST_F(DefutilTest, SystemCharWidth) {
  // The answer follows the current value of system_char_def, so the same question is asked again
  // after the slot is switched.
  system_char_def = widechar_def;
  EXPECT_TRUE(system_char_is_wide());
  system_char_def = ansichar_def;
  EXPECT_FALSE(system_char_is_wide());
}

TEST_F(DefutilTest, VectorTypeOfArray) {
  tarraydef* vector = array_of(s32real_def, 0, 3, {ado_IsVector});
  tarraydef* plain = array_of(s32real_def, 0, 3);
  // A vector is returned as it is. The flag decides what happens to other definitions: true gives
  // null, false raises an internal error.
  EXPECT_EQ(vector_type_of_array(vector, false), vector);
  EXPECT_EQ(vector_type_of_array(plain, true), nullptr);
  EXPECT_EQ(vector_type_of_array(byte_def, true), nullptr);
  // The two failures have their own numbers, so a report tells a definition that is no array (810)
  // from an array without the vector option (811).
  expect_internal_error(2022090810, [&] { vector_type_of_array(byte_def, false); });
  expect_internal_error(2022090811, [&] { vector_type_of_array(plain, false); });
}

TEST_F(DefutilTest, SelfReferencingTypesFollowOnlyArraysAndPointers) {
  // type P = ^P
  tpointerdef* self = pointer_to(byte_def);
  self->pointed_def = self;
  EXPECT_TRUE(def_is_self_referencing(self));
  // An array of such pointers reaches the cycle.
  EXPECT_TRUE(def_is_self_referencing(array_of(self, 0, 1)));
  // A pointer to a record that holds a pointer to itself: records are not
  // followed.
  ttestdef* record = keep(new ttestdef(recorddef));
  tpointerdef* to_record = pointer_to(record);
  EXPECT_FALSE(def_is_self_referencing(to_record));
  // A chain of pointers alone is no cycle: this one ends at Byte after two steps.
  EXPECT_FALSE(def_is_self_referencing(pointer_to(pointer_to(byte_def))));
  EXPECT_FALSE(def_is_self_referencing(byte_def));
}

TEST_F(DefutilTest, ManagedAndAutomationTypes) {
  tdef* ansi = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
  tarraydef* dynamic = array_of(byte_def, 0, -1, {ado_IsDynamicArray});
  tdef* variant = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  tobjectdef* com = object_of(odt_interfacecom);
  tobjectdef* klass = object_of(odt_class);
  ttestdef* record = keep(new ttestdef(recorddef));
  // Makes the record managed through the override of needs_init_final; it has no table and so no
  // fields that could do it.
  record->managed = true;

  EXPECT_TRUE(def_is_managed(ansi));
  // Managed and complex managed are different questions. Ansi strings and variants are managed but
  // not complex, and a COM interface is not complex either; dynamic arrays and managed records are
  // complex.
  EXPECT_FALSE(def_is_complex_managed(ansi));
  EXPECT_TRUE(def_is_complex_managed(dynamic));
  EXPECT_TRUE(def_is_managed(variant));
  EXPECT_FALSE(def_is_complex_managed(variant));
  EXPECT_FALSE(def_is_complex_managed(com));
  EXPECT_TRUE(def_is_complex_managed(record));
  EXPECT_FALSE(def_is_managed(byte_def));

  // The casts give the list elements one common type, tdef*, which a range-for over a braced list
  // needs. Compare the two lists for near neighbours with different answers: WordBool is accepted
  // but LongBool is not, and Single is accepted but the 80-bit real is not.
  for (tdef* def : {static_cast<tdef*>(byte_def), static_cast<tdef*>(int64_def), wordbool_def,
                    static_cast<tdef*>(currency), ansi, variant, static_cast<tdef*>(com),
                    static_cast<tdef*>(object_of(odt_dispinterface)), s32real_def})
    EXPECT_TRUE(def_is_automation_compatible(def)) << def->display_name();
  for (tdef* def :
       {static_cast<tdef*>(boolean_def), longbool_def, ansichar_def, static_cast<tdef*>(klass),
        static_cast<tdef*>(dynamic), static_cast<tdef*>(real(s80real))})
    EXPECT_FALSE(def_is_automation_compatible(def)) << def->display_name();
}

TEST_F(DefutilTest, ObjectTypePredicates) {
  tobjectdef* funcref = object_of(odt_interfacecom, {oo_is_funcref, oo_is_invokable});
  tobjectdef* klass = object_of(odt_class);
  // Needs an interface that carries the funcref option; a plain class is the counterexample.
  EXPECT_TRUE(def_is_function_reference_interface(funcref));
  EXPECT_FALSE(def_is_function_reference_interface(klass));
  // Class-like types are one address; an old-style object is not.
  EXPECT_TRUE(def_is_address_sized_value(klass));
  EXPECT_FALSE(def_is_address_sized_value(object_of(odt_object)));
  // A generic constraint is a type parameter.
  ttestdef* constraint = keep(new ttestdef(recorddef));
  // The option alone turns an ordinary record into a type parameter. In the predicate table, just
  // the undefined definition qualifies, and it does so without this option.
  constraint->def_options.include(df_genconstraint);
  EXPECT_TRUE(def_is_type_parameter(constraint));
}

TEST_F(DefutilTest, BitPackedRecordsAndObjects) {
  ttestdef* packed = keep(new ttestdef(recorddef));
  // The field alignment of the table is what marks a record as bit-packed; the plain record below
  // differs in that value alone. The definition owns the table and gives it up in its destructor.
  packed->table = new trecordsymtable("", bit_field_alignment, 1);
  ttestdef* plain = keep(new ttestdef(recorddef));
  plain->table = new trecordsymtable("", 1, 1);
  tobjectdef* packed_object = object_of(odt_object);
  // An object already has a member table after creation, so the alignment is changed in place
  // instead of supplying a new table.
  packed_object->member_table->field_alignment_setting = bit_field_alignment;
  EXPECT_TRUE(def_is_bitpacked_struct(packed));
  EXPECT_TRUE(def_is_bitpacked_struct(packed_object));
  EXPECT_FALSE(def_is_bitpacked_struct(plain));
  // A record without a table has no alignment to look at and must give false. The bit-packed array
  // after it shows that the option on arrays does not count as a packed structure.
  EXPECT_FALSE(def_is_bitpacked_struct(keep(new ttestdef(recorddef))));
  EXPECT_FALSE(def_is_bitpacked_struct(array_of(boolean_def, 0, 7, {ado_IsBitPacked})));
}

// ---------------------------------------------------------------------------
// Routines and routine-variable types

TEST_F(DefutilTest, RoutinePredicates) {
  auto* method_pointer = keep(new tprocvardef());
  method_pointer->proc_options.include(po_methodpointer);
  auto* block = keep(new tprocvardef());
  block->proc_options.include(po_is_block);
  auto* plain_procvar = keep(new tprocvardef());
  EXPECT_TRUE(def_is_method_pointer(method_pointer));
  EXPECT_FALSE(def_is_method_pointer(block));
  EXPECT_TRUE(def_is_block_type(block));
  EXPECT_FALSE(def_is_block_type(method_pointer));
  EXPECT_TRUE(def_is_address_sized_value(plain_procvar));
  EXPECT_TRUE(def_is_address_sized_value(block));
  // A method pointer carries an instance address next to the code address, so it does not fit in
  // one address. A plain routine variable and a block do.
  EXPECT_FALSE(def_is_address_sized_value(method_pointer));

  auto* varargs = keep(new tprocdef());
  // Either option is enough, and it is accepted on a routine as well as on a routine type.
  varargs->proc_options.include(po_varargs);
  auto* variadic = keep(new tprocvardef());
  variadic->proc_options.include(po_variadic);
  EXPECT_TRUE(def_has_c_varargs(varargs));
  EXPECT_TRUE(def_has_c_varargs(variadic));
  EXPECT_FALSE(def_has_c_varargs(method_pointer));

  // Bare headings: no visible parameter and no result, or a constructor.
  auto* bare = keep(new tprocdef());
  auto* hidden_only = keep(new tprocdef());
  // Hidden parameters are added by the compiler and are not written in the heading. This routine
  // has one parameter in its list and still counts as bare, with void as its explicit lack of a
  // result.
  tparavarsym hidden("self", 1, vs_value, byte_def, {vo_is_hidden_para});
  hidden_only->para_list->append(&hidden);
  hidden_only->return_def = void_def;
  auto* with_parameter = keep(new tprocdef());
  tparavarsym visible("a", 1, vs_value, byte_def, {});
  with_parameter->para_list->append(&visible);
  auto* function = keep(new tprocdef());
  function->return_def = byte_def;
  auto* constructor = keep(new tprocdef());
  // The constructor has both a visible parameter and a result, either of which disqualifies the
  // ordinary routines above. The routine type alone makes it bare.
  constructor->para_list->append(&visible);
  constructor->return_def = byte_def;
  constructor->proc_type = potype_constructor;
  EXPECT_TRUE(routine_heading_is_bare(bare));
  EXPECT_TRUE(routine_heading_is_bare(hidden_only));
  EXPECT_FALSE(routine_heading_is_bare(with_parameter));
  EXPECT_FALSE(routine_heading_is_bare(function));
  EXPECT_TRUE(routine_heading_is_bare(constructor));
  EXPECT_FALSE(routine_is_nested(bare));

  EXPECT_EQ(mmx_type_of(byte_def), mmxno);
}

// The "INVOKE" routines of invokable interfaces.
class InvokeTest : public DefutilTest {
protected:
  // Both options are set so that the interface passes the invokable check at the start of the
  // functions under test. The failure tests use object_of directly to leave them out.
  tobjectdef* interface(tobjectdef* parent = nullptr) {
    return object_of(odt_interfacecom, {oo_is_invokable, oo_is_funcref}, parent);
  }
  // A routine symbol "Invoke" in the interface's table with the overloads.
  tprocsym* invoke(tobjectdef* owner, const std::vector<tprocdef*>& overloads) {
    // The overloads keep the order of the list, which matters because invoke_method_of_invokable
    // is expected to return the first one. An empty list gives a symbol without overloads, which
    // is a failure case of its own.
    tprocsym* sym = cprocsym->create(ctor_sym_create{}, "Invoke");
    owner->member_table->add_symbol(sym, false);
    for (tprocdef* routine : overloads) sym->overloads.append(routine);
    return sym;
  }
  tprocdef* routine(std::initializer_list<tparavarsym*> parameters) {
    auto* def = keep(new tprocdef());
    for (tparavarsym* parameter : parameters) def->para_list->append(parameter);
    return def;
  }
  tparavarsym* parameter(const tvaroptions& options, bool with_default = false) {
    params.push_back(std::make_unique<tparavarsym>("p", 1, vs_value, byte_def, options));
    // The parameter serves as its own default value. The tests need a default to be present and do
    // not look at what it is.
    if (with_default) params.back()->default_value = params.back().get();
    return params.back().get();
  }
  // Owns the parameters while routines hold plain pointers to them. Growing the vector moves the
  // unique_ptrs and not the symbols, so pointers handed out earlier stay valid. Members are
  // destroyed after TearDown, so the parameters outlive the routines listing them.
  std::vector<std::unique_ptr<tparavarsym>> params;
};

TEST_F(InvokeTest, InvokeMethodIsFoundUpTheAncestors) {
  tprocdef* first = routine({});
  tprocdef* second = routine({parameter({})});
  tobjectdef* base = interface();
  // Two overloads show that the first in order is returned, whatever their parameters are.
  invoke(base, {first, second});
  tobjectdef* derived = interface(base);
  // A symbol that is not a routine does not count.
  derived->member_table->add_symbol(
      cfieldvarsym->create(ctor_sym_create{}, "Invoke", vs_value, byte_def, tvaroptions{}), false);
  // The derived interface has a field called "Invoke" in its own table. The search must pass over
  // it and go on to the parent instead of stopping at the first matching name.
  EXPECT_EQ(invoke_method_of_invokable(derived), first);
  EXPECT_EQ(invoke_method_of_invokable(base), first);
}

TEST_F(InvokeTest, InvokeMethodFailures) {
  expect_internal_error(2022011701, [&] { invoke_method_of_invokable(object_of(odt_class)); });
  tobjectdef* empty = interface();
  // No "Invoke" anywhere in the chain is reported with a different number than a symbol that
  // exists but has no overloads, which is the next case.
  expect_internal_error(2021041001, [&] { invoke_method_of_invokable(empty); });
  tobjectdef* without_overloads = interface();
  invoke(without_overloads, {});
  expect_internal_error(2021041003, [&] { invoke_method_of_invokable(without_overloads); });
  // An ancestor that is not invokable.
  tobjectdef* parent = object_of(odt_interfacecom);
  // The new interface is invokable but has no "Invoke", so the search moves to its parent. The
  // invokable check is applied there again and fails with the same number as for a class passed
  // directly.
  expect_internal_error(2022011701, [&] { invoke_method_of_invokable(interface(parent)); });
}

TEST_F(InvokeTest, ParameterlessInvoke) {
  struct Case {
    const char* name;
    std::vector<tparavarsym*> parameters;
    bool expected;
  };
  // A parameter does not count against the routine when it is the result, is hidden or has a
  // default value. One plain parameter is enough for false, even next to a parameter that is
  // ignored.
  const std::vector<Case> cases = {
      {"no parameters", {}, true},
      {"only the result", {parameter({vo_is_result})}, true},
      {"hidden and defaulted", {parameter({vo_is_hidden_para}), parameter({}, true)}, true},
      {"a plain parameter", {parameter({})}, false},
      {"result and a plain parameter", {parameter({vo_is_result}), parameter({})}, false},
  };
  for (const Case& c : cases) {
    // A new interface per case keeps the "Invoke" symbols of different cases out of one table.
    tobjectdef* def = interface();
    tprocdef* overload = keep(new tprocdef());
    for (tparavarsym* p : c.parameters) overload->para_list->append(p);
    invoke(def, {overload});
    EXPECT_EQ(invokable_has_parameterless_invoke(def), c.expected) << c.name;
  }
}

TEST_F(InvokeTest, ParameterlessInvokeSearchesAncestorsOnlyForOverloadedSymbols) {
  tobjectdef* base = interface();
  invoke(base, {routine({})});
  tobjectdef* closed = interface(base);
  // The interface's own "Invoke" needs an argument, while the parent has one that does not.
  // Without sp_has_overloaded the own symbol hides the parent's, so the answer is false.
  invoke(closed, {routine({parameter({})})});
  EXPECT_FALSE(invokable_has_parameterless_invoke(closed));
  tobjectdef* overloaded = interface(base);
  // The same shape as above, except that the symbol is marked as overloaded. The search then
  // continues in the parent and finds the parameterless routine.
  invoke(overloaded, {routine({parameter({})})})->sym_options.include(sp_has_overloaded);
  EXPECT_TRUE(invokable_has_parameterless_invoke(overloaded));
  // Without "INVOKE" of its own the parent answers.
  EXPECT_TRUE(invokable_has_parameterless_invoke(interface(base)));
  // With no "Invoke" in the chain this function answers false, where invoke_method_of_invokable
  // raises an internal error.
  EXPECT_FALSE(invokable_has_parameterless_invoke(interface()));
  expect_internal_error(2022020701,
                        [&] { invokable_has_parameterless_invoke(object_of(odt_class)); });
}

// ---------------------------------------------------------------------------
// Ranges and smallest types

TEST_F(DefutilTest, OrdtypeForRange) {
  struct Case {
    Tconstexprint low, high;
    tordtype expected;
  };
  // The smallest type that holds both bounds is chosen, and at equal size the signed one wins:
  // 0..127 gives s8bit, 0..255 gives u8bit. A negative low bound rules out the unsigned types, so
  // -1..255 needs 16 bits and -1..4294967295 needs 64. The last row has both bounds at 2^63, just
  // above int64_max, which leaves only u64bit.
  const std::vector<Case> cases = {
      {s(0), s(255), u8bit},
      {s(-1), s(255), s16bit},
      {s(-128), s(127), s8bit},
      {s(0), s(127), s8bit},
      {s(0), s(65535), u16bit},
      {s(-32769), s(0), s32bit},
      {s(0), s(4294967295LL), u32bit},
      {s(-1), s(4294967295LL), s64bit},
      {s(0), u(qword_max), u64bit},
      {s(int64_min), s(int64_max), s64bit},
      {u(9223372036854775808ULL), u(9223372036854775808ULL), u64bit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ordtype_for_range(c.low, c.high), c.expected)
        << constexpr_to_str(c.low) << ".." << constexpr_to_str(c.high);
    // The result comes back through the reference. Starting from null makes a call that sets
    // nothing fail at the assertion, before the kind is read through the pointer.
    tdef* type = nullptr;
    int_type_for_range(c.low, c.high, type);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(static_cast<torddef*>(type)->ord_kind, c.expected);
  }
  tdef* type = nullptr;
  // A single value is treated like a range from the value to itself: -200 is below -128 and takes
  // SmallInt, while 200 is above 127 but still fits Byte.
  int_type_for_value(s(-200), type);
  EXPECT_EQ(type, smallint_def);
  int_type_for_value(s(200), type);
  EXPECT_EQ(type, byte_def);
}

TEST_F(DefutilTest, IntTypeForRangeUnion) {
  torddef* small = ord(u8bit, s(0), s(100));
  torddef* smaller = ord(u8bit, s(0), s(50));
  torddef* around_zero = ord(s8bit, s(-5), s(5));
  torddef* to300 = ord(u16bit, s(0), s(300));
  // The union 0..100 fits ShortInt, the signed type preferred at equal size. With the last
  // argument true, the common unsignedness of the inputs is kept and the answer is Byte.
  EXPECT_EQ(int_type_for_range_union(small, smaller, false), shortint_def);
  EXPECT_EQ(int_type_for_range_union(small, smaller, true), byte_def);
  // One input is signed and the other is not, so there is no common signedness to keep. The union
  // -5..300 gives SmallInt with either value of the flag.
  EXPECT_EQ(int_type_for_range_union(around_zero, to300, false), smallint_def);
  EXPECT_EQ(int_type_for_range_union(around_zero, to300, true), smallint_def);
  // A result of the inputs' signedness is kept.
  EXPECT_EQ(int_type_for_range_union(byte_def, word_def, true), word_def);
  EXPECT_EQ(int_type_for_range_union(shortint_def, smallint_def, true), smallint_def);
  // Signedness is read from the bounds: a subrange 0..200 of ShortInt is
  // unsigned.
  torddef* positive_shortint = ord(s8bit, s(0), s(200));
  torddef* positive_smallint = ord(s16bit, s(0), s(250));
  // Both low bounds are 0, so both inputs count as unsigned despite their signed kinds. The union
  // 0..250 is above 127 and fits Byte.
  EXPECT_EQ(int_type_for_range_union(positive_shortint, positive_smallint, true), byte_def);
  // Unsigned inputs whose union is signed give the unsigned type of the
  // same size, at every width.
  EXPECT_EQ(int_type_for_range_union(ord(u16bit, s(0), s(30000)), byte_def, true), word_def);
  EXPECT_EQ(int_type_for_range_union(ord(u32bit, s(0), s(2000000000)), byte_def, true), ulong_def);
  EXPECT_EQ(int_type_for_range_union(ord(u64bit, s(0), s(5000000000LL)), byte_def, true),
            qword_def);
  torddef* neg_a = ord(s16bit, s(-1), s(0));
  torddef* neg_b = ord(s16bit, s(-2), s(40000));
  // The union is -2..40000. Its upper bound is above 32767, so 16 signed bits are not enough and
  // LongInt is the next size.
  EXPECT_EQ(int_type_for_range_union(neg_a, neg_b, true), longint_def);
  EXPECT_EQ(int_type_for_range_union(qword_def, byte_def, true), qword_def);
  EXPECT_EQ(int_type_for_range_union(longint_def, int64_def, true), int64_def);
}

TEST_F(DefutilTest, BoundsOfRangeTypes) {
  tenumdef* colours = enumeration(-2, 5);
  Tconstexprint low, high;
  ordinal_bounds(colours, low, high);
  EXPECT_EQ(low, s(-2));
  EXPECT_EQ(high, s(5));
  EXPECT_EQ(ordinal_low_bound(colours), s(-2));
  EXPECT_EQ(ordinal_high_bound(qword_def), u(qword_max));
  // The single-bound functions give 0 for a type without bounds, while ordinal_bounds raises an
  // internal error for the same definition at the end of this test.
  EXPECT_EQ(ordinal_low_bound(s32real_def), s(0));
  // For an array the bounds are those of its index range, not of its element type.
  ordinal_bounds(array_of(byte_def, -3, 7), low, high);
  EXPECT_EQ(low, s(-3));
  EXPECT_EQ(high, s(7));
  // An undefined definition, which stands for a type parameter, gets the LongInt range so that
  // generic code can be checked before the real type is known.
  ordinal_bounds(keep(cundefineddef->create(ctor_def_create{}, false)), low, high);
  EXPECT_EQ(low, s(-2147483648LL));
  EXPECT_EQ(high, s(2147483647LL));
  expect_internal_error(200611054, [&] { ordinal_bounds(s32real_def, low, high); });
}

TEST_F(DefutilTest, RangeWithin) {
  tsetdef* set_small = keep(csetdef->create(ctor_def_create{}, byte_def, 2, 5, false));
  tsetdef* set_big = keep(csetdef->create(ctor_def_create{}, byte_def, 0, 200, false));
  // The first range has to lie inside the second, so swapping the arguments changes the answer:
  // 1..10 is within 0..255 but not the reverse.
  EXPECT_TRUE(range_within(ord(u8bit, s(1), s(10)), byte_def));
  EXPECT_FALSE(range_within(byte_def, ord(u8bit, s(1), s(10))));
  EXPECT_TRUE(range_within(byte_def, word_def));
  EXPECT_FALSE(range_within(shortint_def, byte_def));
  EXPECT_TRUE(range_within(byte_def, int64_def));
  // Both types are 64 bits wide, but the upper half of the QWord range is above int64_max.
  EXPECT_FALSE(range_within(qword_def, int64_def));
  EXPECT_TRUE(range_within(enumeration(1, 2), enumeration(0, 3)));
  EXPECT_FALSE(range_within(enumeration(0, 4), enumeration(0, 3)));
  // Sets are compared by the range of their elements: 2..5 lies within 0..200.
  EXPECT_TRUE(range_within(set_small, set_big));
  EXPECT_FALSE(range_within(set_big, set_small));
  // The bounds are identical, but an integer and an enumeration are different kinds of definition
  // and do not mix. Floating-point types have no range here, not even against themselves.
  EXPECT_FALSE(range_within(byte_def, enumeration(0, 255)));
  EXPECT_FALSE(range_within(s32real_def, s32real_def));
}

TEST_F(DefutilTest, StorageRanges) {
  // With a pack size of 1, an enumeration 0..255 takes one byte and uses every value of it. At a
  // larger pack size the same enumeration would leave most of its storage unused, and the expected
  // true below would not hold.
  active_settings.enum_pack_size = 1;
  struct Case {
    tdef* def;
    bool covers;
  };
  const std::vector<Case> cases = {
      {byte_def, true},
      {shortint_def, true},
      {word_def, true},
      {longint_def, true},
      {ulong_def, true},
      {qword_def, true},
      {int64_def, true},
      {ord(u8bit, s(0), s(100)), false},
      {ord(s8bit, s(-100), s(127)), false},
      {boolean_def, false},
      {enumeration(0, 255), true},
      {enumeration(0, 2), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(def_covers_storage_range(c.def), c.covers) << c.def->display_name();
  // A type without bounds and a customint both fail, with different numbers. The second has bounds
  // but none of the standard storage ranges to compare them with.
  expect_internal_error(2019062203, [&] { def_covers_storage_range(s32real_def); });
  expect_internal_error(2019062204,
                        [&] { def_covers_storage_range(ord(customint, s(0), s(16777215))); });
}

TEST_F(DefutilTest, TypesOfTheSameSize) {
  // Lets enumeration(-1, 1000) take 2 bytes: 1000 is too large for one signed byte. Its unsigned
  // counterpart is therefore Word.
  active_settings.enum_pack_size = 1;
  EXPECT_EQ(unsigned_type_of_same_size(shortint_def), byte_def);
  EXPECT_EQ(unsigned_type_of_same_size(longint_def), ulong_def);
  EXPECT_EQ(unsigned_type_of_same_size(enumeration(-1, 1000)), word_def);
  EXPECT_EQ(signed_type_of_same_size(byte_def), shortint_def);
  EXPECT_EQ(signed_type_of_same_size(qword_def), int64_def);
  // The conversion goes by size and not by kind, so a wide character gives the 16-bit integer.
  EXPECT_EQ(signed_type_of_same_size(widechar_def), smallint_def);
  expect_internal_error(2016062001, [&] { unsigned_type_of_same_size(s32real_def); });
  expect_internal_error(2022093007, [&] { signed_type_of_same_size(s32real_def); });
  // A range of 0..16777215 takes 3 bytes, and no standard integer has that size. The number is the
  // one that int_type_for_size_class raises for a class without an integer type.
  expect_internal_error(2012050401,
                        [&] { unsigned_type_of_same_size(ord(customint, s(0), s(16777215))); });
}

TEST_F(DefutilTest, BaseOrdinalTypes) {
  tenumdef* base = enumeration(0, 9);
  // Builds two levels of subranges, 2..4 of the base and 3..3 of that. The expected answer for the
  // inner one is the full enumeration, so a single step up is not enough.
  tenumdef* sub = keep(cenumdef->create(ctor_def_create_range_of{}, base, 2, 4));
  tenumdef* subsub = keep(cenumdef->create(ctor_def_create_range_of{}, sub, 3, 3));
  struct Case {
    tdef* def;
    tdef* expected;
  };
  // Integers that fit LongInt go to LongInt, including Byte and the 3-byte customint, while DWord
  // and QWord stay as they are. Booleans, characters and currency go back to the predefined
  // definition of their kind, whatever their subrange was.
  const std::vector<Case> cases = {
      {byte_def, longint_def},
      {ord(s16bit, s(-5), s(5)), longint_def},
      {ulong_def, ulong_def},
      {qword_def, qword_def},
      {ord(customint, s(0), s(16777215)), longint_def},
      {ord(pasbool1, s(0), s(1)), boolean_def},
      {ord(bool32bit, s(-1), s(0)), longbool_def},
      {ord(uchar, s(65), s(90)), ansichar_def},
      {ord(uwidechar, s(0), s(10)), widechar_def},
      {ord(scurrency, s(0), s(1)), currency},
      {subsub, base},
      {base, base},
  };
  for (const Case& c : cases)
    EXPECT_EQ(base_ordinal_type(c.def), c.expected) << c.def->display_name();
  expect_internal_error(2018010901, [&] { base_ordinal_type(void_def); });
  expect_internal_error(2018010701, [&] { base_ordinal_type(s32real_def); });
}

TEST_F(DefutilTest, OrdinalStorage) {
  struct Case {
    tdef* def;
    tdef* storage;
    Tconstexprint mask;
    int32_t size;
  };
  tdef* undefined = keep(cundefineddef->create(ctor_def_create{}, false));
  // For an array the index type supplies the storage, not the elements: bytes indexed by Word give
  // a 2-byte answer with mask 65535.
  tarraydef* by_word = array_of(byte_def, 0, 3, {}, word_def);
  // The mask has the bits of the storage size set and is unsigned up to 4 bytes, for signed types
  // too. For Int64 it is the signed value -1. The undefined definition is stored as a LongInt of 4
  // bytes but also has the mask -1.
  const std::vector<Case> cases = {
      {byte_def, byte_def, u(255), 1},    {shortint_def, shortint_def, u(255), 1},
      {word_def, word_def, u(65535), 2},  {longint_def, longint_def, u(4294967295ULL), 4},
      {int64_def, int64_def, s(-1), 8},   {by_word, word_def, u(65535), 2},
      {undefined, longint_def, s(-1), 4},
  };
  for (const Case& c : cases) {
    tdef* storage = nullptr;
    Tconstexprint mask;
    int32_t size = 0;
    ordinal_storage_info(c.def, storage, mask, size);
    EXPECT_EQ(storage, c.storage);
    EXPECT_EQ(mask.value, c.mask.value);
    // Signedness is checked apart from the value, because equal bits with the wrong sign would
    // change later comparisons with the mask.
    EXPECT_EQ(mask.is_signed, c.mask.is_signed);
    EXPECT_EQ(size, c.size);
  }
  tdef* storage = nullptr;
  Tconstexprint mask;
  int32_t size = 0;
  expect_internal_error(2019062305, [&] {
    ordinal_storage_info(ord(customint, s(0), s(16777215)), storage, mask, size);
  });
  expect_internal_error(2019062306,
                        [&] { ordinal_storage_info(s32real_def, storage, mask, size); });
}

// ---------------------------------------------------------------------------
// Fitting constants to types

TEST_F(DefutilTest, FitConstantToType) {
  const std::string text = "Range check error while evaluating constants";
  struct Case {
    const char* name;
    tdef* def;
    tperformrangecheck mode;
    Tconstexprint value;
    Tconstexprint expected;
    int32_t level;  // 0: no message
    std::string message;
  };
  // A byte in storage, but with a range that does not fill it. This separates messages about the
  // declared range from those about the storage size.
  tdef* small_byte = ord(u8bit, s(0), s(100));
  tdef* colours = enumeration(0, 2);
  // An out-of-range value is cut to the storage size and read with the signedness of the type, in
  // every mode: 200 in ShortInt becomes 200 - 256 = -56, and 40000 in SmallInt becomes 40000 -
  // 65536 = -25536. A value in range keeps its own signedness, so 5 in Byte stays signed. An
  // enumeration reports an error even for an implicit conversion.
  const std::vector<Case> cases = {
      {"256 into Byte", byte_def, rc_yes, s(256), u(0), vl_error,
       text + " (256 must be between 0 and 255)"},
      {"256 into Byte, internal", byte_def, rc_internal, s(256), u(0), 0, ""},
      {"256 into Byte, implicit", byte_def, rc_implicit, s(256), u(0), vl_warning,
       text + " (256 must be between 0 and 255)"},
      // Byte covers its storage: nothing for the range, but 256 is neither
      // the truncated value nor its signed reading.
      {"256 into Byte, explicit", byte_def, rc_explicit, s(256), u(0), vl_warning,
       text + " (256 must be between 0 and 255)"},
      {"-1 into Byte, explicit", byte_def, rc_explicit, s(-1), u(255), 0, ""},
      {"-1 into 0..100, explicit", small_byte, rc_explicit, s(-1), u(255), vl_warning,
       text + " (-1 must be between 0 and 100)"},
      {"200 into ShortInt, implicit", shortint_def, rc_implicit, s(200), s(-56), vl_warning,
       text + " (200 must be between -128 and 127)"},
      {"40000 into SmallInt, internal", smallint_def, rc_internal, s(40000), s(-25536), 0, ""},
      {"in range", byte_def, rc_yes, s(5), s(5), 0, ""},
      {"3 into an enumeration, implicit", colours, rc_implicit, s(3), u(3), vl_error,
       text + " (3 must be between 0 and 2)"},
      {"2 into Boolean, explicit", boolean_def, rc_explicit, s(2), u(2), 0, ""},
      {"-1 into QWord, explicit", qword_def, rc_explicit, s(-1), u(qword_max), 0, ""},
      {"2^63 into Int64, implicit", int64_def, rc_implicit, u(9223372036854775808ULL), s(int64_min),
       vl_warning,
       text + " (9223372036854775808 must be between " + std::to_string(int64_min) + " and " +
           std::to_string(int64_max) + ")"},
      {"-1 into DWord, yes", ulong_def, rc_yes, s(-1), u(4294967295ULL), vl_error,
       text + " (-1 must be between 0 and 4294967295)"},
  };
  for (const Case& c : cases) {
    // Removes the messages of the previous case; the counts below are per case.
    messages.clear();
    Tconstexprint value = c.value;
    fit_constant_to_type_with_mode(c.def, value, c.mode);
    EXPECT_EQ(value.value, c.expected.value) << c.name;
    EXPECT_EQ(value.is_signed, c.expected.is_signed) << c.name;
    if (c.level == 0) {
      // The text after the check is evaluated only when it fails, and then the list has at least
      // one message, so front() is valid there.
      EXPECT_TRUE(messages.empty()) << c.name << ": " << messages.front().text;
    } else {
      // An assertion and not an expectation, because the next lines read messages[0].
      ASSERT_EQ(messages.size(), 1u) << c.name;
      // The level is a bit mask, so the expected bit is tested instead of comparing for equality.
      EXPECT_NE(messages[0].level & c.level, 0) << c.name;
      EXPECT_NE(messages[0].text.find(c.message), std::string::npos)
          << c.name << ": " << messages[0].text;
    }
  }
}

TEST_F(DefutilTest, FitConstantToTypeChoosesTheModeFromTheFirstFlag) {
  struct Case {
    bool is_internal, is_explicit, range_check;
    int32_t level;
  };
  // 300 into ShortInt: error with range checks, warning when implicit or
  // explicit, nothing when internal.
  const std::vector<Case> cases = {
      {true, true, true, 0},
      {false, true, true, vl_warning},
      {false, false, true, vl_error},
      {false, false, false, vl_warning},
  };
  for (const Case& c : cases) {
    messages.clear();
    Tconstexprint value = s(300);
    fit_constant_to_type(shortint_def, value, c.is_internal, c.is_explicit, c.range_check);
    // The mode affects the message and not the result: 300 - 256 = 44 in each row.
    EXPECT_EQ(value, s(44));
    if (c.level == 0) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].level & c.level, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Size classes

TEST_F(DefutilTest, SizeClassesOfDefinitions) {
  // A record of one Single field, one of one Double field, one of 3 bytes,
  // one of a LongInt and one whose Single field is static.
  auto record_with = [&](tdef* field_type, int32_t size, bool is_static = false) {
    ttestdef* def = keep(new ttestdef(recorddef, size));
    def->table = new trecordsymtable("", 1, 1);
    auto* field = cfieldvarsym->create(ctor_sym_create{}, "f", vs_value, field_type, tvaroptions{});
    // A static field is not part of the record's data, so the record must not be treated as
    // holding a Single. It falls back to the integer class of its size, OS_32.
    if (is_static) field->sym_options.include(sp_static);
    def->table->add_symbol(field, false);
    return def;
  };
  ttestdef* single_record = record_with(s32real_def, 4);
  // The pack size is 1 just for this enumeration, which then takes one signed byte for -1..5. It
  // goes back to 4 before the table is built, so enumeration(0, 5) there takes 4 bytes and gives
  // OS_32.
  active_settings.enum_pack_size = 1;
  tenumdef* small_negative_enum = enumeration(-1, 5);
  active_settings.enum_pack_size = 4;
  ttestdef* nested_record = record_with(record_with(s64real_def, 8), 8);
  struct Case {
    const char* name;
    tdef* def;
    TCgSize expected;
  };
  // Most types get the integer class of their size, or OS_NO when there is none, as for 3 or 32
  // bytes. A short string of length 3 takes 4 bytes with its length byte and gives OS_32. Records
  // around one floating-point field take that field's class, through nesting too. Vectors use a
  // vector class for suitable counts: 4 Singles are 16 bytes and give OS_M128, but 2 Singles give
  // the integer class OS_64.
  const std::vector<Case> cases = {
      {"Byte", byte_def, OS_8},
      {"ShortInt", shortint_def, OS_S8},
      {"Int64", int64_def, OS_S64},
      {"QWord", qword_def, OS_64},
      {"Int128", int128_def, OS_S128},
      {"void", void_def, OS_NO},
      {"enumeration with a negative minimum", small_negative_enum, OS_S8},
      {"enumeration of 4 bytes", enumeration(0, 5), OS_32},
      {"customint of 3 bytes", ord(customint, s(0), s(16777215)), OS_NO},
      {"set of 4 bytes", keep(csetdef->create(ctor_def_create{}, byte_def, 0, 7, false)), OS_32},
      {"set of 32 bytes", keep(csetdef->create(ctor_def_create{}, byte_def, 0, 255, false)), OS_NO},
      {"pointer", void_pointer, OS_32},
      {"ansi string",
       keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false)), OS_32},
      {"short string",
       keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{3}, false)), OS_32},
      {"formal", keep(cformaldef->create(ctor_def_create{}, false)), OS_32},
      {"Single", s32real_def, OS_F32},
      {"Double", s64real_def, OS_F64},
      {"Extended", real(s80real), OS_F80},
      {"CExtended", real(sc80real), OS_F80},
      {"Comp", real(s64comp), OS_C64},
      {"Currency (floating point)", real(s64currency), OS_C64},
      {"Float128", real(s128real), OS_F128},
      {"record of a Single", single_record, OS_F32},
      {"record of a record of a Double", nested_record, OS_F64},
      {"record of 3 bytes", record_with(byte_def, 3), OS_NO},
      {"record of a LongInt", record_with(longint_def, 4), OS_32},
      {"record of a static Single", record_with(s32real_def, 4, true), OS_32},
      {"array of 4 bytes", array_of(byte_def, 0, 3), OS_32},
      {"array of 3 bytes", array_of(byte_def, 0, 2), OS_NO},
      {"dynamic array", array_of(byte_def, 0, -1, {ado_IsDynamicArray}), OS_32},
      {"open array", open_array_of(byte_def), OS_NO},
      {"array constructor", array_of(byte_def, 0, 3, {ado_IsConstructor}), OS_NO},
      {"vector of 4 Singles", array_of(s32real_def, 0, 3, {ado_IsVector}), OS_M128},
      {"vector of 1 Single", array_of(s32real_def, 0, 0, {ado_IsVector}), OS_M32},
      {"vector of 1 Double", array_of(s64real_def, 0, 0, {ado_IsVector}), OS_M64},
      {"vector of 8 Doubles", array_of(s64real_def, 0, 7, {ado_IsVector}), OS_M512},
      {"vector of 2 Singles", array_of(s32real_def, 0, 1, {ado_IsVector}), OS_64},
      {"vector of 4 bytes", array_of(byte_def, 0, 3, {ado_IsVector}), OS_32},
      {"class", object_of(odt_class), OS_32},
      {"variant", keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant)), OS_NO},
      {"file", keep(cfiledef->create(ctor_def_create_untyped_file{})), OS_NO},
  };
  for (const Case& c : cases) EXPECT_EQ(size_class_of_def(c.def), c.expected) << c.name;

  // With floating point emulated, floating-point types are integers.
  active_settings.module_switch_set.include(cs_fp_emulation);
  EXPECT_EQ(size_class_of_def(s64real_def), OS_64);
  EXPECT_EQ(size_class_of_def(real(s80real)), OS_NO);
  EXPECT_EQ(size_class_of_def(single_record), OS_32);
  EXPECT_EQ(size_class_of_def(array_of(s32real_def, 0, 3, {ado_IsVector})), OS_128);
}

TEST_F(DefutilTest, PointerWithoutIntegerSizeIsAnInternalError) {
  // A pointer with a size of 3 bytes cannot be had through the normal constructor, so the size is
  // overridden. For a record that size gives OS_NO; for a pointer it is an internal error.
  struct odd_pointer : tpointerdef {
    using tpointerdef::tpointerdef;
    int64_t byte_size() const override { return 3; }
  };
  auto* odd = keep(new odd_pointer(ctor_def_create{}, byte_def));
  expect_internal_error(2013052201, [&] { size_class_of_def(odd); });
}

TEST_F(DefutilTest, IntTypeForSizeClass) {
  const std::vector<std::pair<TCgSize, tdef*>> cases = {
      {OS_8, byte_def},      {OS_16, word_def},      {OS_32, ulong_def},    {OS_64, qword_def},
      {OS_S8, shortint_def}, {OS_S16, smallint_def}, {OS_S32, longint_def}, {OS_S64, int64_def},
  };
  for (const auto& [size_class, type] : cases) EXPECT_EQ(int_type_for_size_class(size_class), type);
  // Classes without a standard integer type are rejected instead of giving null: no class at all,
  // 128 bits, floating point and vectors.
  for (TCgSize size_class : {OS_NO, OS_128, OS_S128, OS_F32, OS_M64})
    expect_internal_error(2012050401, [&] { int_type_for_size_class(size_class); });
}

TEST_F(DefutilTest, VectorSizeClasses) {
  struct Case {
    tdef* def;
    TCgSize expected;
  };
  // The arrays are not marked as vectors; element type and length are enough. For integers the
  // total size decides: 16 Words are 32 bytes and give OS_M256. A definition that is not an array
  // gets its ordinary size class, so Byte gives OS_8.
  const std::vector<Case> cases = {
      {array_of(byte_def, 0, 0), OS_M8},       {array_of(byte_def, 0, 1), OS_M16},
      {array_of(byte_def, 0, 3), OS_M32},      {array_of(byte_def, 0, 7), OS_M64},
      {array_of(byte_def, 0, 15), OS_M128},    {array_of(word_def, 0, 15), OS_M256},
      {array_of(longint_def, 0, 15), OS_M512}, {array_of(s32real_def, 0, 0), OS_M32},
      {array_of(s32real_def, 0, 3), OS_M128},  {array_of(s64real_def, 0, 0), OS_M64},
      {array_of(s64real_def, 0, 3), OS_M256},  {byte_def, OS_8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vector_size_class_of(c.def), c.expected) << c.def->display_name();
  // Integer, Single, Double and other floating-point elements fail with different numbers. Two
  // Singles are rejected although 8 bytes of integers are accepted as OS_M64, so the total size is
  // not the only condition.
  expect_internal_error(2013060103, [&] { vector_size_class_of(array_of(byte_def, 0, 2)); });
  expect_internal_error(2017121400, [&] { vector_size_class_of(array_of(s32real_def, 0, 1)); });
  expect_internal_error(2017121401, [&] { vector_size_class_of(array_of(s64real_def, 0, 2)); });
  expect_internal_error(2017121402, [&] { vector_size_class_of(array_of(real(s80real), 0, 0)); });
}

// ---------------------------------------------------------------------------
// Folding "not" and type kinds

TEST_F(DefutilTest, FoldNotOfConstant) {
  struct Case {
    const char* name;
    tdef* type;
    Tconstexprint value;
    Tconstexprint expected;
    tdef* expected_type;
  };
  // Pascal booleans flip between 0 and 1, and C-style ones between 0 and -1. Types smaller than
  // LongInt are widened first, so not 5 for a Byte is -6 and its type becomes LongInt; a Char does
  // the same. DWord keeps its type, but the complement is taken over 64 bits and gives qword_max -
  // 5.
  const std::vector<Case> cases = {
      {"not True", boolean_def, u(1), u(0), boolean_def},
      {"not False", boolean_def, u(0), u(1), boolean_def},
      {"not LongBool(0)", longbool_def, s(0), s(-1), longbool_def},
      {"not LongBool(-1)", longbool_def, s(-1), s(0), longbool_def},
      {"not Byte(5)", byte_def, s(5), s(-6), longint_def},
      {"not DWord(5)", ulong_def, s(5), u(qword_max - 5), ulong_def},
      {"not QWord(0)", qword_def, u(0), u(qword_max), qword_def},
      {"not LongInt(0)", longint_def, s(0), s(-1), longint_def},
      {"not Int64(5)", int64_def, s(5), s(-6), int64_def},
      {"not Char(65)", ansichar_def, s(65), s(-66), longint_def},
  };
  for (const Case& c : cases) {
    // Value and type are both passed by reference and may both be changed, so the case data is
    // copied first.
    Tconstexprint value = c.value;
    tdef* type = c.type;
    EXPECT_TRUE(fold_not_of_constant(value, type)) << c.name;
    EXPECT_EQ(value.value, c.expected.value) << c.name;
    EXPECT_EQ(value.is_signed, c.expected.is_signed) << c.name;
    EXPECT_EQ(type, c.expected_type) << c.name;
  }
  // These types are not folded here. The function must return false and leave value and type
  // untouched, so that the caller can go on with the original operands.
  for (tdef* type : {static_cast<tdef*>(void_def), static_cast<tdef*>(currency), int128_def,
                     static_cast<tdef*>(ord(customint, s(0), s(1000))), s32real_def,
                     static_cast<tdef*>(enumeration(0, 3))}) {
    Tconstexprint value = s(5);
    tdef* kept = type;
    EXPECT_FALSE(fold_not_of_constant(value, kept));
    EXPECT_EQ(value, s(5));
    EXPECT_EQ(kept, type);
  }
}

TEST_F(DefutilTest, TypeKindNumbers) {
  auto* method_pointer = keep(new tprocvardef());
  // This option is what separates kind 6 from kind 23: the other routine variable in the table is
  // created the same way without it.
  method_pointer->proc_options.include(po_methodpointer);
  struct Case {
    const char* name;
    tdef* def;
    int32_t expected;
  };
  // These numbers are written into run-time type information, so a change here is a change in the
  // data that compiled programs read. Several definitions share a number, such as Byte and LongInt
  // with 1, while the two 64-bit integers have one each. The ordinal Currency gives 4 like Double.
  // Definitions without a kind of their own, such as void, files and routines, give 0.
  const std::vector<Case> cases = {
      {"static array", array_of(byte_def, 0, 3), 12},
      {"dynamic array", array_of(byte_def, 0, -1, {ado_IsDynamicArray}), 21},
      {"record", keep(new ttestdef(recorddef)), 13},
      {"pointer", void_pointer, 29},
      {"Byte", byte_def, 1},
      {"LongInt", longint_def, 1},
      {"QWord", qword_def, 20},
      {"Int64", int64_def, 19},
      {"Boolean", boolean_def, 18},
      {"QWordBool", qwordbool_def, 18},
      {"Char", ansichar_def, 2},
      {"WideChar", widechar_def, 17},
      {"Currency", currency, 4},
      {"void", void_def, 0},
      {"Int128", int128_def, 0},
      {"customint", ord(customint, s(0), s(1000)), 0},
      {"short string",
       keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{9}, false)), 7},
      {"long string", keep(cstringdef->create(ctor_def_create_long_string_type{}, 9, false)), 8},
      {"ansi string",
       keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false)), 9},
      {"wide string", keep(cstringdef->create(ctor_def_create_wide_string_type{}, false)), 10},
      {"unicode string", keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false)),
       24},
      {"enumeration", enumeration(0, 1), 3},
      {"class", object_of(odt_class), 15},
      {"Java class", object_of(odt_javaclass), 15},
      {"object", object_of(odt_object), 16},
      {"COM interface", object_of(odt_interfacecom), 14},
      {"dispinterface", object_of(odt_dispinterface), 14},
      {"Java interface", object_of(odt_interfacejava), 14},
      {"CORBA interface", object_of(odt_interfacecorba), 22},
      {"helper", object_of(odt_helper), 26},
      {"Objective-C class", object_of(odt_objcclass), 0},
      {"set", keep(csetdef->create(ctor_def_create{}, byte_def, 0, 7, false)), 5},
      {"method pointer", method_pointer, 6},
      {"procedure variable", keep(new tprocvardef()), 23},
      {"Double", s64real_def, 4},
      {"class reference", keep(cclassrefdef->create(ctor_def_create{}, object_of(odt_class))), 28},
      {"Variant", keep(cvariantdef->create(ctor_def_create{}, vt_olevariant)), 11},
      {"file", keep(cfiledef->create(ctor_def_create_text_file{})), 0},
      {"formal", keep(cformaldef->create(ctor_def_create{}, true)), 0},
      {"routine", keep(new tprocdef()), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(type_kind_number_of(c.def), c.expected) << c.name;
}

}  // namespace
