#ifndef ZEK_TESTS_OBJECTS_WASM_OBJECT_FIXTURE_H
#define ZEK_TESTS_OBJECTS_WASM_OBJECT_FIXTURE_H

// Fills a TWasmObjData from hand-built assembler lists the way the internal
// assembler does: a first pass that creates sections and symbols and hands
// the directive items to their first-pass handlers, a size pass and a
// write pass, with the sections reset before passes 1 and 2.  It knows the
// items that small test modules need: sections, symbols and their ends,
// integer and symbol constants, strings, data blocks, alignments, symbol pairs, the
// WebAssembly directive items and instructions (any tai_cpu_abstract that
// sizes and encodes itself).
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

class twasmtestassembler {
public:
  explicit twasmtestassembler(TWasmObjData& data) : data_(data) {}

  // Runs the three passes over the lists, the export list's items going to
  // the export handler in the first pass.
  void assemble(const std::vector<TAsmList*>& lists, TAsmList* exports = nullptr) {
    for (uint8_t pass = 0; pass <= 2; ++pass) {
      data_.CurrPass = pass;
      if (pass > 0) data_.reset_sections();
      if (pass < 2)
        data_.start_size_pass();
      else
        data_.start_write_pass();
      data_.make_section_of_type(sec_code, "", secorder_default);
      if (pass == 0 && exports != nullptr)
        for (TLinkedListItem* p = exports->first; p != nullptr; p = p->next)
          if (static_cast<tai*>(p)->kind == ait_export_name)
            data_.note_export_name(*static_cast<tai_export_name*>(p));
      for (TAsmList* list : lists)
        for (TLinkedListItem* p = list->first; p != nullptr; p = p->next)
          run_item(pass, static_cast<tai*>(p));
      data_.make_section_of_type(sec_code, "", secorder_default);
      if (pass < 2)
        data_.finish_size_pass();
      else
        data_.finish_write_pass();
    }
  }

private:
  void run_item(uint8_t pass, tai* item) {
    switch (item->kind) {
      case ait_section: {
        auto* section = static_cast<tai_section*>(item);
        section->object_section = data_.make_section_of_type(
            section->section_type, section->name, section->section_order);
        break;
      }
      case ait_align:
        data_.align_current_section(static_cast<tai_align_abstract*>(item)->alignment);
        break;
      case ait_symbol:
        data_.define_asm_symbol(static_cast<tai_symbol*>(item)->symbol);
        break;
      case ait_symbol_end: {
        TObjSymbol* symbol = static_cast<tai_symbol_end*>(item)->symbol->object_symbol;
        if (symbol != nullptr) symbol->size = data_.CurrentSection->Size - symbol->offset;
        break;
      }
      case ait_datablock: {
        auto* block = static_cast<tai_datablock*>(item);
        TObjSymbol* symbol = data_.define_asm_symbol(block->symbol);
        data_.reserve(static_cast<uint32_t>(block->size));
        symbol->size = static_cast<uint32_t>(block->size);
        break;
      }
      case ait_string: {
        auto* text = static_cast<tai_string*>(item);
        const auto length = static_cast<uint32_t>(text->bytes.size());
        if (pass < 2)
          data_.reserve(length);
        else
          data_.emit_bytes_if_any(text->bytes.data(), length);
        break;
      }
      case ait_const: {
        auto* constant = static_cast<tai_const*>(item);
        const auto size = static_cast<uint32_t>(constant->byte_size());
        if (pass < 2) {
          data_.reserve(size);
        } else if (constant->symbol != nullptr) {
          data_.emit_relocated_value(constant->symbol_offset, size,
                                     data_.reference_asm_symbol(constant->symbol),
                                     RELOC_ABSOLUTE);
        } else {
          uint8_t bytes[8];
          for (uint32_t i = 0; i < size && i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(constant->value) >> (8 * i));
          data_.emit_bytes(bytes, size);
        }
        break;
      }
      case ait_symbolpair:
        if (pass == 0) {
          auto* pair = static_cast<tai_symbolpair*>(item);
          data_.define_alias_symbol(pair->pair_kind, pair->symbol_name, pair->value_name);
        }
        break;
      case ait_instruction: {
        auto* instruction = static_cast<tai_cpu_abstract*>(item);
        if (pass < 2)
          data_.reserve(static_cast<uint32_t>(instruction->encoded_size(&data_)));
        else
          instruction->encode(&data_);
        break;
      }
      case ait_export_name:
        if (pass == 0) data_.note_export_name(*static_cast<tai_export_name*>(item));
        break;
      case ait_import_module:
        if (pass == 0) data_.note_import_module(*static_cast<tai_import_module*>(item));
        break;
      case ait_import_name:
        if (pass == 0) data_.note_import_name(*static_cast<tai_import_name*>(item));
        break;
      case ait_globaltype:
        if (pass == 0) data_.note_global_type(*static_cast<tai_globaltype*>(item));
        break;
      case ait_tagtype:
        if (pass == 0) data_.note_tag_type(*static_cast<tai_tagtype*>(item));
        break;
      case ait_functype: {
        auto& functype = *static_cast<tai_functype*>(item);
        if (pass == 0)
          data_.note_function_type(functype);
        else if (pass == 1)
          data_.size_pass_function_type(functype);
        else
          data_.write_pass_function_type(functype);
        break;
      }
      case ait_local: {
        auto& locals = *static_cast<tai_local*>(item);
        if (pass == 0)
          data_.note_locals(locals);
        else if (pass == 1)
          data_.size_pass_locals(locals);
        else
          data_.write_pass_locals(locals);
        break;
      }
      default:
        break;
    }
  }

  TWasmObjData& data_;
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
