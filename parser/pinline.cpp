// The built-in routines that need more than an argument list.  New and
// Dispose allocate and free memory through the runtime, initialise and
// finalise managed contents, call the constructors and destructors of
// old-style objects and, in ISO and Extended Pascal, set the tags of
// variant records; SetString picks its runtime helper by the string and
// buffer types; Initialize and Finalize with a count call the array
// helpers; SetLength, Copy, Insert, Delete and Concat become inline nodes
// for the built-in lowering.

#include "parser/pinline.h"

#include <memory>
#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nfilevar.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "tables/ngenutil.h"

namespace {

// In Mac Pascal mode the CREATE or FREE member of a class gave no call
// with a chosen routine.
constexpr int32_t ie_mac_new_dispose_without_routine = 2005061202;

using tnode_ptr = std::unique_ptr<tnode>;

tnode* nothing_node() { return tnothingnode_impl->create(ctor_node_create{}); }
tnode* deref(tnode* pointer) { return tderefnode_impl->create(ctor_node_create{}, pointer); }

// Error recovery inside the argument list: consumes tokens up to the ")"
// that closes it (nested parentheses and brackets are passed over), which
// stays current.  The end of the file is the fatal message of
// skip_to_token.
void skip_to_closing_parenthesis() {
  int32_t depth = 0;
  for (;;) {
    switch (token()) {
      case _RKLAMMER:
        if (depth == 0) return;
        --depth;
        break;
      case _RECKKLAMMER:
        if (depth > 0) --depth;
        break;
      case _LKLAMMER:
      case _LECKKLAMMER:
        ++depth;
        break;
      case _EOF:
        skip_to_token(_RKLAMMER);
        return;
      default:
        break;
    }
    active_scanner()->read_next_token(true);
  }
}

// Error 4008 naming the type; an expression that was already wrong is
// not reported again.
void report_not_a_pointer(tdef* type) {
  if (type->kind != errordef)
    emit_message_1arg(msg_type_pointer_type_expected_but_got, type->qualified_type_name());
}

// The type a pointer type points to.
tdef* pointed_type(tdef* pointer) { return static_cast<tabstractpointerdef*>(pointer)->pointed_def; }

bool is_type_parameter(tdef* def) {
  return def->kind == undefineddef || def->def_options.contains(df_genconstraint);
}

// The chosen routine of a type-checked call; nil for anything else.
tabstractprocdef* chosen_routine(tnode* node) {
  if (node == nullptr || node->nodetype != calln) return nullptr;
  return static_cast<tcallnode*>(node)->called_procdef;
}

bool is_routine_of_kind(tnode* node, tproctypeoption kind) {
  tabstractprocdef* routine = chosen_routine(node);
  return routine != nullptr && routine->proc_type == kind;
}

// The values of an argument chain (last argument first) in source order;
// the chain keeps them.
std::vector<tcallparanode*> arguments_in_order(tnode* chain) {
  std::vector<tcallparanode*> found;
  for (tnode* p = chain; p != nullptr; p = static_cast<tcallparanode*>(p)->right)
    found.insert(found.begin(), static_cast<tcallparanode*>(p));
  return found;
}

tnode* argument(tnode* value, tnode* next) {
  return tcallparanode_impl->create(ctor_node_create{}, value, next);
}

// "(" arguments ")" of the built-ins that take a plain argument list: the
// chain, last argument first, or nil.
tnode_ptr read_argument_list() {
  expect_token(_LKLAMMER);
  tnode_ptr arguments(parse_call_arguments(false, false, _RKLAMMER));
  expect_token(_RKLAMMER);
  return arguments;
}

// ---------------------------------------------------------------------------
// New and Dispose

// What New or Dispose has read so far; the tag arguments work on it.
struct tnew_dispose_state {
  bool is_new = false;
  tdef* pointer_def = nullptr;
  ttempcreatenode* temp = nullptr;  // the temp of the new or disposed pointer
  tstatementnode* last = nullptr;   // the tail of the statement block
};

// The tag values of ISO and Extended Pascal after the pointer: each
// selects a branch of the current variant level; New assigns it to the
// level's tag field.
void parse_variant_tag_arguments(tnew_dispose_state& state) {
  if (!mode_on(m_iso) && !mode_on(m_extpas)) return;
  tdef* pointed = pointed_type(state.pointer_def);
  if (pointed->kind != recorddef) return;
  const tvariantrecdesc* level = static_cast<trecorddef*>(pointed)->variant_desc.get();
  while (level != nullptr && token() == _COMMA) {
    expect_token(_COMMA);
    tnode_ptr tag(parse_factor(false, texprflags{}));
    {
      tnode* slot = tag.release();
      run_type_check(slot);
      tag.reset(slot);
    }
    const tvariantrecdesc* next = nullptr;
    bool matched = false;
    if (tag->nodetype == ordconstn) {
      const Tconstexprint value = static_cast<tordconstnode*>(tag.get())->value;
      for (const tvariantrecbranch& branch : level->branches) {
        for (const Tconstexprint& case_value : branch.values)
          if (constexpr_equal(case_value, value)) {
            matched = true;
            break;
          }
        if (matched) {
          next = branch.nested.get();
          break;
        }
      }
    }
    if (!matched) {
      emit_message(msg_parser_illegal_expression);
      continue;
    }
    if (state.is_new && level->selector != nullptr && state.temp != nullptr)
      append_statement(state.last,
                       tassignmentnode_impl->create(
                           ctor_node_create{},
                           tsubscriptnode_impl->create(ctor_node_create{}, level->selector,
                                                       deref(temp_ref(state.temp))),
                           tag.release()));
    level = next;
  }
}

// Mac Pascal: New(obj) and Dispose(obj) for a class variable call the
// root class's CREATE and FREE.
tnode* mac_class_new_dispose(bool is_new, tnode_ptr pointer) {
  tdef* type = pointer->resultdef;
  auto* root = static_cast<tobjectdef*>(type);
  while (root->parent_def != nullptr) root = root->parent_def;
  tsym* member = lookup_struct_member(root, is_new ? "CREATE" : "FREE");
  if (member == nullptr) {
    pointer.reset();
    skip_to_closing_parenthesis();
    expect_token(_RKLAMMER);
    return error_node();
  }
  tnode* base = is_new ? tloadvmtaddrnode_impl->create(
                             ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, type))
                       : pointer.release();
  bool again = false;
  tnode_ptr call(build_member_access(root, false, member, base, again, tcallnodeflags{}, nullptr));
  delete base;
  {
    tnode* slot = call.release();
    run_type_check(slot);
    call.reset(slot);
  }
  if (chosen_routine(call.get()) == nullptr)
    report_internal_error(ie_mac_new_dispose_without_routine);
  tnode_ptr result;
  if (is_new) {
    if (!is_routine_of_kind(call.get(), potype_constructor))
      emit_message(msg_parser_expression_must_be_constructor_call);
    call->resultdef = type;
    tnode* assignment =
        tassignmentnode_impl->create(ctor_node_create{}, pointer.release(), call.release());
    run_type_check(assignment);
    result.reset(assignment);
  } else {
    result = std::move(call);
  }
  expect_token(_RKLAMMER);
  return result.release();
}

// New(p, Init(...)) and Dispose(p, Done) on a pointer to an old-style
// object: the name is consumed; the constructor or destructor call.
tnode* object_constructor_call(bool is_new, tnode_ptr pointer, tobjectdef* object,
                               const std::string& name, const tfileposinfo& name_position) {
  tsym* member = nullptr;
  {
    const tfileposinfo saved = current_token_position;
    current_token_position = name_position;
    member = lookup_struct_member(object, name);
    current_token_position = saved;
  }
  const int32_t wrong_kind = is_new ? msg_parser_expression_must_be_constructor_call
                                    : msg_parser_expression_must_be_destructor_call;
  if (member == nullptr || member->kind != procsym) {
    emit_message(wrong_kind);
    pointer.reset();
    skip_to_closing_parenthesis();
    return error_node();
  }
  tnode* base = nullptr;
  if (is_new) {
    auto* copy = static_cast<tderefnode*>(deref(pointer->copy_tree()));
    copy->derefnodeflags.include(drnf_no_checkpointer);
    base = copy;
  } else {
    base = deref(pointer.release());
  }
  run_type_check(base);
  tnode_ptr call;
  if (!is_new && mode_on(m_zek)) {
    call.reset(tcallnode_impl->create(ctor_node_create{}, nullptr,
                                      static_cast<tprocsym*>(member), member->owner, base,
                                      tcallnodeflags{cnf_dispose_call}));
    base = nullptr;
    if (accept_token(_LKLAMMER) && !accept_token(_RKLAMMER)) {
      emit_message(msg_parser_destructors_cannot_have_parameters);
      skip_to_closing_parenthesis();
      expect_token(_RKLAMMER);
    }
  } else {
    bool again = true;
    call.reset(build_member_access(object, false, member, base, again,
                                   tcallnodeflags{is_new ? cnf_new_call : cnf_dispose_call},
                                   nullptr));
    delete base;
  }
  {
    tnode* slot = call.release();
    run_type_check(slot);
    call.reset(slot);
  }
  if (chosen_routine(call.get()) == nullptr) {
    emit_message_guarded(wrong_kind);
    return call.release();
  }
  if (!is_new) {
    if (!is_routine_of_kind(call.get(), potype_destructor)) emit_message(wrong_kind);
    return call.release();
  }
  if (!is_routine_of_kind(call.get(), potype_constructor)) emit_message(wrong_kind);
  call->resultdef = pointer->resultdef;
  tnode* assignment =
      tassignmentnode_impl->create(ctor_node_create{}, pointer.release(), call.release());
  run_type_check(assignment);
  return assignment;
}

// 4008 for an operand that is no pointer: the rest of the argument is
// skipped up to and with its ")", and an error node stands in its place.
tnode* refuse_non_pointer(tdef* type) {
  report_not_a_pointer(type);
  skip_to_closing_parenthesis();
  expect_token(_RKLAMMER);
  return error_node();
}

// The extended syntax after ",": the constructor or destructor name.
tnode* extended_new_dispose(bool is_new, tnode_ptr pointer) {
  const std::string name = active_scanner()->pattern;
  const tfileposinfo name_position = current_token_position;
  expect_token(_ID);
  tdef* type = pointer->resultdef;
  tnode_ptr result;
  if (is_type_parameter(type)) {
    pointer.reset();
    skip_to_closing_parenthesis();
    expect_token(_RKLAMMER);
    return nothing_node();
  }
  if (type->kind != pointerdef) {
    pointer.reset();
    return refuse_non_pointer(type);
  }
  tdef* pointed = pointed_type(type);
  if (pointed->kind == objectdef && is_class_def(pointed)) {
    emit_message(msg_parser_the_extended_syntax_of_new_or);
    pointer.reset();
    skip_to_closing_parenthesis();
    result.reset(error_node());
  } else if (pointed->kind == objectdef) {
    result.reset(object_constructor_call(is_new, std::move(pointer),
                                         static_cast<tobjectdef*>(pointed), name, name_position));
  } else {
    emit_message(msg_parser_pointer_to_object_expected);
    pointer.reset();
    skip_to_closing_parenthesis();
    result.reset(error_node());
  }
  expect_token(_RKLAMMER);
  return result.release();
}

// New: T := zek_getmem(size); the initialisation of T^; p := T; the tags.
void append_new_statements(tnew_dispose_state& state, tnode_ptr pointer) {
  tdef* type = state.pointer_def;
  tdef* pointed = pointed_type(type);
  state.temp = ttempcreatenode_impl->create(
      ctor_node_create{}, type, static_cast<int32_t>(type->byte_size()), tt_persistent, true);
  append_statement(state.last, state.temp);
  tnode* size = tordconstnode_impl->create(
      ctor_node_create{}, constexpr_from_int64(pointed->byte_size()), ptr_uint_def, true);
  tnode* memory = tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_getmem",
                                         argument(size, nullptr));
  append_statement(state.last, tassignmentnode_impl->create(ctor_node_create{},
                                                            temp_ref(state.temp), memory));
  if (pointed->needs_init_final() || (mode_on(m_isolike_io) && pointed->kind == filedef))
    append_statement(state.last,
                     node_utilities_class->make_initialise_node(deref(temp_ref(state.temp)), false));
  if (type_holds_files(pointed)) append_file_initialisation(deref(temp_ref(state.temp)), state.last);
  append_statement(state.last, tassignmentnode_impl->create(ctor_node_create{}, pointer.release(),
                                                            temp_ref(state.temp)));
  parse_variant_tag_arguments(state);
}

// Dispose: the finalisation of p^ (through a temp when p may have side
// effects, so that it is evaluated once), the tags, zek_freemem(p).
void append_dispose_statements(tnew_dispose_state& state, tnode_ptr pointer) {
  tdef* type = state.pointer_def;
  const bool managed = pointed_type(type)->needs_init_final();
  // The files inside the variable are closed before its memory goes.
  const bool files = type_holds_files(pointed_type(type));
  if (managed || files) {
    if (has_possible_side_effects(pointer.get(), tmhs_flags{})) {
      state.temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, type,
                                                static_cast<int32_t>(type->byte_size()),
                                                tt_persistent, true, pointer.release());
      append_statement(state.last, state.temp);
      if (managed)
        append_statement(state.last,
                         node_utilities_class->make_finalise_node(deref(temp_ref(state.temp))));
      if (files) append_file_finalisation(deref(temp_ref(state.temp)), state.last);
    } else {
      if (managed)
        append_statement(state.last,
                         node_utilities_class->make_finalise_node(deref(pointer->copy_tree())));
      if (files) append_file_finalisation(deref(pointer->copy_tree()), state.last);
    }
  }
  parse_variant_tag_arguments(state);
  tnode* freed = state.temp != nullptr ? temp_ref(state.temp) : pointer.release();
  append_statement(state.last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                      "zek_freemem", argument(freed, nullptr)));
}

// Plain New(p) and Dispose(p): the block that allocates and initialises,
// or finalises and frees.
tnode* plain_new_dispose(bool is_new, tnode_ptr pointer) {
  tdef* type = pointer->resultdef;
  if (is_type_parameter(type)) {
    pointer.reset();
    expect_token(_RKLAMMER);
    return nothing_node();
  }
  if (type->kind != pointerdef) {
    pointer.reset();
    return refuse_non_pointer(type);
  }
  tdef* pointed = pointed_type(type);
  if (pointed->kind == objectdef && object_options_of(pointed).contains(oo_has_vmt))
    emit_message(msg_parser_use_extended_syntax_of_new_and);
  else if (def_is_void(pointed)) {
    if (mode_on(m_tp7) || mode_on(m_delphi))
      emit_message(msg_parser_use_of_new_or_dispose_for);
    else
      emit_message(msg_parser_use_of_new_or_dispose_is);
  }

  tnew_dispose_state state;
  state.is_new = is_new;
  state.pointer_def = type;
  tnode_ptr block(create_internal_block(state.last));
  // The temp's record is freed by its delete node, appended last; a fatal
  // message before that appends it on the way out.
  try {
    if (is_new)
      append_new_statements(state, std::move(pointer));
    else
      append_dispose_statements(state, std::move(pointer));
  } catch (...) {
    if (state.temp != nullptr)
      append_statement(state.last, ttempdeletenode_impl->create(ctor_node_create{}, state.temp));
    throw;
  }
  if (state.temp != nullptr)
    append_statement(state.last, ttempdeletenode_impl->create(ctor_node_create{}, state.temp));
  expect_token(_RKLAMMER);
  return block.release();
}

}  // namespace

tnode* parse_new_dispose_statement(bool is_new) {
  expect_token(_LKLAMMER);
  tnode_ptr pointer(parse_checked_expression(texprflags{ef_accept_equal}));
  if (is_new) {
    set_variable_state(pointer.get(), vs_written, tvarstateflags{});
    check_var_argument(pointer.get(), true);
  } else {
    set_variable_state(pointer.get(), vs_readwritten, tvarstateflags{vsf_must_be_valid});
  }
  tdef* type = pointer->resultdef;
  if (mode_on(m_mac) && is_class_def(type)) return mac_class_new_dispose(is_new, std::move(pointer));
  if (!mode_on(m_mac) && !mode_on(m_iso) && !mode_on(m_extpas) && token() == _COMMA) {
    expect_token(_COMMA);
    return extended_new_dispose(is_new, std::move(pointer));
  }
  return plain_new_dispose(is_new, std::move(pointer));
}

tnode* parse_new_function() {
  expect_token(_LKLAMMER);
  tnode_ptr type_node(parse_factor(false, texprflags{}));
  const auto fail = [&]() {
    skip_to_closing_parenthesis();
    expect_token(_RKLAMMER);
    return error_node();
  };
  if (type_node->nodetype != typen) {
    // An error node was reported where it was made.
    if (type_node->nodetype != errorn) emit_message(msg_type_type_identifier_expected);
    type_node.reset();
    return fail();
  }
  tdef* pointer = type_node->resultdef;
  if (pointer == nullptr || pointer->kind != pointerdef) {
    emit_message_1arg(msg_type_pointer_type_expected_but_got,
                      pointer != nullptr ? pointer->qualified_type_name() : std::string());
    type_node.reset();
    return fail();
  }
  tdef* pointed = pointed_type(pointer);
  if (token() == _RKLAMMER) {
    expect_token(_RKLAMMER);
    if (pointed->kind == objectdef && object_options_of(pointed).contains(oo_has_vmt))
      emit_message(msg_parser_use_extended_syntax_of_new_and);
    static_cast<ttypenode*>(type_node.get())->type_allowed = true;
    return create_inline_node(in_new_x, false, type_node.release());
  }
  expect_token(_COMMA);
  if (pointed->kind != objectdef) {
    emit_message(msg_parser_pointer_to_object_expected);
    type_node.reset();
    return fail();
  }
  tnode* base = ttypenode_impl->create(ctor_node_create{}, pointed);
  run_type_check(base);
  tnode_ptr base_guard(base);
  const bool saved_value_needed = expression_value_needed;
  expression_value_needed = false;
  tsym* member = nullptr;
  TSymtable* table = nullptr;
  lookup_member_in_class(pointed, pointed, active_scanner()->pattern, member, table,
                         tsymbol_search_flags{ssf_search_helper});
  tnode_ptr call;
  try {
    expect_token(_ID);
    bool again = true;
    base = base_guard.release();
    call.reset(build_member_access(pointed, false, member, base, again,
                                   tcallnodeflags{cnf_new_call}, nullptr));
    delete base;
  } catch (...) {
    expression_value_needed = saved_value_needed;
    throw;
  }
  expression_value_needed = saved_value_needed;
  {
    tnode* slot = call.release();
    run_type_check(slot);
    call.reset(slot);
  }
  if (!is_routine_of_kind(call.get(), potype_constructor))
    emit_message(msg_parser_expression_must_be_constructor_call);
  call->resultdef = pointer;
  type_node.reset();
  expect_token(_RKLAMMER);
  return call.release();
}

tnode* parse_setlength() {
  tnode_ptr arguments = read_argument_list();
  if (arguments == nullptr) {
    emit_message_guarded_1arg(msg_parser_wrong_number_of_parameters_specified_for, "SetLength");
    return error_node();
  }
  return create_inline_node(in_setlength_x, false, arguments.release());
}

tnode* build_setstring_call(tnode* arguments) {
  std::string helper;
  const std::vector<tcallparanode*> values = arguments_in_order(arguments);
  if (values.size() >= 3) {
    run_type_check(values[1]->left);
    run_type_check(values[0]->left);
    tdef* buffer = values[1]->left->resultdef;
    tdef* destination = values[0]->left->resultdef;
    if (destination != nullptr && destination->kind == stringdef) {
      auto* string = static_cast<tstringdef*>(destination);
      if (string->string_kind == st_ansistring)
        arguments = argument(
            create_integer_constant(constexpr_from_qword(string->code_page_or_zero())), arguments);
      helper = std::string("zek_setstring_") + string->helper_name_part();
      if (string->string_kind != st_shortstring) {
        const bool wide = def_is_pwidechar(buffer) || def_is_widechar(buffer) ||
                          def_is_widechar_array(buffer);
        helper += wide ? "_pwidechar" : "_pansichar";
      }
    }
  }
  if (helper.empty()) {
    if (mode_on(m_default_unicodestring))
      helper = "zek_setstring_unicodestr_pwidechar";
    else if (mode_on(m_default_ansistring))
      helper = "zek_setstring_ansistr_pansichar";
    else
      helper = "zek_setstring_shortstr";
  }
  // The call owns the arguments from here, also when the helper is missing.
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper, arguments);
}

tnode* parse_setstring() {
  tnode_ptr arguments = read_argument_list();
  return build_setstring_call(arguments.release());
}

tnode* build_initialize_finalize(bool is_initialize, tnode* arguments) {
  tnode_ptr chain(arguments);
  const std::vector<tcallparanode*> values = arguments_in_order(arguments);
  const char* name = is_initialize ? "Initialize" : "Finalize";
  if (values.empty() || values.size() > 2) {
    emit_message_guarded_1arg(msg_parser_wrong_number_of_parameters_specified_for, name);
    return error_node();
  }
  tnode* value = take_value(values[0]);
  if (values.size() == 1) {
    chain.reset();
    return is_initialize ? node_utilities_class->make_initialise_node(value, true)
                         : node_utilities_class->make_finalise_node(value);
  }
  tnode_ptr value_guard(value);
  tnode* count = take_value(values[1]);
  chain.reset();
  run_type_check(value);
  tdef* type = value->resultdef;
  tnode* call_arguments = argument(
      ttypeconvnode_impl->create(ctor_node_create{}, count, longint_def),
      argument(taddrnode_impl->create(
                   ctor_node_create_internal{},
                   trttinode_impl->create(ctor_node_create{}, type, initrtti, rdt_normal)),
               argument(taddrnode_impl->create(ctor_node_create_internal{}, value_guard.release()),
                        nullptr)));
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                is_initialize ? "zek_initialize_array" : "zek_finalize_array",
                                call_arguments);
}

tnode* parse_initialize_finalize(bool is_initialize) {
  tnode_ptr arguments = read_argument_list();
  return build_initialize_finalize(is_initialize, arguments.release());
}

tnode* parse_simple_intrinsic(int32_t number, const char* name, bool arguments_required) {
  tnode_ptr arguments = read_argument_list();
  if (arguments == nullptr && arguments_required) {
    emit_message_guarded_1arg(msg_parser_wrong_number_of_parameters_specified_for, name);
    return error_node();
  }
  return create_inline_node(number, false, arguments.release());
}

tnode* parse_copy() { return parse_simple_intrinsic(in_copy_x, "Copy", false); }
tnode* parse_insert() { return parse_simple_intrinsic(in_insert_x_y_z, "Insert", false); }
tnode* parse_delete() { return parse_simple_intrinsic(in_delete_x_y_z, "Delete", false); }
tnode* parse_concat() { return parse_simple_intrinsic(in_concat_x, "Concat", false); }
