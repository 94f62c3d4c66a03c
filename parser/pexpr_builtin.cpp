// Built-in routines and call arguments.  A built-in (a `tsyssym` with its
// number) reads its own operands: types, formatted values, no parentheses
// at all, or the names of routines; most become a built-in node whose
// passes do the work, a few (Exit, Break, Continue) statements.  The
// argument lists of ordinary calls, of Write and Str and of the intrinsics
// are read by parse_call_arguments into a chain with the last argument at
// its head.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pinline.h"
#include "parser/psystem.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// A built-in number without syntax here.
constexpr int32_t ie_builtin_without_syntax = 15;

using tnode_holder = std::unique_ptr<tnode>;

// An operand of a built-in: a checked expression read as an argument.
tnode* operand() {
  tsaved<bool> arguments(parsing_call_arguments, true);
  return checked_expression();
}

tnode* inline_node(int32_t number, tnode* arguments) {
  return create_inline_node(number, false, arguments);
}

tcallparanode* prepend(tnode* value, tnode* chain) {
  return tcallparanode_impl->create(ctor_node_create{}, value, chain);
}

// The values as an argument chain with the first one at its head.
tnode* source_order_chain(std::vector<tnode_holder>& values) {
  tnode* chain = nullptr;
  for (auto it = values.rbegin(); it != values.rend(); ++it) chain = prepend(it->release(), chain);
  return chain;
}

// The values as an argument chain with the last one at its head.
tnode* last_first_chain(std::vector<tnode_holder>& values) {
  tnode* chain = nullptr;
  for (tnode_holder& value : values) chain = prepend(value.release(), chain);
  return chain;
}

// "(" and `required` operands separated by ",", then up to `optional`
// more each after a ",", and ")".  A missing token ends the compile; the
// operands read so far are freed on the way out.
std::vector<tnode_holder> read_operands(int32_t required, int32_t optional) {
  std::vector<tnode_holder> values;
  expect_token(_LKLAMMER);
  for (int32_t i = 0; i < required; ++i) {
    if (i > 0) expect_token(_COMMA);
    values.emplace_back(operand());
  }
  for (int32_t i = 0; i < optional && accept_token(_COMMA); ++i) values.emplace_back(operand());
  expect_token(_RKLAMMER);
  return values;
}

// "(" operand ")".
tnode* single_operand() {
  expect_token(_LKLAMMER);
  tnode_holder value(operand());
  expect_token(_RKLAMMER);
  return value.release();
}

// A load of a class reference stands for the type it loads.
void drop_class_reference_load(tnode*& node) {
  if (node->nodetype != loadvmtaddrn) return;
  tnode* inner = static_cast<tunarynode*>(node)->take_left();
  delete node;
  node = inner;
}

// A type node may stand where a value is read; with `helper`, a helper
// type too.
void allow_type_operand(tnode* node, bool helper) {
  if (node->nodetype != typen) return;
  auto* type = static_cast<ttypenode*>(node);
  type->type_allowed = true;
  if (helper) type->helper_allowed = true;
}

// Error 5000 for a built-in the mode does not offer, with its name as
// written.  The scanner keeps the text of the last word read: the
// built-in's own name, unless the token after it is a word too; then the
// name it is declared with.
void report_builtin_not_offered(int32_t number) {
  const std::string& written = scanner().raw_pattern;
  std::string name = written;
  for (const tbuiltinroutine& routine : builtin_routines()) {
    if (routine.number != number) continue;
    if (TSymtable::make_key(routine.name) != scanner().pattern) name = routine.name;
    break;
  }
  emit_message_1arg(msg_sym_identifier_not_found, name);
}

// After a built-in the mode does not offer: its parenthesised operands are
// read and dropped, so that parsing goes on after them.
void skip_operands() {
  if (!accept_token(_LKLAMMER)) return;
  if (token() != _RKLAMMER) delete parse_call_arguments(false, false, _RKLAMMER);
  expect_token(_RKLAMMER);
}

// ---------------------------------------------------------------------------
// Formatted and text I/O

// Write, WriteLn, WriteStr (formatted) and Read, ReadLn, ReadStr: the
// parentheses may be left out.
tnode* parse_text_io(int32_t number, bool formatted) {
  tnode_holder arguments;
  if (accept_token(_LKLAMMER)) {
    arguments.reset(parse_call_arguments(formatted, false, _RKLAMMER));
    expect_token(_RKLAMMER);
  }
  return inline_node(number, arguments.release());
}

tnode* parse_str() {
  expect_token(_LKLAMMER);
  tnode_holder arguments(parse_call_arguments(true, false, _RKLAMMER));
  expect_token(_RKLAMMER);
  return inline_node(in_str_x_string, arguments.release());
}

// ---------------------------------------------------------------------------
// Slice, Assigned, TypeOf

tnode* parse_slice(bool inside_arguments) {
  if (!inside_arguments) {
    emit_message(msg_parser_slice_cannot_be_used_outside_of);
    expect_token(_LKLAMMER);
    delete operand();
    if (accept_token(_COMMA)) delete operand();
    expect_token(_RKLAMMER);
    return error_node();
  }
  expect_token(_LKLAMMER);
  std::vector<tnode_holder> values;
  values.emplace_back(operand());
  expect_token(_COMMA);
  values.emplace_back(error_already_shown ? error_node() : operand());
  expect_token(_RKLAMMER);
  return inline_node(in_slice_x, source_order_chain(values));
}

// The types Assigned tests for nil.
bool assigned_accepts(const tdef* def) {
  if (def == nullptr) return false;
  switch (def->kind) {
    case arraydef:
      return def_is_dynamic_array(def);
    case pointerdef:
    case procdef:
    case procvardef:
    case classrefdef:
    case undefineddef:
      return true;
    case objectdef:
      return is_implicitly_dereferenced_def(def);
    default:
      return false;
  }
}

tnode* parse_assigned() {
  expect_token(_LKLAMMER);
  tnode* value = operand();
  drop_class_reference_load(value);
  tnode_holder held(value);
  bool failed = error_already_shown;
  if (!failed && !assigned_accepts(value->resultdef)) {
    emit_message(msg_parser_illegal_parameter_list);
    failed = true;
  }
  tnode* result = failed ? error_node() : inline_node(in_assigned_x, prepend(held.release(), nullptr));
  tnode_holder result_held(result);
  expect_token(_RKLAMMER);
  return result_held.release();
}

// Whether the current routine is a class or static method.
bool in_class_level_method() {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return false;
  const tprocoptions& options = current_procinfo->procdef->proc_options;
  return options.contains(po_classmethod) || options.contains(po_staticmethod);
}

tnode* parse_typeof() {
  tnode_holder value(single_operand());
  allow_type_operand(value.get(), false);
  const tdef* def = value->resultdef;
  const bool foreign = def != nullptr &&
                       (is_objc_class_or_protocol_def(def) || is_java_class_or_interface_def(def));
  const bool object_type = def != nullptr && (is_class_def(def) || is_object_def(def));
  const bool class_reference =
      def != nullptr && def->kind == classrefdef && in_class_level_method();
  if (foreign || !(object_type || class_reference)) {
    emit_message(msg_parser_class_identifier_expected);
    return error_node();
  }
  return inline_node(in_typeof_x, value.release());
}

// ---------------------------------------------------------------------------
// SizeOf and BitSizeOf

// Whether the size of a value of the type is known only at run time.
bool size_known_at_run_time(const tdef* def) {
  if (def == nullptr) return false;
  if (is_object_def(def) && object_options_of(def).contains(oo_has_constructor)) return true;
  return def_is_open_array(def) || def_is_array_of_const(def) || def_is_open_shortstring(def);
}

// The packed bit size of an element of a bit-packed array or a field of a
// bit-packed record or object; -1 for anything else.
int64_t bitpacked_size(const tnode* value) {
  const tnode* base = value->nodetype == vecn || value->nodetype == subscriptn
                          ? static_cast<const tunarynode*>(value)->left
                          : nullptr;
  if (base == nullptr || base->resultdef == nullptr) return -1;
  if (value->nodetype == vecn && def_is_bitpacked_array(base->resultdef))
    return static_cast<const tarraydef*>(base->resultdef)->element_bit_size();
  if (value->nodetype == subscriptn && def_is_bitpacked_struct(base->resultdef)) {
    const auto* field =
        static_cast<const tfieldvarsym*>(static_cast<const tsubscriptnode*>(value)->field);
    const bool ordinal = field->var_type != nullptr && def_is_ordinal(field->var_type);
    return ordinal ? field->packed_bit_size() : field->storage_size() * 8;
  }
  return -1;
}

// size * 8, for BitSizeOf.
tnode* times_eight(tnode* size) {
  return taddnode_impl->create(ctor_node_create{}, muln, size,
                               tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(8),
                                                          size_sint_def, true));
}

// A constant size does not evaluate its operand, but the operand names
// its variables: each is marked as read without check, as a size taken at
// run time marks its argument, so that a parameter named only here is not
// reported as assigned but never used.
foreachnoderesult mark_sized_variable(tnode*& slot, void*) {
  if (slot->nodetype != loadn) return fen_false;
  tsym* sym = static_cast<tloadnode*>(slot)->symbol;
  if (sym != nullptr &&
      (sym->kind == staticvarsym || sym->kind == localvarsym || sym->kind == paravarsym)) {
    auto* variable = static_cast<tabstractvarsym*>(sym);
    variable->var_state = next_variable_state(variable->var_state, vs_referred_not_inited);
  }
  return fen_false;
}

tnode* parse_sizeof(bool bits) {
  tnode_holder value(single_operand());
  tdef* def = value->resultdef;
  bool constant = value->nodetype == typen || !size_known_at_run_time(def);
  if (def == nullptr || def->kind == undefineddef || def->def_options.contains(df_genconstraint))
    constant = false;
  if (!constant) {
    const bool generic_para = def != nullptr && def->type_symbol != nullptr &&
                              def->type_symbol->sym_options.contains(sp_generic_para);
    tnode* result = inline_node(in_sizeof_x, value.release());
    if (bits) result = times_eight(result);
    if (generic_para) result->flags.include(nf_generic_para);
    return result;
  }
  allow_type_operand(value.get(), true);
  if (value->nodetype != typen) {
    tnode* operand = value.get();
    walk_nodes(operand, &mark_sized_variable, nullptr);
  }
  if (def->kind == forwarddef)
    emit_message_1arg(msg_type_type_is_not_completely_defined,
                      static_cast<const tforwarddef*>(def)->forward_name);
  else if (def_is_wasm_reference_type(def))
    emit_message(msg_type_webassembly_reference_types_dont_have_an);
  tnode* result = nullptr;
  const int64_t packed_bits = bits ? bitpacked_size(value.get()) : -1;
  if (packed_bits >= 0) {
    result = create_integer_constant_at_least(constexpr_from_int64(packed_bits), size_sint_def);
  } else {
    result = create_integer_constant_at_least(constexpr_from_int64(def->byte_size()), size_sint_def);
    if (bits) result = times_eight(result);
  }
  if (def->def_options.contains(df_has_generic_fields)) result->flags.include(nf_generic_para);
  return result;
}

// TypeInfo, GetTypeKind, IsManagedType, ObjCEncode.
tnode* parse_type_query(int32_t number) {
  if (number == in_objc_encode_x && !mode_on(m_objectivec1)) {
    report_builtin_not_offered(number);
    skip_operands();
    return error_node();
  }
  expect_token(_LKLAMMER);
  tnode* value = operand();
  drop_class_reference_load(value);
  allow_type_operand(value, number != in_objc_encode_x);
  tnode_holder held(value);
  expect_token(_RKLAMMER);
  return inline_node(number, held.release());
}

// Addr, Ofs, Seg.
tnode* parse_address_builtin(int32_t number) {
  expect_token(_LKLAMMER);
  parsing_address_operand = true;
  struct tclear_address_operand {
    ~tclear_address_operand() { parsing_address_operand = false; }
  } clear_on_exit;
  tnode* value = parse_factor(true, texprflags{});
  if (token() != _RKLAMMER)
    value = parse_expression_level(opcompare, texprflags{ef_accept_equal}, value);
  tnode_holder held;
  switch (number) {
    case in_addr_x:
      held.reset(taddrnode_impl->create(ctor_node_create{}, value));
      break;
    case in_ofs_x: {
      auto* address = taddrnode_impl->create(ctor_node_create{}, value);
      address->addrnodeflags.include(anf_ofs);
      tnode* converted = address;
      insert_internal_conversion(converted, native_uint_def);
      held.reset(converted);
      break;
    }
    default:
      held.reset(inline_node(in_seg_x, value));
      break;
  }
  parsing_address_operand = false;
  expect_token(_RKLAMMER);
  return held.release();
}

tnode* parse_objc_selector() {
  if (!mode_on(m_objectivec1)) {
    report_builtin_not_offered(in_objc_selector_x);
    skip_operands();
    return error_node();
  }
  expect_token(_LKLAMMER);
  tnode_holder value;
  {
    tsaved<bool> arguments(parsing_call_arguments, true);
    value.reset(parse_factor(true, texprflags{}));
  }
  expect_token(_RKLAMMER);
  return inline_node(in_objc_selector_x, value.release());
}

tnode* parse_default() {
  expect_token(_LKLAMMER);
  tdef* def = nullptr;
  {
    tsaved<bool> arguments(parsing_call_arguments, true);
    parse_named_type(def, tsingletypeoptions{stoAllowSpecialization});
  }
  tnode_holder result;
  if (def == nullptr || def == error_type) {
    result.reset(error_node());
  } else if (def->kind == forwarddef) {
    emit_message_1arg(msg_type_type_is_not_completely_defined,
                      static_cast<const tforwarddef*>(def)->forward_name);
    result.reset(error_node());
  } else {
    result.reset(inline_node(in_default_x, ttypenode_impl->create(ctor_node_create{}, def)));
  }
  expect_token(_RKLAMMER);
  return result.release();
}

// ---------------------------------------------------------------------------
// Exit

// The label that exits `target` from a routine nested in it: "$nestedexit"
// in the target's local table with its jump buffer "LABEL$_nestedexit",
// made on the first such exit.
tlabelsym* nested_exit_label(tprocinfo* target) {
  if (target->nested_exit_label != nullptr)
    return static_cast<tlabelsym*>(target->nested_exit_label);
  TSymtable* locals = target->procdef->local_symtable;
  tlabelsym* label = clabelsym->create(ctor_sym_create{}, "$nestedexit");
  label->is_used = true;
  label->is_defined = true;
  locals->add_symbol(label, true);
  if (jmp_buf_def != nullptr) {
    tlocalvarsym* buffer = clocalvarsym->create(ctor_sym_create{}, "LABEL$_" + label->name(),
                                                vs_value, jmp_buf_def, tvaroptions());
    locals->add_symbol(buffer, true);
    buffer->sym_options.include(sp_internal);
    buffer->var_state = vs_written;
    label->jump_buffer = buffer;
  }
  target->nested_exit_label = label;
  return label;
}

// Mac Pascal: Exit(Name) leaves the named routine, the current one or one
// it is nested in.
tnode* parse_mac_exit() {
  tnode_holder result;
  tprocinfo* current = current_procinfo;
  const std::string& name = scanner().pattern;
  auto named = [&name](const tprocinfo* info) {
    return info != nullptr && info->procdef != nullptr && info->procdef->proc_sym != nullptr &&
           info->procdef->proc_sym->name() == name;
  };
  if (token() == _ID && !named(current)) {
    tprocinfo* target = current != nullptr ? current->parent : nullptr;
    while (target != nullptr && !named(target)) target = target->parent;
    if (target != nullptr && target->procdef->local_symtable != nullptr) {
      // Every routine that leaves the target longjmps to its buffer:
      // each is marked, the label is made once.
      current->flags.include(pi_has_nested_exit);
      current->procdef->proc_options.exclude(po_inline);
      if (current->procdef->para_symtable != nullptr &&
          current->procdef->para_symtable->symtable_level > 2)
        current->mark_parent_frame_use(target->procdef->para_symtable->symtable_level);
      tlabelsym* label = nested_exit_label(target);
      auto* jump = tgotonode_impl->create(ctor_node_create{}, label);
      jump->label_symbol = label;
      result.reset(jump);
    } else {
      emit_message(msg_parser_exits_parameter_must_be_the_name);
    }
  }
  expect_token(_ID);
  expect_token(_RKLAMMER);
  if (result == nullptr) result.reset(texitnode_impl->create(ctor_node_create{}, nullptr));
  return result.release();
}

// Whether the current routine may return a value.
bool routine_returns_value() {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) return false;
  const tprocdef* routine = current_procinfo->procdef;
  if (routine->proc_type == potype_constructor || routine->proc_type == potype_destructor)
    return false;
  return routine->return_def != nullptr && !def_is_void(routine->return_def);
}

tnode* parse_exit() {
  if (!accept_token(_LKLAMMER)) return texitnode_impl->create(ctor_node_create{}, nullptr);
  if (mode_on(m_mac)) return parse_mac_exit();
  tnode_holder value;
  if (!accept_token(_RKLAMMER)) {
    value.reset(checked_expression());
    expect_token(_RKLAMMER);
    if (!routine_returns_value()) {
      emit_message(msg_parser_procedures_cannot_return_a_value);
      value.reset();
    }
  }
  return texitnode_impl->create(ctor_node_create{}, value.release());
}

}  // namespace

// ---------------------------------------------------------------------------

tnode* parse_call_arguments(bool formatted, bool named_arguments, ttoken closing) {
  if (token() == closing) return nullptr;
  tsaved<bool> saved_parsing(parsing_call_arguments, true);
  tsaved<bool> saved_named(named_arguments_allowed, false);
  tnode_holder chain;
  // The value is read before the chain leaves its holder: a read that ends
  // the compile still frees the arguments before it.
  auto prepend_read = [&chain]() {
    tnode* value = checked_expression();
    tcallparanode* para = prepend(value, chain.release());
    chain.reset(para);
    return para;
  };
  for (;;) {
    if (named_arguments && token() == _COMMA) {
      chain.reset(prepend(tnothingnode_impl->create(ctor_node_create{}), chain.release()));
    } else if (named_arguments) {
      named_arguments_allowed = true;
      tnode* value = checked_expression();
      named_arguments_allowed = false;
      if (named_argument_seen) {
        named_argument_seen = false;
        tnode_holder name(value);
        prepend_read()->third = name.release();
      } else {
        chain.reset(prepend(value, chain.release()));
      }
      named_argument_seen = false;
    } else {
      prepend_read();
    }
    if (formatted && accept_token(_COLON)) {
      prepend_read()->callparaflags.include(cpf_is_colon_para);
      if (accept_token(_COLON)) prepend_read()->callparaflags.include(cpf_is_colon_para);
    }
    if (!accept_token(_COMMA)) break;
  }
  return chain.release();
}

tnode* parse_builtin_routine(int32_t number) {
  const bool inside_arguments = parsing_call_arguments;
  tsaved<bool> saved_parsing(parsing_call_arguments);
  switch (number) {
    case in_ord_x:
    case in_chr_byte:
    case in_length_x:
    case in_low_x:
    case in_high_x:
    case in_pred_x:
    case in_succ_x:
    case in_isconstvalue_x:
      return inline_node(number, single_operand());
    case in_const_eh_return_data_regno:
      return create_inline_node(number, true, single_operand());
    case in_unaligned_x:
    case in_aligned_x:
    case in_volatile_x:
      return inline_node(number, prepend(single_operand(), nullptr));
    case in_write_x:
    case in_writeln_x:
    case in_writestr_x:
      return parse_text_io(number, true);
    case in_read_x:
    case in_readln_x:
    case in_readstr_x:
      return parse_text_io(number, false);
    case in_str_x_string:
      return parse_str();
    case in_val_x: {
      std::vector<tnode_holder> values = read_operands(2, 1);
      return inline_node(number, last_first_chain(values));
    }
    case in_inc_x:
    case in_dec_x:
    case in_atomic_inc:
    case in_atomic_dec: {
      std::vector<tnode_holder> values = read_operands(1, 1);
      return inline_node(number, source_order_chain(values));
    }
    case in_include_x_y:
    case in_exclude_x_y:
    case in_atomic_xchg: {
      std::vector<tnode_holder> values = read_operands(2, 0);
      return inline_node(number, source_order_chain(values));
    }
    case in_pack_x_y_z:
    case in_unpack_x_y_z: {
      std::vector<tnode_holder> values = read_operands(3, 0);
      return inline_node(number, source_order_chain(values));
    }
    case in_atomic_cmp_xchg: {
      std::vector<tnode_holder> values = read_operands(3, 1);
      return inline_node(number, source_order_chain(values));
    }
    case in_assert_x_y: {
      std::vector<tnode_holder> values = read_operands(1, 1);
      if (values.size() == 1)
        values.emplace_back(tstringconstnode_impl->create(ctor_node_create{}, std::string()));
      return inline_node(number, source_order_chain(values));
    }
    case in_slice_x:
      return parse_slice(inside_arguments);
    case in_assigned_x:
      return parse_assigned();
    case in_typeof_x:
      return parse_typeof();
    case in_sizeof_x:
    case in_bitsizeof_x:
      return parse_sizeof(number == in_bitsizeof_x);
    case in_typeinfo_x:
    case in_gettypekind_x:
    case in_ismanagedtype_x:
    case in_objc_encode_x:
      return parse_type_query(number);
    case in_addr_x:
    case in_ofs_x:
    case in_seg_x:
      return parse_address_builtin(number);
    case in_objc_selector_x:
      return parse_objc_selector();
    case in_default_x:
      return parse_default();
    case in_get_frame:
      return inline_node(number, nullptr);
    case in_break:
      return tbreaknode_impl->create(ctor_node_create{});
    case in_continue:
      return tcontinuenode_impl->create(ctor_node_create{});
    case in_leave:
    case in_cycle:
      if (!mode_on(m_mac)) {
        report_builtin_not_offered(number);
        return error_node();
      }
      if (number == in_leave) return tbreaknode_impl->create(ctor_node_create{});
      return tcontinuenode_impl->create(ctor_node_create{});
    case in_exit:
      return parse_exit();
    case in_new_x:
      if (expression_value_needed || inside_arguments) return parse_new_function();
      return parse_new_dispose_statement(true);
    case in_dispose_x:
      return parse_new_dispose_statement(false);
    case in_setlength_x:
      return parse_setlength();
    case in_setstring_x_y_z:
      return parse_setstring();
    case in_initialize_x:
      return parse_initialize_finalize(true);
    case in_finalize_x:
      return parse_initialize_finalize(false);
    case in_copy_x:
      return parse_copy();
    case in_insert_x_y_z:
      return parse_insert();
    case in_delete_x_y_z:
      return parse_delete();
    case in_concat_x:
      return parse_concat();
    default:
      report_internal_error(ie_builtin_without_syntax);
      return error_node();
  }
}
