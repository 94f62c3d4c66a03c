// The `is` and `as` operator nodes: their classes, constructors, stored
// form, copy and comparison.  The `as` node keeps the runtime-helper call
// its first pass builds and owns it.

#include <ostream>

#include "nodes/ncnv.h"
#include "nodes/nutils.h"

// ---------------------------------------------------------------------------
// Common base

tasisnode::tasisnode(ctor_node_create, tnodetype kind, tnode* instance, tnode* type)
    : tbinarynode(ctor_node_create{}, kind, instance, type) {}

tasisnode::tasisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tbinarynode(ctor_node_load{}, kind, file) {}

tasisnode::tasisnode(ctor_node_blank) : tbinarynode(ctor_node_blank{}) {}

tnode* tasisnode::check_types() { return nullptr; }

bool tasisnode::target_checks_types() { return false; }

// ---------------------------------------------------------------------------
// is

tisnode::tisnode(ctor_node_create, tnode* instance, tnode* type)
    : tasisnode(ctor_node_create{}, isn, instance, type) {}

tisnode::tisnode(ctor_node_create_internal, tnode* instance, tnode* type)
    : tisnode(ctor_node_create{}, instance, type) {
  flags.include(nf_internal);
}

tisnode::tisnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tasisnode(ctor_node_load{}, kind, file) {}

tisnode::tisnode(ctor_node_blank) : tasisnode(ctor_node_blank{}) {}

tnode* tisnode::first_pass() { return nullptr; }

void tisnode::generate_code() {}

tnode* tisnode::create_blank() const { return new tisnode(ctor_node_blank{}); }

// ---------------------------------------------------------------------------
// as

tasnode::tasnode(ctor_node_create, tnode* instance, tnode* type)
    : tasisnode(ctor_node_create{}, asn, instance, type) {}

tasnode::tasnode(ctor_node_create_internal, tnode* instance, tnode* type)
    : tasnode(ctor_node_create{}, instance, type) {
  flags.include(nf_internal);
}

tasnode::tasnode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
    : tasisnode(ctor_node_load{}, kind, file) {
  lowered_call = load_node_from_unit_file(file);
}

tasnode::tasnode(ctor_node_blank) : tasisnode(ctor_node_blank{}) {}

tasnode::~tasnode() { delete lowered_call; }

void tasnode::write_to_unit_file(Tcompilerppufile& file) {
  tasisnode::write_to_unit_file(file);
  write_node_to_unit_file(file, lowered_call);
}

void tasnode::build_deref_info() {
  tasisnode::build_deref_info();
  if (lowered_call != nullptr) lowered_call->build_deref_info();
}

void tasnode::resolve_deref_info() {
  tasisnode::resolve_deref_info();
  if (lowered_call != nullptr) lowered_call->resolve_deref_info();
}

tnode* tasnode::first_pass() { return nullptr; }

bool tasnode::fields_equal(const tnode* other) const {
  return tasisnode::fields_equal(other) &&
         nodes_equal(lowered_call, static_cast<const tasnode*>(other)->lowered_call);
}

tnode* tasnode::clone() const {
  auto* copy = static_cast<tasnode*>(tasisnode::clone());
  copy->lowered_call = lowered_call != nullptr ? lowered_call->clone() : nullptr;
  return copy;
}

void tasnode::dump_data(std::ostream& out) const {
  tasisnode::dump_data(out);
  dump_node(out, lowered_call);
}

tnode* tasnode::create_blank() const { return new tasnode(ctor_node_blank{}); }

// The walker sees the lowered call in place of the operands it replaced.
bool walk_as_node_slots(tnode* as_node, tnode_walker& walker) {
  auto* node = static_cast<tasnode*>(as_node);
  if (node->lowered_call == nullptr) return true;
  walker.walk_slot(node->lowered_call);
  return false;
}

// ---------------------------------------------------------------------------
// Class objects

namespace {
const TClassOf<tisnode, tisnodeclass> tisnode_class;
const TClassOf<tasnode, tasnodeclass> tasnode_class;
}  // namespace
const tisnodeclass* tisnode_impl = &tisnode_class;
const tasnodeclass* tasnode_impl = &tasnode_class;

void register_ncnv_asis_node_classes() {
  node_class_table[isn] = tisnode_impl;
  node_class_table[asn] = tasnode_impl;
}
