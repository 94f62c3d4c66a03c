#ifndef ZEK_PARSER_PMODULES_PROGRAM_H
#define ZEK_PARSER_PMODULES_PROGRAM_H

// The parts of the program and library steps (parser/pmodules.h) that are
// useful on their own: the parameter list of a PROGRAM header.

#include <cstdint>
#include <string>
#include <vector>

#include "base/globtype.h"

// A program parameter: the name as written, its number, counting from 1
// over the parameters kept, and its position in the heading.
struct tprogramparameter {
  std::string name;
  int32_t index = 0;
  tfileposinfo position;
};
using tprogramparameters = std::vector<tprogramparameter>;

// Reads the parameter list of a PROGRAM header from "(" (the current token)
// to ")": identifiers separated by ",".  With the mode switch
// m_isolike_program_para on, every identifier other than INPUT and OUTPUT
// is appended to `parameters`; otherwise the names are read and dropped.
void read_program_parameters(tprogramparameters& parameters);

class tmodule;

// The last step of finish_program: when no error was counted, the main
// module (a program or library) is linked and the module is marked
// compiled (checksums final); after errors nothing is linked and the
// module fails, with fatal 10026 when the link itself counted errors and
// the stop was not reported yet.
void link_and_mark_compiled(tmodule* module, tmodule* startup_unit, bool is_library);

// Internal errors of the program steps.
inline constexpr int32_t ie_program_parameters_without_text = 2013011201;
inline constexpr int32_t ie_main_routine_inside_routine = 200304275;
inline constexpr int32_t ie_invalid_implicit_routine_kind = 200304253;

#endif
