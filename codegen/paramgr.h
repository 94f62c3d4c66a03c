#ifndef ZEK_CODEGEN_PARAMGR_H
#define ZEK_CODEGEN_PARAMGR_H

// The parameter manager: how parameters and function results travel
// between caller and callee.  There is one global instance,
// parameter_manager, which the target's parameter unit makes at start-up
// as the WebAssembly parameter manager.  So far the questions the type
// encodings and the node passes ask are declared, answered as the
// WebAssembly manager answers them; the locations come with the code
// generator.

#include <cstdint>

#include "base/globals.h"
#include "symbols/symconst.h"

class tabstractprocdef;
class tdef;
class tparavarsym;
class trecorddef;
class tarraydef;
enum tcallercallee : uint8_t;

// Internal error: asked how a value parameter without a type is passed.
inline constexpr int32_t ie_paramgr_by_reference_not_built = 2026121270;

class tparamanager {
public:
  virtual ~tparamanager() = default;

  // Whether a parameter of that kind and type, under that calling
  // convention, is passed by reference (its address travels) rather than
  // by value.
  // By address: var, out and constref always; value kinds by the type
  // (non-empty static and open arrays, records other than single-field
  // ones or passed as const, short and long strings, old-style objects,
  // formal and variant parameters, sets wider than a register, method
  // pointers outside the C-like conventions).
  virtual bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                             tproccalloption calloption);
  // Whether the routine returns a result of that type through a hidden
  // parameter pointing at the caller's storage.
  virtual bool result_via_hidden_parameter(const tdef* result, const tabstractprocdef* routine);
  // Whether an assembler routine gets a local result variable: always;
  // asking for any other routine is internal error 2018021501.
  virtual bool assembler_routine_needs_result_variable(const tdef* result,
                                                       const tabstractprocdef* routine);
  // The shared first step of result_via_hidden_parameter: true when it
  // decides, with the decision in `answer`.
  bool result_via_hidden_parameter_common(const tdef* result, const tabstractprocdef* routine,
                                          bool& answer) const;
  // Whether a parameter of that type gets a hidden high parameter: open
  // arrays, open short strings and arrays of const outside the C-like
  // conventions.
  virtual bool passes_hidden_high_parameter(tvarspez kind, const tdef* def,
                                            tproccalloption calloption);
  // Whether the callee knows the range of the parameter: arrays of const
  // always, otherwise when a hidden high parameter is passed.
  virtual bool open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                tproccalloption calloption);
  // Whether the called routine does not use the parameter, so that the
  // caller may skip loading its value.
  virtual bool parameter_unused_by_callee(const tparavarsym* parameter);

  // A record of 1, 2, 4 or 8 bytes with exactly one instance field, which
  // is itself a single-field record or a single-element array when it is
  // a record or an array.
  static bool is_single_field_record(const trecorddef* def);
  // An array of 1, 2, 4 or 8 bytes with exactly one element.
  static bool is_single_element_array(const tarraydef* def);

  // Whether the arguments of a call are pushed one by one rather than
  // stored into an area reserved in advance.
  virtual bool outgoing_parameters_pushed() const;

  // Assigns a location to every parameter of the signature for that side,
  // stores them in the parameter symbols and answers the size of the
  // side's parameter area in bytes; the second form is the one for
  // routines with C-style variable arguments (no argument list here).
  virtual int32_t assign_parameter_locations(tabstractprocdef* signature, tcallercallee side);
  virtual int32_t assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                          tcallercallee side);
};

// The calling conventions whose routines receive no hidden high parameter
// for open arrays.
extern tproccalloptions no_high_parameter_conventions;

// The parameter manager of the target; never nil.
extern tparamanager* parameter_manager;

#endif
