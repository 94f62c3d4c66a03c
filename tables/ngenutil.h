#ifndef ZEK_TABLES_NGENUTIL_H
#define ZEK_TABLES_NGENUTIL_H

// Node-building services of the generated code: the statements that
// finalise managed values.

class tnode;

class tnodeutils {
public:
  // The statement that finalises the managed value `expression` denotes
  // (taken over): the reference decrement of its string kind or of an
  // interface, the clearing of a variant, or "zek_finalize" with the
  // type's initialisation information for every other managed type.
  static tnode* make_finalise_node(tnode* expression);
};

#endif
