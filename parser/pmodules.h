#ifndef ZEK_PARSER_PMODULES_H
#define ZEK_PARSER_PMODULES_H

// The module parser: the steps that compile a unit, a program, a library or
// a package from its source.
//
// The module compile driver (modules/pmodules_driver.h) opens the source,
// reads the first token and starts the module with parse_unit_header,
// parse_program_header or compile_package.  Each step parses as far as it
// can and either calls the next step itself or stores a waiting state in
// the module and returns; the task handler (modules/ctask.h) calls the step
// that belongs to the waiting state when the module can go on:
//
//   ms_compiling_wait        continue_program (module, is_library)
//   ms_compiling_waitintf    continue_unit_interface
//   ms_compiling_waitimpl    continue_unit_implementation
//   ms_compiling_waitfinish  complete_unit
//   ms_compiled_waitcrc      complete_unit_crc_check
//
// Every step leaves the module in a later waiting state, in ms_compiled or
// in ms_moduleerror.  It returns true when the module needs no further step
// (compiled, or failed) and false when it stored a waiting state; the task
// handler decides by the state only.

#include <cstdint>

class tmodule;

// Clears the parser globals kept per module; called when a module starts.
void clear_module_parser_globals();

// The unit header and the interface uses clause.  The module is current,
// its scanner is installed, the first token is read and is_unit is set.
bool parse_unit_header(tmodule* module);
// The program or library header and the uses clause of the main module.
bool parse_program_header(tmodule* module, bool is_library);
// A package source, whole, in one step; is_package is set.
bool compile_package(tmodule* module);

// The steps that continue a suspended module.
bool continue_program(tmodule* module, bool is_library);
bool continue_unit_interface(tmodule* module);
bool continue_unit_implementation(tmodule* module);
bool complete_unit(tmodule* module);
bool complete_unit_crc_check(tmodule* module);

// --- The object file and link lists of a finished module (units, programs,
// libraries and packages alike)
// Whether the module being compiled makes a smart-linked library: smart
// linking is on (cs_create_smart), the target makes smart-linked libraries
// and the assembler and target do not smart-link by sections instead.
bool creates_smart_linked_library();
// Records the module's own files to link: its object file (static), its
// static library when it makes a smart-linked library (smart) and, with
// cs_lto, its link-time-optimisation object (LTO), each with its header flag.
void add_unit_object_file(tmodule* module);
// Writes the current module's call-frame information when the target or
// the DWARF debug format needs it and no smart-linked library is made.
void insert_call_frame_information();
// Turns the module's assembler data into its object file (and smart-linked
// library), then compiles its resources.  Internal error 200104121 when the
// target scans shared libraries but has no library scanner.
void create_object_file(tmodule* module);

inline constexpr int32_t ie_no_library_scanner = 200104121;

#endif
