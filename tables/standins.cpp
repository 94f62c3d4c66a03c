// Stand-ins for the parts of the generated tables and generated-code
// services that are not written yet.  Each goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "tables/ngenutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symtable.h"

void write_objc_metadata(TSymtable*, TSymtable*) {}
