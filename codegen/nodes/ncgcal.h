#ifndef ZEK_CODEGEN_NODES_NCGCAL_H
#define ZEK_CODEGEN_NODES_NCGCAL_H

// Code generation of calls and their arguments.  Every argument is first
// evaluated into a temporary parameter location of its own; once all of
// them are evaluated the call moves them into the caller-side locations
// of the called routine (memory parameters first, register parameters
// last), claims the registers the call may change, emits the call (direct
// by name, through the class table, or through a routine variable), and
// then takes over the result, runs the copy-back statements and gives the
// argument temps back.  init_ncgcal puts these classes into the node class
// variables at start-up.
//
//   init_ncgcal();                         // once, before any module
//   generate_node_code(call);              // call->location: the result

#include <cstdint>

#include "asmlists/cgbase.h"
#include "codegen/hlcgobj.h"
#include "nodes/ncal.h"

class tdef;
class tparavarsym;

// Internal errors of arguments: a parameter node without its parameter
// symbol; the address of an argument that is not in memory; a by-reference
// parameter passed on whose reference is not a plain base register.
inline constexpr int32_t ie_callpara_without_symbol = 200304242;
inline constexpr int32_t ie_callpara_address_not_in_memory = 200304235;
inline constexpr int32_t ie_callpara_reference_not_plain_base = 200410107;

// Internal errors of calls: a routine without caller-side locations; the
// result's register of an unknown register type or location kind (when it
// is added to and taken out of the caller-saved sets); a virtual method
// without class-table index; a class-table entry not in memory; a call
// through memory asked of a target that offers none; a result through a
// hidden parameter whose location is not memory; a function-result node
// or a call location of a kind the result transfer does not take.
inline constexpr int32_t ie_call_without_caller_locations = 200305264;
inline constexpr int32_t ie_call_result_register_type = 2014020102;
inline constexpr int32_t ie_call_result_location_kind = 2004110213;
inline constexpr int32_t ie_call_result_register_type_after = 2014020103;
inline constexpr int32_t ie_call_result_location_kind_after = 2004110214;
inline constexpr int32_t ie_call_virtual_without_index = 200304021;
inline constexpr int32_t ie_call_vmt_entry_not_memory = 2015052502;
inline constexpr int32_t ie_call_through_memory = 2014012901;
inline constexpr int32_t ie_call_hidden_result_not_memory = 200304241;
inline constexpr int32_t ie_call_funcret_node_location = 200802121;
inline constexpr int32_t ie_call_result_transfer_kind = 200709085;
// Internal errors of the move into the final locations: a location
// without alignment; a missing temporary part; parts of different sizes;
// a temporary part of the wrong kind for a register, floating-point or
// vector destination; a memory destination from a part without size that
// is not the last; a temporary part of a kind that cannot be stored; a
// destination of an unknown kind.
inline constexpr int32_t ie_call_para_without_alignment = 2009020701;
inline constexpr int32_t ie_call_para_missing_temp_part = 200408224;
inline constexpr int32_t ie_call_para_part_sizes = 200408225;
inline constexpr int32_t ie_call_para_register_part = 200408221;
inline constexpr int32_t ie_call_para_float_part = 200408222;
inline constexpr int32_t ie_call_para_vector_part = 200408223;
inline constexpr int32_t ie_call_para_memory_without_size = 200501281;
inline constexpr int32_t ie_call_para_store_kind = 200402081;
inline constexpr int32_t ie_call_para_destination_kind = 2019050707;
// A routine-variable value in registers that is not a code/data pair.
inline constexpr int32_t ie_call_procvar_register_size = 2014081401;
// System calls: no "syscalllib" parameter, or one without location; a
// library base in a location of another kind.
inline constexpr int32_t ie_call_syscall_lib_missing = 2016110605;
inline constexpr int32_t ie_call_syscall_lib_location = 2016110604;
inline constexpr int32_t ie_call_syscall_lib_kind = 2016090205;

class tcgcallparanode : public tcallparanode {
public:
  using tcallparanode::tcallparanode;
  tnode* create_blank() const override;

  // Evaluates this argument, then the following ones of the chain.
  // Internal error 200304242 without a parameter symbol.
  virtual void generate_parameters();
  // The value into temp_parameter.
  virtual void evaluate_value_argument();
  // An untyped parameter: the argument's address (a const argument not in
  // memory is stored into a temp first).
  virtual void evaluate_untyped_argument();
  // Abstract: no parameter manager here asks for copy-out passing.
  virtual void evaluate_copy_out_argument();
  // Whether the callee never reads the parameter; a parameter that must
  // still be passed then gets an undefined value.  Under cs_asm_source
  // either case leaves a comment in the code.
  virtual bool skip_unused_parameter();

  // parainit, then the argument.
  void generate_argument();
  // Moves the evaluated argument into temp_parameter by its kind of
  // passing.
  void generate_parameter();
  // The argument's address into temp_parameter; internal error 200304235
  // when the argument is not in memory.
  void pass_argument_address();

  // Where the argument waits until the call moves it to its final
  // location.
  TCGPara temp_parameter;

private:
  // The calling convention of the routine called.
  tproccalloption calling_convention() const;
  // The argument forced into memory (a temp when it is not there yet).
  void force_argument_into_memory();
};

// Whether a parameter that the callee does not use may be left out
// entirely: the signature need not match exactly, and it is the parent
// frame of a nested-convention routine or arrives in a register.
bool parameter_can_be_left_out(const tparavarsym* parameter);

class tcgcallnode : public tcallnode {
public:
  using tcallnode::tcallnode;
  ~tcgcallnode() override;
  tnode* create_blank() const override;

  // The whole call sequence; see the file comment.
  void generate_code() override;

  // Slots for targets; empty here.
  virtual void release_pushed_parameters(int32_t bytes);
  virtual void hook_before_call();
  virtual void hook_at_call_start();
  virtual void hook_at_call();
  virtual void hook_after_call();
  // The first part of the location of the called routine's "syscalllib"
  // parameter (internal errors 2016110605, 2016110604).
  virtual const TCGParaLocation* system_call_base_location();
  // The reference of a system call's target: the library base (loaded
  // into `reg` when it lives in memory) minus the routine's system-call
  // offset.  Internal error 2016090205 for a base of another kind.
  virtual void system_call_target_reference(treference& reference, TRegister reg);
  // Abstract: no target here makes system calls.
  virtual void emit_system_call();
  // A register location for a result that fits one, else a temp.
  virtual void choose_result_location(tdef* def);
  // A result in a temp that nothing uses: finalised, and the temp given
  // back.
  virtual void discard_unused_result();
  virtual bool target_usable_as_memory_operand(treference& reference);
  virtual void adjust_call_reference(treference& reference);
  // Internal error 2014012901.
  virtual TCGPara emit_call_through_memory(const treference& reference);
  virtual void move_parameters_to_final_locations();
  // The code address of the routine-variable value in `right` into a new
  // register; `def` the type to call through.
  virtual void load_procvar_call_target(TRegister& reg, tdef*& def);
  virtual TRegister new_call_target_register();
  virtual void release_call_target_register(TRegister reg);

  // Where the result arrives on the caller side.
  TCGPara result_parameter;
  // The caller-side location of each parameter of the routine called,
  // while the call is emitted.
  tcgparaarray parameter_locations;

private:
  // Memory parameters first, register parameters last, each group in its
  // order.
  void order_memory_parameters_first();
  void claim_caller_saved_registers();
  void release_caller_saved_registers();
  // Adds (or takes out) the result's registers to the caller-saved sets.
  void add_result_registers_to_caller_saved(bool add);
  void handle_function_result();
  void release_argument_temps();
  void emit_io_check();
  bool passes_parent_frame();
  // The devirtualised target's name, when whole-program optimisation gave
  // one.
  bool devirtualised_name(std::string& name);
  void note_vmt_entry_use();

  void call_through_procvar();
  void call_virtual_method();
  void call_directly(const std::string& devirtualised);

  tcpuregisterset saved_int_registers_;
  tcpuregisterset saved_address_registers_;
  tcpuregisterset saved_float_registers_;
  tcpuregisterset saved_vector_registers_;
};

// The class objects of the classes of this unit.
extern const TClassOf<tcgcallparanode, tcallparanodeclass> tcgcallparanode_class;
extern const TClassOf<tcgcallnode, tcallnodeclass> tcgcallnode_class;

// Stores tcgcallparanode and tcgcallnode in tcallparanode_impl and
// tcallnode_impl.
void init_ncgcal();

#endif
