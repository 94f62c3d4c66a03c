// Pack and Unpack: the copy between an unpacked array and a bit-packed
// array, checked by the built-in type check and turned by the first pass
// into a counted loop that copies element by element.
//
// Chain positions: Pack(unpacked, index, packed) has the unpacked source in
// node 1, the start index in node 2 and the packed destination in node 3;
// Unpack(packed, unpacked, index) the packed source in node 1, the unpacked
// destination in node 2 and the start index in node 3.

#include <memory>
#include <string>
#include <vector>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/ninl.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"

namespace {

// Where each role sits in the argument chain.
struct tpack_positions {
  int32_t packed;
  int32_t unpacked;
  int32_t index;
};

tpack_positions pack_positions(const tinlinenode* node) {
  if (node->inlinenumber == in_pack_x_y_z) return {3, 1, 2};
  return {1, 2, 3};
}

bool is_unpacked_array(const tdef* def) { return def->kind == arraydef && !def_is_bitpacked_array(def); }

// The array argument at `position` if it is of the wanted packing, else
// the message (4062 for a packed, 4063 for an unpacked array) naming the
// argument number and its type.
tarraydef* checked_array(tinlinenode* node, int32_t position, bool packed) {
  tnode* value = node->chain_value_slot(position);
  tdef* def = value->resultdef;
  if (packed ? def_is_bitpacked_array(def) : is_unpacked_array(def)) return static_cast<tarraydef*>(def);
  emit_message_guarded_at_2args(value->fileposinfo,
                                packed ? msg_type_incompatible_type_for_arg_no_got_error_4062
                                       : msg_type_incompatible_type_for_arg_no_got_error_4063,
                                std::to_string(position), def->qualified_type_name());
  return nullptr;
}

// A constant start must leave room in the unpacked array for every element
// of the packed one: the start and the last index used are fitted to the
// unpacked array's index range.
void check_constant_range(const tnode* index, const tarraydef* packed, const tarraydef* unpacked) {
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(unpacked, low, high);
  std::unique_ptr<tdef> range(
      corddef->create(ctor_def_create{}, static_cast<torddef*>(native_sint_def)->ord_kind, low, high, false));
  const bool range_check = active_settings.local_switch_set.contains(cs_check_range);
  Tconstexprint first = static_cast<const tordconstnode*>(index)->value;
  fit_constant_to_type(range.get(), first, false, false, range_check);
  Tconstexprint packed_low;
  Tconstexprint packed_high;
  ordinal_bounds(packed, packed_low, packed_high);
  Tconstexprint last = constexpr_add(static_cast<const tordconstnode*>(index)->value,
                                     constexpr_sub(packed_high, packed_low));
  fit_constant_to_type(range.get(), last, false, false, range_check);
}

// The copy loop reads its operands once per element, but each argument is
// evaluated once, before the loop: the index whenever it is not a constant
// (the loop may write the variable it reads), an array when it may have
// side effects (a call in it).  An array is held through a temp of its
// address (for a dereference, the pointer is held instead); the index
// through a temp of its value.  The temps' creation and assignment go to
// the block, their deletion to `cleanup`.
tnode* evaluated_once(tnode* expression, tstatementnode*& last, std::vector<tnode*>& cleanup,
                      bool by_address) {
  tnode* copy = expression->copy_tree();
  if (is_constant_value(copy) ||
      (by_address && !has_possible_side_effects(copy, tmhs_flags{})))
    return copy;
  tnode* value = copy;
  tnode* dereference = nullptr;
  if (by_address && copy->nodetype == derefn) {
    dereference = copy;
    value = static_cast<tunarynode*>(copy)->left;
    static_cast<tunarynode*>(copy)->left = nullptr;
    by_address = false;
  }
  tdef* temp_type = by_address ? tpointerdef::get_shared(value->resultdef) : value->resultdef;
  auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, temp_type,
                                            static_cast<int32_t>(temp_type->byte_size()),
                                            tt_persistent, true);
  append_statement(last, temp);
  tnode* source = by_address ? taddrnode_impl->create(ctor_node_create_internal{}, value) : value;
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp),
                             source));
  cleanup.push_back(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  tnode* reference = ttemprefnode_impl->create(ctor_node_create{}, temp);
  if (dereference != nullptr) {
    static_cast<tunarynode*>(dereference)->left = reference;
    dereference->resultdef = nullptr;
    return dereference;
  }
  if (by_address) return tderefnode_impl->create(ctor_node_create{}, reference);
  return reference;
}

// An array without storage of its own (a function's result, or a part of
// one, which lives only as long as the call) is held through a temp of its
// value.  The expression is moved out of `slot` into the temp's
// assignment: a copy of a call whose result temps are set up would not
// keep them.
bool without_storage(tnode* array) {
  return array->nodetype != derefn && !is_constant_value(array) &&
         has_possible_side_effects(array, tmhs_flags{}) && !check_addressable(array, false);
}

tnode* held_by_value(tnode*& slot, tstatementnode*& last, std::vector<tnode*>& cleanup) {
  tnode* value = slot;
  slot = tnothingnode_impl->create(ctor_node_create{});
  tdef* temp_type = value->resultdef;
  auto* temp = ttempcreatenode_impl->create(ctor_node_create{}, temp_type,
                                            static_cast<int32_t>(temp_type->byte_size()),
                                            tt_persistent, false);
  append_statement(last, temp);
  append_statement(last, tassignmentnode_impl->create(
                             ctor_node_create{}, ttemprefnode_impl->create(ctor_node_create{}, temp),
                             value));
  cleanup.push_back(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  return ttemprefnode_impl->create(ctor_node_create{}, temp);
}

}  // namespace

tnode* check_pack_unpack(tinlinenode* node) {
  node->resultdef = void_def;
  const tpack_positions at = pack_positions(node);
  const bool is_pack = node->inlinenumber == in_pack_x_y_z;
  // Argument 1 is checked first, so its message comes first.
  tarraydef* packed = nullptr;
  tarraydef* unpacked = nullptr;
  if (is_pack) {
    unpacked = checked_array(node, at.unpacked, false);
    packed = checked_array(node, at.packed, true);
  } else {
    packed = checked_array(node, at.packed, true);
    unpacked = checked_array(node, at.unpacked, false);
  }
  tnode*& index = node->chain_value_slot(at.index);
  if (unpacked != nullptr) {
    insert_implicit_conversion(index, unpacked->range_def);
    if (packed != nullptr && index->nodetype == ordconstn && !def_is_special_array(unpacked))
      check_constant_range(index, packed, unpacked);
  }
  const tvarstateflags must_be_valid{vsf_must_be_valid};
  set_variable_state(node->chain_value_slot(1), vs_read, must_be_valid);
  tnode* destination = node->chain_value_slot(is_pack ? at.packed : at.unpacked);
  check_assignment_target(destination, true);
  set_variable_state(destination, vs_written, tvarstateflags{});
  set_variable_state(node->chain_value_slot(at.index), vs_read, must_be_valid);
  if (node->chain_value_slot(1)->resultdef->byte_size() == 0)
    return tnothingnode_impl->create(ctor_node_create{});
  return nullptr;
}

tnode* tinlinenode::lower_pack_unpack() {
  const tpack_positions at = pack_positions(this);
  const tnode* packed_arg = chain_value_slot(at.packed);
  const tnode* unpacked_arg = chain_value_slot(at.unpacked);
  auto* packed_type = static_cast<tarraydef*>(packed_arg->resultdef);
  auto* unpacked_type = static_cast<tarraydef*>(unpacked_arg->resultdef);

  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
  // Each argument is evaluated once, in the order written.
  std::vector<tnode*> cleanup;
  std::unique_ptr<tnode> arguments[4];
  for (int32_t position = 1; position <= 3; ++position) {
    tnode* value = chain_value_slot(position);
    if (position == at.index) {
      tnode* index = ttypeconvnode_impl->create(ctor_node_create_internal{}, value->copy_tree(),
                                                native_sint_def);
      run_type_check(index);
      std::unique_ptr<tnode> held(index);
      arguments[position].reset(evaluated_once(index, last, cleanup, false));
    } else if (without_storage(value)) {
      arguments[position].reset(held_by_value(chain_value_slot(position), last, cleanup));
    } else {
      arguments[position].reset(evaluated_once(value, last, cleanup, true));
    }
  }
  const tnode* packed = arguments[at.packed].get();
  const tnode* unpacked = arguments[at.unpacked].get();
  const tnode* index = arguments[at.index].get();

  tdef* counter_type = packed_type->range_def;
  auto* counter = ttempcreatenode_impl->create(ctor_node_create{}, counter_type,
                                               static_cast<int32_t>(counter_type->byte_size()),
                                               tt_persistent, true);
  append_statement(last, counter);
  auto counter_ref = [counter] { return ttemprefnode_impl->create(ctor_node_create{}, counter); };

  Tconstexprint packed_low;
  Tconstexprint packed_high;
  ordinal_bounds(packed_type, packed_low, packed_high);
  Tconstexprint unpacked_low;
  Tconstexprint unpacked_high;
  ordinal_bounds(unpacked_type, unpacked_low, unpacked_high);
  // The positions the unpacked array has, for the run-time range check of
  // a start that is not constant.
  tdef* unpacked_span = corddef->create(ctor_def_create{}, static_cast<torddef*>(native_sint_def)->ord_kind,
                                        unpacked_low, unpacked_high, true);

  // index - low(packed) + counter: the unpacked position of the counter's
  // packed element.
  tnode* position = taddnode_impl->create(
      ctor_node_create{}, addn,
      taddnode_impl->create(
          ctor_node_create{}, subn, index->copy_tree(),
          tordconstnode_impl->create(ctor_node_create{}, packed_low, native_sint_def, true)),
      counter_ref());
  position = ttypeconvnode_impl->create(ctor_node_create{}, position, unpacked_span);
  position = ttypeconvnode_impl->create(ctor_node_create_explicit{}, position, unpacked_type->range_def);

  tnode* packed_element = tvecnode_impl->create(ctor_node_create{}, packed->copy_tree(), counter_ref());
  tnode* unpacked_element = tvecnode_impl->create(ctor_node_create{}, unpacked->copy_tree(), position);
  tnode* copy = inlinenumber == in_pack_x_y_z
                    ? tassignmentnode_impl->create(ctor_node_create{}, packed_element, unpacked_element)
                    : tassignmentnode_impl->create(ctor_node_create{}, unpacked_element, packed_element);
  tnode* loop = tfornode_impl->create(ctor_node_create{}, counter_ref(),
                                      create_inline_node(in_low_x, false, packed->copy_tree()),
                                      create_inline_node(in_high_x, false, packed->copy_tree()), copy, false);
  append_statement(last, loop);
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, counter));
  for (tnode* deletion : cleanup) append_statement(last, deletion);
  return block;
}
