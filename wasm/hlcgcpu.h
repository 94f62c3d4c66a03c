#ifndef ZEK_WASM_HLCGCPU_H
#define ZEK_WASM_HLCGCPU_H

// The WebAssembly high-level code generator.  WebAssembly has neither
// registers nor addressing modes: a virtual register is read with
// local.get and written with local.set (every one becomes a local after
// the routine is generated), a memory reference becomes an address on the
// operand stack plus the memarg of a load or store, and every instruction
// emitted is counted in stack_height so that a wrong stack discipline is
// caught while the code is generated.
//
// Two pseudo-registers give references a meaning of their own: one based
// on evalstacktopptr names a value (or address) already on the operand
// stack; one based on localsstackptr with displacement n and no symbol
// names local n.
//
//   create_wasm_code_generators(nullptr);
//   auto* wasm = static_cast<thlcgwasm*>(current_high_level_generator);
//   wasm->push_constant(list, s32inttype, 5, R_INTREGISTER);   // height 1
//   wasm->pop_to_register(list, s32inttype, reg);              // height 0

#include <cstdint>

#include "codegen/hlcgobj.h"
#include "wasm/cpubase.h"
#include "wasm/wasmtypes.h"

class TAsmSymbol;
class TWasmFuncType;

// "evalstacktopptr": a reference based on it names a value (or address)
// already on the operand stack.
inline constexpr TRegister NR_EVAL_STACK_TOP_POINTER_REG =
    make_register(R_INTREGISTER, R_SUBNONE, 0);

// Internal errors of the stack and of constants.
inline constexpr int32_t ie_wasm_stack_height_negative = 2010120501;
inline constexpr int32_t ie_wasm_constant_size = 2010110702;
inline constexpr int32_t ie_wasm_constant_register_type = 2010110703;
inline constexpr int32_t ie_wasm_externref_constant_not_nil = 2023061101;
inline constexpr int32_t ie_wasm_funcref_constant_not_nil = 2023061102;
// Locations that push_location and pop_to_location do not take.
inline constexpr int32_t ie_wasm_push_location_kind = 2011010401;
inline constexpr int32_t ie_wasm_pop_location_kind = 2011020501;
// References to a WebAssembly global with a base, an index or a
// displacement; TLS references without symbol or with a base or index;
// localsstackptr as the base of an address; the address of a reference
// on a pseudo-register.
inline constexpr int32_t ie_wasm_global_reference_base = 2022072601;
inline constexpr int32_t ie_wasm_global_reference_index = 2022072602;
inline constexpr int32_t ie_wasm_global_reference_displacement = 2022072603;
inline constexpr int32_t ie_wasm_tls_reference_symbol = 2022071405;
inline constexpr int32_t ie_wasm_locals_pointer_address = 2021012202;
inline constexpr int32_t ie_wasm_pseudo_register_address = 2021010101;
// A load or store of a size other than 1, 2, 4 or 8 bytes.
inline constexpr int32_t ie_wasm_load_store_size = 2019091501;
// Default results of an unsupported register type or float kind.
inline constexpr int32_t ie_wasm_default_result_type = 2011010301;
inline constexpr int32_t ie_wasm_default_result_float = 2011010302;
// A register-pair store of a def that is not two pointers long.
inline constexpr int32_t ie_wasm_register_pair_size = 2021100301;
// An integer register asked for a WebAssembly reference type.
inline constexpr int32_t ie_wasm_int_register_reference_type = 2023060702;

// Internal errors of the operations on the stack top.
inline constexpr int32_t ie_wasm_op_size = 2010120531;
inline constexpr int32_t ie_wasm_op_32_missing = 2010120532;
inline constexpr int32_t ie_wasm_op_64_missing = 2010120533;
inline constexpr int32_t ie_wasm_c_boolean_not_size = 2021100102;
inline constexpr int32_t ie_wasm_unary_op_with_constant = 2011010801;
inline constexpr int32_t ie_wasm_op_location_kind = 2011011415;
inline constexpr int32_t ie_wasm_op_memory_on_stack = 2010121102;
inline constexpr int32_t ie_wasm_comparison_type = 2010120538;
inline constexpr int32_t ie_wasm_reference_compare_constant = 2023061105;
inline constexpr int32_t ie_wasm_reference_compare_condition = 2023061106;
inline constexpr int32_t ie_wasm_convert_from_64 = 2021012201;
// The routine symbols raise the same number on purpose (ie_generic_overload_refs_not_built).
inline constexpr int32_t ie_wasm_convert_to_64 = 2021010301;
// The routine symbols raise the same number on purpose (ie_generic_overload_refs_not_loaded).
inline constexpr int32_t ie_wasm_convert_32 = 2021010302;

// The WebAssembly instruction of a two-operand operation and of a
// comparison, in 32 or 64 bits; A_None where there is none.
TAsmOp wasm_op_instruction(topcg operation, bool is_64bit);
TAsmOp wasm_comparison_instruction(TOpCmp comparison, bool is_64bit);

class thlcgwasm : public thlcgobj {
 public:
  // Inherited construction; the stack is empty.
  explicit thlcgwasm(const thlcgobjhelpers* helper = nullptr);

  // The number of values on the operand stack of the code being emitted.
  int32_t stack_height = 0;

  // The stack and its primitives -------------------------------------------------------------

  // Raise or lower stack_height by count, with a comment of the new height
  // under cs_asm_regalloc; a negative height is internal error 2010120501
  // unless cs_no_regalloc is on.
  void stack_height_up(TAsmList* list, int32_t count);
  void stack_height_down(TAsmList* list, int32_t count) override;

  // local.get / local.set of the register.
  void push_register(TAsmList* list, tdef* def, TRegister reg);
  void pop_to_register(TAsmList* list, tdef* def, TRegister reg);
  // i32.const or i64.const by the def's size class for integer and
  // address register types; ref.null for the reference types (value 0).
  void push_constant(TAsmList* list, tdef* def, int64_t value, TRegisterType type);
  void push_location(TAsmList* list, tdef* def, const tlocation& location);
  // Registers, and references that need no pushed address.
  void pop_to_location(TAsmList* list, tdef* def, const tlocation& location);
  // Pushes the address part of the reference (twice with `duplicate`) and
  // leaves in the reference what the memarg of the load or store carries;
  // true when an address was pushed.
  bool ref_address_to_stack(TAsmList* list, treference& reference, bool duplicate);
  // The load (or store) of the prepared reference; `pushed` tells whether
  // ref_address_to_stack pushed an address.
  void load_memory_to_stack(TAsmList* list, tdef* def, const treference& reference, bool pushed);
  void store_stack_to_memory(TAsmList* list, tdef* def, const treference& reference, bool pushed);
  // The whole address of the reference as one i32.
  void push_plain_reference_address(TAsmList* list, tdef* def, tdef* pointer_def,
                                    const treference& reference);
  // Adds the reference's base register and scaled index register, when it
  // has them, to the address on the stack.
  void add_base_and_index(TAsmList* list, const treference& reference);
  // The load or store instruction for the def at the reference, and the
  // mask an integer load needs afterwards (-1 for none).
  TAsmOp load_store_opcode(tdef* def, bool is_load, const treference& reference, int64_t& mask);
  // Under cs_check_low_addr_load: "zek_invalidpointer" when the address
  // lies below `limit`.
  void check_low_address(TAsmList* list, const treference& reference, int32_t limit);
  // The bit field loaded into a new register, then pushed.
  void push_subset_memory(TAsmList* list, tdef* def, const tsubsetreference& field);
  // An 8-byte record, or a method pointer or nested routine's pointer
  // without po_addressonly: stored as a register pair.
  bool def_needs_register_pair(tdef* def);

  // Operations on the stack top ------------------------------------------------------------

  // Replaces the two top values (the top one for a unary rewrite) by the
  // result of the operation in the def's width.
  void apply_op_on_stack(TAsmList* list, topcg operation, tdef* def);
  // stack top := stack top op constant (after simplification).
  void apply_op_constant_on_stack(TAsmList* list, topcg operation, tdef* def, int64_t value);
  void apply_op_register_on_stack(TAsmList* list, topcg operation, tdef* def, TRegister reg);
  void apply_op_memory_on_stack(TAsmList* list, topcg operation, tdef* def,
                                const treference& reference);
  void apply_op_location_on_stack(TAsmList* list, topcg operation, tdef* def,
                                  const tlocation& location);
  // Keeps 8- and 16-bit results of operations that may leave the range in
  // it (masking or sign extension).
  void normalize_op_result(TAsmList* list, topcg operation, tdef* def);
  // The two top values replaced by the i32 truth value of the comparison.
  void emit_comparison_on_stack(TAsmList* list, tdef* def, TOpCmp comparison);
  // Integer conversion of the stack top; with `to_memory` unsigned 8- and
  // 16-bit destinations are treated as signed.
  void convert_stack_top(TAsmList* list, tdef* from_def, tdef* to_def, bool to_memory = false);
  void convert_float_stack_top(TAsmList* list, TCgSize from_size, TCgSize to_size);
  // Leaves the truth value of `register cmp value` on the stack.
  void compare_register_with_constant(TAsmList* list, tdef* def, TOpCmp comparison, int64_t value,
                                      TRegister reg) override;

  // Registers --------------------------------------------------------------------------------

  TRegister new_int_register(TAsmList* list, tdef* def) override;
  TRegister new_register_of_def_kind(TAsmList* list, tdef* def) override;
  TRegisterType register_type_of_def(tdef* def) override;

  // Loads, stores, moves and copies -----------------------------------------------------------

  void load_constant_to_register(TAsmList* list, tdef* def, int64_t value, TRegister reg) override;
  void store_constant_to_memory(TAsmList* list, tdef* def, int64_t value,
                                const treference& reference) override;
  void store_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def, TRegister reg,
                                const treference& reference) override;
  void move_register_to_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                                 TRegister destination) override;
  void load_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                               const treference& reference, TRegister reg) override;
  void copy_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                             const treference& source, const treference& destination) override;
  void store_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                const tlocation& location, const treference& reference) override;
  void load_address_to_register(TAsmList* list, tdef* def, tdef* pointer_def,
                                const treference& reference, TRegister reg) override;
  void move_float_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                           TRegister destination) override;
  void load_memory_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                     const treference& reference, TRegister reg) override;
  void store_float_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def, TRegister reg,
                                      const treference& reference) override;
  void copy_float_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                   const treference& source,
                                   const treference& destination) override;
  // "MOVE" for sizes other than 1, 2, 4 and 8 in memory; inherited else.
  void copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                         const treference& destination) override;

  // Locations, parameters and results -----------------------------------------------------------

  void copy_location_out_of_register_variables(TAsmList* list, tdef* def,
                                               const tlocation& location,
                                               tlocation& result) override;
  // Register variables keep their register: nothing to do.
  void give_register_variable_fresh_register(TAsmList* list, tnode*& node, bool reload) override;
  void copy_incoming_parameter_to_location(TAsmList* list, tdef* def, const TCGPara& parameter,
                                           const tlocation& destination, bool reuse) override;
  void load_default_function_result(TAsmList* list, tprocdef* routine, tdef* result_def,
                                    const TCGPara& result) override;

  // Operations, comparisons, branches, calls and checks ----------------------------------------

  // Internal errors of the operations below: operand registers of
  // different sub-registers; a reference-type memory value compared with
  // something other than nil, or by another condition than equality; a
  // branch to a label other than the exit, break or continue label.
  static constexpr int32_t ie_wasm_operand_subregisters = 2025100701;
  static constexpr int32_t ie_wasm_reference_memory_compare_constant = 2023061103;
  static constexpr int32_t ie_wasm_reference_memory_compare_condition = 2023061104;
  static constexpr int32_t ie_wasm_jump_to_foreign_label = 2019091806;
  // A call through a nested routine variable: a parameter of no value
  // type, or a signature whose frame parameter is not an i32 or that has
  // more than one result.
  static constexpr int32_t ie_wasm_nested_call_value_type = 2026121487;
  static constexpr int32_t ie_wasm_nested_call_signature = 2026121488;
  // The operations this target refuses.
  static constexpr int32_t ie_wasm_refused_reserved_operation = 2012090201;
  static constexpr int32_t ie_wasm_refused_move_vector_register = 2012060130;
  static constexpr int32_t ie_wasm_refused_load_vector_register = 2012060131;
  static constexpr int32_t ie_wasm_refused_store_vector_register = 2012060132;
  static constexpr int32_t ie_wasm_refused_load_location_vector_register = 2012090202;
  static constexpr int32_t ie_wasm_refused_vector_operation = 2012060133;
  static constexpr int32_t ie_wasm_refused_int_to_vector_register = 2012060134;
  static constexpr int32_t ie_wasm_refused_vector_to_int_register = 2012060135;
  static constexpr int32_t ie_wasm_refused_overflow_check = 2012102101;
  static constexpr int32_t ie_wasm_refused_allocate_stack_space = 2012090203;
  static constexpr int32_t ie_wasm_refused_interface_thunk = 2012090204;
  static constexpr int32_t ie_wasm_refused_adjust_self = 2012090205;
  static constexpr int32_t ie_wasm_refused_jump_out_of_protected_block = 2012090206;

  // Operations between registers and with memory: the operands are pushed,
  // operated on and the result stored, so the stack returns to its height.
  void apply_op_constant_to_register(TAsmList* list, topcg operation, tdef* def, int64_t value,
                                     TRegister reg) override;
  void apply_op_register_to_register(TAsmList* list, topcg operation, tdef* def, TRegister source,
                                     TRegister destination) override;
  void apply_op_constant_register_into_register(TAsmList* list, topcg operation, tdef* def,
                                                int64_t value, TRegister source,
                                                TRegister destination) override;
  // destination := source2 op source1; their sub-registers must agree
  // (internal error 2025100701).
  void apply_op_registers_into_register(TAsmList* list, topcg operation, tdef* def,
                                        TRegister source1, TRegister source2,
                                        TRegister destination) override;
  void apply_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                   const treference& reference, TRegister reg) override;
  void apply_op_constant_to_memory(TAsmList* list, topcg operation, tdef* def, int64_t value,
                                   const treference& reference) override;
  // With the check flag, 4- and 8-byte results get an i32 overflow register
  // in `overflow` (1 when the result does not fit); other sizes LOC_VOID.
  void apply_op_constant_register_into_register_checked(TAsmList* list, topcg operation,
                                                        tdef* def, int64_t value,
                                                        TRegister source, TRegister destination,
                                                        bool check_overflow,
                                                        tlocation& overflow) override;
  void apply_op_registers_into_register_checked(TAsmList* list, topcg operation, tdef* def,
                                                TRegister source1, TRegister source2,
                                                TRegister destination, bool check_overflow,
                                                tlocation& overflow) override;

  // Comparisons leaving the i32 truth value on the stack; the comment
  // names the value left.
  // memory cmp value
  void compare_constant_with_memory(TAsmList* list, tdef* def, TOpCmp comparison, int64_t value,
                                    const treference& reference);
  // location cmp value
  void compare_location_with_constant(TAsmList* list, tdef* def, TOpCmp comparison, int64_t value,
                                      const tlocation& location);
  // register2 cmp register1
  void compare_registers(TAsmList* list, tdef* def, TOpCmp comparison, TRegister register1,
                         TRegister register2);
  // register cmp memory
  void compare_memory_with_register(TAsmList* list, tdef* def, TOpCmp comparison,
                                    const treference& reference, TRegister reg);
  // memory cmp register
  void compare_register_with_memory(TAsmList* list, tdef* def, TOpCmp comparison, TRegister reg,
                                    const treference& reference);
  // register cmp bit field
  void compare_subset_register_with_register(TAsmList* list, tdef* subset_def, tdef* def,
                                             TOpCmp comparison, const tsubsetregister& field,
                                             TRegister reg);
  void compare_subset_memory_with_register(TAsmList* list, tdef* subset_def, tdef* def,
                                           TOpCmp comparison, const tsubsetreference& field,
                                           TRegister reg);
  // register cmp location
  void compare_register_with_location(TAsmList* list, tdef* def, TOpCmp comparison,
                                      const tlocation& location, TRegister reg);
  // location cmp register
  void compare_location_with_register(TAsmList* list, tdef* def, TOpCmp comparison, TRegister reg,
                                      const tlocation& location);
  // location cmp memory
  void compare_memory_with_location(TAsmList* list, tdef* def, TOpCmp comparison,
                                    const treference& reference, const tlocation& location);

  // Compare and branch: the comparison above, then br_if to the label.
  void compare_constant_with_register_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                               int64_t value, TRegister reg,
                                               TAsmLabel* label) override;
  void compare_constant_with_memory_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                             int64_t value, const treference& reference,
                                             TAsmLabel* label) override;
  void compare_registers_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                  TRegister register1, TRegister register2,
                                  TAsmLabel* label) override;
  void compare_memory_with_register_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                             const treference& reference, TRegister reg,
                                             TAsmLabel* label) override;
  void compare_register_with_memory_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                             TRegister reg, const treference& reference,
                                             TAsmLabel* label) override;

  // A br to the routine's exit label or its current break or continue
  // label; any other label is internal error 2019091806.
  void jump_to_label(TAsmList* list, TAsmLabel* label) override;
  // A br marked as a goto's, resolved with the routine's goto handling.
  void jump_to_goto_label(TAsmList* list, TAsmLabel* label) override;
  void mark_unreachable(TAsmList* list) override;

  // Calls.  The stack height is not changed for the parameters and results
  // here; the caller adjusts it (adjust_stack_height_for_call).
  TCGPara emit_call_by_name(TAsmList* list, tprocdef* routine, const std::string& name,
                            const tcgparaarray& parameters, tdef* forced_result,
                            bool weak) override;
  // The table index is consumed: the height falls by one.  A nested
  // routine-variable type is called with its frame when the frame is not
  // nil, and without it when it is (a global routine; the arguments pass
  // through locals).
  TCGPara emit_call_through_register(TAsmList* list, tabstractprocdef* routine, TRegister reg,
                                     const tcgparaarray& parameters) override;
  void emit_nested_call_through_register(TAsmList* list, tabstractprocdef* routine,
                                         TRegister reg, int32_t frame_position);
  // A fresh local of the value type (a reference type's from `def`).
  TRegister new_register_of_value_type(TAsmList* list, TWasmBasicType type, tdef* def);
  // The height change of a call of the routine or routine-variable type:
  // its parameters are consumed, its results pushed.
  void adjust_stack_height_for_call(TAsmList* list, tabstractprocdef* def);
  // Inherited, then the height of the call.
  TCGPara emit_runtime_routine_call(TAsmList* list, tprocdef* routine,
                                    const tcgparaarray& parameters, tdef* forced_result,
                                    bool weak = false) override;
  // Small unsigned values travel sign-extended.
  void pass_constant_as_parameter(TAsmList* list, tdef* def, int64_t value,
                                  const TCGPara& parameter) override;

  // Checks.
  void emit_range_check(TAsmList* list, const tlocation& location, tdef* from_def,
                        tdef* to_def) override;
  // Under cs_check_overflow: "zek_overflow" when the overflow location is
  // not 0.  A LOC_VOID overflow location (no test was made) emits nothing.
  void emit_overflow_check_at(TAsmList* list, const tlocation& location, tdef* def,
                              const tlocation& overflow) override;
  // In the branchful exception mode: a branch to the routine's raise label
  // when "zek_raised_exception_flag" answers true.
  void branch_on_pending_exception(TAsmList* list) override;
  // A call of the error routine `name` (no parameters; it raises the error
  // or ends the program), then the pending-exception branch; the second
  // makes both under an if on the i32 truth value on the stack top, which
  // it consumes.
  void call_error_routine(TAsmList* list, const char* name);
  void call_error_routine_if(TAsmList* list, const char* name);

  // Operations no code of this target reaches: internal errors.
  void reserved_abstract_operation() override;
  void move_vector_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                            TRegister destination, pmmshuffle shuffle) override;
  void load_memory_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                      const treference& reference, TRegister reg,
                                      pmmshuffle shuffle) override;
  void store_vector_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                       TRegister reg, const treference& reference,
                                       pmmshuffle shuffle) override;
  void load_location_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                        const tlocation& location, TRegister reg,
                                        pmmshuffle shuffle) override;
  void apply_vector_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                            TRegister source, TRegister destination,
                                            pmmshuffle shuffle) override;
  void move_int_register_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                            TRegister int_register, TRegister vector_register,
                                            pmmshuffle shuffle) override;
  void move_vector_register_to_int_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                            TRegister vector_register, TRegister int_register,
                                            pmmshuffle shuffle) override;
  void emit_overflow_check(TAsmList* list, const tlocation& location, tdef* def) override;
  void allocate_stack_space(TAsmList* list, int32_t size) override;
  void emit_interface_method_thunk(TAsmList* list, tprocdef* routine,
                                   const std::string& thunk_name, int32_t offset) override;
  void adjust_self_parameter(TAsmList* list, tprocdef* routine, int32_t offset) override;
  void jump_out_of_protected_block(TAsmList* list, TAsmLabel* label) override;


  // Bit fields in memory -----------------------------------------------------------------------

  // The field at a run-time bit offset: its second unit is read under an
  // if when the field reaches into it.
  void combine_subset_memory_words_register_offset(TAsmList* list, tdef* subset_def,
                                                   int32_t unit_bits,
                                                   const tsubsetreference& source,
                                                   TRegister first_unit) override;
  // The read-modify-write of one unit, or of two with the second under an
  // if when the bit offset is known at run time only.  Internal errors
  // 2006081613 (a value narrower than the field), 2006081710 and
  // 2006081812 (a bit offset register with a constant start bit),
  // 2006081711 and 2006081713 (a 64-bit field with a bit offset register).
  void store_value_to_subset_memory_with_option(TAsmList* list, tdef* from_def,
                                                tdef* subset_def, TRegister source,
                                                const tsubsetreference& destination,
                                                tsubsetloadopt option) override;
  // An if on the i32 truth value on the stack top (which it consumes), and
  // its end.
  void begin_if_on_stack_top(TAsmList* list);
  void end_if(TAsmList* list);

  // Routine entry and exit --------------------------------------------------------------------

  // A tai_functype of the routine's assembler name and signature, unless
  // the routine is an open generic.
  void declare_function_type(TAsmList* list, tprocdef* routine, bool repeat_declaration);
  // The signature, then (unless no_frame) "__stack_pointer" saved in the
  // base-pointer local and, for a frame of at least one byte, lowered by
  // the frame size into the frame-pointer local and "__stack_pointer".
  void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame) override;
  // "__stack_pointer" restored from the base-pointer local (unless
  // no_frame), then end_function.  The parameter size is not used.
  void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame) override;
  // The inherited actions, then two blocks that open the body (none for an
  // assembler routine).
  void emit_entry_actions(TAsmList* list) override;
  // The end of the outer block, the raise label in the branchful exception
  // mode and the check that the operand stack is empty (internal error
  // 2021091801), none of it for an assembler routine; then the inherited
  // actions.
  void emit_exit_actions(TAsmList* list) override;
  // The stack check is called by the entry code (emit_routine_entry),
  // before the frame lowers the stack pointer: these two only mark the
  // routine as checking its stack.
  void pass_stack_check_size(TAsmList* list) override;
  void call_stack_check(TAsmList* list) override;
};

// The creator that create_code_generators_hook holds on this target:
// current_high_level_generator becomes a thlcgwasm with the helper class,
// then the low-level generator is made.
void create_wasm_code_generators(const thlcgobjhelpers* helper);

// The global "__stack_pointer" of the module's assembler data, referenced
// on first use as an i32 WebAssembly global.
TAsmSymbol* wasm_stack_pointer_symbol();

// The high-level code generator in force, as the WebAssembly one.
inline thlcgwasm& wasm_hlcg() { return static_cast<thlcgwasm&>(*current_high_level_generator); }

#endif
