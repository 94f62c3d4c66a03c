// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.

#include "asmlists/aasmtai.h"
#include "base/verbose.h"
#include "codegen/cgobj.h"
#include "codegen/rgobj.h"

// ---------------------------------------------------------------------------
// Spilling and translation of the register allocator: the spill code is not
// built yet.  The operations that need it report internal error 2026142005.

namespace {
[[noreturn]] void spilling_not_built(const char* operation) {
  report_internal_error_with_text(ie_rg_spilling_not_built, operation);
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
