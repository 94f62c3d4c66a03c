/*
 * Turns message numbers and free texts into finished message lines, counts errors, warnings, notes
 * and hints, and passes each visible line to comment_hook or to a caller's queue. The numbered
 * calls meet in emit_numbered_text_args, where the letters in front of the catalogue text give the
 * level, the counting and the stop flag before macros and arguments are filled in. The verbosity
 * mask, the counters, the reported position and the two output files are shared through
 * compile_status. Compilation is ended by throwing ECompilerAbort. setup_messages has to run
 * first, because it creates the catalogue and resets the status; release_messages frees the
 * catalogue and closes the files.
 */
#include "base/verbose.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string_view>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/cstores.h"
#include "base/cutils.h"
#include "base/finput.h"
#include "base/globutil.h"
#include "msgidx.h"

// Owned here: setup_messages creates it and release_messages deletes it and sets it back to null.
// Code that reads the catalogue tests for null first, so a message asked for outside that span
// still gets the "msg nr" text.
TMessage* message_catalogue = nullptr;
// A file name left here is loaded when the next message text is fetched, and is then cleared.
std::string pending_message_file_name;
// The order fatal, error, warning, note, hint is shared with level_prefix_max and with the five
// catalogue numbers from msg_general_prefix_fatal on; load_level_prefixes relies on all three
// agreeing.
std::string level_prefixes[5] = {"Fatal:", "Error:", "Warning:", "Note:", "Hint:"};
// Module and file of the last full refresh. refresh_status skips the name look-ups while the
// current position still has the same pair.
int32_t last_status_module_index = -1;
int32_t last_status_file_ref = -1;
tfileposinfo current_source_position;
// Set once a guarded call has raised the error count. While it is set, the guarded calls emit
// nothing, so one mistake does not bring a series of follow-up errors.
bool error_already_shown = false;
std::string tree_indent;
bool tree_log_enabled = false;

namespace {

// Longest length in characters for the module name in the status record and for tree_indent.
constexpr std::size_t short_string_max = 255;
// Longest text of each level prefix: fatal, error, warning, note, hint.
constexpr std::size_t level_prefix_max[5] = {6, 6, 8, 5, 5};
// Longest module state name kept in the status record.
constexpr std::size_t state_name_max = 32;

// The text cut to at most max characters.
std::string cut_text(std::string_view text, std::size_t max) {
  return std::string(text.substr(0, max));
}

// Reads the whole text as an unsigned decimal number that fits int32.
bool read_decimal(const std::string& text, std::size_t first, std::size_t last, int32_t& value) {
  // An empty range is no number, so "" and the gap in "5,,7" are refused.
  if (first >= last) return false;
  int64_t result = 0;
  for (std::size_t i = first; i < last; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit sum from overflowing, however long the text is:
    // before a step the value is at most 2147483647, and ten times that plus 9 still fits.
    // "2147483648" is refused at its last digit. The caller's value is untouched on failure.
    if (result > std::numeric_limits<int32_t>::max()) return false;
  }
  value = static_cast<int32_t>(result);
  return true;
}

bool read_decimal(const std::string& text, int32_t& value) {
  return read_decimal(text, 0, text.size(), value);
}

// "$1" .. "$9" become the arguments; the arguments are not scanned again.
// A placeholder without an argument stays as it is.
void replace_placeholders(std::string& text, const std::string_view* args, int32_t arg_count) {
  // Without arguments the text stays as it is, "$1" included.
  if (arg_count == 0) return;
  std::size_t dollar = text.find('$');
  if (dollar == std::string::npos) return;
  std::string result;
  result.reserve(text.size() + 32);
  std::size_t copied = 0;
  // A "$" as the last character ends the loop, since no digit can follow it; the append after the
  // loop copies it with the rest of the text.
  while (dollar != std::string::npos && dollar + 1 < text.size()) {
    const char digit = text[dollar + 1];
    // With two arguments "$1" and "$2" are replaced, while "$3" gives index 2, which is not below
    // 2, and stays in the text.
    if (digit >= '1' && digit <= '9' && digit - '1' < arg_count) {
      result.append(text, copied, dollar - copied);
      result += args[digit - '1'];
      // Two characters are skipped, the "$" and its digit. The search goes on in the old text and
      // arguments go into result, so a "$2" inside an argument is left alone.
      copied = dollar + 2;
      dollar = text.find('$', copied);
    } else {
      // The search resumes at the very next character, so in "$$1" the first "$" is kept and "$1"
      // is still replaced.
      dollar = text.find('$', dollar + 1);
    }
  }
  result.append(text, copied, std::string::npos);
  text.swap(result);
}

// The stored text of a number, level letters kept; "msg nr <number>" for a
// number without text.
std::string catalogue_text(int32_t number) {
  if (message_catalogue == nullptr) return "msg nr " + decimal_text(number);
  return message_catalogue->get_text(number);
}

// Level letters, counting and the stop flag of a catalogue text; the
// letters and the "_" after them are cut off the text.
int32_t take_level_letters(std::string& text, int32_t number, bool& stop) {
  TCompilerStatus& st = compile_status;
  int32_t level = 0;
  stop = false;
  // A text without an underscore has level 0 and is returned uncut, with nothing counted.
  const std::size_t underscore = text.find('_');
  if (underscore == std::string::npos) return 0;
  // At most four letters count as level letters. "EX_text" has its underscore at index 2 and gives
  // vl_error with vl_tools; an underscore at index 5 or later gives level 0.
  if (underscore < 5) {
    for (std::size_t i = 0; i < underscore; ++i) {
      switch (upper_char(text[i])) {
        case 'C': level |= vl_conditional; break;
        case 'D': level |= vl_debug; break;
        case 'I': level |= vl_info; break;
        case 'L': level |= vl_line_info; break;
        case 'O': level |= vl_normal; break;
        case 'T': level |= vl_tried; break;
        case 'U': level |= vl_unit_info; break;
        case 'X': level |= vl_tools; break;
        case 'F':
          level |= vl_fatal;
          count_error();
          stop = true;
          break;
        // Stops the compilation without counting an error and without adding a level bit of its
        // own.
        case 'S': stop = true; break;
        case 'E':
          level |= vl_error;
          count_error();
          break;
        case 'W':
        case 'N':
        case 'H': {
          // Warnings, notes and hints are the levels whose state can be changed per message. The
          // comparison uses the low four bits of the state, so the higher bits make no difference
          // here.
          const int32_t state = message_state_of(number) & 0x0F;
          // A message switched to error is counted as one whether or not it will be shown. One
          // that is switched off adds neither a level bit nor a count.
          if (state == ms_error) {
            level |= vl_error;
            count_error();
          } else if (state != ms_off) {
            const char letter = upper_char(text[i]);
            const int32_t bit = letter == 'W' ? vl_warning : letter == 'N' ? vl_note : vl_hint;
            level |= bit;
            // A warning, note or hint hidden by the verbosity is not counted, and so cannot become
            // an error either. Promotion changes which counter rises, not the level: with
            // warnings_as_errors a shown "W_" message raises error_total, leaves warning_total
            // alone and is still passed on as vl_warning.
            if (verbosity_accepts(bit)) {
              const bool promoted = letter == 'W'   ? st.warnings_as_errors
                                    : letter == 'N' ? st.notes_as_errors
                                                    : st.hints_as_errors;
              if (promoted)
                count_error();
              else if (letter == 'W')
                ++st.warning_total;
              else if (letter == 'N')
                ++st.note_total;
              else
                ++st.hint_total;
            }
          }
          break;
        }
        default: break;
      }
    }
  }
  // Cuts the letters together with the underscore, so "W_Unused" becomes "Unused".
  text.erase(0, underscore + 1);
  return level;
}

// Stops the compilation once the error limit is reached.
void check_error_limit() {
  TCompilerStatus& st = compile_status;
  // The stopped flag has to be set before the message below is emitted: that message comes back
  // through this function, and without the flag it would call itself again and again. With a limit
  // of 1 the first error already ends the compilation.
  if (st.error_total >= st.error_limit && !st.stopped) {
    st.stopped = true;
    emit_message_1arg(msg_unit_there_were_errors_compiling_module_stopping,
                      decimal_text(st.error_total));
    throw ECompilerAbort();
  }
}

// The message core.  The build macros are expanded before the arguments
// are put in, so that an argument (a file name, an identifier) is never
// itself taken for a macro.
void emit_numbered_text_args(std::string& text, int32_t number, const std::string_view* args,
                             int32_t arg_count, tmessagequeueproc queue, void* data) {
  check_interrupt();
  TCompilerStatus& st = compile_status;
  bool stop = false;
  // Errors are counted here, before the verbosity is tested, so a hidden error still adds to
  // error_total.
  int32_t level = take_level_letters(text, number, stop);
  // A caller that passes a queue receives the message even when the verbosity would hide it.
  if (!verbosity_accepts(level) && queue == nullptr) {
    // A hidden fatal message still ends the compilation: its callers do
    // not expect to continue.
    if (stop) throw ECompilerAbort();
    return;
  }
  // Any of the low twelve level bits also brings in vl_line_info. It is added after the verbosity
  // test, so the extra bit cannot make a hidden message visible.
  if ((level & 0xFFF) != 0) level |= vl_line_info;
  // Brings the position and file names in compile_status up to date before the message is handed
  // on.
  refresh_status();
  expand_build_macros(text, false);
  replace_placeholders(text, args, arg_count);
  // The number goes in front after macros and arguments are done, giving for example "(1234)
  // text". Messages with the vl_normal bit are left without it.
  if (st.show_message_numbers && (level & vl_normal) == 0) {
    text.insert(0, "(" + decimal_text(number) + ") ");
  }
  // The queue gets the finished text. The counters have already been raised, but neither the stop
  // flag nor the error limit is acted on along this path.
  if (queue != nullptr) {
    queue(data, text, level, number);
    return;
  }
  // The hook runs first, so a fatal message is passed on before the exception is thrown; a true
  // answer from the hook ends the compilation as well.
  if (comment_hook(level, text) || stop) throw ECompilerAbort();
  check_error_limit();
}

void emit_with_args(int32_t number, const std::string_view* args, int32_t arg_count,
                    tmessagequeueproc queue, void* data) {
  // Has to come before the text is fetched, so that the first message after a file was named
  // already uses that file.
  load_pending_message_file();
  std::string text = catalogue_text(number);
  emit_numbered_text_args(text, number, args, arg_count, queue, data);
}

void emit_at_with_args(const tfileposinfo& pos, int32_t number, const std::string_view* args,
                       int32_t arg_count, tmessagequeueproc queue, void* data) {
  // refresh_status reads the position from this global, so a message for another place swaps it in
  // for the length of the call.
  const tfileposinfo saved = current_source_position;
  current_source_position = pos;
  emit_with_args(number, args, arg_count, queue, data);
  current_source_position = saved;
}

void emit_guarded_with_args(int32_t number, const std::string_view* args, int32_t arg_count) {
  if (error_already_shown) return;
  // Comparing the count before and after tells whether this message was an error. A plain warning
  // leaves the flag alone, while one promoted to an error sets it.
  const int32_t errors = compile_status.error_total;
  emit_with_args(number, args, arg_count, nullptr, nullptr);
  if (compile_status.error_total != errors) error_already_shown = true;
}

void emit_guarded_at_with_args(const tfileposinfo& pos, int32_t number,
                               const std::string_view* args, int32_t arg_count) {
  if (error_already_shown) return;
  const int32_t errors = compile_status.error_total;
  emit_at_with_args(pos, number, args, arg_count, nullptr, nullptr);
  if (compile_status.error_total != errors) error_already_shown = true;
}

// Internal errors of the base services arrive with a wider number.
void base_internal_error(int64_t number) { report_internal_error(static_cast<int32_t>(number)); }

}  // namespace

// ---------------------------------------------------------------------------
// Message calls

void emit_message(int32_t number, tmessagequeueproc queue, void* data) {
  emit_with_args(number, nullptr, 0, queue, data);
}

void emit_message_1arg(int32_t number, const std::string& arg1, tmessagequeueproc queue,
                       void* data) {
  // The views point into the caller's strings and the array lives on the stack, so both last just
  // as long as this call; the argument text is copied into the message before it returns.
  const std::string_view args[] = {arg1};
  emit_with_args(number, args, 1, queue, data);
}

void emit_message_2args(int32_t number, const std::string& arg1, const std::string& arg2,
                        tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2};
  emit_with_args(number, args, 2, queue, data);
}

void emit_message_3args(int32_t number, const std::string& arg1, const std::string& arg2,
                        const std::string& arg3, tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2, arg3};
  emit_with_args(number, args, 3, queue, data);
}

void emit_message_4args(int32_t number, const std::string& arg1, const std::string& arg2,
                        const std::string& arg3, const std::string& arg4,
                        tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2, arg3, arg4};
  emit_with_args(number, args, 4, queue, data);
}

void emit_message_at(const tfileposinfo& pos, int32_t number, tmessagequeueproc queue,
                     void* data) {
  emit_at_with_args(pos, number, nullptr, 0, queue, data);
}

void emit_message_at_1arg(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                          tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1};
  emit_at_with_args(pos, number, args, 1, queue, data);
}

void emit_message_at_2args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2};
  emit_at_with_args(pos, number, args, 2, queue, data);
}

void emit_message_at_3args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, const std::string& arg3,
                           tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2, arg3};
  emit_at_with_args(pos, number, args, 3, queue, data);
}

void emit_message_at_4args(const tfileposinfo& pos, int32_t number, const std::string& arg1,
                           const std::string& arg2, const std::string& arg3,
                           const std::string& arg4, tmessagequeueproc queue, void* data) {
  const std::string_view args[] = {arg1, arg2, arg3, arg4};
  emit_at_with_args(pos, number, args, 4, queue, data);
}

// The guarded calls take no queue, so their messages go through the hook, the stop flag and the
// error limit.
void emit_message_guarded(int32_t number) { emit_guarded_with_args(number, nullptr, 0); }

void emit_message_guarded_1arg(int32_t number, const std::string& arg1) {
  const std::string_view args[] = {arg1};
  emit_guarded_with_args(number, args, 1);
}

void emit_message_guarded_2args(int32_t number, const std::string& arg1,
                                const std::string& arg2) {
  const std::string_view args[] = {arg1, arg2};
  emit_guarded_with_args(number, args, 2);
}

void emit_message_guarded_3args(int32_t number, const std::string& arg1, const std::string& arg2,
                                const std::string& arg3) {
  const std::string_view args[] = {arg1, arg2, arg3};
  emit_guarded_with_args(number, args, 3);
}

void emit_message_guarded_at(const tfileposinfo& pos, int32_t number) {
  emit_guarded_at_with_args(pos, number, nullptr, 0);
}

void emit_message_guarded_at_1arg(const tfileposinfo& pos, int32_t number,
                                  const std::string& arg1) {
  const std::string_view args[] = {arg1};
  emit_guarded_at_with_args(pos, number, args, 1);
}

void emit_message_guarded_at_2args(const tfileposinfo& pos, int32_t number,
                                   const std::string& arg1, const std::string& arg2) {
  const std::string_view args[] = {arg1, arg2};
  emit_guarded_at_with_args(pos, number, args, 2);
}

void emit_message_guarded_at_3args(const tfileposinfo& pos, int32_t number,
                                   const std::string& arg1, const std::string& arg2,
                                   const std::string& arg3) {
  const std::string_view args[] = {arg1, arg2, arg3};
  emit_guarded_at_with_args(pos, number, args, 3);
}

// Emits a free text whose level the caller gives as bits, so no letters are read from it and no
// arguments are filled in. Counting comes before the verbosity test and depends on the bits alone:
// a hidden warning is counted here, unlike a numbered one. A text with several level bits is
// counted once, in the order error, warning, note, hint.
void emit_text(int32_t level, const std::string& text) {
  check_interrupt();
  TCompilerStatus& st = compile_status;
  if ((level & (vl_fatal | vl_error)) != 0 ||
      ((level & vl_warning) != 0 && st.warnings_as_errors) ||
      ((level & vl_note) != 0 && st.notes_as_errors) ||
      ((level & vl_hint) != 0 && st.hints_as_errors)) {
    count_error();
  } else if ((level & vl_warning) != 0) {
    ++st.warning_total;
  } else if ((level & vl_note) != 0) {
    ++st.note_total;
  } else if ((level & vl_hint) != 0) {
    ++st.hint_total;
  }
  const bool stop = (level & vl_fatal) != 0;
  if (!verbosity_accepts(level)) {
    // As for numbered messages, a hidden fatal text still ends the compile.
    if (stop) throw ECompilerAbort();
    return;
  }
  if ((level & 0xFFF) != 0) level |= vl_line_info;
  refresh_status();
  // Macro expansion changes its string in place, so it works on a copy of the caller's text.
  std::string line = text;
  expand_build_macros(line, false);
  if (comment_hook(level, line) || stop) throw ECompilerAbort();
  check_error_limit();
}

// Runs a text the caller already holds through the message core. The text still needs its level
// letters in front; it comes by value because the core cuts and fills it in place. Placeholders
// stay, as there are no arguments.
void emit_numbered_text(std::string text, int32_t number, tmessagequeueproc queue, void* data) {
  emit_numbered_text_args(text, number, nullptr, 0, queue, data);
}

// Returns the stored text with its level letters and underscore still in front and its
// placeholders unfilled. Nothing is counted or emitted.
std::string message_text(int32_t number) {
  load_pending_message_file();
  return catalogue_text(number);
}

int32_t counted_errors() { return compile_status.error_total; }

void count_error() { ++compile_status.error_total; }

bool verbosity_accepts(int32_t level) { return check_verbosity_hook(level); }

// ---------------------------------------------------------------------------
// Internal errors and status

void report_internal_error(int32_t code) { report_internal_error_with_text(code, std::string()); }

// Does not return: it reports through the hook, counts the error and then throws ECompilerAbort.
// The refresh comes first so that the status holds the current position when the hook is called.
void report_internal_error_with_text(int32_t code, const std::string& text) {
  refresh_status();
  internal_error_text_hook(code, text);
  count_error();
  throw ECompilerAbort();
}

void abstract_method_error(const char* operation) {
  report_internal_error_with_text(ie_abstract_method_called,
                                  std::string("abstract method called: ") + operation);
}

// A destructor must not let an exception out, so the error is reported and counted but the abort
// ends here. An exception of another type would end the program, because the function is noexcept.
void report_internal_error_in_destructor(int32_t code) noexcept {
  try {
    report_internal_error(code);
  } catch (const ECompilerAbort&) {
  }
}

void report_internal_error_in_cleanup(int32_t code) {
  // Throwing while another exception unwinds the stack would terminate the program. During
  // unwinding the error is therefore just reported; otherwise it aborts the compilation as usual.
  if (std::uncaught_exceptions() > 0)
    report_internal_error_in_destructor(code);
  else
    report_internal_error(code);
}

void check_status() {
  check_interrupt();
  refresh_status();
  if (status_hook()) throw ECompilerAbort();
}

void refresh_status() {
  TCompilerStatus& st = compile_status;
  const tfileposinfo& pos = current_source_position;
  st.position_line = pos.line;
  st.position_column = pos.column;
  // Line and column are copied on each call, while the costlier name look-ups below run when the
  // module or the file has changed.
  if (pos.moduleindex == last_status_module_index && pos.fileindex == last_status_file_ref) return;
  tmodulebase* module = loaded_module_base(pos.moduleindex);
  // Without a module or its file table the previous names stay in the status. The remembered pair
  // is not updated either, so the next call tries again.
  if (module == nullptr || !module->source_files) return;
  const tinputfilemanager& files = *module->source_files;
  st.module_name = cut_text(module->module_name, short_string_max);
  // The file names whole: a position names a file an editor opens.
  st.unit_file_name = module->unit_file_name;
  st.module_state_name = cut_text(module_state_display_name(module->state), state_name_max);
  st.source_name = files.name_of_index(pos.fileindex);
  std::string path = files.path_of_index(pos.fileindex);
  // A path that does not start with the directory separator is taken as relative and gets the
  // current directory in front; an empty path becomes that directory alone.
  if (path.empty() || path[0] != host_dir_sep()) path.insert(0, cached_current_dir());
  st.source_path = path;
  st.sources_available = module_sources_available(*module);
  // When no source name was found, 0 is remembered instead of the index, so a later call with a
  // nonzero file index looks the name up again.
  last_status_file_ref = st.source_name.empty() ? 0 : pos.fileindex;
  last_status_module_index = module->unit_index;
}

// ---------------------------------------------------------------------------
// Option letters

bool parse_verbosity_letters(const std::string& text) {
  TCompilerStatus& st = compile_status;
  int32_t number = 0;
  // A text of digits alone replaces the whole mask. "0" therefore gives 0, which the check at the
  // end turns into vl_default.
  if (read_decimal(text, number)) {
    st.verbosity_mask = number;
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char letter = upper_char(text[i]);
      bool on = true;
      // A sign belongs to the letter before it and a missing sign means on: "w-n" clears the
      // warning bit and then sets the note bit. The extra step of i keeps the sign from being read
      // as a letter.
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
        on = text[i + 1] == '+';
        ++i;
      }
      int32_t bit = 0;
      switch (letter) {
        // Replaces the mask, so the level letters before it lose their effect while those after it
        // still count.
        case '0': st.verbosity_mask = vl_default; break;
        case 'A': st.verbosity_mask = vl_all; break;
        case 'B': st.full_file_names = on; break;
        case 'C': bit = vl_conditional; break;
        case 'D': bit = vl_debug; break;
        case 'E': bit = vl_error; break;
        case 'H': bit = vl_hint; break;
        case 'I': bit = vl_info; break;
        case 'J': bit = vl_main_source; break;
        case 'L': bit = vl_status; break;
        case 'N': bit = vl_note; break;
        case 'S': bit = vl_timestamps; break;
        case 'T': bit = vl_tried; break;
        case 'U': bit = vl_unit_info; break;
        case 'W': bit = vl_warning; break;
        case 'X': bit = vl_tools; break;
        // Takes the rest of the text as a list of message numbers: "m5,7" switches 5 and 7 off and
        // "m-5,7" switches them on again. The list function consumes its string, hence the copy,
        // and i is moved to the end because no letters are left to read.
        case 'M': {
          std::string list = text;
          if (!set_message_states_from_list(list, i, on ? ms_off_global : ms_on_global))
            return false;
          i = text.size();
          break;
        }
        case 'P': tree_log_enabled = on; break;
        case 'Q': st.show_message_numbers = on; break;
        // Both settings move together, so "zr-" leaves use_stderr off although z had turned it on.
        case 'R':
          st.gcc_style = on;
          st.use_stderr = on;
          break;
        case 'V': open_bug_report_file(); break;
        case 'Z': st.use_stderr = on; break;
        default: break;
      }
      // Letters that set a flag or do their work directly leave bit at 0 and do not touch the mask
      // here.
      if (bit != 0) {
        if (on)
          st.verbosity_mask |= bit;
        else
          st.verbosity_mask &= ~bit;
      }
    }
  }
  if (st.verbosity_mask == 0) st.verbosity_mask = vl_default;
  return true;
}

void parse_error_options(const std::string& text) {
  TCompilerStatus& st = compile_status;
  // The option without a value means stopping at the first error.
  if (text.empty()) {
    st.error_limit = 1;
    return;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      std::size_t end = i;
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      int32_t limit = 0;
      // A run of digits too large for int32 falls back to 1. "3w" sets the limit to 3 and then
      // makes warnings count as errors.
      st.error_limit = read_decimal(text, i, end, limit) ? limit : 1;
      i = end;
      continue;
    }
    bool* flag = nullptr;
    int32_t bit = 0;
    switch (lower_char(c)) {
      case 'h': flag = &st.hints_as_errors; bit = vl_hint; break;
      case 'n': flag = &st.notes_as_errors; bit = vl_note; break;
      case 'w': flag = &st.warnings_as_errors; bit = vl_warning; break;
      default: break;
    }
    if (flag != nullptr) {
      // Clearing a flag leaves the verbosity bit as it is, so the messages stay visible and go
      // back to their own counters.
      if (i + 1 < text.size() && text[i + 1] == '-') {
        *flag = false;
        ++i;
      } else {
        *flag = true;
        // Makes the level visible as well: numbered messages hidden by the verbosity are not
        // counted, so without this bit they could not count as errors.
        st.verbosity_mask |= bit;
      }
    }
    ++i;
  }
}

// Reads a comma list that starts just after position and removes each item from text once it is
// accepted. The first item that is no number, or whose number is not in the catalogue, ends the
// work with false; items before it stay queued and the rest stays in text. An empty list succeeds,
// and so does a trailing comma, since "5," leaves nothing to read.
bool set_message_states_from_list(std::string& text, std::size_t& position, tmsgstate state) {
  text.erase(0, position + 1);
  position = text.size();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    int32_t number = 0;
    const bool valid =
        read_decimal(text, 0, comma == std::string::npos ? text.size() : comma, number) &&
        message_catalogue != nullptr && message_catalogue->has_message(number);
    if (!valid) return false;
    // The change is queued here and not made in the catalogue directly.
    queue_message_state_change(number, state);
    text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Message states

void apply_message_states(const tmessagestaterecord* chain) {
  if (message_catalogue == nullptr) return;
  // States are rebuilt from the start each time, so a change no longer in the chain loses its
  // effect. A null chain leaves just the reset states.
  message_catalogue->reset_states();
  if (chain == nullptr) return;
  THashSet seen(64, true, false);
  for (const tmessagestaterecord* record = chain; record != nullptr; record = record->next) {
    bool found = false;
    seen.lookup_or_insert_reporting(&record->number, sizeof record->number, found);
    // The first record for a number wins and later ones are skipped: with 5 off followed by 5 on,
    // message 5 ends up off.
    if (!found) set_message_state(record->number, record->state);
  }
}

// Frees the whole chain and leaves the caller's pointer null, so a second call does nothing.
void free_message_state_list(tmessagestaterecord*& chain) {
  while (chain != nullptr) {
    tmessagestaterecord* next = chain->next;
    delete chain;
    chain = next;
  }
}

// False when there is no catalogue or when the catalogue refuses the number or state.
bool set_message_state(int32_t number, tmsgstate state) {
  return message_catalogue != nullptr && message_catalogue->set_state(number, state);
}

uint8_t message_state_of(int32_t number) {
  // A number outside the catalogue has no state of its own: it is on.
  if (message_catalogue == nullptr || !message_catalogue->is_valid_number(number))
    return ms_on_global;
  return message_catalogue->state_of(number);
}

// ---------------------------------------------------------------------------
// Output files

namespace {

// Whether the redirect and bug-report files were made by their opening:
// one that is given up is then removed again.
bool redirect_file_made = false;
bool bug_report_file_made = false;
std::string redirect_file_name;

void put_text(std::FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
}

bool plain_file_missing(const std::string& name) {
  struct stat status;
  // Any failure of stat counts as missing, not just an absent file.
  return ::stat(name.c_str(), &status) != 0;
}

// Writes the held lines to the file and closes it.
void write_held_and_close(std::FILE*& file, bool& held, std::string& lines) {
  // Lines are waiting just when the file was held; otherwise they were written as they came. The
  // pointer, flag and lines are references into the status record, so it is left in the closed
  // state.
  if (held && !lines.empty()) put_text(file, lines);
  std::fclose(file);
  file = nullptr;
  held = false;
  lines.clear();
}

}  // namespace

void open_redirect_file(const std::string& name) {
  TCompilerStatus& st = compile_status;
  // The lines held for a file named before go to the one named now (the
  // options are read twice, so the same file is named again); a file that
  // its opening made and that no longer takes the lines is removed.
  std::string held_lines;
  bool made_before = false;
  if (st.redirect_open) {
    held_lines = std::move(st.redirect_lines);
    st.redirect_lines.clear();
    std::fclose(st.redirect_file);
    st.redirect_file = nullptr;
    st.redirect_open = false;
    release_option_output(mfk_redirect);
    // A file that was not held already has its lines on disk and is kept. When the same name is
    // opened again the file now exists, so made_before carries over the knowledge that the first
    // opening made it.
    if (redirect_file_made && st.redirect_held) {
      if (redirect_file_name == name)
        made_before = true;
      else
        remove_output_file(redirect_file_name);
    }
    st.redirect_held = false;
  }
  // Must be asked before fopen, because mode "a" creates a file that is not there.
  const bool missing = plain_file_missing(name);
  st.redirect_file = std::fopen(name.c_str(), "a");
  st.redirect_open = st.redirect_file != nullptr;
  if (!st.redirect_open) {
    // If the new file cannot be opened, the lines held for the previous one go to the console
    // instead of being lost.
    if (!held_lines.empty()) put_text(st.use_stderr ? stderr : stdout, held_lines);
    return;
  }
  redirect_file_made = missing || made_before;
  redirect_file_name = name;
  // A device or a pipe is no file the compile reads: it takes each line
  // at once.
  st.redirect_held = !is_special_output(name);
  st.redirect_lines = std::move(held_lines);
  if (!st.redirect_held && !st.redirect_lines.empty()) {
    put_text(st.redirect_file, st.redirect_lines);
    st.redirect_lines.clear();
  }
  // Now that the file exists, by its identity: refused when it is a file
  // the compile reads.
  claim_option_output(name, mfk_redirect);
}

void open_bug_report_file() {
  TCompilerStatus& st = compile_status;
  // Repeated requests keep the first opening, so the heading is put in once.
  if (st.bug_report_open) return;
  const std::string name = "zekdebug.txt";
  const bool missing = plain_file_missing(name);
  st.bug_report_file = std::fopen(name.c_str(), "a");
  if (st.bug_report_file == nullptr) return;
  bug_report_file_made = missing;
  st.bug_report_open = true;
  st.bug_report_held = !is_special_output(name);
  // The heading is treated like any other line: it waits while the file is held and is written at
  // once to a special output.
  st.bug_report_lines = "ZEK bug report file\n";
  if (!st.bug_report_held) {
    put_text(st.bug_report_file, st.bug_report_lines);
    st.bug_report_lines.clear();
  }
  claim_option_output(name, mfk_bug_report);
}

void give_up_message_file(tmessagefilekind kind) {
  TCompilerStatus& st = compile_status;
  if (kind == mfk_redirect && st.redirect_open) {
    // The lines are moved out first, because the fields are reset before the text is written to
    // the console.
    const std::string lines = std::move(st.redirect_lines);
    std::fclose(st.redirect_file);
    st.redirect_file = nullptr;
    st.redirect_open = false;
    st.redirect_held = false;
    st.redirect_lines.clear();
    // The messages held for it are not lost: they go where the others go.
    if (!lines.empty()) put_text(st.use_stderr ? stderr : stdout, lines);
    // A file that was there before the opening stays. One made by it is removed, after it has been
    // closed.
    if (redirect_file_made) remove_output_file(redirect_file_name);
  } else if (kind == mfk_bug_report && st.bug_report_open) {
    std::fclose(st.bug_report_file);
    st.bug_report_file = nullptr;
    st.bug_report_open = false;
    st.bug_report_held = false;
    // Lines held for the bug report are dropped, unlike those of the redirect file.
    st.bug_report_lines.clear();
    if (bug_report_file_made) remove_output_file("zekdebug.txt");
  }
}

// Lines still held reach their files here. A second call does nothing, because the open flags are
// cleared.
void close_message_files() {
  TCompilerStatus& st = compile_status;
  if (st.redirect_open) {
    write_held_and_close(st.redirect_file, st.redirect_held, st.redirect_lines);
    st.redirect_open = false;
  }
  if (st.bug_report_open) {
    write_held_and_close(st.bug_report_file, st.bug_report_held, st.bug_report_lines);
    st.bug_report_open = false;
  }
}

void flush_message_output() {
  const TCompilerStatus& st = compile_status;
  if (st.use_stderr) return;
  if (st.redirect_open)
    std::fflush(st.redirect_file);
  else
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------
// Message files and prefixes

void load_pending_message_file() {
  if (pending_message_file_name.empty()) return;
  const std::string name = pending_message_file_name;
  // Cleared before loading, so a message emitted during the load does not start the same load
  // again.
  pending_message_file_name.clear();
  load_message_file(name);
}

void load_message_file(const std::string& name) {
  if (message_catalogue == nullptr) return;
  // Brings back the built-in texts first if an earlier file replaced them, so that texts from two
  // files do not mix. A failed load below returns to them as well.
  if (!message_catalogue->holds_builtin_text) load_builtin_messages(*message_catalogue);
  if (!message_catalogue->load_file(name)) load_builtin_messages(*message_catalogue);
  load_level_prefixes();
}

void load_level_prefixes() {
  for (int32_t i = 0; i < 5; ++i) {
    const std::string text = catalogue_text(msg_general_prefix_fatal + i);
    const std::size_t underscore = text.find('_');
    std::string prefix = underscore == std::string::npos ? text : text.substr(underscore + 1);
    // Longer prefixes are cut at the end: the limit for warnings is 8, so "Warning:" fits while
    // "Warnings:" loses its colon.
    if (prefix.size() > level_prefix_max[i]) prefix.resize(level_prefix_max[i]);
    level_prefixes[i] = std::move(prefix);
  }
}

// ---------------------------------------------------------------------------
// Set-up

void setup_messages() {
  // Must come before the status is replaced below, which would otherwise lose the open file
  // pointers and the lines still held for them.
  close_message_files();
  delete message_catalogue;
  message_catalogue = create_builtin_catalogue();
  // Without a catalogue no message can be built, so the text is written directly and the program
  // ends with exit code 3.
  if (message_catalogue == nullptr) {
    std::fputs("Fatal: MsgIdx Wrong\n", stdout);
    std::fflush(stdout);
    std::exit(3);
  }
  compile_status = TCompilerStatus();
  TCompilerStatus& st = compile_status;
  st.verbosity_mask = vl_default;
  st.error_limit = 50;
  st.generated_code_size = ~uint64_t(0);
  st.generated_data_size = ~uint64_t(0);
  // Needs the new catalogue. It also replaces prefixes left from a message file loaded in an
  // earlier run.
  load_level_prefixes();
  last_status_module_index = -1;
  last_status_file_ref = -1;
  // Sends internal errors of the base services through report_internal_error, and so to the hook
  // and the abort.
  internal_error_proc = base_internal_error;
}

void release_messages() {
  delete message_catalogue;
  message_catalogue = nullptr;
  close_message_files();
}

// Adds three blanks per level and stops at 255 characters, which is exactly 85 levels; a further
// level leaves the indent unchanged.
void indent_more() {
  tree_indent += "   ";
  if (tree_indent.size() > short_string_max) tree_indent.resize(short_string_max);
}

// Erasing from an empty indent does nothing, so surplus calls do no harm.
void indent_less() { tree_indent.erase(0, 3); }
