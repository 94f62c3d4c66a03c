#ifndef ZEK_CODEGEN_NODES_NCGLD_H
#define ZEK_CODEGEN_NODES_NCGLD_H

// Code generation of symbol loads and assignments.  A load computes no
// value: it describes where its symbol lives (memory, a register, or the
// two registers of a method pointer) in the node's location, and the
// consumer reads, writes or takes the address.  An assignment moves the
// value of its right side into the location of its left side.
// init_ncgld puts these classes into the node class variables at start-up.
//
//   init_ncgld();                          // once, before any module
//   tnode* n = tassignmentnode_impl->create(ctor_node_create{}, target, value);
//   generate_node_code(n);                 // n->location is LOC_VOID

#include <cstdint>

#include "nodes/nld.h"

class TAsmList;
class tabsolutevarsym;
class tabstractnormalvarsym;
class tstaticvarsym;
struct treference;

// Internal errors of loads: a symbol kind without a load; a constant other
// than a resource string; an absolute variable placed at another
// variable; a routine load without chosen routine; an old-style object as
// method-pointer base in a register; a method-pointer base of another
// location kind; a class-table lookup for a type without class table;
// parent frames (base not in a register, variable not in memory); the
// thread-variable handler type is no routine type; relocating a load
// that is not in memory or not in a temp.
inline constexpr int32_t ie_load_symbol_kind = 200510032;
inline constexpr int32_t ie_load_constant_not_resourcestring = 22798;
inline constexpr int32_t ie_load_absolute_at_variable = 200310283;
inline constexpr int32_t ie_load_routine_not_chosen = 200312011;
inline constexpr int32_t ie_load_method_pointer_object_register = 200304234;
inline constexpr int32_t ie_load_method_pointer_base_kind = 200610311;
inline constexpr int32_t ie_load_virtual_method_base_type = 2015112501;
inline constexpr int32_t ie_load_parent_frame_base_not_register = 200309286;
inline constexpr int32_t ie_load_parent_frame_variable_not_in_memory = 200409241;
inline constexpr int32_t ie_load_threadvar_handler_type = 2012120901;
inline constexpr int32_t ie_load_relocate_not_in_memory = 2007020812;
inline constexpr int32_t ie_load_relocate_not_temp = 2007020813;

// Internal errors of assignments: a short string produced by a call or
// block without the store done there; a short-string value that is no
// char; a char variable in an unexpected location; value locations the
// move does not take; a vector register to a target that is no vector
// register or memory; memory to a target location it does not take.
inline constexpr int32_t ie_assign_shortstring_not_done_in_right = 2015042201;
inline constexpr int32_t ie_assign_shortstring_value_not_char = 2002042410;
inline constexpr int32_t ie_assign_shortstring_char_location = 200205111;
inline constexpr int32_t ie_assign_value_location = 2019050706;
inline constexpr int32_t ie_assign_vector_target_location = 2009112601;
inline constexpr int32_t ie_assign_memory_target_location = 200203284;

class tcgloadnode : public tloadnode {
public:
  using tloadnode::tloadnode;
  // The location of the symbol, by its kind.
  void generate_code() override;
  tnode* create_blank() const override;

  // A variable of an enclosing routine: the base expression (the parent
  // frame) is generated and the variable addressed from it.
  virtual void load_from_parent_frame(tabstractnormalvarsym* symbol);
  // A variable at an absolute address: a volatile reference with that
  // displacement.
  virtual void load_absolute_variable(tabsolutevarsym* symbol);
  // A thread variable: its own location or symbol where the target keeps
  // thread variables in a section, else its address from the runtime's
  // relocation hook.
  virtual void load_threadvar(tstaticvarsym* symbol);

  // Whether the variable is reached through an indirect symbol: only for
  // data imported from a package on systems that import data indirectly,
  // never on the WebAssembly targets.
  bool needs_indirect_symbol(tstaticvarsym* symbol);
  // Moves the variable, which lives in a temp, to the temp at `reference`;
  // the old temp is given back and the new one takes its kind.
  void change_reference_location(const treference& reference);

private:
  void load_static_variable(tstaticvarsym* symbol);
  void load_local_or_parameter(tabstractnormalvarsym* symbol);
  void load_resource_string();
  void load_label();
  void load_routine();
  void load_method_pointer(TAsmList* list);
};

class tcgassignmentnode : public tassignmentnode {
public:
  using tassignmentnode::tassignmentnode;
  // Both sides in the chosen order, then the move by the pair of
  // locations; short-string targets and temps handed over get their own
  // forms.
  void generate_code() override;
  tnode* create_blank() const override;

  // Under cs_opt_level2: lets the variable of `target` live in the value's
  // temp at `value_reference` instead of copying the value there; true
  // when it did.
  virtual bool hand_over_temp(TAsmList* list, tnode* target, const treference& value_reference);

private:
  void assign_to_shortstring(TAsmList* list);
  void move_memory_to_memory(TAsmList* list);
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgloadnode, tloadnodeclass> tcgloadnode_class;
extern const TClassOf<tcgassignmentnode, tassignmentnodeclass> tcgassignmentnode_class;

// Stores the classes in tloadnode_impl and tassignmentnode_impl.
void init_ncgld();

#endif
