// The tokenizer of linker text scripts: token kinds and texts, comments,
// line counting and the inputs that end it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/ldscript.h"

namespace {

// The tokens of a text as "kind:text" (text only for identifiers, numbers
// and literals), up to and including the end or an invalid token.
std::vector<std::string> tokens_of(const std::string& text) {
  TScriptLexer lexer(text);
  std::vector<std::string> result;
  for (int guard = 0; guard < 100; ++guard) {
    lexer.next_token();
    std::string entry = std::to_string(lexer.token);
    if (lexer.token == stk_identifier || lexer.token == stk_number || lexer.token == stk_literal)
      entry += ":" + lexer.token_text;
    result.push_back(entry);
    if (lexer.token == stk_end_of_text || lexer.token == stk_invalid) break;
  }
  return result;
}

std::string kind(int k) { return std::to_string(k); }
std::string kind(int k, const std::string& text) { return std::to_string(k) + ":" + text; }

TEST(ScriptLexerTest, TheTokensOfTheText) {
  const std::string end = kind(stk_end_of_text);
  const std::string invalid = kind(stk_invalid);
  struct tcase {
    const char* text;
    std::vector<std::string> tokens;
  };
  const tcase cases[] = {
      {"", {end}},
      {"  \t\r\n ", {end}},
      {"OUTPUT_FORMAT(elf64-x86-64)",
       {kind(stk_identifier, "OUTPUT_FORMAT"), kind('('), kind(stk_identifier, "elf64-x86-64"),
        kind(')'), end}},
      // A path beginning with the separator is one identifier; so are two
      // names joined by a comma without blanks.
      {"/usr/lib/libc_nonshared.a a,b", {kind(stk_identifier, "/usr/lib/libc_nonshared.a"),
                                          kind(stk_identifier, "a,b"), end}},
      {"\\x $y .z _w", {kind(stk_identifier, "\\x"), kind(stk_identifier, "$y"),
                        kind(stk_identifier, ".z"), kind(stk_identifier, "_w"), end}},
      {"12 0x1F 0x 0X", {kind(stk_number, "12"), kind(stk_number, "0x1F"), kind(stk_number, "0x"),
                         kind(stk_number, "0X"), end}},
      {"\"lib c.so\"", {kind(stk_literal, "lib c.so"), end}},
      // "=" continues an identifier, so "/=" reads as one.
      {"<<= << <= < >>= >> >= > && &= & || |= | /= / *= * -= - += + != ! == =",
       {kind(stk_shift_left_assign), kind(stk_shift_left), kind(stk_less_equal), kind('<'),
        kind(stk_shift_right_assign), kind(stk_shift_right), kind(stk_greater_equal), kind('>'),
        kind(stk_and_and), kind(stk_and_assign), kind('&'), kind(stk_or_or), kind(stk_or_assign),
        kind('|'), kind(stk_identifier, "/="), kind('/'), kind(stk_multiply_assign), kind('*'),
        kind(stk_minus_assign), kind('-'), kind(stk_plus_assign), kind('+'),
        kind(stk_not_equal), kind('!'), kind(stk_equal), kind('='), end}},
      {"( ) : ; ? [ ] { }", {kind('('), kind(')'), kind(':'), kind(';'), kind('?'), kind('['),
                             kind(']'), kind('{'), kind('}'), end}},
      // Comments between tokens; a block comment ends only at "*/".
      {"a # rest of line\n/* x * / y\n */ b", {kind(stk_identifier, "a"),
                                                kind(stk_identifier, "b"), end}},
      {"-lname", {kind('-'), kind(stk_identifier, "lname"), end}},
      // What starts no token, and comments and literals left open.
      {"a , b", {kind(stk_identifier, "a"), invalid}},
      {"'x'", {invalid}},
      {"a \x80", {kind(stk_identifier, "a"), invalid}},
      {"a /* open", {kind(stk_identifier, "a"), invalid}},
      {"\"open", {invalid}},
      {"\"two\nlines\"", {invalid}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tokens_of(c.text), c.tokens);
  }
}

TEST(ScriptLexerTest, AnInvalidTokenLeavesThePositionAndLinesAreCounted) {
  TScriptLexer lexer("a\n/* one\ntwo */ b\n  , c");
  lexer.next_token();
  EXPECT_EQ(lexer.token_text, "a");
  lexer.next_token();
  EXPECT_EQ(lexer.token_text, "b");
  EXPECT_EQ(lexer.line_number, 2);
  lexer.next_token();
  EXPECT_EQ(lexer.token, stk_invalid);
  EXPECT_EQ(lexer.line_number, 3);
  const int32_t at_comma = lexer.position;
  EXPECT_EQ(lexer.text[static_cast<std::size_t>(at_comma - 1)], ',');
  EXPECT_EQ(at_comma - lexer.line_start, 2);
  // Reading again gives the same invalid token at the same place.
  lexer.next_token();
  EXPECT_EQ(lexer.token, stk_invalid);
  EXPECT_EQ(lexer.position, at_comma);
}

TEST(ScriptLexerTest, TheAcceptingCallsReadOnOnlyOnAMatch) {
  TScriptLexer lexer("GROUP ( x ;");
  lexer.next_token();
  EXPECT_FALSE(lexer.accept_identifier("group"));  // exact letter case
  EXPECT_FALSE(lexer.accept_token('('));
  EXPECT_TRUE(lexer.accept_identifier("GROUP"));
  lexer.expect_token(';');  // no error, nothing read
  EXPECT_EQ(lexer.token, '(');
  lexer.expect_token('(');
  EXPECT_EQ(lexer.token_text, "x");
  lexer.next_token();
  EXPECT_TRUE(lexer.accept_token(';'));
  EXPECT_EQ(lexer.token, stk_end_of_text);
}

TEST(ScriptLexerTest, ALongTokenTextIsCut) {
  TScriptLexer lexer(std::string(300, 'a'));
  lexer.next_token();
  EXPECT_EQ(lexer.token, stk_identifier);
  EXPECT_EQ(lexer.token_text, std::string(255, 'a'));
  lexer.next_token();
  EXPECT_EQ(lexer.token, stk_end_of_text);
}

}  // namespace
