#ifndef ZEK_CODEGEN_CGOBJ_H
#define ZEK_CODEGEN_CGOBJ_H

// The low-level (register-level) code generator.  So far only the
// operations the parameter manager calls are declared: new virtual
// registers and the claim and release of physical registers.  One
// instance exists at a time, current_code_generator.

#include "asmlists/cgbase.h"

class TAsmList;

class tcg {
public:
  virtual ~tcg() = default;

  virtual TRegister new_int_register(TAsmList* list, TCgSize size);
  virtual TRegister new_address_register(TAsmList* list);
  virtual TRegister new_float_register(TAsmList* list, TCgSize size);
  virtual TRegister new_vector_register(TAsmList* list, TCgSize size);
  virtual void claim_cpu_register(TAsmList* list, TRegister reg);
  virtual void release_cpu_register(TAsmList* list, TRegister reg);
};

// The low-level code generator of the routine being generated; nil
// outside code generation.
extern tcg* current_code_generator;

#endif
