// Relocations of the linked module, the symbols and function bodies the
// linker makes itself, and their map listings.
//
// Stand-ins until the relocation passes land: each either does what needs
// no decision (nothing to patch, no thread support, no helper) or reports
// internal error 2026147001.

#include "objects/ogwasm_exe.h"

#include "base/verbose.h"

namespace {

inline constexpr int32_t ie_wexe_standin = 2026147001;

}  // namespace

void TWasmExeOutput::apply_section_relocations(TObjSection* section) {
  // Stand-in: a section without relocations needs no patching.
  if (section->Relocations != nullptr && section->Relocations->count() > 0)
    report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::script_define_symbol(const std::string& name) {
  // Stand-in: the generic SYMBOL handling for every name.
  TExeOutput::script_define_symbol(name);
}

int32_t TWasmExeOutput::indirect_table_index(int32_t) { report_internal_error(ie_wexe_standin); }

int32_t TWasmExeOutput::type_index_of_function(int32_t) {
  report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::set_stack_and_initial_memory() { report_internal_error(ie_wexe_standin); }

void TWasmExeOutput::set_tls_globals() {
  // Stand-in: nothing to set without thread support.
  if (has_thread_support()) report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::set_tls_address_globals() {
  // Stand-in: nothing to set without thread support.
  if (has_thread_support()) report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::generate_init_tls_body() {
  // Stand-in: no body without thread support.
  if (has_thread_support()) report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::generate_init_shared_memory_body() {
  // Stand-in: no body without thread support.
  if (has_thread_support()) report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::generate_invoke_helper_body() {
  // Stand-in: nothing to do while no object defines the helper.
  if (ExeSymbols.lookup("zek_wasm_invoke_helper") != nullptr)
    report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::emit_invoke_dispatch(tdynamicarray&, int32_t, int32_t, int32_t,
                                          const std::vector<int32_t>&) {
  report_internal_error(ie_wexe_standin);
}

void TWasmExeOutput::emit_invoke_call(tdynamicarray&, int32_t) {
  report_internal_error(ie_wexe_standin);
}

// Stand-ins: the listings write no lines yet.
void TWasmExeOutput::map_list_defined_functions() {}
void TWasmExeOutput::map_list_tags() {}
void TWasmExeOutput::map_list_types() {}
void TWasmExeOutput::map_list_indirect_table() {}

TWasmObjSymbol* TWasmExeOutput::make_linker_global(const std::string&, bool) {
  report_internal_error(ie_wexe_standin);
}

TWasmObjSymbol* TWasmExeOutput::make_linker_function(const std::string&, const TWasmResultType&,
                                                     const TWasmResultType&) {
  report_internal_error(ie_wexe_standin);
}
