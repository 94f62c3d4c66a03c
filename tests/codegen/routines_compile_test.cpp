// Ordinary routines of whole programs through the front end and every
// landed node code generator on the recording target (compile_harness.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>

#include "codegen/cglocs.h"
#include "codegen/cgpass.h"
#include "codegen/nodes/ncgadd.h"
#include "codegen/nodes/ncgmat.h"
#include "compile_harness.h"
#include "nodes/nadd.h"
#include "nodes/nmat.h"

namespace {

// The parts the generic node code generators leave to the target, on the
// recording target.  A comparison sets a new register to 1 and jumps over
// its clearing when the condition holds ("jump if LEFT CMP RIGHT SIZE to
// L"); div and mod record "divide SIZE signed D N -> R" and "modulo ...";
// a boolean not is an exclusive or with 1.
class trecordingaddnode : public tcgaddnode {
public:
  using tcgaddnode::tcgaddnode;
  // Returns a node of this class rather than of the base, so a node made through create_blank
  // still has the two comparison overrides below.
  tnode* create_blank() const override { return new trecordingaddnode(ctor_node_blank{}); }
  // Both comparison hooks share one routine. The operand size is taken from left->resultdef, so
  // 64-bit operands need no separate path on this target.
  void generate_ordinal_comparison() override { compare(); }
  void generate_64bit_comparison() override { compare(); }

private:
  // Leaves the comparison's result as 0 or 1 in a new register. For a < b the recorded lines load
  // 1, jump to the label if a is below b, load 0, then place the label. A true condition skips the
  // clearing and keeps the 1.
  void compare() {
    TAsmList* list = code_list();
    thlcgobj& hlcg = *current_high_level_generator;
    generate_operands();
    // The exchange has to come before the signedness test, the choice of condition and the jump,
    // because all of them speak of left and right.
    if (flags.contains(nf_swapped)) swap_operands();
    load_operands_to_registers(false, false);
    // The comparison counts as signed when both operand types are signed. One unsigned side is
    // enough to make it unsigned: LongInt with LongInt is signed, LongInt with Cardinal is
    // unsigned.
    const bool is_unsigned =
        !(def_is_signed(left->resultdef) && def_is_signed(right->resultdef));
    const TOpCmp condition = comparison_condition(is_unsigned);
    // The result needs a register of its own. The 1 is written before the operands are compared,
    // so sharing a register with left or right would destroy that operand.
    result_in_new_register();
    TAsmLabel* done = nullptr;
    current_asm_data->new_jump_label(done);
    hlcg.load_constant_to_register(list, resultdef, 1, location.reg);
    // The right operand's register is passed first and the left one second, although the recorded
    // line shows the left operand first. Exchanging the two arguments would turn a < b into b < a.
    hlcg.compare_registers_and_jump(list, left->resultdef, condition, right->location.reg,
                                    left->location.reg, done);
    hlcg.load_constant_to_register(list, resultdef, 0, location.reg);
    hlcg.emit_label(list, done);
  }
};

class trecordingmoddivnode : public tcgmoddivnode {
public:
  using tcgmoddivnode::tcgmoddivnode;
  tnode* create_blank() const override { return new trecordingmoddivnode(ctor_node_blank{}); }
  // The divisor comes before the dividend, here and in the recorded text. The interpreter reads
  // the words in the same order, so a change on one side has to be made on the other.
  void emit_division(bool is_signed, TRegister divisor, TRegister dividend,
                     TRegister result) override {
    record("divide", is_signed, divisor, dividend, result);
  }
  void emit_modulo(bool is_signed, TRegister divisor, TRegister dividend,
                   TRegister result) override {
    record("modulo", is_signed, divisor, dividend, result);
  }

private:
  // Builds one line of seven words separated by blanks: operation, size, signedness, divisor,
  // dividend, arrow, result. The interpreter recognises a division by that word count and finds
  // the operands by position, so an extra blank or word would make it reject the line.
  void record(const std::string& what, bool is_signed, TRegister divisor, TRegister dividend,
              TRegister result) {
    code_list()->append_item(new tai_comment(
        what + " " + trecordinghlcg::size(resultdef) + (is_signed ? " signed " : " unsigned ") +
        trecordingcg::text(divisor) + " " + trecordingcg::text(dividend) + " -> " +
        trecordingcg::text(result)));
  }
};

class trecordingnotnode : public tcgnotnode {
public:
  using tcgnotnode::tcgnotnode;
  tnode* create_blank() const override { return new trecordingnotnode(ctor_node_blank{}); }
  // An exclusive or with 1 is a boolean not as long as the operand holds 0 or 1: 1 becomes 0 and 0
  // becomes 1. Any other nonzero pattern would stay nonzero, for example 2 would become 3.
  void generate_boolean_not() override {
    TAsmList* list = code_list();
    thlcgobj& hlcg = *current_high_level_generator;
    generate_node_code(left);
    // The operand may be in memory or in another form after its code is generated. Its register is
    // needed before the exclusive or below can name it.
    hlcg.make_location_a_register(list, left->location, left->resultdef, resultdef, false);
    clear_location(location, LOC_REGISTER, size_class_of_def(resultdef));
    // The result goes into a register of its own, so the operand's register keeps its value.
    location.reg = hlcg.new_int_register(list, resultdef);
    hlcg.apply_op_constant_register_into_register(list, OP_XOR, resultdef, 1, left->location.reg,
                                                  location.reg);
  }
};

// These class objects have static lifetime, so the pointers to them that trecordingtargetnodes
// installs stay valid however long a fixture lives.
const TClassOf<trecordingaddnode, taddnodeclass> trecordingaddnode_class;
const TClassOf<trecordingmoddivnode, tmoddivnodeclass> trecordingmoddivnode_class;
const TClassOf<trecordingnotnode, tnotnodeclass> trecordingnotnode_class;

// Installs the recording target's node classes for its lifetime.
class trecordingtargetnodes {
public:
  // The saved_ members have initialisers, which run before this body. They therefore hold the
  // earlier classes by the time the globals are overwritten here.
  trecordingtargetnodes() {
    taddnode_impl = &trecordingaddnode_class;
    tmoddivnode_impl = &trecordingmoddivnode_class;
    tnotnode_impl = &trecordingnotnode_class;
  }
  // Puts back what was installed before, so guards that overlap must end in the reverse order of
  // their creation.
  ~trecordingtargetnodes() {
    taddnode_impl = saved_add_;
    tmoddivnode_impl = saved_moddiv_;
    tnotnode_impl = saved_not_;
  }
  // A copy would carry the same saved pointers, and its destructor would put the old classes back
  // while the first guard is still in use.
  trecordingtargetnodes(const trecordingtargetnodes&) = delete;
  trecordingtargetnodes& operator=(const trecordingtargetnodes&) = delete;

private:
  const taddnodeclass* saved_add_ = taddnode_impl;
  const tmoddivnodeclass* saved_moddiv_ = tmoddivnode_impl;
  const tnotnodeclass* saved_not_ = tnotnode_impl;
};

// Runs a main block's recorded lines: registers of 64 bits kept
// normalised to the size they were last written with, a little-endian
// memory where each symbol gets a block of its own and the frame base
// registers start in a block of their own; entry, exit and directive lines
// do nothing.  A line it cannot run (a call, for one) stops it with the
// line as the error.
class tprograminterpreter {
public:
  // Runs the lines; false with `error` set when a line cannot be run.
  bool run(const std::vector<std::string>& lines) {
    // Labels are collected before anything runs, so that a jump can go forward to a label not yet
    // reached. The key is the name without its colon and the value is the index of the label's
    // line.
    std::map<std::string, size_t> labels;
    for (size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].empty() && lines[i].back() == ':')
        labels[lines[i].substr(0, lines[i].size() - 1)] = i;
    size_t steps = 0;
    for (size_t pc = 0; pc < lines.size(); ++pc) {
      // The count includes labels and skipped lines, not just instructions. It turns generated
      // code that never leaves a loop into a failed test instead of a hanging one.
      if (++steps > 100000) return fail("endless loop at " + lines[pc]);
      const std::string& line = lines[pc];
      std::vector<std::string> w;
      std::istringstream in(line);
      for (std::string t; in >> t;) w.push_back(t);
      // The check for no words comes first, because back() must not be called on an empty line.
      if (w.empty() || line.back() == ':') continue;
      const std::string& op = w[0];
      if (op == "entry" || op == "exit" || op == "symbol" || op == "cpu" || op == "set") continue;
      // The programs run without overflow checks.
      if (line == "overflow check") continue;
      // The runtime's start and end of a program do nothing here.
      if (op == "call" && w.size() == 2 && w[1].compare(0, 4, "zek_") == 0) continue;
      if (op == "jump" && w.size() == 8 && w[1] == "if") {
        // jump if A CMP B SIZE to LABEL
        const int bits = size_bits(w[5]);
        // A taken jump sets pc to the label's own line. The loop then adds one, so execution goes
        // on with the line after the label.
        const auto target = labels.find(w[7]);
        if (target == labels.end()) return fail("no label: " + line);
        if (compare(w[3], value_of(w[2]), value_of(w[4]), bits)) pc = target->second;
      } else if (op == "jump" && w.size() == 2) {
        const auto target = labels.find(w[1]);
        if (target == labels.end()) return fail("no label: " + line);
        pc = target->second;
      } else if (op == "load" && w.size() == 5) {
        // The five-word load puts a constant in a register: size, value, then the register as the
        // last word. The six-word load below reads memory instead, so the word count is what tells
        // the two apart.
        reg(w[4]) = normalise(static_cast<uint64_t>(std::stoll(w[2])), w[1]);
      } else if (op == "load" && w.size() == 6) {
        // The value is first extended as the source size demands, then cut or extended to the
        // destination size. A byte of 0xFF loaded from OS_S8 to OS_32 gives 0xFFFFFFFF, while from
        // OS_8 to OS_32 it gives 0xFF. Doing one step alone would lose that difference.
        reg(w[5]) = normalise(normalise(read(w[3], size_bits(w[1])), w[1]), w[2]);
      } else if (op == "address" && w.size() == 4) {
        // Computes the address without touching memory, which is how a program's @x gets a value
        // that later loads and stores can go through.
        reg(w[3]) = address_of(w[1]);
      } else if (op == "store" && w.size() == 6) {
        // The destination size decides how many bytes are written. Storing 65536 from OS_32 to
        // OS_16 writes two zero bytes and leaves the neighbouring bytes alone.
        write(w[5], normalise(value_of(w[3]), w[1]), size_bits(w[2]));
      } else if (op == "move" && w.size() == 6) {
        reg(w[5]) = normalise(normalise(reg(w[3]), w[1]), w[2]);
      } else if (op == "copy" && w.size() == 5) {
        // Both addresses are worked out before the first byte moves. The bytes are then copied one
        // at a time from the lowest address up.
        const uint64_t from = address_of(w[2]), to = address_of(w[4]);
        const int64_t length = std::stoll(w[1]);
        for (int64_t i = 0; i < length; ++i) memory[to + i] = memory[from + i];
      } else if (op == "multiply" && w.size() == 7) {
        // The two operands give a product of twice their size, whose low half goes to word 5 and
        // high half to word 6. A dash there means that half is not wanted. For OS_32, 0xFFFFFFFF
        // times 2 is 0x1FFFFFFFE, so the low half is 0xFFFFFFFE and the high half is 1. For OS_S32
        // the same bits mean -1, and the halves are -2 and -1.
        const int bits = size_bits(w[1]);
        const bool is_signed = w[1].compare(0, 4, "OS_S") == 0;
        const unsigned __int128 product =
            is_signed ? static_cast<unsigned __int128>(__int128{signed_value(reg(w[2]), bits)} *
                                                       __int128{signed_value(reg(w[3]), bits)})
                      : static_cast<unsigned __int128>(reg(w[2]) & mask_of(bits)) *
                            (reg(w[3]) & mask_of(bits));
        // The product is complete before either half is written, so an output register may also be
        // one of the inputs.
        if (w[5] != "-") reg(w[5]) = normalise(static_cast<uint64_t>(product), w[1]);
        if (w[6] != "-") reg(w[6]) = normalise(static_cast<uint64_t>(product >> bits), w[1]);
      } else if ((op == "divide" || op == "modulo") && w.size() == 7) {
        // divide SIZE signed|unsigned DIVISOR DIVIDEND -> RESULT
        const int bits = size_bits(w[1]);
        const uint64_t d = reg(w[3]), n = reg(w[4]);
        // Only the bits of the operation's size count. Dividing by zero would be undefined in the
        // interpreter itself, so it ends the run with an error that names the line.
        if ((d & mask_of(bits)) == 0) return fail("division by zero: " + line);
        uint64_t r = 0;
        if (w[2] == "signed") {
          // C++ division rounds toward zero and the remainder takes the dividend's sign, as
          // Pascal's div and mod do: -17 by 5 gives -3 and -2.
          const int64_t sd = signed_value(d, bits), sn = signed_value(n, bits);
          r = static_cast<uint64_t>(op == "divide" ? sn / sd : sn % sd);
        } else {
          // Masking drops the sign extension a register may carry from an earlier signed write,
          // which would otherwise make the 64-bit operands far too large.
          const uint64_t ud = d & mask_of(bits), un = n & mask_of(bits);
          r = op == "divide" ? un / ud : un % ud;
        }
        reg(w[6]) = normalise(r, w[1]);
      } else if (op.compare(0, 3, "OP_") == 0 && w.size() == 5) {
        // The last word is both the first operand and the destination, so OP_SUB with value 3 on a
        // register holding 10 leaves 7. The reference into the register map stays valid even if
        // reading word 2 adds a new register, because std::map does not move its elements.
        if (!apply(op, w[1], value_of(w[2]), reg(w[4]))) return fail("no such operation: " + line);
      } else {
        return fail("cannot run: " + line);
      }
    }
    return true;
  }

  // The little-endian value of `bytes` bytes at the symbol plus the offset.
  uint64_t symbol_value(const std::string& symbol, int32_t offset, int32_t bytes) {
    // The offset is widened with its sign, so a negative one reaches below the symbol's base. A
    // symbol the program never used gets a fresh block here and reads as zero.
    return read_bytes(symbol_address(symbol) + static_cast<uint64_t>(offset), bytes);
  }
  // The symbol that names a global variable: the one that ends in
  // "_NAME" (upper case).
  std::string global_symbol(const std::string& name) const {
    // Searches the symbols that the run has met, so it gives a result only after run. The
    // underscore is part of the match: "S" finds a symbol ending in "_S" but not one ending in
    // "_PTS". The length test keeps the start position from going below zero. With several
    // matches, the first in alphabetical order wins.
    for (const auto& [symbol, address] : symbols)
      if (symbol.size() > name.size() &&
          symbol.compare(symbol.size() - name.size() - 1, name.size() + 1, "_" + name) == 0)
        return symbol;
    // An empty string means that the lines run so far never referred to such a variable.
    return std::string();
  }

  // Holds the reason after run has returned false; it is meaningful only then.
  std::string error;

private:
  // Returns false so that a caller can store the message and stop in one return statement.
  bool fail(const std::string& text) {
    error = text;
    return false;
  }
  // "ireg5d" and "ireg5" are one register.
  uint64_t& reg(const std::string& name) {
    // Cuts off what follows the last digit, so that a register's views of different width share
    // one entry. The size word of each line, not the suffix, says how many bits are used.
    size_t end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
    auto found = registers.find(name.substr(0, end));
    if (found == registers.end())
      // A register read before it is written is a base of its own.
      found = registers.emplace(name.substr(0, end), next_block()).first;
    return found->second;
  }
  static bool is_register(const std::string& t) {
    // The length is tested first, so compare never starts beyond the end of a short word. One
    // leading letter, then "reg" and at least one more character make a register.
    return t.size() > 4 && t.compare(1, 3, "reg") == 0;
  }
  uint64_t value_of(const std::string& t) {
    return is_register(t) ? reg(t) : static_cast<uint64_t>(std::stoll(t));
  }
  uint64_t next_block() {
    // Blocks are 0x10000 bytes apart and the address handed out is the middle of one: first
    // 0x18000, then 0x28000. Offsets from -0x8000 to 0x7FFF therefore stay clear of the
    // neighbours. Address zero is never given out, so a pointer to a variable always differs from
    // nil.
    block_ += 0x10000;
    return block_ + 0x8000;  // frames reach below their base too
  }
  uint64_t symbol_address(const std::string& symbol) {
    // The first mention of a symbol fixes its address, and later mentions find the same one. That
    // is what lets a store and a later load of one variable meet.
    auto found = symbols.find(symbol);
    if (found == symbols.end()) found = symbols.emplace(symbol, next_block()).first;
    return found->second;
  }
  // "[SYMBOL+ireg5+ireg6+12]": the symbol's block plus the registers'
  // values plus the displacement.
  uint64_t address_of(const std::string& reference) {
    // With the symbol at 0x18000 and a register holding 8, "[SYMBOL+ireg5+12]" gives 0x18014. The
    // brackets are dropped without being checked. The text is split at plus signs alone, so a
    // negative displacement has to be written as "+-8"; unsigned wrap-around then makes the
    // addition a subtraction.
    uint64_t address = 0;
    std::istringstream parts(reference.substr(1, reference.size() - 2));
    std::vector<std::string> pieces;
    for (std::string part; std::getline(parts, part, '+');) pieces.push_back(part);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::string& part = pieces[i];
      if (part.empty()) continue;
      // Registers are tested before symbols, since a symbol is whatever is left over. A number is
      // accepted only as the last piece.
      if (is_register(part))
        address += reg(part);
      else if (i + 1 == pieces.size() &&
               (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-'))
        address += static_cast<uint64_t>(std::stoll(part));
      else
        address += symbol_address(part);
    }
    return address;
  }
  uint64_t read_bytes(uint64_t address, int32_t bytes) {
    uint64_t v = 0;
    // Starts at the highest address, because that byte is the most significant. Bytes 01 02 give
    // 0x0201. A byte never written reads as zero, since the map creates it on first access.
    for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | memory[address + i];
    return v;
  }
  uint64_t read(const std::string& reference, int bits) {
    return read_bytes(address_of(reference), bits / 8);
  }
  void write(const std::string& reference, uint64_t v, int bits) {
    // The lowest byte of v goes to the lowest address, the mirror image of read_bytes.
    const uint64_t a = address_of(reference);
    for (int i = 0; i < bits / 8; ++i) memory[a + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static int size_bits(const std::string& size) {
    if (size == "OS_8" || size == "OS_S8") return 8;
    if (size == "OS_16" || size == "OS_S16") return 16;
    if (size == "OS_32" || size == "OS_S32") return 32;
    // Every other size word counts as 64 bits, the signed and unsigned 64-bit sizes among them.
    return 64;
  }
  static uint64_t mask_of(int bits) {
    // 64 bits need their own case because shifting a 64-bit value by 64 is undefined. For 8 bits
    // the result is 0xFF.
    return bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  }
  static int64_t signed_value(uint64_t v, int bits) {
    if (bits == 64) return static_cast<int64_t>(v);
    // Flipping the sign bit and then subtracting it copies that bit upwards. For 8 bits, 0xFF
    // becomes 0x7F and then -1, while 0x7F becomes 0xFF and then 0x7F again.
    const uint64_t sign = uint64_t{1} << (bits - 1);
    v &= mask_of(bits);
    return static_cast<int64_t>((v ^ sign) - sign);
  }
  // Gives the form in which registers are kept: signed sizes are sign-extended to 64 bits and
  // smaller unsigned sizes have their upper bits cleared. 0xFF becomes -1 as OS_S8 and stays 255
  // as OS_8.
  static uint64_t normalise(uint64_t v, const std::string& size) {
    const int bits = size_bits(size);
    if (bits == 64) return v;
    if (size.compare(0, 4, "OS_S") == 0) return static_cast<uint64_t>(signed_value(v, bits));
    return v & mask_of(bits);
  }
  // Computes "d op v" into d, except that OP_NEG and OP_NOT use v alone. An unknown operation or a
  // zero divisor returns false and leaves d as it was.
  static bool apply(const std::string& op, const std::string& size, uint64_t v, uint64_t& d) {
    const int bits = size_bits(size);
    // Shift counts of 64 or more are handled apart because C++ leaves them undefined. OP_SHR masks
    // d first so that no copies of the sign move down: -16 as OS_S32 shifted right by 28 gives 15.
    // OP_SAR works on the signed value instead and limits the count to 63, which leaves just the
    // sign.
    uint64_t r = d;
    if (op == "OP_ADD") r = d + v;
    else if (op == "OP_SUB") r = d - v;
    else if (op == "OP_AND") r = d & v;
    else if (op == "OP_OR") r = d | v;
    else if (op == "OP_XOR") r = d ^ v;
    else if (op == "OP_NEG") r = 0 - v;
    else if (op == "OP_NOT") r = ~v;
    else if (op == "OP_SHL") r = v >= 64 ? 0 : d << v;
    else if (op == "OP_SHR") r = v >= 64 ? 0 : (d & mask_of(bits)) >> v;
    else if (op == "OP_SAR") r = static_cast<uint64_t>(signed_value(d, bits) >> (v >= 64 ? 63 : v));
    else if (op == "OP_IMUL" || op == "OP_MUL") r = d * v;
    else if (op == "OP_IDIV" && signed_value(v, bits) != 0) r = static_cast<uint64_t>(signed_value(d, bits) / signed_value(v, bits));
    else if (op == "OP_DIV" && (v & mask_of(bits)) != 0) r = (d & mask_of(bits)) / (v & mask_of(bits));
    else return false;
    // The arithmetic above runs in 64 bits; this is where a result wraps to its size. For OS_16,
    // 65535 plus 1 becomes 0.
    d = normalise(r, size);
    return true;
  }
  static bool compare(const std::string& c, uint64_t a, uint64_t b, int bits) {
    // The signed views are taken before a and b are masked. At 32 bits, 0xFFFFFFFF against 2 is
    // false for OC_GT, which sees -1, and true for OC_A. Masking also makes equality independent
    // of how the two registers were extended.
    const int64_t sa = signed_value(a, bits), sb = signed_value(b, bits);
    a &= mask_of(bits);
    b &= mask_of(bits);
    if (c == "OC_EQ") return a == b;
    if (c == "OC_NE") return a != b;
    if (c == "OC_LT") return sa < sb;
    if (c == "OC_LTE") return sa <= sb;
    if (c == "OC_GT") return sa > sb;
    if (c == "OC_GTE") return sa >= sb;
    if (c == "OC_B") return a < b;
    if (c == "OC_BE") return a <= b;
    if (c == "OC_A") return a > b;
    if (c == "OC_AE") return a >= b;
    return false;
  }

  // Keyed by the name without its width suffix, as reg cuts it.
  std::map<std::string, uint64_t> registers;
  std::map<std::string, uint64_t> symbols;
  // Sparse, one entry for each byte touched. Like the registers and symbols it is not cleared by
  // run, so each program needs an interpreter of its own.
  std::map<uint64_t, uint8_t> memory;
  // Start of the block handed out last. It only grows, so registers and symbols never receive the
  // same block.
  uint64_t block_ = 0;
};

// The name becomes part of the test's name, so it must be unique in its table and made of letters,
// digits and underscores.
struct tsourcecase {
  const char* name;
  const char* source;
};

// GoogleTest finds this through the argument's namespace and prints the short name instead of the
// raw bytes of the structure.
void PrintTo(const tsourcecase& c, std::ostream* out) { *out << c.name; }

class RoutineCompileTest : public ::testing::TestWithParam<tsourcecase> {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  tcompileharness harness;
  // Declared after harness, so the recording classes are installed once the harness exists and are
  // taken out again before it is destroyed.
  trecordingtargetnodes target_nodes;
};

// Checks that code is generated, not what it computes, so these programs may call their own
// routines. Both checks are EXPECT, so a failed compile still reports whether a main routine came
// out.
TEST_P(RoutineCompileTest, CompilesWithoutErrors) {
  const tsourcecase& c = GetParam();
  EXPECT_TRUE(harness.compile(c.source, "", "p.pp")) << harness.listing();
  EXPECT_NE(harness.main_routine(), nullptr) << harness.listing();
}

const tsourcecase routine_cases[] = {
    {"Loops",
     "program p;\n"
     "var i, j, s: LongInt;\n"
     "begin\n"
     "  s := 0;\n"
     "  i := 1;\n"
     "  while i <= 10 do begin s := s + i; i := i + 1; end;\n"
     "  repeat i := i - 1; s := s - i; until i = 1;\n"
     "  j := 0;\n"
     "  while j < 5 do j := j + 1;\n"
     "  repeat j := j - 1 until j = 0;\n"
     "end.\n"},
    {"IfAndCase",
     "program p;\n"
     "var i, r: LongInt; b: Boolean;\n"
     "begin\n"
     "  i := 3;\n"
     "  if i > 2 then r := 1 else r := 2;\n"
     "  b := (i = 3) and not (r <> 1) or (i < 0);\n"
     "  if b then r := 5;\n"
     "  case i of\n"
     "    1: r := 10;\n"
     "    2, 3: r := 20;\n"
     "    4..9: r := 30;\n"
     "  else r := 0;\n"
     "  end;\n"
     "end.\n"},
    {"Arithmetic",
     "program p;\n"
     "var a, b, c: LongInt; q: Int64; w: Word; by: Byte; c2: Cardinal;\n"
     "begin\n"
     "  a := 17; b := 5;\n"
     "  c := a div b + a mod b - a * b;\n"
     "  c := a shl 3 or (b shr 1) xor (a and b);\n"
     "  c := -a;\n"
     "  q := Int64(a) * 1000000;\n"
     "  q := q div 7 + q mod 3;\n"
     "  w := 65535; w := w + 1;\n"
     "  by := 200; c2 := by * 3;\n"
     "  c := a div 4 + a mod 8;\n"
     "end.\n"},
    {"Comparisons",
     "program p;\n"
     "var a, b: LongInt; c: Cardinal; q: Int64; r: Boolean; ch: Char;\n"
     "begin\n"
     "  a := 1; b := 2; c := 3; q := 4; ch := 'x';\n"
     "  r := a < b; r := a <= b; r := a > b; r := a >= b; r := a = b; r := a <> b;\n"
     "  r := c > 2; r := q < a; r := ch >= 'a';\n"
     "  r := (a < b) = (c > 1);\n"
     "end.\n"},
    {"Sets",
     "program p;\n"
     "type tcolour = (red, green, blue, black);\n"
     "  tcolours = set of tcolour;\n"
     "var s, t: tcolours; c: tcolour; b: Boolean; cs: set of Char; ch: Char;\n"
     "begin\n"
     "  s := [red, blue]; t := [green];\n"
     "  s := s + t; s := s - [red]; s := s * t;\n"
     "  c := blue;\n"
     "  b := c in s;\n"
     "  b := green in [red, green];\n"
     "  cs := ['a'..'z', '0'..'9'];\n"
     "  ch := 'q';\n"
     "  b := ch in cs;\n"
     "end.\n"},
    {"RecordsAndFields",
     "program p;\n"
     "type tpoint = record x, y: LongInt; tag: Byte; end;\n"
     "  tline = record a, b: tpoint; end;\n"
     "var pt: tpoint; l: tline; n: LongInt;\n"
     "begin\n"
     "  pt.x := 1; pt.y := 2; pt.tag := 3;\n"
     "  l.a := pt; l.b.x := pt.y;\n"
     "  n := l.a.x + l.b.x;\n"
     "  with l.b do y := x;\n"
     "end.\n"},
    {"StaticArrays",
     "program p;\n"
     "var a: array[1..10] of LongInt; m: array[0..3, 0..3] of Word; i, j, s: LongInt;\n"
     "begin\n"
     "  i := 1; while i <= 10 do begin a[i] := i * i; i := i + 1; end;\n"
     "  i := 0; while i <= 3 do begin j := 0;\n"
     "    while j <= 3 do begin m[i, j] := i + j; j := j + 1; end; i := i + 1; end;\n"
     "  s := a[3] + m[2, 1];\n"
     "  i := 5; s := a[i];\n"
     "end.\n"},
    {"RangeCheckedArray",
     "program p;\n"
     "{$R+}\n"
     "var a: array[1..10] of LongInt; i: LongInt;\n"
     "begin\n"
     "  i := 4; a[i] := 7;\n"
     "end.\n"},
    {"Pointers",
     "program p;\n"
     "type plong = ^LongInt; pnode = ^tnode; tnode = record value: LongInt; next: pnode; end;\n"
     "var x: LongInt; p1: plong; n1, n2: tnode; pn: pnode;\n"
     "begin\n"
     "  x := 5; p1 := @x; p1^ := p1^ + 1;\n"
     "  n1.value := 1; n1.next := @n2; n2.value := 2; n2.next := nil;\n"
     "  pn := @n1; x := 0;\n"
     "  while pn <> nil do begin x := x + pn^.value; pn := pn^.next; end;\n"
     "end.\n"},
    {"ShortStringIndexing",
     "program p;\n"
     "var s: ShortString; c: Char; n: LongInt;\n"
     "begin\n"
     "  s := 'hello';\n"
     "  c := s[1]; s[2] := 'a';\n"
     "  n := Ord(s[0]);\n"
     "end.\n"},
    {"ValueVarConstParameters",
     "program p;\n"
     "type tpoint = record x, y: LongInt; end;\n"
     "var a, b: LongInt; pt: tpoint;\n"
     "procedure swap(var x, y: LongInt);\n"
     "var t: LongInt;\n"
     "begin t := x; x := y; y := t; end;\n"
     "function add(x: LongInt; const y: LongInt): LongInt;\n"
     "begin add := x + y; end;\n"
     "function sum(const q: tpoint): LongInt;\n"
     "begin sum := q.x + q.y; end;\n"
     "procedure setpoint(var q: tpoint; v: LongInt);\n"
     "begin q.x := v; q.y := v + 1; end;\n"
     "begin\n"
     "  a := 1; b := 2;\n"
     "  swap(a, b);\n"
     "  a := add(a, b) + add(1, 2);\n"
     "  setpoint(pt, a);\n"
     "  b := sum(pt);\n"
     "end.\n"},
    {"FunctionResults",
     "program p;\n"
     "type tpoint = record x, y, z: LongInt; end;\n"
     "var pt: tpoint; q: Int64; b: Boolean; c: Char;\n"
     "function make(v: LongInt): tpoint;\n"
     "var r: tpoint;\n"
     "begin r.x := v; r.y := v; r.z := v; make := r; end;\n"
     "function big: Int64;\n"
     "begin big := 1 shl 40; end;\n"
     "function odd2(v: LongInt): Boolean;\n"
     "begin odd2 := v and 1 = 1; end;\n"
     "function first: Char;\n"
     "begin first := 'a'; end;\n"
     "begin\n"
     "  pt := make(3); q := big; b := odd2(3); c := first;\n"
     "  if odd2(5) then q := 0;\n"
     "end.\n"},
    {"Recursion",
     "program p;\n"
     "var r: LongInt;\n"
     "function fact(n: LongInt): LongInt;\n"
     "begin if n <= 1 then fact := 1 else fact := n * fact(n - 1); end;\n"
     "function fib(n: LongInt): LongInt;\n"
     "begin if n < 2 then exit(n); fib := fib(n - 1) + fib(n - 2); end;\n"
     "begin r := fact(5) + fib(10); end.\n"},
    {"NestedRoutines",
     "program p;\n"
     "var r: LongInt;\n"
     "function outer(n: LongInt): LongInt;\n"
     "var total: LongInt;\n"
     "  procedure addit(v: LongInt);\n"
     "  begin total := total + v + n; end;\n"
     "  function deeper: LongInt;\n"
     "    function deepest: LongInt;\n"
     "    begin deepest := total * 2; end;\n"
     "  begin deeper := deepest + n; end;\n"
     "begin\n"
     "  total := 0; addit(1); addit(2);\n"
     "  outer := deeper;\n"
     "end;\n"
     "begin r := outer(3); end.\n"},
    {"Conversions",
     "program p;\n"
     "type tcolour = (red, green, blue);\n"
     "var i: LongInt; b: Byte; w: Word; q: Int64; c: Cardinal; ch: Char; bo: Boolean;\n"
     "  sh: ShortInt; col: tcolour; pc: Pointer;\n"
     "begin\n"
     "  i := -1; b := Byte(i); w := i; q := i; c := Cardinal(i);\n"
     "  sh := ShortInt(b); i := sh; q := c;\n"
     "  ch := Chr(65); i := Ord(ch); ch := Char(i + 1);\n"
     "  bo := b > 3; i := Ord(bo);\n"
     "  col := tcolour(1); i := Ord(col);\n"
     "  pc := Pointer(PtrUInt(i)); i := LongInt(PtrUInt(pc));\n"
     "  i := LongInt(q);\n"
     "end.\n"},
    {"OpenArrays",
     "program p;\n"
     "var a: array[0..4] of LongInt; r: LongInt;\n"
     "function total(const v: array of LongInt): LongInt;\n"
     "begin\n"
     "  total := v[0] + v[1];\n"
     "end;\n"
     "begin a[0] := 1; a[1] := 2; r := total(a); end.\n"},
    {"BooleanEvaluation",
     "program p;\n"
     "var a, b, c: Boolean; i: LongInt;\n"
     "function side: Boolean; begin i := i + 1; side := true; end;\n"
     "begin\n"
     "  i := 0; a := true; b := false;\n"
     "  c := a and (b or side);\n"
     "  c := a xor b;\n"
     "  if not a or (i > 3) and b then i := 9;\n"
     "  while (i > 0) and a do i := i - 1;\n"
     "end.\n"},
    {"GlobalAndLocalVariables",
     "program p;\n"
     "var g: LongInt;\n"
     "procedure q;\n"
     "var l: LongInt; b: Byte; w: array[0..2] of Word;\n"
     "begin l := g; b := l; w[1] := b; g := w[1] + l; end;\n"
     "begin g := 1; q; end.\n"},
};

// The lambda turns the index into the case name, giving tests such as
// Sources/RoutineCompileTest.CompilesWithoutErrors/Loops that can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Sources, RoutineCompileTest, ::testing::ValuesIn(routine_cases),
                         [](const ::testing::TestParamInfo<tsourcecase>& info) {
                           return std::string(info.param.name);
                         });


// Main blocks that call none of their own routines, run: the globals
// hold what the program computed.
struct truncase {
  const char* name;
  const char* source;
  const char* variable;  // a global LongInt (upper case)
  // Compared with the variable's four bytes read as a signed number, so it has to lie in the
  // LongInt range.
  int64_t expected;
};

void PrintTo(const truncase& c, std::ostream* out) { *out << c.name; }

class RoutineRunTest : public ::testing::TestWithParam<truncase> {
protected:
  void SetUp() override {
    REQUIRE_RUNTIME_LIBRARY();
  }
  tcompileharness harness;
  // Must be in place before the compile, as the interpreter understands the comparison, division
  // and not lines that these classes record.
  trecordingtargetnodes target_nodes;
};

// The steps before the last are ASSERTs because each one uses what the step before it produced: no
// main routine means no lines, and no run means no symbols to look up.
TEST_P(RoutineRunTest, GlobalsHoldTheResult) {
  const truncase& c = GetParam();
  ASSERT_TRUE(harness.compile(c.source, "", "p.pp")) << harness.listing();
  const tcompiledroutine* main = harness.main_routine();
  ASSERT_NE(main, nullptr) << harness.listing();
  tprograminterpreter machine;
  ASSERT_TRUE(machine.run(main->lines)) << machine.error << "\n" << harness.listing();
  const std::string symbol = machine.global_symbol(c.variable);
  // Fails when the main block never mentions the variable, which would otherwise read as zero and
  // could pass for a result.
  ASSERT_FALSE(symbol.empty()) << harness.listing();
  EXPECT_EQ(static_cast<int32_t>(machine.symbol_value(symbol, 0, 4)), c.expected)
      << harness.listing();
}

// Each expected value is written as the sum of its parts, so a wrong total shows which part
// failed. In WhileAndRepeat the first loop leaves s at 55 and i at 11; the second takes i through
// 9, 7, 5, 3, 1 and -1, doubling s six times, hence 55 * 64. In BooleanShortCircuit i is 0, so
// evaluating "i div i" at all would stop the run with a division by zero. In SetsAndIn the '!'
// test must fail, so 10000 is absent from the total.
const truncase run_cases[] = {
    {"WhileAndRepeat",
     "program p;\n"
     "var i, s: LongInt;\n"
     "begin\n"
     "  s := 0; i := 1;\n"
     "  while i <= 10 do begin s := s + i; i := i + 1; end;\n"
     "  repeat i := i - 2; s := s * 2; until i < 0;\n"
     "end.\n",
     "S", 55 * 64},
    {"SignedDivAndMod",
     "program p;\n"
     "var a, b, r: LongInt;\n"
     "begin\n"
     "  a := -17; b := 5;\n"
     "  r := (a div b) * 100 + (a mod b) * 10 + (17 div b);\n"
     "end.\n",
     "R", -300 - 20 + 3},
    {"UnsignedDivModAndShifts",
     "program p;\n"
     "var c, d: Cardinal; r: LongInt;\n"
     "begin\n"
     "  c := $FFFFFFF0; d := 16;\n"
     "  r := LongInt(c div d) + LongInt(c mod 7) + (1 shl 10) + (LongInt(c) shr 28);\n"
     "end.\n",
     "R", 0x0FFFFFFF + 0xFFFFFFF0LL % 7 + 1024 + 15},
    {"CaseOfRangesAndLists",
     "program p;\n"
     "var i, r: LongInt;\n"
     "begin\n"
     "  r := 0; i := 0;\n"
     "  while i < 12 do begin\n"
     "    case i of\n"
     "      1: r := r + 1;\n"
     "      2, 3: r := r + 10;\n"
     "      5..8: r := r + 100;\n"
     "    else r := r + 1000;\n"
     "    end;\n"
     "    i := i + 1;\n"
     "  end;\n"
     "end.\n",
     "R", 1 + 20 + 400 + 5000},
    {"UnsignedAndSignedComparisons",
     "program p;\n"
     "var c: Cardinal; i: LongInt; r: LongInt; w: Word; s: ShortInt;\n"
     "begin\n"
     "  c := $FFFFFFFF; i := -1; w := 65535; s := -1; r := 0;\n"
     "  if c > 2 then r := r + 1;\n"
     "  if i < 2 then r := r + 10;\n"
     "  if w > 100 then r := r + 100;\n"
     "  if s < 0 then r := r + 1000;\n"
     "  if not (i >= 0) then r := r + 10000;\n"
     "end.\n",
     "R", 11111},
    {"BooleanShortCircuit",
     "program p;\n"
     "var a, b: Boolean; r, i: LongInt;\n"
     "begin\n"
     "  a := true; b := false; r := 0; i := 0;\n"
     "  if a and not b then r := r + 1;\n"
     "  if b and (i div i = 1) then r := r + 10;\n"
     "  if a or (i div i = 1) then r := r + 100;\n"
     "  if (a xor b) and (a <> b) then r := r + 1000;\n"
     "end.\n",
     "R", 1101},
    {"SetsAndIn",
     "program p;\n"
     "type tcolour = (red, green, blue, black);\n"
     "var s, t: set of tcolour; c: tcolour; ch: Char; r: LongInt;\n"
     "begin\n"
     "  r := 0; s := [red, blue]; t := [green, blue];\n"
     "  c := blue; if c in s * t then r := r + 1;\n"
     "  c := red; if c in s - t then r := r + 10;\n"
     "  c := black; if not (c in s + t) then r := r + 100;\n"
     "  ch := 'q'; if ch in ['a'..'z', '0'..'9'] then r := r + 1000;\n"
     "  ch := '!'; if ch in ['a'..'z', '0'..'9'] then r := r + 10000;\n"
     "end.\n",
     "R", 1111},
    {"RecordsArraysAndIndexes",
     "program p;\n"
     "type tpoint = record x, y: LongInt; tag: Byte; end;\n"
     "var a: array[1..10] of LongInt; m: array[0..3, 0..3] of Word;\n"
     "  pts: array[0..2] of tpoint; i, j, r: LongInt;\n"
     "begin\n"
     "  i := 1; while i <= 10 do begin a[i] := i * i; i := i + 1; end;\n"
     "  i := 0; while i <= 3 do begin j := 0;\n"
     "    while j <= 3 do begin m[i, j] := i * 4 + j; j := j + 1; end; i := i + 1; end;\n"
     "  i := 2; pts[i].x := 7; pts[i].y := 8; pts[i].tag := 9; pts[0] := pts[i];\n"
     "  i := 5;\n"
     "  r := a[3] + a[i] + m[2, 1] * 1000 + pts[0].y * 100000 + pts[0].tag;\n"
     "end.\n",
     "R", 9 + 25 + 9000 + 800000 + 9},
    {"PointersAndLinkedRecords",
     "program p;\n"
     "type pnode = ^tnode; tnode = record value: LongInt; next: pnode; end;\n"
     "var n1, n2, n3: tnode; pn: pnode; pl: ^LongInt; r: LongInt;\n"
     "begin\n"
     "  n1.value := 1; n1.next := @n2; n2.value := 20; n2.next := @n3;\n"
     "  n3.value := 300; n3.next := nil;\n"
     "  r := 0; pn := @n1;\n"
     "  while pn <> nil do begin r := r + pn^.value; pn := pn^.next; end;\n"
     "  pl := @r; pl^ := pl^ * 2;\n"
     "end.\n",
     "R", 642},
    {"NarrowIntegersWrapAndWiden",
     "program p;\n"
     "var i, r: LongInt; b: Byte; w: Word; sh: ShortInt; q: Int64;\n"
     "begin\n"
     "  i := -1; b := Byte(i); w := 65535; w := w + 1; sh := ShortInt(b);\n"
     "  q := Int64(i) * 3;\n"
     "  r := b * 10000 + w * 100 + sh + LongInt(q);\n"
     "end.\n",
     "R", 255 * 10000 + 0 - 1 - 3},
    {"ShortStringIndexing",
     "program p;\n"
     "var s: ShortString; r: LongInt;\n"
     "begin\n"
     "  s[0] := #5; s[1] := 'h'; s[2] := 'e';\n"
     "  s[2] := 'a';\n"
     "  r := Ord(s[0]) * 1000 + Ord(s[2]);\n"
     "end.\n",
     "R", 5000 + 'a'},
};

INSTANTIATE_TEST_SUITE_P(Sources, RoutineRunTest, ::testing::ValuesIn(run_cases),
                         [](const ::testing::TestParamInfo<truncase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
