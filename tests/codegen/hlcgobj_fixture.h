#ifndef ZEK_TESTS_CODEGEN_HLCGOBJ_FIXTURE_H
#define ZEK_TESTS_CODEGEN_HLCGOBJ_FIXTURE_H

// The fixture of the high-level code generator's tests: the predefined
// types, a module's assembler data for labels, a routine with its temp
// generator, the recording parameter manager, and the recording high- and
// low-level generators as the current ones with their register allocators
// set up.  What the generators emit is read back as the recorded lines.
//
//   TEST_F(HighLevelGeneratorTest, Something) {
//     hlcg().apply_op_constant_to_memory(&list, OP_ADD, longint_def, 1, at(8));
//     EXPECT_EQ(lines(), (std::vector<std::string>{"load OS_S32 OS_S32 [8] -> ireg4d", ...}));
//   }

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "codegen/cglocs.h"
#include "codegen/hlcgobj.h"
#include "codegen/paramgr.h"
#include "codegen/tgobj.h"
#include "recording_target.h"
#include "tests/nodes/node_kinds_fixture.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// The recording high-level generator with operations that later steps
// build recorded as lines of their own: block copies ("block SIZE source
// -> destination align A", "unaligned block ...") and constants stored to
// memory.
class ttesthlcg : public trecordinghlcg {
public:
  void copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                         const treference& destination) override {
    list->append_item(new tai_comment("block " + std::to_string(def->byte_size()) + " " +
                                      text(source) + " -> " + text(destination) + " align " +
                                      std::to_string(destination.align_bytes)));
  }
  void copy_unaligned_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                   const treference& destination) override {
    list->append_item(new tai_comment("unaligned block " + std::to_string(def->byte_size()) +
                                      " " + text(source) + " -> " + text(destination) +
                                      " align " + std::to_string(destination.align_bytes)));
  }
  void store_constant_to_memory(TAsmList* list, tdef* def, int64_t value,
                                const treference& reference) override {
    list->append_item(new tai_comment("store " + size(def) + " " + std::to_string(value) +
                                      " -> " + text(reference)));
  }
};

// Runs recorded lines on 64-bit registers and a little-endian memory of
// 32 bytes addressed by the references' displacements and registers
// ("address" loads that sum); with big_endian set, loads and stores use
// the other byte order.  Every value is
// kept normalised to the operand size it was last written with.
class tlineinterpreter {
public:
  std::vector<uint8_t> memory = std::vector<uint8_t>(32, 0);
  bool big_endian = false;
  std::map<std::string, uint64_t> registers;
  // Lines run before a run is stopped as a failure (0: no limit), so that
  // a jump to the wrong label of a loop fails instead of hanging.
  size_t step_limit = 0;

  uint64_t& reg(const std::string& name) { return registers[name]; }

  void run(const std::vector<std::string>& lines) {
    std::map<std::string, size_t> labels;
    for (size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].empty() && lines[i].back() == ':')
        labels[lines[i].substr(0, lines[i].size() - 1)] = i;
    size_t steps = 0;
    for (size_t pc = 0; pc < lines.size(); ++pc) {
      if (step_limit != 0 && ++steps > step_limit) {
        ADD_FAILURE() << "more than " << step_limit << " lines run";
        return;
      }
      std::vector<std::string> w;
      std::istringstream in(lines[pc]);
      for (std::string t; in >> t;) w.push_back(t);
      if (w.empty() || lines[pc].back() == ':') continue;
      if (w[0] == "jump" && w[1] == "if") {
        // jump if A CMP B SIZE to LABEL
        const int bits = size_bits(w[5]);
        if (compare(w[3], value_of(w[2]), value_of(w[4]), bits)) pc = labels.at(w[7]);
      } else if (w[0] == "jump") {
        pc = labels.at(w[1]);
      } else if (w[0] == "load" && w.size() == 5) {
        reg(w[4]) = normalise(static_cast<uint64_t>(std::stoll(w[2])), w[1]);
      } else if (w[0] == "load") {
        reg(w[5]) = normalise(normalise(read(w[3], size_bits(w[1])), w[1]), w[2]);
      } else if (w[0] == "address") {
        reg(w[3]) = static_cast<uint64_t>(displacement_of(w[1]));
      } else if (w[0] == "store") {
        write(w[5], normalise(reg(w[3]), w[1]), size_bits(w[2]));
      } else if (w[0] == "move") {
        reg(w[5]) = normalise(normalise(reg(w[3]), w[1]), w[2]);
      } else if (w[0] == "multiply") {
        // multiply SIZE A B -> LOW HIGH: the full product, signed for a
        // signed size.
        const int bits = size_bits(w[1]);
        const bool is_signed = w[1].compare(0, 4, "OS_S") == 0;
        const unsigned __int128 product =
            is_signed ? static_cast<unsigned __int128>(__int128{signed_value(reg(w[2]), bits)} *
                                                       __int128{signed_value(reg(w[3]), bits)})
                      : static_cast<unsigned __int128>(reg(w[2]) & mask_of(bits)) *
                            (reg(w[3]) & mask_of(bits));
        if (w[5] != "-") reg(w[5]) = normalise(static_cast<uint64_t>(product), w[1]);
        if (w[6] != "-") reg(w[6]) = normalise(static_cast<uint64_t>(product >> bits), w[1]);
      } else if (w[0].compare(0, 3, "OP_") == 0) {
        const std::string& size = w[1];
        uint64_t& d = reg(w[4]);
        const uint64_t v = is_register(w[2]) ? reg(w[2]) : static_cast<uint64_t>(std::stoll(w[2]));
        const int bits = size_bits(size);
        const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
        const std::string& op = w[0];
        uint64_t r = d;
        if (op == "OP_ADD") r = d + v;
        else if (op == "OP_SUB") r = d - v;
        else if (op == "OP_AND") r = d & v;
        else if (op == "OP_OR") r = d | v;
        else if (op == "OP_XOR") r = d ^ v;
        else if (op == "OP_NEG") r = 0 - v;
        else if (op == "OP_NOT") r = ~v;
        else if (op == "OP_SHL") r = v >= 64 ? 0 : d << v;
        else if (op == "OP_SHR") r = v >= 64 ? 0 : (d & mask) >> v;
        else if (op == "OP_SAR") r = static_cast<uint64_t>(signed_value(d, bits) >> (v >= 64 ? 63 : v));
        else if (op == "OP_IMUL" || op == "OP_MUL") r = d * v;
        else ADD_FAILURE() << "no such operation: " << lines[pc];
        d = normalise(r, size);
      } else {
        ADD_FAILURE() << "cannot run: " << lines[pc];
      }
    }
  }

  // Little-endian bytes at the displacement.
  uint64_t read_bytes(int32_t displacement, int32_t bytes) const {
    uint64_t v = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | memory.at(displacement + i);
    return v;
  }

private:
  static bool is_register(const std::string& t) { return t.find("reg") != std::string::npos; }
  uint64_t value_of(const std::string& t) {
    return is_register(t) ? reg(t) : static_cast<uint64_t>(std::stoll(t));
  }
  static int size_bits(const std::string& size) {
    if (size == "OS_8" || size == "OS_S8") return 8;
    if (size == "OS_16" || size == "OS_S16") return 16;
    if (size == "OS_32" || size == "OS_S32") return 32;
    return 64;
  }
  static uint64_t mask_of(int bits) {
    return bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  }
  static int64_t signed_value(uint64_t v, int bits) {
    if (bits == 64) return static_cast<int64_t>(v);
    const uint64_t sign = uint64_t{1} << (bits - 1);
    v &= (uint64_t{1} << bits) - 1;
    return static_cast<int64_t>((v ^ sign) - sign);
  }
  static uint64_t normalise(uint64_t v, const std::string& size) {
    const int bits = size_bits(size);
    if (bits == 64) return v;
    if (size.compare(0, 4, "OS_S") == 0) return static_cast<uint64_t>(signed_value(v, bits));
    return v & ((uint64_t{1} << bits) - 1);
  }
  static bool compare(const std::string& c, uint64_t a, uint64_t b, int bits) {
    const int64_t sa = signed_value(a, bits), sb = signed_value(b, bits);
    const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    a &= mask;
    b &= mask;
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
    ADD_FAILURE() << "no such comparison: " << c;
    return false;
  }
  // The displacement plus the values of the base and index registers
  // ("[ireg5+ireg6+12]"); a symbol adds nothing.
  int32_t displacement_of(const std::string& reference) {
    int64_t address = 0;
    std::istringstream parts(reference.substr(1, reference.size() - 2));
    for (std::string part; std::getline(parts, part, '+');)
      if (is_register(part))
        address += static_cast<int64_t>(reg(part));
      else if (!part.empty() && (std::isdigit(static_cast<unsigned char>(part[0])) || part[0] == '-'))
        address += std::stoll(part);
    return static_cast<int32_t>(address);
  }
  uint64_t read(const std::string& reference, int bits) {
    const int32_t d = displacement_of(reference);
    if (!big_endian) return read_bytes(d, bits / 8);
    uint64_t v = 0;
    for (int i = 0; i < bits / 8; ++i) v = (v << 8) | memory.at(d + i);
    return v;
  }
  void write(const std::string& reference, uint64_t v, int bits) {
    const int32_t d = displacement_of(reference);
    const int bytes = bits / 8;
    for (int i = 0; i < bytes; ++i)
      memory.at(d + (big_endian ? bytes - 1 - i : i)) = static_cast<uint8_t>(v >> (8 * i));
  }
};

class HighLevelGeneratorTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    current_asm_data = asm_data.get();
    current_procinfo = &routine;
    current_temp_generator = &temps;
    parameter_manager = &manager;
    current_code_generator = &cg;
    current_high_level_generator = &generator;
    cg.setup_register_allocators();
  }
  void TearDown() override {
    cg.release_register_allocators();
    NodeKindsTest::TearDown();
  }

  thlcgobj& hlcg() { return generator; }

  // The recorded pseudo-instructions and labels, in order; the list is
  // emptied.
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    for (auto* item = list.first; item != nullptr; item = item->next) {
      if (auto* comment = dynamic_cast<tai_comment*>(item))
        result.push_back(comment->text);
      else if (auto* label = dynamic_cast<tai_label*>(item))
        result.push_back(label->label->name() + ":");
    }
    list.free_all_items();
    return result;
  }
  // Only the lines that start with the word.
  std::vector<std::string> lines_starting(const std::string& word) {
    std::vector<std::string> result;
    for (const std::string& line : lines())
      if (line.compare(0, word.size(), word) == 0) result.push_back(line);
    return result;
  }

  // Memory at the displacement from integer register 1 (no base: "[d]").
  static treference at(int32_t displacement) {
    treference reference;
    clear_reference(reference, 1, tvolatilityset{});
    reference.displacement = displacement;
    return reference;
  }
  static TRegister ireg(TSuperRegister number, TSubRegister sub = R_SUBD) {
    return make_register(R_INTREGISTER, sub, number);
  }
  static tsubsetregister in_register(TRegister container, int32_t start, int32_t width,
                                     TCgSize size) {
    return subset_register(container, start, width, size);
  }
  static tsubsetreference in_memory(int32_t displacement, int32_t start, int32_t width,
                                    TRegister index = NR_NO) {
    tsubsetreference field{};
    field.container_ref = at(displacement);
    field.bit_index_reg = index;
    field.start_bit = static_cast<uint8_t>(start);
    field.bit_count = static_cast<uint8_t>(width);
    return field;
  }

  // The assembler data keeps a reference to its module's name, which must
  // outlive it.
  const std::string module_name{"HLCG"};
  std::unique_ptr<TAsmData> asm_data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data};
  tsavedglobal<tprocinfo*> saved_procinfo{current_procinfo};
  tsavedglobal<ttgobj*> saved_temps{current_temp_generator};
  tsavedglobal<tparamanager*> saved_manager{parameter_manager};
  tsavedglobal<tcg*> saved_cg{current_code_generator};
  tsavedglobal<thlcgobj*> saved_hlcg{current_high_level_generator};
  tsavedglobal<tsettings> saved_settings{active_settings};
  trecordingprocinfo routine;
  ttgobj temps;
  trecordingparamanager manager;
  trecordingcg cg;
  ttesthlcg generator;
  TAsmList list;
};

}  // namespace

#endif
