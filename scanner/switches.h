#ifndef ZEK_SCANNER_SWITCHES_H
#define ZEK_SCANNER_SWITCHES_H

// Switch changes recorded by directives and applied together, the single
// letter switches ({$R+}, {$Q-}, ...) and the switch stack of PUSH and POP.
//
// Local switches and several other settings must not change in the middle
// of the token being read: the parser already works with the settings in
// force when that token began.  So a directive records its change in
// pending_state, and apply_pending_switches (called by the scanner before
// each token is read) installs every recorded change at once.
//
//   handle_switch_letter('R', '+');      // {$R+}: range checks pending
//   apply_pending_switches();            // ... now on
//   directive_push(); ... directive_pop();

#include <cstdint>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"

// The changes waiting for the next apply_pending_switches.  The flags say
// which fields hold a change; a non-empty verbosity text, calling-convention
// name or message chain is a change by itself.
extern tpendingstate pending_state;

// The pending message-state changes, newest first: the same chain as
// pending_state.next_message_states.
extern tmessagestaterecord*& pending_message_states;

// queue_message_state_change, which pushes a change of a message's state at
// the head of the pending chain, is declared in base/verbose.h (the "-vm"
// option letters of the message unit queue changes too) and defined in
// switches.cpp.

// One switch letter with its state ("+" or "-"), as in {$R+}: by the letter
// table of the current mode (the Mac mode has its own) a local switch
// becomes a pending change, a module switch changes at once (only while
// global directives are allowed, else warning 2010), and the letters A, O
// and Z change record packing, the optimizer switches and the enumeration
// size.  A character that is no letter, or a state other than "+" and "-",
// is warning 2009.  Ignored letters are note 2008, unsupported ones warning
// 2041, letters illegal in the mode warning 2009.
void handle_switch_letter(char letter, char state);
// Whether the letter's switch is in that state now ("+": on, "-": off), for
// IFOPT and the OPTION function.  Local and module switches are read from
// the active settings, Z (outside the Mac mode) is on while enumerations
// take at least 4 bytes; every other letter reads as off.  Warning 2009 and
// false for a character that is no letter or a state other than "+", "-".
bool check_switch_state(char letter, char state);

// Pending changes.  The first change of the local switches starts from the
// active ones; "+" sets, "-" clears, any other state (the "*" of DEFAULT)
// takes the switch's value from the command-line settings.
void record_pending_local_switch(tlocalswitch sw, char state);
void record_pending_local_switch_set(const tlocalswitches& switches);
// Appends the letter and its state to the pending verbosity text.
void record_pending_verbosity_letter(char letter, char state);
// A whole verbosity mask; drops the pending verbosity letters.
void record_pending_full_verbosity(int32_t verbosity);
void record_pending_calling_convention(const std::string& name);
void record_pending_alignment(const talignmentinfo& alignment);
void record_pending_enum_size(int8_t size);
void record_pending_record_packing(int8_t packing);
void record_pending_set_alloc(int8_t size);
void record_pending_asm_mode(tasmmode mode);
void record_pending_optimizer_switches(const toptimizerswitches& switches);

// The PUSH (and PUSHOPT) directive: saves the switches in force, or the
// pending value where one is recorded, on the switch stack, with the
// message states in force and those pending (fatal 2063 when all 21
// entries are in use).
void directive_push();
// The POP (and POPOPT) directive: the top entry of the switch stack becomes
// the pending state; at the next flush every message state returns to its
// command-line value, and the message states saved with the entry apply
// again (error 2064 when the stack is empty).
void directive_pop();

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
// The pending switch changes are applied first.  Besides the mode switches
// a mode sets the switches that go with it (bit packing and full case
// coverage for the Mac and ISO modes, goto, pointer arithmetic for the
// default modes, the enumeration and set sizes, strict var-strings, and
// for DELPHI excess precision and open strings), adds m_except when
// exceptions are on for the whole compilation, and replaces the mode
// macro of the old mode ("ZEK_DELPHI", "ZEK_TP", ...) by that of the new.
// Switches a mode turns on are not turned off by a later one.
bool apply_language_mode_name(const std::string& name, bool also_startup);

// Switches one mode switch on or off: its name in any case, optionally
// followed by "+" or "-" (off).  False for a name that is not a mode
// switch.  Turning on Objective-C or C blocks is fatal 11045 on every
// target.  With also_startup the switch starts from, and ends in, the
// start-up mode switches.
bool apply_mode_switch_text(const std::string& text, bool also_startup);

// The side effects of a changed mode switch (m_none: of all of them), with
// also_startup on the start-up settings too: the default string type
// (reference-counted strings, the macros "UNICODE" and
// "ZEK_UNICODESTRINGS"; the string type just switched on replaces the
// other), inlining, and the source code page of SYSTEMCODEPAGE (warning
// 2091 and the built-in code page when the host's has no map).
void apply_mode_switch_effects(tmodeswitch sw, bool also_startup);

// Whether directives of global effect are still allowed in the module.
bool global_directives_allowed();

#endif
