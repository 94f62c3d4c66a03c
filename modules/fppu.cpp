/*
 * Finds, loads, checks and writes compiled unit files, and decides when a unit is compiled from
 * its source instead. begin_load searches for a unit file or a source, reads the leading entries
 * and hands over to continue_load, which can be called again until load_from_unit_file has passed
 * its stages. interface_compiled and loading_waits_for_crc record the stage reached; state,
 * do_reload and recompile_reason carry the verdict. In the other direction, compute_crcs_only
 * derives the checksums and write_unit_file emits the entries and tables in the order in which the
 * loading side reads them.
 */
#include "modules/fppu.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <sys/stat.h>

#include "base/ccrc.h"
#include "base/charset.h"
#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstores.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/globstat.h"
#include "msgidx.h"
#include "symbols/symdef_proc.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Blocks in which entry 17 is copied into the reference data.
constexpr int32_t deref_copy_block_size = 1024;

// Both kinds count whatever the host is, so a path splits the same way everywhere: "a\b/c.pp"
// gives the directory "a\b/" and the file "c.pp".
bool is_separator(char c) { return c == '/' || c == '\\'; }

// Both separators become the host's.
std::string with_host_separators(std::string name) {
  for (char& c : name)
    if (is_separator(c)) c = host_dir_sep();
  return name;
}

// The directory part with its trailing separator; empty for a bare name.
std::string directory_part(const std::string& name) {
  // Scans back from the end: for "src/x.pp" i falls from 8 to 4, where name[3] is the separator,
  // and the first four characters "src/" are returned. Without a separator i reaches 0 and the
  // result is empty.
  std::size_t i = name.size();
  while (i > 0 && !is_separator(name[i - 1])) --i;
  return name.substr(0, i);
}

// Cuts off exactly what directory_part returns, so the two parts joined give the name again. A
// name that ends in a separator has an empty file part.
std::string file_part(const std::string& name) { return name.substr(directory_part(name).size()); }

// A path for a short-string field of the unit file: whole where it fits,
// else its file part, by which the readers find the file beside the unit
// and along the search paths; never a path cut short.
std::string stored_path(const std::string& path) {
  // The limit is inclusive: a path of exactly short_string_max_length characters is still stored
  // whole.
  return path.size() <= short_string_max_length ? path : file_part(path);
}

// The modification time of a file in nanoseconds since the epoch; -1 when
// it has none.
int64_t file_time_ns(const std::string& name) {
  struct stat info;
  // A directory counts as having no time, so a directory that happens to bear the name of a source
  // is not taken for a file.
  if (::stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  // The seconds are widened before the multiplication, so the product is computed in 64 bits: 5
  // seconds and 7 nanoseconds give 5000000007.
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// A name with or without a directory, looked up by itself (a relative name
// from the current directory) with the host's letter-case variants.
bool lookup_plain_name(const std::string& name, std::string& found) {
  return find_file_case(directory_part(name), file_part(name), true, found);
}

// How a searched directory is shown in message 10000.
std::string shown_directory(const std::string& directory) {
  // An empty directory stands for the current one and is shown as a dot with the host's separator.
  return directory.empty() ? std::string(".") + host_dir_sep() : directory;
}

// The source extensions tried, in order.
std::vector<std::string> source_extensions() {
  // The order is a priority, because the callers stop at the first file they find: with x.pp and
  // x.pas in one directory, x.pp is taken.
  std::vector<std::string> extensions{".pp", ".pas"};
  if (active_settings.mode_switch_set.contains(m_mac) ||
      target_info.flags.contains(tf_p_ext_support))
    extensions.emplace_back(".p");
  return extensions;
}

// The queue callback of the messages a unit holds back: a message of a
// class that is shown goes out as usual, any other is kept with the module.
void queue_unit_message(void* data, const std::string& text, int32_t level, int32_t) {
  // The level decides here between showing and keeping. A true result of the comment hook asks for
  // the compile to stop, which is passed on as ECompilerAbort.
  if (verbosity_accepts(level)) {
    if (comment_hook(level, text)) throw ECompilerAbort();
    return;
  }
  // The cast is unchecked: whoever passes this callback to a message call must pass the tppumodule
  // itself as the data argument, as the calls in the load code do with `this`.
  static_cast<tppumodule*>(data)->queue_comment(text);
}

std::string crc_text(uint32_t value) {
  // Eight hexadecimal digits and the closing zero need 9 bytes, so 16 are enough. The value 255
  // becomes "000000FF"; the padding keeps the checksums in messages equally long.
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Whether `target` is `from` or a module that uses it from its interface,
// directly or through other interfaces; each module is visited once per
// walk.
bool reached_through_interfaces(tmodule* from, const tmodule* target) {
  // The target is compared before the mark is looked at, so a module that names itself is found at
  // once, at depth zero.
  if (from == target) return true;
  // A mark equal to the current walk number means the module was visited already. The caller must
  // start a new walk first; with the number of an earlier walk, old marks would cut this one
  // short.
  if (from->walk_mark == current_module_graph_walk()) return false;
  // Marked before the recursion, so that a circle among the dependents ends here instead of
  // recursing without end.
  from->walk_mark = current_module_graph_walk();
  for (TLinkedListItem* item = from->dependent_units->first; item != nullptr; item = item->next) {
    const auto& dependent = *static_cast<tdependent_unit*>(item);
    // Links from an implementation part are not followed, since units may use each other in a
    // circle there; a circle made of interfaces alone is the forbidden one.
    if (dependent.in_interface && reached_through_interfaces(dependent.module, target))
      return true;
  }
  return false;
}

// Gives null for a table of another kind and for a null pointer as well, so callers need a single
// test for both.
tstoredsymtable* stored_table(TSymtable* table) { return dynamic_cast<tstoredsymtable*>(table); }

// Marks the unit file damaged when a routine or routine type the module
// has loaded lacks the hidden result parameter its return type needs, has
// one it does not need, or two parameters of one number: it would be
// called with its result or its arguments in the wrong place.
void check_loaded_signatures(const tmodule& module, Tcompilerppufile& file) {
  for (int32_t i = 0; i < module.def_list->count(); ++i) {
    // The cast gives null for definitions that are neither routines nor routine types, and those
    // are passed over. The loop only sets the error flag; check_read_error acts on it once, after
    // the last definition.
    const auto* signature = dynamic_cast<const tabstractprocdef*>(module.def_list->item_at(i));
    if (signature != nullptr && !signature->parameters_fit()) file.error = true;
  }
  file.check_read_error();
}

// The loading module handles the faults of its unit file while it lives.
class tunitfilefaultscope {
public:
  // The earlier handler is kept and put back by the destructor, also when an exception leaves the
  // block. Loads nest, because load_used_units calls begin_load of another module, and the outer
  // module has to get its faults back afterwards. Copying is deleted, as a copy would restore the
  // handler a second time.
  explicit tunitfilefaultscope(const tmodule* module) : saved_(unit_file_fault_handler) {
    unit_file_fault_handler = module;
  }
  ~tunitfilefaultscope() { unit_file_fault_handler = saved_; }
  tunitfilefaultscope(const tunitfilefaultscope&) = delete;
  tunitfilefaultscope& operator=(const tunitfilefaultscope&) = delete;

private:
  const tmodule* saved_;
};

}  // namespace

// The flags that check_unit_file hands to check_unit_file_header. On the writing side,
// write_module_options sets the wasm flags from the target switches and mf_symansistr
// unconditionally.
tppumoduleflagbits module_flag_bits() {
  return {mf_wasm_no_exceptions, mf_wasm_bf_exceptions, mf_wasm_exnref_exceptions,
          mf_wasm_native_exceptions, mf_wasm_threads, mf_symansistr, mf_llvm};
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// The module compiled from source as the system unit (-Us) under another
// name than SYSTEM, a program say; nil when there is none.
const tmodule* other_module_compiled_as_system_unit() {
  // Either global can still be null early in a compile; no module can then stand in for the system
  // unit.
  if (system_unit_symtable == nullptr || loaded_units == nullptr) return nullptr;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    const auto* module = static_cast<const tmodule*>(item);
    // A module really named SYSTEM is the ordinary case and no conflict, so it is passed over
    // before its tables are compared.
    if (module->module_name == "SYSTEM") continue;
    // The test is on the identity of the table, not on names: whichever module owns the table
    // registered as the system unit's is the one being compiled as that unit.
    if (module->local_symtable == system_unit_symtable ||
        module->global_symtable == system_unit_symtable)
      return module;
  }
  return nullptr;
}

}  // namespace

// Looks a unit up among the loaded modules and registers a new one when it is not there, so that a
// unit has one module record however many others use it. is_new tells the caller which of the two
// happened. loader may be null, and then the check for circular interfaces is left out.
tppumodule* find_or_add_unit_module(tmodule* loader, const std::string& name,
                                    const std::string& source_file_name, bool& is_new) {
  // Module names are kept in upper case, so "SysUtils" and "sysutils" both look for "SYSUTILS".
  const std::string key = upper_short(name);
  tmodule* found = nullptr;
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      auto* module = static_cast<tmodule*>(item);
      // The is_unit test keeps a program that bears the same name from being returned as the unit.
      if (module->is_unit && module->module_name == key) {
        found = module;
        break;
      }
    }
  if (found == nullptr) {
    // A unit that needs the system unit while a module of another name is
    // being compiled as the system unit: that module would have to be used
    // by what it uses.
    if (key == "SYSTEM")
      if (const tmodule* own = other_module_compiled_as_system_unit())
        emit_message_2args(msg_unit_circular_unit_reference_between_and,
                           loader != nullptr ? loader->real_module_name : std::string(name),
                           own->real_module_name);
    emit_message_1arg(msg_unit_registering_new_unit, key);
    auto* unit = new tppumodule(loader, name, source_file_name, true);
    // From here on a later look-up of the name finds this record, even though nothing of the unit
    // has been loaded yet.
    add_to_loaded_modules(unit);
    is_new = true;
    return unit;
  }
  is_new = false;
  // The check matters only while the loader reads its own interface uses. If A uses B in its
  // interface and B, still in its interface, now names A, then A is among the dependents of B, the
  // walk from B reaches A and the circle is reported.
  if (loader != nullptr && loader->in_interface) {
    // Gives the walk a fresh number, without which reached_through_interfaces would take marks of
    // an earlier walk for its own.
    start_module_graph_walk();
    if (reached_through_interfaces(loader, found))
      emit_message_2args(msg_unit_circular_unit_reference_between_and, loader->real_module_name,
                         found->real_module_name);
  }
  // Every module the compiler registers is a compiled-unit module.
  return static_cast<tppumodule*>(found);
}

// ---------------------------------------------------------------------------
// The module record

tppumodule::tppumodule(tmodule* loaded_from_module, const std::string& name,
                       const std::string& source_file_name, bool unit)
    : tmodule(loaded_from_module, name, source_file_name, unit),
      given_source_name(source_file_name) {}

// The unit file is closed first and through close_unit_file, which also copes with a module that
// has none open.
tppumodule::~tppumodule() {
  close_unit_file();
  queued_comments.reset();
  imported_sym_refs.clear();
  load_state_snapshot.reset();
}

// Takes back what loading has added to this class and leaves the rest to the base class.
// loaded_from is lost here, so work that still needs the loader, such as the source search in
// recompile, has to come before.
void tppumodule::discard_compiled_state(bool drop_used_units) {
  loaded_from = nullptr;
  // With the wait flag cleared, a later load runs through the implementation stage of
  // load_from_unit_file again.
  loading_waits_for_crc = false;
  close_unit_file();
  imported_sym_refs.clear();
  external_asm_symbols.release_all();
  tmodule::discard_compiled_state(drop_used_units);
}

// Adds the stage of an unfinished load to the text of the base class. loading_waits_for_crc is
// tested first because it is set after interface_compiled, so both are true in the last stage.
std::string tppumodule::describe_state() const {
  std::string text = tmodule::describe_state();
  if (state == ms_load) {
    if (loading_waits_for_crc)
      text += ",waitcrc";
    else if (interface_compiled)
      text += ",interface_compiled";
    else
      text += ",waitintf";
  }
  return text;
}

// A module in the middle of a load is exempt from the checks of the base class; its stage is
// described by the load flags instead.
void tppumodule::checkstate() const {
  if (state == ms_load) return;
  tmodule::checkstate();
}

// Tells whether a user has already built on this module. A user that waits for checksums has
// resolved its references into all its used units; one that is past its interface has done so for
// its interface uses. An earlier stage holds nothing that could be stale. Users that are not
// loading are judged by the base class.
bool tppumodule::dependent_needs_reload(const tdependent_unit& dependent) const {
  const tmodule* user = dependent.module;
  if (user->state == ms_load)
    return user->loading_waits_for_crc || (dependent.in_interface && user->interface_compiled);
  return tmodule::dependent_needs_reload(dependent);
}

void tppumodule::release_compile_state() {
  close_unit_file();
  tmodule::release_compile_state();
}

// Does nothing when no file is open, so error paths and the normal end may both call it without
// keeping track of which came first.
void tppumodule::close_unit_file() {
  if (!unit_file) return;
  unit_file->finish_and_close();
  unit_file.reset();
}

// Marks the module and leaves the work to a later call of recompile. do_reload is set as well,
// because begin_load refuses a module that has it and load_used_units makes its users wait.
void tppumodule::set_recompile(trecompile_reason reason) {
  recompile_reason = reason;
  do_recompile = true;
  do_reload = true;
  state = ms_compile;
}

// New texts go to the front and flush_queued_comments takes from the back, so messages come out in
// the order they were queued: after "a" and "b" the list is b, a, and "a" is shown first.
void tppumodule::queue_comment(const std::string& text) {
  if (!queued_comments) queued_comments = std::make_unique<TCmdStrList>();
  queued_comments->prepend_string(text);
}

void tppumodule::flush_queued_comments() {
  // The list is created with the first held-back text, so a null pointer simply means that nothing
  // was queued.
  if (!queued_comments) return;
  while (!queued_comments->is_empty()) {
    const std::string text = queued_comments->take_last_string();
    // The texts are shown as normal messages, whatever level kept them back earlier. Each is taken
    // off the list before it is shown, so none appears twice if the hook ends the compile.
    if (comment_hook(vl_normal, text)) throw ECompilerAbort();
  }
}

// ---------------------------------------------------------------------------
// Load steps

bool tppumodule::begin_load(tmodule* loader) {
  // The result says whether the caller can use the interface now. False covers both a load that
  // has to wait and a module that has to be compiled; the caller tells them apart by state and
  // do_reload.
  emit_message_3args(msg_unit_load_from_unit, loader != nullptr ? loader->module_name : "",
                     loader != nullptr && loader->in_interface ? "interface" : "implementation",
                     module_name);
  if (do_reload) return false;
  // The module was started before, perhaps further up this very call chain: when A loads B and B
  // uses A, the inner call finds A in ms_load and returns instead of starting a second load.
  if (state > ms_registered) return interface_compiled;
  // A module being compiled from source must not fall back to its unit file. With tasks_changed
  // set no further load is started either, and the module stays registered for a later call.
  if (recompiling_from_source || tasks_changed) return false;
  loaded_from = loader;
  tmodule* previous = current_module;
  make_module_current(this);
  // Packages are asked before the file search. The outcome is read from state, since a unit taken
  // from a package can already be complete.
  if (try_load_from_packages()) {
    make_module_current(previous);
    return state == ms_compiled || state == ms_processed;
  }
  emit_message_1arg(msg_unit_loading_unit, module_name);
  if (search_unit_files(loader, false).contains(auZAZ)) {
    // Set before the entries are read: read_source_files and load_interface_entries switch the
    // state to ms_compile when the file is out of date, and that has to survive.
    state = ms_load;
    from_unit_file = true;
    // Placed after the search, which may have added a namespace to the names, and before the first
    // entry, which may replace them. A return to the remembered values therefore keeps the
    // namespace.
    remember_before_load();
    try {
      tunitfilefaultscope handler(this);
      load_interface_entries();
    } catch (const EUnitFileFault& fault) {
      compile_instead_of_damaged_file(fault);
    }
  } else {
    // Reached with a source found and also with nothing found. The second case is not reported
    // here but by check_sources_for_recompile, once the module is really to be compiled.
    state = ms_compile;
  }
  // Also called for ms_compile: continue_load then closes the file and sets the recompile flags.
  const bool result = continue_load();
  make_module_current(previous);
  return result;
}

bool tppumodule::continue_load() {
  // Takes the load as far as the used units allow and may be called again later. The module that
  // was current is put back on each return, because the caller goes on with its own.
  tmodule* previous = current_module;
  make_module_current(this);
  // A suspended load resumes under the global state it was suspended with; other modules may have
  // changed it in between. This has to come before anything more is read.
  if (load_state_snapshot) load_state_snapshot->restore_global_state();
  // A module flagged for reload has to go through recompile or reload_module and must not arrive
  // here.
  if (do_reload) report_internal_error(ie_continue_load_flagged_for_reload);
  if (state == ms_load) {
    bool loaded = false;
    try {
      tunitfilefaultscope handler(this);
      // False has two meanings, told apart by state: still ms_load means that a used unit is not
      // ready, ms_compile that the unit file cannot be used.
      loaded = load_from_unit_file();
    } catch (const EUnitFileFault& fault) {
      compile_instead_of_damaged_file(fault);
    }
    if (loaded) {
      emit_message_1arg(msg_unit_finished_loading_unit, module_name);
    } else if (state == ms_load) {
      // The load waits. The unit file stays open at its present position, because the next call
      // reads on from there; just the global state is saved, into the existing snapshot if there
      // is one.
      if (load_state_snapshot)
        load_state_snapshot->save_global_state(false);
      else
        load_state_snapshot = std::make_unique<tglobalstate>(false);
      make_module_current(previous);
      return false;
    } else if (state != ms_compile) {
      report_internal_error(ie_load_neither_waits_nor_recompiles);
    }
  }
  // The load is over, with or without success, so the file is no longer needed in either case.
  close_unit_file();
  bool result = false;
  if (state == ms_compiled) {
    result = true;
    // A complete module must have left its interface stage, or units it registers later would be
    // entered as interface uses.
    if (in_interface) report_internal_error(ie_still_in_interface);
  } else if (state == ms_compile) {
    // The reason is passed through unchanged; what the call adds are the flags do_recompile and
    // do_reload.
    set_recompile(recompile_reason);
  }
  load_state_snapshot.reset();
  make_module_current(previous);
  return result;
}

// Saves what the entries of a unit file overwrite, for compile_instead_of_damaged_file. features
// is a global, so a value taken from a damaged file would otherwise stay in force for the rest of
// the compile.
void tppumodule::remember_before_load() {
  before_load.module_name = module_name;
  before_load.real_module_name = real_module_name;
  before_load.main_routine_name = main_routine_name;
  before_load.features = features;
}

void tppumodule::compile_instead_of_damaged_file(const EUnitFileFault& fault) {
  // Once the load waits for checksums, other units may have used the interface read so far, and it
  // can no longer be taken back. Such a fault is reported instead of being answered by a
  // recompile.
  if (loading_waits_for_crc) fault.report();
  // Copied before the search below, which calls derive_file_names for a source it finds; the
  // messages must still name the damaged file.
  const std::string damaged = unit_file_name;
  close_unit_file();
  // Nothing the file said counts: the names, the main routine's name and
  // the features it set go back, and the sources it lists are not taken.
  module_name = before_load.module_name;
  real_module_name = before_load.real_module_name;
  main_routine_name = before_load.main_routine_name;
  features = before_load.features;
  // No other unit has seen the interface read so far.
  interface_compiled = false;
  // These values came from the source list of the damaged file. They are cleared so that the
  // search alone decides whether there is a source.
  sources_available = false;
  main_source.clear();
  search_unit_files(loaded_from, true);
  if (!sources_available) {
    const std::string file = file_part(damaged);
    // Last attempt: a source beside the damaged file, with the same name up to the last dot. From
    // "lib/foo.x" it tries the base "foo" in "lib/".
    try_source_in(directory_part(damaged), file.substr(0, file.rfind('.')), "");
  }
  // With no source there is nothing to compile instead, so the damage itself is reported.
  if (!sources_available) fault.report();
  emit_message_2args(msg_unit_recompiling_zaz_file_cannot_be_read, real_module_name, damaged,
                     queue_unit_message, this);
  // continue_load, which runs after both callers have caught the fault or is itself the caller,
  // turns this state into a full recompile request.
  state = ms_compile;
  recompile_reason = rr_noppu;
}

// ---------------------------------------------------------------------------
// File search

TAvailableUnitFiles tppumodule::search_unit_files(tmodule* loader, bool only_source) {
  // The whole name goes first, through all directories and namespaces, before a shortened one is
  // considered.
  TAvailableUnitFiles found =
      search_with_base(normalise_file_name(real_module_name), loader, only_source);
  // With the short-name variant a name of more than 8 characters is tried again cut to 8:
  // "classesunit" is then looked for as "classesu". Names of up to 8 characters would give the
  // same search again and are left out.
  if (found.empty() && file_search_variants.contains(fsv_short_name) && module_name.size() > 8)
    found = search_with_base(normalise_file_name(real_module_name.substr(0, 8)), loader,
                             only_source);
  return found;
}

// Tries the unit file in the standard places, then the source under the given name, then the
// directories, and at last the same under each namespace. With only_source the attempts at unit
// files are skipped. The returned set says just what kind was found; names, paths and reasons are
// left in the module by the try_ methods.
TAvailableUnitFiles tppumodule::search_with_base(const std::string& base, tmodule* loader,
                                                 bool only_source) {
  if (!only_source && search_standard_places(base, "")) return {auZAZ};
  if (!given_source_name.empty() && search_source_in_given_name()) return {auSrc};
  TAvailableUnitFiles found;
  // One pass for one namespace: sources in the current directory and beside the main module, then
  // the search path of the loader, then the global one. Unit files in the first two places have
  // been tried by search_standard_places before.
  auto search_in_directories = [&](const std::string& name_space) {
    found.clear();
    if (try_source_in("", base, name_space)) {
      found.include(auSrc);
      return true;
    }
    if (main_module != nullptr && !main_module->file_path.empty() &&
        try_source_in(main_module->file_path, base, name_space)) {
      found.include(auSrc);
      return true;
    }
    for (const TSearchPathList* list :
         {loader != nullptr ? loader->unit_search_path.get() : nullptr, ::unit_search_path.get()}) {
      if (list == nullptr) continue;
      for (TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
        const std::string& directory = static_cast<TCmdStrListItem*>(item)->str;
        // Within one directory the unit file comes before the source, but an earlier directory
        // comes before a later one: a source in the first directory hides a unit file in the
        // second.
        if (!only_source && try_compiled_in(directory, base, name_space)) {
          found.include(auZAZ);
          return true;
        }
        if (try_source_in(directory, base, name_space)) {
          found.include(auSrc);
          return true;
        }
      }
    }
    return false;
  };
  // The bare name is tried everywhere before any namespace is.
  if (search_in_directories("")) return found;
  // The active namespaces come before the unit scopes; either list may be missing.
  for (const TCmdStrList* name_spaces : {static_cast<const TCmdStrList*>(active_namespaces),
                                         static_cast<const TCmdStrList*>(unit_scope_list.get())}) {
    if (name_spaces == nullptr) continue;
    for (TLinkedListItem* item = name_spaces->first; item != nullptr; item = item->next) {
      const std::string& name_space = static_cast<TCmdStrListItem*>(item)->str;
      if (!only_source && search_standard_places(base, name_space)) {
        // Recorded on a hit under a namespace alone, so it stays as it was when the bare name was
        // found.
        found_namespace = name_space;
        return {auZAZ};
      }
      if (search_in_directories(name_space)) {
        found_namespace = name_space;
        return found;
      }
    }
  }
  return {};
}

// Looks in the current directory, the output path and the directory of the main module, in this
// order. A unit file that is found but rejected, by its version for instance, does not end the
// search, because try_compiled_in returns false for it too.
bool tppumodule::search_standard_places(const std::string& base, const std::string& name_space) {
  if (try_compiled_in("", base, name_space)) return true;
  if (!output_path.empty() && try_compiled_in(output_path, base, name_space)) return true;
  return main_module != nullptr && !main_module->file_path.empty() &&
         try_compiled_in(main_module->file_path, base, name_space);
}

// Tries the source name given for the unit, with each source extension in turn. It sets state to
// ms_compile itself, whereas try_source_in leaves the state to its callers.
bool tppumodule::search_source_in_given_name() {
  for (const std::string& extension : source_extensions()) {
    const std::string name = with_extension(given_source_name, extension);
    emit_message_1arg(msg_unit_unitsearch, name);
    std::string found;
    if (!lookup_plain_name(name, found)) continue;
    sources_available = true;
    state = ms_compile;
    recompile_reason = rr_noppu;
    main_source = found;
    derive_file_names(found, false);
    note_compile_input(found, this);
    return true;
  }
  return false;
}

bool tppumodule::try_compiled_in(const std::string& directory, const std::string& base,
                                 const std::string& name_space) {
  const std::string& extension = target_info.unit_ext;
  emit_message_1arg(msg_unit_unitsearch, shown_directory(directory) + base + extension);
  // Under a namespace the file name carries it as a prefix: "System" and "classes" look for
  // "System.classes", normalised, with the unit extension.
  const std::string name =
      (name_space.empty() ? base : normalise_file_name(name_space + "." + base)) + extension;
  std::string found;
  if (!find_file_case(directory, name, true, found)) return false;
  // Has to precede open_unit_file, which opens the file by unit_file_name.
  derive_file_names(found, false);
  // A file that cannot be opened or fails the header check counts as not found, so the search goes
  // on to the next place.
  if (!open_unit_file()) return false;
  // The names take the namespace only once the file is accepted, so that a
  // rejected file under one namespace leaves them as they were.
  take_namespace_prefix(name_space);
  // The unit file and the object beside it are read by the modules that
  // use the unit and by the link; only the unit itself writes them again.
  note_compile_input(unit_file_name, this, cf_rebuilt);
  note_compile_input(object_file_name, this, cf_rebuilt);
  return true;
}

bool tppumodule::try_source_in(const std::string& directory, const std::string& base,
                               const std::string& name_space) {
  // The reason and main_source are overwritten even when nothing is found. A caller that needs the
  // earlier reason must save it, as check_sources_for_recompile does.
  recompile_reason = rr_noppu;
  main_source.clear();
  for (const std::string& extension : source_extensions()) {
    emit_message_1arg(msg_unit_unitsearch, shown_directory(directory) + base + extension);
    // Built as in try_compiled_in, so the source and the unit file of a unit in a namespace are
    // looked for under the same stem.
    const std::string name =
        (name_space.empty() ? base : normalise_file_name(name_space + "." + base)) + extension;
    std::string found;
    if (!find_file_case(directory, name, true, found)) continue;
    sources_available = true;
    main_source = found;
    // The names are derived from the file before the namespace is added to the module name, the
    // same order as for a unit file.
    derive_file_names(found, false);
    take_namespace_prefix(name_space);
    note_compile_input(found, this);
    return true;
  }
  // The failure clears the flag, so after a series of attempts sources_available reflects the last
  // one made.
  sources_available = false;
  return false;
}

// Turns "Classes" found under "System" into "System.Classes", with "SYSTEM.CLASSES" as the look-up
// name. It must run once for an accepted file, since a second call would add the prefix again; the
// empty namespace changes nothing.
void tppumodule::take_namespace_prefix(const std::string& name_space) {
  if (name_space.empty()) return;
  real_module_name = name_space + "." + real_module_name;
  module_name = upper_short(real_module_name);
}

// ---------------------------------------------------------------------------
// Opening and header checks

bool tppumodule::open_unit_file() {
  emit_message_1arg(msg_unit_zaz_loading, unit_file_name, queue_unit_message, this);
  const int32_t file_time = file_time_of_name(unit_file_name);
  // No time means no such file, which leaves without a damage note.
  if (file_time == -1) return false;
  // The finer time is kept for read_source_files, which compares it with sources whose time in
  // whole seconds is unchanged.
  unit_file_time_ns = file_time_ns(unit_file_name);
  emit_message_1arg(msg_unit_zaz_name, unit_file_name);
  unit_file = std::make_unique<Tcompilerppufile>(unit_file_name);
  if (!unit_file->open_for_reading()) {
    close_unit_file();
    emit_message(msg_unit_zaz_file_too_short);
    // Remembered so that check_sources_for_recompile can name the damaged file if no source turns
    // up later.
    damaged_unit_file = unit_file_name;
    return false;
  }
  return check_unit_file(file_time);
}

bool tppumodule::open_unit_file_on_stream(TCStream* stream) {
  // A unit in a stream has no file time of its own. The value -1 turns off the comparison in
  // nanoseconds in read_source_files.
  unit_file_time_ns = -1;
  emit_message_1arg(msg_unit_zaz_name, unit_file_name);
  unit_file = std::make_unique<Tcompilerppufile>(unit_file_name);
  if (!unit_file->attach_read_stream(stream)) {
    close_unit_file();
    emit_message(msg_unit_zaz_file_too_short);
    return false;
  }
  return check_unit_file(-1);
}

// Takes over the header of an open unit file, or closes it and returns false. It is shared by
// files and streams; for a stream the time is -1 and is shown as unknown.
bool tppumodule::check_unit_file(int32_t file_time) {
  tppuextraheader extra;
  const tppuheadercheck check = check_unit_file_header(*unit_file, module_flag_bits(), extra);
  if (!check.accepted()) {
    // The first two messages mean a damaged file: they are shown at once and the name is
    // remembered. The others describe a file made by another version or for another target, which
    // is an ordinary reason to search on, so they go through the queue and surface only if the
    // unit cannot be had at all.
    switch (check.message) {
      case msg_unit_zaz_file_too_short:
      case msg_unit_zaz_invalid_header_no_zaz_at:
        emit_message(check.message);
        damaged_unit_file = unit_file_name;
        break;
      case msg_unit_zaz_invalid_version_expecting:
      case msg_unit_zaz_invalid_long_version_expecting:
        emit_message_2args(check.message, check.arg1, check.arg2, queue_unit_message, this);
        break;
      case msg_unit_zaz_is_compiled_for_another_processor:
      case msg_unit_zaz_is_compiled_for_another_target:
        emit_message_1arg(check.message, check.arg1, queue_unit_message, this);
        break;
      default:
        emit_message(check.message, queue_unit_message, this);
        break;
    }
    close_unit_file();
    return false;
  }
  const tppuheader& header = unit_file->header;
  // Copied into the module because the flags and checksums are needed after the unit file has been
  // closed.
  unit_header_flags = header.flags;
  crc = header.checksum;
  interface_crc = header.interface_checksum;
  indirect_crc = header.indirect_checksum;
  // A finished unit file has its definite checksum, so the users of this unit may compare the full
  // crc right away.
  crc_final = true;
  unit_file_swapped = unit_file->change_endian;
  long_version = static_cast<uint32_t>(extra.long_version);
  stored_real_size = extra.real_size;
  module_flags = tmoduleflags::from_bits(extra.module_flags);
  emit_message_1arg(msg_unit_zaz_time,
                    file_time == -1 ? std::string("unknown") : format_file_time(file_time));
  emit_message_1arg(msg_unit_zaz_flags, std::to_string(unit_header_flags));
  emit_message_1arg(msg_unit_zaz_crc, crc_text(crc));
  emit_message_1arg(msg_unit_zaz_crc, crc_text(interface_crc) + " (intfc)");
  emit_message_1arg(msg_unit_zaz_crc, crc_text(indirect_crc) + " (indc)");
  emit_text(vl_unit_info, "Number of definitions: " + std::to_string(header.definition_count));
  emit_text(vl_unit_info, "Number of symbols: " + std::to_string(header.symbol_count));
  // An earlier candidate may have been damaged; once a file is accepted that no longer matters and
  // must not be reported later.
  damaged_unit_file.clear();
  return true;
}

// ---------------------------------------------------------------------------
// Module-level entries

void tppumodule::unexpected_entry(uint8_t number) {
  // A failed read and the end of the file mean a damaged file, not an
  // unknown entry.
  if (unit_file->error || number == entry_number_end || number == 0) {
    unit_file->error = true;
    unit_file->check_read_error();
  }
  // Also reached by entries that are valid in the other part: ibasmsymbols is known to
  // load_implementation_entries but is unexpected in the interface.
  report_invalid_unit_file_entry(number);
}

// Reads the fields in the order in which write_module_options writes them: the version, the size
// byte and the 32 flag bits. A change on one side needs the same change on the other.
void tppumodule::read_extra_header() {
  long_version = static_cast<uint32_t>(unit_file->read_int32());
  stored_real_size = unit_file->read_byte();
  uint8_t flag_bytes[4] = {};
  // The last argument is the index of the last byte, not a count: 3 goes with the four-byte buffer
  // here and 0 with the single byte of ibmoduleoptions.
  unit_file->read_set_bytes(flag_bytes, 3);
  // The first byte holds the lowest bits, whatever the byte order of the host: the bytes 1, 2, 0,
  // 0 give 1 + 2 * 256 = 513. write_set_of_32 is the inverse.
  module_flags = tmoduleflags::from_bits(uint32_t{flag_bytes[0]} | uint32_t{flag_bytes[1]} << 8 |
                                         uint32_t{flag_bytes[2]} << 16 |
                                         uint32_t{flag_bytes[3]} << 24);
}

// Reads the entries up to ibendinterface and fills the lists of the module; used units are
// registered here but loaded later, by load_used_units. The loop ends early when the source list
// shows that the unit has to be compiled again.
void tppumodule::load_interface_entries() {
  Tcompilerppufile& file = *unit_file;
  for (;;) {
    const uint8_t number = file.next_entry();
    if (number == ibendinterface) break;
    switch (number) {
      case ibmodulename: {
        const std::string stored = file.read_short_string();
        // A name cut short is damage, which the check below reports.
        if (file.error) break;
        // The comparison is made only under cs_check_unit_name. The stored name is taken over
        // afterwards, so later messages use the spelling of the unit itself.
        if (active_settings.global_switch_set.contains(cs_check_unit_name) &&
            upper_short(stored) != module_name)
          emit_message_2args(msg_unit_unit_searched_but_found, real_module_name, stored);
        module_name = upper_short(stored);
        real_module_name = stored;
        break;
      }
      case ibsourcefiles:
        read_source_files();
        break;
      case ibloadunit:
        read_used_units();
        break;
      case iblinkunitofiles:
        read_link_container(link_unit_objects);
        break;
      case iblinkunitstaticlibs:
        read_link_container(link_unit_static_libraries);
        break;
      case iblinkunitsharedlibs:
        read_link_container(link_unit_shared_libraries);
        break;
      case iblinkotherofiles:
        read_link_container(link_other_objects);
        break;
      case iblinkotherstaticlibs:
        read_link_container(link_other_static_libraries);
        break;
      case iblinkothersharedlibs:
        read_link_container(link_other_shared_libraries);
        break;
      case iblinkotherframeworks:
        read_link_container(link_other_frameworks);
        break;
      case ibimportsymbols:
        read_import_libraries();
        break;
      case ibfeatures: {
        uint8_t feature_bytes[4] = {};
        file.read_set_bytes(feature_bytes, 3);
        features = tfeatures::from_bits(uint32_t{feature_bytes[0]} |
                                        uint32_t{feature_bytes[1]} << 8 |
                                        uint32_t{feature_bytes[2]} << 16 |
                                        uint32_t{feature_bytes[3]} << 24);
        break;
      }
      case ibderefdata: {
        uint8_t block[deref_copy_block_size];
        int32_t got = 0;
        // The length of the entry is not known here, so blocks are read until one comes back
        // empty: 2500 bytes arrive as 1024, 1024 and 452, and the next read gives 0.
        do {
          file.read_data_upto(block, deref_copy_block_size, got);
          if (got > 0) deref_data->write_bytes(block, got);
        } while (got > 0);
        break;
      }
      case ibderefmap: {
        const int32_t count = file.read_int32();
        if (count < 0 || count > file.entry_bytes_left()) {
          // Each name takes at least its length byte.
          file.error = true;
          break;
        }
        deref_map_count = count;
        derefmapsize = count;
        deref_map.assign(static_cast<std::size_t>(count), tderefmaprec{});
        // Just the names are read at this point; the entries keep the positions that the stored
        // references use as an index.
        for (tderefmaprec& entry : deref_map) entry.module_name = file.read_short_string();
        break;
      }
      case ibresources:
        // Resource names are put at the front, which reverses the stored order, while the noted
        // symbols below are appended and keep theirs.
        while (!file.entry_exhausted() && !file.error)
          resource_files.prepend_string(file.read_short_string());
        break;
      case ibnotedsymbols:
        while (!file.entry_exhausted() && !file.error)
          noted_symbol_names.append_string(file.read_short_string());
        break;
      case ibwpofile:
        read_wpo_file_entry();
        break;
      case ibmoduleoptions: {
        uint8_t options = 0;
        file.read_set_bytes(&options, 0);
        module_options = tmoduleoptions::from_bits(options);
        // The text follows only when the option bit is set, the same condition as in
        // write_leading_entries. Reading it unconditionally would run past the entry.
        if (module_options.contains(mo_has_deprecated_msg))
          deprecated_message = std::make_unique<std::string>(file.read_short_string());
        break;
      }
      case ibmainname: {
        const std::string stored = file.read_short_string();
        main_name = std::make_unique<std::string>(stored);
        // The name is still "main" unless something has set it before; a second setting replaces
        // the first and is announced with the name that is lost.
        if (main_routine_name != "main")
          emit_message_1arg(msg_scan_overriding_name_of_main_procedure_multiple,
                            main_routine_name);
        main_routine_name = stored;
        break;
      }
      case ibmodulenamespace:
        default_namespace = std::make_unique<std::string>(file.read_short_string());
        break;
      case ibextraheader:
        read_extra_header();
        break;
      default:
        unexpected_entry(number);
    }
    file.check_read_error();
    // read_source_files has decided for a recompile, so the remaining entries no longer matter.
    if (state == ms_compile) break;
  }
  file.check_read_error();
  // A unit file without its object file cannot be linked, nor with one that
  // a write broken off left empty or cut short: with the source at hand the
  // unit is compiled again, as when it had no unit file.  Without it a
  // damaged object ends the compile here, named, instead of failing the
  // link.
  std::string damaged;
  if (state == ms_load && unit_object_unusable(damaged)) {
    if (sources_available) {
      // An empty name here means that the object is missing rather than damaged; the unit is then
      // compiled again without a message.
      if (!damaged.empty())
        emit_message_2args(msg_unit_recompiling_object_file_cannot_be_read, real_module_name,
                           damaged, queue_unit_message, this);
      state = ms_compile;
      recompile_reason = rr_noppu;
    } else if (!damaged.empty()) {
      // The held-back messages go out first, because they may explain the message that follows.
      flush_queued_comments();
      emit_message_2args(msg_unit_damaged_object_file_without_sources, real_module_name, damaged);
    }
  }
}

// True when a statically linked object of the unit is missing or not whole. damaged is filled in
// the second case alone, and that is how the caller tells them apart.
bool tppumodule::unit_object_unusable(std::string& damaged) const {
  // Such a unit brings no object file of its own to the link, so there is none to look for.
  if ((unit_header_flags & (unit_flag_nothing_to_link | unit_flag_in_library)) != 0) return false;
  // Objects that a script assembles later are not there yet.
  if (active_settings.global_switch_set.contains(cs_asm_extern)) return false;
  for (const TLinkedListItem* item = link_unit_objects.first; item != nullptr; item = item->next) {
    const auto* object = static_cast<const tlinkcontaineritem*>(item);
    // Objects for other kinds of linking are not needed as separate static files and are not
    // tested.
    if ((object->flags & link_kind_static) == 0) continue;
    // Where the linker looks too: beside the unit file, then along the
    // unit and object search paths.
    const std::string name = file_part(with_host_separators(object->name));
    std::string found;
    if (file_time_of_name(file_path + name) != -1)
      found = file_path + name;
    else if (!(::unit_search_path != nullptr && ::unit_search_path->locate_file(name, true, found)) &&
             !(::object_search_path != nullptr &&
               ::object_search_path->locate_file(name, true, found)))
      return true;
    // The first file found is the one judged; a whole file of the same name further along the
    // search path does not make up for a damaged one before it.
    if (!object_file_whole(found)) {
      damaged = found;
      return true;
    }
  }
  return false;
}

// Goes through the stored pairs of source name and time, the main source first. It settles three
// things together: whether all sources are there, whether one has changed since the unit was
// compiled, and which files the module lists as its inputs.
void tppumodule::read_source_files() {
  Tcompilerppufile& file = *unit_file;
  // A release unit is treated as having no sources, so changed times are not looked at and do not
  // cause a recompile.
  sources_available = !module_flags.contains(mf_release);
  bool first = true;
  std::string main_source_directory;
  while (!file.entry_exhausted() && !file.error) {
    const std::string name = with_host_separators(file.read_short_string());
    const int32_t stored_time = file.read_int32();
    // A name or time cut short is damage, not a source changed since.
    if (file.error) break;
    std::string suffix;
    std::string input_name = name;
    bool add_input_file = true;
    // Also true for the files after a missing one: a single source not found makes the rest " not
    // available" without a search for them.
    if (!sources_available) {
      suffix = " not available";
    } else if ((unit_header_flags & unit_flag_in_library) != 0) {
      sources_available = false;
      suffix = " library";
      // Neither a unit in a library nor a "Macro " entry stands for a file that could be reopened,
      // so nothing is enlisted for them.
      add_input_file = false;
    } else if (name.starts_with("Macro ")) {
      add_input_file = false;
    } else {
      const std::string bare = file_part(name);
      // The places in order of preference: the directory of the given source, the one of the unit
      // file, from the second file on the one of the main source, and last the path as stored. The
      // first that has a file time wins.
      std::vector<std::string> candidates;
      if (!given_source_name.empty()) candidates.push_back(directory_part(given_source_name) + bare);
      candidates.push_back(file_path + bare);
      if (!first) candidates.push_back(main_source_directory + bare);
      candidates.push_back(name);
      std::string found;
      int32_t found_time = -1;
      for (const std::string& candidate : candidates) {
        found_time = file_time_of_name(candidate);
        if (found_time != -1) {
          found = candidate;
          break;
        }
      }
      if (found.empty()) {
        // The main source is looked for along the unit path, the files it includes along the
        // include path.
        const TSearchPathList* path = first ? ::unit_search_path.get() : ::include_search_path.get();
        std::string located;
        if (path != nullptr && path->locate_file(bare, true, located)) {
          found_time = file_time_of_name(located);
          if (found_time != -1) found = located;
        }
      }
      if (found.empty()) {
        sources_available = false;
        suffix = " not found";
      } else {
        // The input file is the one found, so that the scanner can reopen it.
        input_name = found;
        note_compile_input(found, this);
        // Include files usually lie beside the main source, so its directory becomes a candidate
        // for the files that follow.
        if (first) main_source_directory = directory_part(found);
        suffix = " time " + format_file_time(found_time);
        // The stored time has whole seconds: a source written in the same
        // second as the unit file but after it is newer all the same.
        if (stored_time != -1 &&
            (stored_time != found_time ||
             (unit_file_time_ns != -1 && file_time_ns(found) > unit_file_time_ns))) {
          // A difference in either direction counts, so an older copy put in place of the source
          // also leads here. With equal seconds the finer times decide: a source written at 100.9
          // s and a unit file at 100.5 s both show 100, yet the source is newer. A stored time of
          // -1 leaves out the whole test. The loop goes on, so the remaining files are still
          // listed.
          state = ms_compile;
          recompile_reason = rr_sourcenewer;
          emit_message_2args(msg_unit_file_is_newer_than_the_one, found, unit_file_name,
                             queue_unit_message, this);
          suffix += " *";
        }
      }
    }
    // A source that was not found is enlisted too, under its stored name, which keeps the order of
    // the list in line with the stored one.
    if (add_input_file) source_files->enlist_file(open_input_file_hook(input_name));
    if (first) main_source = input_name;
    emit_message_1arg(msg_unit_zaz_source, input_name + suffix, queue_unit_message, this);
    first = false;
  }
  // A full build compiles again whatever the times say, but only where the sources are all there.
  if (build_all && sources_available) {
    state = ms_compile;
    recompile_reason = rr_build;
  }
}

// Reads one list of used units, for the interface or for the implementation. It registers the
// units and stores the checksums this unit was compiled against; comparing them is left to
// load_used_units and used_unit_crcs_match.
void tppumodule::read_used_units() {
  Tcompilerppufile& file = *unit_file;
  while (!file.entry_exhausted() && !file.error) {
    const std::string name = file.read_short_string();
    const uint32_t stored_crc = file.read_uint32();
    const uint32_t stored_interface_crc = file.read_uint32();
    const uint32_t stored_indirect_crc = file.read_uint32();
    if (file.error) break;
    bool is_new = false;
    // No source name is known here, so the unit is searched for by its own name alone.
    tppumodule* unit = find_or_add_unit_module(this, name, "", is_new);
    if (is_new && all_used_units != nullptr)
      all_used_units->append_item(new tused_unit(unit, in_interface, true, nullptr));
    tused_unit* entry = find_used_unit(unit);
    // A unit that is in the list already keeps its entry, and just the checksums below are set
    // anew.
    if (entry == nullptr) entry = append_used_unit(unit, false, nullptr);
    entry->crc = stored_crc;
    entry->interface_crc = stored_interface_crc;
    entry->indirect_crc = stored_indirect_crc;
  }
  // The first list belongs to the interface. With the flag cleared, the list read by
  // load_implementation_entries is entered as implementation uses.
  in_interface = false;
}

void tppumodule::read_link_container(tlinkcontainer& container) {
  Tcompilerppufile& file = *unit_file;
  while (!file.entry_exhausted() && !file.error) {
    const std::string name = file.read_short_string();
    const uint32_t flags = file.read_uint32();
    // A pair whose second half could not be read is dropped instead of being linked with false
    // flags.
    if (!file.error) container.append_entry(name, flags);
  }
}

// Layout per library: name, count, then the symbols, as write_import_libraries puts them. A
// library name that occurs again adds its symbols to the existing record.
void tppumodule::read_import_libraries() {
  Tcompilerppufile& file = *unit_file;
  while (!file.entry_exhausted() && !file.error) {
    const std::string library_name = file.read_short_string();
    const int32_t count = file.read_int32();
    auto* library = static_cast<timportlibrary*>(import_libraries.lookup(library_name));
    // The new library is constructed with the list it belongs to, where a later look-up of the
    // same name finds it.
    if (library == nullptr) library = new timportlibrary(&import_libraries, library_name);
    // The count comes from the file and is not relied upon: a negative one gives no turns, and one
    // that is too large ends at the first failed read.
    for (int32_t i = 0; i < count && !file.error; ++i) {
      timportedsymbol symbol;
      symbol.import_name = file.read_short_string();
      symbol.assembler_name = file.read_short_string();
      symbol.ordinal = file.read_int32();
      symbol.is_variable = file.read_byte() != 0;
      // The names become names of the linked module, which must be UTF-8.
      if (!is_well_formed_utf8(library_name) || !is_well_formed_utf8(symbol.import_name) ||
          !is_well_formed_utf8(symbol.assembler_name))
        file.error = true;
      if (!file.error) library->symbols.push_back(std::move(symbol));
    }
  }
}

// Compares the stored feedback file with the one given for this run, by file name without
// directory and by time. A difference leads to a message; the state of the load is not changed
// here.
void tppumodule::read_wpo_file_entry() {
  Tcompilerppufile& file = *unit_file;
  const std::string stored = file.read_short_string();
  const int32_t stored_time = file.read_int32();
  if (file.error) return;
  if (file_part(stored) != file_part(wpo_feedback_input_file) ||
      stored_time != file_time_of_name(stored))
    emit_message_3args(msg_unit_unit_was_compiled_using_a_different, unit_file_name, stored,
                       format_file_time(stored_time));
}

void tppumodule::read_asm_symbols() {
  Tcompilerppufile& file = *unit_file;
  // Kind 0 stands for the public list and 1 for the external one, as write_unit_file passes them.
  const uint8_t kind = file.read_byte();
  const int32_t count = file.read_int32();
  if (file.error || kind > 1 || count < 0) {
    file.error = true;
    return;
  }
  TZETypedHashObjectList<TAsmSymbol>& list = kind == 1 ? external_asm_symbols : public_asm_symbols;
  for (int32_t i = 0; i < count && !file.error; ++i) {
    const std::string name = file.read_short_string();
    const uint8_t binding = file.read_byte();
    const uint8_t type = file.read_byte();
    if (file.error) break;
    // Tested before the casts below, since a byte beyond the last enumerator would become a value
    // that no code expects.
    if (binding > AB_WEAK || type > AT_WASM_EXCEPTION_TAG) {
      file.error = true;
      break;
    }
    // A name that is in the list already keeps its symbol, so repeated names do not create a
    // second one.
    if (list.lookup(name) == nullptr)
      asm_symbol_class.create(ctor_asmsym_create{}, &list, std::string_view(name),
                              static_cast<TAsmsymbind>(binding), static_cast<TAsmsymtype>(type));
  }
}

// Reads the entries between the interface tables and the implementation table. The used units are
// registered here; load_from_unit_file loads them in its next stage.
void tppumodule::load_implementation_entries() {
  Tcompilerppufile& file = *unit_file;
  for (;;) {
    const uint8_t number = file.next_entry();
    if (number == ibendimplementation) break;
    switch (number) {
      case ibloadunit:
        read_used_units();
        break;
      case ibasmsymbols:
        read_asm_symbols();
        break;
      case ibunitimportsyms: {
        const int32_t count = file.read_int32();
        // Each stored reference takes 4 bytes.
        if (count < 0 || count > file.entry_bytes_left() / 4) {
          file.error = true;
          break;
        }
        // The references are stored unresolved, because the units they point into may not be
        // loaded yet. With 8 bytes left in the entry a count of up to 2 is accepted.
        for (int32_t i = 0; i < count; ++i) imported_sym_refs.push_back(file.read_deref());
        break;
      }
      default:
        unexpected_entry(number);
    }
    file.check_read_error();
  }
  file.check_read_error();
}

// ---------------------------------------------------------------------------
// Staged load of the symbol tables

bool tppumodule::load_used_units() {
  // Handles the entries of one part, chosen by in_interface, and loads their units. True means
  // that all are usable; false means either waiting, with state still ms_load, or a recompile. It
  // may run again for the same list after a wait.
  bool result = true;
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    auto& entry = *static_cast<tused_unit*>(item);
    if (entry.in_interface != in_interface) continue;
    // The flag keeps a repeated run from recording the same dependent twice. The link is made
    // before the used unit loads, so that unit can already see who depends on it.
    if (!entry.dependency_recorded) {
      entry.module->record_dependent_module(this, entry.in_interface);
      entry.dependency_recorded = true;
    }
    auto* used = static_cast<tppumodule*>(entry.module);
    // The result is not needed: the conditions below look at the flags of the used unit directly.
    used->begin_load(this);
    // Loading the other unit can come back to this one and change its state, for instance to a
    // recompile; the list must not be pursued then.
    if (state != ms_load) return false;
    // Checksums are compared only once they mean something: those of the interface when it is
    // there, the full one when it is final. A unit flagged for reload has neither.
    const bool interface_crcs_usable = !used->do_reload && used->interface_compiled;
    const bool full_crc_usable = !used->do_reload && used->crc_final;
    if ((interface_crcs_usable && (used->interface_crc != entry.interface_crc ||
                                   used->indirect_crc != entry.indirect_crc)) ||
        (full_crc_usable && !module_flags.contains(mf_release) && used->crc != entry.crc)) {
      emit_message_2args(msg_unit_recompiling_checksum_changed_for, real_module_name,
                         used->unit_file_name, queue_unit_message, this);
      // The unit was compiled against another version of the used one. If 5 was stored for its
      // interface checksum and it now has 6, the compiled code may rest on declarations that have
      // changed.
      set_recompile(rr_crcchanged);
      return false;
    }
    if (used->do_reload || !used->interface_compiled || tasks_changed) {
      // With tasks_changed set, begin_load starts no further units, so those after this one stay
      // registered. The loop still goes on, recording the dependents and comparing the checksums
      // that are known.
      tasks_changed = true;
      result = false;
    }
  }
  return result;
}

// Compares all three checksums of each used unit. False without a recompile request means that a
// checksum is not final yet and the load waits; after set_recompile it means that the unit file is
// out of date.
bool tppumodule::used_unit_crcs_match() {
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tused_unit*>(item);
    const tmodule* used = entry.module;
    if (!used->crc_final) return false;
    if (used->crc != entry.crc || used->interface_crc != entry.interface_crc ||
        used->indirect_crc != entry.indirect_crc) {
      set_recompile(rr_crcchanged);
      return false;
    }
  }
  return true;
}

bool tppumodule::load_from_unit_file() {
  // Works in three stages: interface, implementation, and final check of checksums and imported
  // symbols. interface_compiled and loading_waits_for_crc mark the first two as done, so a
  // repeated call skips what has been read. That is essential, because the tables follow each
  // other in the file and can be read just once.
  if (current_module != this) report_internal_error(ie_load_not_current);
  Tcompilerppufile& file = *unit_file;
  if (!interface_compiled) {
    // Turned on again after read_used_units cleared it, so that load_used_units takes the
    // interface entries.
    in_interface = true;
    if (!load_used_units()) return false;
    if (current_module != this) report_internal_error(ie_load_interface_not_current);
    // Both lists are sized before a single entry is read: counts beyond
    // what the rest of the file can hold are damage, not a reason to
    // allocate.
    const int32_t definition_count = file.header.definition_count;
    const int32_t symbol_count = file.header.symbol_count;
    // The sum is formed in 64 bits, so two large counts cannot overflow. With 3000 definitions and
    // 2000 symbols but 4000 bytes left, the file is damaged, since every item needs at least a
    // byte.
    if (definition_count < 0 || symbol_count < 0 ||
        static_cast<int64_t>(definition_count) + symbol_count > file.file_bytes_left()) {
      file.error = true;
      file.check_read_error();
    }
    def_list->list().resize_count(definition_count);
    sym_list->list().resize_count(symbol_count);
    auto* interface_table = new tglobalsymtable(real_module_name, unit_index);
    global_symtable = interface_table;
    interface_table->load_from_unit_file(file);
    file.check_read_error();
    check_loaded_signatures(*this, file);
    // Loading the table must not switch the module.
    if (current_module != this) report_internal_error(ie_load_interface_tables_switched);
    // The macro entry must follow the interface table directly; write_exported_macros writes it
    // even when there are no macros.
    if (file.next_entry() != ibexportedmacros) {
      file.error = true;
      file.check_read_error();
    }
    // 1 announces a macro table after the entry, 0 says that none follows.
    if (file.read_byte() != 0) {
      auto* macros = new tmacrosymtable(true);
      global_macro_symtable = macros;
      macros->load_from_unit_file(file);
    }
    file.check_read_error();
    // From here on other modules may use this interface, so it is set after the tables have been
    // read and checked.
    interface_compiled = true;
    in_interface = false;
    // in_interface is cleared before this call, or the units listed there would be taken for
    // interface uses.
    load_implementation_entries();
  }
  if (!loading_waits_for_crc) {
    if (!load_used_units()) return false;
    if (current_module != this) report_internal_error(ie_load_implementation_not_current);
    // Set once the used units are ready and before more of the file is read. From this point
    // compile_instead_of_damaged_file reports a fault rather than compiling from source.
    loading_waits_for_crc = true;
    // The flag was stored by write_module_options, and the writer tests it too before it emits the
    // table. Reading a table that is not there would take the next record for one.
    if (module_flags.contains(mf_local_symtable)) {
      auto* implementation_table = new tstaticsymtable(real_module_name, unit_index);
      local_symtable = implementation_table;
      implementation_table->load_from_unit_file(file);
      file.check_read_error();
    }
    // Resolved only now, with both tables read and the used units loaded, because the references
    // may lead into any of them.
    if (tstoredsymtable* table = stored_table(global_symtable))
      table->resolve_implementation_references(false);
    if (tstoredsymtable* table = stored_table(local_symtable))
      table->resolve_implementation_references(false);
    check_loaded_signatures(*this, file);
    // The whole-program record closes the file.
    wpo_info.reset(tunitwpoinfo::create_from_unit_file(file));
    file.check_read_error();
    // Comes after the tables, as the record refers to definitions and symbols that have to exist
    // first.
    wpo_info->resolve_references();
    wpo_info->resolve_vmt_entry_references();
    drop_cyclic_wait_links();
  }
  // Everything has been read; what remains is waiting until the used modules are complete. A later
  // call returns straight to this point.
  if (find_incomplete_used_module() != nullptr) return false;
  // Repeats the comparison of load_used_units, now for the full checksums too, which may not have
  // been final then.
  if (!used_unit_crcs_match()) return false;
  loading_waits_for_crc = false;
  for (const tderef& reference : imported_sym_refs) {
    tsym* sym = reference.resolve_symbol();
    // A stored reference of an imported symbol that names nothing, or a
    // symbol that is not in its unit's list: the file is damaged.
    tmodule* owner = nullptr;
    // A symbol without an owner asks for module 0; a null symbol leaves owner null, and the test
    // below then stops before sym is used.
    if (sym != nullptr) owner = module_by_id(sym->owner != nullptr ? sym->owner->module_id : 0);
    if (owner == nullptr || sym->sym_id < 0 || sym->sym_id >= owner->sym_list->count() ||
        owner->sym_list->item_at(sym->sym_id) != sym) {
      file.error = true;
      file.check_read_error();
    }
    addimportedsym(sym, false);
  }
  drop_wait_links();
  // Set last, when nothing can send the module back to waiting; continue_load reads its success
  // from this state.
  state = ms_compiled;
  return true;
}

// ---------------------------------------------------------------------------
// Sources for a recompile

void tppumodule::check_sources_for_recompile() {
  // The held-back messages go in every case, also when a fatal message
  // ends the compilation here.
  struct queued_comments_release {
    tppumodule& module;
    // Runs on every way out of the method, also when a message throws.
    ~queued_comments_release() { module.queued_comments.reset(); }
  } release{*this};
  if (!sources_available) {
    // The search notes "no compiled file" as it goes; the reason the unit
    // is compiled again stays the one decided before.
    const trecompile_reason reason = recompile_reason;
    // Searches for sources alone. loaded_from is still needed for its search path, which is why
    // recompile calls this method before it resets the module.
    search_unit_files(loaded_from, true);
    recompile_reason = reason;
  }
  // With a source at hand the held-back messages are dropped unseen, since the unit file they
  // speak of no longer matters.
  if (sources_available) return;
  flush_queued_comments();
  // A damaged unit file is the most telling reason and goes before the others; next comes a unit
  // that was not found at all, and last one whose file is there but out of date.
  if (!damaged_unit_file.empty()) {
    emit_message_2args(msg_unit_damaged_zaz_file_without_sources, real_module_name,
                       damaged_unit_file);
  } else if (recompile_reason == rr_noppu) {
    // Without a loader the unit is named by the main module.
    std::string user;
    if (loaded_from != nullptr)
      user = loaded_from->real_module_name;
    else if (main_module != nullptr && main_module != this)
      user = main_module->real_module_name;
    // When the loader names the unit in its uses clause, the message can point to that place;
    // otherwise it goes out without a position.
    const tused_unit* entry = loaded_from != nullptr ? loaded_from->find_used_unit(this) : nullptr;
    if (entry != nullptr && entry->unitsym != nullptr)
      emit_message_at_2args(entry->unitsym->file_pos, msg_unit_cant_find_unit_used_by,
                            real_module_name, user);
    else
      emit_message_2args(msg_unit_cant_find_unit_used_by, real_module_name, user);
  } else {
    emit_message_1arg(msg_unit_cant_compile_unit_no_sources_available, real_module_name);
  }
}

// ---------------------------------------------------------------------------
// Writing the unit file

namespace {

constexpr uint32_t unit_file_long_version_written = 32;
constexpr uint8_t stored_real_size_written = 8;
constexpr int32_t deref_write_block_size = 1024;

// A missing table and an empty one are treated alike, so callers need no null test of their own.
bool holds_symbols(const TSymtable* table) {
  return table != nullptr && table->sym_list->count() > 0;
}

// The shifts fix the byte order independently of the host: 513 is written as 1, 2, 0, 0, which the
// reading side puts together again.
void write_set_of_32(Tcompilerppufile& file, uint32_t bits) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  file.write_set_bytes(bytes, 3);
}

// The header fields both writes fill; the file itself takes the header
// only when it is a real file.
void fill_header(tppumodule& module) {
  // The checksums must be settled in the module before this runs; both writers call it right
  // before store_header.
  tppuheader& header = module.unit_file->header;
  header.checksum = module.crc;
  header.interface_checksum = module.interface_crc;
  header.indirect_checksum = module.indirect_crc;
  header.compiler = unit_file_compiler_version;
  header.cpu = static_cast<uint16_t>(target_info.cpu);
  header.target = static_cast<uint16_t>(target_info.system);
  header.flags = module.unit_header_flags;
  header.definition_count = module.def_list->count();
  header.symbol_count = module.sym_list->count();
}

}  // namespace

void tppumodule::write_module_options() {
  // Flags are only added here, not removed, so what was set in the module earlier is kept.
  if (release_units) module_flags.include(mf_release);
  if (local_symtable != nullptr) module_flags.include(mf_local_symtable);
  const tmoduleswitches& module_switches = active_settings.module_switch_set;
  if (module_switches.contains(cs_checkpointer_called)) module_flags.include(mf_checkpointer_called);
  if (module_switches.contains(cs_compilesystem)) module_flags.include(mf_system_unit);
  const ttargetswitches& target_switches = active_settings.target_switch_set;
  if (target_switches.contains(ts_wasm_no_exceptions)) module_flags.include(mf_wasm_no_exceptions);
  if (target_switches.contains(ts_wasm_bf_exceptions)) module_flags.include(mf_wasm_bf_exceptions);
  if (target_switches.contains(ts_wasm_native_exnref_exceptions))
    module_flags.include(mf_wasm_exnref_exceptions);
  if (target_switches.contains(ts_wasm_native_legacy_exceptions))
    module_flags.include(mf_wasm_native_exceptions);
  if (target_switches.contains(ts_wasm_threads)) module_flags.include(mf_wasm_threads);
  module_flags.include(mf_symansistr);
  // Stays in force to the end of the method, so the version and the flags do not enter the
  // checksums.
  tppucrcoff crc_off(*unit_file);
  unit_file->write_int32(unit_file_long_version_written);
  unit_file->write_byte(stored_real_size_written);
  write_set_of_32(*unit_file, static_cast<uint32_t>(module_flags.to_bits()));
  unit_file->finish_entry(ibextraheader);
}

// Shared by compute_crcs_only and write_unit_file, so that both feed these entries to the
// checksums in the same way.
void tppumodule::write_leading_entries() {
  Tcompilerppufile& file = *unit_file;
  write_module_options();
  if (default_namespace) {
    file.write_short_string(*default_namespace);
    file.finish_entry(ibmodulenamespace);
  }
  file.write_short_string(real_module_name);
  file.finish_entry(ibmodulename);
  const auto options = static_cast<uint8_t>(module_options.to_bits());
  file.write_set_bytes(&options, 0);
  // An option without a text still writes an empty string, because the reader expects one whenever
  // the bit is set.
  if (module_options.contains(mo_has_deprecated_msg))
    file.write_short_string(deprecated_message ? *deprecated_message : std::string());
  file.finish_entry(ibmoduleoptions);
}

void tppumodule::write_exported_macros() {
  // The byte is written in both cases, as load_from_unit_file insists on this entry; the table
  // itself follows after the entry is finished.
  const bool with_macros = holds_symbols(global_macro_symtable);
  unit_file->write_byte(with_macros ? 1 : 0);
  unit_file->finish_entry(ibexportedmacros);
  if (with_macros) stored_table(global_macro_symtable)->write_to_unit_file(*unit_file);
}

void tppumodule::write_source_files() {
  // Names and times of sources stay outside the checksums, so touching or moving a source does not
  // by itself make the users of the unit stale.
  tppucrcoff crc_off(*unit_file);
  // The files are numbered from 1 and the first is the main source, which read_source_files relies
  // on.
  for (int32_t i = 1; i <= source_files->count; ++i) {
    tinputfile* input = source_files->file_of_index(i);
    unit_file->write_short_string(stored_path(input->path + input->name));
    unit_file->write_int32(input->modification_time());
  }
  unit_file->finish_entry(ibsourcefiles);
}

// Writes the used units of one part with their present checksums. For the interface, the indirect
// checksum of each used unit flows into that of this one, so a change passes along a chain: if C
// changes, so does B that uses it, and then A that uses B.
void tppumodule::write_used_units(bool of_interface) {
  Tcompilerppufile& file = *unit_file;
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    auto& entry = *static_cast<tused_unit*>(item);
    if (entry.in_interface != of_interface) continue;
    const tmodule* used = entry.module;
    file.write_short_string(used->real_module_name);
    {
      tppucrcoff crc_off(file);
      // The entry takes over exactly what is written, because flag_dependents_with_stale_crcs
      // later compares these values with the ones the used unit has by then.
      entry.crc = used->crc;
      entry.interface_crc = used->interface_crc;
      entry.indirect_crc = used->indirect_crc;
      file.write_uint32(entry.crc);
      file.write_uint32(entry.interface_crc);
      file.write_uint32(entry.indirect_crc);
    }
    // What the interface exposes of a unit it uses is part of this unit's
    // indirect checksum.
    if (of_interface) file.indirect_crc = crc32_continue(file.indirect_crc, &used->indirect_crc, 4);
  }
  file.finish_entry(ibloadunit);
}

// Writes pairs of name and flags, the form read_link_container expects. An empty container still
// gives an entry, which reads back as no items.
void tppumodule::write_link_container(const tlinkcontainer& container, uint8_t entry_number,
                                      bool without_directories) {
  for (TLinkedListItem* item = container.first; item != nullptr; item = item->next) {
    const auto& link = *static_cast<tlinkcontaineritem*>(item);
    unit_file->write_short_string(without_directories ? file_part(link.name)
                                                      : stored_path(link.name));
    unit_file->write_uint32(link.flags);
  }
  unit_file->finish_entry(entry_number);
}

// The number of symbols goes before them, since the reader has no other mark for where one library
// ends and the next begins.
void tppumodule::write_import_libraries() {
  Tcompilerppufile& file = *unit_file;
  for (int32_t i = 0; i < import_libraries.count(); ++i) {
    const auto* library = static_cast<const timportlibrary*>(import_libraries.item_at(i));
    file.write_short_string(library->name());
    file.write_int32(static_cast<int32_t>(library->symbols.size()));
    for (const timportedsymbol& symbol : library->symbols) {
      file.write_short_string(symbol.import_name);
      file.write_short_string(symbol.assembler_name);
      file.write_int32(symbol.ordinal);
      file.write_byte(symbol.is_variable ? 1 : 0);
    }
  }
  file.finish_entry(ibimportsymbols);
}

void tppumodule::write_resource_files() {
  for (TLinkedListItem* item = resource_files.first; item != nullptr; item = item->next)
    unit_file->write_short_string(stored_path(static_cast<TCmdStrListItem*>(item)->str));
  unit_file->finish_entry(ibresources);
}

void tppumodule::write_noted_symbols() {
  for (TLinkedListItem* item = noted_symbol_names.first; item != nullptr; item = item->next)
    unit_file->write_short_string(static_cast<TCmdStrListItem*>(item)->str);
  unit_file->finish_entry(ibnotedsymbols);
}

// Both writers call this after their references have been encoded. An index beyond deref_map is
// treated like an entry without a module, and either one ends in an internal error, because a
// reference stored through it could not be resolved.
void tppumodule::write_deref_map() {
  tppucrcoff crc_off(*unit_file);
  unit_file->write_int32(deref_map_count);
  for (int32_t i = 0; i < deref_map_count; ++i) {
    const tmodule* module = i < static_cast<int32_t>(deref_map.size())
                                ? deref_map[static_cast<std::size_t>(i)].module
                                : nullptr;
    if (module == nullptr) report_internal_error(ie_deref_map_entry_without_module);
    unit_file->write_short_string(module->module_name);
  }
  unit_file->finish_entry(ibderefmap);
}

// Writes one entry made of two parts: the references of the interface, which count for the
// checksums, and those of the implementation. deref_data_interface_length is the border between
// them and must have been set before.
void tppumodule::write_deref_data() {
  tdynamicarray& data = *deref_data;
  const auto size = static_cast<int32_t>(data.byte_size());
  if (size < deref_data_interface_length)
    report_internal_error(ie_deref_data_shorter_than_interface);
  // The blocks have to add up to the size the array reports; otherwise the copy below would store
  // too little or run dry.
  uint32_t block_total = 0;
  for (const tdynamicblock* block = data.first_block(); block != nullptr; block = block->next)
    block_total += block->used;
  if (block_total != data.byte_size()) report_internal_error(ie_deref_data_size_mismatch);
  uint8_t piece[deref_write_block_size];
  auto copy = [&](int32_t length) {
    while (length > 0) {
      // A length of 2500 is copied as 1024, 1024 and 452. A read that gives nothing is an error,
      // since the loop would not end otherwise.
      const int32_t got = data.read_bytes(piece, std::min(length, deref_write_block_size));
      if (got <= 0) report_internal_error(ie_deref_data_size_mismatch);
      unit_file->write_data(piece, got);
      length -= got;
    }
  };
  // Rewound once; the second copy goes on where the first one stopped.
  data.set_position(0);
  copy(deref_data_interface_length);
  {
    // The references of the implementation stay outside the checksums.
    tppucrcoff crc_off(*unit_file);
    copy(size - deref_data_interface_length);
  }
  unit_file->finish_entry(ibderefdata);
}

void tppumodule::write_asm_symbols(uint8_t list_kind,
                                   const TZETypedHashObjectList<TAsmSymbol>& list) {
  // Empty slots are counted out first, because the reader takes the count literally: a list of 5
  // slots with 2 of them empty is written as 3 symbols.
  int32_t count = 0;
  for (int32_t i = 0; i < list.count(); ++i)
    if (list.item_at(static_cast<uint64_t>(i)) != nullptr) ++count;
  unit_file->write_byte(list_kind);
  unit_file->write_int32(count);
  for (int32_t i = 0; i < list.count(); ++i) {
    const TAsmSymbol* symbol = list.item_at(static_cast<uint64_t>(i));
    if (symbol == nullptr) continue;
    unit_file->write_short_string(symbol->name());
    unit_file->write_byte(static_cast<uint8_t>(symbol->bind));
    unit_file->write_byte(static_cast<uint8_t>(symbol->typ));
  }
  unit_file->finish_entry(ibasmsymbols);
}

void tppumodule::write_imported_symbol_references() {
  unit_file->write_int32(static_cast<int32_t>(imported_sym_refs.size()));
  for (const tderef& reference : imported_sym_refs) unit_file->write_deref(reference);
  unit_file->finish_entry(ibunitimportsyms);
}

// Must run before the reference map and data are written, since encoding a symbol adds to them.
// The references are appended, so a second run without clearing the list would store them twice.
void tppumodule::encode_imported_symbols() {
  imported_sym_refs.reserve(imported_sym_refs.size() +
                            static_cast<std::size_t>(imported_syms.count()));
  for (int32_t i = 0; i < imported_syms.count(); ++i) {
    tderef reference;
    reference.encode_symbol(static_cast<tunitimportsym*>(imported_syms.item_at(i))->sym);
    imported_sym_refs.push_back(reference);
  }
}

// Writes the complete unit file and publishes it, or removes it and ends the compile. do_crc is
// switched on and off along the way, so the position of an entry in this sequence decides whether
// a change to it makes the users of the unit recompile.
void write_unit_file(tppumodule* module) {
  tppumodule& m = *module;
  emit_message_1arg(msg_unit_writing, m.real_module_name);
  // The file is written under another name and takes its own only when it
  // is complete: a compile broken off, or another compile loading the unit
  // meanwhile, never sees it half-written.  A name too long for the unit
  // file's name field is written in place.
  std::string staged_name = staged_output_name(m.unit_file_name);
  if (staged_name.size() > 255) staged_name = m.unit_file_name;
  m.unit_file = std::make_unique<Tcompilerppufile>(staged_name);
  if (!m.unit_file->create_for_writing()) {
    m.close_unit_file();
    emit_message_1arg(msg_unit_cant_write_zaz_file_named, m.unit_file_name);
    throw ECompilerAbort();
  }
  // A file whose writing failed half-way is not left behind as if it were
  // a unit file.
  auto remove_written_file = [&m, &staged_name] {
    m.close_unit_file();
    discard_staged_output(staged_name, m.unit_file_name);
  };
  try {
    Tcompilerppufile& file = *m.unit_file;
    const bool system_unit = active_settings.module_switch_set.contains(cs_compilesystem);
    // Also sets mf_local_symtable, which is tested further down for the implementation table, so
    // it has to come first.
    m.write_leading_entries();
    if (m.main_name) {
      file.write_short_string(*m.main_name);
      file.finish_entry(ibmainname);
    }
    if (system_unit) {
      write_set_of_32(file, static_cast<uint32_t>(features.to_bits()));
      file.finish_entry(ibfeatures);
    }
    m.write_source_files();
    m.write_used_units(true);
    // What the link needs, together with resources and noted symbols, does not change how other
    // units compile against this one, so it stays outside the checksums.
    file.do_crc = false;
    if (!wpo_feedback_input_file.empty()) {
      file.write_short_string(stored_path(wpo_feedback_input_file));
      file.write_int32(file_time_of_name(wpo_feedback_input_file));
      file.finish_entry(ibwpofile);
    }
    m.write_link_container(m.link_unit_objects, iblinkunitofiles, true);
    m.write_link_container(m.link_unit_static_libraries, iblinkunitstaticlibs, true);
    m.write_link_container(m.link_unit_shared_libraries, iblinkunitsharedlibs, true);
    // Just these objects keep their directory where the path fits; the others are stored by file
    // name and found again by a search.
    m.write_link_container(m.link_other_objects, iblinkotherofiles, false);
    m.write_link_container(m.link_other_static_libraries, iblinkotherstaticlibs, true);
    m.write_link_container(m.link_other_shared_libraries, iblinkothersharedlibs, true);
    m.write_link_container(m.link_other_frameworks, iblinkotherframeworks, true);
    m.write_import_libraries();
    m.write_resource_files();
    m.write_noted_symbols();
    // On again for the references, the interface table and the macros.
    file.do_crc = true;

    tstoredsymtable* interface_table = stored_table(m.global_symtable);
    // For the system unit the interface references are encoded here. For other units
    // compute_crcs_only has done that and set the border, so the position just moves to the end
    // and the implementation references are added behind.
    if (system_unit) {
      if (interface_table != nullptr) interface_table->encode_references();
      m.deref_data_interface_length = static_cast<int32_t>(m.deref_data->byte_size());
    } else {
      m.deref_data->set_position(static_cast<int32_t>(m.deref_data->byte_size()));
    }
    if (interface_table != nullptr) interface_table->encode_implementation_references();
    // The whole-program lists may name classes that only a routine body used,
    // such as a specialisation made there: encoding them registers those
    // definitions, so they come before the registered entries of the
    // implementation are encoded.
    m.wpo_info->prepare_references();
    m.wpo_info->prepare_vmt_entry_references();
    if (holds_symbols(m.global_macro_symtable)) {
      tstoredsymtable* macros = stored_table(m.global_macro_symtable);
      macros->encode_references();
      macros->encode_implementation_references();
    }
    tstoredsymtable* implementation_table = stored_table(m.local_symtable);
    // Only the registered entries of the implementation are encoded; re_resolve makes the same
    // restriction for the local table.
    if (m.module_flags.contains(mf_local_symtable) && implementation_table != nullptr)
      implementation_table->encode_references_of_registered();
    m.encode_imported_symbols();
    // The map comes after all the encoding above, which can still add modules to it, and the data
    // follows in the next entry.
    m.write_deref_map();
    m.write_deref_data();
    // Ends the part that load_interface_entries reads. The interface table and the macros come
    // after it, in the order load_from_unit_file expects.
    file.finish_entry(ibendinterface);
    if (interface_table != nullptr) interface_table->write_to_unit_file(file);
    m.write_exported_macros();

    // Nothing of the implementation enters the checksums from here to the end.
    file.do_crc = false;
    m.write_used_units(false);
    m.write_asm_symbols(0, m.public_asm_symbols);
    m.write_asm_symbols(1, m.external_asm_symbols);
    m.write_imported_symbol_references();
    file.finish_entry(ibendimplementation);
    if (m.module_flags.contains(mf_local_symtable) && implementation_table != nullptr)
      implementation_table->write_to_unit_file(file);
    // The whole-program record comes last, written in every run.
    m.wpo_info->write_to_unit_file(file);
    // The buffer is emptied before the checksum is taken and the header is stored.
    file.flush_buffer();

    // A checksum that is already final may have been recorded by other units and must not change
    // now.
    if (!m.crc_final) {
      m.crc_final = true;
      m.crc = file.crc;
    }
    fill_header(m);
    // Stored last, because the checksums and the counts of definitions and symbols are known only
    // at the end.
    file.store_header();
    file.finish_and_close();
    // A close that fails may have lost bytes.
    if (file.error || stream_error != 0 ||
        publish_staged_output(staged_name, m.unit_file_name) != 0) {
      // This destroys the object that file refers to, so file must not be used afterwards. The
      // throw below passes through the catch block, which calls the clean-up again;
      // close_unit_file then finds nothing to do.
      remove_written_file();
      emit_message_1arg(msg_unit_cant_write_zaz_file_named, m.unit_file_name);
      throw ECompilerAbort();
    }
  } catch (...) {
    remove_written_file();
    throw;
  }
  m.close_unit_file();
}

// Runs the checksum-relevant part of the writing with crc_only set, so that other units can
// compare checksums before the unit file exists. The entries have to come in the same sequence as
// in write_unit_file.
void tppumodule::compute_crcs_only() {
  unit_file = std::make_unique<Tcompilerppufile>(unit_file_name);
  unit_file->crc_only = true;
  unit_file->create_for_writing();
  Tcompilerppufile& file = *unit_file;
  write_leading_entries();
  write_used_units(true);
  // Starts the references afresh, so the length taken below covers the interface references and
  // nothing left from an earlier run.
  deref_data->reset();
  tstoredsymtable* interface_table = stored_table(global_symtable);
  if (interface_table != nullptr) interface_table->encode_references();
  // At this point everything encoded belongs to the interface, so write_deref_data has no second
  // part to write.
  deref_data_interface_length = static_cast<int32_t>(deref_data->byte_size());
  write_deref_map();
  write_deref_data();
  file.finish_entry(ibendinterface);
  if (interface_table != nullptr) interface_table->write_to_unit_file(file);
  write_exported_macros();
  crc = file.crc;
  // The interface checksums are set while the interface is being compiled and kept afterwards,
  // since users may have relied on them by then; a later run renews the full crc alone.
  if (in_interface) {
    interface_crc = file.interface_crc;
    indirect_crc = file.indirect_crc;
  }
  file.finish_entry(ibendimplementation);
  fill_header(*this);
  file.store_header();
  close_unit_file();
}

bool tppumodule::has_compiled_or_recompiling_dependent() const {
  // A user that came from a unit file counts in any state, because it was compiled against stored
  // checksums.
  for (TLinkedListItem* item = dependent_units->first; item != nullptr; item = item->next) {
    const tmodule* user = static_cast<tdependent_unit*>(item)->module;
    if (user->from_unit_file || user->state == ms_compiled || user->state == ms_processed)
      return true;
  }
  return false;
}

// Called when the checksums of this unit are known: users that built on other values are flagged
// for a recompile. Returns whether at least one was flagged.
bool tppumodule::flag_dependents_with_stale_crcs() {
  if (!interface_compiled) report_internal_error(ie_stale_crcs_before_interface);
  bool flagged = false;
  for (TLinkedListItem* item = dependent_units->first; item != nullptr; item = item->next) {
    const auto& dependent = *static_cast<tdependent_unit*>(item);
    auto* user = static_cast<tppumodule*>(dependent.module);
    // Tells whether the user has already built on this unit. One loaded from a file has; one in
    // the making has if it uses this unit in a finished interface, or in an implementation that
    // has got as far as waiting.
    bool relied = false;
    if (user->from_unit_file) {
      relied = true;
    } else if (dependent.in_interface) {
      relied = user->interface_compiled;
    } else {
      switch (user->state) {
        case ms_compiling_waitfinish:
        case ms_compiled_waitcrc:
          relied = true;
          break;
        case ms_compiled:
        case ms_processed:
          // A user compiled from source cannot be complete before the unit it uses has its
          // checksums, so this state is an internal error.
          report_internal_error(ie_stale_crcs_of_compiled_dependent);
        default:
          relied = false;
          break;
      }
    }
    if (!relied) continue;
    // The full checksum is compared only if it is final and the user is of a kind that recorded
    // it; for a user still in the making the interface checksums decide.
    const bool full = crc_final && (user->from_unit_file || user->state == ms_compiled ||
                                    user->state == ms_processed);
    for (TLinkedListItem* used = user->used_units->first; used != nullptr; used = used->next) {
      const auto& entry = *static_cast<tused_unit*>(used);
      if (entry.module != this) continue;
      if (entry.interface_crc != interface_crc || entry.indirect_crc != indirect_crc ||
          (full && entry.crc != crc)) {
        // If the user recorded 5 as the interface checksum and this unit now has 6, it was built
        // on an interface that no longer exists.
        user->set_recompile(rr_crcchanged);
        flagged = true;
      }
    }
  }
  return flagged;
}

// ---------------------------------------------------------------------------
// Recompiling, reloading and readiness

void tppumodule::recompile() {
  make_module_current(this);
  // Comes first, because it needs loaded_from and the reason, which the reset below clears.
  check_sources_for_recompile();
  // Done while the list of used units still exists; the reset drops it.
  unlink_from_used_units();
  // Makes begin_load refuse the module, so the unit file that was just given up is not loaded
  // again.
  if (from_unit_file) recompiling_from_source = true;
  flagdependent();
  if (!from_unit_file) release_compile_state();
  // The reason for the recompile outlives the reset; the flag does not, or
  // the task handler would recompile the module again on every turn.
  const trecompile_reason reason = recompile_reason;
  discard_compiled_state(true);
  // The state is set after the reset for the same cause as the reason: what was set before would
  // be lost.
  recompile_reason = reason;
  state = ms_compile;
}

void tppumodule::reload_module() {
  // Keeps the compiled content of the module and merely resolves its references again, after a
  // used unit has been replaced. A complete module must not come here, nor one that was not asked
  // to reload.
  if (!do_reload) report_internal_error(ie_reload_without_request);
  if (state == ms_compiled || state == ms_processed) {
    print_debug_line("tppumodule.reload_module " + module_name + " " + describe_state());
    report_internal_error(ie_reload_compiled_module);
  }
  tmodule* blocking = nullptr;
  // The argument true accepts used units that are waiting for a reload themselves; their interface
  // is there, which is enough for resolving.
  if (!reload_possible(blocking, true)) {
    print_debug_line("tppumodule.reload_module " + module_name + " " + describe_state() +
                     " RELOAD FAILED");
    report_internal_error(ie_reload_failed);
  }
  emit_message(msg_unit_forced_reloading);
  do_reload = false;
  make_module_current(this);
  re_resolve();
}

// Resolves in the order tables, imported symbols, whole-program record, because the later ones
// refer to what the earlier ones hold.
void tppumodule::re_resolve() {
  emit_message_1arg(msg_unit_re_resolving_unit, module_name);
  auto resolve_table = [](TSymtable* table, bool only_registered) {
    tstoredsymtable* stored = stored_table(table);
    if (stored == nullptr) return;
    // References that were never encoded have no stored form to resolve from, so each kind is
    // repeated only if its flag says so.
    if (stored->references_encoded) stored->resolve_references(only_registered);
    if (stored->implementation_references_encoded)
      stored->resolve_implementation_references(only_registered);
  };
  resolve_table(global_symtable, false);
  // For the implementation just the registered entries were encoded, so the rest is left alone.
  resolve_table(local_symtable, true);
  resolve_imported_symbols();
  wpo_info->resolve_references();
  wpo_info->resolve_vmt_entry_references();
}

bool tppumodule::load_can_continue(tmodule*& blocking) {
  // Answers beforehand whether continue_load would get any further, and names in blocking the
  // module it waits for. The tests mirror the places where load_from_unit_file returns false.
  blocking = nullptr;
  if (state != ms_load) report_internal_error(ie_load_continue_bad_state);
  // A module flagged for reload that has no interface yet has nothing to lose and need not wait.
  if (do_reload && !interface_compiled) return true;
  if (loading_waits_for_crc && scc_tree_crc_wait != nullptr) {
    blocking = scc_tree_crc_wait;
    return false;
  }
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tused_unit*>(item);
    // Uses of the implementation play no part until the interface has been read.
    if (!entry.in_interface && !interface_compiled) continue;
    tmodule* used = entry.module;
    // In the last stage the full checksum of the used unit must be final as well; a release unit
    // does not wait for it here.
    if (used->do_reload || !used->interface_compiled ||
        (loading_waits_for_crc && !used->crc_final && !module_flags.contains(mf_release))) {
      blocking = used;
      return false;
    }
  }
  return true;
}

// Reports how far this module already rests on its used units: on the interface uses alone or on
// all, and whether on their full checksum. False means that it rests on none, because its own
// interface is not there yet.
bool tppumodule::crc_dependencies(bool& depends_on_all_uses, bool& depends_on_full_crc) {
  depends_on_all_uses = false;
  depends_on_full_crc = false;
  // The outputs are cleared before this return, so the caller gets defined values in this case
  // too.
  if (!interface_compiled) return false;
  // A loading module has used its implementation units once it waits for checksums; one compiled
  // from source has from the moment it waits to be finished.
  if (state == ms_load)
    depends_on_all_uses = loading_waits_for_crc;
  else if (from_unit_file)
    depends_on_all_uses = true;
  else
    depends_on_all_uses = state == ms_compiling_waitfinish || state == ms_compiled_waitcrc ||
                          state == ms_compiled || state == ms_processed;
  depends_on_full_crc = !module_flags.contains(mf_release) &&
                        (from_unit_file || state == ms_load || state == ms_compiled ||
                         state == ms_processed);
  return true;
}

bool tppumodule::reload_possible(tmodule*& blocking, bool allow_reloading_uses) {
  blocking = nullptr;
  bool all = false;
  bool full = false;
  // Nothing has been resolved against the used units yet, so a reload has nothing to wait for.
  if (!crc_dependencies(all, full)) return true;
  for (TLinkedListItem* item = used_units->first; item != nullptr; item = item->next) {
    const auto& entry = *static_cast<tused_unit*>(item);
    // Implementation uses are looked at only if the module has already resolved references into
    // them.
    if (!entry.in_interface && !all) continue;
    tmodule* used = entry.module;
    if (!used->interface_compiled || (used->do_reload && !allow_reloading_uses)) {
      blocking = used;
      return false;
    }
  }
  return true;
}

void tppumodule::check_left_interface() const {
  // Guards a rule the other methods build on: in_interface decides whether a newly read unit is
  // entered as an interface use and whether compute_crcs_only renews the interface checksums.
  if (in_interface) report_internal_error(ie_still_in_interface);
}
