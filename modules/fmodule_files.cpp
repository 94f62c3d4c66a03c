// The files of a module: what it reads and what it writes, noted in the
// run's register of files (base/cfileutl.h), so that no output replaces an
// input.

#include <cstdint>
#include <string>

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "modules/fmodule.h"

void note_compile_input(const std::string& name, const tmodulebase* owner, tcompilefilerole role) {
  note_read_file(name, owner != nullptr ? owner->unit_index : 0, role);
}

void claim_module_outputs(const tmodulebase& module) {
  const uint16_t owner = module.unit_index;
  forget_claims_of(owner);
  claim_written_file(module.object_file_name, owner, cf_rebuilt);
  claim_written_file(module.unit_file_name, owner, cf_rebuilt);
  if (!target_asm.flags.contains(af_outputbinary))
    claim_written_file(module.assembler_file_name, owner, cf_rebuilt);
  if (!module.is_main_module) return;
  // Whether the module is a program or a library is known only once its
  // header has been read: both names are kept from the start.
  claim_written_file(module.executable_name, owner, cf_linked);
  claim_written_file(module.linked_library_name(), owner, cf_linked);
  const tglobalswitches& switches = active_settings.global_switch_set;
  if (switches.contains(cs_link_map)) claim_written_file(module.map_file_name, owner, cf_linked);
  if (switches.contains(cs_link_separate_dbg_file)) {
    claim_written_file(with_extension(module.executable_name, ".dbg"), owner, cf_linked);
    claim_written_file(with_extension(module.linked_library_name(), ".dbg"), owner, cf_linked);
    if (!output_exe_special_path.empty())
      claim_written_file(module.debug_file_name, owner, cf_linked);
  }
}

void claim_compile_output(const std::string& name) { claim_output_file(name); }
