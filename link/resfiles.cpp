/*
 * Compiles resource files and turns them into an object for the link. build_module_resources runs
 * per module: it compiles or copies the resources and rewrites the module's list to the resulting
 * names. link_module_resources later looks those names up for the units and the main module,
 * collects them in a list file and runs the resource tool once on it. Failures mostly switch the
 * compilation to no-link mode, in which the command that could not be run goes into the assembler
 * script instead.
 */
#include "link/resfiles.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/cfileutl.h"
#include "base/comphook.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/script.h"
#include "msgidx.h"

namespace {

bool no_link_mode() { return active_settings.global_switch_set.contains(cs_link_nolink); }

// No-link mode lasts for the rest of the compilation, also for the modules
// compiled after this one (each starts from the start-up settings).
void switch_to_no_link_mode() {
  // Both sets are needed: the active one for the module at hand, the start-up one because later
  // modules copy their settings from it.
  active_settings.global_switch_set.include(cs_link_nolink);
  startup_settings.global_switch_set.include(cs_link_nolink);
}

// Keeps the trailing "/", so the result and bare_name_of the same name join up to the original
// text.
std::string directory_of(const std::string& name) {
  const std::size_t separator = name.find_last_of('/');
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

std::string bare_name_of(const std::string& name) {
  const std::size_t separator = name.find_last_of('/');
  return separator == std::string::npos ? name : name.substr(separator + 1);
}

// Looks at the bare name alone, so a dot in a directory, as in "v1.2/icon", is not taken for an
// extension. The dot is part of the result.
std::string extension_of(const std::string& name) {
  const std::string bare = bare_name_of(name);
  const std::size_t dot = bare.find_last_of('.');
  return dot == std::string::npos ? std::string() : bare.substr(dot);
}

// The directory as a full path with a trailing separator ("" stays the
// current directory).
std::string expanded_directory(const std::string& directory) {
  // The error code variant does not throw for file system errors; on failure the directory is
  // returned as given.
  std::error_code error;
  std::filesystem::path path =
      std::filesystem::absolute(directory.empty() ? std::string(".") : directory, error);
  if (error) return directory;
  // Normalising makes spellings such as "src/../res" and "res" equal, which the comparison of
  // source and output directory in build_module_resources depends on.
  std::string text = path.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

bool debug_messages_shown() { return (compile_status.verbosity_mask & vl_debug) != 0; }

// The tool of that output: the option's name, else the target's.
std::string tool_name_of(tresoutput output) {
  // May return an empty name when neither option nor target has a tool; run_resource_compiler then
  // gives up without a message.
  if (output == roOBJ) return !res_linker_name.empty() ? res_linker_name : target_res.compiler_program;
  if (!rc_compiler_name.empty()) return rc_compiler_name;
  if (use_own_res_compiler) return "videde";
  return target_res.rc_program;
}

// The resource-file class of the target's format, nil when it has none.
const TAbstractResourceFileClass* resource_class() {
  if (target_info.res == res_none) return nullptr;
  return target_res.resource_file_class;
}

tresourcefile* new_resource_file(const std::string& name) {
  // Callers must have checked that resource_class() is not null, since the pointer is used
  // directly.
  const TAbstractResourceFileClass* cls = resource_class();
  TAbstractResourceFile* made = cls->create(ctor_resource_file_create{}, name);
  auto* file = dynamic_cast<tresourcefile*>(made);
  if (file == nullptr) {
    delete made;
    report_internal_error(ie_resource_file_class);
  }
  return file;
}

// Copies a compiled resource under that name into the output directory;
// false (after 9031 or 9032 and no-link mode) when it cannot be done.
bool copy_compiled_resource(const std::string& source, const std::string& target) {
  // The source is opened before the target, so a missing source does not truncate a file that
  // already exists under the target name.
  std::FILE* in = std::fopen(source.c_str(), "rb");
  if (in == nullptr) {
    emit_message_1arg(msg_exec_cant_open_resource_file, source);
    switch_to_no_link_mode();
    return false;
  }
  check_path_limits(target);
  check_output_file(target);
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (out == nullptr) {
    std::fclose(in);
    emit_message_1arg(msg_exec_cant_write_resource_file, target);
    switch_to_no_link_mode();
    return false;
  }
  std::array<char, 1024> buffer{};
  bool copied = true;
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
    if (std::fwrite(buffer.data(), 1, count, out) != count) {
      copied = false;
      break;
    }
  // fread returns 0 at the end of the file and on a read error alike; this tells the two apart.
  if (std::ferror(in) != 0) copied = false;
  std::fclose(in);
  // Buffered data may reach the disk only on closing, so a full disk can show up here for the
  // first time.
  if (std::fclose(out) != 0) copied = false;
  if (!copied) {
    // No half-copied resource is left to be linked.
    remove_output_file(target);
    emit_message_1arg(msg_exec_cant_write_resource_file, target);
    switch_to_no_link_mode();
  }
  return copied;
}

// Hands the module's resource files to the collection: an absolute name as
// it is, else the one in the module's source directory, else the one in its
// output directory.
void collect_module_resources(tmodule* module, tresourcefile& collection) {
  // Must look in the same two directories that build_module_resources used, since the list holds
  // names without a full path after that step.
  const std::string source_dir = expanded_directory(directory_of(module->main_source));
  const std::string output_dir = expanded_directory(module->output_path);
  for (const TLinkedListItem* item = module->resource_files.first; item != nullptr;
       item = item->next) {
    const std::string& name = static_cast<const TCmdStrListItem*>(item)->str;
    if (starts_at_root(name)) {
      collection.take_compiled_file(name);
    } else if (file_exists_traced(source_dir + name, false)) {
      collection.take_compiled_file(source_dir + name);
    } else {
      // The output directory is the last choice and is taken without a test for the file.
      collection.take_compiled_file(output_dir + name);
    }
  }
}

}  // namespace

std::string slash_separated_quoted_name(const std::string& name) {
  // Quoting comes last, so the loop cannot change the characters that quoting adds.
  std::string text = host_short_path(name);
  for (char& c : text)
    if (c == '\\' || c == host_dir_sep()) c = '/';
  return quote_for_script(text);
}

// ---------------------------------------------------------------------------
// One resource file

tresourcefile::tresourcefile(ctor_resource_file_create, const std::string& name)
    : resource_file_name(name) {}

std::string tresourcefile::compiler_parameter_line(tresoutput, const std::string&,
                                                   const std::string&, bool&) {
  // This and the next three methods have no general form and must be supplied by a derived class;
  // run_resource_compiler below already calls this one.
  abstract_method_error("tresourcefile.compiler_parameter_line");
}

bool tresourcefile::already_compiled(const std::string&) {
  abstract_method_error("tresourcefile.already_compiled");
}

void tresourcefile::take_compiled_file(const std::string&) {
  abstract_method_error("tresourcefile.take_compiled_file");
}

void tresourcefile::close_collection() { abstract_method_error("tresourcefile.close_collection"); }

// Finds the tool, builds its command line and runs it. The result is true only if the tool ran and
// ended with 0. In every other case with a tool name, no-link mode is on afterwards and the
// command is queued in the assembler script, if there is one, for a later run by hand.
bool tresourcefile::run_resource_compiler(tresoutput output, const std::string& output_name) {
  const std::string name = tool_name_of(output);
  if (name.empty()) return false;
  const std::string exe_ext = source_info.exe_ext;
  std::string path;
  bool found = false;
  // The prefixed name is tried first, in the utilities directory and then by the general search,
  // so a cross tool wins over a plain one.
  if (!utilities_dir.empty())
    found = find_file_in_path_string(binutils_prefix + name + exe_ext, utilities_dir, false, path);
  if (!found) found = find_executable(binutils_prefix + name, false, path);
  // The plain name is a fallback for making a compiled resource, or when the command passes the
  // architecture through $ARCH and so tells an unprefixed tool its target.
  if (!found && !binutils_prefix.empty() &&
      (output == roRES || target_res.compiler_command.find("$ARCH") != std::string::npos)) {
    if (!utilities_dir.empty())
      found = find_file_in_path_string(name + exe_ext, utilities_dir, false, path);
    if (!found) found = find_executable(name, false, path);
  }
  // The script still needs something to call, so the bare prefixed name stands in for the path.
  if (!found) path = binutils_prefix + name;
  const std::string include_dir = found ? directory_of(path) : std::string();

  bool result = false;
  // The message is left out when no-link mode is on already; the command is queued either way.
  if (!found && !no_link_mode()) {
    emit_message_1arg(msg_exec_resource_compiler_not_found_switching_to,
                      binutils_prefix + name + exe_ext);
    switch_to_no_link_mode();
  }
  bool writes_object = false;
  // Built even when no tool was found, because the queued command needs the same parameters.
  const std::string line = compiler_parameter_line(output, output_name, include_dir, writes_object);
  if (found) {
    emit_message_1arg(msg_exec_compiling_resource, resource_file_name);
    emit_message_2args(msg_exec_calling_resource_compiler_with_as_command, path, line);
    flush_message_output();
    try {
      if (execute_program(path, line) == 0) {
        result = true;
      } else {
        if (!no_link_mode()) emit_message(msg_exec_error_while_compiling_resources);
        switch_to_no_link_mode();
      }
    } catch (const std::system_error&) {
      if (!no_link_mode())
        emit_message_1arg(msg_exec_cant_call_the_resource_compiler_switching, path);
      switch_to_no_link_mode();
    }
  }
  if (!result && no_link_mode() && current_asm_script != nullptr)
    current_asm_script->queue_link_command(path, line, output_name);
  // Adds the object to the module's link inputs only if it was really made and the command has a
  // place for an object file, as compiler_parameter_line reports through writes_object.
  if (result && output == roOBJ && writes_object && current_module != nullptr)
    current_module->link_other_objects.append_entry(output_name, 1);
  return result;
}

// ---------------------------------------------------------------------------
// The WASI targets' resource files

TWinLikeResourceFile::TWinLikeResourceFile(ctor_resource_file_create tag, const std::string& name)
    : tresourcefile(tag, name), list_file_name(with_extension(name, ".reslst")) {}

TWinLikeResourceFile::~TWinLikeResourceFile() = default;

std::string TWinLikeResourceFile::compiler_parameter_line(tresoutput output,
                                                          const std::string& output_name,
                                                          const std::string& include_dir,
                                                          bool& writes_object) {
  std::string line;
  writes_object = false;
  if (output == roRES) {
    // The name alone decides, so a windres chosen by option gets the same treatment as the
    // target's own: names with forward slashes and the extra parameters below.
    const bool windres = tool_name_of(roRES) == "windres" && !use_own_res_compiler;
    line = use_own_res_compiler ? "--include $INC -of res -D ZEK -o $RES $RC" : target_res.rc_command;
    replace_all_ignoring_case(line, "$RC",
                              windres ? slash_separated_quoted_name(resource_file_name)
                                      : quote_for_script(resource_file_name));
    replace_all_ignoring_case(line, "$RES", quote_for_script(output_name));
    replace_all_ignoring_case(line, "$INC",
                              include_dir.empty() ? std::string(".") : quote_for_script(include_dir));
    if (windres) {
      // Prefers the preprocessor that lies beside the tool; without one, windres is left to its
      // own choice.
      const std::string preprocessor = include_dir + "cpp" + source_info.exe_ext;
      if (file_exists_traced(preprocessor, false))
        line = "--preprocessor=" + quote_for_script(preprocessor) + " " + line;
      // Lets a resource script include files relative to the directory of the module's main
      // source.
      if (current_module != nullptr && !current_module->main_source.empty())
        line = "--include " +
               slash_separated_quoted_name(expanded_directory(directory_of(current_module->main_source))) +
               " " + line;
    }
    return line;
  }
  line = target_res.compiler_command;
  // Has to be worked out before the next statement replaces $OBJ, after which the placeholder is
  // gone.
  writes_object = !target_res.flags.contains(res_external_file) &&
                  line.find("$OBJ") != std::string::npos;
  replace_all_ignoring_case(line, "$OBJ", quote_for_script(output_name));
  replace_all_ignoring_case(line, "$ARCH", target_cpu_name);
  replace_all_ignoring_case(line, "$SUBARCH", "all");
  replace_all_ignoring_case(line, "$ENDIAN",
                            target_info.endian == endian_little ? "littleendian" : "bigendian");
  replace_all_ignoring_case(line, "$DBG", debug_messages_shown() ? "-v" : "");
  replace_all_ignoring_case(line, "$INC",
                            include_dir.empty() ? std::string(".") : quote_for_script(include_dir));
  // With collected files the tool gets the list file, marked by "@"; otherwise it gets the one
  // resource file itself.
  line += " " + quote_for_script(collected_count > 0 ? "@" + list_file_name : resource_file_name);
  return line;
}

bool TWinLikeResourceFile::run_resource_compiler(tresoutput output,
                                                 const std::string& output_name) {
  const bool result = tresourcefile::run_resource_compiler(output, output_name);
  // The list file goes only after success. After a failure the queued command still refers to it.
  if (result && output == roOBJ) std::remove(list_file_name.c_str());
  return result;
}

// Decides by extension first, ignoring case, and looks into the file only if that settles nothing.
// A file that cannot be opened counts as not compiled.
bool TWinLikeResourceFile::already_compiled(const std::string& name) {
  const std::string ext = lower_string(extension_of(name));
  if (ext == lower_string(target_info.res_ext)) return true;
  for (const char* known : {".lfm", ".dfm", ".xfm", ".fmx", ".tlb"})
    if (ext == known) return true;
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  std::array<unsigned char, 32> head{};
  const std::size_t count = std::fread(head.data(), 1, head.size(), file);
  std::fclose(file);
  // Sixteen values are given and the language fills the other sixteen with zero. All 32 bytes must
  // match, so a shorter file does not qualify.
  static constexpr std::array<unsigned char, 32> empty_entry = {
      0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00,
      0x00, 0xFF, 0xFF, 0x00, 0x00};
  return count == head.size() && head == empty_entry;
}

void TWinLikeResourceFile::take_compiled_file(const std::string& name) {
  // The list is created with the first file, which lets close_collection tell an empty collection
  // from a filled one.
  if (collection == nullptr) collection = std::make_unique<TScript>(list_file_name);
  collection->add_line(quote_for_script_type(name, script_videde));
  ++collected_count;
}

// Without any collected file the tool is not called and no object is made.
void TWinLikeResourceFile::close_collection() {
  if (collection == nullptr) return;
  // The list must be on disk before the tool starts, as its command line names the file.
  // collected_count keeps its value, which makes compiler_parameter_line choose the list.
  collection->save_to_file();
  collection.reset();
  run_resource_compiler(roOBJ, with_extension(resource_file_name, target_info.res_obj_ext));
}

namespace {
const TClassOf<TWinLikeResourceFile, TAbstractResourceFileClass> winlike_class_object;
}  // namespace

const TAbstractResourceFileClass& winlike_resource_file_class = winlike_class_object;

// ---------------------------------------------------------------------------
// The resources of a module and of a program

void build_module_resources() {
  if (target_res.flags.contains(res_no_compile) || resource_class() == nullptr) return;
  tmodule* module = current_module;
  if (module == nullptr) return;
  const std::string source_dir = expanded_directory(directory_of(module->main_source));
  const std::string output_dir = expanded_directory(module->output_path);
  for (TLinkedListItem* item = module->resource_files.first; item != nullptr; item = item->next) {
    // A reference into the module's list: assigning to it changes the name that
    // collect_module_resources will look up later.
    std::string& entry = static_cast<TCmdStrListItem*>(item)->str;
    const std::string file = starts_at_root(entry) ? entry : source_dir + entry;
    if (!file_exists_traced(file, false)) {
      // A missing file ends the work for this module; entries behind it keep their original names.
      emit_message_1arg(msg_exec_cant_open_resource_file, file);
      switch_to_no_link_mode();
      return;
    }
    std::unique_ptr<tresourcefile> resource(new_resource_file(file));
    if (resource->already_compiled(file)) {
      resource.reset();
      // If both directories are the same the file already lies in the right place, and the entry
      // stays as written.
      if (output_dir != source_dir) {
        entry = bare_name_of(file);
        if (!copy_compiled_resource(file, output_dir + entry)) return;
      }
      continue;
    }
    // With a resource script compiler the step yields a compiled resource for
    // link_module_resources; without one the tool makes an object directly. The extension of the
    // new entry follows that choice.
    const bool script_compiler = !target_res.rc_program.empty() || !rc_compiler_name.empty();
    entry = with_extension(bare_name_of(file),
                           script_compiler ? target_info.res_ext : target_info.res_obj_ext);
    resource->run_resource_compiler(script_compiler ? roRES : roOBJ, output_dir + entry);
  }
}

void link_module_resources() {
  if (resource_class() == nullptr) return;
  if (res_linker_name.empty() && target_res.compiler_program.empty()) return;
  if (main_module == nullptr) return;
  std::string extension = target_info.res_obj_ext;
  // Puts the processor name in front of the extension: with ".o" and a processor called cpu it
  // becomes ".cpu.o".
  if (target_res.flags.contains(res_arch_in_file_name)) extension = "." + target_cpu_name + extension;
  std::unique_ptr<tresourcefile> resource(
      new_resource_file(with_extension(main_module->unit_file_name, extension)));
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      auto* unit = static_cast<tmodule*>(item);
      // The main module is passed over here because it is collected after the loop; otherwise its
      // resources would be listed twice.
      if (unit != main_module) collect_module_resources(unit, *resource);
    }
  collect_module_resources(main_module, *resource);
  // Writes the list and runs the tool once for all modules together.
  resource->close_collection();
}
