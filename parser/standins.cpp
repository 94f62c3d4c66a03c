// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "parser/pblocks.h"
#include "parser/pdecl.h"
#include "parser/pexports.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/pstatmnt.h"
#include "parser/ptconst.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "tables/ngenutil.h"
#include "parser/psystem.h"
#include "parser/ptype.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symasm.h"
#include "symbols/symvar.h"
#include "scanner/scanner.h"

// ---------------------------------------------------------------------------
// The module parser

// The module parser keeps no per-module globals yet: nothing to clear.
void clear_module_parser_globals() {}

// ---------------------------------------------------------------------------
// Class tables of a later subsystem

// Until the class-table builder exists: the method headings get their
// hidden parameters; the virtual methods get slots (an override takes the
// first inherited slot of its name, any other virtual method a new one);
// and the layout record "$VMTDEF" holds the kind's header and one code
// pointer per slot.  Nothing is checked.
namespace {

void add_layout_field(trecordsymtable* table, tdef* type) {
  tsym* field = cfieldvarsym->create(ctor_sym_create{}, "$f" + std::to_string(table->sym_list->count()),
                                     vs_value, type, tvaroptions{});
  table->add_symbol(field, true);
  table->place_field(field, vis_hidden);
}

void assign_virtual_slots(tobjectdef* def) {
  if (!def->vmt_entries.empty()) return;
  if (def->parent_def != nullptr) def->vmt_entries = def->parent_def->vmt_entries;
  TSymList* symbols = def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
    for (int32_t j = 0; j < overloads.count(); ++j) {
      tprocdef* routine = overloads.item_at(j);
      if (routine == nullptr || !routine->proc_options.contains(po_virtualmethod)) continue;
      bool placed = false;
      if (routine->proc_options.contains(po_overridingmethod)) {
        for (std::size_t slot = 0; slot < def->vmt_entries.size(); ++slot) {
          tprocdef* inherited = def->vmt_entries[slot].routine;
          if (inherited != nullptr && inherited->proc_sym != nullptr &&
              inherited->proc_sym->name() == sym->name()) {
            def->vmt_entries[slot].routine = routine;
            routine->ext_number = static_cast<uint16_t>(slot);
            placed = true;
            break;
          }
        }
      }
      if (!placed) {
        routine->ext_number = static_cast<uint16_t>(def->vmt_entries.size());
        def->vmt_entries.push_back(tvmtentry{routine, tderef(), routine->visibility});
      }
    }
  }
}

void build_vmt_layout_record(tobjectdef* def) {
  const tobjecttyp kind = def->object_kind;
  if (kind != odt_class && kind != odt_object && !object_kind_has_guid(kind)) return;
  if (def->member_table->find_symbol("VMTDEF") != nullptr) return;
  symtable_stack->push(def->member_table);
  auto* table = new trecordsymtable("", 1, 1);
  tdef* record = crecorddef->create(ctor_def_create{}, "", table);
  if (kind == odt_class) {
    add_layout_field(table, size_sint_def);
    add_layout_field(table, size_sint_def);
    for (int32_t i = 0; i < 10; ++i) add_layout_field(table, void_pointer);
  } else if (kind == odt_object) {
    add_layout_field(table, size_sint_def);
    add_layout_field(table, size_sint_def);
    add_layout_field(table, void_pointer);
  }
  tdef* slot_type = code_pointer != nullptr ? code_pointer : void_pointer;
  for (std::size_t i = 0; i < def->vmt_entries.size(); ++i) add_layout_field(table, slot_type);
  add_layout_field(table, slot_type);
  tsym* type_sym = ctypesym->create(ctor_sym_create{}, "$VMTDEF", record);
  type_sym->visibility = vis_hidden;
  record->type_symbol = type_sym;
  def->member_table->add_symbol(type_sym, false);
  symtable_stack->pop(def->member_table);
}

}  // namespace

void run_vmt_builder(tobjectdef* def) {
  complete_struct_method_headings(def);
  if (def->def_options.contains(df_generic) || def->member_table == nullptr) return;
  assign_virtual_slots(def);
  build_vmt_layout_record(def);
}
