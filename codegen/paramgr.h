#ifndef ZEK_CODEGEN_PARAMGR_H
#define ZEK_CODEGEN_PARAMGR_H

// The parameter manager: how parameters and function results travel
// between caller and callee: whether a value goes by reference, whether a
// hidden high parameter accompanies it, how many bytes it occupies, where
// each parameter and the result live, which registers a call may change,
// and how a parameter's location is claimed, released or replaced by a
// temporary location while arguments are evaluated.  There is one global
// instance, parameter_manager: the target's parameter unit makes its own
// subclass at start-up (init_cpupara) and done_paramgr frees it.

#include <cstdint>
#include <string>

#include "asmlists/cgbase.h"
#include "base/globals.h"
#include "symbols/symconst.h"

class TAsmList;
class tabstractprocdef;
class tdef;
class tparavarsym;
class tprocdef;
enum tcallercallee : uint8_t;

// Internal errors of the parameter manager.
inline constexpr int32_t ie_assembler_result_not_assembler = 2018021501;
inline constexpr int32_t ie_routine_parameter_number = 2013060101;
inline constexpr int32_t ie_release_parameter_location_kind = 2004110212;
inline constexpr int32_t ie_explicit_result_register = 200807236;

class tparamanager {
public:
  tparamanager() = default;
  virtual ~tparamanager() = default;
  tparamanager(const tparamanager&) = delete;
  tparamanager& operator=(const tparamanager&) = delete;

  // Whether the callee works on a parameter in its incoming location
  // rather than on a copy.
  virtual bool parameter_used_in_place(const TCGPara& location);
  // Whether the routine returns a result of that type through a hidden
  // parameter pointing at the caller's storage.
  virtual bool result_via_hidden_parameter(const tdef* result, const tabstractprocdef* routine);
  // Whether an assembler routine gets a local result variable: always;
  // asking for any other routine is internal error 2018021501.
  virtual bool assembler_routine_needs_result_variable(const tdef* result,
                                                       const tabstractprocdef* routine);
  // Whether a parameter of that type gets a hidden high parameter: open
  // arrays, open short strings and arrays of const outside the C-like
  // conventions.
  virtual bool passes_hidden_high_parameter(tvarspez kind, const tdef* def,
                                            tproccalloption calloption);
  // Whether the callee knows the range of an open-array parameter.
  virtual bool open_array_range_known_to_callee(tvarspez kind, const tdef* def,
                                                tproccalloption calloption);
  // Whether a parameter of that kind and type, under that calling
  // convention, is passed by reference (its address travels); abstract.
  virtual bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                             tproccalloption calloption);
  virtual bool passes_copy_out_parameter(tvarspez kind, const tdef* def,
                                         tproccalloption calloption);
  // The bytes the parameter occupies on the stack: a pointer's size when
  // it goes by reference, 0 for an array of const, else the type's size;
  // -1 for a kind that is no parameter kind.
  virtual int32_t parameter_stack_size(tvarspez kind, const tdef* def,
                                       tproccalloption calloption);
  virtual uint8_t parameter_alignment(tproccalloption calloption);
  // The registers a call under the convention may change (none here) and
  // those it must keep (none: the array holds only 65535).
  virtual tcpuregisterset caller_saved_int_registers(tproccalloption calloption);
  virtual tcpuregisterset caller_saved_address_registers(tproccalloption calloption);
  virtual tcpuregisterset caller_saved_float_registers(tproccalloption calloption);
  virtual tcpuregisterset caller_saved_other_registers(tproccalloption calloption);
  virtual tcpuregisterset caller_saved_vector_registers(tproccalloption calloption);
  virtual tcpuregisterarray callee_saved_int_registers(tproccalloption calloption);
  virtual tcpuregisterarray callee_saved_address_registers(tproccalloption calloption);
  virtual tcpuregisterarray callee_saved_float_registers(tproccalloption calloption);
  virtual tcpuregisterarray callee_saved_vector_registers(tproccalloption calloption);
  // A copy of the caller-side location of parameter `number` (1 .. the
  // parameter count; else internal error 2013060101).
  virtual void location_of_routine_parameter(TAsmList* list, tabstractprocdef* routine,
                                             int32_t number, TCGPara& location);
  virtual void claim_parameter_location(TAsmList* list, const TCGPara& location);
  virtual void release_parameter_location(TAsmList* list, const TCGPara& location);
  // Assigns a location to every parameter of the signature for that side,
  // stores them in the parameter symbols and answers the size of the
  // side's parameter area in bytes; abstract.
  virtual int32_t assign_parameter_locations(tabstractprocdef* signature, tcallercallee side);
  // The location of the routine's result for that side (`forced`: the
  // type to use instead of the result type, or nil); abstract.
  virtual void function_result_location(TCGPara& location, tabstractprocdef* routine,
                                        tcallercallee side, tdef* forced);
  // A temporary 32-bit integer register location.
  virtual void default_result_location(TCGPara& location);
  // The routine's parameter-area size, its locations computed for both
  // sides.
  virtual int32_t parameter_area_size(tabstractprocdef* routine);
  // assign_parameter_locations for routines with C-style variable
  // arguments; abstract.
  virtual int32_t assign_parameter_locations_with_varargs(tabstractprocdef* signature,
                                                          tcallercallee side);
  // Whether the part is a stack slot addressed from the stack pointer.
  virtual bool location_part_on_stack(const TCGParaLocation* part);
  // A location in which an argument for the parameter is evaluated before
  // it goes to the parameter's caller-side location.
  virtual void temporary_parameter_location(TAsmList* list, tproccalloption calloption,
                                            tparavarsym* parameter, bool may_use_final_location,
                                            TCGPara& location);
  // The parameter is given in the register named; true when the name is a
  // register other than the stack pointer.
  virtual bool explicit_parameter_register(tparavarsym* parameter,
                                           const std::string& register_name);
  virtual bool explicit_result_register(tabstractprocdef* routine,
                                        const std::string& register_name);
  virtual bool signature_must_match_exactly(const tparavarsym* parameter);
  virtual trttiparaloc rtti_location_of_part(const TCGParaLocation* part);

  // Claims the physical register of a register part; nothing for others.
  void claim_location_part(TAsmList* list, const TCGParaLocation* part);
  // Outgoing parameters are pushed, not stored into an area reserved in
  // advance.
  virtual bool outgoing_parameters_preallocated() const;
  bool outgoing_parameters_pushed() const;
  // The shared first step of result_via_hidden_parameter: true when it
  // decides, with the decision in `answer`.
  bool result_via_hidden_parameter_common(const tdef* result, const tabstractprocdef* routine,
                                          bool& answer) const;
  // Computes and stores the routine's result location for the side when
  // it has none yet.
  void store_result_location(tabstractprocdef* routine, tcallercallee side);
  void rtti_parameter_locations(trttiparalocs& locations, const TCGParaLocation* first_part);
  // Whether the called routine does not use the parameter, so that the
  // caller may skip loading its value.
  bool parameter_unused_by_callee(const tparavarsym* parameter) const;
  // The parameter's caller-side location, copied part by part.
  void copy_caller_side_location(const tparavarsym* parameter, TCGPara& location);
  // `def` when it is to be kept; else the unsigned integer type of 1, 2,
  // 4 or 8 bytes, or an array of that many bytes.
  tdef* def_for_location_size(tdef* def, int64_t size, bool keep_def);
  // The common start of a result location; true when it is complete (a
  // void result or one through a hidden parameter).
  bool common_result_location(tabstractprocdef* routine, tdef* forced, int64_t& size,
                              TCGPara& location);
};

// The calling conventions whose routines receive no hidden high parameter
// for open arrays: the C-like ones.
extern tproccalloptions& no_high_parameter_conventions;

// The parameter manager of the target; nil before start-up and after
// done_paramgr.
extern tparamanager* parameter_manager;

// Frees the parameter manager.
void done_paramgr();

#endif
