/*
 * Describes the embedded WebAssembly target as the shared wasm32 record with its own name, flags,
 * linker and stack size, and registers that record, its linker and its export and import
 * libraries.
 */
#include "link/i_embed.h"

#include "link/i_wasi.h"
#include "link/t_embed.h"
#include "link/t_wasm.h"

namespace {

tsysteminfo embedded_description() {
  tsysteminfo info = wasm32_common_description();
  info.system = system_wasm32_embedded;
  info.name = "Embedded";
  info.short_name = "Embedded";
  info.flags = {tf_under_development,  tf_needs_symbol_size,    tf_smartlink_sections,
                tf_needs_symbol_type,  tf_section_threadvars,   tf_files_case_sensitive,
                tf_no_generic_stackcheck};
  // No internal linker: the embedded target always links with wasm-ld.
  info.link = ld_none;
  info.link_extern = ld_embedded;
  // With res_none the target has no resource format, unlike the WASI targets, which use res_wasm.
  info.res = res_none;
  info.res_obj_ext = ".o";
  info.stack_size = 65536;
  return info;
}

}  // namespace

const tsysteminfo system_wasm32_embedded_info = embedded_description();

void register_embedded_target() {
  add_target_description(system_wasm32_embedded_info);
  register_embedded_linker();
  register_wasi_export_import_libraries(system_wasm32_embedded);
}
