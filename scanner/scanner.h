#ifndef ZEK_SCANNER_SCANNER_H
#define ZEK_SCANNER_SCANNER_H

// The scanner's start-up and shut-down and the application of switch
// changes recorded while options and directives were read.
//
// Also the parts of the scanner that the global-state snapshot saves and
// restores: the scanner in use, the position of the current token, the
// directive switch stack and the hook a scanner calls when it is freed.
// The scanner itself does not read source yet: tscannerfile is only the
// object that modules hold and that tells the snapshots when it goes away.

#include <cstdint>

#include "base/globals.h"
#include "base/globtype.h"
#include "base/verbose.h"

// Applies the switch changes recorded in the pending state to the active
// settings.  The pending message-state changes (newest first, only the
// newest of each message number) are put in front of the active settings'
// chain, and the chain then decides every message's state.
void apply_pending_switches();

// ---------------------------------------------------------------------------
// The scanner object

class tscannerfile;

// Called by every scanner with itself when it is destroyed; nil when no
// one listens.  The snapshot unit installs its notification here.
using tscannerfreehook = void (*)(tscannerfile* scanner);
extern tscannerfreehook scanner_free_hook;

// The scanner of one module.  For now it carries no input: it exists so
// that modules and snapshots can refer to it and learn when it is freed.
class tscannerfile {
public:
  tscannerfile() = default;
  // Calls scanner_free_hook (when set) with this scanner.
  virtual ~tscannerfile();
  tscannerfile(const tscannerfile&) = delete;
  tscannerfile& operator=(const tscannerfile&) = delete;
};

// The scanner in use: the one installed explicitly; nil when none is.
// (Modules do not own scanners yet, so there is no module scanner to fall
// back to.)
tscannerfile* active_scanner();
// Installs the scanner in use; nil uninstalls it.
void install_active_scanner(tscannerfile* scanner);

// The position of the token being read.
extern tfileposinfo current_token_position;

// ---------------------------------------------------------------------------
// The switch stack of the PUSH and POP directives

// One pushed set of switches: the values that were in force (or pending)
// when PUSH was given.
struct tsavedswitchesstate {
  tlocalswitches local_switches;
  int32_t verbosity = 0;
  tmessagestaterecord* message_changes = nullptr;  // the pending chain at the push; not owned
  talignmentinfo alignment;
  int8_t set_alloc_size = 0;
  int8_t enum_pack_size = 0;
  int8_t record_pack_size = 0;
  tasmmode asm_mode = asmmode_none;
  toptimizerswitches optimizer_switches;

  bool operator==(const tsavedswitchesstate&) const = default;
};

// 21 entries: depth 0 (empty) to 20 pushes.
inline constexpr int32_t switch_state_stack_size = 21;
extern tsavedswitchesstate switch_state_stack[switch_state_stack_size];
// The number of entries in use.
extern int32_t switch_state_stack_depth;

#endif
