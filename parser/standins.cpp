// Stand-ins for the parts of the parser that are not written yet.  Each
// goes when its owner lands.

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "scanner/scanner.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_procdef.h"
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
// Syscall conventions and the statement parser

// No syscall convention is known yet, so none is found.
const tsyscallinfo* find_syscall_info_by_name(const std::string&) { return nullptr; }

// Unreachable while no convention is found; the default convention's store
// does not exist yet.
void set_default_syscall_convention(tprocoption) { report_internal_error(2026121340); }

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

// Adds nothing: the hidden parameters come with the routine headings.
void add_hidden_self_parameters(tabstractprocdef*) {}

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

// ---------------------------------------------------------------------------
// The expression parser

// Until the expression parser exists: one 8-bit string or character
// constant token; any other token (wide constants too) is error 3203 and is
// skipped.
std::string parse_string_constant() {
  tscannerfile& scanner = *active_scanner();
  std::string text;
  switch (scanner.token) {
    case _CSTRING: text = scanner.string_pattern; break;
    case _CCHAR: text = scanner.pattern; break;
    default:
      emit_message(msg_parser_illegal_expression);
      break;
  }
  scanner.read_next_token(true);
  if (text.size() > 255) text.resize(255);
  return text;
}

// The rest of the expression parser, while it is being written: each
// reports an internal error.
namespace {
constexpr int32_t ie_expression_parser_missing = 2026122301;
}  // namespace

bool expression_value_needed = false;
bool parsing_call_arguments = false;
bool named_arguments_allowed = false;
bool named_argument_seen = false;
bool parsing_address_operand = false;
tdef* assignment_procvar_target = nullptr;
tdef* assignment_funcref_target = nullptr;

tnode* parse_checked_expression(texprflags) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
tnode* parse_expression_with_assignment(bool) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
Tconstexprint parse_integer_constant() {
  report_internal_error(ie_expression_parser_missing);
  return {};
}
tnode* parse_expression_level(toperator_precedence, texprflags, tnode*) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
tnode* build_compound_assignment(tnodetype, tnode*, tnode*) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
tnode* parse_factor(bool, texprflags) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
bool self_is_available() {
  report_internal_error(ie_expression_parser_missing);
  return false;
}
tnode* parse_set_constructor() {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
tnode* create_real_constant_from_text(const std::string&) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
void parse_string_type(tdef*&, bool) { report_internal_error(ie_expression_parser_missing); }
bool with_scope_on_stack() {
  report_internal_error(ie_expression_parser_missing);
  return false;
}
tnode* build_symbol_factor(tsym*, TSymtable*, bool&, bool, bool, texprflags,
                           tspecializationcontext*&) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
}
tnode* build_type_factor(tdef*, bool, bool&, ttypesym*, bool) {
  report_internal_error(ie_expression_parser_missing);
  return nullptr;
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

// ---------------------------------------------------------------------------
// Heading completion

// The least completion, enough for the module-level routines, which have no
// written parameters, no result and no owner: with the check flag a
// routine without an explicit calling convention takes the default one (an
// explicit "none" is internal error 200309081); with the hidden-parameter
// flag, computed parameter locations are internal error 2019031610 (a
// module-level routine needs no hidden parameter); the ordered parameter
// list is always rebuilt.  The convention checks of inline, varargs and the
// C-like conventions and the hidden parameters of other routines come with
// the routine headings.
void check_and_complete_routine_heading(tprocdef* def, int32_t flags) {
  constexpr int32_t check = 2;
  constexpr int32_t insert_hidden_paras = 4;
  if ((flags & check) != 0) {
    if (!def->proc_options.contains(po_hascallingconvention))
      def->calling_convention = active_settings.default_calling_convention;
    else if (def->calling_convention == pocall_none)
      report_internal_error(200309081);
  }
  if ((flags & insert_hidden_paras) != 0 && def->locations_computed != callnoside)
    report_internal_error(2019031610);
  def->rebuild_param_list();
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

void parse_label_section() { not_implemented("Label declarations"); }
void parse_const_section(bool) { not_implemented("Constant declarations"); }
void parse_var_section(bool) { not_implemented("Variable declarations"); }
void parse_threadvar_section(bool) { not_implemented("Thread variable declarations"); }
void parse_property_section() { not_implemented("Property declarations"); }
void parse_resourcestring_section(bool) { not_implemented("Resource string declarations"); }

// Reads `Name = TypeName <hints>;` and `Name = (a, b, ...);` declarations
// while an identifier follows.
void parse_type_section(bool) {
  expect_token(_TYPE);
  const tblock_type saved_block = current_block_type;
  current_block_type = bt_type;
  do {
    const std::string name = active_scanner()->raw_pattern;
    const tfileposinfo position = current_token_position;
    expect_token(_ID);
    expect_token(_EQ);
    tdef* def = read_type_name_or_enumeration();
    auto* sym = static_cast<ttypesym*>(ctypesym->create(ctor_sym_create{}, name, def));
    sym->file_pos = position;
    symtable_stack->top()->add_symbol(sym, true);
    parse_hint_directives(sym->sym_options, sym->deprecation_message);
    expect_token(_SEMICOLON);
  } while (active_scanner()->token == _ID);
  current_block_type = saved_block;
}

// BEGIN (or the opening word asked for) directly followed by END is an
// empty block; any statement is not read yet.
tnode* parse_statement_block(ttoken opening) {
  const tfileposinfo position = current_token_position;
  expect_token(opening);
  if (active_scanner()->token != _END) not_implemented("Statements");
  expect_token(_END);
  tnode* block = tblocknode_impl->create(ctor_node_create{}, nullptr);
  block->fileposinfo = position;
  return block;
}

tnode* parse_assembler_body() {
  not_implemented("Assembler blocks");
  return nullptr;
}

tprocdef* parse_routine_declaration(uint8_t, tprocdef*) {
  not_implemented("Routine declarations");
  return nullptr;
}

void parse_exports_clause() { not_implemented("Exports clauses"); }

// No anonymous routine captures anything yet: no capturer to finish.
void finish_capturer_type() {}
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

// `string` and `string[n]`, read here until the factor parser's string
// type reader takes its place: the length must be a number (a constant
// expression there is read with the expression parser).  A length of 0 or
// above 255 is error 3041 and gives 255.
void read_string_type(tdef*& def) {
  tscannerfile& scanner = *active_scanner();
  def = shortstring_def;
  expect_token(_STRING);
  if (scanner.token != _LECKKLAMMER) {
    if (active_settings.module_switch_set.contains(cs_compilesystem))
      emit_message(msg_parser_using_string_alias_is_not_allowed);
    if (active_settings.local_switch_set.contains(cs_refcountedstrings))
      def = active_settings.mode_switch_set.contains(m_default_unicodestring)
                ? unicodestring_def
                : ansistring_def_for_code_page();
    return;
  }
  expect_token(_LECKKLAMMER);
  if (scanner.token != _INTCONST)
    emit_text(vl_fatal, "String lengths other than a number are not implemented yet");
  // Decimal, or hexadecimal after "$"; a number too large to read counts
  // as above 255.
  const std::string& text = scanner.pattern;
  uint64_t length = 256;
  try {
    length = text.starts_with("$") ? std::stoull(text.substr(1), nullptr, 16) : std::stoull(text);
  } catch (const std::exception&) {
  }
  scanner.read_next_token(true);
  if (length == 0) {
    emit_message(msg_parser_string_length_must_be_a_value);
  } else if (length > 255) {
    emit_message(msg_parser_string_length_must_be_a_value);
    def = cstringdef->create(ctor_def_create_short_string_type{}, 255, true);
  } else if (length != 255) {
    def = cstringdef->create(ctor_def_create_short_string_type{},
                             static_cast<uint8_t>(length), true);
  }
  expect_token(_RECKKLAMMER);
}

}  // namespace

// Reads a type name, `string` or `string[n]` only (the other forms come
// with the type reader): anything else is fatal.
void parse_anonymous_type(tdef*& def, bool, tdef*) {
  if (active_scanner()->token == _STRING) {
    read_string_type(def);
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
