#ifndef ZEK_PARSER_PBASE_H
#define ZEK_PARSER_PBASE_H

// The parser base: how every parser routine reads tokens, and the globals of
// the declaration parser that other subsystems read.
//
// Tokens come from the active scanner (scanner/scanner.h); a required token
// is taken with expect_token, an optional one with accept_token, and error
// recovery skips to a token with skip_to_token.  A token "matches" when the
// scanner's current token or the keyword token of the current identifier is
// the one asked for, so a word that is a keyword only in some places (NAME,
// INDEX) can be required by its token although it arrives as an identifier.
// None of the operations looks further ahead than the current token.
//
//   expect_token(_PROGRAM);
//   tsym* sym; TSymtable* table;
//   parse_symbol_reference(sym, table);   // A, Unit.A, Dotted.Unit.A
//   if (accept_token(_SEMICOLON)) ...

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/globtype.h"
#include "base/settypes.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symconst.h"

class tabstractrecorddef;
class tsym;
class TSymtable;
class TSymtablestack;
class TZEObjectList;

// The kind of declaration section or block being parsed.  Nodes record it
// (one byte each), so the order of the values is fixed.
enum tblock_type : uint8_t {
  bt_none,
  bt_general,
  bt_type,
  bt_const,
  bt_const_type,
  bt_var,
  bt_var_type,
  bt_except,
  bt_body
};

// The block being parsed; bt_none outside any.
extern tblock_type current_block_type;

// Set while routine headings declare routines without bodies: the interface
// part of a unit, class declarations and compiler-made headings.  The
// global-state snapshot saves and restores it.
extern bool headings_only;

// Set while the declaration or body of a generic is parsed: no storage,
// data or code is produced for it.
extern bool parsing_generic;

// Set while a method heading of a record or object type is read.
extern bool in_struct_method_heading;

// The generic parameter list being read and the symbol-table stack it is
// read under (both nil outside one).  Its parameters are no symbols of any
// table yet, so a constraint or constant type naming one of them does not
// find it: the unknown-identifier messages then say why (error 3367).
struct tgeneric_parameters_being_read {
  const TZEObjectList* list = nullptr;
  const TSymtablestack* stack = nullptr;
};
extern tgeneric_parameters_being_read generic_parameters_being_read;

// The source position of the last END consumed through expect_token or
// accept_token; routine and block parsers take it as their end position.
extern tfileposinfo last_end_position;

// ---------------------------------------------------------------------------
// Nesting

// The nesting depth of the recursive readers (expression factors,
// statements, type expressions): each level holds a tnesting_guard.  Past
// max_parse_nesting_depth levels the compile stops with fatal error 3368
// at the current token, long before the stack of the compile runs out.
// Programs people write stay far below it.
constexpr int32_t max_parse_nesting_depth = 10000;
extern int32_t parse_nesting_depth;
// The deepest level that the part being read reaches, in the same count:
// a nested reader's level is the depth at which it starts, and each
// operator of a chain that a loop reads (x + x + x, p^.next^.next) is one
// level above its operands, as its tree nests as deep as recursion would.
// Each reader and each operand of a chain is measured afresh; what it
// reached counts for the part around it.
extern int32_t parse_nesting_reached;

class tnesting_guard {
public:
  tnesting_guard();
  ~tnesting_guard();
  tnesting_guard(const tnesting_guard&) = delete;
  tnesting_guard& operator=(const tnesting_guard&) = delete;

private:
  int32_t saved_reached_;
};

// One chain of operators read by a loop.  A chain whose tree would nest
// past max_parse_nesting_depth levels stops the compile with fatal error
// 3368 at the current token, as deeper recursion does: every pass after
// the parser walks such a tree recursively, and each level of it takes
// registers of its own.
class tnesting_chain {
public:
  struct continued {};
  // The chain's first operand is read next, at the current depth.
  tnesting_chain();
  // The first operand was read already (parse_nesting_reached holds the
  // level it reached); the other operands are read at `operand_level`.
  tnesting_chain(continued, int32_t operand_level);
  // The level the chain reached counts for the enclosing measurement.
  ~tnesting_chain();
  tnesting_chain(const tnesting_chain&) = delete;
  tnesting_chain& operator=(const tnesting_chain&) = delete;

  // Before the operand of the next operator is read.
  void start_operand();
  // The operator joined the chain so far with the operand read since
  // start_operand: one level above the higher of the two.
  void join();

private:
  int32_t operand_level_;
  int32_t saved_reached_;
  int32_t level_;
};

// ---------------------------------------------------------------------------
// Tokens

// The scanner of the source being parsed, and its current token.
inline tscannerfile& scanner() { return *active_scanner(); }
inline ttoken token() { return active_scanner()->token; }
// Consumes the current token, whatever it is.
inline void next_token() { active_scanner()->read_next_token(true); }
// The current token is the word: the word's token, or an identifier that
// stands for it (a word that is reserved only in some places).
inline bool at_word(ttoken word) {
  const tscannerfile& s = scanner();
  return s.token == word || (s.token == _ID && s.keyword_token == word);
}

// Requires the token: consumes it and reads the next one.  Otherwise fatal
// 2119 inside an unterminated multi-line string, else fatal 2003
// "Syntax error, "<token>" expected but "<found>" found"; nothing is
// consumed.
void expect_token(ttoken token);
// Requires the token without consuming it: the same fatal messages as
// expect_token when it is not current.  Compiler-made text is parsed only
// while the scanner holds no string constant, so a part whose end is
// followed by generated text checks the token that must come next first.
void require_token_ahead(ttoken token);
// Consumes the token and reads the next one when it matches; false (and
// nothing consumed) otherwise.
bool accept_token(ttoken token);
// Error recovery: consumes tokens until the token is current (it stays
// current).  Reaching the end of the file is fatal: 2003 with "end of file"
// as the text found.
void skip_to_token(ttoken token);
// Consumes any number of ";".
void skip_semicolons();
// Requires the "." that ends a module.  The token after it is read only
// while the scanner's look-ahead character is not the character 0.
void expect_module_end_dot();

// ---------------------------------------------------------------------------
// Identifiers

// Error 5000 "Identifier not found" with the name as written, at the current
// position or at the given one.  Outside the modes with classes, an unknown
// identifier that was just read and is a class-mode keyword (CLASS, AS, IS)
// is followed by fatal 3162 at the same position.  A name of the generic
// parameter list being read (generic_parameters_being_read) is error 3367
// instead.
void complain_unknown_identifier(const std::string& name);
void complain_unknown_identifier_at(const std::string& name, const tfileposinfo& position);
// The same for an identifier a factor has already consumed (the scanner
// holds the token after it): `keyword` is the keyword token it was read
// with, and decides the fatal 3162.
void complain_unknown_identifier_read(const std::string& name, const tfileposinfo& position,
                                      ttoken keyword);

// Options of unit qualification.
enum tconsume_unitsym_flag : uint8_t {
  cuf_consume_id,         // the unit identifier is still current and is consumed here
  cuf_allow_specialize,   // SPECIALIZE may follow the dot
  cuf_check_attr_suffix,  // the name with the suffix ATTRIBUTE is tried first
};
using tconsume_unitsym_flags = tenumset<tconsume_unitsym_flag, 3>;

// Reads an identifier, with unit, dotted-unit and namespace qualification,
// and finds its symbol; the symbol's hint messages are reported.  An unknown
// identifier gives error 5000 and the error symbol (table nil).  False only
// when the current token is no identifier (after fatal 2003).  The named
// form also gives the last identifier read, as written.
bool parse_symbol_reference(tsym*& sym, TSymtable*& table);
bool parse_symbol_reference_named(tsym*& sym, TSymtable*& table, std::string& name);

// Completes a lookup whose result is a unit or namespace symbol (or nil):
// reads the dot-separated parts that follow and looks the last name up in
// the unit.  False when the name is no qualified name (the symbol is then
// left as found).  True otherwise, with the member symbol and its table, the
// unit symbol when no identifier follows the dot, or nil when the unit or
// the member is not found (the caller reports the identifier).  The member
// itself is not consumed: end_token (_ID, or _STRING for the system unit's
// string) is what the caller consumes.  name is the upper-case identifier
// looked up first; it is read only before any token is consumed.
bool resolve_unit_qualified_symbol(tsym*& sym, TSymtable*& table, ttoken& end_token,
                                   tconsume_unitsym_flags flags, bool& specialize_seen,
                                   std::string_view name);
// The same without cuf_allow_specialize.
bool resolve_unit_qualified_symbol_no_specialize(tsym*& sym, TSymtable*& table,
                                                 ttoken& end_token,
                                                 tconsume_unitsym_flags flags,
                                                 std::string_view name);

// ---------------------------------------------------------------------------
// Hint directives

// The most characters a deprecation message keeps.
inline constexpr std::size_t max_deprecation_message_length = 255;

// Reads the hint directives that follow a declaration (deprecated,
// experimental, platform, library, unimplemented) into the options; a
// string after deprecated is the message (kept when the message is still
// nil).  A directive given twice is error 3333.  Nothing is read outside the
// modes with hint directives.  True when at least one was read.
bool parse_hint_directives(tsymoptions& options, std::unique_ptr<std::string>& deprecation_message);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_namespace_lookup_no_module = 2018050301;
inline constexpr int32_t ie_unit_symbol_owner_table = 2005011503;
inline constexpr int32_t ie_unit_symbol_owner_module = 2010011201;
inline constexpr int32_t ie_namespace_symbol_not_unit = 2011082601;

#endif
