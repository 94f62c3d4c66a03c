// The typed-constant builder: aggregates with their padding, records built
// on the fly, the wrapping of the finished list into its section, and the
// low-level builder's markers.

#include <memory>
#include <string>

#include "asmlists/aasmcnst.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Collects assembler items into one list and keeps a stack of open aggregates beside it, which
// tells where padding zeros go in front of fields and at the end of records. Callers open an
// aggregate, emit its values and close it, innermost first; finished_list then wraps the list once
// with its section or alignment, symbol and end marker. The layout of a record built on the fly is
// settled at its close, so the low-level builder leaves a position marker in the list and fills in
// the padding there later. Placeholders use the same kind of marker for a value that is not known
// yet.
const TClassOf<ttai_lowleveltypedconstbuilder, ttai_typedconstbuilderclass>
    lowlevel_builder_class;
const TClassOf<tlowlevelaggregateinformation, taggregateinformationclass>
    lowlevel_aggregate_class;

}  // namespace

// open_aggregate creates its levels through the second pointer. The low-level builder casts the
// innermost level to tlowlevelaggregateinformation without a check, so while it is in use that
// pointer must name this class or one derived from it.
const ttai_typedconstbuilderclass* typed_const_builder_class = &lowlevel_builder_class;
const taggregateinformationclass* aggregate_information_class = &lowlevel_aggregate_class;

// ---------------------------------------------------------------------------
// Construction

ttai_typedconstbuilder::ttai_typedconstbuilder(ctor_tcb_create, ttcasmlistoptions list_options)
    : options(list_options) {}

ttai_typedconstbuilder::~ttai_typedconstbuilder() {
  // No internal error may escape a destructor; a pending address is
  // reported as one when nothing else went wrong, and the abort is left
  // to the caller's next step.
  if (address_pending() && compile_status.error_total == 0) {
    try {
      report_internal_error(ie_tcb_address_left_pending);
    } catch (...) {
    }
  }
}

// Sorts a type into simple, array or record, which decides whether emit_item demands an open
// aggregate around the value. open_aggregate and close_aggregate do nothing for a simple type, so
// callers may bracket a value without asking first.
ttypedconstkind ttai_typedconstbuilder::constant_kind_of_def(tdef* def) {
  if (def == nullptr) return tck_simple;
  switch (def->kind) {
    case recorddef:
    case filedef:
    case variantdef:
    case objectdef:
      return tck_record;
    case procvardef:
      if (!is_address_only_routine_type(def) &&
          !static_cast<tabstractprocdef*>(def)->proc_options.contains(po_is_block))
        return tck_record;
      return tck_simple;
    case arraydef:
      return def_is_dynamic_array(def) ? tck_simple : tck_array;
    case setdef: {
      const int64_t size = def->byte_size();
      // A set of 1, 2 or 4 bytes is one simple value; at 3, 8 or 32 bytes it is an array and needs
      // an open array aggregate.
      return size == 1 || size == 2 || size == 4 ? tck_simple : tck_array;
    }
    case stringdef:
      return def_is_shortstring(def) ? tck_array : tck_simple;
    default:
      return tck_simple;
  }
}

// ---------------------------------------------------------------------------
// Aggregates and padding

taggregateinformation* ttai_typedconstbuilder::current_aggregate() const {
  // The first open_aggregate creates the list, and it stays behind empty after the last close, so
  // both states mean that nothing is open.
  if (aggregates == nullptr || aggregates->count() == 0) return nullptr;
  return aggregates->last_item();
}

bool ttai_typedconstbuilder::innermost_is_padded_record() const {
  const taggregateinformation* info = current_aggregate();
  if (info == nullptr || !is_record_or_object_def(info->def)) return false;
  return !static_cast<const tabstractrecorddef*>(info->def)->is_bit_packed();
}

void ttai_typedconstbuilder::append_zero_bytes(int64_t count) {
  for (int64_t i = 0; i < count; ++i) append_item(tai_const::create_int8(0));
}

void ttai_typedconstbuilder::pad_before_next_field(tdef* def) {
  append_zero_bytes(current_aggregate()->advance_to_next_field(def));
}

void ttai_typedconstbuilder::append_item(tai* item) { list.append_item(item); }

void ttai_typedconstbuilder::emit_item(tai* item, tdef* def) {
  const ttypedconstkind kind = constant_kind_of_def(def);
  taggregateinformation* info = current_aggregate();
  // A value that is not simple needs an open aggregate of the same kind around it. The item has
  // been handed over by the caller, so it is freed before the error is raised.
  if (kind != tck_simple && (info == nullptr || info->kind != kind)) {
    delete item;
    report_internal_error(ie_tcb_aggregate_kind);
  }
  // While an address is pending, begin_address has already put the padding in front; advancing
  // again would count the field twice.
  if (info != nullptr && !address_pending() && innermost_is_padded_record())
    pad_before_next_field(def);
  append_item(item);
}

void ttai_typedconstbuilder::emit_procvar_item(tai* item, tdef* procvar_def) {
  emit_item(item, procvar_def);
}

// Insists that def is the innermost open aggregate, then fills a padded record up with zeros: a
// 16-byte record whose last field ends at 13 gets 3 bytes.
void ttai_typedconstbuilder::pad_to_record_end(tdef* def) {
  taggregateinformation* info = current_aggregate();
  if (info == nullptr) report_internal_error(ie_tcb_no_aggregate_open);
  if (info->def != def) report_internal_error(ie_tcb_not_innermost_aggregate);
  if (is_record_or_object_def(def) && !static_cast<tabstractrecorddef*>(def)->is_bit_packed())
    append_zero_bytes(def->byte_size() - info->end_of_current_field());
}

void ttai_typedconstbuilder::open_aggregate(tdef* def, bool anonymous) {
  const ttypedconstkind kind = constant_kind_of_def(def);
  if (kind == tck_simple) return;
  // Nothing can be open around the first aggregate, so this branch has no padding step. Later
  // outermost aggregates find an empty list and skip it through the null checks.
  if (aggregates == nullptr) {
    aggregates = std::make_unique<TZETypedObjectList<taggregateinformation>>(true);
  } else if (!anonymous || !is_record_or_object_def(def)) {
    if (current_aggregate() != nullptr && innermost_is_padded_record()) {
      if (address_pending()) report_internal_error(ie_tcb_address_pending_at_open);
      pad_before_next_field(def);
    }
  } else if (current_aggregate() != nullptr && current_aggregate()->def != nullptr &&
             current_aggregate()->def->kind == recorddef) {
    // The padding in front of a nested anonymous record is known only when
    // its layout is finished.
    mark_nested_record_start();
  }
  // Pushed after the padding, so that the gap is measured in the enclosing aggregate and not in
  // the new one.
  aggregates->append(aggregate_information_class->create(ctor_aggregate_create{}, def, kind));
}

void ttai_typedconstbuilder::close_aggregate(tdef* def, bool) {
  if (constant_kind_of_def(def) == tck_simple) return;
  pad_to_record_end(def);
  delete aggregates->take_out(aggregates->last_item());
}

void ttai_typedconstbuilder::mark_nested_record_start() {
  abstract_method_error("ttai_typedconstbuilder.mark_nested_record_start");
}

void ttai_typedconstbuilder::insert_nested_record_padding(tdef*) {
  abstract_method_error("ttai_typedconstbuilder.insert_nested_record_padding");
}

ttypedconstplaceholder* ttai_typedconstbuilder::reserve_placeholder(tdef*) {
  abstract_method_error("ttai_typedconstbuilder.reserve_placeholder");
}

void ttai_typedconstbuilder::select_next_field(tfieldvarsym* field) {
  taggregateinformation* info = current_aggregate();
  if (info == nullptr) report_internal_error(ie_typedconst_field_outside_aggregate);
  info->chosen_next_field = field;
}

void ttai_typedconstbuilder::name_next_field(std::string_view name) {
  taggregateinformation* info = current_aggregate();
  if (info == nullptr) report_internal_error(ie_tcb_name_outside_aggregate);
  info->set_next_field_name("$" + std::string(name));
}

void ttai_typedconstbuilder::emit_comment(std::string_view text) {
  if (!text.empty()) append_item(new tai_comment(std::string(text)));
}

// ---------------------------------------------------------------------------
// Records built on the fly

trecorddef* ttai_typedconstbuilder::open_record_on_the_fly(std::string_view name,
                                                           int8_t field_packing,
                                                           int32_t record_alignment,
                                                           int8_t min_alignment) {
  // A name already known in the current unit must belong to a record type, which is reused with
  // its existing layout; the packing and alignment arguments are then ignored.
  if (!name.empty()) {
    if (tsym* known = lookup_current_unit_type(name)) {
      tdef* def = static_cast<ttypesym*>(known)->type_def;
      if (def == nullptr || def->kind != recorddef) report_internal_error(ie_tcb_named_type_not_record);
      open_named_aggregate(def);
      return static_cast<trecorddef*>(def);
    }
  }
  trecorddef* record = crecorddef->create(ctor_def_create_compiler_record{}, name, field_packing,
                                          min_alignment);
  record->record_table()->record_alignment = static_cast<int8_t>(record_alignment);
  open_aggregate(record, true);
  current_aggregate()->built_on_the_fly = true;
  return record;
}

trecorddef* ttai_typedconstbuilder::close_record_on_the_fly() {
  taggregateinformation* info = current_aggregate();
  if (info == nullptr || info->def == nullptr || info->def->kind != recorddef)
    report_internal_error(ie_tcb_close_not_record);
  auto* record = static_cast<trecorddef*>(info->def);
  // Read before close_aggregate, which frees info.
  const bool on_the_fly = info->built_on_the_fly;
  // The final size has to be fixed before the close, because pad_to_record_end works out the
  // trailing zeros from the record's byte_size.
  if (on_the_fly) record->record_table()->pad_to_alignment();
  close_aggregate(record, true);
  taggregateinformation* outer = current_aggregate();
  // Mirrors the condition under which open_aggregate left a marker: the enclosing level must be a
  // recorddef.
  if (on_the_fly && outer != nullptr && outer->def != nullptr && outer->def->kind == recorddef)
    insert_nested_record_padding(record);
  return record;
}

// ---------------------------------------------------------------------------
// Finishing

void ttai_typedconstbuilder::wrap_list_in_section(TAsmSymbol* symbol, tdef*,
                                                  TAsmSectiontype section,
                                                  std::string_view section_name,
                                                  int32_t alignment,
                                                  ttcasmlistoptions list_options) {
  if (list_options.contains(tcalo_apply_constalign)) alignment = clamp_const_alignment(alignment);
  if (current_aggregate() != nullptr && compile_status.error_total == 0)
    report_internal_error(ie_tcb_aggregate_left_open);
  // Parts of a vector have to come through finished_vector_item_list, which gets vector_names_made
  // set on the way; finished_list with these options fails here.
  if ((list_options.contains(tcalo_vectorized_dead_strip_start) ||
       list_options.contains(tcalo_vectorized_dead_strip_item) ||
       list_options.contains(tcalo_vectorized_dead_strip_end)) &&
      !vector_names_made)
    report_internal_error(ie_tcb_vector_not_finished_as_vector);
  // The front matter is built in a list of its own and prepended at the end, since the values are
  // already in the main list.
  TAsmList front;
  if (list_options.contains(tcalo_make_dead_strippable) ||
      list_options.contains(tcalo_no_dead_strip)) {
    // Both dead-strip options cut the object file as well as starting a section. tcalo_new_section
    // alone starts just the section, and with none of the three the data is merely aligned where
    // it stands.
    mark_object_file_cut(front);
    begin_section(front, section, section_name, alignment);
  } else if (list_options.contains(tcalo_new_section)) {
    begin_section(front, section, section_name, alignment);
  } else {
    front.append_item(alignment_item_class->create(ctor_align_create{}, alignment));
  }
  if (list_options.contains(tcalo_no_dead_strip) && section != sec_zek && section != sec_note)
    report_internal_error(ie_tcb_no_dead_strip_section);
  if (list_options.contains(tcalo_is_lab))
    front.append_item(new tai_label(static_cast<TAsmLabel*>(symbol)));
  else if (symbol->bind == AB_LOCAL)
    front.append_item(tai_symbol::create(symbol, 0));
  else
    front.append_item(tai_symbol::create_with_global_bind(symbol, 0));
  symbol->add_reference();
  if (list_options.contains(tcalo_weak))
    front.append_item(new tai_directive(asd_weak_definition, symbol->name()));
  list.prepend_list(front);
  list.append_item(new tai_symbol_end(symbol));
}

// Wraps the list on the first call and returns the same list afterwards, whatever the later
// arguments are. The list is part of the builder, so its contents must be taken over before the
// builder is destroyed.
TAsmList* ttai_typedconstbuilder::finished_list(TAsmSymbol* symbol, tdef* def,
                                                TAsmSectiontype section,
                                                std::string_view section_name,
                                                int32_t alignment) {
  if (!finished) {
    wrap_list_in_section(symbol, def, section, section_name, alignment, options);
    add_indirect_symbol(symbol, def, section, section_name, alignment, options);
    finished = true;
  }
  return &list;
}

TAsmList* ttai_typedconstbuilder::finished_vector_item_list(tdef* def, std::string_view base_name,
                                                            std::string_view item_name,
                                                            TSymtable* table, int32_t alignment) {
  if (!finished) {
    wrap_list_as_vector_item(def, base_name, item_name, table, alignment, options);
    finished = true;
  }
  return &list;
}

// ---------------------------------------------------------------------------
// The low-level builder

void ttai_lowleveltypedconstbuilder::mark_nested_record_start() {
  auto* marker = new tai_marker(mark_Position);
  append_item(marker);
  static_cast<tlowlevelaggregateinformation*>(current_aggregate())->nested_record_marker = marker;
}

void ttai_lowleveltypedconstbuilder::insert_nested_record_padding(tdef* nested_def) {
  auto* info = static_cast<tlowlevelaggregateinformation*>(current_aggregate());
  if (info == nullptr || info->nested_record_marker == nullptr)
    report_internal_error(ie_tcb_nested_padding_without_marker);
  tai_marker* marker = info->nested_record_marker;
  const int32_t padding = info->advance_to_next_field(nested_def);
  // The marker stands in front of the nested record's items, so zeros put directly behind it land
  // between the previous field and the nested record; a padding of 3 puts three there.
  for (int32_t i = 0; i < padding; ++i) list.insert_item_after(tai_const::create_int8(0), marker);
  list.unlink_item(marker);
  delete marker;
  // Cleared so that the next nested record can set its own marker and a stray second call is
  // caught by the check above.
  info->nested_record_marker = nullptr;
}

void ttai_typedconstbuilder::check_placeholder_allowed(tdef* def) const {
  if (current_aggregate() == nullptr || address_pending() ||
      constant_kind_of_def(def) != tck_simple)
    report_internal_error(ie_tcb_placeholder_not_allowed);
}

ttypedconstplaceholder* ttai_lowleveltypedconstbuilder::reserve_placeholder(tdef* def) {
  check_placeholder_allowed(def);
  auto* marker = new tai_marker(mark_Position);
  // The marker passes through emit_item like a real value, so the padding and the field position
  // are already right when replace_with swaps in the item.
  emit_item(marker, def);
  // The caller has to delete the placeholder, which points into this builder's list and is usable
  // just as long as the builder exists.
  return new tlowleveltypedconstplaceholder(&list, marker, def);
}

// Takes over item, whose type must be the one the place was reserved for. It works once: the
// marker is gone afterwards, so a second call frees its item and raises the error.
void tlowleveltypedconstplaceholder::replace_with(tai* item, tdef* item_def) {
  if (item_def != def || marker == nullptr) {
    delete item;
    report_internal_error(ie_tcb_placeholder_def);
  }
  list->insert_item_after(item, marker);
  list->unlink_item(marker);
  delete marker;
  marker = nullptr;
}
