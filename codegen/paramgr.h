#ifndef ZEK_CODEGEN_PARAMGR_H
#define ZEK_CODEGEN_PARAMGR_H

// The parameter manager of the target: where parameters and function
// results are passed.

#include <cstdint>

class tabstractprocdef;
enum tcallercallee : uint8_t;

// Assigns the locations of the routine's parameters on that side (with
// with_varargs: the form for variable argument lists without an argument
// list) and answers the size of the side's parameter area in bytes.
int32_t assign_parameter_locations(tabstractprocdef* routine, tcallercallee side,
                                   bool with_varargs);

#endif
