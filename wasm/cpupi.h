#ifndef ZEK_WASM_CPUPI_H
#define ZEK_WASM_CPUPI_H

// The WebAssembly routine record: the exception-handling mode of the
// routine, frames aligned to 16 bytes, the goto target labels and the
// branchful raise label, and the post-processing of the finished code
// list.  The code generators emit a flat list in which every construct is
// an opening and an end instruction and branches may name a label; the
// post-processing declares the locals, replaces the frame-pointer register
// by its local and turns label operands into relative depths:
//
//   block                      ; level 1
//     loop                     ; level 2
//       label C                ; starts the loop: level 2
//       br_if C                ; becomes br_if 0 (repeats the loop)
//       br B                   ; becomes br 2 (leaves the loop and the block)
//     end_loop
//   end_block
//   label B                    ; follows the block: level 1
//
// A routine with gotos, or with a label no enclosing construct reaches, is
// rewritten as a state machine: a loop around a chain of blocks, one block
// per label, entered through br_if on a state local.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/chashlists.h"
#include "base/clinkedlists.h"
#include "parser/psub.h"
#include "wasm/aasmcpu.h"
// The exception-state handlers that choose_exception_handling installs.
#include "wasm/nwasmflw.h"
#include "wasm/wasmtypes.h"

class TAsmLabel;
class TAsmList;
class TAsmSymbol;

// Internal errors of the routine record: no exception-mode switch is set;
// a goto-marked instruction that is no plain br to a label; a goto to a
// label that was not registered; the declaration list does not start with
// the locals declaration; a branch or catch clause with the wrong operand
// count while the state machine is built; a construct other than the try
// forms left in a region (while the regions are walked, and in a region);
// labels still unresolved after the state machine; catch clauses of an
// unexpected form (while depths are resolved, and in a region: opcode,
// catch or catch_ref operands, catch_all or catch_all_ref operands); a
// rethrow whose try is no longer around it after the state machine.
inline constexpr int32_t ie_wasm_no_exception_mode = 2021091701;
inline constexpr int32_t ie_wasm_goto_not_plain_branch = 2023102203;
inline constexpr int32_t ie_wasm_goto_label_not_registered = 2023102204;
inline constexpr int32_t ie_wasm_locals_declaration_missing = 2024081501;
inline constexpr int32_t ie_wasm_rewrite_operand_count = 2023101601;
inline constexpr int32_t ie_wasm_regions_construct = 2023102201;
inline constexpr int32_t ie_wasm_region_construct = 2023102202;
inline constexpr int32_t ie_wasm_labels_unresolved = 2023102101;
inline constexpr int32_t ie_wasm_catch_clause_kind = 2025100515;
inline constexpr int32_t ie_wasm_region_catch_clause_kind = 2025100516;
inline constexpr int32_t ie_wasm_region_catch_operands = 2025100517;
inline constexpr int32_t ie_wasm_region_catch_all_operands = 2025100518;
inline constexpr int32_t ie_wasm_rethrow_target_lost = 2026121703;

// ---------------------------------------------------------------------------
// The routine record

// Whether finished routines are encoded ahead (before_code_added_hook);
// a test that reads the module's lists afterwards switches it off.
extern bool wasm_encode_finished_code;

class tcpuprocinfo : public tcgprocinfo {
public:
  // The inherited record; the goto registry; in branchful exception mode
  // (ts_wasm_bf_exceptions) a new jump label as the raise label.
  explicit tcpuprocinfo(tprocinfo* parent_info = nullptr);
  tcpuprocinfo(ctor_procinfo_create, tprocinfo* parent_info) : tcpuprocinfo(parent_info) {}
  ~tcpuprocinfo() override;

  // The inherited frame size aligned up to a multiple of 16 (a negative
  // size only has its low four bits cleared).
  int32_t frame_size() override;
  // The callee-side parameter locations are computed and the temp
  // generator starts at the parameter count they leave in the routine, so
  // that the first temporary local follows the parameters.
  void place_first_temp() override;
  // The post-processing of the finished code list (the file's comment);
  // with wasm_validate_routines the finished list is validated.
  void finish_routine_code() override;
  // When the module's own assembler writes the object and neither debug
  // nor line information is asked for (both walk the lists later), the
  // runs of finished instructions become their binary encoding
  // (encode_instruction_runs): the routine's instruction items are freed
  // now rather than kept until the object is written.
  void before_code_added_hook() override;
  // The exception-state handler of the first exception-mode switch set, in
  // the order exnref, legacy, none, branchful; none set is internal error
  // 2021091701.
  void choose_exception_handling() override;
  // Closes the inner body block (not in an assembler routine), then places
  // the exit label.
  void place_exit_label(TAsmList* list) override;

  // The goto registry: labels that goto statements of the routine target.
  void register_goto_label(TAsmLabel* label);
  bool is_goto_label(const TAsmSymbol* symbol) const;
  // A new local of the type for the post-processing; answers its index
  // (local_count + its position among the added locals).
  int32_t add_local(TWasmBasicType type);

  // The steps of finish_routine_code, in their order.
  // The locals declaration of an assembler routine after the first
  // function-type item: empty, unless the entry code keeps the stack
  // pointer and its frame in locals (a routine with variables of its own),
  // which are then declared.
  void declare_empty_locals(TAsmList& list);
  // Checks every goto-marked branch (internal errors 2023102203 and
  // 2023102204); answers whether the routine has one.
  bool check_goto_branches(TAsmList& list);
  // A new list holding the locals declaration of the parameters' and the
  // temp generator's locals; sets function_type, local_types,
  // parameter_count and local_count.
  std::unique_ptr<TAsmList> build_locals_declaration(TAsmList& list);
  // Register operands holding the frame-pointer register become the
  // routine's frame-pointer local; in a routine with a frame size of 0,
  // whose entry code sets only the base-pointer local, that local.
  void replace_frame_pointer_register(TAsmList& list);
  // Label levels, then depths; answers whether every branch was resolved
  // (true for a nil list).
  bool resolve_branch_labels(TAsmList* list);
  // Every label gets the nesting level of its position (-1: no branch
  // reaches it by depth).  Bad nesting is fatal message 3092.
  void assign_label_nesting_levels(TAsmList& list);
  // Branches and catch clauses naming a label get the relative depth; one
  // whose label no enclosing construct reaches is left, followed by a
  // comment, and the answer is false.
  bool replace_labels_by_depths(TAsmList& list);
  // The goto fallback on the whole code list.
  void rewrite_as_state_machine(TAsmList& list);
  // After the state machine, on the flat body: every rethrow of the
  // targets gets the depth of the try whose first catch or catch_all is
  // its target (internal error 2026121703 when none encloses it).
  void restore_rethrow_depths(TAsmList& list,
                              const std::unordered_map<const taicpu*, const taicpu*>& targets);
  // Rewrites, on a structured list, the list itself as a region and, while
  // its states are known, the contents of every try form in it.
  void rewrite_regions(TAsmList& list);
  // One structured list (without blocks, loops and ifs other than the ones
  // kept whole) as a state machine.
  void rewrite_region_as_state_machine(TAsmList& region);
  // Whether the construct can stay as it is inside a state machine: no
  // label in it is a goto target, is referenced from outside it or has no
  // nesting level, and it holds no try form.  `references` counts the
  // branches and catch clauses that name each label in the whole body.
  bool keeps_whole(taicpu_wasm_structured_instruction& construct,
                   const std::unordered_map<const TAsmSymbol*, int32_t>& references);
  // The branches in the list (at every depth) that name a label with a
  // state in an open region set that state and continue at the region's
  // loop start.
  void redirect_branches_to_states(TAsmList& list);
  // The state of the label in the open regions, innermost first; the
  // region's index, or -1 when no open region has the label.
  int32_t region_of_label(const TAsmSymbol* label, int32_t& state) const;
  // Appends the jump to the state of the open region.
  void append_enter_state(TAsmList& list, int32_t region, int32_t state);
  // The added locals go to the locals declaration, the first item of the
  // declaration list (else internal error 2024081501).
  void add_post_processing_locals(TAsmList& declarations);
  // Moves the declaration list behind the first function-type item (when
  // there is none, the declarations are dropped).
  void insert_locals_declaration(TAsmList& list, TAsmList& declarations);

  const TWasmFuncType* function_type = nullptr;  // not owned
  TWasmLocalsDynArray local_types;   // parameters, the temp generator's locals, added locals
  int32_t parameter_count = 0;
  int32_t local_count = 0;           // parameters plus the temp generator's locals
  TWasmLocalsDynArray added_local_types;
  TZEHashObjectList* goto_labels = nullptr;  // owned; the labels are not
  TAsmLabel* raise_label = nullptr;  // branchful exception mode only
  // The routine checks its stack: its entry code calls the check before
  // the frame lowers the stack pointer.
  bool checks_stack_at_entry = false;

private:
  // While the state machine is built: the regions being rewritten (the
  // innermost last), whose states the branches of inner regions reach,
  // and the constructs kept whole behind their placeholder items.
  struct tstate_region {
    const std::unordered_map<const TAsmSymbol*, int32_t>* states;
    int32_t state_local;
    TAsmLabel* loop_start;
  };
  std::vector<tstate_region> open_regions_;
  std::unordered_map<const tai*, taicpu_wasm_structured_instruction*> kept_constructs_;

  // The steps of rewrite_region_as_state_machine: the regions inside a try
  // form, the items of one label block, a try table whose catch clauses
  // reach states, and a branch to a label with a state (false when the
  // branch stays as it is).
  void rewrite_regions_in_try_form(taicpu_wasm_structured_instruction* construct);
  void append_label_block_items(TAsmList& region, TAsmList& items,
                                const std::unordered_map<const TAsmSymbol*, int32_t>& states);
  void append_try_table_in_region(TAsmList& region, tai* entry);
  bool append_branch_to_state(TAsmList& region, taicpu* instruction,
                              const std::unordered_map<const TAsmSymbol*, int32_t>& states);
};

// The routine-record class becomes tcpuprocinfo.
void init_cpupi();

// The name that the messages about a routine give: its declared name after
// its owner's, without the parameter list.
std::string wasm_routine_message_name(const tprocdef* routine);
// Reports (messages 8039 and 8040) a signature of more parameters or results
// than WebAssembly engines load; true when it stays within both limits.
bool check_wasm_signature_limits(const tprocdef* routine, const TWasmFuncType& type);
// The same for the signature of a call through a routine variable, named
// by the calling routine (message 8043).
bool check_wasm_call_type_limits(const tprocdef* caller, const TWasmFuncType& type);

#endif
