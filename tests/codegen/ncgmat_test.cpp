// Code generation of negation, div and mod, shifts and not on the
// recording target.  Operands are nodes whose code leaves a location the
// test chose; where the values matter the recorded lines are run by the
// line interpreter of the fixture, with each runtime call turned into a
// mark in a register of its own.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "codegen/cgpass.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgmat.h"
#include "hlcgobj_fixture.h"
#include "nodes/nbas.h"
#include "symbols/symdef_proc.h"

namespace {

using lines_t = std::vector<std::string>;

// A node whose code leaves the location it was given.
class toperandnode : public tnothingnode {
public:
  // The result type is set here because the tests call code generation directly, with no type pass
  // over the tree that would fill it in.
  toperandnode(tdef* def, const tlocation& given) : tnothingnode(ctor_node_create{}), given(given) {
    resultdef = def;
  }
  // Emits nothing, so the lines a test reads back come from the node under test and not from its
  // operands.
  void generate_code() override { location = given; }
  tlocation given;
};

// Div and mod with the target's part recorded: "divide signed D N -> R",
// "modulo unsigned D N -> R".
class trecordedmoddivnode : public tcgmoddivnode {
public:
  using tcgmoddivnode::tcgmoddivnode;
  // Takes the place of the machine's divide instruction. The shared code around it (zero test,
  // overflow check, choice of registers) still runs as inherited, and the line shows which
  // registers it settled on.
  void emit_division(bool is_signed, TRegister divisor, TRegister dividend,
                     TRegister result) override {
    record("divide", is_signed, divisor, dividend, result);
  }
  void emit_modulo(bool is_signed, TRegister divisor, TRegister dividend,
                   TRegister result) override {
    record("modulo", is_signed, divisor, dividend, result);
  }

private:
  static void record(const std::string& what, bool is_signed, TRegister divisor,
                     TRegister dividend, TRegister result) {
    // The line goes into the same list as the recorded instructions, so code() returns it in its
    // true place and a test can check what comes before and after the division.
    current_asm_data->current_list->append_item(new tai_comment(
        what + (is_signed ? " signed " : " unsigned ") + trecordingcg::text(divisor) + " " +
        trecordingcg::text(dividend) + " -> " + trecordingcg::text(result)));
  }
};

// Fixture for the arithmetic nodes. A test builds a node over prepared operands, generates its
// code, drains the list with code() and then either compares the lines or runs them through the
// interpreter with chosen register and memory contents.
class ArithmeticNodeTest : public HighLevelGeneratorTest {
protected:
  // The base fixture comes first, since the class variables and the procedure definition are set
  // on top of its state. The two init calls put the code generating node classes in place; without
  // them the tests that create nodes through the class variables would not reach the code under
  // test.
  void SetUp() override {
    HighLevelGeneratorTest::SetUp();
    init_ncgcon();
    init_ncgmat();
    routine.procdef = keep(cprocdef->create(ctor_def_create{}, 2, false));
  }

  // The module's code list as lines (recorded instructions and labels);
  // the list is emptied.
  lines_t code() {
    // Items that are neither labels nor comments are skipped. The texts are copied into the result
    // before the items are freed, and the emptied list lets a loop over several cases see the
    // lines of one case at a time.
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
  // Only the lines of the operations ("OP_...").
  static lines_t operations(const lines_t& lines) {
    // rfind with position 0 can match at the start of the line and nowhere else, so this is a
    // prefix test: an operation named later in a line does not count.
    lines_t result;
    for (const std::string& line : lines)
      if (line.rfind("OP_", 0) == 0) result.push_back(line);
    return result;
  }
  static bool has_line_starting(const lines_t& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  }
  // Whether the line calls the runtime routine (under its assembler name).
  static bool is_call_of(const std::string& line, const std::string& routine) {
    // The name may stand anywhere after "call ", so the match holds whatever else the recorder
    // writes on the line.
    return line.rfind("call ", 0) == 0 && line.find(routine) != std::string::npos;
  }
  static int32_t calls_of(const lines_t& lines, const std::string& routine) {
    return static_cast<int32_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return is_call_of(line, routine); }));
  }
  // The lines the interpreter runs: a call of `routine` turned into a
  // mark (1 in "ireg_called" when it is reached), the overflow check and
  // the target's division left out.
  static lines_t runnable(const lines_t& lines, const std::string& routine) {
    // The lines that set up a call's parameters are kept, so a test can still look at the
    // parameter values after the run. The mark does not end the run either: execution goes on
    // behind the call, as if the runtime routine had returned.
    lines_t result;
    for (const std::string& line : lines) {
      // These lines are plain records with no meaning for the interpreter. With the division gone,
      // a program can also be run with a zero divisor, and the result register then holds no
      // quotient.
      if (line == "overflow check" || line.rfind("divide ", 0) == 0 ||
          line.rfind("modulo ", 0) == 0)
        continue;
      result.push_back(is_call_of(line, routine) ? "load OS_32 1 -> ireg_called" : line);
    }
    return result;
  }

  // An operand in a new integer register; `name` receives its text for
  // the interpreter.
  tnode* in_register(tdef* def, std::string* name = nullptr) {
    // The location is cleared first because that sets value_size, which then decides the width of
    // the new register. The register gets no value in the generated code; a test puts one in
    // through the interpreter under the text returned in `name`.
    tlocation location;
    clear_location(location, LOC_REGISTER, size_class_of_def(def));
    location.reg = cg.new_int_register(current_asm_data->current_list.get(), location.value_size);
    if (name != nullptr) *name = trecordingcg::text(location.reg);
    return new toperandnode(def, location);
  }
  tnode* in_location(tdef* def, const tlocation& location) {
    return new toperandnode(def, location);
  }
  tnode* in_memory(tdef* def, int32_t displacement) {
    tlocation location;
    // The displacement is also the address a test fills in the interpreter's memory: an operand
    // made with 8 is read from memory.at(8) onwards.
    clear_location_to_reference(location, LOC_REFERENCE, size_class_of_def(def), 1,
                                tvolatilityset{});
    location.mem_ref = at(displacement);
    return new toperandnode(def, location);
  }
  tnode* ordinal(int64_t value, tdef* def) {
    // The type is set by hand so that the constant has the type the test asks for, whatever
    // constant() chose for the value.
    tnode* node = constant(value, def);
    node->resultdef = def;
    return node;
  }

  // These members are built with the fixture object, before SetUp runs, so they see the class
  // variables as they were before the init calls replace them. A class variable newly assigned by
  // those calls needs a member here too, or the change leaks into later tests.
  tsavedglobal<const tmoddivnodeclass*> saved_moddiv{tmoddivnode_impl};
  tsavedglobal<const tunaryminusnodeclass*> saved_minus{tunaryminusnode_impl};
  tsavedglobal<const tshlshrnodeclass*> saved_shift{tshlshrnode_impl};
  tsavedglobal<const tnotnodeclass*> saved_not{tnotnode_impl};
  tsavedglobal<const tordconstnodeclass*> saved_ord{tordconstnode_impl};
  tsavedglobal<const trealconstnodeclass*> saved_real{trealconstnode_impl};
  tsavedglobal<const tpointerconstnodeclass*> saved_pointer{tpointerconstnode_impl};
  tsavedglobal<const tstringconstnodeclass*> saved_string{tstringconstnode_impl};
  tsavedglobal<const tsetconstnodeclass*> saved_set{tsetconstnode_impl};
  tsavedglobal<const tnilnodeclass*> saved_nil{tnilnode_impl};
  tsavedglobal<const tguidconstnodeclass*> saved_guid{tguidconstnode_impl};
  tsavedglobal<tflowcontrol> saved_flow{flow_control_state};
};

// Asks the class variables for nodes, as the rest of the compiler would, and checks the dynamic
// type of what they create.
TEST_F(ArithmeticNodeTest, StartUpPutsTheCodeGeneratingClassesInTheNodeClassVariables) {
  // Null operands will do here, since the objects are created, inspected and copied but no code is
  // generated for them.
  std::unique_ptr<tnode> minus(tunaryminusnode_impl->create(ctor_node_create{}, nullptr));
  std::unique_ptr<tnode> division(
      tmoddivnode_impl->create(ctor_node_create{}, divn, nullptr, nullptr));
  std::unique_ptr<tnode> shift(
      tshlshrnode_impl->create(ctor_node_create{}, shln, nullptr, nullptr));
  std::unique_ptr<tnode> negation(tnotnode_impl->create(ctor_node_create{}, nullptr));
  EXPECT_NE(dynamic_cast<tcgunaryminusnode*>(minus.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgmoddivnode*>(division.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgshlshrnode*>(shift.get()), nullptr);
  EXPECT_NE(dynamic_cast<tcgnotnode*>(negation.get()), nullptr);
  // The not that works with jumps is not the one put in place at start-up, which is why the tests
  // further down construct tcghlnotnode themselves.
  EXPECT_EQ(dynamic_cast<tcghlnotnode*>(negation.get()), nullptr);
  // A copy keeps the class and the remainder's ISO flag.
  static_cast<tmoddivnode*>(division.get())->moddiv_flags.include(mdnf_isomod);
  // clone() is called through the base class, so both the dynamic type and the flag set above have
  // to come from the copied object itself.
  std::unique_ptr<tnode> copy(division->clone());
  ASSERT_NE(dynamic_cast<tcgmoddivnode*>(copy.get()), nullptr);
  EXPECT_TRUE(static_cast<tmoddivnode*>(copy.get())->moddiv_flags.contains(mdnf_isomod));
}

// Two things are kept apart: whether the check is present in the code, which depends on the
// switch, and whether a run reaches the call, which depends on the value. The lowest value is the
// one whose negation does not fit its own type.
TEST_F(ArithmeticNodeTest, OnlyTheLowestValueNegatedUnderOverflowChecksCallsZekOverflow) {
  struct tcase {
    tdef* def;
    int64_t value;
    bool check_overflow;
    bool calls;
  } cases[] = {
      {longint_def, INT32_MIN, true, true},
      {longint_def, INT32_MIN + 1, true, false},
      {longint_def, 0, true, false},
      {longint_def, INT32_MAX, true, false},
      {longint_def, INT32_MIN, false, false},
      {int64_def, INT64_MIN, true, true},
      // The lowest LongInt is an ordinary Int64.
      {int64_def, INT32_MIN, true, false},
  };
  for (const tcase& c : cases) {
    std::string operand;
    std::unique_ptr<tnode> minus(
        tunaryminusnode_impl->create(ctor_node_create{}, in_register(c.def, &operand)));
    minus->resultdef = c.def;
    // The switch is set or cleared explicitly, so the outcome does not hang on the node's default
    // switches.
    if (c.check_overflow)
      minus->localswitches.include(cs_check_overflow);
    else
      minus->localswitches.exclude(cs_check_overflow);
    generate_node_code(minus.get());
    ASSERT_EQ(minus->location.kind, LOC_REGISTER);
    EXPECT_EQ(minus->location.value_size, size_class_of_def(c.def));
    const lines_t lines = code();
    // The check is emitted under {$Q+} only, whatever the value.
    EXPECT_EQ(calls_of(lines, "zek_overflow"), c.check_overflow ? 1 : 0);
    tlineinterpreter run;
    // The cast sign-extends: the lowest LongInt is put in as 0xFFFFFFFF80000000. The generated
    // comparison therefore has to look at the low 32 bits for a 32-bit operand.
    run.reg(operand) = static_cast<uint64_t>(c.value);
    run.run(runnable(lines, "zek_overflow"));
    EXPECT_EQ(run.reg("ireg_called"), c.calls ? 1u : 0u) << c.value;
    // Computed without sign because negating INT64_MIN as a signed number would be undefined in
    // C++. For the lowest LongInt the low half comes out as 0x80000000, the same bits it started
    // with.
    const uint64_t negated = 0 - static_cast<uint64_t>(c.value);
    // For a LongInt the upper half of the register carries no meaning and is left out of the
    // comparison.
    const uint64_t mask = c.def == longint_def ? 0xFFFFFFFFu : ~uint64_t{0};
    EXPECT_EQ(run.reg(trecordingcg::text(minus->location.reg)) & mask, negated & mask) << c.value;
  }
}

// The recorded lines are compared as text here and not run. Registers and the temp are chosen by
// the generator, so their names are read out of earlier lines and used to build the expected later
// ones.
TEST_F(ArithmeticNodeTest, FloatNegationFlipsTheSignBitInTheHighWordOfItsTemp) {
  // The sign is the top bit of the whole single and of the word at offset
  // 4 of a double (little-endian).
  struct tcase {
    tdef* def;
    bool in_memory;
    int32_t sign_word_offset;
  } cases[] = {
      {s32real_def, false, 0},
      {s64real_def, false, 4},
      {s64real_def, true, 4},
  };
  for (const tcase& c : cases) {
    tnode* operand;
    // A double in memory has to be loaded into the result register, one in a register copied
    // there; from then on both must take the same path.
    if (c.in_memory) {
      operand = in_memory(c.def, 8);
    } else {
      tlocation location;
      clear_location(location, LOC_FPUREGISTER, size_class_of_def(c.def));
      location.reg = cg.new_float_register(current_asm_data->current_list.get(),
                                           location.value_size);
      operand = in_location(c.def, location);
    }
    std::unique_ptr<tnode> minus(tunaryminusnode_impl->create(ctor_node_create{}, operand));
    minus->resultdef = c.def;
    generate_node_code(minus.get());
    EXPECT_EQ(minus->location.kind, LOC_FPUREGISTER);
    const lines_t lines = code();
    const std::string reg = trecordingcg::text(minus->location.reg);
    // Guards the indexing below: lines[1] and the range from the third line to the last but one
    // need this many lines to be valid.
    ASSERT_GE(lines.size(), 5u) << ::testing::PrintToString(lines);
    // Into the result register, out to the temp, the sign word changed,
    // back into the register.
    EXPECT_EQ(lines[0].rfind(c.in_memory ? "fload " : "fmove ", 0), 0u) << lines[0];
    const std::string& store = lines[1];
    ASSERT_EQ(store.rfind("fstore ", 0), 0u) << store;
    // The destination is the last word of the store line, so the text after the last space is the
    // temp's reference.
    const std::string temp = store.substr(store.rfind(' ') + 1);
    // "[base+displacement]"
    const size_t plus = temp.rfind('+');
    // The length leaves out the closing bracket. In "[base+12]" the plus is at index 5 of 9
    // characters, so 9 - 5 - 2 = 2 characters are taken: "12".
    const int32_t temp_at = std::stoi(temp.substr(plus + 1, temp.size() - plus - 2));
    // The same base with the displacement moved to the sign word: a double's temp at 12 gives
    // "[base+16]", a single's stays at 12.
    const std::string word =
        temp.substr(0, plus + 1) + std::to_string(temp_at + c.sign_word_offset) + "]";
    // What remains after the first move, the store and the final reload: load the word, change it,
    // put it back.
    const lines_t flip(lines.begin() + 2, lines.end() - 1);
    ASSERT_EQ(flip.size(), 3u) << ::testing::PrintToString(lines);
    const std::string scratch = flip[0].substr(flip[0].rfind(' ') + 1);
    // 2147483648 is 2^31, the top bit of a 32-bit word. XOR with it turns the sign over and leaves
    // exponent and mantissa alone, so zeros and NaNs change sign as well, which subtracting from
    // zero would not do.
    EXPECT_EQ(flip, (lines_t{"load OS_32 OS_32 " + word + " -> " + scratch,
                             "OP_XOR OS_32 2147483648 -> " + scratch,
                             "store OS_32 OS_32 " + scratch + " -> " + word}))
        << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.back().rfind("fload ", 0), 0u);
    // The reload names the start of the temp and not the sign word, since the whole value has to
    // come back into the node's register.
    EXPECT_NE(lines.back().find(temp + " -> " + reg), std::string::npos) << lines.back();
  }
}

// With floating point emulated the value is held in an integer register, so one XOR there is
// enough and the split into words seen with a float register is not needed, not even for a double.
TEST_F(ArithmeticNodeTest, SoftFloatNegationFlipsTheTopBitInAnIntegerRegister) {
  active_settings.module_switch_set.include(cs_fp_emulation);
  struct tcase {
    tdef* def;
    std::string flip;
  } cases[] = {
      {s32real_def, "OP_XOR OS_32 2147483648 -> "},
      {s64real_def, "OP_XOR OS_64 " + std::to_string(INT64_MIN) + " -> "},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> minus(
        tunaryminusnode_impl->create(ctor_node_create{}, in_memory(c.def, 8)));
    minus->resultdef = c.def;
    generate_node_code(minus.get());
    EXPECT_EQ(minus->location.kind, LOC_REGISTER);
    const lines_t lines = code();
    EXPECT_EQ(operations(lines),
              lines_t{c.flip + trecordingcg::text(minus->location.reg)});
  }
}

// 8 is 2^3, hence the shift count 3. An unsigned value needs no rounding correction and a constant
// divisor no zero test, so there must be neither a jump nor a call.
TEST_F(ArithmeticNodeTest, UnsignedDivisionByEightIsOneLogicalShift) {
  std::string operand;
  std::unique_ptr<tnode> division(tmoddivnode_impl->create(
      ctor_node_create{}, divn, in_register(ulong_def, &operand), ordinal(8, ulong_def)));
  division->resultdef = ulong_def;
  generate_node_code(division.get());
  const lines_t lines = code();
  const std::string result = trecordingcg::text(division->location.reg);
  EXPECT_EQ(operations(lines), lines_t{"OP_SHR OS_32 3 -> " + result});
  EXPECT_FALSE(has_line_starting(lines, "jump")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(has_line_starting(lines, "call")) << ::testing::PrintToString(lines);
  EXPECT_EQ(division->location.kind, LOC_REGISTER);
  EXPECT_EQ(division->location.value_size, OS_32);
  EXPECT_NE(result, operand);  // the operand's own register is not changed
}

// An arithmetic shift alone rounds down: -1 shifted right by 1 stays -1, yet -1 div 2 is 0. Adding
// divisor - 1 to a negative dividend first corrects this: for -9 div 4, -9 + 3 = -6, and -6
// shifted by 2 gives -2. The cases mix negative, positive, exact and extreme dividends to catch a
// missing or misplaced correction.
TEST_F(ArithmeticNodeTest, SignedDivisionByAPowerOfTwoGoesTowardsZero) {
  struct tcase {
    tdef* def;
    int64_t value;
    int64_t divisor;
  } cases[] = {
      {longint_def, -1, 2},        {longint_def, -7, 2},        {longint_def, 7, 2},
      {longint_def, -8, 4},        {longint_def, -9, 4},        {longint_def, 0, 8},
      {longint_def, INT32_MIN, 2}, {longint_def, INT32_MAX, 16},
      // A 64-bit division left to this class is not cut to 32 bits.
      {int64_def, -(int64_t{1} << 40) - 1, 8},
      {int64_def, int64_t{1} << 40, int64_t{1} << 33},
  };
  for (const tcase& c : cases) {
    std::string operand;
    std::unique_ptr<tnode> division(tmoddivnode_impl->create(
        ctor_node_create{}, divn, in_register(c.def, &operand), ordinal(c.divisor, c.def)));
    division->resultdef = c.def;
    generate_node_code(division.get());
    EXPECT_EQ(division->location.value_size, size_class_of_def(c.def));
    const lines_t lines = code();
    EXPECT_FALSE(has_line_starting(lines, "call")) << ::testing::PrintToString(lines);
    tlineinterpreter run;
    run.reg(operand) = static_cast<uint64_t>(c.value);
    // The lines hold no call, as just checked, so the routine name merely fills the parameter.
    run.run(runnable(lines, "-"));
    const uint64_t result = run.reg(trecordingcg::text(division->location.reg));
    // For a LongInt the low 32 bits are read as a signed number, whatever the upper half of the
    // register holds. The expected value can come from the C++ operator because that also cuts
    // towards zero.
    const int64_t quotient = c.def == longint_def ? static_cast<int32_t>(result)
                                                  : static_cast<int64_t>(result);
    EXPECT_EQ(quotient, c.value / c.divisor) << c.value << " div " << c.divisor;
  }
}

// Uses the recording class directly, so the shared code is tested without a real target's
// division. A constant divisor is known when the code is generated and needs no test at run time;
// a variable one must be tested before the division.
TEST_F(ArithmeticNodeTest, OnlyADivisorThatIsNoConstantIsTestedForZeroThroughZekHandleerror) {
  struct tcase {
    tnodetype kind;
    tdef* def;
    bool variable_divisor;
    const char* operation;
  } cases[] = {
      {divn, longint_def, true, "divide signed "},
      {modn, ulong_def, true, "modulo unsigned "},
      {divn, longint_def, false, "divide signed "},
      {modn, longint_def, false, "modulo signed "},
      // A 64-bit divisor is tested whole: 2^32 is not zero.
      {divn, qword_def, true, "divide unsigned "},
  };
  for (const tcase& c : cases) {
    std::string divisor;
    // 3 is not a power of two, so the division cannot be turned into a shift and has to reach the
    // target's part.
    tnode* right = c.variable_divisor ? in_register(c.def, &divisor) : ordinal(3, c.def);
    std::unique_ptr<tnode> division(
        new trecordedmoddivnode(ctor_node_create{}, c.kind, in_register(c.def), right));
    division->resultdef = c.def;
    generate_node_code(division.get());
    const lines_t lines = code();
    const std::string listing = ::testing::PrintToString(lines);
    // The target's operation into the node's register, then the overflow
    // check.
    ASSERT_GE(lines.size(), 2u);
    // The last two positions are fixed: the check has to follow directly on the division, before
    // another instruction could disturb the state it looks at.
    EXPECT_EQ(lines[lines.size() - 2].rfind(c.operation, 0), 0u) << listing;
    EXPECT_NE(lines[lines.size() - 2].find(" -> " + trecordingcg::text(division->location.reg)),
              std::string::npos)
        << listing;
    EXPECT_EQ(lines.back(), "overflow check");
    // The runtime library has one name for the error routine.
    for (const std::string& line : lines) EXPECT_EQ(line.find("ZEK_HANDLEERROR"), std::string::npos);
    if (!c.variable_divisor) {
      EXPECT_FALSE(has_line_starting(lines, "call")) << listing;
      EXPECT_FALSE(has_line_starting(lines, "jump")) << listing;
      continue;
    }
    EXPECT_EQ(calls_of(lines, "zek_handleerror"), 1) << listing;
    // A zero divisor reaches the call with 200 in its parameter; another
    // does not reach it.
    for (const int64_t value : {int64_t{0}, int64_t{5}, int64_t{-1}, int64_t{1} << 32}) {
      // A 32-bit divisor cannot hold 2^32; its low half is 0, so it would rightly count as a zero
      // divisor and the expectation below would not fit.
      if (c.def->byte_size() < 8 && value == int64_t{1} << 32) continue;
      tlineinterpreter run;
      run.reg(divisor) = static_cast<uint64_t>(value);
      run.run(runnable(lines, "zek_handleerror"));
      EXPECT_EQ(run.reg("ireg_called"), value == 0 ? 1u : 0u) << value;
      if (value == 0) {
        // The run leaves the call's parameter in the four bytes at address 0, where the lines
        // before the call stored it.
        EXPECT_EQ(run.read_bytes(0, 4), 200u);
      }
    }
  }
}

// The mask is the operand's width less one: 33 and 31 is 1 for a 32-bit operand, while 33 and 63
// stays 33 and 65 and 63 is 1 for a 64-bit one. The width comes from the operand and not from the
// count, which is a LongInt in all cases.
TEST_F(ArithmeticNodeTest, AConstantShiftCountIsMaskedToTheWidthOfTheOperand) {
  struct tcase {
    tdef* def;
    tnodetype kind;
    int64_t count;
    std::string operation;
    uint64_t value;
    uint64_t expected;
  } cases[] = {
      {longint_def, shln, 33, "OP_SHL OS_S32 1", 3, 6},
      {ulong_def, shrn, 33, "OP_SHR OS_32 1", 0x80000000u, 0x40000000u},
      {int64_def, shln, 33, "OP_SHL OS_S64 33", 3, uint64_t{3} << 33},
      {qword_def, shrn, 65, "OP_SHR OS_64 1", 6, 3},
      // shr is a logical shift of a signed value too.
      {longint_def, shrn, 4, "OP_SHR OS_S32 4", 0xFFFFFFF0u, 0x0FFFFFFFu},
  };
  for (const tcase& c : cases) {
    std::string operand;
    std::unique_ptr<tnode> shift(tshlshrnode_impl->create(
        ctor_node_create{}, c.kind, in_register(c.def, &operand), ordinal(c.count, longint_def)));
    shift->resultdef = c.def;
    generate_node_code(shift.get());
    const lines_t lines = code();
    const std::string result = trecordingcg::text(shift->location.reg);
    // Exactly one operation is allowed: the masking has to be done on the constant while
    // generating, not by an extra AND in the code.
    EXPECT_EQ(operations(lines), lines_t{c.operation + " -> " + result}) << c.count;
    tlineinterpreter run;
    run.reg(operand) = c.value;
    run.run(lines);
    EXPECT_EQ(run.reg(result) & (c.def->byte_size() == 4 ? 0xFFFFFFFFu : ~uint64_t{0}), c.expected)
        << c.operation;
  }
}

TEST_F(ArithmeticNodeTest, AVariableShiftCountIsARegisterAndANarrowerResultIsMovedIntoItsType) {
  std::string value;
  std::string count;
  // The count lies in memory, so the generator has to bring it into a register before it can shift
  // by it.
  std::unique_ptr<tnode> shift(tshlshrnode_impl->create(
      ctor_node_create{}, shln, in_register(longint_def, &value), in_memory(longint_def, 8)));
  // A result type narrower than the operation's.
  shift->resultdef = byte_def;
  generate_node_code(shift.get());
  const lines_t lines = code();
  ASSERT_FALSE(lines.empty());
  const std::string result = trecordingcg::text(shift->location.reg);
  // The last step moves the 32-bit result into the register of the byte.
  EXPECT_EQ(lines.back().rfind("move OS_S32 OS_8 ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("-> " + result), std::string::npos) << lines.back();
  // The shift is the single operation; cutting the result to the byte is left to the move.
  EXPECT_EQ(operations(lines).size(), 1u);
  tlineinterpreter run;
  run.reg(value) = 0x41;
  run.memory.at(8) = 3;
  run.run(lines);
  EXPECT_EQ(run.reg(result), 0x08u);  // 0x41 shl 3 = 0x208, cut to a byte
}

// Also fixes the border of the generic class: integers are handled here, a boolean operand ends in
// an internal error.
TEST_F(ArithmeticNodeTest, IntegerNotComplementsIntoANewRegister) {
  std::unique_ptr<tnode> negation(
      tnotnode_impl->create(ctor_node_create{}, in_memory(word_def, 8)));
  negation->resultdef = word_def;
  generate_node_code(negation.get());
  EXPECT_EQ(negation->location.kind, LOC_REGISTER);
  EXPECT_EQ(negation->location.value_size, OS_16);
  const lines_t lines = code();
  tlineinterpreter run;
  // Low byte first: 0x0F and 0x12 make the word 0x120F, whose complement is 0xEDF0.
  run.memory.at(8) = 0x0F;
  run.memory.at(9) = 0x12;
  run.run(lines);
  // Compared without a mask, so bits above the 16 of the word must not be left set by the
  // complement.
  EXPECT_EQ(run.reg(trecordingcg::text(negation->location.reg)), 0xEDF0u);
  // The generic node leaves a boolean not to the target.
  std::unique_ptr<tnode> boolean_not(
      tnotnode_impl->create(ctor_node_create{}, in_memory(boolean_def, 8)));
  boolean_not->resultdef = boolean_def;
  expect_internal_error(211, [&] { generate_node_code(boolean_not.get()); });
  // Throws away whatever was emitted before the error, leaving the list empty.
  code();
}

// A boolean held as jumps is negated by swapping its two targets: where the operand would go when
// true, the not goes when false. No instruction is needed for that.
TEST_F(ArithmeticNodeTest, NotOfABooleanInJumpsExchangesTheLabelsWithoutCode) {
  TAsmLabel* true_label = nullptr;
  TAsmLabel* false_label = nullptr;
  asm_data->new_jump_label(true_label);
  asm_data->new_jump_label(false_label);
  tlocation jumps;
  clear_location_to_jump(jumps, true_label, false_label);
  std::unique_ptr<tnode> negation(
      new tcghlnotnode(ctor_node_create{}, in_location(boolean_def, jumps)));
  negation->resultdef = boolean_def;
  generate_node_code(negation.get());
  EXPECT_EQ(code(), lines_t{});
  ASSERT_EQ(negation->location.kind, LOC_JUMP);
  EXPECT_EQ(negation->location.jump_if_true, false_label);
  EXPECT_EQ(negation->location.jump_if_false, true_label);

  // A boolean in memory is first turned into jumps of its own: a true
  // value arrives at the not's false label.
  std::unique_ptr<tnode> of_memory(
      new tcghlnotnode(ctor_node_create{}, in_memory(boolean_def, 8)));
  of_memory->resultdef = boolean_def;
  generate_node_code(of_memory.get());
  ASSERT_EQ(of_memory->location.kind, LOC_JUMP);
  lines_t program = code();
  // Gives both labels a landing place that leaves a mark. The jump to DONE keeps the true path
  // from running on into the false one, so exactly one of the two marks is set in a run.
  for (const std::string& line :
       {std::string(of_memory->location.jump_if_true->name()) + ":", std::string("load OS_32 1 -> ireg_true"),
        std::string("jump DONE"), of_memory->location.jump_if_false->name() + ":",
        std::string("load OS_32 1 -> ireg_false"), std::string("DONE:")})
    program.push_back(line);
  for (const uint8_t value : {0, 1}) {
    tlineinterpreter run;
    run.memory.at(8) = value;
    run.run(program);
    // The marks follow the result of the not, so a 0 in memory must arrive at the true label and a
    // 1 at the false one.
    EXPECT_EQ(run.reg("ireg_true"), value == 0 ? 1u : 0u);
    EXPECT_EQ(run.reg("ireg_false"), value == 1 ? 1u : 0u);
  }

  // The jump result of the generic node: the same exchange, and nothing
  // for an operand in a register.
  auto* generic = static_cast<tcgnotnode*>(
      tnotnode_impl->create(ctor_node_create{}, in_location(boolean_def, jumps)));
  std::unique_ptr<tnode> generic_owner(generic);
  // The operand's location is filled in by hand, because jump_result_of_operand() is called here
  // without generating code for the operand first.
  generic->left->location = jumps;
  EXPECT_TRUE(generic->jump_result_of_operand());
  EXPECT_EQ(generic->location.jump_if_true, false_label);
  EXPECT_EQ(generic->location.jump_if_false, true_label);
  // With the operand in a register there are no labels to exchange, and the false result tells the
  // caller that the location still has to be produced another way.
  clear_location(generic->left->location, LOC_REGISTER, OS_8);
  EXPECT_FALSE(generic->jump_result_of_operand());
}

// The location announced by the first pass has to agree with what code generation later delivers:
// jumps for a boolean, as the test before this one shows, but a register for an integer, even
// though the node class is the same.
TEST_F(ArithmeticNodeTest, ABooleanNotAsJumpsExpectsJumpsAfterItsFirstPass) {
  std::unique_ptr<tnode> negation(
      new tcghlnotnode(ctor_node_create{}, in_memory(boolean_def, 8)));
  negation->resultdef = boolean_def;
  EXPECT_EQ(negation->first_pass(), nullptr);
  EXPECT_EQ(negation->expectloc, LOC_JUMP);
  std::unique_ptr<tnode> integer(new tcghlnotnode(ctor_node_create{}, in_memory(longint_def, 8)));
  integer->resultdef = longint_def;
  EXPECT_EQ(integer->first_pass(), nullptr);
  EXPECT_EQ(integer->expectloc, LOC_REGISTER);
}

}  // namespace
