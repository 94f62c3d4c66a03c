/*
 * Implements the simple types of the compiler: strings, enumerations, ordinals and floating-point
 * types, with their sizes, alignment, bit widths, variant codes and unit-file entries. A
 * definition keeps its size in stored_size, so code that changes a kind, bound or length
 * afterwards has to compute or set the size again. Writing and loading mirror each other field by
 * field, and the entry number chosen on writing selects the loader on reading. Enumerations share
 * one constant table between the original and its copies and subranges; a loaded copy gets its
 * table only when references are resolved. init_symdef_ord has to run before a type is loaded or
 * duplicated, because both create definitions through the class-reference pointers it fills.
 */
#include "symbols/symdef_ord.h"

#include <algorithm>
#include <limits>

#include "base/cutils.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symconstsym.h"

namespace {

// ---------------------------------------------------------------------------
// Per-kind tables

struct tordkindinfo {
  // Bytes; 0 for uvoid, which has no storage, and for customint, whose size depends on its bounds.
  int32_t size;
  // The type code a variant holding this kind carries; -1 when there is none.
  int32_t variant_code;
  const char* name;
};

// Indexed directly by tordtype, so the rows must stay in the order of the enumeration; a kind
// added there needs its row at the same position here.
constexpr tordkindinfo ord_kind_info[tordtype_count] = {
    {0, -1, "untyped"},      // uvoid
    {1, 17, "Byte"},         // u8bit
    {2, 18, "Word"},         // u16bit
    {4, 19, "DWord"},        // u32bit
    {8, 21, "QWord"},        // u64bit
    {16, -1, "UInt128"},     // u128bit
    {1, 16, "ShortInt"},     // s8bit
    {2, 2, "SmallInt"},      // s16bit
    {4, 3, "LongInt"},       // s32bit
    {8, 20, "Int64"},        // s64bit
    {16, -1, "Int128"},      // s128bit
    {1, 11, "Boolean"},      // pasbool1
    {1, 11, "Boolean8"},     // pasbool8
    {2, 11, "Boolean16"},    // pasbool16
    {4, 11, "Boolean32"},    // pasbool32
    {8, 11, "Boolean64"},    // pasbool64
    {1, 11, "ByteBool"},     // bool8bit
    {2, 11, "WordBool"},     // bool16bit
    {4, -1, "LongBool"},     // bool32bit
    {8, -1, "QWordBool"},    // bool64bit
    {1, -1, "AnsiChar"},     // uchar
    {2, -1, "WideChar"},     // uwidechar
    {8, 6, "Currency"},      // scurrency
    {0, -1, "CustomRange"},  // customint: size and code from the range
};

struct tfloatkindinfo {
  int32_t size;
  int32_t variant_code;
  const char* name;
};

// Indexed directly by tfloattype, so the same rule about row order holds.
constexpr tfloatkindinfo float_kind_info[float_type_count] = {
    {4, 4, "Single"},       // s32real
    {8, 5, "Double"},       // s64real
    {10, -1, "Extended"},   // s80real
    {12, -1, "CExtended"},  // sc80real
    {8, -1, "Comp"},        // s64comp
    {8, 6, "Currency"},     // s64currency
    {0, -1, "Float128"},    // s128real
};

// Relies on the Pascal and the C-style booleans being adjacent in tordtype, from pasbool1 to
// bool64bit.
bool is_boolean_kind(tordtype kind) { return kind >= pasbool1 && kind <= bool64bit; }

// The smallest standard integer kind that holds low..high.
tordtype ord_kind_for_range(Tconstexprint low, Tconstexprint high) {
  struct candidate {
    tordtype kind;
    int64_t low;
    int64_t high;
  };
  // Ordered by size, signed before unsigned, because the first match wins: 0..100 gives s8bit,
  // 0..200 gives u8bit and -1..200 gives s16bit.
  static constexpr candidate candidates[] = {
      {s8bit, -128, 127},
      {u8bit, 0, 255},
      {s16bit, -32768, 32767},
      {u16bit, 0, 65535},
      {s32bit, -2147483648LL, 2147483647LL},
      {u32bit, 0, 4294967295LL},
  };
  for (const candidate& c : candidates)
    if (low >= constexpr_from_int64(c.low) && high <= constexpr_from_int64(c.high)) return c.kind;
  // Nothing up to 32 bits fits, so only the upper bound decides: u64bit when it lies above the
  // signed 64-bit maximum, else s64bit.
  return high > constexpr_from_int64(std::numeric_limits<int64_t>::max()) ? u64bit : s64bit;
}

// The exponent of the least power of two that is not below v + 1: the bits
// a bit-packed value of 0..v, or of a signed range folded onto it, needs.
int64_t bits_for_highest_value(Tconstexprint v) {
  // For v = 5 the count is 6, the next power of two is 8 and the result is 3 bits; for v = 7 the
  // count is already 8, which gives 3 as well.
  const Tconstexprint count = v + constexpr_from_int64(1);
  // A count that no longer fits means that the full 64 bits are needed.
  if (count.overflow || constexpr_is_negative(count)) return 64;
  // Stays negative unless the rounding call stores an exponent, which the return below turns into
  // 64 bits.
  int32_t exponent = -1;
  round_up_to_power_of_two(count.value, exponent);
  return exponent < 0 ? 64 : exponent;
}

// Falls back to the target's pointer size while void_pointer has not been set up, so that string
// types can be queried that early.
int32_t untyped_pointer_alignment() {
  if (void_pointer != nullptr) return void_pointer->natural_alignment();
  return alignment_for_size(target_pointer_size);
}

// The byte order of the target, not of the machine the compiler runs on, selects the code page.
uint16_t utf16_code_page_of_target() {
  return target_info.endian == endian_big ? code_page_utf16be : code_page_utf16;
}

}  // namespace

// A value outside the table gives 0 instead of reading past its end.
int32_t ord_kind_size(tordtype kind) {
  return kind < tordtype_count ? ord_kind_info[kind].size : 0;
}

const char* ord_kind_name(tordtype kind) {
  return kind < tordtype_count ? ord_kind_info[kind].name : "";
}

int32_t float_kind_size(tfloattype kind) {
  return kind < float_type_count ? float_kind_info[kind].size : 0;
}

const char* float_kind_name(tfloattype kind) {
  return kind < float_type_count ? float_kind_info[kind].name : "";
}

// ---------------------------------------------------------------------------
// tstringdef

tstringdef::tstringdef(ctor_def_create, bool do_register) : tstoreddef(stringdef, do_register) {
  // The kind and length still have their member defaults here; whoever sets them afterwards must
  // call compute_size again, as duplicate does.
  compute_size();
}

tstringdef::tstringdef(ctor_def_create_short_string_type, uint8_t length, bool do_register)
    : tstoreddef(stringdef, do_register), string_kind(st_shortstring), max_length(length) {
  compute_size();
}

tstringdef::tstringdef(ctor_def_create_long_string_type, int32_t length, bool do_register)
    : tstoreddef(stringdef, do_register), string_kind(st_longstring), max_length(length) {
  compute_size();
}

tstringdef::tstringdef(ctor_def_create_ansi_string_type, uint16_t page, bool do_register)
    : tstoreddef(stringdef, do_register),
      code_page(page),
      string_kind(st_ansistring),
      max_length(-1) {
  // The length of -1 means that there is no declared maximum; byte_size ignores it for this kind
  // and answers the pointer size.
  compute_size();
}

tstringdef::tstringdef(ctor_def_create_wide_string_type, bool do_register)
    : tstoreddef(stringdef, do_register),
      code_page(utf16_code_page_of_target()),
      string_kind(st_widestring),
      max_length(-1) {
  compute_size();
}

tstringdef::tstringdef(ctor_def_create_unicode_string_type, bool do_register)
    : tstoreddef(stringdef, do_register),
      code_page(utf16_code_page_of_target()),
      string_kind(st_unicodestring),
      max_length(-1) {
  compute_size();
}

tstringdef::tstringdef(ctor_def_load_short_string_type, Tcompilerppufile& ppufile)
    : tstoreddef(stringdef, ppufile), string_kind(st_shortstring) {
  // One byte is enough because a short string's length is at most 255. The base constructor has
  // already read the common part, so the reads here must follow the order used by
  // write_to_unit_file.
  max_length = ppufile.read_byte();
  compute_size();
}

tstringdef::tstringdef(ctor_def_load_long_string_type, Tcompilerppufile& ppufile)
    : tstoreddef(stringdef, ppufile), string_kind(st_longstring) {
  max_length = ppufile.read_int32();
  compute_size();
}

tstringdef::tstringdef(ctor_def_load_ansi_string_type, Tcompilerppufile& ppufile)
    : tstoreddef(stringdef, ppufile), string_kind(st_ansistring) {
  max_length = ppufile.read_int32();
  code_page = ppufile.read_word();
  compute_size();
}

tstringdef::tstringdef(ctor_def_load_wide_string_type, Tcompilerppufile& ppufile)
    : tstoreddef(stringdef, ppufile),
      code_page(utf16_code_page_of_target()),
      string_kind(st_widestring) {
  // Only the length is stored for wide strings. The code page is taken from the target again,
  // unlike for Unicode strings, whose entry holds it.
  max_length = ppufile.read_int32();
  compute_size();
}

tstringdef::tstringdef(ctor_def_load_unicode_string_type, Tcompilerppufile& ppufile)
    : tstoreddef(stringdef, ppufile), string_kind(st_unicodestring) {
  max_length = ppufile.read_int32();
  code_page = ppufile.read_word();
  compute_size();
}

tstringdef::tstringdef(tstringtype kind, int32_t length)
    : tstoreddef(stringdef, false), string_kind(kind), max_length(length) {
  // Kinds other than the two UTF-16 ones keep the default code page of the member.
  if (kind == st_widestring || kind == st_unicodestring) code_page = utf16_code_page_of_target();
  compute_size();
}

// While a constructor runs, this reaches tstringdef's own byte_size, not an override in a subclass
// that is still to be constructed.
void tstringdef::compute_size() { stored_size = static_cast<int32_t>(byte_size()); }

std::string tstringdef::display_name() const {
  switch (string_kind) {
    case st_shortstring:
      return "ShortString[" + std::to_string(max_length) + "]";
    case st_longstring:
      return "LongString";
    case st_ansistring:
      return "AnsiString(" + std::to_string(code_page) + ")";
    case st_widestring:
      return "WideString";
    case st_unicodestring:
      return "UnicodeString(" + std::to_string(code_page) + ")";
  }
  return "<unknown type>";
}

// The same text for all string kinds, so it does not tell a short string parameter from an ANSI or
// Unicode one.
std::string tstringdef::param_mangle_text() const { return "STRING"; }

int64_t tstringdef::byte_size() const {
  // A short string is stored in place with its length byte in front, so ShortString[255] takes 256
  // bytes; the other kinds are pointers to their data. Widening to 64 bits first keeps the
  // addition from overflowing.
  return string_kind == st_shortstring ? int64_t{max_length} + 1 : untyped_pointer_size();
}

int32_t tstringdef::natural_alignment() const {
  // These two kinds align like bytes, or like 2-byte values in Mac mode; the others align like the
  // pointer they are.
  if (string_kind == st_shortstring || string_kind == st_longstring)
    return alignment_for_size(active_settings.mode_switch_set.contains(m_mac) ? 2 : 1);
  return untyped_pointer_alignment();
}

int32_t tstringdef::variant_type_code() const {
  switch (string_kind) {
    case st_ansistring:
      return 256;
    case st_widestring:
      return 8;
    case st_unicodestring:
      return 258;
    default:
      // Short and long strings have no variant type of their own.
      return -1;
  }
}

tpublishproperty tstringdef::can_be_published() const { return pp_publish; }

// Variables of these kinds hold a reference to separately stored data, so they must start out nil
// and be released at the end; is_counted_string_def tests for the same three kinds and should
// change along with this.
bool tstringdef::needs_init_final() const {
  return string_kind == st_ansistring || string_kind == st_widestring ||
         string_kind == st_unicodestring;
}

tstoreddef* tstringdef::duplicate() {
  // Creating through cstringdef gives an instance of the target's subclass where one is installed.
  // The size has to be computed again below, because the constructor ran before the kind and
  // length were copied.
  tstringdef* copy = cstringdef->create(ctor_def_create{}, true);
  copy->string_kind = string_kind;
  copy->code_page = code_page;
  copy->max_length = max_length;
  copy->compute_size();
  return copy;
}

void tstringdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  // The kind itself is not written: the entry number passed on closing stands for it. A field
  // added to a case must be read at the same place in the matching load constructor.
  switch (string_kind) {
    case st_shortstring:
      ppufile.write_byte(static_cast<uint8_t>(max_length));
      close_unit_file_entry(ppufile, ibshortstringdef);
      break;
    case st_longstring:
      ppufile.write_int32(max_length);
      close_unit_file_entry(ppufile, iblongstringdef);
      break;
    case st_ansistring:
      ppufile.write_int32(max_length);
      ppufile.write_word(code_page);
      close_unit_file_entry(ppufile, ibansistringdef);
      break;
    case st_widestring:
      ppufile.write_int32(max_length);
      close_unit_file_entry(ppufile, ibwidestringdef);
      break;
    case st_unicodestring:
      ppufile.write_int32(max_length);
      ppufile.write_word(code_page);
      close_unit_file_entry(ppufile, ibunicodestringdef);
      break;
  }
}

const char* tstringdef::helper_name_part() const {
  switch (string_kind) {
    case st_shortstring:
      return "shortstr";
    case st_longstring:
      return "longstr";
    case st_ansistring:
      return "ansistr";
    case st_widestring:
      return "widestr";
    case st_unicodestring:
      return "unicodestr";
  }
  return "";
}

tdef* tstringdef::char_type() const {
  // Long strings count as single-byte strings here, along with short and ANSI strings.
  return string_kind == st_widestring || string_kind == st_unicodestring ? widechar_def
                                                                         : ansichar_def;
}

tdef* tstringdef::standard_def_of_kind() const {
  switch (string_kind) {
    case st_shortstring:
      return shortstring_def;
    case st_ansistring:
      return ansistring_def;
    case st_widestring:
      return widestring_def;
    case st_unicodestring:
      return unicodestring_def;
    case st_longstring:
      // Long strings have no standard definition, so asking for one ends in the internal error
      // below.
      break;
  }
  report_internal_error(ie_string_standard_def_kind);
}

// ---------------------------------------------------------------------------
// tenumdef

tenumdef::tenumdef(ctor_def_create) : tstoreddef(enumdef, true) {
  compute_size();
  // The table gets this definition as its owner, so entering constants widens the bounds and
  // recomputes the size.
  enum_symtable = new tenumsymtable(this);
}

tenumdef::tenumdef(ctor_def_create_range_of, tenumdef* base, int32_t min, int32_t max)
    : tstoreddef(enumdef, true), base_enum(base), min_value_(min), max_value_(max) {
  compute_size();
  // Shares the base's constants instead of copying them. A base that is itself still without a
  // table leaves this one nil.
  if (base != nullptr && base->enum_symtable != nullptr)
    enum_symtable = static_cast<tenumsymtable*>(base->enum_symtable->share());
  // Marks that the constants belong to another enumeration: the unit file then gets a reference to
  // the base in place of a table.
  def_options.include(df_copied_def);
}

tenumdef::tenumdef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(enumdef, ppufile) {
  // The bounds and the size are 32-bit values stored in 64 bits: anything
  // else comes from a damaged file.
  auto read_int32_in_64 = [&ppufile]() -> int32_t {
    const int64_t value = ppufile.read_int64();
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      // The error flag reports the damage; the 0 only lets the remaining reads go on in step with
      // the file.
      ppufile.error = true;
      return 0;
    }
    return static_cast<int32_t>(value);
  };
  min_value_ = read_int32_in_64();
  max_value_ = read_int32_in_64();
  // The stored size is taken over rather than computed, because the packing active now may differ
  // from the one in force at the declaration.
  stored_size = read_int32_in_64();
  // The option was read by the base constructor, and it decides whether the entry contains a base
  // reference at all.
  if (def_options.contains(df_copied_def)) base_enum_ref = ppufile.read_deref();
}

tenumdef::~tenumdef() {
  // Gives up this definition's share only; copies and subranges may still be using the table.
  if (enum_symtable != nullptr) enum_symtable->release();
}

void tenumdef::load_constant_table(Tcompilerppufile& ppufile) {
  // A copy has no table of its own in the file, so reading one here would consume the entries that
  // follow.
  if (def_options.contains(df_copied_def) || enum_symtable != nullptr) return;
  // Without an owner while its constants are entered, so that they do not
  // widen the bounds and recompute the stored size.
  enum_symtable = new tenumsymtable(nullptr);
  enum_symtable->load_from_unit_file(ppufile);
  enum_symtable->def_owner = this;
}

void tenumdef::encode_references() {
  tstoreddef::encode_references();
  // Must run before write_to_unit_file, which writes base_enum_ref as it was encoded here.
  if (def_options.contains(df_copied_def))
    base_enum_ref.encode_definition(base_enum);
  else if (enum_symtable != nullptr)
    enum_symtable->encode_references();
}

void tenumdef::resolve_references() {
  tstoreddef::resolve_references();
  if (!def_options.contains(df_copied_def)) {
    if (enum_symtable != nullptr) enum_symtable->resolve_references(false);
    return;
  }
  // Becomes nil when the reference names something other than an enumeration; the copy then stays
  // without constants.
  base_enum = dynamic_cast<tenumdef*>(base_enum_ref.resolve_definition());
  // The base may be a loaded copy whose own references are not resolved
  // yet: follow the chain to the enumeration that holds the table.  The
  // step limit stops at a cycle of a damaged file.
  tenumdef* holder = base_enum;
  for (int32_t steps = 0; holder != nullptr && holder->enum_symtable == nullptr &&
                          holder->def_options.contains(df_copied_def) && steps < 1000;
       ++steps) {
    // With C a copy of B and B a copy of A, resolving C first finds B without a table, sets B's
    // base to A here and ends at A, whose table C then shares.
    if (holder->base_enum == nullptr)
      holder->base_enum = dynamic_cast<tenumdef*>(holder->base_enum_ref.resolve_definition());
    holder = holder->base_enum;
  }
  // Without a holder there is nothing to take over, and when both already use the same table,
  // releasing and sharing it again would be pointless.
  if (holder == nullptr || holder->enum_symtable == nullptr ||
      holder->enum_symtable == enum_symtable)
    return;
  if (enum_symtable != nullptr) enum_symtable->release();
  enum_symtable = static_cast<tenumsymtable*>(holder->enum_symtable->share());
}

std::string tenumdef::display_name() const { return "<enumeration type>"; }

int64_t tenumdef::size_in_bits() const {
  // Also covers the single-value ranges 0..0 and 1..1, which still take one bit.
  if (min_value_ >= 0 && max_value_ <= 1) return 1;
  int64_t v;
  if (min_value_ >= 0)
    v = max_value_;
  else
    v = 2 * std::max(-int64_t{min_value_}, int64_t{max_value_} + 1) - 1;
  return bits_for_highest_value(constexpr_from_int64(v));
}

tpublishproperty tenumdef::can_be_published() const {
  if (!has_value_gaps) return pp_publish;
  // An enumeration with gaps cannot be published; Delphi mode passes over it quietly while the
  // other modes treat it as an error.
  return active_settings.mode_switch_set.contains(m_delphi) ? pp_ignore : pp_error;
}

tstoreddef* tenumdef::duplicate() {
  tenumdef* copy;
  if (base_enum != nullptr) {
    // A copy of a subrange or of another copy hangs on the same base, not on this definition, so
    // repeated copying does not lengthen the chain of bases.
    copy = cenumdef->create(ctor_def_create_range_of{}, base_enum, min_value_, max_value_);
  } else {
    copy = cenumdef->create(ctor_def_create{});
    // The copy takes this enumeration's size as it is, whatever packing is
    // active now, and shares its constants.
    copy->min_value_ = min_value_;
    copy->max_value_ = max_value_;
    copy->stored_size = stored_size;
    // The constructor made an empty table for the copy; its share must be given up before the
    // pointer is replaced, or the table would leak.
    if (copy->enum_symtable != nullptr) copy->enum_symtable->release();
    copy->enum_symtable =
        enum_symtable != nullptr ? static_cast<tenumsymtable*>(enum_symtable->share()) : nullptr;
    copy->base_enum = this;
  }
  copy->has_value_gaps = has_value_gaps;
  copy->base_enum_ref = base_enum_ref;
  copy->def_options.include(df_copied_def);
  return copy;
}

void tenumdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_int64(min_value_);
  ppufile.write_int64(max_value_);
  ppufile.write_int64(stored_size);
  // The condition has to match the one in the load constructor, otherwise the following reads go
  // out of step.
  if (def_options.contains(df_copied_def)) ppufile.write_deref(base_enum_ref);
  close_unit_file_entry(ppufile, ibenumdef);
  // Written after the entry is closed, since load_constant_table reads the table as data following
  // the entry.
  if (!def_options.contains(df_copied_def) && enum_symtable != nullptr)
    enum_symtable->write_to_unit_file(ppufile);
}

void tenumdef::set_min_value(int32_t v) {
  min_value_ = v;
  // Uses the packing active at this moment, so a size set earlier by set_size_for_packing is lost.
  compute_size();
}

void tenumdef::set_max_value(int32_t v) {
  max_value_ = v;
  compute_size();
}

void tenumdef::set_size_for_packing(int32_t packing) {
  // Applies the given packing to this type alone, leaving the active settings untouched.
  stored_size = calc_size(min_value_, max_value_, packing);
}

tsym* tenumdef::symbol_for_value(int32_t v) const {
  // A subrange shares the whole table of its base, so its bounds are checked first: for 1..3 out
  // of 0..5, the value 4 gives nil although the table has a constant for it.
  if (v < min_value_ || v > max_value_) return nullptr;
  const TSymtable* table = root_enum()->enum_symtable;
  if (table == nullptr) return nullptr;
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(static_cast<uint64_t>(i));
    const auto* value = dynamic_cast<const tenumsym*>(sym);
    // When several constants have the same value, the first in list order is returned; a value in
    // a gap finds none.
    if (value != nullptr && value->enum_value == v) return sym;
  }
  return nullptr;
}

tsym* tenumdef::lowest_value_symbol() const {
  if (enum_symtable == nullptr) return nullptr;
  for (int32_t i = 0; i < enum_symtable->sym_list->count(); ++i) {
    tsym* sym = enum_symtable->sym_list->item_at(static_cast<uint64_t>(i));
    const auto* value = dynamic_cast<const tenumsym*>(sym);
    // Compares with this type's own lower bound, so a subrange answers the constant it starts at,
    // not the first one of its base.
    if (value != nullptr && value->enum_value == min_value_) return sym;
  }
  return nullptr;
}

// Returns the smallest of 1, 2 and 4 bytes that holds the range, with packing as a lower limit;
// packing 8 forces 8 bytes. A negative minimum demands the signed range: 0..200 fits in 1 byte,
// -1..200 needs 2, and -1..40000 needs 4 because it fits neither the signed nor the unsigned
// 16-bit range.
int32_t tenumdef::calc_size(int32_t min, int32_t max, int32_t packing) {
  if (packing == 8) return 8;
  if (packing == 4 || min < -32768 || max > 65535 || (min < 0 && max > 32767)) return 4;
  if (packing == 2 || min < -128 || max > 255 || (min < 0 && max > 127)) return 2;
  return 1;
}

void tenumdef::compute_size() {
  stored_size = calc_size(min_value_, max_value_, active_settings.enum_pack_size);
}

// ---------------------------------------------------------------------------
// torddef

torddef::torddef(ctor_def_create, tordtype kind, Tconstexprint low_bound, Tconstexprint high_bound,
                 bool do_register)
    : tstoreddef(orddef, do_register), low(low_bound), high(high_bound), ord_kind(kind) {
  compute_size();
}

torddef::torddef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(orddef, ppufile) {
  const uint8_t kind = ppufile.read_byte();
  if (kind >= tordtype_count)
    ppufile.error = true;
  else
    ord_kind = static_cast<tordtype>(kind);
  low = ppufile.read_const_int();
  high = ppufile.read_const_int();
  // The entry holds no size for ordinals; it follows from the kind and bounds just read.
  compute_size();
}

void torddef::compute_size() {
  stored_size =
      ord_kind == customint ? static_cast<int32_t>(size_in_bits() / 8) : ord_kind_size(ord_kind);
}

std::string torddef::display_name() const { return ord_kind_name(ord_kind); }

int64_t torddef::size_in_bits() const {
  if (ord_kind == uvoid) return 0;
  // Values above the signed 64-bit maximum need all the bits, so the calculation below is skipped.
  if (ord_kind == u64bit && high > constexpr_from_int64(std::numeric_limits<int64_t>::max()))
    return 64;
  if (ord_kind == s64bit) {
    // The bounds are -2^62 and 2^62 - 1. Beyond them the doubling further down would reach 2^63,
    // which no longer fits a signed 64-bit value, so the answer is given directly.
    if (low <= constexpr_from_int64(-4611686018427387904LL)) return 64;
    if (constexpr_is_negative(low) && high > constexpr_from_int64(4611686018427387903LL)) return 64;
  }
  const Tconstexprint zero = constexpr_from_int64(0);
  const Tconstexprint one = constexpr_from_int64(1);
  if (low >= zero && high <= one) return 1;
  // One bit whatever the bounds are, which matters for booleans whose range is wider than 0..1.
  if (is_boolean_kind(ord_kind)) return 1;
  Tconstexprint v;
  if (low >= zero) {
    v = high;
  } else {
    // The same folding as for enumerations: -128..127 gives 2 * max(128, 128) - 1 = 255 and so 8
    // bits.
    v = constexpr_from_int64(2) * max_constexpr(-low, high + one) - one;
  }
  return bits_for_highest_value(v);
}

int32_t torddef::natural_alignment() const { return tstoreddef::natural_alignment(); }

int32_t torddef::variant_type_code() const {
  // A custom range takes the code of the smallest standard kind that holds it: -5..100 fits s8bit
  // and gives 16, 0..255 fits u8bit and gives 17.
  if (ord_kind == customint) return ord_kind_info[ord_kind_for_range(low, high)].variant_code;
  return ord_kind < tordtype_count ? ord_kind_info[ord_kind].variant_code : -1;
}

tpublishproperty torddef::can_be_published() const {
  return ord_kind == uvoid ? pp_error : pp_publish;
}

tstoreddef* torddef::duplicate() {
  torddef* copy = corddef->create(ctor_def_create{}, ord_kind, low, high, true);
  // Carries over the size this type has now, even if it differs from what the constructor
  // computed.
  copy->stored_size = stored_size;
  return copy;
}

void torddef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_byte(ord_kind);
  ppufile.write_const_int(low);
  ppufile.write_const_int(high);
  close_unit_file_entry(ppufile, iborddef);
}

// ---------------------------------------------------------------------------
// tfloatdef

tfloatdef::tfloatdef(ctor_def_create, tfloattype kind, bool do_register)
    : tstoreddef(floatdef, do_register), float_kind(kind) {
  stored_size = float_kind_size(kind);
}

tfloatdef::tfloatdef(ctor_def_load, Tcompilerppufile& ppufile) : tstoreddef(floatdef, ppufile) {
  const uint8_t kind = ppufile.read_byte();
  if (kind >= float_type_count)
    ppufile.error = true;
  else
    float_kind = static_cast<tfloattype>(kind);
  stored_size = float_kind_size(float_kind);
}

std::string tfloatdef::display_name() const { return float_kind_name(float_kind); }

int32_t tfloatdef::natural_alignment() const { return tstoreddef::natural_alignment(); }

int32_t tfloatdef::alignment_as_field() const { return natural_alignment(); }

int32_t tfloatdef::variant_type_code() const {
  // TDateTime of the system unit has a variant type of its own that the float kind cannot reveal,
  // so it is recognised by unit and type name. The type name is compared without regard to case;
  // the owner check lets types without a symbol table pass on to the kind's code.
  if (owner != nullptr && owner->name == "SYSTEM" &&
      upper_string(qualified_type_name()) == "TDATETIME")
    return 7;
  return float_kind < float_type_count ? float_kind_info[float_kind].variant_code : -1;
}

tpublishproperty tfloatdef::can_be_published() const { return pp_publish; }

tstoreddef* tfloatdef::duplicate() {
  tfloatdef* copy = cfloatdef->create(ctor_def_create{}, float_kind, true);
  copy->stored_size = stored_size;
  return copy;
}

void tfloatdef::write_to_unit_file(Tcompilerppufile& ppufile) {
  tstoreddef::write_to_unit_file(ppufile);
  ppufile.write_byte(float_kind);
  close_unit_file_entry(ppufile, ibfloatdef);
}

// ---------------------------------------------------------------------------
// Class-reference variables

const TClassOf<tstringdef, tstringdefclass> tstringdef_class;
const TClassOf<tenumdef, tenumdefclass> tenumdef_class;
const TClassOf<torddef, torddefclass> torddef_class;
const TClassOf<tfloatdef, tfloatdefclass> tfloatdef_class;

// Nil until init_symdef_ord runs. Code that creates definitions goes through these pointers, so
// that a target can put its own subclass in place.
const tstringdefclass* cstringdef = nullptr;
const tenumdefclass* cenumdef = nullptr;
const torddefclass* corddef = nullptr;
const tfloatdefclass* cfloatdef = nullptr;

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The entry loaders.  The target extras are read after construction, so
// that the target's subclass reads its own.
template <class Def, class Tag, class ClassObj>
tdef* load_entry(const ClassObj* class_object, Tcompilerppufile& ppufile) {
  // The tag type picks the load constructor, which is how the five string entries share one class
  // object.
  Def* def = class_object->create(Tag{}, ppufile);
  def->read_target_extras(ppufile);
  return def;
}

tdef* load_shortstring_entry(Tcompilerppufile& f) {
  return load_entry<tstringdef, ctor_def_load_short_string_type>(cstringdef, f);
}
tdef* load_longstring_entry(Tcompilerppufile& f) {
  return load_entry<tstringdef, ctor_def_load_long_string_type>(cstringdef, f);
}
tdef* load_ansistring_entry(Tcompilerppufile& f) {
  return load_entry<tstringdef, ctor_def_load_ansi_string_type>(cstringdef, f);
}
tdef* load_widestring_entry(Tcompilerppufile& f) {
  return load_entry<tstringdef, ctor_def_load_wide_string_type>(cstringdef, f);
}
tdef* load_unicodestring_entry(Tcompilerppufile& f) {
  return load_entry<tstringdef, ctor_def_load_unicode_string_type>(cstringdef, f);
}
tdef* load_orddef_entry(Tcompilerppufile& f) {
  return load_entry<torddef, ctor_def_load>(corddef, f);
}
tdef* load_floatdef_entry(Tcompilerppufile& f) {
  return load_entry<tfloatdef, ctor_def_load>(cfloatdef, f);
}
// The constant table follows the enumeration's entry.
tdef* load_enumdef_entry(Tcompilerppufile& f) {
  tenumdef* def = cenumdef->create(ctor_def_load{}, f);
  // The extras belong to the entry and must be read before the table behind it. If either read
  // throws, the half-loaded definition is deleted, which also releases its table, and the
  // exception goes on.
  try {
    def->read_target_extras(f);
    def->load_constant_table(f);
  } catch (...) {
    delete def;
    throw;
  }
  return def;
}

}  // namespace

bool is_counted_string_def(const tdef* def) {
  // A nil definition or one of another class makes the cast give nil, so the answer is false.
  const auto* string_def = dynamic_cast<const tstringdef*>(def);
  return string_def != nullptr &&
         (string_def->string_kind == st_ansistring || string_def->string_kind == st_widestring ||
          string_def->string_kind == st_unicodestring);
}

void init_symdef_ord() {
  static bool initialised = false;
  if (initialised) return;
  // Set before the work starts, so that a call made again during start-up returns at once.
  initialised = true;
  init_symdef();
  // A target that installed its subclasses first keeps them.
  if (cstringdef == nullptr) cstringdef = &tstringdef_class;
  if (cenumdef == nullptr) cenumdef = &tenumdef_class;
  if (corddef == nullptr) corddef = &torddef_class;
  if (cfloatdef == nullptr) cfloatdef = &tfloatdef_class;
  // The slots are counted from ibfirstdef. The loaders read the class pointers when they are
  // called, so a subclass installed after this point is used as well.
  def_entry_loaders[iborddef - ibfirstdef] = load_orddef_entry;
  def_entry_loaders[ibshortstringdef - ibfirstdef] = load_shortstring_entry;
  def_entry_loaders[ibenumdef - ibfirstdef] = load_enumdef_entry;
  def_entry_loaders[ibfloatdef - ibfirstdef] = load_floatdef_entry;
  def_entry_loaders[iblongstringdef - ibfirstdef] = load_longstring_entry;
  def_entry_loaders[ibansistringdef - ibfirstdef] = load_ansistring_entry;
  def_entry_loaders[ibwidestringdef - ibfirstdef] = load_widestring_entry;
  def_entry_loaders[ibunicodestringdef - ibfirstdef] = load_unicodestring_entry;
}
