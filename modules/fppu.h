#ifndef ZEK_MODULES_FPPU_H
#define ZEK_MODULES_FPPU_H

// Compiled-unit modules: the module class of every unit, filled either from
// its compiled-unit file (".zaz") or by compiling its source.
//
// A unit named in a uses clause is registered once (find_or_add_unit_module)
// and then loaded in steps: begin_load searches its files (the compiled file
// in the standard places, the source named after "in", then the current
// directory, the main module's directory and the unit search paths, with
// and without namespaces), opens and checks the compiled file's header and
// reads the module-level entries of its interface.  continue_load loads the
// symbol tables in stages, each waiting until the units it uses are ready,
// and ends in ms_compiled, or in ms_compile with a recompile reason when the
// file cannot be used after all (sources newer, "-B", checksums of a used
// unit changed).  The messages of opening and checking are held back while
// their class is not shown and are printed when the unit can be neither
// found nor compiled.
//
//   bool is_new;
//   tppumodule* unit = find_or_add_unit_module(current_module, "Utils", "", is_new);
//   current_module->append_used_unit(unit, true, unit_symbol);
//   unit->record_dependent_module(current_module, current_module->in_interface);
//   bool ready = unit->begin_load(current_module);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/settypes.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "symbols/symppu.h"

class TCStream;
class tglobalstate;

// What a file search found: a compiled-unit file that was opened and
// accepted, or a source file.
enum TAvailableUnitFile : uint8_t { auZAZ, auSrc, au_count };
using TAvailableUnitFiles = tenumset<TAvailableUnitFile, au_count>;

// Module-level entries of a compiled-unit file.  The symbol tables write
// their own entries (91, 248 to 251 and the entries of definitions and
// symbols) between them.
inline constexpr uint8_t ibmodulename = 1;
inline constexpr uint8_t ibsourcefiles = 2;
inline constexpr uint8_t ibloadunit = 3;
inline constexpr uint8_t iblinkunitofiles = 5;
inline constexpr uint8_t iblinkunitstaticlibs = 6;
inline constexpr uint8_t iblinkunitsharedlibs = 7;
inline constexpr uint8_t iblinkotherofiles = 8;
inline constexpr uint8_t iblinkotherstaticlibs = 9;
inline constexpr uint8_t iblinkothersharedlibs = 10;
inline constexpr uint8_t ibimportsymbols = 11;
inline constexpr uint8_t ibfeatures = 14;
inline constexpr uint8_t ibderefdata = 17;
inline constexpr uint8_t ibexportedmacros = 18;
inline constexpr uint8_t ibderefmap = 19;
inline constexpr uint8_t ibasmsymbols = 81;
inline constexpr uint8_t ibresources = 82;
inline constexpr uint8_t ibwpofile = 84;
inline constexpr uint8_t ibmoduleoptions = 85;
inline constexpr uint8_t ibunitimportsyms = 86;
inline constexpr uint8_t ibnotedsymbols = 87;
inline constexpr uint8_t ibmainname = 90;
inline constexpr uint8_t iblinkotherframeworks = 100;
inline constexpr uint8_t ibmodulenamespace = 101;
inline constexpr uint8_t ibextraheader = 242;
inline constexpr uint8_t ibendinterface = 252;
inline constexpr uint8_t ibendimplementation = 253;

// Header flag of a unit that was copied into a library or package: its
// sources count as not available.
inline constexpr uint32_t unit_flag_in_library = 0x20;
// Header flags of how the unit's own code is linked; the module parser sets
// them when it records the unit's object file and libraries.
inline constexpr uint32_t unit_flag_smart_linkable = 0x40;
inline constexpr uint32_t unit_flag_static_linked = 0x80;
inline constexpr uint32_t unit_flag_lto_linkable = 0x200;
// Header flag of a unit without code or data: it has no object file, and
// the linker takes no unit object or library of it.
inline constexpr uint32_t unit_flag_nothing_to_link = 0x400;

// The module of a compiled-unit file, which may be compiled from source.
// Every module the compiler creates is one.
class tppumodule : public tmodule {
public:
  // The module record, with the source file given (after "in", or the
  // command line's file) kept as given_source_name.
  tppumodule(tmodule* loaded_from, const std::string& name, const std::string& source_file_name,
             bool is_unit);
  // Closes the unit file and frees the queued messages, the stored
  // references of the imported symbols and a waiting load's snapshot.
  ~tppumodule() override;

  // Also forgets the loader, the waiting for checksums, the open unit file
  // and the stored references of the imported symbols.
  void discard_compiled_state(bool drop_used_units) override;
  // In ms_load the stage of the load follows: ",waitcrc", else
  // ",interface_compiled", else ",waitintf".
  std::string describe_state() const override;
  // No check while the module is being loaded.
  void checkstate() const override;
  // A dependent being loaded needs a reload when it waits for the final
  // checksums, or uses this unit from an interface it has already read.
  bool dependent_needs_reload(const tdependent_unit& dependent) const override;
  // Closes the unit file too.
  void release_compile_state() override;

  // --- Loading

  // The first load step, for a unit named by the loader: searches the
  // unit's files and reads its interface entries, then goes on as far as
  // the units it uses allow.  True when the unit's interface is usable now.
  bool begin_load(tmodule* loader);
  // The next step of a unit in ms_load; true when it is completely loaded.
  // A load that must wait keeps the global state in load_state_snapshot
  // and answers false.
  bool continue_load();
  // Searches the unit's compiled file and source (only the source with
  // only_source), under the unit's name and, with the 8.3 search variant,
  // its first 8 characters.
  TAvailableUnitFiles search_unit_files(tmodule* loader, bool only_source);
  // Opens unit_file_name and checks the file; false when it cannot be
  // opened or is rejected.
  bool open_unit_file();
  // The same on a stream that is already open (a range of a larger file).
  bool open_unit_file_on_stream(TCStream* stream);
  // The header checks of the open unit file (time: its modification time,
  // -1 when unknown); a rejected file is closed, and the message saying
  // why is shown or queued.
  bool check_unit_file(int32_t file_time);
  // The module-level entries of the interface, up to entry 252 (or until a
  // recompile has been decided).
  void load_interface_entries();
  // The module-level entries of the implementation, up to entry 253.
  void load_implementation_entries();
  // The staged load of the symbol tables, with the unit as the current
  // module; false while it must wait.  Each stage runs once.
  bool load_from_unit_file();
  // Starts the used units of the part the module is in (in_interface);
  // false when one is not ready or a recompile was decided.
  bool load_used_units();
  // Whether every used unit has final checksums equal to the stored ones;
  // a difference decides a recompile.
  bool used_unit_crcs_match();
  // The module must be compiled from source for that reason.
  void set_recompile(trecompile_reason reason);
  // Before compiling from source: makes sure a source is known, else ends
  // the compilation with fatal message 10022 (no file at all) or 10021.
  void check_sources_for_recompile();
  void close_unit_file();
  // Keeps a message text that was not shown, newest first.
  void queue_comment(const std::string& text);
  // Shows the kept message texts, oldest first, as normal output.
  void flush_queued_comments();
  // Takes the unit from a package (defined with the package list): the
  // unit is then compiled, and recorded in all_used_units; false when no
  // package supplies it.
  bool try_load_from_packages();
  // Loads the unit from the first opened package that contains it; false
  // when none does or its copy is refused.
  bool load_from_package();

  // --- Writing the unit file and its checksums

  // Computes the three checksums without writing a file: the entries of
  // the interface and the interface symbol table, as the full write would
  // write them.  In the interface all three are stored, later only `crc`.
  void compute_crcs_only();
  // Whether a dependent came from its unit file or is already compiled:
  // it holds checksums of this unit that must stay valid.
  bool has_compiled_or_recompiling_dependent() const;
  // After the interface is compiled: decides a recompile of every
  // dependent that relied on other checksums of this unit than the current
  // ones; true when one was flagged.
  bool flag_dependents_with_stale_crcs();
  // A stored reference for each imported symbol, appended to
  // imported_sym_refs.
  void encode_imported_symbols();
  // The entry writers, each ending its entry.
  // The entries both writes begin with: 242, 101, 1 and 85.
  void write_leading_entries();
  // Entry 18, and the exported macros after it when there are any.
  void write_exported_macros();
  void write_module_options();
  void write_source_files();
  void write_used_units(bool of_interface);
  void write_link_container(const tlinkcontainer& container, uint8_t entry_number,
                            bool without_directories);
  void write_import_libraries();
  void write_resource_files();
  void write_noted_symbols();
  void write_deref_map();
  void write_deref_data();
  void write_asm_symbols(uint8_t list_kind, const TZETypedHashObjectList<TAsmSymbol>& list);
  void write_imported_symbol_references();

  // --- Recompiling, reloading and the readiness queries of the task
  // handler

  // Prepares the module for compilation from source: its compiled state is
  // discarded and the dependents that relied on it are flagged for reload.
  void recompile();
  // Resolves the stored references of a module flagged for reload again;
  // internal error 2026022413 when a unit it relies on is not ready.
  void reload_module();
  // Resolves the module's stored references again (message 10058).
  void re_resolve();
  // For a module in ms_load: whether the load can go on; otherwise the
  // used unit it waits for is `blocking`.
  bool load_can_continue(tmodule*& blocking);
  // Which checksums of its used units the module relies on: those of all
  // used units or only of the interface ones, and the full checksum too.
  // False (both false) while its interface is not compiled.
  bool crc_dependencies(bool& depends_on_all_uses, bool& depends_on_full_crc);
  // Whether the module can be reloaded now; otherwise the used unit that
  // is not ready is `blocking`.  With allow_reloading_uses a used unit
  // that is itself flagged for reload does not block.
  bool reload_possible(tmodule*& blocking, bool allow_reloading_uses);
  // Internal error 200212283 while the module is still in its interface.
  void check_left_interface() const;

  // --- Fields

  std::unique_ptr<Tcompilerppufile> unit_file;  // open only while loading or writing
  std::string given_source_name;
  std::unique_ptr<TCmdStrList> queued_comments;  // created on first use
  std::string found_namespace;  // empty when found under its own name
  // One stored reference per entry of imported_syms, in that order.
  std::vector<tderef> imported_sym_refs;
  // The global state of a load that waits; nil otherwise.
  std::unique_ptr<tglobalstate> load_state_snapshot;
  // The modification time of the open unit file in nanoseconds; -1 when
  // unknown (a unit file read from a stream).  The entry of the source
  // files keeps whole seconds only: a source changed within the second in
  // which the unit file was written is newer than the unit file.
  int64_t unit_file_time_ns = -1;
  // A unit file found but refused as damaged (cut short, no header): the
  // message of a unit that has no sources either names it.
  std::string damaged_unit_file;
  // What a load from the unit file may change outside the module's own
  // compiled state, as it was when the load began: put back when the file
  // proves damaged.
  struct tbeforeload {
    std::string module_name;
    std::string real_module_name;
    std::string main_routine_name;
    tfeatures features;
  } before_load;

private:
  // One pass of the search with the base name given.
  TAvailableUnitFiles search_with_base(const std::string& base, tmodule* loader,
                                       bool only_source);
  bool search_standard_places(const std::string& base, const std::string& name_space);
  bool search_source_in_given_name();
  bool try_compiled_in(const std::string& directory, const std::string& base,
                       const std::string& name_space);
  bool try_source_in(const std::string& directory, const std::string& base,
                     const std::string& name_space);
  void take_namespace_prefix(const std::string& name_space);
  void read_extra_header();
  void read_source_files();
  void read_used_units();
  void read_link_container(tlinkcontainer& container);
  void read_import_libraries();
  void read_asm_symbols();
  void read_wpo_file_entry();
  // Whether an object file the unit file names for a static link cannot be
  // linked: missing where the linker looks (beside the unit file and along
  // the unit and object search paths), or there but not a whole object (an
  // empty file, or one cut short), whose path then goes to damaged.
  bool unit_object_unusable(std::string& damaged) const;
  // Entry numbers that cannot stand where they were read.
  [[noreturn]] void unexpected_entry(uint8_t number);
  // Notes what before_load keeps, as a load from the unit file begins.
  void remember_before_load();
  // A damaged unit file found while its interface was read: with the
  // unit's source at hand (found as for a unit without a unit file, else
  // beside the damaged file) nothing read is used and the unit is compiled
  // from source (state ms_compile); otherwise the fault's fatal message.
  // Once the implementation stage has begun other units may hold what was
  // loaded, and the fault stays fatal.
  void compile_instead_of_damaged_file(const EUnitFileFault& fault);
};

// tasks_changed (modules/ctask.h): set when a used unit must be waited
// for; the load steps then stop so that the task handler can rescan.
// all_used_units (modules/pmodules_driver.h): every unit registered while
// loading, one entry each, kept for the whole compilation.

// Registers a unit named by the loader's uses clause, or finds the one
// already registered under that name (is_new false).  Fatal message 10020
// when the loader is still in its interface and the unit already depends on
// it through interfaces.
tppumodule* find_or_add_unit_module(tmodule* loader, const std::string& name,
                                    const std::string& source_file_name, bool& is_new);

// Writes the unit file of a unit compiled from source (the current
// module) to its unit_file_name: message 10012, then every entry and the
// header.  Fatal message 10013 when the file cannot be created or written;
// a file whose writing failed is removed.
void write_unit_file(tppumodule* module);

// The bits of the module flags that the header check compares with the
// settings in force.
tppumoduleflagbits module_flag_bits();

// Internal errors of loading.
inline constexpr int32_t ie_load_not_current = 200212284;
inline constexpr int32_t ie_load_interface_not_current = 2026022317;
inline constexpr int32_t ie_load_interface_tables_switched = 200208187;
inline constexpr int32_t ie_load_implementation_not_current = 2026022316;
inline constexpr int32_t ie_continue_load_flagged_for_reload = 2026021017;
inline constexpr int32_t ie_load_neither_waits_nor_recompiles = 2026020510;
inline constexpr int32_t ie_still_in_interface = 200212283;
// Internal errors of writing.
inline constexpr int32_t ie_deref_map_entry_without_module = 2005011512;
inline constexpr int32_t ie_deref_data_shorter_than_interface = 200310223;
inline constexpr int32_t ie_deref_data_size_mismatch = 200310224;
inline constexpr int32_t ie_stale_crcs_before_interface = 2026033101;
inline constexpr int32_t ie_stale_crcs_of_compiled_dependent = 2026033111;
inline constexpr int32_t ie_reload_without_request = 2026021015;
// The task handler raises the same number on purpose (ie_task_reload_compiled).
inline constexpr int32_t ie_reload_compiled_module = 2026022410;
// The task handler raises the same number on purpose (ie_task_recompile_compiled).
inline constexpr int32_t ie_reload_failed = 2026022413;
inline constexpr int32_t ie_load_continue_bad_state = 2026020610;

#endif
