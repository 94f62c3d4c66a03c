// Stand-ins for the assembler-list units and the typed-constant builder
// until they are written.  No item class and no builder exist yet: what
// would need one reports the internal error of the missing owner.  The
// assembler data makes only jump labels, which are named as the target's
// assembler names them.

#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "symbols/symppu.h"

// ---------------------------------------------------------------------------
// Assembler data

TAsmData* current_asm_data = nullptr;

TAsmLabel* TAsmData::new_jump_label() {
  ++label_counter;
  labels.push_back(
      std::make_unique<TAsmLabel>(target_asm.label_prefix + "j" + std::to_string(label_counter)));
  return labels.back().get();
}

TAsmLabel* TAsmData::new_global_jump_label() {
  ++label_counter;
  labels.push_back(std::make_unique<TAsmLabel>(module_name_part + "$_Lj" +
                                               std::to_string(label_counter)));
  return labels.back().get();
}

// ---------------------------------------------------------------------------
// Typed-constant builder

void ttai_typedconstbuilder::emit_ordinal(uint64_t, tdef*) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_real(tfloattype, double, int64_t, tdef*) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_comp(int64_t, tdef*) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_address(bool, bool, uint32_t, tdef*) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_shortstring_record(const std::string&) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_ansistring(const char*, int32_t, uint16_t, tstringtype) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_widestring(const tcompilerwidestring*, uint16_t, bool,
                                             tstringtype) {
  report_internal_error(ie_typedconst_builder_missing);
}
void ttai_typedconstbuilder::emit_guid_record(const tguid&) {
  report_internal_error(ie_typedconst_builder_missing);
}

// ---------------------------------------------------------------------------
// Assembler items

// The end record is written in full; an item has no class to write it.
void write_item_to_unit_file(Tcompilerppufile& file, TLinkedListItem* item) {
  if (item != nullptr) report_internal_error(ie_asm_item_missing);
  file.write_byte(asm_item_record_marker);
  file.write_byte(0);
}

// Reads the end record in full; no item class is registered yet, so every
// other valid kind is the internal error of a kind without a class.
TLinkedListItem* load_item_from_unit_file(Tcompilerppufile& file) {
  if (file.read_byte() != asm_item_record_marker) report_internal_error(ie_asm_item_bad_marker);
  const uint8_t kind = file.read_byte();
  if (kind == 0) return nullptr;
  if (kind > asm_item_kind_max) report_internal_error(ie_asm_item_bad_kind);
  report_internal_error(ie_asm_item_no_class);
}

void build_item_deref_info(TLinkedListItem*) { report_internal_error(ie_asm_item_missing); }
void resolve_item_deref_info(TLinkedListItem*) { report_internal_error(ie_asm_item_missing); }
void count_section_item(TLinkedList&, TLinkedListItem*) {
  report_internal_error(ie_asm_item_missing);
}
