// The default contents and flags of each kind of section, which the section
// items of the assembler lists ask for (tai_section).

#include "asmlists/aasmtai.h"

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
