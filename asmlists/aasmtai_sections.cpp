// Stand-ins for the storing of items in unit files and the object layer's
// section defaults until they are written.  Items are not stored in unit
// files yet, so storing one reports the internal error of the missing
// owner.

#include <bit>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symvar.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

// ---------------------------------------------------------------------------
// Section defaults of the object layer

// Answers the usual defaults: code loaded and executable; data, bss and
// thread-variable sections loaded and writable (bss and the stack and heap
// without data); read-only data loaded; debug, stab and other sections
// neither; note and attribute sections their own contents.
void object_section_flags_and_kind(TAsmSectiontype type, TSectionProgbits& contents,
                                   TSectionFlags& flags) {
  flags = TSectionFlags{};
  contents = SPB_None;
  switch (type) {
    case sec_code:
    case sec_init:
    case sec_fini:
    case sec_stub:
      flags.include(SF_A);
      flags.include(SF_X);
      break;
    case sec_rodata:
    case sec_rodata_norel:
    case sec_gcc_except_table:
      flags.include(SF_A);
      break;
    case sec_bss:
    case sec_threadvar:
    case sec_stack:
    case sec_heap:
      flags.include(SF_A);
      flags.include(SF_W);
      contents = SPB_NOBITS;
      break;
    case sec_note:
      contents = SPB_NOTE;
      break;
    case sec_arm_attribute:
      contents = SPB_ARM_ATTRIBUTES;
      break;
    case sec_none:
    case sec_stab:
    case sec_stabstr:
    case sec_debug_frame:
    case sec_debug_info:
    case sec_debug_line:
    case sec_debug_abbrev:
    case sec_debug_aranges:
    case sec_debug_ranges:
    case sec_debug_loc:
    case sec_debug_loclists:
      break;
    default:
      flags.include(SF_A);
      flags.include(SF_W);
      break;
  }
}
