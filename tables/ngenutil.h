#ifndef ZEK_TABLES_NGENUTIL_H
#define ZEK_TABLES_NGENUTIL_H

// Node-building services of the generated code: the statements that
// initialise and finalise managed values, the module-level routines and the
// module's tables.  A target replaces the services by a subclass whose one
// object it stores in `node_utilities_class` at start-up; every caller goes
// through that variable.

#include <cstdint>
#include <string>
#include <vector>

class TAsmList;
class TAsmSymbol;
class TSymtable;
class tdef;
class tmodule;
class tnode;
class tprocdef;
class tprocsym;
class tstatementnode;
class tstaticvarsym;
class tsym;
enum tproctypeoption : uint8_t;
enum tmoduleflag : uint8_t;
enum TAsmsymtype : uint8_t;

// Internal errors of the unit table: the initialisation or finalisation
// routine of another unit is not among that unit's routines.
inline constexpr int32_t ie_init_final_routine_not_found = 2016041401;
// Internal errors of the generated statements: a class without a
// FREEINSTANCE routine, `fail` outside a class or object, trash statements
// for a managed type that is no string.
inline constexpr int32_t ie_fail_without_freeinstance = 2003051002;
inline constexpr int32_t ie_fail_outside_class_or_object = 200305132;
inline constexpr int32_t ie_trash_of_managed_type = 2016030601;
// The type given for a copied-back result is neither the result
// variable's type nor a pointer to it.
inline constexpr int32_t ie_copyback_type_mismatch = 2026072310;

// The trash patterns, by the trash state (-gt, -gtt, -gttt, -gtttt): the
// byte 0x55, 0xAA or 0xEF in every byte, or all bytes zero.
inline constexpr uint64_t trash_patterns[4] = {0x5555555555555555ULL, 0xAAAAAAAAAAAAAAAAULL,
                                               0xEFEFEFEFEFEFEFEFULL, 0};

// One module with an initialisation or finalisation routine: the
// assembler names of both (empty when the module has none of that kind).
struct tinitfinalentry {
  std::string init_name;
  std::string final_name;
  tmodule* owner_module = nullptr;
};

// The entries of the unit table of the program `main_module`: every unit it
// uses, directly or not, after the units that unit uses, each once; then
// the program.  Only modules with an initialisation or finalisation
// routine get an entry.
std::vector<tinitfinalentry> collect_init_final_entries(tmodule* main_module);

class tnodeutils {
public:
  virtual ~tnodeutils() = default;

  // The statement that finalises the managed value `expression` denotes
  // (taken over): the reference decrement of its string kind or of an
  // interface, the clearing of a variant, or "zek_finalize" with the
  // type's initialisation information for every other managed type.
  virtual tnode* make_finalise_node(tnode* expression);
  // The statement that initialises the managed value `expression` denotes
  // (taken over): nil for the reference-counted kinds, "zek_variant_init"
  // for a variant, "zek_initialize" with the type's initialisation
  // information for every other managed type.  `force` has no effect here.
  virtual tnode* make_initialise_node(tnode* expression, bool force);
  // Append to the statement list that ends at `last_statement` the
  // initialisation (finalisation) of the managed data of the routine: the
  // locals of a routine, the unit's variables for a unit's initialisation
  // (finalisation) routine, nothing for a main program.
  // A unit's initialisation initialises its variables, then calls its
  // class constructors; its finalisation calls the class destructors, then
  // finalises the variables.  A local that a capturer took over is reached
  // through the capturer's field and left alone.
  virtual void initialise_data_of_routine(tprocdef* routine, tstatementnode*& last_statement);
  virtual void finalise_data_of_routine(tprocdef* routine, tstatementnode*& last_statement);
  // The calls of the class constructors (`kind` potype_class_constructor)
  // or class destructors of the module's record and object types that are
  // not generic, nested ones included: the interface's types, then the
  // implementation's, each in declaration order.
  virtual void append_class_init_final_calls(tmodule* module, tproctypeoption kind,
                                             tstatementnode*& last_statement);
  // Whether the routine's locals are filled with a trash pattern: trashing
  // is on and the routine is no assembler routine.
  virtual bool routine_trashes_variables(const tprocdef* routine);
  // Reserves the variable's storage in the module's data, zero-filled, in
  // a section of its own: aligned for its type within the variable
  // alignment settings (warning 2114 when that is below a record's declared
  // minimum, which wins; note 2121 when it is below the type's alignment);
  // thread variables in the thread-variable list.
  virtual void allocate_static_variable(tstaticvarsym* sym);
  // The zero-filled block of a static variable: global when the variable
  // needs a global symbol, else private.
  virtual void emit_static_storage_block(TAsmList& list, tstaticvarsym* sym, int64_t size,
                                         int32_t alignment, TAsmsymtype symbol_type);
  // Appends to the statement block (a block node; nil makes one) the
  // statements that fill the variable that `reference` denotes (not taken
  // over) with the selected trash pattern when trashing of uninitialised
  // variables is on and the variable is trashable; otherwise appends
  // nothing.  A string function result gets the text "uninitialized
  // function result in " and the routine's name; a short-string parameter
  // or function result its length byte and first character; a variable of
  // 1, 2, 4 or 8 bytes the pattern as an integer of its size; any other
  // size (an open array's by its high bound) a "zek_fillmem" call.
  virtual void add_trash_assignment(tnode*& statements, tsym* variable, const tnode* reference);
  // Whether trash statements may fill the variable: a local, an out
  // parameter or a function result, without a default value, not hidden
  // (parent frame, internal), of a type that needs no finalisation (a
  // string function result excepted).
  virtual bool is_trashable(const tsym* sym);
  // Appends an assignment (both nodes taken over) to the statement block.
  virtual void append_assignment(tnode*& statements, tnode* destination, tnode* source);
  // Appends to the statement block the assignment of the result variable
  // to itself that copies a result back (for targets that keep the result
  // apart from where the caller reads it); the destination load is an
  // internal write that ignores constness.  `def` is the variable's type
  // or a pointer to it; anything else is internal error 2026072310.
  void add_result_copyback_assignment(tsym* result_variable, tdef* def, tnode*& statements);
  // Appends a call of "zek_fillmem" with the destination, the size node
  // (both taken over) and the pattern's low byte to the statement block.
  virtual void append_fill_memory(tnode*& statements, tnode* destination, tnode* size,
                                  uint64_t pattern);
  // The block a fail statement stands for in a constructor of the current
  // class (FREEINSTANCE when Self and the hidden class-table parameter are
  // both assigned) or old-style object ("zek_help_fail"), then Self := nil
  // and an exit.  Internal error 200305132 when the current structure is
  // neither.
  virtual tnode* make_fail_statements();
  // The target-specific information a module's object file carries before
  // it is assembled.
  virtual void insert_object_info();
  // Told of a symbol that inline assembler uses, with the definition behind
  // it; nothing needs to be done on this target.
  virtual void note_assembler_symbol_use(TAsmSymbol* symbol, tdef* def);

  // The definition of a module-level routine (main block, initialisation,
  // finalisation, stubs) with its assembler name, kind and symbol: global,
  // stdcall, at the unit's level (one deeper for a main stub); every kind
  // but the stubs also carries its assembler name as its first alias.
  virtual tprocdef* create_main_routine_definition(const std::string& asm_name,
                                                  tproctypeoption kind, tprocsym* sym);
  // Adds the parameters of a C-style entry routine; none on these targets.
  virtual void add_main_routine_parameters(tprocdef* def);
  // The routine body (taken over) with the generated statements around
  // it: the trash statements of the parameters and locals first when the
  // routine trashes its variables; for a main program in the ISO
  // program-parameter mode, the initialisation of the file variables named
  // in the heading before it and their closes after it.
  virtual tnode* wrap_routine_body(tprocdef* def, tnode* code);
  // Whether a unit or program needs an initialisation (finalisation)
  // routine even without code.
  virtual bool init_routine_forced();
  virtual bool final_routine_forced();
  // Hand a library's initialisation and finalisation routine to the export
  // library (which keeps none on these targets).
  virtual void register_library_init_routine(tprocdef* def);
  virtual void register_library_final_routine(tprocdef* def);
  // The module's tables: "THREADVARLIST" (nothing where thread variables
  // have a section of their own, as on every target here), "WIDEINITS"
  // and "RESSTRINITS" (the places of typed constants that the runtime
  // fills at start-up; nothing, and the module flag stays clear, without
  // such places).
  virtual void write_unit_threadvar_table();
  virtual void write_unit_wideinit_table();
  virtual void write_unit_resstrinit_table();
  // One module's run-time init list of the items under the assembler name
  // of the prefix; sets the flag on the current module.
  virtual void write_runtime_init_list(const char* prefix, TAsmList* items, tmoduleflag flag);
  // The program-wide tables: the unit table "INITFINAL" of the program
  // `module`, "ZEK_THREADVARTABLES" (nothing here), the resource-string
  // table of tables, "ZEK_WIDEINITTABLES" and "ZEK_RESSTRINITTABLES".
  virtual void write_init_final_table(tmodule* module);
  virtual void write_init_final_entries(const std::vector<tinitfinalentry>& entries);
  virtual void write_program_threadvar_tables();
  virtual void write_resourcestring_tables();
  virtual void write_program_wideinit_tables();
  virtual void write_program_resstrinit_tables();
  // The table of the modules' lists of the prefix whose modules carry the
  // flag: the used units, then the program.
  virtual void write_runtime_init_tables_table(const char* prefix, const char* table_name,
                                               tmoduleflag flag);
  // "ZEK_RESLOCATION": the address of the resources, nil when the program
  // uses none; only for the resource formats that have it.
  virtual void write_resource_info(bool keep_resources);
  // The program symbols of the main module: "__zek_ident", "__stklen",
  // "__heapsize", "__zek_initialheap" (the embedded target) and
  // "__zek_valgrind".
  virtual void write_program_symbols();
};

// The services' class object: the generic one until a target installs its
// own.
extern tnodeutils* node_utilities_class;
// The generic class object.
extern tnodeutils tnodeutils_class;

// The class tables of every object type and class of the table.
void write_class_tables(TSymtable* symtable, bool is_global);
// The type information of every definition of the table that needs it.
void write_type_info_of_symtable(TSymtable* symtable, bool include_requested);
// The Objective-C metadata of both tables (only in that mode).
void write_objc_metadata(TSymtable* global_symtable, TSymtable* local_symtable);
// The resource strings of the current module.
void write_resource_strings();

#endif
