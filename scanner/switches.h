#ifndef ZEK_SCANNER_SWITCHES_H
#define ZEK_SCANNER_SWITCHES_H

// Switch changes recorded by directives and options and applied together.
// For now only the chain of pending message-state changes.

#include <cstdint>
#include <string>

#include "base/verbose.h"

// Pending message-state changes, newest first; applied with the other
// pending switches.
extern tmessagestaterecord* pending_message_states;

// Pushes a change of the message's state at the head of the pending chain.
void queue_message_state_change(int32_t number, tmsgstate state);

// ---------------------------------------------------------------------------
// Language modes, mode switches and the application type.  These are the
// forms the option reader needs: a mode sets its switch set and its mode
// macro; a mode switch is switched on or off by name.

enum tapptype : uint8_t {
  app_none,
  app_native,
  app_gui,
  app_cui,
  app_fs,
  app_tool,
  app_arm7,
  app_arm9,
  app_bundle,
  app_com
};

extern tapptype application_type;

// Sets the application type; the macro "CONSOLE" is defined while it is a
// console type (app_cui, app_com).
void change_application_type(tapptype new_type);

// Sets the language mode of the upper-case name ("DEFAULT", "ZEK",
// "OBJZEK", "DELPHI", "DELPHIUNICODE", "TP", "MACPAS", "ISO",
// "EXTENDEDPASCAL") in active_settings, and with also_startup in
// startup_settings too; false, with nothing changed, for another name.
bool apply_language_mode_name(const std::string& name, bool also_startup);

// Switches one mode switch on or off: its name, optionally followed by "+"
// or "-" (off).  False for a name that is not a mode switch.
bool apply_mode_switch_text(const std::string& text, bool also_startup);

#endif
