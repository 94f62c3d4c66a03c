#ifndef ZEK_SCANNER_CONDITIONALS_H
#define ZEK_SCANNER_CONDITIONALS_H

// The open levels of conditional compilation.
//
// Every IF-like directive opens a level that says whether its current
// branch is compiled; ELSE and ELSEIF flip or close the branch, ENDIF
// closes the level.  The scanner keeps the levels as a chain from the
// innermost outwards (tscannerfile::conditional_stack) and owns them.  The
// operations on the chain are members of tscannerfile.

#include <cstdint>
#include <string>

// The directive that opened a level, or pp_else after its ELSE, or
// pp_elseif once one of its branches has been taken.
enum preproctyp : uint8_t { pp_ifdef, pp_ifndef, pp_if, pp_ifopt, pp_else, pp_elseif };

// The directive names of the kinds, as message 2017 shows them.
extern const char* const preproc_kind_names[pp_elseif + 1];

// The condition of an IF-like directive: reads the directive's argument,
// stores the text that names the condition in messages (at most 255
// characters) and answers whether the branch is taken.
using tconditionfunc = bool (*)(std::string& name);

// One open level.
class tpreprocstack {
public:
  tpreprocstack(preproctyp level_kind, bool is_accepted, tpreprocstack* enclosing)
      : kind(level_kind), previous_kind(level_kind), accepted(is_accepted), next(enclosing) {}

  preproctyp kind;
  preproctyp previous_kind;  // the kind before ELSE
  bool accepted;             // the current branch is compiled
  tpreprocstack* next;       // the enclosing level; nil for the outermost
  std::string name;          // the condition's text for messages
  int32_t line = 0;          // line of the directive that last changed the level
  uint16_t file = 0;         // file reference of that directive
};

#endif
