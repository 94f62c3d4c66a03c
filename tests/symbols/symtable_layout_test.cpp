// Field layout of records and objects: offsets, sizes and alignments for
// every packing setting, bit-packed records, field reordering, variant
// parts, padding, the questions asked about a layout, and the offsets of
// nested fields that need a management operator.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symglobals.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/message_numbers.h"

namespace {

// ---------------------------------------------------------------------------
// Types of any size and alignment, and field symbols

// A type of a given kind, size and alignment (arrays and records whose
// sizes no real declaration would give so simply).
class tlaydef : public tdef {
public:
  // The initialisers read the parameters, which hide the members of the same name, so moving from
  // name here empties only the argument. Size and alignment are not checked against each other,
  // which is how a test gets 12 bytes aligned at 6.
  tlaydef(tdeftyp kind, std::string name, int64_t size, int32_t alignment)
      : tdef(kind), name(std::move(name)), size(size), alignment(alignment) {}
  int64_t byte_size() const override { return size; }
  int32_t natural_alignment() const override { return alignment; }
  std::string display_name() const override { return name; }
  std::string enclosing_types_prefix() const override { return ""; }

  std::string name;
  int64_t size;
  int32_t alignment;
};

// A field; its register class starts as an integer register so that the
// tests see placing reset it.
class tlaysym : public tfieldvarsym {
public:
  tlaysym(std::string_view name, tdef* type)
      : tfieldvarsym(ctor_sym_create{}, name, vs_value, type, tvaroptions{}) {
    register_class = vr_intreg;
  }
  // Reads the mark that merging a variant part leaves on the first field it moves in.
  bool first_field() const { return var_options.contains(vo_is_first_field); }
};

// A symbol that is no variable.
class tlayconst : public tsym {
public:
  explicit tlayconst(std::string_view name) : tsym(constsym, name) {}
};

// Stands in for the global error type during each test, so a query that gives up can be recognised
// by comparing its result with the address of this object.
tlaydef error_def(errordef, "<error>", 0, 1);

// Fixture that gives each test a fresh unit table, a set of basic types and captured messages.
// Records are built through new_record or record_type, filled with field, and closed with
// pad_to_alignment; sizes and record alignments are final only after that last call. Tests may
// change active_settings freely, because saved_settings holds the earlier value.
class SymtableLayoutTest : public ::testing::Test {
protected:
  // Modules are numbered for the whole run: the suite makes its own once.
  static void SetUpTestSuite() { module = new tmodule(nullptr, "LAYOUT", "", true); }
  static void TearDownTestSuite() { delete module; }

  // The init calls come first because the helpers below create types through globals such as
  // corddef and crecorddef, and the basic types at the end are already made that way.
  void SetUp() override {
    init_symdef_ord();
    init_symdef_array();
    init_symdef_record();
    init_symdef_object();
    init_symsym();
    init_symvar();
    // A cap of 8 lets a double keep its full alignment under C packing; the test of the C limit
    // lowers it to 4 for one case.
    active_settings.align_info.max_c_record_align = 8;
    current_module = module;
    // This table is kept first, so it is the last one released in TearDown, after any variant
    // tables a test has added.
    unit_table = keep(new tstaticsymtable("Layout", module->unit_index));

    byte_type = ordinal(u8bit);
    word_type = ordinal(u16bit);
    longint_type = ordinal(s32bit);
    int64_type = ordinal(s64bit);
    double_type = real(s64real);
    single_type = real(s32real);
  }
  void TearDown() override {
    // Tables are released in the reverse of the order in which they were kept. A test that
    // releases a kept table itself must take it out of the list first, or it would be released
    // twice here.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
  }

  // Registers a table for release in TearDown and hands back the same pointer with its own type,
  // so the call can wrap a new expression.
  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  // The new type is entered in unit_table; neither this helper nor the tests delete it.
  tlaydef* type(tdeftyp kind, const std::string& name, int64_t size, int32_t alignment) {
    auto* def = new tlaydef(kind, name, size, alignment);
    unit_table->add_def(def);
    return def;
  }
  // An ordinal type of the kind; a range of 2^bits values when bits is given.
  tdef* ordinal(tordtype kind, int64_t bits = 0) {
    int64_t low = 0, high = 0;
    switch (kind) {
      // Three bits give the range 0..7 and seven bits 0..127. Only this kind looks at bits; the
      // others ignore the argument and use their fixed range.
      case u8bit: high = bits != 0 ? (int64_t{1} << bits) - 1 : 255; break;
      case u16bit: high = 65535; break;
      case s32bit: low = -2147483648LL; high = 2147483647LL; break;
      default: low = std::numeric_limits<int64_t>::min(); high = std::numeric_limits<int64_t>::max();
    }
    torddef* def = corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                   constexpr_from_int64(high), false);
    unit_table->add_def(def);
    return def;
  }
  // A record type with its own table.
  trecorddef* record_type(const std::string& name, int8_t packing = 0, int8_t min_alignment = 1) {
    // The member table is made first and handed to the record definition, which then offers it as
    // member_table. Packing and minimum alignment belong to the table, not to the definition.
    auto* members = new trecordsymtable(name, packing, min_alignment);
    trecorddef* def = crecorddef->create(ctor_def_create{}, name, members);
    unit_table->add_def(def);
    return def;
  }
  // Returns only the table, since most layout tests need nothing else; the record type is still
  // reachable through def_owner. The cast holds because record_type always creates a
  // trecordsymtable.
  trecordsymtable* new_record(int8_t packing, int8_t min_alignment = 1) {
    return static_cast<trecordsymtable*>(record_type("TRec", packing, min_alignment)->member_table);
  }
  // An old-style object type with its own table.
  tobjectdef* object_type(const std::string& name) {
    tobjectdef* def = cobjectdef->create(ctor_def_create{}, odt_object, name, nullptr, false);
    unit_table->add_def(def);
    return def;
  }
  tdef* real(tfloattype kind) {
    tfloatdef* def = cfloatdef->create(ctor_def_create{}, kind, false);
    unit_table->add_def(def);
    return def;
  }
  // Enters a field and places it.
  tlaysym* field(tabstractrecordsymtable* table, const std::string& name, tdef* field_type) {
    auto* sym = new tlaysym(name, field_type);
    // The symbol must belong to the table before it is placed: placing a field owned by another
    // table is an internal error, as PlacingChecksTheFieldFirst shows.
    table->add_symbol(sym, true);
    table->place_field(sym, vis_public);
    return sym;
  }
  // Finishes a record type: its size and alignment come from its table.
  static void finish(trecorddef* def) { def->member_table->pad_to_alignment(); }
  // Declares the record's Initialize operator with its routine.
  tprocdef* declare_initialize(trecorddef* def) {
    // Declaring takes two parts: the note in the table that the operator exists, and below it an
    // operator symbol whose overloads hold the routine. With the note alone, asking for operator
    // offsets ends in an internal error.
    static_cast<trecordsymtable*>(def->member_table)
        ->note_declared_management_operator(mop_initialize);
    // Operator symbols are kept under their lower-case operator name.
    tprocsym* sym = cprocsym->create(ctor_sym_create{},
                                     std::string("$") + overloaded_operator_names[_OP_INITIALIZE]);
    def->member_table->add_symbol(sym, false);
    auto* routine = new tprocdef(2, false);
    routine->proc_type = potype_operator;
    def->member_table->add_def(routine);
    // The routine is returned as well, so a test can check that the offset entries point to this
    // very definition.
    sym->overloads.append(routine);
    return routine;
  }

  std::vector<int32_t> message_numbers() const { return all_message_numbers(capture.messages); }
  std::vector<std::string> message_texts() const { return capture.messages.texts(); }

  static inline tmodule* module = nullptr;
  tstaticsymtable* unit_table = nullptr;
  std::vector<TSymtable*> tables;
  tdef *byte_type, *word_type, *longint_type, *int64_type, *double_type, *single_type;
  // Copies the settings before a test touches them, so that switches such as cs_opt_reorder_fields
  // do not leak into the next test.
  tsavedglobal<tsettings> saved_settings{active_settings};
  tsavedglobal<tdef*> saved_error_type{error_type, &error_def};
  // The catalogue with every message shown with its number (the compile
  // status comes back at the end), the messages and the internal errors.
  tmessagecapture capture{true};
  // Must stay below capture: members are initialised in the order of their declaration, and this
  // reference binds to a part of capture.
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

// The unit depends on the table: bytes for ordinary records, bits for bit-packed ones.
std::vector<int32_t> offsets_of(const std::vector<tlaysym*>& fields) {
  std::vector<int32_t> offsets;
  for (const tlaysym* f : fields) offsets.push_back(f->field_offset);
  return offsets;
}

// ---------------------------------------------------------------------------
// Placing fields

TEST(SymtableLayoutAlignment, LargestAlignmentThatFitsAtTheOffset) {
  struct Case {
    int64_t offset;
    int32_t alignment, expected;
  };
  // For a nonzero alignment each expected value is the greatest common divisor of offset and
  // alignment: 48 with 32 gives 16, and 8 with 12 gives 4. Offset 0 suits any alignment, so 8
  // stays 8. An alignment of 0 is treated as 1.
  const std::vector<Case> cases = {
      {0, 8, 8},  {16, 8, 8}, {4, 8, 4},  {2, 8, 2},   {3, 8, 1},  {32, 16, 16},
      {48, 32, 16}, {6, 4, 2}, {5, 1, 1}, {12, 12, 12}, {8, 12, 4}, {5, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(alignment_at_offset(c.offset, c.alignment), c.expected)
        << c.offset << " " << c.alignment;
}

TEST_F(SymtableLayoutTest, ByteLongIntWordForEachPacking) {
  struct Case {
    int8_t packing;
    int8_t min_alignment;
    std::vector<int32_t> offsets;
    int32_t size, record_alignment, largest;
    uint16_t padding;
  };
  // With natural alignment the byte sits at 0, the longint at 4 and the word at 8, so the data
  // ends at 10 and is padded by 2 to 12. Packing 2 moves the longint to 2 and the word to 6, which
  // ends at 8 with no padding. Packing 8 changes nothing, because no field here needs more than 4.
  const std::vector<Case> cases = {
      {natural_field_alignment, 1, {0, 4, 8}, 12, 4, 4, 2},
      // Packed fields only count with the alignment they have at their offset.
      {1, 1, {0, 1, 5}, 7, 1, 1, 0},
      {2, 1, {0, 2, 6}, 8, 2, 2, 0},
      {8, 1, {0, 4, 8}, 12, 4, 4, 2},
      {natural_field_alignment, 4, {0, 4, 8}, 12, 4, 4, 2},
      {c_field_alignment, 1, {0, 4, 8}, 12, 4, 4, 2},
      {mac68k_field_alignment, 1, {0, 2, 6}, 8, 2, 2, 0},
  };
  for (const Case& c : cases) {
    trecordsymtable* table = new_record(c.packing, c.min_alignment);
    const std::vector<tlaysym*> fields = {field(table, "b", byte_type),
                                          field(table, "l", longint_type),
                                          field(table, "w", word_type)};
    table->pad_to_alignment();
    // Widened to int because an int8_t would be written to the failure text as a character.
    const int packing = c.packing;
    EXPECT_EQ(offsets_of(fields), c.offsets) << packing;
    EXPECT_EQ(table->data_size, c.size) << packing;
    EXPECT_EQ(table->record_alignment, c.record_alignment) << packing;
    EXPECT_EQ(table->largest_field_alignment, c.largest) << packing;
    EXPECT_EQ(table->padding_size, c.padding) << packing;
    // The tlaysym constructor set an integer register, so this value shows that placing cleared
    // it.
    EXPECT_EQ(fields[0]->register_class, vr_none) << packing;
    EXPECT_EQ(fields[0]->visibility, vis_public) << packing;
  }
  EXPECT_TRUE(capture.messages.empty());
}

TEST_F(SymtableLayoutTest, MinimumAlignmentSpacesSmallFields) {
  // The minimum of 4 pushes the second byte from 1 to 4 but does not raise the record's own
  // alignment, so no padding follows the last byte.
  trecordsymtable* table = new_record(natural_field_alignment, 4);
  const std::vector<tlaysym*> fields = {field(table, "a", byte_type), field(table, "b", byte_type)};
  table->pad_to_alignment();
  EXPECT_EQ(offsets_of(fields), (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(table->data_size, 5);  // the largest alignment met is 1
}

TEST_F(SymtableLayoutTest, CLayoutLimitGrowsWithTheFields) {
  struct Case {
    int32_t max_c_align;
    std::vector<tdef*> types;
    std::vector<int32_t> offsets;
    int32_t size;
    int8_t limit;
  };
  // The limit starts low and rises with the fields, up to the configured maximum. A byte and a
  // double under a maximum of 8 give offsets 0 and 8 and size 16; under 4 the double moves to 4
  // and the size is 12. A word and a byte end at 3 and are padded to 4, since the limit reached
  // only 2.
  const std::vector<Case> cases = {
      {8, {byte_type, double_type}, {0, 8}, 16, 8},
      {4, {byte_type, double_type}, {0, 4}, 12, 4},
      {8, {byte_type, byte_type}, {0, 1}, 2, 1},
      {8, {word_type, byte_type}, {0, 2}, 4, 2},
  };
  for (const Case& c : cases) {
    // Set before the fields are placed, because the cap takes effect while the offsets are being
    // worked out.
    active_settings.align_info.max_c_record_align = c.max_c_align;
    trecordsymtable* table = new_record(c_field_alignment);
    std::vector<tlaysym*> fields;
    for (tdef* t : c.types) fields.push_back(field(table, "f" + std::to_string(fields.size()), t));
    table->pad_to_alignment();
    EXPECT_EQ(offsets_of(fields), c.offsets);
    EXPECT_EQ(table->field_alignment_limit, c.limit);
    EXPECT_EQ(table->record_alignment, c.limit);
    EXPECT_EQ(table->data_size, c.size);
  }
}

TEST_F(SymtableLayoutTest, CLayoutWarnsAboutOddlyAlignedArrays) {
  tlaydef* odd_array = type(arraydef, "TSixes", 12, 6);
  trecordsymtable* table = new_record(c_field_alignment);
  field(table, "a", odd_array);
  // An assertion rather than an expectation, since the next line reads the first message and would
  // index an empty list if none came.
  ASSERT_EQ(message_numbers(), (std::vector<int32_t>{5034}));
  EXPECT_EQ(message_texts()[0], "Type \"TSixes\" is not aligned correctly in current record for C");
  // A record of that alignment is not an array: no warning.
  capture.messages.clear();
  field(table, "b", type(recorddef, "TOdd", 12, 6));
  EXPECT_TRUE(capture.messages.empty());
}

TEST_F(SymtableLayoutTest, BitPackedFields) {
  tdef* three_bits = ordinal(u8bit, 3);
  tdef* five_bits = ordinal(u8bit, 5);
  tdef* seven_bits = ordinal(u8bit, 7);
  struct Case {
    std::vector<tdef*> types;
    std::vector<int32_t> bit_offsets;
    int32_t bit_size, size;
  };
  // Small ordinals follow each other bit by bit, even across a byte boundary: 3 bits and 7 bits
  // take bits 0 to 9, which is 2 bytes. A single starts at a whole byte, so after 3 bits it moves
  // to bit 8 and ends at 40; another 3 bits then make 43 bits, or 6 bytes.
  const std::vector<Case> cases = {
      {{three_bits, five_bits, single_type}, {0, 3, 8}, 40, 5},
      {{three_bits, seven_bits}, {0, 3}, 10, 2},
      {{three_bits, single_type, three_bits}, {0, 8, 40}, 43, 6},
  };
  for (const Case& c : cases) {
    trecordsymtable* table = new_record(bit_field_alignment);
    std::vector<tlaysym*> fields;
    for (tdef* t : c.types) fields.push_back(field(table, "f" + std::to_string(fields.size()), t));
    EXPECT_EQ(offsets_of(fields), c.bit_offsets);
    EXPECT_EQ(table->data_bit_size, c.bit_size);
    EXPECT_EQ(table->data_size, c.size);
    // Padding leaves a bit-packed record as it was: the alignment is 1 and the size is already the
    // bit size rounded up to whole bytes.
    table->pad_to_alignment();
    EXPECT_EQ(table->record_alignment, 1);
    EXPECT_EQ(table->data_size, c.size);
    EXPECT_TRUE(table->is_bit_packed());
  }
  // Byte offsets have no meaning in a bit-packed table, so asking for an aligned one directly is
  // an internal error. The field is only added, not placed, to reach that call on its own.
  expect_internal_error(2012071301, [&] {
    trecordsymtable* table = new_record(bit_field_alignment);
    int8_t limit = 1;
    auto* sym = new tlaysym("x", byte_type);
    table->add_symbol(sym, false);
    table->aligned_field_offset(sym, 0, limit);
  });
}

TEST_F(SymtableLayoutTest, RecordsTooLargeAreReportedAndClamped) {
  // A 300 MB field cannot be measured in 32-bit bits.
  tlaydef* huge = type(arraydef, "THuge", 300 * 1024 * 1024, 1);
  trecordsymtable* bit_packed = new_record(bit_field_alignment);
  field(bit_packed, "h", huge);
  // In bits the field needs 300 * 1024 * 1024 * 8 = 2516582400, above the 32-bit maximum of
  // 2147483647. The one placement reports twice, and both sizes are clamped to that maximum
  // although the byte count alone would fit.
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5040, 5040}));
  EXPECT_EQ(message_texts()[0], "Data element too large");
  EXPECT_EQ(bit_packed->data_size, 2147483647);
  EXPECT_EQ(bit_packed->data_bit_size, 2147483647);
  EXPECT_EQ(counted_errors(), 2);

  capture.messages.clear();
  tlaydef* big = type(arraydef, "TBig", 1500000000, 1);
  trecordsymtable* table = new_record(natural_field_alignment);
  tlaysym* first = field(table, "a", big);
  EXPECT_TRUE(capture.messages.empty());
  // The first field ends at 1500000000, which still fits, so the second gets a valid offset there.
  // Only its end at 3000000000 is too large, so one message comes and just the size is clamped.
  tlaysym* second = field(table, "b", big);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5040}));
  EXPECT_EQ(first->field_offset, 0);
  EXPECT_EQ(second->field_offset, 1500000000);
  EXPECT_EQ(table->data_size, 2147483647);
  // Padding a clamped record does not wrap around.
  table->record_alignment = 4;
  table->pad_to_alignment();
  // Rounding 2147483647 up to a multiple of 4 would give 2147483648, which a signed 32-bit size
  // cannot hold, so the clamped value has to stay.
  EXPECT_EQ(table->data_size, 2147483647);
}

TEST_F(SymtableLayoutTest, PlacingChecksTheFieldFirst) {
  trecordsymtable* table = new_record(natural_field_alignment);
  trecordsymtable* other = new_record(natural_field_alignment);
  auto* stranger = new tlaysym("s", byte_type);
  other->add_symbol(stranger, false);
  expect_internal_error(200602031, [&] { table->place_field(stranger, vis_public); });
  tlaysym* placed = field(table, "p", byte_type);
  // The field helper has already placed this one; placing the same field a second time is refused
  // with its own error number.
  expect_internal_error(200602032, [&] { table->place_field(placed, vis_public); });
}

TEST_F(SymtableLayoutTest, ManagedOperatorsComeFromNestedRecordsAndObjects) {
  trecorddef* inner = record_type("TInner");
  static_cast<trecordsymtable*>(inner->member_table)
      ->note_declared_management_operator(mop_initialize);
  // Set directly, without a declaration, as for an operator that TInner needs only because of its
  // own contents. Declared and merely needed operators must both reach the enclosing record.
  inner->member_table->managed_operators.include(mop_finalize);
  tobjectdef* object = object_type("TObj");
  object->member_table->managed_operators.include(mop_copy);

  trecordsymtable* table = new_record(natural_field_alignment);
  field(table, "i", inner);
  field(table, "o", object);
  EXPECT_TRUE(table->managed_operators.contains(mop_initialize));
  EXPECT_TRUE(table->managed_operators.contains(mop_finalize));
  EXPECT_TRUE(table->managed_operators.contains(mop_copy));
  EXPECT_FALSE(table->managed_operators.contains(mop_addref));
  // What nested fields need is collected in managed_operators only. declared_operators stays
  // reserved for operators the record declares itself.
  EXPECT_FALSE(table->declared_operators.contains(mop_initialize));
}

// ---------------------------------------------------------------------------
// Reordering

TEST_F(SymtableLayoutTest, ReorderingPutsLargeAlignmentsFirst) {
  // All four combinations run because reordering needs both the optimizer switch and the caller's
  // permission; with either one missing, the declared order stands.
  for (bool optimise : {true, false}) {
    for (bool allowed : {true, false}) {
      active_settings.optimizer_switch_set = toptimizerswitches();
      if (optimise) active_settings.optimizer_switch_set.include(cs_opt_reorder_fields);
      trecordsymtable* table = new_record(natural_field_alignment);
      auto* first = new tlaysym("first", byte_type);
      auto* big = new tlaysym("big", int64_type);
      auto* last = new tlaysym("last", byte_type);
      TZETypedList<tsym> list;
      for (tlaysym* f : {first, big, last}) {
        table->add_symbol(f, true);
        list.append(f);
      }
      table->place_field_list(list, allowed);
      table->pad_to_alignment();
      if (optimise && allowed) {
        // With the Int64 in front, the two bytes follow at 8 and 9, and the 10 bytes are padded to
        // 16. In declared order the Int64 must wait until 8 and the last byte lands at 16, so 17
        // bytes become 24.
        EXPECT_EQ(offsets_of({big, first, last}), (std::vector<int32_t>{0, 8, 9}));
        // The list passed in is itself rearranged, so a caller that walks it afterwards sees the
        // fields in layout order.
        EXPECT_EQ(list.item_at(0), big);
        EXPECT_EQ(list.item_at(1), first);  // equal alignments keep their order
        EXPECT_EQ(list.item_at(2), last);
        EXPECT_EQ(table->data_size, 16);
      } else {
        EXPECT_EQ(offsets_of({first, big, last}), (std::vector<int32_t>{0, 8, 16}));
        EXPECT_EQ(list.item_at(0), first);
        EXPECT_EQ(table->data_size, 24);
      }
    }
  }
}

TEST_F(SymtableLayoutTest, ReorderingFillsTheGapBeforeAField) {
  active_settings.optimizer_switch_set.include(cs_opt_reorder_fields);
  trecordsymtable* table = new_record(natural_field_alignment);
  field(table, "tag", byte_type);  // the list starts at offset 1
  auto* big = new tlaysym("big", int64_type);
  auto* word = new tlaysym("w", word_type);
  auto* small = new tlaysym("b", byte_type);
  auto* shared = new tlaysym("s", longint_type);
  // Marked static before placing, so that place_field_list passes over it although it stands in
  // the list.
  shared->sym_options.include(sp_static);
  TZETypedList<tsym> list;
  for (tlaysym* f : {small, shared, big, word}) {
    table->add_symbol(f, true);
    list.append(f);
  }
  table->place_field_list(list, true);
  // The Int64 cannot start before 8, so the byte goes to 1 and the word to 2, inside the gap after
  // the tag. Placed behind the Int64 they would take 16 and 18 and the data would end at 19
  // instead of 16.
  EXPECT_EQ(small->field_offset, 1);
  EXPECT_EQ(word->field_offset, 2);
  EXPECT_EQ(big->field_offset, 8);
  EXPECT_EQ(shared->field_offset, -1);  // static fields are not laid out
  EXPECT_EQ(table->data_size, 16);
  EXPECT_TRUE(internal_errors.empty());
}

// ---------------------------------------------------------------------------
// Variant parts

TEST_F(SymtableLayoutTest, VariantFieldsMoveInAtTheirOffset) {
  trecordsymtable* table = new_record(natural_field_alignment);
  tdef* record = table->def_owner;
  field(table, "tag", byte_type);

  // A variant part is laid out in a table of its own, counting from 0, and has no record type
  // behind it. It is kept because no record type holds it.
  auto* variant = keep(new trecordsymtable("", natural_field_alignment, 1));
  tlaysym* a = field(variant, "a", longint_type);
  tlaysym* b = field(variant, "b", word_type);
  tlaydef* local_type = new tlaydef(enumdef, "TLocal", 1, 1);
  // The qualified name calls the TSymtable version directly instead of going through virtual
  // dispatch.
  variant->TSymtable::add_def(local_type);

  table->data_size = 1;
  // Each field's offset in the variant table is raised by the given start: a moves from 0 to 4 and
  // b from 4 to 8. Symbols and types change owner, and only the first field moved in gets the
  // first-field mark.
  table->merge_variant_fields(variant, 4);
  EXPECT_EQ(a->field_offset, 4);
  EXPECT_EQ(b->field_offset, 8);
  EXPECT_TRUE(a->first_field());
  EXPECT_FALSE(b->first_field());
  EXPECT_EQ(a->owner, table);
  EXPECT_EQ(table->find_symbol("A"), a);
  EXPECT_EQ(table->find_symbol("B"), b);
  EXPECT_EQ(local_type->owner, table);
  EXPECT_EQ(table->data_size, 1);  // left to the caller
  EXPECT_EQ(table->largest_field_alignment, 4);
  // The merge itself sets this flag on the owning record type; queries such as
  // first_field_from_offset and single_field_type depend on it.
  EXPECT_TRUE(static_cast<trecorddef*>(record)->has_variant_part);
  EXPECT_TRUE(capture.messages.empty());

  // Releasing the variant table leaves what moved alone.
  tables.erase(std::find(tables.begin(), tables.end(), variant));
  // The table has just been taken out of the kept list, so TearDown will not release it again. The
  // checks after this would touch freed symbols if the variant table still owned them.
  variant->release();
  EXPECT_EQ(table->find_symbol("A"), a);
  EXPECT_EQ(a->real_name, "a");
  // The caller settles the size after merging. Here b ends at 10, and 12 is already a multiple of
  // the alignment 4, so padding adds nothing.
  table->assign_data_size(12);
  table->pad_to_alignment();
  EXPECT_EQ(table->data_size, 12);
}

TEST_F(SymtableLayoutTest, VariantFieldRepeatingAFixedNameIsADuplicate) {
  trecordsymtable* table = new_record(natural_field_alignment);
  tlaysym* fixed = field(table, "x", byte_type);
  auto* variant = keep(new trecordsymtable("", natural_field_alignment, 1));
  // Names are compared without regard to case, so X collides with the fixed x. Inside the variant
  // table alone there is no conflict; it shows only on merging.
  tlaysym* repeated = field(variant, "X", word_type);
  table->merge_variant_fields(variant, 2);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{5002, 5003}));
  EXPECT_EQ(message_texts()[0], "Duplicate identifier \"x\"");
  // The duplicate is reported but still entered: a lookup now finds the variant field, while the
  // fixed field remains owned by the table.
  EXPECT_EQ(table->find_symbol("X"), repeated);
  EXPECT_EQ(fixed->owner, table);
}

TEST_F(SymtableLayoutTest, BitPackedVariantsAndCLayoutAlignment) {
  tdef* three_bits = ordinal(u8bit, 3);
  trecordsymtable* packed = new_record(bit_field_alignment);
  auto* packed_variant = keep(new trecordsymtable("", bit_field_alignment, 1));
  tlaysym* p = field(packed_variant, "p", three_bits);
  tlaysym* q = field(packed_variant, "q", three_bits);
  tlaysym* r = field(packed_variant, "r", single_type);
  packed->assign_data_size(1);
  EXPECT_EQ(packed->data_bit_size, 8);
  packed->merge_variant_fields(packed_variant, 2);
  // The start is given in bytes even for bit-packed tables: 2 bytes are 16 bits, so the variant
  // offsets 0, 3 and 8 become 16, 19 and 24.
  EXPECT_EQ(offsets_of({p, q, r}), (std::vector<int32_t>{16, 19, 24}));
  EXPECT_EQ(packed->data_size, 1);
  // The byte size is left to the caller as usual, but the bit size has moved on to the start of
  // the variant, 2 * 8 = 16.
  EXPECT_EQ(packed->data_bit_size, 16);

  trecordsymtable* c_record = new_record(c_field_alignment);
  field(c_record, "c", byte_type);
  auto* c_variant = keep(new trecordsymtable("", c_field_alignment, 1));
  field(c_variant, "d", double_type);
  c_record->merge_variant_fields(c_variant, 8);
  // The fixed part alone needed an alignment of 1; the double in the variant raises it to 8, so
  // the whole record will be padded for it.
  EXPECT_EQ(c_record->largest_field_alignment, 8);
}

TEST_F(SymtableLayoutTest, VariantTableHoldsOnlyFields) {
  trecordsymtable* table = new_record(natural_field_alignment);
  auto* variant = keep(new trecordsymtable("", natural_field_alignment, 1));
  auto* constant = new tlayconst("c");
  variant->add_symbol(constant, false);
  // A constant is no field and has no offset to move, so merging stops with an internal error. By
  // then the symbol belongs to no table, which is why the test deletes it.
  expect_internal_error(200601272, [&] { table->merge_variant_fields(variant, 0); });
  // The variant table gave its symbols up before the error.
  delete constant;
}

// ---------------------------------------------------------------------------
// Padding

TEST_F(SymtableLayoutTest, RecordAlignmentIsSettledOnce) {
  struct Case {
    int8_t packing;
    int8_t preset;  // 1: not set yet
    int32_t size_before;
    int8_t expected_alignment;
    int32_t expected_size;
  };
  // Every table holds one Int64 and one Byte field (largest alignment 8).
  const std::vector<Case> cases = {
      {natural_field_alignment, 1, 9, 8, 16},
      {4, 1, 9, 4, 12},
      {16, 1, 9, 8, 16},
      {1, 1, 9, 1, 9},
      {mac68k_field_alignment, 1, 9, 2, 10},
      {natural_field_alignment, 32, 9, 32, 32},  // set by the declaration: stays
  };
  for (const Case& c : cases) {
    trecordsymtable* table = new_record(c.packing);
    // A value of 1 counts as not settled and lets pad_to_alignment choose; any other value set
    // beforehand would be taken as the declaration's choice.
    table->record_alignment = c.preset;
    field(table, "i", int64_type);
    field(table, "b", byte_type);
    EXPECT_EQ(table->data_size, c.size_before) << int(c.packing);
    table->pad_to_alignment();
    EXPECT_EQ(table->record_alignment, c.expected_alignment) << int(c.packing);
    EXPECT_EQ(table->data_size, c.expected_size) << int(c.packing);
    EXPECT_EQ(table->padding_size, c.expected_size - c.size_before) << int(c.packing);
  }
}

// ---------------------------------------------------------------------------
// Questions about a layout

TEST_F(SymtableLayoutTest, FirstFieldFromOffset) {
  trecordsymtable* table = new_record(natural_field_alignment);
  tlaysym* a = field(table, "a", longint_type);
  auto* shared = new tlaysym("s", longint_type);
  shared->sym_options.include(sp_static);
  shared->field_offset = 100;
  table->add_symbol(shared, false);
  tlaysym* b = field(table, "b", word_type);
  EXPECT_EQ(table->first_field_from_offset(0), a);
  // The query gives the first field that starts at or after the offset, not the one covering it:
  // offset 1 lies inside a, yet the answer is b at 4.
  EXPECT_EQ(table->first_field_from_offset(1), b);
  EXPECT_EQ(table->first_field_from_offset(4), b);
  // The static field claims offset 100 but is skipped, so nothing is found past b.
  EXPECT_EQ(table->first_field_from_offset(5), nullptr);
  static_cast<trecorddef*>(table->def_owner)->has_variant_part = true;
  expect_internal_error(2014090403, [&] { table->first_field_from_offset(0); });
}

TEST_F(SymtableLayoutTest, SingleFieldType) {
  // The bounds are inclusive, so 0..0 holds one element and 0..-1 none. Options are set before the
  // element type is assigned.
  auto array_of = [&](int64_t low, int64_t high, tarraydefoptions options = {}) {
    tarraydef* def = carraydef->create(ctor_def_create{}, low, high, longint_type);
    def->array_options = options;
    def->assign_element_type(double_type);
    unit_table->add_def(def);
    return def;
  };
  tarraydef* one_double = array_of(0, 0);
  tarraydef* two_doubles = array_of(0, 1);
  tarraydef* dynamic = array_of(0, -1, {ado_IsDynamicArray});  // not a plain static array
  trecorddef* wrapper = record_type("TWrapper");
  field(wrapper->member_table, "w", word_type);
  // Nested records are finished before they serve as field types, since their size and alignment
  // come from their table.
  finish(wrapper);
  trecorddef* pair = record_type("TPair");
  field(pair->member_table, "x", word_type);
  field(pair->member_table, "y", word_type);
  finish(pair);
  trecorddef* wrapped_array = record_type("TWrappedArray");
  field(wrapped_array->member_table, "a", one_double);
  finish(wrapped_array);

  struct Case {
    const char* what;
    std::vector<tdef*> fields;
    bool found;
    tdef* expected;
  };
  // The search goes down through one-field records and one-element arrays, so the record around a
  // one-element array ends at double. It stops at a record with two fields and returns that
  // record, but a two-element array makes the whole query fail. On failure the result is the error
  // type, not null.
  const std::vector<Case> cases = {
      {"one field", {longint_type}, true, longint_type},
      {"one-element array", {one_double}, true, double_type},
      {"two-element array", {two_doubles}, false, &error_def},
      {"dynamic array", {dynamic}, true, dynamic},
      {"record of one field", {wrapper}, true, word_type},
      {"record of a one-element array", {wrapped_array}, true, double_type},
      {"record of two fields", {pair}, true, pair},
      {"two fields", {longint_type, longint_type}, false, &error_def},
      {"no field", {}, false, &error_def},
  };
  for (const Case& c : cases) {
    trecordsymtable* table = new_record(natural_field_alignment);
    for (tdef* t : c.fields) field(table, "f" + std::to_string(table->sym_list->count()), t);
    tdef* result = nullptr;
    EXPECT_EQ(table->single_field_type(result), c.found) << c.what;
    EXPECT_EQ(result, c.expected) << c.what;
  }
  trecordsymtable* variant = new_record(natural_field_alignment);
  field(variant, "v", longint_type);
  // One field alone is not enough: with a variant part the query fails, even though the same
  // layout without the flag would succeed.
  static_cast<trecorddef*>(variant->def_owner)->has_variant_part = true;
  tdef* result = nullptr;
  EXPECT_FALSE(variant->single_field_type(result));
  EXPECT_EQ(result, &error_def);
}

TEST_F(SymtableLayoutTest, LayoutTwoFields) {
  struct Case {
    const char* what;
    std::vector<tdef*> fields;
    int32_t result, offset;
  };
  // The result is 2 when both fields have the same type, 1 when the types differ, and 0 when there
  // are not exactly two fields.
  const std::vector<Case> cases = {
      {"two of a kind", {longint_type, longint_type}, 2, 4},
      {"different kinds", {longint_type, single_type}, 1, 4},
      {"three fields", {byte_type, byte_type, byte_type}, 0, 0},
      {"one field", {int64_type}, 0, 0},
  };
  for (const Case& c : cases) {
    trecordsymtable* table = new_record(natural_field_alignment);
    for (tdef* t : c.fields) field(table, "f" + std::to_string(table->sym_list->count()), t);
    tdef *type1 = nullptr, *type2 = nullptr;
    // Starting from -1 and null shows that the call really fills the outputs; they are checked
    // only when the result is not 0.
    int32_t offset = -1;
    EXPECT_EQ(table->layout_two_fields(type1, type2, offset), c.result) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(type1, c.fields[0]) << c.what;
      EXPECT_EQ(type2, c.fields[1]) << c.what;
      EXPECT_EQ(offset, c.offset) << c.what;
    }
  }
  // Both at offset 0 (a union) does not count.
  trecordsymtable* table = new_record(natural_field_alignment);
  tlaysym* first = field(table, "a", longint_type);
  auto* second = new tlaysym("b", longint_type);
  table->add_symbol(second, false);
  // The offset is written by hand, because placing the field would move it behind the first one.
  second->field_offset = first->field_offset;
  tdef *type1, *type2;
  int32_t offset;
  EXPECT_EQ(table->layout_two_fields(type1, type2, offset), 0);
  // An object table does not count either.
  tobjectdef* object = object_type("TObj");
  field(object->member_table, "a", longint_type);
  field(object->member_table, "b", longint_type);
  EXPECT_EQ(object->member_table->layout_two_fields(type1, type2, offset), 0);
}

// ---------------------------------------------------------------------------
// Management operators of nested fields

TEST_F(SymtableLayoutTest, ManagementOperatorOffsetsOfNestedRecords) {
  trecorddef* managed = record_type("TManaged");
  tprocdef* initialize_routine = declare_initialize(managed);
  field(managed->member_table, "value", longint_type);
  finish(managed);

  trecorddef* holder = record_type("THolder");
  field(holder->member_table, "pad", word_type);
  // The word takes 0 and 1, so the managed record with its longint starts at 4 and THolder is 8
  // bytes long.
  field(holder->member_table, "m", managed);  // at 4
  finish(holder);

  trecordsymtable* table = new_record(natural_field_alignment);
  field(table, "b", byte_type);
  field(table, "direct", managed);  // at 4
  field(table, "nested", holder);   // at 8, its managed field at 8 + 4
  field(table, "plain", longint_type);

  auto* list = new tmanagementoperator_offset_list;
  // The search enters nested records and adds up the offsets on the way, so the managed field
  // inside nested is reported at 8 + 4 = 12. The fields b and plain add no entry.
  table->management_operator_offsets(mop_initialize, list);
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item_at(0)->routine, initialize_routine);
  EXPECT_EQ(list->item_at(0)->offset, 4);
  EXPECT_EQ(list->item_at(1)->routine, initialize_routine);
  EXPECT_EQ(list->item_at(1)->offset, 12);

  // The entries are copies: the caller may change them.
  list->item_at(0)->offset = 99;
  auto* again = new tmanagementoperator_offset_list;
  table->management_operator_offsets(mop_initialize, again);
  ASSERT_EQ(again->count(), 2);
  EXPECT_EQ(again->item_at(0)->offset, 4);

  // Operators no field needs give nothing.
  auto* none = new tmanagementoperator_offset_list;
  table->management_operator_offsets(mop_finalize, none);
  // Asking for no operator at all is allowed and leaves the list empty, just like an operator that
  // no field needs.
  table->management_operator_offsets(mop_none, none);
  EXPECT_EQ(none->count(), 0);

  // The caller owns both the list and the entries in it, and this call releases them together.
  free_list_of_records(list);
  free_list_of_records(again);
  free_list_of_records(none);
  expect_internal_error(2018082301,
                        [&] { table->management_operator_offsets(mop_initialize, nullptr); });
}

TEST_F(SymtableLayoutTest, ManagementOperatorWithoutItsRoutineIsInternalError) {
  // The operator is declared but no routine implements it.
  trecorddef* managed = record_type("TManaged");
  static_cast<trecordsymtable*>(managed->member_table)
      ->note_declared_management_operator(mop_initialize);
  finish(managed);
  trecordsymtable* table = new_record(natural_field_alignment);
  field(table, "m", managed);
  auto* list = new tmanagementoperator_offset_list;
  expect_internal_error(2018082302,
                        [&] { table->management_operator_offsets(mop_initialize, list); });
  // The list still belongs to the test after the error, so it is freed here as in the normal case.
  free_list_of_records(list);
}

}  // namespace
