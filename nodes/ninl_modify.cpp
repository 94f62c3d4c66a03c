// The type checks of the built-ins that change a variable or exist for their
// effect (Inc and Dec, Include and Exclude, the in-place operators, the
// atomics, Assert, SetTextBuf, New, Box and Unbox) and of Insert, Delete and
// Concat, which become runtime-helper calls.

#include <memory>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// The node `number` (1 = the first) of the argument chain in `left`; nil
// when the chain is shorter or `left` is no chain.
tcallparanode* chain_node(const tinlinenode* node, int32_t number) {
  // Chain links are followed through `right`, so asking for number 2 of a one-argument chain runs
  // off the end and gives nil. Callers use that nil to tell whether an optional argument was
  // written.
  tnode* item = node->left;
  if (item == nullptr || item->nodetype != callparan) return nullptr;
  for (int32_t i = 1; i < number && item != nullptr; ++i)
    item = static_cast<tcallparanode*>(item)->right;
  return static_cast<tcallparanode*>(item);
}

// The must-be-valid flag goes with reads and read-modify-writes, which depend on the value the
// variable already holds; `mark_written` leaves it out because a pure output needs no earlier
// value.
void mark_read(tnode* value) {
  set_variable_state(value, vs_read, tvarstateflags{vsf_must_be_valid});
}
void mark_read_written(tnode* value) {
  set_variable_state(value, vs_readwritten, tvarstateflags{vsf_must_be_valid});
}
void mark_written(tnode* value) { set_variable_state(value, vs_written, tvarstateflags{}); }

// True when neither overflow nor range checking is on; one of the two being on is enough to make
// it false.
bool checks_off(const tlocalswitches& switches) {
  return !switches.contains(cs_check_overflow) && !switches.contains(cs_check_range);
}

// Builds a constant of the signed size type, used below for element counts and indexes handed to
// the dynamic array helper.
tnode* size_constant(int64_t value) {
  return tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value), size_sint_def,
                                    false);
}

// Takes over `value` as the operand of a Length node, so callers pass a fresh temp reference and
// not a node that is already in the tree.
tnode* length_of(tnode* value) { return create_inline_node(in_length_x, false, value); }

// The name of the native signed integer as the declaration lists show it.
std::string native_int_name() { return native_sint_def->qualified_type_name(); }

}  // namespace

// ---------------------------------------------------------------------------
// Built-ins that change variables

void tinlinenode::mark_parameters_read(tnode* arguments, int32_t count) {
  // Marks up to `count` arguments as read. A count of zero or less, or a missing argument list,
  // does nothing.
  if (count <= 0 || arguments == nullptr) return;
  // A single argument may come bare or wrapped in a chain node, so both shapes are accepted here.
  // Larger counts are expected as a chain.
  if (count == 1) {
    mark_read(arguments->nodetype == callparan ? static_cast<tcallparanode*>(arguments)->left
                                               : arguments);
    return;
  }
  tnode* item = arguments;
  // Stops at the end of the chain or at a node that is no chain link, so a count larger than the
  // chain is harmless.
  for (int32_t i = 0; i < count && item != nullptr && item->nodetype == callparan; ++i) {
    mark_read(static_cast<tcallparanode*>(item)->left);
    item = static_cast<tcallparanode*>(item)->right;
  }
}

// Checks Inc and Dec. The variable is chain node 1 and the optional amount node 2. Nil keeps the
// inline node, with its arguments converted in place; a returned node takes its place, which
// happens for a generic parameter type and for an overloaded operator.
tnode* check_inc_dec(tinlinenode* node) {
  node->resultdef = void_def;
  // In a generic routine the check ends here with just the void result set: operand types may
  // still be open, so neither conversions nor messages are made.
  if (in_generic_routine()) return nullptr;
  if (node->left == nullptr) {
    emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
    return nullptr;
  }
  tcallparanode* first = chain_node(node, 1);
  tcallparanode* second = chain_node(node, 2);
  tnode* variable = first->left;
  check_var_argument(variable, true);
  mark_read_written(variable);
  tdef* type = variable->resultdef;
  // The built-in form covers pointers, enumerations, other ordinals and currency. Other types fall
  // through to the generic and operator cases below.
  if (def_is_pointer(type) || def_is_enum(type) || def_is_ordinal(type) || def_is_currency(type)) {
    mark_string_index_for_unique(variable);
    if (second != nullptr) {
      // The amount must be an integer even when the variable is not: an enumeration or a pointer
      // is still stepped by a number.
      if (!def_is_integer(second->left->resultdef)) {
        emit_message_guarded_at(second->fileposinfo, msg_type_ordinal_expression_expected);
      } else {
        mark_read(second->left);
        // The amount is brought to the variable's type just when both checks are off. With a check
        // on it keeps its own type, so a value too large for the variable is not cut down here.
        if (checks_off(active_settings.local_switch_set)) {
          if (def_is_pointer(type)) {
            // A pointer is stepped by an integer, not by another pointer. The signedness of the
            // amount picks the arithmetic type, so a negative step such as Inc(p, -1) stays
            // signed.
            auto* pointer = static_cast<tpointerdef*>(type);
            insert_implicit_conversion(second->left, def_is_signed(second->left->resultdef)
                                                         ? pointer->signed_arith_type()
                                                         : pointer->unsigned_arith_type());
          } else if (def_is_integer(type)) {
            insert_implicit_conversion(second->left, type);
          } else {
            // Enumerations, characters, booleans and currency end up here. An integer does not
            // convert implicitly to an enumeration in Pascal, so the conversion is forced as an
            // internal one.
            insert_internal_conversion(second->left, type);
          }
          // A conversion puts a new node in `left`, so the chain node's own type is brought into
          // line with it. The same step follows the other conversions in these checks.
          second->resultdef = second->left->resultdef;
        }
      }
      // A third argument is an internal error and not a user message: it means the node was built
      // with the wrong number of arguments.
      if (second->right != nullptr) report_internal_error(ie_modify_extra_argument);
    }
    return nullptr;
  }
  // The real type is known only on specialisation, so an empty statement stands in for the
  // operation.
  if (is_generic_parameter_type(type)) return tnothingnode_impl->create(ctor_node_create{});
  // The search replaces its argument by the call of the operator, which may
  // take the variable over: the assignment's target is copied first.  The
  // inline node itself stays with the caller, which frees it.
  tnode* target = variable->copy_tree();
  // The search gets its own pointer variable, so replacing it leaves `node` untouched. On success
  // the result is `target := operator(variable)`, with the copy made above as the target.
  tnode* operator_call = node;
  if (find_unary_operator_overload(operator_call, toverload_check_flags{}))
    return tassignmentnode_impl->create(ctor_node_create{}, target, operator_call);
  // No operator was found, so the copied target was not handed to an assignment and is freed
  // before the error is given.
  delete target;
  emit_message_guarded_at(first->fileposinfo, msg_type_ordinal_expression_expected);
  return nullptr;
}

// Checks Include and Exclude: node 1 is the set variable, node 2 the element. It converts the
// element in place and returns nil on every path, so the inline node stays.
tnode* check_include_exclude(tinlinenode* node) {
  node->resultdef = void_def;
  tcallparanode* first = chain_node(node, 1);
  tcallparanode* second = chain_node(node, 2);
  if (first == nullptr || second == nullptr) {
    emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
    return nullptr;
  }
  tnode* variable = first->left;
  check_var_argument(variable, true);
  mark_read_written(variable);
  tdef* type = variable->resultdef;
  // The set is both read and written, since the other elements must survive. A variable whose type
  // is still undefined passes without a message; other types that are not sets are an error.
  if (def_is_set(type)) {
    mark_read(second->left);
    tdef* element = static_cast<tsetdef*>(type)->element_def;
    // A set type may have no element type to convert to; the element then keeps the type it has.
    if (element != nullptr) {
      insert_implicit_conversion(second->left, element);
      second->resultdef = second->left->resultdef;
    }
  } else if (type == nullptr || type->kind != undefineddef) {
    emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
  }
  return nullptr;
}

// Checks the two-operand in-place operators. The chain order is the reverse of Inc and Dec: node 1
// holds the operand and node 2 the variable that is changed. Missing or extra nodes are internal
// errors, not user messages.
tnode* check_op_assign(tinlinenode* node) {
  node->resultdef = void_def;
  if (in_generic_routine()) return nullptr;
  tcallparanode* first = chain_node(node, 1);
  if (first == nullptr) report_internal_error(ie_shift_first_argument_missing);
  tcallparanode* second = chain_node(node, 2);
  if (second == nullptr) report_internal_error(ie_shift_second_argument_missing);
  if (second->right != nullptr) report_internal_error(ie_shift_extra_argument);
  // The variable sits in the second node, so the conversions below apply to the first node and
  // leave the variable's own type alone.
  tnode* variable = second->left;
  check_var_argument(variable, true);
  mark_read_written(variable);
  if (def_is_integer(variable->resultdef)) {
    mark_string_index_for_unique(variable);
    if (!def_is_integer(first->left->resultdef)) {
      emit_message_guarded_at(first->fileposinfo, msg_type_ordinal_expression_expected);
      return nullptr;
    }
    mark_read(first->left);
    // The test relies on the shift and rotate numbers lying together from `in_sar_assign_x_y` to
    // `in_ror_assign_x_y`. A new operator numbered inside that range would be treated as a shift.
    const bool shift =
        node->inlinenumber >= in_sar_assign_x_y && node->inlinenumber <= in_ror_assign_x_y;
    // A shift count is a plain number and becomes a native signed integer, whatever the variable's
    // size. The operand of the other operators is combined bit by bit with the variable and takes
    // the variable's type.
    insert_implicit_conversion(first->left, shift ? native_sint_def : variable->resultdef);
    first->resultdef = first->left->resultdef;
    // The bitwise, shift and rotate operations never overflow: the code
    // computes them in place, and range or overflow checking in force does
    // not change what they do.
    node->localswitches.exclude(cs_check_overflow);
    node->localswitches.exclude(cs_check_range);
    return nullptr;
  }
  if (is_generic_parameter_type(variable->resultdef))
    return tnothingnode_impl->create(ctor_node_create{});
  emit_message_guarded_at(second->fileposinfo, msg_type_ordinal_expression_expected);
  return nullptr;
}

// Checks the one-operand in-place operators. The variable is `left` itself, not wrapped in a chain
// node, unlike in `check_op_assign`.
tnode* check_unary_op_assign(tinlinenode* node) {
  node->resultdef = void_def;
  if (in_generic_routine()) return nullptr;
  tnode* variable = node->left;
  if (variable == nullptr) {
    emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
    return nullptr;
  }
  check_var_argument(variable, true);
  mark_read_written(variable);
  if (def_is_integer(variable->resultdef)) {
    mark_string_index_for_unique(variable);
    // For an integer variable this form may be built only while overflow and range checks are off.
    // Finding one of them on is an internal error, so code that creates such a node must test the
    // switches first.
    if (!checks_off(active_settings.local_switch_set))
      report_internal_error(ie_string_index_checks_on);
    return nullptr;
  }
  if (is_generic_parameter_type(variable->resultdef))
    return tnothingnode_impl->create(ctor_node_create{});
  emit_message_guarded_at(variable->fileposinfo, msg_type_ordinal_expression_expected);
  return nullptr;
}

// Checks the atomics. The variable is node 1, followed by the new value or amount, then the
// comparand, then an optional success flag. An exchange takes two nodes, a compare-exchange three
// or four, the others one or two.
tnode* check_atomic(tinlinenode* node) {
  const int32_t number = node->inlinenumber;
  const bool exchange = number == in_atomic_xchg || number == in_atomic_cmp_xchg;
  tcallparanode* first = chain_node(node, 1);
  if (first == nullptr) report_internal_error(ie_atomic_first_argument_missing);
  tcallparanode* second = chain_node(node, 2);
  tcallparanode* third = chain_node(node, 3);
  // The fourth link is kept as a plain node until its type has been tested below, since casting it
  // to a chain node first would presume the answer.
  tnode* fourth_raw = third != nullptr ? third->right : nullptr;
  if (exchange && second == nullptr) report_internal_error(ie_atomic_second_argument_missing);
  // The exchange and compare-exchange share their type rules but not their argument counts, so the
  // counts are tested separately.
  if (number == in_atomic_xchg && third != nullptr)
    report_internal_error(ie_atomic_xchg_extra_argument);
  tcallparanode* fourth = nullptr;
  if (number == in_atomic_cmp_xchg) {
    if (third == nullptr) report_internal_error(ie_atomic_argument_missing_or_bad);
    if (fourth_raw != nullptr && fourth_raw->nodetype != callparan)
      report_internal_error(ie_atomic_argument_unexpected);
    fourth = static_cast<tcallparanode*>(fourth_raw);
    if (fourth != nullptr && fourth->right != nullptr)
      report_internal_error(ie_atomic_cmp_xchg_extra_argument);
  } else if (!exchange) {
    if (first->right != nullptr && first->right->nodetype != callparan)
      report_internal_error(ie_atomic_argument_missing_or_bad);
    if (third != nullptr) report_internal_error(ie_atomic_argument_unexpected);
  }
  tnode* variable = first->left;
  check_var_argument(variable, true);
  mark_read_written(variable);
  tdef* type = variable->resultdef;
  if (!def_is_integer(type) && !def_is_pointer(type)) {
    // With a generic parameter type the node takes the variable's type as its result, so an
    // enclosing expression can still be typed, and no operand is converted.
    if (is_generic_parameter_type(type)) {
      node->resultdef = type;
      return nullptr;
    }
    emit_message_guarded_at(variable->fileposinfo,
                            exchange ? msg_type_ordinal_or_pointer_expression_expected
                                     : msg_type_ordinal_expression_expected);
    node->resultdef = void_def;
    return nullptr;
  }
  tdef* working = nullptr;
  if (def_is_pointer(type)) {
    // Pointers can be exchanged and compared but not counted, so the arithmetic atomics reject
    // them.
    if (!exchange) {
      emit_message_guarded_at(node->fileposinfo, msg_type_ordinal_expression_expected);
      node->resultdef = void_def;
      return nullptr;
    }
    // The result of a pointer exchange is an untyped pointer, while the operation itself works on
    // a signed integer of pointer size.
    node->resultdef = void_pointer;
    working = ptr_sint_def;
  } else {
    // Integers are worked on in the signed type of equal size, which is also the result type. A
    // Word variable therefore gives a signed 16-bit result, where the stored bits of 50000 read as
    // -15536.
    node->resultdef = signed_type_of_same_size(type);
    working = node->resultdef;
  }
  mark_string_index_for_unique(variable);
  // The variable is viewed as the working type through an internal conversion, so the operand
  // conversions below can aim at that same type.
  insert_internal_conversion(first->left, working);
  first->resultdef = first->left->resultdef;
  // A new value or a comparand is a value of the variable's own type (50000
  // for a Word); an amount is any integer (AtomicIncrement(w, -1) counts a
  // Word down, as AtomicIncrement(w, 50000) counts it up).  Both are carried
  // in the working type's bits.
  tdef* operand_type = def_is_pointer(type) ? node->resultdef : exchange ? type : int64_def;
  // Operands are converted in two steps: first to the type that decides which values are accepted,
  // then to the working type. For a Word, the amount 50000 passes as an Int64 and then becomes
  // -15536, which adds the same 16 bits.
  for (tcallparanode* operand : {second, third}) {
    if (operand == nullptr) continue;
    insert_implicit_conversion(operand->left, operand_type);
    if (operand_type != working) insert_internal_conversion(operand->left, working);
    operand->resultdef = operand->left->resultdef;
  }
  if (fourth != nullptr) {
    check_var_argument(fourth->left, true);
    // The success flag is pure output, so it is marked as written and need not hold a value
    // beforehand.
    mark_written(fourth->left);
    // Flags of the boolean kinds stay as they are; another type goes through a conversion to the
    // standard boolean.
    if (!def_is_boolean(fourth->left->resultdef)) {
      insert_implicit_conversion(fourth->left, boolean_def);
      fourth->resultdef = fourth->left->resultdef;
    }
  }
  return nullptr;
}

// Checks Assert: node 1 is the condition, node 2 the optional message, which is converted to a
// short string. Inside a generic routine a condition of still undefined type is let through.
tnode* check_assert(tinlinenode* node) {
  node->resultdef = void_def;
  tcallparanode* first = chain_node(node, 1);
  if (first == nullptr) {
    emit_message_guarded_at(node->fileposinfo, msg_type_type_mismatch);
  } else {
    tnode* condition = first->left;
    mark_read(condition);
    tdef* type = condition->resultdef;
    if (def_is_boolean(type) ||
        (in_generic_routine() && type != nullptr && type->kind == undefineddef)) {
      if (tcallparanode* second = chain_node(node, 2)) {
        mark_read(second->left);
        insert_implicit_conversion(second->left, shortstring_def);
        second->resultdef = second->left->resultdef;
      }
    } else {
      emit_message_guarded_at_1arg(
          node->fileposinfo, msg_type_boolean_expression_expected_but_got,
          type != nullptr ? type->display_name() : std::string("<unknown type>"));
    }
  }
  // An active assertion can call the failure handler, so the routine being compiled is marked as
  // one that makes calls. Outside a routine there is no record to mark.
  if (active_settings.local_switch_set.contains(cs_do_assertion) && current_procinfo != nullptr)
    current_procinfo->flags.include(pi_do_call);
  return nullptr;
}

// Turns SetTextBuf into a call of the runtime routine with the buffer's size added. The size comes
// from the static type of node 1, the last argument written, so a buffer of type `array[0..1023]
// of Byte` passes 1024.
tnode* check_settextbuf(tinlinenode* node) {
  node->resultdef = void_def;
  tcallparanode* first = chain_node(node, 1);
  if (first == nullptr) report_internal_error(ie_settextbuf_without_arguments);
  tnode* size = tordconstnode_impl->create(
      ctor_node_create{}, constexpr_from_int64(first->left->resultdef->byte_size()), longint_def,
      true);
  // The size is put in front of the chain, which makes it the call's last argument. The old chain
  // moves into the call, leaving the inline node without arguments.
  tnode* chain = call_argument(size, node->take_left());
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "SETTEXTBUF", chain);
}

// Gives the node the type of its argument, or void when there is none. Nothing is converted or
// replaced at this point.
tnode* check_new(tinlinenode* node) {
  node->resultdef = node->left != nullptr ? node->left->resultdef : void_def;
  return nullptr;
}

tnode* check_box(tinlinenode* node) {
  // The single argument may be bare or wrapped in a chain of length one. A wrong count is
  // reported, but the node still gets its object type, so checking of the surrounding expression
  // can go on.
  if (node->left == nullptr ||
      (node->left->nodetype == callparan && chain_length(node->left) != 1))
    emit_message_guarded_at_1arg(
        node->fileposinfo, msg_parser_wrong_number_of_parameters_specified_for, "ZekInternalBox");
  node->resultdef = tobject_def;
  return nullptr;
}

// Checks the unboxing built-in. Node 1, the last argument, is a type name that gives the result
// its type; node 2 is not examined here.
tnode* check_unbox(tinlinenode* node) {
  if (chain_length(node->left) != 2) {
    emit_message_guarded_at_1arg(
        node->fileposinfo, msg_parser_wrong_number_of_parameters_specified_for, "ZekInternalUnBox");
    node->resultdef = void_def;
    return nullptr;
  }
  tnode* type = chain_node(node, 1)->left;
  if (type->nodetype != typen) report_internal_error(ie_typed_intrinsic_not_type);
  // Marks the type node as one that may stand here, where otherwise a value is expected.
  static_cast<ttypenode*>(type)->type_allowed = true;
  node->resultdef = type->resultdef;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Insert, Delete and Concat

void report_insert_overloads(tinlinenode* node) {
  // Gives the error first and then the forms that would have been accepted, so the list reads as
  // an explanation of it.
  emit_message_guarded_at_1arg(node->fileposinfo,
                               msg_parser_wrong_number_of_parameters_specified_for, "Insert");
  list_system_routine_forms("zek_shortstr_insert", "Insert", node->fileposinfo);
  list_system_routine_forms("zek_shortstr_insert_char", "Insert", node->fileposinfo);
  list_system_routine_forms("zek_unicodestr_insert", "Insert", node->fileposinfo);
  // The wide string form is listed only for targets that carry this flag.
  if (target_info.flags.contains(tf_winlikewidestring))
    list_system_routine_forms("zek_widestr_insert", "Insert", node->fileposinfo);
  list_system_routine_forms("zek_ansistr_insert", "Insert", node->fileposinfo);
  // The dynamic array forms are written out by hand, as they stand for checks in this unit and not
  // for one declared routine. The integer's name is looked up because it depends on the target.
  const std::string name = native_int_name();
  emit_message_at_1arg(node->fileposinfo, msg_sym_found_declaration_error,
                       "Insert(Dynamic Array;var Dynamic Array;" + name + ");");
  emit_message_at_1arg(node->fileposinfo, msg_sym_found_declaration_error,
                       "Insert(Element;var Dynamic Array;" + name + ");");
}

void report_delete_overloads(tinlinenode* node) {
  emit_message_guarded_at_1arg(node->fileposinfo,
                               msg_parser_wrong_number_of_parameters_specified_for, "Delete");
  list_system_routine_forms("zek_shortstr_delete", "Delete", node->fileposinfo);
  list_system_routine_forms("zek_unicodestr_delete", "Delete", node->fileposinfo);
  if (target_info.flags.contains(tf_winlikewidestring))
    list_system_routine_forms("zek_widestr_delete", "Delete", node->fileposinfo);
  list_system_routine_forms("zek_ansistr_delete", "Delete", node->fileposinfo);
  const std::string name = native_int_name();
  emit_message_at_1arg(node->fileposinfo, msg_sym_found_declaration_error,
                       "Delete(var Dynamic Array;" + name + ";" + name + ");");
}

// Concat has no runtime declarations to list here, so both accepted forms are plain text.
void report_concat_overloads(tinlinenode* node) {
  emit_message_guarded_at_1arg(node->fileposinfo,
                               msg_parser_wrong_number_of_parameters_specified_for, "Concat");
  emit_message_at_1arg(node->fileposinfo, msg_sym_found_declaration_error,
                       "Concat(String[;String;...])");
  emit_message_at_1arg(node->fileposinfo, msg_sym_found_declaration_error,
                       "Concat(Dynamic Array[;Dynamic Array;...])");
}

namespace {

// The string helper of Insert or Delete for the destination's type; empty
// for a type that has none.
std::string string_helper(const tdef* destination, const char* operation, bool char_source) {
  // The name is put together as prefix, kind and operation: an ansi string with "insert" gives
  // "zek_ansistr_insert". A destination of still undefined type is treated as an ansi string.
  std::string kind;
  if (def_is_shortstring(destination))
    kind = "shortstr";
  else if (def_is_unicodestring(destination))
    kind = "unicodestr";
  else if (def_is_widestring(destination))
    kind = "widestr";
  else if (def_is_ansistring(destination) ||
           (destination != nullptr && destination->kind == undefineddef))
    kind = "ansistr";
  else
    return {};
  std::string name = "zek_" + kind + "_" + operation;
  // Only the short string kind gets a separate helper for a character source,
  // "zek_shortstr_insert_char".
  if (char_source && kind == "shortstr") name += "_char";
  return name;
}

// Insert of a source into a dynamic array: the block around the call of
// "zek_dynarray_insert".  Nil (after error 4033) when the source fits none
// of the accepted forms.
tnode* insert_into_dynamic_array(tinlinenode* node, tcallparanode* index_node,
                                 tcallparanode* destination_node, tcallparanode* source_node) {
  tdef* destination_type = destination_node->left->resultdef;
  tdef* element = static_cast<tarraydef*>(destination_type)->element_def;
  tdef* source_type = source_node->left->resultdef;
  const bool same_element =
      source_type != nullptr && source_type->kind == arraydef &&
      types_are_equal(static_cast<tarraydef*>(source_type)->element_def, element);
  // The three forms may overlap, and the branches below try them in a fixed order: an array with
  // the same element type first, then an array constructor, then a single element.
  const bool constructor = def_is_array_constructor(source_type);
  const bool single = type_compatibility(source_type, element, niln) != te_incompatible;
  if (!same_element && !constructor && !single) {
    // Nothing has been taken out of the chain yet, so the inline node is still whole when this
    // fails.
    emit_message_guarded_at(node->fileposinfo, msg_type_array_type_required);
    return nullptr;
  }
  // The values, the block and the temp's delete node (which owns the temp's
  // record) are held until handed over: a missing helper ends the compile
  // half-way, also in the conversion of the source.
  std::unique_ptr<tnode> index(take_value(index_node));
  std::unique_ptr<tnode> destination(take_value(destination_node));
  tnode* source = take_value(source_node);
  // The guard watches the variable `source` itself, so `source` must be set to nil as soon as
  // another node owns the value. Leaving it set would free the value twice.
  const tnode_slot_guard<tnode> source_guard(source);
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* temp = nullptr;
  std::unique_ptr<tnode> temp_delete;
  tnode* data = nullptr;
  tnode* count = nullptr;
  if (same_element) {
    // The source is stored in a temp because it is used twice, once for its data and once for its
    // length; without the temp an expression such as a function call would run twice.
    temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, source_type,
                                        static_cast<int32_t>(source_type->byte_size()), tt_normal,
                                        false, source);
    source = nullptr;
    append_statement(last, temp);
    temp_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, temp));
    // A dynamic array variable already is a pointer to its data, so the temp's value can be passed
    // as it stands.
    if (def_is_dynamic_array(source_type))
      data = as_untyped_pointer(temp_ref(temp));
    else
      data = taddrnode_impl->create(
          ctor_node_create_internal{},
          tvecnode_impl->create(ctor_node_create{}, temp_ref(temp), size_constant(0)));
    count = length_of(temp_ref(temp));
  } else if (constructor) {
    // The constructor becomes a real dynamic array of the destination's type, after which data
    // pointer and length are read from it as in the case above.
    insert_implicit_conversion(source, destination_type);
    temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, destination_type,
                                        static_cast<int32_t>(destination_type->byte_size()),
                                        tt_normal, false, source);
    source = nullptr;
    append_statement(last, temp);
    temp_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, temp));
    data = as_untyped_pointer(temp_ref(temp));
    count = length_of(temp_ref(temp));
  } else {
    // A single element is passed by address.  A constant, and any value
    // that cannot be passed by reference after its conversion (an
    // expression or a function result), is copied to a temp first.
    bool through_temp = is_constant_value(source);
    if (!through_temp) {
      insert_implicit_conversion(source, element);
      // Passing false makes this a question and not a demand: a value that cannot be passed by
      // reference is no error here, it just goes through a temp.
      through_temp = !check_var_argument(source, false);
    }
    if (through_temp) {
      // The temp has the element type, so its address points at a value with the layout of an
      // array element, also when the source is a constant of another type.
      temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, element,
                                          static_cast<int32_t>(element->byte_size()), tt_normal,
                                          false, source);
      source = nullptr;
      append_statement(last, temp);
      temp_delete.reset(ttempdeletenode_impl->create(ctor_node_create{}, temp));
      data = taddrnode_impl->create(ctor_node_create_internal{}, temp_ref(temp));
    } else {
      // The converted source has storage of its own, so its address is passed directly and the
      // copy is saved.
      data = taddrnode_impl->create(ctor_node_create_internal{}, source);
      source = nullptr;
    }
    count = size_constant(1);
  }
  // The chain holds the last argument first.
  tnode* chain = call_argument(
      init_type_information_address(destination_type),
      call_argument(
          count,
          call_argument(data, call_argument(index.release(),
                                            call_argument(as_untyped_pointer(destination.release()),
                                                          nullptr)))));
  append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                "zek_dynarray_insert", chain));
  // The temp is released only after the call, which reads the inserted data through a pointer into
  // it.
  if (temp_delete != nullptr) append_statement(last, temp_delete.release());
  // The values have moved to the new call, so what remains of the old argument chain is freed
  // here.
  delete node->take_left();
  return block.release();
}

}  // namespace

tnode* check_insert(tinlinenode* node) {
  // Exactly three arguments are accepted. Chain order is last argument first: for Insert(source,
  // destination, index), node 1 is the index and node 3 the source.
  if (chain_length(node->left) != 3) {
    report_insert_overloads(node);
    return error_node();
  }
  tcallparanode* index_node = chain_node(node, 1);
  tcallparanode* destination_node = chain_node(node, 2);
  tcallparanode* source_node = chain_node(node, 3);
  tdef* destination_type = destination_node->left->resultdef;
  if (def_is_dynamic_array(destination_type)) {
    tnode* block = insert_into_dynamic_array(node, index_node, destination_node, source_node);
    return block != nullptr ? block : error_node();
  }
  const std::string helper =
      string_helper(destination_type, "insert", def_is_char(source_node->left->resultdef));
  if (helper.empty()) {
    report_insert_overloads(node);
    return error_node();
  }
  // The inserted text takes the code page of an ansi string destination's
  // type, as an assignment to it would; a raw byte string destination
  // keeps the code page of what it holds, and the helper transcodes to it.
  if (def_is_ansistring(destination_type) && !def_is_rawbytestring(destination_type))
    insert_implicit_conversion(source_node->left, destination_type);
  // The chain goes to the string helper in its existing order, so the helper's parameters must
  // match those of Insert as written.
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                node->take_left());
}

// Checks Delete and replaces it by a helper call. For Delete(destination, index, count), node 1 is
// the count and node 3 the destination.
tnode* check_delete(tinlinenode* node) {
  if (chain_length(node->left) != 3) {
    report_delete_overloads(node);
    return error_node();
  }
  tcallparanode* count_node = chain_node(node, 1);
  tcallparanode* index_node = chain_node(node, 2);
  tcallparanode* destination_node = chain_node(node, 3);
  tdef* destination_type = destination_node->left->resultdef;
  if (def_is_dynamic_array(destination_type)) {
    tnode* count = take_value(count_node);
    tnode* index = take_value(index_node);
    tnode* destination = take_value(destination_node);
    // The three values are taken out before the chain is freed, because the dynamic array helper
    // needs a new chain with the type information added at the end.
    delete node->take_left();
    tnode* chain = call_argument(
        init_type_information_address(destination_type),
        call_argument(
            count, call_argument(index, call_argument(as_untyped_pointer(destination), nullptr))));
    return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_dynarray_delete",
                                  chain);
  }
  // Nothing is inserted, so the character variant does not apply and the flag is false.
  const std::string helper = string_helper(destination_type, "delete", false);
  if (helper.empty()) {
    report_delete_overloads(node);
    return error_node();
  }
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, helper,
                                node->take_left());
}

namespace {

// Appends the elements of `tail` after those of `head` (both array
// constructors); `tail` is used up.  An empty constructor is one node
// without an element.
void append_constructor(tarrayconstructornode* head, tarrayconstructornode* tail) {
  // An empty tail adds nothing and is dropped. Linking it in would leave a node without an element
  // in the middle of the list.
  if (tail->left == nullptr) {
    delete tail;
    return;
  }
  // An empty head takes over the tail's first element and the rest of its list. The tail's links
  // are cleared before it is deleted, so it cannot take those nodes with it.
  if (head->left == nullptr && head->right == nullptr) {
    head->left = tail->left;
    head->right = tail->right;
    tail->left = nullptr;
    tail->right = nullptr;
    delete tail;
    return;
  }
  tarrayconstructornode* last = head;
  while (last->right != nullptr) last = static_cast<tarrayconstructornode*>(last->right);
  last->right = tail;
}

bool is_constructor(const tnode* value) { return value->nodetype == arrayconstructorn; }

tnode* concat_arrays(std::vector<tnode*>& items, tdef* array_type) {
  // Adjacent constructors are merged, keeping source order (item 0 is the
  // last operand).
  bool extended = false;
  // The index moves on only when no merge took place. For Concat([a], [b], [c]) the items are [c],
  // [b], [a]: the first merge gives [b, c], [a], and the second, at the same index, gives [a, b,
  // c].
  for (size_t i = 0; i < items.size();) {
    if (i + 1 < items.size() && is_constructor(items[i]) && is_constructor(items[i + 1])) {
      auto* earlier = static_cast<tarrayconstructornode*>(items[i + 1]);
      append_constructor(earlier, static_cast<tarrayconstructornode*>(items[i]));
      // The element list has changed, so the old type no longer holds. It is cleared to make the
      // check after the merges work it out again.
      earlier->resultdef = nullptr;
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      extended = true;
      continue;
    }
    // Runs once per merged group, when no further neighbour can join, and not after each single
    // merge.
    if (extended) run_type_check(items[i]);
    extended = false;
    ++i;
  }
  // One operand, or constructors that merged into one, needs no copying at run time and is the
  // result itself.
  if (items.size() == 1) return items[0];
  // The temps and the helper's type information need a dynamic array type. Constructors alone have
  // merged into one item by now, so several items without such a type are unexpected.
  if (array_type == nullptr) report_internal_error(ie_array_literal_type_missing);
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  const auto size = static_cast<int32_t>(array_type->byte_size());
  tnode* constructor = nullptr;
  for (tnode*& item : items) {
    // Constructors are left as they are; the assignment to a temp of the array type below gives
    // them their target.
    if (!is_constructor(item)) insert_implicit_conversion(item, array_type);
    auto* temp =
        ttempcreatenode_impl->create(ctor_node_create{}, array_type, size, tt_persistent, true);
    append_statement(last, temp);
    append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, temp_ref(temp), item));
    // This kind of release comes before the temp's use: the temp can still be read afterwards, as
    // the reference to it in the constructor below is evaluated at the call.
    append_statement(last,
                     ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, temp));
    // Items come last operand first: putting each in front lists the
    // operands in source order.
    constructor = tarrayconstructornode_impl->create(
        ctor_node_create{}, as_untyped_pointer(temp_ref(temp)), constructor);
  }
  static_cast<tarrayconstructornode*>(constructor)->arrayconstructornodeflags.include(
      acnf_allow_array_constructor);
  // The result has a temp of its own, which the helper fills through a pointer, so no operand is
  // overwritten.
  auto* result =
      ttempcreatenode_impl->create(ctor_node_create{}, array_type, size, tt_persistent, true);
  append_statement(last, result);
  // Held by a smart pointer until it is appended, because creating the helper call in between may
  // end the compile.
  std::unique_ptr<tnode> result_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, result));
  // Read from the back, the helper's arguments are the result's address, the type information and
  // the list of operand pointers.
  tnode* chain = call_argument(
      constructor, call_argument(init_type_information_address(array_type),
                                 call_argument(as_untyped_pointer(temp_ref(result)), nullptr)));
  append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                "zek_dynarray_concat_multi", chain));
  append_statement(last, result_delete.release());
  // The last statement of the block gives its value. It comes after the release, which this kind
  // of release permits.
  append_statement(last, temp_ref(result));
  return block.release();
}

}  // namespace

// Splits Concat by its first operand: a dynamic array or an array constructor leads to the array
// helper, anything else to a chain of string additions.
tnode* check_concat(tinlinenode* node) {
  if (node->left == nullptr) {
    report_concat_overloads(node);
    return error_node();
  }
  std::vector<tnode*> items;
  tdef* array_type = nullptr;
  if (node->left->nodetype == callparan) {
    // The chain runs from the last operand to the first. `array_type` is overwritten on the way,
    // so with several dynamic arrays the type of the one written first wins.
    for (tnode* item = node->left; item != nullptr;
         item = static_cast<tcallparanode*>(item)->right) {
      tnode* value = take_value(static_cast<tcallparanode*>(item));
      if (def_is_dynamic_array(value->resultdef)) array_type = value->resultdef;
      items.push_back(value);
    }
    // The values have been moved into `items`, so the emptied chain can go.
    delete node->take_left();
  } else {
    tnode* value = node->take_left();
    if (def_is_dynamic_array(value->resultdef)) array_type = value->resultdef;
    items.push_back(value);
  }
  // Being last in `items`, this is the first operand as written, and it alone decides between the
  // array and the string form.
  tdef* first_type = items.back()->resultdef;
  if (def_is_dynamic_array(first_type) || def_is_array_constructor(first_type))
    return concat_arrays(items, array_type);
  tnode* result = items.back();
  // A first operand that is no string, character or character array is converted to a short
  // string, so that the additions below start from a string.
  if (!def_is_string(first_type) && !def_is_char_array(first_type) && !def_is_char(first_type))
    insert_implicit_conversion(result, shortstring_def);
  // Starts at the second operand as written and counts down to item 0. For Concat(a, b, c) the
  // items are c, b, a and the result is (a + b) + c; a single operand skips the loop.
  for (size_t i = items.size() - 1; i-- > 0;)
    result = taddnode_impl->create(ctor_node_create{}, addn, result, items[i]);
  return result;
}
