#ifndef ZEK_DEBUGINFO_DBGBASE_H
#define ZEK_DEBUGINFO_DBGBASE_H

// The debug-information writer of a module.  Each module owns one, made
// with the module and at its reset; the writer of the module being
// compiled is current_debug_info.  The writers of the formats derive from
// TDebugInfo; until they exist every module gets the base writer, which
// writes nothing.

class tmodule;

class TDebugInfo {
public:
  virtual ~TDebugInfo() = default;

  // The module's start and end markers and the header of its line-number
  // program, once at the end of the module; the base writer writes nothing.
  virtual void write_module_frame() {}
};

// The debug-information writer of the module being compiled; nil between
// modules.  The global-state snapshot saves and restores it.
extern TDebugInfo* current_debug_info;

// Makes the module's writer; with make_current it becomes current_debug_info.
void create_module_debug_info(tmodule* module, bool make_current);
// Frees the module's writer; was_current tells whether it was the current
// one (which is then cleared).
void free_module_debug_info(tmodule* module, bool& was_current);

#endif
