#ifndef ZEK_BASE_GLOBALS_H
#define ZEK_BASE_GLOBALS_H

// The settings record, its switch enumerations and name tables, the pending
// changes that directives record, and the global settings and names that the
// option reader fills and the rest of the compiler reads.

#include <cstdint>
#include <memory>
#include <string>

#include "base/cfileutl.h"
#include "base/globutil.h"
#include "base/settypes.h"

struct tmessagestaterecord;

// ---------------------------------------------------------------------------
// Alignment

// Alignment settings; 0 means "not set".
struct talignmentinfo {
  int32_t proc_align = 0;            // routine starts
  int32_t loop_align = 0;            // loop starts
  int32_t jump_align = 0;            // jump targets
  int32_t jump_align_max_skip = 0;   // most padding bytes before a jump target
  int32_t extra_align = 0;           // a fourth value, checked like the three above
  int32_t extra_align_max_skip = 0;  // its padding limit
  int32_t const_align_min = 0;       // typed constants
  int32_t const_align_max = 0;
  int32_t var_align_min = 0;         // global variables
  int32_t var_align_max = 0;
  int32_t local_align_min = 0;       // local variables
  int32_t local_align_max = 0;
  int32_t record_align_min = 0;      // record fields
  int32_t record_align_max = 0;
  int32_t max_c_record_align = 0;    // fields of C-compatible records

  bool operator==(const talignmentinfo&) const = default;
};

// ---------------------------------------------------------------------------
// Switches.  Each enumeration lists its values in bit order; the set types
// are sized for the full enumeration as stored (global switches 52, module
// switches 24, local switches 40), so the stored set widths stay the same
// whatever values are added later.

enum tglobalswitch : uint8_t {
  // assembler output
  cs_asm_leave,
  cs_asm_extern,
  cs_asm_pipe,
  cs_asm_source,
  cs_asm_regalloc,
  cs_asm_tempalloc,
  cs_asm_nodes,
  cs_asm_pre_binutils_2_25,
  cs_asm_rtti_source,
  cs_assemble_on_target,
  // debugging aids
  cs_use_heaptrc,
  cs_use_lineinfo,
  cs_gdb_valgrind,
  cs_no_regalloc,
  cs_stabs_preservecase,
  // language and units
  cs_check_unit_name,
  cs_constructor_name,
  cs_support_exceptions,
  cs_support_vectors,
  cs_load_zekylix_unit,
  cs_transparent_file_names,
  cs_large,
  // linking
  cs_link_extern,
  cs_link_static,
  cs_link_smart,
  cs_link_shared,
  cs_link_deffile,
  cs_link_strip,
  cs_link_staticflag,
  cs_link_on_target,
  cs_link_opt_vtable,
  cs_link_separate_dbg_file,
  cs_link_map,
  cs_link_pthread,
  cs_link_no_default_lib_order,
  cs_link_native,
  cs_link_lld,
  cs_link_vlink,
  cs_link_nolink,
  cs_lto_nosystem,
};
using tglobalswitches = tenumset<tglobalswitch, 52>;
static_assert(tglobalswitches::size == 52, "stored in the settings block");

enum tmoduleswitch : uint8_t {
  cs_fp_emulation,
  cs_extsyntax,
  cs_support_goto,
  cs_support_macro,
  cs_support_c_operators,
  cs_profile,
  cs_debuginfo,
  cs_compilesystem,
  cs_lineinfo,
  cs_implicit_exceptions,
  cs_explicit_codepage,
  cs_system_codepage,
  cs_executable_stack,
  cs_create_smart,
  cs_create_dynamic,
  cs_create_pic,
  cs_browser,
  cs_local_browser,
  cs_checkpointer_called,
  cs_lto,
  cs_sanitize_address,
};
using tmoduleswitches = tenumset<tmoduleswitch, 24>;
static_assert(tmoduleswitches::size == 24, "stored in the settings block");

enum tlocalswitch : uint8_t {
  cs_check_overflow,
  cs_check_range,
  cs_check_object,
  cs_check_io,
  cs_check_stack,
  cs_checkpointer,
  cs_check_ordinal_size,
  cs_check_low_addr_load,
  cs_check_fpu_exceptions,
  cs_check_all_case_coverage,
  cs_generate_stackframes,
  cs_do_assertion,
  cs_generate_rtti,
  cs_full_boolean_eval,
  cs_typed_const_writable,
  cs_allow_enum_calc,
  cs_do_inline,
  cs_fpu_fwait,
  cs_ieee_errors,
  cs_excessprecision,
  cs_imported_data,
  cs_mmx,
  cs_mmx_saturation,
  cs_typed_addresses,
  cs_strict_var_strings,
  cs_refcountedstrings,
  cs_bitpacking,
  cs_varpropsetter,
  cs_scopedenums,
  cs_pointermath,
  cs_legacyifend,
  cs_openstring,
  cs_external_var,
  cs_externally_visible,
  cs_zerobasedstrings,
};
using tlocalswitches = tenumset<tlocalswitch, 40>;
static_assert(tlocalswitches::size == 40, "stored in the settings block");

// Target switches; bit order as in target_switch_table.
enum ttargetswitch : uint8_t {
  ts_none,
  ts_small_toc,
  ts_compact_int_array_init,
  ts_enum_field_init,
  ts_auto_getter_prefix,
  ts_auto_setter_prefix,
  ts_thumb_interworking,
  ts_lowercase_proc_start,
  ts_init_locals,
  ts_cld,
  ts_x86_far_procs_push_odd_bp,
  ts_wasm_no_exceptions,
  ts_wasm_bf_exceptions,
  ts_wasm_native_exnref_exceptions,
  ts_wasm_native_legacy_exceptions,
  ts_wasm_threads,
  ts_wasm_saturating_float_to_int,
  ts_count
};
using ttargetswitches = tenumset<ttargetswitch, ts_count>;
static_assert(ts_count == 17 && ts_wasm_native_exnref_exceptions == 13, "stored values");

// Language-mode switches; the first eight are the language switches and
// m_none is never on.
enum tmodeswitch : uint8_t {
  m_none,
  m_zek,
  m_objzek,
  m_delphi,
  m_tp7,
  m_mac,
  m_iso,
  m_extpas,
  m_class,
  m_objpas,
  m_result,
  m_string_pchar,
  m_cvar_support,
  m_nested_comment,
  m_tp_procvar,
  m_mac_procvar,
  m_repeat_forward,
  m_pointer_2_procedure,
  m_autoderef,
  m_initfinal,
  m_default_ansistring,
  m_out,
  m_default_para,
  m_hintdirective,
  m_duplicate_names,
  m_property,
  m_default_inline,
  m_except,
  m_objectivec1,
  m_objectivec2,
  m_nested_procvars,
  m_non_local_goto,
  m_advanced_records,
  m_isolike_unary_minus,
  m_systemcodepage,
  m_final_fields,
  m_default_unicodestring,
  m_type_helpers,
  m_blocks,
  m_isolike_io,
  m_isolike_program_para,
  m_isolike_mod,
  m_array_operators,
  m_multi_helpers,
  m_array2dynarray,
  m_prefixed_attributes,
  m_underscoreisseparator,
  m_implicit_function_specialization,
  m_function_references,
  m_anonymous_functions,
  m_multiline_strings,
  m_count
};
using tmodeswitches = tenumset<tmodeswitch, m_count>;
static_assert(m_count == 51 && m_multiline_strings == 50, "stored values");

enum toptimizerswitch : uint8_t {
  cs_opt_level1,
  cs_opt_level2,
  cs_opt_level3,
  cs_opt_level4,
  cs_opt_regvar,
  cs_opt_uncertain,
  cs_opt_size,
  cs_opt_stackframe,
  cs_opt_peephole,
  cs_opt_loopunroll,
  cs_opt_tailrecursion,
  cs_opt_nodecse,
  cs_opt_nodedfa,
  cs_opt_loopstrength,
  cs_opt_scheduler,
  cs_opt_autoinline,
  cs_opt_use_ebp,
  cs_opt_use_rbp,
  cs_opt_reorder_fields,
  cs_opt_fastmath,
  cs_opt_dead_values,
  cs_opt_remove_empty_proc,
  cs_opt_constant_propagate,
  cs_opt_dead_store_eliminate,
  cs_opt_force_nostackframe,
  cs_opt_use_load_modify_store,
  cs_opt_unused_para,
  cs_opt_consts,
  cs_opt_forloop,
  cs_opt_count
};
using toptimizerswitches = tenumset<toptimizerswitch, cs_opt_count>;
static_assert(cs_opt_count == 29, "stored values");

enum twpoptimizerswitch : uint8_t {
  cs_wpo_devirtualize_calls,
  cs_wpo_optimize_vmts,
  cs_wpo_symbol_liveness,
  cs_wpo_count
};
using twpoptimizerswitches = tenumset<twpoptimizerswitch, cs_wpo_count>;

enum tdebugswitch : uint8_t {
  ds_debug_none,  // bit 0 has no switch
  ds_dwarf_sets,
  ds_stabs_abs_include_files,
  ds_dwarf_method_class_prefix,
  ds_dwarf_cpp,
  ds_dwarf_omf_linnum,
  ds_count
};
using tdebugswitches = tenumset<tdebugswitch, ds_count>;

// ---------------------------------------------------------------------------
// Other enumerations of the settings

enum tcputype : uint8_t { cpu_none, cpu_wasm32, cpu_count };
enum tfputype : uint8_t { fpu_none, fpu_standard, fpu_count };

// Inline-assembler syntaxes; only asmmode_standard has a reader here.
enum tasmmode : uint8_t {
  asmmode_none,
  asmmode_standard,
  asmmode_i386_att,
  asmmode_i386_intel,
  asmmode_ppc_gas,
  asmmode_ppc_motorola,
  asmmode_arm_gas,
  asmmode_sparc_gas,
  asmmode_x86_64_gas,
  asmmode_m68k_mot,
  asmmode_x86_64_intel,
  asmmode_x86_64_att,
  asmmode_avr_gas,
  asmmode_i8086_intel,
  asmmode_i8086_att,
  asmmode_arm_gas_unified,
  asmmode_xtensa_gas,
  asmmode_count
};
static_assert(asmmode_count == 17, "stored values");

enum tinterfacetypes : uint8_t { it_interfacecom, it_interfacecorba, it_interfacejava };
static_assert(it_interfacecorba == 1, "stored values");

enum tproccalloption : uint8_t {
  pocall_none,
  pocall_cdecl,
  pocall_cppdecl,
  pocall_far16,
  pocall_oldzekcall,
  pocall_internproc,
  pocall_syscall,
  pocall_pascal,
  pocall_register,
  pocall_safecall,
  pocall_stdcall,
  pocall_softfloat,
  pocall_mwpascal,
  pocall_interrupt,
  pocall_hardfloat,
  pocall_sysv_abi_default,
  pocall_sysv_abi_cdecl,
  pocall_ms_abi_default,
  pocall_ms_abi_cdecl,
  pocall_vectorcall,
  pocall_count
};
using tproccalloptions = tenumset<tproccalloption, pocall_count>;
static_assert(pocall_count == 20 && pocall_vectorcall == 19, "stored values");

enum tfloattype : uint8_t {
  s32real,
  s64real,
  s80real,
  sc80real,
  s64comp,
  s64currency,
  s128real,
  float_type_count
};
static_assert(s128real == 6, "stored values");

// Thread-local storage models; the -CV option selects 1 and 4.
enum ttlsmodel : uint8_t {
  tlsm_none,
  tlsm_global_dynamic,
  tlsm_local_dynamic,
  tlsm_initial_exec,
  tlsm_local_exec
};
static_assert(tlsm_global_dynamic == 1 && tlsm_local_exec == 4, "stored values; -CV relies on them");

// Microcontrollers: none exist for this processor.
enum tcontrollertype : uint8_t { ct_none };

enum tlineendingtype : uint8_t { le_cr, le_crlf, le_lf, le_platform, le_source };

enum tabi : uint8_t {
  abi_default,
  abi_powerpc_sysv,
  abi_powerpc_aix,
  abi_powerpc_darwin,
  abi_powerpc_elfv2,
  abi_eabi,
  abi_armeb,
  abi_eabihf,
  abi_old_win32_gnu,
  abi_aarch64_darwin,
  abi_riscv_ilp32,
  abi_riscv_ilp32f,
  abi_riscv_ilp32d,
  abi_riscv_ilp32e,
  abi_riscv_lp64,
  abi_riscv_lp64f,
  abi_riscv_lp64d,
  abi_riscv_lp64q,
  abi_linux386_sysv,
  abi_xtensa_windowed,
  abi_xtensa_call0,
  abi_mips_o32,
  abi_mips_n32,
  abi_mips_o64,
  abi_mips_n64,
  abi_loongarch_lp64s,
  abi_loongarch_lp64f,
  abi_loongarch_lp64d,
  abi_loongarch_lp32s,
  abi_loongarch_lp32f,
  abi_count
};
static_assert(abi_count == 30, "stored values");

// Run-time library features.
enum tfeature : uint8_t {
  f_heap,
  f_init_final,
  f_rtti,
  f_classes,
  f_exceptions,
  f_exitcode,
  f_ansistrings,
  f_widestrings,
  f_textio,
  f_consoleio,
  f_fileio,
  f_random,
  f_variants,
  f_objects,
  f_dynarrays,
  f_threading,
  f_commandargs,
  f_processes,
  f_stackcheck,
  f_dynlibs,
  f_softfpu,
  f_objectivec1,
  f_resources,
  f_unicodestring,
  f_monitor,
  f_count
};
using tfeatures = tenumset<tfeature, f_count>;
static_assert(f_count == 25, "stored values");

// Code-generator back ends.
enum tcgbackend : uint8_t { cg_zek, cg_llvm, cg_count };

// ---------------------------------------------------------------------------
// The settings record

struct tsettings {
  talignmentinfo align_info;
  tglobalswitches global_switch_set;
  ttargetswitches target_switch_set;
  tmoduleswitches module_switch_set;
  tlocalswitches local_switch_set;
  tmodeswitches mode_switch_set;
  toptimizerswitches optimizer_switch_set;
  twpoptimizerswitches wpo_generate_set;  // whole-program optimisations to collect for
  twpoptimizerswitches wpo_use_set;       // whole-program optimisations to apply
  tdebugswitches debug_switch_set;
  int8_t set_alloc_size = 0;     // allocation size of set variables (0 = natural)
  int8_t enum_pack_size = 4;     // minimum size of enumeration types
  int8_t record_pack_size = 0;   // packing of records (0 = natural)
  int8_t max_fpu_registers = 0;  // registers for float variables (255 = the target's number)
  int32_t verbosity_level = 7;   // copy of the verbosity mask
  tcputype target_cpu_kind = cpu_none;
  tcputype optimize_cpu_kind = cpu_none;
  tcputype asm_cpu_kind = cpu_none;
  tfputype fpu_kind = fpu_standard;
  tasmmode inline_asm_mode = asmmode_standard;
  tinterfacetypes interface_kind = it_interfacecom;
  tproccalloption default_calling_convention = pocall_stdcall;
  uint16_t source_text_code_page = 28591;  // code page of source text (65001 = UTF-8)
  tfloattype min_float_const_precision = s32real;
  // The precision above was given by -CF or {$MINFPCONSTPREC 32/64}; by
  // default a real literal is a Double that narrows to Single only beside
  // a Single operand.
  bool min_float_const_precision_given = false;
  bool directory_cache_disabled = false;
  ttlsmodel tls_kind = tlsm_none;
  tcontrollertype controller_kind = ct_none;
  // Per-message state changes made by directives, newest first; not owned.
  tmessagestaterecord* message_states = nullptr;
  tlineendingtype string_line_ending = le_platform;
  uint16_t multiline_trim_left = 0;  // 0xFFFF: all leading blanks
  bool multiline_trim_auto = false;

  bool operator==(const tsettings&) const = default;
};

// The built-in defaults.
extern const tsettings builtin_settings;
// The built-in defaults changed by the command line and configuration files.
extern tsettings startup_settings;
// The settings in force while a module is compiled.
extern tsettings active_settings;

// Whether a mode switch or a local switch is in force.
inline bool mode_on(tmodeswitch mode) { return active_settings.mode_switch_set.contains(mode); }
inline bool switch_on(tlocalswitch option) {
  return active_settings.local_switch_set.contains(option);
}

// ---------------------------------------------------------------------------
// Pending changes recorded by directives and applied together

enum tpendingstateflag : uint8_t {
  psf_alignment_changed,
  psf_verbosity_full_switched,
  psf_local_switches_changed,
  psf_packenum_changed,
  psf_packrecords_changed,
  psf_setalloc_changed,
  psf_asmmode_changed,
  psf_optimizerswitches_changed,
  // A POP put back the message states of its PUSH: every message returns
  // to its command-line state before the active chain applies again.
  psf_message_states_restored,
  psf_count
};
using tpendingstateflags = tenumset<tpendingstateflag, psf_count>;

struct tpendingstate {
  std::string next_verbosity_text;  // at most 255 characters
  tlocalswitches next_local_switches;
  int32_t next_verbosity = 0;
  std::string next_calling_convention_name;  // at most 255 characters
  tmessagestaterecord* next_message_states = nullptr;
  talignmentinfo next_alignment;
  int8_t next_enum_pack_size = 0;
  int8_t next_record_pack_size = 0;
  int8_t next_set_alloc_size = 0;
  tasmmode next_asm_mode = asmmode_none;
  toptimizerswitches next_optimizer_switches;
  tpendingstateflags flags;
};

// ---------------------------------------------------------------------------
// Name tables (index = value); compared with the upper-cased option text.
// An empty name marks a value that cannot be named.

extern const char* const calling_convention_names[pocall_count];

struct tabiinfo {
  const char* name;
  bool supported;
};
extern const tabiinfo abi_info_table[abi_count];

extern const char* const cpu_type_names[cpu_count];
extern const char* const fpu_type_names[fpu_count];
extern const char* const feature_names[f_count];
// The language switches 0 .. 7 have no name.
extern const char* const mode_switch_names[m_count];
extern const char* const optimizer_switch_names[cs_opt_count];
extern const char* const wpo_switch_names[cs_wpo_count];
extern const char* const debug_switch_names[ds_count];
extern const char* const cg_backend_names[cg_count];

// The optimisations this code generator performs.
extern const toptimizerswitches supported_optimizer_switches;

struct ttargetswitchinfo {
  const char* name;
  bool has_value;    // takes "=value"
  bool global_only;  // only on the command line, not by directives
  const char* define;  // symbol defined while the switch is on ("" = none)
};
extern const ttargetswitchinfo target_switch_table[ts_count];

// ---------------------------------------------------------------------------
// Queries over the names and the settings

// false for an empty text; "DEFAULT" gives pocall_stdcall.
bool calling_convention_of_name(const std::string& text, tproccalloption& value);
// Only supported ABIs are found.
bool abi_of_name(const std::string& text, tabi& value);
// An empty text matches cpu_none.
bool cpu_type_of_name(const std::string& text, tcputype& value);
bool set_cpu_type_by_name(const std::string& text, tsettings& settings);
// The text is compared exactly.
bool fpu_type_of_name(const std::string& text, tfputype& value);
// A feature name sets its bit in features; "NO" + a name clears it.
bool set_feature_by_name(const std::string& text);
// "DEFAULT" or 32 give s32real, 64 gives s64real.
bool float_precision_of_text(const std::string& text, tfloattype& value);

// 1 below 2, 2 for 2, 4 for 3..4, 8 for 5..8, 16 for 9..16, 32 above.
int32_t alignment_for_size(int64_t size);
int32_t clamp_var_alignment(int32_t alignment);
int32_t clamp_var_alignment_for_size(int64_t size);
int32_t clamp_const_alignment(int32_t alignment);
int32_t clamp_const_alignment_for_size(int64_t size);

// Merges the values set in source into destination; false when a given
// routine, loop, jump or extra alignment is no valid alignment (that value
// is then left as it was, the others are merged).
bool merge_alignment(talignmentinfo& destination, const talignmentinfo& source);

bool ieee_errors_enabled();
// Routine calls go through function descriptors: never on WebAssembly.
bool target_calls_via_descriptors();

// ---------------------------------------------------------------------------
// Globals

extern tfeatures features;
extern tcgbackend current_cg_backend;

// Search paths and string lists, created by set_global_defaults and freed
// by release_globals.
extern std::unique_ptr<TSearchPathList> unit_search_path;
extern std::unique_ptr<TSearchPathList> include_search_path;
extern std::unique_ptr<TSearchPathList> library_search_path;
extern std::unique_ptr<TSearchPathList> object_search_path;
extern std::unique_ptr<TSearchPathList> framework_search_path;
extern std::unique_ptr<TSearchPathList> package_search_path;
extern std::unique_ptr<TCmdStrList> unit_scope_list;   // default unit scopes (-FN), tried as
                                                       // namespaces of unit names
extern TCmdStrList* current_namespace_list;            // the list in use; nil at start

// Library substitutions (-XLA) and library order weights (-XLO).
extern std::unique_ptr<TLinkStrMap> lib_subst_map;
extern std::unique_ptr<TLinkStrMap> lib_order_map;

// Main source, output names and directories (directories keep a trailing
// separator; the names marked short hold at most 255 characters).
extern std::string main_source_dir;
extern std::string main_source_name;
extern std::string exe_unit_output_dir;     // -FE and the directory of -o
extern std::string unit_output_dir;         // -FU
extern std::string output_exe_name;         // file part of -o (short)
// The whole -o path when it names a device or a pipe: the program is written
// into it as it is, and the objects, map and debug file stay where they go
// without -o.
extern std::string output_exe_special_path;
extern std::string utilities_dir;           // -FD
extern std::string unicode_dir;             // -FM
extern std::string dynamic_linker;          // -FL (short)
extern std::string autoload_units;          // -Fa (short)
extern std::string rc_compiler_name;        // -FC (short)
extern std::string res_linker_name;         // -FR (short)
extern bool use_own_res_compiler;           // -FF
extern std::string wpo_feedback_input_file;   // -Fw
extern std::string wpo_feedback_output_file;  // -FW

// Texts that options and directives set for the executable.
extern std::string date_text;          // -DD: %DATE% instead of the current date (short)
extern std::string time_text;          // -DT: %TIME% instead of the current time (short)
extern std::string description_text;   // -Dd; "Compiled by ZEK ..." by default (short)
extern std::string dll_version_text;   // -Dv (short)
extern uint16_t dll_major_version;     // the module-version numbers, 1.0.0 by default
extern uint16_t dll_minor_version;
extern uint16_t dll_revision_version;
extern bool window_api_flag;           // -Dw

// Linking.
extern std::string linker_options;         // -k
extern std::string binutils_prefix;        // -XP
extern std::string sysroot;                // -XR
extern std::string llvm_utilities_suffix;  // -XlS
extern std::string main_routine_name;      // -XM; "main" by default (short)
extern bool link_shared_flag;              // -Xc
extern bool no_default_library_path;       // -Xd
extern std::string asm_extra_option;       // -ao: extra option for the external assembler
// The extension of the link-time-optimisation object recorded beside a
// module's object file when cs_lto is on; ".bc" (LLVM bitcode) by default.
extern std::string lto_extension;

// Build control.
extern bool build_all;      // -B
extern bool release_units;  // -Ur
extern int32_t trash_state; // -gt: -1 = local variables are not filled

// Minimum operating-system versions of targets this system does not register.
extern tversion minimum_macos_version;
extern tversion minimum_ios_version;

// Gives the globals their defaults and runs the registered init procedures.
void set_global_defaults();
// Runs the registered done procedures and frees the lists and maps.
void release_globals();

#endif
