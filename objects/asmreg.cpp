#include "objects/asmreg.h"

#include <cstdio>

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

constexpr const char* llvm_mc_command_old =
    "--assemble --arch=wasm32 "
    "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
    "--filetype=obj -o $OBJ $EXTRAOPT $ASM";
// From LLVM 13 on the type checker of llvm-mc is switched off.
constexpr const char* llvm_mc_command =
    "--assemble --arch=wasm32 "
    "-mattr=+sign-ext,+exception-handling,+bulk-memory,+atomics,+reference-types "
    "--filetype=obj --no-type-check -o $OBJ $EXTRAOPT $ASM";

}  // namespace

void register_internal_wasm_assembler() {
  add_assembler_class(wasm_assembler(as_wasm32_wasm, "WASM", "", "",
                                     {af_outputbinary, af_smartlink_sections}, "..@", "; "),
                      nullptr);
}

void register_wasa_assembler() {
  add_assembler_class(wasm_assembler(as_wasm32_wasa, "WASA", "wasa",
                                     "-r --no-canonicalize-leb128s -o $OBJ $EXTRAOPT $ASM", {},
                                     "L", ";; "),
                      nullptr);
}

void register_binaryen_assembler() {
  add_assembler_class(wasm_assembler(as_wasm32_binaryen, "BINARYEN", "wasm-as", "$ASM $EXTRAOPT",
                                     {}, "L", ";; "),
                      nullptr);
}

void register_llvm_mc_assemblers() {
  for (int32_t version = 11; version <= 17; ++version) {
    const std::string number = std::to_string(version);
    const tasm id = static_cast<tasm>(as_wasm32_llvm_mc_v11 + (version - 11));
    add_assembler_class(
        wasm_assembler(id, ("LLVM-MC-" + number).c_str(), ("llvm-mc-" + number).c_str(),
                       version < 13 ? llvm_mc_command_old : llvm_mc_command,
                       {af_smartlink_sections}, ".L", "# "),
        nullptr);
  }
  add_assembler_class(wasm_assembler(as_wasm32_llvm_mc, "LLVM-MC", "llvm-mc", llvm_mc_command,
                                     {af_smartlink_sections, af_llvm}, ".L", "# "),
                      nullptr);
}
