// Call and argument nodes: runtime helpers by name, the stream form, copies
// and the argument chain.

#include <set>
#include <string_view>

#include "base/comphook.h"
#include "node_kinds_fixture.h"
#include "nodes/nrtl.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "tests/support/internal_errors.h"

namespace {

// Builds call nodes by helper name, unit routine name or method name, then checks what they
// resolved to and how they survive streaming, cloning and type forcing. The fixture helpers first
// plant routines in `scope`, or a class with its own member table, and the tests then look them up
// through the node constructors. Failures end in one of two ways: a missing routine shows a
// message and aborts, while a misuse of the node layer raises an internal error. Arguments travel
// as a chain that starts with the last one, so anything that reads a chain head directly must
// allow for that order.
class NcalTest : public NodeKindsTest {
protected:
  // A routine of the system unit (the current module's table) under its
  // lower-case name, with one overload returning `result`.
  tprocsym* routine_returning(const std::string& name, tdef* result) {
    // The name goes in with a leading "$", yet tests look it up without it and in lower case, as
    // in "zek_by_value". Contrast "Run" in a_class, which has no "$" and is looked up as "RUN".
    auto* sym = new tprocsym(ctor_sym_create{}, "$" + name);
    scope->add_symbol(sym, false);
    auto* def = keep(new tprocdef(2, false));
    // The declared result must be set, as the typed call forms are tested by how a forced type
    // compares with it.
    def->return_def = result;
    // Symbol and definition point at each other: the definition names its symbol here, and the
    // next line lists it as the symbol's single overload.
    def->proc_sym = sym;
    sym->overloads.append(def);
    return sym;
  }
  tdef* shortstring() {
    return keep(cstringdef->create(ctor_def_create_short_string_type{}, uint8_t{255}, false));
  }
  tdef* ansistring() {
    return keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{65001}, false));
  }
  // A class with a method "RUN", a field-like type member "VMTDEF", and a
  // descendant that declares neither.
  tobjectdef* a_class() {
    // No parent is given, so a lookup that climbs from a descendant ends at this class.
    tobjectdef* klass = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TK", nullptr, false));
    // Each call of a_class replaces run_method, so comparisons with it hold only for the class
    // made last.
    run_method = new tprocsym(ctor_sym_create{}, "Run");
    klass->member_table->add_symbol(run_method, false);
    // This member can be found by name but is no routine, which separates "wrong kind of member"
    // from "no such member" in the error test.
    klass->member_table->add_symbol(new ttypesym(ctor_sym_create{}, "VMTDEF", longint_def), false);
    return klass;
  }
  // Null until a_class() has run.
  tprocsym* run_method = nullptr;
};

// The first argument becomes the tail and the second the returned head: two_arguments(1, 2) gives
// 2 -> 1 -> null. Callers pass arguments in source order and leave the reversal to this function.
tnode* two_arguments(tnode* first, tnode* second) {
  // The chain holds the last argument first.
  return tcallparanode_impl->create(ctor_node_create{}, second,
                                    tcallparanode_impl->create(ctor_node_create{}, first, nullptr));
}

TEST_F(NcalTest, MissingHelperIsFatal6046NamingIt) {
  EXPECT_THROW(tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_missing",
                                      nullptr),
               ECompilerAbort);
  // Stops the test before back() would be called on an empty list.
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, 6046);
  // The quotes belong to the searched text, so the name has to appear whole and delimited, not
  // merely as part of a longer word.
  EXPECT_NE(shown_messages.back().text.find("\"zek_missing\""), std::string::npos);
}

TEST_F(NcalTest, EveryTableEntryIsFound) {
  // The loop runs over the table itself, so a newly added row is covered without touching the
  // test. Arguments are null because only the lookup matters.
  for (const truntime_helper& helper : runtime_helper_table) {
    std::unique_ptr<tnode> call(tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                       std::string(helper.name), nullptr));
    EXPECT_EQ(static_cast<tcallnode*>(call.get())->routine_name(), helper.name);
  }
}

// Each helper is declared once: a second row of a name would give the
// system unit a second, possibly different, declaration of it.
TEST(RuntimeHelperTable, EachNameOnce) {
  std::set<std::string_view> names;
  // insert() reports false in `second` when the name is already in the set, so the repeated name
  // is the one printed.
  for (const truntime_helper& helper : runtime_helper_table)
    EXPECT_TRUE(names.insert(helper.name).second) << helper.name;
}

TEST_F(NcalTest, CallWithFlagsIntrinsicInitBlockAndTwoArgumentsRoundTrips) {
  // The code 17 is only carried along and compared again after loading; the argument chain gives
  // the stream a nested tree to write.
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create_builtin_helper_call{}, 17, "zek_div_int64",
      two_arguments(constant(1, int64_def), constant(2, int64_def))));
  // Flags are set by hand on top of those from the constructor, so that the later comparison
  // covers the whole set.
  call->callflags.include(cnf_member_call);
  call->callflags.include(cnf_no_convert_procvar);
  call->callinitblock = constant(3, longint_def);
  // The original stays owned to the end of the test, because the loaded copy is compared with it
  // field by field.
  std::unique_ptr<tnode> owned(call);
  std::unique_ptr<tnode> back = round_trip(call);
  auto* loaded = static_cast<tcallnode*>(back.get());
  // A pointer comparison: loading must lead back to the same symbol object, not to an equal copy
  // of it.
  EXPECT_EQ(loaded->called_procsym, call->called_procsym);
  // The subtrees are compared before the whole node, so a failure shows which part was lost.
  EXPECT_TRUE(nodes_equal(call->left, loaded->left));
  EXPECT_TRUE(nodes_equal(call->callinitblock, loaded->callinitblock));
  EXPECT_TRUE(nodes_equal(call, back.get()));
  EXPECT_EQ(loaded->callflags, call->callflags);
  EXPECT_EQ(loaded->intrinsiccode, 17);
  EXPECT_EQ(loaded->parameter_count(), 2);
  EXPECT_NE(loaded->callinitblock, nullptr);
  EXPECT_EQ(loaded->procsym_table, call->procsym_table);
}

TEST_F(NcalTest, CopiesOwnTheirTreesAndDifferOnlyByForcedType) {
  auto* typed = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create_compiler_routine_call_typed{}, "zek_rangeerror", nullptr, longint_def));
  std::unique_ptr<tnode> a(typed);
  // Both calls are freed separately, so the clone must not share owned nodes with its source.
  std::unique_ptr<tnode> b(typed->clone());
  EXPECT_TRUE(nodes_equal(a.get(), b.get()));
  // Nothing else is changed between the two comparisons, so the inequality can come only from the
  // forced type.
  static_cast<tcallnode*>(b.get())->result_typedef = int64_def;
  EXPECT_FALSE(nodes_equal(a.get(), b.get()));
}

TEST_F(NcalTest, MethodCallByNameOnAnInstanceOrAClassReference) {
  tobjectdef* klass = a_class();
  // TChild declares no members, so "RUN" can be found only by going up to its parent.
  tobjectdef* child =
      keep(cobjectdef->create(ctor_def_create{}, odt_class, "TChild", klass, false));
  struct tcase {
    const char* what;
    tdef* instance_type;
  } cases[] = {
      {"instance", klass},
      {"class reference", keep(cclassrefdef->create(ctor_def_create{}, klass))},
      {"descendant's instance (inherited method)", child},
      {"descendant's class reference", keep(cclassrefdef->create(ctor_def_create{}, child))},
  };
  int32_t id = 1;
  for (const tcase& c : cases) {
    // The raw pointer is kept for the identity check below; the call node takes the instance over,
    // so it is not deleted here.
    tnode* instance = var(c.instance_type, id++);
    std::unique_ptr<tnode> call(tcallnode_impl->create(ctor_node_create_method_call_by_name{},
                                                       instance, "RUN",
                                                       two_arguments(constant(1, longint_def),
                                                                     constant(2, longint_def))));
    auto* node = static_cast<tcallnode*>(call.get());
    EXPECT_EQ(node->called_procsym, run_method) << c.what;
    // The table is that of the class declaring the method, even when the instance is a TChild.
    EXPECT_EQ(node->procsym_table, klass->member_table) << c.what;
    // The instance is the method pointer, already type-checked.
    ASSERT_EQ(node->methodpointer, instance) << c.what;
    EXPECT_EQ(node->methodpointer->resultdef, c.instance_type) << c.what;
    EXPECT_EQ(node->parameter_count(), 2) << c.what;
    EXPECT_TRUE(node->callflags.contains(cnf_return_value_used)) << c.what;
    // This untyped form must leave the flag clear; the typed form after the loop must set it along
    // with the type.
    EXPECT_FALSE(node->callflags.contains(cnf_typedefset)) << c.what;
  }
  std::unique_ptr<tnode> typed(tcallnode_impl->create(
      ctor_node_create_method_call_by_name_typed{}, var(klass, id++), "RUN", nullptr, int64_def));
  EXPECT_EQ(static_cast<tcallnode*>(typed.get())->result_typedef, int64_def);
  EXPECT_TRUE(static_cast<tcallnode*>(typed.get())->callflags.contains(cnf_typedefset));
}

TEST_F(NcalTest, MethodCallByNameOfAMissingOrNonRoutineMemberIsAnInternalError) {
  tobjectdef* klass = a_class();
  // A member that is not a routine, a name not declared, and an instance
  // that is not a structure at all.
  struct tcase {
    const char* name;
    tdef* instance_type;
  } cases[] = {{"VMTDEF", klass}, {"STOP", klass}, {"RUN", longint_def}};
  int32_t id = 1;
  for (const tcase& c : cases)
    expect_internal_error(ie_call_method_by_name_missing, [&] {
      // The delete matters only if no error is raised: it then frees the node that was wrongly
      // created.
      delete tcallnode_impl->create(ctor_node_create_method_call_by_name{},
                                    var(c.instance_type, id++), c.name, nullptr);
    });
}

TEST_F(NcalTest, UnitRoutineCallTypedForcesTheResultAndMissingRoutineIsFatal6046) {
  std::unique_ptr<tnode> call(tcallnode_impl->create(
      ctor_node_create_unit_routine_call_typed{}, scope->name, "zek_rangeerror", nullptr,
      int64_def));
  auto* node = static_cast<tcallnode*>(call.get());
  EXPECT_EQ(node->routine_name(), "zek_rangeerror");
  // The unit is given by name, and the call must end up with the table of that very unit.
  EXPECT_EQ(node->procsym_table, scope);
  EXPECT_EQ(node->result_typedef, int64_def);
  EXPECT_TRUE(node->callflags.contains(cnf_typedefset));
  EXPECT_TRUE(node->callflags.contains(cnf_return_value_used));

  EXPECT_THROW(tcallnode_impl->create(ctor_node_create_unit_routine_call_typed{}, scope->name,
                                      "zek_nothere", nullptr, int64_def),
               ECompilerAbort);
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, 6046);
  // Here the message names the routine with its unit in front, unlike the helper form, which shows
  // the bare name.
  EXPECT_NE(shown_messages.back().text.find("\"" + scope->name + ".zek_nothere\""),
            std::string::npos);
}

TEST_F(NcalTest, TypedCallsCheckTheForcedResultTravelsLikeTheDeclaredOne) {
  routine_returning("zek_by_value", longint_def);
  routine_returning("zek_by_address", shortstring());
  // Whether the forced type is accepted, for the helper form (internal
  // error 2001082911) and the unit-routine form (200108291) alike.
  struct tcase {
    const char* routine;
    tdef* forced;
    bool accepted;
  } cases[] = {
      {"zek_by_value", int64_def, true},       // both in a register
      {"zek_by_value", shortstring(), false},  // value against hidden parameter
      {"zek_by_address", ansistring(), true},  // both through a hidden parameter
      {"zek_by_address", longint_def, false},  // hidden parameter against value
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.routine);
    // Creating the node is the whole check. Accepted rows delete the result; in refused rows the
    // error leaves before the delete.
    auto helper = [&] {
      delete tcallnode_impl->create(ctor_node_create_compiler_routine_call_typed{}, c.routine,
                                    nullptr, c.forced);
    };
    auto unit_routine = [&] {
      delete tcallnode_impl->create(ctor_node_create_unit_routine_call_typed{}, scope->name,
                                    c.routine, nullptr, c.forced);
    };
    if (c.accepted) {
      helper();
      unit_routine();
    } else {
      // Each form raises its own error, so both are run: a check dropped from one of them would
      // not be hidden by the other.
      expect_internal_error(ie_call_forced_result_passing_helper, helper);
      expect_internal_error(ie_call_forced_result_passing_unit, unit_routine);
    }
  }
}

TEST_F(NcalTest, InvertParameterOrderReversesTheChain) {
  tnode* chain = two_arguments(constant(1, longint_def), constant(2, longint_def));
  // The result is 2 for a chain of two arguments. The head held 2 before the call and must hold 1
  // afterwards, so `chain` reads 1 -> 2.
  EXPECT_EQ(invert_parameter_order(chain), 2);
  EXPECT_EQ(static_cast<tordconstnode*>(static_cast<tcallparanode*>(chain)->left)->value.svalue(),
            1);
  delete chain;
}

TEST_F(NcalTest, ListCheckMarksCurrencyAndSingleNodeChecksAreInternalErrors) {
  tnode* chain = tcallparanode_impl->create(ctor_node_create{}, var(s64currency_def), nullptr);
  // Checking goes through the list form, which marks the argument node itself, not just its value,
  // as currency.
  static_cast<tcallparanode*>(chain)->check_list_types();
  EXPECT_TRUE(chain->flags.contains(nf_is_currency));
  // Argument nodes refuse the ordinary single-node check, so code that walks a tree has to treat
  // them apart.
  expect_internal_error(ie_callpara_check_types, [&] { chain->check_types(); });
  delete chain;
}

}  // namespace
