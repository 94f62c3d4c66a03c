#ifndef ZEK_DRIVER_OPTIONS_TARGET_H
#define ZEK_DRIVER_OPTIONS_TARGET_H

// Services of the target and linking options that other parts of the option
// reader share.

#include <cstdint>
#include <string>

#include "base/globals.h"

// The link type: exactly one of the global switches cs_link_static,
// cs_link_smart and cs_link_shared is on, and exactly one of the symbols
// "ZEK_LINK_STATIC", "ZEK_LINK_SMART" and "ZEK_LINK_DYNAMIC" is defined.
enum tlinktype : uint8_t { lt_static, lt_smart, lt_dynamic };

// Switches the link type's switch on and the other two off, defines its
// symbol and undefines the other two.
void select_link_type(tlinktype link_type);

// The folder below the library folder where the runtime library's units of
// the target and exception mode in force are looked for (without -n):
// <library folder>rtl/wasm32-<target>[-<mode>]/, or, in a library folder
// that has units/ and no rtl/, <library folder>units/wasm32-<target>/rtl/.
// Set while the options are read; the note after a missing system unit
// names it.
extern std::string runtime_library_unit_dir;

// Switches the global switch on or off in the start-up settings.
inline void switch_to(tglobalswitch s, bool on) {
  if (on)
    startup_settings.global_switch_set.include(s);
  else
    startup_settings.global_switch_set.exclude(s);
}

#endif
