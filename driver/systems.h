#ifndef ZEK_DRIVER_SYSTEMS_H
#define ZEK_DRIVER_SYSTEMS_H

// The target registry: the descriptions of targets, assemblers, archivers,
// resource formats and debug-information formats that the units providing
// them register at start-up, the selection of the current target (copied
// into the target_* globals that the whole compiler reads), the host
// description, the parsers of comma-separated switch lists, and the target
// triple handed to external LLVM-based tools.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/classref.h"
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

enum tasmflags : uint8_t {
  af_none,
  af_outputbinary,
  af_needar,
  af_smartlink_sections,
  af_labelprefix_only_inside_procedure,
  af_supports_dwarf,
  af_no_debug,
  af_stabs_use_function_absolute_addresses,
  af_no_stabs,
  af_llvm,
  af_supports_hlcfi,
  af_count
};
using tasmflagset = tenumset<tasmflags, 16>;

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

enum tres : uint8_t {
  res_none = 0,
  res_elf = 1,
  res_xcoff = 2,
  res_macho = 3,
  res_ext = 4,
  res_wasm = 12,
  res_count = 13
};

enum tresinfoflags : uint8_t {
  res_external_file,
  res_arch_in_file_name,
  res_single_file,
  res_no_compile,
  res_flags_count
};
using tresinfoflagset = tenumset<tresinfoflags, 8>;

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
// Description records.  Text fields hold at most the length noted; longer
// texts are cut when a record is registered.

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
};

struct tasminfo {
  tasm id = as_none;
  std::string id_text;  // 17: the name given to the assembler option, upper case
  std::string program;  // 16
  std::string command;  // 154: argument template ("$OBJ", "$ASM", "$EXTRAOPT" ...)
  tsystemset supported_targets;  // system_none in the set: every target
  tasmflagset flags;
  std::string label_prefix;       // 3
  int32_t max_symbol_length = 0;  // -1: no limit
  std::string comment;            // 3: start of a line comment
  char dollar_sign = '\0';        // stands for "$" in symbol names
};

struct tarinfo {
  tar id = ar_none;
  std::string add_file_prefix;  // 10: put before each file name
  std::string create_command;   // 60: for a new library; empty = the archive command
  std::string archive_command;  // 60: "$LIB", "$FILES", "$SCRIPT" ...
  std::string finish_command;   // 11: run after archiving; empty = none
};

// Resource-file compilers are created through a class reference; the base
// class itself cannot be created (its constructor reports the
// abstract-method error).
struct ctor_resource_file_create {};

class TAbstractResourceFile {
public:
  TAbstractResourceFile(ctor_resource_file_create, const std::string& file_name);
  virtual ~TAbstractResourceFile() = default;

protected:
  // For subclasses, which replace the constructor.
  TAbstractResourceFile() = default;
};

using TAbstractResourceFileClass =
    TClassObject<TAbstractResourceFile,
                 TClassCtor<ctor_resource_file_create, TAbstractResourceFile, const std::string&>>;
extern const TAbstractResourceFileClass& abstract_resource_file_class;

struct tresinfo {
  tres id = res_none;
  std::string compiler_program;  // 10
  std::string compiler_command;  // 50
  std::string rc_program;        // 10
  std::string rc_command;        // 50
  const TAbstractResourceFileClass* resource_file_class = nullptr;
  tresinfoflagset flags;
};

struct tdbginfo {
  tdbg id = dbg_none;
  std::string id_text;  // 12
};

// ---------------------------------------------------------------------------
// The registries: one slot per id, empty when nothing is registered.  They
// own their records.

extern std::array<std::unique_ptr<tsysteminfo>, system_count> registered_targets;
extern std::array<std::unique_ptr<tasminfo>, as_count> registered_assemblers;
extern std::array<std::unique_ptr<tarinfo>, ar_count> registered_archivers;
extern std::array<std::unique_ptr<tresinfo>, res_count> registered_resources;
extern std::array<std::unique_ptr<tdbginfo>, dbg_count> registered_debug_formats;

// ---------------------------------------------------------------------------
// The current target, filled by set_target

extern tsysteminfo target_info;
extern tasminfo target_asm;
extern tarinfo target_ar;
extern tresinfo target_res;
extern tdbginfo target_dbg;
extern tsystemcpu target_cpu;
extern std::string target_cpu_name;   // 14
extern std::string target_os_name;    // 14: the short name in lower case
extern std::string target_full_name;  // 28: cpu name + "-" + os name
// The subtarget named on the command line (-t), lower case; empty when none.
extern std::string subtarget_name;
// The host; an empty name means "not set".
extern tsysteminfo source_info;

// Processor names by tsystemcpu (the empty name for cpu_no).
extern const char* const system_cpu_names[system_cpu_count];

// ---------------------------------------------------------------------------
// Registration and selection

// Store a copy under the record's id.  A second registration of a target
// or archiver prints a warning line on standard output and replaces the
// first record.
void add_target_description(const tsysteminfo& info);
void add_archiver_description(const tarinfo& info);
// Overwrites without warning; the record gets the class.
void add_resource_description(const tresinfo& info, const TAbstractResourceFileClass* resource_class);

// False when the target is not registered; otherwise copies its record
// into target_info, selects its assembler, archiver, resource and debug
// formats and sets the processor and name globals.
bool set_target(tsystem system);
// True when registered and serving the current target (or every target).
bool set_target_asm(tasm id);
bool set_target_ar(tar id);
// An unregistered format clears target_res.
bool set_target_res(tres id);
bool set_target_dbg(tdbg id);

// The registered target whose short name matches without regard to case.
tsystem find_system_by_string(const std::string& text);
// The registered assembler (debug format) whose id_text equals the
// upper-cased text.
tasm find_asm_by_string(const std::string& text);
tdbg find_dbg_by_string(const std::string& text);

// Registers the host; a second registration prints a warning line.
void set_source_info(const tsysteminfo& info);
// set_target, and the target becomes the host description when no host
// was registered.
bool default_target(tsystem system);

// The unit's start: empty current and host descriptions, no host
// registered.  Its end frees every registered record and clears the
// current and host descriptions.
void init_systems();
void done_systems();

// Runs every registration of the compiler's units in start-up order, after
// emptying the registries: debug formats without output, the internal
// assembler, the archivers, the WASI targets with their resource format,
// the embedded target, the external assemblers, the inline-assembler mode,
// the DWARF formats and the host.  Called once by the driver (and by tests).
void init_target_registrations();

// ---------------------------------------------------------------------------
// Switch-string parsers.  Each handles the whole comma-separated list even
// after a bad item, so every good item takes effect, and answers false
// when an item was bad.

// Names PROC, LOOP, JUMP, CONSTMIN ... RECORDMAX with "=value"; merged into
// the record only when every name was known.
bool parse_alignment_settings(const std::string& text, talignmentinfo& alignment);
// Items are switch names, "NO" in front clears.
bool parse_optimizer_switch_list(const std::string& text, toptimizerswitches& switches);
// "ALL" sets or clears all three.
bool parse_wpo_switch_list(const std::string& text, twpoptimizerswitches& switches);
bool parse_debug_switch_list(const std::string& text, tdebugswitches& switches);
// Items are switch names, a trailing "-" clears, "=value" gives a value.
// global_context: the list comes from the command line, not a directive.
bool parse_target_switch_list(const std::string& text, ttargetswitches& switches,
                              bool global_context);

// Values of the target switches AUTOGETTERPREFIX and AUTOSETTERPREFIX (at
// most 255 characters).
extern std::string auto_getter_prefix;
extern std::string auto_setter_prefix;

// ---------------------------------------------------------------------------
// Target triple for external tools

// Always "wasm32".
std::string target_triple_cpu_part();
// Processor, operating-system part and suffix of target_info's system:
// "wasm32-none-elf" for the embedded target, "wasm32-unknown" otherwise.
std::string make_target_triple();

#endif
