// Code generation of the built-in routines on the recording target.
// Operands are nodes whose code leaves a location the test chose; where
// the values matter the recorded lines are run by the line interpreter of
// the fixture over its 32 bytes of memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncginl.h"
#include "hlcgobj_fixture.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "symbols/symdef_proc.h"
#include "tests/support/message_recorder.h"

namespace {

using lines_t = std::vector<std::string>;

// A node whose code leaves the location it was given.
class toperandnode : public tnothingnode {
public:
  // The result type is set by hand because the tests hand these nodes straight to code generation;
  // size and pointer step are derived from it.
  toperandnode(tdef* def, const tlocation& given) : tnothingnode(ctor_node_create{}), given(given) {
    resultdef = def;
  }
  // The location is filled in here and not in the constructor, so a built-in that skips its
  // operand leaves both `location` and `generated` untouched. The prefetch test relies on that.
  void generate_code() override {
    generated = true;
    location = given;
  }
  tlocation given;
  bool generated = false;
};

// Fixture for built-ins generated one node at a time. A test builds operands with the in_ helpers,
// wraps them with chain() and builtin(), generates the node, then takes the recorded lines with
// code() and compares them or runs them in a tlineinterpreter.
class BuiltinNodeTest : public HighLevelGeneratorTest {
protected:
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    // The init_ calls put the code generating classes into the node class variables. They must run
    // before builtin() or ordinal() create a node, since both go through those variables.
    init_ncgcon();
    init_ncginl();
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
    ansistring = keep(cstringdef->create(ctor_def_create_ansi_string_type{}, 0, false));
    widestring = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    // The bounds 0..-1 describe an empty range; the option set below is what makes this a dynamic
    // array.
    dynamic_array = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
    dynamic_array->array_options.include(ado_IsDynamicArray);
    dynamic_array->element_def = longint_def;
    longint_pointer = keep(cpointerdef->create(ctor_def_create{}, longint_def));
    int64_pointer = keep(cpointerdef->create(ctor_def_create{}, int64_def));
  }

  // The module's code list as lines; the list is emptied.
  lines_t code() {
    // Labels come out as their name with a colon and comments as their text; other kinds of items
    // are dropped without a trace. Emptying the list keeps the lines of one case out of the next,
    // so a test that expects a failure may call this just to discard what was recorded.
    lines_t result;
    TAsmList* code_list = current_asm_data->current_list.get();
    for (auto* item = code_list->first; item != nullptr; item = item->next) {
      if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
      else if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
    }
    code_list->free_all_items();
    return result;
  }
  static lines_t operations(const lines_t& lines) {
    // Keeps the arithmetic lines, which start with OP_, so a test can count operations without
    // depending on the loads and stores around them.
    lines_t result;
    for (const std::string& line : lines)
      if (line.rfind("OP_", 0) == 0) result.push_back(line);
    return result;
  }

  toperandnode* in_location(tdef* def, const tlocation& location) {
    return new toperandnode(def, location);
  }
  toperandnode* in_memory(tdef* def, int32_t displacement) {
    tlocation location;
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 1,
                                tvolatilityset{});
    // The whole reference is replaced here, so the alignment and access flags of the operand are
    // those at() gives, not the ones passed to the clearing call above.
    location.mem_ref = at(displacement);
    return new toperandnode(def, location);
  }
  // With a pointer-like type the value is the pointer itself: 0 stands for nil and 8 for data that
  // starts at address 8 of the interpreter's memory.
  toperandnode* constant_value(tdef* def, int64_t value) {
    tlocation location;
    clear_location(location, LOC_CONSTANT, size_class_of_def(def));
    location.const_value = value;
    return new toperandnode(def, location);
  }
  // An operand in a new integer register; `name` receives its text.
  toperandnode* in_register(tdef* def, std::string* name = nullptr) {
    tlocation location;
    clear_location(location, LOC_REGISTER, size_class_of_def(def));
    // The register is taken from the generator's own supply, so it cannot clash with registers the
    // built-in asks for later. Its text is the key under which the interpreter keeps the value,
    // which is why callers can ask for it.
    location.reg = cg.new_int_register(current_asm_data->current_list.get(), location.value_size);
    if (name != nullptr) *name = trecordingcg::text(location.reg);
    return new toperandnode(def, location);
  }
  tnode* ordinal(int64_t value, tdef* def) {
    tnode* node = constant(value, def);
    node->resultdef = def;
    return node;
  }
  // A parameter chain of one or two arguments, each parameter node typed
  // as its argument.
  static tnode* chain(tnode* first, tnode* second = nullptr) {
    // Built from the back, because a parameter node takes its successor in the constructor. The
    // first argument ends up at the head: the variable for Inc and Include, but the count for
    // shifts and rotates.
    tcallparanode* next = nullptr;
    if (second != nullptr) {
      next = new tcallparanode(ctor_node_create{}, second, nullptr);
      next->resultdef = second->resultdef;
    }
    auto* head = new tcallparanode(ctor_node_create{}, first, next);
    head->resultdef = first->resultdef;
    return head;
  }
  // `arguments` may be null, a bare operand or a chain, depending on which form the built-in
  // expects. The result type decides the size of the result location.
  std::unique_ptr<tnode> builtin(int32_t number, tnode* arguments, tdef* result) {
    std::unique_ptr<tnode> node(
        tinlinenode_impl->create(ctor_node_create{}, number, false, arguments));
    node->resultdef = result;
    return node;
  }

  tdef* ansistring = nullptr;
  tdef* widestring = nullptr;
  tarraydef* dynamic_array = nullptr;
  tdef* longint_pointer = nullptr;
  tdef* int64_pointer = nullptr;
  // Member initializers run before SetUp, so these take the variables as they were before the
  // init_ calls replace them.
  tsavedglobal<const tinlinenodeclass*> saved_inline{tinlinenode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
};

TEST_F(BuiltinNodeTest, StartUpPutsTheCodeGeneratingClassInTheNodeClassVariable) {
  std::unique_ptr<tnode> node(
      tinlinenode_impl->create(ctor_node_create{}, in_length_x, false, nullptr));
  EXPECT_NE(dynamic_cast<tcginlinenode*>(node.get()), nullptr);
  // A clone has to keep the dynamic class; if it came back as the base node, a copied built-in
  // would lose its code generation.
  std::unique_ptr<tnode> copy(node->clone());
  EXPECT_NE(dynamic_cast<tcginlinenode*>(copy.get()), nullptr);
}

// Length reads the header field before the data and High the dynamic
// array's; a nil pointer skips the load.
TEST_F(BuiltinNodeTest, LengthAndHighReadTheHeaderAndGiveZeroOrMinusOneForNil) {
  // `pointer` is the operand's value and `field` the 32-bit word placed just before the data. Each
  // kind reads that word differently: a WideString's 10 is halved to 5, a dynamic array's 4 is its
  // highest index, so Length gives 4 + 1 = 5 and High gives 4.
  struct tcase {
    const char* name;
    int32_t number;
    tdef* def;
    int64_t pointer;
    int32_t field;
    int64_t expected;
  } cases[] = {
      {"Length of a nil AnsiString", in_length_x, ansistring, 0, 0, 0},
      {"Length of a nil dynamic array", in_length_x, dynamic_array, 0, 0, 0},
      {"Length of a nil WideString", in_length_x, widestring, 0, 0, 0},
      {"High of a nil dynamic array", in_high_x, dynamic_array, 0, 0, -1},
      {"Length of an AnsiString", in_length_x, ansistring, 8, 5, 5},
      {"Length of a WideString halves the field", in_length_x, widestring, 8, 10, 5},
      {"Length of a dynamic array adds one", in_length_x, dynamic_array, 8, 4, 5},
      {"High of a dynamic array is the field", in_high_x, dynamic_array, 8, 4, 4},
  };
  for (const tcase& c : cases) {
    auto node = builtin(c.number, constant_value(c.def, c.pointer), longint_def);
    generate_node_code(node.get());
    ASSERT_EQ(node->location.kind, LOC_REGISTER) << c.name;
    EXPECT_EQ(node->location.value_size, OS_S32) << c.name;
    // A new interpreter per case, so no register or memory byte survives from the case before.
    tlineinterpreter machine;
    // The header word just before the data at 8.
    for (int i = 0; i < 4; ++i) machine.memory[4 + i] = static_cast<uint8_t>(c.field >> (8 * i));
    machine.run(code());
    // The low 32 bits are read as signed, so High of nil matches -1 whether the register holds
    // 0xffffffff or a value extended to 64 bits.
    EXPECT_EQ(static_cast<int32_t>(machine.reg(trecordingcg::text(node->location.reg))),
              c.expected)
        << c.name;
  }
}

TEST_F(BuiltinNodeTest, LengthOfAShortStringIsItsFirstByteWithoutCode) {
  auto node = builtin(in_length_x, in_memory(shortstring_def, 12), byte_def);
  generate_node_code(node.get());
  // With no code recorded, the result has to be the string's own location narrowed to one byte:
  // the displacement stays 12 and the size becomes OS_8.
  EXPECT_EQ(code(), lines_t{});
  ASSERT_EQ(node->location.kind, LOC_REFERENCE);
  EXPECT_EQ(node->location.value_size, OS_8);
  EXPECT_EQ(node->location.mem_ref.displacement, 12);
}

// The same AnsiString operand is accepted by Length in the table above; High takes the dynamic
// array but not the string.
TEST_F(BuiltinNodeTest, HighOfAnotherTypeIsAnInternalError) {
  auto node = builtin(in_high_x, constant_value(ansistring, 0), longint_def);
  expect_internal_error(ie_cginl_high_kind, [&] { generate_node_code(node.get()); });
}

// Inc and Dec: the variable at 8 holds 100, an amount in memory is at 16
// (holding 3), an amount in a register holds 3.
TEST_F(BuiltinNodeTest, IncAndDecStepByTheSizeOfWhatAPointerPointsTo) {
  enum tamount { none, constant3, register3, memory3 };
  // The order must match the `defs` array in the loop, which is indexed by this enumeration.
  enum tvariable { longint_variable, untyped_pointer, pointer_to_longint, pointer_to_int64 };
  struct tcase {
    const char* name;
    int32_t number;
    tvariable variable;
    tamount amount;
    int64_t expected;
  } cases[] = {
      {"Inc(p, 3) of a pointer to 4-byte values", in_inc_x, pointer_to_longint, constant3, 112},
      {"Inc(p) of an untyped pointer", in_inc_x, untyped_pointer, none, 101},
      {"Dec(x) of a LongInt", in_dec_x, longint_variable, none, 99},
      {"Dec(x, n) with n in memory", in_dec_x, longint_variable, memory3, 97},
      {"Inc(x, n) with n in a register", in_inc_x, longint_variable, register3, 103},
      {"Inc(p, n) of a pointer to 8-byte values", in_inc_x, pointer_to_int64, register3, 124},
      {"Inc(p, n) with n in memory, 8-byte values", in_inc_x, pointer_to_int64, memory3, 124},
  };
  for (const tcase& c : cases) {
    tdef* const defs[] = {longint_def, void_pointer, longint_pointer, int64_pointer};
    tdef* def = defs[c.variable];
    std::string amount_register;
    tnode* amount = nullptr;
    // The amount is 3 in each form, so differences in the result come from the step size alone.
    // With `none` the pointer stays null, chain() builds a single parameter, and the step is one
    // unit.
    switch (c.amount) {
      case none: break;
      case constant3: amount = ordinal(3, longint_def); break;
      case register3: amount = in_register(longint_def, &amount_register); break;
      case memory3: amount = in_memory(longint_def, 16); break;
    }
    auto node = builtin(c.number, chain(in_memory(def, 8), amount), void_def);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_VOID) << c.name;
    const lines_t lines = code();
    tlineinterpreter machine;
    // Setting the low byte alone makes the value 100, as the interpreter stores values with the
    // low byte first and the bytes above are expected to be zero.
    machine.memory[8] = 100;
    machine.memory[16] = 3;
    if (!amount_register.empty()) machine.reg(amount_register) = 3;
    machine.run(lines);
    // The amount is scaled by the size pointed to: 100 + 3 * 4 = 112 for LongInt, 100 + 3 * 8 =
    // 124 for Int64. An untyped pointer counts in single bytes, giving 101. Four bytes are read
    // because pointers and LongInts are both that wide here.
    EXPECT_EQ(machine.read_bytes(8, 4), static_cast<uint64_t>(c.expected)) << c.name;
    // A LongInt steps by 1, so scaling is unnecessary and a multiplication would be wasted. The
    // pointer to Int64 with the same amount in memory is left out, since it has to be scaled by 8.
    if (c.amount == memory3 && def == longint_def) {
      // The amount is taken from where it is: no load of it into a
      // register of its own before the operation.
      bool multiplied = false;
      for (const std::string& line : lines) multiplied |= line.rfind("OP_IMUL", 0) == 0;
      EXPECT_FALSE(multiplied) << c.name;
    }
  }
}

TEST_F(BuiltinNodeTest, IncOfANonPointerUnderChecksIsAnInternalError) {
  auto node = builtin(in_inc_x, chain(in_memory(longint_def, 8)), void_def);
  // The switch is set on the node itself, so the check has to look at the node's own settings and
  // not at global ones.
  node->localswitches.include(cs_check_range);
  expect_internal_error(ie_cginl_inc_dec_checked, [&] { generate_node_code(node.get()); });
  // Discards whatever was recorded before the error was raised.
  code();
}

// Assigning shifts by a constant mask the count to the variable's width.
TEST_F(BuiltinNodeTest, AConstantShiftCountIsMaskedToTheWidth) {
  // The count is masked with width - 1: 40 & 31 = 8 for the 32-bit variable, while 40 & 63 leaves
  // 40 for the 64-bit one.
  struct tcase {
    tdef* def;
    int64_t count;
    std::string operation;
  } cases[] = {
      {longint_def, 40, "OP_SHL OS_S32 8"},
      {int64_def, 40, "OP_SHL OS_S64 40"},
  };
  for (const tcase& c : cases) {
    // Assigning shifts take the count first and the variable second, the reverse of Inc and Dec.
    auto node = builtin(in_shl_assign_x_y, chain(ordinal(c.count, longint_def), in_memory(c.def, 8)),
                        void_def);
    generate_node_code(node.get());
    const lines_t ops = operations(code());
    ASSERT_EQ(ops.size(), 1u);
    // Only the start of the line is compared, so the test does not depend on how the target of the
    // operation is written.
    EXPECT_EQ(ops[0].rfind(c.operation, 0), 0u) << ops[0];
  }
}

TEST_F(BuiltinNodeTest, RotatesTakeAConstantCountModuloTheWidth) {
  // Counts wrap at the width: 35 mod 32 = 3 and 67 mod 64 = 3, while 5 stays as it is. The form
  // without a count rotates by 1.
  struct tcase {
    const char* name;
    int32_t number;
    tdef* def;
    int64_t count;  // -1: no count
    std::string operation;
  } cases[] = {
      {"Ror by 35 of 32 bits", in_ror_x_y, longint_def, 35, "OP_ROR OS_S32 3 "},
      {"Ror without a count", in_ror_x, longint_def, -1, "OP_ROR OS_S32 1 "},
      {"Rol by 67 of 64 bits", in_rol_x_y, int64_def, 67, "OP_ROL OS_S64 3 "},
      {"Sar by 5", in_sar_x_y, longint_def, 5, "OP_SAR OS_S32 5 "},
  };
  for (const tcase& c : cases) {
    tnode* value = in_register(c.def);
    // The one-operand form receives the bare value, not a parameter node; the two-operand form
    // receives a chain with the count at its head.
    tnode* arguments = c.count < 0 ? value : chain(ordinal(c.count, longint_def), value);
    auto node = builtin(c.number, arguments, c.def);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_REGISTER) << c.name;
    const lines_t ops = operations(code());
    ASSERT_EQ(ops.size(), 1u) << c.name;
    EXPECT_EQ(ops[0].rfind(c.operation, 0), 0u) << c.name << ": " << ops[0];
  }
}

// A set of 8..39 at 8 whose bit 0 stands for 8; the element 10 is bit 2.
TEST_F(BuiltinNodeTest, IncludeAndExcludeCountBitsFromTheSetBase) {
  auto* set_def = keep(csetdef->create(ctor_def_create{}, byte_def, 8, 39, true));
  // Bits are counted from this base: element 10 is bit 10 - 8 = 2, so the mask is 0x04 and Exclude
  // turns 0xff into 0xfb.
  set_def->set_base = 8;
  struct tcase {
    const char* name;
    int32_t number;
    bool in_register;
    uint8_t before;
    uint8_t after;
  } cases[] = {
      {"Include of the constant 10", in_include_x_y, false, 0x00, 0x04},
      {"Include of 10 in a register", in_include_x_y, true, 0x00, 0x04},
      {"Exclude of the constant 10", in_exclude_x_y, false, 0xff, 0xfb},
      {"Exclude of 10 in a register", in_exclude_x_y, true, 0xff, 0xfb},
  };
  for (const tcase& c : cases) {
    std::string element_register;
    // A constant element lets the bit be worked out during generation; an element in a register
    // forces the base to be subtracted by the generated code. Both ways must reach the same bit.
    tnode* element = c.in_register ? static_cast<tnode*>(in_register(byte_def, &element_register))
                                   : constant_value(byte_def, 10);
    auto node = builtin(c.number, chain(in_memory(set_def, 8), element), void_def);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_VOID) << c.name;
    tlineinterpreter machine;
    machine.memory[8] = c.before;
    machine.memory[9] = c.before;
    if (!element_register.empty()) machine.reg(element_register) = 10;
    machine.run(code());
    EXPECT_EQ(machine.memory[8], c.after) << c.name;
    // Ignoring the base would address bit 10, which is bit 2 of the byte at 9. That byte must
    // therefore stay as it was.
    EXPECT_EQ(machine.memory[9], c.before) << c.name;
  }
}

TEST_F(BuiltinNodeTest, AbsOfAnIntegerIsTheSignFlipMinusTheSign) {
  // The sign is 0 or -1. For -5, flipping all bits gives 4, and 4 - (-1) = 5. INT32_MIN flips to
  // INT32_MAX, and subtracting -1 wraps back to INT32_MIN, so the smallest value stays negative.
  struct tcase {
    int64_t value;
    int64_t expected;
  } cases[] = {{5, 5}, {-5, 5}, {0, 0}, {INT32_MIN, INT32_MIN}};
  for (const tcase& c : cases) {
    std::string operand;
    auto node = builtin(in_abs_long, in_register(longint_def, &operand), longint_def);
    generate_node_code(node.get());
    ASSERT_EQ(node->location.kind, LOC_REGISTER);
    tlineinterpreter machine;
    machine.reg(operand) = static_cast<uint64_t>(c.value);
    machine.run(code());
    EXPECT_EQ(static_cast<int32_t>(machine.reg(trecordingcg::text(node->location.reg))),
              c.expected)
        << c.value;
  }
}

TEST_F(BuiltinNodeTest, MemoryAttributesWarnOnlyWhereTheyAreUseless) {
  // A message number of 0 means that no message may appear. Volatile is silent even for a register
  // value, unlike the two alignment forms.
  struct tcase {
    const char* name;
    int32_t number;
    bool in_memory;
    int32_t message;
    std::string text;
  } cases[] = {
      {"Unaligned of a register value", in_unaligned_x, false, 3375,
       "Unaligned is useless here."},
      {"Aligned of a register value", in_aligned_x, false, 3376, "Aligned is useless here."},
      {"Volatile of a register value", in_volatile_x, false, 0, ""},
      {"Unaligned in memory", in_unaligned_x, true, 0, ""},
      {"Aligned in memory", in_aligned_x, true, 0, ""},
      {"Volatile in memory", in_volatile_x, true, 0, ""},
  };
  for (const tcase& c : cases) {
    // The raw pointer is kept so that the operand's location can be compared with the result's
    // after generation.
    tnode* operand = c.in_memory ? static_cast<tnode*>(in_memory(int64_def, 8))
                                 : in_register(int64_def);
    auto node = builtin(c.number, chain(operand), int64_def);
    // Created for each case right before generation, so it sees the messages of this node alone.
    tmessagerecorder recorder;
    generate_node_code(node.get());
    // These built-ins change what is known about a location, not the value, so nothing may be
    // emitted in either form.
    EXPECT_EQ(code(), lines_t{}) << c.name;
    EXPECT_EQ(node->location.kind, operand->location.kind) << c.name;
    if (c.message == 0) {
      EXPECT_TRUE(recorder.empty()) << c.name;
    } else {
      ASSERT_EQ(recorder.size(), 1u) << c.name;
      EXPECT_TRUE(recorder.contains(c.message)) << c.name;
      EXPECT_EQ(recorder.texts(), lines_t{c.text}) << c.name;
      EXPECT_NE(recorder.messages[0].level & vl_warning, 0) << c.name;
    }
    // Alignment and access flags belong to a memory reference; a register location has neither, so
    // the checks apply to the memory cases alone.
    if (c.in_memory) {
      const treference& reference = node->location.mem_ref;
      switch (c.number) {
        case in_unaligned_x: EXPECT_EQ(reference.align_bytes, 1) << c.name; break;
        case in_aligned_x:
          EXPECT_EQ(reference.align_bytes, int64_def->natural_alignment()) << c.name;
          break;
        // Volatile is the one left over, and it must mark both directions: reads as well as
        // writes.
        default:
          EXPECT_TRUE(reference.access_flags.contains(vol_read)) << c.name;
          EXPECT_TRUE(reference.access_flags.contains(vol_write)) << c.name;
      }
    }
  }
}

TEST_F(BuiltinNodeTest, PrefetchGeneratesNeitherItsOperandNorCode) {
  // Passed without a parameter node, and kept as its own type so that `generated` can be read
  // afterwards.
  toperandnode* operand = in_memory(longint_def, 8);
  auto node = builtin(in_prefetch_var, operand, void_def);
  generate_node_code(node.get());
  EXPECT_FALSE(operand->generated);
  EXPECT_EQ(code(), lines_t{});
  EXPECT_EQ(node->location.kind, LOC_VOID);
}

// No return address or caller frame is kept in linear memory: the forms
// that would read one give nil; the frame-pointer register forms stay.
TEST_F(BuiltinNodeTest, CallerAddressAndCallerFrameInMemoryAreNil) {
  {
    auto node = builtin(in_get_caller_addr, nullptr, void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CONSTANT);
    EXPECT_EQ(node->location.const_value, 0);
  }
  {
    // A frame held in a register is not known to be zero, so this asks for the caller of some
    // other frame, which would have to be read from memory.
    auto node = builtin(in_get_caller_frame, in_register(void_pointer), void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CONSTANT);
    EXPECT_EQ(node->location.const_value, 0);
  }
  {
    auto node = builtin(in_get_caller_frame, nullptr, void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CONSTANT);
    EXPECT_EQ(node->location.const_value, 0);
  }
  {
    // A constant 0 argument selects the current frame, and that one is available in a register.
    auto node = builtin(in_get_caller_frame, constant_value(void_pointer, 0), void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CREGISTER);
    EXPECT_EQ(node->location.reg, NR_FRAME_POINTER_REG);
  }
  {
    // From here on the routine's frame pointer is the local stack pointer. That turns the form
    // without an argument from nil into the frame-pointer register, and the in_get_frame block
    // below depends on it too, so the order of the blocks matters.
    routine.frame_pointer = NR_LOCAL_STACK_POINTER_REG;
    auto node = builtin(in_get_caller_frame, nullptr, void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CREGISTER);
    EXPECT_EQ(node->location.reg, NR_FRAME_POINTER_REG);
  }
  {
    auto node = builtin(in_get_frame, nullptr, void_pointer);
    generate_node_code(node.get());
    EXPECT_EQ(node->location.kind, LOC_CREGISTER);
    EXPECT_EQ(node->location.reg, NR_LOCAL_STACK_POINTER_REG);
  }
  // No block above empties the list, so this one check covers every form in the test.
  EXPECT_EQ(code(), lines_t{});
}

TEST_F(BuiltinNodeTest, SlotsLeftToTheTargetAreInternalErrors) {
  struct tcase {
    int32_t number;
    int32_t error;
  } cases[] = {
      {in_pi_real, ie_cginl_pi},           {in_sqrt_real, ie_cginl_sqrt_real},
      {in_round_real, ie_cginl_round},     {in_popcnt_x, ie_cginl_popcount},
      {in_max_int64, ie_cginl_min_max},    {in_sizeof_x, ie_cginl_sizeof_typeof},
      {in_exp_real, ie_cginl_target_builtin},
      {in_wasm32_memory_size, ie_cginl_target_builtin},
  };
  for (const tcase& c : cases) {
    // The argument is null, so the error has to be raised before an operand is looked at. The last
    // two rows share one error number, for built-ins without a slot of their own.
    auto node = builtin(c.number, nullptr, longint_def);
    expect_internal_error(c.error, [&] { generate_node_code(node.get()); });
  }
}

}  // namespace
