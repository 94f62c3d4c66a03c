// Record types: the record's scope and table, plain field lists with their
// variant part, the member loop of advanced records (visibility sections,
// methods, constructors, properties, nested types and constants, class
// members), the ALIGN suffix and the final size.

#include <cstdint>
#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symattr.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Reads a record type from the token stream and builds its trecorddef. parse_record_type creates
// the definition and its table, makes both current, reads the members, applies an ALIGN suffix and
// pads the table. In advanced-record mode the members go through parse_record_members, a loop that
// picks an action by the current token and keeps what earlier words said in one tmember_state
// handed to the helpers. Those helpers find the record through current_struct_def and the
// enclosing scope through symtable_stack, so both must be set before the loop starts. Attributes
// wait in the state until a declaration takes them or report_unbound_attributes drops them.
constexpr int32_t ie_unknown_section_kind = 201001110;

// What the identifiers of the member loop declare.
enum class tsection_kind : uint8_t { fields, types, constants };

// The state of the member loop of an advanced record.
struct tmember_state {
  // Cleared by a method, constructor, destructor or property; VAR, THREADVAR or a visibility word
  // sets it again. So a field right after `procedure P;` is an error, while `var X: Integer;` in
  // the same place is accepted.
  bool fields_allowed = true;
  // Holds for one member: the code that reads the member clears it, and VAR first moves it into
  // class_fields.
  bool class_member = false;   // a CLASS precedes the member
  bool class_fields = false;   // the fields of the section are class fields
  bool thread_fields = false;  // ... and thread variables
  bool generic_seen = false;   // a GENERIC precedes the method
  // Decides how the next plain identifier is read. Methods and properties leave it alone, so after
  // a TYPE section and a method an identifier still starts a type declaration.
  tsection_kind section = tsection_kind::fields;
  trtti_attribute_list* pending_attributes = nullptr;

  // A visibility word ends the section and the class prefix.
  void start_visibility_section() {
    // Without these resets an identifier after `private` would still be read as a type or constant
    // when such a section came before it, or be refused as a field after a method.
    fields_allowed = true;
    section = tsection_kind::fields;
    class_member = false;
    class_fields = false;
    thread_fields = false;
  }
};

// The cast is unchecked: it holds because parse_record_type stores its new record in
// current_struct_def before it reads any member.
trecorddef* current_record() { return static_cast<trecorddef*>(current_struct_def); }

// The record's visibility for the members that follow, with the option
// that records the section.
void switch_visibility(tvisibility visibility, tobjectoption option) {
  trecorddef* record = current_record();
  record->member_table->current_visibility = visibility;
  // PUBLIC and PUBLISHED pass oo_none, as they have no option to record.
  if (option != oo_none) record->object_options.include(option);
}

// The visibility words of the member loop; false when the identifier is
// none of them.
bool read_visibility_section(tmember_state& state) {
  tscannerfile& scanner = *active_scanner();
  const std::string word = scanner.pattern;
  if (word == "PUBLIC") {
    report_unbound_attributes(state.pending_attributes);
    expect_token(_ID);
    switch_visibility(vis_public, oo_none);
  } else if (word == "PRIVATE") {
    report_unbound_attributes(state.pending_attributes);
    expect_token(_ID);
    switch_visibility(vis_private, oo_has_private);
  } else if (word == "STRICT") {
    expect_token(_ID);
    // Taken after STRICT is consumed, so this is the text of the token behind it. The _ID tests
    // below are still needed, because the text alone does not tell that the token is a word.
    const std::string next = scanner.pattern;
    if (scanner.token == _ID && next == "PRIVATE") {
      expect_token(_ID);
      switch_visibility(vis_strictprivate, oo_has_strictprivate);
    } else if (scanner.token == _ID && next == "PROTECTED") {
      // The refused word is consumed and its visibility put in force all the same, so the members
      // behind it are read as a normal section after the error.
      emit_message_1arg(msg_parser_visibility_section_not_allowed_in_records, "STRICT PROTECTED");
      expect_token(_ID);
      switch_visibility(vis_strictprotected, oo_has_strictprotected);
    } else {
      // Only STRICT has been consumed here. The visibility stays as it was, and the following
      // token is left for the next turn of the loop.
      emit_message(msg_parser_protected_or_private_expected);
    }
  } else if (word == "PROTECTED") {
    report_unbound_attributes(state.pending_attributes);
    emit_message_1arg(msg_parser_visibility_section_not_allowed_in_records, "PROTECTED");
    expect_token(_ID);
    switch_visibility(vis_protected, oo_has_protected);
  } else if (word == "PUBLISHED") {
    report_unbound_attributes(state.pending_attributes);
    emit_message(msg_parser_record_types_cannot_have_published_sections);
    expect_token(_ID);
    switch_visibility(vis_published, oo_none);
  } else {
    // Nothing has been consumed on this path, so the caller can pass the same identifier on to
    // read_section_member.
    return false;
  }
  state.start_visibility_section();
  return true;
}

// Error `message` for a member that a local or anonymous record cannot have.
void refuse_in_local_record(int32_t message) {
  // Only reports: the callers go on to parse the refused member, which keeps the scanner in step
  // with the source.
  if (is_local_or_anonymous_record()) emit_message(message);
}

// After CLASS: the word that may follow it.
void check_class_member_word(bool generic_seen) {
  // After GENERIC just FUNCTION and PROCEDURE pass, so `generic class property` is an error
  // although `class property` is not. OPERATOR is tested with at_word because it arrives as an
  // identifier. The caller sets the class prefix whatever the result.
  const tscannerfile& scanner = *active_scanner();
  bool allowed;
  if (generic_seen) {
    allowed = scanner.token == _FUNCTION || scanner.token == _PROCEDURE;
  } else {
    allowed = scanner.token == _VAR || scanner.token == _FUNCTION ||
              scanner.token == _PROCEDURE || scanner.token == _PROPERTY ||
              scanner.token == _THREADVAR || scanner.token == _DESTRUCTOR ||
              scanner.token == _CONSTRUCTOR || at_word(_OPERATOR);
  }
  if (!allowed) emit_message(msg_parser_procedure_or_function_expected);
}

// Binds the pending attributes to a definition (nothing when none wait).
void bind_attributes(trtti_attribute_list*& pending, trtti_attribute_list*& target) {
  if (pending == nullptr) return;
  trtti_attribute_list::bind_pending(pending, target);
  // Cleared without a delete, because the list has been handed over; otherwise the guard in
  // parse_record_members would free it a second time.
  pending = nullptr;
}

// A constructor or destructor of an advanced record, CONSTRUCTOR or
// DESTRUCTOR current.
void read_constructor_or_destructor(tmember_state& state) {
  tscannerfile& scanner = *active_scanner();
  trecorddef* record = current_record();
  // Remembered now, since parsing the heading moves the scanner past this token and the answer is
  // needed again afterwards.
  const bool is_constructor = scanner.token == _CONSTRUCTOR;
  report_unbound_attributes(state.pending_attributes);
  refuse_in_local_record(msg_parser_method_declarations_are_not_allowed_in);
  if (is_constructor) {
    // Visibility matters for instance constructors alone; a class constructor may stand in any
    // section. The test for a second class constructor works because the option is recorded
    // further down, after the first one has been parsed.
    if (!state.class_member && record->member_table->current_visibility != vis_public)
      emit_message(msg_parser_constructor_should_be_public);
    if (state.class_member && record->object_options.contains(oo_has_class_constructor))
      emit_message_1arg(msg_parser_only_one_class_constructor_can_be, record->struct_real_name);
  } else {
    // A destructor is accepted with the CLASS prefix only, and once per record.
    if (!state.class_member)
      emit_message(msg_parser_destructors_are_not_allowed_in_records);
    else if (record->object_options.contains(oo_has_class_destructor))
      emit_message_1arg(msg_parser_only_one_class_destructor_can_be, record->struct_real_name);
  }
  tprocdef* def = nullptr;
  {
    // The flag covers just this call; the inner block ends its life before the checks on the
    // result.
    tsaved<bool> heading(in_struct_method_heading, true);
    def = parse_record_method_declaration(record, state.class_member, false);
  }
  // A null result sets no options, so a heading that gave no definition does not count as the
  // record's class constructor or destructor.
  if (def != nullptr) {
    if (state.class_member) {
      record->object_options.include(is_constructor ? oo_has_class_constructor
                                                    : oo_has_class_destructor);
      // The unit's initialisation and finalisation call it.
      if (current_module != nullptr) current_module->module_flags.include(mf_classinits);
    } else if (is_constructor) {
      record->object_options.include(oo_has_constructor);
      // At the heading's own name: overloads share one routine symbol.
      if (def->min_param_count == 0)
        emit_message_at(def->decl_position,
                        msg_parser_parameterless_constructors_are_not_allowed_in);
    }
  }
  state.fields_allowed = false;
  state.class_member = false;
}

// An identifier (or CASE) of the member loop, by the kind of section.
void read_section_member(tmember_state& state) {
  tscannerfile& scanner = *active_scanner();
  switch (state.section) {
    case tsection_kind::fields: {
      // While fields are still allowed the word is left to parse_field_list, which is told through
      // vd_check_generic to look for it, as it could be a field's name. Here, after a method, it
      // is taken as the prefix of the next method.
      if (!mode_on(m_delphi) && !state.fields_allowed && scanner.token == _ID &&
          scanner.pattern == "GENERIC") {
        if (state.generic_seen) emit_message(msg_parser_procedure_or_function_expected);
        expect_token(_ID);
        // Just the prefix is consumed. The loop meets CLASS, FUNCTION or PROCEDURE on its next
        // turn, and the flag travels on to parse_record_method_declaration.
        state.generic_seen = true;
        if (!(scanner.token == _CLASS || scanner.token == _FUNCTION ||
              scanner.token == _PROCEDURE))
          emit_message(msg_parser_procedure_or_function_expected);
        return;
      }
      if (!state.fields_allowed && scanner.token != _CASE)
        emit_message(msg_parser_fields_cannot_appear_after_a_method);
      tvar_dec_options options{vd_record};
      if (state.class_fields) options.include(vd_class);
      if (!mode_on(m_delphi)) options.include(vd_check_generic);
      if (state.thread_fields) options.include(vd_threadvar);
      TSymtable* table = current_record()->member_table;
      // Taken before the fields are read, so it is the index of the first symbol they add. With 3
      // symbols in the table, `A, B: Integer; C: Byte` puts A at 3 and B at 4; with a first group
      // of 2, A gets a copy of the attributes, B the list itself, and C none.
      const int32_t first_new = table->sym_list->count();
      int32_t first_group_count = 0;
      parse_field_list(options, nullptr, nullptr, state.generic_seen, first_group_count);
      // Pending attributes go to the fields of the first group: a copy to
      // each but the last, the list itself to the last.
      if (state.pending_attributes != nullptr && first_group_count > 0 &&
          table->sym_list->count() >= first_new + first_group_count) {
        for (int32_t i = 0; i < first_group_count; ++i) {
          auto* field = dynamic_cast<tstoredsym*>(
              table->sym_list->item_at(static_cast<uint64_t>(first_new + i)));
          if (field == nullptr) continue;
          if (i + 1 < first_group_count)
            trtti_attribute_list::copy_into(state.pending_attributes, field->attribute_list);
          else
            bind_attributes(state.pending_attributes, field->attribute_list);
        }
      }
      break;
    }
    case tsection_kind::types:
      // The pending list goes along, as attributes may belong to the type that is declared next.
      parse_type_declarations(true, state.generic_seen, state.pending_attributes);
      break;
    case tsection_kind::constants:
      parse_const_declarations(true, state.generic_seen);
      break;
    default:
      // Reached only if the section holds a value outside the three enumerators.
      report_internal_error(ie_unknown_section_kind);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Local and anonymous records

bool is_local_or_anonymous_record() {
  // Looks one scope outwards: the entry below the record's own table on the symbol table stack is
  // the scope that encloses it. A unit's global or static table, an object or another record makes
  // it not local; any other kind of table, such as a routine's, makes it local. A record without a
  // name counts as anonymous before the stack is looked at, and one whose table is not on the
  // stack counts as not local.
  tabstractrecorddef* record = current_struct_def;
  if (record == nullptr) return false;
  if (record->struct_real_name.empty()) return true;
  const psymtablestackitem own =
      record->member_table != nullptr ? symtable_stack->find_entry(record->member_table) : nullptr;
  if (own == nullptr || own->next == nullptr) return false;
  switch (own->next->symtable->symtable_type) {
    case globalsymtable:
    case staticsymtable:
    case ObjectSymtable:
    case recordsymtable:
      return false;
    default:
      return true;
  }
}

// Names just the first waiting attribute in the message, but frees the whole list. The pointer is
// null afterwards in every case, so calling this with nothing pending is harmless and callers can
// start collecting anew.
void report_unbound_attributes(trtti_attribute_list*& pending_attributes) {
  if (trtti_attribute_list::attribute_count(pending_attributes) > 0) {
    const trtti_attribute* attribute = pending_attributes->attributes->item_at(0);
    emit_message_1arg(msg_parser_unbound_custom_attribute,
                      attribute->attribute_type_sym != nullptr
                          ? attribute->attribute_type_sym->real_name
                          : std::string());
  }
  delete pending_attributes;
  pending_attributes = nullptr;
}

// ---------------------------------------------------------------------------
// The member loop of advanced records

void parse_record_members(ttypesym*) {
  tscannerfile& scanner = *active_scanner();
  // `R = record;`: an empty record without END.
  if (scanner.token == _SEMICOLON) return;
  trecorddef* record = current_record();
  // Members before the first visibility word are public.
  record->member_table->current_visibility = vis_public;
  tmember_state state;
  // Frees attributes that nothing took, on a normal return as well as when an exception leaves the
  // loop. It holds a reference to the pointer, so it sees the null left by bind_attributes and
  // then deletes nothing.
  struct tfree_pending {
    trtti_attribute_list*& list;
    ~tfree_pending() {
      delete list;
      list = nullptr;
    }
  } free_pending{state.pending_attributes};

  for (;;) {
    switch (scanner.token) {
      case _LECKKLAMMER:
        // With the mode off a bracket cannot start a member, and asking for an identifier produces
        // the syntax error.
        if (mode_on(m_prefixed_attributes))
          parse_custom_attributes(state.pending_attributes);
        else
          expect_token(_ID);
        break;
      case _END:
        expect_token(_END);
        return;
      case _VAR:
        report_unbound_attributes(state.pending_attributes);
        expect_token(_VAR);
        state.section = tsection_kind::fields;
        state.fields_allowed = true;
        // Must come before class_member is cleared below. For `class var` the CLASS turn set the
        // prefix and this line makes it a property of the section; a later plain `var` turns
        // class_fields off again.
        state.class_fields = state.class_member;
        state.thread_fields = false;
        state.class_member = false;
        break;
      case _TYPE:
        report_unbound_attributes(state.pending_attributes);
        expect_token(_TYPE);
        // Stays in force until VAR, THREADVAR, CONST or a visibility word changes the section.
        state.section = tsection_kind::types;
        refuse_in_local_record(msg_parser_type_declarations_are_not_allowed_in);
        break;
      case _CONST:
        report_unbound_attributes(state.pending_attributes);
        expect_token(_CONST);
        state.section = tsection_kind::constants;
        refuse_in_local_record(msg_parser_constants_declarations_are_not_allowed_in);
        break;
      case _CLASS:
        report_unbound_attributes(state.pending_attributes);
        expect_token(_CLASS);
        check_class_member_word(state.generic_seen);
        refuse_in_local_record(msg_parser_class_member_declarations_are_not_allowed);
        // Only notes the prefix; the member itself is read on the next turn, even when the word
        // after CLASS was reported as wrong.
        state.class_member = true;
        break;
      case _THREADVAR:
        report_unbound_attributes(state.pending_attributes);
        if (!state.class_member)
          emit_message(msg_parser_thread_variables_inside_classes_or_records);
        expect_token(_THREADVAR);
        state.section = tsection_kind::fields;
        state.fields_allowed = true;
        // Set whether or not CLASS came before, so after the error above the variables are still
        // read as class fields.
        state.class_fields = true;
        state.thread_fields = true;
        state.class_member = false;
        break;
      case _PROCEDURE:
      case _FUNCTION:
      case _OPERATOR: {
        refuse_in_local_record(msg_parser_method_declarations_are_not_allowed_in);
        tprocdef* def =
            parse_record_method_declaration(record, state.class_member, state.generic_seen);
        // The attributes can be bound only now, because the definition they belong to did not
        // exist before the heading was parsed.
        if (def != nullptr)
          bind_attributes(state.pending_attributes, def->attribute_list);
        else
          report_unbound_attributes(state.pending_attributes);
        state.generic_seen = false;
        state.fields_allowed = false;
        state.class_member = false;
        break;
      }
      case _PROPERTY: {
        refuse_in_local_record(msg_parser_property_declarations_are_not_allowed_in);
        // Unlike a method, a property gets the pending list passed in, so the binding is left to
        // the property reader.
        parse_struct_property(state.class_member, state.pending_attributes);
        state.fields_allowed = false;
        state.class_member = false;
        break;
      }
      case _CONSTRUCTOR:
      case _DESTRUCTOR:
        read_constructor_or_destructor(state);
        break;
      case _ID:
        // OPERATOR after CLASS arrives as an identifier.
        if (state.class_member && scanner.keyword_token == _OPERATOR) {
          refuse_in_local_record(msg_parser_method_declarations_are_not_allowed_in);
          tprocdef* def = parse_record_method_declaration(record, true, state.generic_seen);
          if (def != nullptr)
            bind_attributes(state.pending_attributes, def->attribute_list);
          else
            report_unbound_attributes(state.pending_attributes);
          state.generic_seen = false;
          state.fields_allowed = false;
          state.class_member = false;
          break;
        }
        // Visibility words are tried first in each kind of section, which is how `private` can end
        // a TYPE or CONST section too.
        if (!read_visibility_section(state)) read_section_member(state);
        break;
      case _CASE:
        read_section_member(state);
        break;
      default:
        // No identifier is current here, so this call reports the syntax error before the loop is
        // left.
        expect_token(_ID);
        return;
    }
  }
}

// ---------------------------------------------------------------------------
// Record types

trecorddef* parse_record_type(const std::string& name, ttypesym* declared_sym, tdef* generic_def,
                              TZEObjectList* generic_params) {
  tscannerfile& scanner = *active_scanner();
  // Kept aside because current_struct_def is about to be replaced, while the enclosing type's
  // options are still needed below.
  tabstractrecorddef* const outer_struct = current_struct_def;
  const bool outer_parsing_generic = parsing_generic;
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def);
  // The generic and specialization contexts start empty, so those of an enclosing type are not
  // mistaken for this record's own. The saved values return when the function is left, also by an
  // exception.
  tsaved<tstoreddef*> saved_generic(current_generic_def, nullptr);
  tsaved<tstoreddef*> saved_specialization(current_specialization_def, nullptr);
  tsaved<bool> saved_parsing_generic(parsing_generic);

  const tsettings& settings = active_settings;
  auto* table = new trecordsymtable(name, settings.record_pack_size,
                                    static_cast<int8_t>(settings.align_info.record_align_min));
  trecorddef* record = crecorddef->create(ctor_def_create{}, name, table);
  current_struct_def = record;
  // The table must be on the stack while members are read: is_local_or_anonymous_record searches
  // for it there and takes the entry below as the enclosing scope. The matching pop is near the
  // end.
  symtable_stack->push(table);

  // A generic_def means this record is being made from a generic and takes precedence; parameters
  // alone mean the record is itself a generic.
  if (generic_def != nullptr)
    current_specialization_def = record;
  else if (generic_params != nullptr)
    current_generic_def = record;
  if (outer_struct != nullptr) {
    // A nested record shares the state of the type around it: inside a generic it is generic too,
    // even with no parameters of its own.
    if (outer_struct->def_options.contains(df_specialization))
      record->def_options.include(df_specialization);
    if (outer_struct->def_options.contains(df_generic)) record->def_options.include(df_generic);
  }
  attach_generic_parameters(record, generic_params);
  if (generic_def != nullptr) record->generic_def = generic_def;
  // Covers generic code with no enclosing struct, where the options copied above say nothing.
  if (outer_parsing_generic) record->def_options.include(df_generic);
  parsing_generic = record->def_options.contains(df_generic);
  // A record that is generic only through its surroundings has no current generic yet, since the
  // context was emptied at the start, so it becomes its own.
  if (parsing_generic && current_generic_def == nullptr) current_generic_def = record;
  declare_generic_own_name(name, generic_params);

  if (current_module != nullptr) {
    const tmodule::trttidirective& rtti = current_module->rtti_directive;
    record->apply_rtti_directive(
        static_cast<trtti_clause>(rtti.clause),
        {trtti_visibilities::from_bits(rtti.methods), trtti_visibilities::from_bits(rtti.fields),
         trtti_visibilities::from_bits(rtti.properties)});
  }

  // While the members are read the type symbol names this record, so that
  // a pointer or a method parameter inside it can name it.
  bool linked = false;
  tdef* previous_type = nullptr;
  // The old type is remembered so that it can be put back after the members; nothing is linked
  // when the symbol already names this record.
  if (declared_sym != nullptr && declared_sym->type_def != record) {
    previous_type = declared_sym->type_def;
    declared_sym->type_def = record;
    record->type_symbol = declared_sym;
    linked = true;
  }

  if (mode_on(m_advanced_records)) {
    // The member loop consumes END itself, and `record;` has none, so END is expected only in the
    // plain branch.
    parse_record_members(declared_sym);
  } else {
    bool generic_seen = false;
    int32_t first_group_count = 0;
    parse_field_list(tvar_dec_options{vd_record}, nullptr, nullptr, generic_seen,
                     first_group_count);
    expect_token(_END);
  }

  // Undoes the temporary link, so the caller finds the symbol as it passed it in. If the symbol
  // was given another type in the meantime, it is left alone.
  if (linked && declared_sym->type_def == record) {
    declared_sym->type_def = previous_type;
    record->type_symbol = nullptr;
  }

  // ALIGN n: a power of two from 1 to 64.
  if (scanner.token == _ID && scanner.pattern == "ALIGN") {
    expect_token(_ID);
    const Tconstexprint value = parse_integer_constant();
    const uint32_t alignment = static_cast<uint32_t>(value.value);
    // The mask refuses values above 127, and clearing the lowest set bit refuses those that are no
    // power of two: 48 & 47 is 32, so 48 fails, while 64 & 63 is 0, so 64 passes. Zero needs its
    // own test because it would pass both. What remains fits the int8_t fields.
    if ((alignment & ~uint32_t{127}) != 0 || alignment == 0 ||
        (alignment & (alignment - 1)) != 0) {
      emit_message(msg_scan_illegal_alignment_directive);
    } else {
      table->record_alignment = static_cast<int8_t>(alignment);
      table->padding_alignment = static_cast<int8_t>(alignment);
    }
  }
  // Comes after ALIGN, whose value sets the padding, and while the table is still on the stack for
  // the method headings completed next.
  table->pad_to_alignment();
  complete_struct_method_headings(record);
  symtable_stack->pop(table);

  // Can be decided only when all fields are known. The record is returned even after this error.
  if (record->is_bit_packed() && record->needs_init_final())
    emit_message(msg_type_elements_of_packed_arrays_cannot_be);
  return record;
}
