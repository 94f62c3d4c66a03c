// References and locations: plain records that every operation making one
// clears byte by byte first, so that two made alike compare equal.

#include <cstring>
#include <type_traits>

#include "asmlists/cgbase.h"
#include "base/verbose.h"
#include "wasm/cpubase.h"

// Clearing, copying and swapping below work on raw bytes, which C++ allows only for trivially
// copyable types. A member such as std::string would stop the build here instead of being silently
// corrupted by a memcpy.
static_assert(std::is_trivially_copyable_v<treference>, "references are copied as bytes");
static_assert(std::is_trivially_copyable_v<tlocation>, "locations are copied as bytes");

namespace {

// Every byte of the record, gaps included, set to zero.
template <typename T>
void zero_bytes(T& record) {
  std::memset(static_cast<void*>(&record), 0, sizeof record);
}

}  // namespace

// A default-built reference has temp_position.position at zero, whereas clear_reference stores
// no_temp_position there, so use clear_reference where that marker matters.
treference::treference() { zero_bytes(*this); }

tlocation::tlocation() { zero_bytes(*this); }

// ---------------------------------------------------------------------------
// References

void clear_reference(treference& reference, int32_t alignment, const tvolatilityset& access) {
  // The zeroing has to come first, since it would wipe the fields set after it.
  zero_bytes(reference);
  // The alignment is cut to one byte: 16 is kept as it is, but 256 would become 0.
  reference.align_bytes = static_cast<uint8_t>(alignment);
  reference.access_flags = access;
  reference.temp_position.position = no_temp_position;
}

void clear_reference_to_base(treference& reference, TRegister base, int32_t displacement,
                             treftemppos temp_position, int32_t alignment,
                             const tvolatilityset& access) {
  // clear_reference also resets the temp position, so the caller's value can only be stored after
  // it.
  clear_reference(reference, alignment, access);
  reference.base_register = base;
  reference.displacement = displacement;
  reference.temp_position = temp_position;
}

void clear_reference_to_symbol(treference& reference, TAsmSymbol* symbol, int32_t displacement,
                               int32_t alignment, const tvolatilityset& access) {
  clear_reference(reference, alignment, access);
  reference.target_symbol = symbol;
  reference.displacement = displacement;
}

void copy_reference_with_alignment(treference& reference, const treference& source,
                                   int32_t alignment) {
  // The memcpy carries the gaps along too, so the new reference differs from its source only in
  // the alignment.
  std::memcpy(static_cast<void*>(&reference), &source, sizeof reference);
  reference.align_bytes = static_cast<uint8_t>(alignment);
}

// Field by field: the same answer as comparing the cleared records byte by
// byte, and not misled by gaps that an ordinary copy need not carry over.
bool references_equal(const treference& a, const treference& b) {
  // Alignment and access flags count as well: two references to the same place with alignments 4
  // and 8 are not equal.
  return a.displacement == b.displacement && a.target_symbol == b.target_symbol &&
         a.minus_symbol == b.minus_symbol && a.temp_position.position == b.temp_position.position &&
         a.base_register == b.base_register && a.index_register == b.index_register &&
         a.addressing == b.addressing && a.scale == b.scale && a.access_flags == b.access_flags &&
         a.align_bytes == b.align_bytes;
}

// ---------------------------------------------------------------------------
// Locations

void clear_location(tlocation& location, TCGLoc kind, TCgSize size) {
  // These kinds need labels, or an alignment, access flags and temp position, which this function
  // does not set. They have to go through clear_location_to_jump or clear_location_to_reference.
  if (kind == LOC_JUMP || kind == LOC_CREFERENCE || kind == LOC_REFERENCE)
    report_internal_error(ie_location_clear_kind);
  zero_bytes(location);
  location.kind = kind;
  location.value_size = size;
}

void clear_location_to_reference(tlocation& location, TCGLoc kind, TCgSize size,
                                 int32_t alignment, const tvolatilityset& access) {
  zero_bytes(location);
  location.kind = kind;
  location.value_size = size;
  // The fields inside mem_ref are set to the same state that clear_reference gives a reference
  // standing alone, so keep the two in step.
  location.mem_ref.align_bytes = static_cast<uint8_t>(alignment);
  location.mem_ref.access_flags = access;
  location.mem_ref.temp_position.position = no_temp_position;
}

void clear_location_to_jump(tlocation& location, TAsmLabel* true_label, TAsmLabel* false_label) {
  zero_bytes(location);
  location.kind = LOC_JUMP;
  // A jump location holds no value, only the two labels control goes to, hence no size.
  location.value_size = OS_NO;
  location.jump_if_true = true_label;
  location.jump_if_false = false_label;
}

void duplicate_location(tlocation& destination, const tlocation& source) {
  // Only pointers are copied for symbols and labels, so both locations then refer to the same
  // ones.
  std::memcpy(static_cast<void*>(&destination), &source, sizeof destination);
}

void swap_locations(tlocation& a, tlocation& b) {
  tlocation held;
  duplicate_location(held, a);
  duplicate_location(a, b);
  duplicate_location(b, held);
}

std::string location_register_text(const tlocation& location) {
  // This relies on the order of TCGLoc: the register kinds must stay together between LOC_REGISTER
  // and LOC_CMMREGISTER.
  if (location.kind < LOC_REGISTER || location.kind > LOC_CMMREGISTER)
    report_internal_error(ie_location_not_register);
  bool pair;
  // For integer registers the size decides, so reg_high is ignored unless the value has 128 bits.
  // For the other register kinds a reg_high that is set is what marks a pair.
  if (location.kind == LOC_REGISTER || location.kind == LOC_CREGISTER)
    pair = location.value_size == OS_128 || location.value_size == OS_S128;
  else
    pair = location.reg_high != NR_NO;
  // The high half is written first, as in "high:low".
  if (pair) return wasm_register_name(location.reg_high) + ":" + wasm_register_name(location.reg);
  return wasm_register_name(location.reg);
}
