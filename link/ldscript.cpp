/*
 * Reads small GNU-style linker scripts and adds the libraries they name to the internal linker's
 * lists. The lexer holds the whole text and one current token, and its accept and expect methods
 * advance only on a match. read_ld_script goes through the statements and passes a group's input
 * list to read_ld_input_list, which calls read_library_input for the names in it. Meanwhile the
 * group's member list is on group_stack, so that the names land inside it. Unreadable text yields
 * stk_invalid, which ends the reading.
 */
#include "link/ldscript.h"

#include <vector>

#include "base/cutils.h"
#include "link/link.h"
#include "objects/owbase.h"

namespace {

// Digits and '-' may continue an identifier but not start one, so "-lc" is read as '-' and then
// "lc".
bool starts_identifier(char c) {
  return is_letter(c) || c == '_' || c == '.' || c == '$' || c == '\\';
}

bool continues_identifier(char c) {
  if (is_letter(c) || is_digit(c)) return true;
  switch (c) {
    case '$': case '*': case '+': case ',': case '-': case '.': case '/': case '=':
    case '?': case '[': case ']': case '_': case '~': case '\\':
      return true;
    default:
      return false;
  }
}

// A missing reader or an empty file gives empty text, whose first token is stk_end_of_text. The
// position goes back to 0 since the reader may already have been read from.
std::string contents_of(tobjectreader* reader) {
  std::string text;
  if (reader == nullptr) return text;
  const int32_t size = reader->total_size();
  if (size <= 0) return text;
  std::vector<char> bytes(static_cast<std::size_t>(size));
  reader->set_read_position(0);
  reader->read_bytes(bytes.data(), size);
  text.assign(bytes.data(), bytes.size());
  return text;
}

}  // namespace

TScriptLexer::TScriptLexer(tobjectreader* reader) : text(contents_of(reader)) {}

TScriptLexer::TScriptLexer(const std::string& contents) : text(contents) {}

// Returning NUL outside the text lets the scanning loops look ahead without a length check; a NUL
// inside the text therefore also ends it.
char TScriptLexer::at(int32_t pos) const {
  if (pos < 1 || static_cast<std::size_t>(pos) > text.size()) return '\0';
  return text[static_cast<std::size_t>(pos - 1)];
}

// Only the stored text is cut: the callers set position from the full length, so scanning goes on
// after the whole token.
void TScriptLexer::set_token_text(int32_t start, int32_t length) {
  if (length > 255) length = 255;
  token_text = text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length));
}

void TScriptLexer::next_token() {
  // Blanks, line ends and comments.
  for (;;) {
    const char c = at(position);
    if (c == '\t' || c == '\r' || c == ' ') {
      ++position;
    } else if (c == '\n') {
      ++position;
      ++line_number;
      line_start = position;
    } else if (c == '#') {
      while (at(position) != '\n' && at(position) != '\0') ++position;
    } else if (c == '/' && at(position + 1) == '*') {
      int32_t p = position + 2;
      int32_t lines = 0;
      int32_t last_line_start = line_start;
      while (!(at(p) == '*' && at(p + 1) == '/')) {
        if (at(p) == '\0') {
          // Not closed: nothing after it is read.
          token = stk_invalid;
          return;
        }
        if (at(p) == '\n') {
          ++lines;
          last_line_start = p + 1;
        }
        ++p;
      }
      line_number += lines;
      line_start = last_line_start;
      position = p + 2;
    } else {
      break;
    }
  }

  const int32_t start = position;
  const char c = at(position);
  if (c == '\0') {
    token = stk_end_of_text;
    return;
  }
  // A '/' begins a path only when an identifier character follows: "/lib/libc.so.6" is one
  // identifier, while a '/' before a blank is a token of its own.
  if (starts_identifier(c) || (c == '/' && continues_identifier(at(position + 1)))) {
    int32_t p = position + 1;
    while (continues_identifier(at(p))) ++p;
    token = stk_identifier;
    set_token_text(start, p - start);
    position = p;
    return;
  }
  if (is_digit(c)) {
    int32_t p = position + 1;
    if (c == '0' && (at(p) == 'x' || at(p) == 'X')) {
      ++p;
      while (is_hex_digit(at(p))) ++p;
    } else {
      while (is_digit(at(p))) ++p;
    }
    token = stk_number;
    set_token_text(start, p - start);
    position = p;
    return;
  }
  if (c == '"') {
    int32_t p = position + 1;
    while (at(p) != '"') {
      if (at(p) == '\n' || at(p) == '\0') {
        token = stk_invalid;
        return;
      }
      ++p;
    }
    token = stk_literal;
    // For "ab" in quotes at position 1, p stops at 4: the text starts at 2 with length 2, and
    // reading goes on at 5.
    set_token_text(start + 1, p - start - 1);
    position = p + 1;
    return;
  }
  const char next = at(position + 1);
  const char third = at(position + 2);
  auto two = [this](uint8_t kind) {
    token = kind;
    position += 2;
  };
  switch (c) {
    case '<':
      if (next == '<' && third == '=') {
        token = stk_shift_left_assign;
        position += 3;
      } else if (next == '<') {
        two(stk_shift_left);
      } else if (next == '=') {
        two(stk_less_equal);
      } else {
        token = '<';
        ++position;
      }
      return;
    case '>':
      if (next == '>' && third == '=') {
        token = stk_shift_right_assign;
        position += 3;
      } else if (next == '>') {
        two(stk_shift_right);
      } else if (next == '=') {
        two(stk_greater_equal);
      } else {
        token = '>';
        ++position;
      }
      return;
    case '&':
      if (next == '&') two(stk_and_and);
      else if (next == '=') two(stk_and_assign);
      else { token = '&'; ++position; }
      return;
    case '|':
      if (next == '|') two(stk_or_or);
      else if (next == '=') two(stk_or_assign);
      else { token = '|'; ++position; }
      return;
    case '/':
      if (next == '=') two(stk_divide_assign);
      else { token = '/'; ++position; }
      return;
    case '*':
      if (next == '=') two(stk_multiply_assign);
      else { token = '*'; ++position; }
      return;
    case '-':
      if (next == '=') two(stk_minus_assign);
      else { token = '-'; ++position; }
      return;
    case '+':
      if (next == '=') two(stk_plus_assign);
      else { token = '+'; ++position; }
      return;
    case '!':
      if (next == '=') two(stk_not_equal);
      else { token = '!'; ++position; }
      return;
    case '=':
      if (next == '=') two(stk_equal);
      else { token = '='; ++position; }
      return;
    case '(': case ')': case ':': case ';': case '?': case '[': case ']': case '{': case '}':
      // The character codes used as tokens lie above 20, the highest named kind, so the two cannot
      // clash; '(' is 40.
      token = static_cast<uint8_t>(c);
      ++position;
      return;
    default:
      token = stk_invalid;
      return;
  }
}

void TScriptLexer::expect_token(char c) {
  if (token == static_cast<uint8_t>(c)) next_token();
}

bool TScriptLexer::accept_token(char c) {
  if (token != static_cast<uint8_t>(c)) return false;
  next_token();
  return true;
}

bool TScriptLexer::accept_identifier(const std::string& identifier) {
  // The kind is tested first because token_text keeps the last word when a punctuation token
  // follows.
  if (token != stk_identifier || token_text != identifier) return false;
  next_token();
  return true;
}

// ---------------------------------------------------------------------------
// The interpreter

void TInternalLinker::read_ld_script(TScriptLexer& lexer) {
  bool as_needed = false;
  lexer.next_token();
  while (lexer.token != stk_end_of_text && lexer.token != stk_invalid) {
    if (lexer.accept_identifier("OUTPUT_FORMAT")) {
      lexer.expect_token('(');
      lexer.next_token();
      lexer.expect_token(')');
    } else if (lexer.accept_identifier("GROUP")) {
      auto* group = new TStaticLibrary(TStaticLibrary::create_group{});
      // The group joins the list being filled before its own member list is pushed; after the
      // push, the current list would already be the group's own.
      current_library_list()->append(group);
      group_stack.append(group->member_libraries());
      read_ld_input_list(lexer, as_needed);
      group_stack.delete_at(group_stack.count() - 1);
    } else if (!lexer.accept_token(';')) {
      // A statement this reader does not know: the libraries named so far
      // stay, and nothing after it is read.
      break;
    }
  }
}

void TInternalLinker::read_ld_input_list(TScriptLexer& lexer, bool& as_needed) {
  lexer.expect_token('(');
  for (;;) {
    if (lexer.accept_identifier("AS_NEEDED")) {
      const bool saved = as_needed;
      // The nested call takes its own ')' and the outer flag then comes back: in "( a AS_NEEDED (
      // b ) c )" only b is read as needed.
      as_needed = true;
      read_ld_input_list(lexer, as_needed);
      as_needed = saved;
    } else if (lexer.token == stk_identifier || lexer.token == stk_literal) {
      read_library_input(lexer.token_text, as_needed);
      lexer.next_token();
    } else if (lexer.token == '-') {
      // Steps over '-' and the token after it, so an option such as "-lc" adds no library.
      lexer.next_token();
      lexer.next_token();
    } else {
      // An empty list ends at its ")"; anything else leaves the list.
      lexer.accept_token(')');
      return;
    }
    lexer.accept_token(',');
    if (lexer.accept_token(')')) return;
  }
}
