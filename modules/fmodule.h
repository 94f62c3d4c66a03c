#ifndef ZEK_MODULES_FMODULE_H
#define ZEK_MODULES_FMODULE_H

// Module records, the registry of loaded modules and the current module.
//
// Every compilation unit met in a run (the program, library, unit or
// package named on the command line and every unit it uses) is one tmodule:
// its state and the flags that go with it, its checksums, its symbol
// tables and the lists of its definitions and symbols, the stored-reference
// data, its assembler data and debug writer, its search paths and link
// lists, and the scheduling state the task handler keeps in it.  The
// registry holds every module by its unit_index (the module id); one module
// at a time is the current one, and make_module_current is the only way to
// change it.
//
//   tmodule* unit = new tppumodule(main_module, "Utils", "", true);  // modules/fppu.h
//   add_to_loaded_modules(unit);
//   make_module_current(unit);
//
// What connects modules to each other (used and dependent units, graph
// walks, reference maps, imported symbols) grows here with the uses graph;
// the lists exist and are reset and freed with the module.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/cfileutl.h"
#include "base/chashlists.h"
#include "base/clinkedlists.h"
#include "base/clists.h"
#include "base/cstores.h"
#include "base/finput.h"
#include "asmlists/aasmdata.h"
#include "optimize/wpobase.h"

class TAsmData;
class TDebugInfo;
class TSymtable;
class TSymtablestack;
class tdef;
class tmodule;
class tprocdef;
class tprocinfo;
class tcgprocinfo;
class trtti_attribute;
struct tmodulescoperegistries;
class tscannerfile;
class tsym;

// Module flags; stored as a 32-bit set in the compiled-unit file.  The
// order of the values is this compiler's own (the file format only needs
// it to stay fixed).
enum tmoduleflag : uint8_t {
  mf_init,
  mf_finalize,
  mf_checkpointer_called,
  mf_has_stabs_debuginfo,
  mf_system_unit,
  mf_has_resourcestrings,
  mf_uses_variants,
  mf_has_resourcefiles,
  mf_has_exports,
  mf_has_dwarf_debuginfo,
  mf_wideinits,
  mf_classinits,
  mf_resstrinits,
  mf_release,
  mf_threadvars,
  mf_package_deny,
  mf_package_weak,
  mf_llvm,
  mf_symansistr,
  mf_wasm_threads,
  mf_wasm_exnref_exceptions,
  mf_wasm_no_exceptions,
  mf_wasm_bf_exceptions,
  mf_wasm_native_exceptions,
  mf_local_symtable,
};
using tmoduleflags = tenumset<tmoduleflag, 32>;

// Why a module is compiled from source again.
enum trecompile_reason : uint8_t {
  rr_unknown,
  rr_noppu,
  rr_sourcenewer,
  rr_build,
  rr_crcchanged,
  rr_buildcycle,
};

// Hint directives of a unit; stored as one byte.
enum tmoduleoption : uint8_t {
  mo_none,
  mo_hint_deprecated,
  mo_hint_platform,
  mo_hint_library,
  mo_hint_unimplemented,
  mo_hint_experimental,
  mo_has_deprecated_msg,
};
using tmoduleoptions = tenumset<tmoduleoption, 8>;

// One unit a module uses, with the checksums it had when the entry was
// made (replaced by the stored ones when the using module is loaded).
class tused_unit : public TLinkedListItem {
public:
  // The checksums are copied from the used module as far as they are
  // known: the whole-file checksum once it is loaded or compiled, the
  // interface checksums once its interface is compiled.
  tused_unit(tmodule* used, bool in_interface, bool in_uses, tsym* unitsym);
  // Frees the unit symbol while no table took it over.
  ~tused_unit() override;
  TLinkedListItem* make_copy() const override { return nullptr; }
  // Warnings 5074 to 5079 for the used unit's hint directives, at the
  // position of the unit symbol.
  void warn_unit_hints() const;

  uint32_t crc = 0;
  uint32_t interface_crc = 0;
  uint32_t indirect_crc = 0;
  bool in_uses = false;       // loaded and made visible with the uses clause
  // Added by the compiler (the system unit, the mode units, the resource,
  // start-up and variants units, those of -Fa), not named by the user:
  // never reported as unused.
  bool added_implicitly = false;
  bool in_interface = false;  // used from the interface part
  tmodule* module = nullptr;
  tsym* unitsym = nullptr;
  // The entry owns unitsym until it is inserted into a table (a uses
  // clause makes the symbol before its unit is loaded; a compile that ends
  // meanwhile leaves it to the entry).
  bool owns_unitsym = false;
  bool dependency_recorded = false;
};

// One module that uses this one.
class tdependent_unit : public TLinkedListItem {
public:
  tdependent_unit(tmodule* user, bool from_interface) : module(user), in_interface(from_interface) {}
  TLinkedListItem* make_copy() const override { return nullptr; }
  tmodule* module = nullptr;
  bool in_interface = false;
};

// A file or library to link, with the kinds of link it is for (1 named by
// a directive, 2 the module's object, 4 its smart-linked library, 16 a
// link-time-optimisation object).
class tlinkcontaineritem : public TLinkedListItem {
public:
  tlinkcontaineritem(std::string item_name, uint32_t item_flags)
      : name(std::move(item_name)), flags(item_flags) {}
  TLinkedListItem* make_copy() const override { return new tlinkcontaineritem(name, flags); }
  std::string name;
  uint32_t flags = 0;
};

// The link kinds of a tlinkcontaineritem's flags.
inline constexpr uint32_t link_kind_always = 1;
inline constexpr uint32_t link_kind_static = 2;
inline constexpr uint32_t link_kind_smart = 4;
inline constexpr uint32_t link_kind_shared = 8;
inline constexpr uint32_t link_kind_lto = 16;

class tlinkcontainer : public TLinkedList {
public:
  void append_entry(const std::string& name, uint32_t flags);
  // Removes the first item; an empty name and 0 when there is none.
  void pop_first(std::string& name, uint32_t& flags);
  // Removes items from the front until one shares a bit with the mask and
  // answers its name (the items before it are dropped); empty when none.
  std::string pop_first_matching(uint32_t mask);
};

// A symbol of another unit that a module uses.
class tunitimportsym : public TZEObject {
public:
  tunitimportsym(tmodule* owner, int32_t id, tsym* symbol) : module(owner), symid(id), sym(symbol) {}
  tmodule* module = nullptr;
  int32_t symid = 0;
  tsym* sym = nullptr;
};

// Per module id: the module, how often this module's code referred to one
// of its symbols, and its index in the reference map (-1 until assigned).
struct tunitmaprec {
  tmodule* module = nullptr;
  int32_t refs = 0;
  int32_t deref_index = -1;
};

// A unit named by this module's stored references: the module once known,
// and the upper-case unit name read from a unit file.
struct tderefmaprec {
  tmodule* module = nullptr;
  std::string module_name;
};

// A routine or variable the module imports from an external library.
struct timportedsymbol {
  std::string import_name;
  std::string assembler_name;
  int32_t ordinal = 0;  // negated when the symbol is not imported by its own name
  bool is_variable = false;
};

// An external library with the symbols imported from it, in order; kept in
// the module's hash list under the library name.
class timportlibrary : public TZEHashObject {
public:
  timportlibrary(TZEHashObjectList* owner, std::string_view library_name)
      : TZEHashObject(owner, library_name) {}
  std::vector<timportedsymbol> symbols;
};

// The initialisation and finalisation routines of a unit, from the end of
// its implementation part until its completion compiles and frees them;
// either may be nil.  The record does not own them.
struct tinitfinalroutines {
  tcgprocinfo* init_routine = nullptr;
  tcgprocinfo* final_routine = nullptr;
};

// A compilation unit being loaded or compiled.
class tmodule : public tmodulebase {
public:
  // Creates the module and registers it under its unit_index.  A module
  // that is not a unit is called "Program" until its header names it; the
  // main source is the source file name, or the working name (the given
  // name, else the source file name without directory and extension) when
  // no file is given.  The module gets empty lists, its assembler data and
  // its debug writer.
  tmodule(tmodule* loaded_from, const std::string& name, const std::string& source_file_name,
          bool is_unit);
  // Frees everything the module owns and clears its slot in the registry.
  // The module must already be unlinked from loaded_units by whoever
  // frees it.
  ~tmodule() override;

  // Modules are never copied.
  TLinkedListItem* make_copy() const override { return nullptr; }

  // The reset before the module is reloaded or recompiled: its tables,
  // lists, maps, checksums and flags start again empty (the namespaces,
  // attribute lists, dependents and the modules waiting for it stay); with
  // drop_used_units also its used units.  The state is the caller's.
  // Internal error 2016070501 while the module still waits for units.
  virtual void discard_compiled_state(bool drop_used_units);
  // The state's value name, with "do_recompile," and then "do_reload," put
  // in front when those flags are set.
  virtual std::string describe_state() const;
  // Checks that interface_compiled and crc_final fit the state; a
  // violation prints a debug line and raises internal error 2026021909 to
  // 2026021912.
  virtual void checkstate() const;
  // After the module's source is compiled: frees what only compiling
  // needed (assembler data, scanner, scope stacks, local macros, shared
  // definition sets, search paths); the tables and lists that dependent
  // modules read stay.
  virtual void release_compile_state();
  // Frees the scope stacks the module's compile made (the globals are
  // cleared when they are these stacks).
  void release_compile_stacks();
  // "(" + module_name + ")", or "(<address>)" without a name.
  virtual std::string to_string() const;

  // Replaces the names (upper-cased and as given) and renames the current
  // assembler data.
  void rename(const std::string& new_name);
  // Moves the namespaces collected before the module existed into the
  // module's own and makes them the ones the unit search uses.
  void adopt_pending_namespaces();
  // --- The uses graph
  // Appends a used unit, used from the part this module is in.
  tused_unit* append_used_unit(tmodule* used, bool in_uses, tsym* unitsym);
  tused_unit* find_used_unit(const tmodule* used) const;
  // Records that `user` depends on this module (message 10048 for a unit);
  // internal error 2026022202 when the user's component is finished.
  void record_dependent_module(tmodule* user, bool from_interface);
  void remove_dependent(const tmodule* user);
  bool has_dependent(const tmodule* user) const;
  // Takes this module out of the dependents of every unit it uses.
  virtual void unlink_from_used_units();
  // Whether the dependent must be reloaded when this module changes.
  virtual bool dependent_needs_reload(const tdependent_unit& dependent) const;
  // Flags for reload every dependent that relied on this module, depth
  // first (message 10051 for each); internal error 2026022510 for a
  // dependent that is already compiled.
  void flagdependent();
  // The first incomplete module below this one (a new graph walk); nil
  // when every used module is complete.
  tmodule* find_incomplete_used_module();
  // Whether the used units of that part have their interfaces compiled and
  // need no reload; the first that does not is `blocking`.
  bool used_units_ready(bool of_interface, tmodule*& blocking) const;
  // The first module waited for; true when there is none.
  bool first_waiting_for(tmodule*& module) const;
  // The module whose checksums the component waits for; true when none.
  bool crc_wait_module(tmodule*& module) const;
  // Hint 5023 for each unit named in the uses clause that was never
  // referred to and has no initialisation or finalisation.
  void hint_unused_units();

  // --- Reference maps of stored references
  // Makes both maps one entry longer than the number of loaded modules.
  void grow_unit_maps();
  // The reference-map index of the module id, assigned on first use.
  int32_t reference_map_index(int32_t module_id);
  // The module behind a reference-map index, found by name on first use.
  tmodule* resolve_unit(int32_t index);

  // --- Imported symbols and external imports
  void addimportedsym(tsym* sym, bool only_if_new);
  // After used units were loaded again: the symbols by their ids.
  void resolve_imported_symbols();
  // Records an imported routine or variable of an external library (the
  // library's entry made on first use); warning 5084 when another library
  // already imports the symbol under the same name.  Without by_own_name
  // the ordinal is stored negated.  A symbol already present stays.
  void add_import(const std::string& library_name, const std::string& import_name,
                  const std::string& assembler_name, int32_t ordinal, bool is_variable,
                  bool by_own_name);

  // --- Assembler symbols the module defines and refers to
  // Records the symbol in public_asm_symbols unless it is there already;
  // internal error 2016070101 when it is there with another binding or
  // type.
  void declare_defined_asm_symbol(std::string_view name, TAsmsymbind binding, TAsmsymtype type);
  void declare_defined_asm_symbol_of(const TAsmSymbol& symbol);
  // The same on external_asm_symbols, with internal error 2016070102.
  void declare_referenced_asm_symbol(std::string_view name, TAsmsymbind binding,
                                     TAsmsymtype type);
  void declare_referenced_asm_symbol_of(const TAsmSymbol& symbol);

  // --- Wait lists of generic specialisation
  void drop_wait_links();
  // Breaks the waits that lead back to this module.
  void drop_cyclic_wait_links();
  void remove_waiting(const tmodule* module);

  // --- Links to other modules and files
  TZEHashObjectList import_libraries{true};  // of timportlibrary
  // The assembler symbols the module defines and those it refers to as
  // external, in order of declaration; the unit file lists them.
  TZETypedHashObjectList<TAsmSymbol> public_asm_symbols{true};
  TZETypedHashObjectList<TAsmSymbol> external_asm_symbols{true};
  tmodule* loaded_from = nullptr;  // whose uses clause loaded it; nil for the main module

  // --- State flags
  bool is_reset = false;
  bool do_recompile = false;
  bool do_reload = false;
  bool from_unit_file = false;
  bool recompiling_from_source = false;
  bool loading_waits_for_crc = false;
  bool sources_available = true;  // a source file of the module was found
  bool interface_compiled = false;
  bool is_unit = false;  // false for a program, library or package
  bool in_interface = true;
  // A Macintosh Pascal unit whose interface part ended right with the end
  // of the unit (no implementation part); set by the unit parser.
  bool interface_only = false;
  bool global_directives_allowed = true;
  bool mode_directive_allowed = true;
  // The ";" after a uses clause is still to be read: the unit parser
  // consumes it in the next step, once the used units are loaded.
  bool uses_semicolon_pending = false;
  trecompile_reason recompile_reason = rr_unknown;
  bool crc_final = false;
  uint32_t crc = 0;
  uint32_t interface_crc = 0;
  uint32_t indirect_crc = 0;
  uint32_t unit_header_flags = 0;
  uint32_t long_version = 0;
  tmoduleflags module_flags;
  bool is_library = false;
  bool is_package = false;
  bool unit_file_swapped = false;
  uint8_t stored_real_size = 0;

  // --- Stored references: the units this module's references name and
  // the encoded references themselves.
  std::vector<tunitmaprec> unit_map;       // indexed by module id
  int32_t unit_map_size = 0;
  std::vector<tderefmaprec> deref_map;     // units in order of first reference
  int32_t deref_map_count = 0;
  int32_t derefmapsize = 0;
  int32_t deref_data_interface_length = 0;
  std::unique_ptr<tdynamicarray> deref_data;

  // --- Definitions and symbols by id (not owned: their tables own them)
  std::unique_ptr<TZEObjectList> def_list;
  std::unique_ptr<TZEObjectList> sym_list;
  // The one pointer, array and routine-variable type per key; the keys are
  // owned, the types belong to their tables.
  std::unique_ptr<THashSet> shared_pointer_defs;
  std::unique_ptr<THashSet> shared_array_defs;
  std::unique_ptr<THashSet> shared_procvar_defs;
  tdef* code_page_ansistring_def = nullptr;
  // The helper map and the generic-dummy map of the scope stack
  // (symbols/symstack.h); made on first registration, emptied by
  // discard_compiled_state and freed with the module.
  std::unique_ptr<tmodulescoperegistries> scope_registries;
  // What the whole-program optimiser learns of this module.
  std::unique_ptr<tunitwpoinfo> wpo_info;

  // --- Tables, scanner, code (owned; released through their own rules)
  TSymtable* global_symtable = nullptr;
  TSymtable* local_symtable = nullptr;
  TSymtable* global_macro_symtable = nullptr;
  TSymtable* local_macro_symtable = nullptr;
  // The scope stacks made when the module's compile starts; owned, freed
  // with its compile state (or with the module when a compile ends early).
  TSymtablestack* compile_symtable_stack = nullptr;
  TSymtablestack* compile_macro_stack = nullptr;
  tscannerfile* main_scanner = nullptr;
  tscannerfile* scanner = nullptr;
  tprocinfo* procinfo = nullptr;
  std::unique_ptr<tinitfinalroutines> init_final_routines;  // nil outside its lifetime
  tfileposinfo main_code_position;  // the start of the main block or initialisation
  TAsmData* asmdata = nullptr;
  std::string file_base_name;
  TDebugInfo* debuginfo = nullptr;
  TCmdStrList external_import_names;
  TCmdStrList namespaces;
  TCmdStrList resource_files;
  TCmdStrList noted_symbol_names;
  // The seven link lists, in their fixed order.
  tlinkcontainer link_unit_objects;
  tlinkcontainer link_unit_static_libraries;
  tlinkcontainer link_unit_shared_libraries;
  tlinkcontainer link_other_objects;
  tlinkcontainer link_other_shared_libraries;
  tlinkcontainer link_other_static_libraries;
  tlinkcontainer link_other_frameworks;
  TZEObjectList imported_syms{true};  // of tunitimportsym
  std::unique_ptr<std::string> main_name;  // nil when none
  void* package_entry = nullptr;           // the package supplying this unit
  std::unique_ptr<TLinkedList> used_units;       // of tused_unit
  std::unique_ptr<TLinkedList> dependent_units;  // of tdependent_unit
  // Assembler names that a library scanner resolves, with their routines;
  // filled only on targets with a library scanner.
  std::map<std::string, tprocdef*> library_scanner_names;

  // --- Scheduling state of the task handler
  bool scc_finished = false;
  tmodule* scc_root = nullptr;
  tmodule* scc_next = nullptr;
  int32_t scc_index = 0;
  int32_t scc_lowlink = 0;
  bool scc_on_stack = false;
  int32_t walk_mark = 0;
  // Whether the function types of the module were declared already in the
  // object-file extras of the module being compiled.
  bool function_types_declared = false;
  bool scc_tree_unfinished = false;
  bool scc_waits_for_other = false;
  tmodule* scc_tree_crc_wait = nullptr;
  void* task = nullptr;

  // --- The module's own search directories (from the path directives)
  std::unique_ptr<TSearchPathList> unit_search_path;
  std::unique_ptr<TSearchPathList> object_search_path;
  std::unique_ptr<TSearchPathList> include_search_path;
  std::unique_ptr<TSearchPathList> library_search_path;
  std::unique_ptr<TSearchPathList> framework_search_path;

  tmoduleoptions module_options;
  std::unique_ptr<std::string> deprecated_message;  // nil when none
  int32_t compile_count = 0;
  std::unique_ptr<TZEObjectList> attribute_lists;
  // The pointer and class-reference types whose target is still a forward
  // definition, and the forward object types, of the TYPE section being
  // read; not owned, emptied when the section ends.
  TZEObjectList forward_type_references{false};
  // Specialised records, classes and routines whose bodies this module
  // still has to generate (not owned; several may share a name).
  std::vector<tdef*> pending_specializations;
  // Copies of the specialisation contexts (owned) made while a generic
  // class was only declared forward; built when it is completed.
  TZEObjectList deferred_specializations{true};
  // The specialised types of the interface table, gathered the first time
  // a module using this one looks there for a specialisation before making
  // its own (not owned; valid for the table they were gathered from,
  // emptied with the compile state).
  std::vector<tdef*> interface_specializations;
  TSymtable* interface_specializations_table = nullptr;
  std::vector<tmodule*> waiting_for;  // the modules this one waits for
  std::vector<tmodule*> waited_by;    // the modules that wait for this one
  std::unique_ptr<std::string> default_namespace;  // nil when none
  // The RTTI directive in force (four bytes): the clause (0 none, 1
  // inherit, 2 explicit), then the visibility sets of methods, properties
  // and fields, each the first byte of a set of the system unit's
  // TVisibilityClasses.
  struct trttidirective {
    uint8_t clause = 0;
    uint8_t methods = 0;
    uint8_t properties = 0;
    uint8_t fields = 0;
    bool operator==(const trttidirective&) const = default;
  };
  trttidirective rtti_directive;

private:
  // The containers that a reset replaces with new empty ones.
  void create_compile_containers();
  // Frees the routine information, clearing the current one when it is
  // this module's.
  void free_procinfo();
};

// Starts a new walk over the uses graph: modules visited by it carry its
// number in walk_mark.  Internal error 2026022203 when the counter is used
// up.
void start_module_graph_walk();
// The number of the walk in progress.
int32_t current_module_graph_walk();

// The debug lines listing the units a module uses, by part.
void WriteUsedUnits(const tmodule* module);

// The module's set of shared pointer, array or routine-variable types,
// made anew when it was freed with the compile state.
THashSet* module_shared_def_set(std::unique_ptr<THashSet>& slot);

// The module being compiled or loaded; nil before the first module exists
// and between modules.  Only make_module_current changes it.
extern tmodule* current_module;
// The module created for the command line's source file.
extern tmodule* main_module;
// Every module in the order it was added; the list owns the modules.
// Created by start_parser_globals (or by the first add_to_loaded_modules)
// and freed, with the modules, by end_parser_globals.
extern TLinkedList* loaded_units;
// Namespaces collected before a module could take them, and the list the
// unit search uses (a module's namespaces once it adopted them).
extern TCmdStrList pending_namespaces;
extern TCmdStrList* active_namespaces;

// The name of the current source file; empty when no source is being read.
extern std::string current_source_file_name;

// The loaded module registered under that index; nil when there is none.
tmodule* module_by_id(int32_t index);
// Appends the attribute (not owned) to the current module's list of used
// attributes.
void note_used_attribute(trtti_attribute* attribute);
// The module whose id the table carries; nil when none is loaded.
tmodule* module_of_symtable(const TSymtable* table);
// The number of slots of the registry (32, then doubling as ids grow).
std::size_t loaded_module_table_size();
// Appends the module to loaded_units, which takes it over.
void add_to_loaded_modules(tmodule* module);
// Makes the module (or no module, for nil) the current one: the scanner in
// use is parked and the module's scanner, assembler data and debug writer
// are installed; without a scanner the source position takes the module's
// index and no file is being read.
void make_module_current(tmodule* module);

// Start-up and shut-down of what compiling needs for a whole run, after the
// options have been read and at compiler end.  start_parser_globals leaves
// no current module, routine or structure; creates loaded_units,
// all_used_units and unloaded_units; takes the global switches and the
// source code page from the start-up settings; makes the current module's
// reference data the one stored references use; makes the directive tables
// (with the other directive handlers) and empties the switch stack; and
// makes the RTTI writer, the assemble-and-link script, the
// module-definition file and the object-file list, with the stack and heap
// defaults of the target (modules/pmodules_driver.h).  end_parser_globals
// frees all of it, every loaded module with loaded_units, and leaves no
// current or main module and no active scanner.
void start_parser_globals();
void end_parser_globals();

// Keeping the system unit from one compile to the next.  A process that
// runs many compiles (the fuzz target, tests) may ask for it: the system
// unit a compile read from its unit file then stays loaded when the
// compile ends, and a later compile that would load it under the same
// settings takes it over instead of reading the file again.  A few units
// stay kept, one per settings; the one used longest ago goes first.  The
// compiler itself never asks for it.  Off, the units kept before are freed
// at the end of the next compile.
void keep_system_unit_between_compiles(bool keep);
bool keeping_system_unit_between_compiles();
// The units kept by earlier compiles, the one used last at the end.
const std::vector<tmodule*>& kept_system_units();
// Takes one of them out of the keeping; the caller adds it to loaded_units.
void take_kept_system_unit(tmodule* unit);
// The compile's system unit, freshly loaded from its unit file or taken
// over, is to be kept when the compile ends (if keeping is still asked for
// then and the unit is whole).
void offer_system_unit_for_keeping(tmodule* unit);
// The unit offered so far in this compile; nil before.
tmodule* system_unit_offered_for_keeping();
// Whether the unit is the one the compile will keep (freeing the units
// early passes it by).
bool is_system_unit_to_keep(const tmodule* unit);

// The files of a module, noted in the run's register of files
// (base/cfileutl.h, which gives the roles and what is refused).
// Notes a file of the module (nil: of none) that the compile reads.
void note_compile_input(const std::string& name, const tmodulebase* owner,
                        tcompilefilerole role = cf_read);
// Notes the files the module writes, from its current file names, in place
// of those noted for it before: the object, the unit file and the
// assembler text (when the assembler writes one); for the main module also
// the linked module (as a program and as a library), the map (-Xm) and the
// debug file (-Xg).
void claim_module_outputs(const tmodulebase& module);
// Notes a file the compile writes for no module in particular (the
// assemble-and-link script, the definition file), as cf_linked.
void claim_compile_output(const std::string& name);

// Internal errors of the module record.
inline constexpr int32_t ie_reset_while_waiting = 2016070501;
inline constexpr int32_t ie_module_graph_walk_overflow = 2026022203;
inline constexpr int32_t ie_dependency_on_finished_scc = 2026022202;
inline constexpr int32_t ie_module_circular_dependency = 2026022510;
inline constexpr int32_t ie_unit_map_entry_mismatch = 200501157;
inline constexpr int32_t ie_unit_map_index_out_of_range = 2005011513;
inline constexpr int32_t ie_unit_map_order = 200501156;
inline constexpr int32_t ie_reference_map_module_id = 2005011511;
inline constexpr int32_t ie_reference_map_index = 2005011514;
inline constexpr int32_t ie_deref_map_index = 200306231;
inline constexpr int32_t ie_deref_map_unnamed_module = 200501159;
inline constexpr int32_t ie_deref_map_module_not_found = 2005011510;
inline constexpr int32_t ie_import_sym_owner_missing = 2026022622;
inline constexpr int32_t ie_import_sym_id_range = 2026022617;
inline constexpr int32_t ie_import_sym_mismatch = 2026022611;
inline constexpr int32_t ie_import_sym_entry_id_range = 2026022618;
inline constexpr int32_t ie_defined_asm_symbol_conflict = 2016070101;
inline constexpr int32_t ie_referenced_asm_symbol_conflict = 2016070102;
inline constexpr int32_t ie_checkstate_interface_compiled = 2026021912;
inline constexpr int32_t ie_checkstate_interface_not_compiled = 2026021911;
inline constexpr int32_t ie_checkstate_crc_final = 2026021910;
inline constexpr int32_t ie_checkstate_crc_not_final = 2026021909;

// Writes the line of debug output to standard output at once.
void print_debug_line(const std::string& line);

#endif
