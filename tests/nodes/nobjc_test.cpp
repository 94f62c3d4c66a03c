// The node trees of the Objective-C helpers: the ISA and SUPERCLASS fields
// of OBJC_OBJECT, the superclass of a message to super under the legacy
// runtime (the one of every target here), the class reference of an
// Objective-C class instance and the names an Objective-C class exports.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "link/link.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symdef_record.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// Keeps the names it is asked to export.
class trecordingexportlib : public texportlib {
public:
  void add_exported_routine(std::unique_ptr<texported_item> item) override {
    names.push_back("routine " + item->name);
  }
  void add_exported_variable(std::unique_ptr<texported_item> item) override {
    EXPECT_EQ(item->sym, nullptr);
    EXPECT_EQ(item->index, 0);
    EXPECT_TRUE(item->is_variable);
    names.push_back(item->name);
  }
  std::vector<std::string> names;
};

class NobjcTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    auto* object = keep(crecorddef->create(ctor_def_create_compiler_record{}, "OBJC_OBJECT", 1, 1));
    pointer_to_object = keep(cpointerdef->create(ctor_def_create{}, object));
    object->append_field("ISA", pointer_to_object);
    object->append_field("SUPERCLASS", pointer_to_object);
    objc_object_def = object;
    objc_id_def = pointer_to_object;
  }

  tobjectdef* objc_class(const std::string& name) {
    auto* def = keep(cobjectdef->create(ctor_def_create{}, odt_objcclass, name, nullptr, false));
    return def;
  }
  void add_field(tobjectdef* def, const std::string& name, tvisibility visibility) {
    tfieldvarsym* field =
        cfieldvarsym->create(ctor_sym_create{}, name, vs_value, longint_def, tvaroptions());
    def->member_table->add_symbol(field, true);
    def->member_table->place_field(field, visibility);
    field->visibility = visibility;
  }

  tdef* pointer_to_object = nullptr;
  tsavedglobal<tdef*> saved_object{objc_object_def};
  tsavedglobal<tdef*> saved_id{objc_id_def};
};

TEST_F(NobjcTest, ClassFieldsAreReadThroughTheirOwnPointerShapes) {
  // ISA: the expression as a pointer to a pointer to Pointer, dereferenced
  // and converted to the field's type.
  std::unique_ptr<tnode> isa(load_objc_class_field(var(void_pointer), "ISA"));
  ASSERT_EQ(isa->nodetype, typeconvn);
  EXPECT_EQ(isa->resultdef, nullptr);  // not type-checked here
  const tnode* deref = static_cast<tunarynode*>(isa.get())->left;
  ASSERT_EQ(deref->nodetype, derefn);
  const tnode* as_pointer = static_cast<const tunarynode*>(deref)->left;
  ASSERT_EQ(as_pointer->nodetype, typeconvn);
  EXPECT_EQ(static_cast<const ttypeconvnode*>(as_pointer)->totypedef,
            tpointerdef::get_shared(tpointerdef::get_shared(void_pointer)));
  EXPECT_EQ(static_cast<const ttypeconvnode*>(isa.get())->totypedef, pointer_to_object);

  // Any other field: the expression as ID, dereferenced, the field selected.
  std::unique_ptr<tnode> super(load_objc_class_field(var(void_pointer, 2), "SUPERCLASS"));
  ASSERT_EQ(super->nodetype, subscriptn);
  EXPECT_EQ(static_cast<tsubscriptnode*>(super.get())->field->real_name, "SUPERCLASS");
  const tnode* record = static_cast<tunarynode*>(super.get())->left;
  ASSERT_EQ(record->nodetype, derefn);
  const tnode* as_id = static_cast<const tunarynode*>(record)->left;
  EXPECT_EQ(static_cast<const ttypeconvnode*>(as_id)->totypedef, objc_id_def);

  // A name OBJC_OBJECT does not have.
  std::unique_ptr<tnode> unread(var(void_pointer, 3));
  expect_internal_error(200911301, [&] { load_objc_class_field(unread.get(), "META"); });
}

TEST_F(NobjcTest, SuperclassOfAClassReadsTheSuperclassFieldOfItsClassLoad) {
  tobjectdef* def = objc_class("NSThing");
  std::unique_ptr<tnode> tree(load_objc_superclass(def));
  ASSERT_EQ(tree->nodetype, subscriptn);
  EXPECT_EQ(tree->resultdef, pointer_to_object);
  const tnode* id = static_cast<tunarynode*>(static_cast<tunarynode*>(tree.get())->left)->left;
  const tnode* load = static_cast<const tunarynode*>(id)->left;
  ASSERT_EQ(load->nodetype, loadvmtaddrn);
  EXPECT_TRUE(static_cast<const tloadvmtaddrnode*>(load)->for_call);

  // Anything else has no superclass to load.
  expect_internal_error(2009090901, [&] { load_objc_superclass(longint_def); });
}

TEST_F(NobjcTest, ClassOfAnObjcInstanceIsItsIsaField) {
  tobjectdef* def = objc_class("NSThing");
  tnode* instance = var(def);
  tnode* load = tloadvmtaddrnode_impl->create(ctor_node_create{}, instance);
  run_type_check(load);
  std::unique_ptr<tnode> owner(load);
  std::unique_ptr<tnode> lowered(load->first_pass());
  ASSERT_NE(lowered, nullptr);
  ASSERT_EQ(lowered->nodetype, typeconvn);
  EXPECT_EQ(static_cast<tunarynode*>(lowered.get())->left->nodetype, derefn);
  EXPECT_EQ(static_cast<tunarynode*>(load)->left, nullptr);  // detached
}

TEST_F(NobjcTest, ExportsNameTheClassAndItsVisibleFields) {
  trecordingexportlib library;
  tsavedglobal<texportlib*> saved_library{current_export_library, &library};
  tobjectdef* def = objc_class("NSThing");
  def->external_name = std::make_unique<std::string>("Thing");
  add_field(def, "Count", vis_public);
  add_field(def, "Hidden", vis_private);
  add_field(def, "Secret", vis_strictprivate);
  add_field(def, "Shared", vis_protected);
  export_objc_ivar_symbols(def);
  const std::string prefix = target_info.c_prefix + "OBJC_IVAR_$_Thing.";
  EXPECT_EQ(library.names, (std::vector<std::string>{prefix + "Count", prefix + "Shared"}));

  // On the fragile runtime of every target here the class is exported
  // under one name.
  library.names.clear();
  EXPECT_FALSE(objc_runtime_is_nonfragile());
  export_objc_class_symbols(def);
  EXPECT_EQ(library.names, std::vector<std::string>{".objc_class_name_Thing"});
}

TEST_F(NobjcTest, ClassTableOfAnObjcClassTypeIsWhatClassclassAnswers) {
  tobjectdef* def = objc_class("NSThing");
  auto* classclass = new tprocsym(ctor_sym_create{}, "CLASSCLASS");
  def->member_table->add_symbol(classclass, false);
  tnode* load = tloadvmtaddrnode_impl->create(ctor_node_create{},
                                              ttypenode_impl->create(ctor_node_create{}, def));
  run_type_check(load);
  std::unique_ptr<tnode> owner(load);
  std::unique_ptr<tnode> call(load->first_pass());
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(call->nodetype, calln);
  const auto* made = static_cast<const tcallnode*>(call.get());
  EXPECT_EQ(made->called_procsym, classclass);
  // The method is called on a class-table load made for the call, which is
  // not replaced again.
  ASSERT_NE(made->methodpointer, nullptr);
  ASSERT_EQ(made->methodpointer->nodetype, loadvmtaddrn);
  EXPECT_TRUE(static_cast<const tloadvmtaddrnode*>(made->methodpointer)->for_call);
  EXPECT_EQ(made->methodpointer->first_pass(), nullptr);

  // A class without CLASSCLASS.
  tnode* bare = tloadvmtaddrnode_impl->create(
      ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, objc_class("NSBare")));
  run_type_check(bare);
  std::unique_ptr<tnode> bare_owner(bare);
  expect_internal_error(2011080601, [&] { bare->first_pass(); });
}

TEST_F(NobjcTest, SuperclassOfACategoryReferenceIsTheClassTableOfTheParentsClassTable) {
  tobjectdef* root = objc_class("NSRoot");
  tobjectdef* extended = objc_class("NSThing");
  extended->parent_def = root;
  tobjectdef* category = objc_class("NSThingCategory");
  category->object_options.include(oo_is_classhelper);
  category->extended_def = extended;
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, category));
  std::unique_ptr<tnode> tree(load_objc_superclass(reference));
  // Under the legacy runtime the extended class's parent, and no SUPERCLASS
  // field on top.
  ASSERT_EQ(tree->nodetype, loadvmtaddrn);
  EXPECT_NE(tree->resultdef, nullptr);
  EXPECT_FALSE(static_cast<tloadvmtaddrnode*>(tree.get())->for_call);
  const tnode* inner = static_cast<tunarynode*>(tree.get())->left;
  ASSERT_EQ(inner->nodetype, loadvmtaddrn);
  EXPECT_TRUE(static_cast<const tloadvmtaddrnode*>(inner)->for_call);
  const tnode* type = static_cast<const tunarynode*>(inner)->left;
  ASSERT_EQ(type->nodetype, typen);
  EXPECT_EQ(static_cast<const ttypenode*>(type)->type_def, root);
}

}  // namespace
