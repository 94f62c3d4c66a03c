#ifndef ZEK_BASE_GLOBALS_H
#define ZEK_BASE_GLOBALS_H

// The settings record and the global settings.  For now it holds only the
// fields that the base services read.

#include <cstdint>

struct tsettings {
  uint16_t source_text_code_page = 28591;  // code page of source text (65001 = UTF-8)
};

// The built-in defaults changed by the command line and configuration files.
extern tsettings startup_settings;
// The settings in force while a module is compiled.
extern tsettings active_settings;

#endif
