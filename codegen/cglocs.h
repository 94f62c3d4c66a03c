#ifndef ZEK_CODEGEN_CGLOCS_H
#define ZEK_CODEGEN_CGLOCS_H

// Small helpers of the code generator and its node passes: the list that
// code goes into and the families of location kinds.

#include <cstdint>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "codegen/cgobj.h"
#include "symbols/defutil.h"

// The list of the current assembler data that code goes into.
inline TAsmList* code_list() { return current_asm_data->current_list.get(); }

// A new jump label of the current assembler data.
inline TAsmLabel* new_label() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_jump_label(label);
  return label;
}

// Places the label in the list.
inline void place_label(TAsmList* list, TAsmLabel* label) {
  current_code_generator->emit_label(list, label);
}

// Appends a marker of the kind to the list.
inline void append_marker(TAsmList* list, TAsmMarker marker) {
  list->append_item(new tai_marker(marker));
}

// An integer register, constant or not.
inline bool is_register_kind(TCGLoc kind) { return kind == LOC_REGISTER || kind == LOC_CREGISTER; }
// A floating-point register, constant or not.
inline bool is_float_register_kind(TCGLoc kind) {
  return kind == LOC_FPUREGISTER || kind == LOC_CFPUREGISTER;
}
// A vector register, constant or not.
inline bool is_vector_register_kind(TCGLoc kind) {
  return kind == LOC_MMREGISTER || kind == LOC_CMMREGISTER;
}
// A bit range of an integer register, constant or not.
inline bool is_subset_register_kind(TCGLoc kind) {
  return kind == LOC_SUBSETREG || kind == LOC_CSUBSETREG;
}
// Memory, constant or not.
inline bool is_memory_kind(TCGLoc kind) { return kind == LOC_REFERENCE || kind == LOC_CREFERENCE; }
// A bit range of memory, constant or not.
inline bool is_subset_memory_kind(TCGLoc kind) {
  return kind == LOC_SUBSETREF || kind == LOC_CSUBSETREF;
}
// Any register: integer, floating-point or vector, constant or not.
inline bool is_any_register_kind(TCGLoc kind) {
  return is_register_kind(kind) || is_float_register_kind(kind) || is_vector_register_kind(kind);
}

// The location is an integer register, constant or not.
inline bool is_register_location(const tlocation& location) {
  return is_register_kind(location.kind);
}
// The location is memory, constant or not.
inline bool is_memory_location(const tlocation& location) { return is_memory_kind(location.kind); }

// How far left a register part's value is to be shifted; 0 for a stack
// part, whose slot shares the shift's storage.
inline int32_t left_shift_of(const TCGParaLocation* part) {
  if (is_memory_kind(part->loc_kind) || part->shift_bits >= 0) return 0;
  return -part->shift_bits;
}

// The bit range of the register: `width` bits from bit `start` of a
// container of the size.
inline tsubsetregister subset_register(TRegister reg, int32_t start, int32_t width, TCgSize size) {
  tsubsetregister field{};
  field.container_reg = reg;
  field.start_bit = static_cast<uint8_t>(start);
  field.bit_count = static_cast<uint8_t>(width);
  field.container_size = size;
  return field;
}

// The reference moved on by one unit of the bits.
inline treference next_unit(const treference& reference, int32_t unit_bits) {
  treference result = reference;
  result.displacement += unit_bits / 8;
  return result;
}

// The unsigned 64-bit working type of the bit-field operations.
inline tdef* w64() { return int_type_for_size_class(OS_64); }

#endif
