#ifndef ZEK_CODEGEN_CGOBJ_H
#define ZEK_CODEGEN_CGOBJ_H

// The low-level (register-level) code generator: operations on registers,
// memory references and parameter locations with an operand size but
// without types.  The high-level code generator forwards to it wherever a
// typed operation reduces to registers.  One instance exists at a time,
// current_code_generator, made as the target's subclass together with the
// high-level generator before a routine's code is generated.
//
// The generator owns one register allocator per register type the target
// uses (a subclass creates them after setup_register_allocators); while
// they exist, register_use_hook reports every register an instruction
// operand stores to the allocator of its type.
//
//   current_code_generator->setup_register_allocators();   // the subclass adds its allocators
//   TRegister r = current_code_generator->new_int_register(list, OS_32);
//   ...
//   current_code_generator->run_register_allocation(list, header);
//   current_code_generator->release_register_allocators();

#include <array>
#include <cstdint>
#include <string>

#include "asmlists/cgbase.h"
#include "codegen/rgobj.h"

class TAsmList;
class TAsmLabel;
class tai;
class tdef;
class tprocdef;

// Internal errors of the register operations.
inline constexpr int32_t ie_cg_no_address_allocator = 200312121;
inline constexpr int32_t ie_cg_no_int_allocator = 200312122;
inline constexpr int32_t ie_cg_no_float_allocator = 200312123;
inline constexpr int32_t ie_cg_no_vector_allocator = 2003121214;
inline constexpr int32_t ie_cg_claim_without_allocator = 200312125;
inline constexpr int32_t ie_cg_release_without_allocator = 200312126;
inline constexpr int32_t ie_cg_claim_set_without_allocator = 200310092;
inline constexpr int32_t ie_cg_release_set_without_allocator = 200310093;
inline constexpr int32_t ie_cg_move_without_allocator = 200310095;
inline constexpr int32_t ie_cg_flags_register = 200807238;
// A temp register asked for without an allocator of that type.
inline constexpr int32_t ie_cg_no_temp_allocator = 2026142004;

// Internal errors of the slots that the generic class has no instructions
// for.
inline constexpr int32_t ie_cg_bit_scan = 2014070601;
inline constexpr int32_t ie_cg_multiply_to_pair = 2014060801;
inline constexpr int32_t ie_cg_move_vector = 200807231;
inline constexpr int32_t ie_cg_load_vector = 200807232;
inline constexpr int32_t ie_cg_store_vector = 200807233;
inline constexpr int32_t ie_cg_vector_op = 200807234;
inline constexpr int32_t ie_cg_vector_op_registers = 2013061102;
inline constexpr int32_t ie_cg_vector_op_memory_register = 2013061101;
inline constexpr int32_t ie_cg_allocate_stack_space = 2014070602;

// Internal errors of parameters, loads, stores and moves.
inline constexpr int32_t ie_cg_pass_register_part_kind = 2002071004;
inline constexpr int32_t ie_cg_pass_constant_part_kind = 2010053109;
inline constexpr int32_t ie_cg_memory_parameter_part_not_last = 2010052906;
inline constexpr int32_t ie_cg_pass_location_kind = 2002032211;
inline constexpr int32_t ie_cg_pass_float_register_part_kind = 2010053112;
inline constexpr int32_t ie_cg_float_memory_part_not_last = 2020050101;
inline constexpr int32_t ie_cg_pass_float_memory_part_kind = 200402201;
inline constexpr int32_t ie_cg_vector_into_int_register_shuffle = 2009112510;
inline constexpr int32_t ie_cg_pass_vector_register_part_kind = 200310123;
inline constexpr int32_t ie_cg_pass_vector_location_kind = 2003101204;
inline constexpr int32_t ie_cg_odd_size_part_not_last = 2010052907;
inline constexpr int32_t ie_cg_pass_memory_vector_size = 2010053101;
inline constexpr int32_t ie_cg_pass_memory_part_kind = 2010053111;
inline constexpr int32_t ie_cg_int_to_float_size = 2017070902;
inline constexpr int32_t ie_cg_float_to_int_size = 2020091201;
inline constexpr int32_t ie_cg_vector_op_location_kind = 200312232;
inline constexpr int32_t ie_cg_vector_op_location_register_kind = 2003122304;
inline constexpr int32_t ie_cg_int_to_vector_size = 2009112503;
inline constexpr int32_t ie_cg_vector_to_int_size = 2009112504;
inline constexpr int32_t ie_cg_load_constant_location_kind = 200203272;
inline constexpr int32_t ie_cg_store_register_location_kind = 200203271;
inline constexpr int32_t ie_cg_load_location_kind = 200109092;
inline constexpr int32_t ie_cg_store_location_kind = 200109302;
inline constexpr int32_t ie_cg_load_float_location_kind = 200203301;
inline constexpr int32_t ie_cg_store_float_location_kind = 48991;
// The code-generation utilities raise the same number on purpose
// (ie_ncg_vector_register_of_location).
inline constexpr int32_t ie_cg_load_vector_location_kind = 200310121;
inline constexpr int32_t ie_cg_store_vector_location_kind = 200310122;
// Parts of incoming parameters: into memory ...
inline constexpr int32_t ie_cg_store_part_byte_count = 2017080901;
inline constexpr int32_t ie_cg_store_part_vector_size = 2010053102;
inline constexpr int32_t ie_cg_store_part_kind = 2002081302;
// ... and into a register, by the part's kind and the register's type.
inline constexpr int32_t ie_cg_load_register_part_register_type = 2009112422;
inline constexpr int32_t ie_cg_load_float_part_register_type = 2015031401;
inline constexpr int32_t ie_cg_load_vector_part_register_type = 2010053104;
inline constexpr int32_t ie_cg_load_vector_part_size = 2010053106;
inline constexpr int32_t ie_cg_load_memory_part_register_type = 2004101012;
inline constexpr int32_t ie_cg_load_part_kind = 2002081303;

// Internal errors of operations, comparisons and the routine frame.
inline constexpr int32_t ie_cg_unary_op_register = 2020050701;
inline constexpr int32_t ie_cg_unary_op_memory = 2020050710;
// The high-level code generator raises the same number on purpose (ie_hlcg_rotate_size).
inline constexpr int32_t ie_cg_rotate_size = 2019050521;
inline constexpr int32_t ie_cg_divide_by_constant_size = 2014060601;
inline constexpr int32_t ie_cg_self_parameter_missing = 200305251;
inline constexpr int32_t ie_cg_self_parameter_part_kind = 200309189;
inline constexpr int32_t ie_cg_op_constant_location_kind = 200109061;
inline constexpr int32_t ie_cg_op_register_location_kind = 2001090602;
inline constexpr int32_t ie_cg_op_location_register_kind = 2018031101;
inline constexpr int32_t ie_cg_op_memory_location_kind = 2001090603;
inline constexpr int32_t ie_cg_unary_op_location_kind = 2020050702;
inline constexpr int32_t ie_cg_compare_constant_location_kind = 2001090604;
inline constexpr int32_t ie_cg_compare_location_register_kind = 200203231;
inline constexpr int32_t ie_cg_compare_memory_location_kind = 2001090605;

// The number of register types, R_INVALIDREGISTER .. R_FUNCREFREGISTER.
inline constexpr int32_t register_type_count = R_FUNCREFREGISTER + 1;

// Simplifies an operation with a constant of that size (both code
// generators share it); a rotation of an unknown size is the given
// internal error.
void simplify_op_with_constant_of_size(TCgSize size, topcg& operation, int64_t& value,
                                       int32_t rotate_size_error);

class tcg {
public:
  // Plain construction: no allocators until setup_register_allocators.
  tcg() = default;
  virtual ~tcg() = default;
  tcg(const tcg&) = delete;
  tcg& operator=(const tcg&) = delete;

  // Registers ---------------------------------------------------------------

  // Clears the allocator slots, installs register_use_hook and sets the
  // weight 100; a subclass then makes its allocators.
  virtual void setup_register_allocators();
  // Clears the allocator slots and register_use_hook; a subclass frees its
  // allocators first.
  virtual void release_register_allocators();
  virtual TRegister new_int_register(TAsmList* list, TCgSize size);
  // From the address-register allocator, else an integer register.
  virtual TRegister new_address_register(TAsmList* list);
  virtual TRegister new_float_register(TAsmList* list, TCgSize size);
  virtual TRegister new_vector_register(TAsmList* list, TCgSize size);
  // Internal error 200807238: the generic layer has no flags registers.
  virtual TRegister new_flags_register(TAsmList* list, TCgSize size);
  virtual TRegister new_temp_register(TAsmList* list);
  // A use of `reg` by `item`, for the allocator of its type (nothing when
  // the type has none).
  virtual void note_register_use(tai* item, TRegister reg);
  // A register-to-register move, for the allocator of the type of the
  // instruction's first operand register.
  virtual void note_register_move(tai_cpu_abstract* instruction);
  virtual bool registers_of_type_used(TRegisterType type);
  virtual void claim_cpu_register(TAsmList* list, TRegister reg);
  virtual void release_cpu_register(TAsmList* list, TRegister reg);
  virtual void claim_cpu_register_set(TAsmList* list, TRegisterType type,
                                      const tcpuregisterset& set);
  virtual void release_cpu_register_set(TAsmList* list, TRegisterType type,
                                        const tcpuregisterset& set);
  // The caller-saved registers around a call.
  virtual void claim_volatile_registers(TAsmList* list);
  virtual void release_volatile_registers(TAsmList* list);
  // Runs the allocators over a routine's code: floating-point, MMX, vector
  // and special registers first, then integer, then address registers.
  virtual void run_register_allocation(TAsmList* list, tai* header);
  // The register with the sub-register for `size`; a resize note when it
  // changed.
  virtual TRegister resize_register(TAsmList* list, TRegister reg, TCgSize size);

  // Labels ------------------------------------------------------------------

  virtual void emit_label(TAsmList* list, TAsmLabel* label);
  virtual void emit_goto_target_label(TAsmList* list, TAsmLabel* label);

  // Parameters, loads, stores and moves -------------------------------------

  virtual void pass_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                          const TCGPara& parameter);
  virtual void pass_constant_as_parameter(TAsmList* list, TCgSize size, int64_t value,
                                          const TCGPara& parameter);
  virtual void pass_memory_as_parameter(TAsmList* list, TCgSize size,
                                        const treference& reference, const TCGPara& parameter);
  virtual void copy_memory_into_memory_parameter(TAsmList* list, TCgSize size, int64_t length,
                                                 const treference& source,
                                                 const treference& destination,
                                                 const TCGPara& parameter,
                                                 const TCGParaLocation& part);
  virtual void pass_address_as_parameter(TAsmList* list, const treference& reference,
                                         const TCGPara& parameter);
  virtual void emit_call_by_name(TAsmList* list, const std::string& name, bool weak);
  virtual void emit_call_through_register(TAsmList* list, TRegister reg);
  // emit_call_by_name, not weak.
  virtual void emit_static_call_by_name(TAsmList* list, const std::string& name);
  virtual void load_constant_to_register(TAsmList* list, TCgSize size, int64_t value,
                                         TRegister reg);
  virtual void store_constant_to_memory(TAsmList* list, TCgSize size, int64_t value,
                                        const treference& reference);
  virtual void store_register_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                        TRegister reg, const treference& reference);
  virtual void store_register_to_unaligned_memory(TAsmList* list, TCgSize from_size,
                                                  TCgSize to_size, TRegister reg,
                                                  const treference& reference);
  virtual void move_register_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                         TRegister source, TRegister destination);
  virtual void load_memory_to_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                       const treference& reference, TRegister reg);
  virtual void load_unaligned_memory_to_register(TAsmList* list, TCgSize from_size,
                                                 TCgSize to_size, const treference& reference,
                                                 TRegister reg);
  virtual void copy_memory_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                     const treference& source, const treference& destination);
  virtual void load_address_to_register(TAsmList* list, const treference& reference,
                                        TRegister reg);
  // Internal error 2014070601 in the generic class.
  virtual void bit_scan_register(TAsmList* list, bool reverse, bool not_zero,
                                 TCgSize source_size, TCgSize destination_size,
                                 TRegister source, TRegister destination);
  // Internal error 2014060801 in the generic class.
  virtual void multiply_to_register_pair(TAsmList* list, TCgSize size, TRegister source1,
                                         TRegister source2, TRegister low_destination,
                                         TRegister high_destination);
  virtual void move_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                   TRegister source, TRegister destination);
  virtual void load_memory_to_float_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                             const treference& reference, TRegister reg);
  virtual void store_float_register_to_memory(TAsmList* list, TCgSize from_size,
                                              TCgSize to_size, TRegister reg,
                                              const treference& reference);
  virtual void pass_float_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                                const TCGPara& parameter);
  virtual void pass_float_memory_as_parameter(TAsmList* list, TCgSize size,
                                              const treference& reference,
                                              const TCGPara& parameter);
  virtual void move_int_register_to_float_register(TAsmList* list, TCgSize from_size,
                                                   TCgSize to_size, TRegister int_register,
                                                   TRegister float_register);
  virtual void move_float_register_to_int_register(TAsmList* list, TCgSize from_size,
                                                   TCgSize to_size, TRegister float_register,
                                                   TRegister int_register);
  // Internal errors 200807231, 200807232 and 200807233 in the generic class.
  virtual void move_vector_register(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                    TRegister source, TRegister destination, pmmshuffle shuffle);
  virtual void load_memory_to_vector_register(TAsmList* list, TCgSize from_size,
                                              TCgSize to_size, const treference& reference,
                                              TRegister reg, pmmshuffle shuffle);
  virtual void store_vector_register_to_memory(TAsmList* list, TCgSize from_size,
                                               TCgSize to_size, TRegister reg,
                                               const treference& reference, pmmshuffle shuffle);
  virtual void pass_vector_register_as_parameter(TAsmList* list, TCgSize size, TRegister reg,
                                                 const TCGPara& parameter, pmmshuffle shuffle);
  virtual void pass_vector_memory_as_parameter(TAsmList* list, TCgSize size,
                                               const treference& reference,
                                               const TCGPara& parameter, pmmshuffle shuffle);
  virtual void pass_vector_location_as_parameter(TAsmList* list, const tlocation& location,
                                                 const TCGPara& parameter, pmmshuffle shuffle);
  // Internal error 200807234 in the generic class.
  virtual void apply_vector_op_register_to_register(TAsmList* list, topcg operation,
                                                    TCgSize size, TRegister source,
                                                    TRegister destination, pmmshuffle shuffle);
  virtual void apply_vector_op_memory_to_register(TAsmList* list, topcg operation, TCgSize size,
                                                  const treference& reference, TRegister reg,
                                                  pmmshuffle shuffle);
  virtual void apply_vector_op_location_to_register(TAsmList* list, topcg operation,
                                                    TCgSize size, const tlocation& location,
                                                    TRegister reg, pmmshuffle shuffle);
  virtual void apply_vector_op_register_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                                  TRegister reg, const treference& reference,
                                                  pmmshuffle shuffle);
  virtual void apply_vector_op_location_register_into_register(
      TAsmList* list, topcg operation, TCgSize size, const tlocation& location, TRegister source,
      TRegister destination, pmmshuffle shuffle);
  // Internal errors 2013061102 and 2013061101 in the generic class.
  virtual void apply_vector_op_registers_into_register(TAsmList* list, topcg operation,
                                                       TCgSize size, TRegister source1,
                                                       TRegister source2, TRegister destination,
                                                       pmmshuffle shuffle);
  virtual void apply_vector_op_memory_register_into_register(
      TAsmList* list, topcg operation, TCgSize size, const treference& reference,
      TRegister source, TRegister destination, pmmshuffle shuffle);
  virtual void move_int_register_to_vector_register(TAsmList* list, TCgSize from_size,
                                                    TCgSize to_size, TRegister int_register,
                                                    TRegister vector_register,
                                                    pmmshuffle shuffle);
  virtual void move_vector_register_to_int_register(TAsmList* list, TCgSize from_size,
                                                    TCgSize to_size, TRegister vector_register,
                                                    TRegister int_register, pmmshuffle shuffle);

  // Operations, comparisons, block copies and the routine frame -------------

  virtual void apply_op_constant_to_register(TAsmList* list, topcg operation, TCgSize size,
                                             int64_t value, TRegister reg);
  virtual void apply_op_constant_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                           int64_t value, const treference& reference);
  virtual void apply_op_register_to_register(TAsmList* list, topcg operation, TCgSize size,
                                             TRegister source, TRegister destination);
  virtual void apply_op_register_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                           TRegister reg, const treference& reference);
  virtual void apply_op_memory_to_register(TAsmList* list, topcg operation, TCgSize size,
                                           const treference& reference, TRegister reg);
  virtual void apply_op_constant_register_into_register(TAsmList* list, topcg operation,
                                                        TCgSize size, int64_t value,
                                                        TRegister source, TRegister destination);
  // destination := source2 op source1.
  virtual void apply_op_registers_into_register(TAsmList* list, topcg operation, TCgSize size,
                                                TRegister source1, TRegister source2,
                                                TRegister destination);
  virtual void apply_op_constant_register_into_register_checked(
      TAsmList* list, topcg operation, TCgSize size, int64_t value, TRegister source,
      TRegister destination, tlocation& overflow);
  virtual void apply_op_registers_into_register_checked(TAsmList* list, topcg operation,
                                                        TCgSize size, TRegister source1,
                                                        TRegister source2, TRegister destination,
                                                        tlocation& overflow);
  virtual void apply_unary_op_to_register(TAsmList* list, topcg operation, TCgSize size,
                                          TRegister reg);
  virtual void apply_unary_op_to_memory(TAsmList* list, topcg operation, TCgSize size,
                                        const treference& reference);
  virtual void compare_constant_with_register_and_jump(TAsmList* list, TCgSize size,
                                                       TOpCmp comparison, int64_t value,
                                                       TRegister reg, TAsmLabel* label);
  virtual void compare_constant_with_memory_and_jump(TAsmList* list, TCgSize size,
                                                     TOpCmp comparison, int64_t value,
                                                     const treference& reference,
                                                     TAsmLabel* label);
  virtual void compare_registers_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                          TRegister register1, TRegister register2,
                                          TAsmLabel* label);
  virtual void compare_memory_with_register_and_jump(TAsmList* list, TCgSize size,
                                                     TOpCmp comparison,
                                                     const treference& reference, TRegister reg,
                                                     TAsmLabel* label);
  virtual void compare_register_with_memory_and_jump(TAsmList* list, TCgSize size,
                                                     TOpCmp comparison, TRegister reg,
                                                     const treference& reference,
                                                     TAsmLabel* label);
  virtual void jump_to_symbol_name(TAsmList* list, const std::string& name);
  virtual void jump_to_label(TAsmList* list, TAsmLabel* label);
  virtual void simplify_op_with_constant(TCgSize size, topcg& operation, int64_t& value);
  virtual void copy_block_through_runtime_move(TAsmList* list, const treference& source,
                                               const treference& destination, int64_t length);
  virtual void copy_block(TAsmList* list, const treference& source,
                          const treference& destination, int64_t length);
  virtual void copy_unaligned_block(TAsmList* list, const treference& source,
                                    const treference& destination, int64_t length);
  virtual void emit_overflow_check(TAsmList* list, const tlocation& location, tdef* def);
  virtual void emit_overflow_check_at(TAsmList* list, const tlocation& location, tdef* def,
                                      const tlocation& overflow);
  // Empty in the generic class.
  virtual void emit_profiling_code(TAsmList* list);
  // Internal error 2014070602 in the generic class.
  virtual void allocate_stack_space(TAsmList* list, int32_t size);
  virtual void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame);
  virtual void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame);
  // Nothing on this target: WebAssembly has no callee-saved registers.
  virtual void save_used_registers(TAsmList* list);
  virtual void restore_used_registers(TAsmList* list);
  virtual void adjust_self_parameter(TAsmList* list, tprocdef* procdef, int32_t offset);
  // Empty in the generic class; the compile sequence calls them, in this
  // order, on the routine's entry code.
  virtual void emit_entry_hook_first(TAsmList* list);
  virtual void emit_entry_hook_second(TAsmList* list);
  // jump_to_label.
  virtual void jump_out_of_protected_block(TAsmList* list, TAsmLabel* label);
  // destination := source div divisor through a multiplication by the
  // divisor's magic number; OS_32, OS_64, OS_S32 and OS_S64 only (internal
  // error 2014060601).  Relies on multiply_to_register_pair.
  virtual void divide_by_constant(TAsmList* list, TCgSize size, int64_t divisor,
                                  TRegister source, TRegister destination);
  // Empty in the generic class.
  virtual void check_fpu_exceptions(TAsmList* list, bool clear, bool check);
  virtual void adjust_reference_in_exception_filter(treference& reference);
  // Emits nothing and answers register 0 on the targets of this system.
  virtual TRegister load_symbol_address_indirect(TAsmList* list, const std::string& symbol_name,
                                                 const tindsymflags& flags);

  // Non-virtual helpers -------------------------------------------------------

  // A location as an outgoing parameter: a constant, a register or memory.
  void pass_location_as_parameter(TAsmList* list, const tlocation& location,
                                  const TCGPara& parameter);
  // A call of a runtime routine by its assembler name between claiming
  // and releasing the volatile registers; outside the system unit the name
  // is recorded as a symbol the module refers to.
  void call_runtime_helper(TAsmList* list, const std::string& name);
  // Through a float register of the larger of the two sizes.
  void copy_float_memory_to_memory(TAsmList* list, TCgSize from_size, TCgSize to_size,
                                   const treference& source, const treference& destination);
  // One part of an incoming parameter into memory.  `size_left` is the
  // number of the parameter's bytes from this part on; `alignment` is that
  // of the part's own memory when it is a stack part.  A register part's
  // shift is undone first, in a copy of the register (the part's register
  // keeps its value); a register part stores all of itself when more bytes
  // than it holds are left, else the bytes left, those of 3, 5, 6 or 7 in
  // 4-, 2- and 1-byte pieces in the target's byte order (internal error
  // 2017080901 for other counts).  A vector part of a size that is neither
  // a float nor a vector size is 2010053102, a part of another kind
  // 2002081302.
  void store_parameter_part_to_memory(TAsmList* list, const TCGParaLocation& part,
                                      const treference& reference, int64_t size_left,
                                      int32_t alignment);
  // One part of an incoming parameter into a register of any type, which
  // receives `register_size`.  A register part's shift is undone as above.
  // Internal errors for a register type a part's kind cannot reach: integer
  // register part 2009112422, float part 2015031401, vector part
  // 2010053104, stack part 2004101012; a vector part of a size that is
  // neither a float nor a vector size moved into a vector register is
  // 2010053106, a part of another kind 2002081303.
  void load_parameter_part_to_register(TAsmList* list, TCgSize register_size,
                                       const TCGParaLocation& part, TRegister reg,
                                       int32_t alignment);
  // check_fpu_exceptions(list, false, true), after a call that asks for it.
  void check_fpu_exceptions_after_call(TAsmList* list);

  // Loads, stores and moves between a location and a register or memory,
  // by the location's kind.
  void load_constant_to_location(TAsmList* list, TCgSize size, int64_t value,
                                 const tlocation& location);
  void store_register_to_location(TAsmList* list, TCgSize from_size, TRegister reg,
                                  const tlocation& location);
  void load_location_to_register(TAsmList* list, TCgSize to_size, const tlocation& location,
                                 TRegister reg);
  void store_location_to_memory(TAsmList* list, TCgSize size, const tlocation& location,
                                const treference& reference);
  void load_location_to_float_register(TAsmList* list, TCgSize size, const tlocation& location,
                                       TRegister reg);
  void store_float_register_to_location(TAsmList* list, TCgSize size, TRegister reg,
                                        const tlocation& location);
  void load_location_to_vector_register(TAsmList* list, TCgSize size, const tlocation& location,
                                        TRegister reg, pmmshuffle shuffle);
  void store_vector_register_to_location(TAsmList* list, TCgSize size, TRegister reg,
                                         const tlocation& location, pmmshuffle shuffle);

  // Operations and comparisons with a location, by its kind.
  void apply_op_constant_to_location(TAsmList* list, topcg operation, TCgSize size,
                                     int64_t value, const tlocation& location);
  void apply_op_register_to_location(TAsmList* list, topcg operation, TCgSize size,
                                     TRegister reg, const tlocation& location);
  void apply_op_location_to_register(TAsmList* list, topcg operation, TCgSize size,
                                     const tlocation& location, TRegister reg);
  void apply_op_memory_to_location(TAsmList* list, topcg operation, TCgSize size,
                                   const treference& reference, const tlocation& location);
  void apply_unary_op_to_location(TAsmList* list, topcg operation, TCgSize size,
                                  const tlocation& location);
  void compare_constant_with_location_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                               int64_t value, const tlocation& location,
                                               TAsmLabel* label);
  void compare_location_with_register_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                               const tlocation& location, TRegister reg,
                                               TAsmLabel* label);
  void compare_register_with_location_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                               TRegister reg, const tlocation& location,
                                               TAsmLabel* label);
  void compare_memory_with_location_and_jump(TAsmList* list, TCgSize size, TOpCmp comparison,
                                             const treference& reference,
                                             const tlocation& location, TAsmLabel* label);

  // The live-range direction of every allocator, in register-type order.
  void set_live_range_direction(TRADirection direction);
  // A register the generator holds outside the list becomes the register
  // its allocator assigned.
  void resolve_allocated_register(TRegister& reg);
  // Allocation, release (not for register 0) and sync notes; a sync note
  // counts as a use, which keeps a register variable live there.
  void emit_register_alloc_marker(TAsmList* list, TRegister reg);
  void emit_register_release_marker(TAsmList* list, TRegister reg);
  void emit_register_sync(TAsmList* list, TRegister reg);

  // The weight given to every reported register use.
  int32_t execution_weight = 0;
  // The allocator of each register type the target uses; nil for the
  // others.  A subclass owns and frees them.
  std::array<trgobj*, register_type_count> allocators{};

protected:
  trgobj* allocator_of(TRegisterType type) const {
    return type < register_type_count ? allocators[type] : nullptr;
  }
};

// Internal errors of the register-pair generator.
inline constexpr int32_t ie_cg128_store_location_kind = 201209061;
inline constexpr int32_t ie_cg128_move_to_location_kind = 201209062;
inline constexpr int32_t ie_cg128_pass_location_kind = 2012090603;
inline constexpr int32_t ie_split128_size = 2012090604;
inline constexpr int32_t ie_split128_without_part = 2012090605;
inline constexpr int32_t ie_split128_single_part_kind = 2012090606;

// A 128-bit value as its low and its high 64 bits.
struct tint128value {
  uint64_t low;
  uint64_t high;
};

// The generator for values held in a register pair (the low register,
// then the high one, each half 64 bits), built on current_code_generator.
// Halves go to memory in the target's byte order: the low half at the
// reference and the high half 8 bytes further on little-endian targets,
// the other way round on big-endian ones.
//
//   pair_code_generator->store_register_pair_to_memory(list, pair, reference);
//
// A wasm32 target keeps no 128-bit values in registers and makes none.
class tcg128 {
public:
  virtual ~tcg128() = default;

  // Two OS_64 moves, low then high.
  virtual void move_register_pair(TAsmList* list, const tregister128& source,
                                  const tregister128& destination);
  virtual void store_register_pair_to_memory(TAsmList* list, const tregister128& pair,
                                             const treference& reference);
  // The half at the reference is loaded first; a base or index register
  // that is the register loaded first is copied into a new address
  // register, which the two loads use instead.
  virtual void load_memory_to_register_pair(TAsmList* list, const treference& reference,
                                            const tregister128& pair);
  // Register locations only (internal error 201209061).
  virtual void store_location_to_memory(TAsmList* list, const tlocation& location,
                                        const treference& reference);
  // A register or a memory location (internal error 201209062).
  virtual void move_register_pair_to_location(TAsmList* list, const tregister128& pair,
                                              const tlocation& location);
  // Two OS_64 constant loads, low then high.
  virtual void load_constant_to_register_pair(TAsmList* list, tint128value value,
                                              const tregister128& pair);
  // A register or a memory location as two 64-bit parameters, the high
  // half first (internal error 2012090603 for other kinds).
  virtual void pass_location_as_parameter(TAsmList* list, const tlocation& location,
                                          const TCGPara& parameter);

protected:
  void pass_register_pair_as_parameter(TAsmList* list, const tregister128& pair,
                                       const TCGPara& parameter);
  void pass_memory_as_parameter(TAsmList* list, const treference& reference,
                                const TCGPara& parameter);
};

// Splits a parameter of OS_128 or OS_S128 (else internal error 2012090604)
// with at least one part (else 2012090605) into two 64-bit parameters of
// one part each: the high half OS_S64 for a signed parameter, else OS_64,
// the low half OS_64, both 8 bytes with the parameter's alignment.  Of two
// parts the first is the low half's on a little-endian target and the high
// half's on a big-endian one; a single part must be memory (else
// 2012090606) and the half at the higher address lies 8 bytes further on.
void split_128bit_parameter(const TCGPara& parameter, TCGPara& low, TCGPara& high);

// The low-level code generator of the routine being generated; nil
// outside code generation.
extern tcg* current_code_generator;
// Stays nil on this target.
extern tcg128* pair_code_generator;

// Frees current_code_generator and pair_code_generator; both become nil.
void destroy_code_generators();

// The two registers as a register pair, low first.
tregister128 make_register_pair(TRegister low, TRegister high);

#endif
