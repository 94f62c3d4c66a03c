#ifndef ZEK_BASE_VERBOSE_H
#define ZEK_BASE_VERBOSE_H

// Numbered messages on their way to the screen: level letters and message
// states, counting, the verbosity filter, the error limit, the "-v" and
// "-Se" option letters, the redirect and bug-report files and the
// internal-error routine.  The status record and the hooks that write the
// lines are in comphook.h.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/cmsgs.h"
#include "base/comphook.h"
#include "base/globtype.h"

enum tmessagefilekind : uint8_t;

// ---------------------------------------------------------------------------
// Message states

// One change of a message's state.  Chains are built newest first.
struct tmessagestaterecord {
  tmessagestaterecord* next = nullptr;
  int32_t number = 0;
  tmsgstate state = ms_on;
};
using pmessagestaterecord = tmessagestaterecord*;

// ---------------------------------------------------------------------------
// Globals

// The message catalogue; created by setup_messages.
extern TMessage* message_catalogue;
// A message file named by the option reader, loaded by the next message
// call; empty when none is pending.
extern std::string pending_message_file_name;
// The level prefixes, in this order: fatal, error, warning, note, hint
// ("Fatal:", "Error:", "Warning:", "Note:", "Hint:" until reloaded from
// the catalogue).
extern std::string level_prefixes[5];
// Keys of the names cached in the status record; -1 when none.
extern int32_t last_status_module_index;
extern int32_t last_status_file_ref;
// The position messages report.
extern tfileposinfo current_source_position;
// While set the guarded message calls stay silent.
extern bool error_already_shown;
// Indentation of the node-tree printer.
extern std::string tree_indent;
// The parse-tree log "tree.log" of the routine compiler ("-vp").
extern bool tree_log_enabled;

// ---------------------------------------------------------------------------
// Services of the units above that the message output uses.  They are
// declared here, so that base/ includes nothing above it, and defined by
// their owners: the module registry (modules/fmodule.cpp) and the pending
// switch changes of the scanner (scanner/switches.cpp).

class tmodulebase;

// The loaded module registered under a module index (the module reference
// of positions); nil when none is.
tmodulebase* loaded_module_base(int32_t index);
// Whether a source file of the loaded module was found.
bool module_sources_available(const tmodulebase& module);
// Pushes a change of the message's state at the head of the pending chain
// (pending_state in scanner/switches.h); the scanner applies it before the
// next token.
void queue_message_state_change(int32_t number, tmsgstate state);

// Receives a message instead of the screen: (data, text, level, number).
using tmessagequeueproc = void (*)(void* data, const std::string& text, int32_t level,
                                   int32_t number);

// ---------------------------------------------------------------------------
// Message calls.  The number of text arguments is in the name; "$1" .. "$4"
// of the message text are replaced by them.  A queue callback receives the
// message whatever the verbosity, and nothing is written.

void emit_message(int32_t number, tmessagequeueproc queue = nullptr, void* data = nullptr);
void emit_message_1arg(int32_t number, const std::string& arg1, tmessagequeueproc queue = nullptr,
                       void* data = nullptr);
void emit_message_2args(int32_t number, const std::string& arg1, const std::string& arg2,
                        tmessagequeueproc queue = nullptr, void* data = nullptr);
void emit_message_3args(int32_t number, const std::string& arg1, const std::string& arg2,
                        const std::string& arg3, tmessagequeueproc queue = nullptr,
                        void* data = nullptr);
void emit_message_4args(int32_t number, const std::string& arg1, const std::string& arg2,
                        const std::string& arg3, const std::string& arg4,
                        tmessagequeueproc queue = nullptr, void* data = nullptr);

// The same at an explicit position; current_source_position is restored
// afterwards unless the call ends with an exception.
void emit_message_at(const tfileposinfo& pos, int32_t number, tmessagequeueproc queue = nullptr,
                     void* data = nullptr);
void emit_message_at_1arg(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                          tmessagequeueproc queue = nullptr, void* data = nullptr);
void emit_message_at_2args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, tmessagequeueproc queue = nullptr,
                           void* data = nullptr);
void emit_message_at_3args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, const std::string& arg3,
                           tmessagequeueproc queue = nullptr, void* data = nullptr);
void emit_message_at_4args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, const std::string& arg3,
                           const std::string& arg4, tmessagequeueproc queue = nullptr,
                           void* data = nullptr);

// Silent while error_already_shown is set; set it when the call counted an
// error.
void emit_message_guarded(int32_t number);
void emit_message_guarded_1arg(int32_t number, const std::string& arg1);
void emit_message_guarded_2args(int32_t number, const std::string& arg1, const std::string& arg2);
void emit_message_guarded_3args(int32_t number, const std::string& arg1, const std::string& arg2,
                                const std::string& arg3);
void emit_message_guarded_at(const tfileposinfo& pos, int32_t number);
void emit_message_guarded_at_1arg(const tfileposinfo& pos, int32_t number,
                                  const std::string& arg1);
void emit_message_guarded_at_2args(const tfileposinfo& pos, int32_t number,
                                   const std::string& arg1, const std::string& arg2);
void emit_message_guarded_at_3args(const tfileposinfo& pos, int32_t number,
                                   const std::string& arg1, const std::string& arg2,
                                   const std::string& arg3);

// A free text with an explicit level.  It is counted whatever the verbosity.
void emit_text(int32_t level, const std::string& text);
// A catalogue text with its level letters: the core of the message calls.
void emit_numbered_text(std::string text, int32_t number, tmessagequeueproc queue = nullptr,
                        void* data = nullptr);
// The catalogue text of the number, level letters kept, "$n" not replaced.
std::string message_text(int32_t number);

int32_t counted_errors();
// Whether an error was counted in this compile.
inline bool errors_counted() { return counted_errors() != 0; }
void count_error();
// Whether a message of this level is shown (the check-verbosity hook).
bool verbosity_accepts(int32_t level);

// Reports an internal error, counts an error and raises ECompilerAbort.
[[noreturn]] void report_internal_error(int32_t code);
[[noreturn]] void report_internal_error_with_text(int32_t code, const std::string& text);
// The one routine every abstract operation calls until a subclass
// overrides it: internal error 211 naming the operation.
[[noreturn]] void abstract_method_error(const char* operation);

// For a check inside a destructor, which must not throw: the internal error
// is shown and counted (the compile ends with errors) and the call returns.
void report_internal_error_in_destructor(int32_t code) noexcept;
// For a check in clean-up code that destructors also run: while an
// exception unwinds, the internal error is shown and counted and the call
// returns, so that the abort already on its way goes on; otherwise it is
// report_internal_error.
void report_internal_error_in_cleanup(int32_t code);

// Runs clean-up work from a destructor, which must not throw: an abort the
// work raises has shown and counted its message already, so it ends here
// (an abort that is unwinding goes on).
template <class F>
void run_cleanup(F&& work) noexcept {
  try {
    work();
  } catch (const ECompilerAbort&) {
  } catch (const ECompilerAbortSilent&) {
  }
}

// Refreshes the status and calls the status hook; raises ECompilerAbort
// when it asks to stop and EControlCAbort after an interrupt.
void check_status();
// Copies the current position and its module's names into the status.
void refresh_status();

// Applies a "-v" argument; false when an "m" list names an unknown message.
bool parse_verbosity_letters(const std::string& text);
// Applies a "-Se" argument.
void parse_error_options(const std::string& text);
// Deletes text up to and including index position, moves position past the
// end and queues the state for every number of the comma list left in the
// text; false at the first item that is not a message number.
bool set_message_states_from_list(std::string& text, std::size_t& position, tmsgstate state);
// Resets every message to its global state, then applies the chain (the
// first record of each number only).
void apply_message_states(const tmessagestaterecord* chain);
// Frees every record of the chain and leaves it nil.
void free_message_state_list(tmessagestaterecord*& chain);
// Sets one message's state; false when the number is not in the catalogue.
bool set_message_state(int32_t number, tmsgstate state);
// The message's state byte: global state in the high nibble, current in
// the low one.
uint8_t message_state_of(int32_t number);

// Sends the messages to the file (appending) instead of standard output.
void open_redirect_file(const std::string& name);
// Opens "zekdebug.txt" in the current directory (appending).
void open_bug_report_file();
// Both files are claimed as outputs of the run (base/cfileutl.h) once
// open; a plain file takes its lines when it is closed, a device or a pipe
// at once.  A message file that turns out to be a file the compile reads
// is given up: closed untouched (removed when its opening made it), its
// held lines written where the messages went before.
void give_up_message_file(tmessagefilekind kind);
void close_message_files();
void flush_message_output();

void load_pending_message_file();
// Replaces catalogue texts from a message file; the built-in texts stay
// for every number the file does not hold, and all of them when the file
// is rejected.
void load_message_file(const std::string& name);
void load_level_prefixes();

void setup_messages();
void release_messages();

void indent_more();
void indent_less();

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_abstract_method_called = 211;

#endif
