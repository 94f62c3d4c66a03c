#ifndef ZEK_WASM_NWASMUTIL_H
#define ZEK_WASM_NWASMUTIL_H

// The module-level declarations of the WebAssembly targets.  Every object
// file declares what its code may name, also what other modules define:
// the globals "__stack_pointer" (and the thread-local ones with threads),
// the exception tag of the native exception modes, the function types of
// the routines of the module and of every unit it uses, once each, and the
// import module and name of imported routines.  Static variables of the
// section "WebAssembly.Global" become WebAssembly globals instead of
// memory.  All declarations go to the module's al_start list.
//
//   init_nwasmutil();  // node_utilities_class is the WebAssembly one

#include "tables/ngenutil.h"

class TAsmList;
class tmodule;
class tprocdef;

class twasmnodeutils : public tnodeutils {
public:
  // A WebAssembly global variable becomes a mutable global of its value
  // type, visible outside the module when its symbol must be global; any
  // other variable gets memory as on every target.
  void allocate_static_variable(tstaticvarsym* sym) override;
  // The inherited extras, then the globals, the tag and the function types
  // and imports of the module and of its used units.
  void insert_object_info() override;

  // The function types of the module's routines and of the units it uses
  // (depth first, used units before their users), unless the module was
  // declared already in this object file: "INIT$" and "FINALIZE$" for a
  // unit with an initialisation or finalisation, then every routine of its
  // definitions.  Needs the code generators.
  virtual void declare_module_function_types(TAsmList* list, tmodule* module);
  // The routine's function type, then its import module and import name.
  virtual void declare_import(TAsmList* list, tprocdef* routine);
};

// Installs twasmnodeutils in node_utilities_class.
void init_nwasmutil();

#endif
