/*
 * Checks a table of token texts, the index built over its words, and the lookups that use both.
 * The table tests come first, because the index relies on their result: words sorted by length and
 * then by bytes form one unbroken run for each pair of length and first letter. The index tests
 * compare those runs with the table, and the lookup tests send texts through find_keyword_token.
 * The last group sets active_settings.mode_switch_set and checks which words are reserved under
 * it. The index and the mode switches are globals shared by all tests, so the fixture takes care
 * of both around each one.
 */
#include "scanner/tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "base/cutils.h"
#include "base/globals.h"
#include "tests/support/saved_global.h"

namespace {

// A token together with its name as written in the enumeration, so that a
// word's text can be checked against the name it was declared with.
struct tnamedtoken {
  ttoken token;
  std::string_view name;
};
// The # operator takes the argument as written, so NAMED(_DO) gives the token _DO with the name
// "_DO", underscore included. The name views a string literal, which lives as long as the program.
#define NAMED(token) tnamedtoken{token, #token}

// The switch sets of the language modes, as the MODE directive sets them.
const tmodeswitches default_mode = {m_zek,          m_string_pchar,   m_cvar_support,
                                    m_nested_comment, m_repeat_forward, m_initfinal,
                                    m_hintdirective, m_property,       m_default_inline};
// Holds m_class and m_except, which default_mode lacks, so CLASS, AS and TRY become reserved here;
// m_zek stays in, so OPERATOR remains reserved as well.
const tmodeswitches objzek_mode = {
    m_zek,          m_objzek,   m_class,         m_objpas,         m_result,        m_string_pchar,
    m_cvar_support, m_nested_comment, m_repeat_forward, m_initfinal, m_out,         m_default_para,
    m_hintdirective, m_property, m_default_inline, m_except,       m_multiline_strings};
// Shares m_class and m_except with objzek_mode but has no m_zek, which is why OPERATOR and
// CPPCLASS are expected to be plain identifiers in this mode.
const tmodeswitches delphi_mode = {
    m_delphi,          m_class,           m_objpas,           m_result,
    m_string_pchar,    m_tp_procvar,      m_pointer_2_procedure, m_autoderef,
    m_initfinal,       m_default_ansistring, m_out,           m_default_para,
    m_hintdirective,   m_duplicate_names, m_property,         m_default_inline,
    m_except,          m_advanced_records, m_array_operators, m_prefixed_attributes,
    m_underscoreisseparator, m_function_references, m_anonymous_functions, m_multiline_strings};
// Has no m_property, so PROPERTY is an identifier here, while INLINE is reserved through m_tp7
// alone.
const tmodeswitches tp_mode = {m_tp7, m_tp_procvar, m_duplicate_names};
const tmodeswitches macpas_mode = {m_mac,          m_cvar_support,   m_mac_procvar,
                                   m_default_inline, m_nested_procvars, m_non_local_goto,
                                   m_isolike_unary_minus};
const tmodeswitches iso_mode = {m_iso,           m_tp_procvar,         m_duplicate_names,
                                m_nested_procvars, m_non_local_goto,    m_isolike_unary_minus,
                                m_isolike_io,    m_isolike_program_para, m_isolike_mod};
// Keeps m_iso and adds m_extpas. A word needs just one switch in common with the active set, so
// OTHERWISE and ASM become reserved although m_iso alone does not reserve them. iso_mode must stay
// defined above this line, since objects in one source file are initialized in order of
// definition.
const tmodeswitches extendedpascal_mode = iso_mode + tmodeswitches{m_extpas};

// Restores the mode switches and the word index after each test.
class TokensTest : public ::testing::Test {
protected:
  // An index that already exists is kept, so this call costs little when the previous test left
  // one behind. A test that overwrites index entries therefore has to rebuild them itself.
  void SetUp() override { init_keyword_index(); }
  // A test may free the index, as IndexLifecycle does; this leaves one in place for whatever runs
  // next in the same process.
  void TearDown() override { init_keyword_index(); }

  // What the token readers deliver for an upper-case identifier under the
  // active mode switches: the word's operator token or the word itself when
  // it is reserved, else _ID; keyword_token is the word found (NOTOKEN for
  // none).
  static ttoken delivered_token(std::string_view text, ttoken& keyword_token) {
    // Set before any return, so a caller can tell a known word that is not reserved from an
    // unknown one: in default_mode TRY gives _ID with _TRY, while ZZ gives _ID with NOTOKEN.
    keyword_token = find_keyword_token(text);
    if (keyword_token == NOTOKEN) return _ID;
    const tokenrec& entry = token_table[keyword_token];
    // One common switch is enough. Words marked {m_none} fail here under each mode set defined
    // above, because none of those sets contains m_none.
    if (!entry.keyword_modes.intersects(active_settings.mode_switch_set)) return _ID;
    // AND has an operator token and is delivered as _OP_AND; BEGIN has none and is delivered as
    // _BEGIN.
    return entry.operator_token != NOTOKEN ? entry.operator_token : keyword_token;
  }

private:
  // googletest creates a new fixture object for each test, so the value is captured before the
  // test body runs and tests can assign mode_switch_set freely.
  tsavedglobal<tmodeswitches> saved_modes_{active_settings.mode_switch_set};
};

// ---------------------------------------------------------------------------
// The table

TEST_F(TokensTest, TokenTextsAreFixed) {
  // The texts at the edges of every group, as printed in messages (their
  // numbers are checked beside the enumeration).
  const struct {
    tnamedtoken token;
    std::string_view text;
  } cases[] = {
      {NAMED(NOTOKEN), ""},
      {NAMED(_PLUS), "+"},
      {NAMED(_SYMDIF), "><"},
      {NAMED(_STARSTAR), "**"},
      {NAMED(_OP_AS), "as"},
      {NAMED(_OP_XOR), "xor"},
      {NAMED(_ASSIGNMENT), ":="},
      {NAMED(_OP_ENUMERATOR), "enumerator"},
      {NAMED(_OP_DEC), "dec"},
      {NAMED(_CARET), "^"},
      {NAMED(_POINTPOINTPOINT), "..."},
      {NAMED(_AMPERSAND), "&"},
      {NAMED(_EOF), "end of file"},
      {NAMED(_ID), "identifier"},
      {NAMED(_NOID), "non identifier"},
      {NAMED(_INTCONST), "ordinal const"},
      {NAMED(_CWCHAR), "const wchar"},
      {NAMED(_LSHARPBRACKET), "<"},
      {NAMED(_RSHARPBRACKET), ">"},
      {NAMED(_SLASHASN), "/="},
      {NAMED(_MODASN), ""},
      {NAMED(_XORASN), ""},
      {NAMED(_GENERICSPECIALTOKEN), generic_special_token_text},
      // The first and last word of every length.
      {NAMED(_C), "C"},
      {NAMED(_AS), "AS"},
      {NAMED(_TO), "TO"},
      {NAMED(_ADD), "ADD"},
      {NAMED(_XOR), "XOR"},
      {NAMED(_CASE), "CASE"},
      {NAMED(_WITH), "WITH"},
      {NAMED(_ALIAS), "ALIAS"},
      {NAMED(_WRITE), "WRITE"},
      {NAMED(_ADDREF), "ADDREF"},
      {NAMED(_WINAPI), "WINAPI"},
      {NAMED(_ASMNAME), "ASMNAME"},
      {NAMED(_VIRTUAL), "VIRTUAL"},
      {NAMED(_ABSOLUTE), "ABSOLUTE"},
      {NAMED(_SYSVBASE), "SYSVBASE"},
      {NAMED(_ASSEMBLER), "ASSEMBLER"},
      {NAMED(_WRITEONLY), "WRITEONLY"},
      {NAMED(_BITWISEAND), "BITWISEAND"},
      {NAMED(_VECTORCALL), "VECTORCALL"},
      {NAMED(_CONSTRUCTOR), "CONSTRUCTOR"},
      {NAMED(_WASMFUNCREF), "WASMFUNCREF"},
      {NAMED(_COMPILERPROC), "COMPILERPROC"},
      {NAMED(_FINALIZATION), "FINALIZATION"},
      {NAMED(_MS_ABI_CDECL), "MS_ABI_CDECL"},
      {NAMED(_WEAKEXTERNAL), "WEAKEXTERNAL"},
      {NAMED(_DISPINTERFACE), "DISPINTERFACE"},
      {NAMED(_UNIMPLEMENTED), "UNIMPLEMENTED"},
      {NAMED(_IMPLEMENTATION), "IMPLEMENTATION"},
      {NAMED(_SYSV_ABI_CDECL), "SYSV_ABI_CDECL"},
      {NAMED(_LESSTHANOREQUAL), "LESSTHANOREQUAL"},
      {NAMED(_SYSV_ABI_DEFAULT), "SYSV_ABI_DEFAULT"},
      {NAMED(_GREATERTHANOREQUAL), "GREATERTHANOREQUAL"},
  };
  // The trace shows the enumerator's name because the text alone may not identify a row: _MODASN
  // and _XORASN both have an empty one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.name);
    // The token serves directly as the row number, so a row added to the table without its
    // enumerator shifts the texts behind it and fails at the next group edge.
    EXPECT_EQ(token_table[c.token.token].text, c.text);
  }
}

TEST_F(TokensTest, SpecialTokensAreNeverWordsAndWordsAreSorted) {
  // A set holding the m_none marker, which is not the same as the empty set; the comparisons below
  // expect the marker itself.
  const tmodeswitches never{m_none};
  for (std::size_t t = 0; t < token_table.size(); ++t) {
    const tokenrec& entry = token_table[t];
    SCOPED_TRACE(testing::Message() << "token " << t << " \"" << entry.text << "\"");
    // first_word_token splits the table in two: special tokens below it, words from there to the
    // end. The index and the loops over words depend on no special token appearing after that
    // point.
    if (t < first_word_token) {
      EXPECT_TRUE(entry.special);
      EXPECT_EQ(entry.keyword_modes, never);
      EXPECT_EQ(entry.operator_token, NOTOKEN);
      continue;
    }
    EXPECT_FALSE(entry.special);
    // Fatal on purpose: the checks below read text[0], which an empty text does not have.
    ASSERT_GE(entry.text.size(), 1u);
    // The index has one row per length from 1 to max_keyword_length, so a longer word would have
    // no place in it.
    ASSERT_LE(entry.text.size(), max_keyword_length);
    EXPECT_TRUE(entry.text[0] >= 'A' && entry.text[0] <= 'Z');
    for (char c : entry.text) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    // The row before the first word is a special token, whose text takes no part in the ordering.
    if (t == first_word_token) continue;
    // Length first, then byte order; no word twice.
    const std::string_view previous = token_table[t - 1].text;
    // Comparing the texts alone would be wrong across lengths: TO is followed by ADD, which sorts
    // lower by bytes but is longer. Within one length the strict comparison also rejects a
    // repeated word.
    if (previous.size() == entry.text.size())
      EXPECT_LT(previous, entry.text);
    else
      EXPECT_LT(previous.size(), entry.text.size());
  }
}

// Every row of the table of reserved words, with the words named as they
// are declared; every word not listed is never reserved.
TEST_F(TokensTest, ReservedWordsTheirModesAndOperatorTokens) {
  const tmodeswitches every_mode{m_zek, m_objzek, m_delphi, m_tp7, m_mac, m_iso, m_extpas};
  // Leaves out m_iso but keeps m_extpas, so ASM and OTHERWISE are identifiers in iso_mode and
  // reserved in extendedpascal_mode.
  const tmodeswitches every_mode_but_iso{m_zek, m_objzek, m_delphi, m_tp7, m_mac, m_extpas};
  // Leaves out both m_iso and m_extpas: UNIT and SHL stay identifiers in iso_mode and in
  // extendedpascal_mode.
  const tmodeswitches non_iso_modes{m_zek, m_objzek, m_delphi, m_tp7, m_mac};
  const struct {
    std::vector<tnamedtoken> words;
    tmodeswitches modes;
    std::vector<ttoken> operator_tokens;  // one per word; empty: all NOTOKEN
  } rows[] = {
      {{NAMED(_DO),       NAMED(_IF),       NAMED(_OF),      NAMED(_TO),       NAMED(_END),
        NAMED(_FOR),      NAMED(_NIL),      NAMED(_SET),     NAMED(_VAR),      NAMED(_CASE),
        NAMED(_ELSE),     NAMED(_FILE),     NAMED(_GOTO),    NAMED(_THEN),     NAMED(_TYPE),
        NAMED(_WITH),     NAMED(_ARRAY),    NAMED(_BEGIN),   NAMED(_CONST),    NAMED(_LABEL),
        NAMED(_UNTIL),    NAMED(_WHILE),    NAMED(_DOWNTO),  NAMED(_PACKED),   NAMED(_RECORD),
        NAMED(_REPEAT),   NAMED(_PROGRAM),  NAMED(_FUNCTION), NAMED(_PROCEDURE)},
       every_mode,
       {}},
      {{NAMED(_IN), NAMED(_OR), NAMED(_AND), NAMED(_DIV), NAMED(_MOD), NAMED(_NOT), NAMED(_XOR)},
       every_mode,
       {_OP_IN, _OP_OR, _OP_AND, _OP_DIV, _OP_MOD, _OP_NOT, _OP_XOR}},
      {{NAMED(_ASM), NAMED(_OTHERWISE)}, every_mode_but_iso, {}},
      {{NAMED(_UNIT), NAMED(_USES), NAMED(_OBJECT), NAMED(_STRING), NAMED(_EXPORTS),
        NAMED(_LIBRARY), NAMED(_BITPACKED), NAMED(_INHERITED), NAMED(_INTERFACE),
        NAMED(_THREADVAR), NAMED(_DESTRUCTOR), NAMED(_CONSTRUCTOR), NAMED(_IMPLEMENTATION),
        NAMED(_RESOURCESTRING)},
       non_iso_modes,
       {}},
      {{NAMED(_SHL), NAMED(_SHR)}, non_iso_modes, {_OP_SHL, _OP_SHR}},
      {{NAMED(_AS), NAMED(_IS)}, {m_class}, {_OP_AS, _OP_IS}},
      {{NAMED(_CLASS), NAMED(_DISPINTERFACE)}, {m_class}, {}},
      {{NAMED(_TRY), NAMED(_RAISE), NAMED(_EXCEPT), NAMED(_FINALLY)}, {m_except}, {}},
      {{NAMED(_INITIALIZATION), NAMED(_FINALIZATION)}, {m_initfinal}, {}},
      {{NAMED(_PROPERTY)}, {m_property}, {}},
      {{NAMED(_OBJCCLASS), NAMED(_OBJCCATEGORY), NAMED(_OBJCPROTOCOL)}, {m_objectivec1}, {}},
      {{NAMED(_CPPCLASS), NAMED(_OPERATOR)}, {m_zek}, {}},
      {{NAMED(_INLINE)}, {m_tp7}, {}},
      {{NAMED(_UNIV), NAMED(_RETURN)}, {m_mac}, {}},
      {{NAMED(_ENUMERATOR)}, {m_none}, {_OP_ENUMERATOR}},
  };

  // Indexed by token. It catches a word entered in two rows and tells the second loop which words
  // are still to be checked.
  std::vector<bool> listed(token_table.size(), false);
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.words.size(); ++k) {
      const tnamedtoken& word = row.words[k];
      SCOPED_TRACE(word.name);
      EXPECT_FALSE(listed[word.token]) << "listed twice";
      listed[word.token] = true;
      const tokenrec& entry = token_table[word.token];
      // Dropping the leading underscore turns the enumerator's name "_DO" into the expected text
      // "DO".
      EXPECT_EQ(entry.text, word.name.substr(1));
      // Compares the whole set, so a switch too many in the table fails just as a missing one
      // does.
      EXPECT_EQ(entry.keyword_modes, row.modes);
      // Operator tokens are matched to words by position: _IN is k = 0 and pairs with _OP_IN, _XOR
      // is k = 6 and pairs with _OP_XOR. A word inserted in such a row needs its operator token at
      // the same place.
      EXPECT_EQ(entry.operator_token, row.operator_tokens.empty() ? NOTOKEN : row.operator_tokens[k]);
    }
  }
  const tmodeswitches never{m_none};
  // Covers the words that no row names, so a word made reserved in the table without being added
  // to the rows above fails here.
  for (std::size_t t = first_word_token; t < token_table.size(); ++t) {
    if (listed[t]) continue;
    SCOPED_TRACE(token_table[t].text);
    EXPECT_EQ(token_table[t].keyword_modes, never);
    // ENUMERATOR has an operator token although it is marked {m_none}; it needs its own row above
    // because this check would reject it.
    EXPECT_EQ(token_table[t].operator_token, NOTOKEN);
  }
}

// ---------------------------------------------------------------------------
// The word index

TEST_F(TokensTest, IndexRangesHoldExactlyTheWordsOfTheirLengthAndLetter) {
  ASSERT_NE(keyword_index, nullptr);
  std::size_t indexed = 0;
  std::size_t largest = 0;
  for (std::size_t length = 1; length <= max_keyword_length; ++length) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      // Lengths start at 1 and letters at 'A', so both are shifted to start at 0: SEALED, six
      // letters beginning with 'S', is found under [5][18].
      const tkeywordrange& range = (*keyword_index)[length - 1][letter - 'A'];
      SCOPED_TRACE(testing::Message() << "length " << length << " letter " << letter);
      // A pair of length and letter without words is marked by NOTOKEN at both ends; one end alone
      // would be a half-filled entry.
      if (range.first == NOTOKEN) {
        EXPECT_EQ(range.last, NOTOKEN);
        continue;
      }
      // Fatal because the loop and the word count below need ordered ends; with first above last
      // the unsigned subtraction would wrap around.
      ASSERT_LE(range.first, range.last);
      for (std::size_t t = range.first; t <= range.last; ++t) {
        EXPECT_EQ(token_table[t].text.size(), length);
        EXPECT_EQ(token_table[t].text[0], letter);
      }
      // The neighbours outside the range belong elsewhere.
      const auto same_group = [&](std::size_t t) {
        // The length is tested before the first letter is read, so a special token with an empty
        // text is never indexed at position 0.
        return !token_table[t].special && token_table[t].text.size() == length &&
               token_table[t].text[0] == letter;
      };
      // The row before a range exists even for the very first word, since special tokens precede
      // it; that neighbour is turned down by its special flag.
      EXPECT_FALSE(same_group(range.first - 1u));
      // The last word of the table has no row behind it, so the upper neighbour is read only when
      // there is one.
      if (range.last + 1u < token_table.size()) {
        EXPECT_FALSE(same_group(range.last + 1u));
      }
      // Both ends belong to the range, hence the added one.
      const std::size_t words = range.last - range.first + 1u;
      indexed += words;
      largest = std::max(largest, words);
    }
  }
  // Each range was shown to hold only its own length and letter, so no word is counted twice; an
  // equal total then means that no word was left out of the index.
  EXPECT_EQ(indexed, token_table.size() - first_word_token);
  // The six-letter words beginning with 'S' are the largest range: a search
  // takes at most three halvings and one final comparison.
  EXPECT_EQ(largest, 6u);
  EXPECT_EQ((*keyword_index)[5]['S' - 'A'].first, _SEALED);
  EXPECT_EQ((*keyword_index)[5]['S' - 'A'].last, _SYSTEM);
  // For six words log2 is about 2.58, rounded up to 3, plus the final comparison makes 4. A
  // seventh or eighth word would still fit this bound, but the exact check on largest would need
  // updating.
  EXPECT_LE(std::ceil(std::log2(static_cast<double>(largest))) + 1, 4.0);
}

TEST_F(TokensTest, IndexLifecycle) {
  // Kept only to compare addresses; keyword_index still owns the object, so this pointer must not
  // be used once done_keyword_index has run.
  tkeywordindex* built = keyword_index.get();
  ASSERT_NE(built, nullptr);
  init_keyword_index();  // a second start keeps the index
  EXPECT_EQ(keyword_index.get(), built);

  // Rebuilding clears entries that no word fills.
  (*keyword_index)[1]['Z' - 'A'] = tkeywordrange{_AS, _TO};
  // The range _AS to _TO was planted under length two and letter 'Z', where no word belongs. A
  // rebuild that wrote only the groups having words would leave it standing.
  build_keyword_index();
  EXPECT_EQ((*keyword_index)[1]['Z' - 'A'].first, NOTOKEN);
  EXPECT_EQ((*keyword_index)[1]['Z' - 'A'].last, NOTOKEN);

  done_keyword_index();
  EXPECT_EQ(keyword_index, nullptr);
  // A lookup before the index is built (or after it was freed) builds it
  // instead of reading through a null index.
  EXPECT_EQ(find_keyword_token("BEGIN"), _BEGIN);
  EXPECT_NE(keyword_index, nullptr);
}

// ---------------------------------------------------------------------------
// Word lookup

TEST_F(TokensTest, EveryWordFindsItself) {
  // Includes words that are never reserved, such as ENUMERATOR: the lookup says which word a text
  // is, whatever the active modes are.
  for (std::size_t t = first_word_token; t < token_table.size(); ++t) {
    // A copy, so that the match cannot come from comparing the same pointer.
    const std::string text(token_table[t].text);
    EXPECT_EQ(find_keyword_token(text), static_cast<ttoken>(t)) << text;
  }
}

TEST_F(TokensTest, LookupOfTextsThatAreNoWords) {
  // The high bytes matter where char is signed: \xC4 is then -60, and subtracting 'A' gives -125,
  // far outside the 26 letters of an index row. FAR16 and R12BASE show that digits are accepted
  // after the first character.
  const struct {
    std::string_view text;
    ttoken expected;
  } cases[] = {
      {"", NOTOKEN},
      {"_BEGIN", NOTOKEN},            // a leading underscore is never looked up
      {"1AND", NOTOKEN},              // nor a leading digit
      {"begin", NOTOKEN},             // the text must already be upper case
      {"ZZ", NOTOKEN},                // no two-letter word begins with 'Z'
      {"BEGINS", NOTOKEN},            // no six-letter word begins with 'B'
      {"SAAAAA", NOTOKEN},            // before the first of its range
      {"SEALED", _SEALED},            // the ends of the largest range
      {"SYSTEM", _SYSTEM},
      {"STRICS", NOTOKEN},            // between two words of the range
      {"SZZZZZ", NOTOKEN},            // after the last of its range
      {"STRIN\xFF", NOTOKEN},         // a high byte compares above the letters
      {"GREATERTHANOREQUAL", _GREATERTHANOREQUAL},
      {"GREATERTHANOREQUALS", NOTOKEN},  // 19 characters
      {"MS_ABI_CDECL", _MS_ABI_CDECL},
      {"FAR16", _FAR16},
      {"R12BASE", _R12BASE},
      {"\xC4HNLICH", NOTOKEN},        // a first byte above 0x7F
      {"C", _C},
      {"A", NOTOKEN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_keyword_token(c.text), c.expected) << '"' << c.text << '"';

  // The text need not end with a null byte.
  const std::string buffer = "BEGINNING";
  // The view ends after BEGIN while the buffer goes on with NING, so a lookup reading past the
  // given length would miss the word.
  EXPECT_EQ(find_keyword_token(std::string_view(buffer).substr(0, 5)), _BEGIN);
  // BEGI is only the start of a word; a match has to cover the full length.
  EXPECT_EQ(find_keyword_token(std::string_view(buffer).substr(0, 4)), NOTOKEN);
  // A long identifier is refused on its length alone.
  EXPECT_EQ(find_keyword_token(std::string(300, 'A')), NOTOKEN);
}

TEST_F(TokensTest, IdentifiersInAnyCaseFindTheWordOnceUpperCased) {
  // Lookup itself distinguishes case, so callers have to convert first; the spelling already in
  // upper case checks that conversion leaves it intact.
  for (const char* spelling : {"begin", "Begin", "BEGIN", "bEgIn"})
    EXPECT_EQ(find_keyword_token(upper_string(spelling)), _BEGIN) << spelling;
}

// ---------------------------------------------------------------------------
// Reserved words by mode

TEST_F(TokensTest, WordsAreDeliveredByTheActiveMode) {
  const struct {
    const char* mode_name;
    tmodeswitches modes;
    std::string_view text;
    // The token expected from delivered_token: the operator token, the word itself, or _ID when
    // the mode does not reserve it.
    ttoken delivered;
    // The word expected from the lookup, which does not change with the mode: AND is _AND even
    // where _OP_AND is delivered.
    ttoken keyword;
  } cases[] = {
      {"DEFAULT", default_mode, "BEGIN", _BEGIN, _BEGIN},
      {"DEFAULT", default_mode, "AND", _OP_AND, _AND},
      {"DEFAULT", default_mode, "SHL", _OP_SHL, _SHL},
      {"DEFAULT", default_mode, "TRY", _ID, _TRY},
      {"DEFAULT", default_mode, "CLASS", _ID, _CLASS},
      {"DEFAULT", default_mode, "AS", _ID, _AS},
      {"DEFAULT", default_mode, "OPERATOR", _OPERATOR, _OPERATOR},
      {"DEFAULT", default_mode, "CPPCLASS", _CPPCLASS, _CPPCLASS},
      {"DEFAULT", default_mode, "PROPERTY", _PROPERTY, _PROPERTY},
      {"DEFAULT", default_mode, "INITIALIZATION", _INITIALIZATION, _INITIALIZATION},
      {"DEFAULT", default_mode, "ENUMERATOR", _ID, _ENUMERATOR},
      {"DEFAULT", default_mode, "FORWARD", _ID, _FORWARD},
      {"DEFAULT", default_mode, "INLINE", _ID, _INLINE},
      {"DEFAULT", default_mode, "OBJCCLASS", _ID, _OBJCCLASS},
      {"DEFAULT", default_mode, "ZZ", _ID, NOTOKEN},
      {"DEFAULT", default_mode, "_BEGIN", _ID, NOTOKEN},
      {"DEFAULT+OBJECTIVEC1", default_mode + tmodeswitches{m_objectivec1}, "OBJCCLASS",
       _OBJCCLASS, _OBJCCLASS},
      {"OBJZEK", objzek_mode, "TRY", _TRY, _TRY},
      {"OBJZEK", objzek_mode, "AS", _OP_AS, _AS},
      {"OBJZEK", objzek_mode, "IS", _OP_IS, _IS},
      {"OBJZEK", objzek_mode, "CLASS", _CLASS, _CLASS},
      {"OBJZEK", objzek_mode, "OPERATOR", _OPERATOR, _OPERATOR},
      {"OBJZEK", objzek_mode, "ENUMERATOR", _ID, _ENUMERATOR},
      {"DELPHI", delphi_mode, "OPERATOR", _ID, _OPERATOR},
      {"DELPHI", delphi_mode, "CPPCLASS", _ID, _CPPCLASS},
      {"DELPHI", delphi_mode, "TRY", _TRY, _TRY},
      {"DELPHI", delphi_mode, "DISPINTERFACE", _DISPINTERFACE, _DISPINTERFACE},
      {"TP", tp_mode, "INLINE", _INLINE, _INLINE},
      {"TP", tp_mode, "TRY", _ID, _TRY},
      {"TP", tp_mode, "OPERATOR", _ID, _OPERATOR},
      {"TP", tp_mode, "PROPERTY", _ID, _PROPERTY},
      {"TP", tp_mode, "UNIT", _UNIT, _UNIT},
      {"MACPAS", macpas_mode, "UNIV", _UNIV, _UNIV},
      {"MACPAS", macpas_mode, "RETURN", _RETURN, _RETURN},
      {"MACPAS", macpas_mode, "OPERATOR", _ID, _OPERATOR},
      {"MACPAS", macpas_mode, "SHR", _OP_SHR, _SHR},
      {"ISO", iso_mode, "SHL", _ID, _SHL},
      {"ISO", iso_mode, "AND", _OP_AND, _AND},
      {"ISO", iso_mode, "ASM", _ID, _ASM},
      {"ISO", iso_mode, "OTHERWISE", _ID, _OTHERWISE},
      {"ISO", iso_mode, "UNIT", _ID, _UNIT},
      {"ISO", iso_mode, "PROCEDURE", _PROCEDURE, _PROCEDURE},
      {"EXTENDEDPASCAL", extendedpascal_mode, "OTHERWISE", _OTHERWISE, _OTHERWISE},
      {"EXTENDEDPASCAL", extendedpascal_mode, "ASM", _ASM, _ASM},
      {"EXTENDEDPASCAL", extendedpascal_mode, "UNIT", _ID, _UNIT},
      {"EXTENDEDPASCAL", extendedpascal_mode, "SHL", _ID, _SHL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode_name << " " << c.text);
    // Assigned anew for each case, so no case depends on the one before it; the fixture puts the
    // original switches back afterwards.
    active_settings.mode_switch_set = c.modes;
    ttoken keyword = NOTOKEN;
    // Has to run before the next check, because this call is what fills keyword.
    EXPECT_EQ(delivered_token(c.text, keyword), c.delivered);
    EXPECT_EQ(keyword, c.keyword);
    // Ties is_keyword_in_mode to the delivery rule: a word counts as reserved exactly when
    // something other than _ID is delivered.
    EXPECT_EQ(is_keyword_in_mode(c.text), c.delivered != _ID);
  }
}

TEST_F(TokensTest, IsKeywordInModeRefusesTextsThatAreNoWords) {
  active_settings.mode_switch_set = objzek_mode;
  // Shows that the active modes do reserve words, so the refusals that follow are due to the texts
  // and not to the switches.
  EXPECT_TRUE(is_keyword_in_mode("BEGIN"));
  EXPECT_FALSE(is_keyword_in_mode(""));
  EXPECT_FALSE(is_keyword_in_mode("_BEGIN"));
  EXPECT_FALSE(is_keyword_in_mode("9LIVES"));
  EXPECT_FALSE(is_keyword_in_mode("GREATERTHANOREQUALS"));
  // Words such as BEGIN do start with 'B', so the first letter is not what rules this text out.
  EXPECT_FALSE(is_keyword_in_mode(std::string(255, 'B')));

  // With no switch on, nothing is reserved; with every real switch on, the
  // words marked as never reserved still are not.
  active_settings.mode_switch_set = tmodeswitches{};
  EXPECT_FALSE(is_keyword_in_mode("BEGIN"));
  tmodeswitches all;
  // Starts after m_none because that marker is what never-reserved words carry; including it would
  // give those words a switch in common with the active set.
  for (int s = m_none + 1; s < m_count; ++s) all.include(static_cast<tmodeswitch>(s));
  active_settings.mode_switch_set = all;
  for (std::size_t t = first_word_token; t < token_table.size(); ++t) {
    const tokenrec& entry = token_table[t];
    // With all real switches active, a word is reserved unless its set is exactly {m_none}, so the
    // expected result can be read from the table for each word.
    EXPECT_EQ(is_keyword_in_mode(entry.text), entry.keyword_modes != tmodeswitches{m_none})
        << entry.text;
  }
  // Named separately because having an operator token does not make a word reserved.
  EXPECT_FALSE(is_keyword_in_mode("ENUMERATOR"));
}

}  // namespace
