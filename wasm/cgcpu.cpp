// The WebAssembly register-level generator: virtual registers and their
// mapping to locals.

#include "wasm/cgcpu.h"

#include "base/verbose.h"
#include "wasm/cpupi.h"
#include "wasm/rgcpu.h"

namespace {

// The caller supplies the error code, so the report tells which kind of register was requested
// before setup_register_allocators had filled its slot.
trgobj* allocator_or_error(trgobj* allocator, int32_t error) {
  if (allocator == nullptr) report_internal_error(error);
  return allocator;
}

}  // namespace

TCgWasm::~TCgWasm() { free_allocators(); }

// Clearing each slot after the delete makes repeated calls harmless, since deleting null does
// nothing. Setup, release and the destructor can therefore all call this without tracking who
// freed last.
void TCgWasm::free_allocators() {
  for (TRegisterType type : {R_INTREGISTER, R_FPUREGISTER, R_MMREGISTER, R_FUNCREFREGISTER,
                             R_EXTERNREFREGISTER}) {
    delete allocators[type];
    allocators[type] = nullptr;
  }
}

void TCgWasm::setup_register_allocators() {
  // Allocators left from an earlier setup must go before their slots are overwritten below, or
  // they would leak.
  free_allocators();
  tcg::setup_register_allocators();
  const tcpuregisterarray usable{0};
  auto make = [&usable](TRegisterType type, TSubRegister sub) {
    return new trgcpu(type, sub, usable, first_wasm_virtual_register, tcpuregisterset{});
  };
  // The subregister given here does not restrict later requests: new_int_register asks this same
  // allocator for R_SUBQ as well as R_SUBD.
  allocators[R_INTREGISTER] = make(R_INTREGISTER, R_SUBD);
  allocators[R_FPUREGISTER] = make(R_FPUREGISTER, R_SUBFS);
  allocators[R_MMREGISTER] = make(R_MMREGISTER, R_SUBNONE);
  allocators[R_FUNCREFREGISTER] = make(R_FUNCREFREGISTER, R_SUBNONE);
  allocators[R_EXTERNREFREGISTER] = make(R_EXTERNREFREGISTER, R_SUBNONE);
}

void TCgWasm::release_register_allocators() {
  free_allocators();
  tcg::release_register_allocators();
}

TRegister TCgWasm::new_int_register(TAsmList* list, TCgSize size) {
  trgobj* allocator = allocator_or_error(allocators[R_INTREGISTER], ie_cg_no_int_allocator);
  return allocator->new_virtual_register(list,
                                         size == OS_64 || size == OS_S64 ? R_SUBQ : R_SUBD);
}

// Addresses come from the same allocator as integers; only the error code differs.
TRegister TCgWasm::new_address_register(TAsmList* list) {
  trgobj* allocator = allocator_or_error(allocators[R_INTREGISTER], ie_cg_no_address_allocator);
  return allocator->new_virtual_register(list, R_SUBD);
}

TRegister TCgWasm::new_float_register(TAsmList* list, TCgSize size) {
  trgobj* allocator = allocator_or_error(allocators[R_FPUREGISTER], ie_cg_no_float_allocator);
  return allocator->new_virtual_register(list, size == OS_F64 ? R_SUBFD : R_SUBFS);
}

TRegister TCgWasm::new_funcref_register(TAsmList* list) {
  trgobj* allocator =
      allocator_or_error(allocators[R_FUNCREFREGISTER], ie_cg_no_temp_allocator);
  return allocator->new_virtual_register(list, R_SUBNONE);
}

TRegister TCgWasm::new_externref_register(TAsmList* list) {
  trgobj* allocator =
      allocator_or_error(allocators[R_EXTERNREFREGISTER], ie_cg_no_temp_allocator);
  return allocator->new_virtual_register(list, R_SUBNONE);
}

// One call on the integer allocator handles all register types, because it receives the whole
// allocators array. The cast relies on setup having stored a trgcpu in that slot.
void TCgWasm::run_register_allocation(TAsmList* list, tai* header) {
  auto* integers = static_cast<trgcpu*>(
      allocator_or_error(allocators[R_INTREGISTER], ie_cg_no_int_allocator));
  integers->map_registers_to_locals(list, header, allocators);
}

// When current_procinfo is null or of another class, the cast yields null and the label is emitted
// without being registered.
void TCgWasm::emit_goto_target_label(TAsmList* list, TAsmLabel* label) {
  // The post-processing must know every label a goto targets.
  if (auto* info = dynamic_cast<tcpuprocinfo*>(current_procinfo)) info->register_goto_label(label);
  tcg::emit_goto_target_label(list, label);
}

void create_wasm_low_level_generator() { current_code_generator = new TCgWasm; }
