#ifndef ZEK_WASM_NWASMCLASSES_H
#define ZEK_WASM_NWASMCLASSES_H

// The node classes that run on the WebAssembly targets.  One row per node
// class variable names the class installed there: the WebAssembly class
// where there is one, else the generic code generator's.  The rows are
// installed in one step at start-up, so their order does not matter; a
// variable named by two rows is a fault of the table.
//
//   init_nwasmclasses();                  // once, before any module

#include <span>

struct tnodeclassrow {
  const char* variable_name;  // the node class variable, as the code names it
  const void* variable;       // its address: tells two rows of one variable apart
  const void* class_object;   // the class object installed there
  void (*install)();          // stores the class object in the variable
  const void* (*installed)();  // the class object in the variable now
  void (*store)(const void* class_object);  // stores one that installed() gave
};

// The rows of the WebAssembly targets.
std::span<const tnodeclassrow> wasm_node_class_rows();
// Installs the class of each row in its variable.
void install_node_classes(std::span<const tnodeclassrow> rows);
// Installs wasm_node_class_rows().
void init_nwasmclasses();

#endif
