// The open levels of conditional compilation, and the skipping of the text
// of rejected branches.

#include "scanner/conditionals.h"

#include "base/finput.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "scanner/directives.h"
#include "scanner/scanner.h"

const char* const preproc_kind_names[pp_elseif + 1] = {"$IFDEF", "$IFNDEF", "$IF",
                                                       "$IFOPT", "$ELSE",   "$ELSEIF"};

namespace {

constexpr char end_of_file_char = 26;

const char* state_word(bool accepted) { return accepted ? "accepted" : "rejected"; }

}  // namespace

// ---------------------------------------------------------------------------
// The levels

void tscannerfile::push_conditional(preproctyp kind, tconditionfunc condition, int32_t message) {
  std::string name;
  bool accepted = false;
  // Inside a rejected level nothing of the argument is read.
  if ((conditional_stack == nullptr || conditional_stack->accepted) && condition != nullptr)
    accepted = condition(name);
  if (name.size() > short_string_max_length) name.resize(short_string_max_length);
  tpreprocstack* level = new tpreprocstack(kind, accepted, conditional_stack);
  level->name = std::move(name);
  level->line = line_number;
  level->file = current_source_position.fileindex;
  conditional_stack = level;
  emit_message_2args(message, level->name, state_word(accepted));
}

void tscannerfile::else_conditional() {
  tpreprocstack* level = conditional_stack;
  if (level == nullptr || level->kind == pp_else) {
    emit_message(msg_scan_endif_without_if_n_def);
    return;
  }
  if (level->kind == pp_elseif)
    level->accepted = false;  // a branch was taken already
  else if (level->next == nullptr || level->next->accepted)
    level->accepted = !level->accepted;
  level->previous_kind = level->kind;
  level->kind = pp_else;
  level->line = line_number;
  level->file = current_source_position.fileindex;
  emit_message_2args(msg_scan_else_found, level->name, state_word(level->accepted));
}

void tscannerfile::elseif_conditional(tconditionfunc condition) {
  tpreprocstack* level = conditional_stack;
  if (level == nullptr || (level->kind != pp_ifdef && level->kind != pp_ifndef &&
                           level->kind != pp_if && level->kind != pp_elseif)) {
    emit_message(msg_scan_endif_without_if_n_def);
    return;
  }
  if (level->kind == pp_elseif) {
    level->accepted = false;
  } else if (level->accepted) {
    // The first branch was taken: every later one is rejected.
    level->accepted = false;
    level->kind = pp_elseif;
  } else if ((level->next == nullptr || level->next->accepted) && condition != nullptr) {
    std::string name;
    const bool accepted = condition(name);
    // The end of the file inside the condition ends the directive: it has
    // reported and closed every open level, this one too.
    if (conditional_stack == nullptr) return;
    if (accepted) {
      if (name.size() > short_string_max_length) name.resize(short_string_max_length);
      level->name = std::move(name);
      level->accepted = true;
      level->kind = pp_elseif;
    }
  }
  level->line = line_number;
  level->file = current_source_position.fileindex;
  emit_message_2args(msg_scan_else_found, level->name, state_word(level->accepted));
}

void tscannerfile::pop_conditional() {
  tpreprocstack* level = conditional_stack;
  if (level == nullptr) {
    emit_message(msg_scan_endif_without_if_n_def);
    return;
  }
  emit_message_1arg(msg_scan_endif_found, level->name);
  conditional_stack = level->next;
  delete level;
}

void tscannerfile::report_open_conditionals() {
  while (tpreprocstack* level = conditional_stack) {
    // The file by its reference: one of the module's files, else one of
    // the inputs this scanner reads (a scanner outside a module).
    std::string file_name;
    if (current_module != nullptr && current_module->source_files)
      file_name = current_module->source_files->name_of_index(level->file);
    if (file_name.empty()) {
      for (const tinputfile* f = input_file; f != nullptr; f = f->next) {
        if (f->ref_index == level->file) {
          file_name = f->name;
          break;
        }
      }
    }
    emit_message_4args(msg_scan_endif_expected_for_defined_in_line, preproc_kind_names[level->kind],
                       level->name, file_name, std::to_string(level->line));
    pop_conditional();
  }
}

void tscannerfile::discard_open_conditionals() {
  while (tpreprocstack* level = conditional_stack) {
    conditional_stack = level->next;
    delete level;
  }
}

// ---------------------------------------------------------------------------
// Skipping rejected text

void tscannerfile::handle_conditional_directive(tdirectiveitem* directive) {
  // Kept here, not in saved_positions: every line break skipped on the way
  // uses that slot.
  const uint32_t kept_offset = token_offset;
  const tfileposinfo kept_source_position = current_source_position;
  const tfileposinfo kept_token_position = current_token_position;
  for (;;) {
    set_global_positions();
    emit_message_1arg(msg_scan_handling_switch, "$" + directive->name());
    if (directive->handler != nullptr) directive->handler();
    if (conditional_stack == nullptr || conditional_stack->accepted) break;

    set_global_positions();
    emit_message(msg_scan_skipping_until);
    tdirectiveitem* next = nullptr;
    // Every other directive in rejected text, known or not, is passed over
    // without a message.
    do {
      skip_until_directive();
      read_identifier_text();
      next = find_directive(pattern);
    } while (next == nullptr || !next->is_conditional);
    set_global_positions();
    directive = next;
  }
  token_offset = kept_offset;
  current_source_position = kept_source_position;
  current_token_position = kept_token_position;
}

void tscannerfile::skip_rejected_string() {
  const char quote = current_char;
  if (quote == '`' && !active_settings.mode_switch_set.contains(m_multiline_strings))
    complain_illegal_char(quote);
  read_char();
  for (;;) {
    const char c = current_char;
    if (c == quote) {
      read_char();
      // A doubled quote stands for one; anything else follows the string.
      if (current_char != quote) return;
    } else if (c == '\n' || c == '\r') {
      handle_line_break();
      if (quote == '\'') {
        // A quoted string ends at the end of its line.
        read_char();
        return;
      }
    } else if (c == end_of_file_char) {
      report_end_of_file();
    }
    read_char();
  }
}

void tscannerfile::skip_until_directive() {
  // found: 0 nothing, 1 a brace opened a comment at level 0, 2 a directive
  // starts.
  int32_t found = 0;
  for (;;) {
    // at_hand: the character after the one examined has been read already.
    bool at_hand = false;
    switch (current_char) {
      case '\n':
      case '\r':
        handle_line_break();
        // As in compiled text, only a dollar sign right after the brace
        // starts a directive.
        found = 0;
        break;
      case end_of_file_char:
        load_next_buffer();
        if (at_main_end()) report_end_of_file();
        continue;
      case '$':
        if (found == 1) found = 2;
        break;
      case '\'':
      case '`':
        // Inside a comment a quote means nothing.
        if (comment_style == comment_none) {
          skip_rejected_string();
          at_hand = true;
          found = 0;
        }
        break;
      case '(':
        found = 0;
        if (comment_style == comment_none) {
          read_char();
          if (current_char == '*') {
            read_char();
            if (current_char == '$') {
              enter_comment();
              comment_style = comment_oldtp;
              found = 2;
            } else {
              skip_paren_comment(false);
              at_hand = true;
            }
          } else {
            at_hand = true;
          }
        }
        break;
      case '*':
        found = 0;
        if (comment_style == comment_oldtp) {
          read_char();
          if (current_char == ')') {
            leave_comment();
            comment_style = comment_none;
          } else {
            at_hand = true;
          }
        }
        break;
      case '/':
        found = 0;
        if (comment_style == comment_none) {
          read_char();
          if (current_char == '/') skip_line_comment();
          at_hand = true;
        }
        break;
      case '{':
        if (comment_style == comment_none || comment_style == comment_tp) {
          // A brace inside a brace comment never starts a directive.
          const bool outermost = comment_level == 0;
          comment_style = comment_tp;
          enter_comment();
          found = outermost ? 1 : 0;
        } else {
          found = 0;
        }
        break;
      case '}':
        if (comment_style == comment_tp) {
          leave_comment();
          if (comment_level == 0) comment_style = comment_none;
        }
        found = 0;
        break;
      default:
        found = 0;
        break;
    }
    if (found == 2) {
      // current_char becomes the first character of the name.
      read_char();
      return;
    }
    if (!at_hand) read_char();
  }
}
