#ifndef ZEK_CODEGEN_PARAMGR_H
#define ZEK_CODEGEN_PARAMGR_H

// The parameter manager: how parameters and function results travel
// between caller and callee.  There is one global instance,
// parameter_manager, which the target's parameter unit makes at start-up
// as the WebAssembly parameter manager.  So far only the question the
// type encodings ask is declared; the other operations come with the code
// generator.

#include <cstdint>

#include "base/globals.h"
#include "symbols/symconst.h"

class tabstractprocdef;
class tdef;
enum tcallercallee : uint8_t;

// Internal error of the stand-in while the parameter manager is not
// written: a question it cannot answer yet.
inline constexpr int32_t ie_paramgr_by_reference_not_built = 2026121270;

class tparamanager {
public:
  virtual ~tparamanager() = default;

  // Whether a parameter of that kind and type, under that calling
  // convention, is passed by reference (its address travels) rather than
  // by value.
  virtual bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                             tproccalloption calloption);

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
