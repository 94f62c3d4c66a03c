/*
 * Gives a data symbol that must be reachable indirectly its address cell at the moment it is first
 * declared. The override leaves the declaration to the inherited routine and uses the was_defined
 * answer to decide whether a cell is due. The cell itself is declared as AT_DATA, which fails the
 * type test, so a companion never gets a companion of its own.
 */
#include "wasm/aasmdef.h"

#include <memory>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmtai.h"
#include "base/cutils.h"
#include "modules/fmodule.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ptr.h"

namespace {
const TClassOf<TAsmDataDef, TAsmDataClass> asm_data_def_class;
}  // namespace

TAsmSymbol* TAsmDataDef::declare_symbol_of_class(const TAsmSymbolClass& symbol_class,
                                                 std::string_view name, TAsmsymbind bind,
                                                 TAsmsymtype typ, tdef* def) {
  bool was_defined = false;
  TAsmSymbol* symbol = declare_symbol_of_class_ex(symbol_class, name, bind, typ, def, was_defined);
  // Declaring an already defined symbol again must not append a second cell for it.
  if (!was_defined && typ == AT_DATA_FORCEINDIRECT &&
      (bind == AB_COMMON || bind == AB_GLOBAL || bind == AB_PRIVATE_EXTERN))
    declare_indirect_companion(symbol, def);
  return symbol;
}

void TAsmDataDef::declare_indirect_companion(TAsmSymbol* symbol, tdef* def) {
  tdef* pointer = def != nullptr ? static_cast<tdef*>(tpointerdef::get_shared(def))
                                 : void_pointer;
  // The plain name goes in, but companion->name() carries the suffix, so the section and the
  // module record below use that.
  TAsmSymbol* companion = declare_symbol(symbol->name(), AB_INDIRECT, AT_DATA, pointer);
  ttcasmlistoptions options;
  options.include(tcalo_new_section);
  options.include(tcalo_make_dead_strippable);
  std::unique_ptr<ttai_typedconstbuilder> builder(
      typed_const_builder_class->create(ctor_tcb_create{}, options));
  builder->emit_item(tai_const::create_symbol_address_plus(symbol, 0), pointer);
  TAsmList* finished = builder->finished_list(companion, pointer, sec_rodata,
                                              lower_string(companion->name()),
                                              pointer->natural_alignment());
  std::unique_ptr<TAsmList>& target = lists[al_indirectglobals];
  if (target == nullptr) target = std::make_unique<TAsmList>();
  target->append_list(*finished);
  if (current_module != nullptr)
    current_module->declare_defined_asm_symbol(companion->name(), AB_INDIRECT, AT_DATA);
}

void init_aasmdef() {
  // A second call changes nothing, because asm_data_class no longer points to the base class.
  if (asm_data_class == &asm_data_base_class) asm_data_class = &asm_data_def_class;
}
