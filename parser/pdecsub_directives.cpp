// Routine directives: the table that describes every directive, the loop
// that reads a directive list after a heading or a routine type, one
// directive with its conflict and placement tests, and the handlers of the
// directives that read more than their keyword.  The handlers of EXTERNAL,
// WEAKEXTERNAL, WINAPI and SYSCALL live in pdecsub_external.cpp.

#include <cstdint>
#include <memory>
#include <string>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/ncon.h"
#include "nodes/nobjc.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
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

// A handler that needs a routine was called with a routine type.
constexpr int32_t ie_handler_needs_routine = 2026123050;

bool in_helper(const tprocdef* routine) { return is_helper_def(routine->owning_struct); }

// A parameter table nested deeper than a routine of a module.
bool is_nested_routine(const tabstractprocdef* def) {
  // A definition without a parameter table counts as not nested, and so do levels up to 2: level 2
  // answers false, level 3 answers true. EXPORT and INTERRUPT both rest on this test.
  return def->para_symtable != nullptr && def->para_symtable->symtable_level > 2;
}

// The value as a 32-bit signed number; error 4109 and 0 when it does not
// fit.
int32_t checked_int32(const Tconstexprint& value) {
  // Sign and magnitude are tested apart because the limits are not symmetric: -2147483648 has the
  // magnitude 2147483648 and fits, while +2147483648 has the same magnitude and does not. A value
  // whose overflow flag is set is refused whatever its magnitude says.
  uint64_t magnitude = 0;
  const bool negative = constexpr_magnitude(value, magnitude);
  const bool fits = !value.overflow && (negative ? magnitude <= uint64_t{2147483648u}
                                                 : magnitude <= uint64_t{2147483647u});
  if (!fits) {
    emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                       constexpr_to_str(value), "-2147483648", "2147483647");
    return 0;
  }
  return static_cast<int32_t>(value.svalue());
}

int32_t read_int32_constant() { return checked_int32(parse_integer_constant()); }

// ":" and a number.
int32_t read_colon_number() {
  // INTERNCONST and INTERNPROC read their number here, and for them the colon is required.
  // COMPILERPROC tests for the colon itself because its number is optional.
  expect_token(_COLON);
  return read_int32_constant();
}

// The text of a directive keyword in messages.
std::string directive_text(ttoken token) { return std::string(token_table[token].text); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The keyword of a routine kind in conflict messages.
std::string routine_kind_text(tproctypeoption kind) {
  // Every kind named in an excluded_routine_kinds set of the directive table has its text here. A
  // kind newly added to such a set needs a case too, or the conflict message shows a pair of empty
  // quotes.
  switch (kind) {
    case potype_constructor: return "CONSTRUCTOR";
    case potype_destructor: return "DESTRUCTOR";
    case potype_operator: return "OPERATOR";
    case potype_class_constructor: return "CLASS CONSTRUCTOR";
    case potype_class_destructor: return "CLASS DESTRUCTOR";
    default: return std::string();
  }
}

// --- Handlers

void apply_abstract_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_abstract_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  if (in_helper(routine))
    emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "ABSTRACT");
  // The virtual test looks at options that an earlier directive has set, so VIRTUAL, DYNAMIC or
  // OVERRIDE must stand before ABSTRACT in the list. A sealed owner is reported first, and then
  // the virtual test is not made at all.
  if (owner != nullptr && owner->object_options.contains(oo_is_sealed))
    emit_message(msg_parser_sealed_class_cannot_have_an_abstract);
  else if (routine->proc_options.contains(po_virtualmethod)) {
    // Only a tobjectdef carries the count, so the kind has to be tested before the cast; a record
    // owner leaves it untouched.
    if (owner != nullptr && owner->kind == objectdef)
      ++static_cast<tobjectdef*>(owner)->abstract_method_count;
  } else
    emit_message(msg_parser_only_virtual_methods_can_be_abstract);
  // An abstract method gets no body later, so it must not be left waiting for one. This also runs
  // after the errors above.
  routine->set_forward(false);
}

void apply_alias_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_alias_needs_routine);
  expect_token(_COLON);
  // The name goes to the front of the list, so with several ALIAS directives the last one written
  // comes first.
  routine->alias_names.prepend_string(parse_string_constant());
  routine->proc_options.include(po_has_public_name);
}

void apply_asmname_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_asmname_needs_routine);
  tscannerfile& s = scanner();
  // Either literal token is accepted, so a name of a single character works as well. The text is
  // taken before next_token moves the scanner on, and the target's C prefix is put in front: with
  // the prefix "_", 'foo' becomes "_foo".
  if (s.token == _CCHAR || s.token == _CSTRING) {
    routine->alias_names.prepend_string(target_info.c_prefix + s.string_pattern);
    next_token();
  } else {
    expect_token(_CSTRING);
  }
  // The row of ASMNAME has already set po_external, so the code comes from outside and no body is
  // expected to follow.
  routine->set_forward(false);
}

void apply_compilerproc_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_handler_needs_routine);
  // The number is optional. A plain COMPILERPROC has its whole effect through the option in its
  // table row and leaves ext_number as it was.
  if (!accept_token(_COLON)) return;
  const int32_t number = read_int32_constant();
  // The lookup uses the full 32-bit number, before it is narrowed to 16 bits. In the other order
  // 65537 would turn into 1 and could pass as a different intrinsic. A number that is not found
  // leaves ext_number unchanged.
  if (tsyssym::lookup_intrinsic(number) == nullptr)
    emit_message_1arg(msg_parser_index_is_not_a_valid_internal, std::to_string(number));
  else
    routine->ext_number = static_cast<uint16_t>(number);
}

void apply_dispid_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_dispid_needs_routine);
  // The handler owns the parsed tree, and the unique_ptr frees it on both paths. The node type has
  // to be tested before the cast to tordconstnode; an ordinal constant of a type that is not an
  // integer, such as a character, is refused as well.
  std::unique_ptr<tnode> tree(parse_checked_expression(texprflags{}));
  if (tree != nullptr && tree->nodetype == ordconstn && def_is_integer(tree->resultdef)) {
    routine->dispatch_id = checked_int32(static_cast<tordconstnode*>(tree.get())->value);
  } else {
    emit_message(msg_parser_dispatch_ids_must_be_ordinal_constants);
  }
}

void apply_export_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_export_needs_routine);
  // The two tests are independent, so one heading can get both errors. The options po_exports and
  // po_global are already set by then and stay set.
  if (routine->owning_struct != nullptr) emit_message(msg_parser_methods_cannot_be_exported);
  if (is_nested_routine(routine)) emit_message(msg_parser_export_declared_functions_cannot_be_nested);
}

// FAR and NEAR may stand on routine types as well as on routines, so these two handlers leave the
// work to the definition itself. Going through routine_of would turn a routine type into an
// internal error.
void apply_far_directive(tabstractprocdef* def) { def->handle_far_directive(); }
void apply_near_directive(tabstractprocdef* def) { def->handle_near_directive(); }

void apply_final_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_final_needs_routine);
  // Here, as in the other handlers that test m_objzek, the ban on helpers holds in that mode only;
  // in other modes the directive is accepted on a helper method.
  if (in_helper(routine) && mode_on(m_objzek))
    emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "FINAL");
  // As with ABSTRACT, the virtual option must come from a directive written earlier in the list.
  // The row of FINAL has set po_finalmethod before this test, so the error does not take it away
  // again.
  if (!routine->proc_options.contains(po_virtualmethod))
    emit_message(msg_parser_only_virtual_methods_can_be_final);
}

void apply_forward_directive(tabstractprocdef* def) {
  routine_of(def, ie_forward_needs_routine)->set_forward(true);
}

void apply_internconst_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_internconst_needs_routine);
  routine->ext_number = static_cast<uint16_t>(read_colon_number());
}

void apply_internproc_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_internproc_needs_routine);
  routine->ext_number = static_cast<uint16_t>(read_colon_number());
  // The routine will not get a body, so it must not stay forward. The table agrees: the row of
  // INTERNPROC lacks pd_body, which makes parse_one_directive drop that flag for the caller.
  // INTERNCONST keeps pd_body and leaves the forward state alone.
  routine->set_forward(false);
}

void apply_interrupt_directive(tabstractprocdef* def) {
  if (is_nested_routine(def)) emit_message(msg_parser_interrupt_procedure_cannot_be_nested);
}

void apply_enumerator_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_enumerator_needs_routine);
  tscannerfile& s = scanner();
  // Without an identifier nothing is consumed, so the directive loop meets the same token when it
  // looks for the next directive or the ";".
  if (s.token != _ID) {
    emit_message(msg_parser_enumerator_identifier_required);
    return;
  }
  if (s.pattern != "MOVENEXT") {
    emit_message_1arg(msg_parser_invalid_enumerator_identifier, s.pattern);
  } else {
    tabstractrecorddef* owner = routine->owning_struct;
    // A second MOVENEXT method in the same owner is reported, but the signature test below still
    // runs, and the method may still be marked.
    if (owner != nullptr && owner->object_options.contains(oo_has_enumerator_movenext))
      emit_message(msg_parser_only_one_enumerator_movenext_method_is);
    // The list is rebuilt first because the condition below reads min_param_count. The method must
    // be a function with a Boolean result and no required parameter; only then are the owner and
    // the routine marked.
    routine->rebuild_param_list();
    if (routine->proc_type == potype_function && def_is_boolean(routine->return_def) &&
        routine->min_param_count == 0) {
      if (owner != nullptr) owner->object_options.include(oo_has_enumerator_movenext);
      routine->proc_options.include(po_enumerator_movenext);
    } else {
      emit_message(msg_parser_enumerator_movenext_pattern_method_is_not);
    }
  }
  // The identifier is consumed even when it was refused, so that one wrong word does not cause a
  // second error at the ";".
  next_token();
}

void apply_message_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_message_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  // Objective-C owners take another path through this handler: they skip the parameter tests,
  // accept no number, and have their text checked as a selector at the end.
  const bool objc = is_objc_class_or_protocol_def(owner);
  if (is_helper_def(owner)) {
    if (mode_on(m_objzek)) emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "MESSAGE");
  } else if (!is_class_def(owner) && !objc) {
    emit_message(msg_parser_message_directive_is_only_allowed_in);
  }
  // A method is bound either to a text or to a number, and only once, so an earlier message of
  // either sort is an error.
  if (routine->proc_options.contains(po_msgstr) || routine->proc_options.contains(po_msgint))
    emit_message(msg_parser_only_one_message_can_be_used);
  if (!objc) {
    if (routine->proc_options.contains(po_external))
      emit_message_2args(msg_parser_procedure_directive_cannot_be_used_with, "MESSAGE",
                         quoted("EXTERNAL"));
    // Parameters numbered below 10 do not count. What remains must be exactly one parameter, and
    // the one numbered 10 must be a var parameter. A single var parameter numbered 10 gives a
    // count of 1 and passes; passed by value it is reported at its own position; a second
    // parameter makes the count 2 and is reported after the loop.
    int32_t count = 0;
    TSymList& symbols = *routine->para_symtable->sym_list;
    for (int32_t i = 0; i < symbols.count(); ++i) {
      tsym* sym = symbols.item_at(static_cast<uint64_t>(i));
      if (sym->kind != paravarsym) continue;
      const tparavarsym* para = static_cast<const tparavarsym*>(sym);
      if (para->param_number < 10) continue;
      ++count;
      if (para->param_number == 10 && para->var_kind != vs_var)
        emit_message_at(para->file_pos, msg_parser_message_handlers_can_take_only_one);
    }
    if (count != 1) emit_message(msg_parser_message_handlers_can_take_only_one);
  }
  std::unique_ptr<tnode> tree(parse_checked_expression(texprflags{}));
  // A character constant is also an ordinal constant, so the test of its type decides that it
  // becomes a text and not a number. Its low byte makes a text of one character: the value 65
  // gives "A".
  if (tree != nullptr && tree->nodetype == ordconstn && def_is_char(tree->resultdef)) {
    routine->proc_options.include(po_msgstr);
    const Tconstexprint value = static_cast<tordconstnode*>(tree.get())->value;
    routine->message_info.text =
        std::make_unique<std::string>(1, static_cast<char>(value.value & 0xFF));
  } else if (tree != nullptr && tree->nodetype == stringconstn) {
    routine->proc_options.include(po_msgstr);
    std::string text = static_cast<tstringconstnode*>(tree.get())->value_as_string();
    // The text is cut after the error, so later code never gets more than 255 characters: a name
    // of 300 characters keeps its first 255.
    if (text.size() > 255) {
      emit_message(msg_parser_message_name_is_too_long_max);
      text.resize(255);
    }
    // Numbers are accepted for classes and helpers only. For another owner, an Objective-C class
    // among them, an integer constant falls through to the illegal expression error.
    routine->message_info.text = std::make_unique<std::string>(std::move(text));
  } else if (tree != nullptr && tree->nodetype == ordconstn && def_is_integer(tree->resultdef) &&
             (is_class_def(owner) || is_helper_def(owner))) {
    routine->proc_options.include(po_msgint);
    routine->message_info.number =
        checked_int32(static_cast<tordconstnode*>(tree.get())->value);
  } else {
    emit_message(msg_parser_illegal_expression_after_message_directive);
  }
  // The text can be null here, because an illegal expression stores none, so it is tested before
  // the selector check.
  if (objc && routine->message_info.text != nullptr) {
    const std::string& selector = *routine->message_info.text;
    if (!is_valid_objc_selector_name(selector.data(), static_cast<int32_t>(selector.size())))
      emit_message_1arg(msg_type_invalid_selector_name, selector);
  }
}

void apply_overload_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_overload_needs_routine);
  // The mark goes on the symbol, which stands for the name and not for this one heading. A routine
  // that has no symbol yet only gets the po_overload option from the table.
  if (routine->proc_sym != nullptr) routine->proc_sym->sym_options.include(sp_has_overloaded);
}

void apply_override_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_override_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  // Helpers are sorted out first because the class tests below do not apply to them. The tests
  // inside are not exclusive, so a heading can collect several of the errors.
  if (!is_helper_def(owner)) {
    if (!is_class_or_any_interface_def(owner) && !is_objc_class_or_protocol_def(owner))
      emit_message(msg_parser_override_cannot_be_used_in_objects);
    if (is_objc_category_def(owner))
      emit_message(msg_parser_categories_do_not_override_but_replace);
    // OVERRIDE together with EXTERNAL is accepted for Objective-C and C++ classes only. The table
    // cannot express that condition on the owner, so its row does not list po_external and the
    // test stands here.
    if (routine->proc_options.contains(po_external) && !is_objc_class_or_protocol_def(owner) &&
        !is_cpp_class_def(owner))
      emit_message_2args(msg_parser_procedure_directive_cannot_be_used_with, "OVERRIDE",
                         quoted("EXTERNAL"));
  } else if (mode_on(m_objzek)) {
    emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "OVERRIDE");
  }
}

void apply_public_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_public_needs_routine);
  // NAME is optional and is recognised only at this place. Without it the routine keeps the
  // po_public and po_global options from the table row and gets no alias.
  if (!at_word(_NAME)) return;
  next_token();
  routine->alias_names.prepend_string(parse_string_constant());
  routine->proc_options.include(po_has_public_name);
}

void apply_reintroduce_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_reintroduce_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  if (is_helper_def(owner)) {
    if (mode_on(m_objzek))
      emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "REINTRODUCE");
  } else if (!is_class_object_or_interface_def(owner) && !is_objc_category_def(owner)) {
    emit_message(msg_parser_reintroduce_cannot_be_used_in_objects);
  }
}

void apply_section_directive(tabstractprocdef* def) {
  // A routine has one section, so a second SECTION directive replaces the name given by the first;
  // ALIAS, in contrast, collects its names.
  tprocdef* routine = routine_of(def, ie_section_needs_routine);
  // Every WebAssembly target places routines in named sections, so error
  // 3362 never applies here.
  routine->section_name = std::make_unique<std::string>(parse_string_constant());
}

void apply_static_directive(tabstractprocdef* def) {
  tprocdef* routine = routine_of(def, ie_static_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  // parse_one_directive leaves before it calls this handler when a routine has no owner, because
  // the row of STATIC lists pd_object and pd_record. A null owner here therefore means that the
  // table and that test no longer agree.
  if (owner == nullptr) report_internal_error(ie_static_without_owner);
  if (routine->proc_sym != nullptr) routine->proc_sym->sym_options.include(sp_static);
  // In an object a plain method may be static, while in other owners it must already be a class
  // method. Operators are refused in every owner.
  if (routine->proc_type == potype_operator ||
      (!routine->proc_options.contains(po_classmethod) && !is_object_def(owner)))
    emit_message_1arg(msg_parser_directive_not_allowed_here, "STATIC");
  routine->proc_options.include(po_staticmethod);
}

void apply_virtual_directive(tabstractprocdef* def) {
  // The handler serves both VIRTUAL and DYNAMIC. The row of DYNAMIC already excludes po_external,
  // so this test matters for VIRTUAL, whose row does not. It reads the option from the definition
  // and so can stand before routine_of.
  if (def->proc_options.contains(po_external))
    emit_message_2args(msg_parser_procedure_directive_cannot_be_used_with, "EXTERNAL",
                       quoted("VIRTUAL"));
  tprocdef* routine = routine_of(def, ie_virtual_needs_routine);
  tabstractrecorddef* owner = routine->owning_struct;
  // Only constructors of objects are refused; a constructor whose owner is a class passes.
  if (routine->proc_type == potype_constructor && is_object_def(owner))
    emit_message(msg_parser_virtual_constructors_are_only_supported_in);
  if (routine->is_open_generic()) emit_message(msg_parser_generic_methods_can_not_be_virtual);
  if (is_helper_def(owner) && mode_on(m_objzek))
    emit_message_1arg(msg_parser_is_not_allowed_in_helper_types, "VIRTUAL");
}

// The position of the directive word whose handler runs.
tfileposinfo handled_directive_position;

// C blocks need the block runtime of the Darwin and iOS families, which no
// target here belongs to: the directive is refused as the mode switch of
// the same feature is, so no program reaches a block literal.
void apply_cblock_directive(tabstractprocdef*) {
  emit_message_at_1arg(handled_directive_position, msg_option_the_feature_is_not_or_not, "Blocks");
  // The message is fatal; should a changed message state let it return,
  // the routine type stays a block type that nothing can give a value.
  throw ECompilerAbort();
}

void apply_hardfloat_directive(tabstractprocdef*) {
  // The row has already set the hardfloat convention when this runs. The conflict with emulation
  // depends on a module switch, which the table's exclusion sets cannot describe.
  if (active_settings.module_switch_set.contains(cs_fp_emulation))
    emit_message(msg_parser_the_hardfloat_directive_cannot_be_used);
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

#define CTORS potype_constructor, potype_destructor, potype_class_constructor, potype_class_destructor

// A row gives, in order: word, places, handler, convention, options to set, then the conventions,
// routine kinds and options it conflicts with. Places such as pd_interface permit, while the
// pd_not ones forbid an owner. Conflicts are tested against what earlier directives have set, so a
// pair is refused in both orders only if both rows say so, as INLINE and NOINLINE do. The number
// of rows must match routine_directive_count: a missing row would leave a default one holding
// NOTOKEN, and an extra one does not compile.
troutinedirective routine_directive_table[routine_directive_count] = {
    {_ABSTRACT, {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_javaclass},
     apply_abstract_directive, pocall_none, {po_abstractmethod}, {pocall_internproc}, {},
     {po_interrupt, po_exports, po_inline}},
    {_ALIAS, {pd_body, pd_implemen, pd_notobjintf}, apply_alias_directive, pocall_none, {}, {}, {},
     {po_external, po_inline}},
    {_ASMNAME, {pd_implemen, pd_interface, pd_notobjintf}, apply_asmname_directive, pocall_cdecl,
     {po_external}, {pocall_internproc}, {}, {po_external, po_inline}},
    {_ASSEMBLER, {pd_body, pd_implemen, pd_interface, pd_notobjintf}, nullptr, pocall_none,
     {po_assembler}, {}, {}, {po_external}},
    {_C, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_cdecl, {}, {}, {CTORS},
     {po_assembler, po_external}},
    {_CBLOCK, {pd_procvar}, apply_cblock_directive, pocall_none, {po_is_block}, {}, {CTORS},
     {po_assembler, po_external}},
    {_CDECL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_cdecl, {}, {},
     {CTORS}, {po_assembler, po_external}},
    {_DISPID, {pd_dispinterface}, apply_dispid_directive, pocall_none, {po_dispid},
     {pocall_internproc}, {CTORS, potype_operator}, {po_interrupt, po_external, po_inline}},
    {_DYNAMIC, {pd_interface, pd_object, pd_notrecord, pd_notobjintf}, apply_virtual_directive,
     pocall_none, {po_virtualmethod}, {pocall_internproc},
     {potype_class_constructor, potype_class_destructor},
     {po_overridingmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_EXPORT, {pd_body, pd_implemen, pd_interface, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_export_directive, pocall_none, {po_exports, po_global}, {pocall_internproc}, {CTORS},
     {po_interrupt, po_external, po_inline}},
    {_EXTERNAL,
     {pd_implemen, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_cppobject,
      pd_nothelper, pd_javaclass, pd_intfjava},
     apply_external_directive, pocall_none, {po_external}, {pocall_syscall},
     {potype_class_constructor, potype_class_destructor},
     {po_interrupt, po_assembler, po_exports, po_public, po_inline}},
    {_FAR,
     {pd_body, pd_implemen, pd_interface, pd_procvar, pd_notobject, pd_notrecord, pd_notobjintf,
      pd_nothelper},
     apply_far_directive, pocall_none, {}, {pocall_internproc}, {}, {po_inline}},
    {_FAR16,
     {pd_body, pd_implemen, pd_interface, pd_procvar, pd_notobject, pd_notrecord, pd_nothelper},
     nullptr, pocall_far16, {}, {}, {}, {po_external}},
    {_FINAL, {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_javaclass},
     apply_final_directive, pocall_none, {po_finalmethod}, {pocall_internproc}, {},
     {po_interrupt, po_exports, po_inline}},
    {_FORWARD, {pd_implemen, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_forward_directive, pocall_none, {}, {pocall_internproc}, {}, {po_external, po_inline}},
    {_OLDZEKCALL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_oldzekcall,
     {}, {}, {}, {}},
    {_INLINE, {pd_body, pd_implemen, pd_interface, pd_notobjintf}, nullptr, pocall_none,
     {po_inline}, {pocall_safecall}, {CTORS},
     {po_virtualmethod, po_interrupt, po_iocheck, po_exports, po_external, po_noinline}},
    {_NOINLINE, {pd_body, pd_implemen, pd_interface, pd_notobjintf}, nullptr, pocall_none,
     {po_noinline}, {}, {}, {po_external, po_inline}},
    {_INTERNCONST, {pd_body, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_internconst_directive, pocall_none, {po_internconst}, {}, {potype_operator}, {}},
    {_INTERNPROC,
     {pd_implemen, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_internproc_directive, pocall_internproc, {}, {}, {CTORS, potype_operator},
     {po_virtualmethod, po_interrupt, po_iocheck, po_assembler, po_exports, po_external}},
    {_INTERRUPT, {pd_body, pd_implemen, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_interrupt_directive, pocall_stdcall, {po_interrupt},
     {pocall_cdecl, pocall_cppdecl, pocall_far16, pocall_oldzekcall, pocall_internproc,
      pocall_pascal, pocall_stdcall, pocall_mwpascal, pocall_sysv_abi_cdecl, pocall_ms_abi_cdecl},
     {CTORS, potype_operator}, {po_exports, po_external, po_inline}},
    {_IOCHECK, {pd_body, pd_implemen, pd_notobjintf}, nullptr, pocall_none, {po_iocheck},
     {pocall_internproc}, {}, {po_external}},
    {_LOCAL, {pd_body, pd_implemen}, nullptr, pocall_none, {po_kylixlocal},
     {pocall_far16, pocall_internproc}, {}, {po_exports, po_external}},
    {_MESSAGE, {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_objcclass, pd_objcprot},
     apply_message_directive, pocall_none, {}, {pocall_internproc}, {CTORS, potype_operator},
     {po_interrupt, po_inline}},
    {_MWPASCAL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_mwpascal, {},
     {}, {}, {}},
    {_NEAR, {pd_body, pd_implemen, pd_procvar, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_near_directive, pocall_none, {}, {pocall_internproc}, {}, {}},
    {_NORETURN, {pd_body, pd_implemen, pd_interface, pd_notobjintf}, nullptr, pocall_none,
     {po_noreturn}, {}, {CTORS, potype_operator}, {po_virtualmethod, po_interrupt, po_iocheck}},
    {_NOSTACKFRAME, {pd_body, pd_implemen, pd_procvar, pd_notobjintf}, nullptr, pocall_none,
     {po_nostackframe}, {pocall_internproc}, {}, {}},
    {_OVERLOAD,
     {pd_body, pd_implemen, pd_interface, pd_objcclass, pd_objcprot, pd_javaclass, pd_intfjava},
     apply_overload_directive, pocall_none, {po_overload}, {pocall_internproc}, {}, {}},
    {_OVERRIDE,
     {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_objcclass, pd_javaclass,
      pd_intfjava},
     apply_override_directive, pocall_none, {po_virtualmethod, po_overridingmethod},
     {pocall_internproc}, {}, {po_virtualmethod, po_interrupt, po_exports, po_inline}},
    {_PASCAL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_pascal, {}, {},
     {CTORS}, {po_external}},
    {_PUBLIC,
     {pd_body, pd_implemen, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_public_directive, pocall_none, {po_public, po_global}, {pocall_internproc}, {},
     {po_external, po_inline}},
    {_REGISTER, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_register, {},
     {}, {CTORS}, {po_external}},
    {_REINTRODUCE,
     {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_objcclass, pd_javaclass},
     apply_reintroduce_directive, pocall_none, {po_reintroduce}, {pocall_internproc}, {},
     {po_overridingmethod, po_interrupt, po_exports, po_external, po_inline}},
    {_SAFECALL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_safecall, {},
     {}, {CTORS}, {po_external}},
    {_SECTION,
     {pd_body, pd_implemen, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_nothelper},
     apply_section_directive, pocall_none, {po_public, po_global}, {pocall_internproc}, {},
     {po_interrupt, po_external, po_inline}},
    {_SOFTFLOAT, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_softfloat, {},
     {}, {CTORS}, {}},
    {_STATIC, {pd_body, pd_implemen, pd_interface, pd_object, pd_record, pd_notobjintf, pd_javaclass},
     apply_static_directive, pocall_none, {po_staticmethod}, {pocall_internproc}, {CTORS},
     {po_virtualmethod, po_interrupt, po_exports}},
    {_STDCALL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_stdcall, {}, {},
     {CTORS}, {po_external}},
    {_SYSCALL, {pd_implemen, pd_interface, pd_procvar}, apply_syscall_directive, pocall_syscall,
     {}, {}, {CTORS}, {po_interrupt, po_assembler, po_exports, po_external}},
    {_VIRTUAL, {pd_interface, pd_object, pd_notrecord, pd_notobjintf, pd_javaclass},
     apply_virtual_directive, pocall_none, {po_virtualmethod}, {pocall_internproc},
     {potype_class_constructor, potype_class_destructor},
     {po_staticmethod, po_overridingmethod, po_interrupt, po_exports, po_inline}},
    {_CPPDECL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_cppdecl, {}, {},
     {CTORS}, {po_virtualmethod, po_assembler, po_external}},
    {_VARARGS, {pd_implemen, pd_interface, pd_procvar, pd_objcclass, pd_objcprot}, nullptr,
     pocall_none, {po_varargs},
     {pocall_far16, pocall_oldzekcall, pocall_internproc, pocall_register, pocall_mwpascal}, {},
     {po_interrupt, po_assembler, po_inline}},
    {_COMPILERPROC, {pd_body, pd_implemen, pd_interface, pd_notobjintf},
     apply_compilerproc_directive, pocall_none, {po_compilerproc}, {}, {CTORS}, {po_interrupt}},
    {_WEAKEXTERNAL,
     {pd_implemen, pd_interface, pd_notobject, pd_notrecord, pd_notobjintf, pd_cppobject,
      pd_nothelper},
     apply_weakexternal_directive, pocall_none, {po_external, po_weakexternal},
     {pocall_internproc, pocall_syscall}, {potype_class_constructor, potype_class_destructor},
     {po_interrupt, po_assembler, po_exports, po_public, po_inline}},
    {_WINAPI, {pd_body, pd_implemen, pd_interface, pd_procvar}, apply_winapi_directive,
     pocall_none, {},
     {pocall_cdecl, pocall_stdcall, pocall_mwpascal, pocall_sysv_abi_cdecl, pocall_ms_abi_cdecl},
     {CTORS}, {po_external}},
    {_ENUMERATOR, {pd_interface, pd_object, pd_record}, apply_enumerator_directive, pocall_none,
     {}, {pocall_internproc}, {}, {po_interrupt, po_exports, po_external, po_inline}},
    {_RTLPROC, {pd_body, pd_implemen, pd_interface, pd_notobjintf}, nullptr, pocall_none,
     {po_rtlproc}, {}, {CTORS}, {po_interrupt}},
    {_HARDFLOAT, {pd_body, pd_implemen, pd_interface, pd_procvar}, apply_hardfloat_directive,
     pocall_hardfloat, {}, {}, {CTORS}, {}},
    {_SYSV_ABI_DEFAULT, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr,
     pocall_sysv_abi_default, {}, {}, {CTORS}, {po_interrupt}},
    {_SYSV_ABI_CDECL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr,
     pocall_sysv_abi_cdecl, {}, {}, {CTORS}, {po_interrupt}},
    {_MS_ABI_DEFAULT, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr,
     pocall_ms_abi_default, {}, {}, {CTORS}, {po_interrupt}},
    {_MS_ABI_CDECL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr,
     pocall_ms_abi_cdecl, {}, {}, {CTORS}, {po_interrupt}},
    {_VECTORCALL, {pd_body, pd_implemen, pd_interface, pd_procvar}, nullptr, pocall_vectorcall,
     {}, {}, {CTORS}, {po_interrupt}},
    {_WASMFUNCREF, {pd_procvar}, nullptr, pocall_none, {po_wasm_funcref}, {}, {CTORS},
     {po_interrupt}},
};

#undef CTORS

int32_t find_directive_index(ttoken token) {
  // Rows are numbered from 1, so ABSTRACT in the first row answers 1. Whoever indexes the table
  // with the answer has to subtract 1, as find_directive does.
  for (int32_t i = 0; i < routine_directive_count; ++i)
    if (routine_directive_table[i].directive_token == token) return i + 1;
  return -1;
}

// ---------------------------------------------------------------------------
// Recognising directives

namespace {

// The row of the word, or nil.
troutinedirective* find_directive(ttoken token) {
  // NOTOKEN is the default word of a row, so it is ruled out before the search. The pointer
  // returned leads into the shared table: a change made through it lasts for the rest of the run.
  if (token == NOTOKEN) return nullptr;
  const int32_t index = find_directive_index(token);
  return index < 0 ? nullptr : &routine_directive_table[index - 1];
}

bool stack_top_is(TSymtabletype type) {
  // A missing stack or an empty one answers false, so callers can ask this outside any
  // declaration.
  if (symtable_stack == nullptr) return false;
  const TSymtable* top = symtable_stack->top();
  return top != nullptr && top->symtable_type == type;
}

bool is_hint_word(ttoken token) {
  // None of these words has a row in the directive table. They must be caught before the table is
  // searched, or they would be reported as unknown directives.
  return token == _DEPRECATED || token == _EXPERIMENTAL || token == _LIBRARY ||
         token == _PLATFORM || token == _UNIMPLEMENTED;
}

}  // namespace

bool is_routine_directive(bool for_routine_type) {
  // This only looks at the current word and consumes nothing. The directive loop uses the answer
  // to let one directive follow another without a ";" between them.
  const tscannerfile& s = scanner();
  if (s.token != _ID) return false;
  const troutinedirective* row = find_directive(s.keyword_token);
  if (row == nullptr) return false;
  if (for_routine_type && !row->allowed_places.contains(pd_procvar)) return false;
  // In an object declaration PUBLIC opens a visibility section.
  if (row->directive_token == _PUBLIC && stack_top_is(ObjectSymtable)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// One directive

bool parse_one_directive(tabstractprocdef* def, tpdflags& flags) {
  // The answer tells the loop whether a directive keyword was consumed, not whether the directive
  // was valid: a refused one also answers true, so that reading goes on behind it. False ends the
  // list and leaves the current word to the caller. Steps 1 to 4 can answer false; from step 5 on
  // the answer is true.
  tscannerfile& s = scanner();
  ttoken word = s.token == _ID ? s.keyword_token : s.token;
  tprocdef* routine = def->kind == procdef ? static_cast<tprocdef*>(def) : nullptr;

  // 1. Hint directives.
  if (mode_on(m_hintdirective) && is_hint_word(word)) {
    // Only the Delphi mode lets hints stand among the directives of a routine. Otherwise the hint
    // word stays where it is, for the code that reads hints after the list.
    if (!mode_on(m_delphi) || routine == nullptr) return false;
    read_routine_hint_directives(routine);
    // Reading the hints has moved the scanner, so the word must be fetched again. If something
    // other than an identifier follows, the list is over.
    if (s.token != _ID) return false;
    word = s.keyword_token;
  }
  // 2. C is a directive in the Macintosh mode only.
  if (word == _C && !mode_on(m_mac)) return false;

  // 3. Unknown words end the list.
  troutinedirective* row = find_directive(word);
  if (row == nullptr) {
    // Inside an object, a record or a routine type an unknown word may simply start what comes
    // next, so the list ends without an error. The same goes for GENERIC and PROPERTY anywhere.
    // The word is not consumed, so the message can still take it from the scanner.
    if (!flags.contains(pd_object) && !flags.contains(pd_record) && !flags.contains(pd_procvar) &&
        !flags.contains(pd_objcclass) && !flags.contains(pd_objcprot) && word != _GENERIC &&
        word != _PROPERTY)
      emit_message_1arg(msg_parser_unknown_procedure_directive_had_to_be, s.pattern);
    return false;
  }

  // 4. Words that belong to the enclosing declaration.
  if (row->allowed_places.contains(pd_notobject) && stack_top_is(ObjectSymtable)) {
    const tdef* owner = symtable_stack->top()->def_owner;
    if (!(row->allowed_places.contains(pd_cppobject) && is_cpp_class_def(owner) &&
          object_options_of(owner).contains(oo_is_external)))
      return false;
  }
  if (row->allowed_places.contains(pd_notrecord) && stack_top_is(recordsymtable)) return false;

  // 5. The keyword is taken; conflicts end it.
  const tfileposinfo position = current_token_position;
  // The position and the name are kept from before next_token, so the messages below point at the
  // keyword and not at what follows it.
  const std::string name = directive_text(row->directive_token);
  next_token();
  // The three conflict tests run before anything is changed. A refused directive therefore leaves
  // the definition's options and convention as they were, and its handler does not run.
  if (row->excluded_routine_kinds.contains(def->proc_type)) {
    emit_message_at_2args(position, msg_parser_procedure_directive_cannot_be_used_with, name,
                          quoted(routine_kind_text(def->proc_type)));
    return true;
  }
  // This compares with the convention reached so far, which an earlier directive may have set.
  // After CDECL, for example, WINAPI is refused here.
  if (row->excluded_conventions.contains(def->calling_convention)) {
    emit_message_at_2args(position, msg_parser_procedure_directive_cannot_be_used_with, name,
                          quoted(calling_convention_name(def->calling_convention)));
    return true;
  }
  // The intersection holds the options already set that this row does not tolerate. If there are
  // several, the message names only the first.
  const tprocoptions clash = def->proc_options * tprocoptions(row->excluded_options);
  if (!clash.empty()) {
    emit_message_at_2args(position, msg_parser_procedure_directive_cannot_be_used_with, name,
                          first_routine_option_name(clash));
    return true;
  }

  // 6. The calling convention.
  if (row->directive_convention != pocall_none) {
    // A second convention is reported but still wins, as it is stored below. ASMNAME, INTERNPROC
    // and INTERRUPT also have a convention in their rows and so count as one here.
    if (def->proc_options.contains(po_hascallingconvention))
      emit_message_at_2args(position, msg_parser_overriding_calling_convention_with,
                            calling_convention_name(def->calling_convention),
                            calling_convention_name(row->directive_convention));
    // Because the row itself is changed, the message comes on the first use only, provided the
    // target supports stdcall: the next use finds stdcall in the row and passes this test.
    if (!target_info.supported_calling_conventions.contains(row->directive_convention)) {
      emit_message_at_1arg(position, msg_parser_calling_convention_directive_ignored, name);
      row->directive_convention = pocall_stdcall;
    }
    // The convention is stored before the placement tests of steps 7 and 8, so a directive that
    // these turn away has already changed it.
    def->calling_convention = row->directive_convention;
    def->proc_options.include(po_hascallingconvention);
  }

  // 7. Placement in the enclosing type; nothing more applies silently.
  if (routine != nullptr) {
    const tabstractrecorddef* owner = routine->owning_struct;
    // Method directives on a routine without an owner end here: VIRTUAL on a plain procedure gives
    // no message, sets no option and does not reach its handler.
    if ((row->allowed_places.contains(pd_object) || row->allowed_places.contains(pd_record)) &&
        owner == nullptr)
      return true;
    // From here on the kind of the owner decides. Pascal interfaces and helpers are excluded by a
    // pd_not place, while dispinterfaces, Objective-C classes and protocols accept only the rows
    // that name them.
    if (row->allowed_places.contains(pd_notobjintf) && is_pascal_interface_def(owner)) return true;
    if (is_dispinterface_def(owner) && !row->allowed_places.contains(pd_dispinterface))
      return true;
    if (is_objc_class_def(owner) && !row->allowed_places.contains(pd_objcclass)) return true;
    if (is_objc_protocol_def(owner) && !row->allowed_places.contains(pd_objcprot)) return true;
    if (is_helper_def(owner) && row->allowed_places.contains(pd_nothelper)) return true;
  }

  // 8. The section of the heading.
  if (flags.contains(pd_interface) && !row->allowed_places.contains(pd_interface)) {
    emit_message_at_1arg(position, msg_parser_procedure_directive_not_allowed_in_interface, name);
    return true;
  }
  if (flags.contains(pd_implemen) && !row->allowed_places.contains(pd_implemen)) {
    emit_message_at_1arg(position, msg_parser_procedure_directive_not_allowed_in_implementation,
                         name);
    return true;
  }
  if (flags.contains(pd_procvar) && !row->allowed_places.contains(pd_procvar)) {
    emit_message_at_1arg(position, msg_parser_procedure_directive_not_allowed_in_procvar, name);
    // Step 6 has already stored the convention of the refused directive, so it is replaced by
    // stdcall. This concerns the rows that have a convention but no pd_procvar, such as INTERRUPT.
    if (row->directive_convention != pocall_none) def->calling_convention = pocall_stdcall;
    return true;
  }

  // 9. Apply.
  if (!row->allowed_places.contains(pd_body)) flags.exclude(pd_body);
  // The options come before the handler, which may add to them or replace nothing at all;
  // directives without a handler have their effect through this line and the convention alone.
  def->proc_options += tprocoptions(row->directive_options);
  if (row->directive_handler != nullptr) {
    // Handlers receive only the definition, so the position of the keyword reaches them through
    // this shared variable. It has to be set right before each call.
    handled_directive_position = position;
    row->directive_handler(def);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Directive lists

namespace {

// These words can start the declarations or the body of an anonymous routine, whose directive list
// may end without a ";".
bool at_anonymous_routine_end() {
  return at_word(_VAR) || at_word(_TYPE) || at_word(_BEGIN) || at_word(_CONST) ||
         at_word(_LABEL) || at_word(_FUNCTION) || at_word(_OPERATOR) || at_word(_PROCEDURE);
}

// Stops the recording of a generic routine's declaration when the list
// ends, however it ends.
class tdeclrecording {
public:
  // Recording starts only for an open generic routine, and only if the scanner is not recording
  // already; in that case the tokens go to the recording under way. The scanner gets a plain
  // pointer to the buffer, which the routine owns, so the routine must outlive this object.
  explicit tdeclrecording(tprocdef* routine) {
    if (routine == nullptr || !routine->is_open_generic() || scanner().is_recording_tokens())
      return;
    // The heading was recorded already: its directives follow it.
    if (routine->generic_decl_tokens == nullptr) routine->create_generic_decl_token_buffer();
    scanner().begin_token_recording(routine->generic_decl_tokens.get());
    active_ = true;
  }
  // The destructor also runs when an exception such as ECompilerAbort leaves the list. By then the
  // scanner may be gone or may have stopped recording, so both are tested first.
  ~tdeclrecording() {
    if (active_ && active_scanner() != nullptr && active_scanner()->is_recording_tokens())
      active_scanner()->end_token_recording();
  }
  // A copy would end the same recording a second time, so copying is ruled out.
  tdeclrecording(const tdeclrecording&) = delete;
  tdeclrecording& operator=(const tdeclrecording&) = delete;

private:
  // True only if this object started the recording, so that one begun elsewhere is not ended here.
  bool active_ = false;
};

}  // namespace

void read_directives_after_heading(tabstractprocdef* def, tpdflags& flags) {
  tprocdef* routine = def->kind == procdef ? static_cast<tprocdef*>(def) : nullptr;
  if (routine != nullptr) {
    // In the Macintosh mode with this switch on, a routine is treated as if PUBLIC with a name had
    // been written: its own name behind the C prefix becomes the alias. This happens before any
    // directive is read, so EXTERNAL, whose row excludes po_public, is then refused.
    if (mode_on(m_mac) && active_settings.local_switch_set.contains(cs_externally_visible) &&
        routine->proc_sym != nullptr) {
      routine->alias_names.prepend_string(target_info.c_prefix + routine->proc_sym->real_name);
      routine->proc_options.include(po_public);
      routine->proc_options.include(po_has_public_name);
      routine->proc_options.include(po_global);
    }
    if (routine->owning_struct != nullptr &&
        routine->owning_struct->object_options.contains(oo_is_external))
      routine->make_external();
    // Class constructors and destructors are static class methods without being written so. The
    // row of STATIC excludes these kinds, so the options have to be set here.
    if (routine->proc_type == potype_class_constructor ||
        routine->proc_type == potype_class_destructor) {
      routine->proc_options.include(po_classmethod);
      routine->proc_options.include(po_staticmethod);
    }
  }
  // The object must exist before the first directive is read and live until the function returns,
  // or directives would be missing from the recorded declaration.
  const tdeclrecording recording(routine);
  tscannerfile& s = scanner();
  const bool for_routine_type = def->kind == procvardef;
  // A "[" opens a directive list in brackets, except in the mode where it starts an attribute for
  // the next declaration.
  while (s.token == _ID || (s.token == _LECKKLAMMER && !mode_on(m_prefixed_attributes))) {
    bool read = false;
    if (s.token == _LECKKLAMMER) {
      next_token();
      // Inside the brackets the answers are ignored: commas alone carry the list on, and the
      // closing bracket is expected after the last directive.
      do parse_one_directive(def, flags);
      while (accept_token(_COMMA));
      expect_token(_RECKKLAMMER);
      read = true;
    } else {
      read = parse_one_directive(def, flags);
    }
    if (!read) break;
    // In the type of a typed constant the "=" starts the value, so the list ends there without a
    // ";".
    if (current_block_type == bt_const_type && s.token == _EQ) break;
    // Directives may follow each other without a ";", as in "cdecl varargs", so the separator is
    // not demanded when another one is next.
    if (is_routine_directive(for_routine_type)) continue;
    // A routine type can end at its context: at "=" before a value, at ")" in a parameter list or
    // at END of the enclosing declaration.
    if (flags.contains(pd_procvar) && (s.token == _EQ || s.token == _RKLAMMER || at_word(_END)))
      break;
    if (def->proc_options.contains(po_anonymous) && at_anonymous_routine_end()) break;
    // A colon here means a field was written after a method. The rest of that field is skipped up
    // to its ";", which the next line then takes, so reading continues with the following
    // declaration.
    if (s.token == _COLON) {
      emit_message(msg_parser_fields_cannot_appear_after_a_method);
      skip_to_token(_SEMICOLON);
    }
    expect_token(_SEMICOLON);
  }
  // This is checked after the whole list so that ASSEMBLER may stand before or after NOSTACKFRAME.
  // A forward routine is exempt, since ASSEMBLER can still come with its later heading.
  if (def->proc_options.contains(po_nostackframe) && !def->proc_options.contains(po_assembler) &&
      !(routine != nullptr && routine->is_forward()))
    emit_message(msg_parser_procedure_function_declared_with_call_option_error_3323);
}

void read_procvar_directives(tdef* def) {
  tabstractprocdef* signature = nullptr;
  // An invokable interface has no signature of its own, so the directives go to its invoke method.
  // Any other definition, a null one included, is an internal error.
  if (def != nullptr && def->kind == procvardef)
    signature = static_cast<tabstractprocdef*>(def);
  else if (def_is_invokable_interface(def))
    signature = invoke_method_of_invokable(def);
  else
    report_internal_error(ie_invokable_signature_missing);
  // The flags are local because a routine type has no body; what parse_one_directive removes from
  // them interests nobody afterwards.
  tpdflags flags{pd_procvar};
  read_directives_after_heading(signature, flags);
}

void read_object_method_directives(tabstractprocdef* def) {
  // With pd_object as the only flag, the section tests of parse_one_directive do not apply, and an
  // unknown word ends the list silently, since it may be the next member.
  tpdflags flags{pd_object};
  read_directives_after_heading(def, flags);
}

void read_record_method_directives(tabstractprocdef* def) {
  tpdflags flags{pd_record};
  read_directives_after_heading(def, flags);
}

// ---------------------------------------------------------------------------
// Hint directives

void read_routine_hint_directives(tprocdef* def) {
  tsymoptions options;
  std::unique_ptr<std::string> message;
  // The hints are collected in copies that start from what the definition already has. With a null
  // definition they are still read, so the scanner gets past them, and the result is dropped.
  if (def != nullptr) {
    options = def->sym_options;
    if (def->deprecation_message != nullptr)
      message = std::make_unique<std::string>(*def->deprecation_message);
  }
  while (parse_hint_directives(options, message)) expect_token(_SEMICOLON);
  if (def == nullptr) return;
  // Options are only added, never cleared. The message is stored only when the options say there
  // is one; as the copy started with the old text, an earlier message survives hints that bring
  // none.
  def->sym_options += options;
  if (options.contains(sp_has_deprecated_msg)) def->deprecation_message = std::move(message);
}
