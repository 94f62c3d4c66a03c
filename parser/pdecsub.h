#ifndef ZEK_PARSER_PDECSUB_H
#define ZEK_PARSER_PDECSUB_H

// Routine headings: the routine directives that bind a routine to a name
// outside the module, the table of syscall conventions and the hidden
// parameters.  So far only what the SYSCALL compiler directive reaches (the
// lookup of a convention by name and the default convention it chooses)
// and the hidden instance parameters that the type checker adds to an
// anonymous routine turned into a method.

#include <cstdint>
#include <string>

#include "base/systeminfo.h"
#include "scanner/tokens.h"

enum tprocoption : uint8_t;
class tabstractprocdef;
class tprocdef;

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

// Adds the hidden parameters that the kind of the routine or routine type
// needs: "$self", "$vmt", "$_cmd" and "$_block_literal".
void add_hidden_self_parameters(tabstractprocdef* def);

// Completes a routine heading that has been read: the hidden parameters,
// the parameter layout, the mangled and external names.  `flags` as the
// heading reader passes them (6 after an implementation heading, 7 after
// an interface heading).
void check_and_complete_routine_heading(tprocdef* def, int32_t flags);

#endif
