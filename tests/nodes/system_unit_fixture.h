#ifndef ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H
#define ZEK_TESTS_NODES_SYSTEM_UNIT_FIXTURE_H

// The system unit of the node tests: a table that holds a routine symbol
// for every entry of the runtime helper table, installed as the system
// unit's table while the guard lives.  A lowering that calls a helper the
// table does not list finds nothing and fails with fatal message 6046.
// Every standard type slot that is set is entered under its "$" name, and
// the character type also as "CHAR".

#include <string>

#include "nodes/nrtl.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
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
  }

private:
  tsavedglobal<TSymtable*> saved_table_;
};

}  // namespace

#endif
