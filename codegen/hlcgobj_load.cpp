// The high-level code generator: loads, stores, moves and copies.

#include "codegen/hlcgobj.h"

void thlcgobj::store_constant_to_memory(TAsmList*, tdef*, int64_t, const treference&) {
  hlcg_operation_not_built("thlcgobj.store_constant_to_memory");
}
void thlcgobj::store_constant_to_location(TAsmList*, tdef*, int64_t, const tlocation&) {
  hlcg_operation_not_built("thlcgobj.store_constant_to_location");
}
void thlcgobj::store_register_to_unaligned_memory(TAsmList*, tdef*, tdef*, TRegister,
                                                  const treference&) {
  hlcg_operation_not_built("thlcgobj.store_register_to_unaligned_memory");
}
void thlcgobj::store_register_to_location(TAsmList*, tdef*, tdef*, TRegister, const tlocation&) {
  hlcg_operation_not_built("thlcgobj.store_register_to_location");
}
void thlcgobj::load_unaligned_memory_to_register(TAsmList*, tdef*, tdef*, const treference&,
                                                 TRegister) {
  hlcg_operation_not_built("thlcgobj.load_unaligned_memory_to_register");
}
void thlcgobj::copy_memory_to_memory(TAsmList*, tdef*, tdef*, const treference&,
                                     const treference&) {
  hlcg_operation_not_built("thlcgobj.copy_memory_to_memory");
}
void thlcgobj::load_location_to_register(TAsmList*, tdef*, tdef*, const tlocation&, TRegister) {
  hlcg_operation_not_built("thlcgobj.load_location_to_register");
}
void thlcgobj::store_location_to_memory(TAsmList*, tdef*, tdef*, const tlocation&,
                                        const treference&) {
  hlcg_operation_not_built("thlcgobj.store_location_to_memory");
}
void thlcgobj::copy_float_memory_to_memory(TAsmList*, tdef*, tdef*, const treference&,
                                           const treference&) {
  hlcg_operation_not_built("thlcgobj.copy_float_memory_to_memory");
}
void thlcgobj::load_location_to_float_register(TAsmList*, tdef*, tdef*, const tlocation&,
                                               TRegister) {
  hlcg_operation_not_built("thlcgobj.load_location_to_float_register");
}
void thlcgobj::store_float_location_to_memory(TAsmList*, tdef*, tdef*, const tlocation&,
                                              const treference&) {
  hlcg_operation_not_built("thlcgobj.store_float_location_to_memory");
}
void thlcgobj::store_float_register_to_location(TAsmList*, tdef*, tdef*, TRegister,
                                                const tlocation&) {
  hlcg_operation_not_built("thlcgobj.store_float_register_to_location");
}
void thlcgobj::copy_vector_memory_to_memory(TAsmList*, tdef*, tdef*, const treference&,
                                            const treference&, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.copy_vector_memory_to_memory");
}
void thlcgobj::load_location_to_vector_register(TAsmList*, tdef*, tdef*, const tlocation&,
                                                TRegister, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.load_location_to_vector_register");
}
void thlcgobj::store_vector_register_to_location(TAsmList*, tdef*, tdef*, TRegister,
                                                 const tlocation&, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.store_vector_register_to_location");
}
void thlcgobj::store_location_to_memory_through_vector_register(TAsmList*, tdef*, tdef*,
                                                                const tlocation&, const treference&,
                                                                pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.store_location_to_memory_through_vector_register");
}
void thlcgobj::apply_vector_op_memory_to_register(TAsmList*, topcg, tdef*, const treference&,
                                                  TRegister, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.apply_vector_op_memory_to_register");
}
void thlcgobj::apply_vector_op_location_to_register(TAsmList*, topcg, tdef*, const tlocation&,
                                                    TRegister, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.apply_vector_op_location_to_register");
}
void thlcgobj::apply_vector_op_register_to_memory(TAsmList*, topcg, tdef*, TRegister,
                                                  const treference&, pmmshuffle) {
  hlcg_operation_not_built("thlcgobj.apply_vector_op_register_to_memory");
}
