// Code generation of array constructors and type-information references
// on the recording target: the element records of an array of const with
// their type codes, values stored by address with their temps kept, plain
// arrays filled element after element, the internal errors, and the
// symbols of type information with their suffixes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgarr.h"
#include "hlcgobj_fixture.h"
#include "modules/pmodules_driver.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"

namespace {

using lines_t = std::vector<std::string>;

// A value that is already somewhere: its code only sets its location.
class tplaced : public ttestleaf {
public:
  // Takes the expected location kind from the given place, so expectation and result agree by
  // default. A test that needs them to differ overwrites expectloc afterwards.
  tplaced(tdef* def, const tlocation& where) : ttestleaf(ctor_node_create{}, loadn, 0), place(where) {
    resultdef = def;
    expectloc = where.kind;
  }
  // Copies the stored place on every run and emits nothing, so the same node can be generated
  // again after a failed attempt and the recorded lines come from the constructor alone.
  void generate_code() override { location = place; }
  tlocation place;
};

// Fixture for both node classes. A test places its values with temp_of, register_at or
// constant_at, chains them with constructor, runs the code generator, and compares code() with
// lines whose memory operands are spelled by slot().
class ArrayConstructorTest : public HighLevelGeneratorTest {
protected:
  // The tsavedglobal members are built before this runs, so they hold the class variables as they
  // were before init_ncgarr replaces them.
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgarr();
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    active_settings.align_info.local_align_max = 16;
    varrec = varrec_record();
  }

  // The recorded lines of the code list; the list is emptied.
  lines_t code() {
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    // Only comment items become lines. Labels and other items are skipped, so an exact comparison
    // of lines says nothing about them.
    for (auto* item = code_list->first; item != nullptr; item = item->next)
      if (auto* comment = dynamic_cast<tai_comment*>(item)) result.push_back(comment->text);
    // The texts are copied by now, so the items can go. Without this the next case of a loop would
    // see the lines of the one before it.
    code_list->free_all_items();
    return result;
  }

  // The element record of an array of const as the system unit declares
  // it: VType at 0, every value field at 4, 8 bytes in all.
  trecorddef* varrec_record() {
    // The names are in upper case, and the generator has to find the fields by these names: the
    // tests with a record lacking VINT64 or VTYPE expect an error.
    auto* record = keep(
        crecorddef->create(ctor_def_create{}, "TVarRec", new trecordsymtable("TVarRec", 0, 1)));
    record->append_field("VTYPE", longint_def);
    for (const char* name :
         {"VINTEGER", "VEXTENDED", "VSTRING", "VPOINTER", "VPCHAR", "VOBJECT", "VCLASS",
          "VPWIDECHAR", "VANSISTRING", "VCURRENCY", "VVARIANT", "VINTERFACE", "VWIDESTRING",
          "VINT64", "VQWORD", "VUNICODESTRING"})
      record->append_field(name, void_pointer)->field_offset = 4;
    // Set by hand because the value fields overlap at offset 4. The size is also the distance
    // between elements: an array at 4 has its records at 4, 12, 20 and 28.
    static_cast<tabstractrecordsymtable*>(record->member_table)->assign_data_size(8);
    return record;
  }

  // The bounds run from 0 to count - 1, so one value gives the range 0..0. The array is marked as
  // the type of a constructor before it gets its element type.
  tarraydef* array_of(tdef* element, int32_t count) {
    tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, count - 1, longint_def));
    array->array_options.include(ado_IsConstructor);
    array->assign_element_type(element);
    return array;
  }

  // The constructor chain of the values; an array of const unless `plain`.
  std::unique_ptr<tnode> constructor(const std::vector<tnode*>& values, tdef* element,
                                     bool plain = false) {
    // Needs at least one value, because the head of the chain is dereferenced below.
    tnode* rest = nullptr;
    // Walks backwards because a node takes the rest of the chain when it is created: for a, b the
    // node of b is made first with no rest, then the node of a with b behind it.
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      rest = tarrayconstructornode_impl->create(ctor_node_create{}, *it, rest);
    // The array type, the flag and the expected location are set on the head alone; the nodes
    // behind it carry only their value and the rest.
    auto* head = static_cast<tarrayconstructornode*>(rest);
    head->resultdef = array_of(element, static_cast<int32_t>(values.size()));
    // This flag makes the difference between records with type codes and bare elements. The
    // element type alone does not set it here, so a plain array must be asked for.
    if (!plain) head->arrayconstructornodeflags.include(acnf_forcevaria);
    head->expectloc = LOC_CREFERENCE;
    return std::unique_ptr<tnode>(head);
  }

  // The location is cleared first and the value set afterwards, so that clearing cannot undo it.
  // The character 'x' passed here shows up as 120 in the recorded store.
  static tlocation constant_at(int64_t value, TCgSize size) {
    tlocation where;
    clear_location(where, LOC_CONSTANT, size);
    where.const_value = value;
    return where;
  }
  // The kind is a parameter because the tests need integer registers, constant registers and float
  // registers, each with a size that suits the value.
  static tlocation register_at(TCGLoc kind, TCgSize size, TRegister reg) {
    tlocation where;
    clear_location(where, kind, size);
    where.reg = reg;
    return where;
  }
  // A fresh temp of the def's size, as a call leaves its value.
  tlocation temp_of(tdef* def) {
    // Reserves the space in the fixture's temp list, which fills in the reference, so later temps,
    // the constructor's array among them, are laid out around this one.
    tlocation where;
    clear_location_to_reference(where, LOC_REFERENCE, size_class_of_def(def),
                                def->natural_alignment(), tvolatilityset{});
    temps.reserve_temp(&list, def, static_cast<int32_t>(def->byte_size()), tt_normal,
                       where.mem_ref);
    // Remembered so that slot() can print other places of the same temp area with the same base.
    temp_base = where.mem_ref;
    // Drops whatever the reservation put on the fixture's own list; the tests compare only the
    // list that code() reads.
    list.free_all_items();
    return where;
  }
  // The positions of the temps of kind tt_normal still in use.
  std::vector<int32_t> temps_in_use() const {
    // The result follows the order of the temp list, which is not ascending: the first test
    // expects 40, 4, 0. Temps of other kinds are left out.
    std::vector<int32_t> result;
    for (const ttempitem* item = temps.temp_list; item != nullptr; item = item->next)
      if (item->kind == tt_normal) result.push_back(item->position);
    return result;
  }

  tdef* ansistring() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  }

  // The text of the temp area's place at the displacement ("[ireg3+8]").
  std::string slot(int32_t displacement) const {
    // Changes only the displacement of a copy of temp_base. It needs temp_base to be set first, by
    // temp_of or, where no value lives in a temp, from the location of the generated node.
    treference reference = temp_base;
    reference.displacement = displacement;
    return trecordinghlcg::text(reference);
  }
  static TRegister freg(TSuperRegister number) {
    return make_register(R_FPUREGISTER, R_SUBNONE, number);
  }

  // Made anew in SetUp for each test; passing it as the element type gives an array of const its
  // record layout.
  trecorddef* varrec = nullptr;
  treference temp_base;  // the place of the last temp made
  // These two put the node class variables back when the fixture goes away, so the classes
  // installed by SetUp do not leak into other tests.
  tsavedglobal<const tarrayconstructornodeclass*> saved_constructor{tarrayconstructornode_impl};
  tsavedglobal<const trttinodeclass*> saved_rtti{trttinode_impl};
};

// ---------------------------------------------------------------------------
// Arrays of const

TEST_F(ArrayConstructorTest, ElementRecordsOfAnIntegerACharAFloatAndAnAnsiString) {
  // The string's temp is made first and takes bytes 0 to 3. The array then covers 4 to 35, and the
  // float, 8 bytes long, starts at 40 because 36 is not a multiple of 8.
  tdef* string_def = ansistring();
  const tlocation string_temp = temp_of(string_def);  // at 0
  std::unique_ptr<tnode> node = constructor(
      {new tplaced(longint_def, register_at(LOC_REGISTER, OS_S32, ireg(5))),
       new tplaced(ansichar_def, constant_at('x', OS_8)),
       new tplaced(s64real_def, register_at(LOC_FPUREGISTER, OS_F64, freg(6))),
       new tplaced(string_def, string_temp)},
      varrec);
  generate_node_code(node.get());
  // The array's temp follows the string's: 4 records of 8 bytes at 4; the
  // float goes to a temp of its own at 40, whose address the record holds.
  EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
  EXPECT_EQ(node->location.mem_ref.displacement, 4);
  // In each record the value at +4 is written before the type code at +0. The second record starts
  // at 12, so 120 goes to 16 and its code 2 to 12. The float is first spilled and then stored as
  // an address, while the string's pointer is loaded and stored itself.
  EXPECT_EQ(code(), (lines_t{
                        "store OS_S32 OS_32 ireg5d -> " + slot(8),
                        "store OS_S32 0 -> " + slot(4),
                        "store OS_32 120 -> " + slot(16),
                        "store OS_S32 2 -> " + slot(12),
                        "fstore OS_F64 OS_F64 freg6 -> " + slot(40),
                        "address " + slot(40) + " -> ireg4",
                        "store OS_32 OS_32 ireg4 -> " + slot(24),
                        "store OS_S32 3 -> " + slot(20),
                        "load OS_32 OS_32 " + slot(0) + " -> ireg5",
                        "store OS_32 OS_32 ireg5 -> " + slot(32),
                        "store OS_S32 11 -> " + slot(28),
                    }));
  // The float's and the string's temps outlive the constructor.
  EXPECT_EQ(temps_in_use(), (std::vector<int32_t>{40, 4, 0}));
}

// These values take 8 bytes and the value field has room for 4, so the record gets their address.
// They already lie in memory, hence no copy: three lines are enough for the address, the pointer
// store and the type code.
TEST_F(ArrayConstructorTest, SixtyFourBitOrdinalsAndCurrencyAreStoredByAddress) {
  struct tcase {
    const char* name;
    tdef* def;
    int64_t code;
    const char* field;
  } cases[] = {
      {"Int64", int64_def, vtype_int64, "VINT64"},
      {"QWord", qword_def, vtype_qword, "VQWORD"},
      {"Currency", s64currency_def, vtype_currency, "VCURRENCY"},
  };
  for (const tcase& c : cases) {
    const tlocation value = temp_of(c.def);
    std::unique_ptr<tnode> node = constructor({new tplaced(c.def, value)}, varrec);
    generate_node_code(node.get());
    // The array's place depends on where the value's temp went, so it is read from the node
    // instead of being written down as a number.
    const int32_t record = node->location.mem_ref.displacement;
    const lines_t lines = code();
    // Must stop the test on failure, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u) << c.name;
    // "address PLACE -> REG", then REG stored into the value field.
    const std::string address = "address " + slot(value.mem_ref.displacement) + " -> ";
    // A search that may match only at position 0 is a test for a prefix. What follows the prefix
    // is the register, whose number the test leaves open and then expects again in the second
    // line.
    ASSERT_EQ(lines[0].rfind(address, 0), 0u) << c.name << ": " << lines[0];
    const std::string reg = lines[0].substr(address.size());
    EXPECT_EQ(lines[1], "store OS_32 OS_32 " + reg + " -> " + slot(record + 4)) << c.name;
    EXPECT_EQ(lines[2], "store OS_S32 " + std::to_string(c.code) + " -> " + slot(record))
        << c.name;
    // The value's temp stays beside the array's.
    EXPECT_EQ(temps.kind_of_temp(value.mem_ref), tt_normal) << c.name;
    // Empties the temp area so that the value kept by this case does not shift the places of the
    // next one.
    temps.reset_temps();
  }
}

// Checks the type code and whether the value goes in by address. Kinds may share a code: plain
// pointers and routine variables both get 5, COM and CORBA interfaces both 14.
TEST_F(ArrayConstructorTest, EveryKindOfValueGetsItsTypeCode) {
  tdef* short_string = shortstring_def;
  tdef* pchar = keep(cpointerdef->create(ctor_def_create{}, ansichar_def));
  tdef* pwidechar = keep(cpointerdef->create(ctor_def_create{}, widechar_def));
  tdef* plain_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
  tdef* routine_type = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  // Kept with its own type, not as a plain tdef, because the class reference below is built from
  // it.
  auto* class_type = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TC", nullptr, false));
  tdef* class_reference = keep(cclassrefdef->create(ctor_def_create{}, class_type));
  tdef* com_interface =
      keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IC", nullptr, false));
  tdef* corba_interface =
      keep(cobjectdef->create(ctor_def_create{}, odt_interfacecorba, "IB", nullptr, false));
  tdef* wide_string = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
  tdef* unicode_string = keep(cstringdef->create(ctor_def_create_unicode_string_type{}, false));
  tdef* variant = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  // Currency held as a float, unlike the 64-bit currency type used in the test above.
  tdef* float_currency = keep(cfloatdef->create(ctor_def_create{}, s64currency, false));
  // by_address is true for floats, short strings and variants, whose values do not go into the
  // 4-byte field themselves.
  struct tcase {
    const char* name;
    tdef* def;
    int64_t code;
    bool by_address;
  } cases[] = {
      {"Byte", byte_def, 0, false},
      {"Boolean", boolean_def, 1, false},
      {"Char", ansichar_def, 2, false},
      {"Single", s32real_def, 3, true},
      {"ShortString", short_string, 4, true},
      {"Pointer", plain_pointer, 5, false},
      {"routine variable", routine_type, 5, false},
      {"PChar", pchar, 6, false},
      {"class", class_type, 7, false},
      {"class reference", class_reference, 8, false},
      {"WideChar", widechar_def, 9, false},
      {"PWideChar", pwidechar, 10, false},
      {"AnsiString", ansistring(), 11, false},
      {"float currency", float_currency, 12, true},
      {"Variant", variant, 13, true},
      {"COM interface", com_interface, 14, false},
      {"CORBA interface", corba_interface, 14, false},
      {"WideString", wide_string, 15, false},
      {"UnicodeString", unicode_string, 18, false},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> node = constructor({new tplaced(c.def, temp_of(c.def))}, varrec);
    generate_node_code(node.get());
    const int32_t record = node->location.mem_ref.displacement;
    const lines_t lines = code();
    ASSERT_FALSE(lines.empty()) << c.name;
    // The type code is the last thing stored, so the last line is enough. The lines before it
    // differ from kind to kind and are not compared.
    EXPECT_EQ(lines.back(), "store OS_S32 " + std::to_string(c.code) + " -> " + slot(record))
        << c.name;
    bool takes_address = false;
    // One line starting with the word address anywhere in the output marks a value stored by
    // address.
    for (const std::string& line : lines) takes_address |= line.rfind("address ", 0) == 0;
    EXPECT_EQ(takes_address, c.by_address) << c.name;
    temps.reset_temps();
  }
}

// Two cases fail because of the value, which has no type code, and two because the record lacks a
// field the generator looks up by name.
TEST_F(ArrayConstructorTest, AValueWithoutTypeCodeOrFieldIsAnInternalError) {
  tdef* old_object = keep(cobjectdef->create(ctor_def_create{}, odt_object, "TO", nullptr, false));
  tdef* boolean64 = keep(corddef->create(ctor_def_create{}, bool64bit, constexpr_from_int64(0),
                                         constexpr_from_int64(1), false));
  // Has VTYPE, so an Int64 value can only miss its value field VINT64 here.
  auto* without_vint64 = keep(crecorddef->create(ctor_def_create{}, "TVarRec",
                                                 new trecordsymtable("TVarRec", 0, 1)));
  without_vint64->append_field("VTYPE", longint_def);
  without_vint64->append_field("VINTEGER", longint_def);
  // Has the value field an integer needs, so the field that cannot be found is VTYPE.
  auto* without_vtype = keep(
      crecorddef->create(ctor_def_create{}, "TVarRec", new trecordsymtable("TVarRec", 0, 1)));
  without_vtype->append_field("VINTEGER", longint_def);
  struct tcase {
    const char* name;
    tdef* value_def;
    tdef* record;
    int32_t error;
  } cases[] = {
      {"old-style object", old_object, varrec, ie_arrcon_object_kind},
      {"64-bit boolean", boolean64, varrec, ie_arrcon_no_vtype},
      {"no VINT64 field", int64_def, without_vint64, ie_arrcon_field_missing},
      {"no VTYPE field", longint_def, without_vtype, ie_arrcon_field_missing},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> node =
        constructor({new tplaced(c.value_def, temp_of(c.value_def))}, c.record);
    // The record type varies with the case, and the error number tells a kind of object without
    // code, an ordinal without code and a missing field apart.
    expect_internal_error(c.error, [&] { generate_node_code(node.get()); });
    // Discards what was recorded before the error struck; otherwise it would stay on the list for
    // the next case.
    code();
    temps.reset_temps();
  }
}

TEST_F(ArrayConstructorTest, AnElementEndingInJumpsOnlyWhenExpectedTo) {
  // Expected in a register, found as jumps: internal error.
  TAsmLabel* if_true = nullptr;
  // Both labels are needed because a jump location is a pair of targets, one for true and one for
  // false.
  TAsmLabel* if_false = nullptr;
  current_asm_data->new_jump_label(if_true);
  current_asm_data->new_jump_label(if_false);
  tlocation jumps;
  clear_location_to_jump(jumps, if_true, if_false);
  auto* element = new tplaced(boolean_def, jumps);
  // The constructor of tplaced set this to LOC_JUMP from the place; changing it creates the
  // mismatch. The raw pointer stays usable because the node holding the element lives to the end
  // of the test.
  element->expectloc = LOC_REGISTER;
  std::unique_ptr<tnode> node = constructor({element}, varrec);
  expect_internal_error(ie_arrcon_element_jump, [&] { generate_node_code(node.get()); });
  code();
  // Expected as jumps and found so: made a register and stored as a
  // boolean.
  element->expectloc = LOC_JUMP;
  // The same tree is generated a second time, and the temps were not reset after the failed run,
  // so the array's place is taken from the node below.
  generate_node_code(node.get());
  // No value was put in a temp here, so slot() has to get its base from the array itself.
  temp_base = node->location.mem_ref;
  const lines_t lines = code();
  ASSERT_FALSE(lines.empty());
  // Code 1 is that of a boolean. How the jumps are turned into a register is not compared, only
  // that the record is completed.
  EXPECT_EQ(lines.back(), "store OS_S32 1 -> " + slot(node->location.mem_ref.displacement));
}

TEST_F(ArrayConstructorTest, ABitPackedArrayConstructorIsAnInternalError) {
  std::unique_ptr<tnode> node = constructor(
      {new tplaced(boolean_def, constant_at(1, OS_8))}, boolean_def, true);
  // Set after the chain is built, on the array type made for the head. The element itself is an
  // ordinary constant, so packing is the only reason for the error.
  static_cast<tarraydef*>(node->resultdef)->array_options.include(ado_IsBitPacked);
  expect_internal_error(ie_arrcon_bitpacked, [&] { generate_node_code(node.get()); });
}

// ---------------------------------------------------------------------------
// Plain arrays

TEST_F(ArrayConstructorTest, APlainArrayIsFilledElementAfterElement) {
  // Elements of 2 bytes lie at 0, 2 and 4, with one store each and no type codes. A constant
  // register is stored just like an ordinary one.
  std::unique_ptr<tnode> node = constructor(
      {new tplaced(smallint_def, register_at(LOC_REGISTER, OS_S16, ireg(5))),
       new tplaced(smallint_def, constant_at(7, OS_S16)),
       new tplaced(smallint_def, register_at(LOC_CREGISTER, OS_S16, ireg(6)))},
      smallint_def, true);
  generate_node_code(node.get());
  temp_base = node->location.mem_ref;
  EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
  EXPECT_EQ(code(), (lines_t{
                        "store OS_S16 OS_S16 ireg5d -> " + slot(0),
                        "store OS_S16 7 -> " + slot(2),
                        "store OS_S16 OS_S16 ireg6d -> " + slot(4),
                    }));
  // Only the array's own temp is left, as no element needed one.
  EXPECT_EQ(temps_in_use(), (std::vector<int32_t>{0}));
}

TEST_F(ArrayConstructorTest, ElementsInMemoryAreCopiedAndTheirTempsGivenBackUnlessManaged) {
  // Records of 6 bytes: the alignment falls from the array's 2 ... and
  // stays 2, the largest power of two dividing both.
  auto* record = keep(crecorddef->create(ctor_def_create{}, "R6", new trecordsymtable("R6", 0, 1)));
  // Three fields of 2 bytes make the 6 bytes seen in the block copies, and put the second element
  // at array + 6.
  record->append_field("A", smallint_def);
  record->append_field("B", smallint_def);
  record->append_field("C", smallint_def);
  const tlocation first = temp_of(record);
  const tlocation second = temp_of(record);
  std::unique_ptr<tnode> node =
      constructor({new tplaced(record, first), new tplaced(record, second)}, record, true);
  generate_node_code(node.get());
  const int32_t array = node->location.mem_ref.displacement;
  EXPECT_EQ(code(), (lines_t{
                        "block 6 " + slot(first.mem_ref.displacement) + " -> " + slot(array) +
                            " align 2",
                        "block 6 " + slot(second.mem_ref.displacement) + " -> " +
                            slot(array + 6) + " align 2",
                    }));
  // Both source temps are free again once copied, since these records hold nothing managed; the
  // array's temp is the one left.
  EXPECT_EQ(temps_in_use(), (std::vector<int32_t>{array}));
  // Clears the array's temp so that the second half starts with an empty area.
  temps.reset_temps();

  // An array of a managed type keeps its elements' temps: the array owns
  // the values now.
  tdef* string_def = ansistring();
  const tlocation value = temp_of(string_def);
  std::unique_ptr<tnode> strings =
      constructor({new tplaced(string_def, value)}, string_def, true);
  generate_node_code(strings.get());
  // Only the fate of the temp matters in this half, so the recorded copy is thrown away.
  code();
  EXPECT_EQ(temps.kind_of_temp(value.mem_ref), tt_normal);
}

TEST_F(ArrayConstructorTest, TheElementReferenceKeepsTheLargestCommonAlignment) {
  // A blank node is enough, because only its helper for moving a reference to the next element is
  // called.
  tcgarrayconstructornode node(ctor_node_blank{});
  struct tcase {
    int32_t alignment;
    int64_t size;
    int32_t displacement;
    int32_t expected;
  } cases[] = {{8, 12, 12, 4}, {8, 8, 8, 8}, {4, 6, 6, 2}, {16, 1, 1, 1}, {0, 24, 24, 8}};
  for (const tcase& c : cases) {
    // Starts at displacement 0, so the displacement after one step equals the element size.
    treference reference = at(0);
    reference.align_bytes = static_cast<uint8_t>(c.alignment);
    node.advance_element_reference(reference, c.size);
    EXPECT_EQ(reference.displacement, c.displacement);
    EXPECT_EQ(reference.align_bytes, c.expected) << c.alignment << " " << c.size;
  }
}

// ---------------------------------------------------------------------------
// Type-information references

TEST_F(ArrayConstructorTest, TypeInformationIsItsTableSymbolWithTheDataTypeSuffix) {
  // Declared before the object that puts it in the global variable, so it is destroyed after the
  // old pointer is back and the global never points to a dead writer.
  TRTTIWriter writer;
  tsavedglobal<TRTTIWriter*> saved_writer{rtti_writer, &writer};
  tdef* colour = keep(cenumdef->create(ctor_def_create{}));
  // The expected names are built from the label the type itself reports; only the suffixes are
  // spelled out here.
  const std::string full = colour->type_info_label(fullrtti);
  // The conversion tables add _o2s or _s2o to the full label, while normal data adds nothing. The
  // init table has a label of its own.
  struct tcase {
    Trttidatatype data;
    trttitype kind;
    std::string symbol;
  } cases[] = {
      {rdt_normal, fullrtti, full},
      {rdt_ord2str, fullrtti, full + "_o2s"},
      {rdt_str2ord, fullrtti, full + "_s2o"},
      {rdt_normal, initrtti, colour->type_info_label(initrtti)},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> node(
        trttinode_impl->create(ctor_node_create{}, colour, c.kind, c.data));
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CREFERENCE);
    EXPECT_EQ(node->location.mem_ref.align_bytes, 4);
    // Stops here on null, because the next line reads the symbol's name.
    ASSERT_NE(node->location.mem_ref.target_symbol, nullptr);
    EXPECT_EQ(node->location.mem_ref.target_symbol->name(), c.symbol);
    // The node only yields a reference to the symbol, so nothing may be emitted for it.
    EXPECT_TRUE(code().empty());
  }
}

}  // namespace
