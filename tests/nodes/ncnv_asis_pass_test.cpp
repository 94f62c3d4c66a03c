// The type check and the first passes of the is and as operators, on
// operands of class, interface and other types.

#include <gtest/gtest.h>

#include "base/verbose.h"
#include "node_kinds_fixture.h"
#include "nodes/nadd.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"

namespace {

// Runs the type check and first pass of `is` and `as` over a small family of classes, interfaces
// and a record, and inspects messages and resulting trees. checked_node builds a node and checks
// it, which turns an interface on the right into a GUID or name constant. The first pass then
// moves both operands into a helper call or, for a sealed class, an inline test. An `is` node
// returns that tree as its replacement, whereas an `as` node stays in place and keeps it in
// lowered_call. Messages pile up in shared state, so loops clear them before each case.
class NcnvAsisPassTest : public NodeKindsTest {
protected:
  void SetUp() override {
    // Runs first, because the types and symbols made below rely on what the base fixture sets up.
    NodeKindsTest::SetUp();
    // Classes descend from the system unit's TObject, which the helpers take.
    auto* root = static_cast<tobjectdef*>(tobject_def);
    // TFoo and TLeaf both descend from TBase, while TOther hangs directly under the root. TOther
    // and TFoo therefore share an ancestor, yet neither descends from the other, which is what
    // counts as unrelated.
    base = class_type("TBase", root);
    foo = class_type("TFoo", base);
    other = class_type("TOther", root);
    leaf = class_type("TLeaf", base);
    // A sealed class has no descendants, so an instance of it can be tested by comparing one class
    // address instead of walking ancestors.
    leaf->object_options.include(oo_is_sealed);
    bar = interface_type(odt_interfacecom, "IBar", true);
    corba = interface_type(odt_interfacecorba, "ICorba", true);
    record = keep(crecorddef->create(ctor_def_create{}, "TRec", new trecordsymtable("TRec", 0, 1)));
    new_type_symbol("TRec", record);
    // Has to be assigned before the refresh below, which declares the helpers from the types
    // current at that moment.
    tguid_def = keep(crecorddef->create(ctor_def_create{}, "TGUID", new trecordsymtable("TGUID", 0, 1)));
    // The helpers are declared again with the types set here.
    system_unit->refresh();
    // Drops whatever the setup itself reported, so a test starts with an empty message list.
    clear_messages();
  }

  // The type symbol gives the definition a name in `scope`; messages are later expected to show
  // it, as "TOther" or "TFoo".
  tobjectdef* class_type(const char* name, tobjectdef* parent) {
    tobjectdef* def = keep(cobjectdef->create(ctor_def_create{}, odt_class, name, parent, false));
    new_type_symbol(name, def);
    return def;
  }
  tobjectdef* interface_type(tobjecttyp kind, const char* name, bool valid) {
    // COM interfaces descend from the system unit's IUnknown, which the
    // helpers take.
    tobjectdef* parent = kind == odt_interfacecom ? static_cast<tobjectdef*>(iunknown_def) : nullptr;
    tobjectdef* def = keep(cobjectdef->create(ctor_def_create{}, kind, name, parent, false));
    new_type_symbol(name, def);
    // Both identifications are filled in whatever the kind, so tests can see which one is picked:
    // the GUID for COM, the text for CORBA. `valid` changes only the option flag; INoGuid carries
    // a GUID and is still reported with 4083, so the flag decides, not the data.
    def->interface_guid = std::make_unique<tguid>();
    def->interface_guid->d1 = 0xABCD;
    // The text differs from the type's name, "ICorba.id" against "ICorba", so a constant built
    // from the wrong one would be noticed.
    def->interface_guid_text = std::make_unique<std::string>(std::string(name) + ".id");
    if (valid)
      def->object_options.include(oo_has_valid_guid);
    else
      def->object_options.exclude(oo_has_valid_guid);
    return def;
  }
  void new_type_symbol(const char* name, tdef* def) {
    scope->add_symbol(new ttypesym(ctor_sym_create{}, name, def), false);
  }

  // The class reference a class named in the source gives.
  static tnode* class_ref(tdef* class_def) {
    auto* type = static_cast<ttypenode*>(ttypenode_impl->create(ctor_node_create{}, class_def));
    // Set before the type node goes under the address node; type_of leaves it at its default.
    type->type_allowed = true;
    return tloadvmtaddrnode_impl->create(ctor_node_create{}, type);
  }
  // Used for interface operands, which the type check replaces by their identification constant.
  static tnode* type_of(tdef* def) { return ttypenode_impl->create(ctor_node_create{}, def); }

  // An is or as node of the operands, type-checked.
  static std::unique_ptr<tasisnode> checked_node(tnodetype kind, tnode* instance, tnode* type) {
    // The cast gives both branches of the conditional a common type, as the two constructors'
    // results would otherwise differ.
    tnode* node = kind == isn ? static_cast<tnode*>(tisnode_impl->create(ctor_node_create{}, instance, type))
                              : tasnode_impl->create(ctor_node_create{}, instance, type);
    // Owned before the check, which may stop with an internal error.
    std::unique_ptr<tasisnode> owned(static_cast<tasisnode*>(node));
    // Null means the node was not replaced, so `owned` still holds the right object. EXPECT is
    // used because an ASSERT cannot return from a function with a result.
    EXPECT_EQ(owned->check_types(), nullptr);
    return owned;
  }

  // Plain pointers set in SetUp; the definitions themselves are handed to keep().
  tobjectdef* base = nullptr;
  tobjectdef* foo = nullptr;
  tobjectdef* other = nullptr;
  tobjectdef* leaf = nullptr;
  tobjectdef* bar = nullptr;
  tobjectdef* corba = nullptr;
  trecorddef* record = nullptr;
};

// ---------------------------------------------------------------------------
// Type check

TEST_F(NcnvAsisPassTest, TypeCheckReportsOperandsThatCannotBeTested) {
  tobjectdef* no_guid = interface_type(odt_interfacecom, "INoGuid", false);
  tobjectdef* no_name = interface_type(odt_interfacecorba, "INoName", false);
  tobjectdef* constraint = interface_type(odt_interfacecom, "IConstraint", false);
  // The interface is as invalid as INoGuid, so only this option can explain why no message is
  // expected for it.
  constraint->def_options.include(df_genconstraint);
  struct tcase {
    const char* name;
    tdef* instance;
    // A factory rather than a node, because a node is consumed by one check and each row is run
    // twice, for `is` and for `as`.
    std::function<tnode*()> type;
    int32_t message;  // 0: none
    const char* text;
  };
  const tcase cases[] = {
      {"unrelated classes", other, [&] { return class_ref(foo); }, 4039,
       "Class or Object types \"TOther\" and \"TFoo\" are not related"},
      {"a record against a class", record, [&] { return class_ref(foo); }, 4060,
       "Class or COM interface type expected, but got \"TRec\""},
      {"a record against an interface", record, [&] { return type_of(bar); }, 4060, ""},
      {"the constant 5", foo, [&] { return constant(5, longint_def); }, 4041,
       "Class or interface type expected, but got \"LongInt\""},
      {"a COM interface without GUID", foo, [&] { return type_of(no_guid); }, 4083,
       "Interface type INoGuid has no valid GUID"},
      {"a CORBA interface without name", foo, [&] { return type_of(no_name); }, 4135,
       "Interface type INoName has no valid name"},
      {"a constraint type needs no GUID", foo, [&] { return type_of(constraint); }, 0, ""},
      {"a descendant against its ancestor", foo, [&] { return class_ref(base); }, 0, ""},
      {"an ancestor against a descendant", base, [&] { return class_ref(foo); }, 0, ""},
      {"an interface against a class", bar, [&] { return class_ref(foo); }, 0, ""},
  };
  // Ten rows with two operators give twenty checks; both operators must report the same message
  // for the same operands.
  for (tnodetype kind : {isn, asn})
    for (const tcase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (kind == isn ? " (is)" : " (as)"));
      clear_messages();
      auto node = checked_node(kind, var(c.instance), c.type());
      if (c.message == 0) {
        EXPECT_TRUE(shown_messages.empty());
        continue;
      }
      // Comparing the full list also rules out follow-up messages after the first one.
      ASSERT_EQ(message_numbers(), std::vector<int32_t>{c.message});
      // An empty text means that only the number is checked for that row.
      if (c.text[0] != '\0') {
        EXPECT_NE(shown_messages[0].text.find(c.text), std::string::npos) << shown_messages[0].text;
      }
    }
}

TEST_F(NcnvAsisPassTest, TypeCheckGivesResultTypesAndIdentifications) {
  struct tcase {
    const char* name;
    tnodetype kind;
    tdef* instance;
    std::function<tnode*()> type;
    tdef* result;
    // The node kind expected on the right after the check, not the kind that was passed in:
    // type_of(bar) goes in as a type node and comes out as guidconstn.
    tnodetype right_kind;
  };
  const tcase cases[] = {
      {"is class", isn, base, [&] { return class_ref(foo); }, boolean_def, loadvmtaddrn},
      {"as class", asn, base, [&] { return class_ref(foo); }, foo, loadvmtaddrn},
      {"is COM interface", isn, foo, [&] { return type_of(bar); }, boolean_def, guidconstn},
      {"as COM interface", asn, foo, [&] { return type_of(bar); }, bar, guidconstn},
      {"as CORBA interface", asn, foo, [&] { return type_of(corba); }, corba, stringconstn},
      {"interface value as interface", asn, bar, [&] { return type_of(bar); }, bar, guidconstn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    auto node = checked_node(c.kind, var(c.instance), c.type());
    EXPECT_TRUE(shown_messages.empty());
    // `is` gives Boolean whatever the operands; `as` gives the type on its right, so TBase as TFoo
    // has type TFoo.
    EXPECT_EQ(node->resultdef, c.result);
    EXPECT_EQ(node->right->nodetype, c.right_kind);
    if (c.right_kind == guidconstn) {
      // The rows with a GUID all name IBar, so its GUID is the one value to compare with.
      EXPECT_EQ(static_cast<tguidconstnode*>(node->right)->value, *bar->interface_guid);
    }
    if (c.right_kind == stringconstn) {
      // The CORBA name, as a ShortString.
      EXPECT_EQ(static_cast<tstringconstnode*>(node->right)->value_as_string(), "ICorba.id");
      EXPECT_EQ(node->right->resultdef, shortstring_def);
    }
  }
}

TEST_F(NcnvAsisPassTest, InterfaceWithoutIdentificationIsAnInternalError) {
  tobjectdef* com = interface_type(odt_interfacecom, "IBare", true);
  // The valid flag stays set, so the check gets past the user-level message and meets the missing
  // GUID. The CORBA case below does the same with the name, and each has its own error number.
  com->interface_guid.reset();
  tobjectdef* named = interface_type(odt_interfacecorba, "IBareName", true);
  named->interface_guid_text.reset();
  expect_internal_error(201006132, [&] { checked_node(isn, var(foo), type_of(com)); });
  expect_internal_error(201006131, [&] { checked_node(isn, var(foo), type_of(named)); });
}

// ---------------------------------------------------------------------------
// First pass of is

TEST_F(NcnvAsisPassTest, IsOfClassesCallsTheHelperWithClassThenInstance) {
  auto node = checked_node(isn, var(base), class_ref(foo));
  tnode* type = node->right;
  tnode* instance = node->left;
  // The pointers were saved just above because the pass takes the operands out of the node. The
  // returned tree is a separate object with its own owner.
  std::unique_ptr<tnode> result(node->first_pass());
  EXPECT_EQ(as_call(result.get())->routine_name(), "zek_do_is");
  // The helper's result is Boolean.
  tnode* slot = result.release();
  // The check works on `slot` and may leave another node there, so ownership is given up before it
  // and taken back from `slot` afterwards.
  run_type_check(slot);
  result.reset(slot);
  EXPECT_EQ(result->resultdef, boolean_def);
  const tcallnode* call = as_call(result.get());
  ASSERT_EQ(call->parameter_count(), 2);
  // The arguments, converted to the helper's TClass and TObject.
  auto unconverted = [](tnode* value) {
    while (value->nodetype == typeconvn) value = static_cast<ttypeconvnode*>(value)->left;
    // Peels off the conversions that the type check put around the arguments, so the original
    // nodes can be compared by address.
    return value;
  };
  // The class comes first and the instance second, the opposite of the interface helpers, which
  // take the instance first.
  EXPECT_EQ(unconverted(call->parameter_value(0)), type);
  EXPECT_EQ(unconverted(call->parameter_value(1)), instance);
  EXPECT_TRUE(type->flags.contains(nf_ignore_for_wpo));
  // The operands now belong to the call; pointers left here would have them freed twice.
  EXPECT_EQ(node->left, nullptr);
  EXPECT_EQ(node->right, nullptr);
}

TEST_F(NcnvAsisPassTest, IsOfASealedClassIsAnInlineTest) {
  // A simple instance is read twice; the test has no helper call.
  auto node = checked_node(isn, var(leaf), class_ref(leaf));
  std::unique_ptr<tnode> result(node->first_pass());
  // Expected shape: (instance <> nil) and (class of instance = TLeaf). The nil test is on the
  // left, so short-circuit evaluation keeps the right side from reading the class of a nil
  // instance.
  ASSERT_EQ(result->nodetype, andn);
  EXPECT_FALSE(tree_contains_node_kind(result.get(), tnodetypeset{calln}));
  auto* both = static_cast<tbinarynode*>(result.get());
  ASSERT_EQ(both->left->nodetype, unequaln);
  EXPECT_EQ(static_cast<tbinarynode*>(both->left)->left->nodetype, loadn);
  EXPECT_EQ(static_cast<tbinarynode*>(both->left)->right->nodetype, niln);
  ASSERT_EQ(both->right->nodetype, equaln);
  auto* same_class = static_cast<tbinarynode*>(both->right);
  ASSERT_EQ(same_class->left->nodetype, loadvmtaddrn);
  // This is the second read of the instance, harmless for a plain variable but not for a call,
  // hence the temp in the next case.
  EXPECT_EQ(static_cast<tunarynode*>(same_class->left)->left->nodetype, loadn);
  EXPECT_EQ(same_class->right->nodetype, loadvmtaddrn);

  // A call is evaluated once, into a temp; the test's value goes through a
  // temp of its own, so that the instance's temp is released only after
  // the test has read it twice.
  auto called = checked_node(isn, call_of(leaf), class_ref(leaf));
  std::unique_ptr<tnode> block(called->first_pass());
  ASSERT_EQ(block->nodetype, blockn);
  std::vector<tnodetype> kinds;
  std::vector<ttempdeletenode*> deletes;
  // A statement node holds its action in `left` and the next statement in `right`; the block's
  // `left` is the first of them.
  for (tnode* s = static_cast<tunarynode*>(block.get())->left; s != nullptr;
       s = static_cast<tbinarynode*>(s)->right) {
    tnode* statement = static_cast<tunarynode*>(s)->left;
    // Empty statements do nothing, so they are left out of the expected sequence.
    if (statement->nodetype == nothingn) continue;
    kinds.push_back(statement->nodetype);
    if (statement->nodetype == tempdeleten)
      deletes.push_back(static_cast<ttempdeletenode*>(statement));
  }
  // Two temps are created, then the instance and the test result are assigned, then both temps are
  // deleted, and the closing reference supplies the block's value.
  EXPECT_EQ(kinds, (std::vector<tnodetype>{tempcreaten, tempcreaten, assignn, assignn,
                                           tempdeleten, tempdeleten, temprefn}));
  ASSERT_EQ(deletes.size(), 2u);
  // The first delete ends the instance's temp for good. The second only releases the result's temp
  // to normal, because the reference after it still reads the value.
  EXPECT_FALSE(deletes[0]->release_to_normal);
  EXPECT_TRUE(deletes[1]->release_to_normal);
  EXPECT_NE(deletes[0]->tempinfo, deletes[1]->tempinfo);

  // A descendant's instance may be of another class: the helper decides.
  auto wider = checked_node(isn, var(base), class_ref(leaf));
  // TLeaf is sealed here too; what differs from the inline case is that the variable is declared
  // as TBase.
  std::unique_ptr<tnode> helper(wider->first_pass());
  EXPECT_EQ(as_call(helper.get())->routine_name(), "zek_do_is");
}

TEST_F(NcnvAsisPassTest, IsWithInterfacesCallsTheHelperOfTheOperandKinds) {
  struct tcase {
    tdef* instance;
    std::function<tnode*()> type;
    const char* helper;
    tnodetype identification;
  };
  // The helper depends on both sides: class or interface on the left, and GUID, name or class on
  // the right.
  const tcase cases[] = {
      {foo, [&] { return type_of(bar); }, "zek_class_is_intf", guidconstn},
      {foo, [&] { return type_of(corba); }, "zek_class_is_corbaintf", stringconstn},
      {bar, [&] { return class_ref(foo); }, "zek_intf_is_class", loadvmtaddrn},
      {bar, [&] { return type_of(bar); }, "zek_intf_is", guidconstn},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.helper);
    clear_messages();
    auto node = checked_node(isn, var(c.instance), c.type());
    ASSERT_TRUE(shown_messages.empty());
    tnode* instance = node->left;
    std::unique_ptr<tnode> result(node->first_pass());
    // The helper's result comes wrapped in an internal conversion, unlike the class-to-class case,
    // where the call itself is returned.
    ASSERT_EQ(result->nodetype, typeconvn);
    EXPECT_TRUE(result->flags.contains(nf_internal));
    const tcallnode* call = as_call(static_cast<tunarynode*>(result.get())->left);
    EXPECT_EQ(call->routine_name(), c.helper);
    ASSERT_EQ(call->parameter_count(), 2);
    // The test has run no type check on this call, so the instance can be compared directly,
    // without peeling conversions.
    EXPECT_EQ(call->parameter_value(0), instance);
    EXPECT_EQ(call->parameter_value(1)->nodetype, c.identification);
  }
}

// ---------------------------------------------------------------------------
// First pass of as

TEST_F(NcnvAsisPassTest, AsKeepsItselfAndLowersOnce) {
  struct tcase {
    const char* name;
    tdef* instance;
    std::function<tnode*()> type;
    const char* helper;
    tdef* result;
  };
  const tcase cases[] = {
      {"class as class", base, [&] { return class_ref(foo); }, "zek_do_as", foo},
      {"interface as interface", bar, [&] { return type_of(bar); }, "zek_intf_as", bar},
      {"class as interface", foo, [&] { return type_of(bar); }, "zek_class_as_intf", bar},
      {"class as CORBA interface", foo, [&] { return type_of(corba); }, "zek_class_as_corbaintf",
       corba},
      {"interface as class", bar, [&] { return class_ref(foo); }, "zek_intf_as_class", foo},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_messages();
    auto node = checked_node(asn, var(c.instance), c.type());
    auto* as_node = static_cast<tasnode*>(node.get());
    tnode* type = node->right;
    // Null tells the caller to keep the `as` node; the call that does the work is found in
    // lowered_call.
    EXPECT_EQ(node->first_pass(), nullptr);
    EXPECT_TRUE(shown_messages.empty());
    // `type` was saved before the pass and is still valid, since the lowered call has taken it
    // over.
    EXPECT_TRUE(type->flags.contains(nf_ignore_for_wpo));
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    tnode* lowered = as_node->lowered_call;
    ASSERT_NE(lowered, nullptr);
    EXPECT_EQ(lowered->resultdef, c.result);
    // The `as` node stays in the tree, so it must announce the same result location as the call
    // that produces its value.
    EXPECT_EQ(node->expectloc, lowered->expectloc);
    const tnode* call = lowered;
    // A conversion to the target type may or may not remain around the call; either shape is
    // accepted, but one that remains must be marked internal.
    if (lowered->nodetype == typeconvn) {
      EXPECT_TRUE(lowered->flags.contains(nf_internal));
      call = static_cast<tunarynode*>(lowered)->left;
    }
    EXPECT_EQ(as_call(call)->routine_name(), c.helper);
    // A second first pass builds nothing new.
    EXPECT_EQ(node->first_pass(), nullptr);
    // Both operands are gone after the first pass, so a repeated pass must return early on the
    // existing call; the same address proves that nothing was rebuilt.
    EXPECT_EQ(as_node->lowered_call, lowered);
  }
}

// Checks the argument order of the interface helper: value at index 0, GUID at index 1.
TEST_F(NcnvAsisPassTest, InterfaceAsInterfacePassesValueThenGuid) {
  tnode* value = var(bar);
  auto node = checked_node(asn, value, type_of(bar));
  ASSERT_EQ(node->first_pass(), nullptr);
  // The conversion to IBar of the helper's result, which the conversion's
  // own passes drop as the call is typed IBar already.
  const tnode* lowered = static_cast<tasnode*>(node.get())->lowered_call;
  EXPECT_EQ(lowered->resultdef, bar);
  // Steps over the conversion only if it is there, so the test does not depend on whether it was
  // dropped.
  if (lowered->nodetype == typeconvn) lowered = static_cast<const tunarynode*>(lowered)->left;
  const tcallnode* call = as_call(lowered);
  EXPECT_EQ(call->routine_name(), "zek_intf_as");
  ASSERT_EQ(call->parameter_count(), 2);
  // The value, converted to the helper's IUnknown.
  const tnode* passed = call->parameter_value(0);
  while (passed->nodetype == typeconvn) passed = static_cast<const tunarynode*>(passed)->left;
  // Below the conversions lies the plain variable load, so the value is passed straight from the
  // operand.
  EXPECT_EQ(passed->nodetype, loadn);
  ASSERT_EQ(call->parameter_value(1)->nodetype, guidconstn);
  // The GUID is compared by content with IBar's own, since the constant node holds a value and not
  // the definition's pointer.
  EXPECT_EQ(static_cast<const tguidconstnode*>(call->parameter_value(1))->value, *bar->interface_guid);
}

}  // namespace
