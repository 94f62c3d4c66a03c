#ifndef ZEK_SCANNER_DIRECTIVES_H
#define ZEK_SCANNER_DIRECTIVES_H

// The directive tables: every compiler directive the scanner knows, by
// name, with the procedure that runs it.
//
// A directive is a brace or parenthesis-star comment whose first character
// is a dollar sign.  The scanner reads the name after the dollar sign and
// looks it up in mac_directives while the Mac mode switch is on, else in
// turbo_directives; a name registered for all modes is in both tables.
// Conditional directives (IF, ELSE, ENDIF and their kin) are marked: they
// are the only ones looked at while rejected text is skipped.
//
//   init_directive_tables();                 // at compiler start
//   add_directive("NOTE", directive_all, directive_note);
//   ...
//   done_directive_tables();                 // at compiler end
//
// Handlers take no arguments: they reach the scanner through
// active_scanner() and read their arguments with its argument readers
// (read_id, read_value, skip_space, read_comment_text, read_quoted_text,
// read_switch_state and their kin).  What a handler leaves unread in the
// comment is skipped after it returns.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/chashlists.h"

// In which table a directive is registered: both, only the one used outside
// the Mac mode, or only the Mac mode's.
enum tdirectivemode : uint8_t { directive_all, directive_turbo, directive_mac };

using tdirectiveproc = void (*)();

// One registered directive.  Its name (upper case) and hash are those of
// the hash object.
class tdirectiveitem : public TZEHashObject {
public:
  tdirectiveitem(TZEHashObjectList* owner, std::string_view name, bool conditional,
                 tdirectiveproc proc)
      : TZEHashObject(owner, name), is_conditional(conditional), handler(proc) {}

  // A conditional directive: run even while rejected text is skipped.
  bool is_conditional = false;
  tdirectiveproc handler = nullptr;
};

using tdirectivelist = TZETypedHashObjectList<tdirectiveitem>;

// The two tables; both own their entries.  Nil before init_directive_tables
// and after done_directive_tables.
extern tdirectivelist* turbo_directives;
extern tdirectivelist* mac_directives;

// Registers a directive (upper-case name) in the tables its mode names.  A
// name registered twice in one table keeps its first entry: the second
// registration is dropped.
void add_directive(std::string_view name, tdirectivemode mode, tdirectiveproc handler);
void add_conditional_directive(std::string_view name, tdirectivemode mode, tdirectiveproc handler);

// Creates both tables and registers the scanner's own directives: include,
// define and undefine, and the conditional directives.  Tables that exist
// already are freed first.
void init_directive_tables();
// Frees both tables with their entries.
void done_directive_tables();
// Registers the directives beyond the scanner's own (the long-form switch
// directives and the rest of the directive index); called right after
// init_directive_tables at start-up.
void install_directive_handlers();

// The directive of the (upper-case) name in the table of the active mode
// (mac_directives under m_mac, else turbo_directives); nil when it is not
// registered there or the tables do not exist.
tdirectiveitem* find_directive(std::string_view name);

// ---------------------------------------------------------------------------
// The handlers of the scanner's own directives.  The include, macro and
// output-name handlers are in scanner/macros.cpp, the conditional ones
// (IF, IFDEF, IFNDEF, IFOPT, ELSE, ELSEIF, ENDIF, IFEND and the Mac forms)
// in scanner/conddirs.cpp.

void directive_include();
void directive_define();
void directive_undef();
void directive_if();
void directive_ifdef();
void directive_ifndef();
void directive_else();
void directive_elseif();
void directive_endif();
void directive_libprefix();
void directive_libsuffix();
void directive_extension();
void directive_ifend();
void directive_ifopt();
void directive_setc();
void directive_definec();

// One element of a switch list such as R+,I-: the letter (upper case) and
// its state ("+" or "-").  Defined by the switch unit (scanner/switches.cpp,
// declared with the switches in scanner/switches.h).
void handle_switch_letter(char letter, char state);

#endif
