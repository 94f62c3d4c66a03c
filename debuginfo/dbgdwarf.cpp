// The DWARF writer's entries, abbreviations and labels.

#include "debuginfo/dbgdwarf.h"

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "symbols/symasm.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

// ---------------------------------------------------------------------------
// Label set

TDwarfDefLabels* TDwarfLabHashSet::labels_for(const tdef* def) {
  // The key is the pointer value itself, that is, its bytes, so definitions are told apart by
  // identity: two equal but separate types get separate labels.
  const void* key = def;
  THashSetItem* item = lookup_or_insert(&key, sizeof(key));
  // A fresh item has no owner yet, which is how labels_of_def sees that the labels are still to be
  // made.
  if (item->data == nullptr) item->data = new TDwarfDefLabels;
  return static_cast<TDwarfDefLabels*>(item->data);
}

// ---------------------------------------------------------------------------
// Construction

TDebugInfoDwarf::TDebugInfoDwarf(ctor_debuginfo_create tag) : TDebugInfo(tag) {
  // 32-bit DWARF: lengths, differences and offsets into other debug
  // sections are all four unaligned bytes.
  offset_abs_kind = aitconst_32bit_unaligned;
  offset_rel_kind = aitconst_32bit_unaligned;
  line_sequence_written = false;
  new TDirIndexItem(&directories, ".", 0);
  line_program = std::make_unique<TAsmList>();
  // The root stands for the empty sequence. It carries no value and is never written to the
  // abbreviation list.
  abbrev_root = new abbrev_trie_node;
  tvardata_def = nullptr;
}

TDebugInfoDwarf::~TDebugInfoDwarf() { free_trie(abbrev_root); }

void TDebugInfoDwarf::free_trie(abbrev_trie_node* node) {
  // Recursion goes down the children while the loop goes along the siblings, so the stack depth
  // follows the longest attribute sequence and not the number of different abbreviations. The
  // sibling link is read before the node is deleted.
  while (node != nullptr) {
    free_trie(node->first_child);
    abbrev_trie_node* next = node->next_sibling;
    delete node;
    node = next;
  }
}

TAsmList& TDebugInfoDwarf::info_list() { return current_asm_data->list(al_dwarf_info); }
TAsmList& TDebugInfoDwarf::abbrev_list() { return current_asm_data->list(al_dwarf_abbrev); }

// ---------------------------------------------------------------------------
// Abbreviation trie

void TDebugInfoDwarf::emit_abbrev_node(const abbrev_trie_node* node) {
  // DWARF stores the children flag as a single byte, while the tag, attributes and forms are
  // ULEB128 numbers.
  if (node->children_flag_marker != 0)
    abbrev_list().append_item(tai_const::create_int8(static_cast<uint8_t>(node->value)));
  else
    abbrev_list().append_item(tai_const::create_unsigned_leb128(static_cast<uint64_t>(node->value)));
}

// Called when the current entry leaves the sequences known so far. The steps already matched were
// only followed in the trie and not written, so they are written now under the new number. If the
// tag, the children flag and one attribute with its form matched, those four values are repeated
// here before the differing step is added.
void TDebugInfoDwarf::open_new_abbreviation() {
  writing_new_abbrev = true;
  ++last_abbrev_number;
  abbrev_list().append_item(new tai_comment("Abbrev " + std::to_string(last_abbrev_number)));
  abbrev_list().append_item(
      tai_const::create_unsigned_leb128(static_cast<uint64_t>(last_abbrev_number)));
  // The very first step already differs, so there is no matched part to repeat.
  if (abbrev_cursor == abbrev_root) return;
  // The path from the node below the root down to the cursor, parents
  // first.
  std::vector<const abbrev_trie_node*> path;
  for (const abbrev_trie_node* node = abbrev_cursor; node != nullptr; node = node->parent)
    path.push_back(node);
  // The path was collected from the cursor upwards; reading it backwards gives the order in which
  // the entry was built.
  for (auto it = path.rbegin(); it != path.rend(); ++it) emit_abbrev_node(*it);
}

void TDebugInfoDwarf::close_new_abbreviation() {
  // A pair of zeros, in the place of an attribute and its form, ends the attribute list of an
  // abbreviation.
  abbrev_list().append_item(tai_const::create_int8(0));
  abbrev_list().append_item(tai_const::create_int8(0));
  // The number sits on the last node of the sequence, where settle_abbreviation finds it for a
  // later entry of the same shape.
  abbrev_cursor->number = last_abbrev_number;
  writing_new_abbrev = false;
}

// Takes one step of the entry's shape: the tag, the children flag, an attribute or a form. While
// the shape is known the cursor just follows the matching child and nothing is written. From the
// first unknown step on, each step adds a node and writes it at once, so abbreviations cannot be
// interleaved and an entry must be closed before the next is opened.
void TDebugInfoDwarf::advance_abbrev_cursor(int64_t value, bool is_children_flag) {
  const uint8_t marker = is_children_flag ? 1 : 0;
  // Once a new abbreviation is open the cursor stands on a node just made, which has no children
  // to search.
  if (!writing_new_abbrev) {
    for (abbrev_trie_node* child = abbrev_cursor->first_child; child != nullptr;
         child = child->next_sibling) {
      if (child->value == value && child->children_flag_marker == marker) {
        abbrev_cursor = child;
        return;
      }
    }
    open_new_abbreviation();
  }
  auto* node = new abbrev_trie_node;
  node->value = value;
  node->children_flag_marker = marker;
  // Nodes directly below the root get a nil parent, which ends the upward walk in
  // open_new_abbreviation before it reaches the root.
  node->parent = abbrev_cursor == abbrev_root ? nullptr : abbrev_cursor;
  if (abbrev_cursor->first_child == nullptr) {
    abbrev_cursor->first_child = node;
  } else {
    abbrev_trie_node* last = abbrev_cursor->first_child;
    while (last->next_sibling != nullptr) last = last->next_sibling;
    last->next_sibling = node;
  }
  abbrev_cursor = node;
  emit_abbrev_node(node);
}

int32_t TDebugInfoDwarf::settle_abbreviation() {
  // Closing gives the cursor's node its number, so the test below fails for a sequence that has
  // just been added.
  if (writing_new_abbrev) close_new_abbreviation();
  // Number 0 means that no abbreviation ends at this node. Suppose abbreviation 1 has the steps A
  // B C D and an entry now stops after A B: node B exists without a number, so A B is written
  // again in full as abbreviation 2. The next entry with A B finds 2 there.
  if (abbrev_cursor->number == 0) {
    // A proper prefix of an earlier sequence: written as an abbreviation of
    // its own.
    open_new_abbreviation();
    close_new_abbreviation();
  }
  return abbrev_cursor->number;
}

// ---------------------------------------------------------------------------
// Entries

void TDebugInfoDwarf::open_entry(int32_t tag, bool has_children,
                                 const std::vector<tdwarf_value>& triples) {
  // The abbreviation number stands in front of the entry's values but is known only after the last
  // attribute. This item holds the place with a provisional number, and close_entry puts in the
  // real one.
  pending_abbrev_number =
      tai_const::create_unsigned_leb128(static_cast<uint64_t>(last_abbrev_number));
  info_list().append_item(pending_abbrev_number);
  abbrev_cursor = abbrev_root;
  writing_new_abbrev = false;
  // The tag and the children flag are the first two steps of a sequence, so entries that differ
  // only in having children get different abbreviations.
  advance_abbrev_cursor(tag, false);
  advance_abbrev_cursor(has_children ? DW_CHILDREN_yes : DW_CHILDREN_no, true);
  // The values come as attribute, form, value: six of them make two attributes, and seven are an
  // error.
  if (triples.size() % 3 != 0) report_internal_error(ie_dwarf_triples_not_multiple_of_three);
  for (std::size_t i = 0; i < triples.size(); i += 3) {
    if (!triples[i].is_plain_integer()) report_internal_error(ie_dwarf_attribute_not_integer);
    if (!triples[i + 1].is_plain_integer()) report_internal_error(ie_dwarf_form_not_integer);
    add_attribute(static_cast<int32_t>(triples[i].integer),
                  static_cast<int32_t>(triples[i + 1].integer), triples[i + 2]);
  }
}

// The attribute and form go to the abbreviation and the value to the information list. Readers
// pair the two purely by order, so a value must be appended before the next attribute is begun.
void TDebugInfoDwarf::add_attribute(int32_t attribute, int32_t form, const tdwarf_value& value) {
  advance_abbrev_cursor(attribute, false);
  advance_abbrev_cursor(form, false);
  TAsmList& list = info_list();
  const auto need_integer = [&value](int32_t error) {
    if (!value.is_integer()) report_internal_error(error);
  };
  const auto bits = static_cast<uint64_t>(value.integer);
  switch (form) {
    case DW_FORM_data1:
      need_integer(ie_dwarf_data1_value);
      // The fixed-size forms keep only the low bits: 300 written as data1 comes out as 44. The
      // caller has to choose a form wide enough for the value.
      list.append_item(tai_const::create_int8(static_cast<uint8_t>(bits)));
      break;
    case DW_FORM_data2:
      need_integer(ie_dwarf_data2_value);
      list.append_item(tai_const::create_unaligned_int16(static_cast<uint16_t>(bits)));
      break;
    case DW_FORM_data4:
      need_integer(ie_dwarf_data4_value);
      list.append_item(
          tai_const::create_unaligned_int32(static_cast<int32_t>(static_cast<uint32_t>(bits))));
      break;
    case DW_FORM_data8:
      need_integer(ie_dwarf_data8_value);
      list.append_item(tai_const::create_unaligned_int64(value.integer));
      break;
    case DW_FORM_flag:
      // A flag may also be given as a character or text, of which the first character's code is
      // written; empty text counts as 0.
      if (value.is_integer())
        list.append_item(tai_const::create_int8(static_cast<uint8_t>(bits)));
      else
        list.append_item(tai_const::create_int8(
            value.text.empty() ? 0 : static_cast<uint8_t>(value.text[0])));
      break;
    // Only the length byte is written here. The caller must append exactly that many bytes next,
    // or a reader takes the following attributes from the wrong place.
    case DW_FORM_block1:
      need_integer(ie_dwarf_block1_value);
      list.append_item(tai_const::create_int8(static_cast<uint8_t>(bits)));
      break;
    case DW_FORM_block:
      // The block length as ULEB128, for blocks of any length; the caller
      // appends the bytes.
      need_integer(ie_dwarf_block1_value);
      list.append_item(tai_const::create_unsigned_leb128(bits));
      break;
    case DW_FORM_sdata:
      need_integer(ie_dwarf_sdata_value);
      list.append_item(tai_const::create_signed_leb128(value.integer));
      break;
    case DW_FORM_udata:
      need_integer(ie_dwarf_udata_value);
      list.append_item(tai_const::create_unsigned_leb128(bits));
      break;
    case DW_FORM_string:
      // Integers are refused here, whereas a single character is accepted and written from the
      // same text field as a string.
      if (value.kind != tdwarf_value::dv_char && value.kind != tdwarf_value::dv_string)
        report_internal_error(ie_dwarf_string_value);
      list.append_item(tai_string::create_from_text(value.text));
      break;
    default:
      report_internal_error(ie_dwarf_unknown_form);
  }
}

void TDebugInfoDwarf::add_attribute_value(int32_t attribute, int32_t form,
                                          const std::vector<tdwarf_value>& values) {
  // An empty list is an error as well, since the first value is read right after.
  if (values.size() != 1) report_internal_error(ie_dwarf_more_than_one_value);
  add_attribute(attribute, form, values[0]);
}

void TDebugInfoDwarf::add_block1_attribute(int32_t attribute, int32_t length) {
  add_attribute(attribute, DW_FORM_block1, length);
}

void TDebugInfoDwarf::add_address_attribute(int32_t attribute, TAsmSymbol* symbol) {
  advance_abbrev_cursor(attribute, false);
  advance_abbrev_cursor(DW_FORM_addr, false);
  // A four-byte address, whatever the target; DW_FORM_addr itself has no size, and readers take it
  // from the unit header.
  info_list().append_item(tai_const::create_symbol_of_kind(aitconst_32bit_unaligned, symbol));
}

void TDebugInfoDwarf::add_reference_attribute(int32_t attribute, TAsmSymbol* label) {
  advance_abbrev_cursor(attribute, false);
  // With local labels only, the entry is named by its distance from the start symbol of the unit's
  // information, which is what DW_FORM_ref4 holds. It cannot reach an entry in another unit.
  // Otherwise the label itself is written, which may also belong to another unit.
  if (target_info.flags.contains(tf_dwarf_only_local_labels)) {
    advance_abbrev_cursor(DW_FORM_ref4, false);
    TAsmSymbol* start = current_asm_data->reference_symbol(section_symbol_name("debug_info0"),
                                                           AT_METADATA);
    info_list().append_item(tai_const::create_symbol_difference(offset_abs_kind, start, label));
  } else {
    // Adds the form step itself; only the attribute step has been taken so far.
    add_die_reference(label);
  }
}

void TDebugInfoDwarf::add_die_reference(TAsmSymbol* label) {
  // The address size: four bytes, the label's offset in the information
  // section once relocated.
  advance_abbrev_cursor(DW_FORM_ref_addr, false);
  info_list().append_item(tai_const::create_symbol_of_kind(aitconst_32bit_unaligned, label));
}

// Takes just the attribute and form steps. The caller appends the four-byte value, as both
// functions below do.
void TDebugInfoDwarf::add_offset_attribute_header(int32_t attribute) {
  advance_abbrev_cursor(attribute, false);
  // From version 4 on a four-byte constant is no section offset any more:
  // readers take the line table's offset only in its own form.
  advance_abbrev_cursor(written_version() >= 4 ? DW_FORM_sec_offset : DW_FORM_data4, false);
}

void TDebugInfoDwarf::add_section_offset_attribute(int32_t attribute, TAsmSymbol* symbol) {
  // Targets with relative addresses are refused here; the variant below writes the distance from
  // the section start in place of the symbol.
  if (target_info.flags.contains(tf_dwarf_relative_addresses))
    report_internal_error(ie_dwarf_section_offset_relative);
  add_offset_attribute_header(attribute);
  info_list().append_item(tai_const::create_symbol_of_kind(offset_rel_kind, symbol));
}

void TDebugInfoDwarf::add_section_offset_difference_attribute(int32_t attribute,
                                                              TAsmSymbol* section_start,
                                                              TAsmSymbol* symbol) {
  add_offset_attribute_header(attribute);
  info_list().append_item(
      tai_const::create_symbol_difference(offset_abs_kind, section_start, symbol));
}

// Has to follow each open_entry once all attributes and block bytes are appended, and before the
// entry's children. There is a single pending item and a single cursor, so entries nest only in
// the output: a parent is closed before its first child is opened.
void TDebugInfoDwarf::close_entry() {
  const int32_t number = settle_abbreviation();
  pending_abbrev_number->value = number;
  // The encoded size was worked out for the provisional number and may now be wrong. With 127 as
  // the last number at the opening, the item took one byte; if the entry needed a new
  // abbreviation, 128 takes two.
  pending_abbrev_number->leb128_size = 0;
  pending_abbrev_number->compute_leb128_size();
  pending_abbrev_number = nullptr;
}

// A zero in the place of an abbreviation number ends a list of siblings. One is needed for each
// entry opened with children, after the last child.
void TDebugInfoDwarf::end_children() { info_list().append_item(tai_const::create_int8(0)); }

// ---------------------------------------------------------------------------
// Labels of definitions

namespace {

TAsmSymbol* new_global_label() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_global_data_label(label);
  return label;
}

TAsmSymbol* new_local_label() {
  TAsmLabel* label = nullptr;
  current_asm_data->new_address_label(label);
  return label;
}

// Whether an object may refer to the entry of a type that another object
// describes.  A WebAssembly object cannot: its symbol table names no place
// inside a custom section, so each object describes the types it uses
// itself and refers to them within its own information section.
bool shares_type_entries_between_objects() {
  return target_info.cpu != tsystemcpu::cpu_wasm32;
}

}  // namespace

// Returns the definition's labels and makes them at the first request. Asking for a label counts
// as a reference, so an unused definition becomes used and is queued to be written. How the labels
// are made depends on whether other objects may refer to them: private labels when they may not,
// names built from the type symbol when they may.
TDwarfDefLabels* TDebugInfoDwarf::labels_of_def(tdef* def) {
  if (def->debug_state == dbg_state_unused) def->debug_state = dbg_state_used;
  TDwarfDefLabels* item = def_label_set->labels_for(def);
  // The owner is set as soon as the labels are being made, so later requests return the same item
  // and queue nothing.
  if (item->owner != nullptr) return item;
  item->owner = this;
  // An implicitly dereferenced type is a pointer to its data, so the data gets a label of its own.
  // For other types struct_label is not set here.
  const bool needs_struct = is_implicitly_dereferenced_def(def);
  tsym* type_symbol = def->type_symbol;
  if (target_info.flags.contains(tf_dwarf_only_local_labels)) {
    item->entry_label = new_local_label();
    item->reference_label = new_local_label();
    if (needs_struct) item->struct_label = new_local_label();
  } else if (!shares_type_entries_between_objects()) {
    item->entry_label = new_global_label();
    item->reference_label = new_global_label();
    if (needs_struct) item->struct_label = new_global_label();
  } else if (def->def_states.contains(ds_dwarf_dbg_info_written)) {
    // The type's entry has been given exported names before, so this module only refers to them.
    // The names are built from the same parts as in the declaring branch below; a change to one
    // must be made in the other, or the references do not resolve.
    if (type_symbol == nullptr) report_internal_error(ie_dwarf_exported_def_without_typesym);
    const std::string name = symbol_name_for_dwarf(type_symbol, true);
    item->entry_label = current_asm_data->reference_symbol(
        build_assembler_name("DBG", type_symbol->owner, name), AT_METADATA);
    item->reference_label = current_asm_data->reference_symbol(
        build_assembler_name("DBGREF", type_symbol->owner, name), AT_METADATA);
    if (needs_struct)
      item->struct_label = current_asm_data->reference_symbol(
          build_assembler_name("DBG2", type_symbol->owner, name), AT_METADATA);
    // Keeps the entry from being written again here: the test before the queue fails, and
    // emit_definition returns at once for this state.
    def->debug_state = dbg_state_written;
  } else if (type_symbol != nullptr && type_symbol->owner != nullptr &&
             type_symbol->owner->symtable_type == globalsymtable &&
             type_symbol->owner->belongs_to_current_module()) {
    const std::string name = symbol_name_for_dwarf(type_symbol, true);
    item->entry_label = current_asm_data->declare_symbol(
        build_assembler_name("DBG", type_symbol->owner, name), AB_GLOBAL, AT_METADATA, nullptr);
    item->reference_label = current_asm_data->declare_symbol(
        build_assembler_name("DBGREF", type_symbol->owner, name), AB_GLOBAL, AT_METADATA,
        nullptr);
    if (needs_struct)
      item->struct_label = current_asm_data->declare_symbol(
          build_assembler_name("DBG2", type_symbol->owner, name), AB_GLOBAL, AT_METADATA,
          nullptr);
    // From now on a writer that has no labels yet for this definition takes the branch above and
    // refers to these names.
    def->def_states.include(ds_dwarf_dbg_info_written);
  } else {
    // A type without a symbol, or one that is not in this module's interface, has no name others
    // could rebuild, so it gets numbered labels and is described wherever it is used.
    item->entry_label = new_global_label();
    item->reference_label = new_global_label();
    if (needs_struct) item->struct_label = new_global_label();
  }
  // A definition that is being written already has its entry under way and is not queued; one
  // described elsewhere was set to written above.
  if (def->debug_state == dbg_state_used && pending_defs) pending_defs->push_back(def);
  if (labelled_defs) labelled_defs->push_back(def);
  return item;
}

TAsmSymbol* TDebugInfoDwarf::entry_label_of_def(tdef* def) {
  return labels_of_def(def)->entry_label;
}
TAsmSymbol* TDebugInfoDwarf::reference_label_of_def(tdef* def) {
  return labels_of_def(def)->reference_label;
}
TAsmSymbol* TDebugInfoDwarf::struct_label_of_def(tdef* def) {
  return labels_of_def(def)->struct_label;
}

// The caller passes its own error number, so that a wrong binding shows whether an entry label or
// a reference label was concerned.
void TDebugInfoDwarf::place_label(TAsmSymbol* label, int32_t bind_error) {
  if (label->bind == AB_LOCAL)
    info_list().append_item(tai_symbol::create(label, 0));
  else if (label->bind == AB_GLOBAL)
    info_list().append_item(tai_symbol::create_with_global_bind(label, 0));
  else
    report_internal_error(bind_error);
}

// ---------------------------------------------------------------------------
// Names

std::string TDebugInfoDwarf::symbol_plain_name(tsym* sym) { return sym->name(); }

std::string TDebugInfoDwarf::symbol_name_for_dwarf(tsym* sym, bool raw) {
  if (sym->kind == paravarsym &&
      static_cast<tabstractvarsym*>(sym)->var_options.contains(vo_is_self)) {
    // The self parameter's table belongs to the routine, and the routine's own table to the class.
    // If either link is missing, both flags stay false and the name is "this".
    const tdef* routine = sym->owner != nullptr ? sym->owner->def_owner : nullptr;
    bool class_method = false;
    bool objc_owner = false;
    if (routine != nullptr && (routine->kind == procdef || routine->kind == procvardef)) {
      const auto* proc = static_cast<const tabstractprocdef*>(routine);
      class_method = proc->proc_options.contains(po_classmethod);
      if (proc->owner != nullptr && proc->owner->def_owner != nullptr)
        objc_owner = is_objc_class_or_protocol_def(proc->owner->def_owner);
    }
    // Debuggers that know C++ look for "this" to find the fields of the current object. In a class
    // method there is no instance, so the name stays "self", as it does for Objective-C. The raw
    // flag plays no part here.
    return !class_method && !objc_owner ? "this" : "self";
  }
  // With the switch on, method Run of class TJob is named TJob__Run; routines outside records and
  // objects keep their bare name.
  if (active_settings.debug_switch_set.contains(ds_dwarf_method_class_prefix) &&
      sym->kind == procsym && sym->owner != nullptr &&
      (sym->owner->symtable_type == ObjectSymtable ||
       sym->owner->symtable_type == recordsymtable))
    return sym->owner->name + "__" + (raw ? sym->name() : symbol_plain_name(sym));
  return raw ? sym->name() : symbol_plain_name(sym);
}

// ---------------------------------------------------------------------------
// Type entry wrapper

void TDebugInfoDwarf::begin_type_entry(TAsmList&, tdef* def) {
  // Writes the entries that stand in front of the type proper. Each refers to a local label placed
  // directly behind it, so they form a chain: a named record has its entry label at the typedef,
  // and the typedef points to the structure that the write operation appends next. Nothing else
  // may come between that label and the structure.
  info_list().append_item(new tai_comment("Definition " + def->qualified_type_name()));
  place_label(entry_label_of_def(def), ie_dwarf_entry_label_bind);
  // A variable of an Objective-C class type holds a pointer to the object, so a pointer entry
  // comes first and the class itself is described behind it.
  if (is_objc_class_or_protocol_def(def)) {
    TAsmSymbol* label = new_local_label();
    open_entry(DW_TAG_pointer_type, false);
    add_reference_attribute(DW_AT_type, label);
    close_entry();
    info_list().append_item(tai_symbol::create(label, 0));
  }
  // An unnamed type has no typedef, and its entry label then marks the next entry directly.
  if (def->type_symbol != nullptr && !def->def_options.contains(df_generic)) {
    TAsmSymbol* label = new_local_label();
    open_entry(DW_TAG_typedef, false);
    add_attribute(DW_AT_name, DW_FORM_string,
                  dwarf_name_value(symbol_name_for_dwarf(def->type_symbol, false)));
    add_reference_attribute(DW_AT_type, label);
    close_entry();
    info_list().append_item(tai_symbol::create(label, 0));
  }
}

void TDebugInfoDwarf::end_type_entry(TAsmList&, tdef* def) {
  TDwarfDefLabels* labels = labels_of_def(def);
  // Ends the range of the entry label before the reference label starts, so the two symbols do not
  // overlap.
  info_list().append_item(new tai_symbol_end(labels->entry_label));
  place_label(labels->reference_label, ie_dwarf_reference_label_bind);
  // Each definition is followed by a reference type to itself; reference_label_of_def gives the
  // label by which by-reference uses can name it.
  open_entry(DW_TAG_reference_type, false);
  add_reference_attribute(DW_AT_type, labels->entry_label);
  close_entry();
}
