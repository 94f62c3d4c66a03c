#ifndef ZEK_MODULES_GLOBSTAT_H
#define ZEK_MODULES_GLOBSTAT_H

// The snapshot of the compiler's global state.
//
// The compiler keeps the state of the module being compiled in globals: the
// current module, the scope stacks, the routine being compiled, positions,
// the settings in force, the directive switch stack and more.  The task
// handler interleaves the compilation of modules; before it suspends one it
// takes a tglobalstate snapshot, and before it continues one it puts the
// snapshot back.  A snapshot can record the two scope stacks by module id,
// so that a stack survives the reloading of the units it refers to.

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/globtype.h"
#include "codegen/procinfo.h"
#include "debuginfo/dbgbase.h"
#include "parser/pbase.h"
#include "scanner/scanner.h"

class tmodule;
class TSymtable;
class TSymtablestack;
class TAsmData;

// ---------------------------------------------------------------------------
// Current objects the snapshot saves and restores
//
// The debug-information writer of the module being compiled is
// current_debug_info (debuginfo/dbgbase.h), its assembler data
// current_asm_data (asmlists/aasmdata.h) and the routine being compiled
// current_procinfo (codegen/procinfo.h).

// ---------------------------------------------------------------------------
// The snapshot

// Which of the two scope stacks a stack is.
enum TSymTableStackKind : uint8_t { stsk_global, stsk_macro };

// The number of entries of a saved switch stack.
inline constexpr int32_t saved_switch_stack_size = switch_state_stack_size;

// Internal errors of the snapshot's consistency checks.
inline constexpr int32_t ie_globstat_not_global_symtable = 2026030101;
inline constexpr int32_t ie_globstat_not_global_macro_symtable = 2026030102;
inline constexpr int32_t ie_globstat_unknown_module_id = 2026030103;
// The task handler raises the same number on purpose (ie_task_restore_without_state).
inline constexpr int32_t ie_globstat_reload_while_loading = 2026030106;

class tglobalstate {
public:
  // Adds the snapshot to the list of live snapshots, then takes it
  // (save_global_state).  A snapshot whose taking fails with an internal
  // error is taken out of the list again.
  explicit tglobalstate(bool stacks_by_id);
  // Removes the snapshot from the list of live snapshots.
  ~tglobalstate();
  tglobalstate(const tglobalstate&) = delete;
  tglobalstate& operator=(const tglobalstate&) = delete;

  // Takes the snapshot again, in place.  Pending switch changes are applied
  // first so that the saved settings are complete.  While the current
  // module is being loaded from its compiled-unit file no stacks are kept.
  void save_global_state(bool by_id);
  // save_global_state without recording the stacks by id.
  void save() { save_global_state(false); }
  // Makes the saved module current again and puts the saved globals back;
  // stacks recorded by id get the current global tables of their modules.
  // The scanner and the source file name come back with the module.
  void restore_global_state();
  void restore() { restore_global_state(); }

  // Clears the module-specific globals before a module starts or continues:
  // no scope stacks, routine, assembler data, debug writer, scanner or
  // source file name; block type bt_none; pending switches applied; empty
  // switch stack; headings_only cleared.
  static void reset_globals();

  // Records in each entry of the stack the module id of its table.  A table
  // of another module must be that module's global table (or global macro
  // table); anything else is an internal error after an explanatory line.
  void save_symtable_stack(TSymtablestack* stack, TSymTableStackKind kind);
  // Points each entry that belongs to another module at that module's
  // current global table (or global macro table).
  void reload_symtable_stack(TSymtablestack* stack, TSymTableStackKind kind);

  bool stacks_by_id = false;
  tfileposinfo token_position;
  tblock_type block_type = bt_none;
  TSymtablestack* symtable_stack = nullptr;  // not owned
  TSymtablestack* macro_stack = nullptr;     // not owned
  bool headings_only = false;
  tfileposinfo source_position;
  tmodule* module = nullptr;
  tprocinfo* procinfo = nullptr;
  tsettings settings;
  tsavedswitchesstate switch_stack[saved_switch_stack_size];
  int32_t switch_stack_depth = 0;
  int32_t verbosity = 0;
  TAsmData* asm_data = nullptr;
  TDebugInfo* debug_info = nullptr;
  tscannerfile* scanner = nullptr;
  std::string source_file_name;  // at most 255 characters
};

// The snapshots that exist now, in no particular order.
int32_t live_global_state_count();
tglobalstate* live_global_state(int32_t index);

// The scanner's free hook: every live snapshot that holds the scanner
// forgets it, and with it the token position and block type taken from it.
void scanner_freed_notification(tscannerfile* scanner);

// Unit start-up: installs scanner_freed_notification as the scanner's free
// hook.  Shut-down: removes it and releases the list of live snapshots.
void init_globstat();
void done_globstat();

#endif
