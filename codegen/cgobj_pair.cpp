// The register-pair generator: 128-bit values in two 64-bit registers,
// moved, stored, loaded and passed as parameters through the low-level
// code generator.

#include <cstdint>

#include "asmlists/cgbase.h"
#include "base/cutils.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/cglocs.h"
#include "codegen/cgobj.h"

namespace {

// Whether two register numbers name the same register, whatever their
// sub-registers.
bool same_register(TRegister a, TRegister b) {
  // NR_NO matches nothing, so a reference without an index register is never taken for a clash.
  return a != NR_NO && register_type_of(a) == register_type_of(b) &&
         super_register_of(a) == super_register_of(b);
}

// The reference 8 bytes further on.
treference eight_further(const treference& reference) {
  treference further = reference;
  further.displacement += 8;
  return further;
}

}  // namespace

// Emits two independent 64-bit moves, the low half first and then the high half.
void tcg128::move_register_pair(TAsmList* list, const tregister128& source,
                                const tregister128& destination) {
  current_code_generator->move_register_to_register(list, OS_64, OS_64, source.low,
                                                    destination.low);
  current_code_generator->move_register_to_register(list, OS_64, OS_64, source.high,
                                                    destination.high);
}

void tcg128::store_register_pair_to_memory(TAsmList* list, const tregister128& pair,
                                           const treference& reference) {
  // The half that belongs at the lower address goes first. With low = 1 and high = 2, a
  // little-endian target gets 1 at offset 0 and 2 at offset 8, and a big-endian target the
  // reverse.
  const TRegister first = little_endian() ? pair.low : pair.high;
  const TRegister second = little_endian() ? pair.high : pair.low;
  current_code_generator->store_register_to_memory(list, OS_64, OS_64, first, reference);
  current_code_generator->store_register_to_memory(list, OS_64, OS_64, second,
                                                   eight_further(reference));
}

void tcg128::load_memory_to_register_pair(TAsmList* list, const treference& reference,
                                          const tregister128& pair) {
  const TRegister first = little_endian() ? pair.low : pair.high;
  const TRegister second = little_endian() ? pair.high : pair.low;
  // The first load would change the address of the second one.
  treference source = reference;
  // The loop works through pointers into the local reference, so both loads below see the
  // replacement. The second register needs no such check: its load is the last to use the address,
  // so it may overwrite it.
  for (TRegister* address : {&source.base_register, &source.index_register}) {
    if (!same_register(*address, first)) continue;
    const TRegister copy = current_code_generator->new_address_register(list);
    // The copy must be emitted before either load, while the address register still holds the
    // address. Addresses are moved as 32-bit values here.
    current_code_generator->move_register_to_register(list, OS_32, OS_32, *address, copy);
    *address = copy;
  }
  current_code_generator->load_memory_to_register(list, OS_64, OS_64, source, first);
  current_code_generator->load_memory_to_register(list, OS_64, OS_64, eight_further(source),
                                                  second);
}

void tcg128::store_location_to_memory(TAsmList* list, const tlocation& location,
                                      const treference& reference) {
  // Register pairs are the one kind handled here; memory, constants and all else are reported.
  if (!is_register_kind(location.kind)) report_internal_error(ie_cg128_store_location_kind);
  store_register_pair_to_memory(list, location.reg_pair128, reference);
}

void tcg128::move_register_pair_to_location(TAsmList* list, const tregister128& pair,
                                            const tlocation& location) {
  // The location's kind picks the union of fields to read: reg_pair128 for registers, mem_ref for
  // memory. A constant cannot be a destination and is reported.
  if (is_register_kind(location.kind))
    move_register_pair(list, pair, location.reg_pair128);
  else if (is_memory_kind(location.kind))
    store_register_pair_to_memory(list, pair, location.mem_ref);
  else
    report_internal_error(ie_cg128_move_to_location_kind);
}

void tcg128::load_constant_to_register_pair(TAsmList* list, tint128value value,
                                            const tregister128& pair) {
  // Each half is handed over as a signed 64-bit number with its bits unchanged, so a half with all
  // bits set arrives as -1.
  current_code_generator->load_constant_to_register(list, OS_64, static_cast<int64_t>(value.low),
                                                    pair.low);
  current_code_generator->load_constant_to_register(list, OS_64, static_cast<int64_t>(value.high),
                                                    pair.high);
}

void tcg128::pass_location_as_parameter(TAsmList* list, const tlocation& location,
                                        const TCGPara& parameter) {
  if (is_register_kind(location.kind))
    pass_register_pair_as_parameter(list, location.reg_pair128, parameter);
  else if (is_memory_kind(location.kind))
    pass_memory_as_parameter(list, location.mem_ref, parameter);
  else
    report_internal_error(ie_cg128_pass_location_kind);
}

void tcg128::pass_register_pair_as_parameter(TAsmList* list, const tregister128& pair,
                                             const TCGPara& parameter) {
  TCGPara low, high;
  // After the split each half is an ordinary 64-bit parameter, which the 64-bit generator places
  // in a register or on the stack by itself.
  split_128bit_parameter(parameter, low, high);
  current_code_generator->pass_register_as_parameter(list, OS_64, pair.high, high);
  current_code_generator->pass_register_as_parameter(list, OS_64, pair.low, low);
}

void tcg128::pass_memory_as_parameter(TAsmList* list, const treference& reference,
                                      const TCGPara& parameter) {
  TCGPara low, high;
  split_128bit_parameter(parameter, low, high);
  const treference upper = eight_further(reference);
  // The high half lies 8 bytes further on when little-endian and at the reference itself when
  // big-endian, the same layout that store_register_pair_to_memory writes.
  current_code_generator->pass_memory_as_parameter(list, OS_64,
                                                   little_endian() ? upper : reference, high);
  current_code_generator->pass_memory_as_parameter(list, OS_64,
                                                   little_endian() ? reference : upper, low);
}

// Divides a 128-bit parameter into two 64-bit ones. Two shapes are accepted: a chain with one
// location per half, or a single memory location holding both. The input stays unchanged, and low
// and high are rebuilt from scratch.
void split_128bit_parameter(const TCGPara& parameter, TCGPara& low, TCGPara& high) {
  if (parameter.cg_size != OS_128 && parameter.cg_size != OS_S128)
    report_internal_error(ie_split128_size);
  const TCGParaLocation* first = parameter.first_location;
  if (first == nullptr) report_internal_error(ie_split128_without_part);
  // Whatever locations the results held before are dropped, so that the appended ones below become
  // the first of each chain.
  low.release_locations();
  high.release_locations();
  // The sign of a 128-bit value sits in its upper half, so that half alone can be signed.
  high.cg_size = parameter.cg_size == OS_S128 ? OS_S64 : OS_64;
  low.cg_size = OS_64;
  for (TCGPara* half : {&low, &high}) {
    half->byte_size = 8;
    half->align_bytes = parameter.align_bytes;
  }
  TCGParaLocation* low_part = low.append_location();
  TCGParaLocation* high_part = high.append_location();
  // With two locations the first holds the half that comes first in memory, low for little-endian
  // and high for big-endian.
  if (const TCGParaLocation* second = first->next_loc; second != nullptr) {
    *low_part = little_endian() ? *first : *second;
    *high_part = little_endian() ? *second : *first;
  } else {
    // One register cannot be divided into halves by an address offset, so a lone part has to be
    // memory.
    if (!is_memory_kind(first->loc_kind)) report_internal_error(ie_split128_single_part_kind);
    *low_part = *first;
    *high_part = *first;
    // Both halves start as copies of the same stack slot, and the one at the higher address is
    // moved on. A slot at displacement 16 gives 16 and 24, and an alignment of 16 drops to 8 for
    // the moved half, while one of 4 stays 4.
    TCGPara& upper = little_endian() ? high : low;
    upper.first_location->stack_ref.disp += 8;
    upper.align_bytes = static_cast<int8_t>(
        largest_common_power_of_two(static_cast<uint8_t>(parameter.align_bytes), 8));
  }
  // The copied locations still carry the old size and chain link. Without these resets a half
  // could claim the size of the whole, or run on into the other half's location.
  low_part->loc_size = low.cg_size;
  low_part->next_loc = nullptr;
  high_part->loc_size = high.cg_size;
  high_part->next_loc = nullptr;
}
