#ifndef ZEK_CODEGEN_NCGUTIL_H
#define ZEK_CODEGEN_NCGUTIL_H

// Code-generation utilities shared by the routine compile sequence and the
// node code generators: the locations of a routine's variables and their
// release, the prologue and epilogue around a routine's code with the
// saving of registers, the alignment of routine code, the
// order in which the operands of a binary node are generated, small
// location operations, and the register variables kept alive across jumps.
//
//   allocate_symbol_locations(list, routine, routine->para_symtable);
//   allocate_symbol_locations(list, routine, routine->local_symtable);
//   ...                                       // the body
//   release_symbol_locations(list, routine->local_symtable);
//   release_symbol_locations(list, routine->para_symtable);

#include <array>
#include <cstdint>

#include "asmlists/cgbase.h"

class TAsmList;
class TAsmLabel;
class TSymtable;
class tabstractnormalvarsym;
class tdef;
class tnode;
class tprocdef;
class tsym;

// Internal errors: a short-circuit boolean node found swapped; the release
// of a location kind that holds no register or temp; the subtraction from
// a location that is no register; a variable whose current location has a
// kind the release does not know; a parameter's register walk that goes
// on after its last register; a non-boolean node turned into a jump and a
// location kind that cannot be; a location kind that cannot become a
// vector register; an open-array parameter without its high companion;
// the parent-frame pointer missing or not in one register.
inline constexpr int32_t ie_ncg_operand_order_swapped = 200709253;
inline constexpr int32_t ie_ncg_release_location_registers = 2004110211;
inline constexpr int32_t ie_ncg_subtract_constant_location = 2007091502;
inline constexpr int32_t ie_ncg_release_symbol_location = 2019050538;
inline constexpr int32_t ie_ncg_spill_location_walk = 2020090502;
inline constexpr int32_t ie_ncg_jump_of_non_boolean = 200112305;
inline constexpr int32_t ie_ncg_jump_of_location = 200308241;
// The low-level code generator raises the same number on purpose (ie_cg_load_vector_location_kind).
inline constexpr int32_t ie_ncg_vector_register_of_location = 200310121;
inline constexpr int32_t ie_ncg_value_parameter_high = 201003031;
inline constexpr int32_t ie_ncg_out_parameter_high = 201103033;
inline constexpr int32_t ie_ncg_parent_frame_not_first = 201201142;
inline constexpr int32_t ie_ncg_parent_frame_location = 201201143;

// The super-registers of the register variables a tree uses, one list each
// for integer, address, floating-point and vector registers.
struct register_work_lists {
  Tsuperregisterworklist int_registers;
  Tsuperregisterworklist address_registers;
  Tsuperregisterworklist float_registers;
  Tsuperregisterworklist vector_registers;
};

// Gives every variable of the table its initial location (a register
// class, a frame temp, or where the parameter arrives) and makes it the
// current one.
void allocate_symbol_locations(TAsmList* list, tprocdef* routine, TSymtable* table);
// Register-sync markers for register variables in a routine with goto
// labels; frame temps of locals and parameters are given back.
void release_symbol_locations(TAsmList* list, TSymtable* table);

// The routine's frame around its code: call-frame information, the temps
// comment, error 3324 for a frame in a nostackframe routine, the target's
// entry; and the target's exit with the size of the parameters the routine
// removes.
void emit_routine_prologue(TAsmList* list);
void emit_routine_epilogue(TAsmList* list);
void save_callee_registers_of_routine(TAsmList* list);
void restore_callee_registers_of_routine(TAsmList* list);

// The alignment of a routine's code: 16 when profiling, else the routine
// alignment in force.
int32_t routine_code_alignment();

void allocate_register_variable(TAsmList* list, tabstractnormalvarsym* symbol, bool allocate);
void allocate_registers_of_location(TAsmList* list, tlocation& location, tdef* def);
// A new register location for a value of the def: a constant-register
// kind (a register variable) with the flag, a plain register kind without.
void allocate_register_location(TAsmList* list, tlocation& location, tdef* def,
                                bool constant);
void release_location_registers(TAsmList* list, const tlocation& location);
void subtract_constant_from_register_location(TAsmList* list, tdef* def, tlocation& location,
                                              int64_t value);
// Swaps the operands of a binary node so that the one needing more
// floating-point registers, or more work, is generated first.
void choose_operand_order(tnode* node);
void collect_used_register_variables(tnode* node, register_work_lists& lists);
void synchronise_register_variables(TAsmList* list, const register_work_lists& lists);

// Operations that nothing in this compiler calls; a target may.
void tcg_turn_node_result_into_jump(TAsmList* list, tnode* node, TAsmLabel* true_label,
                                    TAsmLabel* false_label);
void make_location_a_vector_register_low_level(TAsmList* list, tlocation& location,
                                               bool keep_constant);
void initialize_value_parameter_low_level(tsym* symbol, TAsmList* list);
void load_parent_frame_pointer_in_exception_filter(TAsmList* list);

#endif
