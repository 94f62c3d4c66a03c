#ifndef ZEK_TESTS_OBJECTS_WASM_TEST_LISTS_H
#define ZEK_TESTS_OBJECTS_WASM_TEST_LISTS_H

// Builders of the hand-built assembler lists of small test modules, which
// the internal assembler turns into object files: functions with their
// type, locals and code, imported functions, and data sections.
//
// ttestcode is an instruction of raw bytes with at most one relocated
// five-byte field between them, for tests that need code without the
// instruction encoder.

#include <cstdint>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "objects/ogwasm.h"
#include "wasm/aasmcpu.h"
#include "wasm/cpubase.h"

class ttestcode : public tai_cpu_abstract {
public:
  explicit ttestcode(std::vector<uint8_t> code) : tai_cpu_abstract(ctor_cpu_create{}, A_None),
                                                  before(std::move(code)) {}
  // The bytes, a relocated field against the symbol, then more bytes.
  ttestcode(std::vector<uint8_t> code, TObjRelocationType type, TAsmSymbol* symbol,
            int64_t field_value, std::vector<uint8_t> rest = {})
      : tai_cpu_abstract(ctor_cpu_create{}, A_None),
        before(std::move(code)),
        after(std::move(rest)),
        relocated(true),
        reloc_type(type),
        target(symbol),
        value(field_value) {}

  int32_t encoded_size(TObjData*) override {
    return static_cast<int32_t>(before.size() + after.size()) + (relocated ? 5 : 0);
  }
  void encode(TObjData* data) override {
    auto* wasm_data = static_cast<TWasmObjData*>(data);
    if (!before.empty()) data->emit_bytes(before.data(), static_cast<uint32_t>(before.size()));
    if (relocated) {
      TObjSymbol* symbol = nullptr;
      if (reloc_type == RELOC_GLOBAL_INDEX_LEB)
        symbol = wasm_data->reference_global_symbol(target);
      else if (reloc_type == RELOC_TAG_INDEX_LEB)
        symbol = wasm_data->reference_tag_symbol(target);
      else
        symbol = data->reference_asm_symbol(target);
      data->emit_relocated_value(value, 5, symbol, reloc_type);
    }
    if (!after.empty()) data->emit_bytes(after.data(), static_cast<uint32_t>(after.size()));
  }

  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
  bool relocated = false;
  TObjRelocationType reloc_type = RELOC_NONE;
  TAsmSymbol* target = nullptr;
  int64_t value = 0;
};

// Builders of the items of small modules, declaring their symbols in the
// assembler data given.

// A function: its section, type, symbol, locals, the code and its end.
inline void add_test_function(TAsmList& list, TAsmData& asm_data, std::string_view name,
                              TWasmFuncType* type, const TWasmLocalsDynArray& locals,
                              const std::vector<tai*>& code, bool global = true) {
  TAsmSymbol* symbol =
      asm_data.declare_symbol(name, global ? AB_GLOBAL : AB_LOCAL, AT_FUNCTION, nullptr);
  list.append_item(new tai_section(sec_code, name, 0, secorder_default));
  list.append_item(new tai_functype(name, type, false));
  list.append_item(global ? tai_symbol::create_with_global_bind(symbol, 0)
                          : tai_symbol::create(symbol, 0));
  list.append_item(new tai_local(locals));
  for (tai* item : code) list.append_item(item);
  list.append_item(new tai_symbol_end(symbol));
}

// An imported function: its type and, when given, module and name.
inline TAsmSymbol* add_test_import(TAsmList& list, TAsmData& asm_data, std::string_view name,
                                   TWasmFuncType* type, std::string_view module = "",
                                   std::string_view import_name = "") {
  list.append_item(new tai_functype(name, type, false));
  if (!module.empty()) list.append_item(new tai_import_module(name, module));
  if (!import_name.empty()) list.append_item(new tai_import_name(name, import_name));
  return asm_data.reference_symbol(name, AT_FUNCTION);
}

// A data section holding one symbol and its bytes.
inline TAsmSymbol* add_test_data(TAsmList& list, TAsmData& asm_data, TAsmSectiontype kind,
                                 std::string_view name, std::string_view bytes,
                                 bool global = true) {
  TAsmSymbol* symbol =
      asm_data.declare_symbol(name, global ? AB_GLOBAL : AB_LOCAL, AT_DATA, nullptr);
  list.append_item(new tai_section(kind, name, 0, secorder_default));
  list.append_item(global ? tai_symbol::create_with_global_bind(symbol, 0)
                          : tai_symbol::create(symbol, 0));
  list.append_item(new tai_string(bytes));
  list.append_item(new tai_symbol_end(symbol));
  return symbol;
}

#endif
