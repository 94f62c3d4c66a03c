// The typed-constant builder's separate data blocks, linker-assembled
// vectors, indirect pointers and data labels, and its string, array,
// ordinal and address constants.

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "base/comphook.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Writes constants that need storage of their own or a computed address. A string body goes
// through begin_separate_data, which hands out a second builder and a label, and
// end_separate_data, which appends that builder's finished list to the target; the owning builder
// then emits a pointer from the returned label and offset. An address expression runs from
// begin_address through steps that gather one 32-bit offset to a finishing call that emits it.
// Symbols, labels and module lists come from current_asm_data, which must be set beforehand.
TAsmData& asm_data() {
  if (current_asm_data == nullptr) report_internal_error(ie_typedconst_builder_missing);
  return *current_asm_data;
}

// Creates the list on first use, so callers can append without asking whether the module already
// has one of this type.
TAsmList& module_list(TAsmListType type) {
  std::unique_ptr<TAsmList>& list = asm_data().lists[type];
  if (list == nullptr) list = std::make_unique<TAsmList>();
  return *list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Indirect pointers

void ttai_typedconstbuilder::add_indirect_symbol(TAsmSymbol* symbol, tdef* def,
                                                 TAsmSectiontype section,
                                                 std::string_view section_name, int32_t,
                                                 ttcasmlistoptions list_options) {
  if (!list_options.contains(tcalo_data_force_indirect) || symbol == nullptr) return;
  // Just global and common data symbols get a pointer; a local symbol or one for a routine is
  // passed over without an error.
  if ((symbol->bind != AB_COMMON && symbol->bind != AB_GLOBAL) || symbol->typ != AT_DATA) return;
  tdef* pointer = tpointerdef::get_shared(def);
  TAsmSymbol* indirect = asm_data().declare_symbol(symbol->name(), AB_INDIRECT, AT_DATA, pointer);
  // Read-only data passes its own section name on to the pointer; for other data the pointer's
  // section is named after the indirect symbol in lower case.
  const std::string name =
      section == sec_rodata ? std::string(section_name) : lower_string(indirect->name());
  // tcalo_data_force_indirect is left out on purpose: the nested finished_list comes back to this
  // function, which then returns at once instead of making a pointer to the pointer.
  ttcasmlistoptions indirect_options;
  indirect_options.include(tcalo_new_section);
  indirect_options.include(tcalo_make_dead_strippable);
  std::unique_ptr<ttai_typedconstbuilder> builder = new_builder(indirect_options);
  builder->emit_item(tai_const::create_symbol_address_plus(symbol, 0), pointer);
  TAsmList* finished =
      builder->finished_list(indirect, pointer, sec_rodata, name, pointer->natural_alignment());
  // The finished list belongs to the local builder, so its items must move to the module's list
  // before this function returns.
  module_list(al_indirectglobals).append_list(*finished);
  indirect->add_reference();
  if (current_module != nullptr)
    current_module->declare_defined_asm_symbol(indirect->name(), AB_INDIRECT, AT_DATA);
}

// ---------------------------------------------------------------------------
// Linker-assembled vectors

void ttai_typedconstbuilder::wrap_list_as_vector_item(tdef* def, std::string_view base_name,
                                                      std::string_view item_name,
                                                      TSymtable* table, int32_t alignment,
                                                      ttcasmlistoptions list_options) {
  // Has to be set before wrap_list_in_section runs, which refuses the vector options while it is
  // false.
  vector_names_made = true;
  std::string own_name;
  // When the target supplies a name of its own, the data goes to a user section and the names
  // built below are not used.
  const bool own = target_vector_item_name(base_name, table, list_options, own_name);
  const TAsmSectiontype section = own ? sec_user : sec_data;
  ttcdeadstripsectionsymboloptions symbol_options;
  symbol_options.include(tcdssso_define);
  if (list_options.contains(tcalo_is_public_asm)) symbol_options.include(tcdssso_register_asmsym);
  if (list_options.contains(tcalo_data_force_indirect))
    symbol_options.include(tcdssso_use_indirect);
  TAsmSymbol* symbol = nullptr;
  std::string section_name = own_name;
  const bool is_start = list_options.contains(tcalo_vectorized_dead_strip_start);
  if (is_start) {
    if (!item_name.empty()) report_internal_error(ie_tcb_vector_start_item_name);
    symbol = vector_start_symbol(base_name, table, symbol_options);
    // The suffixes 1_START, 2_ with the item name, and 3_END sort in this order, so a linker that
    // arranges sections by name puts the start symbol first and the end symbol last.
    if (!own) section_name = build_assembler_name(base_name, table, "1_START");
  } else if (list_options.contains(tcalo_vectorized_dead_strip_end)) {
    if (!item_name.empty()) report_internal_error(ie_tcb_vector_end_item_name);
    symbol = vector_end_symbol(base_name, table, symbol_options);
    if (!own) section_name = build_assembler_name(base_name, table, "3_END");
  } else if (list_options.contains(tcalo_vectorized_dead_strip_item)) {
    symbol = asm_data().declare_symbol(
        build_assembler_name(base_name, table, item_name), AB_GLOBAL,
        list_options.contains(tcalo_data_force_indirect) ? AT_DATA_FORCEINDIRECT : AT_DATA, def);
    if (list_options.contains(tcalo_is_public_asm) && current_module != nullptr)
      current_module->declare_defined_asm_symbol_of(*symbol);
    if (!own) section_name = build_assembler_name(base_name, table, "2_" + std::string(item_name));
  }
  // Without one of the three vector options no branch above has chosen a symbol.
  if (symbol == nullptr) report_internal_error(ie_tcb_vector_not_finished_as_vector);
  note_symbol_in_module(symbol, section_name);
  // With a section for each item the linker can keep or drop items singly. Otherwise the start
  // part opens the one section and the rest follows inside it, so the parts must then be written
  // in the order start, items, end.
  if (vector_items_need_own_section()) {
    list_options.include(tcalo_new_section);
    list_options.include(tcalo_make_dead_strippable);
  } else {
    list_options.exclude(tcalo_new_section);
    list_options.exclude(tcalo_make_dead_strippable);
    if (is_start) list_options.include(tcalo_new_section);
  }
  wrap_list_in_section(symbol, def, section, section_name, alignment, list_options);
}

// With tcdssso_define the symbol is created here; without it the code refers to one defined
// elsewhere. The module is told accordingly, through its defined or its referenced symbols.
TAsmSymbol* ttai_typedconstbuilder::vector_boundary_symbol(
    std::string_view base_name, TSymtable* table,
    ttcdeadstripsectionsymboloptions symbol_options, bool start) {
  const std::string name = build_assembler_name(base_name, table, start ? "START" : "END");
  const bool indirect = symbol_options.contains(tcdssso_use_indirect);
  TAsmSymbol* symbol;
  if (symbol_options.contains(tcdssso_define)) {
    symbol = asm_data().declare_symbol(name, AB_GLOBAL,
                                       indirect ? AT_DATA_FORCEINDIRECT : AT_DATA, void_pointer);
    if (symbol_options.contains(tcdssso_register_asmsym) && current_module != nullptr)
      current_module->declare_defined_asm_symbol_of(*symbol);
  } else {
    symbol = asm_data().reference_symbol(name, AT_DATA, indirect);
    if (symbol_options.contains(tcdssso_register_asmsym) && current_module != nullptr)
      current_module->declare_referenced_asm_symbol_of(*symbol);
  }
  return symbol;
}

// A result of false makes wrap_list_as_vector_item build the section names itself; with true it
// would take name as it is.
bool ttai_typedconstbuilder::target_vector_item_name(std::string_view, TSymtable*,
                                                     ttcasmlistoptions, std::string& name) {
  name.clear();
  return false;
}

TAsmSymbol* ttai_typedconstbuilder::vector_start_symbol(
    std::string_view base_name, TSymtable* table, ttcdeadstripsectionsymboloptions symbol_options) {
  return vector_boundary_symbol(base_name, table, symbol_options, true);
}

TAsmSymbol* ttai_typedconstbuilder::vector_end_symbol(
    std::string_view base_name, TSymtable* table, ttcdeadstripsectionsymboloptions symbol_options) {
  return vector_boundary_symbol(base_name, table, symbol_options, false);
}

// Section-wise smart linking drops whole sections, so an item can be dropped on its own just when
// it has its own section.
bool ttai_typedconstbuilder::vector_items_need_own_section() {
  return target_info.flags.contains(tf_smartlink_sections);
}

void ttai_typedconstbuilder::note_symbol_in_module(TAsmSymbol* symbol, std::string_view) {
  if (current_module != nullptr && symbol != nullptr)
    current_module->noted_symbol_names.append_string(symbol->name());
}

// ---------------------------------------------------------------------------
// Labels and separate data

TAsmLabel* ttai_typedconstbuilder::new_constant_data_label() {
  // Smart linking by library splits the output into several object files, so the label has to be
  // global to be reached from another of them.
  TAsmLabel* label = nullptr;
  if (smartlinking_on() && smartlink_by_library())
    asm_data().new_global_data_label(label);
  else
    asm_data().new_data_label(label);
  return label;
}

TAsmLabel* ttai_typedconstbuilder::new_smartlinkable_data_label() {
  return new_constant_data_label();
}

// Returns an index because section_infos can grow, which may move its entries and would leave a
// pointer dangling. A result of -1 means that this section kind has not been used yet.
int32_t ttai_typedconstbuilder::find_section_info(TAsmSectiontype section) const {
  for (size_t i = 0; i < section_infos.size(); ++i)
    if (section_infos[i].kind == section) return static_cast<int32_t>(i);
  return -1;
}

// Opens a block of data beside this builder's own list. Blocks do not nest, so end_separate_data
// must come before the next call. The target list is remembered beyond the end of a block, which
// ties the later blocks of this builder to the same list.
void ttai_typedconstbuilder::begin_separate_data(TAsmList* target, TAsmSectiontype section,
                                                 std::string_view section_name,
                                                 std::unique_ptr<ttai_typedconstbuilder>& builder,
                                                 TAsmLabel*& label) {
  if (separate_data_section != sec_none) report_internal_error(ie_typedconst_nested_separate);
  ttcasmlistoptions block_options;
  block_options.include(tcalo_is_lab);
  block_options.include(tcalo_new_section);
  separate_data_section = section;
  label = nullptr;
  int32_t info = find_section_info(section);
  if (info < 0) {
    // Dead stripping is requested at most with the first block of a section kind, and under
    // library smart linking just with the first block of all. Later blocks therefore make no new
    // cut in the object file.
    if (smartlinking_on() && (!smartlink_by_library() || section_infos.empty()))
      block_options.include(tcalo_make_dead_strippable);
    section_infos.push_back({std::string(), section});
    info = static_cast<int32_t>(section_infos.size()) - 1;
  }
  // The first block under cs_create_smart takes its label from new_constant_data_label, the others
  // take theirs from new_smartlinkable_data_label below. A null target is an error on either path,
  // and so is a change of target.
  if (separate_data_target == nullptr &&
      active_settings.module_switch_set.contains(cs_create_smart)) {
    if (target == nullptr) report_internal_error(ie_tcb_smart_target_missing);
    label = new_constant_data_label();
  } else if ((separate_data_target != nullptr && separate_data_target != target) ||
             target == nullptr) {
    report_internal_error(ie_tcb_other_target_list);
  }
  separate_data_target = target;
  if (label == nullptr) label = new_smartlinkable_data_label();
  tinternal_data_section_info& entry = section_infos[static_cast<size_t>(info)];
  // The first block settles the section name for its kind, from the argument or else from its own
  // label, and later blocks reuse it. A later call may leave the name empty, but a different name
  // is an error.
  if (entry.name.empty())
    entry.name = section_name.empty() ? label->name() : std::string(section_name);
  else if (!section_name.empty() && entry.name != section_name)
    report_internal_error(ie_tcb_section_name_differs);
  builder = new_builder(block_options);
}

void ttai_typedconstbuilder::end_separate_data(std::unique_ptr<ttai_typedconstbuilder>& builder,
                                               TAsmLabel* label, tdef* def, int32_t alignment) {
  const int32_t info = find_section_info(separate_data_section);
  const std::string name = info >= 0 ? section_infos[static_cast<size_t>(info)].name : "";
  TAsmList* finished = builder->finished_list(label, def, separate_data_section, name, alignment);
  // The finished list is part of the builder, so it has to be appended before reset destroys it.
  // Going back to sec_none is what allows the next block to begin.
  separate_data_target->append_list(*finished);
  builder.reset();
  separate_data_section = sec_none;
}

// ---------------------------------------------------------------------------
// Strings

int32_t ttai_typedconstbuilder::string_record_header_size(tstringtype kind, bool windows_like) {
  // Two 2-byte fields, code page and element size, come before a reference count and a length of
  // the size of size_sint_def: 4 + 2 * 8 = 20 bytes on a 64-bit target, 4 + 2 * 4 = 12 on a 32-bit
  // one. Other kinds, Windows wide strings among them, give 0.
  if (kind == st_ansistring || kind == st_unicodestring || (kind == st_widestring && !windows_like))
    return 2 * static_cast<int32_t>(size_sint_def->byte_size()) + 4;
  return 0;
}

// The distance to add to the label to reach the first character. With 0 the label itself is placed
// directly in front of the characters, and a second label takes over the start of the record.
int32_t ttai_typedconstbuilder::string_label_offset(tstringtype kind, bool windows_like) {
  // The labels of string bodies point at the start of their record here.
  return string_record_header_size(kind, windows_like);
}

// The length belongs in the name because it shapes the layout: an ansistring of 5 characters gives
// ansistrrec5. Strings of equal length can then share a record type through the name lookup in
// open_record_on_the_fly.
std::string ttai_typedconstbuilder::string_record_type_name(tstringtype kind, bool windows_like,
                                                            int64_t length) {
  std::string name;
  if (kind == st_ansistring)
    name = "ansistrrec";
  else if ((kind == st_widestring || kind == st_unicodestring) && windows_like)
    name = "widestrrec";
  else if (kind == st_widestring || kind == st_unicodestring)
    name = "unicodestrrec";
  else
    report_internal_error(ie_tcb_string_record_kind);
  return name + std::to_string(length);
}

// Outside Windows a wide string is handled as a unicode string, so both kinds yield the same type
// there.
tdef* ttai_typedconstbuilder::string_type_of_kind(tstringtype kind, bool windows_like) {
  switch (kind) {
    case st_ansistring:
      return ansistring_def;
    case st_unicodestring:
      return unicodestring_def;
    case st_widestring:
      return windows_like ? widestring_def : unicodestring_def;
    default:
      report_internal_error(ie_tcb_string_type_kind);
  }
}

// Leaves the record open, so the caller has to add the characters and close it. On return label
// names the start of the record and must go to end_separate_data, while the result tells where the
// characters begin.
tasmlabofs ttai_typedconstbuilder::emit_string_header(ttai_typedconstbuilder& builder,
                                                      tstringtype kind, int64_t length,
                                                      uint16_t code_page, TAsmLabel*& label) {
  TAsmLabel* first_label = label;
  // A field packing of 1 keeps the header free of gaps, which the fixed size from
  // string_record_header_size relies on.
  builder.open_record_on_the_fly("$" + string_record_type_name(kind, false, length), 1, 4, 1);
  const int32_t offset = string_label_offset(kind, false);
  int32_t element_size = 0;
  tdef* char_pointer_def = nullptr;
  if (kind == st_ansistring) {
    element_size = 1;
    char_pointer_def = char_pointer;
  } else if (kind == st_unicodestring || kind == st_widestring) {
    element_size = 2;
    char_pointer_def = widechar_pointer;
  } else {
    report_internal_error(ie_tcb_string_header_kind);
  }
  builder.emit_item(tai_const::create_int16(code_page), word_def);
  builder.emit_item(tai_const::create_int16(static_cast<uint16_t>(element_size)), word_def);
  // A reference count of -1 marks a constant string, which the run-time library neither counts nor
  // frees.
  builder.emit_item(tai_const::create_ptrsized_int(-1), size_sint_def);
  builder.emit_item(tai_const::create_ptrsized_int(static_cast<int32_t>(length)), size_sint_def);
  int64_t counted = 4 + 2 * size_sint_def->byte_size();
  if (offset == 0) {
    // A label takes no bytes and no field of the record.
    (void)char_pointer_def;
    builder.append_item(new tai_label(label));
    counted = 0;
    TAsmLabel* record_label = nullptr;
    // The first label now sits in front of the characters, so the symbol that wraps the whole
    // record needs a name of its own, made by adding $strlab.
    record_label = new TAsmLabel(ctor_asmsym_create{}, &asm_data().symbol_dictionary,
                                 label->name() + "$strlab", label->bind, AT_DATA);
    label = record_label;
  }
  // Ties the emitted fields to the computed offset. If a header field were added or resized in one
  // place alone, string pointers would miss the first character.
  if (counted != offset) report_internal_error(ie_tcb_string_header_size);
  return {first_label, offset};
}

// Writes header, text and closing zero as one record in a separate block. The result is what
// emit_string_pointer needs to refer to it, and this builder's own list is left unchanged.
tasmlabofs ttai_typedconstbuilder::emit_ansistring_data(TAsmList* target, const char* characters,
                                                        int32_t length, uint16_t code_page) {
  std::unique_ptr<ttai_typedconstbuilder> block;
  TAsmLabel* label = nullptr;
  begin_separate_data(target, sec_rodata_norel, "", block, label);
  const tasmlabofs result = emit_string_header(*block, st_ansistring, length, code_page, label);
  // One element more than the text, for the zero that the last argument of create_from_buffer asks
  // for: a text of 5 characters fills an array of 6.
  tdef* text_def = tarraydef::get_shared_plain(ansichar_def, length + 1);
  block->open_aggregate(text_def, false);
  block->emit_item(tai_string::create_from_buffer(characters, length, true), text_def);
  block->close_aggregate(text_def, false);
  trecorddef* record = block->close_record_on_the_fly();
  // Takes label as emit_string_header left it; result keeps the label for the characters, and the
  // two differ when the label offset is 0.
  end_separate_data(block, label, record, clamp_const_alignment(void_pointer->natural_alignment()));
  return result;
}

tasmlabofs ttai_typedconstbuilder::emit_widestring_data(TAsmList* target,
                                                        const tcompilerwidestring& text,
                                                        uint16_t code_page, bool windows_like) {
  // The characters are written as 16-bit items, so a wide character type of another size would not
  // match the array built from it.
  if (widechar_def->byte_size() != 2) report_internal_error(ie_tcb_widechar_size);
  std::unique_ptr<ttai_typedconstbuilder> block;
  TAsmLabel* label = nullptr;
  begin_separate_data(target, sec_rodata_norel, "", block, label);
  const int64_t length = text.length;
  tasmlabofs result{label, 0};
  if (windows_like) {
    block->open_record_on_the_fly("$" + string_record_type_name(st_widestring, true, length), 4, 4,
                                  static_cast<int8_t>(target_info.alignment.record_align_min));
    // A Windows wide string stores its length in bytes and not in characters, so 5 characters give
    // 10, and it has no reference count.
    block->emit_item(tai_const::create_int32(static_cast<int32_t>(length * 2)), longint_def);
    if (string_label_offset(st_widestring, true) != 0)
      report_internal_error(ie_tcb_windows_string_offset);
    block->append_item(new tai_label(label));
    // result already holds the label placed in front of the characters. The start of the record, 4
    // bytes earlier, gets a second label, which end_separate_data uses to wrap the block.
    label = new TAsmLabel(ctor_asmsym_create{}, &asm_data().symbol_dictionary,
                          label->name() + "$strlab", label->bind, AT_DATA);
  } else {
    result = emit_string_header(*block, st_unicodestring, length, code_page, label);
  }
  tdef* text_def = tarraydef::get_shared_plain(widechar_def, static_cast<int32_t>(length + 1));
  block->open_aggregate(text_def, false);
  for (int64_t i = 0; i < length; ++i)
    block->emit_item(tai_const::create_int16(text.data[static_cast<size_t>(i)]), widechar_def);
  // The characters go out one by one here, so the closing zero needs its own item. For an empty
  // text it is the sole element of the array.
  block->emit_item(tai_const::create_int16(0), widechar_def);
  block->close_aggregate(text_def, false);
  trecorddef* record = block->close_record_on_the_fly();
  end_separate_data(block, label, record, clamp_const_alignment(void_pointer->natural_alignment()));
  return result;
}

// Takes the result of emit_ansistring_data or emit_widestring_data; kind and windows_like should
// be those the data was written with, since they choose the type of the pointer.
void ttai_typedconstbuilder::emit_string_pointer(const tasmlabofs& data, tstringtype kind,
                                                 bool windows_like) {
  tdef* string_def = string_type_of_kind(kind, windows_like);
  emit_item(tai_const::create_symbol_address_plus(data.label, data.offset), string_def);
}

void ttai_typedconstbuilder::emit_label_address(TAsmLabel* label, int32_t offset, tdef* def) {
  emit_item(tai_const::create_symbol_address_plus(label, offset), def);
}

// Writes the length byte and then the text into one array: abc becomes 3, a, b, c in 4 bytes,
// without a closing zero. An empty text gives the single byte 0.
tdef* ttai_typedconstbuilder::emit_shortstring_record(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  tdef* def = tarraydef::get_shared_plain(ansichar_def, length + 1);
  open_aggregate(def, false);
  emit_item(tai_const::create_int8(static_cast<uint8_t>(length)), byte_def);
  if (length != 0)
    emit_item(tai_string::create_from_buffer(text.data(), length, false),
              tarraydef::get_shared_plain(ansichar_def, length));
  close_aggregate(def, false);
  return def;
}

// An empty text is emitted as one character of value 0 with the plain character type instead of an
// array type, so callers have to take the type from the result.
tdef* ttai_typedconstbuilder::emit_zero_terminated_chars(const char* characters, int32_t length) {
  if (length == 0) {
    emit_item(tai_const::create_int8(0), ansichar_def);
    return ansichar_def;
  }
  tdef* def = tarraydef::get_shared_plain(ansichar_def, length + 1);
  open_aggregate(def, false);
  emit_item(tai_string::create_from_buffer(characters, length, true), def);
  close_aggregate(def, false);
  return def;
}

// The pool entry keeps the label of the data. The first request for a text writes it to the
// module's typed constants, and later requests for the same text just emit another address.
void ttai_typedconstbuilder::emit_pooled_shortstring_address(std::string_view text) {
  THashSet* pool = asm_data().constant_pool(sp_shortstr);
  THashSetItem* entry = pool->lookup_or_insert(text.data(), static_cast<int32_t>(text.size()));
  if (entry->data == nullptr) {
    TAsmLabel* label = nullptr;
    asm_data().new_global_data_label(label);
    ttcasmlistoptions pool_options;
    pool_options.include(tcalo_is_lab);
    pool_options.include(tcalo_make_dead_strippable);
    pool_options.include(tcalo_apply_constalign);
    std::unique_ptr<ttai_typedconstbuilder> builder = new_builder(pool_options);
    const auto length = static_cast<int32_t>(text.size());
    // Two bytes more than the text, for the length in front and the zero behind: abc takes 5
    // bytes, namely 3, the three letters and 0. The emitted address is that of the length byte.
    tdef* def = tarraydef::get_shared_plain(ansichar_def, length + 2);
    std::string bytes;
    bytes.reserve(text.size() + 2);
    bytes.push_back(static_cast<char>(static_cast<uint8_t>(length)));
    bytes.append(text);
    bytes.push_back('\0');
    builder->open_aggregate(def, false);
    builder->emit_item(tai_string::create_from_buffer(bytes.data(), length + 2, false), def);
    builder->close_aggregate(def, false);
    TAsmList* finished =
        builder->finished_list(label, def, sec_rodata_norel, label->name(), clamp_const_alignment(4));
    module_list(al_typedconsts).append_list(*finished);
    entry->data = label;
    label->add_reference();
  }
  emit_item(tai_const::create_symbol_address_plus(static_cast<TAsmLabel*>(entry->data), 0),
            char_pointer);
}

// ---------------------------------------------------------------------------
// GUIDs, ordinals, routines and dynamic arrays

void ttai_typedconstbuilder::emit_guid_record(const tguid& guid) {
  tdef* def = tguid_def;
  auto* record = static_cast<tabstractrecorddef*>(def);
  auto field = [&](const char* name) -> tfieldvarsym* {
    tsym* sym = record->member_table->find_symbol(TSymtable::make_key(name));
    if (sym == nullptr || sym->kind != fieldvarsym) report_internal_error(ie_tcb_field_path_not_record);
    return static_cast<tfieldvarsym*>(sym);
  };
  open_named_aggregate(def);
  select_next_field(field("DATA1"));
  emit_item(tai_const::create_int32(static_cast<int32_t>(guid.d1)), ulong_def);
  select_next_field(field("DATA2"));
  emit_item(tai_const::create_int16(guid.d2), word_def);
  select_next_field(field("DATA3"));
  emit_item(tai_const::create_int16(guid.d3), word_def);
  tfieldvarsym* data4 = field("DATA4");
  select_next_field(data4);
  tdef* bytes_def = data4->var_type;
  // The last field is an array and gets an aggregate of its own inside the record, which must be
  // closed before the record is.
  open_named_aggregate(bytes_def);
  for (uint8_t b : guid.d4) emit_item(tai_const::create_int8(b), byte_def);
  close_named_aggregate(bytes_def);
  close_named_aggregate(def);
}

// Chooses the item by the size of the type and cuts the value to that width: 300 in a 1-byte type
// is stored as 44. A range check is therefore up to the caller. Sizes other than 1, 2, 4 and 8
// raise the error.
void ttai_typedconstbuilder::emit_ordinal(int64_t value, tdef* def) {
  switch (def->byte_size()) {
    case 1:
      emit_item(tai_const::create_int8(static_cast<uint8_t>(value)), def);
      break;
    case 2:
      emit_item(tai_const::create_int16(static_cast<uint16_t>(value)), def);
      break;
    case 4:
      emit_item(tai_const::create_int32(static_cast<int32_t>(value)), def);
      break;
    case 8:
      emit_item(tai_const::create_int64(value), def);
      break;
    default:
      report_internal_error(ie_typedconst_ordinal_size);
  }
}

// The pc_address_only form asks for a type that is just a code address, so emit_item can treat the
// value as a simple one.
void ttai_typedconstbuilder::emit_routine_address(tprocdef* routine) {
  emit_item(tai_const::create_named_symbol_address_of_type(routine->assembler_name(), AT_FUNCTION, 0),
            tprocvardef::get_shared(routine, pc_address_only));
}

// Opens a record and leaves it open for the elements, to be completed by finish_dynarray_constant.
// The place behind the reference count of -1 is reserved, as the element count is not known yet.
// label may come back changed to name the start of the record; the returned label together with
// dynarray_label_offset leads to the elements.
TAsmLabel* ttai_typedconstbuilder::emit_dynarray_header(tdef* label_def, TAsmLabel*& label,
                                                        ttypedconstplaceholder*& placeholder) {
  TAsmLabel* first_label = label;
  open_record_on_the_fly("", 1, 4, 1);
  const int32_t offset = dynarray_label_offset();
  emit_item(tai_const::create_ptrsized_int(-1), ptr_sint_def);
  placeholder = reserve_placeholder(size_sint_def);
  int64_t counted = ptr_sint_def->byte_size() + size_sint_def->byte_size();
  if (offset == 0) {
    // A label takes no bytes and no field of the record.
    (void)label_def;
    append_item(new tai_label(label));
    counted = 0;
    label = new TAsmLabel(ctor_asmsym_create{}, &asm_data().symbol_dictionary,
                          label->name() + "$dynarrlab", label->bind, AT_DATA);
  }
  // The same guard as for strings: the bytes emitted in front of the elements must equal the
  // offset that users of the label add.
  if (counted != offset) report_internal_error(ie_typedconst_dynarray_header_size);
  return first_label;
}

// The header holds the highest index and not the count, so 5 elements store 4. The placeholder is
// used up and deleted, and the caller's pointer is set to null.
trecorddef* ttai_typedconstbuilder::finish_dynarray_constant(tdef* def, int64_t element_count,
                                                             ttypedconstplaceholder*& placeholder,
                                                             TAsmLabel* end_label) {
  placeholder->replace_with(tai_const::create_ptrsized_int(static_cast<int32_t>(element_count - 1)),
                            size_sint_def);
  delete placeholder;
  placeholder = nullptr;
  (void)def;
  // With an offset of 0 the label of the elements was put into the list by hand, so its end marker
  // has to be too; wrap_list_in_section ends just the symbol of the whole record.
  if (dynarray_label_offset() == 0) append_item(new tai_symbol_end(end_label));
  return close_record_on_the_fly();
}

// ---------------------------------------------------------------------------
// Address expressions

void ttai_typedconstbuilder::end_address() {
  pending_address_offset = tcb_no_address_pending;
  pending_address_def = nullptr;
}

// The padding goes in before the offset becomes pending, since emit_item leaves it out for the
// value that ends the expression. Expressions do not nest: a second begin before a finishing call
// is an error.
void ttai_typedconstbuilder::begin_address(tdef* def) {
  if (address_pending()) report_internal_error(ie_typedconst_address_pending);
  if (current_aggregate() != nullptr && innermost_is_padded_record()) pad_before_next_field(def);
  pending_address_offset = 0;
  pending_address_def = def;
}

// Adds the index, counted from the low bound, times the element size: with 4-byte elements, low
// bound 1 and index 3, an offset of 8 becomes 8 + 4 * 2 = 16. Input that cannot be used gives a
// message and leaves the offset as it was, with the address still pending.
void ttai_typedconstbuilder::address_add_index(tdef* array_def, const Tconstexprint& index) {
  int64_t element_size = 1;
  int64_t low = 0;
  if (array_def != nullptr && array_def->kind == arraydef) {
    if (def_is_bitpacked_array(array_def)) {
      emit_message(msg_parser_dynamic_arrays_cannot_be_packed);
      return;
    }
    const auto* array = static_cast<const tarraydef*>(array_def);
    element_size = array->element_byte_size();
    low = array->low_range;
  } else if (array_def == nullptr || array_def->kind != stringdef) {
    emit_message(msg_parser_illegal_expression);
    return;
  }
  // The index relative to the low bound, when it fits in 64 bits at all.
  const bool index_fits = !index.overflow && (index.is_signed || index.value <= INT64_MAX);
  const int64_t relative = index_fits ? index.svalue() - low : INT64_MAX;
  const bool relative_fits =
      index_fits && !((low < 0 && index.svalue() > INT64_MAX + low) ||
                      (low > 0 && index.svalue() < INT64_MIN + low));
  if (!relative_fits || relative < INT32_MIN || relative > INT32_MAX) {
    // Shows the relative index if it could be computed, and the index as given otherwise.
    emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                       relative_fits ? std::to_string(relative) : constexpr_to_str(index),
                       std::to_string(INT32_MIN), std::to_string(INT32_MAX));
    return;
  }
  // The new offset must stay a 32-bit offset (and not the value that
  // marks "no address").
  const int64_t offset = static_cast<int64_t>(pending_address_offset) + element_size * relative;
  if (element_size == 0 || offset <= INT32_MIN || offset >= INT32_MAX) {
    const int64_t highest =
        (INT32_MAX - static_cast<int64_t>(pending_address_offset)) / (element_size == 0 ? 1 : element_size) - 1 + low;
    emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                       constexpr_to_str(index), std::to_string(low), std::to_string(highest));
    return;
  }
  pending_address_offset = static_cast<int32_t>(offset);
}

// The sum is formed in unsigned 32-bit arithmetic, where wrapping is defined, and cast back.
// Negative offsets work out as well: -4 plus a field offset of 12 gives 8.
void ttai_typedconstbuilder::address_add_field(tdef*, tfieldvarsym* field) {
  pending_address_offset = static_cast<int32_t>(static_cast<uint32_t>(pending_address_offset) +
                                                static_cast<uint32_t>(field->field_offset));
}

// A conversion changes the type and not the place, so the gathered offset stays as it is.
void ttai_typedconstbuilder::address_type_conversion(tdef*, tdef*) {}

namespace {
// The step of pointer arithmetic: the pointed-to size; an untyped pointer
// (whose pointed-to type has no size) counts in bytes.
int64_t pointed_size(tdef* pointer_def) {
  if (pointer_def == nullptr || pointer_def->kind != pointerdef) return 1;
  const tdef* pointed = static_cast<tabstractpointerdef*>(pointer_def)->pointed_def;
  const int64_t size = pointed != nullptr ? pointed->byte_size() : 1;
  return size > 0 ? size : 1;
}
}  // namespace

// Moves by count steps of the pointed-to size: with a 4-byte type and a count of 3 the offset
// grows by 12. Just the low 32 bits of the product are used.
void ttai_typedconstbuilder::address_add_pointer_offset(tdef* pointer_def, int64_t count) {
  pending_address_offset = static_cast<int32_t>(
      static_cast<uint32_t>(pending_address_offset) +
      static_cast<uint32_t>(static_cast<uint64_t>(pointed_size(pointer_def) * count)));
}

void ttai_typedconstbuilder::address_subtract_pointer_offset(tdef* pointer_def, int64_t count) {
  pending_address_offset = static_cast<int32_t>(
      static_cast<uint32_t>(pending_address_offset) -
      static_cast<uint32_t>(static_cast<uint64_t>(pointed_size(pointer_def) * count)));
}

// Walks from record_def through names[0] to names[last_index] and returns the type of the last
// field. For fields at offsets 8 and 4 the pending offset grows by 12.
tdef* ttai_typedconstbuilder::address_add_field_path(tdef* record_def,
                                                     const std::vector<std::string>& names,
                                                     int32_t last_index) {
  if (last_index < 0 || last_index >= static_cast<int32_t>(names.size()))
    report_internal_error(ie_tcb_field_path_empty);
  std::vector<tfieldvarsym*> fields;
  tdef* current = record_def;
  for (int32_t i = 0; i <= last_index; ++i) {
    if (!(current != nullptr && (current->kind == recorddef || current->kind == objectdef))) report_internal_error(ie_tcb_field_path_not_record);
    auto* record = static_cast<tabstractrecorddef*>(current);
    tsym* sym =
        record->member_table->find_symbol(TSymtable::make_key(names[static_cast<size_t>(i)]));
    // A static field is stored outside the record, so it has no offset inside it that could be
    // added.
    if (sym == nullptr || sym->kind != fieldvarsym || sym->sym_options.contains(sp_static))
      report_internal_error(ie_tcb_field_path_not_record);
    auto* field = static_cast<tfieldvarsym*>(sym);
    fields.push_back(field);
    current = field->var_type;
  }
  // Nothing is added until the whole path has been resolved, so a wrong name raises its error with
  // the pending offset untouched. The order of the additions does not change the sum.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) address_add_field(nullptr, *it);
  return current;
}

// The finishing operations emit their value while the address is still
// pending (its padding went in front when the address began), then end it.

void ttai_typedconstbuilder::finish_address_of_routine(tprocdef* routine) {
  // The address of a routine is its entry point, so no index, field or pointer step may have come
  // before.
  if (pending_address_offset != 0) report_internal_error(ie_tcb_routine_address_offset);
  emit_routine_address(routine);
  end_address();
}

// Emits the variable's symbol plus the gathered offset. The value is typed as a pointer to the
// whole variable, even when the offset leads to a part of it.
void ttai_typedconstbuilder::finish_address_of_static(tabstractvarsym* variable) {
  TAsmSymbol* symbol = asm_data().reference_symbol(variable->linker_name(), AT_DATA);
  emit_item(tai_const::create_symbol_address_plus(symbol, pending_address_offset),
            tpointerdef::get_shared(variable->var_type));
  end_address();
}

// Nothing but the name is known here, so the symbol is referenced without a type and the value is
// emitted as an untyped pointer.
void ttai_typedconstbuilder::finish_address_of_named_symbol(std::string_view name) {
  TAsmSymbol* symbol = asm_data().reference_symbol(name, AT_NONE);
  emit_item(tai_const::create_symbol_address_plus(symbol, pending_address_offset), void_pointer);
  end_address();
}

void ttai_typedconstbuilder::finish_address_of_resourcestring(tconstsym* constant) {
  if (constant->const_kind != constresourcestring && constant->const_kind != constwresourcestring)
    report_internal_error(ie_tcb_not_resourcestring);
  if (pending_address_offset != 0) report_internal_error(ie_tcb_resourcestring_offset);
  tdef* record = static_cast<ttypesym*>(lookup_system_type("TRESOURCESTRINGRECORD"))->type_def;
  // The address wanted is that of the CURRENTVALUE field inside the string's record, so the offset
  // of this field is added first and finish_address_of_symbol then emits symbol plus offset.
  address_add_field_path(record, {"CURRENTVALUE"}, 0);
  TAsmSymbol* symbol = asm_data().reference_symbol(
      build_assembler_name("RESSTR", constant->owner, constant->name()), AT_DATA);
  finish_address_of_symbol(symbol, record);
}

void ttai_typedconstbuilder::finish_address_of_symbol(TAsmSymbol* symbol, tdef* def) {
  emit_item(tai_const::create_symbol_address_plus(symbol, pending_address_offset),
            tpointerdef::get_shared(def));
  end_address();
}

// The number takes the place of the address, so the gathered offset plays no part in the emitted
// value. Ending the address is still needed before another can begin.
void ttai_typedconstbuilder::finish_address_as_ordinal(int64_t value, tdef* def) {
  emit_ordinal(value, def);
  end_address();
}

// ---------------------------------------------------------------------------
// Real numbers and the lists of typed constants

// The 10 bytes of the 80-bit extended format (little-endian) holding the
// double exactly.
void double_to_extended_bytes(double value, uint8_t (&bytes)[10]) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const auto exponent = static_cast<int32_t>((bits >> 52) & 0x7ff);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  int32_t extended_exponent = 0;
  if (exponent == 0x7ff) {
    // The highest exponent stands for infinity and NaN in both formats. Moving the fraction up by
    // 11 bits keeps it empty for an infinity and nonzero for a NaN.
    extended_exponent = 0x7fff;
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent == 0) {
    // Zero leaves both mantissa and exponent at 0; its sign is still added below.
    if (fraction != 0) {
      // A subnormal double is a normal extended.
      const int32_t shift = std::countl_zero(fraction) - 11;
      // The shift lifts the highest set bit to bit 52. For the smallest double the fraction is 1
      // and the shift 63 - 11 = 52, which gives the mantissa 2^63 and the exponent 15361 - 52 =
      // 15309.
      fraction <<= shift;
      extended_exponent = 1 - 1023 + 16383 - shift;
      mantissa = fraction << 11;
    }
  } else {
    // The exponent bias changes from 1023 to 16383, and the leading 1 that a double leaves out is
    // stored explicitly as bit 63. For 1.0 the exponent field becomes 16383, and the bytes are
    // seven times 00, then 80, FF and 3F.
    extended_exponent = exponent - 1023 + 16383;
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  }
  // Shifting the bytes out gives the little-endian order whatever the byte order of the host is.
  for (int32_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  const auto top = static_cast<uint16_t>(extended_exponent | (negative ? 0x8000 : 0));
  bytes[8] = static_cast<uint8_t>(top);
  bytes[9] = static_cast<uint8_t>(top >> 8);
}

// Picks the item for the target's float type. The value arrives as a double, so the wider formats
// hold exactly that double and gain no precision.
tai_realconst* create_real_item(tfloattype kind, double value, int64_t stored_size) {
  uint8_t extended[10] = {};
  switch (kind) {
    case s32real:
      return tai_realconst::create_single(static_cast<float>(value));
    case s64real:
      return tai_realconst::create_double(value);
    case s128real:
      double_to_extended_bytes(value, extended);
      return tai_realconst::create_float128(extended);
    case s64comp:
    case s64currency:
      // These kinds are stored as 64-bit integers. The cast drops a fraction toward zero, so 2.9
      // is stored as 2.
      return tai_realconst::create_comp(static_cast<int64_t>(value));
    default:
      // Kinds not listed above are written in the extended format. The item takes up at least the
      // 10 bytes of that format: a stored size of 8 is raised to 10, while 12 or 16 is passed on.
      double_to_extended_bytes(value, extended);
      return tai_realconst::create_extended(
          static_cast<uint8_t>(stored_size < 10 ? 10 : stored_size), extended);
  }
}

// Just sec_rodata leads to the read-only list. Other sections, sec_rodata_norel included, share
// the list that also receives the pooled short strings.
TAsmList& typed_constant_list(TAsmSectiontype section) {
  return module_list(section == sec_rodata ? al_rotypedconsts : al_typedconsts);
}
