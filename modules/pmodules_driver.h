#ifndef ZEK_MODULES_PMODULES_DRIVER_H
#define ZEK_MODULES_PMODULES_DRIVER_H

// The module compile driver: what sits between the task handler and the
// module parser.
//
// compile_module starts compiling one module's source from its first token:
// it resets the per-module globals, gives the module fresh scope stacks and
// the command-line settings, makes it current and hands it to the module
// parser, which opens the scanner over the main source, reads the first
// token and parses a unit, a program, a library or a package.  end_of_module
// tidies up after a module compiled from source has reached ms_compiled.
// The globals compiling needs for a whole run are made by
// start_parser_globals and freed by end_parser_globals (modules/fmodule.h).
//
//   module->state = ms_compile;
//   compile_module(module);              // the module parser runs
//   if (module->state == ms_compiled) end_of_module(module);
//
// compile_module opens the source through start_module_parser, which
// starts the module parser (parser/pmodules.h) with the entry the first
// token chooses.  The RTTI writer's front-end face and the object-file list
// are declared here, for the front end and the later subsystems alike; the
// per-module parser globals, the class tables and the parse-tree log are
// reached through their owners' headers.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classref.h"
#include "modules/script.h"

class TAsmSymbol;
class TCmdStrList;
class ttai_typedconstbuilder;
class trtti_attribute_list;
class TLinkedList;
class tdef;
class tmodule;
enum trttitype : uint8_t;
enum tvisibility : uint8_t;

// ---------------------------------------------------------------------------
// The module compile driver

// Starts compiling the source of a module in ms_compile (see above) and
// returns the module parser's result.  Internal errors 200811121 and
// 200811122 when a routine or structure of an earlier module is still
// current, 200212281 when the module is not in ms_compile.  A compile
// abort passes unchanged; another exception object passes after message
// 1026, which is given at most once per compiler run.
bool compile_module(tmodule* module);
// After a module compiled from source reached ms_compiled: the
// module-compiled hook (main module without errors), the release of its
// compile state, the message states, and for the main module the script
// (written when it holds lines, also after errors)
// and the release of the other units when the parser asked for it.
void end_of_module(tmodule* module);

// Opens the scanner over the module's main source (which becomes the
// module's scanner and the active one; fatal message there when the source
// cannot be opened), pushes the initial and the module's local macro
// table, reads the first token and runs the unit parser (unit keyword, or
// any module that is not the main module; is_unit is set first), the
// package compiler (the identifier package; is_package is set first) or
// the program parser.  Returns the parser's result.
bool start_module_parser(tmodule* module);

// ---------------------------------------------------------------------------
// Globals of the module parser that the driver resets

// Set by the program and package parsers: the units other than the main
// module are freed once the main module is compiled.
extern bool release_units_after_main;
// The number of the exception block being parsed (0 outside try
// statements) and the counter the numbers come from.
extern int32_t current_exception_block;
extern int32_t exception_block_counter;
// Called with the main module when it compiled without errors; nil: nothing.
extern void (*module_compiled_hook)(tmodule* module);

// Every unit registered while loading, one tused_unit entry each; kept for
// the whole compilation.  Made by start_parser_globals, freed by
// end_parser_globals; nil outside.
extern TLinkedList* all_used_units;

// A list of module entries that later subsystems keep for the whole run;
// its items are freed together with the other units after the main module.
// Made by start_parser_globals, freed by end_parser_globals.
extern TLinkedList* unloaded_units;

// ---------------------------------------------------------------------------
// Objects of the later subsystems made at start-up

// The writer of run-time type information; one global instance, made by
// start_compile_driver_globals through rtti_writer_class.  The front end
// and the code generator name tables through it; the tables unit installs
// the class that writes them (tables/ncgrtti.h); in this base class the
// writing operations report the abstract-method error.
struct ctor_rtti_writer_create {};
class TRTTIWriter {
public:
  // The settings of this compile: comments with cs_asm_rtti_source; with
  // tf_requires_proper_alignment the target's largest record alignment
  // (at most 8) and natural field packing, else byte-packed records.
  TRTTIWriter();
  explicit TRTTIWriter(ctor_rtti_writer_create) : TRTTIWriter() {}
  virtual ~TRTTIWriter() = default;
  TRTTIWriter(const TRTTIWriter&) = delete;
  TRTTIWriter& operator=(const TRTTIWriter&) = delete;

  // abstract: the table of the kind of one definition, once, with the
  // tables it refers to.
  virtual void write_rtti(tdef* def, trttitype rtti_kind);
  // abstract: the body of the table by the kind of definition.
  virtual void write_rtti_data(ttai_typedconstbuilder& builder, tdef* def, trttitype rtti_kind);
  // abstract: one pointer field that refers to the indirect cell of the
  // def's table (nil for no def and the void type).
  virtual void write_rtti_reference(ttai_typedconstbuilder& builder, tdef* def,
                                    trttitype rtti_kind);
  // abstract: the kind byte and the declared type name.
  virtual void write_header(ttai_typedconstbuilder& builder, tdef* def, uint8_t type_kind);
  // abstract: the type's name as a short string.
  virtual void write_rtti_name(ttai_typedconstbuilder& builder, tdef* def);
  // abstract: the pointer field of a custom-attribute table.
  virtual void write_attribute_table(ttai_typedconstbuilder& builder,
                                     trtti_attribute_list* attributes);
  virtual void write_attribute_table_of(ttai_typedconstbuilder& builder, tdef* def,
                                        trttitype rtti_kind);
  // abstract: an assembler comment between fields when comments are on.
  virtual void write_comment(ttai_typedconstbuilder& builder, std::string_view text);
  // The byte of a visibility in the extended tables; internal error
  // 2021061301 for another visibility.
  static uint8_t visibility_code(tvisibility visibility);

  // A reference in the current module's assembler data to the symbol of
  // the def's type information of that kind (initrtti: the
  // initialisation and finalisation table), through its indirect symbol
  // when asked; a def of another module is also noted as an external
  // symbol of the current module.
  TAsmSymbol* type_info_label(tdef* def, trttitype rtti_kind, bool indirect);
  // The same with `suffix` appended to the symbol's name ("_o2s", "_s2o":
  // the tables between an enumeration's ordinal values and its names).
  TAsmSymbol* type_info_label_with_suffix(tdef* def, trttitype rtti_kind, bool indirect,
                                          const std::string& suffix);
  TAsmSymbol* type_info_label_o2s(tdef* def, trttitype rtti_kind, bool indirect);
  TAsmSymbol* type_info_label_s2o(tdef* def, trttitype rtti_kind, bool indirect);

  int8_t data_alignment = 1;  // of the records made up for the tables
  int8_t field_packing = 1;   // of those records
  bool write_comments = false;
};
using trttiwriterclass =
    TClassObject<TRTTIWriter, TClassCtor<ctor_rtti_writer_create, TRTTIWriter>>;
// The class the writer is made of; the tables unit installs its own.
extern const trttiwriterclass* rtti_writer_class;
extern const TClassOf<TRTTIWriter, trttiwriterclass> trttiwriter_class;
extern TRTTIWriter* rtti_writer;

// Whether the current module or any loaded module has an initialisation
// routine.
bool any_module_has_init_code();

// The assemble-and-link script (current_asm_script) and the
// module-definition file (module_definition_file) are made by
// start_compile_driver_globals: modules/script.h.

// The object-file names the archiver step collects.
extern TCmdStrList* object_file_names;

// The parts of start_parser_globals and end_parser_globals that concern
// the objects above: the node and assembler-item class tables, the RTTI
// writer, the script, the module-definition file, the object-file list,
// the parse-tree log, the stack and heap defaults.  The end writes a
// script that still holds lines (when it cannot be written, fatal message
// 1024 "I/O error" is given there) and frees it; the freed
// definition file is deleted unless it was asked for or nothing is linked.
void start_compile_driver_globals();
void end_compile_driver_globals();

// The file names start-up gives the script and the module-definition file.
std::string asm_script_file_name();
std::string module_definition_file_name();

// Internal errors of the driver.
inline constexpr int32_t ie_compile_procinfo_left = 200811121;
inline constexpr int32_t ie_compile_structure_left = 200811122;
inline constexpr int32_t ie_compile_not_ms_compile = 200212281;
inline constexpr int32_t ie_visibility_rank = 2021061301;

#endif
