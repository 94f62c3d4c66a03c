#ifndef ZEK_WASM_AASMCPU_H
#define ZEK_WASM_AASMCPU_H

// The WebAssembly instruction and directive items.  The compiler's start
// and end call the table set-up and release; WebAssembly instructions need
// no tables, so both do nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "asmlists/aasmbase.h"
#include "asmlists/aasmtai.h"
#include "wasm/wasmtypes.h"

void init_instruction_tables();
void done_instruction_tables();

// What an export or import names: a function, a table, the memory or a
// global.
enum TImpExpType : uint8_t { ie_Func, ie_Table, ie_Memory, ie_Global };

// Exports the entity named `internal_name` under `export_name`; kept in a
// module's al_exports list.
class tai_export_name : public tai {
public:
  tai_export_name(std::string exported, std::string internal, TImpExpType what)
      : tai(ait_export_name),
        export_name(std::move(exported)),
        internal_name(std::move(internal)),
        export_kind(what) {}
  TLinkedListItem* make_copy() const override;

  std::string export_name;
  std::string internal_name;
  TImpExpType export_kind;

protected:
  tai_export_name(const tai_export_name&) = default;
};

// ---------------------------------------------------------------------------
// Module declarations

// A global and another value type given to it: a global has one type.
inline constexpr int32_t ie_wasm_global_type_changed = 2024022503;
// A global's declaration met a symbol of the name that is no WebAssembly
// global symbol.
inline constexpr int32_t ie_wasm_global_symbol_class = 2026138101;

// The assembler symbol of a WebAssembly global, which carries its value
// type (wbt_Unknown until one is recorded).
class TWasmGlobalAsmSymbol : public TAsmSymbol {
public:
  TWasmGlobalAsmSymbol(ctor_asmsym_create, TZEHashObjectList* dictionary, std::string_view name,
                       TAsmsymbind symbol_bind, TAsmsymtype symbol_type)
      : TAsmSymbol(ctor_asmsym_create{}, dictionary, name, symbol_bind, symbol_type) {}

  // Records the value type; the same type again changes nothing, another
  // one once a type is recorded is internal error 2024022503.
  void set_global_type(TWasmBasicType type);

  TWasmBasicType global_type = wbt_Unknown;

protected:
  const TAsmSymbolClass& own_class() const override;
};

extern const TAsmSymbolClass& wasm_global_asm_symbol_class;

// The value types of a routine's locals in index order, after its
// parameters.
class tai_local : public tai {
public:
  explicit tai_local(TWasmLocalsDynArray types) : tai(ait_local), locals(std::move(types)) {}
  TLinkedListItem* make_copy() const override;

  void add_local(TWasmBasicType type) { locals.push_back(type); }
  void add_locals(const TWasmLocalsDynArray& types);

  TWasmLocalsDynArray locals;

protected:
  tai_local(const tai_local&) = default;
};

struct ctor_globaltype_create_external {};
struct ctor_globaltype_create_local {};
struct ctor_globaltype_create_global {};

// A global's value type and mutability.  Each form finds or makes the
// global's symbol in the current assembler data and records the type on
// it: an external one is a reference (imported from outside the module),
// a local or global one a declaration bound AB_LOCAL or AB_GLOBAL.
class tai_globaltype : public tai {
public:
  tai_globaltype(ctor_globaltype_create_external, std::string_view name, TWasmBasicType type,
                 bool is_immutable);
  tai_globaltype(ctor_globaltype_create_local, std::string_view name, TWasmBasicType type,
                 bool is_immutable, tdef* def);
  tai_globaltype(ctor_globaltype_create_global, std::string_view name, TWasmBasicType type,
                 bool is_immutable, tdef* def);
  TLinkedListItem* make_copy() const override;

  std::string global_name;
  TWasmBasicType value_type;
  bool immutable;
  bool is_external;
  bool is_global;
  TWasmGlobalAsmSymbol* symbol;  // owned by the assembler data

protected:
  tai_globaltype(const tai_globaltype&) = default;
};

// A function's signature.  is_repeat_declaration: the item repeats at
// module level what the entry code of a routine of this module declares.
class tai_functype : public tai {
public:
  // Takes the signature over.
  tai_functype(std::string_view name, TWasmFuncType* type, bool repeat_declaration);
  // A copy holds a copy of the signature.
  TLinkedListItem* make_copy() const override;

  std::string function_name;
  std::unique_ptr<TWasmFuncType> function_type;
  bool is_repeat_declaration;

protected:
  tai_functype(const tai_functype& other);
};

// An exception tag and the value types the exception carries.
class tai_tagtype : public tai {
public:
  tai_tagtype(std::string_view name, TWasmResultType param_types)
      : tai(ait_tagtype), tag_name(name), params(std::move(param_types)) {}
  TLinkedListItem* make_copy() const override;

  std::string tag_name;
  TWasmResultType params;

protected:
  tai_tagtype(const tai_tagtype&) = default;
};

// The module a symbol is imported from.
class tai_import_module : public tai {
public:
  tai_import_module(std::string_view symbol, std::string_view module)
      : tai(ait_import_module), symbol_name(symbol), module_name(module) {}
  TLinkedListItem* make_copy() const override;

  std::string symbol_name;
  std::string module_name;

protected:
  tai_import_module(const tai_import_module&) = default;
};

// The name under which a symbol is imported.
class tai_import_name : public tai {
public:
  tai_import_name(std::string_view symbol, std::string_view name)
      : tai(ait_import_name), symbol_name(symbol), import_name(name) {}
  TLinkedListItem* make_copy() const override;

  std::string symbol_name;
  std::string import_name;

protected:
  tai_import_name(const tai_import_name&) = default;
};

#endif
