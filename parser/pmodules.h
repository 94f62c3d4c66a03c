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
#include <memory>
#include <string>

#include "modules/fmodule.h"

enum tproctypeoption : uint8_t;
class TSymtable;
class tcgprocinfo;
class tmodule;

// Clears the parser globals kept per module; called when a module starts.
void clear_module_parser_globals();

// The unit header and the interface uses clause.  The module is current,
// its scanner is installed, the first token is read and is_unit is set.
bool parse_unit_header(tmodule* module);
// The program or library header and the uses clause of the main module.
bool parse_program_header(tmodule* module, bool is_library);
// Reads a module name dotted as for units ("a.b.c"), as written.
std::string read_dotted_name();
// A package source, whole, in one step; is_package is set.
bool compile_package(tmodule* module);

// The steps that continue a suspended module.
bool continue_program(tmodule* module, bool is_library);
bool continue_unit_interface(tmodule* module);
bool continue_unit_implementation(tmodule* module);
bool complete_unit(tmodule* module);
bool complete_unit_crc_check(tmodule* module);

// --- Shared by the unit, program and package steps

// Makes the units the module named in a uses clause visible: for every
// entry of used_units named in a uses clause in the part being compiled
// (interface or implementation, by the module's in_interface) the entry
// records the used module's checksums, its unit symbol goes into the
// module's table and the used unit's interface table is pushed on
// symtable_stack, or inserted directly below `below` when given.
void add_used_units_to_scope(tmodule* module, TSymtable* below);
// Reads the unit hint directives (library, platform, deprecated with an
// optional message, experimental, unimplemented) into the options and the
// message; answers whether any was read.
bool parse_unit_hint_directives(tmoduleoptions& options,
                                std::unique_ptr<std::string>& deprecated_message);
// Whether a unit of that name (upper case) may be compiled from that file:
// the name equals the file's name without directory and extension (upper
// case), or, for a name longer than 8 characters, its first 8 characters
// do; and a name registered longer than 8 characters (from a uses clause)
// was not changed by the header.  Error 10018 when not.
bool unit_name_matches_file(const std::string& unit_name, const std::string& file_name,
                            const std::string& registered_name);
// Frees the implementation data of every routine of the table (and of the
// local tables of non-inline routines, recursively) once the unit file is
// written.
void free_routine_implementation_data(TSymtable* symtable);
// Removes the definitions and symbols of the module's implementation table
// that were never registered with the module.
void remove_unregistered_entries(tmodule* module);
// Defines the macro ZEK_HAS_FEATURE_<name> for each feature of feature_set.
void define_feature_macros();
// Sets keep_symbol_info when the symbols of the compiled modules are
// wanted to the end of the run: a host installed its own
// extract_symbol_info_hook, or the module is compiled with browser
// information (cs_browser or cs_local_browser).  Once set it stays set.
// Answers keep_symbol_info.
bool note_symbol_info_wanted();
// Calls extract_symbol_info_hook when the module is the main module, is
// compiled and no error was counted.
void extract_main_module_symbol_info(tmodule* module);

// --- Uses clauses, used-unit loading and default units

// Reads a uses clause from USES up to (not including) its ";" and records
// each unit in the module's used_units.
void parse_uses_clause(tmodule* module);
// Loads the units recorded by the last uses clause of the part being
// compiled; answers true when all are ready (wait_for_used_unit is set
// when one is not).
bool load_used_units(tmodule* module, bool from_interface);
// Registers, loads and makes visible one unit that the compiler adds by
// itself (its entry is never reported as unused); answers its module.
tmodule* add_used_unit(tmodule* module, const std::string& name, bool named_in_uses);
// The same; with `must_have_unit_file`, a unit that would have to be
// compiled from its source first is fatal 10022 (a package's units are
// taken from their unit files).
tmodule* add_used_unit_from_file(tmodule* module, const std::string& name, bool named_in_uses,
                                 bool must_have_unit_file);
// The system unit (or, when the module is the system unit, its base types
// and built-in routines); answers whether it is ready.
bool load_system_unit(tmodule* module);
// Makes the table the system unit's and loads the predefined definitions
// from it.
void use_system_unit_table(tmodule* module, TSymtable* table);
// The units that switches and modes imply; fatal 10022 for one that is not
// available.  Answers whether all are ready.
bool load_default_units(tmodule* module);
// The units named by the option reader; answers whether all are ready.
bool load_option_units(tmodule* module);
// The variants unit when the module uses variants; answers whether it is
// ready (true when not needed).
bool maybe_add_variants_unit(tmodule* module);
// Drops the resource unit when neither the module nor a used unit has
// resources; answers whether resources are kept.
bool unload_unneeded_resource_unit(tmodule* module);
bool module_or_used_unit_has_resources(tmodule* module);
// Defines ZEK_PIC and PIC when position-independent code is on.
void define_pic_macros();

// --- Module-level routines and the end of a program

// A routine information for a module-level routine (main block,
// initialisation, finalisation) named `name`, of the kind, whose local
// table is `symtable`.  Internal error 200304275 inside a routine.
tcgprocinfo* create_main_routine(const std::string& name, tproctypeoption kind,
                                 TSymtable* symtable);
// Detaches the module's table from the routine and frees its information.
void release_main_routine(tmodule* module, tcgprocinfo* info);
// Holds the variables of a step's module-level routines: when the guard
// ends, every routine still held (a compile abort passing) is released and
// its variable cleared, so that no routine definition is left owning the
// module's table, which would free that table again when the table frees
// the definition.  The step clears a variable once it released the routine.
class tmainroutineguard {
public:
  tmainroutineguard(tmodule* module, tcgprocinfo** first, tcgprocinfo** second = nullptr,
                    tcgprocinfo** third = nullptr)
      : module_(module), held_{first, second, third} {}
  tmainroutineguard(const tmainroutineguard&) = delete;
  tmainroutineguard& operator=(const tmainroutineguard&) = delete;
  ~tmainroutineguard();

private:
  tmodule* module_;
  tcgprocinfo** held_[3];
};
// An implicit initialisation (finalisation when `finalisation`) routine
// with an empty body.
tcgprocinfo* create_implicit_init_final_routine(tmodule* module, bool finalisation,
                                                TSymtable* symtable);
// The tables of a program or library, its object file and, for the main
// module without errors, the link.
void finish_program(tmodule* module, bool is_library);
// Hands the modules' link files to the linker and links the program or
// library.  `startup_unit` may be nil.
void link_program(tmodule* module, tmodule* startup_unit, bool is_library);

// Set when the modules must outlive the link (module hook replaced, or
// whole-program feedback is written).
extern bool keep_modules_after_link;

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
// library), then compiles its resources.  A target that scans shared
// libraries first hands its library scanner the shared libraries always
// linked, and keeps those it cannot take over; internal error 200104121
// when it has no library scanner.
void create_object_file(tmodule* module);

inline constexpr int32_t ie_no_library_scanner = 200104121;

#endif
