/*
 * Fills one record with the values x86-64 Unix hosts have in common, then completes a copy of it
 * as the Linux constant during static initialisation. Registration hands that constant to
 * set_source_info, so it must run after the constant is initialised.
 */
#include "driver/i_linux.h"

// The result is incomplete: a caller still has to set system, name, short_name, unit_env,
// extra_defines and link_extern, as linux_description does.
tsysteminfo x86_64_unix_host_description() {
  tsysteminfo info;
  info.flags = {tf_needs_symbol_size,       tf_smartlink_sections,   tf_needs_dwarf_cfi,
                tf_library_needs_pic,       tf_needs_symbol_type,    tf_files_case_sensitive,
                tf_dwarf_only_local_labels, tf_has_winlike_resources, tf_supports_hidden_symbols};
  info.cpu = tsystemcpu::cpu_x86_64;
  info.exe_ext = "";
  info.def_ext = ".def";
  info.script_ext = ".sh";
  info.smart_ext = ".sl";
  info.unit_ext = ".zaz";
  info.unit_lib_ext = ".ppl";
  info.asm_ext = ".s";
  info.obj_ext = ".o";
  info.res_ext = ".res";
  info.res_obj_ext = ".or";
  info.shared_lib_ext = ".so";
  info.static_lib_ext = ".a";
  info.static_lib_prefix = "libp";
  info.shared_lib_prefix = "lib";
  info.shared_c_lib_ext = ".so";
  info.static_c_lib_ext = ".a";
  info.static_c_lib_prefix = "lib";
  info.shared_c_lib_prefix = "lib";
  info.import_lib_prefix = "libimp";
  info.import_lib_ext = ".a";
  info.newline = "\n";
  info.dir_sep = '/';
  info.assem = as_x86_64_elf64;
  info.assem_extern = as_gas;
  // When a target description holds ld_none here, option reading turns external linking on by
  // itself.
  info.link = ld_none;
  info.ar = ar_gnu_ar;
  info.res = res_elf;
  info.dbg = dbg_dwarf2;
  info.script = script_unix;
  info.endian = endian_little;
  info.alignment.proc_align = 8;
  info.alignment.loop_align = 4;
  info.alignment.const_align_max = 16;
  info.alignment.var_align_max = 16;
  info.alignment.local_align_min = 4;
  info.alignment.local_align_max = 16;
  info.alignment.record_align_max = 16;
  info.alignment.max_c_record_align = 16;
  info.first_parameter_offset = 16;
  // 8 * 1024 * 1024 bytes, that is 8 MiB.
  info.stack_size = 8388608;
  info.stack_align = 16;
  info.abi = abi_default;
  return info;
}

namespace {

tsysteminfo linux_description() {
  tsysteminfo info = x86_64_unix_host_description();
  info.system = system_x86_64_linux;
  info.name = "Linux for x86-64";
  info.short_name = "Linux";
  info.unit_env = "LINUXUNITS";
  info.extra_defines = "UNIX;HASUNIX;LINUX";
  info.link_extern = ld_linux;
  return info;
}

}  // namespace

const tsysteminfo system_x86_64_linux_info = linux_description();

// Option reading compares source_info with target_info, for example their byte order, so
// registration has to come before it.
void register_host_description() { set_source_info(system_x86_64_linux_info); }
