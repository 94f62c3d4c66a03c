#ifndef ZEK_WASM_CPUPARA_H
#define ZEK_WASM_CPUPARA_H

// The WebAssembly parameter manager: parameters are the function's
// numbered locals and nothing travels in linear memory.  init_cpupara
// installs it as the parameter manager at start-up.

#include "codegen/paramgr.h"

// Internal error: asked how a value parameter without a type is passed.
inline constexpr int32_t ie_paramgr_by_reference_not_built = 2026121270;

class tarraydef;
class trecorddef;

class tcpuparamanager : public tparamanager {
public:
  // By address: var, out and constref always; value kinds by the type
  // (non-empty static and open arrays, records other than single-field
  // ones or passed as const, short and long strings, old-style objects,
  // formal and variant parameters, sets wider than a register, method
  // pointers outside the C-like conventions).
  bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                     tproccalloption calloption) override;
  // The shared rules, then single-field records come back as values, then
  // the generic rule.
  bool result_via_hidden_parameter(const tdef* result, const tabstractprocdef* routine) override;
  bool assembler_routine_needs_result_variable(const tdef* result,
                                               const tabstractprocdef* routine) override;
  bool passes_hidden_high_parameter(tvarspez kind, const tdef* def,
                                    tproccalloption calloption) override;
  // Arrays of const always; otherwise when a high parameter is passed.
  bool open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                        tproccalloption calloption) override;
  // Every parameter is one numbered local: one reference part whose
  // offset is its position in the signature; the area is empty.
  int32_t assign_parameter_locations(tabstractprocdef* signature, tcallercallee side) override;
  int32_t assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                  tcallercallee side) override;
  // Every part counts as on the stack.
  bool location_part_on_stack(const TCGParaLocation* part) override;

  // A record of 1, 2, 4 or 8 bytes with exactly one instance field, which
  // is itself a single-field record or a single-element array when it is
  // a record or an array.
  static bool is_single_field_record(const trecorddef* def);
  // An array of 1, 2, 4 or 8 bytes with exactly one element.
  static bool is_single_element_array(const tarraydef* def);
};

// Makes the WebAssembly parameter manager the parameter manager (once;
// later calls keep the one there).
void init_cpupara();

#endif
