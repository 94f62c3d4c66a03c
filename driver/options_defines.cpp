// The predefined symbols of the compiler, the target and the settings.

#include <cstdio>
#include <fstream>

#include "base/cutils.h"
#include "base/globutil.h"
#include "base/verbose.h"
#include "driver/options.h"
#include "msgidx.h"
#include "symbols/predefmacros.h"

// ---------------------------------------------------------------------------
// Predefined symbols

void define_target_symbols(bool define) {
  const auto set = [define](const std::string& name) {
    if (name.empty()) return;
    if (define)
      define_predefined_macro(name);
    else
      undefine_predefined_macro(name);
  };
  set(target_info.short_name);
  const std::string& list = target_info.extra_defines;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    set(list.substr(start, end - start));
    start = end + 1;
  }
}

void define_base_symbols() {
  define_predefined_macro("ZEK");
  if (current_option != nullptr && !current_option->subtarget.empty())
    define_predefined_macro("ZEK_SUBTARGET_" + current_option->subtarget);
}

void define_processor_symbols() {
  define_predefined_macro(std::string("CPU") + cpu_type_names[startup_settings.target_cpu_kind]);
  define_predefined_macro(std::string("FPU") + fpu_type_names[startup_settings.fpu_kind]);
}

void define_endian_symbols() {
  const bool little = target_info.endian == endian_little;
  for (const char* name : {"ENDIAN_LITTLE", "ZEK_LITTLE_ENDIAN"})
    little ? define_predefined_macro(name) : undefine_predefined_macro(name);
  for (const char* name : {"ENDIAN_BIG", "ZEK_BIG_ENDIAN"})
    little ? undefine_predefined_macro(name) : define_predefined_macro(name);
}

void select_default_link_type() {
  undefine_predefined_macro("ZEK_LINK_SMART");
  define_predefined_macro("ZEK_LINK_STATIC");
  undefine_predefined_macro("ZEK_LINK_DYNAMIC");
  startup_settings.global_switch_set.include(cs_link_static);
  startup_settings.global_switch_set.exclude(cs_link_smart);
  startup_settings.global_switch_set.exclude(cs_link_shared);
}

void define_version_and_feature_symbols() {}
