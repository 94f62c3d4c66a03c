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
// Assembler items

// The end record is written in full; an item has no class to write it.
void write_item_to_unit_file(Tcompilerppufile& file, TLinkedListItem* item) {
  if (item != nullptr) report_internal_error(ie_asm_item_missing);
  file.write_byte(asm_item_record_marker);
  file.write_byte(0);
}

// Reads the end record in full; no item class is registered yet, so every
// other valid kind is the internal error of a kind without a class.
TLinkedListItem* load_item_from_unit_file(Tcompilerppufile& file) {
  if (file.read_byte() != asm_item_record_marker) report_internal_error(ie_asm_item_bad_marker);
  const uint8_t kind = file.read_byte();
  if (kind == 0) return nullptr;
  if (kind > asm_item_kind_max) report_internal_error(ie_asm_item_bad_kind);
  report_internal_error(ie_asm_item_no_class);
}

void build_item_deref_info(TLinkedListItem*) { report_internal_error(ie_asm_item_missing); }
void resolve_item_deref_info(TLinkedListItem*) { report_internal_error(ie_asm_item_missing); }

// Operands are stored with their instruction, which has no stored form yet.
void tai_cpu_abstract::read_operand_from_unit_file(Tcompilerppufile&, toper&) {
  report_internal_error(ie_asm_item_missing);
}
void tai_cpu_abstract::write_operand_to_unit_file(Tcompilerppufile&, const toper&) {
  report_internal_error(ie_asm_item_missing);
}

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
