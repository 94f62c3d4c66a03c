/*
 * Links a library for the embedded WebAssembly target by running wasm-ld. Registration ties the
 * linker class to ld_embedded, and the constructor fills the command template that link_library
 * later splits and expands. Unreadable object files stop the link before the tool is looked up.
 */
#include "link/t_embed.h"

#include "base/cfileutl.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "link/t_wasm.h"
#include "msgidx.h"

namespace {

const TClassOf<TLinkerEmbedded_Wasm, tlinkerclass> linker_embedded_wasm_class;

}  // namespace

void register_embedded_linker() { add_linker_class(ld_embedded, &linker_embedded_wasm_class); }

TLinkerEmbedded_Wasm::TLinkerEmbedded_Wasm(ctor_linker_create) { init_command_templates(); }

void TLinkerEmbedded_Wasm::init_command_templates() {
  // The tool name must come first, because link_library splits at the first space: "wasm-ld" is
  // looked up, the rest becomes the parameters.
  linker_info.library_commands[0] =
      "wasm-ld -m wasm32 $SONAME $GCSECTIONS $MAP -z stack-size=$STACKSIZE $OPT -o $EXE";
}

bool TLinkerEmbedded_Wasm::link_library() {
  const std::string output = linked_output_file_name(current_module);
  if (!check_objects_for_wasm_ld(object_files)) return false;
  const bool was_nolink = active_settings.global_switch_set.contains(cs_link_nolink);
  if (!was_nolink) emit_message_1arg(msg_exec_linking, output);
  std::string program_name;
  std::string parameters_template;
  split_at_first_space(linker_info.library_commands[0], program_name, parameters_template);
  // With embedded set, $STACKSIZE becomes the plain stack_size, without the free low area added
  // for WASI.
  const std::string parameters =
      wasm_ld_parameters(parameters_template, output, object_files, true, true, has_exports,
                         linker_info.extra_options);
  std::string program;
  find_utility(binutils_prefix + program_name, program, true);
  const bool success = run_linker_command(program, parameters, true, false);
  // Reads the switch afresh, so no-link mode set since was_nolink was taken also counts.
  if (success && !active_settings.global_switch_set.contains(cs_link_nolink))
    linked_output_written = true;
  return success;
}
