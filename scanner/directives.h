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
#include "base/globals.h"

enum tmoduleflag : uint8_t;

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

// ---------------------------------------------------------------------------
// The long-form switch directives (directives_switches.cpp).  Each form
// reads the state itself; install_directive_handlers registers every
// directive of the index with the form and switch it uses.

// Reads the state (read_switch_state); "+" or "-" goes to
// handle_switch_letter with the letter, so the letter table of the mode
// decides.
void switch_directive_as_letter(char letter);
// Reads the state; "+" or "-" records a pending change of the switch.
void local_switch_directive(tlocalswitch sw);
// The same with DEFAULT ("*": the command-line value) also accepted.
void local_switch_directive_with_default(tlocalswitch sw);
// Reads the state; "+" or "-" sets or clears the module switch at once
// (also after the first declaration).
void module_switch_directive(tmoduleswitch sw);
// Reads the state and records the verbosity letter with it, unchecked.
void verbosity_directive_as_letter(char letter);
// Reads the state, "+" when the comment ends at once; "-" clears the flag
// of the current module, any other state sets it.
void module_option_directive(tmoduleflag flag);

// The names and modes install_directive_handlers registers, in the order
// of registration.
struct tdirectiveregistration {
  const char* name;
  tdirectivemode mode;
  tdirectiveproc handler;
};
extern const tdirectiveregistration directive_registrations[];
extern const int32_t directive_registration_count;

// ---------------------------------------------------------------------------
// Directives with a value: packing, alignment, code generation, language
// and messages (directives_settings.cpp).

// The other handlers of these directives, each registered under the
// directive's name (A1 to Z4; PACKENUM also under MINENUMSIZE).
void directive_a1();
void directive_a2();
void directive_a4();
void directive_a8();
void directive_align();
void directive_asmcpu();
void directive_asmmode();
void directive_calling();
void directive_codealign();
void directive_codepage();
void directive_fputype();
void directive_interfaces();
void directive_maxfpuregisters();
void directive_packenum();
void directive_minfpconstprec();
void directive_mode();
void directive_modeswitch();
void directive_multilinestringlineending();
void directive_multilinestringtrimleft();
void directive_namespace();
void directive_namespaces();
void directive_optimization();
void directive_packrecords();
void directive_packset();
void directive_syscall();
void directive_targetswitch();
void directive_textblock();
void directive_z1();
void directive_z2();
void directive_z4();

// WARN: a message name or number and a state (ON, OFF, ERROR, + or -);
// the state change is queued for the next token.
void directive_warn();
// RTTI: the clause and options stored in the module's rtti_directive.
void directive_rtti();

// ---------------------------------------------------------------------------
// Directives for messages, search paths, linking and the executable
// (directives_output.cpp).

// The other handlers of these directives, each registered under the
// directive's name (and its short form: D, L, R, M; FATAL also under STOP,
// ERROR also under ERRORC).  directive_without_effect serves the
// directives that do nothing here (REGION, ENDREGION, EXTERNALSYM, ...).
void directive_apptype();
void directive_copyright();
void directive_description();
void directive_error();
void directive_fatal();
void directive_frameworkpath();
void directive_hint();
void directive_imagebase();
void directive_includepath();
void directive_info();
void directive_librarypath();
void directive_link();
void directive_linkframework();
void directive_maxstacksize();
void directive_message();
void directive_minstacksize();
void directive_note();
void directive_objectpath();
void directive_screenname();
void directive_setpeflags();
void directive_setpeoptflags();
void directive_setpeosversion();
void directive_setpesubsysversion();
void directive_setpeuserversion();
void directive_threadname();
void directive_unitpath();
void directive_version();
void directive_wait();
void directive_warning();
void directive_without_effect();

// The rest of the comment printed as the text of the message number.
void user_message_directive(int32_t number);
// LINKLIB: a library name and an optional link mode after a comma.
void directive_linklib();
// RESOURCE, R: a resource file of the module.
void directive_resource();
// PASCALMAINNAME: the name of the program's main routine.
void directive_pascalmainname();
// MEMORY, M: stack size, heap minimum and heap maximum.
void directive_memory();
// A version number "major" or "major.minor" (each 0 to 65535) of the
// SETPE...VERSION directives; warning 2049 for another text.
struct tpeversion;
void read_version_number(tpeversion& version);

// One element of a switch list such as R+,I-: the letter (upper case) and
// its state ("+" or "-").  Defined by the switch unit (scanner/switches.cpp,
// declared with the switches in scanner/switches.h).
void handle_switch_letter(char letter, char state);

#endif
