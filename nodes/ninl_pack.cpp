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
#include "nodes/nutils.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_ord.h"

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
  const tnode* packed = chain_value_slot(at.packed);
  const tnode* unpacked = chain_value_slot(at.unpacked);
  const tnode* index = chain_value_slot(at.index);
  auto* packed_type = static_cast<tarraydef*>(packed->resultdef);
  auto* unpacked_type = static_cast<tarraydef*>(unpacked->resultdef);

  tstatementnode* last = nullptr;
  tblocknode* block = create_internal_block(last);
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
          ctor_node_create{}, subn,
          ttypeconvnode_impl->create(ctor_node_create_internal{}, index->copy_tree(), native_sint_def),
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
  return block;
}
