// The linker base: taking over the modules' link lists, finding object
// files, libraries and tools, running external link commands (or queueing
// them in the assemble-and-link script), and static libraries through an
// archiver.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/fpackage_pcp.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "objects/ogwasm.h"
#include "parser/pmodules.h"

// Moves the link lists of a module into the linker's own file lists, resolving names to paths on
// the way, and runs the external tools that build the result. A unit's header flags and the link
// switches give a mask, the mask picks entries from the unit lists, and the search helpers turn
// object and static library names into paths. A file that is not found still gets a name in the
// list, so the link goes on with a warning. Tools go through find_utility and then
// run_linker_command, which share the no-link switch: once it is set, commands are queued in the
// script instead of run.
bool linked_output_written = false;

namespace {

// A string shorter than the prefix is no match: compare clamps the length to what is there, so
// "li" against "lib" compares unequal and nothing is read past the end.
bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The size test must come first, because the subtraction is unsigned and would wrap round for a
// string shorter than the suffix.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A null list counts as "not found", so callers can pass the search path of a module or the global
// one without testing it first.
bool locate_in(const TSearchPathList* list, const std::string& name, std::string& found) {
  return list != nullptr && list->locate_file(name, false, found);
}

// Whether smart-linked libraries are made for the current module.
bool smart_linked_libraries_made() {
  // Having smart linking through sections rules the libraries out, but only when both the
  // assembler and the target support it; with just one of the two, libraries are still made.
  return active_settings.module_switch_set.contains(cs_create_smart) &&
         target_info.flags.contains(tf_smartlink_library) &&
         !(target_asm.flags.contains(af_smartlink_sections) &&
           target_info.flags.contains(tf_smartlink_sections));
}

// The assemble-and-link script's queue operations.
void queue_link_in_script(const std::string& program, const std::string& parameters,
                          const std::string& output) {
  // Without a current script the request is dropped silently; the two helpers below do the same.
  if (current_asm_script != nullptr)
    current_asm_script->queue_link_command(program, parameters, output);
}
void queue_delete_in_script(const std::string& name) {
  if (current_asm_script != nullptr) current_asm_script->queue_delete_command(name);
}
void queue_remove_directory_in_script(const std::string& name) {
  if (current_asm_script != nullptr) current_asm_script->queue_remove_directory_command(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// TLinker

void TLinker::register_import(const std::string&, const std::string&, const std::string&, int32_t,
                              bool) {}

void TLinker::choose_startup_unit(bool) {}

// The base class can build nothing: this and the two methods after it report the unsupported kind
// of output and return false, so a linker has to supply its own version of what it can make.
bool TLinker::link_program() {
  emit_message(msg_exec_creation_of_executables_not_supported);
  return false;
}

bool TLinker::link_library() {
  emit_message(msg_exec_creation_of_dynamic_shared_libraries_not);
  return false;
}

bool TLinker::build_static_archive() {
  emit_message(msg_exec_creation_of_static_libraries_not_supported);
  return false;
}

void TLinker::add_default_library_order() {}

// Works out which entries of a module's unit lists are to be linked, as a set of link_kind bits. 0
// means that the unit has nothing to link; any other result contains link_kind_always. The three
// link switches are tested independently, so with several of them on the mask can gather several
// kinds. A unit that lacks the wanted kind falls back to another one it was built for, and if
// there is none only a message is given.
uint32_t unit_link_mask(tmodule* module) {
  const uint32_t flags = module->unit_header_flags;
  if ((flags & unit_flag_nothing_to_link) != 0) return 0;
  uint32_t mask = link_kind_always;
  // Messages prefer the real module name and use the plain one only when the real one is empty.
  const std::string& name = module->real_module_name.empty() ? module->module_name
                                                              : module->real_module_name;
  // Link-time optimisation wins over the static, smart and shared switches: the early return
  // leaves those kinds out, so the same unit is not linked a second time in another form. With
  // cs_lto_nosystem on, the SYSTEM unit skips this branch and is linked by the ordinary rules
  // below.
  if (active_settings.module_switch_set.contains(cs_lto) && (flags & unit_flag_lto_linkable) != 0 &&
      (!startup_settings.global_switch_set.contains(cs_lto_nosystem) ||
       module->module_name != "SYSTEM"))
    return mask | link_kind_lto;
  if (global_switch(cs_link_static)) {
    if ((flags & unit_flag_static_linked) != 0) {
      // For example, with cs_link_static on, a unit flagged only as smart linkable gets
      // link_kind_always and link_kind_smart plus a message, and one with neither flag keeps
      // link_kind_always alone.
      mask |= link_kind_static;
    } else if ((flags & unit_flag_smart_linkable) != 0) {
      emit_message_1arg(msg_exec_unit_cannot_be_statically_linked_switching, name);
      mask |= link_kind_smart;
    } else {
      emit_message_1arg(msg_exec_unit_cannot_be_smart_or_static, name);
    }
  }
  if (global_switch(cs_link_smart)) {
    if ((flags & unit_flag_smart_linkable) != 0) {
      mask |= link_kind_smart;
    } else if ((flags & unit_flag_static_linked) != 0) {
      // The fallback to static is reported only when smart-linked libraries are in use for the
      // current module; otherwise it happens silently.
      if (smart_linked_libraries_made())
        emit_message_1arg(msg_exec_unit_cannot_be_smart_linked_switching, name);
      mask |= link_kind_static;
    } else {
      emit_message_1arg(msg_exec_unit_cannot_be_smart_or_static, name);
    }
  }
  if (global_switch(cs_link_shared)) {
    if ((flags & unit_flag_shared_linked) != 0) {
      mask |= link_kind_shared;
    } else if ((flags & unit_flag_static_linked) != 0) {
      emit_message_1arg(msg_exec_unit_cannot_be_shared_linked_switching, name);
      mask |= link_kind_static;
    } else {
      emit_message_1arg(msg_exec_unit_cannot_be_shared_or_static, name);
    }
  }
  return mask;
}

// Empties the module's link lists into this linker. The unit lists are filtered by unit_link_mask
// and stay untouched when the mask is 0, whereas the "other" lists are always taken in full.
// Because the lists are consumed, a second call for the same module finds them empty, but its
// imports would be registered again.
void TLinker::take_module_link_files(tmodule* module) {
  // These two flags are only ever switched on here, so one module with resources or exports is
  // enough for the whole link.
  if (module->module_flags.contains(mf_has_resourcefiles)) has_resources = true;
  if (module->module_flags.contains(mf_has_exports)) has_exports = true;
  const uint32_t mask = unit_link_mask(module);
  if (mask != 0) {
    while (module->link_unit_objects.first != nullptr) {
      // An empty name means that the call yielded no entry for this mask, so it is skipped rather
      // than added. The loop runs until the list itself is empty, which relies on the pop also
      // removing entries that do not match.
      const std::string name = module->link_unit_objects.pop_first_matching(mask);
      if (!name.empty()) add_object_file(name, module->file_path, true);
    }
    while (module->link_unit_static_libraries.first != nullptr) {
      const std::string name = module->link_unit_static_libraries.pop_first_matching(mask);
      if (!name.empty()) add_static_library(name);
    }
    while (module->link_unit_shared_libraries.first != nullptr) {
      const std::string name = module->link_unit_shared_libraries.pop_first_matching(mask);
      if (!name.empty()) add_shared_library(name);
    }
  }
  while (module->link_other_objects.first != nullptr)
    add_object_file(module->link_other_objects.pop_first_matching(link_kind_always),
                    module->file_path, false);
  while (module->link_other_static_libraries.first != nullptr)
    add_other_static_library(module->link_other_static_libraries.pop_first_matching(link_kind_always));
  while (module->link_other_shared_libraries.first != nullptr)
    add_other_shared_library(module->link_other_shared_libraries.pop_first_matching(link_kind_always));
  while (module->link_other_frameworks.first != nullptr)
    add_framework(module->link_other_frameworks.pop_first_matching(link_kind_always));
  // Imports are read in place and not removed. Each symbol is handed to register_import, which
  // does nothing in the base class.
  for (int32_t i = 0; i < module->import_libraries.count(); ++i) {
    auto* library = static_cast<timportlibrary*>(module->import_libraries.item_at(i));
    for (const timportedsymbol& symbol : library->symbols)
      register_import(library->name(), symbol.import_name, symbol.assembler_name, symbol.ordinal,
                      symbol.is_variable);
  }
}

namespace {

// The search of find_object_file without its warning: searched is the
// name looked for, found the path found or, when it is not found, the
// name as searched.
bool search_object_file(const std::string& name, const std::string& unit_path, bool is_unit,
                        std::string& searched, std::string& found) {
  // Both results are set before the empty-name exit, so a caller never sees values left from an
  // earlier search.
  found.clear();
  searched = name;
  if (name.empty()) return false;
  // A name found earlier relative to the current folder ("./lib/u.o") is
  // searched as "lib/u.o", so that the folders tried below do not stack
  // up "./" in the name that messages and the link show.
  while (searched.size() > 2 && searched.starts_with("./")) searched.erase(0, 2);
  // When a unit is assembled on the target there is no object file yet, so the search looks for
  // the assembler file instead, and the result gets the object extension back at the end.
  const bool on_target_asm = is_unit && global_switch(cs_assemble_on_target);
  if (on_target_asm) searched = with_extension(searched, target_info.asm_ext);
  // The object extension is added only when the name has no dot at all, so an extension given by
  // the caller is kept.
  if (searched.find('.') == std::string::npos) searched += target_info.obj_ext;

  bool present = false;
  // Does nothing once the file is found, so the order of the calls below is the order of
  // precedence and the first hit wins.
  auto try_dir = [&](const std::string& directory) {
    if (!present && find_file_case(directory, searched, false, found)) present = true;
  };
  // A name with a full path (an output folder given as one) is found
  // where it names.
  if (starts_at_root(searched) && file_exists_traced(searched, false)) {
    found = searched;
    present = true;
  }
  // Only one of the two output folders is tried. The general one serves non-units, and also units
  // when no unit output folder is set.
  if (is_unit && !unit_output_dir.empty())
    try_dir(unit_output_dir);
  else if (!exe_unit_output_dir.empty())
    try_dir(exe_unit_output_dir);
  if (!unit_path.empty()) try_dir(unit_path);
  try_dir(current_dir_prefix(source_info));
  // The search paths come after the fixed folders, from the most specific to the most general: the
  // unit path, the path of the current module, then the global object path.
  if (!present) present = locate_in(unit_search_path.get(), searched, found);
  if (!present && current_module != nullptr)
    present = locate_in(current_module->object_search_path.get(), searched, found);
  if (!present) present = locate_in(object_search_path.get(), searched, found);
  // The compiler's own folder belongs to the host, so it is no use when linking is done on the
  // target.
  if (!present && !global_switch(cs_link_on_target)) try_dir(compiler_exe_path);
  if (!present) found = searched;
  // Applied to a missing file too, so the caller gets the object name the script will produce and
  // not the assembler name that was searched for.
  if (on_target_asm) found = with_extension(found, target_info.obj_ext);
  found = fix_script_file_name(found);
  return present;
}

}  // namespace

// The silent variant, for callers that want to know whether the file exists; find_object_file does
// the same search and warns.
bool locate_object_file(const std::string& name, const std::string& unit_path, bool is_unit,
                        std::string& found) {
  std::string searched;
  return search_object_file(name, unit_path, is_unit, searched, found);
}

bool object_file_whole(const std::string& name) { return wasm_object_file_whole(name); }

// Returns a name even when the search fails, so the link command still mentions the file. The
// warning is left out for an empty name and in no-link mode, where the file may be made only when
// the script runs.
std::string find_object_file(const std::string& name, const std::string& unit_path, bool is_unit) {
  std::string searched;
  std::string found;
  if (!search_object_file(name, unit_path, is_unit, searched, found) && !name.empty() &&
      !global_switch(cs_link_nolink))
    emit_message_1arg(msg_exec_object_not_found_linking_may_fail, searched);
  return found;
}

// Completes a library name and looks for it, storing in found_name the path found or else the
// completed name. With prefix "lib" and extension ".a", "dir/foo" is searched as "dir/libfoo.a",
// while "dir/libfoo.a" is left as it is. An empty name returns false at once.
bool find_library_file(const std::string& name, const std::string& prefix,
                       const std::string& extension, std::string& found_name) {
  found_name = name;
  if (name.empty()) return false;
  // The folder is split off first so that the prefix goes before the file name and not before the
  // whole path. Both kinds of slash are accepted as separators.
  const std::size_t sep = name.find_last_of("/\\");
  const std::string directory = sep == std::string::npos ? "" : name.substr(0, sep + 1);
  std::string file = sep == std::string::npos ? name : name.substr(sep + 1);
  if (!prefix.empty() && !starts_with(file, prefix)) file = prefix + file;
  if (!extension.empty() && !ends_with(file, extension)) file += extension;
  const std::string searched = directory + file;
  // The completed name is tried exactly as given before any folder is put in front of it, which
  // lets a full path succeed without a search.
  if (file_exists_traced(searched, false)) {
    found_name = fix_script_file_name(searched);
    return true;
  }
  std::string found;
  // Then the current folder, the output folder of the current module, its library path, the global
  // library path and, unless linking on the target, the compiler's folder. Each step runs only if
  // the earlier ones failed.
  bool present = find_file_case(current_dir_prefix(source_info), searched, false, found);
  if (!present && current_module != nullptr && !current_module->output_path.empty())
    present = find_file_case(current_module->output_path, searched, false, found);
  if (!present && current_module != nullptr)
    present = locate_in(current_module->library_search_path.get(), searched, found);
  if (!present) present = locate_in(library_search_path.get(), searched, found);
  if (!present && !global_switch(cs_link_on_target))
    present = find_file_case(compiler_exe_path, searched, false, found);
  found_name = fix_script_file_name(present ? found : searched);
  return present;
}

void TLinker::add_object_file(const std::string& name, const std::string& unit_path, bool is_unit) {
  object_files.append_string(find_object_file(name, unit_path, is_unit));
}

namespace {

// Appends the library even when it is not found, using the completed name, so that the link
// command still asks for it. The warning shows the name as the caller gave it.
void add_found_static_library(TCmdStrList& list, const std::string& name,
                              const std::string& prefix, const std::string& extension) {
  if (name.empty()) return;
  std::string found;
  if (!find_library_file(name, prefix, extension, found) && !global_switch(cs_link_nolink))
    emit_message_1arg(msg_exec_library_not_found_linking_may_fail, name);
  list.append_string(found);
}

// Shared libraries are listed by bare name and not searched for here: with prefix "lib" and
// extension ".so", both "libfoo.so" and "foo" become "foo".
void add_bare_shared_library(TCmdStrList& list, const std::string& name,
                             const std::string& prefix, const std::string& extension) {
  if (name.empty()) return;
  std::string bare = name;
  if (!prefix.empty() && starts_with(bare, prefix)) bare.erase(0, prefix.size());
  if (!extension.empty() && ends_with(bare, extension)) bare.erase(bare.size() - extension.size());
  list.append_string(bare);
}

}  // namespace

void TLinker::add_static_library(const std::string& name) {
  add_found_static_library(static_library_files, name, target_info.static_lib_prefix,
                           target_info.static_lib_ext);
}

// Differs from add_static_library only in the prefix and extension, those for C libraries; both
// fill the same list, so the order of the calls is the order of the libraries.
void TLinker::add_other_static_library(const std::string& name) {
  add_found_static_library(static_library_files, name, target_info.static_c_lib_prefix,
                           target_info.static_c_lib_ext);
}

void TLinker::add_shared_library(const std::string& name) {
  add_bare_shared_library(shared_library_files, name, target_info.shared_lib_prefix,
                          target_info.shared_lib_ext);
}

void TLinker::add_other_shared_library(const std::string& name) {
  add_bare_shared_library(shared_library_files, name, target_info.shared_c_lib_prefix,
                          target_info.shared_c_lib_ext);
}

void TLinker::add_framework(const std::string& name) { framework_files.append_string(name); }

// Returns false, with a message, at the first input that is the same file as the output, since
// writing the output would destroy it. Only objects and static libraries are compared, because the
// shared library list holds bare names and not paths.
bool TLinker::output_spares_inputs(const std::string& output) const {
  for (const TCmdStrList* list : {&object_files, &static_library_files})
    for (const TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
      const std::string& input = static_cast<const TCmdStrListItem*>(item)->str;
      if (!same_file(output, input)) continue;
      emit_message_2args(msg_option_output_file_is_an_input, output, input);
      return false;
    }
  return true;
}

std::string linked_output_file_name(const tmodule* module) {
  return module->is_library ? module->linked_library_name() : module->executable_name;
}

// ---------------------------------------------------------------------------
// TExternalLinker

TExternalLinker::TExternalLinker() {
  // On the target the names are derived from the main source, so they are predictable. Otherwise
  // they carry the process id, which keeps compilers running side by side in one folder from
  // overwriting each other's files: process 4711 uses "link4711.res" and "script4711.res".
  if (global_switch(cs_link_on_target)) {
    linker_info.response_file_name = with_extension(main_source_name, "_link.res");
    linker_info.script_file_name = with_extension(main_source_name, "_script.res");
  } else {
    linker_info.response_file_name = name_with_process_id("link") + ".res";
    linker_info.script_file_name = name_with_process_id("script") + ".res";
  }
  // An empty option leaves whatever linker_info already holds, so defaults survive unless the user
  // gives a value.
  if (!linker_options.empty()) linker_info.extra_options = linker_options;
  if (!dynamic_linker.empty()) linker_info.dynamic_linker = dynamic_linker;
}

void TExternalLinker::init_command_templates() {}

std::string TExternalLinker::name_with_process_id(const std::string& name) {
  // Read once and kept, so every name made during the run carries the same number.
  static const long process_id = static_cast<long>(::getpid());
  return name + std::to_string(process_id);
}

// Finds a tool and always fills found_path, so callers may ignore the result and still have a
// command to queue. When linking on the target no search is made, as the tool lives on another
// machine, and the name alone counts as success.
bool TExternalLinker::find_utility(const std::string& name, std::string& found_path,
                                   bool report_missing) {
  if (global_switch(cs_link_on_target)) {
    found_path = target_info.exe_ext.empty() ? name : with_extension(name, target_info.exe_ext);
    return true;
  }
  const std::string program =
      source_info.exe_ext.empty() ? name : with_extension(name, source_info.exe_ext);
  std::string found;
  bool present = false;
  // The utilities folder set by the user goes before the general program search, so it can
  // override an installed tool.
  if (!utilities_dir.empty()) present = find_file_case(utilities_dir, program, false, found);
  if (!present) present = find_program(program, false, found);
  if (!present) {
    // A reported miss turns on no-link mode, which also silences this message for later tools and
    // makes run_linker_command queue its commands. With report_missing false the mode is left
    // alone and the caller handles the miss.
    if (report_missing && !global_switch(cs_link_nolink)) {
      emit_message_1arg(msg_exec_util_not_found_switching_to_external, program);
      active_settings.global_switch_set.include(cs_link_nolink);
    }
    // A queued command names the tool, so that the script finds it along
    // the user's "PATH".
    found_path = program;
    return false;
  }
  emit_message_1arg(msg_exec_using_util, found);
  found_path = found;
  return true;
}

// Runs a command, or queues it in no-link mode. A command that is only queued counts as success;
// false means that it was actually tried and failed. The parameters are passed on as they are, so
// the caller must already have quoted file names in them.
bool TExternalLinker::run_linker_command(const std::string& program, const std::string& parameters,
                                         bool show_output_name, bool use_shell) {
  bool success = true;
  if (!global_switch(cs_link_nolink)) {
    // Pending messages are written out first, so that they appear before the output of the tool.
    flush_message_output();
    try {
      const int32_t code =
          use_shell ? execute_shell_command(quote_for_script(program) + " " + parameters)
                    : execute_program(program, parameters);
      if (code != 0) {
        emit_message(msg_exec_error_while_linking);
        active_settings.global_switch_set.include(cs_link_nolink);
        success = false;
      }
    } catch (const std::system_error& error) {
      emit_message_1arg(msg_exec_cant_call_the_linker_switching_to, error.code().message());
      active_settings.global_switch_set.include(cs_link_nolink);
      success = false;
    }
  }
  // Tested again instead of being an else branch: a run that failed above has just switched
  // no-link mode on, so that same command is queued too and can be repeated from the script.
  if (global_switch(cs_link_nolink)) {
    std::string output;
    if (show_output_name && current_module != nullptr)
      output = linked_output_file_name(current_module);
    queue_link_in_script(program, parameters, output);
  }
  return success;
}

// ---------------------------------------------------------------------------
// Static libraries

namespace {

bool is_scripted_archiver(tar id) {
  return id == ar_gnu_ar_scripted || id == ar_watcom_wlib_omf_scripted ||
         id == ar_sdcc_sdar_scripted;
}

// 16, or the smallest power of two not below the number of object files
// divided by 16 when that is larger.
std::string archive_page_size(int32_t object_count) {
  // The division drops the remainder before rounding up: 1000 files give 62 and so 64, while 100
  // files give 6, then 8, which the lower bound raises to 16.
  int32_t exponent = 0;
  const uint64_t size = round_up_to_power_of_two(static_cast<uint64_t>(object_count / 16), exponent);
  return std::to_string(size > 16 ? size : 16);
}

}  // namespace

// The next names of the list, from item on, each after a space and the
// prefix and quoted for the shell, while the text stays below the limit.
// Files that do not exist or are empty are left out (outside no-link
// mode).  item advances past the names taken.
std::string next_archive_file_batch(int32_t limit, TLinkedListItem*& item, const std::string& prefix) {
  std::string text;
  while (item != nullptr) {
    const std::string& name = static_cast<TCmdStrListItem*>(item)->str;
    const std::string word = " " + quote_for_script(prefix + name);
    // The limit itself is never reached: at 2040 characters with a limit of 2047, a word of 6 is
    // taken and one of 7 is left for the next batch. The test comes before item advances, so the
    // word left over starts the next call.
    if (static_cast<int64_t>(text.size() + word.size()) >= limit) break;
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing. No-link
    // mode ignores the answer, because the script may create the file later.
    const auto size = std::filesystem::file_size(name, error);
    const bool present = !error;
    if (global_switch(cs_link_nolink) || (present && size > 0)) text += word;
    item = item->next;
  }
  return text;
}

// Builds the static library of the current module from the shared object_file_names list. Scripted
// archivers get one command file naming all the objects; the others get the names on the command
// line in batches. An optional finishing command follows, then the cleanup, which empties the
// list.
bool TExternalLinker::build_static_archive() {
  tmodule* module = current_module;
  const std::string library = module->static_library_name;
  // The old library goes first, because an archiver adding to an existing file would keep members
  // from an earlier build.
  remove_output_file(library);
  std::string smart_dir = with_extension(module->assembler_file_name, target_info.smart_ext);
  smart_dir = normalise_dir_path(smart_dir, true);

  auto split_and_find = [this](const std::string& command, std::string& program,
                               std::string& parameters) {
    std::string name;
    split_at_first_space(command, name, parameters);
    // The result is not needed: for a missing tool, find_utility still stores a name and turns on
    // no-link mode, so the command ends up in the script.
    find_utility(binutils_prefix + name, program, true);
  };
  std::string program;
  std::string parameters;
  split_and_find(target_ar.archive_command, program, parameters);
  // The first batch may need a different command, one that creates the library instead of adding
  // to it. Without a create command both are the same.
  std::string first_program = program;
  std::string first_parameters = parameters;
  if (!target_ar.create_command.empty())
    split_and_find(target_ar.create_command, first_program, first_parameters);

  TCmdStrList& objects = *object_file_names;
  int32_t object_count = 0;
  for (TLinkedListItem* item = objects.first; item != nullptr; item = item->next) ++object_count;
  const std::string quoted_library = quote_for_script(library);
  std::string script_name;
  bool success = true;

  if (is_scripted_archiver(target_ar.id)) {
    script_name = smart_dir + "arscript.txt";
    replace_all_ignoring_case(parameters, "$SCRIPT", quote_for_script(script_name));
    {
      // This block exists for the stream's lifetime: the script must be flushed and closed by the
      // destructor before the archiver reads it.
      claim_output_file(script_name);
      check_output_file(library);
      std::ofstream script(script_name, std::ios::binary | std::ios::trunc);
      if (target_ar.id == ar_watcom_wlib_omf_scripted)
        script << "-q -p=" << archive_page_size(object_count) << " -fo -c -b " << quoted_library
               << '\n';
      else
        script << "CREATE " << library << '\n';
      for (TLinkedListItem* item = objects.first; item != nullptr; item = item->next) {
        const std::string& name = static_cast<TCmdStrListItem*>(item)->str;
        script << (target_ar.id == ar_watcom_wlib_omf_scripted ? "+" : "ADDMOD ") << name << '\n';
      }
      // In an ar script the library is written only on SAVE, and END finishes the run; the wlib
      // form has no such closing lines.
      if (target_ar.id != ar_watcom_wlib_omf_scripted) script << "SAVE\nEND\n";
    }
    success = run_linker_command(program, parameters, false, true);
  } else {
    // Must be found out before the placeholders are replaced, since afterwards $OUTPUTLIB is gone
    // from both texts.
    const bool separate_output =
        upper_string(parameters).find("$OUTPUTLIB") != std::string::npos ||
        upper_string(first_parameters).find("$OUTPUTLIB") != std::string::npos;
    for (std::string* text : {&parameters, &first_parameters}) {
      replace_all_ignoring_case(*text, "$OUTPUTLIB", quote_for_script(library + ".tmp"));
      replace_all_ignoring_case(*text, "$LIB", quoted_library);
      if (target_ar.id == ar_watcom_wlib_omf)
        replace_all_ignoring_case(*text, "$RECSIZE", "-p=" + archive_page_size(object_count));
    }
    check_output_file(library);
    if (separate_output) check_output_file(library + ".tmp");
    TLinkedListItem* item = objects.first;
    bool first = true;
    // The body runs at least once, so an empty object list still issues one command, with $FILES
    // replaced by nothing. Later rounds use the adding command, and a failure stops the loop.
    do {
      std::string command_parameters = first ? first_parameters : parameters;
      // Replaced in a copy, so that parameters keeps its $FILES for the next batch. The call also
      // moves item forward, which is what drives the loop.
      replace_all_ignoring_case(command_parameters, "$FILES",
                                next_archive_file_batch(2047, item, target_ar.add_file_prefix));
      success = run_linker_command(first ? first_program : program, command_parameters, false, true);
      if (separate_output) {
        std::error_code error;
        // The archiver wrote its result beside the library. Moving it into place after each batch
        // lets the next one add to what has been gathered so far.
        if (std::filesystem::exists(library + ".tmp", error)) {
          remove_output_file(library);
          std::filesystem::rename(library + ".tmp", library, error);
        }
      }
      first = false;
    } while (item != nullptr && success);
  }

  if (!target_ar.finish_command.empty()) {
    std::string finish_parameters;
    split_and_find(target_ar.finish_command, program, finish_parameters);
    replace_all_ignoring_case(finish_parameters, "$LIB", quoted_library);
    success = run_linker_command(program, finish_parameters, false, true);
  }

  // Temporary files are kept when cs_asm_leave is on. The folder is removed last, after the
  // objects and the archiver script, which itself lies in that folder.
  if (!global_switch(cs_asm_leave)) {
    // Queued commands have not run yet and still need these files, so the deletions are queued
    // behind them instead of being done now.
    if (global_switch(cs_link_nolink)) {
      while (objects.first != nullptr)
        queue_delete_in_script(objects.take_first_string());
      if (!script_name.empty()) queue_delete_in_script(script_name);
      queue_remove_directory_in_script(smart_dir);
    } else {
      while (objects.first != nullptr) std::remove(objects.take_first_string().c_str());
      if (!script_name.empty()) std::remove(script_name.c_str());
      delete_directory(smart_dir);
    }
  }
  return success;
}

// ---------------------------------------------------------------------------
// The registry

namespace {

// Starts out all null, so an id that was never registered can be told from a registered one.
std::array<const tlinkerclass*, ld_count> linker_classes{};

}  // namespace

// Registering an id again replaces the earlier entry. Only the pointer is stored, so the class
// record must outlive its use through the registry, and id must be below ld_count because the
// index is not checked.
void add_linker_class(tlink id, const tlinkerclass* linker_class) {
  linker_classes[static_cast<std::size_t>(id)] = linker_class;
}

// Returns null for an id without a registered linker, so the result has to be tested before use.
const tlinkerclass* linker_class_of(tlink id) { return linker_classes[static_cast<std::size_t>(id)]; }
