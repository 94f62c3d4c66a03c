/*
 * Builds the records that describe the WASI targets and registers them with their linkers,
 * libraries and resource format. Each record starts as the shared wasm32 description, is completed
 * by wasi_description and is kept in a constant; register_wasi_targets then hands these constants
 * over. The embedded target's record starts from the same shared description.
 */
#include "link/i_wasi.h"

#include "link/resfiles.h"
#include "link/t_wasm.h"

// Leaves the system id, names, flags, linker ids, resource fields and stack_size for the caller to
// fill. The values come from constants alone, so other files can call it while their own globals
// are being initialised.
tsysteminfo wasm32_common_description() {
  tsysteminfo info;
  info.cpu = tsystemcpu::cpu_wasm32;
  info.exe_ext = ".wasm";
  info.def_ext = ".def";
  info.script_ext = ".sh";
  info.smart_ext = ".sl";
  info.unit_ext = ".zaz";
  info.unit_lib_ext = ".ppl";
  info.asm_ext = ".wat";
  info.obj_ext = ".o";
  info.static_lib_ext = ".a";
  info.shared_c_lib_ext = ".wasm";
  info.static_c_lib_ext = ".wasm";
  info.import_lib_ext = ".wasm";
  info.newline = "\n";
  info.dir_sep = '/';
  info.assem = as_wasm32_wasm;
  info.assem_extern = as_wasm32_llvm_mc;
  info.ar = ar_none;
  info.dbg = dbg_dwarf2;
  info.script = script_unix;
  info.endian = endian_little;
  info.alignment.const_align_min = 4;
  info.alignment.const_align_max = 16;
  info.alignment.var_align_min = 4;
  info.alignment.var_align_max = 16;
  info.alignment.local_align_min = 4;
  info.alignment.local_align_max = 16;
  info.alignment.record_align_min = 0;
  info.alignment.record_align_max = 16;
  info.alignment.max_c_record_align = 16;
  info.first_parameter_offset = 0;
  info.stack_align = 16;
  info.abi = abi_default;
  info.llvm_data_layout = "todo";
  info.supported_calling_conventions = {pocall_cdecl, pocall_internproc, pocall_stdcall};
  return info;
}

namespace {

// The WASI targets share everything but their id, names, defines and the
// threads or development flag.
tsysteminfo wasi_description(tsystem system, const char* name, const char* short_name,
                             const char* extra_defines, tsystemflags extra_flag) {
  tsysteminfo info = wasm32_common_description();
  info.system = system;
  info.name = name;
  info.short_name = short_name;
  info.flags = {tf_needs_symbol_size,    tf_smartlink_sections,   tf_needs_symbol_type,
                tf_section_threadvars,   tf_files_case_sensitive, tf_no_pic_supported,
                tf_has_winlike_resources};
  // tf_none stands for no extra flag and is kept out of the set; Wasip1 passes it, while the other
  // two targets add one flag each.
  if (extra_flag != tf_none) info.flags.include(extra_flag);
  info.extra_defines = extra_defines;
  info.link = ld_int_wasi;
  info.link_extern = ld_wasi;
  info.res = res_wasm;
  info.res_obj_ext = ".or";
  // This is 8 * 1024 * 1024, 128 times the embedded target's 65536.
  info.stack_size = 8388608;
  return info;
}

}  // namespace

const tsysteminfo system_wasm32_wasip1_info =
    wasi_description(system_wasm32_wasip1, "The WebAssembly System Interface Preview 1 (WASI 0.1)",
                     "Wasip1", "WASI", tf_none);

const tsysteminfo system_wasm32_wasip1threads_info = wasi_description(
    system_wasm32_wasip1threads,
    "The WebAssembly System Interface Preview 1 with Multithreading (WASI 0.1 + wasi-threads)",
    "Wasip1threads", "WASI;WASIP1", tf_wasm_threads);

const tsysteminfo system_wasm32_wasip2_info =
    wasi_description(system_wasm32_wasip2, "The WebAssembly System Interface Preview 2 (WASI 0.2)",
                     "Wasip2", "WASI", tf_under_development);

// The id is the value wasi_description puts in info.res, which ties the targets to this record.
const tresinfo res_wasm_info = {
    .id = res_wasm,
    .compiler_program = "videde",
    .compiler_command = "-o $OBJ -a $ARCH -of wasm $DBG",
    .rc_program = "windres",
    .rc_command = "--include $INC -O res -D ZEK -o $RES $RC",
    .resource_file_class = nullptr,
    .flags = {},
};

void register_wasi_targets() {
  add_target_description(system_wasm32_wasip1_info);
  add_target_description(system_wasm32_wasip1threads_info);
  add_target_description(system_wasm32_wasip2_info);
  // One call serves all three targets, since they share the linker ids ld_int_wasi and ld_wasi.
  register_wasi_linkers();
  // Library classes are kept per system id, so each target needs its own call; one left out would
  // get the base classes, which report that exports are not supported.
  register_wasi_export_import_libraries(system_wasm32_wasip1);
  register_wasi_export_import_libraries(system_wasm32_wasip1threads);
  register_wasi_export_import_libraries(system_wasm32_wasip2);
  add_resource_description(res_wasm_info, &winlike_resource_file_class);
}
