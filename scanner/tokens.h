#ifndef ZEK_SCANNER_TOKENS_H
#define ZEK_SCANNER_TOKENS_H

// The tokens of the language and the lookup of reserved words.
//
// Every token the scanner delivers and every word the parsers test is a
// ttoken.  token_table gives each token its printed text (used in messages
// such as "Syntax error, "$1" expected but "$2" found"), and for the words
// the language modes that reserve them and the operator token a reserved
// word is delivered as.  keyword_index, built once at start-up, narrows the
// search for an identifier to the few words of its length and first letter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/globals.h"

// All tokens.  The numbers are stored in recorded token streams, so the
// order is part of that format and must not change.
//
// Values 0 to 68 are operators, punctuation and pseudo tokens.  Values 69 to
// 286 are the words; each word's text is its name without the leading
// underscore.  The words are sorted by text length first and, within one
// length, by the byte values of the text (the underscore sorts after the
// letters, digits before them); the word lookup depends on this order.
enum ttoken : uint16_t {
  NOTOKEN,                 // 0
  _PLUS,                   // 1
  _MINUS,                  // 2
  _STAR,                   // 3
  _SLASH,                  // 4
  _EQ,                     // 5
  _GT,                     // 6
  _LT,                     // 7
  _GTE,                    // 8
  _LTE,                    // 9
  _NE,                     // 10
  _SYMDIF,                 // 11
  _STARSTAR,               // 12
  _OP_AS,                  // 13
  _OP_IN,                  // 14
  _OP_IS,                  // 15
  _OP_OR,                  // 16
  _OP_AND,                 // 17
  _OP_DIV,                 // 18
  _OP_MOD,                 // 19
  _OP_NOT,                 // 20
  _OP_SHL,                 // 21
  _OP_SHR,                 // 22
  _OP_XOR,                 // 23
  _ASSIGNMENT,             // 24
  _OP_EXPLICIT,            // 25
  _OP_ENUMERATOR,          // 26
  _OP_INITIALIZE,          // 27
  _OP_FINALIZE,            // 28
  _OP_ADDREF,              // 29
  _OP_COPY,                // 30
  _OP_INC,                 // 31
  _OP_DEC,                 // 32
  _CARET,                  // 33
  _LECKKLAMMER,            // 34
  _RECKKLAMMER,            // 35
  _POINT,                  // 36
  _COMMA,                  // 37
  _LKLAMMER,               // 38
  _RKLAMMER,               // 39
  _COLON,                  // 40
  _SEMICOLON,              // 41
  _KLAMMERAFFE,            // 42
  _POINTPOINT,             // 43
  _POINTPOINTPOINT,        // 44
  _PIPE,                   // 45
  _AMPERSAND,              // 46
  _EOF,                    // 47
  _ID,                     // 48
  _NOID,                   // 49
  _REALNUMBER,             // 50
  _INTCONST,               // 51
  _CSTRING,                // 52
  _CCHAR,                  // 53
  _CWSTRING,               // 54
  _CWCHAR,                 // 55
  _LSHARPBRACKET,          // 56
  _RSHARPBRACKET,          // 57
  _PLUSASN,                // 58
  _MINUSASN,               // 59
  _ANDASN,                 // 60
  _ORASN,                  // 61
  _STARASN,                // 62
  _SLASHASN,               // 63
  _MODASN,                 // 64
  _DIVASN,                 // 65
  _NOTASN,                 // 66
  _XORASN,                 // 67
  _GENERICSPECIALTOKEN,    // 68
  // 69: length 1
  _C,
  // 70..79: length 2
  _AS, _AT, _DO, _IF, _IN, _IS, _OF, _ON, _OR, _TO,
  // 80..98: length 3
  _ADD, _AND, _ASM, _DEC, _DIV, _END, _FAR, _FOR, _INC, _MOD, _NIL, _NOT, _OUT, _SET, _SHL, _SHR,
  _TRY, _VAR, _XOR,
  // 99..119: length 4
  _CASE, _COPY, _CVAR, _ELSE, _EXIT, _FAIL, _FILE, _GOTO, _HUGE, _LAST, _NAME, _NEAR, _READ,
  _SELF, _SYSV, _THEN, _TYPE, _UNIT, _UNIV, _USES, _WITH,
  // 120..137: length 5
  _ALIAS, _ARRAY, _BEGIN, _BREAK, _CDECL, _CLASS, _CONST, _EQUAL, _FAR16, _FINAL, _FIRST, _INDEX,
  _LABEL, _LOCAL, _RAISE, _UNTIL, _WHILE, _WRITE,
  // 138..163: length 6
  _ADDREF, _CBLOCK, _DISPID, _DIVIDE, _DOWNTO, _EXCEPT, _EXPORT, _HELPER, _INLINE, _LEGACY,
  _NESTED, _OBJECT, _PACKED, _PASCAL, _PUBLIC, _RECORD, _REPEAT, _RESULT, _RETURN, _SEALED,
  _STATIC, _STORED, _STRICT, _STRING, _SYSTEM, _WINAPI,
  // 164..186: length 7
  _ASMNAME, _BASEREG, _CPPDECL, _DEFAULT, _DYNAMIC, _EXPORTS, _FINALLY, _FORWARD, _GENERIC,
  _IOCHECK, _LIBRARY, _MESSAGE, _MODULUS, _PACKAGE, _PRIVATE, _PROGRAM, _R12BASE, _RTLPROC,
  _SECTION, _STDCALL, _SYSCALL, _VARARGS, _VIRTUAL,
  // 187..223: length 8
  _ABSOLUTE, _ABSTRACT, _BASELAST, _BASENONE, _BASESYSV, _CONSTREF, _CONTAINS, _CONTINUE,
  _CPPCLASS, _EXPLICIT, _EXTERNAL, _FINALIZE, _FUNCTION, _IMPLICIT, _LESSTHAN, _LOCATION,
  _MULTIPLY, _MWPASCAL, _NEGATIVE, _NOINLINE, _NORETURN, _NOTEQUAL, _OPERATOR, _OPTIONAL,
  _OVERLOAD, _OVERRIDE, _PLATFORM, _POSITIVE, _PROPERTY, _READONLY, _REGISTER, _REQUIRED,
  _REQUIRES, _RESIDENT, _SAFECALL, _SUBTRACT, _SYSVBASE,
  // 224..245: length 9
  _ASSEMBLER, _BASEFIRST, _BITPACKED, _BITWISEOR, _HARDFLOAT, _INHERITED, _INTDIVIDE, _INTERFACE,
  _INTERRUPT, _LEFTSHIFT, _LOGICALOR, _NODEFAULT, _OBJCCLASS, _OTHERWISE, _PROCEDURE, _PROMISING,
  _PROTECTED, _PUBLISHED, _REFERENCE, _SOFTFLOAT, _THREADVAR, _WRITEONLY,
  // 246..262: length 10
  _BITWISEAND, _BITWISEXOR, _DEPRECATED, _DESTRUCTOR, _ENUMERATOR, _IMPLEMENTS, _INITIALIZE,
  _INTERNPROC, _LOGICALAND, _LOGICALNOT, _LOGICALXOR, _OLDZEKCALL, _OPENSTRING, _RIGHTSHIFT,
  _SPECIALIZE, _SUSPENDING, _VECTORCALL,
  // 263..268: length 11
  _CONSTRUCTOR, _GREATERTHAN, _INTERNCONST, _REINTRODUCE, _SHORTSTRING, _WASMFUNCREF,
  // 269..276: length 12
  _COMPILERPROC, _EXPERIMENTAL, _FINALIZATION, _MS_ABI_CDECL, _NOSTACKFRAME, _OBJCCATEGORY,
  _OBJCPROTOCOL, _WEAKEXTERNAL,
  // 277..278: length 13
  _DISPINTERFACE, _UNIMPLEMENTED,
  // 279..283: length 14
  _IMPLEMENTATION, _INITIALIZATION, _MS_ABI_DEFAULT, _RESOURCESTRING, _SYSV_ABI_CDECL,
  // 284: length 15
  _LESSTHANOREQUAL,
  // 285: length 16
  _SYSV_ABI_DEFAULT,
  // 286: length 18
  _GREATERTHANOREQUAL,
};

inline constexpr std::size_t ttoken_count = 287;
// The printed text of _GENERICSPECIALTOKEN, the pseudo token that marks
// the position and settings records of a recorded generic body; short for
// "generic special".
inline constexpr std::string_view generic_special_token_text = "gen. spec.";
// The first word of the table; every token before it is special.
inline constexpr ttoken first_word_token = _C;
// The longest word; longer identifiers are never looked up.
inline constexpr std::size_t max_keyword_length = 18;

static_assert(sizeof(ttoken) == 2 && _GENERICSPECIALTOKEN == 68 && _C == 69 &&
                  _GREATERTHANOREQUAL == 286 && _GREATERTHANOREQUAL + 1 == ttoken_count,
              "stored in recorded token streams");
// The edges of every group of special tokens, and the first and last word
// of every length.
static_assert(_PLUS == 1 && _SYMDIF == 11 && _STARSTAR == 12 && _OP_AS == 13 && _OP_XOR == 23 &&
                  _ASSIGNMENT == 24 && _OP_ENUMERATOR == 26 && _OP_DEC == 32 && _CARET == 33 &&
                  _POINTPOINTPOINT == 44 && _AMPERSAND == 46 && _EOF == 47 && _ID == 48 &&
                  _NOID == 49 && _INTCONST == 51 && _CWCHAR == 55 && _LSHARPBRACKET == 56 &&
                  _RSHARPBRACKET == 57 && _SLASHASN == 63 && _MODASN == 64 && _XORASN == 67,
              "stored in recorded token streams");
static_assert(_AS == 70 && _TO == 79 && _ADD == 80 && _XOR == 98 && _CASE == 99 && _WITH == 119 &&
                  _ALIAS == 120 && _WRITE == 137 && _ADDREF == 138 && _WINAPI == 163 &&
                  _ASMNAME == 164 && _VIRTUAL == 186 && _ABSOLUTE == 187 && _SYSVBASE == 223 &&
                  _ASSEMBLER == 224 && _WRITEONLY == 245 && _BITWISEAND == 246 &&
                  _VECTORCALL == 262 && _CONSTRUCTOR == 263 && _WASMFUNCREF == 268 &&
                  _COMPILERPROC == 269 && _WEAKEXTERNAL == 276 && _DISPINTERFACE == 277 &&
                  _UNIMPLEMENTED == 278 && _IMPLEMENTATION == 279 && _LESSTHANOREQUAL == 284 &&
                  _SYSV_ABI_DEFAULT == 285,
              "stored in recorded token streams");
// The underscore sorts after the letters.
static_assert(_FINALIZATION == 271 && _MS_ABI_CDECL == _FINALIZATION + 1 &&
                  _SYSV_ABI_CDECL == 283 && _SYSV_ABI_CDECL == _RESOURCESTRING + 1,
              "the word lookup relies on the order of the words");

// The four precedence levels of the expression parser.
enum toperator_precedence : uint8_t { opcompare, opaddition, opmultiply, oppower };

// One entry of token_table.
struct tokenrec {
  // The printed text: the operator or pseudo-token text, or the word in
  // upper case (at most max_keyword_length characters).
  std::string_view text;
  // True for the tokens before first_word_token; special entries are never
  // looked up as words.
  bool special = false;
  // The mode switches in which the word is reserved; {m_none} for a token
  // that is never reserved (m_none is never on).
  tmodeswitches keyword_modes;
  // The token a reserved word is delivered as; NOTOKEN when it is
  // delivered as itself.
  ttoken operator_token = NOTOKEN;
};

// One entry per token, in ttoken order, complete before main() starts; do
// not read it from another file's static initialisers.  Only the body
// reader changes an entry (FAIL is reserved in every mode while a
// constructor's body is read) and puts it back afterwards.
extern std::array<tokenrec, ttoken_count> token_table;

// The words of one length and first letter: the first and the last token
// of their contiguous range in token_table; both NOTOKEN when there is no
// such word.
struct tkeywordrange {
  ttoken first = NOTOKEN;
  ttoken last = NOTOKEN;
};

// Indexed by [length - 1][first letter - 'A'].
using tkeywordindex = std::array<std::array<tkeywordrange, 26>, max_keyword_length>;

// The word index, from init_keyword_index to done_keyword_index; null
// outside that time.
extern std::unique_ptr<tkeywordindex> keyword_index;

// Creates and builds keyword_index when it does not exist yet.
void init_keyword_index();
// Frees keyword_index.
void done_keyword_index();
// Clears keyword_index (creating it when it does not exist) and fills it
// from the words of token_table.
void build_keyword_index();

// The word whose text is upper_text, or NOTOKEN when there is none.  The
// text must already be in upper case; an empty text, one longer than
// max_keyword_length or one that does not begin with 'A'..'Z' (so also one
// beginning with '_') is never a word.  At most four text comparisons;
// allocates nothing once keyword_index exists (it is built here on first
// use when init_keyword_index has not been called).
ttoken find_keyword_token(std::string_view upper_text);

// True when name (upper case) is a word that is reserved under the mode
// switches of active_settings.
bool is_keyword_in_mode(std::string_view name);

#endif
