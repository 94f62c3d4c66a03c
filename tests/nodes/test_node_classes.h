#ifndef ZEK_TESTS_NODES_TEST_NODE_CLASSES_H
#define ZEK_TESTS_NODES_TEST_NODE_CLASSES_H

// Node classes and fakes shared by the node tests: a leaf with a value of
// its own, concrete unary, binary, tertiary and operator nodes, goto and
// label nodes, a stand-in for the definitions and reference data that
// stored references need, and the fixture that installs them with the
// shared recorders of messages and internal errors.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/verbose.h"
#include "nodes/node.h"
#include "symbols/symbase.h"
#include "symbols/symppu.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// ---------------------------------------------------------------------------
// Test node classes

// Values of the leaves freed so far, in order, while a test watches.
inline std::vector<int32_t>* freed_leaves = nullptr;

// A leaf with a value of its own, stored after the common part.
class ttestleaf : public tnode {
public:
  ttestleaf(ctor_node_create, tnodetype kind, int32_t v) : tnode(ctor_node_create{}, kind), value(v) {}
  ttestleaf(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
      : tnode(ctor_node_load{}, kind, file) {
    value = file.read_int32();
  }
  explicit ttestleaf(ctor_node_blank) : tnode(ctor_node_blank{}) {}
  ~ttestleaf() override {
    if (freed_leaves != nullptr) freed_leaves->push_back(value);
  }

  void write_to_unit_file(Tcompilerppufile& file) override {
    tnode::write_to_unit_file(file);
    file.write_int32(value);
  }
  bool fields_equal(const tnode* other) const override {
    return tnode::fields_equal(other) && value == static_cast<const ttestleaf*>(other)->value;
  }
  tnode* clone() const override {
    auto* copy = static_cast<ttestleaf*>(tnode::clone());
    copy->value = value;
    return copy;
  }
  tnode* create_blank() const override { return new ttestleaf(ctor_node_blank{}); }
  void dump_info(std::ostream& out) const override {
    tnode::dump_info(out);
    out << ", value = " << value;
  }

  int32_t value = 0;
};

class ttestunary : public tunarynode {
public:
  using tunarynode::tunarynode;
  tnode* create_blank() const override { return new ttestunary(ctor_node_blank{}); }
};

class ttestbinary : public tbinarynode {
public:
  using tbinarynode::tbinarynode;
  tnode* create_blank() const override { return new ttestbinary(ctor_node_blank{}); }
};

class ttesttertiary : public ttertiarynode {
public:
  using ttertiarynode::ttertiarynode;
  tnode* create_blank() const override { return new ttesttertiary(ctor_node_blank{}); }
};

class ttestbinop : public tbinopnode {
public:
  using tbinopnode::tbinopnode;
  tnode* create_blank() const override { return new ttestbinop(ctor_node_blank{}); }
};

// A label: clone records the copy in the label it copies.
class ttestlabel : public tnode {
public:
  explicit ttestlabel(ctor_node_create) : tnode(ctor_node_create{}, labeln) {}
  ttestlabel(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
      : tnode(ctor_node_load{}, kind, file) {}
  explicit ttestlabel(ctor_node_blank) : tnode(ctor_node_blank{}) {}

  tnode* clone() const override {
    tnode* copy = tnode::clone();
    copy_link = copy;
    return copy;
  }
  tnode* create_blank() const override { return new ttestlabel(ctor_node_blank{}); }

  mutable tnode* copy_link = nullptr;
};

// A goto: its label is stored as the label's node index and found again
// once the whole tree is loaded.
class ttestgoto : public tnode {
public:
  ttestgoto(ctor_node_create, tnode* label) : tnode(ctor_node_create{}, goton), target(label) {}
  ttestgoto(ctor_node_load, tnodetype kind, Tcompilerppufile& file)
      : tnode(ctor_node_load{}, kind, file) {
    target_index = file.read_int32();
  }
  explicit ttestgoto(ctor_node_blank) : tnode(ctor_node_blank{}) {}

  void write_to_unit_file(Tcompilerppufile& file) override {
    tnode::write_to_unit_file(file);
    file.write_int32(target != nullptr ? target->ensure_unit_file_index() : 0);
  }
  void resolve_node_links() override {
    ++resolve_calls;
    target = target_index > 0 ? node_by_unit_file_index(target_index) : nullptr;
  }
  tnode* clone() const override {
    auto* copy = static_cast<ttestgoto*>(tnode::clone());
    copy->target = target;
    return copy;
  }
  tnode* create_blank() const override { return new ttestgoto(ctor_node_blank{}); }

  tnode* target = nullptr;  // not owned
  int32_t target_index = 0;
  int32_t resolve_calls = 0;
};

// Class references of the test classes.
using ttestleafclass =
    tnodeclass_of<ttestleaf, tnodeclass, TClassCtor<ctor_node_create, ttestleaf, tnodetype, int32_t>>;
using ttestunaryclass =
    tnodeclass_of<ttestunary, tnodeclass, TClassCtor<ctor_node_create, ttestunary, tnodetype, tnode*>>;
using ttestbinaryclass =
    tnodeclass_of<ttestbinary, tnodeclass,
                  TClassCtor<ctor_node_create, ttestbinary, tnodetype, tnode*, tnode*>>;
using ttesttertiaryclass =
    tnodeclass_of<ttesttertiary, tnodeclass,
                  TClassCtor<ctor_node_create, ttesttertiary, tnodetype, tnode*, tnode*, tnode*>>;
// An operator class made through the operator base's class reference.
using ttestbinopclass = tnodeclass_of<ttestbinop, tbinopnodeclass>;
using ttestlabelclass =
    tnodeclass_of<ttestlabel, tnodeclass, TClassCtor<ctor_node_create, ttestlabel>>;
using ttestgotoclass =
    tnodeclass_of<ttestgoto, tnodeclass, TClassCtor<ctor_node_create, ttestgoto, tnode*>>;

inline const TClassOf<ttestleaf, ttestleafclass> ttestleaf_class;
inline const TClassOf<ttestunary, ttestunaryclass> ttestunary_class;
inline const TClassOf<ttestbinary, ttestbinaryclass> ttestbinary_class;
inline const TClassOf<ttesttertiary, ttesttertiaryclass> ttesttertiary_class;
inline const TClassOf<ttestbinop, ttestbinopclass> ttestbinop_class;
inline const TClassOf<ttestlabel, ttestlabelclass> ttestlabel_class;
inline const TClassOf<ttestgoto, ttestgotoclass> ttestgoto_class;

inline const ttestleafclass* ttestleaf_impl = &ttestleaf_class;
inline const ttestunaryclass* ttestunary_impl = &ttestunary_class;
inline const ttestbinaryclass* ttestbinary_impl = &ttestbinary_class;
inline const ttesttertiaryclass* ttesttertiary_impl = &ttesttertiary_class;
inline const tbinopnodeclass* ttestbinop_impl = &ttestbinop_class;
inline const ttestlabelclass* ttestlabel_impl = &ttestlabel_class;
inline const ttestgotoclass* ttestgoto_impl = &ttestgoto_class;

inline tnode* leaf(int32_t value, tnodetype kind = ordconstn) {
  return ttestleaf_impl->create(ctor_node_create{}, kind, value);
}
inline tunarynode* unary(tnode* left, tnodetype kind = notn) {
  return ttestunary_impl->create(ctor_node_create{}, kind, left);
}
inline tbinarynode* binary(tnode* left, tnode* right, tnodetype kind = statementn) {
  return ttestbinary_impl->create(ctor_node_create{}, kind, left, right);
}
inline ttertiarynode* tertiary(tnode* left, tnode* right, tnode* third, tnodetype kind = ifn) {
  return ttesttertiary_impl->create(ctor_node_create{}, kind, left, right, third);
}
inline tbinopnode* binop(tnode* left, tnode* right, tnodetype kind = addn) {
  return ttestbinop_impl->create(ctor_node_create{}, kind, left, right);
}

// ---------------------------------------------------------------------------
// Stored references: the definitions and symbols are kept in one list, an
// object's id is its position there, and all of them belong to the current
// unit.

class fake_deref_data : public tderefobjects, public tunitrefdata {
public:
  tderefobjectkind kind_of(TZEObject* object) override {
    if (dynamic_cast<tdef*>(object) != nullptr) return dok_definition;
    if (dynamic_cast<tsym*>(object) != nullptr) return dok_symbol;
    return dok_other;
  }
  int32_t id_of(TZEObject* object) override {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == object) return static_cast<int32_t>(i);
    objects.push_back(object);
    return static_cast<int32_t>(objects.size() - 1);
  }
  void register_with_module(TZEObject*) override {}
  bool in_current_module(TZEObject*, int32_t& module_id) override {
    module_id = 0;
    return true;
  }
  TZEObject* symbol_object(tsym* symbol) override { return symbol; }
  TZEObject* definition_object(tdef* definition) override { return definition; }
  tsym* object_symbol(TZEObject* object) override { return dynamic_cast<tsym*>(object); }
  tdef* object_definition(TZEObject* object) override { return dynamic_cast<tdef*>(object); }

  tdynamicarray& reference_data() override { return data; }
  uint16_t reference_map_index(int32_t) override { return 0; }
  tunitrefdata* resolve_unit(uint16_t) override { return this; }
  TZEObject* symbol_at(int32_t id) override { return object_at(id); }
  TZEObject* definition_at(int32_t id) override { return object_at(id); }

  std::vector<TZEObject*> objects;
  tdynamicarray data{1024};

private:
  TZEObject* object_at(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < objects.size() ? objects[static_cast<size_t>(id)]
                                                                : nullptr;
  }
};

inline fake_deref_data* active_deref_data = nullptr;
inline tunitrefdata* active_unit_ref_data() { return active_deref_data; }

// Installs the test classes in the node class table, the
// message and internal-error recorders and the reference stand-in, and
// puts everything back afterwards.
class NodeTestBase : public ::testing::Test {
protected:
  void SetUp() override {
    node_class_table[ordconstn] = ttestleaf_impl;
    node_class_table[realconstn] = ttestleaf_impl;
    node_class_table[notn] = ttestunary_impl;
    node_class_table[statementn] = ttestbinary_impl;
    node_class_table[ifn] = ttesttertiary_impl;
    node_class_table[addn] = ttestbinop_impl;
    node_class_table[labeln] = ttestlabel_impl;
    node_class_table[goton] = ttestgoto_impl;
    active_deref_data = &deref_data;
    tree_indent.clear();
  }
  void TearDown() override {
    close_node_index_list();
    active_deref_data = nullptr;
    tree_indent.clear();
  }

  fake_deref_data deref_data;
  // The messages as shown (verbosity as it was), and the internal errors.
  tmessagecapture capture{false};
  std::vector<trecordedmessage>& shown_messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;

private:
  tsavedglobal<tnodeclassarray> saved_table{node_class_table};
  tsavedglobal<tderefobjects*> saved_deref_objects{deref_objects, &deref_data};
  tsavedglobal<tunitrefdatahook> saved_ref_data_hook{current_unit_ref_data_hook,
                                                     active_unit_ref_data};
  tsavedglobal<tfileposinfo> saved_position{current_source_position};
  tsavedglobal<tlocalswitches> saved_switches{active_settings.local_switch_set};
  tsavedglobal<tblock_type> saved_block_type{current_block_type};
  tsavedglobal<bool> saved_error_shown{error_already_shown};
};

}  // namespace

#endif
