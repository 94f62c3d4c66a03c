#ifndef ZEK_TABLES_NGENUTIL_H
#define ZEK_TABLES_NGENUTIL_H

// Node-building services of the generated code: the statements that
// finalise managed values.

class tnode;
class tstaticvarsym;
class tsym;

class tnodeutils {
public:
  // The statement that finalises the managed value `expression` denotes
  // (taken over): the reference decrement of its string kind or of an
  // interface, the clearing of a variant, or "zek_finalize" with the
  // type's initialisation information for every other managed type.
  static tnode* make_finalise_node(tnode* expression);
  // Reserves the variable's storage in the module's data, zero-filled and
  // aligned for its type.
  static void allocate_static_variable(tstaticvarsym* sym);
  // Appends to the statement block (a block node; nil makes one) the
  // assignment of the selected trash pattern to the variable that
  // `reference` denotes (not taken over) when trashing of uninitialised
  // variables is on; otherwise appends nothing.
  static void add_trash_assignment(tnode*& statements, tsym* variable, const tnode* reference);
  // The target-specific information a module's object file carries before
  // it is assembled.
  static void insert_object_info();
};

#endif
