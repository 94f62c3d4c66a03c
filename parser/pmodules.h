#ifndef ZEK_PARSER_PMODULES_H
#define ZEK_PARSER_PMODULES_H

// The module parser: the steps that compile a unit, a program, a library or
// a package from its source.

// Clears the parser globals kept per module; called when a module starts.
void clear_module_parser_globals();

#endif
