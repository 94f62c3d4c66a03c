// Stand-ins for the assembler-list units and the typed-constant builder
// until they are written.  No item class exists yet: what would need one
// reports the internal error of the missing owner.  The builder records
// ordinals, character runs and records built on the fly as items of its
// finished list; the other kinds of data report that the builder is
// missing.  The assembler data makes jump labels, which are named as the
// target's assembler names them, and data symbols.

#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "driver/systems.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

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

TAsmSymbol* TAsmData::declare_symbol(const std::string& name, TAsmsymbind bind, TAsmsymtype typ,
                                     tdef* def) {
  symbols.push_back(std::make_unique<TAsmSymbol>(name, bind, typ, def));
  return symbols.back().get();
}

TAsmSymbol* TAsmData::declare_routine_symbol(tdef* def, const std::string& name, bool global) {
  TAsmsymbind bind = AB_LOCAL;
  if (global || active_settings.module_switch_set.contains(cs_profile))
    bind = AB_GLOBAL;
  else if (target_info.flags.contains(tf_supports_hidden_symbols))
    bind = AB_PRIVATE_EXTERN;
  return declare_symbol(name, bind, AT_FUNCTION, def);
}

std::vector<uint8_t> TAsmList::bytes() const {
  std::vector<uint8_t> image;
  for (const ttypedconstitem& item : items) {
    if (item.kind == tci_ordinal) {
      const int64_t size = item.def != nullptr ? item.def->byte_size() : 1;
      for (int64_t i = 0; i < size && i < 8; ++i)
        image.push_back(static_cast<uint8_t>(item.value >> (8 * i)));
    } else if (item.kind == tci_characters) {
      image.insert(image.end(), item.characters.begin(), item.characters.end());
    } else if (item.kind == tci_address) {
      // A named address is not known before linking: zeros stand for it.
      const uint64_t value = item.symbol_name.empty() ? item.value : 0;
      for (int64_t i = 0; i < 4; ++i) image.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Typed-constant builder

void ttai_typedconstbuilder::emit_ordinal(uint64_t value, tdef* def) {
  items.push_back({tci_ordinal, value, def, {}, {}});
}

void ttai_typedconstbuilder::emit_zero_terminated_chars(const char* characters, int32_t length) {
  ttypedconstitem item{tci_characters, 0, nullptr, {}, {}};
  if (length > 0) item.characters.assign(characters, static_cast<size_t>(length));
  item.characters.push_back('\0');
  items.push_back(std::move(item));
}

void ttai_typedconstbuilder::open_record_on_the_fly(std::string_view name, int8_t packing,
                                                    int32_t, int8_t min_alignment) {
  open_records.push_back({std::string(name), packing, min_alignment, items.size()});
  items.push_back({tci_record_start, 0, nullptr, {}, {}});
}

trecorddef* ttai_typedconstbuilder::close_record_on_the_fly() {
  if (open_records.empty()) report_internal_error(ie_typedconst_record_not_open);
  const topenrecord open = open_records.back();
  open_records.pop_back();
  trecorddef* record = crecorddef->create(ctor_def_create_compiler_record{}, open.name,
                                          open.packing, open.min_alignment);
  int32_t depth = 0;
  for (size_t i = open.first_item + 1; i < items.size(); ++i) {
    const ttypedconstitem& item = items[i];
    if (item.kind == tci_record_start) ++depth;
    if (item.kind == tci_record_end && --depth == 0) record->append_field("", item.def);
    if (depth != 0) continue;
    if (item.kind == tci_ordinal) {
      record->append_field("", item.def);
    } else if (item.kind == tci_characters) {
      tarraydef* text = carraydef->create(ctor_def_create{}, 0,
                                          static_cast<int32_t>(item.characters.size()) - 1,
                                          ptr_uint_def);
      text->assign_element_type(ansichar_def);
      if (text->owner == nullptr) record->member_table->add_def(text);
      record->append_field("", text);
    }
  }
  record->member_table->pad_to_alignment();
  items.push_back({tci_record_end, 0, record, {}, {}});
  return record;
}

std::unique_ptr<TAsmList> ttai_typedconstbuilder::finished_list(TAsmSymbol* symbol, tdef* def,
                                                                int32_t section_kind,
                                                                std::string_view section_name,
                                                                int32_t alignment) {
  if (!open_records.empty()) report_internal_error(ie_typedconst_record_left_open);
  auto list = std::make_unique<TAsmList>();
  list->symbol = symbol;
  list->definition = def;
  list->section_kind = section_kind;
  list->section_name = std::string(section_name);
  list->alignment = alignment;
  list->items = std::move(items);
  items.clear();
  return list;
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
// Typed-constant builder: aggregates, fields and addresses of structured
// typed constants

ttypedconstitem create_character_item(int32_t size, uint32_t code) {
  if (size == 1) return {tci_ordinal, code & 0xffu, byte_def, {}, {}};
  if (size == 2) return {tci_ordinal, code & 0xffffu, word_def, {}, {}};
  report_internal_error(ie_typedconst_character_size);
}

void ttai_typedconstbuilder::open_named_aggregate(tdef* def) {
  open_aggregates.push_back(def);
  items.push_back({tci_aggregate_start, 0, def, {}, {}});
}

void ttai_typedconstbuilder::close_named_aggregate(tdef* def) {
  if (open_aggregates.empty()) report_internal_error(ie_typedconst_aggregate_not_open);
  open_aggregates.pop_back();
  items.push_back({tci_aggregate_end, 0, def, {}, {}});
}

void ttai_typedconstbuilder::select_next_field(tfieldvarsym* field) {
  if (open_aggregates.empty()) report_internal_error(ie_typedconst_field_outside_aggregate);
  items.push_back({tci_field, 0, field->var_type, {}, field->display_name()});
}

void ttai_typedconstbuilder::emit_item(ttypedconstitem item, tdef* def) {
  item.def = def;
  items.push_back(std::move(item));
}

void ttai_typedconstbuilder::emit_procvar_item(ttypedconstitem item, tdef* def) {
  emit_item(std::move(item), def);
}

void ttai_typedconstbuilder::begin_address(tdef* def) {
  if (pending_address != nullptr) report_internal_error(ie_typedconst_address_pending);
  pending_address = def;
}

void ttai_typedconstbuilder::address_type_conversion(tdef*, tdef* to) {
  if (pending_address == nullptr) report_internal_error(ie_typedconst_address_not_begun);
  pending_address = to;
}

void ttai_typedconstbuilder::finish_address(std::string name, uint64_t value) {
  if (pending_address == nullptr) report_internal_error(ie_typedconst_address_not_begun);
  items.push_back({tci_address, value, pending_address, {}, std::move(name)});
  pending_address = nullptr;
}

void ttai_typedconstbuilder::finish_address_of_routine(tprocdef* routine) {
  finish_address(routine->assembler_name(), 0);
}

void ttai_typedconstbuilder::finish_address_of_static(tstaticvarsym* variable) {
  finish_address(variable->linker_name(), 0);
}

void ttai_typedconstbuilder::finish_address_of_named_symbol(const std::string& name) {
  finish_address(name, 0);
}

void ttai_typedconstbuilder::finish_address_as_ordinal(uint64_t value, tdef*) {
  finish_address(std::string(), value);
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

// ---------------------------------------------------------------------------
// Call-frame information

// Writes nothing: no call-frame-information writer exists yet.
void TAsmData::write_call_frame_information(TAsmList&) {}
