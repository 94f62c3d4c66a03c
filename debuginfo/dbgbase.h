#ifndef ZEK_DEBUGINFO_DBGBASE_H
#define ZEK_DEBUGINFO_DBGBASE_H

// The debug-information writer of a module.  Each module owns one, made
// with the module and at its reset; the writer of the module being
// compiled is current_debug_info.  Which class the writer has is decided by
// the debug format in force through debug_info_classes (debuginfo/dbgreg.h):
// the format without output is registered with TDebugInfo itself, whose
// per-definition and per-symbol operations write nothing.
//
// TDebugInfo is also the driver of the walks over symbol tables: it decides
// which definitions and symbols reach the writer, in which order, and how
// often.  The DWARF writer (debuginfo/dbgdwarf.h) fills in the operations.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/classref.h"
#include "base/clists.h"

class tmodule;
class TAsmList;
class TSymtable;
class tdef;
class tsym;
class torddef;
class tfloatdef;
class tfiledef;
class tenumdef;
class tarraydef;
class trecorddef;
class tobjectdef;
class tclassrefdef;
class tpointerdef;
class tstringdef;
class tprocvardef;
class tvariantdef;
class tsetdef;
class tformaldef;
class tundefineddef;
class tprocdef;
class tstaticvarsym;
class tparavarsym;
class tlocalvarsym;
class tfieldvarsym;
class tunitsym;
class tconstsym;
class ttypesym;
class tlabelsym;
class tabsolutevarsym;
class tpropertysym;
class tparalist;

// Internal errors of the interface and its walks.
inline constexpr int32_t ie_dbg_definition_kind = 200601281;
inline constexpr int32_t ie_dbg_symbol_kind = 200601242;
inline constexpr int32_t ie_dbg_queued_while_writing = 200610052;
inline constexpr int32_t ie_dbg_queued_unused = 200610053;
inline constexpr int32_t ie_dbg_current_writer_set = 2012032101;

struct ctor_debuginfo_create {};
class TDebugInfo;
// The class reference of the writers; the registry stores one per format.
using TDebugInfoClass = TClassObject<TDebugInfo, TClassCtor<ctor_debuginfo_create, TDebugInfo>>;
// The class object of TDebugInfo itself (the format without output).
extern const TDebugInfoClass& debug_info_base_class;

class TDebugInfo : public TZEObject {
public:
  explicit TDebugInfo(ctor_debuginfo_create) {}
  ~TDebugInfo() override = default;
  TDebugInfo(const TDebugInfo&) = delete;
  TDebugInfo& operator=(const TDebugInfo&) = delete;

  // --- Per-definition operations (called by emit_definition).  `list` is
  // the list in which the caller collects debug output; the DWARF writer
  // appends to its own lists instead.
  virtual void begin_type_entry(TAsmList& list, tdef* def);
  virtual void end_type_entry(TAsmList& list, tdef* def);
  virtual void write_ordinal_type(TAsmList& list, torddef* def);
  virtual void write_float_type(TAsmList& list, tfloatdef* def);
  virtual void write_file_type(TAsmList& list, tfiledef* def);
  virtual void write_enumeration_type(TAsmList& list, tenumdef* def);
  virtual void write_array_type(TAsmList& list, tarraydef* def);
  virtual void write_record_type(TAsmList& list, trecorddef* def);
  virtual void write_class_type(TAsmList& list, tobjectdef* def);
  // The base writes the predefined pointer type to the class-table layout
  // record ("pvmt") through write_pointer_type instead of the class
  // reference.
  virtual void write_class_reference_type(TAsmList& list, tclassrefdef* def);
  virtual void write_pointer_type(TAsmList& list, tpointerdef* def);
  virtual void write_string_type(TAsmList& list, tstringdef* def);
  virtual void write_procedure_type(TAsmList& list, tprocvardef* def);
  virtual void write_variant_type(TAsmList& list, tvariantdef* def);
  virtual void write_set_type(TAsmList& list, tsetdef* def);
  virtual void write_untyped_parameter_type(TAsmList& list, tformaldef* def);
  virtual void write_undefined_type(TAsmList& list, tundefineddef* def);
  // From the routine walk.
  virtual void write_routine(TAsmList& list, tprocdef* def);

  // --- Per-symbol operations (called by emit_symbol).
  virtual void begin_symbol_entry(TAsmList& list, tsym* sym);
  virtual void end_symbol_entry(TAsmList& list, tsym* sym);
  virtual void write_static_variable(TAsmList& list, tstaticvarsym* sym);
  virtual void write_parameter(TAsmList& list, tparavarsym* sym);
  virtual void write_local_variable(TAsmList& list, tlocalvarsym* sym);
  // From the record and class writers.
  virtual void write_field(TAsmList& list, tfieldvarsym* sym);
  virtual void write_unit_symbol(TAsmList& list, tunitsym* sym);
  virtual void write_constant(TAsmList& list, tconstsym* sym);
  virtual void write_type_symbol(TAsmList& list, ttypesym* sym);
  virtual void write_label(TAsmList& list, tlabelsym* sym);
  virtual void write_absolute_variable(TAsmList& list, tabsolutevarsym* sym);
  virtual void write_property(TAsmList& list, tpropertysym* sym);

  // --- Module-level operations, called by the module code.
  // At the end of a module when debug information is on: all debug
  // information of the module.
  virtual void write_unit_debug_info() {}
  // At the end of every module when debug or line information is on: the
  // module's start and end markers and the line-table header.
  virtual void write_module_frame() {}
  // After each routine's code (compiler-made routines included), with the
  // routine's code list, when debug or line information is on.
  virtual void add_routine_line_table(TAsmList* code) { (void)code; }
  // At the end of a program, library or package, with the module's
  // al_procedures list.
  virtual void write_unit_references(TAsmList& list) { (void)list; }

  // --- The walks.
  // One definition by its kind, between begin_type_entry and
  // end_type_entry; nothing when it is being written or written already; a
  // generic definition is marked written without output.
  void emit_definition(TAsmList& list, tdef* def);
  // One symbol by its kind, once.
  void emit_symbol(TAsmList& list, tsym* sym);
  // The table's definitions in state used, in passes until a pass writes
  // nothing, between "Defs - ..." comments.
  void emit_table_definitions(TAsmList& list, TSymtable* table);
  // The table's symbols in one pass, between "Syms - ..." comments.
  void emit_table_symbols(TAsmList& list, TSymtable* table);
  // A routine's parameters; their written flags are cleared again so that
  // a shared list is written for each routine.
  void emit_symbol_list(TAsmList& list, tparalist* symbols);
  // The table's routines (nested routines follow as siblings), recursing
  // into records and objects.
  void emit_table_routines(TAsmList& list, TSymtable* table);
  // Clears the visit mark of every loaded module.
  void clear_unit_visit_marks();
  // The used definitions of the used units, each unit once, depth first.
  void emit_used_unit_definitions(TAsmList& list, tmodule* module);
  // Writes the definitions that were referenced and are still pending.
  void emit_queued_definitions(TAsmList& list);

  // Every definition given debug labels while the unit was written; reset
  // to dbg_state_unused at the unit's end.  Not owning.  Exists only while a
  // unit's debug information is written.
  std::unique_ptr<std::vector<tdef*>> labelled_defs;
  // Definitions referenced (dbg_state_used) and still to be written.  Not
  // owning; exists only while a unit's debug information is written.
  std::unique_ptr<std::vector<tdef*>> pending_defs;
};

// The debug-information writer of the module being compiled; nil between
// modules.  The global-state snapshot saves and restores it.
extern TDebugInfo* current_debug_info;

// Makes the module's writer of the class registered for the format in
// force; with make_current it becomes current_debug_info.  A format without
// a writer class is a fatal error.
void create_module_debug_info(tmodule* module, bool make_current);
// Frees the module's writer; was_current tells whether it was the current
// one (which is then cleared).
void free_module_debug_info(tmodule* module, bool& was_current);

#endif
