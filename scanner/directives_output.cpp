// The directives that print user messages, add directories to the current
// module's search paths, name files to link and the program's main
// routine, and record values for executable headers (which the
// WebAssembly targets do not have: those directives warn).

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/scanexpr.h"
#include "scanner/scanner.h"

namespace {

// True also when no module is current, so a caller that goes on to use current_module still has to
// test it for null. On false the caller returns with its argument unread, and the dispatcher skips
// the rest of the comment.
bool check_global_directive() {
  if (current_module == nullptr || current_module->global_directives_allowed) return true;
  emit_message(msg_scan_misplaced_global_compiler_switch_ignored);
  return false;
}

// The rest of the comment after the blanks, without surrounding blanks;
// whole, as it may be a path.
std::string read_rest_trimmed() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  return trim_blanks_string(s->read_comment_text_long(false));
}

// The same, at most 255 characters.
std::string read_rest_short() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string text;
  s->read_comment_text(text, false);
  return trim_blanks(text);
}

// A file name: a quoted string (the rest of the comment is dropped by the
// dispatcher) or the rest of the comment without surrounding blanks.
std::string read_file_name_argument() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  // Only a quote as the first character after the blanks selects the quoted form; a quote further
  // on is part of the unquoted name.
  if (s->current_char == '\'') return s->read_quoted_text_long();
  // Whole: a path is never cut.
  return trim_blanks_string(s->read_comment_text_long(false));
}

// Where the extension of the file name starts; npos when it has none.
std::size_t extension_start(const std::string& name) {
  // Both slashes count as separators whatever the host. In "lib.d/foo" the dot at 3 lies before
  // the separator at 5 and belongs to a folder, so there is no extension; "dir/foo.o" gives 7. A
  // name ending in a dot has an extension, the dot alone, so it gets no default one.
  const std::size_t dot = name.find_last_of('.');
  const std::size_t separator = name.find_last_of("/\\");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return std::string::npos;
  return dot;
}

// The dot is part of the result ("foo.a" gives ".a"), and directive_linklib compares it with the
// target's extension in that form.
std::string extension_of(const std::string& name) {
  const std::size_t dot = extension_start(name);
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Without an extension the length is npos, and substr then returns the whole name.
std::string without_extension(const std::string& name) {
  return name.substr(0, extension_start(name));
}

// The extension is appended as given: no dot is put in between, so the caller's text has to bring
// its own.
std::string with_default_extension(const std::string& name, const std::string& extension) {
  return extension_start(name) == std::string::npos ? name + extension : name;
}

// ---------------------------------------------------------------------------
// Search paths

void add_module_path(std::unique_ptr<TSearchPathList> tmodule::*path, int32_t message,
                     bool unit_path) {
  // The four path directives share this body and differ in the list they fill, the message they
  // give and whether a relative path is taken from the module's folder.
  if (!check_global_directive()) return;
  std::string text = read_rest_trimmed();
  // The check above lets a null module pass, and there is then no list to add to.
  if (current_module == nullptr) return;
  // With file_path "src" and the text "../lib" a host with "/" as separator gets "src/../lib", so
  // the result depends on where the module lies and not on the working directory. The separator is
  // added only when file_path does not end in one.
  if (unit_path && !starts_at_root(text) && !current_module->file_path.empty()) {
    std::string directory = current_module->file_path;
    if (directory.back() != host_dir_sep()) directory.push_back(host_dir_sep());
    text = directory + text;
  }
  // The member pointer selects the list within the current module. A list is created by the first
  // directive that needs it, so other code has to expect null for a module without one.
  std::unique_ptr<TSearchPathList>& list = current_module->*path;
  if (list == nullptr) list = std::make_unique<TSearchPathList>();
  list->add_directories(text, false);
  // The text is shown with the module's folder already in front of it.
  emit_message_2args(message, current_module->real_module_name, text);
}

// ---------------------------------------------------------------------------
// Numbers of the executable values

// The value of a number text (decimal, or with a $, % or & prefix); false
// when it is none or above the limit.
bool number_text_up_to(const std::string& text, uint64_t limit, uint64_t& value) {
  // On false the value may be untouched or hold the digits read so far, so callers use it only
  // after true. "$1F" goes through 1 to 31.
  if (text.empty()) return false;
  int base = 10;
  std::size_t i = 0;
  switch (text[0]) {
    case '$': base = 16; i = 1; break;
    case '%': base = 2; i = 1; break;
    case '&': base = 8; i = 1; break;
    default: break;
  }
  // A prefix with no digit after it is no number.
  if (i == text.size()) return false;
  value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    // Letters are mapped to 10 to 15 in any base and refused here: "1A" fails in decimal, "&8" in
    // octal.
    if (digit >= base) return false;
    value = value * base + digit;
    // Testing after each digit keeps the value at or below the limit before the next
    // multiplication, so with a limit of 65535 a text of any length cannot overflow 64 bits.
    // "70000" fails at its last digit.
    if (value > limit) return false;
  }
  return true;
}

// The version directives in the main module; elsewhere note 2048.
void version_directive(int32_t warning, tpeversion& version) {
  // The warning comes first and in any module; the number is read only for the main module and
  // otherwise left for the dispatcher to skip.
  emit_message(warning);
  if (current_module != nullptr && current_module->is_main_module)
    read_version_number(version);
  else
    emit_message(msg_scan_version_only_for_exes_or_dlls);
}

// SETPEFLAGS and SETPEOPTFLAGS: an integer expression or-ed into the flags.
void pe_flags_directive(int32_t warning, int32_t error, const char* place, uint16_t& flags,
                        bool& flags_set) {
  // SETPEFLAGS and SETPEOPTFLAGS both come here, each with its own messages and its own flag
  // variables, passed by reference and changed in place.
  emit_message(warning);
  active_scanner()->skip_space();
  const int64_t value = read_integer_directive_value(place);
  if (value > 65535) emit_message(error);
  // Repeated directives add up, as bits are only set here: $20 and then $100 leave $120. A value
  // above 65535 gives the error and still contributes its low 16 bits, so 65537 sets bit 0.
  flags |= static_cast<uint16_t>(value & 0xFFFF);
  // Set even for a value of 0, which the flags alone could not tell from a directive that was
  // never given.
  flags_set = true;
}

}  // namespace

// ---------------------------------------------------------------------------
// User messages

void user_message_directive(int32_t number) {
  tscannerfile* s = active_scanner();
  s->skip_space();
  emit_message_1arg(number, s->read_comment_text_long(false));
  // The text has to be printed before this call, which ends the compile.
  if (number == msg_scan_user_defined_fatal) end_after_fatal();
}

// A handler takes no arguments, so each of these six wrappers supplies the one message number its
// directive stands for.
void directive_fatal() { user_message_directive(msg_scan_user_defined_fatal); }
void directive_error() { user_message_directive(msg_scan_user_defined_error); }
void directive_warning() { user_message_directive(msg_scan_user_defined_warning); }
void directive_note() { user_message_directive(msg_scan_user_defined_note); }
void directive_hint() { user_message_directive(msg_scan_user_defined_hint); }
void directive_info() { user_message_directive(msg_scan_user_defined_info); }

// Takes an optional kind and then the text, quoted or not: "WARN 'x'" and "WARN x" both give the
// warning x, while a quoted text alone gives a note.
void directive_message() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  int32_t number = msg_scan_user_defined_note;
  if (s->current_char != '\'') {
    // An unquoted first word is taken as the kind, so a text without a kind must be quoted: with
    // MESSAGE Hello the word HELLO is looked up as a kind and refused.
    const std::string word = s->read_id();
    if (word == "WARN" || word == "WARNING") {
      number = msg_scan_user_defined_warning;
    } else if (word == "ERROR") {
      number = msg_scan_user_defined_error;
    } else if (word == "FATAL") {
      number = msg_scan_user_defined_fatal;
    } else if (word == "HINT") {
      number = msg_scan_user_defined_hint;
    } else if (word == "NOTE") {
      number = msg_scan_user_defined_note;
    } else if (word == "INFO") {
      number = msg_scan_user_defined_info;
    } else {
      // An unknown kind prints only this message; the text after it is read and dropped.
      emit_message_1arg(msg_scan_illegal_compiler_directive_warning, word);
      s->read_comment_text_long(false);
      return;
    }
    s->skip_space();
  }
  const std::string text =
      s->current_char == '\'' ? s->read_quoted_text_long() : s->read_comment_text_long(false);
  emit_message_1arg(number, text);
  if (number == msg_scan_user_defined_fatal) end_after_fatal();
}

void directive_wait() {
  // Remembered so that the info bit is put back as it was: without the bit the prompt would be
  // hidden while the compiler waits for input.
  const bool was_visible = (compile_status.verbosity_mask & vl_info) != 0;
  compile_status.verbosity_mask |= vl_info;
  emit_message(msg_scan_press_return_to_continue);
  // Consumes the whole input line, so leftover characters do not answer a later WAIT. End of input
  // also ends the loop, so a closed standard input does not hang the compile. The variable is an
  // int because EOF lies outside the range of characters.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  if (!was_visible) compile_status.verbosity_mask &= ~vl_info;
}

// ---------------------------------------------------------------------------
// Search paths

void directive_unitpath() {
  // The only one of the four path directives that passes true: a relative unit path is taken from
  // the module's folder, while the other three hand their text on as written.
  add_module_path(&tmodule::unit_search_path, msg_general_using_local_unit_path, true);
}
void directive_includepath() {
  add_module_path(&tmodule::include_search_path, msg_general_using_local_include_path, false);
}
void directive_librarypath() {
  add_module_path(&tmodule::library_search_path, msg_general_using_local_library_path, false);
}
void directive_objectpath() {
  add_module_path(&tmodule::object_search_path, msg_general_using_local_object_path, false);
}

void directive_frameworkpath() {
  // A misplaced directive gets only the message about its place, not the one about frameworks as
  // well.
  if (!check_global_directive()) return;
  emit_message(msg_scan_framework_related_options_are_only_supported);
  active_scanner()->read_comment_text_long(false);
}

// ---------------------------------------------------------------------------
// Files to link

namespace {

// A file to link that is there now is noted as read by the compile: an
// output of the compile onto it (such as the module's own object) is
// refused here, before any of them is written, and not only by the link.
void note_file_to_link(bool present, const std::string& found) {
  // The callers fill found inside the first argument of the same call. It has to be a reference: a
  // parameter by value might be copied before the search has written the name.
  if (present) note_compile_input(found, current_module);
}

}  // namespace

// The name is normalised first and then given the target's object extension if it has none. It is
// queued for the link whether or not the file can be found now; the search below only serves the
// note about inputs.
void directive_link() {
  const std::string name =
      with_default_extension(normalise_file_name(read_file_name_argument()), target_info.obj_ext);
  if (current_module == nullptr) return;
  current_module->link_other_objects.append_entry(name, 1);
  std::string found;
  note_file_to_link(locate_object_file(name, current_module->file_path, false, found), found);
}

// The argument is read and dropped, so the directive has no effect beyond its message.
void directive_linkframework() {
  read_file_name_argument();
  emit_message(msg_scan_framework_related_options_are_only_supported);
}

// Splits the comment into a name and a link mode, settles static or shared, and queues the name in
// the matching list of the current module.
void directive_linklib() {
  tscannerfile* s = active_scanner();
  s->skip_space();
  std::string name;
  std::string mode;
  bool has_mode = false;
  if (s->current_char == '\'') {
    name = s->read_quoted_text_long();
    // After a quoted name everything up to the first comma is ignored, and what follows the comma
    // is the mode.
    const std::string rest = s->read_comment_text_long(false);
    const std::size_t comma = rest.find(',');
    if (comma != std::string::npos) {
      has_mode = true;
      mode = rest.substr(comma + 1);
    }
  } else {
    const std::string rest = s->read_comment_text_long(false);
    // Unquoted text is split at its first comma, so a library name that contains a comma has to be
    // quoted. Without a comma the position is npos and substr takes the whole text.
    const std::size_t comma = rest.find(',');
    name = trim_blanks_string(rest.substr(0, comma));
    if (comma != std::string::npos) {
      has_mode = true;
      mode = rest.substr(comma + 1);
    }
  }
  // The mode is matched without regard to case or outer blanks: "foo, static " gives STATIC.
  mode = upper_string(trim_blanks(mode));
  // An empty name, or one that is just a pair of quotes, queues nothing and gives no message, even
  // when a mode follows.
  if (name.empty() || name == "''" || name == "\"\"") return;
  // A name in double quotes arrives here with them, as only a single quote starts the scanner's
  // quoted form. The opening quote and the next one like it are removed.
  if (name[0] == '"' || name[0] == '\'') {
    const char quote = name[0];
    name.erase(0, 1);
    const std::size_t closing = name.find(quote);
    if (closing != std::string::npos) name.erase(closing, 1);
  }
  name = normalise_file_name(name);
  bool is_static = false;
  // No mode, or a comma with nothing after it, lets the extension decide: where the target's
  // static extension is ".a", "libfoo.a" is linked statically and "foo" as a shared library.
  if (!has_mode || mode.empty()) {
    is_static = extension_of(name) == target_info.static_c_lib_ext;
  } else if (mode == "STATIC") {
    is_static = true;
  } else if (mode != "SHARED") {
    // After this error the library is still queued, as a shared one.
    emit_text(vl_error, "Wrong link mode specified: \"" + mode + "\"");
  }
  if (current_module == nullptr) return;
  if (!is_static) {
    current_module->link_other_shared_libraries.append_entry(name, 1);
    return;
  }
  // Only static libraries are searched for and noted as inputs, as they are read by the link like
  // object files.
  current_module->link_other_static_libraries.append_entry(name, 1);
  std::string found;
  note_file_to_link(find_library_file(name, target_info.static_c_lib_prefix,
                                      target_info.static_c_lib_ext, found),
                    found);
}

void directive_resource() {
  std::string name = read_file_name_argument();
  // A leading "*" stands for the main source without its extension: with "app.pas" the argument
  // "*.res" becomes "app.res". A bare "*" becomes "app" and gets the target's resource extension
  // below.
  if (!name.empty() && name[0] == '*' && current_module != nullptr)
    name = without_extension(current_module->main_source) + name.substr(1);
  name = with_default_extension(normalise_file_name(name), target_info.res_ext);
  // Tested before the module is touched, so on such targets neither the flag nor the list changes.
  if (target_info.res == res_none) {
    emit_message(msg_scan_resource_files_are_not_supported_for);
    return;
  }
  if (current_module == nullptr) return;
  current_module->module_flags.include(mf_has_resourcefiles);
  // With a format that allows a single file the first directive wins, and later ones are reported
  // and dropped.
  if (target_res.flags.contains(res_single_file) && !current_module->resource_files.is_empty()) {
    emit_message(msg_scan_only_one_resource_file_is_supported);
    return;
  }
  // Prepending puts the file of the latest directive at the head of the list.
  current_module->resource_files.prepend_string(name);
  // The file the resources are built from: a relative name is taken from
  // the folder of the module's source.
  const std::string& source = current_module->main_source;
  // The folder keeps its final slash, so the parts join directly: the source "src/app.pas" and the
  // name "icons.res" give "src/icons.res". A source without a slash gives an empty folder.
  const std::size_t separator = source.find_last_of('/');
  const std::string folder = separator == std::string::npos ? "" : source.substr(0, separator + 1);
  note_compile_input(starts_at_root(name) ? name : folder + name, current_module);
}

// ---------------------------------------------------------------------------
// The program's main routine

void directive_pascalmainname() {
  const std::string name = read_rest_trimmed().substr(0, short_string_max_length);
  // A different name set earlier by this module is reported first; only otherwise is the global
  // name checked. "main" counts as the default, so replacing it gives no message, and neither does
  // repeating the same name.
  if (current_module != nullptr && current_module->main_name != nullptr &&
      *current_module->main_name != name) {
    emit_message_1arg(msg_scan_overriding_name_of_main_procedure_multiple,
                      *current_module->main_name);
    // Needed for the name "main", which is not stored in the module below: without the reset the
    // old name would stay.
    current_module->main_name.reset();
  } else if (main_routine_name != "main" && main_routine_name != name) {
    emit_message_1arg(msg_scan_overriding_name_of_main_procedure_multiple, main_routine_name);
  }
  main_routine_name = name;
  if (name != "main" && current_module != nullptr)
    current_module->main_name = std::make_unique<std::string>(name);
}

// ---------------------------------------------------------------------------
// Stack and heap

void directive_memory() {
  // Each comma is optional, so one, two or three numbers may be given, and a part that is refused
  // does not stop the next from being read.
  constexpr int64_t heap_limit = int64_t{1} << 32;
  tscannerfile* s = active_scanner();
  s->skip_space();
  const int32_t size = s->read_value();
  // Accepts 1024 to 67107839; outside that range the old stack size stays.
  if (size > 1023 && size < 67107840)
    stack_size = size;
  else
    emit_message(msg_scan_the_specified_stack_size_is_not);
  s->skip_space();
  if (s->current_char != ',') return;
  s->read_char();
  s->skip_space();
  const int64_t minimum = s->read_value64();
  // A minimum of 1023 or less is ignored without a message, and one above 2^32 is cut to it.
  if (minimum > 1023) heap_size = std::min(minimum, heap_limit);
  s->skip_space();
  if (s->current_char != ',') return;
  s->read_char();
  s->skip_space();
  const int64_t maximum = s->read_value64();
  // Compared with the heap size now in force, which is an earlier one if the minimum was ignored.
  // "65536,2048,1000" sets the stack and the heap, then reports 1000 and leaves the maximum as it
  // was.
  if (maximum < heap_size)
    emit_message(msg_scan_the_specified_heapmax_value_is_smaller);
  else
    max_heap_size = std::min(maximum, heap_limit);
}

// ---------------------------------------------------------------------------
// Executable values

void directive_apptype() {
  // Only the choice of message depends on the mode; the application type itself is not read.
  if (mode_on(m_delphi))
    emit_message(msg_scan_apptype_is_not_supported_by_the_note);
  else
    emit_message(msg_scan_apptype_is_not_supported_by_the_warning);
}

void directive_description() {
  emit_message(msg_scan_description_is_not_supported_by_the);
  description_text = read_rest_short();
  // Recorded separately, as an empty description could not otherwise be told from none.
  description_set = true;
}

// Reads no number and stores nothing, unlike the SETPE version directives below.
void directive_version() { emit_message(msg_scan_version_is_not_supported_by_target); }

void directive_screenname() {
  emit_text(vl_note, "Screenname only supported for target netware");
  screen_name = read_rest_short();
}

void directive_threadname() {
  emit_text(vl_note, "Threadname only supported for target netware");
  thread_name = read_rest_short();
}

void directive_copyright() {
  emit_text(vl_note, "Copyright only supported for target netware");
  copyright_text = read_rest_short();
}

void directive_imagebase() {
  emit_message(msg_scan_imagebase_is_not_supported_by_the);
  tscannerfile* s = active_scanner();
  s->skip_space();
  // Read as a signed 64-bit value and stored with the same bits; the flag records that a base was
  // given, whatever its value.
  image_base = static_cast<uint64_t>(s->read_value64());
  image_base_set = true;
}

void directive_minstacksize() {
  emit_message(msg_scan_minstacksize_is_not_supported_by_the);
  tscannerfile* s = active_scanner();
  s->skip_space();
  // The value is stored without the range check that MEMORY makes, and the warning above does not
  // prevent the store.
  min_stack_size = static_cast<uint32_t>(s->read_value());
  min_stack_size_set = true;
}

void directive_maxstacksize() {
  emit_message(msg_scan_maxstacksize_is_not_supported_by_the);
  tscannerfile* s = active_scanner();
  s->skip_space();
  max_stack_size = static_cast<uint32_t>(s->read_value());
  max_stack_size_set = true;
}

void directive_setpeflags() {
  pe_flags_directive(msg_scan_setpeflags_is_not_supported_by_the,
                     msg_scan_illegal_argument_for_setpeflags, "SETPEFLAGS", pe_flags,
                     pe_flags_set);
}

void directive_setpeoptflags() {
  pe_flags_directive(msg_scan_setpeoptflags_is_not_supported_by_the,
                     msg_scan_illegal_argument_for_setpeoptflags, "SETPEOPTFLAGS", pe_opt_flags,
                     pe_opt_flags_set);
}

void directive_setpeuserversion() {
  version_directive(msg_scan_setpeuserversion_is_not_supported_by_the, pe_user_version);
}
void directive_setpeosversion() {
  version_directive(msg_scan_setpeosversion_is_not_supported_by_the, pe_os_version);
}
void directive_setpesubsysversion() {
  version_directive(msg_scan_setpesubsysversion_is_not_supported_by_the, pe_subsystem_version);
}

void read_version_number(tpeversion& version) {
  tscannerfile* s = active_scanner();
  s->skip_space();
  s->read_number_text();
  // Copied because the next read_number_text replaces the scanner's pattern, and the message for a
  // bad minor number needs both parts.
  const std::string first = s->pattern;
  uint64_t major = 0;
  // A bad major number leaves the version wholly unchanged, so one set by an earlier directive
  // stays.
  if (!number_text_up_to(first, 65535, major)) {
    emit_message_1arg(msg_scan_wrong_format_for_version_directive, first);
    return;
  }
  // Set before the minor number is looked at, so a bad minor still counts as a version that was
  // given.
  version.set = true;
  // A major number alone means minor 0: "5" is stored as 5.0.
  if (s->current_char != '.') {
    version.major = static_cast<uint16_t>(major);
    version.minor = 0;
    return;
  }
  s->read_char();
  s->read_number_text();
  const std::string second = s->pattern;
  uint64_t minor = 0;
  if (number_text_up_to(second, 65535, minor)) {
    version.major = static_cast<uint16_t>(major);
    version.minor = static_cast<uint16_t>(minor);
  } else {
    // "5.70000" is reported in full and leaves 0.0 with the set mark on, replacing any earlier
    // version.
    emit_message_1arg(msg_scan_wrong_format_for_version_directive, first + "." + second);
    version.major = 0;
    version.minor = 0;
  }
}

// ---------------------------------------------------------------------------
// Directives without effect: the dispatcher skips their comment.

void directive_without_effect() {}
