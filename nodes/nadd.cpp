/*
 * Gives the binary operator node its construction, stored form, references, copying, comparison
 * and dump, and answers small questions about operator kinds and the common real type. A stored
 * node is the tbinopnode part, one byte of flags and the reference to resultrealdef, and the
 * loading constructor reads them back in that same order. build_deref_info fills that reference
 * from the pointer, and after loading the pointer is set again by resolve_deref_info. Registration
 * puts one shared class object into the table slot of every operator kind it lists.
 */
#include "nodes/nadd.h"

#include <ostream>

#include "base/globals.h"
#include "base/verbose.h"
#include "symbols/symdef.h"
#include "symbols/symdef_ord.h"
#include "symbols/symsym.h"

namespace {

// Indexed by the numeric value of taddnodeflag, so the order must follow the enumeration;
// dump_data casts the index back to a flag.
constexpr const char* addnodeflag_names[] = {"anf_has_pointerdiv", "anf_short_bool"};

// The rank of a float kind in a mixed real operation, indexed by
// tfloattype (s32real, s64real, s80real, sc80real, s64comp, s64currency,
// s128real).
constexpr int32_t float_kind_rank[] = {2, 3, 4, 5, 0, 1, 6};
static_assert(std::size(float_kind_rank) == float_type_count);

// A null definition and a non-float both give null, so common_real_type needs only one test per
// operand.
const tfloatdef* as_float(const tdef* def) {
  return def != nullptr && def->kind == floatdef ? static_cast<const tfloatdef*>(def) : nullptr;
}

}  // namespace

taddnode::taddnode(ctor_node_create, tnodetype kind, tnode* left_node, tnode* right_node)
    : tbinopnode(ctor_node_create{}, kind, left_node, right_node) {}

taddnode::taddnode(ctor_node_create_internal, tnodetype kind, tnode* left_node,
                   tnode* right_node)
    : taddnode(ctor_node_create{}, kind, left_node, right_node) {
  flags.include(nf_internal);
}

taddnode::taddnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinopnode(ctor_node_load{}, kind, file) {
  uint8_t bits = 0;
  file.read_set_bytes(&bits, 0);
  addnodeflags = taddnodeflags::from_bits(bits);
  resultrealdef_deref = file.read_deref();
}

taddnode::taddnode(ctor_node_blank) : tbinopnode(ctor_node_blank{}) {}

void taddnode::write_to_unit_file(Tcompilerppufile& file) {
  tbinopnode::write_to_unit_file(file);
  uint8_t bits = static_cast<uint8_t>(addnodeflags.to_bits());
  file.write_set_bytes(&bits, 0);
  file.write_deref(resultrealdef_deref);
}

void taddnode::build_deref_info() {
  tbinopnode::build_deref_info();
  resultrealdef_deref.encode_definition(resultrealdef);
}

void taddnode::resolve_deref_info() {
  tbinopnode::resolve_deref_info();
  resultrealdef = resultrealdef_deref.resolve_definition();
}

bool taddnode::fields_equal(const tnode* other) const {
  if (!tbinopnode::fields_equal(other)) return false;
  // Before the first type check both are nil, and equal.
  tdef* other_real = static_cast<const taddnode*>(other)->resultrealdef;
  if (other_real == resultrealdef) return true;
  // When only one node has its real type the nodes differ; the null tests also keep null away from
  // types_are_equal.
  return other_real != nullptr && resultrealdef != nullptr &&
         types_are_equal(other_real, resultrealdef);
}

tnode* taddnode::clone() const {
  auto* copy = static_cast<taddnode*>(tbinopnode::clone());
  // anf_has_pointerdiv must survive copying: a copied pointer difference without it would be
  // divided by the element size again at its next type check.
  copy->addnodeflags = addnodeflags;
  copy->resultrealdef = resultrealdef;
  return copy;
}

void taddnode::dump_data(std::ostream& out) const {
  out << tree_indent << "addnodeflags = [";
  bool first = true;
  for (size_t i = 0; i < std::size(addnodeflag_names); ++i) {
    if (!addnodeflags.contains(static_cast<taddnodeflag>(i))) continue;
    out << (first ? "" : ",") << addnodeflag_names[i];
    first = false;
  }
  out << "]\n";
  tbinopnode::dump_data(out);
}

tnode* taddnode::create_blank() const { return new taddnode(ctor_node_blank{}); }

namespace {
const TClassOf<taddnode, taddnodeclass> taddnode_class;
}
const taddnodeclass* taddnode_impl = &taddnode_class;

void register_nadd_node_classes() {
  for (tnodetype kind : {addn, subn, muln, slashn, andn, orn, xorn, symdifn, starstarn, ltn, lten,
                         gtn, gten, equaln, unequaln, addoptn})
    node_class_table[kind] = taddnode_impl;
}

bool is_comparison_kind(tnodetype kind) {
  return kind == ltn || kind == lten || kind == gtn || kind == gten || kind == equaln ||
         kind == unequaln;
}

// Equality and inequality are symmetric, so they pass through the default case together with the
// arithmetic kinds.
tnodetype mirrored_kind(tnodetype kind) {
  switch (kind) {
    case ltn: return gtn;
    case gtn: return ltn;
    case lten: return gten;
    case gten: return lten;
    default: return kind;
  }
}

bool has_short_bool_flag(const tnode* operator_node) {
  // The cast is unchecked, so the argument must be a taddnode.
  return static_cast<const taddnode*>(operator_node)->addnodeflags.contains(anf_short_bool);
}

tdef* common_real_type(tdef* left_def, tdef* right_def) {
  const tfloatdef* left_float = as_float(left_def);
  const tfloatdef* right_float = as_float(right_def);
  if (left_float == nullptr && right_float == nullptr)
    report_internal_error(ie_common_real_type_without_float);
  // These returns come before the excess precision test, so an integer beside an s32real operand
  // still gives s32real under cs_excessprecision.
  if (left_float == nullptr) return right_def;
  if (right_float == nullptr) return left_def;
  const auto is_comp_or_currency = [](const tfloatdef* def) {
    return def->float_kind == s64comp || def->float_kind == s64currency;
  };
  if (is_comp_or_currency(left_float) || is_comp_or_currency(right_float) ||
      active_settings.local_switch_set.contains(cs_excessprecision))
    return s64real_def;
  // With s32real (rank 2) on the left and s80real (rank 4) on the right, 4 > 2 picks right_def.
  // Ranks 0 and 1 are not compared here, because comp and currency have already returned.
  return float_kind_rank[right_float->float_kind] > float_kind_rank[left_float->float_kind]
             ? right_def
             : left_def;
}
