/*
 * Walks symbol tables, used units and a queue of definitions and hands what is due to a virtual
 * write operation chosen by its kind; nearly all the base operations are empty, so a writer class
 * overrides those it needs. A definition's debug_state steers the walks: tables and the queue
 * yield those in state used, and emit_definition takes them through writing to written. Writing
 * one definition can make others used, so tables and the queue are gone over until nothing is
 * left. Symbols carry a plain written flag instead. The last two functions make and free a
 * module's writer and keep current_debug_info in step.
 */
#include "debuginfo/dbgbase.h"

#include <string>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "asmlists/cgbase.h"
#include "base/comphook.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "debuginfo/dbgreg.h"
#include "modules/fmodule.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

TDebugInfo* current_debug_info = nullptr;

namespace {
// Kept private to this source; other code reaches it through the reference below, which has the
// plain class-reference type that the registry stores.
const TClassOf<TDebugInfo, TDebugInfoClass> debug_info_class_object;
}  // namespace
const TDebugInfoClass& debug_info_base_class = debug_info_class_object;

// ---------------------------------------------------------------------------
// The operations: the base writes nothing.

void TDebugInfo::begin_type_entry(TAsmList&, tdef*) {}
void TDebugInfo::end_type_entry(TAsmList&, tdef*) {}
void TDebugInfo::write_ordinal_type(TAsmList&, torddef*) {}
void TDebugInfo::write_float_type(TAsmList&, tfloatdef*) {}
void TDebugInfo::write_file_type(TAsmList&, tfiledef*) {}
void TDebugInfo::write_enumeration_type(TAsmList&, tenumdef*) {}
void TDebugInfo::write_array_type(TAsmList&, tarraydef*) {}
void TDebugInfo::write_record_type(TAsmList&, trecorddef*) {}
void TDebugInfo::write_class_type(TAsmList&, tobjectdef*) {}

// The pointer definition goes straight to write_pointer_type, not through emit_definition, so its
// own debug_state stays as it was. When pvmt_def is nil or no pointer, nothing is written between
// the begin and end calls.
void TDebugInfo::write_class_reference_type(TAsmList& list, tclassrefdef*) {
  // A class reference is written as the pointer to the class-table layout
  // record, labelled as the class reference.
  if (pvmt_def != nullptr && pvmt_def->kind == pointerdef)
    write_pointer_type(list, static_cast<tpointerdef*>(pvmt_def));
}

void TDebugInfo::write_pointer_type(TAsmList&, tpointerdef*) {}
void TDebugInfo::write_string_type(TAsmList&, tstringdef*) {}
void TDebugInfo::write_procedure_type(TAsmList&, tprocvardef*) {}
void TDebugInfo::write_variant_type(TAsmList&, tvariantdef*) {}
void TDebugInfo::write_set_type(TAsmList&, tsetdef*) {}
void TDebugInfo::write_untyped_parameter_type(TAsmList&, tformaldef*) {}
void TDebugInfo::write_undefined_type(TAsmList&, tundefineddef*) {}
void TDebugInfo::write_routine(TAsmList&, tprocdef*) {}
void TDebugInfo::begin_symbol_entry(TAsmList&, tsym*) {}
void TDebugInfo::end_symbol_entry(TAsmList&, tsym*) {}
void TDebugInfo::write_static_variable(TAsmList&, tstaticvarsym*) {}
void TDebugInfo::write_parameter(TAsmList&, tparavarsym*) {}
void TDebugInfo::write_local_variable(TAsmList&, tlocalvarsym*) {}
void TDebugInfo::write_field(TAsmList&, tfieldvarsym*) {}
void TDebugInfo::write_unit_symbol(TAsmList&, tunitsym*) {}
void TDebugInfo::write_constant(TAsmList&, tconstsym*) {}
void TDebugInfo::write_type_symbol(TAsmList&, ttypesym*) {}
void TDebugInfo::write_label(TAsmList&, tlabelsym*) {}
void TDebugInfo::write_absolute_variable(TAsmList&, tabsolutevarsym*) {}
void TDebugInfo::write_property(TAsmList&, tpropertysym*) {}

// ---------------------------------------------------------------------------
// The walks

void TDebugInfo::emit_definition(TAsmList& list, tdef* def) {
  // The writing state ends recursion: a record that holds a pointer to itself can reach this point
  // again while its own entry is still open.
  if (def->debug_state == dbg_state_writing || def->debug_state == dbg_state_written) return;
  // Marked written without a begin or end call, so that the table and queue walks do not pick it
  // up again.
  if (def->def_options.contains(df_generic)) {
    def->debug_state = dbg_state_written;
    return;
  }
  // Must be set before begin_type_entry. The DWARF writer asks for the definition's labels there,
  // and labels_of_def queues a definition in state used; in state writing it is not queued a
  // second time.
  def->debug_state = dbg_state_writing;
  begin_type_entry(list, def);
  switch (def->kind) {
    case orddef: write_ordinal_type(list, static_cast<torddef*>(def)); break;
    case floatdef: write_float_type(list, static_cast<tfloatdef*>(def)); break;
    case filedef: write_file_type(list, static_cast<tfiledef*>(def)); break;
    case enumdef: write_enumeration_type(list, static_cast<tenumdef*>(def)); break;
    case arraydef: write_array_type(list, static_cast<tarraydef*>(def)); break;
    case recorddef: write_record_type(list, static_cast<trecorddef*>(def)); break;
    case objectdef: write_class_type(list, static_cast<tobjectdef*>(def)); break;
    case classrefdef:
      write_class_reference_type(list, static_cast<tclassrefdef*>(def));
      break;
    case pointerdef: write_pointer_type(list, static_cast<tpointerdef*>(def)); break;
    case stringdef: write_string_type(list, static_cast<tstringdef*>(def)); break;
    case procvardef: write_procedure_type(list, static_cast<tprocvardef*>(def)); break;
    case variantdef: write_variant_type(list, static_cast<tvariantdef*>(def)); break;
    case setdef: write_set_type(list, static_cast<tsetdef*>(def)); break;
    case formaldef:
      write_untyped_parameter_type(list, static_cast<tformaldef*>(def));
      break;
    case undefineddef:
      write_undefined_type(list, static_cast<tundefineddef*>(def));
      break;
    case procdef: break;  // routines are written by the routine walk
    // A new definition kind needs a case above, even if it writes nothing.
    default: report_internal_error(ie_dbg_definition_kind);
  }
  end_type_entry(list, def);
  def->debug_state = dbg_state_written;
}

void TDebugInfo::emit_symbol(TAsmList& list, tsym* sym) {
  if (sym->is_debug_written) return;
  begin_symbol_entry(list, sym);
  switch (sym->kind) {
    case staticvarsym: {
      auto* var = static_cast<tstaticvarsym*>(sym);
      // A static variable that stands for a field of a generic record or class gets no output,
      // because the generic itself is not described. The begin and end calls still happen and the
      // symbol still counts as written.
      const tfieldvarsym* field = var->field_symbol;
      const bool generic_field =
          field != nullptr && field->owner != nullptr && field->owner->def_owner != nullptr &&
          field->owner->def_owner->def_options.contains(df_generic);
      if (!generic_field) write_static_variable(list, var);
      break;
    }
    case localvarsym: write_local_variable(list, static_cast<tlocalvarsym*>(sym)); break;
    case paravarsym: {
      auto* para = static_cast<tparavarsym*>(sym);
      // A parameter whose local location is LOC_VOID has no place a debugger could read, so it is
      // passed over.
      if (para->local_location.kind != LOC_VOID) write_parameter(list, para);
      break;
    }
    case typesym: write_type_symbol(list, static_cast<ttypesym*>(sym)); break;
    case unitsym: write_unit_symbol(list, static_cast<tunitsym*>(sym)); break;
    case constsym: write_constant(list, static_cast<tconstsym*>(sym)); break;
    case labelsym: write_label(list, static_cast<tlabelsym*>(sym)); break;
    case absolutevarsym:
      write_absolute_variable(list, static_cast<tabsolutevarsym*>(sym));
      break;
    case propertysym: write_property(list, static_cast<tpropertysym*>(sym)); break;
    // These kinds are accepted without output; a kind not listed at all is an internal error.
    case procsym:
    case enumsym:
    case syssym:
    case namespacesym: break;
    default: report_internal_error(ie_dbg_symbol_kind);
  }
  end_symbol_entry(list, sym);
  sym->is_debug_written = true;
}

namespace {

// The text after "Begin "/"End " in the comments of a table; empty for
// tables that get no comment.
std::string table_comment_text(const TSymtable* table) {
  if (table->symtable_type == globalsymtable)
    return "unit " + table->name + " has index " + std::to_string(table->module_id);
  if (table->symtable_type == staticsymtable) return "Staticsymtable";
  return {};
}

// An empty text drops the whole comment, prefix included, so callers need not test the kind of
// table themselves.
void append_comment(TAsmList& list, const std::string& prefix, const std::string& text) {
  if (!text.empty()) list.append_item(new tai_comment(prefix + text));
}

}  // namespace

void TDebugInfo::emit_table_definitions(TAsmList& list, TSymtable* table) {
  const std::string text = table_comment_text(table);
  append_comment(list, "Defs - Begin ", text);
  bool wrote = true;
  // A definition may refer to one that stands earlier in the list. If writing item 5 turns item 2
  // from unused to used, this pass has already gone by item 2 and the next one writes it. The loop
  // ends because emit_definition leaves each definition it takes in state written, so none is
  // taken twice.
  while (wrote) {
    wrote = false;
    // Writing a definition may add definitions to the list: the count is
    // read anew each round.
    for (int32_t i = 0; i < table->def_list->count(); ++i) {
      tdef* def = table->def_list->item_at(i);
      if (def != nullptr && def->debug_state == dbg_state_used) {
        emit_definition(list, def);
        wrote = true;
      }
    }
  }
  append_comment(list, "Defs - End ", text);
}

// One pass is enough here, since symbols are chosen by visibility, options and the written flag
// and not by a state that other writes change.
void TDebugInfo::emit_table_symbols(TAsmList& list, TSymtable* table) {
  const std::string text = table_comment_text(table);
  append_comment(list, "Syms - Begin ", text);
  for (int32_t i = 0; i < table->sym_list->count(); ++i) {
    tsym* sym = table->sym_list->item_at(i);
    if (sym == nullptr || sym->visibility == vis_hidden || sym->is_debug_written ||
        sym->sym_options.contains(sp_generic_dummy))
      continue;
    // The type symbol of a generic definition is left out just as emit_definition leaves out the
    // definition.
    if (sym->kind == typesym) {
      const tdef* def = sym->symbol_type();
      if (def != nullptr && def->def_options.contains(df_generic)) continue;
    }
    emit_symbol(list, sym);
  }
  append_comment(list, "Syms - End ", text);
}

void TDebugInfo::emit_symbol_list(TAsmList& list, tparalist* symbols) {
  if (symbols == nullptr) return;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tparavarsym* para = symbols->item_at(i);
    if (para == nullptr || para->visibility == vis_hidden) continue;
    emit_symbol(list, para);
    // Without this, emit_symbol would return at once for the same parameter when the list is
    // walked for another routine.
    para->is_debug_written = false;
  }
}

// Goes by the kind of definition alone and looks at no debug_state, so walking a table twice would
// write its routines twice.
void TDebugInfo::emit_table_routines(TAsmList& list, TSymtable* table) {
  for (int32_t i = 0; i < table->def_list->count(); ++i) {
    tdef* def = table->def_list->item_at(i);
    if (def == nullptr) continue;
    if (def->kind == recorddef || def->kind == objectdef) {
      TSymtable* own = static_cast<tabstractrecorddef*>(def)->member_table;
      // Methods live in the member table of their record or object, not in the table being walked.
      if (own != nullptr) emit_table_routines(list, own);
    } else if (def->kind == procdef) {
      auto* routine = static_cast<tprocdef*>(def);
      write_routine(list, routine);
      // Comes after write_routine has returned, so a nested routine's output follows its parent's
      // and is not placed inside it.
      if (routine->local_symtable != nullptr) emit_table_routines(list, routine->local_symtable);
    }
  }
}

// Starting a new walk makes the marks of earlier walks stale, as a unit counts as visited only
// when its mark equals the current walk number. Call it before emit_used_unit_definitions, or
// units marked in the current walk are skipped.
void TDebugInfo::clear_unit_visit_marks() { start_module_graph_walk(); }

void TDebugInfo::emit_used_unit_definitions(TAsmList& list, tmodule* module) {
  if (module->used_units == nullptr) return;
  for (auto* item = static_cast<tused_unit*>(module->used_units->first); item != nullptr;
       item = static_cast<tused_unit*>(item->next)) {
    // Units that come from a package are skipped together with the units reachable only through
    // them.
    tmodule* used = item->module;
    if (used == nullptr || used->walk_mark == current_module_graph_walk() ||
        used->package_entry != nullptr)
      continue;
    // Marked before the recursion, so that units using each other in a circle do not recurse
    // without end.
    used->walk_mark = current_module_graph_walk();
    // The units this one uses are written first, then its own interface table.
    emit_used_unit_definitions(list, used);
    if (used->global_symtable != nullptr) emit_table_definitions(list, used->global_symtable);
  }
}

// Works with two vectors that change places each round: one is being read while pending_defs
// collects what the writing adds. Appending to the vector being read could move its storage under
// the loop. If A and B are queued and A refers to C, the first round writes A and B and the second
// writes C.
void TDebugInfo::emit_queued_definitions(TAsmList& list) {
  if (!pending_defs) return;
  auto fresh = std::make_unique<std::vector<tdef*>>();
  while (!pending_defs->empty()) {
    std::unique_ptr<std::vector<tdef*>> taken = std::move(pending_defs);
    pending_defs = std::move(fresh);
    for (tdef* def : *taken) {
      switch (def->debug_state) {
        case dbg_state_used: emit_definition(list, def); break;
        // A queued definition may have been written meanwhile by a table walk; that is no error.
        case dbg_state_written: break;
        case dbg_state_unused: report_internal_error(ie_dbg_queued_unused);
        case dbg_state_writing: report_internal_error(ie_dbg_queued_while_writing);
        default: break;
      }
    }
    taken->clear();
    // The emptied vector becomes the next round's collector, so its storage is used again.
    fresh = std::move(taken);
  }
}

// ---------------------------------------------------------------------------
// Writers of modules

void create_module_debug_info(tmodule* module, bool make_current) {
  const TDebugInfoClass* writer_class = debug_info_classes[target_dbg.id];
  if (writer_class == nullptr) {
    emit_text(vl_fatal, "cg_f_debuginfo_output_not_supported");
    return;
  }
  module->debuginfo = writer_class->create(ctor_debuginfo_create{});
  if (make_current) {
    // The previous writer has to be released first: free_module_debug_info clears
    // current_debug_info when it frees the current one.
    if (current_debug_info != nullptr) report_internal_error(ie_dbg_current_writer_set);
    current_debug_info = module->debuginfo;
  }
}

void free_module_debug_info(tmodule* module, bool& was_current) {
  // Set first so that the caller gets a definite answer even when the module has no writer.
  was_current = false;
  if (module->debuginfo == nullptr) return;
  if (current_debug_info == module->debuginfo) {
    // Cleared before the deletion so that the global never points to a freed writer.
    current_debug_info = nullptr;
    was_current = true;
  }
  delete module->debuginfo;
  module->debuginfo = nullptr;
}
