// The node trees of the Objective-C helpers: the ISA and SUPERCLASS fields
// of OBJC_OBJECT, the superclass of a message to super under the legacy
// runtime (the one of every target here) and the non-fragile one, the
// class reference of an Objective-C class instance, the protocol
// expression and the names an Objective-C class exports.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "link/link.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/nobjc.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symstack.h"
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

  // The type-checked class load of a new instance of the class.
  tnode* class_load_of_instance(tobjectdef* def, tnode*& instance) {
    instance = var(def);
    tnode* load = tloadvmtaddrnode_impl->create(ctor_node_create{}, instance);
    run_type_check(load);
    return load;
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

  // The unit OBJC with the runtime routines the nodes call, each taking the
  // external name of a class or protocol (or an object) and answering ID,
  // on the scope stack.
  void provide_objc_unit() {
    objc_unit = new tglobalsymtable("OBJC", module->unit_index);
    for (const char* name : {"OBJC_GETPROTOCOL", "OBJC_GETMETACLASS", "OBJECT_GETCLASS"}) {
      auto* sym = new tprocsym(ctor_sym_create{}, name);
      objc_unit->add_symbol(sym, false);
      auto* def = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
      objc_unit->add_def(def);
      def->proc_sym = sym;
      def->return_def = objc_id_def;
      tdef* argument = std::string(name) == "OBJECT_GETCLASS" ? objc_id_def : shortstring_def;
      def->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, "a", 1, vs_const, argument, tvaroptions{}),
          false);
      def->rebuild_param_list();
      sym->overloads.append(def);
    }
    symtable_stack->push(objc_unit);
  }
  void TearDown() override {
    if (objc_unit != nullptr) {
      symtable_stack->pop(objc_unit);
      objc_unit->release();
    }
    NodeKindsTest::TearDown();
  }
  // The routine of unit OBJC that the call calls.
  static std::string called_routine(const tnode* node) {
    if (node == nullptr || node->nodetype != calln) return "(no call)";
    const auto* call = static_cast<const tcallnode*>(node);
    if (call->procsym_table == nullptr || call->procsym_table->name != "OBJC")
      return "(not of OBJC)";
    return call->called_procsym->real_name;
  }
  // The one argument of the call, a string constant.
  static std::string string_argument(const tnode* node) {
    const auto* call = static_cast<const tcallnode*>(node);
    const tnode* argument = static_cast<const tcallparanode*>(call->left)->left;
    if (argument->nodetype == typeconvn) argument = static_cast<const tunarynode*>(argument)->left;
    if (argument->nodetype != stringconstn) return "(not a string)";
    return static_cast<const tstringconstnode*>(argument)->value_as_string();
  }

  tdef* pointer_to_object = nullptr;
  TSymtable* objc_unit = nullptr;
  tsavedglobal<tdef*> saved_object{objc_object_def};
  tsavedglobal<tdef*> saved_id{objc_id_def};
  tsavedglobal<tdef*> saved_protocol{objc_protocol_def};
  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<tmodeswitches> saved_modes{active_settings.mode_switch_set};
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
  tnode* instance = nullptr;
  std::unique_ptr<tnode> owner(class_load_of_instance(objc_class("NSThing"), instance));
  tnode* load = owner.get();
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

TEST_F(NobjcTest, ProtocolExpressionAsksTheRuntimeForTheProtocolByItsExternalName) {
  provide_objc_unit();
  active_settings.mode_switch_set.include(m_objectivec1);
  objc_protocol_def = objc_class("Protocol");
  auto* protocol =
      keep(cobjectdef->create(ctor_def_create{}, odt_objcprotocol, "NSCopying", nullptr, false));
  protocol->external_name = std::make_unique<std::string>("NSCopyingProto");
  tnode* node =
      new tobjcprotocolnode(ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, protocol));
  std::unique_ptr<tnode> owner(node);
  run_type_check(node);
  EXPECT_EQ(node->resultdef, objc_protocol_def);
  EXPECT_TRUE(message_numbers().empty());
  std::unique_ptr<tnode> call(node->first_pass());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(called_routine(call.get()), "OBJC_GETPROTOCOL");
  EXPECT_EQ(string_argument(call.get()), "NSCopyingProto");
  // Typed as the class Protocol, not as what the routine declares.
  EXPECT_EQ(call->resultdef, objc_protocol_def);
}

TEST_F(NobjcTest, SuperclassOfAClassReferenceIsTheMetaclassTheRuntimeNames) {
  provide_objc_unit();
  tobjectdef* def = objc_class("NSThing");
  def->external_name = std::make_unique<std::string>("Thing");
  tdef* reference = keep(cclassrefdef->create(ctor_def_create{}, def));
  // The legacy runtime of every target here reads the metaclass's
  // SUPERCLASS field; the non-fragile runtime takes the metaclass itself.
  struct tcase {
    tsystem system;
    bool superclass_field;
  } cases[] = {{system_wasm32_wasip1, true}, {system_x86_64_darwin, false}};
  for (const tcase& c : cases) {
    target_info.system = c.system;
    std::unique_ptr<tnode> tree(load_objc_superclass(reference));
    ASSERT_NE(tree->resultdef, nullptr) << c.system;
    const tnode* call = tree.get();
    if (c.superclass_field) {
      ASSERT_EQ(tree->nodetype, subscriptn) << c.system;
      EXPECT_EQ(static_cast<tsubscriptnode*>(tree.get())->field->real_name, "SUPERCLASS");
      const tnode* deref = static_cast<tunarynode*>(tree.get())->left;
      ASSERT_EQ(deref->nodetype, derefn);
      call = static_cast<const tunarynode*>(deref)->left;
      // The conversion to ID, unless the type check found none needed.
      if (call->nodetype == typeconvn) call = static_cast<const tunarynode*>(call)->left;
    }
    EXPECT_EQ(called_routine(call), "OBJC_GETMETACLASS") << c.system;
    EXPECT_EQ(string_argument(call), "Thing") << c.system;
  }
}

TEST_F(NobjcTest, ClassOfAnObjcInstanceOnTheNonfragileRuntimeIsAskedOfTheRuntime) {
  provide_objc_unit();
  target_info.system = system_aarch64_darwin;
  tnode* instance = nullptr;
  std::unique_ptr<tnode> owner(class_load_of_instance(objc_class("NSThing"), instance));
  tnode* load = owner.get();
  std::unique_ptr<tnode> lowered(load->first_pass());
  ASSERT_NE(lowered, nullptr);
  // OBJECT_GETCLASS(instance), converted explicitly to the class reference.
  ASSERT_EQ(lowered->nodetype, typeconvn);
  const auto* conversion = static_cast<const ttypeconvnode*>(lowered.get());
  EXPECT_EQ(conversion->totypedef, load->resultdef);
  EXPECT_TRUE(conversion->flags.contains(nf_explicit));
  EXPECT_FALSE(conversion->flags.contains(nf_internal));
  const tnode* call = conversion->left;
  EXPECT_EQ(called_routine(call), "OBJECT_GETCLASS");
  EXPECT_EQ(static_cast<const tcallparanode*>(static_cast<const tcallnode*>(call)->left)->left,
            instance);
  EXPECT_EQ(static_cast<tunarynode*>(load)->left, nullptr);  // detached
}

}  // namespace
