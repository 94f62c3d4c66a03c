// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/npass.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symtable.h"
#include "parser/pblocks.h"
#include "parser/pdecl.h"
#include "parser/pexports.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/pfuncref.h"
#include "parser/pgenutil.h"
#include "parser/pmodules.h"
#include "parser/pstatmnt.h"
#include "parser/ptconst.h"
#include "parser/psub.h"
#include "parser/psynth.h"
#include "tables/ngenutil.h"
#include "parser/psystem.h"
#include "parser/ptype.h"
#include "parser/ptconst.h"
#include "parser/pvar.h"
#include "symbols/symasm.h"
#include "symbols/symvar.h"
#include "scanner/scanner.h"

// ---------------------------------------------------------------------------
// The module parser

// The module parser keeps no per-module globals yet: nothing to clear.
void clear_module_parser_globals() {}

namespace {

// Ends the compile: every step of the module parser reports this fatal
// text, which counts an error and raises ECompilerAbort.
void module_parser_missing() {
  emit_text(vl_fatal, "Compiling source files is not implemented yet");
}

}  // namespace

bool compile_package(tmodule*) {
  module_parser_missing();
  return true;
}

// ---------------------------------------------------------------------------
// Routine bodies and the system unit

// Fills nothing: no assembler-item class exists yet, so no kind has a class
// and loading any item stays the internal error of the missing class.
void fill_asm_item_class_table() {}

// ---------------------------------------------------------------------------
// The statement parser

// No inline assembler statement is ever read yet.
bool in_asm_statement = false;

// ---------------------------------------------------------------------------
// Implicit specialisation of generic routines

// No generic routine is specialised from call arguments yet: nothing added.
bool infer_generic_routine_specialization(tprocsym*, tcallparanode*, std::vector<tprocdef*>&,
                                          tspecializationcontext*&, tcallcandidates&,
                                          bool& has_overload) {
  has_overload = false;
  return false;
}
// Nothing to do: no specialisation context is made yet.
bool specialize_generic_routine(tprocdef*&, tspecializationcontext*) { return true; }

// ---------------------------------------------------------------------------
// Services of the declaration parser that the type checker calls


// No function-reference interface is made yet: nil, and no capturer.
tobjectdef* routine_to_function_reference(tprocinfo*, tnode*, tsym*& capturer,
                                          tnode*& assignment_target) {
  capturer = nullptr;
  assignment_target = nullptr;
  return nullptr;
}
tobjectdef* anonymous_routine_to_function_reference(tprocinfo*, tprocdef*, tsym*& capturer) {
  capturer = nullptr;
  return nullptr;
}

// No block literal is built yet: nil.
tnode* build_block_literal(tnode*) { return nullptr; }

namespace {
// Ends the compile: "<what> not implemented yet".
void not_implemented_yet(const char* what) {
  emit_text(vl_fatal, std::string(what) + " not implemented yet");
}
}  // namespace

// ---------------------------------------------------------------------------
// Built-in routines, call arguments and inherited

tnode* parse_builtin_routine(int32_t) {
  not_implemented_yet("Built-in routines are");
  return nullptr;
}
tnode* parse_call_arguments(bool, bool, ttoken) {
  not_implemented_yet("Call arguments are");
  return nullptr;
}
tnode* parse_inherited_factor(bool, bool&) {
  not_implemented_yet("Inherited calls are");
  return nullptr;
}
tnode* build_property_access(tpropertysym*, TSymtable*, tnode*&) {
  not_implemented_yet("Properties are");
  return nullptr;
}

// The generic readers that complete a specialisation come with the generics.
tnode* build_specialization_in_expression(tdef*, tnode*, const tfileposinfo&, tdef*, tsym*,
                                          tnode*) {
  emit_text(vl_fatal, "Generic specialisations in expressions are not implemented yet");
  return terrornode_impl->create(ctor_node_create{});
}

// ---------------------------------------------------------------------------
// Generic specialisation in expressions

// No generic dummy is registered for expressions yet: none.
bool has_generic_dummy(std::string_view) { return false; }
tdef* parse_specialization_parameters(tspecializationcontext*& context, tdef*, bool,
                                      const std::string&, TSymtable*) {
  context = nullptr;
  not_implemented_yet("Generic specializations are");
  return error_type;
}

// ---------------------------------------------------------------------------
// Compiler-made declarations

// No generic routine is specialised yet, so none is pending.
void implement_pending_specializations() {}
// No synthetic routine, thunk class or attribute is declared yet: nothing
// to generate.
void implement_synthetic_routines(TSymtable*) {}
void synthesize_interface_thunk_classes(TSymtable*, bool, bool) {}
void synthesize_attribute_constructor_calls(TZEObjectList*) {}
// The redirect needs the synthetic routines that call through; until they
// exist, reaching it is an internal error.
void create_external_redirect_routine(tprocdef*, const std::string&) {
  report_internal_error(2026123150);
}

// ---------------------------------------------------------------------------
// Module steps, uses clauses, module-level routines and routine bodies
// that are still being written: each reports an internal error.

namespace {
constexpr int32_t ie_module_step_missing = 2026122300;
}  // namespace



// ---------------------------------------------------------------------------
// Declaration sections, statements and routine declarations: the parts a
// routine body reads that are not written yet.  The TYPE section reads the
// two simplest forms; every other construct ends the compile with a fatal
// text that names it.

namespace {

void not_implemented(const char* what) {
  emit_text(vl_fatal, std::string(what) + " are not implemented yet");
}

// A type named by an identifier (unit-qualified or not): its definition;
// error 4003 and the error type for a symbol that is no type.
tdef* read_named_type() {
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  const tfileposinfo position = current_token_position;
  parse_symbol_reference(sym, table);
  if (sym != nullptr && sym->kind == typesym) return static_cast<ttypesym*>(sym)->type_def;
  if (sym != error_symbol) emit_message_at(position, msg_type_type_identifier_expected);
  return error_type;
}

// `Name = TypeName` or `Name = (a, b, ...)` after the name and "=": the
// definition the new type symbol stands for.
tdef* read_type_name_or_enumeration() {
  tscannerfile& scanner = *active_scanner();
  if (scanner.token == _LKLAMMER) {
    expect_token(_LKLAMMER);
    auto* enumeration = static_cast<tenumdef*>(cenumdef->create(ctor_def_create{}));
    TSymtable* table = symtable_stack->top();
    int32_t value = 0;
    do {
      const std::string name = active_scanner()->raw_pattern;
      const tfileposinfo position = current_token_position;
      expect_token(_ID);
      tsym* constant = cenumsym->create(ctor_sym_create{}, name, enumeration, value);
      constant->file_pos = position;
      table->add_symbol(constant, true);
      enumeration->set_max_value(value);
      ++value;
    } while (accept_token(_COMMA));
    expect_token(_RKLAMMER);
    return enumeration;
  }
  if (scanner.token == _ID) return read_named_type();
  emit_text(vl_fatal,
            "Type declarations other than a type name or an enumeration are not implemented yet");
  return error_type;
}

}  // namespace

// One TYPE declaration: `Name = TypeName <hints>;` and
// `Name = (a, b, ...);`; generic types and custom attributes come with the
// type reader.
void read_type_declaration(bool, bool is_generic, trtti_attribute_list*&) {
  if (is_generic) emit_text(vl_fatal, "Generic type declarations are not implemented yet");
  const std::string name = active_scanner()->raw_pattern;
  const tfileposinfo position = current_token_position;
  expect_token(_ID);
  expect_token(_EQ);
  auto* sym = static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, name, error_type));
  sym->file_pos = position;
  symtable_stack->top()->add_symbol(sym, true);
  tdef* def = nullptr;
  bool had_type_keyword = false;
  parse_type_expression(def, sym, nullptr, nullptr, true, had_type_keyword);
  sym->type_def = def;
  if (def->type_symbol == nullptr && def != error_type) def->type_symbol = sym;
  parse_hint_directives(sym->sym_options, sym->deprecation_message);
  expect_token(_SEMICOLON);
}

void parse_custom_attributes(trtti_attribute_list*&) { not_implemented("Custom attributes"); }

tpropertysym* parse_property_declaration(bool, tabstractrecorddef*) {
  not_implemented("Property declarations");
  return nullptr;
}

tnode* parse_assembler_body() {
  not_implemented("Assembler blocks");
  return nullptr;
}

// The statements of later steps: each ends the compile with its fatal text.
namespace {
tnode* statement_not_implemented(const char* what) {
  emit_text(vl_fatal, std::string(what) + " are not implemented yet");
  return nullptr;
}
}  // namespace

tnode* parse_for_statement() { return statement_not_implemented("For statements"); }
tnode* parse_case_statement() { return statement_not_implemented("Case statements"); }
tnode* parse_with_body() { return statement_not_implemented("With statements"); }
tnode* parse_try_statement() { return statement_not_implemented("Try statements"); }
tnode* parse_raise_statement() { return statement_not_implemented("Raise statements"); }
tnode* parse_goto_statement() { return statement_not_implemented("Goto statements"); }
tnode* parse_fail_statement() { return statement_not_implemented("Fail statements"); }
tnode* parse_asm_statement() { return statement_not_implemented("Assembler blocks"); }
tnode* parse_inline_code_statement() {
  return statement_not_implemented("Inline code statements");
}

void parse_exports_clause() { not_implemented("Exports clauses"); }

// No anonymous routine captures anything yet: no capturer to finish.
void finish_capturer_type() {}
// No capturer object is made yet, so no access is redirected.
void redirect_captured_variables(tprocdef*, tnode*&) {}
// No alias name is read yet (it comes with the routine directives).
void define_routine_alias_symbols(tprocdef*) {}
// No variable of a routine is used by a nested routine yet: no frame record.
void finish_frame_record_layout(tprocdef*) {}

// ---------------------------------------------------------------------------
// Inline eligibility and the entry and exit code of routine bodies

// No body is inlined yet: none is small enough, none can be inlined, and
// no copy is kept.
bool tcgprocinfo::small_enough_for_auto_inlining() const { return false; }
bool tcgprocinfo::check_inlining_possible() { return false; }
void tcgprocinfo::store_inline_body() {}
// The body stays as it is: no entry or exit code exists before the code
// generator.
void tcgprocinfo::add_entry_and_exit_code() {}

// ---------------------------------------------------------------------------
// The type reader

namespace {


}  // namespace

// The named forms the parameter and result positions need: a type name,
// `string` and `string[n]`; FILE and specialisations come with the type
// reader (fatal until then).
void parse_named_type(tdef*& def, tsingletypeoptions options) {
  if (active_scanner()->token == _STRING) {
    parse_string_type(def, options.contains(stoAllowTypeDef));
    return;
  }
  if (active_scanner()->token != _ID)
    emit_text(vl_fatal, "Type declarations other than a type name are not implemented yet");
  def = read_named_type();
}

// A result type: the named forms only; file results are checked by the type
// reader.
tdef* parse_result_type(tsingletypeoptions options) {
  tdef* def = nullptr;
  parse_named_type(def, options);
  return def;
}

// ---------------------------------------------------------------------------
// Generic parameters

TZEObjectList* parse_generic_parameter_list(bool) {
  emit_text(vl_fatal, "Generic routines are not implemented yet");
  return nullptr;
}
// Nothing is attached while no generic parameter list can be read.
void attach_generic_parameters(tdef*, TZEObjectList* params) {
  if (params != nullptr) report_internal_error(2026123000);
}
void declare_generic_own_name(const std::string&, TZEObjectList*) {}
void complete_deferred_specializations(tdef*) {}

// Reads a type name, `string` or `string[n]` only (the other forms come
// with the type reader): anything else is fatal.
void parse_anonymous_type(tdef*& def, bool, tdef*) {
  if (active_scanner()->token == _STRING) {
    parse_string_type(def, true);
    return;
  }
  if (active_scanner()->token != _ID)
    emit_text(vl_fatal, "Type declarations other than a type name are not implemented yet");
  def = read_named_type();
}

// ---------------------------------------------------------------------------
// Typed constants

// Reads a scalar value and drops it: no data is written before the code
// generator exists.  A value of a structured type is not read yet (fatal).
// The hint directives, ";", the linkage directives and the section name
// after it are read as the typed-constant reader will read them.
void parse_typed_constant_decl(TAsmList*, tabstractvarsym* sym, bool within_structure) {
  sym->var_options.include(vo_is_typed_const);
  sym->var_state = vs_initialised;
  sym->register_class = vr_none;
  const tdef* def = sym->var_type;
  if (def != nullptr && (def->kind == arraydef || def->kind == recorddef ||
                         def->kind == objectdef || def->kind == procvardef))
    not_implemented("Typed constants");
  {
    const tfileposinfo saved_position = current_source_position;
    current_source_position = sym->file_pos;
    delete parse_checked_expression(texprflags{ef_accept_equal});
    current_source_position = saved_position;
  }
  parse_hint_directives(sym->sym_options, sym->deprecation_message);
  expect_token(_SEMICOLON);
  if (within_structure) return;
  const tscannerfile& scanner = *active_scanner();
  const tmodeswitches& modes = active_settings.mode_switch_set;
  const tlocalswitches& switches = active_settings.local_switch_set;
  const bool at_linkage_word =
      scanner.token == _ID &&
      (scanner.keyword_token == _CVAR || scanner.keyword_token == _EXPORT ||
       scanner.keyword_token == _PUBLIC || scanner.keyword_token == _EXTERNAL ||
       scanner.keyword_token == _WEAKEXTERNAL);
  if ((modes.contains(m_cvar_support) && at_linkage_word) ||
      (modes.contains(m_mac) &&
       (switches.contains(cs_external_var) || switches.contains(cs_externally_visible))))
    parse_variable_linkage_directives(sym);
  const TSymtable* table = symtable_stack->top();
  if ((table->symtable_type == globalsymtable || table->symtable_type == staticsymtable) &&
      active_scanner()->token == _ID && active_scanner()->keyword_token == _SECTION) {
    const std::string section = parse_section_name();
    if (section.empty()) return;
    if (sym->var_options.contains(vo_is_external) ||
        sym->var_options.contains(vo_is_weak_external))
      emit_message(msg_parser_variables_being_declared_as_external_cannot);
    if (sym->kind != staticvarsym) {
      emit_message(msg_parser_non_static_and_non_global_variables);
      return;
    }
    static_cast<tstaticvarsym*>(sym)->section_name = section;
    sym->var_options.include(vo_has_section);
  }
}

// ---------------------------------------------------------------------------
// Static fields

// No record or object type is read yet, so no field becomes static.
tstaticvarsym* turn_field_into_static_variable(tabstractrecordsymtable*, tfieldvarsym*) {
  report_internal_error(2026122802);
  return nullptr;
}



// ---------------------------------------------------------------------------
// Types and postfix operators that are being written: each reports an
// internal error until its owner lands.

namespace {
constexpr int32_t ie_type_reader_missing = 2026123250;
}  // namespace

// Until the type reader lands: records, arrays, sets and procedure types go
// to their readers, everything else to the two-form reader.
void parse_type_expression(tdef*& def, ttypesym* declared_sym, tdef* generic_def,
                           TZEObjectList* generic_params, bool parse_procvar_directives,
                           bool&) {
  tscannerfile& scanner = *active_scanner();
  switch (scanner.token) {
    case _RECORD:
      expect_token(_RECORD);
      def = parse_record_type(declared_sym != nullptr ? declared_sym->real_name : std::string(),
                              declared_sym, generic_def, generic_params);
      break;
    case _PACKED:
    case _BITPACKED: {
      const bool bit_packed = scanner.token == _BITPACKED;
      expect_token(scanner.token);
      if (scanner.token == _ARRAY) {
        parse_array_type(def, bit_packed, generic_def, generic_params);
        break;
      }
      const int8_t saved_pack = active_settings.record_pack_size;
      active_settings.record_pack_size = bit_packed ? -2 : 1;
      expect_token(_RECORD);
      def = parse_record_type(declared_sym != nullptr ? declared_sym->real_name : std::string(),
                              declared_sym, generic_def, generic_params);
      active_settings.record_pack_size = saved_pack;
      break;
    }
    case _ARRAY: parse_array_type(def, false, generic_def, generic_params); break;
    case _SET: parse_set_type(def); break;
    case _CLASS:
    case _OBJECT:
    case _INTERFACE: {
      const tobjecttyp kind = scanner.token == _CLASS    ? odt_class
                              : scanner.token == _OBJECT ? odt_object
                                                         : odt_interfacecom;
      expect_token(scanner.token);
      def = parse_object_declaration(kind, std::string(), declared_sym, generic_def, generic_params,
                                     nullptr, ht_none);
      break;
    }
    case _PROCEDURE:
    case _FUNCTION:
      def = parse_procedure_type(generic_def, generic_params, nullptr, true,
                                 parse_procvar_directives);
      break;
    default: def = read_type_name_or_enumeration(); break;
  }
  if (def == nullptr) def = error_type;
}
void parse_nested_type_reference(tdef*&, bool, bool, std::vector<tabstractrecorddef*>*) {
  report_internal_error(ie_type_reader_missing);
}
bool resolve_enclosing_struct_reference(tdef*&, tabstractrecorddef*, bool) {
  report_internal_error(ie_type_reader_missing);
  return false;
}
void parse_array_type(tdef*& def, bool, tdef*, TZEObjectList*) {
  def = error_type;
  report_internal_error(ie_type_reader_missing);
}
void parse_set_type(tdef*& def) {
  def = error_type;
  report_internal_error(ie_type_reader_missing);
}
tprocvardef* parse_procedure_type(tdef*, TZEObjectList*, ttypesym*, bool, bool) {
  report_internal_error(ie_type_reader_missing);
  return nullptr;
}
trecorddef* parse_record_type(const std::string&, ttypesym*, tdef*, TZEObjectList*) {
  report_internal_error(ie_type_reader_missing);
  return nullptr;
}
void parse_record_members(ttypesym*) { report_internal_error(ie_type_reader_missing); }
void report_unbound_attributes(trtti_attribute_list*&) {
  report_internal_error(ie_type_reader_missing);
}
bool is_local_or_anonymous_record() {
  report_internal_error(ie_type_reader_missing);
  return false;
}
void resolve_forward_pointer_types() {}
void parse_field_list(tvar_dec_options, TZEObjectList*, std::unique_ptr<tvariantrecdesc>*, bool&,
                      int32_t&) {
  report_internal_error(ie_type_reader_missing);
}
bool check_field_type_not_enclosing(tdef*, bool) {
  report_internal_error(ie_type_reader_missing);
  return true;
}
bool read_field_procvar_directives(tdef*) {
  report_internal_error(ie_type_reader_missing);
  return false;
}

// ---------------------------------------------------------------------------
// Object types, class tables and function-reference types of later steps

tobjectdef* parse_object_declaration(tobjecttyp, const std::string&, ttypesym*, tdef*,
                                     TZEObjectList*, tobjectdef*, thelpertype) {
  not_implemented("Class, object and interface types");
  return nullptr;
}
// No class table is laid out before the class-table builder exists.
void run_vmt_builder(tobjectdef*) {}
tdef* finish_function_reference_type(tdef* procvar, ttypesym*, tsym*) {
  not_implemented("Function references");
  return procvar;
}
