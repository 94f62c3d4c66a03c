#ifndef ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H
#define ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H

// The system unit of the node tests: a table that holds a routine symbol
// for every entry of the runtime helper table, installed as the system
// unit's table while the guard lives.  A lowering that calls a helper the
// table does not list finds nothing and fails with fatal message 6046.
// Every standard type slot that is set is entered under its "$" name, and
// the character type also as "CHAR".  The named types that lowerings look
// up in the system unit are declared as the runtime library declares them
// (built from the ordinal and pointer slots, which must be set): Text,
// ValSInt, TMethod, TVarData, PVarData, TObject and IDispatch; TObject and
// IDispatch also fill their standard type slots when those are empty.

#include <string>

#include "nodes/nrtl.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "tests/support/saved_global.h"

namespace {

class tsystemunitfixture {
public:
  // The helpers are entered in `table` (which owns them).
  explicit tsystemunitfixture(TSymtable* table) : saved_table_{system_unit_symtable, table} {
    // A name beginning with "$" keeps its case in the key: the helpers are
    // found under their lower-case names only.
    for (const truntime_helper& helper : runtime_helper_table)
      table->add_symbol(new tprocsym(ctor_sym_create{}, "$" + std::string(helper.name)), false);
    for (int32_t slot = 0; slot < global_def_slot_count; ++slot)
      if (global_def_slots[slot] != nullptr && global_def_slot_names[slot][0] != '\0')
        table->add_symbol(new ttypesym(ctor_sym_create{}, "$" + std::string(global_def_slot_names[slot]),
                                       global_def_slots[slot]),
                          false);
    if (ansichar_def != nullptr) table->add_symbol(new ttypesym(ctor_sym_create{}, "CHAR", ansichar_def), false);
    enter_named_types(table);
  }

private:
  // The named types of the system unit; their definitions belong to `table`.
  static void enter_named_types(TSymtable* table) {
    auto declare = [table](const char* name, tdef* def) {
      if (def->owner == nullptr) table->add_def(def);
      table->add_symbol(new ttypesym(ctor_sym_create{}, name, def), false);
      return def;
    };
    auto record = [](const char* name) {
      return crecorddef->create(ctor_def_create{}, name, new trecordsymtable(name, 0, 1));
    };
    declare("Text", cfiledef->create(ctor_def_create_text_file{}));
    // The signed integer Val reports error positions in.
    declare("ValSInt", longint_def);
    trecorddef* method = record("TMethod");
    method->append_field("Code", code_pointer);
    method->append_field("Data", void_pointer);
    declare("TMethod", method);
    // A Variant's layout: the type tag, three reserved words, 8 bytes of data.
    trecorddef* vardata = record("TVarData");
    vardata->append_field("VType", word_def);
    vardata->append_field("Res1", word_def);
    vardata->append_field("Res2", word_def);
    vardata->append_field("Res3", word_def);
    vardata->append_field("VInt64", int64_def);
    declare("TVarData", vardata);
    declare("PVarData", cpointerdef->create(ctor_def_create{}, vardata));
    tdef* object = declare(
        "TObject", cobjectdef->create(ctor_def_create{}, odt_class, "TObject", nullptr, false));
    if (tobject_def == nullptr) tobject_def = object;
    tdef* dispatch = declare(
        "IDispatch", cobjectdef->create(ctor_def_create{}, odt_interfacecom, "IDispatch",
                                        static_cast<tobjectdef*>(iunknown_def), false));
    if (idispatch_def == nullptr) idispatch_def = dispatch;
  }

  tsavedglobal<TSymtable*> saved_table_;
};

}  // namespace

#endif
