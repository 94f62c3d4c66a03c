// The per-kind type checks of the number, currency, pointer-constant and set
// conversions, and of the array, variant and interface conversions.  Each
// answers nil (the node stays and the first pass lowers it) or the tree that
// replaces the conversion; the operand moves into that tree.

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>

#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/compinnr.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmat.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symconst.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"

namespace {

constexpr int64_t currency_scale = 10000;

Tconstexprint scale_constant() { return constexpr_from_int64(currency_scale); }

// The call that gives the dynamic array in `array` `count` elements of one
// dimension: "zek_dynarray_setlength"(array, type information, 1, @count).
tnode* set_length_call(ttempcreatenode* array, tdef* array_type, ttempcreatenode* count) {
  tnode* arguments = call_argument(
      taddrnode_impl->create(ctor_node_create_internal{}, temp_ref(count)),
      call_argument(longint_constant(1, false),
               call_argument(init_type_information_address(array_type),
                        call_argument(as_untyped_pointer(temp_ref(array)), nullptr))));
  return tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_dynarray_setlength",
                                arguments);
}

// The integer value of a real that is already a whole number of currency
// units, rounded half to even; NaN is 0 and the bounds of Int64 hold
// values beyond them.
int64_t round_to_int64(double value) {
  const double rounded = std::nearbyint(value);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

// The interface type IDispatch, or one of its descendants.
bool is_dispatch_interface(tdef* def) {
  tdef* dispatch = lookup_system_type("IDISPATCH")->symbol_type();
  return def == dispatch || def_derives_from(def, dispatch);
}

// The internal errors of a malformed array constructor turned into an
// array.
struct tconstructorerrors {
  int32_t range_node;
  int32_t missing_element;
  int32_t bad_continuation;
};

// Reports the internal error of a malformed constructor: a range node in
// place of the constructor, a constructor node without element, or a
// continuation that is not a constructor node.
void check_constructor_shape(const tnode* constructor, const tconstructorerrors& errors) {
  if (constructor->nodetype == arrayconstructorrangen) report_internal_error(errors.range_node);
  for (const tnode* item = constructor; item != nullptr;) {
    const auto* element_node = static_cast<const tbinarynode*>(item);
    if (element_node->left == nullptr) report_internal_error(errors.missing_element);
    item = element_node->right;
    if (item != nullptr && item->nodetype != arrayconstructorn)
      report_internal_error(errors.bad_continuation);
  }
}

// Converts the constructor's elements to the array's element type and
// appends, to `last`, one assignment array[first_index + i] := element i for
// each element, the index a constant of the array's index type.  The
// elements move out of the constructor, which the caller frees.
void assign_constructor_elements(tnode* constructor, ttempcreatenode* array, tarraydef* array_type,
                                 int64_t first_index, tstatementnode*& last) {
  static_cast<tarrayconstructornode*>(constructor)->convert_elements_to(array_type->element_def);
  int64_t index = first_index;
  for (tnode* item = constructor; item != nullptr; item = static_cast<tbinarynode*>(item)->right) {
    auto* element_node = static_cast<tarrayconstructornode*>(item);
    tnode* element = element_node->left;
    element_node->left = nullptr;
    tnode* index_constant = tordconstnode_impl->create(
        ctor_node_create{}, constexpr_from_int64(index), array_type->range_def, false);
    append_statement(
        last,
        tassignmentnode_impl->create(
            ctor_node_create{},
            tvecnode_impl->create(ctor_node_create{}, temp_ref(array), index_constant), element));
    ++index;
  }
}

// The number of elements of an array constructor (an empty constructor has
// one node without element).
int64_t constructor_element_count(const tnode* constructor) {
  int64_t count = 0;
  for (const tnode* item = constructor; item != nullptr && item->nodetype == arrayconstructorn;
       item = static_cast<const tbinarynode*>(item)->right)
    if (static_cast<const tbinarynode*>(item)->left != nullptr) ++count;
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers and currency

namespace {

// Error 4109 for a constant outside the currency range.
void report_currency_out_of_range(const std::string& value) {
  emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error, value,
                     "-922337203685477.5808", "922337203685477.5807");
}

std::string real_to_message_text(double value) {
  std::ostringstream text;
  text << std::setprecision(17) << value;
  return text.str();
}

}  // namespace

// Beyond the currency range: the largest value is 922337203685477.5807,
// and a currency value of the other sign is one whose reading saturated.
void check_real_constant_fits_currency(const trealconstnode* constant) {
  const double real = constant->value;
  const int64_t stored = constant->value_currency;
  if (!std::isfinite(real) || std::fabs(real) >= 922337203685478.0 || (real > 0 && stored < 0) ||
      (real < 0 && stored > 0))
    report_currency_out_of_range(real_to_message_text(real));
}

// A number whose currency value leaves the currency range is reported
// rather than wrapped.
Tconstexprint scale_constant_to_currency(Tconstexprint value) {
  const Tconstexprint scaled = constexpr_mul(value, scale_constant());
  if (scaled.overflow || !constexpr_less_equal(scaled, constexpr_from_int64(INT64_MAX)) ||
      !constexpr_greater_equal(scaled, constexpr_from_int64(INT64_MIN)))
    report_currency_out_of_range(constexpr_to_str(value));
  return scaled;
}

tnode* ttypeconvnode::check_int_2_int() {
  const bool is_internal = flags.contains(nf_internal);
  if (left->nodetype == ordconstn) {
    auto* constant = static_cast<tordconstnode*>(left);
    Tconstexprint value = constant->value;
    // A value that becomes a currency value is scaled unless it is one.
    bool scaled_result = false;
    if (def_is_currency(resultdef) && flags.contains(nf_is_currency) && !is_internal) {
      if (!constant->flags.contains(nf_is_currency)) value = scale_constant_to_currency(value);
      scaled_result = true;
    }
    tnode* result;
    if (def_is_pointer(resultdef)) {
      result = tpointerconstnode_impl->create(ctor_node_create{},
                                              static_cast<uint32_t>(value.value), resultdef);
    } else {
      if (constant->flags.contains(nf_is_currency) && def_is_currency(constant->resultdef)) {
        // A currency value read as a plain number loses its scale.
        if (!is_internal && !flags.contains(nf_is_currency))
          value = constexpr_div(value, scale_constant());
      } else if (def_is_ordinal(resultdef) || def_is_enum(resultdef)) {
        fit_constant_to_type(resultdef, value, is_internal || flags.contains(nf_absolute),
                             flags.contains(nf_explicit), localswitches.contains(cs_check_range));
      }
      result = tordconstnode_impl->create(ctor_node_create{}, value, resultdef, false);
    }
    if (scaled_result) result->flags.include(nf_is_currency);
    return result;
  }

  if (left->nodetype == pointerconstn) {
    const uint32_t address = static_cast<tpointerconstnode*>(left)->value;
    if (def_is_pointer(resultdef))
      return tpointerconstnode_impl->create(ctor_node_create{}, address, resultdef);
    Tconstexprint value = constexpr_from_qword(address);
    if (flags.contains(nf_is_currency) && def_is_currency(resultdef) && !is_internal)
      value = constexpr_mul(value, scale_constant());
    return tordconstnode_impl->create(ctor_node_create{}, value, resultdef, false);
  }

  if (is_internal) return nullptr;
  if (flags.contains(nf_is_currency) && !left->flags.contains(nf_is_currency)) {
    // The value is scaled after the conversion by an internal copy of it.
    tnode* copy = copy_tree();
    copy->flags.exclude(nf_is_currency);
    copy->flags.include(nf_internal);
    tnode* product = taddnode_impl->create(ctor_node_create{}, muln, copy,
                                           tordconstnode::create_currency_scale(resultdef));
    product->flags.include(nf_is_currency);
    return product;
  }
  if (left->flags.contains(nf_is_currency) && !flags.contains(nf_is_currency)) {
    tnode* copy = copy_tree();
    copy->flags.include(nf_is_currency);
    copy->flags.include(nf_internal);
    return tmoddivnode_impl->create(ctor_node_create{}, divn, copy,
                                    tordconstnode::create_currency_scale(resultdef));
  }
  return nullptr;
}

tnode* ttypeconvnode::check_int_2_real() {
  const bool is_internal = flags.contains(nf_internal);
  const bool unscale = !is_internal && def_is_currency(left->resultdef) &&
                       left->flags.contains(nf_is_currency) && !flags.contains(nf_is_currency);
  if (left->nodetype == ordconstn) {
    double value = constexpr_to_real(static_cast<tordconstnode*>(left)->value);
    if (unscale) value /= static_cast<double>(currency_scale);
    tnode* result = trealconstnode_impl->create(ctor_node_create{}, value, resultdef);
    if (flags.contains(nf_is_currency) && !is_internal) result->flags.include(nf_is_currency);
    return result;
  }
  if (unscale) {
    tnode* copy = copy_tree();
    copy->flags.include(nf_is_currency);
    tnode* quotient = taddnode_impl->create(ctor_node_create{}, slashn, copy,
                                            trealconstnode::create_currency_scale(resultdef));
    // Under excess precision (Delphi modes) a quotient of two Single values
    // is a Double: it is brought back to the type the conversion gives.
    run_type_check(quotient);
    if (quotient->resultdef != nullptr && !types_are_equal(quotient->resultdef, resultdef))
      quotient = ttypeconvnode_impl->create(ctor_node_create_internal{}, quotient, resultdef);
    return quotient;
  }
  return nullptr;
}

tnode* ttypeconvnode::check_real_2_real() {
  if (flags.contains(nf_internal)) return nullptr;
  if (def_is_comp(resultdef) && !def_is_comp(left->resultdef) && !flags.contains(nf_explicit))
    emit_message(msg_type_automatic_type_conversion_from_floating_type);
  return nullptr;
}

tnode* ttypeconvnode::check_real_2_currency() {
  if (!def_is_currency(resultdef)) report_internal_error(ie_real_to_currency_target);
  if (left->nodetype == realconstn) {
    auto* constant = static_cast<trealconstnode*>(left);
    if (!constant->flags.contains(nf_is_currency)) check_real_constant_fits_currency(constant);
    const int64_t value = constant->flags.contains(nf_is_currency) ? round_to_int64(constant->value)
                                                                   : constant->value_currency;
    tnode* result = tordconstnode_impl->create(ctor_node_create{}, constexpr_from_int64(value),
                                               resultdef, false);
    result->flags.include(nf_is_currency);
    return result;
  }
  if (!left->flags.contains(nf_is_currency)) {
    tdef* operand_type = left->resultdef;
    left = taddnode_impl->create(ctor_node_create{}, muln, left,
                                 trealconstnode::create_currency_scale(operand_type));
    left->flags.include(nf_is_currency);
  }
  tnode* rounded = tinlinenode_impl->create(ctor_node_create{}, in_round_real, false, left);
  left = nullptr;
  rounded->flags.include(nf_is_currency);
  tnode* result = ttypeconvnode_impl->create(ctor_node_create_internal{}, rounded, resultdef);
  result->flags.include(nf_is_currency);
  return result;
}

// ---------------------------------------------------------------------------
// Pointer constants

tnode* ttypeconvnode::check_cord_2_pointer() {
  if (left->nodetype != ordconstn) report_internal_error(ie_cord_to_pointer_operand);
  const Tconstexprint value = static_cast<tordconstnode*>(left)->value;
  if (constexpr_less(value, constexpr_from_int64(-2147483648LL)) ||
      constexpr_greater(value, constexpr_from_int64(4294967295LL)))
    emit_message_guarded(msg_parser_range_check_error_while_evaluating_constants);
  if (!flags.contains(nf_explicit)) {
    if (value.value == 0)
      emit_message_guarded(msg_type_converting_0_to_nil);
    else
      complain_type_mismatch(left->resultdef, resultdef);
  }
  return tpointerconstnode_impl->create(ctor_node_create{}, static_cast<uint32_t>(value.value),
                                        resultdef);
}

// ---------------------------------------------------------------------------
// Sets

tnode* ttypeconvnode::check_arrayconstructor_2_set() {
  if (left->nodetype != arrayconstructorn)
    report_internal_error(ie_arrayconstructor_to_set_operand);
  // The node keeps the constructor until it is converted (a fatal error on
  // the way leaves it whole).
  tnode* set = set_from_array_constructor(left, true);
  left = nullptr;
  if (is_empty_set_constant(set)) {
    static_cast<tsetconstnode*>(set)->typedef_ = totypedef;
    set->resultdef = totypedef;
    return set;
  }
  if (set->resultdef == totypedef) return set;
  if (flags.contains(nf_explicit))
    return ttypeconvnode_impl->create(ctor_node_create_explicit{}, set, totypedef);
  if (flags.contains(nf_internal))
    return ttypeconvnode_impl->create(ctor_node_create_internal{}, set, totypedef);
  return ttypeconvnode_impl->create(ctor_node_create{}, set, totypedef);
}

tnode* ttypeconvnode::check_set_to_set() {
  if (left->nodetype != setconstn) return nullptr;
  auto* constant = static_cast<tsetconstnode*>(left);
  const auto* target = static_cast<const tsetdef*>(resultdef);
  if (active_settings.local_switch_set.contains(cs_check_range) && constant->element_count() > 0 &&
      (constant->lowest_element() < target->set_low ||
       constant->highest_element() > target->set_max))
    emit_message(msg_parser_range_check_error_while_evaluating_constants);
  constant->typedef_ = resultdef;
  constant->resultdef = resultdef;
  left = nullptr;
  return constant;
}

// ---------------------------------------------------------------------------
// Arrays

tnode* ttypeconvnode::check_dynarray_2_openarray() {
  const tnode* value = strip_noop_conversions(left);
  if (value->nodetype == pointerconstn || value->nodetype == niln)
    emit_message_guarded(msg_type_cant_take_the_address_of_constant);
  tnode* pointer = ttypeconvnode_impl->create(ctor_node_create_internal{}, left,
                                              tpointerdef::get_shared(resultdef));
  left = nullptr;
  run_type_check(pointer);
  auto* result = static_cast<tderefnode*>(tderefnode_impl->create(ctor_node_create{}, pointer));
  result->derefnodeflags.include(drnf_no_checkpointer);
  return result;
}

tnode* ttypeconvnode::check_array_2_dynarray() {
  const auto* source = static_cast<const tarraydef*>(left->resultdef);
  // The block and the temps' delete nodes (which own the temps' records) are
  // held until returned: a missing helper ends the compile half-way.
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* array = persistent_temp(resultdef, true);
  append_statement(last, array);
  std::unique_ptr<tnode> array_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, array));
  ttempcreatenode* count = persistent_temp(native_sint_def, false);
  append_statement(last, count);
  std::unique_ptr<tnode> count_delete(ttempdeletenode_impl->create(ctor_node_create{}, count));
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, temp_ref(count),
                             longint_constant(int64_t{source->high_range} + 1, true)));
  append_statement(last, set_length_call(array, resultdef, count));
  append_statement(last, count_delete.release());
  // The whole static array is copied into the new storage in one go.
  tnode* storage = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      tderefnode_impl->create(ctor_node_create{}, as_untyped_pointer(temp_ref(array))),
      left->resultdef);
  append_statement(last, tassignmentnode_impl->create(ctor_node_create{}, storage, left));
  left = nullptr;
  append_statement(last, array_delete.release());
  append_statement(last, temp_ref(array));
  return block.release();
}

tnode* ttypeconvnode::check_arrayconstructor_2_dynarray() {
  if (is_empty_array_constructor(left) || is_empty_set_constant(left))
    return tnilnode_impl->create(ctor_node_create{});
  if (resultdef->kind != arraydef) report_internal_error(ie_arrayconstructor_to_dynarray_target);
  auto* target = static_cast<tarraydef*>(resultdef);
  check_constructor_shape(left, {ie_dynarray_constructor_range, ie_dynarray_constructor_no_element,
                                 ie_dynarray_constructor_continuation});
  const int64_t count = constructor_element_count(left);

  // The blocks and the temps' delete nodes (which own the temps' records)
  // are held until handed over: a missing helper ends the compile half-way.
  tstatementnode* inner_last = nullptr;
  std::unique_ptr<tblocknode> assignments(create_internal_block(inner_last));
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* array = persistent_temp(target, true);
  append_statement(last, array);
  std::unique_ptr<tnode> array_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, array));
  assign_constructor_elements(left, array, target, 0, inner_last);
  delete left;
  left = nullptr;
  ttempcreatenode* length = ttempcreatenode_impl->create(
      ctor_node_create_initialised{}, native_sint_def,
      static_cast<int32_t>(native_sint_def->byte_size()), tt_persistent, false,
      longint_constant(count, true));
  append_statement(last, length);
  std::unique_ptr<tnode> length_delete(ttempdeletenode_impl->create(ctor_node_create{}, length));
  append_statement(last, set_length_call(array, target, length));
  append_statement(last, length_delete.release());
  append_statement(last, assignments.release());
  append_statement(last, array_delete.release());
  append_statement(last, temp_ref(array));
  return block.release();
}

tnode* ttypeconvnode::check_arrayconstructor_2_array() {
  check_constructor_shape(left, {ie_array_constructor_range, ie_array_constructor_no_element,
                                 ie_array_constructor_continuation});
  auto* target = static_cast<tarraydef*>(resultdef);
  // The block and the temp's delete node (which owns the temp's record) are
  // held until returned: converting an element may need a missing helper.
  tstatementnode* last = nullptr;
  std::unique_ptr<tblocknode> block(create_internal_block(last));
  ttempcreatenode* array = persistent_temp(target, true);
  append_statement(last, array);
  std::unique_ptr<tnode> array_delete(
      ttempdeletenode_impl->create(ctor_node_create_release_to_normal{}, array));
  assign_constructor_elements(left, array, target, target->low_range, last);
  delete left;
  left = nullptr;
  append_statement(last, array_delete.release());
  append_statement(last, temp_ref(array));
  return block.release();
}

tnode* ttypeconvnode::check_elem_2_openarray() { return nullptr; }

// ---------------------------------------------------------------------------
// Variants

tnode* ttypeconvnode::check_variant_2_dynarray() {
  tnode* operand = left;
  left = nullptr;
  tnode* result = tcallnode_impl->create(
      ctor_node_create_compiler_routine_call_typed{}, "zek_variant_to_dynarray",
      call_argument(init_type_information_address(resultdef), call_argument(operand, nullptr)),
      resultdef);
  run_type_check(result);
  return result;
}

tnode* ttypeconvnode::check_dynarray_2_variant() {
  tdef* array_type = left->resultdef;
  tnode* array = ttypeconvnode_impl->create(ctor_node_create_explicit{}, left, void_pointer);
  left = nullptr;
  tnode* result = tcallnode_impl->create(
      ctor_node_create_compiler_routine_call_typed{}, "zek_dynarray_to_variant",
      call_argument(init_type_information_address(array_type), call_argument(array, nullptr)),
      resultdef);
  run_type_check(result);
  return result;
}

tnode* ttypeconvnode::check_variant_2_enum() {
  tnode* result = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      ttypeconvnode_impl->create(ctor_node_create_internal{}, left, native_sint_def), resultdef);
  left = nullptr;
  run_type_check(result);
  return result;
}

tnode* ttypeconvnode::check_enum_2_variant() {
  // Always the plain Variant type, also for an OleVariant target.
  tnode* result = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      ttypeconvnode_impl->create(ctor_node_create_internal{}, left, native_sint_def), variant_def);
  left = nullptr;
  run_type_check(result);
  return result;
}

tnode* ttypeconvnode::check_variant_2_interface() {
  const bool dispatch = is_dispatch_interface(resultdef);
  const char* helper = dispatch ? "zek_variant_to_idispatch" : "zek_variant_to_interface";
  tnode* operand = left;
  left = nullptr;
  // The variant holds whichever interface of the object was assigned to
  // it: an interface type other than the helper's own (IUnknown or
  // IDispatch) is asked of the object by its GUID, as `as` does, rather
  // than taken for the one held.
  tdef* held_type = dispatch ? idispatch_def : iunknown_def;
  const auto* target = static_cast<const tobjectdef*>(resultdef);
  if (held_type == nullptr || resultdef == held_type || resultdef->kind != objectdef ||
      !target->object_options.contains(oo_has_valid_guid) || !target->interface_guid) {
    tnode* result = tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, helper,
                                           call_argument(operand, nullptr), resultdef);
    run_type_check(result);
    return result;
  }
  tnode* held = tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, helper,
                                       call_argument(operand, nullptr), held_type);
  tnode* result = ttypeconvnode_impl->create(
      ctor_node_create_internal{},
      tcallnode_impl->create(
          ctor_node_create_compiler_routine_call_typed{}, "zek_intf_as",
          call_argument(tguidconstnode_impl->create(ctor_node_create{}, *target->interface_guid),
                        call_argument(held, nullptr)),
          resultdef),
      resultdef);
  run_type_check(result);
  return result;
}

tnode* ttypeconvnode::check_interface_2_variant() {
  const char* helper = is_dispatch_interface(left->resultdef) ? "zek_idispatch_to_variant"
                                                              : "zek_interface_to_variant";
  tnode* operand = left;
  left = nullptr;
  tnode* result = tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, helper,
                                         call_argument(operand, nullptr), resultdef);
  run_type_check(result);
  return result;
}

// ---------------------------------------------------------------------------
// Interfaces

tnode* ttypeconvnode::check_intf_2_string() {
  const auto* interface = static_cast<const tobjectdef*>(left->resultdef);
  if (interface->interface_guid_text == nullptr) report_internal_error(ie_interface_without_name);
  if (!interface->object_options.contains(oo_has_valid_guid))
    emit_message_guarded_1arg(msg_type_interface_type_has_no_valid_name,
                              interface->qualified_type_name());
  auto* result = static_cast<tstringconstnode*>(
      tstringconstnode_impl->create(ctor_node_create{}, *interface->interface_guid_text));
  result->convert_representation(shortstring_def);
  return result;
}

tnode* ttypeconvnode::check_intf_2_guid() {
  const auto* interface = static_cast<const tobjectdef*>(left->resultdef);
  if (interface->interface_guid == nullptr) report_internal_error(ie_interface_without_guid);
  if (!interface->object_options.contains(oo_has_valid_guid))
    emit_message_guarded_1arg(msg_type_interface_type_has_no_valid_guid,
                              interface->qualified_type_name());
  return tguidconstnode_impl->create(ctor_node_create{}, *interface->interface_guid);
}
