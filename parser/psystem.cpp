/*
 * Fills the compiler's global type slots, enters the built-in routine symbols and loads the node
 * class table. The slots are filled in one of two ways: create_base_types makes new definitions
 * and enters symbols for them in the system unit's table, while load_base_types looks the symbols
 * up in a loaded unit and points the slots at what it finds. Both ways share the slot names and
 * the same float and variant tests, so a change to one usually needs a matching change in the
 * other. Order matters throughout: a definition used by another must already be in its slot, and
 * alias slots are set only after the types they stand for.
 */
#include "parser/psystem.h"

#include <cstdint>
#include <string>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nset.h"
#include "symbols/symconstsym.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// The system unit's interface table; internal error when there is none.
TSymtable* system_table() {
  // Type symbols, base types and built-in routines all reach the table through this accessor, so a
  // single check covers them.
  if (system_unit_symtable == nullptr) report_internal_error(ie_system_table_missing);
  return system_unit_symtable;
}

// The same test guards creating, entering and loading the float types, so under the same settings
// no lookup asks for a float symbol that was never entered.
bool has_float_types() { return startup_settings.fpu_kind != fpu_none; }
bool has_variant_types() { return features.contains(f_variants); }

Tconstexprint sbound(int64_t value) { return constexpr_from_int64(value); }

// Takes the bounds as compiler constants because an int64_t cannot carry them all: the high bound
// of qword_def is 18446744073709551615.
tdef* new_ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
  return corddef->create(ctor_def_create{}, kind, low, high, true);
}

// Serves the ranges that fit a signed 64-bit integer, such as 0..4294967295 for ulong_def.
tdef* new_ord(tordtype kind, int64_t low, int64_t high) {
  return new_ord(kind, sbound(low), sbound(high));
}

tdef* new_pointer(tdef* pointed) { return cpointerdef->create(ctor_def_create{}, pointed); }

// array[low..high] of the element, indexed by longint_def.
tdef* new_array(int32_t low, int32_t high, tdef* element) {
  // longint_def is read here as the index type, so it must be in its slot before the first array
  // is made.
  tarraydef* array = carraydef->create(ctor_def_create{}, low, high, longint_def);
  array->element_def = element;
  return array;
}

// The field belongs to no record yet; add_record_field has to insert and place it.
tfieldvarsym* new_field(std::string_view name, tdef* type) {
  return cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions{});
}

// The integer types, booleans, characters and strings, in creation order.
void create_ordinal_and_string_types() {
  // Each constant is half the span of a custom integer size. An n-bit signed type runs from
  // -2^(n-1) to 2^(n-1)-1 and an unsigned one from 0 to 2^n-1. For 40 bits, bit39 is 549755813888,
  // so sint40_def covers -549755813888..549755813887 and uint40_def ends at 1099511627775.
  constexpr int64_t bit39 = int64_t{1} << 39;
  constexpr int64_t bit47 = int64_t{1} << 47;
  constexpr int64_t bit55 = int64_t{1} << 55;
  undefined_def = cundefineddef->create(ctor_def_create{}, true);
  formal_def = cformaldef->create(ctor_def_create{}, false);
  typedformal_def = cformaldef->create(ctor_def_create{}, true);
  void_def = new_ord(uvoid, 0, 0);
  byte_def = new_ord(u8bit, 0, 255);
  shortint_def = new_ord(s8bit, -128, 127);
  word_def = new_ord(u16bit, 0, 65535);
  smallint_def = new_ord(s16bit, -32768, 32767);
  sint24_def = new_ord(customint, -8388608, 8388607);
  uint24_def = new_ord(customint, 0, 16777215);
  ulong_def = new_ord(u32bit, 0, 4294967295);
  longint_def = new_ord(s32bit, INT32_MIN, INT32_MAX);
  sint40_def = new_ord(customint, -bit39, bit39 - 1);
  uint40_def = new_ord(customint, 0, 2 * bit39 - 1);
  sint48_def = new_ord(customint, -bit47, bit47 - 1);
  uint48_def = new_ord(customint, 0, 2 * bit47 - 1);
  sint56_def = new_ord(customint, -bit55, bit55 - 1);
  // The largest custom bound, 2^56 - 1, still fits int64_t, so these types need no special
  // constants.
  uint56_def = new_ord(customint, 0, 2 * bit55 - 1);
  // 2^64 - 1 does not fit int64_t, so both bounds are built from unsigned values and go to the
  // overload that takes compiler constants.
  qword_def = new_ord(u64bit, constexpr_from_qword(0), constexpr_from_qword(UINT64_MAX));
  int64_def = new_ord(s64bit, INT64_MIN, INT64_MAX);
  // Both 128-bit types are given the bounds 0..0, so code that reads their low and high values
  // learns nothing about the numbers they can hold.
  uint128_def = new_ord(u128bit, 0, 0);
  int128_def = new_ord(s128bit, 0, 0);
  boolean_def = new_ord(pasbool1, 0, 1);
  boolean8_def = new_ord(pasbool8, 0, 1);
  boolean16_def = new_ord(pasbool16, 0, 1);
  boolean32_def = new_ord(pasbool32, 0, 1);
  boolean64_def = new_ord(pasbool64, 0, 1);
  // The C-style booleans get the full int64_t range whatever their storage size, unlike the 0..1
  // of the Pascal booleans above, because any nonzero value counts as true in them.
  bytebool_def = new_ord(bool8bit, INT64_MIN, INT64_MAX);
  wordbool_def = new_ord(bool16bit, INT64_MIN, INT64_MAX);
  longbool_def = new_ord(bool32bit, INT64_MIN, INT64_MAX);
  qwordbool_def = new_ord(bool64bit, INT64_MIN, INT64_MAX);
  ansichar_def = new_ord(uchar, 0, 255);
  widechar_def = new_ord(uwidechar, 0, 65535);
  // 255 is the most that the one-byte length of a short string can count.
  shortstring_def = cstringdef->create(ctor_def_create_short_string_type{}, 255, true);
  longstring_def = cstringdef->create(ctor_def_create_long_string_type{}, -1, true);
  ansistring_def = cstringdef->create(ctor_def_create_ansi_string_type{}, 0, true);
  // WideString is a unicode string type of its own on these targets.
  widestring_def = cstringdef->create(ctor_def_create_unicode_string_type{}, true);
  unicodestring_def = cstringdef->create(ctor_def_create_unicode_string_type{}, true);
  // A short string of length 0 stands for the open string: such a parameter takes its maximum
  // length from the argument, so no fixed length would fit.
  openshortstring_def = cstringdef->create(ctor_def_create_short_string_type{}, 0, true);
}

// Needs the ordinal types first, since each pointer takes its pointed-to type from a slot.
// void_pointer must in turn be set before set_pointer_type_aliases runs.
void create_pointer_types() {
  void_pointer = new_pointer(void_def);
  char_pointer = new_pointer(ansichar_def);
  widechar_pointer = new_pointer(widechar_def);
  // A second pointer to void_def, kept apart from void_pointer; it types the "$parentfp" field of
  // nestedprocpointer_def.
  parentfp_void_pointer = new_pointer(void_def);
  wasm_void_externref = tcpupointerdef::create_externref(void_def);
}

// The user-visible type symbols, in the order they are entered.
void enter_user_visible_types() {
  // Without an fpu the float slots are null, and sc80real_def is dereferenced below, so this test
  // must stay around the whole block.
  if (has_float_types()) {
    register_system_type_symbol("Single", s32real_def);
    register_system_type_symbol("Double", s64real_def);
    // Extended is the widest float the target computes with: Double here.
    tdef* extended = s64real_def;
    register_system_type_symbol("Extended", extended);
    // CExtended names sc80real_def only when that definition reports the kind s80real; otherwise
    // it is one more name for s64real_def.
    const bool c_extended_is_80_bits =
        static_cast<const tfloatdef*>(sc80real_def)->float_kind == s80real;
    register_system_type_symbol("CExtended", c_extended_is_80_bits ? sc80real_def : extended);
  }
  // Currency stands outside the float test because s64currency_def is created as an ordinal, so it
  // exists without an fpu too.
  register_system_type_symbol("Currency", s64currency_def);
  register_system_type_symbol("Pointer", void_pointer);
  register_system_type_symbol("ShortString", shortstring_def);
  register_system_type_symbol("AnsiString", ansistring_def);
  register_system_type_symbol("WideString", widestring_def);
  register_system_type_symbol("UnicodeString", unicodestring_def);
  register_system_type_symbol("OpenString", openshortstring_def);
  register_system_type_symbol("Boolean", boolean_def);
  register_system_type_symbol("Boolean8", boolean8_def);
  register_system_type_symbol("Boolean16", boolean16_def);
  register_system_type_symbol("Boolean32", boolean32_def);
  register_system_type_symbol("Boolean64", boolean64_def);
  register_system_type_symbol("ByteBool", bytebool_def);
  register_system_type_symbol("WordBool", wordbool_def);
  register_system_type_symbol("LongBool", longbool_def);
  register_system_type_symbol("QWordBool", qwordbool_def);
  register_system_type_symbol("Byte", byte_def);
  register_system_type_symbol("ShortInt", shortint_def);
  register_system_type_symbol("Word", word_def);
  register_system_type_symbol("SmallInt", smallint_def);
  register_system_type_symbol("LongWord", ulong_def);
  register_system_type_symbol("LongInt", longint_def);
  register_system_type_symbol("QWord", qword_def);
  register_system_type_symbol("Int64", int64_def);
  register_system_type_symbol("AnsiChar", ansichar_def);
  register_system_type_symbol("WideChar", widechar_def);
  // The text and typed file definitions are made on the spot and put in no slot here, unlike the
  // untyped file_def; their symbols are the way to reach them.
  register_system_type_symbol("Text", cfiledef->create(ctor_def_create_text_file{}));
  register_system_type_symbol("TypedFile", cfiledef->create(ctor_def_create_typed_file{}, void_def));
  if (has_variant_types()) {
    register_system_type_symbol("Variant", variant_def);
    register_system_type_symbol("OleVariant", olevariant_def);
  }
}

// The internal type symbols, "$" and the slot's internal name.
void enter_internal_types() {
  // Turns "file" into "$file". The std::string is needed for the + to join the prefix and the
  // view.
  auto enter = [](tdef* def, std::string_view name) {
    register_system_type_symbol("$" + std::string(name), def);
  };
  // Every slot in this list is entered without a test, so each must hold a definition by now.
  // Types that depend on a setting are entered separately below, and the class-table and
  // pointer-pair types register themselves when they are made later. A slot added here normally
  // belongs in one of the lists of load_base_types as well.
  static constexpr tglobaldefslot slots[] = {
      gds_undefined_def,     gds_formal_def,        gds_typedformal_def,
      gds_void_def,          gds_void_pointer,      gds_byte_def,
      gds_shortint_def,      gds_word_def,          gds_smallint_def,
      gds_sint24_def,        gds_uint24_def,        gds_ulong_def,
      gds_longint_def,       gds_sint40_def,        gds_uint40_def,
      gds_sint48_def,        gds_uint48_def,        gds_sint56_def,
      gds_uint56_def,        gds_qword_def,         gds_int64_def,
      gds_uint128_def,       gds_int128_def,        gds_ansichar_def,
      gds_widechar_def,      gds_shortstring_def,   gds_longstring_def,
      gds_ansistring_def,    gds_widestring_def,    gds_unicodestring_def,
      gds_openshortstring_def, gds_boolean_def,     gds_boolean8_def,
      gds_boolean16_def,     gds_boolean32_def,     gds_boolean64_def,
      gds_bytebool_def,      gds_wordbool_def,      gds_longbool_def,
      gds_qwordbool_def,     gds_char_pointer,      gds_widechar_pointer,
      gds_parentfp_void_pointer, gds_wasm_void_externref};
  for (tglobaldefslot slot : slots) enter(global_def_slots[slot], global_def_slot_names[slot]);
  // The loop has already entered this definition under its internal name; the second symbol gives
  // source code a name it can write.
  register_system_type_symbol("WasmExternRef", wasm_void_externref);
  enter(openchararray_def, "openchararray");
  enter(file_def, "file");
  if (has_variant_types()) {
    enter(variant_def, "variant");
    enter(olevariant_def, "olevariant");
  }
  // Matches the branch in load_base_types that clears the float slots instead of looking them up.
  if (has_float_types()) {
    enter(s32real_def, "s32real");
    enter(s64real_def, "s64real");
    enter(s80real_def, "s80real");
    enter(sc80real_def, "sc80real");
  }
  enter(s64currency_def, "s64currency");
}

// The class-table record "__vtbl_ptr_type", the pointer to it and the
// array of two such pointers.
void create_class_table_types() {
  // Packing and minimum alignment follow the active settings here, whereas the pointer-pair
  // records fix both at 1.
  auto* table = new trecordsymtable("", active_settings.record_pack_size,
                                    static_cast<int8_t>(active_settings.align_info.record_align_min));
  vtbl_ptr_type_def = crecorddef->create(ctor_def_create{}, "", table);
  // The pointer is made while the record is still empty, because the "$parent" field added below
  // has this pointer type itself.
  pvmt_def = new_pointer(vtbl_ptr_type_def);
  register_system_type_symbol("$pvmt", pvmt_def);
  add_record_field(table, new_field("$length", size_sint_def));
  add_record_field(table, new_field("$mlength", size_sint_def));
  add_record_field(table, new_field("$parent", pvmt_def));
  add_record_field(table, new_field("$vm1_or_classname", new_pointer(shortstring_def)));
  // The slot is only borrowed here: it holds array[0..0] of void_pointer just long enough to type
  // the "$__pfn" field.
  vtblarray_def = new_array(0, 0, void_pointer);
  add_record_field(table, new_field("$__pfn", vtblarray_def));
  register_system_type_symbol("$__vtbl_ptr_type", vtbl_ptr_type_def);
  // Replaces the borrowed value with array[0..1] of pvmt_def, the definition that is registered
  // and that loading finds again. The "$__pfn" field was already given the earlier array, so the
  // order of these steps must stay.
  vtblarray_def = new_array(0, 1, pvmt_def);
  register_system_type_symbol("$vtblarray", vtblarray_def);
}

// A two-field record of field alignment 1, with its internal type symbol.
tdef* create_pointer_pair_record(std::string_view name, std::string_view first, tdef* first_type,
                                 std::string_view second, tdef* second_type) {
  // With packing and alignment 1 the second field directly follows the first: with 4-byte pointers
  // they lie at offsets 0 and 4.
  auto* table = new trecordsymtable("", 1, 1);
  tdef* record = crecorddef->create(ctor_def_create{}, "", table);
  add_record_field(table, new_field(first, first_type));
  add_record_field(table, new_field(second, second_type));
  register_system_type_symbol("$" + std::string(name), record);
  return record;
}

// Pushes the system unit's table for the lifetime of the guard, so that
// the definitions made meanwhile belong to it.
class tsystemtablepush {
public:
  explicit tsystemtablepush(TSymtable* table) : table_(table) { symtable_stack->push(table_); }
  ~tsystemtablepush() noexcept {
    // An exception leaving a noexcept destructor would end the program, so the pop goes through
    // run_cleanup and is not called bare.
    run_cleanup([this] { symtable_stack->pop(table_); });
  }
  // A copy would pop the table a second time after a single push, so copying is barred.
  tsystemtablepush(const tsystemtablepush&) = delete;
  tsystemtablepush& operator=(const tsystemtablepush&) = delete;

private:
  // Borrowed, not owned: the guard pushes and pops the table but does not delete it.
  TSymtable* table_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Base types

void register_system_type_symbol(std::string_view name, tdef* def) {
  // The definition is taken as given, so its slot must be filled before the call. One definition
  // may be registered under several names, as s64real_def is for Double and Extended.
  system_table()->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), true);
}

// Fields are laid out in the order of the calls, so reordering the calls for a record changes its
// layout.
void add_record_field(tabstractrecordsymtable* table, tsym* field) {
  table->add_symbol(field, true);
  table->place_field(field, vis_hidden);
}

void create_float_types() {
  if (!has_float_types()) {
    // The slots are set to null, not left alone, so that no definition from an earlier fill stays
    // visible when there is no fpu.
    s32real_def = nullptr;
    s64real_def = nullptr;
    s80real_def = nullptr;
    sc80real_def = nullptr;
    return;
  }
  s32real_def = cfloatdef->create(ctor_def_create{}, s32real, true);
  s64real_def = cfloatdef->create(ctor_def_create{}, s64real, true);
  // This type gets no user-visible name; it is entered only as "$s80real".
  s80real_def = cfloatdef->create(ctor_def_create{}, s80real, true);
  sc80real_def = cfloatdef->create(ctor_def_create{}, sc80real, true);
}

// Must run again whenever the integer slots are refilled, or the aliases would still refer to the
// former definitions. Both create_base_types and load_base_types therefore call it.
void set_integer_type_aliases() { set_integer_alias_slots(); }

// Both helpers depend on void_pointer, so this runs after create_pointer_types on one path and
// after the lookups on the other.
void set_pointer_type_aliases() {
  set_code_pointer_slots();
  set_pointer_sized_integer_slots();
}

void create_base_types() {
  TSymtable* table = system_table();
  // The guard needs its name: an unnamed temporary would be destroyed at the end of the statement
  // and pop the table before a single type is made.
  tsystemtablepush pushed(table);
  create_ordinal_and_string_types();
  create_float_types();
  s64currency_def = new_ord(scurrency, INT64_MIN, INT64_MAX);
  set_integer_type_aliases();
  create_pointer_types();
  set_pointer_type_aliases();
  // The local keeps the concrete array type that element_def needs, since the slot holds only a
  // general tdef pointer.
  auto* open_chars = carraydef->create(ctor_def_create_open{});
  open_chars->element_def = ansichar_def;
  openchararray_def = open_chars;
  file_def = cfiledef->create(ctor_def_create_untyped_file{});
  if (has_variant_types()) {
    variant_def = cvariantdef->create(ctor_def_create{}, vt_normalvariant);
    olevariant_def = cvariantdef->create(ctor_def_create{}, vt_olevariant);
  } else {
    variant_def = nullptr;
    olevariant_def = nullptr;
  }
  // Every slot named by these two calls must be filled by now. The types made afterwards enter
  // their own symbols.
  enter_user_visible_types();
  enter_internal_types();
  create_class_table_types();
  // Both pair records use code_pointer for "$proc", so they can be built only after
  // set_pointer_type_aliases has set it.
  methodpointer_def =
      create_pointer_pair_record("methodpointer", "$proc", code_pointer, "$self", void_pointer);
  nestedprocpointer_def = create_pointer_pair_record("nestedprocpointer", "$proc", code_pointer,
                                                     "$parentfp", parentfp_void_pointer);
}

// The slot is a reference, so the global itself is overwritten. The lookup result is used without
// a null test, which relies on a missing type being fatal.
void load_base_type(std::string_view key, tdef*& slot) {
  slot = lookup_system_type(key)->symbol_type();
}

void load_base_types() {
  // Kept so that the caller's module can be put back on both ways out, at the normal end and in
  // the catch block.
  tmodule* remembered = current_module;
  make_module_current(nullptr);
  try {
    // The slots in the order they are looked up; the float and variant
    // types only where they exist.
    static constexpr tglobaldefslot integers_first[] = {
        gds_byte_def,         gds_shortint_def,      gds_word_def,          gds_smallint_def,
        gds_uint24_def,       gds_sint24_def,        gds_ulong_def,         gds_longint_def,
        gds_uint40_def,       gds_sint40_def,        gds_uint48_def,        gds_sint48_def,
        gds_uint56_def,       gds_sint56_def,        gds_qword_def,         gds_int64_def,
        gds_uint128_def,      gds_int128_def,        gds_undefined_def,     gds_formal_def,
        gds_typedformal_def,  gds_void_def,          gds_void_pointer,      gds_ansichar_def,
        gds_widechar_def,     gds_shortstring_def,   gds_longstring_def,    gds_ansistring_def,
        gds_widestring_def,   gds_unicodestring_def, gds_openshortstring_def,
        gds_openchararray_def};
    static constexpr tglobaldefslot floats[] = {gds_s32real_def, gds_s64real_def,
                                                gds_s80real_def, gds_sc80real_def};
    // These symbols come from two places on the creating side: the last three are registered by
    // create_class_table_types, the others by enter_internal_types.
    static constexpr tglobaldefslot booleans_to_class_tables[] = {
        gds_s64currency_def,  gds_boolean_def,         gds_boolean8_def,
        gds_boolean16_def,    gds_boolean32_def,       gds_boolean64_def,
        gds_bytebool_def,     gds_wordbool_def,        gds_longbool_def,
        gds_qwordbool_def,    gds_char_pointer,        gds_widechar_pointer,
        gds_parentfp_void_pointer, gds_wasm_void_externref, gds_file_def,
        gds_pvmt_def,         gds_vtblarray_def,       gds_vtbl_ptr_type_def};
    static constexpr tglobaldefslot variants[] = {gds_variant_def, gds_olevariant_def};
    // The two pointer pairs are entered by create_pointer_pair_record. No function here enters
    // HRESULT or TTYPEKIND, so the loaded unit has to supply those itself.
    static constexpr tglobaldefslot last[] = {gds_methodpointer_def, gds_nestedprocpointer_def,
                                              gds_hresult_def, gds_ttypekind_def};
    // A span accepts arrays of different lengths, so one lambda serves all five lists. Names and
    // slots are read with the same index, so the two global arrays must stay parallel.
    auto load = [](std::span<const tglobaldefslot> slots) {
      for (tglobaldefslot slot : slots)
        load_base_type(global_def_slot_names[slot], global_def_slots[slot]);
    };
    // Keeps a type that does not exist under the current settings from showing a definition left
    // by an earlier fill.
    auto clear = [](std::span<const tglobaldefslot> slots) {
      for (tglobaldefslot slot : slots) global_def_slots[slot] = nullptr;
    };
    load(integers_first);
    if (has_float_types())
      load(floats);
    else
      clear(floats);
    load(booleans_to_class_tables);
    if (has_variant_types())
      load(variants);
    else
      clear(variants);
    load(last);
    // The aliases follow the slots just loaded, so these calls come after the last lookup.
    set_integer_type_aliases();
    set_pointer_type_aliases();
  } catch (...) {
    // The bare throw below passes the original exception on unchanged once the module is restored.
    make_module_current(remembered);
    throw;
  }
  make_module_current(remembered);
}

// ---------------------------------------------------------------------------
// Built-in routines

namespace {

// All these names go into the same table as the type symbols and the constants False and True,
// with the duplicate check on, so a new name must clash with none of them.
constexpr tbuiltinroutine builtin_routine_table[] = {
    {"Concat", in_concat_x},
    {"Write", in_write_x},
    {"WriteLn", in_writeln_x},
    {"WriteStr", in_writestr_x},
    {"Assigned", in_assigned_x},
    {"Read", in_read_x},
    {"ReadLn", in_readln_x},
    {"ReadStr", in_readstr_x},
    {"Ofs", in_ofs_x},
    {"SizeOf", in_sizeof_x},
    {"BitSizeOf", in_bitsizeof_x},
    {"TypeOf", in_typeof_x},
    {"Low", in_low_x},
    {"High", in_high_x},
    {"Slice", in_slice_x},
    {"Seg", in_seg_x},
    {"Ord", in_ord_x},
    {"Chr", in_chr_byte},
    {"Pred", in_pred_x},
    {"Succ", in_succ_x},
    {"Exclude", in_exclude_x_y},
    {"Include", in_include_x_y},
    {"Pack", in_pack_x_y_z},
    {"Unpack", in_unpack_x_y_z},
    {"Break", in_break},
    {"Exit", in_exit},
    {"Continue", in_continue},
    {"Leave", in_leave},
    {"Cycle", in_cycle},
    {"Dec", in_dec_x},
    {"Inc", in_inc_x},
    {"Str", in_str_x_string},
    {"Assert", in_assert_x_y},
    {"Val", in_val_x},
    {"Addr", in_addr_x},
    {"TypeInfo", in_typeinfo_x},
    {"SetLength", in_setlength_x},
    {"Copy", in_copy_x},
    {"Initialize", in_initialize_x},
    {"Finalize", in_finalize_x},
    {"Length", in_length_x},
    {"New", in_new_x},
    {"Dispose", in_dispose_x},
    {"Get_Frame", in_get_frame},
    {"Unaligned", in_unaligned_x},
    {"Aligned", in_aligned_x},
    {"Volatile", in_volatile_x},
    {"ObjCSelector", in_objc_selector_x},
    {"ObjCEncode", in_objc_encode_x},
    {"Default", in_default_x},
    {"SetString", in_setstring_x_y_z},
    {"Insert", in_insert_x_y_z},
    {"Delete", in_delete_x_y_z},
    {"GetTypeKind", in_gettypekind_x},
    {"IsManagedType", in_ismanagedtype_x},
    {"IsConstValue", in_isconstvalue_x},
    {"zek_eh_return_data_regno", in_const_eh_return_data_regno},
    {"AtomicIncrement", in_atomic_inc},
    {"AtomicDecrement", in_atomic_dec},
    {"AtomicExchange", in_atomic_xchg},
    {"AtomicCmpExchange", in_atomic_cmp_xchg},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const tbuiltinroutine> builtin_routines() { return builtin_routine_table; }

// False and True take boolean_def as their type, so the base types must be in their slots before
// this is called.
void create_builtin_routine_symbols() {
  TSymtable* table = system_table();
  for (const tbuiltinroutine& routine : builtin_routine_table)
    table->add_symbol(csyssym->create(ctor_sym_create{}, routine.name, routine.number), true);
  // The values 0 and 1 match the bounds 0..1 given to boolean_def.
  table->add_symbol(cconstsym->create(ctor_sym_create_ordinal{}, "False", constord,
                                      constexpr_from_int64(0), boolean_def),
                    true);
  table->add_symbol(cconstsym->create(ctor_sym_create_ordinal{}, "True", constord,
                                      constexpr_from_int64(1), boolean_def),
                    true);
}

// ---------------------------------------------------------------------------
// Class tables

// Each node unit stores the current values of its class-reference
// variables under their kinds, so a class a target installed before this
// runs is the one loaded nodes get.
void fill_node_class_table() {
  // Some units register in several calls, nflw in three and nmem in two, so the table is complete
  // only when the whole function has run.
  register_nbas_node_classes();
  register_ncon_node_classes();
  register_nld_node_classes();
  register_nflw_node_classes();
  register_nmem_node_classes();
  register_nmat_node_classes();
  // Sets and case statements.
  register_nset_node_classes();
  // Field access, indexing, class-table and parent-frame loads.
  register_nmem_access_node_classes();
  // Jumps, exceptions, for-in and concatenation chains.
  register_nflw_jump_node_classes();
  register_nflw_exception_node_classes();
  // Binary operators and conversions.
  register_nadd_node_classes();
  register_ncnv_node_classes();
  // Calls and their arguments.
  register_ncal_node_classes();
  // Built-ins.
  register_ninl_node_classes();
}
