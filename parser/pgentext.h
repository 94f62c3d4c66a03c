#ifndef ZEK_PARSER_PGENTEXT_H
#define ZEK_PARSER_PGENTEXT_H

// Routines, typed constants and classes the compiler writes as Pascal
// source text and parses with the ordinary parser.  A compiler-made-code
// context puts a fresh scanner in place, fixes the mode switches and
// restores everything when it ends; each text is pushed onto that scanner
// as a pseudo input file "_Macro_." + its kind, at a place given by the
// caller so that messages point there.
//
//   tgeneratedcodecontext context;
//   open_generated_code_context("synthetic_impl", context);
//   parse_generated_routine("procedure X.Y; begin end;", def, false);
//   close_generated_code_context(context);

#include <cstdint>
#include <string>

#include "base/globtype.h"
#include "base/settypes.h"
#include "scanner/tokens.h"

class TAsmList;
class tobjectdef;
class tprocdef;
class tscannerfile;
class tstaticvarsym;

struct tgeneratedcodecontext {
  tscannerfile* new_scanner = nullptr;  // owned while the context is open
  tscannerfile* old_scanner = nullptr;
  tfileposinfo saved_position;
  tmodeswitches saved_mode_switches;
  bool valid = false;
};

void open_generated_code_context(const std::string& name, tgeneratedcodecontext& context);
void close_generated_code_context(tgeneratedcodecontext& context);

// One routine implementation from text at the scanner's current line and
// file: the body of `def` when given, else a new routine.
bool parse_generated_routine(const std::string& text, tprocdef* def, bool is_class_method);
bool parse_generated_routine_to(const std::string& text, tprocdef* def, bool is_class_method,
                                tprocdef*& result);
// The same at an explicit place.
bool parse_generated_routine_at(const std::string& text, tprocdef* def, int32_t file_index,
                                int32_t line, bool is_class_method, tprocdef*& result);
// A typed constant's value from text, into `list`.
void parse_generated_typed_constant(TAsmList* list, const std::string& text,
                                    tstaticvarsym* sym);
// A class type declared from text: the class named `class_name`.
tobjectdef* parse_generated_class_type(const std::string& class_name, const std::string& text);
// A method from text; `allow_dollar`: "$" may stand in identifiers.
tprocdef* parse_generated_method(const std::string& text, bool allow_dollar);
tprocdef* parse_generated_method_plain(const std::string& text);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_generated_text_without_scanner = 2026123550;
inline constexpr int32_t ie_generated_routine_without_scanner = 2026123551;

#endif
