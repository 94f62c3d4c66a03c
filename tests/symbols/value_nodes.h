#ifndef ZEK_TESTS_SYMBOLS_VALUE_NODES_H
#define ZEK_TESTS_SYMBOLS_VALUE_NODES_H

// Node trees of the symbol tests: a leaf node that carries a number of its
// own, is stored, copied and freed by the node unit's own operations, and
// counts how many leaves are freed.  A test that stores trees installs the
// class for ordconstn in the node class table (value_node_classes).

#include <cstdint>

#include "base/classref.h"
#include "nodes/node.h"
#include "symbols/symppu.h"
#include "tests/support/saved_global.h"

namespace {

inline int32_t freed_value_nodes = 0;

class tvaluenode : public tnode {
public:
  tvaluenode(ctor_node_create, int32_t v) : tnode(ctor_node_create{}, ordconstn), value(v) {}
  tvaluenode(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
      : tnode(ctor_node_load{}, kind, file) {
    value = file.read_int32();
  }
  explicit tvaluenode(ctor_node_blank) : tnode(ctor_node_blank{}) {}
  ~tvaluenode() override { ++freed_value_nodes; }

  void write_to_unit_file(Tcompilerppufile& file) override {
    tnode::write_to_unit_file(file);
    file.write_int32(value);
  }
  tnode* clone() const override {
    auto* copy = static_cast<tvaluenode*>(tnode::clone());
    copy->value = value;
    return copy;
  }
  tnode* create_blank() const override { return new tvaluenode(ctor_node_blank{}); }

  int32_t value = 0;
};

using tvaluenodeclass =
    tnodeclass_of<tvaluenode, tnodeclass, TClassCtor<ctor_node_create, tvaluenode, int32_t>>;
inline const TClassOf<tvaluenode, tvaluenodeclass> tvaluenode_class;

inline tnode* value_node(int32_t value) { return new tvaluenode(ctor_node_create{}, value); }
// The number of a value node; -1 for nil or another node.
inline int32_t node_value(const tnode* node) {
  const auto* leaf = dynamic_cast<const tvaluenode*>(node);
  return leaf != nullptr ? leaf->value : -1;
}

// Installs the value node as the class of stored ordconstn nodes for the
// guard's lifetime.
class value_node_classes {
public:
  value_node_classes() { node_class_table[ordconstn] = &tvaluenode_class; }

private:
  tsavedglobal<tnodeclassarray> saved_{node_class_table};
};

}  // namespace

#endif
