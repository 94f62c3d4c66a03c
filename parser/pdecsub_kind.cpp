// Routine declaration headings by kind: the dispatch on the heading's
// keyword, the result type of each kind, the operator checks and the
// method declarations of records.

#include <memory>
#include <string>
#include <vector>

#include "base/drvglobals.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Each of these numbers is raised at one place in the code below, so a reported number leads
// straight to the check that failed.
constexpr int32_t ie_unknown_heading_kind = 2015052202;
constexpr int32_t ie_generic_method_without_struct = 2016090202;
constexpr int32_t ie_specialized_method_without_struct = 2016090203;
constexpr int32_t ie_result_scope_counts_differ = 201012020;

// A specialisation whose parameters still hold generic parameters of
// another definition.
bool is_dependent_specialization(const tprocdef* def) {
  return def->def_options.contains(df_specialization) && def->has_bound_generic_parameter();
}

// A ":" where no result may stand: error 3251 and the rest up to ";" is
// skipped.
void reject_result_after_heading() {
  emit_message(msg_parser_fields_cannot_appear_after_a_method);
  skip_to_token(_SEMICOLON);
}

// The end of a heading that is not followed by a directive.
void finish_heading_end(tprocdef* def, tparse_proc_flags flags) {
  // If a directive follows directly, the semicolon is not demanded here and the directive is left
  // for its own reader.
  if (is_routine_directive(false)) return;
  // A procedure followed by ":" does not get the special message; the ordinary check for ";"
  // reports it.
  if (active_scanner()->token == _COLON && (def == nullptr || def->return_def != void_def))
    reject_result_after_heading();
  // The body of an anonymous routine follows its heading without a semicolon.
  if (!flags.contains(ppf_anonymous)) expect_token(_SEMICOLON);
}

// The parameters in source order (the ordered list is built later, when
// the heading is completed).
std::vector<tparavarsym*> written_parameters(const tabstractprocdef* def) {
  std::vector<tparavarsym*> params;
  for (int32_t i = 0; i < def->para_symtable->sym_list->count(); ++i) {
    tsym* sym = def->para_symtable->sym_list->item_at(i);
    if (sym != nullptr && sym->kind == paravarsym) params.push_back(static_cast<tparavarsym*>(sym));
  }
  return params;
}

// Whether the management operator has the parameters it must have: one var
// parameter of the struct's type for Initialize, Finalize and AddRef; a
// constref and a var one for Copy.
bool management_operator_fits(tprocdef* def, tabstractrecorddef* astruct, ttoken op) {
  // Copy must look like (constref src: T; var dst: T) and the others like (var x: T), with T being
  // the struct itself. Without a struct no parameter can match, so the answer is false.
  const std::vector<tparavarsym*> params = written_parameters(def);
  auto of_struct = [astruct](const tparavarsym* para) {
    return astruct != nullptr && para->var_type == astruct;
  };
  if (op == _OP_COPY)
    return params.size() == 2 && params[0]->var_kind == vs_constref && of_struct(params[0]) &&
           params[1]->var_kind == vs_var && of_struct(params[1]);
  return params.size() == 1 && params[0]->var_kind == vs_var && of_struct(params[0]);
}

// The result name an operator (or anonymous function) may give before ":".
void read_result_name(tprocdef* def) {
  tscannerfile& scanner = *active_scanner();
  if (scanner.token == _ID) {
    // The name is kept as spelled in the source. add_result_variable later makes it an alias of
    // the result.
    def->set_result_name(std::make_unique<std::string>(scanner.raw_pattern));
    scanner.read_next_token(true);
  } else if (!active_settings.mode_switch_set.contains(m_result)) {
    expect_token(_ID);
  }
}

void finish_operator_heading(tprocdef* def, tparse_proc_flags flags,
                             tabstractrecorddef* astruct) {
  tscannerfile& scanner = *active_scanner();
  // Operators of the same symbol differ by their operand types, so they count as overloads without
  // a directive.
  def->proc_options.include(po_overload);
  if (def->proc_sym != nullptr && def->proc_sym->owner != nullptr)
    def->proc_sym->owner->include_option_upward(sto_has_operator);
  if (def->para_symtable->symtable_level > 2) emit_message(msg_parser_local_operators_not_supported);
  if (flags.contains(ppf_classmethod)) {
    def->proc_options.include(po_classmethod);
    def->proc_options.include(po_staticmethod);
  }
  read_result_name(def);

  // current_operator_token is global state left by reading the operator's name. It must be used
  // before another operator heading is parsed.
  const ttoken op = current_operator_token;
  if (op == _OP_INITIALIZE || op == _OP_FINALIZE || op == _OP_ADDREF || op == _OP_COPY) {
    // During a struct's declaration the definition may not have its owner yet, so the struct
    // passed in stands in for it.
    tabstractrecorddef* owner = def->owning_struct != nullptr ? def->owning_struct : astruct;
    if (!management_operator_fits(def, owner, op))
      emit_message(msg_parser_impossible_operator_overload);
    if (owner != nullptr && owner->member_table != nullptr &&
        owner->member_table->symtable_type == recordsymtable)
      static_cast<trecordsymtable*>(owner->member_table)
          ->note_declared_management_operator(
              static_cast<tmanagementoperator>(management_operator_kind(op)));
    // Management operators return nothing. Leaving before the ":" check means that a written
    // result type is not parsed here.
    def->return_def = void_def;
    return;
  }
  if (scanner.token != _COLON) {
    expect_token(_COLON);
    // The error type gives later steps a non-null return type to work with after a missing ":".
    def->return_def = error_type;
    skip_to_token(_SEMICOLON);
    return;
  }
  scanner.read_next_token(true);
  parse_routine_result_type(def);
  tabstractrecorddef* owner = def->owning_struct;
  // A class operator must involve its struct on at least one side. For TVec, a result of TVec
  // satisfies this at once; with a Boolean result one parameter has to be TVec.
  if (flags.contains(ppf_classmethod) && def->return_def != owner) {
    bool has_struct_param = false;
    for (const tparavarsym* para : written_parameters(def))
      if (owner != nullptr && para->var_type == owner) has_struct_param = true;
    if (owner == nullptr)
      emit_message(msg_type_type_identifier_expected);
    else if (!has_struct_param)
      emit_message_1arg(msg_parser_either_the_result_or_at_least, owner->readable_name());
  }
  // The check is skipped when the operator has an owner but no struct was passed in, as with a
  // body written outside the struct.
  if (owner == nullptr || astruct != nullptr) {
    const std::vector<tparavarsym*> params = written_parameters(def);
    // A conversion from a type to itself can't be overloaded, since plain assignment already
    // covers it. Undefined types, as in generics, can't be compared yet and go on to the general
    // check.
    if ((op == _ASSIGNMENT || op == _OP_EXPLICIT) && !params.empty() &&
        params[0]->var_type->kind != undefineddef && def->return_def->kind != undefineddef &&
        types_are_equal(def->return_def, params[0]->var_type))
      emit_message(msg_parser_impossible_to_overload_assignment_for_equal);
    else if (!check_operator_declaration(def, op))
      emit_message(msg_parser_impossible_operator_overload);
  }
}

}  // namespace


// ---------------------------------------------------------------------------
// Finishing by kind

void finish_routine_heading(tprocdef* def, tparse_proc_flags flags, tabstractrecorddef* astruct) {
  // Gives the definition its return type by kind and reads the end of the heading. It runs before
  // the directives are read, so the calling convention tested below is the one the definition
  // holds at this point.
  tscannerfile& scanner = *active_scanner();
  const tmodeswitches& mode = active_settings.mode_switch_set;
  switch (def->proc_type) {
    case potype_constructor:
    case potype_class_constructor: {
      tabstractrecorddef* owner = def->owning_struct;
      // A constructor returns what it creates: the class or record itself or, in a helper, the
      // extended type. Other owners get longbool_def. Class constructors and constructors without
      // an owner return nothing.
      if (def->proc_type == potype_constructor && !flags.contains(ppf_classmethod) &&
          owner != nullptr) {
        if (is_class_def(owner) || owner->kind == recorddef)
          def->return_def = owner;
        else if (is_any_helper_def(owner))
          def->return_def = static_cast<tobjectdef*>(owner)->extended_def;
        else
          def->return_def = longbool_def;
      } else {
        def->return_def = void_def;
      }
      break;
    }
    case potype_destructor:
    case potype_class_destructor:
      def->return_def = void_def;
      break;
    case potype_operator:
      finish_operator_heading(def, flags, astruct);
      break;
    case potype_procedure:
      def->return_def = void_def;
      if (flags.contains(ppf_classmethod)) def->proc_options.include(po_classmethod);
      break;
    case potype_function:
      if (def->proc_options.contains(po_anonymous) && scanner.token == _ID) read_result_name(def);
      else if (def->proc_options.contains(po_anonymous) && scanner.token == _COLON &&
               !mode.contains(m_result))
        expect_token(_ID);
      if (scanner.token == _COLON) {
        scanner.read_next_token(true);
        parse_routine_result_type(def);
      } else if ((headings_only && !(def->owning_struct != nullptr &&
                                     is_pascal_interface_def(def->owning_struct))) ||
                 mode.contains(m_repeat_forward)) {
        expect_token(_COLON);
        skip_to_token(_SEMICOLON);
      }
      if (flags.contains(ppf_classmethod)) def->proc_options.include(po_classmethod);
      break;
    default:
      report_internal_error(ie_unknown_heading_kind);
  }

  // Variadic C routines end with an array of const.
  if (cdecl_like_conventions.contains(def->calling_convention)) {
    const std::vector<tparavarsym*> params = written_parameters(def);
    // Hidden parameters do not disturb this test as long as they have not been inserted yet, so
    // the last entry is the last one written.
    if (!params.empty() && def_is_array_of_const(params.back()->var_type))
      def->proc_options.include(po_variadic);
  }
  finish_heading_end(def, flags);
}

// ---------------------------------------------------------------------------
// Result types

void parse_routine_result_type(tprocdef* def) {
  // The result type is parsed in the routine's own context, so the globals describing the
  // surrounding one are saved, replaced and put back at the end. Scopes pushed on the way come off
  // in reverse order.
  const bool saved_parsing_generic = parsing_generic;
  tstoreddef* const saved_generic = current_generic_def;
  tstoreddef* const saved_specialization = current_specialization_def;
  tabstractrecorddef* const saved_struct = current_struct_def;
  current_generic_def = nullptr;
  current_specialization_def = nullptr;

  tabstractrecorddef* astruct = def->owning_struct;
  int32_t pushed = 0;
  const TSymtabletype top_kind = symtable_stack->top()->symtable_type;
  // Inside the struct's declaration its scope is already on top of the stack. For a body written
  // elsewhere it is pushed, so the result may name types nested in the struct.
  const bool push_struct = astruct != nullptr && def->para_symtable->symtable_level > 1 &&
                           top_kind != ObjectSymtable && top_kind != recordsymtable;
  if (push_struct) {
    pushed = push_nested_struct_scopes(astruct);
    current_struct_def = astruct;
  }
  if (def->def_options.contains(df_generic)) {
    // A routine with type parameters of its own is the current generic. A plain method of a
    // generic struct takes that role from the struct, which must then exist.
    if (def->is_open_generic())
      current_generic_def = def;
    else if (astruct != nullptr)
      current_generic_def = astruct;
    else
      report_internal_error(ie_generic_method_without_struct);
  }
  if (def->def_options.contains(df_specialization)) {
    if (is_dependent_specialization(def))
      current_specialization_def = def;
    else if (astruct != nullptr)
      current_specialization_def = astruct;
    else
      report_internal_error(ie_specialized_method_without_struct);
  }
  // Set to false for an ordinary routine too, so the state of the surroundings does not carry over
  // into its result type.
  parsing_generic = def->def_options.contains(df_generic);
  const bool push_params = def->is_open_generic() || is_dependent_specialization(def);
  // Own type parameters are in the parameter table. It must be visible for the last T in
  // "Foo<T>(x: T): T" to be found.
  if (push_params) symtable_stack->push(def->para_symtable);

  tsingletypeoptions options;
  options.include(stoAllowSpecialization);
  def->return_def = parse_result_type(options);
  if (astruct != nullptr && is_dispinterface_def(astruct) &&
      !def_is_automation_compatible(def->return_def))
    emit_message_1arg(msg_type_type_is_not_automatable, def->return_def->qualified_type_name());
  if (tsym* type_sym = def->return_def->type_symbol; type_sym != nullptr)
    report_symbol_hints_here(type_sym, type_sym->sym_options, type_sym->deprecation_message.get());

  if (push_params) symtable_stack->pop(def->para_symtable);
  // The number of scopes taken off must match the number pushed; a difference means the stack was
  // left unbalanced while the type was parsed.
  if (push_struct && pop_nested_struct_scopes(astruct) != pushed)
    report_internal_error(ie_result_scope_counts_differ);
  current_struct_def = saved_struct;
  current_generic_def = saved_generic;
  current_specialization_def = saved_specialization;
  parsing_generic = saved_parsing_generic;
}

void expect_heading_end() {
  if (active_scanner()->token == _COLON) reject_result_after_heading();
  expect_token(_SEMICOLON);
}

// ---------------------------------------------------------------------------
// Dispatch

tprocdef* parse_routine_declaration_heading(tparse_proc_flags flags,
                                            tabstractrecorddef* astruct) {
  tscannerfile& scanner = *active_scanner();
  tprocdef* def = nullptr;
  bool failed = false;
  // The token is copied because the scanner moves past the keyword before the kind is decided. If
  // no branch matches, nothing has been consumed and the caller gets null.
  const ttoken token = scanner.token;
  if (token == _FUNCTION || token == _PROCEDURE) {
    scanner.read_next_token(true);
    const tproctypeoption kind = token == _FUNCTION ? potype_function : potype_procedure;
    if (!parse_routine_heading(astruct, kind, flags, nullptr, nullptr, def)) {
      failed = true;
      // After a failed function heading the result is skipped up to ";", so parsing can resume at
      // the next declaration.
      if (kind == potype_function) {
        expect_token(_COLON);
        skip_to_token(_SEMICOLON);
      }
    } else if (def != nullptr) {
      // Success with a definition goes on to the result type. Success without one means the
      // heading was complete as it stood, so only its end is checked.
      finish_routine_heading(def, flags, astruct);
    } else {
      expect_heading_end();
    }
  } else if (token == _CONSTRUCTOR || token == _DESTRUCTOR) {
    scanner.read_next_token(true);
    const bool class_method = flags.contains(ppf_classmethod);
    const tproctypeoption kind =
        token == _DESTRUCTOR ? (class_method ? potype_class_destructor : potype_destructor)
                             : (class_method ? potype_class_constructor : potype_constructor);
    // Parsing gets empty flags because the kind already tells a class constructor or destructor
    // apart. The real flags are used for finishing.
    if (parse_routine_heading(astruct, kind, tparse_proc_flags{}, nullptr, nullptr, def)) {
      if (def != nullptr) finish_routine_heading(def, flags, astruct);
    } else {
      failed = true;
    }
  } else if (token == _OPERATOR ||
             (flags.contains(ppf_classmethod) && token == _ID && scanner.keyword_token == _OPERATOR)) {
    const tblock_type saved_block = current_block_type;
    // The operator's name is read with the block type set to bt_body, and the former type is
    // restored before the result type is parsed.
    current_block_type = bt_body;
    scanner.read_next_token(true);
    // The return value is not used here; whether a definition came back decides between finishing
    // and recovery.
    parse_routine_heading(astruct, potype_operator, tparse_proc_flags{}, nullptr, nullptr, def);
    current_block_type = saved_block;
    if (def != nullptr) {
      finish_routine_heading(def, flags, astruct);
    } else {
      accept_token(_ID);
      expect_token(_COLON);
      skip_to_token(_SEMICOLON);
      failed = true;
    }
  } else {
    return nullptr;
  }

  // Branches that failed did not run finish_heading_end, so the end of the heading is handled here
  // by the same rules.
  if (failed && !is_routine_directive(false)) {
    if (scanner.token == _COLON && (def == nullptr || def->return_def != void_def))
      reject_result_after_heading();
    if (!flags.contains(ppf_anonymous)) expect_token(_SEMICOLON);
  }
  if (def != nullptr && def->def_options.contains(df_generic) && def->generic_decl_tokens != nullptr)
    scanner.end_token_recording();
  return def;
}

// ---------------------------------------------------------------------------
// Record methods

tprocdef* parse_record_method_declaration(tabstractrecorddef* astruct, bool is_class_method,
                                          bool is_generic) {
  const bool saved_headings_only = headings_only;
  // This makes the result type mandatory for functions in finish_routine_heading. The local struct
  // restores the old value on return and on an exception.
  headings_only = true;
  struct restore_headings_only {
    bool value;
    ~restore_headings_only() { headings_only = value; }
  } restore{saved_headings_only};
  tparse_proc_flags flags;
  if (is_class_method) flags.include(ppf_classmethod);
  if (is_generic) flags.include(ppf_generic);
  tprocdef* def = parse_routine_declaration_heading(flags, astruct);
  if (def != nullptr) {
    tpdflags where{pd_record};
    read_directives_after_heading(def, where);
    // The test has to wait until the directives have been read, since they can still make the
    // method static. Class operators are exempt; finish_operator_heading already marks them as
    // static.
    if (is_class_method && def->proc_type != potype_operator &&
        !def->proc_options.contains(po_staticmethod))
      emit_message_at(def->decl_position, msg_parser_class_methods_must_be_static_in);
    // The heading is checked and completed before it is compared with earlier declarations. Hidden
    // parameters are not requested here; complete_struct_method_headings asks for them with its
    // own flag.
    check_and_complete_routine_heading(def, thccflags{hcc_declaration, hcc_check});
    match_previous_declaration(def);
    if (def->is_open_generic() && astruct != nullptr && astruct->member_table != nullptr)
      astruct->member_table->include_option_upward(sto_has_generic);
  }
  // Hint directives are read even when no definition came back, so their tokens do not remain in
  // front of the next member.
  read_routine_hint_directives(def);
  return def;
}
