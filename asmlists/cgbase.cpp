/*
 * Implements the low-level values shared by code generators: packed register numbers,
 * super-register sets and work lists, operand sizes, comparisons and vector shuffles. Conversions
 * between sizes, comparisons and names are mainly lookups in constant tables indexed by the
 * enumeration value, so reordering an enumeration in the header means reordering its tables here.
 * Work lists carry their own growing array, of which just the first count slots are meaningful.
 * The only state of the module itself is the set of start-up shuffles: init_cgbase creates them,
 * scalar_move_shuffle points at the first, and done_cgbase frees them all.
 */
#include "asmlists/cgbase.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/verbose.h"

// ---------------------------------------------------------------------------
// Register numbers

void set_subregister(TRegister& reg, TSubRegister subregister) {
  // The three parts are packed into one integer, so the number is rebuilt from the two kept parts
  // and the new one: 0x01040005 with R_SUBL becomes 0x01010005.
  reg = make_register(register_type_of(reg), subregister, super_register_of(reg));
}

void set_super_register(TRegister& reg, TSuperRegister super_register) {
  reg = make_register(register_type_of(reg), subregister_of(reg), super_register);
}

std::string register_to_generic_text(TRegister reg) {
  std::string text;
  switch (register_type_of(reg)) {
    case R_INTREGISTER: text = "ireg"; break;
    case R_FPUREGISTER: text = "freg"; break;
    case R_MMXREGISTER: text = "xreg"; break;
    case R_MMREGISTER: text = "mreg"; break;
    case R_SPECIALREGISTER: text = "sreg"; break;
    case R_ADDRESSREGISTER: text = "areg"; break;
    // Returning here skips both the number and the subregister check, so these types cannot reach
    // the internal error below.
    default: return "INVALID";
  }
  text += std::to_string(super_register_of(reg));
  switch (subregister_of(reg)) {
    case R_SUBNONE: break;
    case R_SUBL: text += "l"; break;
    case R_SUBH: text += "h"; break;
    case R_SUBW: text += "w"; break;
    case R_SUBD: text += "d"; break;
    case R_SUBQ: text += "q"; break;
    case R_SUBFS: text += "fs"; break;
    case R_SUBFD: text += "fd"; break;
    case R_SUBMMS: text += "ms"; break;
    case R_SUBMMD: text += "md"; break;
    case R_SUBMMWHOLE: text += "ma"; break;
    case R_SUBMMX: text += "mx"; break;
    case R_SUBMMY: text += "my"; break;
    case R_SUBMMZ: text += "mz"; break;
    // R_SUBFQ, the flag subregisters and R_SUBMETASTRING have no letters and end here.
    default: report_internal_error(ie_register_text_subregister);
  }
  return text;
}

// ---------------------------------------------------------------------------
// Super-register sets

void reset_super_register_set(tsuperregisterset& set, bool all, uint32_t count) {
  // Rounding up works in whole bytes: a count of 9 fills 2 bytes and so also changes bits 9 to 15.
  // The cap at the array size keeps a large count from writing past the set.
  const std::size_t bytes = std::min<std::size_t>((std::size_t{count} + 7) / 8, sizeof set.bytes);
  std::memset(set.bytes, all ? 0xFF : 0, bytes);
}

void include_in_super_register_set(tsuperregisterset& set, TSuperRegister super_register) {
  // Register 13 is bit 5 of byte 1, mask 0x20. The largest 16-bit number, 65535, falls in byte
  // 8191, the last one, so no range check is needed.
  set.bytes[super_register / 8] |= static_cast<uint8_t>(1u << (super_register % 8));
}

void exclude_from_super_register_set(tsuperregisterset& set, TSuperRegister super_register) {
  // The complement is computed as an int, and the cast keeps its low byte: for register 13 the
  // mask is 0xDF, which clears bit 5 and leaves the other seven.
  set.bytes[super_register / 8] &= static_cast<uint8_t>(~(1u << (super_register % 8)));
}

bool is_in_super_register_set(const tsuperregisterset& set, TSuperRegister super_register) {
  return (set.bytes[super_register / 8] & (1u << (super_register % 8))) != 0;
}

// ---------------------------------------------------------------------------
// Super-register work lists

Tsuperregisterworklist::Tsuperregisterworklist(const Tsuperregisterworklist& other)
    : capacity(other.capacity), growth_step(other.growth_step), count(other.count) {
  // The new array gets capacity slots rather than count slots, because append writes without
  // resizing as long as the count stays below the capacity.
  if (!other.elements.empty()) {
    elements.resize(capacity);
    std::copy(other.elements.begin(), other.elements.begin() + count, elements.begin());
  }
}

Tsuperregisterworklist& Tsuperregisterworklist::operator=(const Tsuperregisterworklist& other) {
  if (this != &other) {
    // The copy is completed before this list changes, so a failed allocation leaves it as it was.
    // The assignment from the moved copy uses the defaulted move operator and does not come back
    // here.
    Tsuperregisterworklist copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Tsuperregisterworklist::append(TSuperRegister super_register) {
  // The 16-bit count cannot go past 65535, nor the capacity: growing past
  // it would wrap around to a smaller array than the count.
  if (count == UINT16_MAX) report_internal_error(ie_worklist_full);
  ++count;
  // The count already includes the new element, so growth happens one step early: the first append
  // makes 16 slots, and the 16th append grows the array to 48 before storing.
  if (count >= capacity) {
    capacity =
        static_cast<uint16_t>(std::min<uint32_t>(uint32_t{capacity} + growth_step, UINT16_MAX));
    // The step doubles up to 256, giving capacities 16, 48, 112, 240, 496 and then 256 more each
    // time.
    growth_step = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{growth_step} * 2, 256));
    elements.resize(capacity);
  }
  elements[count - 1] = super_register;
}

bool Tsuperregisterworklist::append_unique(TSuperRegister super_register) {
  // The search stops at count because slots beyond it may still hold values that were removed
  // earlier. It is linear, so its cost rises with the length of the list.
  const auto end = elements.begin() + count;
  if (count != 0 && std::find(elements.begin(), end, super_register) != end) return false;
  append(super_register);
  return true;
}

void Tsuperregisterworklist::remove_at(uint32_t index) {
  if (index >= count) report_internal_error(ie_worklist_remove_index);
  --count;
  // Removing index 0 from 3, 7, 9 leaves 9, 7. A loop that removes while walking upwards has to
  // look at the same index again.
  elements[index] = elements[count];
}

TSuperRegister Tsuperregisterworklist::element_at(uint32_t index) const {
  if (index >= count) report_internal_error(ie_worklist_element_index);
  return elements[index];
}

TSuperRegister Tsuperregisterworklist::take_last() {
  if (count == 0) report_internal_error(ie_worklist_take_empty);
  --count;
  // The lowered count is now the index of the element just dropped; its slot keeps the value until
  // a later append overwrites it.
  return elements[count];
}

bool Tsuperregisterworklist::remove_register(TSuperRegister super_register) {
  if (elements.empty()) return false;
  const auto end = elements.begin() + count;
  const auto found = std::find(elements.begin(), end, super_register);
  if (found == end) return false;
  // Further occurrences of the value stay listed, and the last element takes over the freed
  // position.
  remove_at(static_cast<uint32_t>(found - elements.begin()));
  return true;
}

// ---------------------------------------------------------------------------
// Operand sizes

const int32_t operand_size_bytes[operand_size_count] = {
    0, 1, 2, 4, 8, 16,         // OS_NO .. OS_128
    1, 2, 4, 8, 16,            // OS_S8 .. OS_S128
    4, 8, 10, 8, 16,           // OS_F32, OS_F64, OS_F80, OS_C64, OS_F128
    1, 2, 4, 8, 16, 32, 64};   // OS_M8 .. OS_M512

// Indexed by TCgSize: OS_S32 gives OS_32, while unsigned, float and vector sizes map to
// themselves.
const TCgSize unsigned_operand_size[operand_size_count] = {
    OS_NO,  OS_8,   OS_16,  OS_32,  OS_64,   OS_128,  OS_8,    OS_16,
    OS_32,  OS_64,  OS_128, OS_F32, OS_F64,  OS_F80,  OS_C64,  OS_F128,
    OS_M8,  OS_M16, OS_M32, OS_M64, OS_M128, OS_M256, OS_M512};

// The reverse mapping: OS_32 gives OS_S32, and sizes without a signed form map to themselves.
const TCgSize signed_operand_size[operand_size_count] = {
    OS_NO,  OS_S8,  OS_S16,  OS_S32, OS_S64,  OS_S128, OS_S8,   OS_S16,
    OS_S32, OS_S64, OS_S128, OS_F32, OS_F64,  OS_F80,  OS_C64,  OS_F128,
    OS_M8,  OS_M16, OS_M32,  OS_M64, OS_M128, OS_M256, OS_M512};

// Only the two ends of the enumeration are checked; the entries between them rely on its order.
static_assert(s32real == 0 && s128real == 6, "the float types index the size table");
const TCgSize float_type_operand_size[s128real + 1] = {OS_F32, OS_F64, OS_F80, OS_F80,
                                                       OS_C64, OS_C64, OS_F128};

TCgSize int_operand_size_of_bytes(int64_t byte_count, bool) {
  switch (byte_count) {
    case 1: return OS_8;
    case 2: return OS_16;
    case 4: return OS_32;
    case 8: return OS_64;
    case 16: return OS_128;
    // A count such as 3 gives OS_NO instead of an internal error, so callers have to expect it.
    default: return OS_NO;
  }
}

TCgSize float_operand_size_of_bytes(int64_t byte_count) {
  switch (byte_count) {
    case 4: return OS_F32;
    // Eight bytes always mean OS_F64 here; OS_C64 has the same length and can only be chosen by
    // type, through float_type_operand_size.
    case 8: return OS_F64;
    case 10: return OS_F80;
    case 16: return OS_F128;
    default: report_internal_error(ie_float_operand_size);
  }
}

TCgSize vector_operand_size_32_of_bytes(int64_t byte_count) {
  switch (byte_count) {
    case 4: return OS_M32;
    case 16: return OS_M128;
    case 32: return OS_M256;
    case 64: return OS_M512;
    // Eight bytes arrive here and give OS_64, where the 64-bit form gives OS_M64.
    default: return int_operand_size_of_bytes(byte_count, false);
  }
}

TCgSize vector_operand_size_64_of_bytes(int64_t byte_count) {
  switch (byte_count) {
    case 8: return OS_M64;
    case 16: return OS_M128;
    case 32: return OS_M256;
    case 64: return OS_M512;
    default: return int_operand_size_of_bytes(byte_count, true);
  }
}

// Relies on the float sizes being contiguous in TCgSize; OS_C64 lies between them and counts as
// float.
bool is_float_operand_size(TCgSize size) { return size >= OS_F32 && size <= OS_F128; }

// ---------------------------------------------------------------------------
// Location kinds

const char* const location_kind_names[location_kind_count] = {
    "LOC_INVALID", "LOC_VOID",     "LOC_CONST",    "LOC_JUMP",    "LOC_FLAGS",
    "LOC_REG",     "LOC_CREG",     "LOC_FPUREG",   "LOC_CFPUREG", "LOC_MMXREG",
    "LOC_CMMXREG", "LOC_MMREG",    "LOC_CMMREG",   "LOC_SSETREG", "LOC_CSSETREG",
    "LOC_SSETREF", "LOC_CSSETREF", "LOC_CREF",     "LOC_REF"};

const char* location_kind_name(uint8_t kind) {
  return kind < location_kind_count ? location_kind_names[kind] : "LOC_?";
}

static_assert(vr_none == 0 && vr_addr == 4, "the register classes index the kind table");
const TCGLoc register_variable_location_kind[vr_addr + 1] = {
    LOC_VOID, LOC_CREGISTER, LOC_CFPUREGISTER, LOC_CMMREGISTER, LOC_CREGISTER};

// ---------------------------------------------------------------------------
// Operations and comparisons

namespace {

// Signedness is kept: OC_GT becomes OC_LTE and OC_B becomes OC_AE. Inverting twice gives the first
// comparison back.
constexpr TOpCmp inverted_comparisons[OC_A + 1] = {OC_NONE, OC_NE, OC_LTE, OC_GTE, OC_LT, OC_GT,
                                                   OC_EQ,   OC_A,  OC_AE,  OC_B,   OC_BE};
// Exchanging operands turns a > b into b < a, so OC_GT becomes OC_LT, whereas OC_EQ and OC_NE stay
// the same.
constexpr TOpCmp swapped_comparisons[OC_A + 1] = {OC_NONE, OC_EQ, OC_LT, OC_GT, OC_LTE, OC_GTE,
                                                  OC_NE,   OC_AE, OC_A,  OC_BE, OC_B};

constexpr const char* operand_size_names[operand_size_count] = {
    "OS_NO",  "OS_8",   "OS_16",   "OS_32",   "OS_64",   "OS_128",  "OS_S8",   "OS_S16",
    "OS_S32", "OS_S64", "OS_S128", "OS_F32",  "OS_F64",  "OS_F80",  "OS_C64",  "OS_F128",
    "OS_M8",  "OS_M16", "OS_M32",  "OS_M64",  "OS_M128", "OS_M256", "OS_M512"};
constexpr const char* operation_names[OP_ROR + 1] = {
    "OP_NONE", "OP_MOVE", "OP_ADD", "OP_AND", "OP_DIV", "OP_IDIV", "OP_IMUL", "OP_MUL", "OP_NEG",
    "OP_NOT",  "OP_OR",   "OP_SAR", "OP_SHL", "OP_SHR", "OP_SUB",  "OP_XOR",  "OP_ROL", "OP_ROR"};
constexpr const char* comparison_names[OC_A + 1] = {"OC_NONE", "OC_EQ", "OC_GT", "OC_LT",
                                                    "OC_GTE",  "OC_LTE", "OC_NE", "OC_BE",
                                                    "OC_B",    "OC_AE", "OC_A"};

// The name, or the number for a value outside the enumeration.
template <std::size_t N>
std::string name_in(const char* const (&names)[N], uint8_t value) {
  return value < N ? std::string(names[value]) : std::to_string(value);
}

}  // namespace

TOpCmp inverted_comparison(TOpCmp comparison) {
  // The bound check keeps a value beyond OC_A from reading past the table.
  return comparison <= OC_A ? inverted_comparisons[comparison] : OC_NONE;
}

TOpCmp swapped_comparison(TOpCmp comparison) {
  return comparison <= OC_A ? swapped_comparisons[comparison] : OC_NONE;
}

bool operation_is_commutative(topcg operation) {
  switch (operation) {
    case OP_NONE:
    case OP_ADD:
    case OP_AND:
    case OP_IMUL:
    case OP_MUL:
    case OP_OR:
    case OP_XOR:
      return true;
    default:
      return false;
  }
}

std::string operand_size_name(TCgSize size) { return name_in(operand_size_names, size); }
std::string operation_name(topcg operation) { return name_in(operation_names, operation); }
std::string comparison_name(TOpCmp comparison) { return name_in(comparison_names, comparison); }

// ---------------------------------------------------------------------------
// Vector shuffles

pmmshuffle new_shuffle(int8_t count) {
  auto* shuffle = new tmmshuffle;
  shuffle->count = count;
  // The counter is wider than int8_t so that the loop can end for a count of 127. A count of 0 or
  // -1 leaves the entries empty.
  for (int32_t i = 1; i <= count; ++i) shuffle->entries.push_back(static_cast<uint16_t>(i));
  return shuffle;
}

// The shuffle must not be null, and a count of -1 is not empty.
bool shuffle_is_empty(const tmmshuffle* shuffle) { return shuffle->count == 0; }

bool shuffle_moves_elements(const tmmshuffle* shuffle) {
  if (shuffle == nullptr || shuffle->count < 1) return false;
  for (int32_t i = 0; i < shuffle->count; ++i) {
    const uint16_t entry = shuffle->entries[i];
    // An entry of 0x0202 has equal bytes and moves nothing; 0x0201 ends the search with true.
    if ((entry >> 8) != (entry & 0xFF)) return true;
  }
  return false;
}

void shuffle_merge_nibbles(tmmshuffle* shuffle) {
  for (int32_t i = 0; i < shuffle->count; ++i) {
    const uint16_t entry = shuffle->entries[i];
    // The nibbles are or-ed together and the high byte is dropped: 0x0021 becomes 0x0003. The
    // entries are overwritten in place.
    shuffle->entries[i] = static_cast<uint16_t>(((entry & 0xF0) >> 4) | (entry & 0x0F));
  }
}

pmmshuffle scalar_move_shuffle = nullptr;

namespace {
// The seven shuffles made at start-up, scalar_move_shuffle first.
std::array<pmmshuffle, 7> startup_shuffles{};
// Runs parallel to startup_shuffles; the 0 must stay first because init_cgbase takes
// scalar_move_shuffle from index 0.
constexpr std::array<int8_t, 7> startup_shuffle_counts{0, -1, 2, 4, 8, 16, 32};
}  // namespace

void init_cgbase() {
  // Frees the shuffles of an earlier call, so repeated initialisation does not leak, but pointers
  // obtained before it become invalid. On the first call it only deletes null pointers, which has
  // no effect.
  done_cgbase();
  for (std::size_t i = 0; i < startup_shuffles.size(); ++i)
    startup_shuffles[i] = new_shuffle(startup_shuffle_counts[i]);
  scalar_move_shuffle = startup_shuffles[0];
}

void done_cgbase() {
  // Iterating by reference lets the null reach the array, so a second call does not delete the
  // same shuffle twice.
  for (pmmshuffle& shuffle : startup_shuffles) {
    delete shuffle;
    shuffle = nullptr;
  }
  scalar_move_shuffle = nullptr;
}
