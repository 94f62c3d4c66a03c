// Code generation of type conversions on the recording target.  The
// operands are leaves that leave a given location, so that each case shows
// what the conversion itself emits and where it leaves the value.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/systeminfo.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgcnv.h"
#include "codegen/nodes/ncgcon.h"
#include "hlcgobj_fixture.h"
#include "modules/fmodule.h"
#include "nodes/ncon.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symdef_array.h"

namespace {

using lines_t = std::vector<std::string>;

// A leaf of the type whose code is only its location.
class toperandnode : public tnode {
public:
  toperandnode(tdef* def, const tlocation& given) : tnode(ctor_node_create{}, loadn), given(given) {
    resultdef = def;
    expectloc = given.kind;
  }
  explicit toperandnode(ctor_node_blank) : tnode(ctor_node_blank{}) {}
  void generate_code() override { location = given; }
  tnode* create_blank() const override { return new toperandnode(ctor_node_blank{}); }
  tlocation given;
};

class ConversionTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgcnv();
    init_ncgcon();
  }
  void TearDown() override {
    nodes.clear();
    HighLevelGeneratorTest::TearDown();
  }

  // The code list's recorded lines and labels; the list is emptied.
  lines_t code() {
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    code_list->free_all_items();
    return result;
  }
  static bool calls_range_error(const lines_t& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      return lower.rfind("call ", 0) == 0 && lower.find("rangeerror") != std::string::npos;
    });
  }

  static tlocation memory(tdef* def, int32_t displacement) {
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def),
                                def->natural_alignment(), tvolatilityset{});
    location.mem_ref = at(displacement);
    location.mem_ref.align_bytes = static_cast<uint8_t>(def->natural_alignment());
    return location;
  }
  static tlocation in_reg(tdef* def, TRegister reg, TCGLoc kind = LOC_REGISTER) {
    tlocation location;
    clear_location(location, kind, size_class_of_def(def));
    location.reg = reg;
    return location;
  }
  static tlocation constant_location(tdef* def, int64_t value) {
    tlocation location;
    clear_location(location, LOC_CONSTANT, size_class_of_def(def));
    location.const_value = value;
    return location;
  }

  // A conversion of the operand of the kind, type-checked by hand: the
  // test chooses the kind, the flags and the expected location.
  ttypeconvnode* conversion(tnode* operand, tdef* to, tconverttype kind,
                            bool explicit_cast = false) {
    tnode* node = explicit_cast
                      ? ttypeconvnode_impl->create(ctor_node_create_explicit{}, operand, to)
                      : ttypeconvnode_impl->create(ctor_node_create{}, operand, to);
    nodes.emplace_back(node);
    auto* convert = static_cast<ttypeconvnode*>(node);
    convert->resultdef = to;
    convert->convtype = kind;
    convert->expectloc = operand->expectloc;
    return convert;
  }
  ttypeconvnode* conversion_of(tdef* from, const tlocation& given, tdef* to, tconverttype kind,
                               bool explicit_cast = false) {
    return conversion(new toperandnode(from, given), to, kind, explicit_cast);
  }
  // Generates the node; the code it emitted.
  lines_t generated(tnode* node) {
    generate_node_code(node);
    return code();
  }

  tobjectdef* new_class(const char* name, tobjectdef* parent = nullptr) {
    return keep(cobjectdef->create(ctor_def_create{}, odt_class, name, parent, false));
  }

  std::vector<std::unique_ptr<tnode>> nodes;
  tsavedglobal<const ttypeconvnodeclass*> saved_typeconv{ttypeconvnode_impl};
  tsavedglobal<const tasnodeclass*> saved_as{tasnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_string{tstringconstnode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const trealconstnodeclass*> saved_real{trealconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_set{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<tsysteminfo> saved_target{target_info};
};

// ---------------------------------------------------------------------------
// Integers

// Only an implicit narrowing is range-checked; the Byte is then read from
// the Int64's own memory.
TEST_F(ConversionTest, AnImplicitInt64ToByteIsRangeCheckedAnExplicitOneIsNot) {
  active_settings.local_switch_set.include(cs_check_range);
  struct tcase {
    bool explicit_cast;
    bool checked;
  };
  for (const tcase c : {tcase{false, true}, tcase{true, false}}) {
    SCOPED_TRACE(c.explicit_cast ? "explicit" : "implicit");
    ttypeconvnode* node =
        conversion_of(int64_def, memory(int64_def, 8), byte_def, tc_int_2_int, c.explicit_cast);
    const lines_t lines = generated(node);
    EXPECT_EQ(calls_range_error(lines), c.checked);
    EXPECT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(node->location.value_size, OS_8);
    EXPECT_EQ(node->location.mem_ref.displacement, 8);
  }
  // An internal conversion is never checked either.
  tnode* internal = ttypeconvnode_impl->create(ctor_node_create_internal{},
                                               new toperandnode(int64_def, memory(int64_def, 8)),
                                               byte_def);
  nodes.emplace_back(internal);
  internal->resultdef = byte_def;
  static_cast<ttypeconvnode*>(internal)->convtype = tc_int_2_int;
  EXPECT_FALSE(calls_range_error(generated(internal)));
}

// The range check runs on the value: 300 fails, 200 passes.
TEST_F(ConversionTest, TheRangeCheckOfANarrowingRejectsValuesOutsideTheTarget) {
  active_settings.local_switch_set.include(cs_check_range);
  for (const int64_t value : {int64_t{200}, int64_t{300}, int64_t{-1}}) {
    SCOPED_TRACE(value);
    lines_t lines =
        generated(conversion_of(int64_def, memory(int64_def, 0), byte_def, tc_int_2_int));
    for (std::string& line : lines)
      if (line.rfind("call ", 0) == 0) line = "load OS_32 1 -> failed";
    tlineinterpreter run;
    for (int i = 0; i < 8; ++i) run.memory[i] = static_cast<uint8_t>(value >> (8 * i));
    run.run(lines);
    EXPECT_EQ(run.reg("failed"), value == 200 ? 0u : 1u);
  }
}

// Where the converted value is found, by the operand's location and the
// sizes.
TEST_F(ConversionTest, IntegerConversionsRetypeOrCopyTheOperand) {
  // A LongInt in memory read as a Byte: the same address on a
  // little-endian target, 3 bytes further on a big-endian one.
  for (const tendian endian : {endian_little, endian_big}) {
    target_info.endian = endian;
    ttypeconvnode* node = conversion_of(longint_def, memory(longint_def, 8), byte_def,
                                        tc_int_2_int, true);
    EXPECT_TRUE(generated(node).empty());
    EXPECT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(node->location.value_size, OS_8);
    EXPECT_EQ(node->location.mem_ref.displacement, endian == endian_little ? 8 : 11);
    EXPECT_EQ(node->location.mem_ref.align_bytes, endian == endian_little ? 4 : 1);
  }
  target_info.endian = endian_little;

  // The same width with another size class: a new register of the target's
  // class, so that a later widening extends it as the target's type.
  {
    ttypeconvnode* node =
        conversion_of(longint_def, in_reg(longint_def, ireg(40)), ulong_def, tc_int_2_int, true);
    const lines_t lines = generated(node);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("move OS_S32 OS_32 ireg40d -> ", 0), 0u) << lines[0];
    EXPECT_EQ(node->location.kind, LOC_REGISTER);
    EXPECT_EQ(node->location.value_size, OS_32);
    EXPECT_NE(node->location.reg, ireg(40));
  }
  // A register variable widened: copied, never changed.
  {
    ttypeconvnode* node = conversion_of(byte_def, in_reg(byte_def, ireg(41), LOC_CREGISTER),
                                        longint_def, tc_int_2_int);
    const lines_t lines = generated(node);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("ireg41"), std::string::npos) << lines[0];
    EXPECT_EQ(node->location.kind, LOC_REGISTER);
    EXPECT_EQ(node->location.value_size, OS_S32);
    EXPECT_NE(node->location.reg, ireg(41));
  }
  // A Byte in memory widened to a LongInt: loaded into a register.
  {
    ttypeconvnode* node =
        conversion_of(byte_def, memory(byte_def, 4), longint_def, tc_int_2_int, true);
    tlineinterpreter run;
    run.memory[4] = 200;
    const lines_t lines = generated(node);
    run.run(lines);
    ASSERT_EQ(node->location.kind, LOC_REGISTER);
    EXPECT_EQ(run.reg(trecordingcg::text(node->location.reg)), 200u);
  }
}

// A boolean read as an integer: an explicit cast of equal size keeps the
// location; an implicit one is made a register of the target.
TEST_F(ConversionTest, BooleansBecomeIntegersInPlaceOnlyWhenCastExplicitly) {
  ttypeconvnode* cast =
      conversion_of(boolean_def, memory(boolean_def, 4), byte_def, tc_bool_2_int, true);
  EXPECT_TRUE(generated(cast).empty());
  EXPECT_EQ(cast->location.kind, LOC_REFERENCE);
  EXPECT_EQ(cast->location.mem_ref.displacement, 4);

  ttypeconvnode* widened =
      conversion_of(boolean_def, memory(boolean_def, 4), longint_def, tc_bool_2_int);
  EXPECT_FALSE(generated(widened).empty());
  EXPECT_EQ(widened->location.kind, LOC_REGISTER);
  EXPECT_EQ(widened->location.value_size, OS_S32);

  // A boolean to boolean whose operand was expected to jump keeps the
  // jump; one that does not jump after all is an internal error.
  TAsmLabel* yes = nullptr;
  TAsmLabel* no = nullptr;
  asm_data->new_jump_label(yes);
  asm_data->new_jump_label(no);
  tlocation jump;
  clear_location_to_jump(jump, yes, no);
  ttypeconvnode* jumping = conversion_of(boolean_def, jump, boolean_def, tc_bool_2_bool);
  EXPECT_TRUE(generated(jumping).empty());
  EXPECT_EQ(jumping->location.kind, LOC_JUMP);
  EXPECT_EQ(jumping->location.jump_if_true, yes);

  auto* operand = new toperandnode(boolean_def, in_reg(boolean_def, ireg(42)));
  operand->expectloc = LOC_JUMP;
  ttypeconvnode* wrong = conversion(operand, boolean_def, tc_bool_2_bool);
  expect_internal_error(ie_cgcnv_bool_location, [&] { generate_node_code(wrong); });
  code();
}

// ---------------------------------------------------------------------------
// Character pointers

// A nil ansistring converted to PChar is the address of the empty
// character, never nil; any other string stays its own address.
TEST_F(ConversionTest, PCharOfANilAnsistringIsTheEmptyCharacter) {
  tdef* ansistring = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  tdef* pchar = keep(cpointerdef->create(ctor_def_create{}, ansichar_def));
  ttypeconvnode* node =
      conversion_of(ansistring, in_reg(ansistring, ireg(43)), pchar, tc_ansistring_2_pchar);
  node->expectloc = LOC_REGISTER;
  lines_t lines = generated(node);
  ASSERT_EQ(node->location.kind, LOC_REGISTER);
  const std::string result = trecordingcg::text(node->location.reg);
  // Loaded, tested against 0, and only when 0 replaced by the address.
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "move OS_32 OS_32 ireg43d -> " + result);
  EXPECT_NE(lines[2].find("jump if " + result + " OC_NE "), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "address [ZEK_EMPTYCHAR+0] -> " + result);
  EXPECT_EQ(lines[4], lines[2].substr(lines[2].rfind(' ') + 1) + ":");
  // The symbol is data the module takes from the system unit.
  TAsmSymbol* symbol = module->external_asm_symbols.lookup("ZEK_EMPTYCHAR");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->bind, AB_EXTERNAL);
  EXPECT_EQ(symbol->typ, AT_DATA);
}

// String constants converted to character pointers, by the constant's kind.
TEST_F(ConversionTest, StringConstantsBecomeTheAddressOfTheirCharacters) {
  tdef* pchar = keep(cpointerdef->create(ctor_def_create{}, ansichar_def));
  // The type the constants load their characters' address as.
  char_pointer = pchar;
  tdef* ansistring = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
  struct tcase {
    const char* name;
    std::string text;
    tdef* representation;  // nil: a literal
    std::string address;   // the referenced symbol and displacement, as recorded
  };
  const tcase cases[] = {
      {"empty ansistring", "", ansistring, "[ZEK_EMPTYCHAR+0]"},
      {"literal", "abc", nullptr, "+0]"},
      {"short string", "abc", shortstring_def, "+1]"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* constant =
        static_cast<tstringconstnode*>(tstringconstnode_impl->create(ctor_node_create{}, c.text));
    if (c.representation != nullptr) constant->convert_representation(c.representation);
    constant->resultdef = c.representation != nullptr ? c.representation : shortstring_def;
    ttypeconvnode* node = conversion(constant, pchar, tc_cstring_2_pchar);
    const lines_t lines = generated(node);
    ASSERT_EQ(node->location.kind, LOC_REGISTER);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("address ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.address + " -> " + trecordingcg::text(node->location.reg)),
              std::string::npos)
        << lines[0];
  }
  // A non-empty ansistring constant already is its characters' address.
  auto* text =
      static_cast<tstringconstnode*>(tstringconstnode_impl->create(ctor_node_create{}, "x"));
  text->convert_representation(ansistring);
  ttypeconvnode* node = conversion(text, pchar, tc_cstring_2_pchar);
  generate_node_code(node);
  EXPECT_EQ(node->location.reg, text->location.reg);
  code();
  // Anything but a string constant, and any other target, is an internal
  // error.
  expect_internal_error(ie_cgcnv_cstring_operand, [&] {
    generate_node_code(
        conversion_of(ansistring, in_reg(ansistring, ireg(44)), pchar, tc_cstring_2_pchar));
  });
  expect_internal_error(ie_cgcnv_cstring_target, [&] {
    tnode* literal = string_constant("abc");
    literal->resultdef = shortstring_def;
    generate_node_code(conversion(literal, longint_def, tc_cstring_2_pchar));
  });
  code();
}

// ---------------------------------------------------------------------------
// Interfaces

class InterfaceConversionTest : public ConversionTest {
protected:
  void SetUp() override {
    ConversionTest::SetUp();
    unknown = keep(cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IUnknown", nullptr,
                                      false));
    base = new_class("TBase");
    derived = new_class("TDerived", base);
    TImplementedInterface* entry = base->add_implemented_interface(unknown, false);
    entry->instance_offset = 12;
  }
  tobjectdef* unknown = nullptr;
  tobjectdef* base = nullptr;
  tobjectdef* derived = nullptr;
};

// The instance, from wherever it is, plus the offset of the interface the
// nearest ancestor implements; nil stays nil.
TEST_F(InterfaceConversionTest, ANilInstanceGivesNilAnotherTheInstancePlusTheOffset) {
  struct tcase {
    const char* name;
    tlocation operand;
    uint64_t instance;  // in memory at 0, or the register's value
    uint64_t expected;
  };
  const tcase cases[] = {
      {"nil constant", constant_location(derived, 0), 0, 0},
      {"constant", constant_location(derived, 1000), 0, 1012},
      {"nil in memory", memory(derived, 0), 0, 0},
      {"in memory", memory(derived, 0), 2000, 2012},
      {"in a register", in_reg(derived, ireg(45)), 3000, 3012},
      {"nil in a register", in_reg(derived, ireg(45)), 0, 0},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    ttypeconvnode* node = conversion_of(derived, c.operand, unknown, tc_class_2_intf);
    const lines_t lines = generated(node);
    ASSERT_EQ(node->location.kind, LOC_REGISTER);
    tlineinterpreter run;
    for (int i = 0; i < 4; ++i) run.memory[i] = static_cast<uint8_t>(c.instance >> (8 * i));
    run.reg("ireg45d") = c.instance;
    run.run(lines);
    EXPECT_EQ(run.reg(trecordingcg::text(node->location.reg)), c.expected)
        << ::testing::PrintToString(lines);
  }
}

TEST_F(InterfaceConversionTest, ARegisterVariableInstanceIsNeverChanged) {
  ttypeconvnode* node =
      conversion_of(derived, in_reg(derived, ireg(46), LOC_CREGISTER), unknown, tc_class_2_intf);
  const lines_t lines = generated(node);
  EXPECT_NE(node->location.reg, ireg(46));
  for (const std::string& line : lines)
    EXPECT_EQ(line.find("-> ireg46"), std::string::npos) << line;
}

TEST_F(InterfaceConversionTest, AnInterfaceNotImplementedOrNotHeldByTheInstanceIsAnError) {
  tobjectdef* other = new_class("TOther");
  expect_internal_error(ie_cgcnv_interface_not_implemented, [&] {
    generate_node_code(conversion_of(other, in_reg(other, ireg(47)), unknown, tc_class_2_intf));
  });
  base->implemented_interfaces->front()->entry_kind = etFieldValue;
  expect_internal_error(ie_cgcnv_interface_entry_kind, [&] {
    generate_node_code(conversion_of(derived, in_reg(derived, ireg(47)), unknown, tc_class_2_intf));
  });
  expect_internal_error(ie_cgcnv_instance_location, [&] {
    TAsmLabel* yes = nullptr;
    TAsmLabel* no = nullptr;
    asm_data->new_jump_label(yes);
    asm_data->new_jump_label(no);
    tlocation jump;
    clear_location_to_jump(jump, yes, no);
    generate_node_code(conversion_of(derived, jump, unknown, tc_class_2_intf));
  });
  code();
}

// ---------------------------------------------------------------------------
// The other kinds

TEST_F(ConversionTest, APointerReadAsAnArrayIsMemoryAtItsValue) {
  tdef* array = static_array(0, 9, longint_def);
  tdef* pointer = pointer_to(array);
  ttypeconvnode* constant =
      conversion_of(pointer, constant_location(pointer, 4096), array, tc_pointer_2_array);
  EXPECT_TRUE(generated(constant).empty());
  EXPECT_EQ(constant->location.kind, LOC_REFERENCE);
  EXPECT_EQ(constant->location.mem_ref.displacement, 4096);

  ttypeconvnode* reg = conversion_of(pointer, in_reg(pointer, ireg(48)), array, tc_pointer_2_array);
  EXPECT_TRUE(generated(reg).empty());
  EXPECT_EQ(reg->location.mem_ref.base_register, ireg(48));

  ttypeconvnode* stored = conversion_of(pointer, memory(pointer, 8), array, tc_pointer_2_array);
  const lines_t lines = generated(stored);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "load OS_32 OS_32 [8] -> " +
                          trecordingcg::text(stored->location.mem_ref.base_register));

  TAsmLabel* yes = nullptr;
  TAsmLabel* no = nullptr;
  asm_data->new_jump_label(yes);
  asm_data->new_jump_label(no);
  tlocation jump;
  clear_location_to_jump(jump, yes, no);
  expect_internal_error(ie_cgcnv_pointer_2_array, [&] {
    generate_node_code(conversion_of(pointer, jump, array, tc_pointer_2_array));
  });
  code();
}

TEST_F(ConversionTest, OtherKindsEmitTheirValue) {
  // An array's address.
  {
    tdef* array = static_array(0, 9, longint_def);
    ttypeconvnode* node =
        conversion_of(array, memory(array, 16), void_pointer, tc_array_2_pointer);
    const lines_t lines = generated(node);
    EXPECT_EQ(lines, lines_t{"address [16] -> " + trecordingcg::text(node->location.reg)});
    EXPECT_EQ(node->location.kind, LOC_REGISTER);
  }
  // A character to a short string: the word (c shl 8) or 1 stored at the
  // start of a temp of the string's size.
  {
    ttypeconvnode* node = conversion_of(word_def, in_reg(word_def, ireg(49)), shortstring_def,
                                        tc_char_2_string);
    const lines_t lines = generated(node);
    ASSERT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(lines, lines_t{"store OS_16 OS_16 ireg49d -> " +
                             trecordingcg::text(node->location.mem_ref)});
    EXPECT_NE(node->location.mem_ref.temp_position.position, no_temp_position);
    EXPECT_EQ(temps.size_of_temp(&list, node->location.mem_ref), 256);
  }
  // Nil as a method pointer: both halves zero.
  {
    ttypeconvnode* node =
        conversion_of(void_pointer, constant_location(void_pointer, 0), int64_def,
                      tc_nil_2_methodprocvar);
    const lines_t lines = generated(node);
    ASSERT_EQ(node->location.kind, LOC_REGISTER);
    EXPECT_EQ(lines, (lines_t{"load OS_32 0 -> " + trecordingcg::text(node->location.reg_high),
                              "load OS_32 0 -> " + trecordingcg::text(node->location.reg)}));
    EXPECT_NE(node->location.reg, node->location.reg_high);
  }
  // A double in a float register to a single: a new float register.
  {
    ttypeconvnode* node = conversion_of(
        s64real_def, in_reg(s64real_def, make_register(R_FPUREGISTER, R_SUBNONE, 50),
                            LOC_FPUREGISTER),
        s32real_def, tc_real_2_real);
    node->expectloc = LOC_FPUREGISTER;
    const lines_t lines = generated(node);
    ASSERT_EQ(node->location.kind, LOC_FPUREGISTER);
    EXPECT_EQ(node->location.value_size, OS_F32);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("fmove OS_F64 OS_F32 ", 0), 0u) << lines[0];
  }
  // An integer register read as a Single passes through memory.
  {
    ttypeconvnode* node =
        conversion_of(longint_def, in_reg(longint_def, ireg(51)), s32real_def, tc_equal, true);
    const lines_t lines = generated(node);
    EXPECT_EQ(node->location.kind, LOC_REFERENCE);
    EXPECT_EQ(node->location.value_size, OS_F32);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("store OS_S32 OS_S32 ireg51d -> ", 0), 0u) << lines[0];
  }
  // A register read as another integer of its size needs no code.
  {
    ttypeconvnode* node =
        conversion_of(longint_def, in_reg(longint_def, ireg(52)), ulong_def, tc_equal, true);
    EXPECT_TRUE(generated(node).empty());
    EXPECT_EQ(node->location.reg, ireg(52));
    EXPECT_EQ(node->location.value_size, OS_32);
  }
}

// ---------------------------------------------------------------------------
// Routines

class RoutineConversionTest : public ConversionTest {
protected:
  void SetUp() override {
    ConversionTest::SetUp();
    auto pair = [this](const char* name, const char* second) {
      auto* record = keep(crecorddef->create(ctor_def_create{}, name,
                                            new trecordsymtable(name, 0, 1)));
      record->append_field("$proc", code_pointer);
      record->append_field(second, void_pointer);
      return record;
    };
    methodpointer_def = pair("$methodpointer", "$self");
    nestedprocpointer_def = pair("$nestedprocpointer", "$parentfp");
    routine_def = keep(cprocdef->create(ctor_def_create{}, 2, false));
    method_pointer = keep(cprocvardef->create(ctor_def_create{}, 2, false));
    method_pointer->proc_options.include(po_methodpointer);
    plain = keep(cprocvardef->create(ctor_def_create{}, 2, false));
  }
  tprocdef* routine_def = nullptr;
  tprocvardef* method_pointer = nullptr;
  tprocvardef* plain = nullptr;
};

// A plain routine made a method pointer: its address in the code half of a
// temp, nil as the instance.
TEST_F(RoutineConversionTest, APlainRoutineBecomesAMethodPointerWithANilInstance) {
  ASSERT_TRUE(routine_def->is_plain_code_address_for_target());
  ASSERT_FALSE(method_pointer->is_plain_code_address_for_target());
  ttypeconvnode* node =
      conversion_of(routine_def, memory(code_pointer, 8), method_pointer, tc_proc_2_procvar);
  const lines_t lines = generated(node);
  ASSERT_EQ(node->location.kind, LOC_REFERENCE);
  EXPECT_EQ(node->location.value_size, OS_64);
  EXPECT_NE(node->location.mem_ref.temp_position.position, no_temp_position);
  treference self = node->location.mem_ref;
  self.displacement += 4;
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("address [8] -> ", 0), 0u) << lines[0];
  const std::string code = lines[0].substr(lines[0].rfind(' ') + 1);
  EXPECT_EQ(lines[1], "store OS_32 OS_32 " + code + " -> " +
                          trecordingcg::text(node->location.mem_ref));
  EXPECT_EQ(lines[2], "store OS_32 0 -> " + trecordingcg::text(self));
}

// To a plain code address: the routine's address, or the code half of a
// method pointer.
TEST_F(RoutineConversionTest, APlainTargetTakesTheCodeAddress) {
  ttypeconvnode* routine =
      conversion_of(routine_def, memory(code_pointer, 8), plain, tc_proc_2_procvar);
  const lines_t lines = generated(routine);
  ASSERT_EQ(routine->location.kind, LOC_REGISTER);
  EXPECT_EQ(lines, lines_t{"address [8] -> " + trecordingcg::text(routine->location.reg)});

  tlocation pair;
  clear_location(pair, LOC_REGISTER, OS_64);
  pair.reg = ireg(55);
  pair.reg_high = ireg(56);
  ttypeconvnode* halves = conversion_of(method_pointer, pair, plain, tc_proc_2_procvar);
  EXPECT_TRUE(generated(halves).empty());
  EXPECT_EQ(halves->location.reg, ireg(55));

  tlocation constant = constant_location(code_pointer, 0);
  expect_internal_error(ie_cgcnv_proc_not_in_memory, [&] {
    generate_node_code(conversion_of(routine_def, constant, plain, tc_proc_2_procvar));
  });
  code();
}

// Kinds the type check replaces, and operands of the wrong type.
TEST_F(ConversionTest, KindsThatMustNotReachCodeGenerationAreInternalErrors) {
  struct tcase {
    tconverttype kind;
    int32_t error;
    tdef* to;
  };
  const tcase cases[] = {
      {tc_cstring_2_int, ie_cgcnv_cstring_2_int, longint_def},
      {tc_cord_2_pointer, ie_cgcnv_cord_2_pointer, longint_def},
      {tc_char_2_char, ie_cgcnv_char_2_char, longint_def},
      {tc_string_2_chararray, ie_cgcnv_string_2_chararray, longint_def},
      {tc_char_2_string, ie_cgcnv_char_2_string, longint_def},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(convert_type_name(c.kind));
    expect_internal_error(c.error, [&] {
      generate_node_code(
          conversion_of(longint_def, in_reg(longint_def, ireg(53)), c.to, c.kind));
    });
  }
  code();
}

// The `as` operator's code is its call's.
TEST_F(ConversionTest, AnAsNodeTakesTheLocationOfItsCall) {
  tnode* node = tasnode_impl->create(ctor_node_create{},
                                     new toperandnode(longint_def, memory(longint_def, 0)),
                                     new toperandnode(longint_def, memory(longint_def, 0)));
  nodes.emplace_back(node);
  auto* as = static_cast<tasnode*>(node);
  as->lowered_call = new toperandnode(longint_def, in_reg(longint_def, ireg(54)));
  generate_node_code(as);
  EXPECT_EQ(as->location.kind, LOC_REGISTER);
  EXPECT_EQ(as->location.reg, ireg(54));
}

}  // namespace
