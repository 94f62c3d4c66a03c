#include "scanner/tokens.h"

#include <initializer_list>

namespace {

// The text of every token, in ttoken order.
constexpr std::array<std::string_view, ttoken_count> token_texts = {
    "",                    // NOTOKEN
    "+",                   // _PLUS
    "-",                   // _MINUS
    "*",                   // _STAR
    "/",                   // _SLASH
    "=",                   // _EQ
    ">",                   // _GT
    "<",                   // _LT
    ">=",                  // _GTE
    "<=",                  // _LTE
    "<>",                  // _NE
    "><",                  // _SYMDIF
    "**",                  // _STARSTAR
    "as",                  // _OP_AS
    "in",                  // _OP_IN
    "is",                  // _OP_IS
    "or",                  // _OP_OR
    "and",                 // _OP_AND
    "div",                 // _OP_DIV
    "mod",                 // _OP_MOD
    "not",                 // _OP_NOT
    "shl",                 // _OP_SHL
    "shr",                 // _OP_SHR
    "xor",                 // _OP_XOR
    ":=",                  // _ASSIGNMENT
    "explicit",            // _OP_EXPLICIT
    "enumerator",          // _OP_ENUMERATOR
    "initialize",          // _OP_INITIALIZE
    "finalize",            // _OP_FINALIZE
    "addref",              // _OP_ADDREF
    "copy",                // _OP_COPY
    "inc",                 // _OP_INC
    "dec",                 // _OP_DEC
    "^",                   // _CARET
    "[",                   // _LECKKLAMMER
    "]",                   // _RECKKLAMMER
    ".",                   // _POINT
    ",",                   // _COMMA
    "(",                   // _LKLAMMER
    ")",                   // _RKLAMMER
    ":",                   // _COLON
    ";",                   // _SEMICOLON
    "@",                   // _KLAMMERAFFE
    "..",                  // _POINTPOINT
    "...",                 // _POINTPOINTPOINT
    "|",                   // _PIPE
    "&",                   // _AMPERSAND
    "end of file",         // _EOF
    "identifier",          // _ID
    "non identifier",      // _NOID
    "const real",          // _REALNUMBER
    "ordinal const",       // _INTCONST
    "const string",        // _CSTRING
    "const char",          // _CCHAR
    "const wstring",       // _CWSTRING
    "const wchar",         // _CWCHAR
    "<",                   // _LSHARPBRACKET
    ">",                   // _RSHARPBRACKET
    "+=",                  // _PLUSASN
    "-=",                  // _MINUSASN
    "&=",                  // _ANDASN
    "|=",                  // _ORASN
    "*=",                  // _STARASN
    "/=",                  // _SLASHASN
    "",                    // _MODASN
    "",                    // _DIVASN
    "",                    // _NOTASN
    "",                    // _XORASN
    generic_special_token_text,  // _GENERICSPECIALTOKEN
    // 69: length 1
    "C",
    // 70..79: length 2
    "AS", "AT", "DO", "IF", "IN", "IS", "OF", "ON", "OR", "TO",
    // 80..98: length 3
    "ADD", "AND", "ASM", "DEC", "DIV", "END", "FAR", "FOR", "INC", "MOD", "NIL", "NOT", "OUT",
    "SET", "SHL", "SHR", "TRY", "VAR", "XOR",
    // 99..119: length 4
    "CASE", "COPY", "CVAR", "ELSE", "EXIT", "FAIL", "FILE", "GOTO", "HUGE", "LAST", "NAME",
    "NEAR", "READ", "SELF", "SYSV", "THEN", "TYPE", "UNIT", "UNIV", "USES", "WITH",
    // 120..137: length 5
    "ALIAS", "ARRAY", "BEGIN", "BREAK", "CDECL", "CLASS", "CONST", "EQUAL", "FAR16", "FINAL",
    "FIRST", "INDEX", "LABEL", "LOCAL", "RAISE", "UNTIL", "WHILE", "WRITE",
    // 138..163: length 6
    "ADDREF", "CBLOCK", "DISPID", "DIVIDE", "DOWNTO", "EXCEPT", "EXPORT", "HELPER", "INLINE",
    "LEGACY", "NESTED", "OBJECT", "PACKED", "PASCAL", "PUBLIC", "RECORD", "REPEAT", "RESULT",
    "RETURN", "SEALED", "STATIC", "STORED", "STRICT", "STRING", "SYSTEM", "WINAPI",
    // 164..186: length 7
    "ASMNAME", "BASEREG", "CPPDECL", "DEFAULT", "DYNAMIC", "EXPORTS", "FINALLY", "FORWARD",
    "GENERIC", "IOCHECK", "LIBRARY", "MESSAGE", "MODULUS", "PACKAGE", "PRIVATE", "PROGRAM",
    "R12BASE", "RTLPROC", "SECTION", "STDCALL", "SYSCALL", "VARARGS", "VIRTUAL",
    // 187..223: length 8
    "ABSOLUTE", "ABSTRACT", "BASELAST", "BASENONE", "BASESYSV", "CONSTREF", "CONTAINS",
    "CONTINUE", "CPPCLASS", "EXPLICIT", "EXTERNAL", "FINALIZE", "FUNCTION", "IMPLICIT",
    "LESSTHAN", "LOCATION", "MULTIPLY", "MWPASCAL", "NEGATIVE", "NOINLINE", "NORETURN",
    "NOTEQUAL", "OPERATOR", "OPTIONAL", "OVERLOAD", "OVERRIDE", "PLATFORM", "POSITIVE",
    "PROPERTY", "READONLY", "REGISTER", "REQUIRED", "REQUIRES", "RESIDENT", "SAFECALL",
    "SUBTRACT", "SYSVBASE",
    // 224..245: length 9
    "ASSEMBLER", "BASEFIRST", "BITPACKED", "BITWISEOR", "HARDFLOAT", "INHERITED", "INTDIVIDE",
    "INTERFACE", "INTERRUPT", "LEFTSHIFT", "LOGICALOR", "NODEFAULT", "OBJCCLASS", "OTHERWISE",
    "PROCEDURE", "PROMISING", "PROTECTED", "PUBLISHED", "REFERENCE", "SOFTFLOAT", "THREADVAR",
    "WRITEONLY",
    // 246..262: length 10
    "BITWISEAND", "BITWISEXOR", "DEPRECATED", "DESTRUCTOR", "ENUMERATOR", "IMPLEMENTS",
    "INITIALIZE", "INTERNPROC", "LOGICALAND", "LOGICALNOT", "LOGICALXOR", "OLDZEKCALL",
    "OPENSTRING", "RIGHTSHIFT", "SPECIALIZE", "SUSPENDING", "VECTORCALL",
    // 263..268: length 11
    "CONSTRUCTOR", "GREATERTHAN", "INTERNCONST", "REINTRODUCE", "SHORTSTRING", "WASMFUNCREF",
    // 269..276: length 12
    "COMPILERPROC", "EXPERIMENTAL", "FINALIZATION", "MS_ABI_CDECL", "NOSTACKFRAME",
    "OBJCCATEGORY", "OBJCPROTOCOL", "WEAKEXTERNAL",
    // 277..278: length 13
    "DISPINTERFACE", "UNIMPLEMENTED",
    // 279..283: length 14
    "IMPLEMENTATION", "INITIALIZATION", "MS_ABI_DEFAULT", "RESOURCESTRING", "SYSV_ABI_CDECL",
    // 284: length 15
    "LESSTHANOREQUAL",
    // 285: length 16
    "SYSV_ABI_DEFAULT",
    // 286: length 18
    "GREATERTHANOREQUAL",
};

// The order and form of the words, checked when this file is compiled: a
// word is 1 to max_keyword_length characters of 'A'..'Z', '0'..'9' and '_',
// begins with a letter, and follows the previous word by length, then by
// bytes.
consteval bool word_texts_are_well_formed() {
  for (std::size_t t = first_word_token; t < ttoken_count; ++t) {
    const std::string_view text = token_texts[t];
    if (text.empty() || text.size() > max_keyword_length) return false;
    if (text[0] < 'A' || text[0] > 'Z') return false;
    for (char c : text)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    if (t > first_word_token) {
      const std::string_view previous = token_texts[t - 1];
      if (previous.size() > text.size()) return false;
      if (previous.size() == text.size() && !(previous < text)) return false;
    }
  }
  return true;
}
static_assert(word_texts_are_well_formed());
// A few anchors that tie the texts to the enumeration.
static_assert(token_texts[_GENERICSPECIALTOKEN] == generic_special_token_text &&
              token_texts[_C] == "C" &&
              token_texts[_BEGIN] == "BEGIN" && token_texts[_WINAPI] == "WINAPI" &&
              token_texts[_VIRTUAL] == "VIRTUAL" && token_texts[_WRITEONLY] == "WRITEONLY" &&
              token_texts[_WASMFUNCREF] == "WASMFUNCREF" &&
              token_texts[_MS_ABI_CDECL] == "MS_ABI_CDECL" &&
              token_texts[_GREATERTHANOREQUAL] == "GREATERTHANOREQUAL");

std::array<tokenrec, ttoken_count> make_token_table() {
  std::array<tokenrec, ttoken_count> table;
  const tmodeswitches never{m_none};
  for (std::size_t t = 0; t < ttoken_count; ++t)
    table[t] = tokenrec{token_texts[t], t < first_word_token, never, NOTOKEN};

  auto reserve = [&table](std::initializer_list<ttoken> words, const tmodeswitches& modes) {
    for (ttoken word : words) table[word].keyword_modes = modes;
  };
  auto deliver_as = [&table](ttoken word, ttoken operator_token) {
    table[word].operator_token = operator_token;
  };

  const tmodeswitches every_mode{m_zek, m_objzek, m_delphi, m_tp7, m_mac, m_iso, m_extpas};
  const tmodeswitches every_mode_but_iso = every_mode - tmodeswitches{m_iso};
  const tmodeswitches non_iso_modes{m_zek, m_objzek, m_delphi, m_tp7, m_mac};

  // The words of standard Pascal, reserved in every mode.
  reserve({_DO, _IF, _OF, _TO, _END, _FOR, _NIL, _SET, _VAR, _CASE, _ELSE, _FILE, _GOTO, _THEN,
           _TYPE, _WITH, _ARRAY, _BEGIN, _CONST, _LABEL, _UNTIL, _WHILE, _DOWNTO, _PACKED,
           _RECORD, _REPEAT, _PROGRAM, _FUNCTION, _PROCEDURE},
          every_mode);
  // The word operators of standard Pascal.
  reserve({_IN, _OR, _AND, _DIV, _MOD, _NOT, _XOR}, every_mode);
  deliver_as(_IN, _OP_IN);
  deliver_as(_OR, _OP_OR);
  deliver_as(_AND, _OP_AND);
  deliver_as(_DIV, _OP_DIV);
  deliver_as(_MOD, _OP_MOD);
  deliver_as(_NOT, _OP_NOT);
  deliver_as(_XOR, _OP_XOR);

  reserve({_ASM, _OTHERWISE}, every_mode_but_iso);

  // Units, objects, strings and the other extensions outside the ISO modes.
  reserve({_UNIT, _USES, _OBJECT, _STRING, _EXPORTS, _LIBRARY, _BITPACKED, _INHERITED,
           _INTERFACE, _THREADVAR, _DESTRUCTOR, _CONSTRUCTOR, _IMPLEMENTATION,
           _RESOURCESTRING},
          non_iso_modes);
  reserve({_SHL, _SHR}, non_iso_modes);
  deliver_as(_SHL, _OP_SHL);
  deliver_as(_SHR, _OP_SHR);

  // Words that belong to single features.
  reserve({_AS, _IS}, {m_class});
  deliver_as(_AS, _OP_AS);
  deliver_as(_IS, _OP_IS);
  reserve({_CLASS, _DISPINTERFACE}, {m_class});
  reserve({_TRY, _RAISE, _EXCEPT, _FINALLY}, {m_except});
  reserve({_INITIALIZATION, _FINALIZATION}, {m_initfinal});
  reserve({_PROPERTY}, {m_property});
  reserve({_OBJCCLASS, _OBJCCATEGORY, _OBJCPROTOCOL}, {m_objectivec1});
  reserve({_CPPCLASS, _OPERATOR}, {m_zek});
  reserve({_INLINE}, {m_tp7});
  reserve({_UNIV, _RETURN}, {m_mac});

  // Never reserved, but names the enumerator operator where the parser
  // expects an operator name.
  deliver_as(_ENUMERATOR, _OP_ENUMERATOR);
  return table;
}

}  // namespace

std::array<tokenrec, ttoken_count> token_table = make_token_table();

std::unique_ptr<tkeywordindex> keyword_index;

void init_keyword_index() {
  if (!keyword_index) build_keyword_index();
}

void done_keyword_index() { keyword_index.reset(); }

void build_keyword_index() {
  if (!keyword_index)
    keyword_index = std::make_unique<tkeywordindex>();
  else
    *keyword_index = tkeywordindex{};
  for (std::size_t t = 0; t < ttoken_count; ++t) {
    const tokenrec& entry = token_table[t];
    if (entry.special) continue;
    tkeywordrange& range = (*keyword_index)[entry.text.size() - 1][entry.text[0] - 'A'];
    if (range.first == NOTOKEN) range.first = static_cast<ttoken>(t);
    range.last = static_cast<ttoken>(t);
  }
}

ttoken find_keyword_token(std::string_view upper_text) {
  const std::size_t length = upper_text.size();
  if (length == 0 || length > max_keyword_length) return NOTOKEN;
  const char first_letter = upper_text[0];
  if (first_letter < 'A' || first_letter > 'Z') return NOTOKEN;
  if (!keyword_index) init_keyword_index();

  // Binary search in the range of this length and first letter; all its
  // words have the same length, so the comparisons are byte-wise.  An empty
  // range (NOTOKEN, NOTOKEN) ends with one comparison against the empty text
  // of NOTOKEN, which never matches.
  const tkeywordrange& range = (*keyword_index)[length - 1][first_letter - 'A'];
  uint16_t low = range.first;
  uint16_t high = range.last;
  while (low < high) {
    const uint16_t middle = static_cast<uint16_t>((low + high + 1) / 2);
    if (upper_text < token_table[middle].text)
      high = static_cast<uint16_t>(middle - 1);
    else
      low = middle;
  }
  return upper_text == token_table[high].text ? static_cast<ttoken>(high) : NOTOKEN;
}

bool is_keyword_in_mode(std::string_view name) {
  const ttoken word = find_keyword_token(name);
  if (word == NOTOKEN) return false;
  return token_table[word].keyword_modes.intersects(active_settings.mode_switch_set);
}
