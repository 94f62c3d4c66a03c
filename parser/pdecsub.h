#ifndef ZEK_PARSER_PDECSUB_H
#define ZEK_PARSER_PDECSUB_H

// Routine directives that bind a routine to a name outside the module, and
// the table of syscall conventions.  So far only what the SYSCALL compiler
// directive reaches: the lookup of a convention by name and the default
// convention it chooses.

#include <string>

#include "base/systeminfo.h"
#include "scanner/tokens.h"

enum tprocoption : uint8_t;

// One syscall convention: the word that names it, the routine option it
// selects and the targets on which it is valid.
struct tsyscallinfo {
  ttoken token = NOTOKEN;
  tprocoption option{};
  tsystemset valid_on;
};

// The convention whose word is the (upper-case) name; nil when none is.
const tsyscallinfo* find_syscall_info_by_name(const std::string& name);
// Makes the syscall option the default convention of later syscall
// routines.
void set_default_syscall_convention(tprocoption option);

#endif
