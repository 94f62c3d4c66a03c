// Field lists of records, objects and classes, and the variant part of a
// record: which fields form a group, how each group is laid out in the
// record or object table, and how the branches of a variant part are laid
// over the same bytes before the whole part is merged into its record.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/clists.h"
#include "base/csaved.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/psynth.h"
#include "parser/ptype.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

int32_t variant_nesting_level = 0;

namespace {

// A specialisation's field without its counterpart in the generic.
constexpr int32_t ie_generic_without_record_table = 2024041204;
constexpr int32_t ie_generic_field_missing = 2024041205;
constexpr int32_t ie_generic_member_not_a_field = 2024041206;

// A word that opens a visibility section (or FINAL fields) and so ends a
// field list of an object or advanced record.
bool at_section_word() {
  const tscannerfile& scanner = *active_scanner();
  if (scanner.token != _ID) return false;
  const std::string& word = scanner.pattern;
  return word == "PUBLIC" || word == "STRICT" || word == "PRIVATE" || word == "PROTECTED" ||
         word == "PUBLISHED" || (word == "FINAL" && mode_on(m_final_fields));
}

// A routine type without a name of its own, or the interface a function
// reference became: its directives and heading completion follow the field.
bool is_anonymous_routine_type(const tdef* def) {
  if (def == nullptr || def->type_symbol != nullptr) return false;
  return def->kind == procvardef || def_is_function_reference_interface(def);
}

// The type a specialisation's field had in its generic: the field of the
// same name in the generic's record table.
tdef* generic_field_type(const std::string& first_name) {
  tabstractrecorddef* owner = current_struct_def;
  if (owner == nullptr || !owner->def_options.contains(df_specialization)) return nullptr;
  auto* generic = dynamic_cast<tabstractrecorddef*>(owner->generic_def);
  if (generic == nullptr || generic->member_table == nullptr)
    report_internal_error(ie_generic_without_record_table);
  tsym* sym = generic->member_table->find_symbol(upper_string(first_name));
  // The specialisation reads the generic's tokens; a field they name that
  // the generic lacks is damage when both came from a unit file.
  if (sym == nullptr) active_scanner()->report_bad_replay(ie_generic_field_missing);
  if (sym->kind != fieldvarsym)
    active_scanner()->report_bad_replay(ie_generic_member_not_a_field);
  return static_cast<tfieldvarsym*>(sym)->var_type;
}

// The checks and the completion an anonymous routine type of a field group
// needs after the group's ";".
void complete_anonymous_routine_type(tdef*& def, std::vector<tfieldvarsym*>& group,
                                     const tfileposinfo& type_position) {
  if (def->kind != procvardef) return;
  auto* routine_type = static_cast<tprocvardef*>(def);
  if (routine_type->proc_options.contains(po_is_function_ref)) {
    if (!mode_on(m_function_references) && !routine_type->proc_options.contains(po_is_block))
      emit_message_at(type_position, msg_sym_error_in_type_definition);
    def = finish_function_reference_type(routine_type, nullptr, group.front());
    for (tfieldvarsym* field : group) field->assign_type(def);
    if (active_scanner()->active_replay_count() == 0)
      if (auto* stored = dynamic_cast<tstoreddef*>(def)) stored->register_with_module();
    // The routine type became the interface and is gone.
    if (def->kind != procvardef) return;
  }
  check_and_complete_routine_heading(
      routine_type, thccflags{hcc_declaration, hcc_check, hcc_insert_hidden_paras});
}

// The alignment at which a variant part starts inside its record.
int32_t variant_part_alignment(const tabstractrecordsymtable* record,
                               const tabstractrecordsymtable* variant) {
  const talignmentinfo& limits = active_settings.align_info;
  switch (record->field_alignment_setting) {
    case mac68k_field_alignment: return 2;
    case bit_field_alignment: return 1;
    case natural_field_alignment:
    case c_field_alignment:
      return clamp_alignment(variant->record_alignment, limits.record_align_min,
                             limits.max_c_record_align);
    default:
      // A packed record keeps its packing: the fields placed so far may
      // have noted a larger alignment than the packing lets them have.
      return clamp_alignment(
          std::min<int32_t>(record->largest_field_alignment, record->field_alignment_setting),
          limits.record_align_min, limits.record_align_max);
  }
}

// One label of a variant branch, converted to the tag type: its value, or
// false after error 3203 for a value that is no constant.
bool read_variant_label(tdef* tag_type, Tconstexprint& value) {
  tnode* label = parse_checked_expression(texprflags{ef_accept_equal});
  bool constant = false;
  if (label->nodetype == ordconstn || is_constant_value(label)) {
    if (tag_type != error_type) insert_implicit_conversion(label, tag_type);
    if (label->nodetype == ordconstn) {
      value = static_cast<tordconstnode*>(label)->value;
      constant = true;
    }
  }
  if (!constant && !error_already_shown) emit_message(msg_parser_illegal_expression);
  delete label;
  return constant;
}

// "CASE" consumed: the variant part, laid out in a union table and merged
// into the record table at its aligned end.
void parse_variant_part(tabstractrecordsymtable* record,
                        std::unique_ptr<tvariantrecdesc>* variant_slot,
                        tblock_type saved_block) {
  tscannerfile& scanner = *active_scanner();
  if (variant_slot == nullptr) {
    auto* owner = dynamic_cast<trecorddef*>(record->def_owner);
    if (owner == nullptr) report_internal_error(ie_variant_part_owner_missing);
    variant_slot = &owner->variant_desc;
  }
  *variant_slot = std::make_unique<tvariantrecdesc>();
  tvariantrecdesc* description = variant_slot->get();

  // The tag field: an identifier that names no type (nor unit) and a ":".
  tfieldvarsym* tag = nullptr;
  if (scanner.token == _ID) {
    tsym* sym = nullptr;
    TSymtable* table = nullptr;
    const bool found = lookup_symbol(scanner.pattern, sym, table) && sym != nullptr;
    if (!found || (sym->kind != typesym && sym->kind != unitsym && sym->kind != namespacesym)) {
      const std::string name = scanner.raw_pattern;
      const tfileposinfo position = current_token_position;
      expect_token(_ID);
      expect_token(_COLON);
      tag = static_cast<tfieldvarsym*>(
          cfieldvarsym->create(ctor_sym_create{}, name, vs_value, error_type, tvaroptions{}));
      tag->file_pos = position;
      tag->register_with_module();
      description->selector = tag;
      record->add_symbol(tag, true);
    }
  }
  tdef* tag_type = nullptr;
  parse_anonymous_type(tag_type, true, nullptr);
  if (tag_type == nullptr) tag_type = error_type;
  if (tag_type != error_type && (!def_is_ordinal(tag_type) || def_is_64bit_integer(tag_type))) {
    emit_message(msg_type_ordinal_expression_expected);
    // The field gets no type of its own: a tag of the record's own type
    // would make the record hold itself.
    if (tag != nullptr) tag_type = error_type;
  }
  if (tag != nullptr) {
    tag->assign_type(tag_type);
    record->place_field(tag, record->current_visibility);
  }
  expect_token(_OF);

  // Every branch is laid out from the same start in the union table.
  const tsettings& settings = active_settings;
  auto* union_table = new trecordsymtable("", settings.record_pack_size,
                                          static_cast<int8_t>(settings.align_info.record_align_min));
  trecorddef* union_def = crecorddef->create(ctor_def_create{}, "", union_table);
  const int32_t start_size = union_table->data_size;
  const int8_t start_field_alignment = union_table->largest_field_alignment;
  const int8_t start_limit = union_table->field_alignment_limit;
  int32_t largest_size = start_size;
  int8_t largest_alignment = start_field_alignment;
  symtable_stack->push(union_table);
  const bool ranges_allowed = !mode_on(m_iso) && !mode_on(m_extpas);
  for (;;) {
    description->branches.emplace_back();
    tvariantrecbranch& branch = description->branches.back();
    do {
      Tconstexprint value;
      const bool constant = read_variant_label(tag_type, value);
      if (ranges_allowed && accept_token(_POINTPOINT)) {
        // A range of labels is accepted but not recorded.
        Tconstexprint upper;
        read_variant_label(tag_type, upper);
      } else if (constant) {
        branch.values.push_back(value);
      }
    } while (accept_token(_COMMA));
    current_block_type = mode_on(m_delphi) ? bt_var_type : saved_block;
    expect_token(_COLON);
    expect_token(_LKLAMMER);
    ++variant_nesting_level;
    if (scanner.token != _RKLAMMER) {
      bool generic_seen = false;
      int32_t first_group_count = 0;
      // The vector of branches does not change while the branch is read.
      parse_field_list(tvar_dec_options{vd_record}, nullptr, &branch.nested, generic_seen,
                       first_group_count);
    }
    --variant_nesting_level;
    expect_token(_RKLAMMER);
    largest_size = std::max(largest_size, union_table->data_size);
    largest_alignment = std::max(largest_alignment, union_table->largest_field_alignment);
    union_table->assign_data_size(start_size);
    union_table->largest_field_alignment = start_field_alignment;
    union_table->field_alignment_limit = start_limit;
    if (!accept_token(_SEMICOLON)) break;
    if (scanner.token == _END || scanner.token == _RKLAMMER) break;
  }
  symtable_stack->pop(union_table);
  union_table->assign_data_size(largest_size);
  union_table->largest_field_alignment = largest_alignment;
  union_table->pad_to_alignment();

  // The part starts at the record's end rounded up to its alignment.
  const int32_t alignment = variant_part_alignment(record, union_table);
  int64_t offset = record->data_size;
  if (offset >= 0 && alignment > 0) offset = align_int64(offset, alignment);
  int64_t end = offset + union_table->data_size;
  if (end > max_record_data_size) {
    emit_message(msg_sym_data_element_too_large);
    end = max_record_data_size;
    offset = std::min<int64_t>(offset, max_record_data_size);
  }
  record->largest_field_alignment =
      std::max(record->largest_field_alignment, union_table->record_alignment);
  record->padding_alignment = std::max(record->padding_alignment, union_table->padding_alignment);
  record->merge_variant_fields(union_table, static_cast<int32_t>(offset));
  record->assign_data_size(static_cast<int32_t>(end));
  // The union's record goes; the fields and types it held live on in the
  // record table.
  if (union_def->owner != nullptr)
    union_def->owner->remove_def(union_def);
  else
    delete union_def;
}

}  // namespace

// ---------------------------------------------------------------------------
// Field declarations

void parse_field_list(tvar_dec_options options, TZEObjectList* reorder_list,
                      std::unique_ptr<tvariantrecdesc>* variant_slot, bool& generic_seen,
                      int32_t& first_group_count) {
  tscannerfile& scanner = *active_scanner();
  const tblock_type saved_block = current_block_type;
  current_block_type = bt_var;
  if (scanner.token != _ID && scanner.token != _END && scanner.token != _CASE)
    expect_token(_ID);

  auto* table = dynamic_cast<tabstractrecordsymtable*>(symtable_stack->top());
  if (table == nullptr) report_internal_error(ie_field_list_table_kind);
  const bool sections_end_list =
      options.contains(vd_object) || (options.contains(vd_record) && mode_on(m_advanced_records));

  std::vector<tfieldvarsym*> group;
  while (scanner.token == _ID) {
    if (sections_end_list && at_section_word()) break;
    tvisibility visibility = table->current_visibility;
    group.clear();
    do {
      const std::string name = scanner.raw_pattern;
      const tfileposinfo position = current_token_position;
      const bool generic_word = options.contains(vd_check_generic) && scanner.pattern == "GENERIC";
      expect_token(_ID);
      auto* field = static_cast<tfieldvarsym*>(
          cfieldvarsym->create(ctor_sym_create{}, name, vs_value, error_type, tvaroptions{}));
      field->file_pos = position;
      field->visibility = visibility;
      if (generic_word) {
        generic_seen = true;
        if (at_word(_CLASS) || at_word(_FUNCTION) || at_word(_PROCEDURE)) {
          delete field;
          break;
        }
      }
      field->register_with_module();
      group.push_back(field);
      table->add_new_symbol(field);
      generic_seen = false;
    } while (accept_token(_COMMA));

    current_block_type = mode_on(m_delphi) ? bt_var_type : saved_block;
    if (generic_seen && group.empty()) {
      current_block_type = saved_block;
      return;
    }
    expect_token(_COLON);
    if (first_group_count == 0) first_group_count = static_cast<int32_t>(group.size());

    // The type, shared by the group.
    tdef* generic_type = generic_field_type(group.front()->real_name);
    const tfileposinfo type_position = current_token_position;
    tdef* def = nullptr;
    parse_anonymous_type(def, false, generic_type);
    if (def == nullptr) def = error_type;
    if (def_is_wasm_reference_type(def))
      emit_message_at(type_position, msg_sym_webassembly_reference_types_cannot_be_used);
    current_block_type = bt_var;
    if (!options.contains(vd_class) && !check_field_type_not_enclosing(def, true))
      def = error_type;
    if (def->type_symbol != nullptr && def->type_symbol->sym_options.contains(sp_generic_para) &&
        current_struct_def != nullptr)
      current_struct_def->def_options.include(df_has_generic_fields);

    const bool semicolon_taken = read_field_procvar_directives(def);
    if (variant_nesting_level > 0 && def->needs_init_final())
      emit_message(msg_parser_data_types_which_require_initialization_finalization);

    tsymoptions hints;
    std::unique_ptr<std::string> deprecation;
    if (!semicolon_taken) parse_hint_directives(hints, deprecation);
    for (tfieldvarsym* field : group) {
      field->assign_type(def);
      field->sym_options += hints;
      if (deprecation != nullptr && field->deprecation_message == nullptr)
        field->deprecation_message = std::make_unique<std::string>(*deprecation);
    }
    if (!semicolon_taken && scanner.token != _RKLAMMER && scanner.token != _END)
      expect_token(_SEMICOLON);

    if (is_anonymous_routine_type(def)) complete_anonymous_routine_type(def, group, type_position);

    // STATIC after an object's field group makes the group class fields.
    bool class_group = options.contains(vd_class);
    if (options.contains(vd_object) && !class_group && at_word(_STATIC)) {
      expect_token(_STATIC);
      expect_token(_SEMICOLON);
      class_group = true;
    }

    if (visibility == vis_published) {
      if (!is_class_def(def)) {
        emit_message_at(group.front()->file_pos,
                        msg_parser_symbol_cannot_be_published_can_be);
        visibility = vis_public;
      } else if (!static_cast<tobjectdef*>(def)->object_options.contains(oo_can_have_published) &&
                 !mode_on(m_delphi)) {
        emit_message_at(group.front()->file_pos,
                        msg_parser_only_classes_which_are_compiled_in);
        visibility = vis_public;
      }
      for (tfieldvarsym* field : group) field->visibility = visibility;
    }

    if (class_group) {
      for (tfieldvarsym* field : group) {
        field->visibility = visibility;
        tstaticvarsym* storage = turn_field_into_static_variable(table, field);
        if (storage == nullptr) continue;
        if (options.contains(vd_threadvar)) storage->var_options.include(vo_is_thread_var);
        if (!parsing_generic) node_utilities_class->allocate_static_variable(storage);
        if (options.contains(vd_final)) storage->var_kind = vs_final;
      }
    }
    if (options.contains(vd_final))
      for (tfieldvarsym* field : group) field->var_kind = vs_final;

    if (options.contains(vd_canreorder) && reorder_list != nullptr) {
      for (tfieldvarsym* field : group) reorder_list->append(field);
    } else {
      TZETypedList<tsym> placed;
      for (tfieldvarsym* field : group) placed.append(field);
      table->place_field_list(placed, false);
    }
  }
  current_block_type = mode_on(m_delphi) ? bt_var_type : saved_block;

  if (options.contains(vd_record) && accept_token(_CASE))
    parse_variant_part(table, variant_slot, saved_block);
}

// ---------------------------------------------------------------------------
// Fields that would hold their own record

bool check_field_type_not_enclosing(tdef* def, bool stop_at_dynamic_arrays) {
  const TSymtable* top = symtable_stack->top();
  if (top->symtable_type != recordsymtable && top->symtable_type != ObjectSymtable) return true;

  // The type a field of `def` holds directly: through static arrays down to
  // their element type; nothing behind a dynamic array when asked.
  tdef* held = def;
  while (held != nullptr && held->kind == arraydef) {
    if (stop_at_dynamic_arrays && def_is_dynamic_array(held)) return true;
    held = static_cast<tarraydef*>(held)->element_def;
  }
  if (held == nullptr) return true;
  const bool complete_in_place =
      held->kind == recorddef ||
      (held->kind == objectdef && static_cast<tobjectdef*>(held)->object_kind == odt_object);
  if (!complete_in_place) return true;

  // Each record or object type enclosing the table lies on the way out
  // from the innermost one, so one walk from there finds `held` when any of
  // them is nested in it (asking each of them walks the same way again and
  // again: cubic in the nesting depth).
  const tdef* innermost = top->def_owner;
  if (innermost == nullptr || (innermost->kind != recorddef && innermost->kind != objectdef))
    return true;
  if (def_is_nested_in(innermost, held)) {
    emit_message_1arg(msg_type_type_is_not_completely_defined,
                      static_cast<tabstractrecorddef*>(held)->readable_name());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Directives of an anonymous routine type

bool read_field_procvar_directives(tdef* def) {
  if (!is_anonymous_routine_type(def)) return false;
  tscannerfile& scanner = *active_scanner();
  if (is_routine_directive(true)) {
    read_procvar_directives(def);
    return true;
  }
  // `procedure; cdecl;`: the ";" ends the field either way, so taking it
  // first costs nothing when no directive follows.
  if (scanner.token != _SEMICOLON) return false;
  expect_token(_SEMICOLON);
  if (is_routine_directive(true)) read_procvar_directives(def);
  return true;
}
