#include "wasm/aasmcpu.h"

#include "base/verbose.h"

void init_instruction_tables() {}

void done_instruction_tables() {}

TLinkedListItem* tai_export_name::make_copy() const { return new tai_export_name(*this); }

// ---------------------------------------------------------------------------
// The symbol of a global

namespace {

const TClassOf<TWasmGlobalAsmSymbol, TAsmSymbolClass> wasm_global_asm_symbol_class_object;

// The symbol a declaration found or made, which must be a global's.
TWasmGlobalAsmSymbol* as_global_symbol(TAsmSymbol* symbol) {
  auto* global = dynamic_cast<TWasmGlobalAsmSymbol*>(symbol);
  if (global == nullptr) report_internal_error(ie_wasm_global_symbol_class);
  return global;
}

}  // namespace

const TAsmSymbolClass& wasm_global_asm_symbol_class = wasm_global_asm_symbol_class_object;

const TAsmSymbolClass& TWasmGlobalAsmSymbol::own_class() const {
  return wasm_global_asm_symbol_class;
}

void TWasmGlobalAsmSymbol::set_global_type(TWasmBasicType type) {
  if (global_type == type) return;
  if (global_type != wbt_Unknown) report_internal_error(ie_wasm_global_type_changed);
  global_type = type;
}

// ---------------------------------------------------------------------------
// Declaration items

TLinkedListItem* tai_local::make_copy() const { return new tai_local(*this); }

void tai_local::add_locals(const TWasmLocalsDynArray& types) {
  locals.insert(locals.end(), types.begin(), types.end());
}

tai_globaltype::tai_globaltype(ctor_globaltype_create_external, std::string_view name,
                               TWasmBasicType type, bool is_immutable)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(true),
      is_global(false),
      symbol(as_global_symbol(current_asm_data->reference_symbol_of_class(
          wasm_global_asm_symbol_class, name, AT_WASM_GLOBAL, false))) {
  symbol->set_global_type(type);
}

tai_globaltype::tai_globaltype(ctor_globaltype_create_local, std::string_view name,
                               TWasmBasicType type, bool is_immutable, tdef* def)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(false),
      is_global(false),
      symbol(as_global_symbol(current_asm_data->declare_symbol_of_class(
          wasm_global_asm_symbol_class, name, AB_LOCAL, AT_WASM_GLOBAL, def))) {
  symbol->set_global_type(type);
}

tai_globaltype::tai_globaltype(ctor_globaltype_create_global, std::string_view name,
                               TWasmBasicType type, bool is_immutable, tdef* def)
    : tai(ait_globaltype),
      global_name(name),
      value_type(type),
      immutable(is_immutable),
      is_external(false),
      is_global(true),
      symbol(as_global_symbol(current_asm_data->declare_symbol_of_class(
          wasm_global_asm_symbol_class, name, AB_GLOBAL, AT_WASM_GLOBAL, def))) {
  symbol->set_global_type(type);
}

TLinkedListItem* tai_globaltype::make_copy() const { return new tai_globaltype(*this); }

tai_functype::tai_functype(std::string_view name, TWasmFuncType* type, bool repeat_declaration)
    : tai(ait_functype),
      function_name(name),
      function_type(type),
      is_repeat_declaration(repeat_declaration) {}

tai_functype::tai_functype(const tai_functype& other)
    : tai(other),
      function_name(other.function_name),
      function_type(other.function_type == nullptr
                        ? nullptr
                        : new TWasmFuncType(ctor_wasmfunctype_create_copy{}, *other.function_type)),
      is_repeat_declaration(other.is_repeat_declaration) {}

TLinkedListItem* tai_functype::make_copy() const { return new tai_functype(*this); }

TLinkedListItem* tai_tagtype::make_copy() const { return new tai_tagtype(*this); }

TLinkedListItem* tai_import_module::make_copy() const { return new tai_import_module(*this); }

TLinkedListItem* tai_import_name::make_copy() const { return new tai_import_name(*this); }
