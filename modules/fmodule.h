#ifndef ZEK_MODULES_FMODULE_H
#define ZEK_MODULES_FMODULE_H

// Module records and the list of loaded modules.  For now only what the
// message machinery needs: the module record is not defined yet, and no
// module is ever registered.

#include <cstdint>

class tmodule;

// The module being compiled or loaded; nil before the first module exists.
extern tmodule* current_module;
// The module created for the command line's source file.
extern tmodule* main_module;

// The loaded module registered under that index; nil when there is none.
tmodule* module_by_id(int32_t index);

#endif
