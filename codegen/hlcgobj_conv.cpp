// The high-level code generator: location conversion.

#include "codegen/hlcgobj.h"

void thlcgobj::copy_location_out_of_register_variables(TAsmList*, tdef*, const tlocation&,
                                                       tlocation&) {
  hlcg_operation_not_built("thlcgobj.copy_location_out_of_register_variables");
}
void thlcgobj::retype_pointer_register(TAsmList*, tdef*, tdef*, TRegister&) {
  hlcg_operation_not_built("thlcgobj.retype_pointer_register");
}
void thlcgobj::retype_pointer_memory(TAsmList*, tdef*, tdef*, treference&) {
  hlcg_operation_not_built("thlcgobj.retype_pointer_memory");
}
void thlcgobj::address_record_field(TAsmList*, tdef*, tfieldvarsym*, treference&) {
  hlcg_operation_not_built("thlcgobj.address_record_field");
}
void thlcgobj::accept_undefined_register_value(TAsmList*, tdef*, TRegister) {
  hlcg_operation_not_built("thlcgobj.accept_undefined_register_value");
}
void thlcgobj::make_location_a_register(TAsmList*, tlocation&, tdef*, tdef*, bool) {
  hlcg_operation_not_built("thlcgobj.make_location_a_register");
}
void thlcgobj::make_location_a_float_register(TAsmList*, tlocation&, tdef*, bool) {
  hlcg_operation_not_built("thlcgobj.make_location_a_float_register");
}
void thlcgobj::make_location_memory(TAsmList*, tlocation&, tdef*) {
  hlcg_operation_not_built("thlcgobj.make_location_memory");
}
void thlcgobj::make_location_a_vector_register(TAsmList*, tlocation&, tdef*&, bool) {
  hlcg_operation_not_built("thlcgobj.make_location_a_vector_register");
}
void thlcgobj::memory_reference_of_location(TAsmList*, tdef*, const tlocation&, treference&, bool,
                                            int32_t) {
  hlcg_operation_not_built("thlcgobj.memory_reference_of_location");
}
void thlcgobj::turn_node_result_into_jump(TAsmList*, tnode*, TAsmLabel*, TAsmLabel*) {
  hlcg_operation_not_built("thlcgobj.turn_node_result_into_jump");
}
void thlcgobj::give_register_variable_fresh_register(TAsmList*, tnode*&, bool) {
  hlcg_operation_not_built("thlcgobj.give_register_variable_fresh_register");
}
foreachnoderesult thlcgobj::replace_register_in_node(tnode*&, void*) {
  hlcg_operation_not_built("thlcgobj.replace_register_in_node");
}
void thlcgobj::copy_into_new_register(TAsmList*, tdef*, TRegister, TRegisterType, TRegister&) {
  hlcg_operation_not_built("thlcgobj.copy_into_new_register");
}
void thlcgobj::turn_node_result_into_jump_with_new_labels(TAsmList*, tnode*) {
  hlcg_operation_not_built("thlcgobj.turn_node_result_into_jump_with_new_labels");
}
void thlcgobj::locate_record_field_by_name(TAsmList*, tabstractrecorddef*, const std::string&,
                                           const treference&, treference&, tdef*&) {
  hlcg_operation_not_built("thlcgobj.locate_record_field_by_name");
}
void thlcgobj::store_register_to_record_field(TAsmList*, tdef*, tabstractrecorddef*, TRegister,
                                              const std::string&, const treference&) {
  hlcg_operation_not_built("thlcgobj.store_register_to_record_field");
}
void thlcgobj::store_constant_to_record_field(TAsmList*, tabstractrecorddef*, int64_t,
                                              const std::string&, const treference&) {
  hlcg_operation_not_built("thlcgobj.store_constant_to_record_field");
}
void thlcgobj::load_record_field_to_register(TAsmList*, tabstractrecorddef*, tdef*,
                                             const std::string&, const treference&, TRegister) {
  hlcg_operation_not_built("thlcgobj.load_record_field_to_register");
}
void thlcgobj::load_record_field_to_new_register(TAsmList*, tabstractrecorddef*, const std::string&,
                                                 const treference&, tdef*&, TRegister&) {
  hlcg_operation_not_built("thlcgobj.load_record_field_to_new_register");
}
void thlcgobj::copy_register_variable_register(TAsmList*, tdef*, TRegister, TRegisterType,
                                               TRegister&) {
  hlcg_operation_not_built("thlcgobj.copy_register_variable_register");
}
