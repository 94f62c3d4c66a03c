// The built-in routine node: creation, stored form, copy, comparison and
// dump, and the answers the node passes ask of a built-in by its number.

#include "nodes/ninl.h"

#include <ostream>

#include "base/verbose.h"
#include "nodes/ncal.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"

// Carries a built-in routine call through the compiler as a unary node whose kind of built-in is
// told by inlinenumber. The arguments hang on left, either as a bare expression or as a parameter
// list, and the two argument readers hide that difference. The stored form, clone and dump each
// run the inherited step first and then handle the fields added here. New nodes come from
// create_inline_node, which goes through tinlinenode_impl and so follows whichever class is
// registered there. The cost and number helpers take a plain tnode and cast it unchecked, so
// callers must pass a built-in node.
tinlinenode::tinlinenode(ctor_node_create, int32_t number, bool is_const, tnode* arguments)
    : tunarynode(ctor_node_create{}, inlinen, arguments), inlinenumber(number) {
  if (is_const) inlinenodeflags.include(inf_inlineconst);
}

tinlinenode::tinlinenode(ctor_node_create_internal, int32_t number, bool is_const,
                         tnode* arguments)
    : tinlinenode(ctor_node_create{}, number, is_const, arguments) {
  // A built-in the compiler makes itself never has to fold to a constant.
  inlinenodeflags = tinlinenodeflags();
  flags.include(nf_internal);
}

tinlinenode::tinlinenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tunarynode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  // The fields come back in the order write_to_unit_file puts them out: the inherited part, the
  // flag byte, then the number. A change to one side needs the same change on the other, or later
  // reads from the file go out of step.
  file.read_set_bytes(&bits, 0);
  inlinenodeflags = tinlinenodeflags::from_bits(bits);
  inlinenumber = file.read_int32();
}

tinlinenode::tinlinenode(ctor_node_blank) : tunarynode(ctor_node_blank{}) {}

void tinlinenode::write_to_unit_file(Tcompilerppufile& file) {
  tunarynode::write_to_unit_file(file);
  uint8_t bits = static_cast<uint8_t>(inlinenodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
  file.write_int32(inlinenumber);
}

bool tinlinenode::fields_equal(const tnode* other) const {
  return tunarynode::fields_equal(other) &&
         inlinenumber == static_cast<const tinlinenode*>(other)->inlinenumber;
}

// The blank constructor leaves the number at 0 and the flags empty, so both are copied here; a
// field added to the class has to be added here too.
tnode* tinlinenode::clone() const {
  auto* copy = static_cast<tinlinenode*>(tunarynode::clone());
  copy->inlinenumber = inlinenumber;
  copy->inlinenodeflags = inlinenodeflags;
  return copy;
}

tnode* tinlinenode::create_blank() const { return new tinlinenode(ctor_node_blank{}); }

void tinlinenode::dump_info(std::ostream& out) const {
  tunarynode::dump_info(out);
  out << ", inlinenumber = " << inline_number_name(inlinenumber);
}

int32_t tinlinenode::argument_count() const {
  if (left == nullptr) return 0;
  if (left->nodetype != callparan) return 1;
  int32_t count = 0;
  for (const tnode* p = left; p != nullptr; p = static_cast<const tcallparanode*>(p)->right)
    ++count;
  return count;
}

tnode* tinlinenode::argument_value(int32_t index) const {
  if (left == nullptr) return nullptr;
  if (left->nodetype != callparan) return index == 0 ? left : nullptr;
  // The list holds the last argument first.
  int32_t position = argument_count() - 1 - index;
  // With three arguments, index 0 gives position 2, so two steps right from left reach the first
  // argument. An index past the end turns position negative and answers nil. The index itself must
  // not be negative.
  if (position < 0) return nullptr;
  const tnode* p = left;
  while (position-- > 0) p = static_cast<const tcallparanode*>(p)->right;
  return static_cast<const tcallparanode*>(p)->left;
}

namespace {
const TClassOf<tinlinenode, tinlinenodeclass> tinlinenode_class;
}
const tinlinenodeclass* tinlinenode_impl = &tinlinenode_class;

void register_ninl_node_classes() { node_class_table[inlinen] = tinlinenode_impl; }

tnode* create_inline_node(int32_t number, bool is_const, tnode* arguments) {
  return tinlinenode_impl->create(ctor_node_create{}, number, is_const, arguments);
}

tinline_cost_kind inline_node_cost_kind(const tnode* inline_node) {
  switch (static_cast<const tinlinenode*>(inline_node)->inlinenumber) {
    case in_lo_word: case in_hi_word: case in_lo_long: case in_hi_long: case in_length_x:
    case in_assigned_x: case in_pred_x: case in_succ_x: case in_unaligned_x: case in_aligned_x:
    case in_volatile_x: case in_lo_qword: case in_hi_qword: case in_prefetch_var:
    case in_trunc_real: case in_round_real: case in_frac_real: case in_int_real:
    case in_pi_real: case in_abs_real:
      return ick_unary;
    case in_sizeof_x: case in_typeof_x:
      return ick_size_query;
    case in_inc_x: case in_dec_x: case in_include_x_y: case in_exclude_x_y: case in_assert_x_y:
    case in_ror_x: case in_ror_x_y: case in_rol_x: case in_rol_x_y:
      return ick_two_arguments;
    case in_typeinfo_x: case in_get_frame: case in_get_caller_addr: case in_get_caller_frame:
      return ick_leaf;
    case in_abs_long:
      return ick_abs_long;
    case in_sqr_real:
      return ick_sqr_real;
    case in_cos_real: case in_sqrt_real: case in_arctan_real: case in_ln_real: case in_sin_real:
      return ick_transcendental;
    default:
      // Numbers without a case land here, so a new built-in counts as costly until it is put in a
      // group.
      return ick_costly;
  }
}

int32_t inline_node_number(const tnode* inline_node) {
  return static_cast<const tinlinenode*>(inline_node)->inlinenumber;
}

std::string integer_helper_kind(const tdef* def) {
  if (def == nullptr || def->kind != orddef) report_internal_error(ie_integer_helper_not_integer);
  const tordtype kind = static_cast<const torddef*>(def)->ord_kind;
  switch (kind) {
    case u8bit: case u16bit: case s8bit: case s16bit: case s32bit:
      // The values of these kinds fit a signed 32-bit integer, so the unsigned 8- and 16-bit kinds
      // share the signed helper.
      return "sint";
    // The native unsigned integer of this 32-bit target.
    case u32bit:
      return "uint";
    // Wider than the native integer.
    case u64bit:
      return "qword";
    // Currency goes with Int64 here. Kinds not listed, such as characters, end in the internal
    // error.
    case s64bit: case scurrency:
      return "int64";
    default:
      report_internal_error(ie_integer_helper_not_integer);
  }
}
