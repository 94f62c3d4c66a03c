// String, enumeration, ordinal and floating-point definitions: names,
// sizes, bit sizes, alignments, Variant codes, publishing, copies, the
// widening of enumerations by their constants, and every entry through a
// compiled-unit file.

#include "symbols/symdef_ord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "modules/fmodule.h"
#include "symbols/symconstsym.h"
#include "symbols/symsym.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// Bounds carry a signedness flag next to their value. The separate unsigned helper is needed for
// bounds such as 2^64 - 1, which an int64_t cannot hold.
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }
Tconstexprint u(uint64_t v) { return constexpr_from_qword(v); }

// Gives each test a fresh module, unit table and scratch folder, and frees what the test made. A
// definition has one owner: either the fixture, through keep, or a symbol table, through
// registered or add_def. Handing one to both would free it twice. The round-trip tests go from
// registered to write_defs to load_defs, or to round_trip, which joins the last two for a single
// definition.
class SymdefOrdTest : public ::testing::Test {
protected:
  void SetUp() override {
    // These calls come before the first use of the class variables (cstringdef, corddef, cenumsym
    // and the like) and of def_entry_loaders, through which the tests create and load their
    // objects.
    init_symdef_ord();
    init_symsym();
    init_symconstsym();
    compile_status.verbosity_mask = vl_all;
    compile_status.error_limit = 10000;
    symtable_stack = nullptr;
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
    unit = new tglobalsymtable("MyUnit", module->unit_index);
    // The module gets its own share of the table. The fixture keeps the reference it got from new
    // and gives it back in TearDown with unit->release().
    module->global_symtable = unit->share();
    // The test's name is part of the path, so tests that use the same file name, "single" for
    // example, do not meet in one folder. Removing the folder first clears what an interrupted run
    // may have left behind.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symdef_ord_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    // Kept definitions go first, while the symbol tables and the module they may refer to still
    // exist. The tables follow, and the module goes last.
    defs.clear();
    for (TSymtable* table : tables) table->release();
    unit->release();
    // Cleared before the delete so that the global does not point at a freed module.
    current_module = nullptr;
    delete module;
    // A test may have pointed globals such as ansichar_def and shortstring_def at kept
    // definitions, and those were freed at the top of this method.
    clear_global_def_slots();
    std::filesystem::remove_all(folder);
  }

  // The test frees the definition when it ends.
  template <class T>
  T* keep(T* def) {
    // The vector owns the definition from here on. The pointer comes back with its own type, so a
    // create call can be wrapped in place. Do not pass a definition that a symbol table already
    // holds.
    defs.emplace_back(def);
    return def;
  }
  // In the unit's table and registered, as a definition to be written.
  template <class T>
  T* registered(T* def) {
    // The unit's table holds the definition from here on, so it must not go to keep as well.
    // Registering it with the module belongs to the preparation for writing, and round_trip later
    // compares the def_id of the original with that of the loaded definition.
    unit->add_def(def);
    def->register_with_module();
    return def;
  }
  torddef* ord(tordtype kind, Tconstexprint low, Tconstexprint high) {
    return keep(corddef->create(ctor_def_create{}, kind, low, high, false));
  }
  tenumdef* enumeration(int32_t min, int32_t max, int8_t packing) {
    // The packing is set before the definition is created and its bounds are given, and it stays
    // in force afterwards: whatever the test creates next is sized under it too, until the test
    // changes the setting. The definition has bounds but no constants yet.
    active_settings.enum_pack_size = packing;
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    def->set_min_value(min);
    def->set_max_value(max);
    return def;
  }
  tenumsym* add_constant(tenumdef* def, std::string_view name, int32_t value) {
    // The caller passes no bounds. Minimum, maximum and the gap mark follow from the values of the
    // constants added, and the tests read them back from the definition. The symbol must also
    // enter enum_symtable, the table that lookups by value search.
    tenumsym* sym = cenumsym->create(ctor_sym_create{}, name, def, value);
    def->enum_symtable->add_symbol(sym, false);
    return sym;
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Encodes and writes the definitions as the only contents of a unit file.
  void write_defs(const std::string& name, const std::vector<tstoreddef*>& list) {
    // The references of the whole list are encoded before the file is created, since the
    // definitions may refer to each other in either direction.
    for (tstoreddef* def : list) def->encode_references();
    Tcompilerppufile file(path(name));
    // An ASSERT leaves just this helper, not the calling test, which then goes on and fails when
    // it tries to load the file.
    ASSERT_TRUE(file.create_for_writing());
    for (tstoreddef* def : list) def->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  // Loads them back through the installed entry loaders, then resolves
  // their references.  The definitions are freed when the test ends.
  std::vector<tdef*> load_defs(const std::string& name, const std::vector<uint8_t>& entries) {
    // The checks in here are EXPECTs because the ASSERT macros need a function that returns void.
    // After a failure the result can be shorter than the entry list, so callers check its size
    // before they index it.
    std::vector<tdef*> result;
    Tcompilerppufile file(path(name));
    EXPECT_TRUE(file.open_for_reading());
    for (uint8_t entry : entries) {
      const uint8_t number = file.next_entry();
      EXPECT_EQ(number, entry);
      // The number becomes an index into def_entry_loaders, whose slot 0 belongs to ibfirstdef. A
      // number outside the definition range would read past the table, so loading stops here and
      // the references of what was loaded stay unresolved. A wrong number inside the range is
      // reported above, but its own loader still runs.
      if (number < ibfirstdef || number > iblastdef) return result;
      tdef* def = def_entry_loaders[number - ibfirstdef](file);
      result.push_back(keep(def));
    }
    EXPECT_FALSE(file.error);
    // Resolving waits until the whole list is loaded, because an entry can refer to one that comes
    // later in the file.
    for (tdef* def : result) def->resolve_references();
    return result;
  }
  template <class T>
  T* round_trip(T* def, uint8_t entry) {
    // The file name is reused, so each call replaces the file of the call before it.
    write_defs("single", {def});
    std::vector<tdef*> back = load_defs("single", {entry});
    EXPECT_EQ(back.size(), 1u);
    if (back.empty()) return nullptr;
    EXPECT_EQ(back[0]->def_id, def->def_id);
    // Gives nullptr when the loader made a definition of another class. Callers check for nullptr
    // before they use the result.
    auto* typed = dynamic_cast<T*>(back[0]);
    EXPECT_NE(typed, nullptr);
    return typed;
  }
  // Loads one entry expecting the read error flag.
  bool load_fails(const std::string& name, uint8_t entry) {
    Tcompilerppufile file(path(name));
    EXPECT_TRUE(file.open_for_reading());
    EXPECT_EQ(file.next_entry(), entry);
    // Whatever the loader returns after the error is still kept, so that it is freed. References
    // are not resolved here, since the definition may be incomplete.
    keep(def_entry_loaders[entry - ibfirstdef](file));
    return file.error;
  }

  tmodule* module = nullptr;
  tglobalsymtable* unit = nullptr;
  std::vector<std::unique_ptr<tdef>> defs;
  // Extra symbol tables made by a test; TearDown releases them, and unit is released separately.
  std::vector<TSymtable*> tables;
  std::filesystem::path folder;
  // Members are constructed before SetUp runs, so these take the globals as they were before the
  // fixture changed them. Tests can therefore overwrite the settings, the byte order and the stack
  // without putting them back by hand.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tendian> saved_endian{target_info.endian};
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // These two refer into capture, so capture must stay declared above them: members are
  // initialised in the order of their declaration.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// ---------------------------------------------------------------------------
// Strings

TEST_F(SymdefOrdTest, StringKinds) {
  struct Case {
    tstringdef* def;
    const char* name;
    int64_t size;
    int32_t variant_code;
    // One flag covers three questions that have the same answer for these kinds: whether a value
    // needs initialising and finalising, whether it is implicitly a pointer, and whether it counts
    // as a counted array or string.
    bool managed;
    const char* helper;
  };
  const bool create = false;
  // A short string takes one byte more than its maximum length: 255 gives 256, and 0 gives 1. The
  // other kinds take 4 bytes whatever their length. Size does not decide the managed flag, since
  // the long string has 4 bytes too but is not managed. A variant code of -1 means that the kind
  // has none.
  const std::vector<Case> cases = {
      {keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, create)),
       "ShortString[255]", 256, -1, false, "shortstr"},
      {keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{0}, create)),
       "ShortString[0]", 1, -1, false, "shortstr"},
      {keep(cstringdef->create(ctor_def_create_long_string_type{}, int32_t{100000}, create)),
       "LongString", 4, -1, false, "longstr"},
      {keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, create)),
       "AnsiString(65001)", 4, 256, true, "ansistr"},
      {keep(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_none, create)),
       "AnsiString(65535)", 4, 256, true, "ansistr"},
      {keep(cstringdef->create(ctor_def_create_wide_string_type{}, create)), "WideString", 4, 8,
       true, "widestr"},
      {keep(cstringdef->create(ctor_def_create_unicode_string_type{}, create)),
       "UnicodeString(1200)", 4, 258, true, "unicodestr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.def->kind, stringdef);
    EXPECT_EQ(c.def->display_name(), c.name);
    EXPECT_EQ(c.def->byte_size(), c.size);
    EXPECT_EQ(c.def->stored_size, c.size);
    EXPECT_EQ(c.def->variant_type_code(), c.variant_code);
    EXPECT_EQ(c.def->needs_init_final(), c.managed);
    EXPECT_EQ(c.def->is_implicit_pointer_value(), c.managed);
    EXPECT_EQ(is_counted_array_or_string_def(c.def), c.managed);
    EXPECT_STREQ(c.def->helper_name_part(), c.helper);
    EXPECT_EQ(c.def->param_mangle_text(), "STRING");
    EXPECT_EQ(c.def->can_be_published(), pp_publish);
    EXPECT_FALSE(c.def->fits_integer_register());
  }
  // The indices follow the order of the table above: 0 is the short string of 255, 3 and 4 are the
  // two ansi strings, and 5 is the wide string. A new row belongs at the end, or these numbers
  // must move with it.
  EXPECT_EQ(cases[0].def->max_length, 255);
  EXPECT_EQ(cases[3].def->max_length, -1);
  EXPECT_EQ(cases[3].def->code_page_or_zero(), 65001);
  // Without a code page the stored value is still 65535, as the display name shows, but this
  // accessor turns it into 0.
  EXPECT_EQ(cases[4].def->code_page_or_zero(), 0);
  EXPECT_EQ(cases[5].def->code_page, code_page_utf16);
}

TEST_F(SymdefOrdTest, StringAlignmentCharTypesAndStandardTypes) {
  tstringdef* short_string =
      keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{10}, false));
  tstringdef* long_string =
      keep(cstringdef->create(ctor_def_create_long_string_type{}, int32_t{10}, false));
  tstringdef* ansi =
      keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{1252}, false));
  tstringdef* wide = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
  tstringdef* unicode = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));

  EXPECT_EQ(short_string->natural_alignment(), 1);
  EXPECT_EQ(long_string->natural_alignment(), 1);
  EXPECT_EQ(ansi->natural_alignment(), 4);
  // The same objects answer 1 before this switch and 2 after it, so alignment is worked out at the
  // call and not fixed at creation. The ansi string stays at 4 in both modes.
  active_settings.mode_switch_set.include(m_mac);
  EXPECT_EQ(short_string->natural_alignment(), 2);
  EXPECT_EQ(long_string->natural_alignment(), 2);
  EXPECT_EQ(ansi->natural_alignment(), 4);

  tdef* ansichar = ord(uchar, s(0), s(255));
  tdef* widechar = ord(uwidechar, s(0), s(65535));
  // The globals must be set before the checks below, because char_type and standard_def_of_kind
  // answer with the definitions stored in them.
  ansichar_def = ansichar;
  widechar_def = widechar;
  shortstring_def = short_string;
  ansistring_def = ansi;
  widestring_def = wide;
  unicodestring_def = unicode;
  EXPECT_EQ(short_string->char_type(), ansichar);
  EXPECT_EQ(ansi->char_type(), ansichar);
  EXPECT_EQ(wide->char_type(), widechar);
  EXPECT_EQ(unicode->char_type(), widechar);
  EXPECT_EQ(short_string->standard_def_of_kind(), short_string);
  EXPECT_EQ(wide->standard_def_of_kind(), wide);
  // There is no standard definition for the long string kind, so the request ends in an internal
  // error instead of returning something.
  expect_internal_error(2021040801, [&] { long_string->standard_def_of_kind(); });
}

TEST_F(SymdefOrdTest, UTF16CodePageFollowsTheTargetByteOrder) {
  // The byte order has to change before the strings are created, since the code page is chosen
  // then: 1201 here, against the 1200 that StringKinds expects.
  target_info.endian = endian_big;
  EXPECT_EQ(keep(cstringdef->create(ctor_def_create_wide_string_type{}, false))->code_page,
            code_page_utf16be);
  EXPECT_EQ(keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false))->display_name(),
            "UnicodeString(1201)");
}

TEST_F(SymdefOrdTest, StringCopiesKeepKindCodePageAndLength) {
  for (tstringdef* def :
       {keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{42}, false)),
        keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{866}, false)),
        keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false))}) {
    SCOPED_TRACE(def->display_name());
    // The copy is a new object that nobody owns yet, so it goes to keep like the original. The
    // cast checks that it is still a string definition.
    auto* copy = dynamic_cast<tstringdef*>(keep(def->duplicate()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, def);
    EXPECT_EQ(copy->string_kind, def->string_kind);
    EXPECT_EQ(copy->code_page, def->code_page);
    EXPECT_EQ(copy->max_length, def->max_length);
    EXPECT_EQ(copy->byte_size(), def->byte_size());
    EXPECT_EQ(copy->display_name(), def->display_name());
  }
}

// ---------------------------------------------------------------------------
// Ordinal and floating-point types

TEST_F(SymdefOrdTest, OrdinalKinds) {
  struct Case {
    tordtype kind;
    int64_t size;
    int32_t variant_code;
    const char* name;
  };
  // Boolean kinds do not share one variant code. The pasbool kinds have 11 at each width, while
  // bool32bit and bool64bit have none, although bool8bit and bool16bit do.
  const std::vector<Case> cases = {
      {uvoid, 0, -1, "untyped"},       {u8bit, 1, 17, "Byte"},
      {u16bit, 2, 18, "Word"},         {u32bit, 4, 19, "DWord"},
      {u64bit, 8, 21, "QWord"},        {u128bit, 16, -1, "UInt128"},
      {s8bit, 1, 16, "ShortInt"},      {s16bit, 2, 2, "SmallInt"},
      {s32bit, 4, 3, "LongInt"},       {s64bit, 8, 20, "Int64"},
      {s128bit, 16, -1, "Int128"},     {pasbool1, 1, 11, "Boolean"},
      {pasbool8, 1, 11, "Boolean8"},   {pasbool16, 2, 11, "Boolean16"},
      {pasbool32, 4, 11, "Boolean32"}, {pasbool64, 8, 11, "Boolean64"},
      {bool8bit, 1, 11, "ByteBool"},   {bool16bit, 2, 11, "WordBool"},
      {bool32bit, 4, -1, "LongBool"},  {bool64bit, 8, -1, "QWordBool"},
      {uchar, 1, -1, "AnsiChar"},      {uwidechar, 2, -1, "WideChar"},
      {scurrency, 8, 6, "Currency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The range 0..1 is the same for all rows, and would fit in one bit. The sizes still differ,
    // so these kinds take their size from the kind and not from the range, unlike customint.
    torddef* def = ord(c.kind, s(0), s(1));
    EXPECT_EQ(def->byte_size(), c.size);
    EXPECT_EQ(def->variant_type_code(), c.variant_code);
    EXPECT_EQ(def->display_name(), c.name);
    // An untyped definition has size 0 and is aligned to 1, so it is kept away from
    // alignment_for_size.
    EXPECT_EQ(def->natural_alignment(), c.size == 0 ? 1 : alignment_for_size(c.size));
    EXPECT_EQ(def->can_be_published(), c.kind == uvoid ? pp_error : pp_publish);
    auto* copy = dynamic_cast<torddef*>(keep(def->duplicate()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ord_kind, c.kind);
    EXPECT_EQ(copy->byte_size(), c.size);
  }
}

TEST_F(SymdefOrdTest, OrdinalBitSizes) {
  const int64_t int64_min = std::numeric_limits<int64_t>::min();
  const int64_t int64_max = std::numeric_limits<int64_t>::max();
  struct Case {
    tordtype kind;
    Tconstexprint low, high;
    int64_t bits;
  };
  // Bits are counted for the values themselves, not for the width of the range: 5..5 holds one
  // value but needs 3 bits to store 5. Boolean kinds give 1 whatever their bounds, as bool16bit
  // with -32768..32767 shows. For s64bit, a bound of 2^62 or -2^62 already gives 64, while -(2^62
  // - 1)..2^62 - 1 gives 63.
  const std::vector<Case> cases = {
      {u8bit, s(0), s(255), 8},
      {s8bit, s(-128), s(127), 8},
      {u8bit, s(0), s(4), 3},
      {u8bit, s(0), s(1), 1},
      {u8bit, s(5), s(5), 3},
      {s32bit, s(-1), s(0), 1},
      {s32bit, s(-2147483648LL), s(2147483647LL), 32},
      {u32bit, s(0), s(4294967295LL), 32},
      {pasbool8, s(0), s(1), 1},
      {bool16bit, s(-32768), s(32767), 1},
      {u64bit, s(0), u(std::numeric_limits<uint64_t>::max()), 64},
      {u64bit, s(0), s(int64_max), 63},
      {s64bit, s(int64_min), s(int64_max), 64},
      {s64bit, s(-4611686018427387904LL), s(0), 64},
      {s64bit, s(-1), s(4611686018427387904LL), 64},
      {s64bit, s(-4611686018427387903LL), s(4611686018427387903LL), 63},
      {uvoid, s(0), s(0), 0},
      {customint, s(0), s((1 << 24) - 1), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ord_kind_name(c.kind)) + " " + constexpr_to_str(c.low) + ".." +
                 constexpr_to_str(c.high));
    EXPECT_EQ(ord(c.kind, c.low, c.high)->size_in_bits(), c.bits);
  }
}

TEST_F(SymdefOrdTest, CustomRangesTakeSizeAndVariantCodeFromTheRange) {
  struct Case {
    int64_t low, high;
    int64_t size;
    int32_t variant_code;
  };
  // A custom range need not have the size of a standard type: 2^24 - 1 gives 24 bits and 3 bytes,
  // and 2^40 - 1 gives 40 bits and 5 bytes. The variant code is that of a standard type that can
  // hold the range. Thus 0..3000000000, which is too large for a LongInt, gets the code of a
  // DWord, while the 5-byte range gets that of an Int64.
  const std::vector<Case> cases = {
      {0, (1 << 24) - 1, 3, 3},     // 24 bits, the code of a LongInt
      {0, (1 << 20) - 1, 2, 3},     // 20 bits
      {-100, 100, 1, 16},           // ShortInt
      {0, 200, 1, 17},              // Byte
      {-1, 255, 1, 2},              // SmallInt; folded onto 0..511: 9 bits
      {0, 3000000000LL, 4, 19},     // DWord
      {0, 1099511627775LL, 5, 20},  // Int64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
    torddef* def = ord(customint, s(c.low), s(c.high));
    EXPECT_EQ(def->byte_size(), c.size);
    EXPECT_EQ(def->variant_type_code(), c.variant_code);
    EXPECT_EQ(def->display_name(), "CustomRange");
  }
}

TEST_F(SymdefOrdTest, FloatKinds) {
  struct Case {
    tfloattype kind;
    int64_t size;
    int32_t variant_code;
    const char* name;
    // Kept as a column of its own because it does not follow from the size alone: both the 10-byte
    // and the 12-byte extended types are aligned to 16.
    int32_t alignment;
  };
  const std::vector<Case> cases = {
      {s32real, 4, 4, "Single", 4},      {s64real, 8, 5, "Double", 8},
      {s80real, 10, -1, "Extended", 16}, {sc80real, 12, -1, "CExtended", 16},
      {s64comp, 8, -1, "Comp", 8},       {s64currency, 8, 6, "Currency", 8},
      {s128real, 0, -1, "Float128", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tfloatdef* def = keep(cfloatdef->create(ctor_def_create{}, c.kind, false));
    EXPECT_EQ(def->byte_size(), c.size);
    EXPECT_EQ(def->variant_type_code(), c.variant_code);
    EXPECT_EQ(def->display_name(), c.name);
    EXPECT_EQ(def->natural_alignment(), c.alignment);
    EXPECT_EQ(def->alignment_as_field(), c.alignment);
    EXPECT_EQ(def->can_be_published(), pp_publish);
    auto* copy = dynamic_cast<tfloatdef*>(keep(def->duplicate()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->float_kind, c.kind);
    EXPECT_EQ(copy->byte_size(), c.size);
  }
}

TEST_F(SymdefOrdTest, TheSystemUnitsDateTimeIsADateVariant) {
  // emplace_back returns the stored TSymtable pointer, so it is cast back to the type that was
  // created. TearDown releases the table through the vector.
  auto* system = static_cast<tglobalsymtable*>(
      tables.emplace_back(new tglobalsymtable("System", module->unit_index)));
  auto* other = static_cast<tglobalsymtable*>(
      tables.emplace_back(new tglobalsymtable("Other", module->unit_index)));
  struct Case {
    TSymtable* table;
    const char* type_name;
    int32_t variant_code;
  };
  // The definition is the same s64real in each row. Code 7 needs both the name TDateTime, in upper
  // or lower case, and the System table. Another name, another unit or no table at all leaves the
  // plain Double's code 5.
  for (const Case& c : std::vector<Case>{{system, "TDateTime", 7},
                                         {system, "tdatetime", 7},
                                         {system, "TDate", 5},
                                         {other, "TDateTime", 5},
                                         {nullptr, "TDateTime", 5}}) {
    SCOPED_TRACE(c.type_name);
    auto* def = cfloatdef->create(ctor_def_create{}, s64real, false);
    ttypesym* sym = ctypesym->create(ctor_sym_create{}, c.type_name, def);
    // The type's name is reached through this link, so it has to be in place before the variant
    // code is asked for.
    def->type_symbol = sym;
    if (c.table != nullptr) {
      c.table->add_def(def);
      c.table->add_symbol(sym, false);
    } else {
      // No table takes this definition, so the fixture has to free it.
      keep(def);
    }
    EXPECT_EQ(def->variant_type_code(), c.variant_code);
    // The symbol is in no table either, so it is deleted by hand, and after the check, which may
    // still read the name through type_symbol.
    if (c.table == nullptr) delete sym;
  }
}

// ---------------------------------------------------------------------------
// Enumerations

TEST_F(SymdefOrdTest, EnumerationSizesByPacking) {
  struct Case {
    int32_t min, max;
    int8_t packing;
    int64_t size;
  };
  // The packing is a lower limit, and the range can push the size above it: 0..100000 under
  // packing 2 takes 4 bytes, and 0..1 under packing 8 still takes 8. A negative minimum makes the
  // range signed, which halves the upper limit: 0..255 fits in one byte, but -1..128 needs two,
  // and -1..32768 needs four.
  const std::vector<Case> cases = {
      {0, 255, 1, 1},     {0, 256, 1, 2},    {-1, 127, 1, 1},  {-1, 128, 1, 2},  {-1, 32768, 1, 4},
      {-128, 0, 1, 1},    {-129, 0, 1, 2},   {0, 65535, 1, 2}, {0, 65536, 1, 4}, {-32768, 0, 1, 2},
      {-32769, 0, 1, 4},  {-1, 32767, 1, 2}, {0, 1, 2, 2},     {0, 1, 4, 4},     {0, 1, 8, 8},
      {-5, 100000, 8, 8}, {0, 100000, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " packing " +
                 std::to_string(c.packing));
    tenumdef* def = enumeration(c.min, c.max, c.packing);
    EXPECT_EQ(def->byte_size(), c.size);
    EXPECT_EQ(def->natural_alignment(), alignment_for_size(c.size));
    // The static calculation must agree with the size that the definition worked out for itself
    // under the active packing.
    EXPECT_EQ(tenumdef::calc_size(c.min, c.max, c.packing), c.size);
    // Sized for a packing other than the active one, alignment included.
    tenumdef* repacked = enumeration(c.min, c.max, c.packing == 4 ? 8 : 4);
    repacked->set_size_for_packing(c.packing);
    EXPECT_EQ(repacked->byte_size(), c.size);
    EXPECT_EQ(repacked->natural_alignment(), alignment_for_size(c.size));
  }
}

TEST_F(SymdefOrdTest, EnumerationBitSizes) {
  struct Case {
    int32_t min, max;
    int64_t bits;
  };
  for (const Case& c : std::vector<Case>{
           {0, 1, 1},
           {0, 2, 2},
           {-1, 0, 1},
           {-2, 1, 2},
           {0, 255, 8},
           {0, 256, 9},
           {-128, 127, 8},
           {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 32}}) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    // Packing 4 makes each of these at least 4 bytes large, yet the bit size follows the range
    // alone: 0..1 needs 1 bit and 0..256 needs 9.
    EXPECT_EQ(enumeration(c.min, c.max, 4)->size_in_bits(), c.bits);
  }
}

TEST_F(SymdefOrdTest, ConstantsWidenTheEnumerationAndMarkGaps) {
  struct Case {
    const char* label;
    std::vector<int32_t> values;
    int32_t min, max;
    bool gaps;
  };
  // The mark depends on more than holes between the final values. The list 1, 2, 3 is marked
  // although its values are consecutive, and 3, 2, 1, 0 although nothing between 0 and 3 is
  // missing at the end: constants added later do not take the mark back. The list -1, 0 stays
  // unmarked.
  const std::vector<Case> cases = {
      {"0, 1, 2", {0, 1, 2}, 0, 2, false},      {"0, 5", {0, 5}, 0, 5, true},
      {"1, 2, 3", {1, 2, 3}, 1, 3, true},       {"-1, 0", {-1, 0}, -1, 0, false},
      {"3, 2, 1, 0", {3, 2, 1, 0}, 0, 3, true}, {"0 .. 300", {0, 100, 101, 300}, 0, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    active_settings.enum_pack_size = 1;
    tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
    int n = 0;
    for (int32_t v : c.values) add_constant(def, "C" + std::to_string(n++), v);
    EXPECT_EQ(def->min_value(), c.min);
    EXPECT_EQ(def->max_value(), c.max);
    EXPECT_EQ(def->has_value_gaps, c.gaps);
    EXPECT_EQ(def->byte_size(), tenumdef::calc_size(c.min, c.max, 1));
    // The mode is read at the call, so one definition gives both answers. With gaps, publishing is
    // an error outside Delphi mode and is ignored within it; without gaps the mode makes no
    // difference.
    active_settings.mode_switch_set.exclude(m_delphi);
    EXPECT_EQ(def->can_be_published(), c.gaps ? pp_error : pp_publish);
    active_settings.mode_switch_set.include(m_delphi);
    EXPECT_EQ(def->can_be_published(), c.gaps ? pp_ignore : pp_publish);
  }
}

TEST_F(SymdefOrdTest, ConstantsByValue) {
  tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
  tenumsym* red = add_constant(def, "Red", 2);
  tenumsym* green = add_constant(def, "Green", 4);
  tenumsym* blue = add_constant(def, "Blue", 6);
  EXPECT_EQ(def->symbol_for_value(2), red);
  EXPECT_EQ(def->symbol_for_value(4), green);
  EXPECT_EQ(def->symbol_for_value(6), blue);
  // 3 lies inside the bounds 2..6 but no constant has it, and 7 lies outside them. Both give
  // nullptr, so callers must be ready for it.
  EXPECT_EQ(def->symbol_for_value(3), nullptr);
  EXPECT_EQ(def->symbol_for_value(7), nullptr);
  EXPECT_EQ(def->lowest_value_symbol(), red);
  EXPECT_EQ(def->root_enum(), def);
  EXPECT_EQ(def->display_name(), "<enumeration type>");

  // A subrange answers through its base's constants, within its own bounds.
  tenumdef* range = keep(cenumdef->create(ctor_def_create_range_of{}, def, 4, 6));
  EXPECT_EQ(range->root_enum(), def);
  EXPECT_EQ(range->enum_symtable, def->enum_symtable);
  EXPECT_TRUE(range->def_options.contains(df_copied_def));
  EXPECT_EQ(range->symbol_for_value(4), green);
  // Red is in the shared table with the value 2, but the subrange starts at 4. For the same reason
  // the lowest symbol below is Green.
  EXPECT_EQ(range->symbol_for_value(2), nullptr);
  EXPECT_EQ(range->lowest_value_symbol(), green);
}

// Only enumeration constants have values: another symbol in the table of
// the constants (whose value would read as 0) is never the lowest one.
TEST_F(SymdefOrdTest, LowestValueSymbolIsAnEnumerationConstant) {
  tenumdef* def = keep(cenumdef->create(ctor_def_create{}));
  tdef* other_type = ord(u8bit, s(0), s(255));
  def->enum_symtable->add_symbol(ctypesym->create(ctor_sym_create{}, "Other", other_type), false);
  // The table already holds a symbol here, so nullptr shows that the kind of the symbol is looked
  // at, and not just whether the table is empty.
  EXPECT_EQ(def->lowest_value_symbol(), nullptr);
  tenumsym* zero = add_constant(def, "Zero", 0);
  add_constant(def, "One", 1);
  EXPECT_EQ(def->min_value(), 0);
  EXPECT_EQ(def->lowest_value_symbol(), zero);
  EXPECT_EQ(def->symbol_for_value(0), zero);
}

TEST_F(SymdefOrdTest, CopiesShareTheConstants) {
  // The bounds are set ahead of the constants. 300 does not fit in one byte, so the size is 2 even
  // under packing 1.
  tenumdef* def = enumeration(0, 300, 1);
  add_constant(def, "A", 0);
  add_constant(def, "B", 300);
  ASSERT_TRUE(def->has_value_gaps);
  ASSERT_EQ(def->byte_size(), 2);

  // A copy made under another packing keeps the size of the original.
  active_settings.enum_pack_size = 4;
  auto* copy = dynamic_cast<tenumdef*>(keep(def->duplicate()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->byte_size(), 2);
  EXPECT_EQ(copy->min_value(), 0);
  EXPECT_EQ(copy->max_value(), 300);
  EXPECT_EQ(copy->enum_symtable, def->enum_symtable);
  // The original becomes the base of its copy, and both use one table of constants. The
  // df_copied_def option marks such definitions, subranges included.
  EXPECT_EQ(copy->base_enum, def);
  EXPECT_TRUE(copy->has_value_gaps);
  EXPECT_TRUE(copy->def_options.contains(df_copied_def));

  // A subrange is copied as a subrange of the same base; its size follows
  // the packing in force.
  tenumdef* range = keep(cenumdef->create(ctor_def_create_range_of{}, def, 1, 2));
  // The range 1..2 would fit in one byte, but packing 4 is in force. The copy made below under
  // packing 1 comes out at 1 byte, unlike the copy of a full enumeration, which kept its 2.
  EXPECT_EQ(range->byte_size(), 4);
  active_settings.enum_pack_size = 1;
  auto* range_copy = dynamic_cast<tenumdef*>(keep(range->duplicate()));
  ASSERT_NE(range_copy, nullptr);
  EXPECT_EQ(range_copy->base_enum, def);
  EXPECT_EQ(range_copy->min_value(), 1);
  EXPECT_EQ(range_copy->max_value(), 2);
  EXPECT_EQ(range_copy->byte_size(), 1);
  EXPECT_EQ(range_copy->enum_symtable, def->enum_symtable);
  // Found through the shared table: no constants were added to the copy itself.
  ASSERT_NE(copy->symbol_for_value(300), nullptr);
  EXPECT_EQ(copy->symbol_for_value(300)->real_name, "B");
}

// ---------------------------------------------------------------------------
// Unit files

TEST_F(SymdefOrdTest, StringEntriesRoundTrip) {
  struct Case {
    tstringdef* def;
    uint8_t entry;
  };
  // These definitions belong to the unit's table, so they are registered and not kept. Those that
  // come back from the file are kept by load_defs.
  const std::vector<Case> cases = {
      {registered(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false)),
       ibshortstringdef},
      {registered(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{0}, false)),
       ibshortstringdef},
      {registered(cstringdef->create(ctor_def_create_long_string_type{}, int32_t{70000}, false)),
       iblongstringdef},
      {registered(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false)),
       ibansistringdef},
      {registered(cstringdef->create(ctor_def_create_ansi_string_type{}, code_page_none, false)),
       ibansistringdef},
      {registered(cstringdef->create(ctor_def_create_wide_string_type{}, false)), ibwidestringdef},
      {registered(cstringdef->create(ctor_def_create_unicode_string_type{}, false)),
       ibunicodestringdef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def->display_name());
    tstringdef* back = round_trip(c.def, c.entry);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->string_kind, c.def->string_kind);
    EXPECT_EQ(back->max_length, c.def->max_length);
    EXPECT_EQ(back->code_page, c.def->code_page);
    EXPECT_EQ(back->byte_size(), c.def->byte_size());
    EXPECT_EQ(back->display_name(), c.def->display_name());
  }
}

TEST_F(SymdefOrdTest, LoadedWideStringsTakeTheTargetsByteOrder) {
  tstringdef* wide = registered(cstringdef->create(ctor_def_create_wide_string_type{}, false));
  ASSERT_EQ(wide->code_page, code_page_utf16);
  write_defs("wide", {wide});
  // The byte order changes between writing and loading. The loaded string has the big-endian code
  // page although it was written by a little-endian one, so the target at load time decides.
  target_info.endian = endian_big;
  std::vector<tdef*> back = load_defs("wide", {ibwidestringdef});
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(static_cast<tstringdef*>(back[0])->code_page, code_page_utf16be);
}

TEST_F(SymdefOrdTest, OrdinalAndFloatEntriesRoundTrip) {
  struct Case {
    tordtype kind;
    Tconstexprint low, high;
  };
  const std::vector<Case> ordinals = {
      {uvoid, s(0), s(0)},
      {u8bit, s(0), s(255)},
      {s32bit, s(-2147483648LL), s(2147483647LL)},
      {u64bit, s(0), u(std::numeric_limits<uint64_t>::max())},
      {s64bit, s(std::numeric_limits<int64_t>::min()), s(std::numeric_limits<int64_t>::max())},
      {pasbool1, s(0), s(1)},
      {uwidechar, s(0), s(65535)},
      {customint, s(-1000000), s(1000000)},
  };
  for (const Case& c : ordinals) {
    SCOPED_TRACE(ord_kind_name(c.kind));
    torddef* def = registered(corddef->create(ctor_def_create{}, c.kind, c.low, c.high, false));
    torddef* back = round_trip(def, iborddef);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ord_kind, c.kind);
    // Value and signedness are compared separately, because the same 64 bits can mean -1 when
    // signed and 2^64 - 1 when unsigned.
    EXPECT_EQ(back->low.value, c.low.value);
    EXPECT_EQ(back->low.is_signed, c.low.is_signed);
    EXPECT_EQ(back->high.value, c.high.value);
    EXPECT_EQ(back->high.is_signed, c.high.is_signed);
    EXPECT_EQ(back->byte_size(), def->byte_size());
  }
  for (tfloattype kind : {s32real, s64real, s80real, sc80real, s64comp, s64currency, s128real}) {
    SCOPED_TRACE(float_kind_name(kind));
    tfloatdef* def = registered(cfloatdef->create(ctor_def_create{}, kind, false));
    tfloatdef* back = round_trip(def, ibfloatdef);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->float_kind, kind);
    EXPECT_EQ(back->byte_size(), float_kind_size(kind));
  }
}

TEST_F(SymdefOrdTest, EnumerationEntriesCarryTheirConstants) {
  active_settings.enum_pack_size = 1;
  tenumdef* colours = registered(cenumdef->create(ctor_def_create{}));
  add_constant(colours, "Red", 0);
  add_constant(colours, "Green", 1);
  add_constant(colours, "Blue", 5);
  ASSERT_TRUE(colours->has_value_gaps);
  tenumdef* range = registered(cenumdef->create(ctor_def_create_range_of{}, colours, 1, 5));
  // The copy is made under packing 4 but keeps the 1 byte of colours, so the size checked after
  // loading can be told from one computed anew under 4 or 2.
  active_settings.enum_pack_size = 4;
  tenumdef* copy = registered(static_cast<tenumdef*>(colours->duplicate()));
  ASSERT_EQ(copy->byte_size(), 1);

  write_defs("enums", {colours, range, copy});
  // Loading under another packing keeps the stored sizes.
  active_settings.enum_pack_size = 2;
  std::vector<tdef*> back = load_defs("enums", {ibenumdef, ibenumdef, ibenumdef});
  // The size is asserted first, since load_defs returns a shorter list after a failure and the
  // lines below index three entries.
  ASSERT_EQ(back.size(), 3u);
  auto* colours_back = static_cast<tenumdef*>(back[0]);
  auto* range_back = static_cast<tenumdef*>(back[1]);
  auto* copy_back = static_cast<tenumdef*>(back[2]);

  EXPECT_EQ(colours_back->min_value(), 0);
  EXPECT_EQ(colours_back->max_value(), 5);
  EXPECT_EQ(colours_back->byte_size(), 1);
  EXPECT_FALSE(colours_back->has_value_gaps);  // never restored
  // The answer depends on the gap mark, so an enumeration that could not be published before it
  // was written can be published once it is loaded.
  EXPECT_EQ(colours_back->can_be_published(), pp_publish);
  ASSERT_NE(colours_back->enum_symtable, nullptr);
  // The loaded enumeration has a table of its own, owned by the loaded definition. It shares
  // nothing with the one in memory that was written.
  EXPECT_NE(colours_back->enum_symtable, colours->enum_symtable);
  EXPECT_EQ(colours_back->enum_symtable->def_owner, colours_back);
  ASSERT_EQ(colours_back->enum_symtable->sym_list->count(), 3);
  ASSERT_NE(colours_back->symbol_for_value(5), nullptr);
  EXPECT_EQ(colours_back->symbol_for_value(5)->real_name, "Blue");

  EXPECT_TRUE(range_back->def_options.contains(df_copied_def));
  // The links lead to the loaded base and not to the original, which is what resolve_references
  // has to achieve for the subrange and the copy.
  EXPECT_EQ(range_back->base_enum, colours_back);
  EXPECT_EQ(range_back->enum_symtable, colours_back->enum_symtable);
  EXPECT_EQ(range_back->min_value(), 1);
  EXPECT_EQ(range_back->max_value(), 5);
  EXPECT_EQ(range_back->byte_size(), range->byte_size());

  EXPECT_EQ(copy_back->base_enum, colours_back);
  EXPECT_EQ(copy_back->enum_symtable, colours_back->enum_symtable);
  EXPECT_EQ(copy_back->byte_size(), 1);
}

TEST_F(SymdefOrdTest, ACopyLoadedBeforeItsBaseFindsTheConstants) {
  tenumdef* base = registered(cenumdef->create(ctor_def_create{}));
  add_constant(base, "First", 0);
  add_constant(base, "Second", 1);
  tenumdef* range = registered(cenumdef->create(ctor_def_create_range_of{}, base, 0, 1));
  // This makes a chain of two steps: the inner subrange has range as its base, and range has base.
  tenumdef* range_of_range = registered(cenumdef->create(ctor_def_create_range_of{}, range, 1, 1));
  // The subrange of the subrange is written first and resolved first.
  write_defs("order", {range_of_range, range, base});
  std::vector<tdef*> back = load_defs("order", {ibenumdef, ibenumdef, ibenumdef});
  ASSERT_EQ(back.size(), 3u);
  auto* inner = static_cast<tenumdef*>(back[0]);
  auto* base_back = static_cast<tenumdef*>(back[2]);
  ASSERT_NE(base_back->enum_symtable, nullptr);
  // load_defs resolves in file order, so the inner subrange is resolved while its own base has not
  // been resolved yet. The table of constants must still be found at the end of the chain.
  EXPECT_EQ(inner->enum_symtable, base_back->enum_symtable);
  ASSERT_NE(inner->symbol_for_value(1), nullptr);
  EXPECT_EQ(inner->symbol_for_value(1)->real_name, "Second");
}

TEST_F(SymdefOrdTest, DamagedKindBytesSetTheReadError) {
  torddef* bad_ord = registered(corddef->create(ctor_def_create{}, u8bit, s(0), s(1), false));
  // The kind is overwritten after creation and registration, so the rest of the entry is well
  // formed and the kind alone can set the error flag. The float below is prepared in the same way.
  bad_ord->ord_kind = static_cast<tordtype>(200);
  write_defs("ord", {bad_ord});
  EXPECT_TRUE(load_fails("ord", iborddef));

  tfloatdef* bad_float = registered(cfloatdef->create(ctor_def_create{}, s32real, false));
  bad_float->float_kind = static_cast<tfloattype>(99);
  write_defs("float", {bad_float});
  EXPECT_TRUE(load_fails("float", ibfloatdef));
}

}  // namespace
