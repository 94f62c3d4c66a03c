#ifndef ZEK_CODEGEN_PROCINFO_H
#define ZEK_CODEGEN_PROCINFO_H

// The record of one routine while its body is compiled: the routine, the
// record of the enclosing routine and those of the routines nested in it,
// its code and data lists, the labels that statements jump to, its frame
// pointer, the flags that parsing and lowering collect about the body, the
// sizes that decide its frame, and the static variables and routines its
// code refers to.  The routine compile sequence's subclass (tcgprocinfo)
// and the target's subclass fill the hooks.

#include <algorithm>
#include <cstdint>
#include <string>

#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/globals.h"
#include "symbols/symdef_procdef.h"
#include "wasm/cpubase.h"

// Facts about a routine's body; bit n of the flag set is value n.
enum tprocinfoflag : uint8_t {
  pi_has_assembler_block,
  pi_do_call,
  pi_uses_exceptions,
  pi_is_assembler,
  pi_needs_implicit_finally,
  pi_has_implicit_finally,
  pi_uses_fpu,
  pi_needs_got,
  pi_uses_static_symtable,
  pi_has_stackparameter,
  pi_has_label,
  pi_is_recursive,
  pi_needs_stackframe,
  pi_has_saved_regs,
  pi_dfaavailable,
  pi_has_interproclabel,
  pi_has_unwind_info,
  pi_has_global_goto,
  pi_has_inherited,
  pi_has_nested_exit,
  pi_has_stack_allocs,
  pi_estimatestacksize,
  pi_calls_c_varargs,
  pi_has_open_array_parameter,
  pi_uses_threadvar,
  pi_has_except_table_data,
  pi_needs_tls,
  pi_uses_get_frame,
  pi_uses_ymm,
  pi_no_framepointer_needed,
  pi_normalized,
};
static_assert(pi_normalized == 30, "the flag set is stored as 32 bits");


// Internal errors of the routine record: mark_parent_frame_use on a
// routine that is not nested; an entry of the referenced static variables
// that is no static variable; an entry of the referenced definitions that
// is no routine definition.
inline constexpr int32_t ie_parent_frame_use_not_nested = 2020050302;
inline constexpr int32_t ie_referenced_static_variable_kind = 2019110901;
inline constexpr int32_t ie_referenced_def_kind = 2019111801;

class tsym;
class tdef;
class tai;
class TAsmList;
class TAsmLabel;
class tnode;
enum tproctypeoption : uint8_t;

class tprocinfo : public TLinkedListItem {
public:
  // A record of the routine nested in `parent_info` (nil: none): no routine
  // yet, the target's stack alignment and frame pointer, empty code and
  // data lists, new exit and second labels.  When the parent's routine is
  // at lexical level 2 or deeper, the record is put at the head of the
  // parent's nested records; a parent at unit level lists it through
  // register_with_parent.  The caller sets procdef, the positions and the
  // switches.
  explicit tprocinfo(tprocinfo* parent_info = nullptr);
  // Frees the records of the nested routines, both lists and both lists of
  // referenced entries (not the entries).
  ~tprocinfo() override;

  tprocinfo(const tprocinfo&) = delete;
  tprocinfo& operator=(const tprocinfo&) = delete;
  // Records are not copied: no copy.
  TLinkedListItem* make_copy() const override;

  // Hooks, empty here unless said otherwise.  A subclass does what the
  // constructor's initialize_hook would do in its own constructor: the
  // base constructor runs before the subclass exists.
  // The end of the frame; abstract here.
  virtual int32_t frame_size();
  // Called once right after the temp generator is made: where temps start.
  virtual void place_first_temp();
  // The callee-side parameter locations of the routine are computed and
  // their stack size becomes parameter_area_size.
  virtual void set_parameter_area_size();
  virtual void entry_setup_hook_first(TAsmList* list);
  virtual void entry_setup_hook_second(TAsmList* list);
  virtual void initialize_hook();
  // After register allocation, on the finished code.
  virtual void finish_routine_code();
  // After register allocation, before the prologue and epilogue.
  virtual void record_exception_handling_info();
  // At the start of code generation, once the code generators exist.
  virtual void choose_exception_handling();
  // Just before the routine's lists go to the module.
  virtual void before_code_added_hook();
  // At the start of the routine's entry code and after its exit code.
  virtual void routine_entry_hook(TAsmList* list);
  virtual void routine_exit_hook(TAsmList* list);

  // Lists the record with its parent when the parent's routine is at unit
  // level (below 2); deeper parents list it on creation.
  void register_with_parent();
  // Puts the record at the head of the nested records.
  void add_nested_procinfo(tprocinfo* info);
  // The first nested record whose routine is `routine`; nil when none.
  tprocinfo* nested_procinfo_of_procdef(const tprocdef* routine) const;
  // The head of the nested records (the most recently added); nil when none.
  tprocinfo* first_child_procinfo() const;
  bool owns_nested_routines() const;

  // The record of the first enclosing routine, this one included, that is
  // not nested (lexical level 2 or less).
  tprocinfo* outermost_non_nested();
  // Frees the whole tree of records from the topmost one up the parent links.
  void free_from_outermost();
  // The routine reaches variables of the enclosing routine at `level`: its
  // parent-frame parameter and those of the routines in between are read,
  // those in between stay in memory and their routines are marked
  // pio_nested_access.  Internal error 2020050302 when this routine is not
  // nested.
  void mark_parent_frame_use(int32_t level);
  // The routine uses `sym` (of type `def`) of an enclosing routine at
  // `position`.
  void record_symbol_capture(tsym* sym, tdef* def, const tfileposinfo& position);

  // The lexical level of the routine: that of its parameter table (1 at
  // unit level, 2 for a routine, 3 and more nested); 0 without a routine.
  int32_t lexical_level() const;
  // The frame's alignment becomes at least `alignment`.
  void raise_max_alignment(int32_t alignment);
  // Raises the largest outgoing parameter area of the routine to at least
  // `size` bytes.
  void raise_max_parameter_size(int32_t size);

  // The routine's code references the static variable or the routine
  // definition: its index in the list, appended when absent.
  int32_t note_referenced_static_variable(tsym* sym);
  int32_t note_referenced_def(tdef* def);
  // Every referenced static variable gets vo_has_global_ref and every
  // referenced routine df_has_global_ref, so that a copy of the body used
  // in another module reaches them (internal errors 2019110901 and
  // 2019111801 for an entry of another kind).
  void mark_referenced_static_variables();
  void mark_referenced_defs();

  // A record (through the routine-information class) for a new
  // compiler-made routine nested in `parent_info`'s routine, made by
  // create_internal_nested_routine from the prefix, owner, kind and result
  // type; its entry position and switches are those of `node`, its exit
  // position and switches the current ones.
  static tprocinfo* create_for_internal_routine(tprocinfo* parent_info,
                                                const std::string& name_prefix, tdef* owner,
                                                tproctypeoption routine_kind, tdef* result_type,
                                                const tnode* node);

  TLinkedList* nested_procinfos = nullptr;  // owned; nil until the first nested record
  // Largest alignment the frame must have; the target's stack alignment
  // at first, raised by every temporary.
  int32_t max_alignment = 0;
  tprocinfo* parent = nullptr;        // the enclosing routine's record
  tprocdef* procdef = nullptr;        // the routine whose body this is
  tfileposinfo entry_position;        // the start of the body
  tfileposinfo exit_position;         // its final END
  tlocalswitches entry_switches;      // local switches in force at the start of the body
  tlocalswitches exit_switches;       // and at its final END
  int32_t parameter_area_size = 0;    // incoming parameters' stack size, callee side
  int32_t temp_start = 0;             // the temp end once parameters and locals are placed
  tprocinfoflags flags;               // facts about the body
  // The frame-pointer register; a pure assembler routine without
  // variables runs on the locals' stack pointer instead.
  TRegister frame_pointer = NR_FRAME_POINTER_REG;
  TRegister got_register = NR_NO;     // with pi_needs_got
  TAsmLabel* second_label = nullptr;  // made with the record
  TRegister tls_register = NR_NO;     // with pi_needs_tls
  treference saved_registers_ref;     // where callee-saved registers are kept
  tai* entry_code_end = nullptr;      // last item of the entry code
  TAsmLabel* break_label = nullptr;   // target of break in the innermost loop
  TAsmLabel* continue_label = nullptr;
  TAsmLabel* exit_label = nullptr;    // target of exit
  TAsmList* code_list = nullptr;      // owned until handed to the module
  TAsmList* data_list = nullptr;      // the routine's local data; owned likewise
  int64_t max_pushed_parameter_size = 0;  // largest outgoing parameter area of its calls
  int32_t estimated_temp_size = 0;    // temp space that lowering adds up
  // Adds bytes to the estimate, which stops at the largest size instead of
  // wrapping: temps past the limit are refused when they are made.
  void add_estimated_temp_size(int64_t bytes) {
    estimated_temp_size = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, static_cast<int64_t>(estimated_temp_size) + bytes));
  }
  bool calls_inherited_constructor = false;  // a constructor calling an inherited one
  // The body cannot come to its end and has no exit: every path raises,
  // calls a routine that never returns or loops for ever (known after the
  // body's type check).
  bool body_never_returns = false;
  TZETypedList<tsym>* referenced_static_variables = nullptr;  // owned list, entries not
  TZETypedList<tdef>* referenced_defs = nullptr;              // owned list, entries not
  // The record of an exception-filter routine that the parameter code
  // looks for; nil on this target.
  tprocinfo* exception_filter_info = nullptr;
  // The label (a tlabelsym in the routine's local table) that routines
  // nested in this one jump to when they exit it; nil when none does.
  tsym* nested_exit_label = nullptr;
};

// The routine whose body is being compiled; nil outside routine bodies.
extern tprocinfo* current_procinfo;

// The routine whose body is being compiled; nil outside routine bodies.
inline tprocdef* current_routine() {
  return current_procinfo != nullptr ? current_procinfo->procdef : nullptr;
}

// Whether the routine whose body is being compiled is a generic one.
inline bool in_generic_routine() {
  return current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
         current_procinfo->procdef->def_options.contains(df_generic);
}

// Whether the data-flow information of the routine being compiled is
// available.
inline bool dfa_available() {
  return current_procinfo != nullptr && current_procinfo->flags.contains(pi_dfaavailable);
}

// The function result symbol of the routine whose body is being compiled;
// nil outside routine bodies and for routines without a result.
tsym* current_routine_result_symbol();

#endif
