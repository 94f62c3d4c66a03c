// The module parser: the object file and link lists of a finished module.

#include "parser/pmodules.h"

#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/cfileutl.h"
#include "base/cheap.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "debuginfo/dbgbase.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "objects/asmreg.h"
#include "tables/ngenutil.h"

// Decides how a finished module reaches the linker and turns its assembler data into files.
// finish_program adds call-frame data first, because the assembler run in create_object_file
// consumes the lists; it and finish_package then record the link files and create the object file.
// The smart-library test is shared by all three steps, so the recorded files, the frame data and
// the assembler runs agree. Symbol extraction comes last, once the module's state is set.
bool creates_smart_linked_library() {
  // Section smart-linking rules the library out only when assembler and target both support it;
  // with just one of the two flags the answer can still be true.
  return active_settings.module_switch_set.contains(cs_create_smart) &&
         target_info.flags.contains(tf_smartlink_library) &&
         !(target_asm.flags.contains(af_smartlink_sections) &&
           target_info.flags.contains(tf_smartlink_sections));
}

// The lists and flags accumulate: with smart linking and cs_lto both on, the module gets two
// object entries, one static library and three header flags.
void add_unit_object_file(tmodule* module) {
  module->link_unit_objects.append_entry(module->object_file_name, link_kind_static);
  module->unit_header_flags |= unit_flag_static_linked;
  if (creates_smart_linked_library()) {
    module->link_unit_static_libraries.append_entry(module->static_library_name, link_kind_smart);
    module->unit_header_flags |= unit_flag_smart_linkable;
  }
  if (active_settings.module_switch_set.contains(cs_lto)) {
    module->link_unit_objects.append_entry(with_extension(module->object_file_name, lto_extension),
                                           link_kind_lto);
    module->unit_header_flags |= unit_flag_lto_linkable;
  }
}

void insert_call_frame_information() {
  if (creates_smart_linked_library()) return;
  const tdbg format = target_dbg.id;
  // The range test relies on the DWARF formats being consecutive in tdbg.
  const bool dwarf = format >= dbg_dwarf2 && format <= dbg_dwarf5;
  if (!target_info.flags.contains(tf_needs_dwarf_cfi) && !dwarf) return;
  if (current_asm_data == nullptr) return;
  current_asm_data->lists[al_dwarf_frame] = std::make_unique<TAsmList>();
  current_asm_data->cfi->emit_frame_information(current_asm_data->list(al_dwarf_frame));
}

// The module parser keeps no per-module globals: nothing to clear.
void clear_module_parser_globals() {}

bool note_symbol_info_wanted() {
  const tmoduleswitches& switches = active_settings.module_switch_set;
  if (extract_symbol_info_hook != default_symbol_info_proc || switches.contains(cs_browser) ||
      switches.contains(cs_local_browser))
    keep_symbol_info = true;
  return keep_symbol_info;
}

// Must run after the state becomes ms_compiled; an earlier call does nothing.
void extract_main_module_symbol_info(tmodule* module) {
  if (module->is_main_module && module->state == ms_compiled && !errors_counted())
    extract_symbol_info_hook();
}

void create_object_file(tmodule* module) {
  // A target that scans shared libraries hands the scanner those always
  // linked; what it cannot take over stays to be linked.
  if (target_info.flags.contains(tf_has_dllscanner) &&
      module->link_other_shared_libraries.count > 0) {
    const tdllscannerclass* scanner_class = library_scanner_class_of(target_info.system);
    if (scanner_class == nullptr) report_internal_error(ie_no_library_scanner);
    std::unique_ptr<TDLLScanner> scanner{scanner_class->create(ctor_dllscanner_create{})};
    tlinkcontainer not_taken;
    // Each name is popped before it is scanned, and an empty name ends the loop. Refused names
    // wait in not_taken, since appending them here would make the loop pop them again forever.
    // With a and b listed and only a taken, b alone returns to the list below.
    for (std::string name = module->link_other_shared_libraries.pop_first_matching(link_kind_always);
         !name.empty();
         name = module->link_other_shared_libraries.pop_first_matching(link_kind_always))
      if (!scanner->scan(name)) not_taken.append_entry(name, link_kind_always);
    while (not_taken.first != nullptr) {
      std::string name;
      uint32_t flags = 0;
      not_taken.pop_first(name, flags);
      module->link_other_shared_libraries.append_entry(name, flags);
    }
  }

  node_utilities_class->insert_object_info();

  if ((active_settings.module_switch_set.contains(cs_debuginfo) ||
       active_settings.global_switch_set.contains(cs_use_lineinfo)) &&
      current_debug_info != nullptr)
    current_debug_info->write_module_frame();

  // The module's code is generated: the small-object chunks its largest
  // routine filled serve the object writer and the linker from here on.
  release_free_small_object_chunks();

  const bool smart_library = creates_smart_linked_library();
  // A smart library normally means two assembler runs, false then true; the target flag drops the
  // first, leaving no plain object file.
  if (!(smart_library && target_info.flags.contains(tf_no_objectfiles_when_smartlinking)))
    run_target_assembler(false);
  if (smart_library) {
    run_target_assembler(true);
    if (target_asm.flags.contains(af_needar) && current_linker != nullptr)
      current_linker->build_static_archive();
  }

  build_module_resources();
}
