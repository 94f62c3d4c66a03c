#ifndef ZEK_BASE_SYSTEMINFO_H
#define ZEK_BASE_SYSTEMINFO_H

// The description of a system (tsysteminfo) with the enumerations its
// fields use, and the two descriptions in force: the current target's and
// the host's.  The file utilities and input files read them (separators,
// case rules, extensions, the script kind); the target registry
// (base/targetreg.h) fills them when a target is selected or the host
// registered.

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/settypes.h"

// ---------------------------------------------------------------------------
// Index enumerations.  Their values are stored in compiled-unit files (the
// target and the processor), so each keeps its ordinal; ids of systems and
// tools that this compiler never registers are kept only so that the ranges
// stay as stored.

enum tsystem : uint8_t {
  system_none = 0,
  system_i386_Win32 = 1,
  system_i386_wdosx = 2,
  system_i386_nativent = 3,
  system_i386_wince = 4,
  system_i386_aros = 5,
  system_i386_iphonesim = 6,
  system_i8086_win16 = 7,
  system_m68k_Amiga = 8,
  system_m68k_Atari = 9,
  system_m68k_PalmOS = 10,
  system_m68k_human68k = 11,
  system_powerpc_Amiga = 12,
  system_powerpc_MorphOS = 13,
  system_powerpc64_darwin = 14,
  system_arm_palmos = 15,
  system_arm_wince = 16,
  system_arm_aros = 17,
  system_arm_ios = 18,
  system_x86_64_linux = 19,
  system_x86_64_freebsd = 20,
  system_x86_64_win64 = 21,
  system_x86_64_darwin = 22,
  system_x86_64_aros = 23,
  system_x86_64_iphonesim = 24,
  system_jvm_java32 = 25,
  system_jvm_android32 = 26,
  system_aarch64_linux = 27,
  system_aarch64_freebsd = 28,
  system_aarch64_darwin = 29,
  system_aarch64_ios = 30,
  system_aarch64_iphonesim = 31,
  system_aarch64_win64 = 32,
  system_wasm32_embedded = 92,
  system_wasm32_wasip1 = 114,
  system_wasm32_wasip1threads = 124,
  system_wasm32_wasip2 = 125,
  system_powerpc64_freebsd = 126,
  system_count = 127
};
using tsystemset = tenumset<tsystem, system_count>;
static_assert(system_none == 0 && system_wasm32_embedded == 92 && system_wasm32_wasip1 == 114 &&
                  system_wasm32_wasip1threads == 124 && system_wasm32_wasip2 == 125 &&
                  system_powerpc64_freebsd == 126 && system_count == 127,
              "stored in compiled-unit files");

// Processor families.  Scoped, because the settings' processor kinds
// (tcputype) already use the name cpu_wasm32 for another value.
enum class tsystemcpu : uint8_t {
  cpu_no,
  cpu_i386,
  cpu_m68k,
  cpu_alpha,
  cpu_powerpc,
  cpu_sparc,
  cpu_vm,
  cpu_ia64,
  cpu_x86_64,
  cpu_mips,
  cpu_arm,
  cpu_powerpc64,
  cpu_avr,
  cpu_mipsel,
  cpu_jvm,
  cpu_i8086,
  cpu_aarch64,
  cpu_wasm32,  // 17
  cpu_sparc64,
  cpu_riscv32,
  cpu_riscv64,
  cpu_xtensa,
  cpu_z80,
  cpu_mips64,
  cpu_mips64el,
  cpu_loongarch64
};
inline constexpr int32_t system_cpu_count = 26;
static_assert(static_cast<int>(tsystemcpu::cpu_wasm32) == 17 &&
                  static_cast<int>(tsystemcpu::cpu_loongarch64) == system_cpu_count - 1,
              "stored in compiled-unit files");

// Target properties; a set of them is 6 bytes wide.
enum tsystemflags : uint8_t {
  tf_none = 0,
  tf_under_development = 1,
  tf_need_export = 2,
  tf_needs_symbol_size = 3,
  tf_smartlink_sections = 4,
  tf_smartlink_library = 5,
  tf_needs_dwarf_cfi = 6,
  tf_use_8_3 = 7,
  tf_pic_uses_got = 8,
  tf_library_needs_pic = 9,
  tf_needs_symbol_type = 10,
  tf_section_threadvars = 11,
  tf_files_case_sensitive = 12,
  tf_files_case_aware = 13,
  tf_p_ext_support = 14,
  tf_has_dllscanner = 15,
  tf_winlikewidestring = 16,
  tf_dwarf_relative_addresses = 17,
  tf_dwarf_only_local_labels = 18,
  tf_requires_proper_alignment = 19,
  tf_no_pic_supported = 20,
  tf_pic_default = 21,
  tf_has_winlike_resources = 22,
  tf_safecall_clearstack = 23,
  tf_safecall_exceptions = 24,
  tf_no_generic_stackcheck = 25,
  tf_emit_stklen = 26,
  tf_no_objectfiles_when_smartlinking = 27,
  tf_supports_hidden_symbols = 28,
  tf_init_final_units_by_calls = 29,
  tf_supports_packages = 30,
  tf_use_psabieh = 31,
  tf_x86_far_procs_push_odd_bp = 32,
  tf_cld = 33,
  tf_wasm_threads = 41,
  tf_count = 42
};
using tsystemflagset = tenumset<tsystemflags, 48>;
static_assert(tf_wasm_threads == 41, "stored values");

enum tasm : uint8_t {
  as_none = 0,
  as_default = 1,  // "DEFAULT" of the assembler option: the target's own choice
  as_gas = 2,
  as_ggas = 3,
  as_darwin = 4,
  as_x86_64_elf64 = 5,
  as_powerpc_xcoff = 6,
  as_clang_asdarwin = 7,
  as_solaris_as = 8,
  as_clang_llvm = 9,
  as_clang_llvm_darwin = 10,
  as_clang_gas = 11,
  as_i386_wasm = 12,
  as_wasm32_binaryen = 50,
  as_wasm32_wasa = 59,
  as_wasm32_llvm_mc_v11 = 61,
  as_wasm32_llvm_mc_v12 = 62,
  as_wasm32_llvm_mc_v13 = 63,
  as_wasm32_llvm_mc_v14 = 64,
  as_wasm32_llvm_mc_v15 = 65,
  as_wasm32_llvm_mc_v16 = 66,
  as_wasm32_llvm_mc_v17 = 67,
  as_wasm32_llvm_mc = 68,
  as_wasm32_wasm = 70,
  as_win64_gas = 73,
  as_count = 74
};
static_assert(as_wasm32_binaryen == 50 && as_wasm32_wasa == 59 && as_wasm32_llvm_mc_v11 == 61 &&
                  as_wasm32_llvm_mc_v17 == 67 && as_wasm32_llvm_mc == 68 && as_wasm32_wasm == 70 &&
                  as_count == 74,
              "stored values");

enum tar : uint8_t {
  ar_none,
  ar_gnu_ar,
  ar_mpw_ar,
  ar_gnu_ar_scripted,
  ar_gnu_gar,
  ar_watcom_wlib_omf,
  ar_watcom_wlib_omf_scripted,
  ar_sdcc_sdar,
  ar_sdcc_sdar_scripted,
  ar_count
};
static_assert(ar_sdcc_sdar_scripted == 8, "stored values");

enum tres : uint8_t {
  res_none = 0,
  res_elf = 1,
  res_xcoff = 2,
  res_macho = 3,
  res_ext = 4,
  res_wasm = 12,
  res_count = 13
};
static_assert(res_wasm == 12, "stored values");

enum tdbg : uint8_t {
  dbg_none = 0,
  dbg_stabs = 1,
  dbg_dwarf2 = 2,
  dbg_dwarf3 = 3,
  dbg_dwarf4 = 4,
  dbg_dwarf5 = 5,
  dbg_codeview = 6,
  dbg_llvm = 9,
  dbg_count = 10
};
static_assert(dbg_llvm == 9, "stored values");

enum tlink : uint8_t {
  ld_none,
  ld_int_wasi,  // the internal WASI linker
  ld_wasi,      // "wasm-ld" for the WASI targets
  ld_embedded,  // "wasm-ld" for the embedded target
  ld_bsd,
  ld_linux,
  ld_count
};

enum tscripttype : uint8_t {
  script_none,
  script_dos,
  script_unix,
  script_amiga,
  script_mpw,
  script_videde  // list files of the resource converter
};

enum tendian : uint8_t { endian_little, endian_big };

// ---------------------------------------------------------------------------
// The description of a system.  Text fields hold at most the length noted;
// longer texts are cut when a record is registered.

struct tsysteminfo {
  tsystem system = system_none;
  std::string name;        // 88: the description (message 1002)
  std::string short_name;  // 14: the name of the target option and of "$ZEKOS"
  tsystemflagset flags;
  tsystemcpu cpu = tsystemcpu::cpu_no;
  std::string unit_env;       // 16: variable naming extra unit directories
  std::string extra_defines;  // 40: symbols separated by ";"
  std::string exe_ext;        // 5 each, down to asm_ext
  std::string def_ext;
  std::string script_ext;
  std::string smart_ext;
  std::string unit_ext;
  std::string unit_lib_ext;
  std::string asm_ext;
  std::string obj_ext;              // 6
  std::string res_ext;              // 4
  std::string res_obj_ext;          // 7
  std::string shared_lib_ext;       // 10
  std::string static_lib_ext;       // 6
  std::string static_lib_prefix;    // 6
  std::string shared_lib_prefix;    // 4
  std::string shared_c_lib_ext;     // 10
  std::string static_c_lib_ext;     // 6
  std::string static_c_lib_prefix;  // 6
  std::string shared_c_lib_prefix;  // 4
  std::string import_lib_prefix;    // 10
  std::string import_lib_ext;       // 6
  std::string c_prefix;             // 2
  std::string newline;              // 2
  char dir_sep = '\0';
  tasm assem = as_none;         // the internal assembler (object writer)
  tasm assem_extern = as_none;  // the default external assembler
  tlink link = ld_none;         // the internal linker
  tlink link_extern = ld_none;  // the external linker
  tar ar = ar_none;
  tres res = res_none;
  tdbg dbg = dbg_none;
  tscripttype script = script_none;
  tendian endian = endian_little;
  talignmentinfo alignment;
  int32_t first_parameter_offset = 0;  // nothing in this compiler reads it
  int32_t stack_size = 0;              // default stack size in bytes
  uint8_t stack_align = 0;
  tabi abi = abi_default;
  std::string llvm_data_layout;
  // The calling conventions the target's processor accepts; a default
  // convention outside the set is ignored with warning 3195.
  tproccalloptions supported_calling_conventions;
};

// ---------------------------------------------------------------------------
// The descriptions in force.  An empty name means "not set"; the target
// registry (base/targetreg.h) fills them.

// The current target, a copy of the selected registered description.
extern tsysteminfo target_info;

// Whether the target stores the low byte first.
inline bool little_endian() { return target_info.endian == endian_little; }
// The host.
extern tsysteminfo source_info;

#endif
