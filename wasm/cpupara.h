#ifndef ZEK_WASM_CPUPARA_H
#define ZEK_WASM_CPUPARA_H

// The WebAssembly parameter manager.  Every parameter is a parameter of
// the function's WebAssembly signature and every result a function
// result: the caller leaves the arguments on the operand stack in order,
// the callee finds parameter n in local n, and the result is left on the
// operand stack.  A location made here is one LOC_REFERENCE part with
// alignment 1 whose displacement is the parameter's number, based on
// evalstacktopptr on the caller side and localsstackptr on the callee side.
// init_cpupara installs it as the parameter manager at start-up.
//
//   routine->compute_param_locations(calleeside);
//   // parameter i: callee_location.first_location->stack_ref == {localsstackptr, i}

#include <memory>
#include <vector>

#include "codegen/paramgr.h"

class tarraydef;
class trecorddef;

// Internal errors: asked how a value parameter without a type is passed; a
// record parameter with a floating-point field whose value type is neither
// f32 nor f64; variable arguments assigned on the callee side.
inline constexpr int32_t ie_paramgr_by_reference_not_built = 2026121270;
inline constexpr int32_t ie_wasm_float_record_value_type = 2021101401;
inline constexpr int32_t ie_wasm_varargs_callee_side = 2019021924;

// The variable arguments of a call (the call node owns them).
using tvarargsparalist = std::vector<std::unique_ptr<tparavarsym>>;

class tcpuparamanager : public tparamanager {
public:
  // The callee always works on its own copy: false.
  bool parameter_used_in_place(const TCGPara& location) override;
  // The shared rules, then single-field records come back as values, then
  // the generic rule.
  bool result_via_hidden_parameter(const tdef* result, const tabstractprocdef* routine) override;
  // Arrays of const always; otherwise the generic answer.
  bool open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                        tproccalloption calloption) override;
  // By address: var, out and constref always; value kinds by the type
  // (non-empty static and open arrays, records other than single-field
  // ones or passed as const, short and long strings, old-style objects,
  // formal and variant parameters, sets wider than a register, method
  // pointers outside the C-like conventions).
  bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                     tproccalloption calloption) override;
  int32_t parameter_stack_size(tvarspez kind, const tdef* def,
                               tproccalloption calloption) override;
  // Super-register 0 only.
  tcpuregisterarray callee_saved_int_registers(tproccalloption calloption) override;
  // Every parameter of the signature (hidden ones included) gets its
  // numbered location for the side, then the result location is stored;
  // answers the number of parameters.
  int32_t assign_parameter_locations(tabstractprocdef* signature, tcallercallee side) override;
  // Void: a LOC_VOID part; otherwise the evaluation-stack reference, sized
  // 4 bytes for a constructor.
  void function_result_location(TCGPara& location, tabstractprocdef* routine,
                                tcallercallee side, tdef* forced) override;
  int32_t assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                  tcallercallee side) override;
  // The same with the variable arguments of a call, which follow the
  // parameters in the numbering (caller side only: internal error
  // 2019021924 on the callee side); answers the number of parameters and
  // variable arguments together.
  int32_t assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                  tcallercallee side,
                                                  tvarargsparalist* varargs);
  // Every part counts as on the stack.
  bool location_part_on_stack(const TCGParaLocation* part) override;
  // WebAssembly signatures must agree exactly: true.
  bool signature_must_match_exactly(const tparavarsym* parameter) override;

  // A record of 1, 2, 4 or 8 bytes with exactly one instance field, which
  // is itself a single-field record or a single-element array when it is
  // a record or an array.
  static bool is_single_field_record(const trecorddef* def);
  // An array of 1, 2, 4 or 8 bytes with exactly one element.
  static bool is_single_element_array(const tarraydef* def);

private:
  // The signature's parameters numbered from 0 for the side; answers
  // their number.
  int32_t assign_locations_of_list(tabstractprocdef* signature, tcallercallee side);
  // The location of one parameter for the side, with displacement n.
  void assign_parameter_location(tabstractprocdef* signature, tcallercallee side,
                                 tparavarsym* parameter, int32_t n);
};

// Makes the WebAssembly parameter manager the parameter manager (once;
// later calls keep the one there).
void init_cpupara();

#endif
