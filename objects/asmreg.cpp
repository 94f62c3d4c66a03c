#include "objects/asmreg.h"

#include <cstdio>
#include <memory>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "objects/agbinaryen.h"
#include "objects/aginternal.h"
#include "objects/agllvmmc.h"
#include "objects/agwasa.h"

std::array<const TAssemblerClass*, as_count> assembler_classes{};

void add_assembler_class(const tasminfo& info, const TAssemblerClass* assembler_class) {
  std::unique_ptr<tasminfo>& slot = registered_assemblers[info.id];
  if (slot) {
    std::fputs("Warning: Assembler is already registered!\n", stdout);
    *slot = info;
  } else {
    slot = std::make_unique<tasminfo>(info);
  }
  // Texts longer than their fields are cut.
  if (slot->id_text.size() > 17) slot->id_text.resize(17);
  if (slot->program.size() > 16) slot->program.resize(16);
  if (slot->command.size() > 154) slot->command.resize(154);
  if (slot->label_prefix.size() > 3) slot->label_prefix.resize(3);
  if (slot->comment.size() > 3) slot->comment.resize(3);
  assembler_classes[info.id] = assembler_class;
}

namespace {

// Every WebAssembly assembler serves the four WebAssembly targets, has no
// limit on symbol names and keeps "$" in them.
tasminfo wasm_assembler(tasm id, const char* id_text, const char* program, const char* command,
                        tasmflagset flags, const char* label_prefix, const char* comment) {
  tasminfo info;
  info.id = id;
  info.id_text = id_text;
  info.program = program;
  info.command = command;
  info.supported_targets = {system_wasm32_embedded, system_wasm32_wasip1,
                            system_wasm32_wasip1threads, system_wasm32_wasip2};
  info.flags = flags;
  info.label_prefix = label_prefix;
  info.max_symbol_length = -1;
  info.comment = comment;
  info.dollar_sign = '$';
  return info;
}

// llvm-mc has the option that switches its type checker off from LLVM 13
// on, and LLVM 11 and 12 always take the text unchecked.  LLVM 14 keeps
// its checker: switched off, it still checks the results at the end of
// every function against a stack it never filled, so that every function
// with a result fails ("empty stack while popping").  The plain "llvm-mc"
// is whatever version the system has (LLVM 14 on Debian 12), so it keeps
// its checker too.
constexpr const char* llvm_mc_command_checked =
    "--assemble --arch=wasm32 "
    "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
    "--filetype=obj -o $OBJ $EXTRAOPT $ASM";
// LLVM 13 and from 15 on: the type checker is switched off.
constexpr const char* llvm_mc_command_unchecked =
    "--assemble --arch=wasm32 "
    "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
    "--filetype=obj --no-type-check -o $OBJ $EXTRAOPT $ASM";

}  // namespace

void register_internal_wasm_assembler() {
  add_assembler_class(wasm_assembler(as_wasm32_wasm, "WASM", "", "",
                                     {af_outputbinary, af_smartlink_sections}, "..@", "; "),
                      &wasm_assembler_class);
}

void register_wasa_assembler() {
  add_assembler_class(wasm_assembler(as_wasm32_wasa, "WASA", "wasa",
                                     "-r --no-canonicalize-leb128s -o $OBJ $EXTRAOPT $ASM", {},
                                     "L", ";; "),
                      &wasa_assembler_class);
}

void register_binaryen_assembler() {
  // wasm-as writes the object only where -o names it.
  add_assembler_class(wasm_assembler(as_wasm32_binaryen, "BINARYEN", "wasm-as",
                                     "$ASM -o $OBJ $EXTRAOPT", {}, "L", ";; "),
                      &binaryen_assembler_class);
}

void register_llvm_mc_assemblers() {
  for (int32_t version = 11; version <= 17; ++version) {
    const std::string number = std::to_string(version);
    const tasm id = static_cast<tasm>(as_wasm32_llvm_mc_v11 + (version - 11));
    add_assembler_class(
        wasm_assembler(id, ("LLVM-MC-" + number).c_str(), ("llvm-mc-" + number).c_str(),
                       version == 14 || version < 13 ? llvm_mc_command_checked
                                                     : llvm_mc_command_unchecked,
                       {af_smartlink_sections}, ".L", "# "),
        llvm_mc_assembler_classes[version - 11]);
  }
  add_assembler_class(wasm_assembler(as_wasm32_llvm_mc, "LLVM-MC", "llvm-mc",
                                     llvm_mc_command_checked, {af_smartlink_sections, af_llvm},
                                     ".L", "# "),
                      llvm_mc_assembler_classes[7]);
}

// ---------------------------------------------------------------------------
// The assembler driver

TAssembler::TAssembler(ctor_assembler_create, const tasminfo* info, bool smart_files)
    : description(info), smart(smart_files) {
  if (const tmodule* module = current_module) {
    asm_file_name = module->assembler_file_name;
    object_file_name = module->object_file_name;
    module_name = lower_short(module->module_name);
    output_directory = module->output_path;
    smartlink_prefix = module->file_base_name.substr(0, 255);
    if (!output_directory.empty()) unit_file_name = module->unit_file_name;
  }
  if (object_file_names != nullptr) object_file_names->free_all_items();
}

void TAssembler::produce_object_file() { abstract_method_error("TAssembler.produce_object_file"); }

void smartlink_file_name(TAssembler& assembler, TCutPlace kind) {
  ++assembler.smart_file_count;
  if (assembler.smart_file_count > max_smartlink_files)
    emit_message(msg_asmw_too_many_assembler_files);
  if (kind == cut_begin) ++assembler.smart_header_count;
  static constexpr char place_letters[] = {'s', 'h', 't'};
  const std::string base = assembler.smartlink_prefix +
                           std::to_string(assembler.smart_header_count) + place_letters[kind] +
                           std::to_string(assembler.smart_file_count);
  const std::string stem = normalise_file_name(base);
  assembler.asm_file_name = assembler.output_directory + stem + target_info.asm_ext;
  assembler.object_file_name = assembler.output_directory + stem + target_info.obj_ext;
  if (object_file_names != nullptr) object_file_names->prepend_string(assembler.object_file_name);
}

void run_target_assembler(bool smart) {
  const TAssemblerClass* assembler_class = assembler_classes[target_asm.id];
  if (assembler_class == nullptr) {
    emit_message(msg_asmw_selected_assembler_output_not_supported);
    return;
  }
  std::unique_ptr<TAssembler> assembler(
      assembler_class->create(ctor_assembler_create{}, &target_asm, smart));
  assembler->produce_object_file();
}
