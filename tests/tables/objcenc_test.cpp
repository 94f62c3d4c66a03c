// Objective-C type encodings: the encoding of every kind of type, nesting
// levels behind pointers, records with bit-packed fields and variant parts,
// the predefined types of the unit OBJC and the Variant layout, and the
// encodability check, which must answer what the encoder does.

#include "tables/objcenc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/globals.h"
#include "codegen/paramgr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

#include "tests/symbols/record_unit_fixture.h"

namespace {

// One expectation: the encoding (on failure: the text written up to the
// failure) and the failing type (nil: the encoding succeeds).
struct encoding_case {
  // Handed to SCOPED_TRACE by check(), so a failed expectation names the case it came from.
  std::string label;
  tdef* def;
  // Compared with the whole text, so a failing case also pins down where the encoder stopped. For
  // an array of Extended that is "[3!", with the bracket left open.
  std::string encoding;
  tdef* failing = nullptr;
};

// Fixture for the encoder and its checker. It adds types for one test at a time to the unit the
// base class supplies, and check() runs both functions over a table of cases. The unit OBJC and
// the system unit are absent until a test builds them, because their presence changes how ID, SEL,
// POBJC_CLASS and Variant are encoded.
class ObjcEncodingTest : public RecordUnitTest {
protected:
  void init_more_units() override {
    init_symdef_ptr();
    init_symdef_array();
    init_symdef_object();
    init_symdef_proc();
  }

  void SetUp() override {
    // The base goes first because it supplies the unit into which new_ord puts the types below.
    RecordUnitTest::SetUp();
    saved_system_table = system_unit_symtable;
    // Variant encoding depends on this global. Clearing it gives each test a start without a
    // layout record, which the first check of VariantUsesTheSystemLayoutRecord needs.
    system_unit_symtable = nullptr;
    word_type = new_ord(unit, "Word", u16bit, 0, 65535);
    // The upper bound 4294967295 does not fit a signed 32-bit integer, hence the LL suffix.
    cardinal_type = new_ord(unit, "Cardinal", u32bit, 0, 4294967295LL);
    int64_type = new_ord(unit, "Int64", s64bit, INT64_MIN, INT64_MAX);
    char_type = new_ord(unit, "Char", uchar, 0, 255);
    single_type = own(cfloatdef->create(ctor_def_create{}, s32real, false));
    double_type = own(cfloatdef->create(ctor_def_create{}, s64real, false));
    extended_type = own(cfloatdef->create(ctor_def_create{}, s80real, false));
    ansistring_type =
        own(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false));
  }

  void TearDown() override {
    // Non-null just in tests that called make_objc_unit. The test goes by objc_stack and not by
    // symtable_stack, because a test may clear the global itself and the stack must still be
    // deleted.
    if (objc_stack != nullptr) {
      delete objc_stack;
      // Cleared with the delete, or the global would go on pointing at a freed stack.
      symtable_stack = nullptr;
    }
    // Put back before the base tears down, so the global no longer refers to a table made for this
    // test.
    system_unit_symtable = saved_system_table;
    RecordUnitTest::TearDown();
  }

  // The unit's table owns what was made outside it.
  template <class T>
  T* own(T* def) {
    // A definition that already has an owner is left where it is; adding it again would give it a
    // second one. Returning the argument lets a creation be wrapped in a single expression.
    if (def->owner == nullptr) unit->add_def(def);
    return def;
  }

  tpointerdef* pointer_to(tdef* pointed) {
    return own(cpointerdef->create(ctor_def_create{}, pointed));
  }
  // The index type is Longint whatever the element is. Bounds 0 and -1 describe an array with no
  // elements, as the dynamic array and array of const cases use it.
  tarraydef* array_of(tdef* element, int32_t low, int32_t high,
                      std::vector<tarraydefoption> options = {}) {
    tarraydef* def = own(carraydef->create(ctor_def_create{}, low, high, longint_type));
    // The options are set before the element type is assigned, so that the definition already is
    // bit-packed or dynamic when it receives its element.
    for (tarraydefoption option : options) def->array_options.include(option);
    def->assign_element_type(element);
    return def;
  }
  // Adds a field the regular way: the symbol enters the table first and place_field then lays it
  // out after the fields already there. The symbol is returned so that a caller can still change
  // it, as RecordBodies does to make a field static.
  tfieldvarsym* add_field(tabstractrecordsymtable* table, std::string_view name, tdef* type) {
    tfieldvarsym* field =
        cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions());
    table->add_symbol(field, true);
    table->place_field(field, vis_public);
    return field;
  }
  // A field at a given offset, as a corrupt layout would have it.
  tfieldvarsym* add_field_at(tabstractrecordsymtable* table, std::string_view name, tdef* type,
                             int32_t offset, bool starts_variant) {
    tfieldvarsym* field =
        cfieldvarsym->create(ctor_sym_create{}, name, vs_value, type, tvaroptions());
    table->add_symbol(field, true);
    // Written by hand in place of a place_field call, which is what allows offsets that run
    // backwards, such as 8, 8, 0.
    field->field_offset = offset;
    // The encoder takes variant parts from the flattened field list, so this mark together with
    // the offset is all that tells it an alternative begins here.
    if (starts_variant) field->var_options.include(vo_is_first_field);
    return field;
  }
  // A table for one alternative of a variant part.
  trecordsymtable* alternative() {
    // The table has no name and belongs to no record yet. Its fields reach a record through
    // merge_variant_fields, and keep() holds the table itself for the test.
    return keep(new trecordsymtable("", natural_field_alignment, 1));
  }
  // A record of the unit with one field per type.
  trecorddef* record_of(std::string_view name, std::vector<tdef*> field_types,
                        int8_t packing = natural_field_alignment) {
    trecorddef* def = new_record(unit, name, packing);
    // Fields are called f0, f1 and so on, and are placed in the order of the vector. The names do
    // not show up in the encodings; the order does.
    for (std::size_t i = 0; i < field_types.size(); ++i)
      add_field(def->record_table(), "f" + std::to_string(i), field_types[i]);
    return def;
  }
  tobjectdef* object_of(tobjecttyp kind, std::string_view name) {
    // Created without a parent, so an encoded body holds just the fields the test adds.
    tobjectdef* def = own(cobjectdef->create(ctor_def_create{}, kind, name, nullptr, false));
    name_type(unit, name, def);
    return def;
  }
  tclassrefdef* class_ref_to(tdef* class_def, std::string_view name = {}) {
    tclassrefdef* def = own(cclassrefdef->create(ctor_def_create{}, class_def));
    // Without a name the reference gets no type symbol, which is the case that must come out as
    // "?" in the encoding.
    if (!name.empty()) name_type(unit, name, def);
    return def;
  }

  // The unit OBJC with its types ID, SEL and POBJC_CLASS, on the scope
  // stack.
  void make_objc_unit() {
    TSymtable* objc = keep(new tglobalsymtable("OBJC", module->unit_index));
    // The types are built from the inside out: objc_class, the pointer to it, then objc_object,
    // whose field isa has that pointer type. This lets the tests see whether a predefined type is
    // recognised inside a record body as well.
    objc_class_record = new_record(objc, "objc_class");
    add_field(objc_class_record->record_table(), "info", longint_type);
    class_pointer = own(cpointerdef->create(ctor_def_create{}, objc_class_record));
    // The three names given here and below are what makes these pointers special. A pointer to the
    // same record without the name is encoded as an ordinary pointer.
    name_type(objc, "POBJC_CLASS", class_pointer);
    objc_object_record = new_record(objc, "objc_object");
    add_field(objc_object_record->record_table(), "isa", class_pointer);
    id_pointer = own(cpointerdef->create(ctor_def_create{}, objc_object_record));
    name_type(objc, "ID", id_pointer);
    selector_record = new_record(objc, "objc_selector");
    sel_pointer = own(cpointerdef->create(ctor_def_create{}, selector_record));
    name_type(objc, "SEL", sel_pointer);
    objc_stack = new TSymtablestack();
    objc_stack->push(objc);
    // The same stack is held twice: the global puts the unit OBJC in scope, while objc_stack keeps
    // it reachable for TearDown.
    symtable_stack = objc_stack;
  }

  // The system unit with the Variant layout record TVarData.
  trecorddef* make_system_unit_with_variant_layout() {
    TSymtable* system = keep(new tglobalsymtable("SYSTEM", module->unit_index));
    // From here on a Variant has a layout to be encoded by; before this its encoding fails.
    system_unit_symtable = system;
    trecorddef* layout = new_record(system, "TVarData");
    add_field(layout->record_table(), "VType", word_type);
    // Bounds 0 to 2 make three Longint elements, which gives the "[3i]" after the "S" of VType in
    // the expected "{TVarData=S[3i]}".
    add_field(layout->record_table(), "Data", array_of(longint_type, 0, 2));
    return layout;
  }

  // Builder and checker on every case: the checker answers what the
  // builder does, with the same failing type.
  void check(const std::vector<encoding_case>& cases) {
    for (const encoding_case& c : cases) {
      SCOPED_TRACE(c.label);
      // Both results start with wrong values on purpose. The encoder has to discard the old text
      // and, on success, set the failing type to nil; if it left either untouched, the comparisons
      // below would fail.
      std::string text = "left over";
      tdef* failing = longint_type;
      const bool built = objc_type_encoding_of_def(c.def, text, failing);
      EXPECT_EQ(text, c.encoding);
      EXPECT_EQ(built, c.failing == nullptr);
      EXPECT_EQ(failing, c.failing);
      // Poisoned again and kept apart from the encoder's result, so that the checker cannot pass
      // by leaving the encoder's answer in place.
      tdef* check_failing = longint_type;
      // Compared with what the encoder returned and not with the table, so a disagreement between
      // the two shows up even where the expectation itself is wrong.
      EXPECT_EQ(objc_def_is_encodable(c.def, check_failing), built);
      EXPECT_EQ(check_failing, c.failing);
    }
  }

  tdef* word_type = nullptr;
  tdef* cardinal_type = nullptr;
  tdef* int64_type = nullptr;
  tdef* char_type = nullptr;
  tdef* single_type = nullptr;
  tdef* double_type = nullptr;
  tdef* extended_type = nullptr;
  tdef* ansistring_type = nullptr;
  // This and the five pointers after it stay nil until make_objc_unit runs, so a test must call
  // that before it uses them.
  trecorddef* objc_class_record = nullptr;
  trecorddef* objc_object_record = nullptr;
  trecorddef* selector_record = nullptr;
  tpointerdef* class_pointer = nullptr;
  tpointerdef* id_pointer = nullptr;
  tpointerdef* sel_pointer = nullptr;
  TSymtablestack* objc_stack = nullptr;
  TSymtable* saved_system_table = nullptr;
};

// ---------------------------------------------------------------------------
// Scalar types

TEST_F(ObjcEncodingTest, OrdinalAndFloatingPointTypes) {
  const int32_t saved_enum_size = active_settings.enum_pack_size;
  // With a pack size of 1 an enumeration may shrink to one byte. The range 0..2 then fits a byte
  // and gives "C", while -1..1000 needs two signed bytes and gives "s". The setting is global, so
  // it is restored once both ranges are set.
  active_settings.enum_pack_size = 1;
  tenumdef* small_enum = own(cenumdef->create(ctor_def_create{}));
  small_enum->set_max_value(2);
  tenumdef* signed_enum = own(cenumdef->create(ctor_def_create{}));
  signed_enum->set_min_value(-1);
  signed_enum->set_max_value(1000);
  active_settings.enum_pack_size = saved_enum_size;
  tdef* comp_type = own(cfloatdef->create(ctor_def_create{}, s64comp, false));

  // Size and sign pick the letter, not the Pascal type: capitals stand for unsigned integers, so
  // Char and Byte share "C". The one-byte Booleans give "B", yet LongBool is written like a
  // Cardinal. Unsupported floating-point types write "!" before failing, unlike the strings, which
  // fail with nothing written.
  check({
      {"Cardinal", cardinal_type, "I"},
      {"Int64", int64_type, "q"},
      {"QWord", new_ord(unit, "QWord", u64bit, 0, INT64_MAX), "Q"},
      {"Word", word_type, "S"},
      {"SmallInt", new_ord(unit, "SmallInt", s16bit, -32768, 32767), "s"},
      {"LongInt", longint_type, "i"},
      {"Byte", byte_type, "C"},
      {"ShortInt", new_ord(unit, "ShortInt", s8bit, -128, 127), "c"},
      {"Char", char_type, "C"},
      {"Boolean", boolean_type, "B"},
      {"ByteBool", new_ord(unit, "ByteBool", bool8bit, -128, 127), "B"},
      {"LongBool is a 4-byte integer", new_ord(unit, "LongBool", bool32bit, 0, 4294967295LL),
       "I"},
      {"void", new_ord(unit, "Void", uvoid, 0, 0), "v"},
      {"1-byte enumeration", small_enum, "C"},
      {"2-byte signed enumeration", signed_enum, "s"},
      {"Single", single_type, "f"},
      {"Double", double_type, "d"},
      {"Extended fails", extended_type, "!", extended_type},
      {"Comp fails", comp_type, "!", comp_type},
  });
}

TEST_F(ObjcEncodingTest, OrdinalOfAnOddSizeIsAnInternalError) {
  // The bound 16777215 is 2^24 - 1, so the type takes 24 bits, or 3 bytes. No integer letter
  // stands for that size, and the assertion makes sure the test really has it.
  tdef* three_bytes = new_ord(unit, "UInt24", customint, 0, 16777215);
  ASSERT_EQ(three_bytes->byte_size(), 3);
  std::string text;
  tdef* failing = nullptr;
  expect_internal_error(2009081502,
                        [&] { objc_type_encoding_of_def(three_bytes, text, failing); });
  // In a bit-packed record the bit size is all that counts.
  trecorddef* packed = record_of("TPacked", {three_bytes}, bit_field_alignment);
  EXPECT_TRUE(objc_type_encoding_of_def(packed, text, failing));
  EXPECT_EQ(text, "{TPacked=b24}");
}

TEST_F(ObjcEncodingTest, StringsSetsFormalAndRoutineTypes) {
  tprocvardef* block = own(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
  // The option is the sole difference between the two routine variables, and it turns "^?" into
  // "@?".
  block->proc_options.include(po_is_block);
  tprocvardef* plain_routine = own(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
  // Ten characters plus the length byte make 11 bytes, hence "[11C]".
  tdef* string10 =
      own(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{10}, false));
  tdef* long_string =
      own(cstringdef->create(ctor_def_create_long_string_type{}, int32_t{1000}, false));
  tdef* wide_string = own(cstringdef->create(ctor_def_create_wide_string_type{}, false));
  tdef* small_set = own(csetdef->create(ctor_def_create{}, byte_type, 0, 7, false));
  tdef* big_set = own(csetdef->create(ctor_def_create{}, byte_type, 0, 255, false));
  // The form of a set depends on its size, so both sizes are checked first. Elements 0..7 would
  // fit one byte, but the packing in force here gives 4; elements 0..255 need 256 bits, which is
  // 32 bytes.
  ASSERT_EQ(small_set->byte_size(), 4);
  ASSERT_EQ(big_set->byte_size(), 32);

  check({
      {"string[10]", string10, "[11C]"},
      {"long string fails", long_string, "", long_string},
      {"ansistring fails", ansistring_type, "", ansistring_type},
      {"widestring fails", wide_string, "", wide_string},
      // A set of 1, 2 or 4 bytes goes to C routines by value.
      {"4-byte set", small_set, "{?=[4C]}"},
      {"32-byte set", big_set, "[32C]"},
      {"formal", own(cformaldef->create(ctor_def_create{}, false)), "^v"},
      {"block", block, "@?"},
      {"routine variable", plain_routine, "^?"},
  });
}

TEST_F(ObjcEncodingTest, SetFormFollowsTheParameterManager) {
  // Sets of 1, 2 and 4 bytes go to C routines by value; larger ones
  // by reference.  Byte packing gives the odd sizes.
  const int32_t saved_packing = active_settings.set_alloc_size;
  // The packing has to be in force while the sets are created and is restored straight after. With
  // a unit of one byte, 8, 16 and 40 elements take 1, 2 and 5 bytes; the assertions below confirm
  // that the sizes outlast the restored setting.
  active_settings.set_alloc_size = 1;
  tdef* one_byte = own(csetdef->create(ctor_def_create{}, byte_type, 0, 7, false));
  tdef* two_bytes = own(csetdef->create(ctor_def_create{}, byte_type, 0, 15, false));
  tdef* five_bytes = own(csetdef->create(ctor_def_create{}, byte_type, 0, 39, false));
  active_settings.set_alloc_size = saved_packing;
  ASSERT_EQ(one_byte->byte_size(), 1);
  ASSERT_EQ(two_bytes->byte_size(), 2);
  ASSERT_EQ(five_bytes->byte_size(), 5);
  // A set passed by value is wrapped in an anonymous record. A larger one remains a bare byte
  // array, because it travels as a reference.
  check({
      {"1-byte set", one_byte, "{?=[1C]}"},
      {"2-byte set", two_bytes, "{?=[2C]}"},
      {"5-byte set", five_bytes, "[5C]"},
  });
}

TEST_F(ObjcEncodingTest, ParameterManagerAnswersForSetsAndKinds) {
  tdef* small_set = own(csetdef->create(ctor_def_create{}, byte_type, 0, 7, false));
  // The parameter mode comes before the type: vs_var and vs_constref give a reference even for a
  // Longint or a small set. Passed by value, neither does, and that answer is what puts the 4-byte
  // set into its record form.
  EXPECT_TRUE(parameter_manager->passes_parameter_by_reference(vs_var, longint_type, pocall_cdecl));
  EXPECT_TRUE(
      parameter_manager->passes_parameter_by_reference(vs_constref, small_set, pocall_cdecl));
  EXPECT_FALSE(parameter_manager->passes_parameter_by_reference(vs_value, small_set, pocall_cdecl));
  EXPECT_FALSE(parameter_manager->passes_parameter_by_reference(vs_value, longint_type, pocall_cdecl));
}

TEST_F(ObjcEncodingTest, TypesWithoutEncoding) {
  tdef* error_def = own(cerrordef->create(ctor_def_create{}));
  tdef* text_file = own(cfiledef->create(ctor_def_create_text_file{}));
  tdef* undefined = own(cundefineddef->create(ctor_def_create{}, false));
  // Each of these fails as a whole: the text stays empty and the failing type is the type asked
  // about, not something inside it.
  check({
      {"error type", error_def, "", error_def},
      {"file", text_file, "", text_file},
      {"undefined", undefined, "", undefined},
  });
}

TEST_F(ObjcEncodingTest, RoutinesAndOtherKindsAreInternalErrors) {
  // Bare definitions with just the kind set are enough here, since the kind alone selects the
  // branch that raises the error.
  tdef* routine = own(new tstoreddef(procdef, false));
  tdef* forward = own(new tstoreddef(forwarddef, false));
  std::string text;
  tdef* failing = nullptr;
  // Encoder and checker part ways in this test, which is why it does not use check(): the encoder
  // raises an error for a routine, while the checker returns false. For a forward definition both
  // raise, each with its own number.
  expect_internal_error(2009081511, [&] { objc_type_encoding_of_def(routine, text, failing); });
  expect_internal_error(2009150812, [&] { objc_type_encoding_of_def(forward, text, failing); });
  expect_internal_error(2009170812, [&] { objc_def_is_encodable(forward, failing); });
  // A routine is simply not encodable to the checker.
  EXPECT_FALSE(objc_def_is_encodable(routine, failing));
  EXPECT_EQ(failing, routine);
}

// ---------------------------------------------------------------------------
// Pointers and arrays

TEST_F(ObjcEncodingTest, PointersRaiseTheLevelUntilRecordsAreNamedOnly) {
  trecorddef* rec = record_of("R", {longint_type, double_type});
  tpointerdef* to_rec = pointer_to(rec);
  tpointerdef* to_to_rec = pointer_to(to_rec);
  // A record pointing to itself ends at the second pointer level.
  trecorddef* node = new_record(unit, "TNode");
  // The record has to exist before the pointer to it, so the field is added afterwards.
  add_field(node->record_table(), "next", pointer_to(node));
  add_field(node->record_table(), "value", longint_type);

  // One pointer still shows the fields of R; a second one reduces it to "{R}". Inside a record
  // body a single pointer is enough for the short form: TNode starts at level 0, yet its field
  // next gives "^{TNode}". Without that limit the self-reference would recurse without end. A
  // pointer to Extended keeps the "^" it wrote before the failure.
  check({
      {"PChar", pointer_to(char_type), "*"},
      {"untyped pointer", pointer_to(new_ord(unit, "Void", uvoid, 0, 0)), "^v"},
      {"pointer to R", to_rec, "^{R=id}"},
      {"pointer to pointer to R", to_to_rec, "^^{R}"},
      {"three pointer levels", pointer_to(to_to_rec), "^^^{R}"},
      {"self-referencing record", node, "{TNode=^{TNode}i}"},
      {"pointer to it", pointer_to(node), "^{TNode=^{TNode}i}"},
      {"pointer to Extended", pointer_to(extended_type), "^!", extended_type},
  });
}

TEST_F(ObjcEncodingTest, Arrays) {
  trecorddef* rec = record_of("R", {word_type});
  tarraydef* open_array = own(carraydef->create(ctor_def_create_open{}));
  open_array->assign_element_type(longint_type);
  tarraydef* dynamic_array = array_of(longint_type, 0, -1, {ado_IsDynamicArray});
  tdef* three_bits = new_ord(unit, "T3", u8bit, 0, 7);

  // The count is high - low + 1, so 1..3 gives 3, and ten bit-packed Booleans take 10 bits,
  // rounded up to 2 bytes. An array of const succeeds with an empty text, so an empty result alone
  // does not mean failure; open and dynamic arrays also write nothing but do report a failing
  // type.
  check({
      {"array[1..3] of Longint", array_of(longint_type, 1, 3), "[3i]"},
      {"array of records", array_of(rec, 0, 1), "[2{R=S}]"},
      {"array of arrays", array_of(array_of(byte_type, 0, 3), 0, 1), "[2[4C]]"},
      {"bitpacked array of 10 Booleans", array_of(boolean_type, 1, 10, {ado_IsBitPacked}),
       "[2C]"},
      {"bitpacked array of 10 3-bit values", array_of(three_bits, 1, 10, {ado_IsBitPacked}),
       "[2C]"},
      {"array of const", array_of(longint_type, 0, -1, {ado_IsArrayOfConst}), ""},
      {"open array fails", open_array, "", open_array},
      {"dynamic array fails", dynamic_array, "", dynamic_array},
      {"array of Extended fails", array_of(extended_type, 1, 3), "[3!", extended_type},
  });
}

// ---------------------------------------------------------------------------
// Records

TEST_F(ObjcEncodingTest, RecordBodies) {
  trecorddef* inner = record_of("TInner", {longint_type, char_type});
  trecorddef* outer = record_of("TOuter", {inner, pointer_to(inner), double_type});
  trecorddef* anonymous = new_record(unit, "");
  add_field(anonymous->record_table(), "a", word_type);
  trecorddef* holder = record_of("THolder", {anonymous});
  trecorddef* with_ansistring = record_of("TText", {longint_type, ansistring_type, byte_type});
  trecorddef* nested_failure = record_of("TDeep", {with_ansistring});
  // A static field has no place in the instances.
  trecorddef* with_static = record_of("TStatic", {longint_type});
  // The field has a type without encoding on purpose: if the encoder looked at static fields, the
  // record would fail instead of giving "{TStatic=i}".
  add_field(with_static->record_table(), "Shared", ansistring_type)
      ->sym_options.include(sp_static);
  trecorddef* empty = new_record(unit, "TEmpty");

  // TInner shows both forms in one text: written out where it is a direct field, by name where a
  // pointer field leads to it. When a field fails, the braces opened so far stay open, and the
  // type reported is the innermost one, not the record that contains it.
  check({
      {"nested records", outer, "{TOuter={TInner=iC}^{TInner}d}"},
      {"anonymous record", holder, "{THolder={?=S}}"},
      {"ansistring field", with_ansistring, "{TText=i", ansistring_type},
      {"the innermost type fails", nested_failure, "{TDeep={TText=i", ansistring_type},
      {"static field", with_static, "{TStatic=i}"},
      {"empty record", empty, "{TEmpty=}"},
  });
}

TEST_F(ObjcEncodingTest, BitPackedRecordFields) {
  tdef* three_bits = new_ord(unit, "T3", u8bit, 0, 7);
  trecorddef* inner = record_of("TInner", {byte_type});
  trecorddef* packed =
      record_of("TBits", {three_bits, boolean_type, byte_type, inner}, bit_field_alignment);
  // Guards the premise: without bit packing the same fields would be written as ordinary letters,
  // and the test would say nothing about bit sizes.
  ASSERT_TRUE(packed->is_bit_packed());
  // The fields of a nested record follow that record's own packing.
  check({{"bitpacked record", packed, "{TBits=b3b1b8{TInner=C}}"}});
}

TEST_F(ObjcEncodingTest, VariantParts) {
  // T = record a: Longint; case Byte of 0: (b: Word); 1: (c: Double) end
  trecorddef* simple = new_record(unit, "T");
  add_field(simple->record_table(), "a", longint_type);
  trecordsymtable* b_part = alternative();
  add_field(b_part, "b", word_type);
  trecordsymtable* c_part = alternative();
  add_field(c_part, "c", double_type);
  // Both alternatives get the same start, the 4 bytes behind the field a. Fields that start a
  // variant at one shared offset are what the encoder gathers into one union.
  simple->record_table()->merge_variant_fields(b_part, 4);
  simple->record_table()->merge_variant_fields(c_part, 4);

  // T2 = record case Byte of
  //        0: (a: Longint; case Byte of 0: (b: Word); 1: (c: Byte));
  //        1: (d: Double) end
  trecorddef* two_levels = new_record(unit, "T2");
  trecordsymtable* outer_first = alternative();
  add_field(outer_first, "a", longint_type);
  trecordsymtable* inner_first = alternative();
  add_field(inner_first, "b", word_type);
  trecordsymtable* inner_second = alternative();
  add_field(inner_second, "c", byte_type);
  // Merged from the inside out: outer_first must already hold b and c when its own fields go into
  // the record below, or the inner variant part would be missing there.
  outer_first->merge_variant_fields(inner_first, 4);
  outer_first->merge_variant_fields(inner_second, 4);
  trecordsymtable* outer_second = alternative();
  add_field(outer_second, "d", double_type);
  two_levels->record_table()->merge_variant_fields(outer_first, 0);
  two_levels->record_table()->merge_variant_fields(outer_second, 0);

  // Only variant fields: the first field opens the union.
  trecorddef* only_variants = new_record(unit, "T3");
  trecordsymtable* x_part = alternative();
  add_field(x_part, "x", longint_type);
  trecordsymtable* y_part = alternative();
  add_field(y_part, "y", byte_type);
  only_variants->record_table()->merge_variant_fields(x_part, 0);
  only_variants->record_table()->merge_variant_fields(y_part, 0);

  // A single alternative starting the record is no union.
  trecorddef* one_alternative = new_record(unit, "T4");
  trecordsymtable* z_part = alternative();
  add_field(z_part, "z", longint_type);
  one_alternative->record_table()->merge_variant_fields(z_part, 0);

  // A failing type inside an alternative ends the body at once.
  trecorddef* failing_variant = new_record(unit, "T5");
  trecordsymtable* ok_part = alternative();
  add_field(ok_part, "ok", byte_type);
  trecordsymtable* bad_part = alternative();
  add_field(bad_part, "bad", ansistring_type);
  failing_variant->record_table()->merge_variant_fields(ok_part, 0);
  failing_variant->record_table()->merge_variant_fields(bad_part, 0);

  // "(?=" opens a union and "{?=" one alternative in it. For T2 the first alternative writes i,
  // opens a second union for S and C at offset 4, and closes it before d starts the second
  // alternative back at offset 0. T5 shows that a failure closes nothing: "{?=C}" is complete, the
  // next "{?=" is left open.
  check({
      {"one variant level", simple, "{T=i(?={?=S}{?=d})}"},
      {"two variant levels", two_levels, "{T2=(?={?=i(?={?=S}{?=C})}{?=d})}"},
      {"only variant fields", only_variants, "{T3=(?={?=i}{?=C})}"},
      {"one alternative", one_alternative, "{T4=i}"},
      {"failing alternative", failing_variant, "{T5=(?={?=C}{?=", ansistring_type},
  });
}

TEST_F(ObjcEncodingTest, InconsistentVariantLayoutsAreInternalErrors) {
  std::string text;
  tdef* failing = nullptr;

  // A field that starts a variant before every open variant level.
  trecorddef* below_all = new_record(unit, "TBelow");
  // Two variant starts at offset 8 open a level there. The third, at offset 0, lies before it, so
  // there is no open level it could return to.
  add_field_at(below_all->record_table(), "a", longint_type, 8, true);
  add_field_at(below_all->record_table(), "b", longint_type, 8, true);
  add_field_at(below_all->record_table(), "c", longint_type, 0, true);
  expect_internal_error(2009081805, [&] { objc_type_encoding_of_def(below_all, text, failing); });

  // A field that starts a variant between two open levels.
  trecorddef* between = new_record(unit, "TBetween");
  // Offsets 0 and 0 open one level and 8 opens another inside it. The start at 4 drops below the
  // inner level but does not match the outer one at 0, so it belongs to neither.
  add_field_at(between->record_table(), "a", longint_type, 0, true);
  add_field_at(between->record_table(), "b", longint_type, 0, true);
  add_field_at(between->record_table(), "c", longint_type, 8, true);
  add_field_at(between->record_table(), "d", longint_type, 4, true);
  expect_internal_error(2009081601, [&] { objc_type_encoding_of_def(between, text, failing); });
}

TEST_F(ObjcEncodingTest, CheckerAgreesWithTheEncoderBehindPointers) {
  // The fields of a record reached through one pointer are encoded, those
  // of a record reached through two are not: the check must see the same.
  trecorddef* text_holder = record_of("TText", {ansistring_type});
  trecorddef* wrapper = record_of("TWrap", {text_holder});
  trecorddef* points_on = record_of("TPoints", {pointer_to(text_holder)});
  // A nested record does not count as a pointer level: behind one pointer TWrap and the TText
  // within it are both written out, and the AnsiString is met. In TPoints the pointer field leaves
  // TText with its name alone, so the same bad field does no harm.
  check({
      {"record with a bad field behind one pointer", pointer_to(wrapper), "^{TWrap={TText=",
       ansistring_type},
      {"record with a bad field behind a pointer field", points_on, "{TPoints=^{TText}}"},
  });
}

TEST_F(ObjcEncodingTest, BuildAppendsAndKeepsFailingTypeOfTheFirstFailure) {
  // Text and failing type are not reset between the calls, unlike with objc_type_encoding_of_def.
  // The "x" must survive, and each call adds its part behind it.
  std::string text = "x";
  tdef* failing = nullptr;
  EXPECT_TRUE(objc_type_encoding_build(longint_type, 0, false, text, failing));
  // The second argument is the pointer level: a record at level 1 is written with its fields,
  // "{R=C}", and at level 2 by name, "{S}". The third argument asks for the bit-packed form, so
  // the 4-byte Longint becomes "b32".
  EXPECT_TRUE(objc_type_encoding_build(record_of("R", {byte_type}), 1, false, text, failing));
  EXPECT_TRUE(objc_type_encoding_build(record_of("S", {byte_type}), 2, false, text, failing));
  EXPECT_TRUE(objc_type_encoding_build(longint_type, 1, true, text, failing));
  EXPECT_EQ(text, "xi{R=C}{S}b32");
  EXPECT_EQ(failing, nullptr);

  // Both fields are unsupported, so the reported type shows which one counted: the first,
  // Extended.
  tdef* first_bad = record_of("TBad", {extended_type, ansistring_type});
  EXPECT_FALSE(objc_type_encoding_build(first_bad, 0, false, text, failing));
  EXPECT_EQ(failing, extended_type);
}

TEST_F(ObjcEncodingTest, FieldCheckExaminesEveryInstanceField) {
  trecorddef* good = record_of("TGood", {longint_type, pointer_to(byte_type)});
  trecorddef* bad = record_of("TBad", {longint_type, extended_type});
  tdef* failing = nullptr;
  EXPECT_TRUE(objc_fields_are_encodable(good->record_table(), 0, failing));
  // The bad field comes second, so a check that stopped after the first field would wrongly pass.
  EXPECT_FALSE(objc_fields_are_encodable(bad->record_table(), 1, failing));
  EXPECT_EQ(failing, extended_type);
  // At the level of names only, records are not looked into.
  EXPECT_TRUE(objc_def_is_encodable_at(bad, 2, failing));
}

// ---------------------------------------------------------------------------
// Predefined types

TEST_F(ObjcEncodingTest, ObjcUnitTypesAreRecognisedByIdentity) {
  make_objc_unit();
  // The same target as ID, but another pointer type.
  tpointerdef* lookalike = pointer_to(objc_object_record);
  check({
      {"ID", id_pointer, "@"},
      {"SEL", sel_pointer, ":"},
      {"POBJC_CLASS", class_pointer, "#"},
      {"other pointer to objc_object", lookalike, "^{objc_object=#}"},
  });
}

TEST_F(ObjcEncodingTest, ObjcUnitTypesWithoutTheUnitArePlainPointers) {
  make_objc_unit();
  // Taken off the stack again: the unit OBJC is not in scope.
  symtable_stack = nullptr;
  check({{"ID", id_pointer, "^{objc_object=^{objc_class}}"}});
}

TEST_F(ObjcEncodingTest, VariantUsesTheSystemLayoutRecord) {
  tdef* variant = own(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  // Has to run before the system unit is made; afterwards the same definition can be encoded.
  check({{"without system unit", variant, "", variant}});
  make_system_unit_with_variant_layout();
  // The Variant takes the name and the fields of the layout record, and follows the level rule of
  // records: one pointer keeps the fields, two leave the name.
  check({
      {"Variant", variant, "{TVarData=S[3i]}"},
      {"pointer to Variant", pointer_to(variant), "^{TVarData=S[3i]}"},
      {"second pointer level", pointer_to(pointer_to(variant)), "^^{TVarData}"},
  });
}

// ---------------------------------------------------------------------------
// Object types and class references

TEST_F(ObjcEncodingTest, ObjectKinds) {
  tobjectdef* old_style = object_of(odt_object, "TObj");
  add_field(old_style->member_table, "count", longint_type);
  tobjectdef* cpp_class = object_of(odt_cppclass, "TCpp");
  add_field(cpp_class->member_table, "flag", boolean_type);
  tobjectdef* bad_object = object_of(odt_object, "TBadObj");
  add_field(bad_object->member_table, "name", ansistring_type);
  tobjectdef* com = object_of(odt_interfacecom, "IUnk");
  tobjectdef* dispatch = object_of(odt_dispinterface, "IDisp");
  tobjectdef* com_property = object_of(odt_interfacecom_property, "IProp");

  // Pascal classes, helpers and CORBA interfaces are references, so they carry a "^" of their own.
  // Old-style objects and C++ classes are written like records, with their fields and the same cut
  // at the second pointer level. The three COM kinds fail before anything is written.
  check({
      {"Objective-C class", object_of(odt_objcclass, "NSThing"), "@"},
      {"Objective-C protocol", object_of(odt_objcprotocol, "NSProto"), "@"},
      {"CORBA interface", object_of(odt_interfacecorba, "ICorba"), "^{ICorba=}"},
      {"class", object_of(odt_class, "TFoo"), "^{TFoo}"},
      {"helper", object_of(odt_helper, "THelp"), "^{THelp}"},
      {"old-style object", old_style, "{TObj=i}"},
      {"C++ class", cpp_class, "{TCpp=B}"},
      {"pointer to pointer to object", pointer_to(pointer_to(old_style)), "^^{TObj}"},
      {"object with a bad field", bad_object, "{TBadObj=", ansistring_type},
      {"COM interface", com, "", com},
      {"dispatch interface", dispatch, "", dispatch},
      {"COM property interface", com_property, "", com_property},
  });
}

TEST_F(ObjcEncodingTest, ObjectKindsWithoutEncodingAreInternalErrors) {
  for (tobjecttyp kind : {odt_none, odt_objccategory, odt_javaclass, odt_interfacejava}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The number of the kind goes into the name, so the four types added to the same unit do not
    // clash.
    tobjectdef* def = object_of(kind, "TKind" + std::to_string(static_cast<int>(kind)));
    std::string text;
    tdef* failing = nullptr;
    // These kinds count as errors of the caller, not as unsupported types: both functions raise
    // instead of returning false, each with its own number.
    expect_internal_error(2009081509, [&] { objc_type_encoding_of_def(def, text, failing); });
    expect_internal_error(2009081709, [&] { objc_def_is_encodable(def, failing); });
  }
}

TEST_F(ObjcEncodingTest, ClassReferences) {
  tobjectdef* pascal_class = object_of(odt_class, "TFoo");
  tclassrefdef* named_ref = class_ref_to(pascal_class, "TFooClass");
  tclassrefdef* anonymous_ref = class_ref_to(pascal_class);

  tobjectdef* objc_class = object_of(odt_objcclass, "NSThing");
  // The external name takes the place of the declared one, so the expected text has NSThingRuntime
  // and not NSThing. NSPlain below leaves it nil to show the fallback to the declared name.
  objc_class->external_name = std::make_unique<std::string>("NSThingRuntime");
  add_field(objc_class->member_table, "count", longint_type);
  add_field(objc_class->member_table, "ratio", single_type);
  tclassrefdef* objc_ref = class_ref_to(objc_class, "NSThingClass");
  tobjectdef* unnamed_runtime = object_of(odt_objcclass, "NSPlain");
  tclassrefdef* plain_ref = class_ref_to(unnamed_runtime);

  // A reference to a Pascal class has an empty body and uses the name of the reference type. One
  // to an Objective-C class uses the class's name and lists its instance fields, here "if" for
  // count and ratio. A further pointer drops the body in both cases.
  check({
      {"class reference", named_ref, "^{TFooClass=}"},
      {"anonymous class reference", anonymous_ref, "^{?=}"},
      {"pointer to class reference", pointer_to(named_ref), "^^{TFooClass}"},
      {"Objective-C class reference", objc_ref, "^{NSThingRuntime=if}"},
      {"declared name without external name", plain_ref, "^{NSPlain=}"},
      {"pointer to Objective-C class reference", pointer_to(objc_ref), "^^{NSThingRuntime}"},
  });
}

TEST_F(ObjcEncodingTest, ObjcClassReferenceWithBadFieldIsRejectedByTheCheck) {
  tobjectdef* objc_class = object_of(odt_objcclass, "NSBad");
  add_field(objc_class->member_table, "name", ansistring_type);
  tclassrefdef* ref = class_ref_to(objc_class);
  tdef* failing = nullptr;
  // The checker looks through the reference into the class's fields, as the encoder does when it
  // writes them.
  EXPECT_FALSE(objc_def_is_encodable(ref, failing));
  EXPECT_EQ(failing, ansistring_type);
  // Named only, the class's fields do not matter.
  tpointerdef* to_ref = pointer_to(ref);
  check({{"pointer to it", to_ref, "^^{NSBad}"}});
  // The encoder relies on the check having been made.
  std::string text;
  // A bad field raises here instead of giving false, so objc_def_is_encodable must be asked before
  // such a reference is encoded. This is also why the reference itself cannot go through check().
  expect_internal_error(2009081702, [&] { objc_type_encoding_of_def(ref, text, failing); });
}

}  // namespace
