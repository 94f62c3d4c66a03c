/*
 * Gives the compiler's global settings their initial values and turns option text into enumeration
 * values. The name tables are indexed by enumeration value, and the lookups walk them from index
 * 0, write their result only on a match and report success as a bool, so a failed lookup leaves
 * the caller's value alone. The alignment functions either clamp against active_settings or merge
 * one alignment record into another. set_global_defaults puts the global texts, flags, lists and
 * startup_settings into their starting state and has to run before the lists are used;
 * release_globals is its counterpart at the end.
 */
#include "base/globals.h"

#include <charconv>

#include "base/cutils.h"
#include "base/verbose.h"

// ---------------------------------------------------------------------------
// Settings

const tsettings builtin_settings = [] {
  // Members not assigned below keep the defaults written in tsettings, for example stdcall as the
  // calling convention and 4 as enum_pack_size. A changed default therefore belongs either there
  // or here, not in both.
  tsettings s;
  s.global_switch_set = {cs_check_unit_name, cs_link_static};
  s.module_switch_set = {cs_extsyntax, cs_implicit_exceptions};
  s.local_switch_set = {cs_check_io, cs_typed_const_writable, cs_imported_data, cs_pointermath};
  s.mode_switch_set = {m_zek,          m_string_pchar, m_cvar_support,
                       m_nested_comment, m_repeat_forward, m_initfinal,
                       m_hintdirective, m_property,     m_default_inline};
  s.debug_switch_set = {ds_dwarf_sets};
  return s;
}();

// Both copies rely on standing below builtin_settings: variables of one source file are
// initialised in the order of their definitions, so moving them above it could copy a record that
// is not yet filled.
tsettings startup_settings = builtin_settings;
tsettings active_settings = builtin_settings;

// ---------------------------------------------------------------------------
// Name tables

const char* const calling_convention_names[pocall_count] = {
    "",           // pocall_none
    "CDECL",      "CPPDECL",  "FAR16", "OLDZEKCALL",
    "",           // pocall_internproc
    "",           // pocall_syscall
    "PASCAL",     "REGISTER", "SAFECALL", "STDCALL", "SOFTFLOAT", "MWPASCAL", "INTERRUPT",
    "HARDFLOAT",  "SYSV_ABI_DEFAULT", "SYSV_ABI_CDECL", "MS_ABI_DEFAULT", "MS_ABI_CDECL",
    "VECTORCALL",
};

// The row number is the tabi value, so rows cannot be dropped or reordered. Only DEFAULT is marked
// supported, which means abi_of_name turns down the other names, "SYSV" for instance, although
// they are listed.
const tabiinfo abi_info_table[abi_count] = {
    {"DEFAULT", true},        {"SYSV", false},   {"AIX", false},    {"DARWIN", false},
    {"ELFV2", false},         {"EABI", false},   {"ARMEB", false},  {"EABIHF", false},
    {"OLDWIN32GNU", false},   {"AARCH64IOS", false}, {"ILP32", false}, {"ILP32F", false},
    {"ILP32D", false},        {"ILP32E", false}, {"LP64", false},   {"LP64F", false},
    {"LP64D", false},         {"LP64Q", false},  {"LINUX386_SYSV", false},
    {"WINDOWED", false},      {"CALL0", false},  {"O32", false},    {"N32", false},
    {"O64", false},           {"N64", false},    {"LP64S", false},  {"LP64F", false},
    {"LP64D", false},         {"LP32S", false},  {"LP32F", false},
};

// The empty name at index 0 takes part in the lookup, unlike the empty entries of
// calling_convention_names.
const char* const cpu_type_names[cpu_count] = {"", "WASM32"};

const char* const fpu_type_names[fpu_count] = {"NONE", "STANDARD"};

// The order must follow tfeature. The array length comes from f_count, so a surplus name does not
// compile, but a forgotten one does: the last entries then become null pointers, which
// feature_of_name would try to read as text. The same holds for the other name tables here.
const char* const feature_names[f_count] = {
    "HEAP",      "INITFINAL",   "RTTI",       "CLASSES",   "EXCEPTIONS",
    "EXITCODE",  "ANSISTRINGS", "WIDESTRINGS", "TEXTIO",   "CONSOLEIO",
    "FILEIO",    "RANDOM",      "VARIANTS",   "OBJECTS",   "DYNARRAYS",
    "THREADING", "COMMANDARGS", "PROCESSES",  "STACKCHECK", "DYNLIBS",
    "SOFTFPU",   "OBJECTIVEC1", "RESOURCES",  "UNICODESTRINGS", "MONITOR",
};

// The eight empty strings keep the index equal to the tmodeswitch value: m_class is 8 and finds
// "CLASS", m_multiline_strings is 50 and finds the last entry.
const char* const mode_switch_names[m_count] = {
    "", "", "", "", "", "", "", "",  // the language switches
    "CLASS",          "OBJPAS",          "RESULT",        "PCHARTOSTRING",
    "CVAR",           "NESTEDCOMMENTS",  "CLASSICPROCVARS", "MACPROCVARS",
    "REPEATFORWARD",  "POINTERTOPROCVAR", "AUTODEREF",    "INITFINAL",
    "ANSISTRINGS",    "OUT",             "DEFAULTPARAMETERS", "HINTDIRECTIVE",
    "DUPLICATELOCALS", "PROPERTIES",     "ALLOWINLINE",   "EXCEPTIONS",
    "OBJECTIVEC1",    "OBJECTIVEC2",     "NESTEDPROCVARS", "NONLOCALGOTO",
    "ADVANCEDRECORDS", "ISOUNARYMINUS",  "SYSTEMCODEPAGE", "FINALFIELDS",
    "UNICODESTRINGS", "TYPEHELPERS",     "CBLOCKS",       "ISOIO",
    "ISOPROGRAMPARAS", "ISOMOD",         "ARRAYOPERATORS", "MULTIHELPERS",
    "ARRAYTODYNARRAY", "PREFIXEDATTRIBUTES", "UNDERSCOREISSEPARATOR",
    "IMPLICITFUNCTIONSPECIALIZATION", "FUNCTIONREFERENCES", "ANONYMOUSFUNCTIONS",
    "MULTILINESTRINGS",
};

// Some names differ from their enumerators, so go by position when editing: index 11 is "CSE" for
// cs_opt_nodecse, index 12 is "DFA" for cs_opt_nodedfa.
const char* const optimizer_switch_names[cs_opt_count] = {
    "LEVEL1",      "LEVEL2",     "LEVEL3",     "LEVEL4",    "REGVAR",
    "UNCERTAIN",   "SIZE",       "STACKFRAME", "PEEPHOLE",  "LOOPUNROLL",
    "TAILREC",     "CSE",        "DFA",        "STRENGTH",  "SCHEDULE",
    "AUTOINLINE",  "USEEBP",     "USERBP",     "ORDERFIELDS", "FASTMATH",
    "DEADVALUES",  "REMOVEEMPTYPROCS", "CONSTPROP", "DEADSTORE", "FORCENOSTACKFRAME",
    "USELOADMODIFYSTORE", "UNUSEDPARA", "CONSTS", "FORLOOP",
};

const char* const wpo_switch_names[cs_wpo_count] = {"DEVIRTCALLS", "OPTVMTS", "SYMBOLLIVENESS"};

const char* const debug_switch_names[ds_count] = {
    "", "DWARFSETS", "STABSABSINCLUDES", "DWARFMETHODCLASSPREFIX", "DWARFCPP", "DWARFOMFLINNUM",
};

const char* const cg_backend_names[cg_count] = {"ZEK", "LLVM"};

// A switch can have a name in optimizer_switch_names and still be absent here, as cs_opt_regvar
// is; being nameable does not make an optimisation supported.
const toptimizerswitches supported_optimizer_switches = {
    cs_opt_peephole,           cs_opt_loopunroll,         cs_opt_nodecse,
    cs_opt_nodedfa,            cs_opt_loopstrength,       cs_opt_remove_empty_proc,
    cs_opt_constant_propagate, cs_opt_use_load_modify_store, cs_opt_unused_para,
    cs_opt_forloop,
};

// Columns are name, has_value, global_only and define. The two prefix switches are the ones that
// take a value, and they have no define. Rows follow ttargetswitch, so "WASMEXCEPTIONS" must stay
// at index 13, the value asserted for ts_wasm_native_exnref_exceptions.
const ttargetswitchinfo target_switch_table[ts_count] = {
    {"", false, true, ""},
    {"SMALLTOC", false, true, ""},
    {"COMPACTINTARRAYINIT", false, true, ""},
    {"ENUMFIELDINIT", false, true, ""},
    {"AUTOGETTERPREFIX", true, false, ""},
    {"AUTOSETTERPREFIX", true, false, ""},
    {"THUMBINTERWORKING", false, true, ""},
    {"LOWERCASEPROCSTART", false, true, ""},
    {"INITLOCALS", false, true, ""},
    {"CLD", false, true, "ZEK_ENABLED_CLD"},
    {"FARPROCSPUSHODDBP", false, false, "ZEK_FAR_PROCS_PUSH_ODD_BP"},
    {"NOEXCEPTIONS", false, true, "ZEK_WASM_NO_EXCEPTIONS"},
    {"BFEXCEPTIONS", false, true, "ZEK_WASM_BRANCHFUL_EXCEPTIONS"},
    {"WASMEXCEPTIONS", false, true, "ZEK_WASM_EXNREF_EXCEPTIONS"},
    {"LEGACYEXCEPTIONS", false, true, "ZEK_WASM_LEGACY_EXCEPTIONS"},
    {"WASMTHREADS", false, true, "ZEK_WASM_THREADS"},
    {"SATURATINGFLOATTOINT", false, false, "ZEK_WASM_SATURATING_FLOAT_TO_INT"},
};

// ---------------------------------------------------------------------------
// Name lookups

bool calling_convention_of_name(const std::string& text, tproccalloption& value) {
  if (text.empty()) return false;
  const std::string name = upper_string(text);
  // "DEFAULT" is no table entry, so it is handled before the search. It gives the same convention
  // that tsettings starts with; the two should be changed together.
  if (name == "DEFAULT") {
    value = pocall_stdcall;
    return true;
  }
  for (int32_t k = 0; k < pocall_count; ++k) {
    // Internal conventions such as pocall_syscall have an empty name and are passed over, so they
    // cannot be selected by text.
    if (calling_convention_names[k][0] != '\0' && name == calling_convention_names[k]) {
      value = static_cast<tproccalloption>(k);
      return true;
    }
  }
  return false;
}

// abi_old_win32_gnu would also be accepted for the i386 Windows target,
// which this system does not register; so only supported ABIs are found.
bool abi_of_name(const std::string& text, tabi& value) {
  const std::string name = upper_string(text);
  for (int32_t k = 0; k < abi_count; ++k) {
    if (abi_info_table[k].supported && name == abi_info_table[k].name) {
      value = static_cast<tabi>(k);
      return true;
    }
  }
  return false;
}

bool cpu_type_of_name(const std::string& text, tcputype& value) {
  const std::string name = upper_string(text);
  for (int32_t k = 0; k < cpu_count; ++k) {
    if (name == cpu_type_names[k]) {
      value = static_cast<tcputype>(k);
      return true;
    }
  }
  return false;
}

// On an unknown name target_cpu_kind keeps its old value, because the lookup writes only on a
// match. optimize_cpu_kind is not adjusted here.
bool set_cpu_type_by_name(const std::string& text, tsettings& settings) {
  return cpu_type_of_name(text, settings.target_cpu_kind);
}

// There is no upper-casing in this lookup: "STANDARD" is found and "standard" is not, so a caller
// with free-form text has to convert it first.
bool fpu_type_of_name(const std::string& text, tfputype& value) {
  for (int32_t k = 0; k < fpu_count; ++k) {
    if (text == fpu_type_names[k]) {
      value = static_cast<tfputype>(k);
      return true;
    }
  }
  return false;
}

namespace {

// Expects a name already in upper case. It takes a string_view so that set_feature_by_name can
// pass the part after "NO" without copying it.
bool feature_of_name(std::string_view name, tfeature& value) {
  for (int32_t k = 0; k < f_count; ++k) {
    if (name == feature_names[k]) {
      value = static_cast<tfeature>(k);
      return true;
    }
  }
  return false;
}

}  // namespace

bool set_feature_by_name(const std::string& text) {
  const std::string name = upper_string(text);
  tfeature feature;
  // The whole name is tried before the "NO" prefix is split off, so a feature whose own name began
  // with NO would still be found. "rtti" includes f_rtti, "NORTTI" fails here and then excludes it
  // below.
  if (feature_of_name(name, feature)) {
    features.include(feature);
    return true;
  }
  // The size test keeps a bare "NO" from being looked up as an empty name.
  if (name.size() > 2 && name.compare(0, 2, "NO") == 0 &&
      feature_of_name(std::string_view(name).substr(2), feature)) {
    features.exclude(feature);
    return true;
  }
  return false;
}

bool float_precision_of_text(const std::string& text, tfloattype& value) {
  if (upper_string(text) == "DEFAULT") {
    value = s32real;
    return true;
  }
  int32_t number = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  // std::from_chars does not accept a leading plus sign, so one is skipped by hand: "+64" is read
  // as 64.
  if (first != last && *first == '+') ++first;
  auto [end, error] = std::from_chars(first, last, number);
  // The whole text must be a number that fits: "32x" stops before last, an overflowing number sets
  // error, and "" or "+" has no digits. value is untouched in these cases.
  if (error != std::errc() || end != last || first == last) return false;
  if (number == 32) {
    value = s32real;
    return true;
  }
  if (number == 64) {
    value = s64real;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Alignment

int32_t alignment_for_size(int64_t size) {
  // Sizes of 0 and below also end here with 1. Other sizes round up to the next power of two,
  // capped at 32: 3 gives 4, 9 gives 16, 100 gives 32.
  if (size < 2) return 1;
  if (size == 2) return 2;
  if (size <= 4) return 4;
  if (size <= 8) return 8;
  if (size <= 16) return 16;
  return 32;
}

int32_t clamp_var_alignment(int32_t alignment) {
  // The limits are read from active_settings at each call, so the same alignment can give another
  // result once different settings are in force.
  return clamp_alignment(alignment, active_settings.align_info.var_align_min,
                         active_settings.align_info.var_align_max);
}

int32_t clamp_var_alignment_for_size(int64_t size) {
  return clamp_var_alignment(alignment_for_size(size));
}

int32_t clamp_const_alignment(int32_t alignment) {
  return clamp_alignment(alignment, active_settings.align_info.const_align_min,
                         active_settings.align_info.const_align_max);
}

int32_t clamp_const_alignment_for_size(int64_t size) {
  return clamp_const_alignment(alignment_for_size(size));
}

namespace {

// A code alignment is a power of two up to 128, or 256.
bool valid_code_alignment(int32_t value) {
  // value & (value - 1) clears the lowest set bit, so it is 0 just for powers of two: 64 & 63 is
  // 0, while 96 & 95 is 64 and 96 is refused. The test for value > 0 keeps out 0, which would pass
  // the bit test.
  return (value > 0 && value <= 128 && (value & (value - 1)) == 0) || value == 256;
}

// Takes a code alignment from the source: 0 leaves the destination, an
// invalid value leaves it and fails.
void merge_code_alignment(int32_t& destination, int32_t source, bool& ok) {
  if (source == 0) return;
  if (valid_code_alignment(source))
    destination = source;
  else
    ok = false;
}

// The stricter, larger minimum wins: 4 merged with 8 gives 8, 4 merged with 2 stays 4. An unset
// source is 0 and so cannot lower a minimum that is set.
void merge_minimum(int32_t& destination, int32_t source) {
  if (source > destination) destination = source;
}

// The smaller maximum wins, but 0 means "not set" and must not count as the smallest. 16 merged
// with 8 gives 8, 16 merged with 32 or 0 stays 16, and an unset destination takes the source as it
// is.
void merge_maximum(int32_t& destination, int32_t source) {
  if (destination == 0 || (source > 0 && source < destination)) destination = source;
}

}  // namespace

bool merge_alignment(talignmentinfo& destination, const talignmentinfo& source) {
  // The merge helper only ever changes ok to false, so one invalid value is remembered while the
  // remaining fields are still merged.
  bool ok = true;
  merge_code_alignment(destination.proc_align, source.proc_align, ok);
  merge_code_alignment(destination.loop_align, source.loop_align, ok);
  merge_code_alignment(destination.jump_align, source.jump_align, ok);
  merge_code_alignment(destination.extra_align, source.extra_align, ok);
  if (source.jump_align_max_skip > 0)
    destination.jump_align_max_skip = source.jump_align_max_skip;
  // This limit is tied to its alignment: when extra_align is given, a limit of 0 is copied too.
  // The jump limit above is judged by its own value, and a 0 there leaves the old limit.
  if (source.extra_align > 0) destination.extra_align_max_skip = source.extra_align_max_skip;
  merge_minimum(destination.const_align_min, source.const_align_min);
  merge_minimum(destination.var_align_min, source.var_align_min);
  merge_minimum(destination.local_align_min, source.local_align_min);
  merge_minimum(destination.record_align_min, source.record_align_min);
  merge_maximum(destination.const_align_max, source.const_align_max);
  merge_maximum(destination.var_align_max, source.var_align_max);
  merge_maximum(destination.local_align_max, source.local_align_max);
  merge_maximum(destination.record_align_max, source.record_align_max);
  merge_maximum(destination.max_c_record_align, source.max_c_record_align);
  return ok;
}

bool ieee_errors_enabled() { return active_settings.local_switch_set.contains(cs_ieee_errors); }

bool target_calls_via_descriptors() { return false; }

// ---------------------------------------------------------------------------
// Globals

tfeatures features;
tcgbackend current_cg_backend = cg_zek;

// These lists are nil until set_global_defaults has run and again after release_globals, so they
// must not be dereferenced outside that span.
std::unique_ptr<TSearchPathList> unit_search_path;
std::unique_ptr<TSearchPathList> include_search_path;
std::unique_ptr<TSearchPathList> library_search_path;
std::unique_ptr<TSearchPathList> object_search_path;
std::unique_ptr<TSearchPathList> framework_search_path;
std::unique_ptr<TSearchPathList> package_search_path;
std::unique_ptr<TCmdStrList> unit_scope_list;
// A plain pointer that owns nothing; whoever sets it must keep the list alive for as long as it is
// in use.
TCmdStrList* current_namespace_list = nullptr;

std::unique_ptr<TLinkStrMap> lib_subst_map;
std::unique_ptr<TLinkStrMap> lib_order_map;

std::string main_source_dir;
std::string main_source_name;
std::string exe_unit_output_dir;
std::string unit_output_dir;
std::string output_exe_name;
std::string output_exe_special_path;
std::string utilities_dir;
std::string unicode_dir;
std::string dynamic_linker;
std::string autoload_units;
std::string rc_compiler_name;
std::string res_linker_name;
bool use_own_res_compiler = false;
std::string wpo_feedback_input_file;
std::string wpo_feedback_output_file;

std::string date_text;
std::string time_text;
std::string description_text;
std::string dll_version_text;
uint16_t dll_major_version = 1;
uint16_t dll_minor_version = 0;
uint16_t dll_revision_version = 0;
bool window_api_flag = false;

std::string linker_options;
std::string binutils_prefix;
std::string sysroot;
std::string llvm_utilities_suffix;
std::string main_routine_name = "main";
bool link_shared_flag = false;
bool no_default_library_path = false;
std::string asm_extra_option;
std::string lto_extension = ".bc";

bool build_all = false;
bool release_units = false;
int32_t trash_state = -1;

tversion minimum_macos_version;
tversion minimum_ios_version;

namespace {

// Step 2 of the defaults: every flag, counter and text that options and
// directives fill starts empty.
void clear_global_values() {
  // The values assigned here repeat the initialisers of the definitions above, including those
  // that are not empty or zero: "main", ".bc", -1 for trash_state and version 1.0.0. Change both
  // places together, and add a line here for a new option variable, or its value survives a second
  // call of set_global_defaults.
  error_already_shown = false;
  // The module-index counter is not cleared here: the module list sets it
  // when it frees its modules, past the ids of the units it keeps.
  main_source_dir.clear();
  main_source_name.clear();
  exe_unit_output_dir.clear();
  unit_output_dir.clear();
  output_exe_name.clear();
  output_exe_special_path.clear();
  utilities_dir.clear();
  unicode_dir.clear();
  dynamic_linker.clear();
  autoload_units.clear();
  rc_compiler_name.clear();
  res_linker_name.clear();
  use_own_res_compiler = false;
  wpo_feedback_input_file.clear();
  wpo_feedback_output_file.clear();
  date_text.clear();
  time_text.clear();
  description_text.clear();
  dll_version_text.clear();
  window_api_flag = false;
  linker_options.clear();
  binutils_prefix.clear();
  sysroot.clear();
  llvm_utilities_suffix.clear();
  main_routine_name = "main";
  link_shared_flag = false;
  no_default_library_path = false;
  asm_extra_option.clear();
  lto_extension = ".bc";
  build_all = false;
  release_units = false;
  trash_state = -1;
  dll_major_version = 1;
  dll_minor_version = 0;
  dll_revision_version = 0;
}

}  // namespace

// The order matters. The texts are cleared before the description is composed, and the registered
// init procedures run last so that they find the lists, settings, maps and features in place.
// Options must be read after this call, since it overwrites what they set.
void set_global_defaults() {
  // 1. The compiler's own directory.
  find_exe_path();

  // 2. Flags, counters and texts.
  clear_global_values();

  // 3. Search paths and string lists.
  unit_search_path = std::make_unique<TSearchPathList>();
  // Assigning a new list frees the one from an earlier call, so pointers into the old lists do not
  // survive a repeated call.
  include_search_path = std::make_unique<TSearchPathList>();
  library_search_path = std::make_unique<TSearchPathList>();
  object_search_path = std::make_unique<TSearchPathList>();
  framework_search_path = std::make_unique<TSearchPathList>();
  package_search_path = std::make_unique<TSearchPathList>();
  unit_scope_list = std::make_unique<TCmdStrList>();
  // Reset along with unit_scope_list, whose previous list, if there was one, has just been freed.
  current_namespace_list = nullptr;

  // 4. The default description names the compiler and the target.
  ttargetnames target;
  target_names_query(target);
  // Has to follow clear_global_values, which empties description_text.
  description_text = "Compiled by ZEK " + short_version_text() + " - " + target.full_name;

  // 5. Minimum operating-system versions.
  minimum_macos_version.setup_empty();
  minimum_ios_version.setup_empty();

  // 6. The settings start from the built-in defaults.
  startup_settings = builtin_settings;
  if (startup_settings.optimize_cpu_kind == cpu_none)
    startup_settings.optimize_cpu_kind = startup_settings.target_cpu_kind;

  // 7. Link maps.
  lib_subst_map = std::make_unique<TLinkStrMap>();
  lib_order_map = std::make_unique<TLinkStrMap>();

  // 8. Every feature is available.
  features.clear();
  // Starting from the full set means that a later "NO" name takes a feature away, while a plain
  // name matters only after such a removal. Calls of set_feature_by_name made before this point
  // are lost.
  for (int32_t k = 0; k < f_count; ++k) features.include(static_cast<tfeature>(k));

  // 9. The units' own initialisations.
  run_init_procedures();
}

void release_globals() {
  // The done procedures come first, while the lists and maps they may use still exist.
  run_done_procedures();
  unit_search_path.reset();
  include_search_path.reset();
  library_search_path.reset();
  object_search_path.reset();
  framework_search_path.reset();
  package_search_path.reset();
  lib_subst_map.reset();
  lib_order_map.reset();
  // The pointer is cleared before unit_scope_list is freed so that it cannot be left pointing at a
  // destroyed list.
  current_namespace_list = nullptr;
  unit_scope_list.reset();
}
