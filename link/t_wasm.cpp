#include "link/t_wasm.h"

#include <unistd.h>

#include <algorithm>

#include "base/cfileutl.h"
#include "base/cstreams.h"
#include "base/cutils.h"
#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "objects/ogwasm.h"
#include "objects/ogwasm_exe.h"
#include "objects/ogwasm_memlimits.h"
#include "objects/ogwasm_stackguard.h"

// ---------------------------------------------------------------------------
// The linkers

namespace {

const TClassOf<TInternalLinkerWasi, tlinkerclass> internal_linker_wasi_class;
const TClassOf<tlinkerwasi, tlinkerclass> linker_wasi_class;
const TClassOf<timportlibwasi, timportlibclass> import_library_wasi_class;
const TClassOf<texportlibwasi, texportlibclass> export_library_wasi_class;

// A size rounded up to whole pages of 64 KiB, at most the 4 GiB a wasm32
// memory can have.
int64_t whole_pages(int64_t size) {
  constexpr int64_t largest_memory = int64_t{65536} * 65536;
  return std::min((size + 65535) / 65536 * 65536, largest_memory);
}

bool thread_support() {
  return active_settings.target_switch_set.contains(ts_wasm_threads);
}

// The initial memory to give wasm-ld, or 0.  A minimum that the stack
// (which comes first) already covers is left to wasm-ld, which then takes
// what the program needs.
int64_t initial_memory_for_wasm_ld() {
  const int64_t initial_memory = whole_pages(heap_size);
  const int64_t stack_area =
      int64_t{stack_size} + static_cast<int64_t>(TWasmExeOutput::free_low_area_size);
  return initial_memory > stack_area ? initial_memory : 0;
}

}  // namespace

void register_wasi_export_import_libraries(tsystem system) {
  add_import_library_class(system, &import_library_wasi_class);
  add_export_library_class(system, &export_library_wasi_class);
}

void register_wasi_linkers() {
  add_linker_class(ld_int_wasi, &internal_linker_wasi_class);
  add_linker_class(ld_wasi, &linker_wasi_class);
}

std::string wasm_ld_parameters(const std::string& parameters_template,
                               const std::string& output_name, const TCmdStrList& object_files,
                               bool is_library, bool embedded, bool has_exports,
                               const std::string& extra_options,
                               bool initial_memory_left_to_linker) {
  // Beside a device or a pipe named by -o, the map goes where the module's
  // other files go.
  const std::string map_name = !output_exe_special_path.empty() && current_module != nullptr
                                   ? current_module->map_file_name
                                   : with_extension(output_name, ".map");
  const std::string map_option =
      global_switch(cs_link_map)
          ? "-Map " + quote_for_script(path_as_tool_argument(map_name))
          : "";
  const std::string gc_option = global_switch(cs_link_smart) &&
                                        target_asm.flags.contains(af_smartlink_sections) &&
                                        target_info.flags.contains(tf_smartlink_sections)
                                    ? "--gc-sections"
                                    : "";
  std::string parameters = parameters_template;
  // A name that begins with "-" would be read as an option.
  replace_all_ignoring_case(parameters, "$EXE", quote_for_script(path_as_tool_argument(output_name)));
  // The object files are quoted too: a name may hold characters that the
  // shell of the assemble-and-link script would otherwise act on.
  for (TLinkedListItem* item = object_files.first; item != nullptr; item = item->next)
    parameters +=
        " " + quote_for_script(path_as_tool_argument(static_cast<TCmdStrListItem*>(item)->str));
  if (embedded) {
    if (has_exports) parameters += " --export-dynamic";
    // Below the data too: without stack checks on this target, a recursion
    // too deep for the stack would otherwise run down into the library's
    // variables and overwrite them; first, it leaves the memory and traps.
    parameters += " --no-entry --allow-undefined --stack-first";
  } else {
    // The stack first, below the data: an overflow leaves the memory rather
    // than reaching data or heap.  The linker starts that stack at address
    // 0, so it is made larger by the free area that the lowest 64 KiB stay
    // (the runtime library's stack check keeps the stack above it).
    parameters += " --no-entry --stack-first";
    if (!is_library) {
      const int64_t initial_memory = initial_memory_for_wasm_ld();
      const int64_t maximum_memory = whole_pages(max_heap_size);
      if (thread_support()) parameters += " --import-memory --shared-memory --global-base=1024";
      if (initial_memory > 0 && !initial_memory_left_to_linker)
        parameters += " --initial-memory=" + std::to_string(initial_memory);
      if (maximum_memory > 0) parameters += " --max-memory=" + std::to_string(maximum_memory);
    }
  }
  if (global_switch(cs_link_strip)) parameters += " --strip-all";
  replace_all_ignoring_case(parameters, "$OPT", extra_options);
  replace_all_ignoring_case(
      parameters, "$STACKSIZE",
      std::to_string(embedded ? int64_t{stack_size}
                              : int64_t{stack_size} + static_cast<int64_t>(TWasmExeOutput::free_low_area_size)));
  replace_all_ignoring_case(parameters, "$SONAME", "");
  replace_all_ignoring_case(parameters, "$MAP", map_option);
  replace_all_ignoring_case(parameters, "$GCSECTIONS", gc_option);
  return parameters;
}

tlinkerwasi::tlinkerwasi(ctor_linker_create) { init_command_templates(); }

void tlinkerwasi::init_command_templates() {
  const char* command = "wasm-ld -m wasm32 $SONAME $GCSECTIONS $MAP -z stack-size=$STACKSIZE $OPT -o $EXE";
  linker_info.exe_commands[0] = command;
  linker_info.library_commands[0] = command;
}

void tlinkerwasi::choose_startup_unit(bool is_library) {
  startup_unit_name = is_library ? "si_dll" : "si_prc";
}

bool tlinkerwasi::link_program() { return link(false); }

bool tlinkerwasi::link_library() { return link(true); }

bool check_objects_for_wasm_ld(const TCmdStrList& object_files) {
  if (global_switch(cs_link_nolink)) return true;
  const int32_t errors_before = counted_errors();
  for (const TLinkedListItem* item = object_files.first; item != nullptr; item = item->next) {
    const std::string& name = static_cast<const TCmdStrListItem*>(item)->str;
    std::unique_ptr<tobjectreader> reader(object_reader_class.create(ctor_objreader_create{}));
    // A file that is not there is wasm-ld's to report.
    if (!file_exists_traced(name, false)) continue;
    if (!reader->open_whole_file(name)) continue;
    TWasmObjInput input;
    TObjData* data = nullptr;
    const bool read = input.read_object_file(reader.get(), data);
    delete data;
    if (!read && counted_errors() == errors_before)
      emit_text(vl_error, "Can't read object file: " + name);
  }
  return counted_errors() == errors_before;
}

bool tlinkerwasi::link(bool is_library) {
  const std::string final_output = linked_output_file_name(current_module);
  check_path_limits(final_output);
  check_output_file(final_output);
  if (!output_spares_inputs(final_output)) return false;
  if (!check_objects_for_wasm_ld(object_files)) return false;
  if (!global_switch(cs_link_nolink)) emit_message_1arg(msg_exec_linking, final_output);
  // A device or a pipe is written once, whole: the module is linked into a
  // file of its own beside the objects (where it is read back and
  // guarded), then its bytes go through the path as it is.
  const bool through_special = !global_switch(cs_link_nolink) && is_special_output(final_output);
  const std::string output =
      through_special ? staged_output_name(current_module->object_file_name) : final_output;
  std::string program_name;
  std::string parameters_template;
  split_at_first_space(is_library ? linker_info.library_commands[0] : linker_info.exe_commands[0],
                       program_name, parameters_template);
  // The initial memory is a minimum: the internal linker raises one below
  // what the stack and the data need, where wasm-ld refuses it.  So wasm-ld
  // first links with the minimum it works out itself, and links again with
  // the one asked for only where that is larger.
  const int64_t initial_memory = is_library ? 0 : initial_memory_for_wasm_ld();
  const bool minimum_after_link = initial_memory > 0 && !global_switch(cs_link_nolink);
  std::string program;
  find_utility(binutils_prefix + program_name, program, true);
  bool success = run_linker_command(
      program,
      wasm_ld_parameters(parameters_template, output, object_files, is_library, false,
                         has_exports, linker_info.extra_options, minimum_after_link),
      true, false);
  uint64_t linked_pages = 0;
  if (success && minimum_after_link && read_wasm_memory_initial_pages_of_file(output, linked_pages) &&
      linked_pages < static_cast<uint64_t>(initial_memory / 65536))
    success = run_linker_command(
        program,
        wasm_ld_parameters(parameters_template, output, object_files, is_library, false,
                           has_exports, linker_info.extra_options, false),
        true, false);
  // A thread's stack overflow must not reach the heap block below it: the
  // module wasm-ld wrote gets the guard that the internal linker builds in.
  if (success && !global_switch(cs_link_nolink) && !is_library && thread_support())
    success = guard_wasm_thread_stacks_of_file(
        output, TWasmStackGuardLayout{static_cast<uint32_t>(TWasmExeOutput::free_low_area_size),
                                      zek_thread_stack_limit_offset});
  if (through_special) {
    const int32_t code = success ? copy_into_output(output, final_output) : 0;
    ::unlink(output.c_str());
    if (code != 0)
      emit_text(vl_fatal, "Can't create executable " + final_output + " (" +
                              inout_error_text(code) + ")");
  }
  if (success && !global_switch(cs_link_nolink)) linked_output_written = true;
  return success;
}

namespace {

// The reader of WebAssembly object files, as the internal linker makes one
// per object.
class twasmobjinputclass : public TObjInputClass {
public:
  TObjInput* construct(ctor_objinput_create) const override { return new TWasmObjInput; }
};
const twasmobjinputclass wasm_object_input_class;

// The linked WebAssembly module, as the internal linker makes one per link.
class twasmexeoutputclass : public TExeOutputClass {
public:
  TExeOutput* construct(ctor_exeoutput_create) const override {
    return new TWasmExeOutput(TExeOutput::create{});
  }
};
const twasmexeoutputclass wasm_exe_output_class;

int64_t exe_section_bytes(TExeOutput* output, const char* name) {
  const TExeSection* section = output != nullptr ? output->exe_section_by_name(name) : nullptr;
  return section != nullptr ? static_cast<int64_t>(section->Size) : 0;
}

}  // namespace

TInternalLinkerWasi::TInternalLinkerWasi(ctor_linker_create) {
  exe_output_class = &wasm_exe_output_class;
  object_input_class = &wasm_object_input_class;
}

int64_t TInternalLinkerWasi::initialised_data_bytes_total(TExeOutput* output) {
  int64_t total = exe_section_bytes(output, ".rodata") + exe_section_bytes(output, ".data") +
                  exe_section_bytes(output, "zek.resources");
  if (auto* wasm_output = dynamic_cast<TWasmExeOutput*>(output))
    for (const std::string& name : wasm_output->UserDataSections)
      total += exe_section_bytes(output, name.c_str());
  return total;
}

int64_t TInternalLinkerWasi::zeroed_data_bytes_total(TExeOutput* output) {
  return exe_section_bytes(output, ".bss") + exe_section_bytes(output, ".tbss") +
         exe_section_bytes(output, "zek.reshandles");
}

void TInternalLinkerWasi::choose_startup_unit(bool is_library) {
  startup_unit_name = is_library ? "si_dll" : "si_prc";
}

void TInternalLinkerWasi::build_link_script() {
  const bool threads = thread_support();
  while (object_files.first != nullptr)
    link_script.append_string("READOBJECT " + quote_for_script(object_files.take_first_string()));
  link_script.append_string("EXESECTION .wasm_globals");
  link_script.append_string("  SYMBOL __stack_pointer");
  if (threads) {
    link_script.append_string("  SYMBOL __tls_base");
    link_script.append_string("  SYMBOL __tls_size");
    link_script.append_string("  SYMBOL __tls_align");
    link_script.append_string("  SYMBOL __zek_stack_limit");
  }
  link_script.append_string("  OBJSECTION .wasm_globals.*");
  link_script.append_string("ENDEXESECTION");
  add_generic_section_blocks(".wasm_tags");
  if (threads) {
    link_script.append_string("EXESECTION .text");
    link_script.append_string("  OBJSECTION .text*");
    link_script.append_string("  SYMBOL __wasm_init_tls");
    link_script.append_string("  SYMBOL __zek_wasm_init_shared_memory");
    link_script.append_string("  SYMBOL __zek_stack_pointer_set");
    link_script.append_string("ENDEXESECTION");
    add_generic_section_blocks(".tbss");
  } else {
    add_generic_section_blocks(".text");
  }
  for (const char* name : {".rodata", ".data", "zek.resources", "zek.reshandles"})
    add_generic_section_blocks(name);
  // The heap starts where the data ends.
  link_script.append_string("EXESECTION .bss");
  link_script.append_string("  OBJSECTION .bss*");
  link_script.append_string("  SYMBOL __heap_base");
  link_script.append_string("ENDEXESECTION");
  for (const char* name : {".debug_frame", ".debug_info", ".debug_line", ".debug_abbrev",
                           ".debug_aranges", ".debug_ranges", ".debug_str"})
    add_generic_section_blocks(name);
}

void TInternalLinkerWasi::place_unnamed_sections() {
  auto* output = dynamic_cast<TWasmExeOutput*>(current_exe_output);
  if (output == nullptr) return;
  std::vector<std::string> patterns;
  TLinkedListItem* location = nullptr;
  for (TLinkedListItem* item = link_script.first; item != nullptr; item = item->next) {
    std::string keyword, parameter, rest;
    split_script_line(static_cast<TCmdStrListItem*>(item)->str, keyword, parameter, rest);
    if (keyword == "OBJSECTION") patterns.push_back(parameter);
    if (keyword == "EXESECTION" && parameter == "zek.resources" && location == nullptr)
      location = item;
  }
  std::vector<std::string>& names = output->UserDataSections;
  for (const std::unique_ptr<TObjData>& data : output->ObjDatas) {
    if (data.get() == output->InternalData) continue;
    TZETypedHashObjectList<TObjSection>& sections = *data->Sections;
    for (int32_t i = 0; i < sections.count(); ++i) {
      const TObjSection* section = sections.item_at(static_cast<uint64_t>(i));
      // Data segments only: code, globals and debug sections never get
      // here under a name of their own.
      if (section == nullptr || !section->Options.contains(oso_load) ||
          !section->Options.contains(oso_write) || section->Options.contains(oso_executable) ||
          section->Options.contains(oso_debug))
        continue;
      const std::string name = section->name_string();
      bool named = false;
      for (const std::string& pattern : patterns)
        if (matches_wildcard(pattern, name)) {
          named = true;
          break;
        }
      if (named) continue;
      bool seen = false;
      for (const std::string& known : names)
        if (known == name) {
          seen = true;
          break;
        }
      if (!seen) names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    const std::string quoted = quote_for_script(name);
    insert_script_line(location, "EXESECTION " + quoted);
    insert_script_line(location, "  OBJSECTION " + quoted);
    insert_script_line(location, "ENDEXESECTION");
  }
}

// Imports are entries of the WebAssembly module's import section, written
// with the module itself: no import library exists on these targets.
void timportlibwasi::produce_import_library() {}

// The exports go into the WebAssembly module's export section when it is
// linked: nothing is written at the end of the library's module.
void texportlibwasi::finish_exports() {}
