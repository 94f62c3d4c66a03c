// Array definitions: element counts and the size limit, alignment, names
// and mangling, the array view of a pointer, open arrays, the shared arrays
// of a module, copies, and the entry through a compiled-unit file.

#include "symbols/symdef_array.h"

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
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "symbols/defutil.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// Simple type symbols and records for the tests

// A type symbol naming a definition.
class ttesttypesym : public tsym {
public:
  // Sets only the link from the symbol to the definition; named() in the fixture adds the link
  // back.
  ttesttypesym(std::string_view name, tdef* def) : tsym(typesym, name), type(def) {}
  // Left empty so that a test symbol does not enter the module's lists.
  void register_with_module() override {}
  tdef* type;
};

// A definition of a given size and alignment (records).
class ttestdef : public tstoreddef {
public:
  // The flags become the answers of the virtual queries below, so a test can pick each property by
  // itself. A size of -1 stands for an element that is itself too large.
  ttestdef(int32_t size, int32_t alignment, bool managed = false, bool field_layout = false)
      : tstoreddef(recorddef, false),
        alignment(alignment),
        managed(managed),
        field_layout(field_layout) {
    // stored_size belongs to a base class, so it cannot be set in the initializer list.
    stored_size = size;
  }
  int32_t natural_alignment() const override { return alignment; }
  bool needs_init_final() const override { return managed; }
  bool has_field_layout() const override { return field_layout; }
  int32_t alignment;
  bool managed;
  bool field_layout;
};

// Ordinal bounds are passed as constant expressions, not as plain integers.
Tconstexprint s(int64_t v) { return constexpr_from_int64(v); }

// Sets up a module with one unit table, 32-bit index types and the basic ordinals, all anew for
// each test. Definitions have one of two owners: those from unit_ord() belong to the unit's table,
// while those passed to keep() or made by array_of() belong to defs.
class SymdefArrayTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The class references must be installed before the first create() call below.
    init_symdef_ord();
    init_symdef_ptr();
    init_symdef_array();
    symtable_stack = nullptr;
    // The module has to be current before unit_ord() registers anything with it.
    module = new tmodule(nullptr, "TESTUNIT", "", true);
    current_module = module;
    // The table carries the module's index, which ties the definitions in it to that module.
    unit = new tglobalsymtable("MyUnit", module->unit_index);
    // The module gets a reference of its own through share(); the fixture's reference is released
    // in TearDown.
    module->global_symtable = unit->share();
    // The folder bears the name of the test, so tests of this fixture that run at the same time do
    // not write to each other's files.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("symdef_array_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left behind.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    byte_def = unit_ord(u8bit, 0, 255);
    word_def = unit_ord(u16bit, 0, 65535);
    ulong_def = unit_ord(u32bit, 0, 4294967295LL);
    qword_def = unit_ord(u64bit, 0, 0);
    longint_def = unit_ord(s32bit, -2147483648LL, 2147483647LL);
    int64_def = unit_ord(s64bit, -1, 0);
    ansichar_def = unit_ord(uchar, 0, 255);
    void_def = unit_ord(uvoid, 0, 0);
    // Both signed size types are 32 bits wide here. Shared and open arrays take size_sint_def as
    // their index type, which the tests below compare.
    size_sint_def = longint_def;
    ptr_sint_def = longint_def;
    void_pointer = keep(cpointerdef->create(ctor_def_create{}, void_def));
    s32real_def = keep(cfloatdef->create(ctor_def_create{}, s32real, false));
  }
  void TearDown() override {
    // The loose definitions go first, while the tables and the module that they may refer to still
    // exist.
    defs.clear();
    for (TSymtable* table : tables) table->release();
    unit->release();
    // Cleared before the module is deleted, so that the global does not point to freed memory.
    current_module = nullptr;
    delete module;
    // Null in the tests that make no second module, where delete does nothing.
    delete other_module;
    // byte_def and its companions are globals, and the definitions they pointed to went away with
    // the unit's table.
    clear_global_def_slots();
    std::filesystem::remove_all(folder);
  }

  // Takes ownership and returns the same pointer, so it can wrap a create() call. An object that a
  // table owns must not be passed, or it would be freed twice.
  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  // An ordinal owned by the unit's table, registered.
  torddef* unit_ord(tordtype kind, int64_t low, int64_t high) {
    torddef* def = corddef->create(ctor_def_create{}, kind, s(low), s(high), false);
    unit->add_def(def);
    def->register_with_module();
    return def;
  }
  // An array [low..high] of the element with the options, not in a table.
  tarraydef* array_of(tdef* element, int32_t low, int32_t high, tarraydefoptions options = {},
                      tdef* index_type = nullptr) {
    tarraydef* def = keep(carraydef->create(ctor_def_create{}, low, high,
                                            index_type != nullptr ? index_type : longint_def));
    // The options must be set before the element type, because assign_element_type checks the size
    // and leaves some kinds out. For example, [0..2147483647] of Byte is reported as too large,
    // but not when ado_IsConvertedPointer is set.
    def->array_options = options;
    def->assign_element_type(element);
    return def;
  }
  // Links both ways: the symbol knows the definition, and type_symbol makes the definition print
  // under this name.
  tdef* named(tdef* def, std::string_view name) {
    symbols.push_back(std::make_unique<ttesttypesym>(name, def));
    def->type_symbol = symbols.back().get();
    return def;
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  tmodule* module = nullptr;
  tmodule* other_module = nullptr;
  tglobalsymtable* unit = nullptr;
  std::vector<std::unique_ptr<tdef>> defs;
  // Destroyed with the fixture, after TearDown has freed the definitions, so type_symbol stays
  // valid for as long as a definition exists.
  std::vector<std::unique_ptr<ttesttypesym>> symbols;
  // Further tables made by a test; each entry holds one reference, which TearDown releases.
  std::vector<TSymtable*> tables;
  std::filesystem::path folder;
  // Takes the old stack when the fixture is constructed, before SetUp clears the global, and puts
  // it back after TearDown.
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  // These two references point into capture and must therefore be declared after it.
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// ---------------------------------------------------------------------------
// Element counts and sizes

TEST_F(SymdefArrayTest, ElementCountsSizesAndTheSizeLimit) {
  const int32_t int_min = std::numeric_limits<int32_t>::min();
  const int32_t int_max = std::numeric_limits<int32_t>::max();
  ttestdef* eight = keep(new ttestdef(8, 8));
  struct Case {
    const char* name;
    int32_t low, high;
    tdef* element;
    tarraydefoptions options;
    // The count is a signed 32-bit number, so a range of too many elements gives 0 or even a
    // negative value.
    int32_t count;
    // A size of -1 means that there is no usable size. This also happens without a message, as for
    // the range [1..0].
    int64_t size;
    bool too_large;  // error 5040 when the element type is assigned
  };
  // The limit is 2147483647 bytes. With 8-byte elements, 268435455 of them take 2147483640 bytes
  // and fit, while one more gives 2147483648 and is refused. The range far below 0 holds only 10
  // elements, or 80 bytes, but its lowest index times 8 lies outside 32 bits. The inverted range
  // [5..2] counts 2 - 5 + 1 = -2. A dynamic array has the 4 bytes of its pointer, whatever its
  // elements.
  const std::vector<Case> cases = {
      {"[0..9] of Byte", 0, 9, byte_def, {}, 10, 10, false},
      {"[0..9] of LongInt", 0, 9, longint_def, {}, 10, 40, false},
      {"[-10..-1] of Byte", -10, -1, byte_def, {}, 10, 10, false},
      {"[1..10] of Byte", 1, 10, byte_def, {}, 10, 10, false},
      {"[0..2147483646] of Byte", 0, int_max - 1, byte_def, {}, int_max, int_max, false},
      {"[0..2147483647] of Byte", 0, int_max, byte_def, {}, 0, -1, true},
      {"full 32-bit index range", int_min, int_max, byte_def, {}, 0, -1, true},
      {"[-2147483648..-1] of Byte", int_min, -1, byte_def, {}, int_min, -1, true},
      {"[1..2147483647] of Byte", 1, int_max, byte_def, {}, int_max, int_max, false},
      {"[0..268435455] of 8 bytes", 0, 268435455, eight, {}, 268435456, -1, true},
      {"[0..268435454] of 8 bytes", 0, 268435454, eight, {}, 268435455, 2147483640, false},
      // The lowest index must be reachable as an offset of one element.
      {"far below 0 of 8 bytes", int_min + 1, int_min + 10, eight, {}, 10, -1, true},
      {"empty range [1..0]", 1, 0, byte_def, {}, 0, -1, false},
      {"inverted range [5..2]", 5, 2, byte_def, {}, -2, -1, false},
      {"without element type", 0, 9, nullptr, {}, 10, 0, false},
      {"constant string of length 0", 0, -1, ansichar_def, {ado_IsConstString}, 0, 0, false},
      {"constant string of length 5", 0, 4, ansichar_def, {ado_IsConstString}, 5, 5, false},
      {"dynamic", 0, -1, byte_def, {ado_IsDynamicArray}, 0, 4, false},
      {"pointer view is not checked", 0, int_max, byte_def, {ado_IsConvertedPointer}, 0, -1, false},
      {"constructor is not checked", int_min, int_max, byte_def, {ado_IsConstructor}, 0, -1, false},
      {"generic is not checked", int_min, int_max, byte_def, {ado_IsGeneric}, 0, -1, false},
  };
  for (const Case& c : cases) {
    // Messages add up in the shared capture, so each case starts with an empty list.
    messages.clear();
    tarraydef* def = array_of(c.element, c.low, c.high, c.options);
    EXPECT_EQ(def->element_count(), c.count) << c.name;
    EXPECT_EQ(def->byte_size(), c.size) << c.name;
    if (c.too_large) {
      // Exactly one message: the error comes from assigning the element type, and asking for the
      // count and the size adds no second one.
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_NE(messages[0].text.find("Data element too large"), std::string::npos)
          << messages[0].text;
    } else {
      // The streamed text is evaluated only when the expectation fails, so front() is not called
      // on an empty list.
      EXPECT_TRUE(messages.empty()) << c.name << ": " << messages.front().text;
    }
    // The definition keeps its fields either way.
    EXPECT_EQ(def->element_def, c.element) << c.name;
    EXPECT_EQ(def->low_range, c.low) << c.name;
    EXPECT_EQ(def->high_range, c.high) << c.name;
  }
}

TEST_F(SymdefArrayTest, BitPackedArrays) {
  // Ten elements of 3 bits (0..4) take 30 bits: 4 bytes, read with 2-byte
  // loads.
  torddef* three_bits = keep(corddef->create(ctor_def_create{}, u8bit, s(0), s(4), false));
  // The width follows from the range and not from the 8-bit kind: the highest value, 4, is binary
  // 100.
  ASSERT_EQ(three_bits->size_in_bits(), 3);
  tarraydef* packed = array_of(three_bits, 0, 9, {ado_IsBitPacked});
  EXPECT_EQ(packed->element_bit_size(), 3);
  EXPECT_EQ(packed->byte_size(), 4);
  // An element can cross a byte boundary: the third one takes bits 6 to 8, so a single byte load
  // could not fetch it.
  EXPECT_EQ(packed->natural_alignment(), word_def->natural_alignment());
  EXPECT_EQ(packed->natural_alignment(), 2);
  // Eight of them fill 3 bytes exactly.
  EXPECT_EQ(array_of(three_bits, 0, 7, {ado_IsBitPacked})->byte_size(), 3);
  // 20-bit elements are read with 4-byte loads.
  torddef* twenty_bits = keep(corddef->create(ctor_def_create{}, u32bit, s(0), s(1000000), false));
  // The value 1000000 lies below 2^20 = 1048576, so 20 bits are enough. Such an element never fits
  // a 2-byte load.
  EXPECT_EQ(array_of(twenty_bits, 0, 1, {ado_IsBitPacked})->natural_alignment(), 4);
  // Other element kinds keep their own alignment; a bit-packed array has
  // no field layout of its own.
  ttestdef* record = keep(new ttestdef(4, 4, false, true));
  EXPECT_EQ(array_of(record, 0, 1, {ado_IsBitPacked})->natural_alignment(), 4);
  EXPECT_FALSE(array_of(record, 0, 1, {ado_IsBitPacked})->has_field_layout());
  EXPECT_TRUE(array_of(record, 0, 1)->has_field_layout());
  // 2^31 bits do not fit.
  EXPECT_EQ(array_of(byte_def, 0, 268435455, {ado_IsBitPacked})->byte_size(), -1);
  // One element fewer gives 268435455 * 8 = 2147483640 bits, which still fits a signed 32-bit
  // number.
  EXPECT_EQ(array_of(byte_def, 0, 268435454, {ado_IsBitPacked})->byte_size(), 268435455);

  // Each size query belongs to one kind of array: the byte size of an element is refused for a
  // packed array and the bit size for an ordinary one.
  expect_internal_error(2006080101, [&] { packed->element_byte_size(); });
  expect_internal_error(2006080102, [&] { array_of(byte_def, 0, 1)->element_bit_size(); });
}

TEST_F(SymdefArrayTest, Alignment) {
  // Size and alignment differ on purpose: the array must take the element's alignment of 4 and not
  // its size of 12.
  ttestdef* record = keep(new ttestdef(12, 4));
  EXPECT_EQ(array_of(record, 0, 9)->natural_alignment(), 4);
  EXPECT_EQ(array_of(byte_def, 0, 9)->natural_alignment(), 1);
  // The value of a dynamic array is a pointer, so the alignment of its byte elements plays no
  // part.
  EXPECT_EQ(array_of(byte_def, 0, -1, {ado_IsDynamicArray})->natural_alignment(),
            void_pointer->natural_alignment());
  // A vector is aligned to its own size.
  EXPECT_EQ(array_of(s32real_def, 0, 3, {ado_IsVector})->natural_alignment(), 16);
  // create_vector takes only the bounds and the index type; the element type has to follow before
  // the alignment can be asked for. Two 4-byte reals then give 8.
  tarraydef* vector = tarraydef::create_vector(0, 1, longint_def);
  keep(vector);
  vector->assign_element_type(s32real_def);
  EXPECT_TRUE(vector->is_vector());
  EXPECT_EQ(vector->natural_alignment(), 8);
}

// ---------------------------------------------------------------------------
// Names and mangling

TEST_F(SymdefArrayTest, Names) {
  named(byte_def, "Byte");
  tenumdef* colour = keep(cenumdef->create(ctor_def_create{}));
  // The highest value is 2, so the array [0..2] below covers the whole enumeration and is named by
  // its index type, not by its bounds.
  colour->set_max_value(2);
  named(colour, "TColour");
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(byte_def);
  struct Case {
    tdef* def;
    std::string name;
  };
  // Several options can be set at once, so the cases also fix which one wins: array of const hides
  // the open array, and a constructor with variant elements reads as "Array Of Const". A vector
  // gets no prefix. The spelling is compared exactly, down to the small "of" in the constructor
  // text.
  const std::vector<Case> cases = {
      {array_of(byte_def, 0, 9), "Array[0..9] Of Byte"},
      {array_of(byte_def, -5, 5), "Array[-5..5] Of Byte"},
      {array_of(byte_def, 0, 9, {ado_IsBitPacked}), "BitPacked Array[0..9] Of Byte"},
      {array_of(byte_def, 0, 2, {}, colour), "Array[TColour] Of Byte"},
      {array_of(byte_def, 0, -1, {ado_IsDynamicArray}), "{Dynamic} Array Of Byte"},
      {open, "{Open} Array Of Byte"},
      {array_of(byte_def, 0, -1, {ado_IsArrayOfConst, ado_OpenArray}), "Array Of Const"},
      {array_of(byte_def, 0, 3, {ado_IsConstructor, ado_IsVariant}), "Array Of Const"},
      {array_of(byte_def, 0, 3, {ado_IsConstructor}),
       "{Array Of Const/Constant Open} Array of Byte"},
      {array_of(ansichar_def, 0, 4, {ado_IsConstString}), "Constant String"},
      {array_of(byte_def, 0, 9, {ado_IsVector}), "Array[0..9] Of Byte"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.def->display_name(), c.name);

  // The name is a short string.
  tdef* long_named = named(keep(new ttestdef(1, 1)), std::string(300, 'X'));
  // The prefix "{Dynamic} Array Of " has 19 characters, so the full text would have 319; the end
  // is cut and the beginning kept.
  const std::string name = array_of(long_named, 0, -1, {ado_IsDynamicArray})->display_name();
  EXPECT_EQ(name.size(), 255u);
  // Searching backwards from position 0 can match only at the start, which makes this a test of
  // the prefix.
  EXPECT_EQ(name.rfind("{Dynamic} Array Of XXX", 0), 0u);
}

TEST_F(SymdefArrayTest, ParameterMangling) {
  named(byte_def, "Byte");
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(byte_def);
  // The element enters the mangled name in upper case, although the type symbol says "Byte".
  EXPECT_EQ(open->param_mangle_text(), "array_of_BYTE");
  // For an array of const the element type leaves no trace in the name.
  EXPECT_EQ(array_of(byte_def, 0, 3, {ado_IsArrayOfConst})->param_mangle_text(), "array_of_const");
  // A fixed array can only be mangled by the name of its type, and this one has no type symbol.
  expect_internal_error(200204176, [&] { array_of(byte_def, 0, 3)->param_mangle_text(); });
}

// Only a damaged unit file names a fixed array without a type name as a
// parameter's type: the compile ends with the message of an unreadable unit
// file, not with an internal error.
TEST_F(SymdefArrayTest, ParameterManglingOfAFixedArrayFromAUnitFile) {
  tppumodule damaged(nullptr, "Damaged", "", true);
  damaged.from_unit_file = true;
  tarraydef* fixed = array_of(byte_def, 0, 3);
  TSymtable* const saved_owner = fixed->owner;
  const int32_t saved_id = unit->module_id;
  // The array now leads through its owner and the owner's module index to the module marked as
  // read from a unit file. That path is what turns the internal error into the abort.
  unit->module_id = damaged.unit_index;
  fixed->owner = unit;
  bool aborted = false;
  // The abort is caught inside the lambda, so internal_error_of sees a normal return and gives 0,
  // for no internal error.
  EXPECT_EQ(internal_error_of([&] {
              try {
                fixed->param_mangle_text();
              } catch (const ECompilerAbort&) {
                aborted = true;
              }
            }),
            0);
  EXPECT_TRUE(aborted);
  // Both are put back because the unit and the array live on into TearDown, while the damaged
  // module ends with this test.
  fixed->owner = saved_owner;
  unit->module_id = saved_id;
}

// ---------------------------------------------------------------------------
// Special constructors

TEST_F(SymdefArrayTest, ArrayViewOfAPointer) {
  struct Case {
    tdef* pointed;
    int32_t high;
  };
  ttestdef* huge = keep(new ttestdef(-1, 1));
  // The highest index is 2147483647 divided by the element size, less one. For LongInt this is
  // 536870911 - 1 = 536870910, and for 3 bytes 715827882 - 1 = 715827881, so the view always stays
  // below the size limit.
  const std::vector<Case> cases = {
      {longint_def, 536870910},
      {byte_def, 2147483646},
      {void_def, 2147483646},  // size 0 counts as 1
      {huge, 2147483646},      // an oversized element counts as 1 too
      {keep(new ttestdef(3, 1)), 715827881},
  };
  for (const Case& c : cases) {
    tpointerdef* pointer = keep(cpointerdef->create(ctor_def_create{}, c.pointed));
    tarraydef* view = keep(carraydef->create(ctor_def_create_view_of_pointer{}, pointer));
    EXPECT_EQ(view->low_range, 0);
    EXPECT_EQ(view->high_range, c.high);
    // The index type comes from the pointer and is not the fixture's default.
    EXPECT_EQ(view->range_def, pointer->array_index_type());
    EXPECT_EQ(view->element_def, c.pointed);
    EXPECT_EQ(view->array_options, tarraydefoptions({ado_IsConvertedPointer}));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SymdefArrayTest, OpenArrays) {
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  // The range 0..-1 is empty: the real length is known only at run time.
  EXPECT_EQ(open->low_range, 0);
  EXPECT_EQ(open->high_range, -1);
  EXPECT_EQ(open->range_def, size_sint_def);
  EXPECT_EQ(open->array_options, tarraydefoptions({ado_OpenArray}));
  open->assign_element_type(byte_def);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(def_is_open_array(open));
  EXPECT_EQ(open->element_count(), 0);
  // Unlike a range that is too large, which gives -1, asking for the size of an open array is an
  // error of the caller.
  expect_internal_error(99080501, [&] { open->byte_size(); });
}

// ---------------------------------------------------------------------------
// Shared arrays

TEST_F(SymdefArrayTest, SharedArraysAreMadeOncePerModuleAndOptions) {
  tarraydef* plain = tarraydef::get_shared_plain(byte_def, 10);
  // The same pointer must come back: a shared array is looked up by element, count and options,
  // and made only when none is found.
  EXPECT_EQ(tarraydef::get_shared_plain(byte_def, 10), plain);
  EXPECT_EQ(plain->low_range, 0);
  // The argument is a number of elements, so 10 gives the range 0..9.
  EXPECT_EQ(plain->high_range, 9);
  EXPECT_EQ(plain->range_def, size_sint_def);
  EXPECT_EQ(plain->element_def, byte_def);
  EXPECT_TRUE(plain->array_options.empty());
  // Put into the element's table for shared definitions.
  EXPECT_EQ(plain->owner, unit);

  tarraydef* vector = tarraydef::get_shared_vector(byte_def, 10);
  EXPECT_NE(vector, plain);
  EXPECT_TRUE(vector->is_vector());
  // The general function with the vector option finds the array that the special one made.
  EXPECT_EQ(tarraydef::get_shared(byte_def, 10, {ado_IsVector}), vector);
  EXPECT_NE(tarraydef::get_shared_plain(byte_def, 11), plain);
  EXPECT_NE(tarraydef::get_shared_plain(ansichar_def, 10), plain);

  // Another module gets its own.
  other_module = new tmodule(nullptr, "OTHER", "", true);
  auto* other_unit = new tglobalsymtable("Other", other_module->unit_index);
  tables.push_back(other_unit);
  other_module->global_symtable = other_unit->share();
  // byte_def still belongs to the first module's unit, yet the new array goes into the table of
  // the module that is now current.
  current_module = other_module;
  tarraydef* other = tarraydef::get_shared_plain(byte_def, 10);
  EXPECT_NE(other, plain);
  EXPECT_EQ(other->owner, other_unit);
  current_module = module;
  // The first module still finds its own array after the switch.
  EXPECT_EQ(tarraydef::get_shared_plain(byte_def, 10), plain);
}

TEST_F(SymdefArrayTest, SharedArraysIgnoreTheCurrentScope) {
  // A table on top of the stack would normally receive new definitions; a shared array must not
  // land there, as it has to outlive the scope.
  auto* scope = new tglobalsymtable("Scope", module->unit_index);
  tables.push_back(scope);
  TSymtablestack stack;
  stack.push(scope);
  symtable_stack = &stack;
  tarraydef* shared = tarraydef::get_shared_plain(byte_def, 3);
  // The caller's stack must be in place again after the call.
  EXPECT_EQ(symtable_stack, &stack);
  EXPECT_EQ(shared->owner, unit);
  EXPECT_EQ(scope->def_list->count(), 0);
  // The stack is a local variable, so the global is cleared before it goes out of scope.
  symtable_stack = nullptr;
}

TEST_F(SymdefArrayTest, UnownedSharedArrays) {
  // Not registered while the implementation is compiled: marked.
  module->in_interface = false;
  // Without an owning table the array gets no module id, and the option marks it as a definition
  // that no table frees.
  tarraydef* plain = tarraydef::get_shared_plain_unowned(byte_def, 4);
  EXPECT_FALSE(plain->has_module_id());
  EXPECT_TRUE(plain->def_options.contains(df_not_registered_no_free));
  tarraydef* vector = tarraydef::get_shared_vector_unowned(byte_def, 4);
  EXPECT_TRUE(vector->is_vector());
  EXPECT_TRUE(vector->def_options.contains(df_not_registered_no_free));
  // Registered at once in the interface: not marked.
  module->in_interface = true;
  // A new length, so that the array of 4 made above cannot be handed out again.
  tarraydef* registered = tarraydef::get_shared_plain_unowned(byte_def, 5);
  EXPECT_TRUE(registered->has_module_id());
  EXPECT_FALSE(registered->def_options.contains(df_not_registered_no_free));
}

TEST_F(SymdefArrayTest, SharedArrayWithoutModuleIsAnInternalError) {
  // Shared arrays are kept per module, so without a current module there is nowhere to look them
  // up.
  current_module = nullptr;
  expect_internal_error(2011081301, [&] { tarraydef::get_shared_plain(byte_def, 1); });
  current_module = module;
}

// ---------------------------------------------------------------------------
// Other queries and copies

TEST_F(SymdefArrayTest, InitialisationPublishingAndCopies) {
  ttestdef* managed = keep(new ttestdef(4, 4, true));
  // A dynamic array needs this whatever its elements are; a fixed one only when its element type
  // does, as the next two lines show.
  EXPECT_TRUE(array_of(byte_def, 0, -1, {ado_IsDynamicArray})->needs_init_final());
  EXPECT_TRUE(array_of(managed, 0, 1)->needs_init_final());
  EXPECT_FALSE(array_of(byte_def, 0, 1)->needs_init_final());
  EXPECT_EQ(array_of(byte_def, 0, -1, {ado_IsDynamicArray})->can_be_published(), pp_publish);
  EXPECT_EQ(array_of(byte_def, 0, 1)->can_be_published(), pp_error);

  // A copy takes over range, index type, options and element type without
  // checking the size again.
  tarraydef* too_large = array_of(byte_def, 0, std::numeric_limits<int32_t>::max());
  // Drops the message that making the oversized array has just caused, so that a message from
  // copying would stand out.
  messages.clear();
  tstoreddef* copy = keep(too_large->duplicate());
  auto* array_copy = dynamic_cast<tarraydef*>(copy);
  ASSERT_NE(array_copy, nullptr);
  EXPECT_NE(array_copy, too_large);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(array_copy->high_range, too_large->high_range);
  EXPECT_EQ(array_copy->range_def, longint_def);
  EXPECT_EQ(array_copy->element_def, byte_def);
  EXPECT_NE(array_copy->array_symtable, nullptr);
  // Each array owns its table, so a copy must get a new one; a shared table would have two owners.
  EXPECT_NE(array_copy->array_symtable, too_large->array_symtable);
  // Two options and a low bound other than 0 show that the copy does not fall back to defaults.
  tarraydef* bit_packed = array_of(byte_def, 2, 5, {ado_IsBitPacked, ado_IsVector});
  auto* packed_copy = dynamic_cast<tarraydef*>(keep(bit_packed->duplicate()));
  EXPECT_EQ(packed_copy->array_options, bit_packed->array_options);
  EXPECT_EQ(packed_copy->low_range, 2);
}

TEST_F(SymdefArrayTest, AnswersToTheStoredDefinitionsAndTables) {
  tarraydef* dynamic = array_of(byte_def, 0, -1, {ado_IsDynamicArray});
  tarraydef* fixed = array_of(longint_def, 1, 10);
  EXPECT_TRUE(def_is_dynamic_array(dynamic));
  EXPECT_FALSE(def_is_dynamic_array(fixed));
  EXPECT_TRUE(dynamic->is_implicit_pointer_value());
  EXPECT_TRUE(def_is_static_array(fixed));
  EXPECT_EQ(fixed->element_def, longint_def);
  EXPECT_EQ(fixed->element_count(), 10);
  EXPECT_FALSE(def_is_static_array(dynamic));
  EXPECT_FALSE(def_is_static_array(byte_def));
  EXPECT_TRUE(def_is_ordinal(byte_def));
  // void_def is made by the same class as the ordinals, so the test must go by the kind and not by
  // the class.
  EXPECT_FALSE(def_is_ordinal(void_def));
  EXPECT_FALSE(def_is_ordinal(fixed));
}

// ---------------------------------------------------------------------------
// Unit files

TEST_F(SymdefArrayTest, EntryRoundTripsThroughAUnitFile) {
  struct Case {
    const char* name;
    int32_t low, high;
    tarraydefoptions options;
  };
  // The last case makes no sense as a type; it sets the options together so that one missing from
  // the stored set would be noticed.
  const std::vector<Case> cases = {
      {"static", -3, 7, {}},
      {"dynamic", 0, -1, {ado_IsDynamicArray}},
      {"open array of const", 0, -1, {ado_OpenArray, ado_IsArrayOfConst}},
      {"every option",
       0,
       1,
       {ado_IsConvertedPointer, ado_IsDynamicArray, ado_IsVariant, ado_IsConstructor,
        ado_IsArrayOfConst, ado_IsConstString, ado_IsBitPacked, ado_IsVector, ado_IsGeneric,
        ado_OpenArray}},
  };
  for (const Case& c : cases) {
    // word_def is not the default index type, so the check below fails unless the reference was
    // really stored and read.
    tarraydef* def = array_of(byte_def, c.low, c.high, c.options, word_def);
    // Registering comes first, as it gives the id that is written, and encoding the references
    // must also come before the writing.
    def->register_with_module();
    def->encode_references();
    {
      // The inner block ends the writer's life before the same file is opened for reading.
      Tcompilerppufile file(path("single"));
      ASSERT_TRUE(file.create_for_writing());
      def->write_to_unit_file(file);
      file.store_header();
      file.finish_and_close();
    }
    Tcompilerppufile file(path("single"));
    ASSERT_TRUE(file.open_for_reading());
    ASSERT_EQ(file.next_entry(), ibarraydef) << c.name;
    // The loader is picked by the entry number, counted from ibfirstdef.
    tdef* loaded = keep(def_entry_loaders[ibarraydef - ibfirstdef](file));
    EXPECT_FALSE(file.error) << c.name;
    // A loaded entry holds only encoded references; element_def and range_def can be used after
    // this call.
    loaded->resolve_references();
    auto* back = dynamic_cast<tarraydef*>(loaded);
    ASSERT_NE(back, nullptr) << c.name;
    EXPECT_EQ(back->def_id, def->def_id) << c.name;
    EXPECT_EQ(back->low_range, c.low) << c.name;
    EXPECT_EQ(back->high_range, c.high) << c.name;
    EXPECT_EQ(back->array_options, c.options) << c.name;
    EXPECT_EQ(back->element_def, byte_def) << c.name;
    EXPECT_EQ(back->range_def, word_def) << c.name;
    ASSERT_NE(back->array_symtable, nullptr) << c.name;
    // The link from the table back to its array is rebuilt while loading.
    EXPECT_EQ(back->array_symtable->def_owner, back) << c.name;
    EXPECT_EQ(back->array_symtable->symtable_type, arraysymtable) << c.name;
  }
}

TEST_F(SymdefArrayTest, ArrayTableFollowsTheEntryInsideAUnitTable) {
  auto* written = new tglobalsymtable("Written", module->unit_index);
  tables.push_back(written);
  // The fixture's unit, which holds LongInt, stays the interface.
  module->local_symtable = written->share();
  // Added before the array, so the two come back as items 0 and 1.
  torddef* element = corddef->create(ctor_def_create{}, u8bit, s(0), s(9), false);
  written->add_def(element);
  element->register_with_module();
  tarraydef* array = carraydef->create(ctor_def_create{}, 1, 4, longint_def);
  written->add_def(array);
  array->register_with_module();
  array->assign_element_type(element);
  // A definition made inside the array type.
  torddef* inner = corddef->create(ctor_def_create{}, s16bit, s(-1), s(1), false);
  // The inner definition goes only into the array's own table and is not registered by hand.
  array->array_symtable->add_def(inner);
  written->encode_references();
  // Encoding the table also reaches the definitions inside the array and gives them their ids;
  // without one the inner definition could not be referred to.
  ASSERT_TRUE(inner->has_module_id());
  {
    Tcompilerppufile file(path("table"));
    ASSERT_TRUE(file.create_for_writing());
    written->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }

  auto* read = new tglobalsymtable("Read", module->unit_index);
  tables.push_back(read);
  Tcompilerppufile file(path("table"));
  ASSERT_TRUE(file.open_for_reading());
  read->load_from_unit_file(file);
  EXPECT_FALSE(file.error);
  // Two and not three: the inner definition belongs to the array's table and must not appear in
  // the outer one.
  ASSERT_EQ(read->def_list->count(), 2);
  auto* element_back = dynamic_cast<torddef*>(read->def_list->item_at(0));
  auto* array_back = dynamic_cast<tarraydef*>(read->def_list->item_at(1));
  ASSERT_NE(element_back, nullptr);
  ASSERT_NE(array_back, nullptr);
  EXPECT_EQ(array_back->owner, read);
  // The element resolves to the newly loaded definition, while the index type leads to the LongInt
  // of the fixture's unit, which was not part of the file.
  EXPECT_EQ(array_back->element_def, element_back);
  EXPECT_EQ(array_back->range_def, longint_def);
  EXPECT_EQ(array_back->low_range, 1);
  EXPECT_EQ(array_back->high_range, 4);
  ASSERT_EQ(array_back->array_symtable->def_list->count(), 1);
  auto* inner_back = dynamic_cast<torddef*>(array_back->array_symtable->def_list->item_at(0));
  ASSERT_NE(inner_back, nullptr);
  EXPECT_EQ(inner_back->ord_kind, s16bit);
  EXPECT_EQ(inner_back->def_id, inner->def_id);
  // The owner is the table of the loaded array and not the unit table around it.
  EXPECT_EQ(inner_back->owner, array_back->array_symtable);
}

}  // namespace
