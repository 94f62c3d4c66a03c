/*
 * Names the register-level operations of tcg that this target overrides and gives each refused one
 * an error number of its own. The constants stand in the same order as the methods they belong to,
 * from resizing a register down to the routine exit, so the two lists can be read side by side.
 * Saving and restoring used registers are the two overrides without a number. The class adds no
 * fields, so whatever state an operation can see comes from tcg or from its arguments.
 */
#ifndef ZEK_WASM_CGHLCPU_H
#define ZEK_WASM_CGHLCPU_H

// The register level of a target whose code all comes from the high-level
// generator: every register-level instruction operation is refused with
// its own internal error, so that no code path can bypass the
// stack-machine generator.  Saving and restoring used registers does
// nothing.

#include "codegen/cgobj.h"

// Internal errors of the refused operations.
inline constexpr int32_t ie_wasm_cg_resize_register = 2014081201;
// The numbers do not rise with the order of the list: loading memory has 2012042813 but stands
// after moving a register with 2012042815. Search the whole list before choosing a number for a
// new operation, since two operations with one number could no longer be told apart in an error
// report.
inline constexpr int32_t ie_wasm_cg_call_by_name = 2012042802;
inline constexpr int32_t ie_wasm_cg_call_through_register = 2012042803;
inline constexpr int32_t ie_wasm_cg_load_constant = 2012042812;
inline constexpr int32_t ie_wasm_cg_store_register = 2012042814;
inline constexpr int32_t ie_wasm_cg_move_register = 2012042815;
inline constexpr int32_t ie_wasm_cg_load_memory = 2012042813;
inline constexpr int32_t ie_wasm_cg_load_address = 2012042808;
inline constexpr int32_t ie_wasm_cg_bit_scan = 2012042801;
inline constexpr int32_t ie_wasm_cg_move_float = 2012042811;
inline constexpr int32_t ie_wasm_cg_load_float = 2012042809;
inline constexpr int32_t ie_wasm_cg_store_float = 2012042810;
inline constexpr int32_t ie_wasm_cg_op_constant = 2012042816;
inline constexpr int32_t ie_wasm_cg_op_register = 2012042817;
inline constexpr int32_t ie_wasm_cg_compare_registers = 2012042804;
inline constexpr int32_t ie_wasm_cg_jump_to_symbol = 2012042807;
inline constexpr int32_t ie_wasm_cg_jump_to_label = 2012042805;
inline constexpr int32_t ie_wasm_cg_copy_block = 2012042818;
inline constexpr int32_t ie_wasm_cg_overflow_check = 2012042820;
inline constexpr int32_t ie_wasm_cg_allocate_stack_space = 2012042823;
inline constexpr int32_t ie_wasm_cg_routine_entry = 2012042821;
inline constexpr int32_t ie_wasm_cg_routine_exit = 2012042822;

// Each method is marked override, so a change to the signature of the matching virtual function in
// tcg stops the build here instead of leaving a second, unrelated function behind. An operation
// added to tcg needs an override and a number here as well if it is to be refused in the same way.
class thlbasecgcpu : public tcg {
public:
  // The one operation here that returns a value. The others are void and pass any result through
  // the register or memory reference they are given.
  TRegister resize_register(TAsmList* list, TRegister reg, TCgSize size) override;
  void emit_call_by_name(TAsmList* list, const std::string& name, bool weak) override;
  void emit_call_through_register(TAsmList* list, TRegister reg) override;
  void load_constant_to_register(TAsmList* list, TCgSize size, int64_t value,
                                 TRegister reg) override;
  void store_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                TRegister reg, const treference& reference) override;
  void move_register_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                 TRegister source, TRegister destination) override;
  void load_memory_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                               const treference& reference, TRegister reg) override;
  void load_address_to_register(TAsmList* list, const treference& reference,
                                TRegister reg) override;
  void bit_scan_register(TAsmList* list, bool reverse, bool not_zero, TCgSize source_size,
                         TCgSize destination_size, TRegister source,
                         TRegister destination) override;
  void move_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size, TRegister source,
                           TRegister destination) override;
  void load_memory_to_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                     const treference& reference, TRegister reg) override;
  void store_float_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                      TRegister reg, const treference& reference) override;
  void apply_op_constant_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     int64_t value, TRegister reg) override;
  void apply_op_register_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     TRegister source, TRegister destination) override;
  void compare_registers_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                  TRegister register1, TRegister register2,
                                  TAsmLabel* label) override;
  void jump_to_symbol_name(TAsmList* list, const std::string& name) override;
  void jump_to_label(TAsmList* list, TAsmLabel* label) override;
  void copy_block(TAsmList* list, const treference& source, const treference& destination,
                  int64_t length) override;
  void emit_overflow_check(TAsmList* list, const tlocation& location, tdef* def) override;
  void allocate_stack_space(TAsmList* list, int32_t size) override;
  void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame) override;
  void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame) override;
  // Nothing: WebAssembly functions have no callee-saved registers.
  void save_used_registers(TAsmList* list) override;
  // The counterpart of save_used_registers. The two must change together: a restore that did
  // something would rely on a save that had stored it.
  void restore_used_registers(TAsmList* list) override;
};

#endif
