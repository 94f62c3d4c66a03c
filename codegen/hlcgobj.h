#ifndef ZEK_CODEGEN_HLCGOBJ_H
#define ZEK_CODEGEN_HLCGOBJ_H

// The high-level (type-aware) code generator.  Node code generators emit
// their code through current_high_level_generator; every operation takes
// the types of its operands as definitions, the source's before the
// destination's, and registers, memory references, bit fields or
// locations.  The generic class builds nearly everything from a small set
// of primitives that a target supplies (load a constant, load, store and
// move a register, one operation between registers, compare and jump,
// jump, calls) and from the low-level generator for registers.
//
// Operand order: "compare X with Y and jump" jumps when Y cmp X holds;
// apply_op_registers_into_register computes destination := source2 op
// source1; apply_op_constant_register_into_register computes
// destination := source op value.
//
//   create_code_generators_hook(nullptr);   // the target's two generators
//   TRegister r = current_high_level_generator->new_int_register(list, def);
//   current_high_level_generator->load_location_to_register(list, def, def, loc, r);
//   free_code_generators();

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asmlists/cgbase.h"
#include "codegen/rgobj.h"

class TAsmList;
class TAsmLabel;
class tai;
class tdef;
class tsym;
class tnode;
class tprocdef;
class tabstractprocdef;
class tabstractrecorddef;
class tfieldvarsym;
class tabstractnormalvarsym;
class tparavarsym;
class tabstractvarsym;
enum foreachnoderesult : uint8_t;

// Internal errors of the object and its register operations.
inline constexpr int32_t ie_hlcg_register_type_of_def = 2010120506;
inline constexpr int32_t ie_hlcg_register_of_def_kind = 2010122901;
// Open-array definitions given to the managed-value operations.
inline constexpr int32_t ie_hlcg_add_reference_open_array = 201103054;
inline constexpr int32_t ie_hlcg_initialize_open_array = 201103052;
inline constexpr int32_t ie_hlcg_finalize_open_array = 201103051;
// Operations of the generator that are not built yet.
inline constexpr int32_t ie_hlcg_operation_not_built = 2026143301;
// Reports internal error 2026143301 naming the operation.
[[noreturn]] void hlcg_operation_not_built(const char* operation);

// Internal errors of the location dispatchers of loads, stores and moves.
inline constexpr int32_t ie_hlcg_store_constant_to_location = 2010120401;
inline constexpr int32_t ie_hlcg_store_register_to_location = 2010120402;
inline constexpr int32_t ie_hlcg_load_location_to_register = 2010120201;
inline constexpr int32_t ie_hlcg_store_location_to_memory = 2010120403;
inline constexpr int32_t ie_hlcg_load_location_to_float_register = 2010120412;
inline constexpr int32_t ie_hlcg_store_float_location_to_memory = 2014080802;
inline constexpr int32_t ie_hlcg_store_float_register_to_location = 2010120413;
inline constexpr int32_t ie_hlcg_load_location_to_vector_register = 2010120414;
inline constexpr int32_t ie_hlcg_store_vector_register_to_location = 2010120417;
inline constexpr int32_t ie_hlcg_store_location_through_vector_register = 2014080803;
inline constexpr int32_t ie_hlcg_apply_vector_op_location = 2012071201;

// Internal errors of location conversion.
inline constexpr int32_t ie_hlcg_copy_into_new_register = 2013112910;
inline constexpr int32_t ie_hlcg_copy_register_variable_register = 2013112915;
inline constexpr int32_t ie_hlcg_copy_out_of_register_variables_kind = 2012012701;
inline constexpr int32_t ie_hlcg_copy_out_of_register_variables_register = 2012012702;
inline constexpr int32_t ie_hlcg_record_field_not_found = 2015111901;
inline constexpr int32_t ie_hlcg_vector_location_to_memory = 2012062302;
inline constexpr int32_t ie_hlcg_make_location_memory = 2011010304;
inline constexpr int32_t ie_hlcg_reference_of_register = 200410231;
inline constexpr int32_t ie_hlcg_reference_of_location = 200309181;
inline constexpr int32_t ie_hlcg_jump_of_location = 2011010418;
inline constexpr int32_t ie_hlcg_jump_of_non_boolean = 2011010419;
inline constexpr int32_t ie_hlcg_fresh_register_reload = 2006090920;

// Internal errors of bit fields: a field wider than 64 bits given to one
// access; a start bit together with a bit-index register (loads from one
// and two units, stores to one and two units); a 64-bit field with a
// bit-index register; a stored value narrower than the field; a field
// wider than 64 bits whose width is not a multiple of 64; location kinds
// the dispatchers do not take.
inline constexpr int32_t ie_hlcg_subset_too_wide = 2006081312;
inline constexpr int32_t ie_hlcg_load_subset_start_and_index = 2006081510;
inline constexpr int32_t ie_hlcg_load_subset_two_units_start_and_index = 2006080610;
inline constexpr int32_t ie_hlcg_store_subset_start_and_index = 2006081710;
inline constexpr int32_t ie_hlcg_store_subset_two_units_start_and_index = 2006081812;
inline constexpr int32_t ie_hlcg_store_subset_64_with_index = 2006081711;
inline constexpr int32_t ie_hlcg_store_subset_two_units_64_with_index = 2006081713;
inline constexpr int32_t ie_hlcg_subset_value_too_narrow = 2006081613;
inline constexpr int32_t ie_hlcg_store_register_subset_width = 2019052901;
inline constexpr int32_t ie_hlcg_store_constant_subset_width = 2019052902;
inline constexpr int32_t ie_hlcg_store_location_to_subset_register = 2010120404;
inline constexpr int32_t ie_hlcg_store_location_to_subset_memory = 2010120405;
inline constexpr int32_t ie_hlcg_store_subset_register_to_location = 2010120406;
inline constexpr int32_t ie_hlcg_store_subset_memory_to_location = 2010120407;

// Internal errors of single bits: location kinds the tests (run-time and
// constant bit number) and the changes (run-time and constant bit number)
// do not take.
inline constexpr int32_t ie_hlcg_test_bit_register_index_location = 2010120411;
inline constexpr int32_t ie_hlcg_test_bit_constant_index_location = 2010120410;
inline constexpr int32_t ie_hlcg_set_bit_register_index_location = 2010120408;
inline constexpr int32_t ie_hlcg_set_bit_constant_index_location = 2010120409;

// Internal errors of operations and comparisons: location kinds the
// dispatchers do not take; a unary operation other than OP_NEG and OP_NOT;
// an overflow location asked of the generic class; a rotation of a type
// that is not 8, 16, 32 or 64 bits wide.
inline constexpr int32_t ie_hlcg_apply_op_constant_to_location = 2010120428;
inline constexpr int32_t ie_hlcg_apply_op_register_to_location = 2010120429;
inline constexpr int32_t ie_hlcg_apply_op_memory_to_location = 2010120418;
inline constexpr int32_t ie_hlcg_unary_op_location = 2020050703;
inline constexpr int32_t ie_hlcg_compare_constant_with_location = 2010120430;
inline constexpr int32_t ie_hlcg_compare_location_with_register = 2010120431;
inline constexpr int32_t ie_hlcg_compare_memory_with_location = 2010120432;
inline constexpr int32_t ie_hlcg_unary_op_register = 2020050711;
inline constexpr int32_t ie_hlcg_unary_op_memory = 2020050712;
inline constexpr int32_t ie_hlcg_checked_constant_operation = 2010122910;
inline constexpr int32_t ie_hlcg_checked_register_operation = 2010122911;
// The low-level code generator raises the same number on purpose (ie_cg_rotate_size).
inline constexpr int32_t ie_hlcg_rotate_size = 2019050521;

// Internal errors of parameters: part or location kinds not taken; an
// odd-sized remainder or a stack part that is not the last part; a vector
// part of another size; a float in integer registers of another size; a
// vector register into an integer register with a shuffle.
inline constexpr int32_t ie_hlcg_pass_register_part_kind = 2010120415;
inline constexpr int32_t ie_hlcg_pass_constant_part_kind = 2010120416;
inline constexpr int32_t ie_hlcg_pass_location_kind = 2010120419;
inline constexpr int32_t ie_hlcg_pass_float_register_part_kind = 2010120422;
inline constexpr int32_t ie_hlcg_pass_float_memory_part_kind = 2010120423;
inline constexpr int32_t ie_hlcg_pass_vector_register_part_kind = 2012071204;
inline constexpr int32_t ie_hlcg_pass_vector_location_kind = 2012071202;
inline constexpr int32_t ie_hlcg_odd_size_part_not_last = 2010052902;
inline constexpr int32_t ie_hlcg_stack_part_not_last = 2017073001;
inline constexpr int32_t ie_hlcg_pass_memory_part_kind = 2014032101;
inline constexpr int32_t ie_hlcg_pass_memory_vector_size = 2010053103;
inline constexpr int32_t ie_hlcg_float_in_int_register_size = 2014080603;
inline constexpr int32_t ie_hlcg_vector_into_int_register_shuffle = 2012071205;

// How a bit-field store gets its value: a register masked to the field's
// width first, a register known to fit the field, all bits cleared or all
// bits set.
enum tsubsetloadopt : uint8_t { SL_REG, SL_REGNOSRCMASK, SL_SETZERO, SL_SETMAX };

// The parameters of a call, first to last.
using tcgparaarray = std::vector<TCGPara*>;

// What give_register_variable_fresh_register hands to its node walk.
struct register_replacement {
  TRegister old_register = NR_NO;
  TRegister new_register = NR_NO;
  TRegister old_second_register = NR_NO;  // a value in a register pair only
  TRegister new_second_register = NR_NO;
  tsym* result_symbol = nullptr;    // the routine's result (or self), or nil
  tsym* replaced_symbol = nullptr;  // the variable found by the walk, or nil
};

// Routine start symbols and the hand-over of a routine's code to the
// module.  Stateless: its members act as class methods, and a target
// supplies a subclass through create_code_generators_hook.
class thlcgobjhelpers {
 public:
  virtual ~thlcgobjhelpers() = default;
  // The routine's names as symbols, the first defined, the others set to
  // it; the last item becomes the start of the routine's code.
  virtual void emit_routine_start_symbols(TAsmList* list) const;
  // The routine's section in the module list, then the code list, then the
  // data list when it holds anything.
  virtual void add_routine_code_to_module(tprocdef* routine, TAsmList* code, TAsmList* data) const;
};
// The class object of thlcgobjhelpers itself.
extern const thlcgobjhelpers hlcgobjhelpers_class;

class thlcgobj {
 public:
  // Stores the helper class; nil becomes thlcgobjhelpers.
  explicit thlcgobj(const thlcgobjhelpers* helper = nullptr);
  virtual ~thlcgobj() = default;
  thlcgobj(const thlcgobj&) = delete;
  thlcgobj& operator=(const thlcgobj&) = delete;

  const thlcgobjhelpers* helper_class = nullptr;

  // Registers -----------------------------------------------------------------

  virtual void setup_register_allocators();
  virtual void release_register_allocators();
  virtual void set_live_range_direction(TRADirection direction);
  virtual TRegister new_int_register(TAsmList* list, tdef* def);
  virtual TRegister new_address_register(TAsmList* list, tdef* def);
  virtual TRegister new_float_register(TAsmList* list, tdef* def);
  virtual TRegister new_vector_register(TAsmList* list, tdef* def);
  virtual TRegister new_flags_register(TAsmList* list, tdef* def);
  virtual TRegister new_temp_register(TAsmList* list, tdef* def);
  // By register_type_of_def: integer, float, vector or address register;
  // any other type is internal error 2010122901.
  virtual TRegister new_register_of_def_kind(TAsmList* list, tdef* def);
  virtual void claim_cpu_register(TAsmList* list, TRegister reg);
  virtual void release_cpu_register(TAsmList* list, TRegister reg);
  virtual void claim_cpu_register_set(TAsmList* list, TRegisterType type,
                                      const tcpuregisterset& set);
  virtual void release_cpu_register_set(TAsmList* list, TRegisterType type,
                                        const tcpuregisterset& set);
  virtual void claim_volatile_registers(TAsmList* list);
  virtual void release_volatile_registers(TAsmList* list);
  // The register type a value of the def lives in (a class method: it
  // reads no state of the object).
  virtual TRegisterType register_type_of_def(tdef* def);
  virtual void clear_reference_to_base(treference& reference, tdef* pointer_def, TRegister base,
                                       int32_t offset, treftemppos temp_position, int32_t alignment,
                                       const tvolatilityset& access);

  // Parameters and calls --------------------------------------------------------

  virtual void pass_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                          const TCGPara& parameter);
  virtual void pass_constant_as_parameter(TAsmList* list, tdef* def, int64_t value,
                                          const TCGPara& parameter);
  virtual void pass_memory_as_parameter(TAsmList* list, tdef* def, const treference& reference,
                                        const TCGPara& parameter);
  virtual void pass_location_as_parameter(TAsmList* list, tdef* def, const tlocation& location,
                                          const TCGPara& parameter);
  virtual void pass_address_as_parameter(TAsmList* list, tdef* def, const treference& reference,
                                         const TCGPara& parameter);
  virtual void pass_undefined_value_as_parameter(TAsmList* list, tdef* def,
                                                 const TCGPara& parameter);
  virtual TCGPara emit_call_by_name(TAsmList* list, tprocdef* routine, const std::string& name,
                                    const tcgparaarray& parameters, tdef* forced_result, bool weak);
  virtual TCGPara emit_call_through_register(TAsmList* list, tabstractprocdef* routine,
                                             TRegister reg, const tcgparaarray& parameters);
  virtual TCGPara emit_static_call_by_name(TAsmList* list, tprocdef* routine,
                                           const std::string& name, const tcgparaarray& parameters,
                                           tdef* forced_result);
  virtual TCGPara emit_inherited_call_by_name(TAsmList* list, tprocdef* routine,
                                              const std::string& name,
                                              const tcgparaarray& parameters);

  // Loads, stores, moves and copies ----------------------------------------------

  virtual void load_constant_to_register(TAsmList* list, tdef* def, int64_t value, TRegister reg);
  virtual void store_constant_to_memory(TAsmList* list, tdef* def, int64_t value,
                                        const treference& reference);
  virtual void store_constant_to_location(TAsmList* list, tdef* def, int64_t value,
                                          const tlocation& location);
  virtual void store_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def, TRegister reg,
                                        const treference& reference);
  virtual void store_register_to_unaligned_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                                  TRegister reg, const treference& reference);
  virtual void move_register_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                         TRegister source, TRegister destination);
  virtual void store_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                          TRegister reg, const tlocation& location);
  virtual void load_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                       const treference& reference, TRegister reg);
  virtual void load_unaligned_memory_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 const treference& reference, TRegister reg);
  virtual void copy_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                     const treference& source, const treference& destination);
  virtual void load_location_to_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                         const tlocation& location, TRegister reg);
  virtual void store_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                        const tlocation& location, const treference& reference);
  virtual void store_location_to_subset_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 const tlocation& location,
                                                 const tsubsetregister& destination);
  virtual void store_location_to_subset_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                               const tlocation& location,
                                               const tsubsetreference& destination);
  // The register receives the address of the reference.
  virtual void load_address_to_register(TAsmList* list, tdef* def, tdef* pointer_def,
                                        const treference& reference, TRegister reg);

  // Bit fields --------------------------------------------------------------------

  virtual void load_subset_register_to_register(TAsmList* list, tdef* subset_def, tdef* to_def,
                                                const tsubsetregister& source,
                                                TRegister destination);
  virtual void store_register_to_subset_register(TAsmList* list, tdef* from_def, tdef* subset_def,
                                                 TRegister source,
                                                 const tsubsetregister& destination);
  virtual void move_subset_register_to_subset_register(TAsmList* list, tdef* from_subset_def,
                                                       tdef* to_subset_def,
                                                       const tsubsetregister& source,
                                                       const tsubsetregister& destination);
  virtual void store_subset_register_to_memory(TAsmList* list, tdef* subset_def, tdef* to_def,
                                               const tsubsetregister& source,
                                               const treference& destination);
  virtual void load_memory_to_subset_register(TAsmList* list, tdef* from_def, tdef* subset_def,
                                              const treference& source,
                                              const tsubsetregister& destination);
  virtual void store_constant_to_subset_register(TAsmList* list, tdef* subset_def, int64_t value,
                                                 const tsubsetregister& destination);
  virtual void store_subset_register_to_location(TAsmList* list, tdef* subset_def, tdef* to_def,
                                                 const tsubsetregister& source,
                                                 const tlocation& location);
  virtual void load_subset_memory_to_register(TAsmList* list, tdef* subset_def, tdef* to_def,
                                              const tsubsetreference& source,
                                              TRegister destination);
  virtual void store_register_to_subset_memory(TAsmList* list, tdef* from_def, tdef* subset_def,
                                               TRegister source,
                                               const tsubsetreference& destination);
  virtual void copy_subset_memory_to_subset_memory(TAsmList* list, tdef* from_subset_def,
                                                   tdef* to_subset_def,
                                                   const tsubsetreference& source,
                                                   const tsubsetreference& destination);
  virtual void copy_subset_memory_to_memory(TAsmList* list, tdef* subset_def, tdef* to_def,
                                            const tsubsetreference& source,
                                            const treference& destination);
  virtual void copy_memory_to_subset_memory(TAsmList* list, tdef* from_def, tdef* subset_def,
                                            const treference& source,
                                            const tsubsetreference& destination);
  virtual void store_constant_to_subset_memory(TAsmList* list, tdef* subset_def, int64_t value,
                                               const tsubsetreference& destination);
  virtual void store_subset_memory_to_location(TAsmList* list, tdef* subset_def, tdef* to_def,
                                               const tsubsetreference& source,
                                               const tlocation& location);
  virtual void load_subset_memory_to_subset_register(TAsmList* list, tdef* from_subset_def,
                                                     tdef* to_subset_def,
                                                     const tsubsetreference& source,
                                                     const tsubsetregister& destination);
  virtual void store_subset_register_to_subset_memory(TAsmList* list, tdef* from_subset_def,
                                                      tdef* to_subset_def,
                                                      const tsubsetregister& source,
                                                      const tsubsetreference& destination);

  // Single bits ---------------------------------------------------------------------

  virtual void test_bit_register_index_in_register(TAsmList* list, tdef* index_def, tdef* value_def,
                                                   tdef* result_def, TRegister index,
                                                   TRegister value, TRegister result);
  virtual void test_bit_constant_index_in_memory(TAsmList* list, tdef* value_def, tdef* result_def,
                                                 int64_t bit_number, const treference& reference,
                                                 TRegister result);
  virtual void test_bit_constant_index_in_register(TAsmList* list, tdef* value_def,
                                                   tdef* result_def, int64_t bit_number,
                                                   TRegister value, TRegister result);
  virtual void test_bit_constant_index_in_subset_register(TAsmList* list, tdef* subset_def,
                                                          tdef* result_def, int64_t bit_number,
                                                          const tsubsetregister& value,
                                                          TRegister result);
  virtual void test_bit_register_index_in_memory(TAsmList* list, tdef* index_def, tdef* value_def,
                                                 tdef* result_def, TRegister index,
                                                 const treference& reference, TRegister result);
  virtual void test_bit_register_index_in_location(TAsmList* list, tdef* index_def, tdef* value_def,
                                                   tdef* result_def, TRegister index,
                                                   const tlocation& location, TRegister result);
  virtual void test_bit_constant_index_in_location(TAsmList* list, tdef* value_def,
                                                   tdef* result_def, int64_t bit_number,
                                                   const tlocation& location, TRegister result);
  virtual void set_or_clear_bit_register_index_in_register(TAsmList* list, bool set,
                                                           tdef* index_def, tdef* value_def,
                                                           TRegister index, TRegister destination);
  virtual void set_or_clear_bit_constant_index_in_memory(TAsmList* list, bool set, tdef* value_def,
                                                         int64_t bit_number,
                                                         const treference& reference);
  virtual void set_or_clear_bit_constant_index_in_register(TAsmList* list, bool set,
                                                           tdef* value_def, int64_t bit_number,
                                                           TRegister reg);
  virtual void set_or_clear_bit_constant_index_in_subset_register(
      TAsmList* list, bool set, tdef* subset_def, int64_t bit_number,
      const tsubsetregister& destination);
  virtual void set_or_clear_bit_register_index_in_memory(TAsmList* list, bool set, tdef* index_def,
                                                         tdef* value_def, TRegister index,
                                                         const treference& reference);
  virtual void set_or_clear_bit_register_index_in_location(TAsmList* list, bool set,
                                                           tdef* index_def, tdef* value_def,
                                                           TRegister index,
                                                           const tlocation& location);
  virtual void set_or_clear_bit_constant_index_in_location(TAsmList* list, bool set,
                                                           tdef* value_def, int64_t bit_number,
                                                           const tlocation& location);

  // A target with an operand stack (WebAssembly) compares the register
  // with the constant there, leaving the truth value of `register cmp
  // value` on the stack, and lowers its tracked stack height by `count`.
  // The generic class has no operand stack: both are internal error
  // 2026143301.
  virtual void compare_register_with_constant(TAsmList* list, tdef* def, TOpCmp comparison,
                                              int64_t value, TRegister reg);
  virtual void stack_height_down(TAsmList* list, int32_t count);

  // The caller-side location of a routine's result.
  virtual TCGPara call_result_parameter(tabstractprocdef* routine, tdef* forced_result);

  // Bit-field steps a target may replace -------------------------------------------

  virtual void combine_subset_memory_words_constant_offset(TAsmList* list, tdef* subset_def,
                                                           int32_t unit_bits,
                                                           const tsubsetreference& source,
                                                           TRegister first_unit,
                                                           TRegister second_unit);
  virtual void combine_subset_memory_words_register_offset(TAsmList* list, tdef* subset_def,
                                                           int32_t unit_bits,
                                                           const tsubsetreference& source,
                                                           TRegister first_unit);
  virtual void store_value_to_subset_memory_with_option(TAsmList* list, tdef* from_def,
                                                        tdef* subset_def, TRegister source,
                                                        const tsubsetreference& destination,
                                                        tsubsetloadopt option);
  virtual void store_value_to_subset_register_with_option(TAsmList* list, tdef* from_def,
                                                          tdef* subset_def, TRegister source,
                                                          const tsubsetregister& destination,
                                                          tsubsetloadopt option);
  // Keeps a slot of the table; never called.
  virtual void reserved_abstract_operation();

  // Floating point --------------------------------------------------------------------

  virtual void move_float_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                                   TRegister destination);
  virtual void load_memory_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                             const treference& reference, TRegister reg);
  virtual void store_float_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                              TRegister reg, const treference& reference);
  virtual void copy_float_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                           const treference& source, const treference& destination);
  virtual void load_location_to_float_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                               const tlocation& location, TRegister reg);
  virtual void store_float_location_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                              const tlocation& location,
                                              const treference& reference);
  virtual void store_float_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                                TRegister reg, const tlocation& location);
  virtual void pass_float_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                                const TCGPara& parameter);
  virtual void pass_float_memory_as_parameter(TAsmList* list, tdef* def,
                                              const treference& reference,
                                              const TCGPara& parameter);

  // Vectors ------------------------------------------------------------------------------

  virtual void move_vector_register(TAsmList* list, tdef* from_def, tdef* to_def, TRegister source,
                                    TRegister destination, pmmshuffle shuffle);
  virtual void load_memory_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                              const treference& reference, TRegister reg,
                                              pmmshuffle shuffle);
  virtual void store_vector_register_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                               TRegister reg, const treference& reference,
                                               pmmshuffle shuffle);
  virtual void copy_vector_memory_to_memory(TAsmList* list, tdef* from_def, tdef* to_def,
                                            const treference& source, const treference& destination,
                                            pmmshuffle shuffle);
  virtual void load_location_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                const tlocation& location, TRegister reg,
                                                pmmshuffle shuffle);
  virtual void store_vector_register_to_location(TAsmList* list, tdef* from_def, tdef* to_def,
                                                 TRegister reg, const tlocation& location,
                                                 pmmshuffle shuffle);
  virtual void store_location_to_memory_through_vector_register(TAsmList* list, tdef* from_def,
                                                                tdef* to_def,
                                                                const tlocation& location,
                                                                const treference& reference,
                                                                pmmshuffle shuffle);
  virtual void pass_vector_register_as_parameter(TAsmList* list, tdef* def, TRegister reg,
                                                 const TCGPara& parameter, pmmshuffle shuffle);
  virtual void pass_vector_memory_as_parameter(TAsmList* list, tdef* def,
                                               const treference& reference,
                                               const TCGPara& parameter, pmmshuffle shuffle);
  virtual void pass_vector_location_as_parameter(TAsmList* list, tdef* def,
                                                 const tlocation& location,
                                                 const TCGPara& parameter, pmmshuffle shuffle);
  // destination := destination op source.
  virtual void apply_vector_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                                    TRegister source, TRegister destination,
                                                    pmmshuffle shuffle);
  virtual void apply_vector_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                                  const treference& reference, TRegister reg,
                                                  pmmshuffle shuffle);
  virtual void apply_vector_op_location_to_register(TAsmList* list, topcg operation, tdef* def,
                                                    const tlocation& location, TRegister reg,
                                                    pmmshuffle shuffle);
  virtual void apply_vector_op_register_to_memory(TAsmList* list, topcg operation, tdef* def,
                                                  TRegister reg, const treference& reference,
                                                  pmmshuffle shuffle);
  virtual void move_int_register_to_vector_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                    TRegister int_register,
                                                    TRegister vector_register, pmmshuffle shuffle);
  virtual void move_vector_register_to_int_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                    TRegister vector_register,
                                                    TRegister int_register, pmmshuffle shuffle);

  // Operations ------------------------------------------------------------------------------

  // register := register op value.
  virtual void apply_op_constant_to_register(TAsmList* list, topcg operation, tdef* def,
                                             int64_t value, TRegister reg);
  virtual void apply_op_constant_to_memory(TAsmList* list, topcg operation, tdef* def,
                                           int64_t value, const treference& reference);
  virtual void apply_op_constant_to_subset_register(TAsmList* list, topcg operation, tdef* def,
                                                    tdef* subset_def, int64_t value,
                                                    const tsubsetregister& destination);
  virtual void apply_op_constant_to_subset_memory(TAsmList* list, topcg operation, tdef* def,
                                                  tdef* subset_def, int64_t value,
                                                  const tsubsetreference& destination);
  virtual void apply_op_constant_to_location(TAsmList* list, topcg operation, tdef* def,
                                             int64_t value, const tlocation& location);
  // destination := destination op source (op source for OP_NEG, OP_NOT).
  virtual void apply_op_register_to_register(TAsmList* list, topcg operation, tdef* def,
                                             TRegister source, TRegister destination);
  virtual void apply_op_register_to_memory(TAsmList* list, topcg operation, tdef* def,
                                           TRegister reg, const treference& reference);
  virtual void apply_op_memory_to_register(TAsmList* list, topcg operation, tdef* def,
                                           const treference& reference, TRegister reg);
  virtual void apply_op_register_to_subset_register(TAsmList* list, topcg operation, tdef* def,
                                                    tdef* subset_def, TRegister reg,
                                                    const tsubsetregister& destination);
  virtual void apply_op_register_to_subset_memory(TAsmList* list, topcg operation, tdef* def,
                                                  tdef* subset_def, TRegister reg,
                                                  const tsubsetreference& destination);
  virtual void apply_op_register_to_location(TAsmList* list, topcg operation, tdef* def,
                                             TRegister reg, const tlocation& location);
  virtual void apply_op_memory_to_location(TAsmList* list, topcg operation, tdef* def,
                                           const treference& reference, const tlocation& location);
  // destination := source op value.
  virtual void apply_op_constant_register_into_register(TAsmList* list, topcg operation, tdef* def,
                                                        int64_t value, TRegister source,
                                                        TRegister destination);
  // destination := source2 op source1.
  virtual void apply_op_registers_into_register(TAsmList* list, topcg operation, tdef* def,
                                                TRegister source1, TRegister source2,
                                                TRegister destination);
  virtual void apply_op_constant_register_into_register_checked(
      TAsmList* list, topcg operation, tdef* def, int64_t value, TRegister source,
      TRegister destination, bool check_overflow, tlocation& overflow);
  virtual void apply_op_registers_into_register_checked(TAsmList* list, topcg operation, tdef* def,
                                                        TRegister source1, TRegister source2,
                                                        TRegister destination, bool check_overflow,
                                                        tlocation& overflow);
  virtual void apply_unary_op_to_register(TAsmList* list, topcg operation, tdef* def,
                                          TRegister reg);
  virtual void apply_unary_op_to_memory(TAsmList* list, topcg operation, tdef* def,
                                        const treference& reference);
  virtual void apply_unary_op_to_subset_register(TAsmList* list, topcg operation, tdef* subset_def,
                                                 const tsubsetregister& destination);
  virtual void apply_unary_op_to_subset_memory(TAsmList* list, topcg operation, tdef* subset_def,
                                               const tsubsetreference& destination);
  virtual void apply_unary_op_to_location(TAsmList* list, topcg operation, tdef* def,
                                          const tlocation& location);

  // Comparisons and jumps ---------------------------------------------------------------------

  // Jumps when register cmp value.
  virtual void compare_constant_with_register_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                       int64_t value, TRegister reg,
                                                       TAsmLabel* label);
  virtual void compare_constant_with_memory_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                     int64_t value, const treference& reference,
                                                     TAsmLabel* label);
  virtual void compare_constant_with_location_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                       int64_t value, const tlocation& location,
                                                       TAsmLabel* label);
  // Jumps when register2 cmp register1.
  virtual void compare_registers_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                          TRegister register1, TRegister register2,
                                          TAsmLabel* label);
  virtual void compare_memory_with_register_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                     const treference& reference, TRegister reg,
                                                     TAsmLabel* label);
  virtual void compare_register_with_memory_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                     TRegister reg, const treference& reference,
                                                     TAsmLabel* label);
  virtual void compare_subset_register_with_register_and_jump(TAsmList* list, tdef* subset_def,
                                                              tdef* def, TOpCmp comparison,
                                                              const tsubsetregister& field,
                                                              TRegister reg, TAsmLabel* label);
  virtual void compare_subset_memory_with_register_and_jump(TAsmList* list, tdef* subset_def,
                                                            tdef* def, TOpCmp comparison,
                                                            const tsubsetreference& field,
                                                            TRegister reg, TAsmLabel* label);
  virtual void compare_location_with_register_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                       const tlocation& location, TRegister reg,
                                                       TAsmLabel* label);
  virtual void compare_memory_with_location_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                                     const treference& reference,
                                                     const tlocation& location, TAsmLabel* label);
  virtual void jump_to_label(TAsmList* list, TAsmLabel* label);
  virtual void jump_to_goto_label(TAsmList* list, TAsmLabel* label);
  // Rewrites an operation with a constant operand into a cheaper one:
  // OP_NONE when nothing is to be done, OP_MOVE when the result is the
  // constant.
  virtual void simplify_op_with_constant(tdef* def, topcg& operation, int64_t& value);
  virtual void store_frame_exit_reason_from_register(TAsmList* list, tdef* from_def, tdef* to_def,
                                                     TRegister reg, const treference& reference);
  virtual void store_frame_exit_reason_constant(TAsmList* list, tdef* def, int64_t value,
                                                const treference& reference);
  virtual void load_frame_exit_reason(TAsmList* list, tdef* from_def, tdef* to_def,
                                      const treference& reference, TRegister reg);
  virtual void discard_frame_exit_reason(TAsmList* list, tdef* def, treference reference);
  virtual void branch_on_pending_exception(TAsmList* list);
  virtual void mark_unreachable(TAsmList* list);

  // Block copies, managed values, checks and runtime calls ------------------------------------

  virtual void copy_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                 const treference& destination);
  virtual void copy_unaligned_block_of_def(TAsmList* list, tdef* def, const treference& source,
                                           const treference& destination);
  virtual void duplicate_shortstring(TAsmList* list, const treference& source,
                                     const treference& destination, tdef* string_def);
  virtual void duplicate_variant(TAsmList* list, const treference& source,
                                 const treference& destination, tdef* variant_def);
  virtual void add_reference_to_managed_value(TAsmList* list, tdef* def,
                                              const treference& reference);
  virtual void initialize_managed_value(TAsmList* list, tdef* def, const treference& reference);
  virtual void finalize_managed_value(TAsmList* list, tdef* def, const treference& reference);
  virtual void apply_type_info_routine_to_array(TAsmList* list, tdef* element_def,
                                                const treference& first_element,
                                                const tlocation& high_bound,
                                                const std::string& routine_name);
  virtual void emit_range_check(TAsmList* list, const tlocation& location, tdef* from_def,
                                tdef* to_def);
  virtual void emit_overflow_check(TAsmList* list, const tlocation& location, tdef* def);
  virtual void emit_overflow_check_at(TAsmList* list, const tlocation& location, tdef* def,
                                      const tlocation& overflow);
  virtual void heap_copy_of_open_array_parameter(TAsmList* list, const treference& data,
                                                 const tlocation& high_bound, tdef* array_def,
                                                 TRegister destination);
  virtual void free_heap_copy_of_open_array_parameter(TAsmList* list, tdef* array_def,
                                                      const tlocation& pointer);
  virtual void emit_profiling_code(TAsmList* list);
  // Claims the volatile registers, calls the routine by its assembler
  // name and releases them; the caller owns the result.
  virtual TCGPara emit_runtime_routine_call(TAsmList* list, tprocdef* routine,
                                            const tcgparaarray& parameters, tdef* forced_result,
                                            bool weak = false);

  // Routine entry and exit ---------------------------------------------------------------------

  virtual void allocate_stack_space(TAsmList* list, int32_t size);
  virtual void emit_routine_entry(TAsmList* list, int32_t frame_size, bool no_frame);
  virtual void emit_routine_exit(TAsmList* list, int32_t parameter_area_size, bool no_frame);
  virtual void emit_interface_method_thunk(TAsmList* list, tprocdef* routine,
                                           const std::string& thunk_name, int32_t offset);
  virtual void adjust_self_parameter(TAsmList* list, tprocdef* routine, int32_t offset);
  virtual void jump_to_symbol_name(TAsmList* list, const std::string& name);
  virtual void emit_forwarding_routine(TAsmList* list, tprocdef* routine, const std::string& name,
                                       const std::string& target, bool global);
  virtual void emit_routine_end_symbol(TAsmList* list);
  virtual void emit_external_routine_forwarder(TAsmList* list, tprocdef* routine,
                                               const std::string& external_name);
  virtual void emit_variable_initialization(TAsmList* list);
  virtual void emit_variable_finalization(TAsmList* list);
  virtual void emit_entry_actions(TAsmList* list);
  virtual void emit_exit_actions(TAsmList* list);
  virtual void initialize_managed_temps(TAsmList* list);
  virtual void finalize_managed_temps(TAsmList* list, bool exception_filter);
  virtual void pass_stack_check_size(TAsmList* list);
  virtual void call_stack_check(TAsmList* list);
  virtual void add_routine_code_to_module(tprocdef* routine, TAsmList* code, TAsmList* data);
  virtual void jump_out_of_protected_block(TAsmList* list, TAsmLabel* label);

  // Location conversion ------------------------------------------------------------------------

  virtual void copy_location_out_of_register_variables(TAsmList* list, tdef* def,
                                                       const tlocation& location,
                                                       tlocation& result);
  virtual void retype_pointer_register(TAsmList* list, tdef* from_pointer_def, tdef* to_pointer_def,
                                       TRegister& reg);
  virtual void retype_pointer_memory(TAsmList* list, tdef* from_pointer_def, tdef* to_pointer_def,
                                     treference& reference);
  virtual void address_record_field(TAsmList* list, tdef* record_def, tfieldvarsym* field,
                                    treference& reference);
  virtual void accept_undefined_register_value(TAsmList* list, tdef* def, TRegister reg);
  virtual void make_location_a_register(TAsmList* list, tlocation& location, tdef* source_def,
                                        tdef* destination_def, bool keep_constant);
  virtual void make_location_a_float_register(TAsmList* list, tlocation& location, tdef* def,
                                              bool keep_constant);
  virtual void make_location_memory(TAsmList* list, tlocation& location, tdef* def);
  virtual void make_location_a_vector_register(TAsmList* list, tlocation& location, tdef*& def,
                                               bool keep_constant);
  virtual void memory_reference_of_location(TAsmList* list, tdef* data_def,
                                            const tlocation& location, treference& reference,
                                            bool dereference, int32_t alignment);
  virtual void turn_node_result_into_jump(TAsmList* list, tnode* node, TAsmLabel* true_label,
                                          TAsmLabel* false_label);
  virtual void give_register_variable_fresh_register(TAsmList* list, tnode*& node, bool reload);
  virtual foreachnoderesult replace_register_in_node(tnode*& node, void* replacement);

  // Incoming parameters, local variables and function results ------------------------------

  virtual void clear_register_variable(tsym* symbol, void* list);
  virtual void record_local_variable_location(TAsmList* list, tabstractnormalvarsym* symbol);
  virtual void locate_parameter_at_incoming_memory(tparavarsym* parameter);
  virtual void load_incoming_parameters(TAsmList* list);
  virtual void make_local_copy_of_value_parameter(tsym* symbol, void* list);
  virtual void note_new_symbol_location(TAsmList* list, tsym* symbol, tdef* def,
                                        const treference& reference, bool initial);
  virtual void load_float_location_into_parameter(TAsmList* list, tdef* def,
                                                  const tlocation& location,
                                                  const TCGPara& parameter, int32_t size);
  virtual void load_default_function_result(TAsmList* list, tprocdef* routine, tdef* result_def,
                                            const TCGPara& result);
  virtual void load_location_as_function_result(TAsmList* list, tdef* def,
                                                const tlocation& location);
  virtual void load_location_into_parameter(TAsmList* list, tdef* def, const tlocation& location,
                                            const TCGPara& parameter);
  virtual void copy_incoming_parameter_to_location(TAsmList* list, tdef* def,
                                                   const TCGPara& parameter,
                                                   const tlocation& destination, bool reuse);
  virtual void load_function_result(TAsmList* list);

  // The symbols that open the current routine, through the helper class.
  void emit_routine_start_symbols_via_helper(TAsmList* list);
  // A persistent local temp of the size and alignment for the symbol (a
  // record's own minimum alignment is required), then
  // note_new_symbol_location with the initial flag.
  void reserve_local_copy_temp(TAsmList* list, tsym* symbol, int32_t size, int32_t alignment,
                               tdef* def, treference& reference);

  // Non-virtual operations ---------------------------------------------------------------------

  // Forwarders to the low-level generator.
  bool registers_of_type_used(TRegisterType type);
  void run_register_allocation(TAsmList* list, tai* header);
  void resolve_allocated_register(TRegister& reg);
  void emit_label(TAsmList* list, TAsmLabel* label);
  void emit_goto_target_label(TAsmList* list, TAsmLabel* label);
  void emit_register_alloc_marker(TAsmList* list, TRegister reg);
  void emit_register_release_marker(TAsmList* list, TRegister reg);
  void emit_register_sync(TAsmList* list, TRegister reg);

  // The unit a field in memory is loaded through (the unsigned integer
  // type of 1, 2, 4 or 8 bytes, by the field's width) and whether the
  // field continues into the next unit.  Internal error 2006081312 for a
  // width above 64.
  void subset_load_unit(const tsubsetreference& field, tdef*& unit_def, bool& two_units);

  // The one-bit fields of single-bit tests and changes: in memory, the
  // byte that holds the bit (bit n is bit n mod 8 of byte n div 8, its
  // alignment lowered to what that byte has); in a register, bit n of the
  // def's size; at a run-time bit number, the byte selected through the
  // reference's index register and the bit through the bit-index register
  // (the address is computed first when the reference has an index).
  tsubsetreference one_bit_subset_reference(int64_t bit_number, const treference& reference);
  tsubsetregister one_bit_subset_register(tdef* def, int64_t bit_number, TRegister reg);
  tsubsetreference one_bit_subset_reference_indexed(TAsmList* list, tdef* index_def,
                                                    tdef* value_def, TRegister index,
                                                    const treference& reference);

  // Jumps when location cmp register.
  void compare_register_with_location_and_jump(TAsmList* list, tdef* def, TOpCmp comparison,
                                               TRegister reg, const tlocation& location,
                                               TAsmLabel* label);

  // A new register of the register type, loaded from `reg` (def to def).
  void copy_into_new_register(TAsmList* list, tdef* def, TRegister reg, TRegisterType type,
                              TRegister& new_register);
  void turn_node_result_into_jump_with_new_labels(TAsmList* list, tnode* node);
  void locate_record_field_by_name(TAsmList* list, tabstractrecorddef* record_def,
                                   const std::string& field_name, const treference& reference,
                                   treference& field_reference, tdef*& field_def);
  void store_register_to_record_field(TAsmList* list, tdef* source_def,
                                      tabstractrecorddef* record_def, TRegister reg,
                                      const std::string& field_name, const treference& reference);
  void store_constant_to_record_field(TAsmList* list, tabstractrecorddef* record_def, int64_t value,
                                      const std::string& field_name, const treference& reference);
  void load_record_field_to_register(TAsmList* list, tabstractrecorddef* record_def,
                                     tdef* destination_def, const std::string& field_name,
                                     const treference& reference, TRegister reg);
  void load_record_field_to_new_register(TAsmList* list, tabstractrecorddef* record_def,
                                         const std::string& field_name, const treference& reference,
                                         tdef*& field_def, TRegister& reg);

  // Runtime calls: the parameters are the caller-side parameter locations
  // of the routine, filled first to last and released; `forced_result`
  // (or nil) replaces the routine's result type.  The caller owns the
  // result and releases it when it is temporary.  By name: the routine is
  // the system unit's (fatal message 6046 when it is missing).
  TCGPara call_runtime_routine_by_name(TAsmList* list, std::string_view name,
                                       const tcgparaarray& parameters, tdef* forced_result,
                                       bool weak = false);
  // Computes the routine's caller-side parameter locations and records its
  // symbol as imported by the current module, unless that is the system
  // unit itself.
  TCGPara call_runtime_routine(TAsmList* list, tprocdef* routine, const tcgparaarray& parameters,
                               tdef* forced_result, bool weak = false);
  // Whether type information of the def is reached through an indirect
  // symbol: only for data imported from a package on the Windows-like
  // systems, never on the WebAssembly targets.
  bool type_info_needs_indirection(tdef* def);
  // Under object or range checks: runtime error 210 when the register
  // holds nil.
  void emit_instance_pointer_check(TAsmList* list, tdef* def, TRegister reg);
  // The reference of the def's initialisation type information.
  void initialization_type_info_reference(tdef* def, treference& reference);

 protected:
  // The same as copy_into_new_register with another internal error.
  void copy_register_variable_register(TAsmList* list, tdef* def, TRegister reg, TRegisterType type,
                                       TRegister& new_register);
};

// The high-level generator of the routine being generated; nil outside
// code generation.
extern thlcgobj* current_high_level_generator;

// Makes current_high_level_generator as the target's subclass with the
// helper class (nil: thlcgobjhelpers), then current_code_generator.  The
// target's high-level generator unit installs it at start-up; nil until
// then.
using tcreatecodegeneratorshook = void (*)(const thlcgobjhelpers* helper);
// What a range check of a value of one ordinal type stored into another
// needs, the same on every target: nothing, a call that always fails, or
// a test of (value - low) as an unsigned number against `bound`, made in
// `check_def`.
struct trangecheckplan {
  enum tkind : uint8_t { rc_none, rc_always_fails, rc_test };
  tkind kind = rc_none;
  tdef* check_def = nullptr;
  int64_t low = 0;
  int64_t bound = 0;
};
// The plan for `from_def` into `to_def` (an array stands for its index
// range): no check unless range checking is on, `from_def` is an ordinal
// or enumeration and `to_def` no C boolean.
trangecheckplan plan_range_check(tdef* from_def, tdef* to_def);

extern tcreatecodegeneratorshook create_code_generators_hook;

// Frees current_high_level_generator, then the low-level generators; all
// become nil.
void free_code_generators();

// Symbol-list callbacks of the entry and exit code (`list` is the
// TAsmList): a parameter whose type needs initialisation and finalisation
// gets its reference added (value parameters) or is initialised (out
// parameters) at entry, and a value parameter is finalised at exit, where
// the heap copy of an open-array value parameter is freed too.
void initialize_value_parameter(tsym* symbol, void* list);
void finalize_value_parameter(tsym* symbol, void* list);

// Internal errors of incoming parameters, locals and results.
inline constexpr int32_t ie_hlcg_clear_register_variable = 200410124;
inline constexpr int32_t ie_hlcg_local_copy_high = 2011020506;
inline constexpr int32_t ie_hlcg_local_copy_bitpacked = 2011020507;
inline constexpr int32_t ie_hlcg_initialize_value_high = 2010030303;
inline constexpr int32_t ie_hlcg_initialize_out_high = 2010030304;
inline constexpr int32_t ie_hlcg_finalize_value_high = 201003032;
inline constexpr int32_t ie_hlcg_parameter_vector_kind = 2012071212;
inline constexpr int32_t ie_hlcg_parameter_location_kind = 2011010213;
inline constexpr int32_t ie_hlcg_float_register_part_kind = 2011010210;
inline constexpr int32_t ie_hlcg_vector_register_part_kind = 2002042402;
inline constexpr int32_t ie_hlcg_float_memory_part_kind = 2011010211;
inline constexpr int32_t ie_hlcg_float_value_kind = 2011010212;
inline constexpr int32_t ie_hlcg_incoming_destination_kind = 2011010308;
inline constexpr int32_t ie_hlcg_incoming_part_kind = 2013102305;
inline constexpr int32_t ie_hlcg_function_result_symbol = 2018122501;

#endif
