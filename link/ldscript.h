#ifndef ZEK_LINK_LDSCRIPT_H
#define ZEK_LINK_LDSCRIPT_H

// Linker text scripts named in place of a library.
//
// Some systems install a small text file in the syntax of the GNU linker
// where a library is expected; it names the real libraries to use.  The
// internal linker reads such a file when a library file is neither an
// archive nor an object: TScriptLexer splits the text into tokens and
// TInternalLinker::read_ld_script understands what is needed to find the
// libraries (OUTPUT_FORMAT, GROUP with its input list and AS_NEEDED, ";").

#include <cstdint>
#include <string>

class tobjectreader;

// The token kinds; a single-character token is that character's code.
enum tscripttoken : uint8_t {
  stk_end_of_text = 0,
  stk_invalid = 1,
  stk_identifier = 2,
  stk_number = 3,
  stk_literal = 4,
  stk_shift_left = 5,
  stk_less_equal = 6,
  stk_shift_right = 7,
  stk_greater_equal = 8,
  stk_and_and = 9,
  stk_and_assign = 10,
  stk_or_or = 11,
  stk_or_assign = 12,
  stk_divide_assign = 13,
  stk_multiply_assign = 14,
  stk_minus_assign = 15,
  stk_plus_assign = 16,
  stk_not_equal = 17,
  stk_equal = 18,
  stk_shift_right_assign = 19,
  stk_shift_left_assign = 20
};

class TScriptLexer {
public:
  // Reads the reader's whole contents; no token is read yet.
  explicit TScriptLexer(tobjectreader* reader);
  // Over a text directly.
  explicit TScriptLexer(const std::string& contents);

  void next_token();
  // Reads the next token when the current one is the character.
  void expect_token(char c);
  // The same, answering whether it was the character.
  bool accept_token(char c);
  // Reads the next token when the current one is an identifier of exactly
  // that text.
  bool accept_identifier(const std::string& identifier);

  std::string text;  // the whole input
  uint8_t token = stk_end_of_text;
  std::string token_text;  // at most 255 characters
  int32_t position = 1;  // 1-based index of the next character to read
  int32_t line_number = 0;
  int32_t line_start = 1;

private:
  // The character at the 1-based position; NUL past the end.
  char at(int32_t pos) const;
  void set_token_text(int32_t start, int32_t length);
};

#endif
