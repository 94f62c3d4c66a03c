// The high-level code generator: loads, stores, moves and copies of
// integer, floating-point and vector values between constants, registers,
// memory and locations.

#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "codegen/hlcgobj.h"
#include "symbols/symbase.h"

namespace {

// The shuffle that a vector operation through memory passes on: the given
// one, or a copy with merged nibbles when it moves elements.
struct toperationshuffle {
  // The parameter hides the field of the same name, so the bare name in the test and in the copy
  // is the caller's pointer, and this-> is needed to redirect the field. A shuffle that moves no
  // elements is passed on as the same pointer, without a copy.
  explicit toperationshuffle(pmmshuffle shuffle) : shuffle(shuffle) {
    if (shuffle_moves_elements(shuffle)) {
      copy = *shuffle;
      shuffle_merge_nibbles(&copy);
      this->shuffle = &copy;
    }
  }
  // Points either at the caller's shuffle or at the copy field of this same object. In the second
  // case it is valid just as long as the object lives, and a copied toperationshuffle would still
  // point into the first one, so keep the object in place until the last call that uses the
  // pointer.
  pmmshuffle shuffle;
  // Filled when the given shuffle moves elements; otherwise it plays no part and the pointer above
  // leads to the caller's data.
  tmmshuffle copy;
};

}  // namespace

// The constant goes through a fresh integer register. It is loaded as def already, so the store
// names def on both sides and has nothing to convert.
void thlcgobj::store_constant_to_memory(TAsmList* list, tdef* def, int64_t value,
                                        const treference& reference) {
  const TRegister reg = new_int_register(list, def);
  load_constant_to_register(list, def, value, reg);
  store_register_to_memory(list, def, def, reg, reference);
}

// One type is enough here, that of the destination, because a constant has no stored form to
// convert from. Float and vector registers are not accepted as destinations and end in the
// internal error.
void thlcgobj::store_constant_to_location(TAsmList* list, tdef* def, int64_t value,
                                          const tlocation& location) {
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      load_constant_to_register(list, def, value, location.reg);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
      store_constant_to_subset_register(list, def, value, location.sub_reg);
      break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      store_constant_to_subset_memory(list, def, value, location.sub_ref);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      store_constant_to_memory(list, def, value, location.mem_ref);
      break;
    default:
      report_internal_error(ie_hlcg_store_constant_to_location);
  }
}

// Emits the same code as an ordinary store, so it relies on store_register_to_memory coping with
// whatever alignment the reference carries.
void thlcgobj::store_register_to_unaligned_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                                  TRegister reg, const treference& reference) {
  store_register_to_memory(list, from_def, to_def, reg, reference);
}

// from_def describes the value in reg and to_def the place it goes to. Both are handed on
// unchanged, so any widening or narrowing is left to the routine chosen for the location kind.
// Float registers are not accepted as destinations.
void thlcgobj::store_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                          TRegister reg, const tlocation& location) {
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      move_register_to_register(list, from_def, to_def, reg, location.reg);
      break;
    // An integer register holds a single value and the caller gives no element layout, so the move
    // is made as a scalar one.
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      move_int_register_to_vector_register(list, from_def, to_def, reg, location.reg,
                                           scalar_move_shuffle);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
      store_register_to_subset_register(list, from_def, to_def, reg, location.sub_reg);
      break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      store_register_to_subset_memory(list, from_def, to_def, reg, location.sub_ref);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      store_register_to_memory(list, from_def, to_def, reg, location.mem_ref);
      break;
    default:
      report_internal_error(ie_hlcg_store_register_to_location);
  }
}

// The counterpart of store_register_to_unaligned_memory: it relies in the same way on the ordinary
// load coping with the alignment of the reference.
void thlcgobj::load_unaligned_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 const treference& reference, TRegister reg) {
  load_memory_to_register(list, from_def, to_def, reference, reg);
}

void thlcgobj::copy_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                     const treference& source, const treference& destination) {
  // Copying a place onto itself emits nothing, and the test comes first so that no register is
  // taken for it.
  if (references_equal(source, destination)) return;
  // The register has the destination's type, so the load does the whole conversion and the store
  // is a plain one. With a 1-byte source and a 4-byte destination, the load widens 1 to 4 bytes
  // and the store writes 4 bytes as they are.
  const TRegister reg = new_int_register(list, to_def);
  load_memory_to_register(list, from_def, to_def, source, reg);
  store_register_to_memory(list, to_def, to_def, reg, destination);
}

// The reading counterpart of store_register_to_location, with constants accepted as well. Float
// and vector registers end in the internal error, so callers holding such values must use the
// float or vector methods below.
void thlcgobj::load_location_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                         const tlocation& location, TRegister reg) {
  switch (location.kind) {
    // from_def is not consulted for a constant: the value is loaded directly in the form the
    // register is to have.
    case LOC_CONSTANT:
      load_constant_to_register(list, to_def, location.const_value, reg);
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
      move_register_to_register(list, from_def, to_def, location.reg, reg);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
      load_subset_register_to_register(list, from_def, to_def, location.sub_reg, reg);
      break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      load_subset_memory_to_register(list, from_def, to_def, location.sub_ref, reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      load_memory_to_register(list, from_def, to_def, location.mem_ref, reg);
      break;
    default:
      report_internal_error(ie_hlcg_load_location_to_register);
  }
}

// Picks the shortest route for the source kind. A value in a register is stored straight away,
// while the memory kinds are left to copy routines that see to their own intermediate registers.
void thlcgobj::store_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                        const tlocation& location, const treference& reference) {
  switch (location.kind) {
    case LOC_CONSTANT:
      store_constant_to_memory(list, to_def, location.const_value, reference);
      break;
    case LOC_REGISTER:
    case LOC_CREGISTER:
      store_register_to_memory(list, from_def, to_def, location.reg, reference);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
      store_subset_register_to_memory(list, from_def, to_def, location.sub_reg, reference);
      break;
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF:
      copy_subset_memory_to_memory(list, from_def, to_def, location.sub_ref, reference);
      break;
    // If the location already is the destination, copy_memory_to_memory notices it and emits
    // nothing.
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      copy_memory_to_memory(list, from_def, to_def, location.mem_ref, reference);
      break;
    default:
      report_internal_error(ie_hlcg_store_location_to_memory);
  }
}

// Floating point ---------------------------------------------------------------

void thlcgobj::copy_float_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                           const treference& source,
                                           const treference& destination) {
  // The value travels in the wider of the two types, so a conversion happens in one step and no
  // precision is lost on the way. From 4 to 8 bytes, the load widens and the store writes 8 as 8;
  // from 8 to 4, the load keeps 8 and the store narrows. With equal sizes from_def is taken.
  tdef* const through = from_def->byte_size() < to_def->byte_size() ? to_def : from_def;
  const TRegister reg = new_float_register(list, through);
  load_memory_to_float_register(list, from_def, through, source, reg);
  store_float_register_to_memory(list, through, to_def, reg, destination);
}

// Integer registers, constants and vector registers are not accepted as sources for a float
// register and end in the internal error.
void thlcgobj::load_location_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                               const tlocation& location, TRegister reg) {
  switch (location.kind) {
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      move_float_register(list, from_def, to_def, location.reg, reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      load_memory_to_float_register(list, from_def, to_def, location.mem_ref, reg);
      break;
    default:
      report_internal_error(ie_hlcg_load_location_to_float_register);
  }
}

// A value already in a float register is converted by the store itself, with no second register.
void thlcgobj::store_float_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                              const tlocation& location,
                                              const treference& reference) {
  switch (location.kind) {
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      store_float_register_to_memory(list, from_def, to_def, location.reg, reference);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE: {
      // Here the register has the destination's type, so the load converts. This differs from
      // copy_float_memory_to_memory, which goes through the wider of the two types.
      const TRegister reg = new_float_register(list, to_def);
      load_memory_to_float_register(list, from_def, to_def, location.mem_ref, reg);
      store_float_register_to_memory(list, to_def, to_def, reg, reference);
      break;
    }
    default:
      report_internal_error(ie_hlcg_store_float_location_to_memory);
  }
}

// The mirror of load_location_to_float_register, accepting the same two groups of locations.
void thlcgobj::store_float_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                                TRegister reg, const tlocation& location) {
  switch (location.kind) {
    case LOC_FPUREGISTER:
    case LOC_CFPUREGISTER:
      move_float_register(list, from_def, to_def, reg, location.reg);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      store_float_register_to_memory(list, from_def, to_def, reg, location.mem_ref);
      break;
    default:
      report_internal_error(ie_hlcg_store_float_register_to_location);
  }
}

// Vectors ----------------------------------------------------------------------

void thlcgobj::copy_vector_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                            const treference& source,
                                            const treference& destination, pmmshuffle shuffle) {
  // The register has the destination's type: the load converts from from_def, and the store sees
  // to_def on both sides.
  const TRegister reg = new_vector_register(list, to_def);
  load_memory_to_vector_register(list, from_def, to_def, source, reg, shuffle);
  store_vector_register_to_memory(list, to_def, to_def, reg, destination, shuffle);
}

// Accepts integer registers and bit-range locations besides vector registers and memory, so a
// scalar can be brought into a vector register from wherever it lives. Constants and float
// registers are not accepted.
void thlcgobj::load_location_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                const tlocation& location, TRegister reg,
                                                pmmshuffle shuffle) {
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER:
      move_int_register_to_vector_register(list, from_def, to_def, location.reg, reg, shuffle);
      break;
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      move_vector_register(list, from_def, to_def, location.reg, reg, shuffle);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: {
      // A subset has no direct route into a vector register, so it is first extracted into an
      // integer register. The extraction names from_def on both sides to keep the value
      // unconverted; the move into the vector register then does the one conversion.
      const TRegister value = new_int_register(list, from_def);
      load_location_to_register(list, from_def, from_def, location, value);
      move_int_register_to_vector_register(list, from_def, to_def, value, reg, shuffle);
      break;
    }
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      load_memory_to_vector_register(list, from_def, to_def, location.mem_ref, reg, shuffle);
      break;
    default:
      report_internal_error(ie_hlcg_load_location_to_vector_register);
  }
}

// Accepts fewer kinds than the load does: a vector value can go to a vector register or to memory,
// not back into an integer register or a subset.
void thlcgobj::store_vector_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 TRegister reg, const tlocation& location,
                                                 pmmshuffle shuffle) {
  switch (location.kind) {
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      move_vector_register(list, from_def, to_def, reg, location.reg, shuffle);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      store_vector_register_to_memory(list, from_def, to_def, reg, location.mem_ref, shuffle);
      break;
    default:
      report_internal_error(ie_hlcg_store_vector_register_to_location);
  }
}

// Serves callers that want the value to pass through a vector register even where a plain integer
// copy would do. Except for a value that is in such a register already, it is converted to to_def
// on entering the vector register, so the final store has to_def on both sides.
void thlcgobj::store_location_to_memory_through_vector_register(TAsmList* list, tdef* from_def,
                                                                tdef* to_def,
                                                                const tlocation& location,
                                                                const treference& reference,
                                                                pmmshuffle shuffle) {
  switch (location.kind) {
    case LOC_REGISTER:
    case LOC_CREGISTER: {
      const TRegister vector = new_vector_register(list, to_def);
      move_int_register_to_vector_register(list, from_def, to_def, location.reg, vector,
                                           shuffle);
      store_vector_register_to_memory(list, to_def, to_def, vector, reference, shuffle);
      break;
    }
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      // No extra register is needed, so here the store does the conversion from from_def.
      store_vector_register_to_memory(list, from_def, to_def, location.reg, reference, shuffle);
      break;
    case LOC_SUBSETREG:
    case LOC_CSUBSETREG:
    case LOC_SUBSETREF:
    case LOC_CSUBSETREF: {
      // Two registers are needed: one for the extracted value, still in from_def, and one for the
      // vector form in to_def.
      const TRegister value = new_int_register(list, from_def);
      const TRegister vector = new_vector_register(list, to_def);
      load_location_to_register(list, from_def, from_def, location, value);
      move_int_register_to_vector_register(list, from_def, to_def, value, vector, shuffle);
      store_vector_register_to_memory(list, to_def, to_def, vector, reference, shuffle);
      break;
    }
    case LOC_REFERENCE:
    case LOC_CREFERENCE: {
      const TRegister vector = new_vector_register(list, to_def);
      load_memory_to_vector_register(list, from_def, to_def, location.mem_ref, vector, shuffle);
      store_vector_register_to_memory(list, to_def, to_def, vector, reference, shuffle);
      break;
    }
    default:
      report_internal_error(ie_hlcg_store_location_through_vector_register);
  }
}

// The memory operand is loaded into a scratch register and then applied to reg, which receives the
// result. The load takes the caller's shuffle as given; the operation after it takes the form from
// toperationshuffle, because the load has already moved the elements.
void thlcgobj::apply_vector_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                                  const treference& reference, TRegister reg,
                                                  pmmshuffle shuffle) {
  const TRegister value = new_vector_register(list, def);
  load_memory_to_vector_register(list, def, def, reference, value, shuffle);
  // A named object rather than a temporary pointer, since the shuffle passed below may lie inside
  // it and must outlive the call.
  toperationshuffle operation_shuffle(shuffle);
  apply_vector_op_register_to_register(list, operation, def, value, reg,
                                       operation_shuffle.shuffle);
}

// For a register operand nothing has been moved yet, so the operation gets the caller's shuffle
// unchanged. A memory operand goes through the method above, which adjusts the shuffle after its
// load.
void thlcgobj::apply_vector_op_location_to_register(TAsmList* list, topcg operation, tdef* def,
                                                    const tlocation& location, TRegister reg,
                                                    pmmshuffle shuffle) {
  switch (location.kind) {
    case LOC_MMREGISTER:
    case LOC_CMMREGISTER:
      apply_vector_op_register_to_register(list, operation, def, location.reg, reg, shuffle);
      break;
    case LOC_REFERENCE:
    case LOC_CREFERENCE:
      apply_vector_op_memory_to_register(list, operation, def, location.mem_ref, reg, shuffle);
      break;
    default:
      report_internal_error(ie_hlcg_apply_vector_op_location);
  }
}

// A read, modify and write sequence: the old memory value is loaded, combined with reg and stored
// back. The scratch register is the target of the operation, so reg keeps its value.
void thlcgobj::apply_vector_op_register_to_memory(TAsmList* list, topcg operation, tdef* def,
                                                  TRegister reg, const treference& reference,
                                                  pmmshuffle shuffle) {
  const TRegister value = new_vector_register(list, def);
  load_memory_to_vector_register(list, def, def, reference, value, shuffle);
  toperationshuffle operation_shuffle(shuffle);
  apply_vector_op_register_to_register(list, operation, def, reg, value,
                                       operation_shuffle.shuffle);
  // The store takes the adjusted shuffle too, as the elements were already moved when the old
  // value was loaded.
  store_vector_register_to_memory(list, def, def, value, reference, operation_shuffle.shuffle);
}
