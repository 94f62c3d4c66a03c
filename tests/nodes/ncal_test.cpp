// Call and argument nodes: runtime helpers by name, the stream form, copies
// and the argument chain.

#include "base/comphook.h"
#include "node_kinds_fixture.h"
#include "nodes/nrtl.h"

namespace {

class NcalTest : public NodeKindsTest {};

tnode* two_arguments(tnode* first, tnode* second) {
  // The chain holds the last argument first.
  return tcallparanode_impl->create(ctor_node_create{}, second,
                                    tcallparanode_impl->create(ctor_node_create{}, first, nullptr));
}

TEST_F(NcalTest, MissingHelperIsFatal6046NamingIt) {
  EXPECT_THROW(tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, "zek_missing",
                                      nullptr),
               ECompilerAbort);
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, 6046);
  EXPECT_NE(shown_messages.back().text.find("\"zek_missing\""), std::string::npos);
}

TEST_F(NcalTest, EveryTableEntryIsFound) {
  for (const truntime_helper& helper : runtime_helper_table) {
    std::unique_ptr<tnode> call(tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                                       std::string(helper.name), nullptr));
    EXPECT_EQ(static_cast<tcallnode*>(call.get())->routine_name(), helper.name);
  }
}

TEST_F(NcalTest, CallWithFlagsIntrinsicInitBlockAndTwoArgumentsRoundTrips) {
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create_builtin_helper_call{}, 17, "zek_div_int64",
      two_arguments(constant(1, int64_def), constant(2, int64_def))));
  call->callflags.include(cnf_member_call);
  call->callflags.include(cnf_no_convert_procvar);
  call->callinitblock = constant(3, longint_def);
  std::unique_ptr<tnode> owned(call);
  std::unique_ptr<tnode> back = round_trip(call);
  auto* loaded = static_cast<tcallnode*>(back.get());
  EXPECT_EQ(loaded->called_procsym, call->called_procsym);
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
  std::unique_ptr<tnode> b(typed->clone());
  EXPECT_TRUE(nodes_equal(a.get(), b.get()));
  static_cast<tcallnode*>(b.get())->result_typedef = int64_def;
  EXPECT_FALSE(nodes_equal(a.get(), b.get()));
}

TEST_F(NcalTest, InvertParameterOrderReversesTheChain) {
  tnode* chain = two_arguments(constant(1, longint_def), constant(2, longint_def));
  EXPECT_EQ(invert_parameter_order(chain), 2);
  EXPECT_EQ(static_cast<tordconstnode*>(static_cast<tcallparanode*>(chain)->left)->value.svalue(),
            1);
  delete chain;
}

TEST_F(NcalTest, ListCheckMarksCurrencyAndSingleNodeChecksAreInternalErrors) {
  tnode* chain = tcallparanode_impl->create(ctor_node_create{}, var(s64currency_def), nullptr);
  static_cast<tcallparanode*>(chain)->check_list_types();
  EXPECT_TRUE(chain->flags.contains(nf_is_currency));
  expect_internal_error(ie_callpara_check_types, [&] { chain->check_types(); });
  delete chain;
}

}  // namespace
