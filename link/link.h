#ifndef ZEK_LINK_LINK_H
#define ZEK_LINK_LINK_H

// The linker object and the import and export libraries of the current
// target, made at compiler start and freed at compiler end.
//
// The target's description selects the classes: the linker is made from
// the class the target units registered for the target's linker id (the
// external one with -Xe or when the target has no internal linker), the
// import and export libraries from the classes they registered for the
// target's system id (the four WebAssembly targets register theirs,
// link/t_wasm.h).  A target that registered none gets the base classes,
// whose link operations report that they are not supported, and whose
// export library answers every export with error 9019 (once).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/classref.h"
#include "base/clinkedlists.h"
#include "base/settypes.h"
#include "base/systeminfo.h"
#include "objects/ogbase_exe.h"

class tmodule;
class tsym;

// Links the object files of a program or library.
//
// At the end of a program or library every module that is linked into it
// hands over its link lists (take_module_link_files): the linker finds the
// object files and libraries and collects them in its five lists, then
// link_program or link_library makes the output.  The base class links
// nothing: its link operations report that they are not supported.
class TLinker {
public:
  TLinker() = default;
  virtual ~TLinker() = default;
  TLinker(const TLinker&) = delete;
  TLinker& operator=(const TLinker&) = delete;

  // A routine or variable imported from a library; nothing here.
  virtual void register_import(const std::string& library_name, const std::string& symbol_name,
                               const std::string& mangled_name, int32_t ordinal,
                               bool is_variable);
  // Sets startup_unit_name to the unit with the start-up code of a program
  // or library; the base class chooses none.
  virtual void choose_startup_unit(bool is_library);
  // Links the program or the library; the base class reports error 9018
  // (9019) and answers false.
  virtual bool link_program();
  virtual bool link_library();
  // Makes a static library of a module's smart-linked object files; the
  // base class reports error 9035 and answers false.
  virtual bool build_static_archive();
  virtual void add_default_library_order();

  // Takes over what one compiled module needs linked: its object files and
  // libraries (those of the unit only with the link kinds the settings
  // allow), its imports, and whether it has resources or exports.  The
  // module's link lists are left empty.
  virtual void take_module_link_files(tmodule* module);

  // Each adds the file as found (object files, static libraries) or by its
  // bare name (shared libraries); an empty name is ignored.
  void add_object_file(const std::string& name, const std::string& unit_path, bool is_unit);
  void add_static_library(const std::string& name);
  void add_shared_library(const std::string& name);
  void add_other_static_library(const std::string& name);
  void add_other_shared_library(const std::string& name);
  void add_framework(const std::string& name);
  // False, after fatal message 11069, when the output is one of the object
  // files or static libraries it would be linked from.
  bool output_spares_inputs(const std::string& output) const;

  bool has_resources = false;  // a module taken over had resource files
  bool has_exports = false;    // a module taken over had exports
  std::string startup_unit_name;  // at most 20 characters; empty: none
  TCmdStrList object_files{TCmdStrList::create_unique};          // full paths
  TCmdStrList shared_library_files{TCmdStrList::create_unique};  // bare names
  TCmdStrList static_library_files{TCmdStrList::create_unique};  // as found
  TCmdStrList framework_files{TCmdStrList::create_unique};
  TCmdStrList ordered_symbols;  // duplicates allowed
};

// The usage-flag mask of a unit's link lists (link_kind_... of
// modules/fmodule.h) under the settings in force, with messages 9023 to
// 9027 naming the module; 0 when its unit-file header says it has nothing
// to link.
uint32_t unit_link_mask(tmodule* module);

// The path of an object file found along the object search paths, or the
// name as searched (warning 9011 unless no-link mode); "" for "".
std::string find_object_file(const std::string& name, const std::string& unit_path, bool is_unit);
// The same search without the warning: whether the object is there, and
// found as find_object_file returns it.
bool locate_object_file(const std::string& name, const std::string& unit_path, bool is_unit,
                        std::string& found);
// Whether an object file that is there can be read as one: the target's
// object format (a WebAssembly object) with every part within the file.
// An empty file, or one cut short by a write broken off, is not.
bool object_file_whole(const std::string& name);
// The library with the prefix and extension added when missing, found as
// named or along the library search paths; found_name is the path found
// or the name as searched.
bool find_library_file(const std::string& name, const std::string& prefix,
                       const std::string& extension, std::string& found_name);

// The file a linker writes for the module: its program file, or for a
// library its shared-library file, which gets the program extension
// (".wasm") when the target gives shared libraries no extension of their
// own and the name has none.
std::string linked_output_file_name(const tmodule* module);

// The next names of a list of object files for an archiver's "$FILES",
// from item on: each after a space, with the prefix, quoted for the shell,
// while the text stays below the limit; item advances past the names
// taken.  Files that are missing or empty are left out, except in no-link
// mode.
std::string next_archive_file_batch(int32_t limit, TLinkedListItem*& item,
                                    const std::string& prefix);

// The command templates of an external linker.
struct tlinkerinfo {
  std::string exe_commands[3];      // for a program; the first is used
  std::string library_commands[3];  // for a shared library; the first is used
  std::string debug_commands[3];    // for a separate debug file; unused
  std::string response_file_name;   // at most 100 characters; never written
  std::string script_file_name;     // at most 100 characters; never written
  std::string extra_options;        // the user's linker options ("$OPT")
  std::string dynamic_linker;       // at most 100 characters
};

// A linker that runs an external program through a command template.
class TExternalLinker : public TLinker {
public:
  // Prepares linker_info: the reserved response and script file names,
  // the user's extra options and dynamic linker.
  TExternalLinker();
  // Fills linker_info's templates; each subclass's constructor calls its
  // own (a base constructor cannot reach the override).
  virtual void init_command_templates();
  bool build_static_archive() override;

  // Looks for the tool in the utilities directory, the compiler's
  // directory and "PATH".  found_path is the path found; for a tool that
  // is missing it is the tool's name, so that a queued command still
  // names it.  A missing tool with report_missing set gives error 9016 and
  // switches to no-link mode (unless that is on already).
  bool find_utility(const std::string& name, std::string& found_path, bool report_missing);
  // Runs the program with the parameters (directly, or through the shell
  // with use_shell); a failure gives 9014 or 9013 and switches to no-link
  // mode.  In no-link mode the command goes into the assemble-and-link
  // script instead, with the output file's name when show_output_name is
  // set.  Answers whether the command ran and succeeded (true when only
  // queued by a no-link mode that was on before).
  bool run_linker_command(const std::string& program, const std::string& parameters,
                          bool show_output_name, bool use_shell);
  // The name followed by the compiler process's id in decimal.
  static std::string name_with_process_id(const std::string& name);

  tlinkerinfo linker_info;
};

// The exe output a link drives, made through its class object.
struct ctor_exeoutput_create {};
using TExeOutputClass = TClassObject<TExeOutput, TClassCtor<ctor_exeoutput_create, TExeOutput>>;

class TScriptLexer;

// The internal linker: reads the object files and libraries itself and
// writes the module by following a link script of its own.
//
// The target's subclass chooses the exe output and the object reader and
// builds the script (build_link_script).  Each script line holds a keyword
// and one parameter; four passes (load, order, memory layout, file layout)
// walk all lines and each calls the exe output's operation for the
// keywords it knows.  Faults in the script are warnings; everything the
// link counts as an error stops the later stages.
class TInternalLinker : public TLinker {
public:
  TInternalLinker();
  ~TInternalLinker() override;

  // Adds the symbol to the import library of that name (made when
  // missing), unless the library holds it already.
  void register_import(const std::string& library_name, const std::string& symbol_name,
                       const std::string& mangled_name, int32_t ordinal, bool is_variable) override;
  // Links the program and gives it mode 0755; links the library.
  bool link_program() override;
  bool link_library() override;
  // Fills link_script; abstract.
  virtual void build_link_script();
  // Empties the object and static-library lists into READOBJECT and
  // READSTATICLIBRARY lines; with the flag the shared libraries too, as the
  // static libraries found for them.
  virtual void list_input_files_in_script(bool add_shared_as_static);
  // The sizes reported after a link: of ".text", ".data" and ".bss" here.
  virtual int64_t code_bytes_total(TExeOutput* output);
  virtual int64_t initialised_data_bytes_total(TExeOutput* output);
  virtual int64_t zeroed_data_bytes_total(TExeOutput* output);
  // The files written: the current module's program or library file.
  virtual std::string output_program_name();
  virtual std::string output_library_name();

  // The whole link into the file; true unless an exception passes (the
  // failures are counted errors).
  bool run_internal_link(const std::string& output_name);
  // Runs after the load pass, when no error was counted: a target adds the
  // blocks that place the input sections its script does not name.
  // Nothing here.
  virtual void place_unnamed_sections();
  // Inserts the line before the location, an item of link_script (at the
  // end when nil), with its entry in line_handled.
  void insert_script_line(TLinkedListItem* location, const std::string& line);
  // For each comma-separated name, the three lines of a section block:
  // "EXESECTION " + name, "  OBJSECTION " + name + "*", "ENDEXESECTION".
  void add_generic_section_blocks(const std::string& names);

  // The steps of the script language.
  // Keyword and parameter of a script line; rest is what follows the
  // parameter.
  static void split_script_line(const std::string& line, std::string& keyword,
                                std::string& parameter, std::string& rest);
  // Warns of trailing text and unknown keywords; prepares line_handled.
  void check_link_script();
  void print_link_script();
  void report_unhandled_lines();
  void run_load_pass();
  void run_order_pass();
  void run_memory_pass();
  void run_file_pass();

  void read_object_input(const std::string& name);
  void read_library_input(const std::string& name, bool as_needed);
  void open_library_group();
  void close_library_group();
  // Interprets a linker text script read in place of a library
  // (link/ldscript.cpp).
  void read_ld_script(TScriptLexer& lexer);
  void read_ld_input_list(TScriptLexer& lexer, bool& as_needed);

  const TExeOutputClass* exe_output_class = nullptr;
  const TObjInputClass* object_input_class;
  // Opens library files; none: READSTATICLIBRARY reads nothing.
  const tobjectreaderclass* archive_reader_class = nullptr;
  TZETypedObjectList<TStaticLibrary> static_libraries{true};
  TZETypedHashObjectList<TImportLibrary> import_libraries{true};
  // The library lists being filled, innermost last; not owned.
  TZETypedList<TZETypedObjectList<TStaticLibrary>> group_stack;
  TCmdStrList link_script;  // duplicates allowed
  int32_t script_line_count = 0;
  std::vector<bool> line_handled;  // per line, from line 1 at index 0

private:
  // The lines of link_script.
  std::vector<std::string> script_lines() const;
  TZETypedObjectList<TStaticLibrary>* current_library_list();
};

// The exe output of the link in progress; none outside a link.
extern TExeOutput* current_exe_output;

// The standard CRC-32 of the file's contents; the error "Can't open file: "
// and 0 when it cannot be read.
uint32_t file_crc32(const std::string& file_name);

// The linker classes, one per linker id, filled by the target units.
struct ctor_linker_create {};
using tlinkerclass = TClassObject<TLinker, TClassCtor<ctor_linker_create, TLinker>>;
// Stores the class for the id; a later call for the same id replaces it.
void add_linker_class(tlink id, const tlinkerclass* linker_class);
// The class stored for the id; nil when none.
const tlinkerclass* linker_class_of(tlink id);

// Set when an external linker has written the program or library.
extern bool linked_output_written;

// Options of an exported item (a byte-sized set).
enum texportoption : uint8_t {
  eo_none,
  eo_resident,
  eo_index,
  eo_name,
  eo_no_sym_name,
  eo_promising_first,
  eo_promising_last,
  eo_count
};
using texportoptions = tenumset<texportoption, eo_count>;

class tai_export_name;
class tprocdef;
class tprocsym;

// A routine or variable that a library or package exports.
class texported_item : public TLinkedListItem {
public:
  texported_item() = default;
  TLinkedListItem* make_copy() const override;

  tsym* sym = nullptr;  // nil for a bare name
  // The routine definition exported; nil: the symbol's first.
  tprocdef* def = nullptr;
  int32_t index = -1;   // -1: none
  std::string name;     // the export name; empty: none
  texportoptions options;
  bool is_variable = false;
};

struct ctor_importlib_create {};
struct ctor_exportlib_create {};
struct ctor_dllscanner_create {};

// Writes the import library of the routines a module imports.
class timportlib {
public:
  timportlib() = default;
  explicit timportlib(ctor_importlib_create) {}
  virtual ~timportlib() = default;
  timportlib(const timportlib&) = delete;
  timportlib& operator=(const timportlib&) = delete;

  // Writes the import library of the module's imported routines; the base
  // class reports error 9019 once.
  virtual void produce_import_library();

  bool not_supported_reported = false;
};

// Collects the routines and variables a library exports.
//
// The library takes over the items it is given.  The base class exports
// nothing: each operation reports error 9019 the first time one is called.
class texportlib {
public:
  texportlib() = default;
  explicit texportlib(ctor_exportlib_create) {}
  virtual ~texportlib() = default;
  texportlib(const texportlib&) = delete;
  texportlib& operator=(const texportlib&) = delete;

  virtual void add_exported_routine(std::unique_ptr<texported_item> item);
  virtual void add_exported_variable(std::unique_ptr<texported_item> item);
  // Prepares the exports of the module named so; writes them out.  The
  // base class reports error 9019 once.
  virtual void prepare_exports(const std::string& module_name);
  virtual void finish_exports();
  // Error 9019 "Creation of Dynamic/Shared Libraries not supported" unless
  // reported already.
  void warn_once_unsupported();
  // Error 3008 "Duplicate exported function name" with the name, unless
  // duplicates are ignored (a package's exports).
  void report_duplicate_export(const std::string& name);
  // Keep the assembler names of a library's initialisation and
  // finalisation routines (at most 255 characters).
  virtual void remember_init_routine(const std::string& name);
  virtual void remember_final_routine(const std::string& name);

  bool not_supported_reported = false;
  bool ignore_duplicates = false;
  std::string init_routine_name;
  std::string final_routine_name;

  // In the branchful exception mode a library's exported routine would
  // hand an exception that leaves it back to the host as an ordinary
  // return, with the pending flag still set for every later call.  The
  // export library notes the export items of such routines here; the
  // exports clause then makes a wrapper that ends the library's run on
  // such an exception (make_export_guards, parser/psynth.h) and points the
  // items at it.  The second map holds the assembler names of the
  // wrappers made so far in the module, by routine.
  std::vector<std::pair<tai_export_name*, tprocdef*>> guarded_exports;
  std::unordered_map<const tprocdef*, std::string> export_guards;
};

// Whether the routines the current module exports get such a wrapper: in a
// library compiled in the branchful exception mode.
bool exports_need_exception_guard();

// Hands the current export library a new item for the symbol, under the
// name (cut to 255 characters) and index, with the options and eo_name.
void export_routine_under_name(tsym* sym, const std::string& name, int32_t index,
                               texportoptions options);
// The same for a variable: the item is marked as a variable.
void export_variable_under_name(tsym* sym, const std::string& name, int32_t index,
                                texportoptions options);
// A name without a symbol: export_variable_under_name with index 0.
void export_bare_name(const std::string& name, texportoptions options);
// Exports the routine under its assembler name (index 0), then under each
// of its alias names that differs from the assembler name, in order; each
// item names that definition.
void export_procdef_names(tsym* sym, tprocdef* def, texportoptions options);
// export_procdef_names for every definition of the symbol, in order.
void export_all_procdefs_of_symbol(tprocsym* sym, texportoptions options);

// Scans a shared library for the routines it offers.  No target has one:
// nothing calls add_library_scanner_class.
class TDLLScanner {
public:
  TDLLScanner() = default;
  explicit TDLLScanner(ctor_dllscanner_create) {}
  virtual ~TDLLScanner() = default;
  TDLLScanner(const TDLLScanner&) = delete;
  TDLLScanner& operator=(const TDLLScanner&) = delete;

  // Takes over what the library offers; false when it cannot.
  virtual bool scan(const std::string& library_file_name) = 0;
};

using texportlibclass = TClassObject<texportlib, TClassCtor<ctor_exportlib_create, texportlib>>;
using timportlibclass = TClassObject<timportlib, TClassCtor<ctor_importlib_create, timportlib>>;
using tdllscannerclass = TClassObject<TDLLScanner, TClassCtor<ctor_dllscanner_create, TDLLScanner>>;

// The library classes by system id, filled by the target units.  An entry
// of import_library_classes below 128 is the import-library class of that
// system id; the entry at the id + 128 is the system's library-scanner
// class.
union timportlibraryslot {
  const timportlibclass* import_library = nullptr;
  const tdllscannerclass* library_scanner;
};
inline constexpr int32_t library_scanner_slot_offset = 128;
static_assert(system_count <= library_scanner_slot_offset,
              "every system id has a slot below the library scanners");
extern std::array<const texportlibclass*, library_scanner_slot_offset> export_library_classes;
extern std::array<timportlibraryslot, 2 * library_scanner_slot_offset> import_library_classes;

// Store the class for the system id; a later call for the same id
// replaces it.
void add_export_library_class(tsystem system, const texportlibclass* library_class);
void add_import_library_class(tsystem system, const timportlibclass* library_class);
void add_library_scanner_class(tsystem system, const tdllscannerclass* scanner_class);
// The library scanner class of the system id; nil when it has none.
const tdllscannerclass* library_scanner_class_of(tsystem system);

// The instances; nil outside compiler start and end.
extern TLinker* current_linker;
extern timportlib* current_import_library;
extern texportlib* current_export_library;

// Make the instance (replacing one that is left) and free it, leaving nil.
// The import and export libraries are made through the class registered
// for the current target's system id, else as the base class.
void make_linker_instance();
void free_linker_instance();
void make_import_library_instance();
void free_import_library_instance();
void make_export_library_instance();
void free_export_library_instance();

// Compiles (or copies) the resource files the current module names into
// the output directory, at the end of every module.
void build_module_resources();
// At the end of a program or library, before it is linked: converts the
// compiled resources of every loaded module and of the main module into
// the program's resource object.
void link_module_resources();

#endif
