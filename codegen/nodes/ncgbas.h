#ifndef ZEK_CODEGEN_NODES_NCGBAS_H
#define ZEK_CODEGEN_NODES_NCGBAS_H

// Code generation of the basic nodes: the empty statement, statement
// lists, blocks, inline assembler blocks and position markers, compiler
// temporaries (create, reference, delete) and the finalisation point of
// temporaries.  init_ncgbas puts these classes into the node class
// variables at start-up, so that every such node the front end makes
// generates its code here.
//
//   init_ncgbas();                        // once, before any module
//   tnode* n = tblocknode_impl->create(ctor_node_create{}, statements);
//   generate_node_code(n);                // n->location is LOC_VOID

#include <cstdint>

#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"

struct toper;

// Internal errors of temps: created twice; referenced while not valid (a
// register temp referenced a second time); a referring temp on a register
// variable that is not read-only; moved while not valid or not in memory;
// a referring temp released to normal; a constant temp whose
// initialisation is no assignment; deleted from an unknown location kind.
inline constexpr int32_t ie_temp_created_twice = 200108222;
inline constexpr int32_t ie_temp_not_valid = 200108231;
inline constexpr int32_t ie_temp_reference_not_readonly = 2011031407;
inline constexpr int32_t ie_temp_move_not_valid = 200306081;
inline constexpr int32_t ie_temp_move_not_in_memory = 2004020203;
inline constexpr int32_t ie_temp_reference_released_to_normal = 2011052205;
inline constexpr int32_t ie_temp_const_init_not_assignment = 2016081201;
inline constexpr int32_t ie_temp_delete_location_kind = 200507161;
// Internal errors of assembler blocks: an unplaced variable that is no
// function result; an operand on a variable of another location kind; a
// name used in a constant that is no parameter or local of the routine,
// or one that does not live in memory.
inline constexpr int32_t ie_asm_operand_unplaced_variable = 2012082101;
inline constexpr int32_t ie_asm_operand_location_kind = 201001031;
inline constexpr int32_t ie_asm_constant_unknown_variable = 2021081401;
inline constexpr int32_t ie_asm_constant_variable_not_in_memory = 2021081402;

class tcgnothingnode : public tnothingnode {
public:
  using tnothingnode::tnothingnode;
  // LOC_VOID; no code.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgstatementnode : public tstatementnode {
public:
  using tstatementnode::tstatementnode;
  // Each statement of the list from here on; every element takes the
  // location of its statement.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgblocknode : public tblocknode {
public:
  using tblocknode::tblocknode;
  // The statements; the block ends with the location of its last element.
  // With nf_block_with_exit, an exit inside the block leaves only the block:
  // it gets an exit label of its own.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgasmnode : public tasmnode {
public:
  using tasmnode::tasmnode;
  // A position marker records where it stands in the code list; an
  // assembler block's items go into the code list with their local
  // operands resolved (copied with fresh local labels in an inline
  // routine, moved otherwise).
  void generate_code() override;
  tnode* create_blank() const override;
  // Rewrites a local operand (top_local) into a register, reference or
  // constant operand by the variable's location; errors 7014, 7116 and 7125
  // at `position` for what the operand cannot express.
  void resolve_asm_operand(const tfileposinfo& position, toper& operand);
};

class tcgtempcreatenode : public ttempcreatenode {
public:
  using ttempcreatenode::ttempcreatenode;
  // Reserves the temp (memory or registers); its initialisation runs at
  // the first reference.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgtemprefnode : public ttemprefnode {
public:
  using ttemprefnode::ttemprefnode;
  // The temp's location; a temp in plain registers can be referenced once.
  void generate_code() override;
  tnode* create_blank() const override;
  // Hands the memory temp over to `reference` (another temp), which takes
  // the temp's kind; the old temp is given back.
  void move_to_reference(const treference& reference);
};

class tcgtempdeletenode : public ttempdeletenode {
public:
  using ttempdeletenode::ttempdeletenode;
  // Gives the temp back, or with release_to_normal lets it live on as an
  // ordinary temp.
  void generate_code() override;
  tnode* create_blank() const override;
};

class tcgfinalizetempsnode : public tfinalizetempsnode {
public:
  using tfinalizetempsnode::tfinalizetempsnode;
  // The finalisation of the routine's managed temps and variables.
  void generate_code() override;
  tnode* create_blank() const override;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgnothingnode, tnothingnodeclass> tcgnothingnode_class;
extern const TClassOf<tcgstatementnode, tstatementnodeclass> tcgstatementnode_class;
extern const TClassOf<tcgblocknode, tblocknodeclass> tcgblocknode_class;
extern const TClassOf<tcgasmnode, tasmnodeclass> tcgasmnode_class;
extern const TClassOf<tcgtempcreatenode, ttempcreatenodeclass> tcgtempcreatenode_class;
extern const TClassOf<tcgtemprefnode, ttemprefnodeclass> tcgtemprefnode_class;
extern const TClassOf<tcgtempdeletenode, ttempdeletenodeclass> tcgtempdeletenode_class;
extern const TClassOf<tcgfinalizetempsnode, tfinalizetempsnodeclass> tcgfinalizetempsnode_class;

// Stores the eight classes in tnothingnode_impl, tstatementnode_impl,
// tblocknode_impl, tasmnode_impl, ttempcreatenode_impl, ttemprefnode_impl,
// ttempdeletenode_impl and tfinalizetempsnode_impl.
void init_ncgbas();

#endif
