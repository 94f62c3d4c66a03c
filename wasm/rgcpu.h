#ifndef ZEK_WASM_RGCPU_H
#define ZEK_WASM_RGCPU_H

// Virtual registers become WebAssembly locals.  There is no colouring:
// after a routine is generated, every register's live range is bracketed
// by allocation and release notes, and the walk over the code gives each
// register a local from the temp generator at its allocation note and
// hands the local back at its release note, so registers of one value
// type whose ranges do not overlap share a local.
//
//   auto* ints = static_cast<trgcpu*>(cg->allocators[R_INTREGISTER]);
//   ints->map_registers_to_locals(code, header, cg->allocators);
//   // local.get r5  ->  local.get <local n>

#include <array>
#include <vector>

#include "codegen/cgobj.h"
#include "codegen/rgobj.h"

class tai_cpu_abstract;

// Internal errors: a register of a sub-register or type that has no local.
inline constexpr int32_t ie_wasm_int_register_no_local = 2020120803;
inline constexpr int32_t ie_wasm_float_register_no_local = 2020120804;
inline constexpr int32_t ie_wasm_register_type_no_local = 2010122912;

// Super-registers 0 to 3 are the pseudo-registers; virtual registers are
// numbered from 4 in every routine.
inline constexpr TSuperRegister first_wasm_virtual_register = 4;

// The local of each virtual register, per register type and indexed by
// super-register number.
using tspilltemps = std::array<std::vector<treference>, register_type_count>;

class trgcpu : public trgobj {
public:
  using trgobj::trgobj;

  // The whole mapping of one routine's code, walking from `header` (nil:
  // the head of the list); `allocators` are the generator's allocators of
  // every register type.  Under cs_no_regalloc only the notes are
  // inserted and the registers stay.
  void map_registers_to_locals(TAsmList* list, tai* header,
                               const std::array<trgobj*, register_type_count>& allocators);
  // Removes the notes of registers that are allocated and released again
  // without an instruction using them in between, until nothing changes.
  void remove_dead_register_markers(TAsmList* list);
  // A register operand, or the base or index of a reference operand, with
  // the super-register number of `reg`.
  static bool instruction_uses_register(const tai_cpu_abstract* instruction, TRegister reg);
  // Every register operand other than localframeptr (and the other
  // pseudo-registers, which never get a local) becomes the local reference
  // of its register.
  static void replace_register_operands(tai_cpu_abstract* instruction, const tspilltemps& temps);
  // Patterns over an instruction that make code dead.  Neither occurs in
  // what the stack-machine generator emits (it never gives a load or store
  // a register operand), so both answer false; each answers true when it
  // changed the list.
  bool try_remove_store_load_pair(TAsmList* list, tai* item);
  bool try_remove_other_pattern(TAsmList* list, tai* item);
};

#endif
