// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "asmlists/aasmtai.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/hlcgobj.h"
#include "codegen/rgobj.h"

// ---------------------------------------------------------------------------
// Spilling and translation of the register allocator: the spill code is not
// built yet.  The operations that need it report internal error 2026142005.

namespace {
[[noreturn]] void spilling_not_built(const char* operation) {
  report_internal_error_with_text(ie_rg_spilling_not_built, operation);
}
[[noreturn]] void cg_operation_not_built(const char* operation) {
  report_internal_error_with_text(ie_cg_operation_not_built, operation);
}
}  // namespace

// Spill-code registers take the allocator's default sub-register.
TSubRegister trgobj::subregister_for_spilling(TRegister) { return default_subregister; }
// The generic rewrite never uses memory operands directly.
bool trgobj::replace_register_by_memory(TAsmList*, tai_cpu_abstract*, TSuperRegister,
                                        const treference&) {
  return false;
}
void trgobj::emit_spill_load(TAsmList*, tai*, const treference&, TRegister, TRegister) {
  spilling_not_built("trgobj.emit_spill_load");
}
void trgobj::emit_spill_store(TAsmList*, tai*, const treference&, TRegister, TRegister) {
  spilling_not_built("trgobj.emit_spill_store");
}
bool trgobj::note_operand_spill_usage(tspillregsinfo&, const tsuperregisterset&,
                                      tai_cpu_abstract*, int32_t) {
  spilling_not_built("trgobj.note_operand_spill_usage");
}
void trgobj::replace_spilled_operand_registers(const tspillregsinfo&, tai_cpu_abstract*,
                                               int32_t) {
  spilling_not_built("trgobj.replace_spilled_operand_registers");
}
bool trgobj::rewrite_instruction_for_spills(TAsmList*, tai_cpu_abstract*,
                                            const tsuperregisterset&, Tspill_temp_list&) {
  spilling_not_built("trgobj.rewrite_instruction_for_spills");
}
void trgobj::allocate_spill_temp(TAsmList*, Tspill_temp_list&, TSuperRegister) {
  spilling_not_built("trgobj.allocate_spill_temp");
}
bool trgobj::insert_spill_code(TAsmList*, tai*) { spilling_not_built("trgobj.insert_spill_code"); }
void trgobj::set_initial_spill_location(TSuperRegister, const treference&) {
  spilling_not_built("trgobj.set_initial_spill_location");
}
// A register of the allocator's type becomes its colour.
void trgobj::translate_register(TRegister& reg) {
  if (register_type_of(reg) != register_type) report_internal_error(ie_rg_translate_other_type);
  const TSuperRegister s = super_register_of(reg);
  if (s >= max_register) report_internal_error(ie_rg_use_not_handed_out);
  set_super_register(reg, register_info[s].colour);
}
// A list whose registers are all physical stays as it is.
void trgobj::translate_registers(TAsmList*) {
  if (max_register == first_imaginary) return;
  spilling_not_built("trgobj.translate_registers");
}

// ---------------------------------------------------------------------------
// Slots of the low-level code generator whose generic behaviour is not
// built yet: internal error 2026142003 naming the operation.

void tcg::pass_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&) {
  cg_operation_not_built("tcg.pass_register_as_parameter");
}
void tcg::pass_constant_as_parameter(TAsmList*, TCgSize, int64_t, const TCGPara&) {
  cg_operation_not_built("tcg.pass_constant_as_parameter");
}
void tcg::pass_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_memory_as_parameter");
}
void tcg::copy_memory_into_memory_parameter(TAsmList*, TCgSize, int64_t, const treference&,
                                            const treference&, const TCGPara&,
                                            const TCGParaLocation&) {
  cg_operation_not_built("tcg.copy_memory_into_memory_parameter");
}
void tcg::pass_address_as_parameter(TAsmList*, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_address_as_parameter");
}
void tcg::store_constant_to_memory(TAsmList*, TCgSize, int64_t, const treference&) {
  cg_operation_not_built("tcg.store_constant_to_memory");
}
void tcg::store_register_to_unaligned_memory(TAsmList*, TCgSize, TCgSize, TRegister,
                                             const treference&) {
  cg_operation_not_built("tcg.store_register_to_unaligned_memory");
}
void tcg::load_unaligned_memory_to_register(TAsmList*, TCgSize, TCgSize, const treference&,
                                            TRegister) {
  cg_operation_not_built("tcg.load_unaligned_memory_to_register");
}
void tcg::copy_memory_to_memory(TAsmList*, TCgSize, TCgSize, const treference&,
                                const treference&) {
  cg_operation_not_built("tcg.copy_memory_to_memory");
}
void tcg::pass_float_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&) {
  cg_operation_not_built("tcg.pass_float_register_as_parameter");
}
void tcg::pass_float_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&) {
  cg_operation_not_built("tcg.pass_float_memory_as_parameter");
}
void tcg::move_int_register_to_float_register(TAsmList*, TCgSize, TCgSize, TRegister,
                                              TRegister) {
  cg_operation_not_built("tcg.move_int_register_to_float_register");
}
void tcg::move_float_register_to_int_register(TAsmList*, TCgSize, TCgSize, TRegister,
                                              TRegister) {
  cg_operation_not_built("tcg.move_float_register_to_int_register");
}
void tcg::pass_vector_register_as_parameter(TAsmList*, TCgSize, TRegister, const TCGPara&,
                                            pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_register_as_parameter");
}
void tcg::pass_vector_memory_as_parameter(TAsmList*, TCgSize, const treference&, const TCGPara&,
                                          pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_memory_as_parameter");
}
void tcg::pass_vector_location_as_parameter(TAsmList*, const tlocation&, const TCGPara&,
                                            pmmshuffle) {
  cg_operation_not_built("tcg.pass_vector_location_as_parameter");
}
void tcg::apply_vector_op_memory_to_register(TAsmList*, topcg, TCgSize, const treference&,
                                             TRegister, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_memory_to_register");
}
void tcg::apply_vector_op_location_to_register(TAsmList*, topcg, TCgSize, const tlocation&,
                                               TRegister, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_location_to_register");
}
void tcg::apply_vector_op_register_to_memory(TAsmList*, topcg, TCgSize, TRegister,
                                             const treference&, pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_register_to_memory");
}
void tcg::apply_vector_op_location_register_into_register(TAsmList*, topcg, TCgSize,
                                                          const tlocation&, TRegister, TRegister,
                                                          pmmshuffle) {
  cg_operation_not_built("tcg.apply_vector_op_location_register_into_register");
}
void tcg::move_int_register_to_vector_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister,
                                               pmmshuffle) {
  cg_operation_not_built("tcg.move_int_register_to_vector_register");
}
void tcg::move_vector_register_to_int_register(TAsmList*, TCgSize, TCgSize, TRegister, TRegister,
                                               pmmshuffle) {
  cg_operation_not_built("tcg.move_vector_register_to_int_register");
}
void tcg::apply_op_constant_to_memory(TAsmList*, topcg, TCgSize, int64_t, const treference&) {
  cg_operation_not_built("tcg.apply_op_constant_to_memory");
}
void tcg::apply_op_register_to_memory(TAsmList*, topcg, TCgSize, TRegister, const treference&) {
  cg_operation_not_built("tcg.apply_op_register_to_memory");
}
void tcg::apply_op_memory_to_register(TAsmList*, topcg, TCgSize, const treference&, TRegister) {
  cg_operation_not_built("tcg.apply_op_memory_to_register");
}
void tcg::apply_op_constant_register_into_register(TAsmList*, topcg, TCgSize, int64_t, TRegister,
                                                   TRegister) {
  cg_operation_not_built("tcg.apply_op_constant_register_into_register");
}
void tcg::apply_op_registers_into_register(TAsmList*, topcg, TCgSize, TRegister, TRegister,
                                           TRegister) {
  cg_operation_not_built("tcg.apply_op_registers_into_register");
}
void tcg::apply_op_constant_register_into_register_checked(TAsmList*, topcg, TCgSize, int64_t,
                                                           TRegister, TRegister, tlocation&) {
  cg_operation_not_built("tcg.apply_op_constant_register_into_register_checked");
}
void tcg::apply_op_registers_into_register_checked(TAsmList*, topcg, TCgSize, TRegister,
                                                   TRegister, TRegister, tlocation&) {
  cg_operation_not_built("tcg.apply_op_registers_into_register_checked");
}
void tcg::apply_unary_op_to_register(TAsmList*, topcg, TCgSize, TRegister) {
  cg_operation_not_built("tcg.apply_unary_op_to_register");
}
void tcg::apply_unary_op_to_memory(TAsmList*, topcg, TCgSize, const treference&) {
  cg_operation_not_built("tcg.apply_unary_op_to_memory");
}
void tcg::compare_constant_with_register_and_jump(TAsmList*, TCgSize, TOpCmp, int64_t, TRegister,
                                                  TAsmLabel*) {
  cg_operation_not_built("tcg.compare_constant_with_register_and_jump");
}
void tcg::compare_constant_with_memory_and_jump(TAsmList*, TCgSize, TOpCmp, int64_t,
                                                const treference&, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_constant_with_memory_and_jump");
}
void tcg::compare_memory_with_register_and_jump(TAsmList*, TCgSize, TOpCmp, const treference&,
                                                TRegister, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_memory_with_register_and_jump");
}
void tcg::compare_register_with_memory_and_jump(TAsmList*, TCgSize, TOpCmp, TRegister,
                                                const treference&, TAsmLabel*) {
  cg_operation_not_built("tcg.compare_register_with_memory_and_jump");
}
void tcg::simplify_op_with_constant(TCgSize, topcg&, int64_t&) {
  cg_operation_not_built("tcg.simplify_op_with_constant");
}
void tcg::copy_block_through_runtime_move(TAsmList*, const treference&, const treference&,
                                          int64_t) {
  cg_operation_not_built("tcg.copy_block_through_runtime_move");
}
void tcg::copy_unaligned_block(TAsmList*, const treference&, const treference&, int64_t) {
  cg_operation_not_built("tcg.copy_unaligned_block");
}
void tcg::emit_overflow_check_at(TAsmList*, const tlocation&, tdef*, const tlocation&) {
  cg_operation_not_built("tcg.emit_overflow_check_at");
}
void tcg::save_used_registers(TAsmList*) { cg_operation_not_built("tcg.save_used_registers"); }
void tcg::restore_used_registers(TAsmList*) {
  cg_operation_not_built("tcg.restore_used_registers");
}
void tcg::adjust_self_parameter(TAsmList*, tprocdef*, int32_t) {
  cg_operation_not_built("tcg.adjust_self_parameter");
}
void tcg::divide_by_constant(TAsmList*, TCgSize, int64_t, TRegister, TRegister) {
  cg_operation_not_built("tcg.divide_by_constant");
}
TRegister tcg::load_symbol_address_indirect(TAsmList*, const std::string&, const tindsymflags&) {
  cg_operation_not_built("tcg.load_symbol_address_indirect");
}

// ---------------------------------------------------------------------------
// High-level code generator: single bits.  Internal error 2026143301
// naming the operation.

void thlcgobj::test_bit_register_index_in_register(TAsmList*, tdef*, tdef*, tdef*, TRegister,
                                                   TRegister, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_register_index_in_register");
}
void thlcgobj::test_bit_constant_index_in_memory(TAsmList*, tdef*, tdef*, int64_t,
                                                 const treference&, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_constant_index_in_memory");
}
void thlcgobj::test_bit_constant_index_in_register(TAsmList*, tdef*, tdef*, int64_t, TRegister,
                                                   TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_constant_index_in_register");
}
void thlcgobj::test_bit_constant_index_in_subset_register(TAsmList*, tdef*, tdef*, int64_t,
                                                          const tsubsetregister&, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_constant_index_in_subset_register");
}
void thlcgobj::test_bit_register_index_in_memory(TAsmList*, tdef*, tdef*, tdef*, TRegister,
                                                 const treference&, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_register_index_in_memory");
}
void thlcgobj::test_bit_register_index_in_location(TAsmList*, tdef*, tdef*, tdef*, TRegister,
                                                   const tlocation&, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_register_index_in_location");
}
void thlcgobj::test_bit_constant_index_in_location(TAsmList*, tdef*, tdef*, int64_t,
                                                   const tlocation&, TRegister) {
  hlcg_operation_not_built("thlcgobj.test_bit_constant_index_in_location");
}
void thlcgobj::set_or_clear_bit_register_index_in_register(TAsmList*, bool, tdef*, tdef*, TRegister,
                                                           TRegister) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_register_index_in_register");
}
void thlcgobj::set_or_clear_bit_constant_index_in_memory(TAsmList*, bool, tdef*, int64_t,
                                                         const treference&) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_constant_index_in_memory");
}
void thlcgobj::set_or_clear_bit_constant_index_in_register(TAsmList*, bool, tdef*, int64_t,
                                                           TRegister) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_constant_index_in_register");
}
void thlcgobj::set_or_clear_bit_constant_index_in_subset_register(TAsmList*, bool, tdef*, int64_t,
                                                                  const tsubsetregister&) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_constant_index_in_subset_register");
}
void thlcgobj::set_or_clear_bit_register_index_in_memory(TAsmList*, bool, tdef*, tdef*, TRegister,
                                                         const treference&) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_register_index_in_memory");
}
void thlcgobj::set_or_clear_bit_register_index_in_location(TAsmList*, bool, tdef*, tdef*, TRegister,
                                                           const tlocation&) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_register_index_in_location");
}
void thlcgobj::set_or_clear_bit_constant_index_in_location(TAsmList*, bool, tdef*, int64_t,
                                                           const tlocation&) {
  hlcg_operation_not_built("thlcgobj.set_or_clear_bit_constant_index_in_location");
}
