#ifndef ZEK_SYMBOLS_SYMDEF_ORD_H
#define ZEK_SYMBOLS_SYMDEF_ORD_H

// The scalar-like definition kinds: string types (tstringdef), enumerations
// and their subranges (tenumdef), ordinal types (torddef: integers,
// booleans, characters, currency and subranges of them) and floating-point
// types (tfloatdef).  Each fixes its size and alignment, its size in bits
// when packed, its name for messages, its Variant type code, whether it may
// be published, how it is copied and its unit-file entry.
//
// Every definition here is created through its class-reference variable:
//
//   tstringdef* s = cstringdef->create(ctor_def_create_ansi_string_type{},
//                                      uint16_t{65001}, true);
//   torddef* b = corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
//                                constexpr_from_int64(255), true);
//
// Unit-file entries (after the common part of every stored definition):
//   44 short string: max_length (1 byte)
//   54 long string: max_length (32-bit)
//   55 ansi string: max_length (32-bit), code_page (16-bit)
//   56 wide string: max_length (32-bit)
//   59 unicode string: max_length (32-bit), code_page (16-bit)
//   49 enumeration: min, max, size (64-bit each); with df_copied_def the
//      base enumeration's reference.  An enumeration with a table of its
//      own is followed by that table's entries.
//   40 ordinal: ord_kind (1 byte), low, high (constant-expression integers)
//   52 floating point: float_kind (1 byte)

#include <cstdint>
#include <string>

#include "base/classref.h"
#include "base/constexp.h"
#include "base/globals.h"
#include "symbols/symdef.h"

// Kinds of string types; one stored byte.
enum tstringtype : uint8_t {
  st_shortstring,
  st_longstring,
  st_ansistring,
  st_widestring,
  st_unicodestring,
};

// Kinds of ordinal types; one stored byte.
enum tordtype : uint8_t {
  uvoid,
  u8bit,
  u16bit,
  u32bit,
  u64bit,
  u128bit,
  s8bit,
  s16bit,
  s32bit,
  s64bit,
  s128bit,
  pasbool1,
  pasbool8,
  pasbool16,
  pasbool32,
  pasbool64,
  bool8bit,
  bool16bit,
  bool32bit,
  bool64bit,
  uchar,
  uwidechar,
  scurrency,
  customint,
};
inline constexpr int tordtype_count = 24;

// The code page of a raw byte string (no code page), of UTF-16 in either
// byte order, and of UTF-8.
inline constexpr uint16_t code_page_none = 65535;
inline constexpr uint16_t code_page_utf16 = 1200;
inline constexpr uint16_t code_page_utf8 = 65001;
inline constexpr uint16_t code_page_utf16be = 1201;

// The size of a pointer on every target of this compiler, in bytes.
inline constexpr int32_t target_pointer_size = 4;

// ---------------------------------------------------------------------------
// Constructor tags of the named constructors (see base/classref.h); the
// plain ctor_def_create and ctor_def_load come with tstoreddef.

struct ctor_def_create_short_string_type {};
struct ctor_def_create_long_string_type {};
struct ctor_def_create_ansi_string_type {};
struct ctor_def_create_wide_string_type {};
struct ctor_def_create_unicode_string_type {};
struct ctor_def_load_short_string_type {};
struct ctor_def_load_long_string_type {};
struct ctor_def_load_ansi_string_type {};
struct ctor_def_load_wide_string_type {};
struct ctor_def_load_unicode_string_type {};
struct ctor_def_create_range_of {};

// ---------------------------------------------------------------------------
// Strings

class tstringdef : public tstoreddef {
public:
  // The plain stored definition of kind stringdef: an open short string
  // until the caller sets the fields (duplicate does).
  tstringdef(ctor_def_create, bool do_register);
  tstringdef(ctor_def_create_short_string_type, uint8_t length, bool do_register);
  tstringdef(ctor_def_create_long_string_type, int32_t length, bool do_register);
  tstringdef(ctor_def_create_ansi_string_type, uint16_t code_page, bool do_register);
  // UTF-16 in the target's byte order.
  tstringdef(ctor_def_create_wide_string_type, bool do_register);
  tstringdef(ctor_def_create_unicode_string_type, bool do_register);
  tstringdef(ctor_def_load_short_string_type, Tcompilerppufile& ppufile);
  tstringdef(ctor_def_load_long_string_type, Tcompilerppufile& ppufile);
  tstringdef(ctor_def_load_ansi_string_type, Tcompilerppufile& ppufile);
  // The code page follows the target's byte order.
  tstringdef(ctor_def_load_wide_string_type, Tcompilerppufile& ppufile);
  tstringdef(ctor_def_load_unicode_string_type, Tcompilerppufile& ppufile);
  // An unregistered string definition outside every scope, for
  // compiler-internal comparisons; the code page is the kind's default.
  tstringdef(tstringtype kind, int32_t length);

  // "ShortString[255]", "LongString", "AnsiString(65001)", "WideString",
  // "UnicodeString(1200)".
  std::string display_name() const override;
  // "STRING" for every kind.
  std::string param_mangle_text() const override;
  // max_length + 1 for short strings, a pointer for the others.
  int64_t byte_size() const override;
  int32_t natural_alignment() const override;
  int32_t variant_type_code() const override;
  tpublishproperty can_be_published() const override;
  // Ansi, wide and unicode strings.
  bool needs_init_final() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // The kind's word in runtime helper names: "shortstr", "longstr",
  // "ansistr", "widestr", "unicodestr".
  const char* helper_name_part() const;
  // The predefined char type (short, long, ansi) or wide-char type.
  tdef* char_type() const;
  // The predefined string type of the kind; internal error 2021040801 for
  // long strings, which have none.
  tdef* standard_def_of_kind() const;
  // code_page, with "no code page" (65535) given as 0.
  uint16_t code_page_or_zero() const { return code_page == code_page_none ? 0 : code_page; }

  uint16_t code_page = 0;
  tstringtype string_kind = st_shortstring;
  // 0 .. 255 for short strings (0: the open short string), the length of a
  // long string, -1 for the heap-allocated kinds.
  int32_t max_length = 0;

private:
  void compute_size();
};

// ---------------------------------------------------------------------------
// Enumerations

class tenumdef : public tstoreddef {
public:
  // Registered; bounds 0..0; a new constant table owned by the enumeration.
  explicit tenumdef(ctor_def_create);
  // A subrange of `base`: registered, sharing the base's constant table,
  // with df_copied_def.
  tenumdef(ctor_def_create_range_of, tenumdef* base, int32_t min, int32_t max);
  // The entry up to the target extras; the stored size is kept.  The
  // constant table is loaded separately (load_constant_table).
  tenumdef(ctor_def_load, Tcompilerppufile& ppufile);
  // Releases the constant table.
  ~tenumdef() override;

  // The constant table's, or for a subrange or copy the base's.
  void encode_references() override;
  void resolve_references() override;
  // "<enumeration type>".
  std::string display_name() const override;
  int64_t size_in_bits() const override;
  tpublishproperty can_be_published() const override;
  tstoreddef* duplicate() override;
  // The entry, then (without df_copied_def) the constant table's entries.
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  // After the target extras of a loaded enumeration without df_copied_def:
  // loads its constant table, which the file holds after the entry.
  void load_constant_table(Tcompilerppufile& ppufile);

  // Store the bound and recompute the size with the active packing.
  void set_min_value(int32_t v);
  void set_max_value(int32_t v);
  // Sizes the enumeration from its bounds under the given packing (1, 2, 4
  // or 8 bytes) instead of the active one; the alignment follows the size.
  void set_size_for_packing(int32_t packing);
  int32_t min_value() const { return min_value_; }
  int32_t max_value() const { return max_value_; }
  // base_enum when set, else this enumeration.
  tenumdef* root_enum() { return base_enum != nullptr ? base_enum : this; }
  const tenumdef* root_enum() const { return base_enum != nullptr ? base_enum : this; }
  // The first constant of the root enumeration's table with that value;
  // nil when v lies outside the bounds or no constant has it.
  tsym* symbol_for_value(int32_t v) const;
  // The first constant whose value is min_value; nil when none.
  tsym* lowest_value_symbol() const;
  // The size of an enumeration with these bounds under the packing (1, 2,
  // 4 or 8 bytes).
  static int32_t calc_size(int32_t min, int32_t max, int32_t packing);

  tenumdef* base_enum = nullptr;
  tderef base_enum_ref;
  // The constants; shared (reference counted) with subranges and copies.
  tenumsymtable* enum_symtable = nullptr;
  bool has_value_gaps = false;

private:
  void compute_size();

  int32_t min_value_ = 0;
  int32_t max_value_ = 0;
};

// ---------------------------------------------------------------------------
// Ordinal types

class torddef : public tstoreddef {
public:
  torddef(ctor_def_create, tordtype kind, Tconstexprint low, Tconstexprint high, bool do_register);
  torddef(ctor_def_load, Tcompilerppufile& ppufile);

  // The kind's name: "Byte", "LongInt", "Boolean", "CustomRange" ...
  std::string display_name() const override;
  int64_t size_in_bits() const override;
  int32_t natural_alignment() const override;
  int32_t variant_type_code() const override;
  // pp_error for the void type.
  tpublishproperty can_be_published() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  Tconstexprint low;
  Tconstexprint high;
  tordtype ord_kind = uvoid;

private:
  void compute_size();
};

// The byte size of an ordinal kind (customint: 0, its size comes from the
// range) and its name for messages.
int32_t ord_kind_size(tordtype kind);
const char* ord_kind_name(tordtype kind);

// ---------------------------------------------------------------------------
// Floating-point types

class tfloatdef : public tstoreddef {
public:
  tfloatdef(ctor_def_create, tfloattype kind, bool do_register);
  tfloatdef(ctor_def_load, Tcompilerppufile& ppufile);

  // "Single", "Double", "Extended" ...
  std::string display_name() const override;
  int32_t natural_alignment() const override;
  int32_t alignment_as_field() const override;
  // 7 (a date-time Variant) for the system unit's TDateTime.
  int32_t variant_type_code() const override;
  tpublishproperty can_be_published() const override;
  tstoreddef* duplicate() override;
  void write_to_unit_file(Tcompilerppufile& ppufile) override;

  tfloattype float_kind = s64real;
};

int32_t float_kind_size(tfloattype kind);
const char* float_kind_name(tfloattype kind);

// ---------------------------------------------------------------------------
// Class-reference variables.  They start empty; the target's initialisation
// installs its subclasses, and init_symdef_ord fills any left empty with
// the classes of this unit.

using tstringdefclass =
    TClassObject<tstringdef, TClassCtor<ctor_def_create, tstringdef, bool>,
                 TClassCtor<ctor_def_create_short_string_type, tstringdef, uint8_t, bool>,
                 TClassCtor<ctor_def_create_long_string_type, tstringdef, int32_t, bool>,
                 TClassCtor<ctor_def_create_ansi_string_type, tstringdef, uint16_t, bool>,
                 TClassCtor<ctor_def_create_wide_string_type, tstringdef, bool>,
                 TClassCtor<ctor_def_create_unicode_string_type, tstringdef, bool>,
                 TClassCtor<ctor_def_load_short_string_type, tstringdef, Tcompilerppufile&>,
                 TClassCtor<ctor_def_load_long_string_type, tstringdef, Tcompilerppufile&>,
                 TClassCtor<ctor_def_load_ansi_string_type, tstringdef, Tcompilerppufile&>,
                 TClassCtor<ctor_def_load_wide_string_type, tstringdef, Tcompilerppufile&>,
                 TClassCtor<ctor_def_load_unicode_string_type, tstringdef, Tcompilerppufile&>>;
using tenumdefclass =
    TClassObject<tenumdef, TClassCtor<ctor_def_create, tenumdef>,
                 TClassCtor<ctor_def_create_range_of, tenumdef, tenumdef*, int32_t, int32_t>,
                 TClassCtor<ctor_def_load, tenumdef, Tcompilerppufile&>>;
using torddefclass =
    TClassObject<torddef,
                 TClassCtor<ctor_def_create, torddef, tordtype, Tconstexprint, Tconstexprint, bool>,
                 TClassCtor<ctor_def_load, torddef, Tcompilerppufile&>>;
using tfloatdefclass =
    TClassObject<tfloatdef, TClassCtor<ctor_def_create, tfloatdef, tfloattype, bool>,
                 TClassCtor<ctor_def_load, tfloatdef, Tcompilerppufile&>>;

extern const tstringdefclass* cstringdef;
extern const tenumdefclass* cenumdef;
extern const torddefclass* corddef;
extern const tfloatdefclass* cfloatdef;

extern const TClassOf<tstringdef, tstringdefclass> tstringdef_class;
extern const TClassOf<tenumdef, tenumdefclass> tenumdef_class;
extern const TClassOf<torddef, torddefclass> torddef_class;
extern const TClassOf<tfloatdef, tfloatdefclass> tfloatdef_class;

// An ansi, wide or unicode string type.
bool is_counted_string_def(const tdef* def);

// Start-up of this unit (runs once; later calls do nothing): fills the
// class-reference variables still empty and installs the loaders of
// entries 40, 44, 49, 52, 54, 55, 56 and 59 in def_entry_loaders.
void init_symdef_ord();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_string_standard_def_kind = 2021040801;

// The size of a pointer on these targets, while the untyped pointer type
// does not exist yet.
inline int64_t untyped_pointer_size() {
  return void_pointer != nullptr ? void_pointer->byte_size() : target_pointer_size;
}

// The definition as an ordinal type (it must be one).
inline const torddef* as_ord(const tdef* def) { return static_cast<const torddef*>(def); }

// The ordinal kind of the type; uvoid when it is no ordinal type.
inline tordtype ord_kind_of(const tdef* def) {
  return def != nullptr && def->kind == orddef ? static_cast<const torddef*>(def)->ord_kind : uvoid;
}

// The floating-point kind of the type (it must be a floating-point type).
inline tfloattype float_kind_of(const tdef* def) {
  return static_cast<const tfloatdef*>(def)->float_kind;
}

#endif
