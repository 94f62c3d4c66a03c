// Bit-packed fields in memory on WebAssembly, through whole programs
// (wasm_compile_harness.h): the main routine's finished code is run by a
// small evaluator of the instructions it uses, so that fields crossing
// from one load unit into the next, at constant and at run-time bit
// offsets, are checked by their values; and the internal errors of a
// store that the front end never asks for, on the generator itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "codegen/procinfo.h"
#include "tests/codegen/recording_target.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/cgcpu.h"
#include "wasm/hlcgcpu.h"
#include "wasm_compile_harness.h"

namespace {

// Runs the straight-line code of a main routine as the harness shows it:
// integer instructions, locals, loads and stores of global variables
// (each symbol gets memory of its own) and if ... end_if.  Calls of
// routines without parameters do nothing; the pending-exception flag
// answers false.  An instruction it does not know ends the run with a
// message.
class tlineevaluator {
public:
  // step() receives the index by reference, because an if whose condition is zero moves it forward
  // to the matching end_if and the loop then continues after that line. Nothing is cleared at the
  // start, so a second run on the same object sees the memory and locals left by the first.
  bool run(const std::vector<std::string>& lines, std::string& fault) {
    for (size_t at = 0; at < lines.size(); ++at) {
      std::istringstream words(lines[at]);
      std::string op, operand;
      words >> op >> operand;
      if (!step(op, operand, lines, at)) {
        fault = "cannot run: " + lines[at];
        return false;
      }
    }
    return true;
  }

  // The bytes of a variable, little-endian.
  int64_t value_of(const std::string& symbol, int32_t size, bool is_signed) {
    uint64_t value = 0;
    // Bytes are taken from the highest address down, so the one at the base ends up lowest. A byte
    // that was not stored before is created as 0 by the map, so an untouched variable reads as 0.
    for (int32_t i = size - 1; i >= 0; --i) value = (value << 8) | memory[base_of(symbol) + i];
    if (is_signed && size < 8) {
      // Moves the sign bit of the variable up to bit 63 and shifts it back arithmetically. With
      // size 4, the bytes of 0xFFFFFFF0 are shifted left by 32 and return as -16. Size 8 needs no
      // such step.
      const int32_t unused = 64 - 8 * size;
      return static_cast<int64_t>(value << unused) >> unused;
    }
    return static_cast<int64_t>(value);
  }

private:
  std::vector<uint64_t> stack;
  std::map<int64_t, uint64_t> locals;
  std::map<std::string, uint32_t> bases;
  std::map<uint32_t, uint8_t> memory;

  uint32_t base_of(const std::string& symbol) {
    auto found = bases.find(symbol);
    if (found != bases.end()) return found->second;
    // Bases are handed out in order of first use: 0x10000, then 0x20000, and so on. A variable can
    // therefore fill 64 KiB before it reaches the next one, and a stray write just past its end
    // does not change a neighbouring symbol.
    const auto base = static_cast<uint32_t>(0x10000 * (bases.size() + 1));
    bases[symbol] = base;
    return base;
  }
  uint64_t pop() {
    const uint64_t value = stack.back();
    stack.pop_back();
    return value;
  }
  // An i32 is kept zero-extended in its 64-bit slot, so -1 is held as 0xFFFFFFFF. Tests for zero
  // and unsigned comparisons rely on the upper half being clear.
  void push32(uint64_t value) { stack.push_back(value & 0xFFFFFFFFu); }
  // The effective address of a memory instruction's operand (SYMBOL,
  // SYMBOL+D or [D]) added to the address on the stack.
  uint32_t address(const std::string& operand) {
    // The address operand is popped here, so a store has to pop its value first, since that value
    // lies above the address.
    const auto on_stack = static_cast<uint32_t>(pop());
    if (operand.front() == '[') return on_stack + std::stoi(operand.substr(1));
    const size_t plus = operand.find('+');
    const uint32_t base = base_of(operand.substr(0, plus));
    return on_stack + base + (plus == std::string::npos ? 0 : std::stoi(operand.substr(plus + 1)));
  }
  uint64_t load(uint32_t at, int32_t size) {
    uint64_t value = 0;
    for (int32_t i = size - 1; i >= 0; --i) value = (value << 8) | memory[at + i];
    return value;
  }
  void store(uint32_t at, int32_t size, uint64_t value) {
    // Only the low bytes are written, as the narrow store instructions require: 0x1FF stored with
    // size 1 leaves 0xFF and does not touch the next byte.
    for (int32_t i = 0; i < size; ++i) memory[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  static int64_t sign(uint64_t value, int32_t bits) {
    const int32_t unused = 64 - bits;
    return static_cast<int64_t>(value << unused) >> unused;
  }

  bool step(const std::string& op, const std::string& operand,
            const std::vector<std::string>& lines, size_t& at) {
    if (op.empty() || op.back() == ':' || op == "block" || op == "end_block" || op == "locals" ||
        op == "end_if" || op == "end_function")
      return true;
    // The name of the global is ignored: each read gives the same fixed address, and global.set
    // merely drops its value.
    if (op == "global.get") return stack.push_back(0x100000), true;
    if (op == "global.set" || op == "drop") return pop(), true;
    if (op == "call") {
      if (operand == "zek_raised_exception_flag") push32(0);
      return true;
    }
    // A branch that is not taken is a no-op. A taken one ends the run as a failure, because there
    // is no jump to labels here; the pending-exception test passes since its flag is 0.
    if (op == "br_if") return pop() == 0;
    if (op == "if") {
      // A nonzero condition simply falls into the body, whose end_if is later skipped as a no-op.
      // There is no support for else: it would be reported as an instruction that cannot be run.
      if (pop() != 0) return true;
      // Skip to the matching end_if.
      for (int32_t depth = 1; depth > 0 && ++at < lines.size();) {
        // Nested blocks count as well as nested ifs, so that the depth returns to 0 only at the
        // end that belongs to this if. Running out of lines is a failure.
        if (lines[at] == "if" || lines[at] == "block") ++depth;
        if (lines[at] == "end_if" || lines[at] == "end_block") --depth;
      }
      return at < lines.size();
    }
    if (op == "local.get") return stack.push_back(locals[std::stoll(operand)]), true;
    if (op == "local.set") return locals[std::stoll(operand)] = pop(), true;
    if (op == "local.tee") return locals[std::stoll(operand)] = stack.back(), true;
    if (op == "i32.const") {
      // A symbol's address, or a number.
      const bool number = !operand.empty() && (operand[0] == '-' || std::isdigit(operand[0]));
      // address() pops an operand, so a 0 is pushed first and the result is the plain address of
      // the symbol plus its displacement.
      if (!number) return stack.push_back(0), push32(address(operand)), true;
      return push32(static_cast<uint64_t>(std::stoll(operand))), true;
    }
    if (op == "i64.const") return stack.push_back(static_cast<uint64_t>(std::stoll(operand))), true;
    if (op == "i64.extend_i32_u") return stack.push_back(pop() & 0xFFFFFFFFu), true;
    if (op == "i64.extend_i32_s") return stack.push_back(sign(pop(), 32)), true;
    if (op == "i64.extend8_s") return stack.push_back(sign(pop(), 8)), true;
    if (op == "i64.extend16_s") return stack.push_back(sign(pop(), 16)), true;
    if (op == "i64.extend32_s") return stack.push_back(sign(pop(), 32)), true;
    if (op == "i32.extend8_s") return push32(sign(pop(), 8)), true;
    if (op == "i32.extend16_s") return push32(sign(pop(), 16)), true;
    if (op == "i32.wrap_i64" ) return push32(pop()), true;
    if (op == "i32.eqz" || op == "i64.eqz") return push32(pop() == 0 ? 1 : 0), true;
    // Memory.
    static const std::map<std::string, std::pair<int32_t, int32_t>> loads = {
        {"i32.load", {4, 0}},    {"i32.load8_u", {1, 0}},  {"i32.load8_s", {1, 1}},
        {"i32.load16_u", {2, 0}}, {"i32.load16_s", {2, 1}}, {"i64.load", {8, 0}},
        {"i64.load32_u", {4, 0}}, {"i64.load32_s", {4, 1}}, {"i64.load8_u", {1, 0}},
        {"i64.load16_u", {2, 0}}};
    if (auto found = loads.find(op); found != loads.end()) {
      const auto [size, is_signed] = found->second;
      uint64_t value = load(address(operand), size);
      if (is_signed) value = sign(value, 8 * size);
      // An i32 load that extends the sign has filled all 64 bits at this point. The upper half is
      // cut off again to keep i32 values zero-extended; an i64 load keeps it.
      if (op[1] == '3') value &= 0xFFFFFFFFu;
      return stack.push_back(value), true;
    }
    static const std::map<std::string, int32_t> stores = {
        {"i32.store", 4}, {"i32.store8", 1}, {"i32.store16", 2}, {"i64.store", 8},
        {"i64.store8", 1}, {"i64.store16", 2}, {"i64.store32", 4}};
    if (auto found = stores.find(op); found != stores.end()) {
      const uint64_t value = pop();
      store(address(operand), found->second, value);
      return true;
    }
    // Two-operand integer operations.
    if (op.size() < 5 || (op.compare(0, 4, "i32.") != 0 && op.compare(0, 4, "i64.") != 0))
      return false;
    const bool wide = op[1] == '6';
    const std::string name = op.substr(4);
    // The right operand was pushed last and so comes off first. Signed and unsigned views of both
    // are prepared, since the same bits order differently: as i32, 0xFFFFFFFF is -1 for lt_s but
    // 4294967295 for lt_u.
    const uint64_t b = pop();
    const uint64_t a = pop();
    const uint64_t ua = wide ? a : a & 0xFFFFFFFFu;
    const uint64_t ub = wide ? b : b & 0xFFFFFFFFu;
    const int64_t sa = wide ? static_cast<int64_t>(a) : sign(a, 32);
    const int64_t sb = wide ? static_cast<int64_t>(b) : sign(b, 32);
    // WebAssembly takes shift counts modulo the operand width, so an i32 shift by 33 shifts by 1.
    // The reduction also keeps the C++ shifts below within their defined range.
    const uint32_t count = static_cast<uint32_t>(ub % (wide ? 64 : 32));
    uint64_t result;
    bool truth = false;
    if (name == "add") result = ua + ub;
    else if (name == "sub") result = ua - ub;
    else if (name == "mul") result = ua * ub;
    else if (name == "and") result = ua & ub;
    else if (name == "or") result = ua | ub;
    else if (name == "xor") result = ua ^ ub;
    else if (name == "shl") result = ua << count;
    else if (name == "shr_u") result = ua >> count;
    else if (name == "shr_s") result = static_cast<uint64_t>(sa >> count);
    else {
      truth = true;
      if (name == "eq") result = ua == ub;
      else if (name == "ne") result = ua != ub;
      else if (name == "gt_u") result = ua > ub;
      else if (name == "ge_u") result = ua >= ub;
      else if (name == "lt_u") result = ua < ub;
      else if (name == "le_u") result = ua <= ub;
      else if (name == "gt_s") result = sa > sb;
      else if (name == "ge_s") result = sa >= sb;
      else if (name == "lt_s") result = sa < sb;
      else if (name == "le_s") result = sa <= sb;
      else return false;
    }
    // Comparisons yield an i32 even for i64 operands, so only wide arithmetic results keep all 64
    // bits. For i32 arithmetic, push32 also discards the carry out of bit 31.
    if (wide && !truth)
      stack.push_back(result);
    else
      push32(result);
    return true;
  }
};

std::string variable(const char* name) { return std::string("U_$P$P_$$_") + name; }

// Elements are written through both a variable and a constant index, and with both variable and
// constant values. The neighbours at 2 and 4 are read back after 31 and again after 0 is stored at
// 3, so a mask that is too wide shows up in either direction.
TEST(WasmBitFieldTest, FieldsCrossingIntoTheNextUnitKeepTheirValuesAndTheirNeighbours) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  // b (30 bits from bit 3) crosses the 32-bit boundary at a constant
  // offset; the 5-bit elements at index 3 (bits 15..19) cross from one
  // 16-bit unit into the next at a run-time offset, those at index 2
  // (bits 10..14) do not.
  ASSERT_TRUE(harness.compile(
      "program p;\n"
      "type\n"
      "  tr = bitpacked record a: 0..7; b: 0..$3FFFFFFF; c: 0..7 end;\n"
      "  ts = bitpacked array[0..15] of -16..15;\n"
      "  tu = bitpacked array[0..15] of 0..31;\n"
      "var\n"
      "  r: tr; s: ts; u: tu;\n"
      "  v, i, j, ra, rb, rc, s2, s3, u2, u3, u4, z3, z2, z4, w3, m3: LongInt;\n"
      "begin\n"
      "  v := $2AAAAAAB; r.a := 5; r.b := v; r.c := 6;\n"
      "  ra := r.a; rb := r.b; rc := r.c;\n"
      "  i := 3; j := 2; v := -16;\n"
      "  s[i] := v; s[j] := v; s3 := s[i]; s2 := s[j];\n"
      "  u[2] := 7; u[4] := 9;\n"
      "  u[i] := 31; u3 := u[i]; u2 := u[j]; u4 := u[4];\n"
      "  u[i] := 0; z3 := u[i]; z2 := u[2]; z4 := u[4];\n"
      "  v := 16 + 64; u[i] := v; w3 := u[i];\n"
      "  v := 31; u[i] := v; u[i] := 0; u[i] := 31; m3 := u[i]\n"
      "end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(main->validated) << harness.listing();
  EXPECT_EQ(main->stack_height, 0) << harness.listing();
  // At a run-time offset the code has to decide whether the field reaches the next unit, so an if
  // must appear. Index 3 and index 2 then take that decision both ways.
  EXPECT_NE(std::find(main->lines.begin(), main->lines.end(), "if"), main->lines.end());

  tlineevaluator run;
  std::string fault;
  ASSERT_TRUE(run.run(main->lines, fault)) << fault << "\n" << harness.listing();
  // W3 checks that surplus bits are cut: 16 + 64 is 1010000 in binary, and its low five bits are
  // 10000, which is 16. M3 checks that storing all ones after zeros sets the full field again.
  const struct {
    const char* name;
    int64_t expected;
  } results[] = {
      {"RA", 5},   {"RB", 0x2AAAAAAB}, {"RC", 6}, {"S3", -16}, {"S2", -16}, {"U3", 31},
      {"U2", 7},   {"U4", 9},          {"Z3", 0}, {"Z2", 7},   {"Z4", 9},   {"W3", 16},
      {"M3", 31},
  };
  for (const auto& r : results)
    EXPECT_EQ(run.value_of(variable(r.name), 4, true), r.expected) << r.name;
  // The record's bits: a in 0..2, b in 3..32, c in 33..35.
  EXPECT_EQ(run.value_of(variable("R"), 5, false),
            5 | (int64_t{0x2AAAAAAB} << 3) | (int64_t{6} << 33));
}

// The word is 16 shl 2 or 16 shl 7, which is 0x840. It puts the pattern 10000 into s (bits 2..6)
// and into u (bits 7..11), so only the signedness of the field type can make the two results
// differ.
TEST(WasmBitFieldTest, ASigned5BitFieldOfBits10000IsMinus16AndAnUnsignedOne16) {
  REQUIRE_RUNTIME_LIBRARY();
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile("program p;\n"
                              "type\n"
                              "  tb = bitpacked record x: 0..3; s: -16..15; u: 0..31 end;\n"
                              "var b: tb; t: Word absolute b; rs, ru, i: LongInt;\n"
                              "begin t := (16 shl 2) or (16 shl 7); rs := b.s; ru := b.u end.\n"))
      << harness.listing();
  const twasmroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  EXPECT_TRUE(main->validated) << harness.listing();
  tlineevaluator run;
  std::string fault;
  ASSERT_TRUE(run.run(main->lines, fault)) << fault << "\n" << harness.listing();
  EXPECT_EQ(run.value_of(variable("RS"), 4, true), -16);
  EXPECT_EQ(run.value_of(variable("RU"), 4, true), 16);
}

// ---------------------------------------------------------------------------
// Stores the front end never asks for

class WasmBitFieldStoreTest : public NodeKindsTest {
protected:
  // The base fixture is set up first, then the globals are pointed at this fixture's own objects.
  // The allocators come last, and registers can be requested only after that.
  void SetUp() override {
    NodeKindsTest::SetUp();
    current_asm_data = asm_data.get();
    current_procinfo = &routine_info;
    current_temp_generator = &temps;
    parameter_manager = &manager;
    current_code_generator = &cg;
    current_high_level_generator = &wasm;
    cg.setup_register_allocators();
  }
  void TearDown() override {
    cg.release_register_allocators();
    list.free_all_items();
    NodeKindsTest::TearDown();
  }
  // Describes a field of width bits at start within the symbol F. With an index, a fresh 64-bit
  // register carries the run-time bit offset; otherwise NR_NO marks the offset as constant.
  tsubsetreference field(int32_t start, int32_t width, bool with_index) {
    tsubsetreference result{};
    clear_reference(result.container_ref, 1, tvolatilityset{});
    result.container_ref.target_symbol = current_asm_data->reference_symbol("F", AT_DATA);
    result.start_bit = static_cast<uint8_t>(start);
    result.bit_count = static_cast<uint8_t>(width);
    result.bit_index_reg = with_index ? wasm.new_int_register(&list, int64_def) : NR_NO;
    return result;
  }

  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, "BITS")};
  // These members are built from the globals while the fixture is constructed, which is before
  // SetUp() replaces the values.
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tparamanager*> saved_manager{parameter_manager};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
  tsavedglobal<thlcgobj*> saved_hlcg{current_high_level_generator};
  trecordingprocinfo routine_info;
  ttgobj temps;
  trecordingparamanager manager;
  TCgWasm cg;
  thlcgwasm wasm;
  TAsmList list;
};

// Each row breaks one rule of a store: a byte has only 8 bits to give to a 12-bit field, an offset
// register must come with start bit 0, and a 64-bit field cannot also have a run-time offset.
TEST_F(WasmBitFieldStoreTest, ImpossibleFieldsAreInternalErrors) {
  const TRegister value = wasm.new_int_register(&list, int64_def);
  const struct {
    const char* name;
    tdef* from_def;
    int32_t start, width;
    bool with_index;
    int32_t error;
  } cases[] = {
      {"a value narrower than the field", byte_def, 0, 12, false, 2006081613},
      {"one unit: an offset register and a start bit", int64_def, 1, 1, true, 2006081710},
      {"two units: an offset register and a start bit", int64_def, 2, 5, true, 2006081812},
      {"two units: a 64-bit field with an offset register", int64_def, 0, 64, true, 2006081713},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tsubsetreference destination = field(c.start, c.width, c.with_index);
    expect_internal_error(c.error, [&] {
      wasm.store_value_to_subset_memory_with_option(&list, c.from_def, c.from_def, value,
                                                    destination, SL_REG);
    });
    // The error interrupts the generator partway, so emitted items and the counted stack height
    // are cleared before the next row starts.
    list.free_all_items();
    wasm.stack_height = 0;
  }
}

}  // namespace
