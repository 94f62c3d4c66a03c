#ifndef ZEK_NODES_NCAL_H
#define ZEK_NODES_NCAL_H

// Calls and call parameters.  The call node exists so far in its least
// form, for the calls of runtime routines that lowered nodes make: it keeps
// the routine's name and its parameter list and type-checks to the void
// type; looking the routine up in the system unit comes with the type
// checker.  A parameter list holds the last parameter first.

#include <cstdint>
#include <string>

#include "nodes/node.h"

class tnode_walker;
class tsym;
class TSymtable;
class tprocdef;

inline constexpr int32_t ie_call_node_missing = 2026121256;
// A call parameter made without a value.
inline constexpr int32_t ie_callpara_without_value = 200305091;

// One parameter: left is the value, right the next (earlier) parameter.
class tcallparanode : public tbinarynode {
public:
  tcallparanode(ctor_node_create, tnode* value, tnode* next);
  tcallparanode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcallparanode(ctor_node_blank);

  tnode* check_types() override;  // the value, then the rest; the value's type
  tnode* first_pass() override;
  tnode* create_blank() const override;
};

using tcallparanodeclass = tnodeclass_of<
    tcallparanode, tnodeclass, TClassCtor<ctor_node_create, tcallparanode, tnode*, tnode*>>;
extern const tcallparanodeclass* tcallparanode_impl;

struct ctor_node_create_compiler_routine_call {};
struct ctor_node_create_indirect_call {};

// Facts about a call; bit n of the set is value n.
enum tcallnodeflag : uint8_t {
  cnf_typedefset,
  cnf_return_value_used,
  cnf_do_inline,
  cnf_inherited,
  cnf_anon_inherited,
  cnf_new_call,
  cnf_dispose_call,
  cnf_member_call,
  cnf_uses_varargs,
  cnf_create_failed,
  cnf_objc_processed,
  cnf_objc_id_call,
  cnf_unit_specified,
  cnf_call_never_returns,
  cnf_call_self_node_done,
  cnf_ignore_visibility,
  cnf_check_fpu_exceptions,
  cnf_ignore_devirt_wpo,
  cnf_no_convert_procvar,
};
using tcallnodeflags = tenumset<tcallnodeflag, 19>;

// left is the parameter list (nil: none); right the routine-variable
// expression of an indirect call.
class tcallnode : public tbinarynode {
public:
  tcallnode(ctor_node_create_compiler_routine_call, const std::string& name, tnode* parameters);
  // A call through the routine-variable expression (taken over).
  tcallnode(ctor_node_create_indirect_call, tnode* parameters, tnode* procvar);
  tcallnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file);
  explicit tcallnode(ctor_node_blank);

  ~tcallnode() override;
  // The parameters; the routine variable's result type for an indirect
  // call, else void.
  tnode* check_types() override;
  tnode* first_pass() override;
  // The inherited comparison and the same routine name.
  bool fields_equal(const tnode* other) const override;
  tnode* clone() const override;
  void dump_data(std::ostream& out) const override;
  tnode* create_blank() const override;

  // The value of parameter `index` in the routine's own order (0 = first).
  tnode* parameter_value(int32_t index) const;
  int32_t parameter_count() const;

  std::string routine_name;  // a runtime routine called by name
  tcallnodeflags callflags;
  tnode* funcretnode = nullptr;  // owned; the temp receiving the result, or nil
  // The routine called by symbol: its symbol, table and chosen definition
  // (not owned), and the object expression it is called on (owned).
  tsym* symtableentry = nullptr;
  TSymtable* symtableproc = nullptr;
  tprocdef* procdefinition = nullptr;
  tnode* methodpointer = nullptr;
};

using tcallnodeclass = tnodeclass_of<
    tcallnode, tnodeclass,
    TClassCtor<ctor_node_create_compiler_routine_call, tcallnode, const std::string&, tnode*>,
    TClassCtor<ctor_node_create_indirect_call, tcallnode, tnode*, tnode*>>;
extern const tcallnodeclass* tcallnode_impl;

// A managed value passed to an out parameter.
bool is_managed_out_parameter(const tnode* parameter);
// The walker's visit of a call's further slots (callinitblock,
// methodpointer, funcretnode, vmt_entry, callcleanupblock) and of a
// parameter's (parainit, fparacopyback); true: go on with left and right.
bool walk_call_node_slots(tnode* call, tnode_walker& walker);
bool walk_callpara_node_slots(tnode* parameter, tnode_walker& walker);

#endif
