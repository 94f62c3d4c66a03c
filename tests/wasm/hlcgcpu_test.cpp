// The WebAssembly high-level code generator on a fresh list: the operand
// stack and its height, constants, the operations and conversions on the
// stack top, comparisons, the lowering of references into addresses and
// memargs, loads, stores, moves, block copies and the low-address check.
// Instructions are read back as text ("i32.const 5", "local.get r10",
// "i32.load G+8"); calls and the parameters of runtime calls, which come
// with the call operations, are recorded as lines of their own.

#include "wasm/hlcgcpu.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "symbols/symcpu.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "tests/codegen/recording_target.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/aasmcpu.h"
#include "wasm/cgcpu.h"

namespace {

using lines_t = std::vector<std::string>;

// The names the test gave its registers, by type and number.
std::map<uint32_t, std::string> register_names;
// Packs the register type into the upper 16 bits and the number into the lower 16, so two
// registers that share a number but differ in type keep separate names. Type 1 with number 5 gives
// 65536 + 5 = 65541.
uint32_t register_key(TRegister reg) {
  return (static_cast<uint32_t>(register_type_of(reg)) << 16) | super_register_of(reg);
}
// Registers the generator allocates for itself have no entry here and come back as generic text.
// Tests that meet one can compare only the start of the line, such as "local.set".
std::string register_name(TRegister reg) {
  auto found = register_names.find(register_key(reg));
  return found != register_names.end() ? found->second : register_to_generic_text(reg);
}

// Base and index registers of a memory reference are left out of the text, so "i32.load 0" shows
// only the memarg. What was pushed as the address has to be checked through the instructions
// before it. With a symbol the sign of a negative displacement follows the plus: T and -8 read
// "T+-8".
std::string reference_text(const treference& reference) {
  if (reference.base_register == NR_LOCAL_STACK_POINTER_REG && reference.target_symbol == nullptr)
    return "local" + std::to_string(reference.displacement);
  if (reference.target_symbol == nullptr) return std::to_string(reference.displacement);
  std::string text(reference.target_symbol->name());
  if (reference.displacement != 0) text += "+" + std::to_string(reference.displacement);
  return text;
}

// The text is the opcode name followed by the operands, each after one blank. Floats go through
// std::to_string and so show six decimals, as in "f64.const 0.000000". An operand kind not handled
// here becomes "?", which makes the comparison fail visibly instead of stopping the test.
std::string instruction_text(const taicpu& instruction) {
  std::string text(opcode_text_names[instruction.opcode]);
  for (int32_t i = 0; i < instruction.operand_count; ++i) {
    const toper& operand = *instruction.operands[i];
    switch (operand.op_kind) {
      case top_const:
        text += " " + std::to_string(operand.op_const);
        break;
      case top_reg:
        text += " " + register_name(operand.op_reg);
        break;
      case top_ref:
        text += " " + reference_text(*operand.op_ref);
        break;
      case top_functype:
        text += " " + operand.op_functype->to_text();
        break;
      case top_single:
        text += " " + std::to_string(operand.op_single);
        break;
      case top_double:
        text += " " + std::to_string(operand.op_double);
        break;
      default:
        text += " ?";
    }
  }
  return text;
}

// The generator with the calls and the parameter passing of runtime calls
// recorded; a parameter passed is a value pushed, as on this target.
class trecordingwasmhlcg : public thlcgwasm {
public:
  TCGPara emit_call_by_name(TAsmList* list, tprocdef*, const std::string& name,
                            const tcgparaarray&, tdef*, bool) override {
    // The assembler name without unit prefix and signature.
    std::string shown = name;
    // The unit prefix has to go first: it contains '$' itself, so cutting at the first '$'
    // straight away would leave only the unit name. "A_$$_MOVE$X" becomes "MOVE$X" and then
    // "MOVE"; a name with neither mark, such as "zek_invalidpointer", passes unchanged.
    if (const size_t unit = shown.find("_$$_"); unit != std::string::npos)
      shown = shown.substr(unit + 4);
    if (const size_t signature = shown.find('$'); signature != std::string::npos)
      shown.resize(signature);
    // The height is not touched here. Bringing it down by the parameters that were pushed is left
    // to the calling code, which the block copy test confirms by expecting 0 after its calls.
    list->append_item(new tai_comment("call " + shown));
    return TCGPara();
  }
  void pass_address_as_parameter(TAsmList* list, tdef*, const treference& reference,
                                 const TCGPara&) override {
    // The base register is added by hand because reference_text drops it. In the block copies both
    // addresses have displacement 0, so the base is all that tells source from destination.
    list->append_item(new tai_comment("param address of " + reference_text(reference) + " base " +
                                      register_name(reference.base_register)));
    stack_height_up(list, 1);
  }
  void pass_constant_as_parameter(TAsmList* list, tdef*, int64_t value, const TCGPara&) override {
    list->append_item(new tai_comment("param " + std::to_string(value)));
    stack_height_up(list, 1);
  }
};

// A routine definition that asks for its parameters first to last, as the
// WebAssembly routine definitions do.
class texactprocdef : public tprocdef {
public:
  using tprocdef::tprocdef;
  bool requires_exact_param_types() const override { return true; }
};
// The block copy test puts this into cprocdef and refreshes the system unit, to see the parameters
// of the same call come out in the opposite order.
const TClassOf<texactprocdef, tprocdefclass> texactprocdef_class;

class WasmGeneratorTest : public NodeKindsTest {
protected:
  // Points the global generator, procedure, temp and parameter objects at the members of this
  // fixture, since the code under test reaches them through the globals. Tests then call the
  // members directly and see the same objects.
  void SetUp() override {
    NodeKindsTest::SetUp();
    current_asm_data = asm_data.get();
    current_procinfo = &routine_info;
    current_temp_generator = &temps;
    parameter_manager = &manager;
    current_code_generator = &cg;
    current_high_level_generator = &wasm;
    cg.setup_register_allocators();
    // The name table is a namespace variable and outlives the fixture, while the registers map is
    // new for each test. Without the clearing, a name from an earlier test could be shown for a
    // register that happens to get the same type and number.
    register_names.clear();
    // The three switches would change what the tests see. The address check puts extra
    // instructions before accesses through registers, the allocation comments would show up as
    // lines in emitted(), and cs_no_regalloc makes a height below 0 acceptable. Tests that want
    // one of them include it themselves.
    active_settings.local_switch_set.exclude(cs_check_low_addr_load);
    active_settings.global_switch_set.exclude(cs_asm_regalloc);
    active_settings.global_switch_set.exclude(cs_no_regalloc);
    auto ord = [&](tordtype kind, int64_t low, int64_t high) {
      return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                  constexpr_from_int64(high), false));
    };
    // True is all ones (-1) in the C booleans and 1 in the 64-bit Pascal boolean. The cases for
    // "not" depend on this: the C kinds need a choice between 0 and -1, while for the Pascal kind
    // a test for zero is enough.
    bytebool = ord(bool8bit, -1, 0);
    longbool = ord(bool32bit, -1, 0);
    qwordbool = ord(bool64bit, INT64_MIN, INT64_MAX);
    boolean64 = ord(pasbool64, 0, 1);
    externref = keep(tcpupointerdef::create_externref(void_def));
    funcref = keep(cprocvardef->create(ctor_def_create{}, 2, false));
    // This option is what makes the procedure variable a WebAssembly function reference. The
    // register pair test takes it away again and sets po_methodpointer instead, which turns the
    // same definition into two pointers.
    funcref->proc_options.include(po_wasm_funcref);
  }
  void TearDown() override {
    cg.release_register_allocators();
    NodeKindsTest::TearDown();
  }

  // The emitted instructions and comments in order; the list is emptied.
  lines_t emitted() {
    // Only instructions and comments are turned into lines; items of other kinds are skipped
    // without a trace. Because the list is emptied, each expectation covers just what was
    // generated since the previous call. The stack height is not reset along with it.
    lines_t result;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      if (auto* instruction = dynamic_cast<taicpu*>(item))
        result.push_back(instruction_text(*instruction));
      else if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
    }
    list.free_all_items();
    return result;
  }

  // A virtual register of the def's kind, named "r" and the number given
  // (the same register each time).
  TRegister r(int32_t number, tdef* def = nullptr) {
    // The lookup is by number alone, so the definition counts only on the first call for that
    // number. After f(3), a plain r(3) gives the same float register, and its name in the output
    // is "r3" too.
    const std::string name = "r" + std::to_string(number);
    if (auto found = registers.find(name); found != registers.end()) return found->second;
    // The allocation writes into a list of its own that is thrown away, so whatever it adds for
    // the new register does not mix with the instructions being tested.
    TAsmList markers;
    const TRegister reg = wasm.new_register_of_def_kind(&markers, def != nullptr ? def : longint_def);
    register_names[register_key(reg)] = name;
    registers[name] = reg;
    return reg;
  }
  TRegister f(int32_t number) { return r(number, s64real_def); }
  static treference memory() {
    treference reference;
    clear_reference(reference, 4, tvolatilityset{});
    return reference;
  }
  static treference based(TRegister base, int32_t displacement) {
    treference reference = memory();
    reference.base_register = base;
    reference.displacement = displacement;
    return reference;
  }
  // The symbol type decides how the reference is reached: a data symbol is an address in linear
  // memory, while AT_WASM_GLOBAL is read and written with global.get and global.set and has no
  // address.
  treference named(const char* name, int32_t displacement, TAsmsymtype type = AT_DATA) {
    treference reference = memory();
    reference.target_symbol = current_asm_data->reference_symbol(name, type);
    reference.displacement = displacement;
    return reference;
  }
  // The displacement carries the number of the local here, not an offset in bytes: local(3) is
  // read by "local.get local3".
  static treference local(int32_t number) {
    return based(NR_LOCAL_STACK_POINTER_REG, number);
  }
  // Describes a value that already lies on the operand stack, so loading from it generates
  // nothing. A test using it as a source must set stack_height first, or the pop that follows
  // finds an empty stack.
  static treference on_stack() { return based(NR_EVAL_STACK_TOP_POINTER_REG, 0); }

  trecorddef* record(const char* name, std::vector<tdef*> fields) {
    auto* def = keep(crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, 0, 1)));
    int32_t number = 0;
    for (tdef* field : fields) def->append_field("F" + std::to_string(++number), field);
    return def;
  }
  // The bounds run from 0 to count - 1, so a count of 3 gives 0..2 and three bytes. No single load
  // or store moves three bytes, which makes that size the usual error case, while four bytes can
  // travel as one i32.
  tdef* byte_array(int64_t count) {
    auto* def = keep(carraydef->create(ctor_def_create{}, 0, count - 1, longint_def));
    def->element_def = byte_def;
    return def;
  }

  // Declaration order matters from here on. The name must exist before asm_data is created from
  // it, and the saved globals are set up during construction, before SetUp overwrites them.
  // Destruction runs the other way round: the generators and the list go first, then the saved
  // globals, and asm_data after those.
  const std::string module_name{"WASMHLCG"};
  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tparamanager*> saved_manager{parameter_manager};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
  tsavedglobal<thlcgobj*> saved_hlcg{current_high_level_generator};
  tsavedglobal<tsettings> saved_settings{active_settings};
  trecordingprocinfo routine_info;
  ttgobj temps;
  trecordingparamanager manager;
  TCgWasm cg;
  trecordingwasmhlcg wasm;
  TAsmList list;
  std::map<std::string, TRegister> registers;
  tdef* bytebool = nullptr;
  tdef* longbool = nullptr;
  tdef* qwordbool = nullptr;
  tdef* boolean64 = nullptr;
  tdef* externref = nullptr;
  tprocvardef* funcref = nullptr;
};

// ---------------------------------------------------------------------------
// The stack height

TEST_F(WasmGeneratorTest, TheHeightFollowsEveryPushAndPop) {
  // The stack is last in, first out: after the pushes it holds 1 and above it the value of r10, so
  // r11 receives r10's value and r12 receives 1. The height goes 1, 2, 1, 0.
  wasm.push_constant(&list, longint_def, 1, R_INTREGISTER);
  wasm.push_register(&list, longint_def, r(10));
  EXPECT_EQ(wasm.stack_height, 2);
  wasm.pop_to_register(&list, longint_def, r(11));
  wasm.pop_to_register(&list, longint_def, r(12));
  EXPECT_EQ(wasm.stack_height, 0);
  EXPECT_EQ(emitted(), (lines_t{"i32.const 1", "local.get r10", "local.set r11", "local.set r12"}));
  // Nothing is on the stack to take.
  expect_internal_error(2010120501, [&] { wasm.pop_to_register(&list, longint_def, r(10)); });
}

TEST_F(WasmGeneratorTest, ANegativeHeightIsToleratedWithoutRegisterAllocation) {
  // From 0 the height drops to -1 and then rises by 2 to 1. With the switch off, taking from an
  // empty stack is the internal error checked in the test above.
  active_settings.global_switch_set.include(cs_no_regalloc);
  wasm.stack_height_down(&list, 1);
  wasm.stack_height_up(&list, 2);
  EXPECT_EQ(wasm.stack_height, 1);
}

TEST_F(WasmGeneratorTest, RegisterAllocationCommentsShowEveryNewHeight) {
  active_settings.global_switch_set.include(cs_asm_regalloc);
  // Three changes leave only two comments, because a change by 0 is not reported. Each comment
  // shows the height after the change: 0 + 2 = 2, then 2 - 1 = 1.
  wasm.stack_height_up(&list, 2);
  wasm.stack_height_up(&list, 0);
  wasm.stack_height_down(&list, 1);
  EXPECT_EQ(emitted(), (lines_t{"    allocated 2, stack height = 2",
                                "    freed 1, stack height = 1"}));
}

// ---------------------------------------------------------------------------
// Constants

TEST_F(WasmGeneratorTest, ConstantsByRegisterTypeAndSize) {
  // The register type selects the kind of instruction and the definition its width. The byte 200
  // is pushed as 200 and not as its signed form -56, int64 takes i64.const, and the two reference
  // kinds have a null instruction of their own without any operand.
  wasm.push_constant(&list, byte_def, 200, R_INTREGISTER);
  wasm.push_constant(&list, void_pointer, 64, R_ADDRESSREGISTER);
  wasm.push_constant(&list, int64_def, -7, R_INTREGISTER);
  wasm.push_constant(&list, externref, 0, R_EXTERNREFREGISTER);
  wasm.push_constant(&list, funcref, 0, R_FUNCREFREGISTER);
  EXPECT_EQ(wasm.stack_height, 5);
  EXPECT_EQ(emitted(), (lines_t{"i32.const 200", "i32.const 64", "i64.const -7",
                                "ref.null_extern", "ref.null_func"}));
  // Loading a constant into a register is a push followed by a pop, so the height is the same
  // before and after.
  wasm.load_constant_to_register(&list, longint_def, 3, r(10));
  EXPECT_EQ(emitted(), (lines_t{"i32.const 3", "local.set r10"}));
}

TEST_F(WasmGeneratorTest, ConstantsThatCannotBePushed) {
  // The errors cover a size without an instruction (three bytes), a register type that constants
  // are not pushed for, and references with a value other than 0. A reference constant can only be
  // null.
  expect_internal_error(2010110702,
                        [&] { wasm.push_constant(&list, byte_array(3), 1, R_INTREGISTER); });
  expect_internal_error(2010110703,
                        [&] { wasm.push_constant(&list, s64real_def, 0, R_FPUREGISTER); });
  expect_internal_error(2023061101,
                        [&] { wasm.push_constant(&list, externref, 1, R_EXTERNREFREGISTER); });
  expect_internal_error(2023061102,
                        [&] { wasm.push_constant(&list, funcref, 1, R_FUNCREFREGISTER); });
}

// ---------------------------------------------------------------------------
// Operations on the stack top

TEST_F(WasmGeneratorTest, OperationsOnTheStackTop) {
  // The operand count is the height set before the operation. Both unary and binary operations
  // must end at 1, which shows that a binary one gives up two values for one result and a unary
  // one replaces its operand.
  struct tcase {
    const char* name;
    topcg op;
    tdef* def;
    int32_t operands;
    lines_t expected;
  };
  // Results narrower than 32 bits are brought back into range after the i32 operation. For a byte,
  // not 5 is 5 xor -1 = -6, and -6 and 255 = 250. For a shortint, -100 - 100 = -200, which
  // i32.extend8_s turns into 56.
  const tcase cases[] = {
      {"add", OP_ADD, longint_def, 2, {"i32.add"}},
      {"64-bit shift", OP_SHR, int64_def, 2, {"i64.shr_u"}},
      {"neg of a 16-bit value", OP_NEG, smallint_def, 1,
       {"i32.const -1", "i32.mul", "i32.extend16_s"}},
      {"not of a byte", OP_NOT, byte_def, 1,
       {"i32.const -1", "i32.xor", "i32.const 255", "i32.and"}},
      {"signed 16-bit multiplication", OP_IMUL, smallint_def, 2, {"i32.mul"}},
      {"unsigned 16-bit multiplication", OP_MUL, word_def, 2,
       {"i32.mul", "i32.const 65535", "i32.and"}},
      {"8-bit subtraction", OP_SUB, shortint_def, 2, {"i32.sub", "i32.extend8_s"}},
      {"8-bit division", OP_IDIV, shortint_def, 2, {"i32.div_s"}},
      {"not of a Pascal boolean", OP_NOT, boolean_def, 1, {"i32.eqz", "i32.const 255", "i32.and"}},
      {"not of a C boolean", OP_NOT, longbool, 1,
       {"if () -> (i32)", "i32.const 0", "else", "i32.const -1", "end_if"}},
      {"not of an 8-bit C boolean", OP_NOT, bytebool, 1,
       {"if () -> (i32)", "i32.const 0", "else", "i32.const 255", "end_if", "i32.extend8_s"}},
      {"64-bit not", OP_NOT, int64_def, 1, {"i64.const -1", "i64.xor"}},
      {"64-bit neg", OP_NEG, int64_def, 1, {"i64.const -1", "i64.mul"}},
      {"not of a 64-bit Pascal boolean", OP_NOT, boolean64, 1, {"i64.eqz", "i64.extend_i32_u"}},
      {"not of a 64-bit C boolean", OP_NOT, qwordbool, 1,
       {"i64.eqz", "if () -> (i64)", "i64.const -1", "else", "i64.const 0", "end_if"}},
  };
  // In the "not" of a C boolean the "if" consumes the value itself, so a nonzero value selects 0.
  // The 64-bit form runs i64.eqz first, because "if" takes an i32 condition; that reverses the
  // test, and the two constants therefore appear in the opposite order.
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // No operand is really pushed. Setting the height by hand is enough, because the generator
    // tracks only the count and emits the operation without looking at what is below it.
    wasm.stack_height = c.operands;
    wasm.apply_op_on_stack(&list, c.op, c.def);
    EXPECT_EQ(emitted(), c.expected);
    EXPECT_EQ(wasm.stack_height, 1);
  }
}

TEST_F(WasmGeneratorTest, OperationsWithoutAnInstruction) {
  wasm.stack_height = 2;
  // One error is for a definition that is not an integer, the other two for an operator that has
  // no instruction, at 32 bits and at 64 bits.
  expect_internal_error(2010120531, [&] { wasm.apply_op_on_stack(&list, OP_ADD, s64real_def); });
  expect_internal_error(2010120532, [&] { wasm.apply_op_on_stack(&list, OP_MOVE, longint_def); });
  expect_internal_error(2010120533, [&] { wasm.apply_op_on_stack(&list, OP_NONE, int64_def); });
}

TEST_F(WasmGeneratorTest, OperationsWithAConstantAreSimplifiedFirst) {
  wasm.stack_height = 1;
  // Adding 0 changes nothing and generates nothing. An "and" with 0 has a known result, but the
  // old operand still lies on the stack and must be dropped before the 0 is pushed, so the height
  // stays 1. Only the third case needs the constant and the operator.
  wasm.apply_op_constant_on_stack(&list, OP_ADD, longint_def, 0);
  EXPECT_EQ(emitted(), lines_t{});
  wasm.apply_op_constant_on_stack(&list, OP_AND, longint_def, 0);
  EXPECT_EQ(emitted(), (lines_t{"drop", "i32.const 0"}));
  wasm.apply_op_constant_on_stack(&list, OP_ADD, int64_def, 5);
  EXPECT_EQ(emitted(), (lines_t{"i64.const 5", "i64.add"}));
  EXPECT_EQ(wasm.stack_height, 1);
  // Negation takes a single operand, so there is no place for a constant and the call is refused.
  expect_internal_error(2011010801,
                        [&] { wasm.apply_op_constant_on_stack(&list, OP_NEG, longint_def, 1); });
}

TEST_F(WasmGeneratorTest, OperationsWithRegistersMemoryAndLocations) {
  // The height of 1 is the left operand, already in place. Register, memory or constant is pushed
  // on top of it and becomes the right operand, which matters for the subtraction: it computes the
  // old stack top minus the loaded value.
  wasm.stack_height = 1;
  wasm.apply_op_register_on_stack(&list, OP_OR, longint_def, r(10));
  EXPECT_EQ(emitted(), (lines_t{"local.get r10", "i32.or"}));
  wasm.apply_op_memory_on_stack(&list, OP_SUB, longint_def, based(r(11), 8));
  EXPECT_EQ(emitted(), (lines_t{"local.get r11", "i32.const 8", "i32.add", "i32.load 0",
                                "i32.sub"}));
  tlocation constant;
  clear_location(constant, LOC_CONSTANT, OS_32);
  constant.const_value = 3;
  wasm.apply_op_location_on_stack(&list, OP_XOR, longint_def, constant);
  EXPECT_EQ(emitted(), (lines_t{"i32.const 3", "i32.xor"}));
  EXPECT_EQ(wasm.stack_height, 1);
  // A memory operand given as the stack top itself is refused, and so, further down, is a location
  // in the flags.
  expect_internal_error(2010121102, [&] {
    wasm.apply_op_memory_on_stack(&list, OP_ADD, longint_def, on_stack());
  });
  tlocation flags;
  clear_location(flags, LOC_FLAGS, OS_32);
  expect_internal_error(2011011415,
                        [&] { wasm.apply_op_location_on_stack(&list, OP_ADD, longint_def, flags); });
}

// ---------------------------------------------------------------------------
// Conversions

TEST_F(WasmGeneratorTest, IntegerConversionsOfTheStackTop) {
  struct tcase {
    const char* name;
    tdef* from;
    tdef* to;
    // Set when the result is about to be stored. Narrowing then uses a sign extension even for
    // unsigned types, which does no harm because a narrow store writes only the low bits: 200
    // becomes -56, whose low byte is still 200.
    bool to_memory;
    lines_t expected;
  };
  // The source is first put into the form its own type demands, then widened. For smallint to
  // int64 the value -2 is FFFFFFFE in 32 bits, i64.extend_i32_u leaves the upper half 0, and
  // i64.extend16_s then spreads the sign of the low 16 bits, giving -2 again. For shortint to
  // word, -1 stays -1 and the mask makes it 65535.
  const tcase cases[] = {
      {"int64 to int64", int64_def, qword_def, false, {}},
      {"int64 to byte", int64_def, byte_def, false, {"i32.wrap_i64", "i32.const 255", "i32.and"}},
      {"int64 to word", int64_def, word_def, false,
       {"i32.wrap_i64", "i32.const 65535", "i32.and"}},
      {"int64 to longint", int64_def, longint_def, false, {"i32.wrap_i64"}},
      {"int64 to shortint", int64_def, shortint_def, false, {"i32.wrap_i64", "i32.extend8_s"}},
      {"byte to int64", byte_def, int64_def, false,
       {"i32.const 255", "i32.and", "i64.extend_i32_u"}},
      {"cardinal to int64", ulong_def, int64_def, false, {"i64.extend_i32_u"}},
      {"smallint to int64", smallint_def, int64_def, false,
       {"i64.extend_i32_u", "i64.extend16_s"}},
      {"longint to int64", longint_def, int64_def, false, {"i64.extend_i32_s"}},
      {"byte to longint", byte_def, longint_def, false, {"i32.const 255", "i32.and"}},
      {"shortint to word", shortint_def, word_def, false,
       {"i32.extend8_s", "i32.const 65535", "i32.and"}},
      {"smallint to longint", smallint_def, longint_def, false, {"i32.extend16_s"}},
      {"longint to longint", longint_def, longint_def, false, {}},
      {"longint to byte", longint_def, byte_def, false, {"i32.const 255", "i32.and"}},
      {"word to smallint", word_def, smallint_def, false, {"i32.extend16_s"}},
      {"longint to byte in memory", longint_def, byte_def, true, {"i32.extend8_s"}},
      {"longint to word in memory", longint_def, word_def, true, {"i32.extend16_s"}},
      {"longint to char in memory", longint_def, ansichar_def, true, {"i32.extend8_s"}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    wasm.stack_height = 1;
    wasm.convert_stack_top(&list, c.from, c.to, c.to_memory);
    EXPECT_EQ(emitted(), c.expected);
    EXPECT_EQ(wasm.stack_height, 1);
  }
  // Crossing between integers and floats is refused in both directions; between two floats
  // convert_float_stack_top does the work.
  expect_internal_error(2021012201,
                        [&] { wasm.convert_stack_top(&list, int64_def, s64real_def); });
  expect_internal_error(2021010301,
                        [&] { wasm.convert_stack_top(&list, s32real_def, int64_def); });
  expect_internal_error(2021010302,
                        [&] { wasm.convert_stack_top(&list, longint_def, s32real_def); });
}

TEST_F(WasmGeneratorTest, FloatConversionsOfTheStackTop) {
  // Each conversion replaces the top value one for one, so the height plays no part and is left at
  // 0. Equal sizes generate nothing, which is why three calls give two lines.
  wasm.convert_float_stack_top(&list, OS_F32, OS_F64);
  wasm.convert_float_stack_top(&list, OS_F64, OS_F32);
  wasm.convert_float_stack_top(&list, OS_F64, OS_F64);
  EXPECT_EQ(emitted(), (lines_t{"f64.promote_f32", "f32.demote_f64"}));
}

// ---------------------------------------------------------------------------
// Comparisons

TEST_F(WasmGeneratorTest, ComparisonsLeaveTheTruthValue) {
  // The comparison takes two values and leaves one truth value, so the height falls to 1. Each of
  // the three register comparisons below adds one more result, ending at 4. OC_B compares unsigned
  // and OC_GTE signed.
  wasm.stack_height = 2;
  wasm.emit_comparison_on_stack(&list, longint_def, OC_B);
  EXPECT_EQ(wasm.stack_height, 1);
  wasm.compare_register_with_constant(&list, int64_def, OC_GTE, 3, r(10));
  // A reference can only be tested for null. ref.is_null gives 1 for null, so "not equal" needs a
  // second comparison with 0: null gives 1 = 0, false, and any other reference gives 0 = 0, true.
  // "Equal" uses the result of ref.is_null as it is.
  wasm.compare_register_with_constant(&list, funcref, OC_NE, 0, r(11));
  wasm.compare_register_with_constant(&list, externref, OC_EQ, 0, r(12));
  EXPECT_EQ(wasm.stack_height, 4);
  EXPECT_EQ(emitted(), (lines_t{"i32.lt_u",
                                "local.get r10", "i64.const 3", "i64.ge_s",
                                "local.get r11", "ref.is_null", "i32.const 0", "i32.eq",
                                "local.get r12", "ref.is_null"}));
  expect_internal_error(2010120538,
                        [&] { wasm.emit_comparison_on_stack(&list, s64real_def, OC_EQ); });
  // A reference compared with anything but 0, or by order instead of equality, has no meaning here
  // and ends in an internal error.
  expect_internal_error(2023061105, [&] {
    wasm.compare_register_with_constant(&list, externref, OC_EQ, 4, r(12));
  });
  expect_internal_error(2023061106, [&] {
    wasm.compare_register_with_constant(&list, funcref, OC_LT, 0, r(11));
  });
}

// ---------------------------------------------------------------------------
// References, loads and stores

TEST_F(WasmGeneratorTest, ReferencesBecomeAnAddressOnTheStackAndAMemarg) {
  // The expected lines show how an address is split between the stack and the memarg, which the
  // load adds together.
  treference tls = named("T", 8);
  tls.addressing = addr_got_tls;
  treference indexed = named("G", 12);
  indexed.base_register = r(5);
  indexed.index_register = r(6);
  treference index_only = memory();
  index_only.index_register = r(6);
  index_only.scale = 1;
  struct tcase {
    const char* name;
    treference reference;
    lines_t expected;
  };
  // With a symbol alone the displacement goes on the stack and the symbol into the memarg. Once a
  // base or index takes part, everything is summed on the stack and the memarg is 0. A negative
  // displacement is subtracted as a positive constant. An absolute address pushes 0 and keeps 100
  // in the memarg, and locals and WebAssembly globals need no address at all.
  const tcase cases[] = {
      {"a global with a displacement", named("G", 8), {"i32.const 8", "i32.load G"}},
      {"a register with -4", based(r(5), -4),
       {"local.get r5", "i32.const 4", "i32.sub", "i32.load 0"}},
      {"a register with 4", based(r(5), 4),
       {"local.get r5", "i32.const 4", "i32.add", "i32.load 0"}},
      {"base, index, symbol and displacement", indexed,
       {"local.get r5", "local.get r6", "i32.add", "i32.const G", "i32.add", "i32.const 12",
        "i32.add", "i32.load 0"}},
      {"an index alone becomes the base", index_only, {"local.get r6", "i32.load 0"}},
      {"an absolute address", based(NR_NO, 100), {"i32.const 0", "i32.load 100"}},
      {"a TLS variable", tls, {"global.get T", "i32.load 8"}},
      {"a WebAssembly global", named("W", 0, AT_WASM_GLOBAL), {"global.get W"}},
      {"a local", local(3), {"local.get local3"}},
      {"a value on the stack", on_stack(), {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    // The value has to be counted before the load, because the load pushes nothing for it and the
    // closing local.set takes one value away.
    if (c.reference.base_register == NR_EVAL_STACK_TOP_POINTER_REG) wasm.stack_height = 1;
    wasm.load_memory_to_register(&list, longint_def, longint_def, c.reference, r(10));
    lines_t expected = c.expected;
    expected.push_back("local.set r10");
    EXPECT_EQ(emitted(), expected);
    EXPECT_EQ(wasm.stack_height, 0);
  }
}

TEST_F(WasmGeneratorTest, ADuplicatedAddressServesALoadAndAStore) {
  // The operand stack has no instruction to duplicate a value, so the address is computed twice.
  // The height runs 2 after the addresses, 2 after the load swaps one address for the value, 2
  // after adding 1, and 0 once the store has taken the value and the remaining address.
  treference reference = based(r(5), 4);
  EXPECT_TRUE(wasm.ref_address_to_stack(&list, reference, true));
  EXPECT_EQ(wasm.stack_height, 2);
  // The last argument says that the address is already on the stack, so only the load itself is
  // generated. The reference must be the one ref_address_to_stack has worked on, since that call
  // rewrites it to hold just what is left for the memarg.
  wasm.load_memory_to_stack(&list, longint_def, reference, true);
  wasm.apply_op_constant_on_stack(&list, OP_ADD, longint_def, 1);
  wasm.store_stack_to_memory(&list, longint_def, reference, true);
  EXPECT_EQ(wasm.stack_height, 0);
  EXPECT_EQ(emitted(), (lines_t{"local.get r5", "i32.const 4", "i32.add", "local.get r5",
                                "i32.const 4", "i32.add", "i32.load 0", "i32.const 1", "i32.add",
                                "i32.store 0"}));
  treference global = named("G", 8);
  EXPECT_TRUE(wasm.ref_address_to_stack(&list, global, true));
  EXPECT_EQ(emitted(), (lines_t{"i32.const 8", "i32.const 8"}));
  // The displacement of 8 has moved to the stack and is cleared in the reference; otherwise the
  // memarg would add it a second time.
  EXPECT_EQ(global.displacement, 0);
  // A local has no address, so nothing is pushed or duplicated. The false result tells the caller
  // so.
  treference locals = local(1);
  EXPECT_FALSE(wasm.ref_address_to_stack(&list, locals, true));
}

// An element of a thread variable: the base and the scaled index are
// added to the variable's TLS address; the displacement stays in the memarg.
TEST_F(WasmGeneratorTest, AnElementOfAThreadVariableIsAddressed) {
  treference tls = named("T", 12);
  tls.addressing = addr_got_tls;
  tls.base_register = r(5);
  tls.index_register = r(6);
  tls.scale = 4;
  EXPECT_TRUE(wasm.ref_address_to_stack(&list, tls, false));
  EXPECT_EQ(wasm.stack_height, 1);
  wasm.load_memory_to_stack(&list, longint_def, tls, true);
  const lines_t lines = emitted();
  ASSERT_EQ(lines.size(), 8u);
  // Only the opcode of the first line is compared. With an index of 3 the address on the stack is
  // the TLS address + r5 + 3 * 4, and the load adds 12 from its memarg.
  EXPECT_EQ(lines[0].rfind("global.get", 0), 0u) << lines[0];
  EXPECT_EQ(lines_t(lines.begin() + 1, lines.end()),
            (lines_t{"local.get r5", "i32.add", "local.get r6", "i32.const 4", "i32.mul",
                     "i32.add", "i32.load 12"}));
  // An element of an array whose low bound is above 0 lies below the
  // variable's address when its index is taken from 0.
  treference below = named("T", -8);
  // For elements of 8 bytes starting at index 1 the displacement is -8, so index 1 gives 1 * 8 - 8
  // = 0, the start of the variable. A memarg offset is unsigned and cannot hold -8, so 8 is
  // subtracted on the stack and the memarg stays 0.
  below.addressing = addr_got_tls;
  below.index_register = r(6);
  below.scale = 8;
  EXPECT_TRUE(wasm.ref_address_to_stack(&list, below, false));
  // The value left by the earlier load is still counted, so together with the new address the
  // height is 2, just what the store takes.
  wasm.store_stack_to_memory(&list, longint_def, below, true);
  const lines_t stored = emitted();
  ASSERT_EQ(stored.size(), 8u);
  EXPECT_EQ(lines_t(stored.begin() + 1, stored.end()),
            (lines_t{"local.get r6", "i32.const 8", "i32.mul", "i32.add", "i32.const 8",
                     "i32.sub", "i32.store 0"}));
}

TEST_F(WasmGeneratorTest, ReferencesThatCannotBeAddressed) {
  // The reference is taken by value because ref_address_to_stack changes its argument. The
  // originals can then be copied and varied further down without carrying over an earlier change.
  auto prepare = [&](treference reference) { wasm.ref_address_to_stack(&list, reference, false); };
  treference global = named("W", 0, AT_WASM_GLOBAL);
  // A WebAssembly global is named, not addressed, so nothing can be added to it. Base, index and
  // displacement are refused one by one, each with its own error number.
  treference with_base = global;
  with_base.base_register = r(5);
  expect_internal_error(2022072601, [&] { prepare(with_base); });
  treference with_index = global;
  with_index.index_register = r(6);
  with_index.scale = 4;
  expect_internal_error(2022072602, [&] { prepare(with_index); });
  treference with_displacement = global;
  with_displacement.displacement = 4;
  expect_internal_error(2022072603, [&] { prepare(with_displacement); });
  // A TLS access starts from the symbol, so one without a symbol cannot be generated.
  treference tls = memory();
  tls.addressing = addr_got_tls;
  expect_internal_error(2022071405, [&] { prepare(tls); });
  // The pseudo register that marks locals is valid as a base only; as an index it is refused.
  treference locals_index = memory();
  locals_index.index_register = NR_LOCAL_STACK_POINTER_REG;
  expect_internal_error(2021012202, [&] { prepare(locals_index); });
}

TEST_F(WasmGeneratorTest, LoadAndStoreInstructionsAndMasks) {
  // The upper bound of 100 is the point of this definition. Values up to 127 have the top bit of
  // the byte clear, so sign and zero extension agree and no mask is needed, unlike a full byte,
  // where 200 could arrive as -56.
  auto* char_range = keep(corddef->create(ctor_def_create{}, u8bit, constexpr_from_int64(0),
                                          constexpr_from_int64(100), false));
  struct tcase {
    const char* name;
    tdef* def;
    TAsmOp load;
    TAsmOp store;
    int64_t mask;
  };
  const tcase cases[] = {
      {"byte", byte_def, a_i32_load8_u, a_i32_store8, 255},
      {"0..100", char_range, a_i32_load8_u, a_i32_store8, -1},
      {"shortint", shortint_def, a_i32_load8_s, a_i32_store8, -1},
      {"word", word_def, a_i32_load16_u, a_i32_store16, 65535},
      {"widechar", widechar_def, a_i32_load16_u, a_i32_store16, -1},
      {"smallint", smallint_def, a_i32_load16_s, a_i32_store16, -1},
      {"longint", longint_def, a_i32_load, a_i32_store, -1},
      {"int64", int64_def, a_i64_load, a_i64_store, -1},
      {"single", s32real_def, a_f32_load, a_f32_store, -1},
      {"double", s64real_def, a_f64_load, a_f64_store, -1},
      {"record of a single", record("TS", {s32real_def}), a_f32_load, a_f32_store, -1},
      {"record of a double", record("TD", {s64real_def}), a_f64_load, a_f64_store, -1},
      {"record of two longints", record("TL", {longint_def, longint_def}), a_i64_load,
       a_i64_store, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t mask = 0;
    // The mask is an output: -1 means the loaded value can be used as it is, other values are to
    // be applied with an "and" after the load. Stores report -1 in these cases, because a narrow
    // store drops the upper bits by itself.
    EXPECT_EQ(wasm.load_store_opcode(c.def, true, memory(), mask), c.load);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(wasm.load_store_opcode(c.def, false, memory(), mask), c.store);
    EXPECT_EQ(mask, -1);
  }
  int64_t mask = 0;
  // A byte parameter arrives sign-extended in its local.
  EXPECT_EQ(wasm.load_store_opcode(byte_def, true, local(0), mask), a_local_get);
  EXPECT_EQ(mask, 255);
  // The kind of reference comes before the size of the definition: a WebAssembly global gives
  // global.set, not a store instruction.
  EXPECT_EQ(wasm.load_store_opcode(longint_def, false, named("W", 0, AT_WASM_GLOBAL), mask),
            a_global_set);
  expect_internal_error(2019091501, [&] {
    int64_t ignored = 0;
    wasm.load_store_opcode(byte_array(3), true, memory(), ignored);
  });
}

// A reference is moved only between the stack, locals and globals; one
// that reaches linear memory all the same is an error, not an instruction
// that engines refuse, and the generation goes on.
TEST_F(WasmGeneratorTest, ReferencesInMemoryAreAnError) {
  int64_t mask = 0;
  clear_messages();
  EXPECT_EQ(wasm.load_store_opcode(externref, true, local(0), mask), a_local_get);
  EXPECT_EQ(wasm.load_store_opcode(funcref, false, named("F", 0, AT_WASM_GLOBAL), mask),
            a_global_set);
  EXPECT_TRUE(message_numbers().empty());
  for (tdef* def : std::vector<tdef*>{externref, funcref}) {
    for (const bool load : {true, false}) {
      // Clearing before each call makes the comparison exact: one access to linear memory reports
      // one message, for loads and stores alike. The call returns normally, so its result is
      // ignored here.
      clear_messages();
      wasm.load_store_opcode(def, load, memory(), mask);
      EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_type_webassembly_reference_in_memory});
    }
  }
  // Messages are kept outside the fixture's own members, so the ones provoked here are removed
  // before the test ends.
  clear_messages();
}

TEST_F(WasmGeneratorTest, SmallUnsignedLoadsAreMasked) {
  // A byte parameter arrives sign-extended in its local: the load clears
  // the upper bits again.
  wasm.load_memory_to_register(&list, byte_def, byte_def, local(0), r(10));
  // The word 65534 held sign-extended is -2, and -2 and 65535 gives 65534 again.
  wasm.load_memory_to_register(&list, word_def, word_def, local(1), r(10));
  EXPECT_EQ(emitted(), (lines_t{"local.get local0", "i32.const 255", "i32.and", "local.set r10",
                                "local.get local1", "i32.const 65535", "i32.and",
                                "local.set r10"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, AByteStoreIntoANamedVariableConvertsAsSigned) {
  // The address is pushed before the value, because a store expects the address below it. For 200
  // in r10 the sign extension gives -56 and the mask in the second store gives 200; i32.store8
  // writes the same low byte in either case.
  wasm.store_register_to_memory(&list, longint_def, byte_def, r(10), named("V", 0));
  EXPECT_EQ(emitted(), (lines_t{"i32.const 0", "local.get r10", "i32.extend8_s", "i32.store8 V"}));
  wasm.store_register_to_memory(&list, longint_def, byte_def, r(10), based(r(5), 0));
  EXPECT_EQ(emitted(), (lines_t{"local.get r5", "local.get r10", "i32.const 255", "i32.and",
                                "i32.store8 0"}));
  // A local takes no address, so the constant is pushed and stored directly.
  wasm.store_constant_to_memory(&list, int64_def, 9, local(2));
  EXPECT_EQ(emitted(), (lines_t{"i64.const 9", "local.set local2"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, AStoreToTheStackLeavesTheValueThere) {
  // With the stack top as destination the push is already the whole store; the value stays counted
  // for whoever uses it next.
  wasm.store_register_to_memory(&list, longint_def, longint_def, r(10), on_stack());
  EXPECT_EQ(emitted(), (lines_t{"local.get r10"}));
  EXPECT_EQ(wasm.stack_height, 1);
}

TEST_F(WasmGeneratorTest, PlainAddressesOfReferences) {
  // No memarg follows when only the address is wanted, so the full sum has to be on the stack.
  // Symbol and displacement are combined in one constant, and with r6 = 3 the result is G + 8 + r5
  // + 12.
  treference full = named("G", 8);
  full.base_register = r(5);
  full.index_register = r(6);
  full.scale = 4;
  wasm.load_address_to_register(&list, longint_def, void_pointer, full, r(10));
  EXPECT_EQ(emitted(), (lines_t{"i32.const G+8", "local.get r5", "i32.add", "local.get r6",
                                "i32.const 4", "i32.mul", "i32.add", "local.set r10"}));
  treference tls = named("T", 8);
  tls.addressing = addr_got_tls;
  wasm.load_address_to_register(&list, longint_def, void_pointer, tls, r(10));
  EXPECT_EQ(emitted(), (lines_t{"global.get T", "i32.const 8", "i32.add", "local.set r10"}));
  EXPECT_EQ(wasm.stack_height, 0);
  // Locals live outside linear memory, so there is no address to load.
  expect_internal_error(2021010101, [&] {
    wasm.load_address_to_register(&list, longint_def, void_pointer, local(1), r(10));
  });
}

TEST_F(WasmGeneratorTest, LocationsArePushedAndPoppedByKind) {
  tlocation in_register;
  clear_location(in_register, LOC_CREGISTER, OS_32);
  in_register.reg = r(10);
  tlocation in_local;
  clear_location_to_reference(in_local, LOC_REFERENCE, OS_32, 4, tvolatilityset{});
  in_local.mem_ref = local(2);
  // The pops run in the reverse order of the pushes, so each value returns to the place it came
  // from.
  wasm.push_location(&list, longint_def, in_register);
  wasm.push_location(&list, longint_def, in_local);
  wasm.pop_to_location(&list, longint_def, in_local);
  wasm.pop_to_location(&list, longint_def, in_register);
  EXPECT_EQ(emitted(), (lines_t{"local.get r10", "local.get local2", "local.set local2",
                                "local.set r10"}));
  EXPECT_EQ(wasm.stack_height, 0);
  tlocation jump;
  clear_location(jump, LOC_FLAGS, OS_32);
  expect_internal_error(2011010401, [&] { wasm.push_location(&list, longint_def, jump); });
  // Only the kind changes, while the reference still names the same local. The refusal therefore
  // comes from the kind: a constant reference may be read but not popped into.
  in_local.kind = LOC_CREFERENCE;
  expect_internal_error(2011020501, [&] { wasm.pop_to_location(&list, longint_def, in_local); });
}

// ---------------------------------------------------------------------------
// Moves and copies

TEST_F(WasmGeneratorTest, MovesBetweenRegisters) {
  // A move of a register onto itself disappears when the conversion changes no bits, as between
  // signed and unsigned types of one size. Narrowing to a byte must still be generated although
  // both registers are the same, because the upper bits have to be cleared.
  wasm.move_register_to_register(&list, longint_def, longint_def, r(10), r(10));
  wasm.move_register_to_register(&list, longint_def, ulong_def, r(10), r(10));
  wasm.move_register_to_register(&list, int64_def, qword_def, r(20, int64_def), r(20, int64_def));
  EXPECT_EQ(emitted(), lines_t{});
  wasm.move_register_to_register(&list, longint_def, byte_def, r(10), r(10));
  EXPECT_EQ(emitted(), (lines_t{"local.get r10", "i32.const 255", "i32.and", "local.set r10"}));
  wasm.move_register_to_register(&list, longint_def, int64_def, r(10), r(11));
  EXPECT_EQ(emitted(), (lines_t{"local.get r10", "i64.extend_i32_s", "local.set r11"}));
  // A float move onto itself is still emitted.
  wasm.move_float_register(&list, s64real_def, s64real_def, f(3), f(3));
  wasm.move_float_register(&list, s32real_def, s64real_def, f(3), f(4));
  EXPECT_EQ(emitted(), (lines_t{"local.get r3", "local.set r3", "local.get r3",
                                "f64.promote_f32", "local.set r4"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, FloatLoadsStoresAndCopies) {
  // The conversion follows the load when reading and precedes the store when writing, so memory is
  // accessed in the format of its own type. In the copy, the destination address is pushed before
  // the source is read.
  wasm.load_memory_to_float_register(&list, s32real_def, s64real_def, named("X", 0), f(3));
  wasm.store_float_register_to_memory(&list, s64real_def, s32real_def, f(3), based(r(5), 0));
  wasm.copy_float_memory_to_memory(&list, s64real_def, s64real_def, local(1), based(r(5), 8));
  EXPECT_EQ(emitted(), (lines_t{"i32.const 0", "f32.load X", "f64.promote_f32", "local.set r3",
                                "local.get r5", "local.get r3", "f32.demote_f64", "f32.store 0",
                                "local.get r5", "i32.const 8", "i32.add", "local.get local1",
                                "f64.store 0"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, MemoryCopiesPrepareTheDestinationFirst) {
  // The destination address must lie below the value, so it is pushed before the source is loaded.
  // V is reached with 4 on the stack and the symbol in the memarg, and as a store to a named
  // variable it gets the sign extension.
  wasm.copy_memory_to_memory(&list, longint_def, byte_def, based(r(5), 0), named("V", 4));
  EXPECT_EQ(emitted(), (lines_t{"i32.const 4", "local.get r5", "i32.load 0", "i32.extend8_s",
                                "i32.store8 V"}));
  // The same value on the stack copied onto itself is no copy at all.
  wasm.stack_height = 1;
  wasm.copy_memory_to_memory(&list, longint_def, longint_def, on_stack(), on_stack());
  EXPECT_EQ(emitted(), lines_t{});
  // The value is already on top, so a destination address could no longer be put below it. It is
  // therefore set aside in a register and fetched again, even though a local needs no address. The
  // generator picks that register, so only the opcodes are compared.
  wasm.copy_memory_to_memory(&list, longint_def, longint_def, on_stack(), local(2));
  const lines_t through_register = emitted();
  ASSERT_EQ(through_register.size(), 3u);
  EXPECT_EQ(through_register[0].substr(0, 9), "local.set");
  EXPECT_EQ(through_register[1].substr(0, 9), "local.get");
  EXPECT_EQ(through_register[2], "local.set local2");
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, BlockCopiesOfOddSizesCallMove) {
  // A routine that does not ask for its parameters first to last gets
  // them last to first (whatever routine class an earlier test left).
  tsavedglobal<const tprocdefclass*> generic_class{cprocdef, &tprocdef_class};
  // The refresh has to follow every change of cprocdef in this test, because the parameter order
  // of the call depends on the routine class in force when the system unit is set up.
  system_unit->refresh();
  // MOVE receives the source, the destination and the count. Last to first, that reads 3, r6, r5.
  wasm.copy_block_of_def(&list, byte_array(3), based(r(5), 0), based(r(6), 0));
  EXPECT_EQ(emitted(), (lines_t{"param 3", "param address of 0 base r6",
                                "param address of 0 base r5", "call MOVE"}));
  // The WebAssembly routines ask for theirs first to last.
  {
    tsavedglobal<const tprocdefclass*> saved_class{cprocdef, &texactprocdef_class};
    system_unit->refresh();
    wasm.copy_block_of_def(&list, byte_array(3), based(r(5), 0), based(r(6), 0));
    EXPECT_EQ(emitted(), (lines_t{"param address of 0 base r5", "param address of 0 base r6",
                                  "param 3", "call MOVE"}));
  }
  system_unit->refresh();
  // Four bytes go through the stack as one value.
  wasm.copy_block_of_def(&list, byte_array(4), based(r(5), 0), based(r(6), 0));
  EXPECT_EQ(emitted(), (lines_t{"local.get r6", "local.get r5", "i32.load 0", "i32.store 0"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, RegisterPairsAreStoredAsTwoPointers) {
  // Each test gets a new funcref from SetUp, so changing its options here affects no other test.
  funcref->proc_options.exclude(po_wasm_funcref);
  funcref->proc_options.include(po_methodpointer);
  ASSERT_TRUE(wasm.def_needs_register_pair(funcref));
  // Size alone does not decide: a record of two longints and an int64 both take eight bytes, but
  // only the record is kept in a pair.
  EXPECT_TRUE(wasm.def_needs_register_pair(record("TP", {longint_def, longint_def})));
  EXPECT_FALSE(wasm.def_needs_register_pair(int64_def));
  tlocation pair;
  clear_location(pair, LOC_REGISTER, OS_64);
  // The low register goes to displacement 0 and the high one to 4. The address is computed anew
  // for each half, since every store uses up its own.
  pair.reg = r(10);
  pair.reg_high = r(11);
  wasm.store_location_to_memory(&list, funcref, funcref, pair, based(r(5), 0));
  EXPECT_EQ(emitted(), (lines_t{"local.get r5", "local.get r10", "i32.store 0", "local.get r5",
                                "i32.const 4", "i32.add", "local.get r11", "i32.store 0"}));
}

// ---------------------------------------------------------------------------
// The low-address check

TEST_F(WasmGeneratorTest, LowAddressesAreCheckedBeforeAccessesThroughRegisters) {
  active_settings.local_switch_set.include(cs_check_low_addr_load);
  // Addresses below 1024 lead to the error call: 1023 is caught and 1024 passes. The comparison is
  // unsigned, so addresses from 2 GB upwards are not mistaken for negative ones. The test uses up
  // the address, which is why r5 is fetched again for the load.
  wasm.load_memory_to_register(&list, longint_def, longint_def, based(r(5), 0), r(10));
  EXPECT_EQ(emitted(), (lines_t{"local.get r5", "i32.const 1024", "i32.lt_u", "if",
                                "call zek_invalidpointer", "end_if", "local.get r5", "i32.load 0",
                                "local.set r10"}));
  // Variables of the module and of the frame need no check.
  wasm.load_memory_to_register(&list, longint_def, longint_def, named("V", 0), r(10));
  wasm.load_memory_to_register(&list, longint_def, longint_def,
                               based(NR_FRAME_POINTER_REG, 8), r(10));
  wasm.load_memory_to_register(&list, longint_def, longint_def, local(1), r(10));
  for (const std::string& line : emitted()) EXPECT_NE(line, "if");
  // With a displacement the whole address is tested.
  wasm.store_constant_to_memory(&list, longint_def, 0, based(r(5), 4));
  // With r5 = 0 the address is 4, which is below 1024 and caught. The sum is kept in a register
  // the generator chooses, so its line is compared by opcode only.
  const lines_t lines = emitted();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines_t(lines.begin(), lines.begin() + 3),
            (lines_t{"i32.const 4", "local.get r5", "i32.add"}));
  EXPECT_EQ(lines[3].substr(0, 9), "local.set");
  EXPECT_EQ(lines[5], "i32.const 1024");
  EXPECT_EQ(wasm.stack_height, 0);
}

// ---------------------------------------------------------------------------
// Registers, locations, parameters and results

TEST_F(WasmGeneratorTest, RegisterTypesOfDefinitions) {
  EXPECT_EQ(wasm.register_type_of_def(externref), R_EXTERNREFREGISTER);
  EXPECT_EQ(wasm.register_type_of_def(funcref), R_FUNCREFREGISTER);
  // A record with a single float field is held in a float register, like the field itself; other
  // small records use an integer register.
  EXPECT_EQ(wasm.register_type_of_def(record("TS", {s32real_def})), R_FPUREGISTER);
  EXPECT_EQ(wasm.register_type_of_def(record("TL", {longint_def})), R_INTREGISTER);
  EXPECT_EQ(wasm.register_type_of_def(longint_def), R_INTREGISTER);
  // The reference types get registers of their own.
  EXPECT_EQ(register_type_of(wasm.new_register_of_def_kind(&list, externref)),
            R_EXTERNREFREGISTER);
  EXPECT_EQ(register_type_of(wasm.new_register_of_def_kind(&list, funcref)), R_FUNCREFREGISTER);
  // References are not numbers, so asking for an integer register for one is an error instead of a
  // fallback.
  expect_internal_error(2023060702, [&] { wasm.new_int_register(&list, externref); });
  expect_internal_error(2023060702, [&] { wasm.new_int_register(&list, funcref); });
}

TEST_F(WasmGeneratorTest, RegisterVariablesAddressedThroughABaseAreCopied) {
  tlocation location;
  clear_location_to_reference(location, LOC_REFERENCE, OS_32, 4, tvolatilityset{});
  location.mem_ref = based(r(5), 4);
  tlocation result;
  wasm.copy_location_out_of_register_variables(&list, longint_def, location, result);
  // The base is copied into a fresh register, so a later assignment to r5 no longer moves the
  // location. The displacement is a constant and can stay as it is.
  EXPECT_NE(result.mem_ref.base_register, r(5));
  EXPECT_EQ(result.mem_ref.displacement, 4);
  const lines_t lines = emitted();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "local.get r5");
  EXPECT_EQ(lines[1], "local.set " + register_name(result.mem_ref.base_register));
  // The base of a local is a fixed pseudo register, not a variable that may change, so nothing is
  // copied.
  location.mem_ref = local(3);
  wasm.copy_location_out_of_register_variables(&list, longint_def, location, result);
  EXPECT_EQ(result.mem_ref.base_register, NR_LOCAL_STACK_POINTER_REG);
  EXPECT_EQ(emitted(), lines_t{});
}

TEST_F(WasmGeneratorTest, AnIncomingValueOnTheStackIsPoppedIntoItsRegister) {
  TCGPara parameter;
  TCGParaLocation* part = parameter.append_location();
  part->loc_kind = LOC_REFERENCE;
  part->loc_def = longint_def;
  part->loc_size = OS_S32;
  // One part, at offset 0 from the evaluation stack top, describes a value that is already on the
  // operand stack.
  part->stack_ref.index_reg = NR_EVAL_STACK_TOP_POINTER_REG;
  part->stack_ref.disp = 0;
  tlocation destination;
  clear_location(destination, LOC_REGISTER, OS_S32);
  destination.reg = r(10);
  // The value is counted as present beforehand; copying it is then a single pop, without any load.
  wasm.stack_height = 1;
  wasm.copy_incoming_parameter_to_location(&list, longint_def, parameter, destination, false);
  EXPECT_EQ(emitted(), (lines_t{"local.set r10"}));
  EXPECT_EQ(wasm.stack_height, 0);
}

TEST_F(WasmGeneratorTest, DefaultFunctionResultsByType) {
  auto function = [&](tdef* result) {
    tprocdef* def = keep(cprocdef->create(ctor_def_create{}, 2, false));
    def->return_def = result;
    return def;
  };
  const TCGPara result;
  // An integer result is handed over as a constant parameter, so it shows up as the recorder's
  // "param 0" line. Floats and references are pushed as constants or null. The parameter counts as
  // a push as well, so the four results leave a height of 4.
  wasm.load_default_function_result(&list, function(longint_def), longint_def, result);
  EXPECT_EQ(emitted(), (lines_t{"param 0"}));
  wasm.load_default_function_result(&list, function(s64real_def), s64real_def, result);
  wasm.load_default_function_result(&list, function(s32real_def), s32real_def, result);
  wasm.load_default_function_result(&list, function(externref), externref, result);
  EXPECT_EQ(emitted(), (lines_t{"f64.const 0.000000", "f32.const 0.000000", "ref.null_extern"}));
  EXPECT_EQ(wasm.stack_height, 4);
  // For a constructor nothing is generated, although its return type is the same longint as in the
  // first case.
  tprocdef* constructor = function(longint_def);
  constructor->proc_type = potype_constructor;
  wasm.load_default_function_result(&list, constructor, longint_def, result);
  EXPECT_EQ(emitted(), lines_t{});
  // WebAssembly has only 32-bit and 64-bit floats in this role, so an 80-bit result has no default
  // and is refused.
  auto* extended = keep(cfloatdef->create(ctor_def_create{}, s80real, false));
  expect_internal_error(2011010302, [&] {
    wasm.load_default_function_result(&list, function(extended), extended, result);
  });
}

TEST_F(WasmGeneratorTest, TheCreatorMakesTheGeneratorWithItsHelperClass) {
  const thlcgobjhelpers helpers;
  create_wasm_code_generators(&helpers);
  // The creator leaves its new objects in the two globals. The test takes ownership of them here,
  // while the fixture's own generators are members and are not affected.
  std::unique_ptr<thlcgobj> created(current_high_level_generator);
  std::unique_ptr<tcg> created_low_level(current_code_generator);
  auto* generator = dynamic_cast<thlcgwasm*>(created.get());
  ASSERT_NE(generator, nullptr);
  EXPECT_EQ(generator->helper_class, &helpers);
  EXPECT_EQ(generator->stack_height, 0);
  EXPECT_NE(dynamic_cast<TCgWasm*>(created_low_level.get()), nullptr);
}

TEST_F(WasmGeneratorTest, TheStackPointerIsAnI32Global) {
  auto* symbol = dynamic_cast<TWasmGlobalAsmSymbol*>(wasm_stack_pointer_symbol());
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->typ, AT_WASM_GLOBAL);
  EXPECT_EQ(symbol->global_type, wbt_i32);
  // A second call returns the same symbol, so all users refer to one stack pointer.
  EXPECT_EQ(wasm_stack_pointer_symbol(), symbol);
}

}  // namespace
