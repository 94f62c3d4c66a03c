#ifndef ZEK_WASM_AASMDEF_H
#define ZEK_WASM_AASMDEF_H

// The assembler data of the WebAssembly targets.  A data symbol that must
// be reachable indirectly (AT_DATA_FORCEINDIRECT) gets, when it is first
// defined, a companion cell named after it with "$indirect" appended that
// holds its address; references from other modules go through that cell.
//
//   init_aasmdef();  // every module's assembler data is a TAsmDataDef
//   current_asm_data->declare_symbol("TC_$U_$$_X", AB_GLOBAL, AT_DATA_FORCEINDIRECT, def);
//   // al_indirectglobals now holds "TC_$U_$$_X$indirect" in section
//   // "tc_$u_$$_x$indirect"

#include <string>
#include <string_view>

#include "asmlists/aasmdata.h"

class TAsmDataDef : public TAsmData {
public:
  TAsmDataDef(ctor_asmdata_create, const std::string& name_part)
      : TAsmData(ctor_asmdata_create{}, name_part) {}

  // The inherited declaration; then, for a symbol of typ
  // AT_DATA_FORCEINDIRECT bound AB_COMMON, AB_GLOBAL or AB_PRIVATE_EXTERN
  // that was not defined before, its "$indirect" companion in a read-only
  // section of its own in al_indirectglobals, recorded as a symbol the
  // current module defines.  Answers the declared symbol.
  TAsmSymbol* declare_symbol_of_class(const TAsmSymbolClass& symbol_class, std::string_view name,
                                      TAsmsymbind bind, TAsmsymtype typ, tdef* def) override;

private:
  void declare_indirect_companion(TAsmSymbol* symbol, tdef* def);
};

// Installs TAsmDataDef as the class of a module's assembler data, unless
// another class was installed before.
void init_aasmdef();

#endif
