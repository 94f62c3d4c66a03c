// The predefined symbols of the compiler, the target and the settings.
// Every symbol goes through the predefined-macro store, which reports each
// change at the conditional level (-vc).

#include <cstdio>
#include <string>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "driver/options.h"
#include "driver/systems.h"
#include "symbols/predefmacros.h"

namespace {

// The parts of the compiler's version, "3.3.1": version, release, patch.
struct tversionparts {
  int32_t version = 0;
  int32_t release = 0;
  int32_t patch = 0;
};

tversionparts version_parts() {
  tversionparts parts;
  int32_t* fields[] = {&parts.version, &parts.release, &parts.patch};
  std::size_t field = 0;
  for (const char* p = zek_version_text; *p != '\0' && field < 3; ++p) {
    if (*p >= '0' && *p <= '9')
      *fields[field] = *fields[field] * 10 + (*p - '0');
    else if (*p == '.')
      ++field;
    else
      break;
  }
  return parts;
}

// Defines or undefines one symbol; an empty name is left alone.
void set_symbol(const std::string& name, bool define) {
  if (name.empty()) return;
  if (define)
    define_predefined_macro(name);
  else
    undefine_predefined_macro(name);
}

// Defines the name with a value: as a macro while macros are enabled
// (-Sm), else as a compile-time variable.
void set_symbol_value_by_mode(const std::string& name, const std::string& value) {
  if (startup_settings.module_switch_set.contains(cs_support_macro))
    set_predefined_macro_value(name, value);
  else
    set_predefined_compile_time_variable(name, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Target symbols

void define_target_symbols(bool define) {
  // 1. The target's short name ("Wasip1" gives WASIP1).
  set_symbol(target_info.short_name, define);

  // 2. The target's own ";"-separated symbols.
  const std::string& list = target_info.extra_defines;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    set_symbol(list.substr(start, end - start), define);
    start = end + 1;
  }

  // 3. Symbols that follow from the target's flags and from the host.
  const tsystemflagset& flags = target_info.flags;
  if (flags.contains(tf_winlikewidestring)) set_symbol("ZEK_WINLIKEWIDESTRING", define);
  if (flags.contains(tf_requires_proper_alignment))
    set_symbol("ZEK_REQUIRES_PROPER_ALIGNMENT", define);
  if (flags.contains(tf_init_final_units_by_calls))
    set_symbol("ZEK_INIT_FINAL_UNITS_BY_CALLS", define);
  if (source_info.system != target_info.system) set_symbol("ZEK_CROSSCOMPILING", define);
  if (source_info.cpu != target_info.cpu) set_symbol("ZEK_CPUCROSSCOMPILING", define);
  if (flags.contains(tf_no_generic_stackcheck)) set_symbol("ZEK_NO_GENERIC_STACK_CHECK", define);
  if (flags.contains(tf_section_threadvars)) set_symbol("ZEK_SECTION_THREADVARS", define);
  if (flags.contains(tf_use_psabieh)) set_symbol("ZEK_USE_PSABIEH", define);
  if (flags.contains(tf_has_winlike_resources)) set_symbol("ZEK_HAS_WINLIKERESOURCES", define);

  // 4. Position-independent code by default.
  if (flags.contains(tf_pic_default)) {
    if (define)
      startup_settings.module_switch_set.include(cs_create_pic);
    else
      startup_settings.module_switch_set.exclude(cs_create_pic);
  }

  // 5. Features a target lacks would leave `features` here and come back
  // when its symbols are undefined; none of the four targets lacks one, and
  // the target descriptions carry no such list.
}

// ---------------------------------------------------------------------------
// Base symbols, after the first pass

void define_base_symbols() {
  set_symbol(target_info.short_name, true);
  define_predefined_macro("ZEK");
  const tversionparts v = version_parts();
  const std::string version = std::to_string(v.version);
  const std::string release = std::to_string(v.release);
  const std::string patch = std::to_string(v.patch);
  define_predefined_macro("VER" + version);
  define_predefined_macro("VER" + version + "_" + release);
  define_predefined_macro("VER" + version + "_" + release + "_" + patch);
  for (const char* name :
       {"ZEK_HAS_OPERATOR_ENUMERATOR", "ZEK_HAS_CONSTREF", "ZEK_STATICRIPFIXED",
        "ZEK_VARIANTCOPY_FIXED", "ZEK_DYNARRAYCOPY_FIXED", "ZEK_HAS_MEMBAR", "ZEK_SETBASE_USED",
        "ZEK_ALIGNED_THREADVARTABLES", "ZEK_INITFINAL_HASUNITNAME", "ZEK_HAS_FEATURE_SUPPORT"})
    define_predefined_macro(name);
  if (current_option != nullptr && !current_option->subtarget.empty()) {
    const std::string& subtarget = current_option->subtarget;
    define_predefined_macro("ZEK_SUBTARGET_" + upper_string(subtarget));
    set_symbol_value_by_mode("ZEK_SUBTARGET", subtarget);
  }
}

// ---------------------------------------------------------------------------
// Processor, FPU, ABI and endianness

void define_processor_symbols() {
  // 1. The processor: "CPU" alone for the processor none.
  for (int32_t k = 0; k < cpu_count; ++k)
    undefine_predefined_macro(std::string("CPU") + cpu_type_names[k]);
  define_predefined_macro(std::string("CPU") + cpu_type_names[startup_settings.target_cpu_kind]);

  // 2. The FPU.
  for (int32_t k = 0; k < fpu_count; ++k)
    undefine_predefined_macro(std::string("FPU") + fpu_type_names[k]);
  define_predefined_macro(std::string("FPU") + fpu_type_names[startup_settings.fpu_kind]);

  // 3. The ABI.
  for (int32_t k = 0; k < abi_count; ++k)
    undefine_predefined_macro(std::string("ZEK_ABI_") + abi_info_table[k].name);
  define_predefined_macro(std::string("ZEK_ABI_") + abi_info_table[target_info.abi].name);

  // 4. What every WebAssembly processor has.
  for (const char* name :
       {"CPUWASM", "CPUWASM32", "CPU32", "ZEK_CURRENCY_IS_INT64", "ZEK_COMP_IS_INT64", "CPUINT64",
        "ZEK_HAS_INTERNAL_ABS_LONG", "ZEK_HAS_INTERNAL_ABS_INT64", "ZEK_HAS_UNICODESTRING",
        "ZEK_RTTI_PACKSET1", "ZEK_HAS_CPSTRING", "ZEK_HAS_CEXTENDED", "ZEK_HAS_RESSTRINITS",
        "ZEK_HAS_INTERNAL_ROX", "ZEK_HAS_ANSICHAR_CHAR", "ZEK_HAS_INTERNAL_SAR",
        "INTERNAL_BACKTRACE", "STR_CONCAT_PROCS"})
    define_predefined_macro(name);
}

void define_endian_symbols() {
  const bool little = target_info.endian == endian_little;
  set_symbol("ENDIAN_LITTLE", little);
  set_symbol("ZEK_LITTLE_ENDIAN", little);
  set_symbol("ENDIAN_BIG", !little);
  set_symbol("ZEK_BIG_ENDIAN", !little);
}

// ---------------------------------------------------------------------------
// Link type

void select_default_link_type() {
  undefine_predefined_macro("ZEK_LINK_SMART");
  define_predefined_macro("ZEK_LINK_STATIC");
  undefine_predefined_macro("ZEK_LINK_DYNAMIC");
  startup_settings.global_switch_set.include(cs_link_static);
  startup_settings.global_switch_set.exclude(cs_link_smart);
  startup_settings.global_switch_set.exclude(cs_link_shared);
}

// ---------------------------------------------------------------------------
// The last symbols of option reading

void define_version_and_feature_symbols() {
  // Version values, and the full version formatted "%d%.02d%.02d".
  const tversionparts v = version_parts();
  set_predefined_macro_value("ZEK_VERSION", std::to_string(v.version));
  set_predefined_macro_value("ZEK_RELEASE", std::to_string(v.release));
  set_predefined_macro_value("ZEK_PATCH", std::to_string(v.patch));
  char full_version[48];
  std::snprintf(full_version, sizeof full_version, "%d%.02d%.02d", static_cast<int>(v.version),
                static_cast<int>(v.release), static_cast<int>(v.patch));
  set_predefined_macro_value("ZEK_FULLVERSION", full_version);

  // Wide strings and packages.
  if (!target_info.flags.contains(tf_winlikewidestring))
    define_predefined_macro("ZEK_WIDESTRING_EQUAL_UNICODESTRING");
  if (target_info.flags.contains(tf_supports_packages))
    define_predefined_macro("ZEK_HAS_DYNAMIC_PACKAGES");

  // The features, while the system unit is compiled (-Us).
  if (startup_settings.module_switch_set.contains(cs_compilesystem)) {
    for (int32_t k = 0; k < f_count; ++k)
      if (features.contains(static_cast<tfeature>(k)))
        define_predefined_macro(std::string("ZEK_HAS_FEATURE_") + feature_names[k]);
  }

  // The stack alignment.
  set_predefined_macro_value("ZEK_STACKALIGNMENT", std::to_string(target_info.stack_align));
}
