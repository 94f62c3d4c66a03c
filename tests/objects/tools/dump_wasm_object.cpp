// Reads a WebAssembly object file through the object-file reader and
// prints what it made of it:
//
//   dump_wasm_object FILE
//
// A file that cannot be read gives the reader's error messages and exit
// code 1.  Otherwise each symbol is printed on a line of its own: its name,
// binding and type, then the section it lies in and, for an import named
// apart from its symbol, the import's module and name.  The command-line
// tests run it on objects of the assembler and of the object writer.

#include <cstdio>
#include <memory>
#include <string>

#include "base/verbose.h"
#include "driver/systems.h"
#include "objects/ogwasm.h"
#include "objects/owbase.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump_wasm_object FILE\n");
    return 2;
  }
  init_systems();
  init_target_registrations();
  default_target(system_wasm32_wasip1);
  setup_messages();

  tobjectreader reader{ctor_objreader_create{}};
  if (!reader.open_whole_file(argv[1])) return 1;
  TWasmObjInput input;
  TObjData* read = nullptr;
  const bool ok = input.read_object_file(&reader, read);
  std::unique_ptr<TWasmObjData> data(static_cast<TWasmObjData*>(read));
  if (!ok || counted_errors() > 0) return 1;
  for (int32_t i = 0; i < data->Symbols->count(); ++i) {
    const TWasmObjSymbol* symbol = data->wasm_symbol_at(i);
    std::string line = symbol->name_string() + " " + asm_symbind_name(symbol->bind) + " " +
                       asm_symtype_name(symbol->typ);
    if (symbol->objsection != nullptr) line += " in " + symbol->objsection->name_string();
    const TWasmObjSymbolLinkingData& linking = *symbol->LinkingData;
    if (!linking.ImportName.empty())
      line += " import " + linking.ImportModule + " " + linking.ImportName;
    std::printf("%s\n", line.c_str());
  }
  return 0;
}
