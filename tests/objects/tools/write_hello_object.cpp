// Writes a WebAssembly object file whose _start writes "Hello" and a line
// end to standard output through fd_write of WASI preview 1, with the
// message and the I/O vector in data sections:
//
//   write_hello_object OUTPUT
//
// The module is built as assembler lists of WebAssembly instruction items
// and written by the WebAssembly internal assembler; the command-line
// tests check the file with the WebAssembly tools, link it and run it.

#include <cstdio>
#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "objects/aginternal.h"
#include "objects/asmreg.h"
#include "tests/objects/wasm_test_lists.h"
#include "wasm/aasmcpu.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_hello_object OUTPUT\n");
    return 2;
  }
  init_systems();
  init_target_registrations();
  default_target(system_wasm32_wasip1);
  setup_messages();

  std::unique_ptr<TAsmData> asm_data(asm_data_class->create(ctor_asmdata_create{}, "hello"));
  current_asm_data = asm_data.get();
  TAsmList& list = asm_data->list(al_procedures);

  TAsmSymbol* fd_write = add_test_import(
      list, *asm_data, "fd_write",
      new TWasmFuncType({wbt_i32, wbt_i32, wbt_i32, wbt_i32}, {wbt_i32}),
      "wasi_snapshot_preview1", "fd_write");
  TAsmSymbol* message = add_test_data(list, *asm_data, sec_rodata, "message", "Hello\n", false);
  // The I/O vector: the message's address and its length.
  TAsmSymbol* iov = asm_data->declare_symbol("iov", AB_LOCAL, AT_DATA, nullptr);
  list.append_item(new tai_section(sec_data, "iov", 0, secorder_default));
  list.append_item(tai_symbol::create(iov, 0));
  list.append_item(tai_const::create_symbol_address(message));
  list.append_item(tai_const::create_int32(6));
  list.append_item(new tai_symbol_end(iov));
  TAsmSymbol* written =
      add_test_data(list, *asm_data, sec_data, "written", std::string(4, '\0'), false);

  // fd_write(1, iov, 1, written), its result dropped.
  auto address_of = [](TAsmSymbol* symbol) {
    treference reference;
    reference.target_symbol = symbol;
    return taicpu::create_with_reference(a_i32_const, reference);
  };
  add_test_function(
      list, *asm_data, "_start", new TWasmFuncType({}, {}), {},
      {taicpu::create_with_constant(a_i32_const, 1), address_of(iov),
       taicpu::create_with_constant(a_i32_const, 1), address_of(written),
       taicpu::create_with_symbol_and_functype(
           a_call, fd_write, new TWasmFuncType({wbt_i32, wbt_i32, wbt_i32, wbt_i32}, {wbt_i32})),
       taicpu::create_plain(a_drop), taicpu::create_plain(a_end_function)});

  bool ok = false;
  try {
    std::unique_ptr<TAssembler> assembler(
        wasm_assembler_class.create(ctor_assembler_create{}, &target_asm, false));
    assembler->object_file_name = argv[1];
    assembler->produce_object_file();
    ok = true;
  } catch (const ECompilerAbort&) {
    std::fprintf(stderr, "write_hello_object: the assembler stopped\n");
  }
  current_asm_data = nullptr;
  asm_data.reset();
  return ok && counted_errors() == 0 ? 0 : 1;
}
