// The directive tables, the dispatch of a directive comment to its handler,
// and the scanner's readers of directive arguments.

#include "scanner/directives.h"

#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "scanner/scanner.h"

tdirectivelist* turbo_directives = nullptr;
tdirectivelist* mac_directives = nullptr;

namespace {

constexpr char end_of_file_char = 26;

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n' || c == '\r';
}

// The entry attaches itself to its (owning) table.  The first registration
// of a name counts: the hash list would find a later entry first, so a
// second one is not made at all.
void register_in(tdirectivelist* table, std::string_view name, bool conditional,
                 tdirectiveproc handler) {
  if (table == nullptr || table->lookup(name) != nullptr) return;
  new tdirectiveitem(table, name, conditional, handler);
}

void register_directive(std::string_view name, tdirectivemode mode, bool conditional,
                        tdirectiveproc handler) {
  if (mode == directive_all || mode == directive_turbo)
    register_in(turbo_directives, name, conditional, handler);
  if (mode == directive_all || mode == directive_mac)
    register_in(mac_directives, name, conditional, handler);
}

}  // namespace

// ---------------------------------------------------------------------------
// The tables

void add_directive(std::string_view name, tdirectivemode mode, tdirectiveproc handler) {
  register_directive(name, mode, false, handler);
}

void add_conditional_directive(std::string_view name, tdirectivemode mode,
                               tdirectiveproc handler) {
  register_directive(name, mode, true, handler);
}

void init_directive_tables() {
  done_directive_tables();
  turbo_directives = new tdirectivelist(true);
  mac_directives = new tdirectivelist(true);

  add_directive("I", directive_all, directive_include);
  add_directive("DEFINE", directive_all, directive_define);
  add_directive("UNDEF", directive_all, directive_undef);
  add_conditional_directive("IF", directive_all, directive_if);
  add_conditional_directive("IFDEF", directive_all, directive_ifdef);
  add_conditional_directive("IFNDEF", directive_all, directive_ifndef);
  add_conditional_directive("ELSE", directive_all, directive_else);
  add_conditional_directive("ELSEIF", directive_all, directive_elseif);
  add_conditional_directive("ENDIF", directive_all, directive_endif);

  add_directive("INCLUDE", directive_turbo, directive_include);
  add_directive("LIBPREFIX", directive_turbo, directive_libprefix);
  add_directive("LIBSUFFIX", directive_turbo, directive_libsuffix);
  add_directive("EXTENSION", directive_turbo, directive_extension);
  add_conditional_directive("IFEND", directive_turbo, directive_ifend);
  add_conditional_directive("IFOPT", directive_turbo, directive_ifopt);

  add_directive("SETC", directive_mac, directive_setc);
  add_directive("DEFINEC", directive_mac, directive_definec);
  add_directive("UNDEFC", directive_mac, directive_undef);
  add_conditional_directive("IFC", directive_mac, directive_if);
  add_conditional_directive("ELSEC", directive_mac, directive_else);
  add_conditional_directive("ELIFC", directive_mac, directive_elseif);
  add_conditional_directive("ENDC", directive_mac, directive_endif);
}

void done_directive_tables() {
  delete turbo_directives;
  turbo_directives = nullptr;
  delete mac_directives;
  mac_directives = nullptr;
}

tdirectiveitem* find_directive(std::string_view name) {
  const tdirectivelist* table = mode_on(m_mac) ? mac_directives : turbo_directives;
  return table != nullptr ? table->lookup(name) : nullptr;
}

// ---------------------------------------------------------------------------
// Dispatch

void tscannerfile::handle_directive() {
  set_global_positions();
  read_char();
  std::string name = read_id();
  if (name.empty() || is_digit(name[0])) {
    // A blank or a digit after the dollar sign: the comment skipper skips
    // the comment.
    emit_message_1arg(msg_scan_illegal_compiler_switch, "$");
    return;
  }
  const bool is_switch = name.size() == 1 && (current_char == '+' || current_char == '-');
  // A name reported as illegal before is skipped silently.  A switch list
  // is not: a letter reported once as a directive name (as in Q 1) still
  // works as a switch (Q+).
  if (!is_switch && ignored_directives->lookup(name) != nullptr) {
    if (comment_level > 0) read_comment_text_into(name, false, 0);
    comment_style = comment_none;
    return;
  }

  // A switch list: R+,I-.
  while (name.size() == 1 && (current_char == '+' || current_char == '-')) {
    const char state = current_char;
    emit_message_1arg(msg_scan_handling_switch, "$" + name + state);
    handle_switch_letter(name[0], state);
    read_char();
    if (current_char != ',') {
      // The comment skipper reads the rest of the comment.
      return;
    }
    read_char();
    name = read_id();
    if (name.empty() && current_char == '$' && mode_on(m_zek)) {
      // R+,$I- is accepted in this mode.
      read_char();
      name = read_id();
    }
    if (name.empty()) {
      emit_message_1arg(msg_scan_illegal_compiler_directive_warning,
                        std::string("$") + current_char);
      return;
    }
  }

  if (tdirectiveitem* directive = find_directive(name)) {
    if (directive->is_conditional) {
      handle_conditional_directive(directive);
    } else {
      emit_message_1arg(msg_scan_handling_switch, "$" + name);
      if (directive->handler != nullptr) directive->handler();
    }
  } else {
    ignored_directives->append(name, this);
    emit_message_1arg(msg_scan_illegal_compiler_directive_warning, "$" + name);
  }
  // What the handler left unread of the comment.
  if (comment_level > 0) read_comment_text_into(name, false, 0);
  comment_style = comment_none;
}

// ---------------------------------------------------------------------------
// Argument readers

void tscannerfile::read_comment_text_into(std::string& buffer, bool keep_braces,
                                          std::size_t limit) {
  buffer.clear();
  const bool paren = comment_style == comment_oldtp;
  const auto store = [&buffer, limit](char c) {
    if (buffer.size() < limit) buffer.push_back(c);
  };
  for (;;) {
    switch (current_char) {
      case '\n':
      case '\r':
        handle_line_break();
        break;
      case end_of_file_char:
        report_end_of_file();
      case '*':
        if (paren) {
          read_char();
          if (current_char == ')') {
            read_char();
            leave_comment();
            return;
          }
          // Any other character after the star is looked at as it is.
          store('*');
          continue;
        }
        store('*');
        break;
      case '{':
        if (keep_braces) store('{');
        if (!paren) enter_comment();
        break;
      case '}':
        if (keep_braces) store('}');
        if (!paren) {
          read_char();
          leave_comment();
          if (comment_level == 0) return;
          continue;
        }
        break;
      default:
        store(current_char);
        break;
    }
    read_char();
  }
}

void tscannerfile::read_comment_text(std::string& buffer, bool keep_braces) {
  read_comment_text_into(buffer, keep_braces, short_string_max_length);
}

std::string tscannerfile::read_comment_text_long(bool keep_braces) {
  std::string text;
  text.reserve(256);
  read_comment_text_into(text, keep_braces, text.max_size());
  return text;
}

std::string tscannerfile::read_quoted_text_long() {
  std::string text;
  if (current_char != '\'') return text;
  read_char();
  for (;;) {
    const char c = current_char;
    if (c == '\'') {
      read_char();
      // A doubled quote stands for one; any other character ends the text.
      if (current_char != '\'') return text;
    } else if (c == end_of_file_char) {
      report_end_of_file();
    } else if (c == '\n' || c == '\r') {
      emit_message(msg_scan_string_exceeds_line);
      end_after_fatal();
    }
    text.push_back(current_char);
    read_char();
  }
}

char tscannerfile::read_switch_state_text(bool allow_default, char end_default) {
  const bool after_blank = is_white_space(current_char);
  if (after_blank) skip_space();
  if (end_default != '\0' && (current_char == '*' || current_char == '}')) return end_default;
  // Right after the name: the character itself, left for the comment skipper.
  if (!after_blank) return current_char;
  read_identifier_text();
  if (pattern == "ON") return '+';
  if (pattern == "OFF") return '-';
  if (allow_default && pattern == "DEFAULT") return '*';
  // No state word: neither "+" nor "-" (nor "*").
  return ' ';
}

char tscannerfile::read_switch_state() {
  const char state = read_switch_state_text(false, '\0');
  if (state != '+' && state != '-') emit_message(msg_scan_wrong_switch_toggle_use_on_off_error_2052);
  return state;
}

char tscannerfile::read_switch_state_or_default(char default_state) {
  const char state = read_switch_state_text(false, default_state);
  if (state != '+' && state != '-' && state != default_state)
    emit_message(msg_scan_wrong_switch_toggle_use_on_off_error_2052);
  return state;
}

char tscannerfile::read_switch_state_with_default() {
  const char state = read_switch_state_text(true, '\0');
  if (state != '+' && state != '-' && state != '*')
    emit_message(msg_scan_wrong_switch_toggle_use_on_off_error_2066);
  return state;
}
