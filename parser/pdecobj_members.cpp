// The body of a class, object, interface or helper: visibility sections,
// plain, class, thread and final fields, nested types and constants,
// methods, constructors and destructors (plain and class ones), properties
// and custom attributes; and the constructor and destructor heading readers
// that records and compiler-made routines share.

#include <cstdint>
#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecobj.h"
#include "parser/pdecsub.h"
#include "parser/ptype.h"
#include "parser/pvar.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Codes passed to report_internal_error from the fallback branches below: an unhandled section
// kind, a token that starts no method, and a heading whose owner is neither a record nor an object
// type.
constexpr int32_t ie_unknown_section_kind = 2010011103;
constexpr int32_t ie_unknown_method_token = 2011032102;
constexpr int32_t ie_method_owner_kind = 2011040502;

// The cast is unchecked, so this may be called only while current_struct_def is an object type, as
// it is throughout the member loop. The heading readers also serve records and therefore work on
// tabstractrecorddef instead.
tobjectdef* current_object() { return static_cast<tobjectdef*>(current_struct_def); }

bool is_class_object_or_helper(const tobjectdef* def) {
  return def->object_kind == odt_class || def->object_kind == odt_object ||
         def->object_kind == odt_helper;
}

// A helper whose extended type is not a class (record and type helpers of
// non-class types).
bool helper_of_non_class(const tobjectdef* def) {
  return def->object_kind == odt_helper && !is_class_def(def->extended_def);
}

// What the identifiers of the member loop declare.
enum class tsection_kind : uint8_t { fields, types, constants };

// State the member loop carries from one token to the next. class_member, is_final and
// generic_seen are prefixes waiting for the member that uses them; class_fields, thread_fields and
// final_fields describe the open section and hold for its identifiers. The section starters turn
// the first kind into the second.
struct tmember_state {
  tsection_kind section = tsection_kind::fields;
  // Cleared by a method or property, set again by a visibility section or a VAR or THREADVAR
  // section. A field read while it is false is reported but still parsed.
  bool fields_allowed = true;
  bool class_member = false;
  bool class_fields = false;
  bool thread_fields = false;
  bool is_final = false;
  bool final_fields = false;
  bool generic_seen = false;
  // Owned by the loop until a definition or field takes the list. Whoever hands it over must set
  // this to nullptr, because parse_object_members deletes whatever is left on exit.
  trtti_attribute_list* pending_attributes = nullptr;

  // A new visibility section: fields again, no class or final prefix.
  void start_section() {
    section = tsection_kind::fields;
    fields_allowed = true;
    class_member = false;
    class_fields = false;
    thread_fields = false;
    is_final = false;
  }
};

// After VAR, THREADVAR, CONST and TYPE an identifier must follow.
void require_identifier() {
  // The test leaves an identifier that is present unconsumed, for the member loop to read as the
  // section's first name; expect_token is called only to report a missing one.
  if (active_scanner()->token != _ID) expect_token(_ID);
}

// A visibility section: 3172 in COM and CORBA interfaces; the keyword
// consumed; the state reset (final fields stay, only STRICT clears them).
void begin_visibility_section(tmember_state& state, tvisibility visibility,
                              tobjectoption option) {
  tobjectdef* def = current_object();
  if (is_com_or_corba(def)) emit_message(msg_parser_access_specifiers_cannot_be_used_in);
  // The table carries the visibility for the members that follow: mark_heading_definition copies
  // it into new routine definitions, and the published checks for fields and methods read it.
  def->member_table->current_visibility = visibility;
  expect_token(_ID);
  if (option != oo_none) def->object_options.include(option);
  state.start_section();
}

// STRICT needs PRIVATE or PROTECTED after it. With another word the message is given, the previous
// visibility stays in force and the word is left for the member loop, but the section state is
// reset all the same.
void begin_strict_section(tmember_state& state) {
  tscannerfile& scanner = *active_scanner();
  tobjectdef* def = current_object();
  if (is_com_or_corba(def)) emit_message(msg_parser_access_specifiers_cannot_be_used_in);
  expect_token(_ID);
  if (scanner.token == _ID && scanner.pattern == "PRIVATE") {
    expect_token(_ID);
    def->member_table->current_visibility = vis_strictprivate;
    def->object_options.include(oo_has_strictprivate);
  } else if (scanner.token == _ID && scanner.pattern == "PROTECTED") {
    expect_token(_ID);
    def->member_table->current_visibility = vis_strictprotected;
    def->object_options.include(oo_has_strictprotected);
  } else {
    emit_message(msg_parser_protected_or_private_expected);
  }
  state.start_section();
  state.final_fields = false;
}

// Consumes CLASS and leaves the next token to the member loop, which sees class_member set. A
// token that cannot follow CLASS is reported, not skipped.
void parse_class_member_prefix(tmember_state& state) {
  tscannerfile& scanner = *active_scanner();
  state.class_member = false;
  expect_token(_CLASS);
  const ttoken token = scanner.token;
  if (!(token == _VAR || token == _FUNCTION || token == _PROPERTY || token == _PROCEDURE ||
        token == _THREADVAR || token == _DESTRUCTOR || token == _CONSTRUCTOR))
    emit_message(msg_parser_procedure_or_function_expected);
  // Only class functions and procedures keep attributes written before CLASS, as their headings
  // bind them later; in front of the other members they are reported here.
  if (token != _FUNCTION && token != _PROCEDURE)
    report_unbound_attributes(state.pending_attributes);
  // In a COM or CORBA interface class_member stays false after the message, so what follows is
  // read as an ordinary member.
  if (is_com_or_corba(current_object()))
    emit_message(msg_parser_class_and_static_methods_cannot_be);
  else
    state.class_member = true;
}

// Turns the prefixes into properties of the section and then clears them, so the copies must come
// before the resets. After "class var A: Integer;" class_fields is true and class_member false: A
// and the names after it are class fields, while a following "procedure P;" is an ordinary method.
void begin_var_section(tmember_state& state, bool thread_fields) {
  if (!is_class_object_or_helper(current_object()))
    emit_message(msg_parser_var_type_and_const_are_allowed);
  // Expecting the current token consumes it, whether it is VAR or THREADVAR.
  expect_token(active_scanner()->token);
  state.fields_allowed = true;
  state.section = tsection_kind::fields;
  state.class_fields = state.class_member;
  state.final_fields = state.is_final;
  state.thread_fields = thread_fields;
  state.class_member = false;
  state.is_final = false;
}

void begin_const_section(tmember_state& state) {
  if (!is_class_object_or_helper(current_object()))
    emit_message(msg_parser_var_type_and_const_are_allowed);
  expect_token(_CONST);
  state.section = tsection_kind::constants;
  // final_fields serves constants as well: read_section_member makes typed constants of such a
  // section read-only. A CONST section without FINAL clears it.
  state.final_fields = state.is_final;
  state.is_final = false;
}

// Binds the pending attributes to the definition's list, or reports them
// when the heading gave no definition.
void bind_or_report(trtti_attribute_list*& pending, tstoreddef* def) {
  if (def == nullptr) {
    report_unbound_attributes(pending);
    return;
  }
  if (pending == nullptr) return;
  trtti_attribute_list::bind_pending(pending, def->attribute_list);
  // The list now belongs to the definition; without this reset the cleanup in parse_object_members
  // would delete it a second time.
  pending = nullptr;
}

// The field declarations at an identifier of a fields section.
void read_fields(tmember_state& state, TZEObjectList& collected) {
  tscannerfile& scanner = *active_scanner();
  tobjectdef* def = current_object();
  // GENERIC counts as a prefix here only where no plain field may stand: after a method or
  // property, or in a helper. Elsewhere the word goes on to parse_field_list, which is given
  // vd_check_generic and generic_seen for that purpose.
  if (!mode_on(m_delphi) && scanner.token == _ID && scanner.pattern == "GENERIC" &&
      (!state.fields_allowed || def->object_kind == odt_helper)) {
    // generic_seen lasts until a method has been read, so a second GENERIC before that method is
    // reported.
    if (state.generic_seen) emit_message(msg_parser_procedure_or_function_expected);
    expect_token(_ID);
    state.generic_seen = true;
    if (!(scanner.token == _CLASS || scanner.token == _FUNCTION || scanner.token == _PROCEDURE))
      emit_message(msg_parser_procedure_or_function_expected);
    // Returns with the pending attributes untouched, so they are still there for the method
    // heading the loop reads next.
    return;
  }
  // A helper may hold class fields but no instance fields; interfaces may hold neither. Like the
  // two checks after it, this only reports, and the declaration is still parsed.
  if (is_com_or_corba(def) || (def->object_kind == odt_helper && !state.class_fields))
    emit_message(msg_parser_an_interface_helper_or_objective_c);
  if (def->member_table->current_visibility == vis_published &&
      !def->object_options.contains(oo_can_have_published))
    emit_message(msg_parser_the_class_cannot_have_a_published);
  if (!state.fields_allowed) emit_message(msg_parser_fields_cannot_appear_after_a_method);

  tvar_dec_options options{vd_object};
  if (!mode_on(m_delphi)) options.include(vd_check_generic);
  if (state.class_fields) options.include(vd_class);
  // Only the fields of an odt_class are collected for a later layout, so vd_canreorder and the
  // collected list go together: both are given for a class and neither for other kinds.
  const bool is_class = def->object_kind == odt_class;
  if (is_class) options.include(vd_canreorder);
  if (state.final_fields) options.include(vd_final);
  if (state.thread_fields) options.include(vd_threadvar);

  TSymtable* table = def->member_table;
  // Taken before the fields are read, so that the symbols parse_field_list adds can be found from
  // this index on.
  const int32_t first_new = table->sym_list->count();
  int32_t first_group_count = 0;
  parse_field_list(options, is_class ? &collected : nullptr, nullptr, state.generic_seen,
                   first_group_count);
  // Pending attributes go to the fields of the first group: a copy to each
  // but the last, the list itself to the last.
  if (state.pending_attributes != nullptr && first_group_count > 0 &&
      table->sym_list->count() >= first_new + first_group_count) {
    // With 5 symbols in the table before "[Attr] A, B, C: Integer;", first_new is 5 and the group
    // count 3: the symbols at 5 and 6 receive copies and the one at 7 the list itself. The
    // condition above has made sure that the table holds at least 8 symbols.
    for (int32_t i = 0; i < first_group_count; ++i) {
      auto* field =
          dynamic_cast<tstoredsym*>(table->sym_list->item_at(static_cast<uint64_t>(first_new + i)));
      if (field == nullptr) continue;
      if (i + 1 < first_group_count) {
        trtti_attribute_list::copy_into(state.pending_attributes, field->attribute_list);
      } else {
        trtti_attribute_list::bind_pending(state.pending_attributes, field->attribute_list);
        state.pending_attributes = nullptr;
      }
    }
  }
  // Frees a list that no field took, for instance when the first group is empty or its last symbol
  // is no tstoredsym. After a hand-over the pointer is null and the delete does nothing.
  delete state.pending_attributes;
  state.pending_attributes = nullptr;
}

void read_section_member(tmember_state& state, TZEObjectList& collected) {
  switch (state.section) {
    case tsection_kind::types:
      report_unbound_attributes(state.pending_attributes);
      parse_type_declarations(true, state.generic_seen, state.pending_attributes);
      break;
    case tsection_kind::constants: {
      report_unbound_attributes(state.pending_attributes);
      // Constants of a final section are read with writable typed constants switched off. The
      // setting is shared with the rest of the compilation, so it is changed only for this one
      // call.
      const bool writable = switch_on(cs_typed_const_writable);
      if (state.final_fields && writable)
        active_settings.local_switch_set.exclude(cs_typed_const_writable);
      // Puts the switch back on however the block is left. When it was off beforehand, "on" is
      // false and it stays off, so a section never turns on a switch the source had disabled.
      struct trestore {
        bool on;
        ~trestore() {
          if (on) active_settings.local_switch_set.include(cs_typed_const_writable);
        }
      } restore{state.final_fields && writable};
      parse_const_declarations(true, state.generic_seen);
      break;
    }
    case tsection_kind::fields:
      read_fields(state, collected);
      break;
    default:
      report_internal_error(ie_unknown_section_kind);
  }
}

// An identifier of the member loop.
void read_identifier_member(tmember_state& state, TZEObjectList& collected) {
  tscannerfile& scanner = *active_scanner();
  // A reference to the scanner's pattern, not a copy: once a branch reads a token, it shows the
  // new token's text. The comparisons are valid because they all happen before that.
  const std::string& word = scanner.pattern;
  if (word == "PUBLIC") {
    begin_visibility_section(state, vis_public, oo_none);
  } else if (word == "PRIVATE") {
    begin_visibility_section(state, vis_private, oo_has_private);
  } else if (word == "PROTECTED") {
    begin_visibility_section(state, vis_protected, oo_has_protected);
  } else if (word == "PUBLISHED") {
    begin_visibility_section(state, vis_published, oo_none);
  } else if (word == "STRICT") {
    begin_strict_section(state);
  } else if (word == "FINAL" && mode_on(m_final_fields)) {
    // Reached only with m_final_fields on; without that mode FINAL is an ordinary member name and
    // goes to read_section_member.
    if (!current_object()->object_options.contains(oo_is_external))
      emit_message(msg_parser_final_fields_are_currently_only_supported);
    expect_token(_ID);
    state.is_final = true;
    // Takes a CLASS prefix at once, so that in "final class var" the check below sees VAR.
    // is_final then waits until the section starter moves it into final_fields.
    if (scanner.token == _CLASS) parse_class_member_prefix(state);
    if (scanner.token != _VAR && scanner.token != _CONST)
      emit_message(msg_parser_only_fields_var_sections_and_constants);
  } else {
    read_section_member(state, collected);
  }
}

// The heading's own result type by the owner's kind.
tdef* constructor_result_type(tabstractrecorddef* astruct) {
  // A constructor of a record or class returns that type, and one of a helper returns the type it
  // extends: in a helper for TFoo the result is TFoo, not the helper. The remaining owners, such
  // as an odt_object type, get a longbool.
  if (astruct == nullptr) return void_def;
  if (astruct->kind == recorddef || is_class_def(astruct)) return astruct;
  if (is_any_helper_def(astruct)) return static_cast<tobjectdef*>(astruct)->extended_def;
  return longbool_def;
}

// Consumes the keyword and reads name and parameters; nil (after the ";")
// when no definition was made.
tprocdef* read_heading(tabstractrecorddef* astruct, tproctypeoption kind) {
  // parse_routine_heading leaves def nil only when it read the name as an interface method
  // resolution clause ("IFoo.Bar = Baz"). No directives follow such a clause, so its semicolon is
  // consumed here and the callers return at once.
  active_scanner()->read_next_token(true);
  tprocdef* def = nullptr;
  parse_routine_heading(astruct, kind, tparse_proc_flags{}, nullptr, nullptr, def);
  if (def == nullptr) expect_token(_SEMICOLON);
  return def;
}

}  // namespace

// ---------------------------------------------------------------------------
// The four heading readers

tprocdef* parse_constructor_heading() {
  tabstractrecorddef* astruct = current_struct_def;
  tprocdef* def = read_heading(astruct, potype_constructor);
  if (def == nullptr) return nullptr;
  // With cs_constructor_name set, the name must be INIT, compared in upper case. A wrong name is
  // reported and the definition kept.
  if (active_settings.global_switch_set.contains(cs_constructor_name) && def->proc_sym != nullptr &&
      def->proc_sym->name() != "INIT")
    emit_message(msg_parser_constructor_name_must_be_init);
  expect_token(_SEMICOLON);
  if (astruct != nullptr) astruct->object_options.include(oo_has_constructor);
  // The result type must be in place before finish_method_heading, which completes the heading and
  // matches it with an earlier declaration.
  def->return_def = constructor_result_type(astruct);
  finish_method_heading(def, astruct);
  return def;
}

tprocdef* parse_destructor_heading() {
  tabstractrecorddef* astruct = current_struct_def;
  tprocdef* def = read_heading(astruct, potype_destructor);
  if (def == nullptr) return nullptr;
  if (active_settings.global_switch_set.contains(cs_constructor_name) && def->proc_sym != nullptr &&
      def->proc_sym->name() != "DONE")
    emit_message(msg_parser_destructor_name_must_be_done);
  // parse_parameter_list builds the ordered list only after reading a list with parameters, not
  // for a missing or empty one, so it is rebuilt before max_param_count is read.
  def->rebuild_param_list();
  if (def->max_param_count > 0 && mode_on(m_zek))
    emit_message(msg_parser_destructors_cannot_have_parameters);
  expect_token(_SEMICOLON);
  if (astruct != nullptr) {
    astruct->object_options.include(oo_has_destructor);
    // This is the option parse_object_method tests to report a second destructor in the same type.
    astruct->object_options.include(oo_has_new_destructor);
  }
  def->return_def = void_def;
  finish_method_heading(def, astruct);
  return def;
}

namespace {

// The common reader of class constructors and class destructors: neither
// takes parameters (the message for the kind), and both mark the type and
// the module for class initialisation.
tprocdef* read_class_init_heading(tabstractrecorddef* astruct, tproctypeoption kind,
                                  int32_t no_parameters, tobjectoption option) {
  tprocdef* def = read_heading(astruct, kind);
  if (def == nullptr) return nullptr;
  def->rebuild_param_list();
  if (def->max_param_count > 0) emit_message(no_parameters);
  expect_token(_SEMICOLON);
  // Set only after the heading has been read: parse_object_method tests the same option
  // beforehand, so the first class constructor or destructor passes and a second one is reported.
  if (astruct != nullptr) astruct->object_options.include(option);
  if (current_module != nullptr) current_module->module_flags.include(mf_classinits);
  def->return_def = void_def;
  finish_method_heading(def, astruct);
  return def;
}

}  // namespace

tprocdef* parse_class_constructor_heading(tabstractrecorddef* astruct) {
  return read_class_init_heading(astruct, potype_class_constructor,
                                 msg_parser_class_constructors_cannot_have_parameters,
                                 oo_has_class_constructor);
}

tprocdef* parse_class_destructor_heading(tabstractrecorddef* astruct) {
  return read_class_init_heading(astruct, potype_class_destructor,
                                 msg_parser_class_destructors_cannot_have_parameters,
                                 oo_has_class_destructor);
}

// astruct must be a record or object type; anything else, nil included, is an internal error, and
// the later steps use it without another test. The order matters: the directives set the options
// that completion, matching and the oo_has_virtual test work with.
void finish_method_heading(tprocdef* def, tabstractrecorddef* astruct) {
  if (astruct != nullptr && astruct->kind == recorddef)
    read_record_method_directives(def);
  else if (astruct != nullptr && astruct->kind == objectdef)
    read_object_method_directives(def);
  else
    report_internal_error(ie_method_owner_kind);
  check_and_complete_routine_heading(def, thccflags{hcc_declaration, hcc_check});
  match_previous_declaration(def);
  if (def->proc_options.contains(po_virtualmethod))
    astruct->object_options.include(oo_has_virtual);
  read_routine_hint_directives(def);
}

// ---------------------------------------------------------------------------
// Methods

namespace {

// Reads one method from its keyword on. The checks before a heading only report, so a refused
// method is still parsed and entered. Returns the definition, or nil when the heading made none,
// which tells the caller that attributes have nothing to bind to.
tprocdef* parse_object_method(tobjectdef* astruct, bool class_member, bool generic_seen) {
  tscannerfile& scanner = *active_scanner();
  if (astruct->member_table->current_visibility == vis_published &&
      !astruct->object_options.contains(oo_can_have_published))
    emit_message(msg_parser_the_class_cannot_have_a_published);
  tsaved<bool> heading(in_struct_method_heading, true);
  // While this is set, an unqualified constructor or destructor name is accepted instead of being
  // asked for its class, and the name search does not go on from the module's local table to its
  // interface table. Both flags get their old values back on return.
  tsaved<bool> headings(headings_only, true);
  const tvisibility visibility = astruct->member_table->current_visibility;
  tprocdef* def = nullptr;
  switch (scanner.token) {
    case _FUNCTION:
    case _PROCEDURE: {
      tparse_proc_flags flags;
      if (class_member) flags.include(ppf_classmethod);
      if (generic_seen) flags.include(ppf_generic);
      def = parse_routine_declaration_heading(flags, astruct);
      if (def != nullptr) {
        read_object_method_directives(def);
        // Must follow the directives, since an explicit dispatch number has set po_dispid by then.
        // Only methods without one draw the next number from the type.
        if (astruct->object_kind == odt_dispinterface && !def->proc_options.contains(po_dispid)) {
          def->dispatch_id = astruct->next_dispatch_id();
          def->proc_options.include(po_dispid);
        }
        // In this mode methods become virtual without a directive. Setting the option before
        // completion and matching lets both see it, and the test below then marks the type with
        // oo_has_virtual.
        if (mode_on(m_mac)) def->proc_options.include(po_virtualmethod);
        // In a helper for a record or another non-class type, "class function F: Integer;" without
        // a static directive is reported, at the heading's own position because the scanner is
        // already past it.
        if (helper_of_non_class(astruct) && def->proc_options.contains(po_classmethod) &&
            !def->proc_options.contains(po_staticmethod))
          emit_message_at(def->decl_position, msg_parser_class_methods_must_be_static_in);
        check_and_complete_routine_heading(def, thccflags{hcc_declaration, hcc_check});
        match_previous_declaration(def);
        if (def->proc_options.contains(po_msgint)) astruct->object_options.include(oo_has_msgint);
        if (def->proc_options.contains(po_msgstr)) astruct->object_options.include(oo_has_msgstr);
        if (def->proc_options.contains(po_virtualmethod))
          astruct->object_options.include(oo_has_virtual);
        // Marks the table and those enclosing it as holding a generic.
        if (def->is_open_generic()) astruct->member_table->include_option_upward(sto_has_generic);
      }
      read_routine_hint_directives(def);
      break;
    }
    case _DESTRUCTOR:
      if (!class_member && astruct->object_options.contains(oo_has_new_destructor))
        emit_message(msg_parser_class_should_have_one_destructor_only);
      if (is_com_or_corba(astruct)) emit_message(msg_parser_con_and_destructors_are_not_allowed);
      if (astruct->object_kind == odt_helper)
        emit_message(msg_parser_destructors_are_not_allowed_in_records);
      if (!class_member && visibility != vis_public)
        emit_message(msg_parser_destructor_should_be_public);
      if (class_member && astruct->object_options.contains(oo_has_class_destructor))
        emit_message_1arg(msg_parser_only_one_class_destructor_can_be, astruct->struct_real_name);
      // The plain reader finds its owner through current_struct_def, the class one is handed it;
      // in the member loop both are the same type.
      def = class_member ? parse_class_destructor_heading(astruct) : parse_destructor_heading();
      break;
    case _CONSTRUCTOR:
      // Published is accepted here, unlike for destructors. It is also the visibility a type with
      // oo_can_have_published starts with, so a constructor may stand before any visibility word.
      if (!class_member && visibility != vis_public && visibility != vis_published)
        emit_message(msg_parser_constructor_should_be_public);
      if (is_com_or_corba(astruct)) emit_message(msg_parser_con_and_destructors_are_not_allowed);
      if (class_member && astruct->object_kind == odt_helper)
        emit_message(msg_parser_class_constructors_are_not_allowed_in);
      if (class_member && astruct->object_options.contains(oo_has_class_constructor))
        emit_message_1arg(msg_parser_only_one_class_constructor_can_be, astruct->struct_real_name);
      if (class_member) {
        def = parse_class_constructor_heading(astruct);
      } else {
        def = parse_constructor_heading();
        if (def != nullptr && astruct->object_kind == odt_helper &&
            (astruct->extended_def == nullptr || astruct->extended_def->kind != objectdef) &&
            def->min_param_count == 0)
          // At the heading's own name: overloads share one routine symbol.
          emit_message_at(def->decl_position,
                          msg_parser_parameterless_constructors_are_not_allowed_in);
      }
      break;
    default:
      report_internal_error(ie_unknown_method_token);
  }
  return def;
}

}  // namespace

// ---------------------------------------------------------------------------
// The member loop

void parse_object_members() {
  // Each pass of the loop handles one token or one whole member. Prefixes such as CLASS, FINAL and
  // GENERIC change only the state and leave their member to a later pass. current_struct_def and
  // its table on the scope stack must be set up by the caller.
  tscannerfile& scanner = *active_scanner();
  tobjectdef* def = current_object();
  // `EMyError = class(Exception);`: a class without body.
  if (def->object_kind == odt_class && scanner.token == _SEMICOLON) return;
  def->member_table->current_visibility =
      def->object_options.contains(oo_can_have_published) ? vis_published : vis_public;

  tmember_state state;
  // Holds a reference to the pointer, so at any return it deletes the list pending at that moment,
  // or nothing when the list has been handed over.
  struct tfree_pending {
    trtti_attribute_list*& list;
    ~tfree_pending() {
      delete list;
      list = nullptr;
    }
  } free_pending{state.pending_attributes};
  // The fields of a class, laid out together at END (not owned).
  TZEObjectList collected(false);

  for (;;) {
    switch (scanner.token) {
      case _LECKKLAMMER:
        if (mode_on(m_prefixed_attributes))
          parse_custom_attributes(state.pending_attributes);
        else
          expect_token(_ID);
        break;
      case _END: {
        report_unbound_attributes(state.pending_attributes);
        expect_token(_END);
        // The layout waits for END because fields may come from several sections and can be
        // reordered only when all are known. Other kinds passed no list to parse_field_list, so
        // they have nothing to place here.
        if (def->object_kind == odt_class) {
          TZETypedList<tsym> fields;
          for (int32_t i = 0; i < collected.count(); ++i)
            fields.append(static_cast<tsym*>(collected.item_at(i)));
          static_cast<tabstractrecordsymtable*>(def->member_table)->place_field_list(fields, true);
        }
        return;
      }
      case _VAR:
        report_unbound_attributes(state.pending_attributes);
        begin_var_section(state, false);
        require_identifier();
        break;
      case _THREADVAR:
        report_unbound_attributes(state.pending_attributes);
        // Thread variables must be class fields. After the message the missing CLASS is assumed,
        // so begin_var_section still opens a section of class fields.
        if (!state.class_member) {
          emit_message(msg_parser_thread_variables_inside_classes_or_records);
          state.class_member = true;
        }
        begin_var_section(state, true);
        require_identifier();
        break;
      case _TYPE:
        report_unbound_attributes(state.pending_attributes);
        if (!is_class_object_or_helper(def)) emit_message(msg_parser_var_type_and_const_are_allowed);
        expect_token(_TYPE);
        state.section = tsection_kind::types;
        // An attribute may stand directly after TYPE, before the first name. The declarations are
        // then read at once instead of an identifier being demanded.
        if (scanner.token == _LECKKLAMMER && mode_on(m_prefixed_attributes))
          parse_type_declarations(true, state.generic_seen, state.pending_attributes);
        else
          require_identifier();
        break;
      case _CONST:
        report_unbound_attributes(state.pending_attributes);
        begin_const_section(state);
        require_identifier();
        break;
      case _CLASS:
        parse_class_member_prefix(state);
        break;
      case _FUNCTION:
      case _PROCEDURE:
      case _CONSTRUCTOR:
      case _DESTRUCTOR: {
        tprocdef* method = parse_object_method(def, state.class_member, state.generic_seen);
        // Attributes before a heading that yields no definition have
        // nothing to bind to: they are reported and dropped.
        bind_or_report(state.pending_attributes, method);
        // Fields are refused from here until the next VAR, THREADVAR or visibility section. The
        // prefixes belonged to this method alone; left set, they would turn the next one into a
        // class or generic method.
        state.fields_allowed = false;
        state.class_member = false;
        state.generic_seen = false;
        break;
      }
      case _PROPERTY:
        // The property reader receives the pending attributes itself, so there is no
        // bind_or_report step as for methods.
        parse_struct_property(state.class_member, state.pending_attributes);
        state.fields_allowed = false;
        state.class_member = false;
        break;
      case _ID:
        read_identifier_member(state, collected);
        break;
      default:
        // No member starts with this token: the missing identifier is reported and the body
        // abandoned, without reading END or laying out the collected fields.
        expect_token(_ID);
        return;
    }
  }
}
