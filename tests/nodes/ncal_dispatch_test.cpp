// Late-bound calls on variants and dispatch interfaces, read through the
// call descriptor the typed-constant builder wrote and the block the
// lowering answers, and the Objective-C message send's refusals.

#include <string>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "asmlists/aasmdata.h"
#include "base/comphook.h"
#include "base/globals.h"
#include "node_kinds_fixture.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncon.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "tests/support/internal_errors.h"
#include "tests/support/list_data.h"

namespace {

class NcalDispatchTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    widestring_def = keep(cstringdef->create(ctor_def_create_wide_string_type{}, false));
    variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
    olevariant_def = keep(cvariantdef->create(ctor_def_create{}, vt_olevariant));
    wordbool_def = keep(corddef->create(ctor_def_create{}, bool16bit, constexpr_from_int64(0),
                                        constexpr_from_int64(1), false));
    dispatch_interface =
        keep(cobjectdef->create(ctor_def_create{}, odt_dispinterface, "IFoo", nullptr, false));
  }

  // The chain of the values given in source order (the last one first).
  static tnode* chain_of(const std::vector<tnode*>& values) {
    tnode* chain = nullptr;
    for (tnode* value : values) chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
    return chain;
  }
  static tnode* text(const std::string& characters) {
    return tstringconstnode_impl->create(ctor_node_create{}, characters);
  }
  tnode* boolean_const() { return constant(1, boolean_def); }
  static tnode* omitted() { return tnothingnode_impl->create(ctor_node_create{}); }

  // Lowers the call; answers the block, and the descriptor's bytes in
  // `descriptor`.
  std::unique_ptr<tnode> lower(tnode* target, const std::vector<tnode*>& values,
                               tdispcalltype kind, const std::string& name, int32_t id,
                               tdef* result) {
    run_type_check(target);
    const size_t sections = descriptors().size();
    std::unique_ptr<tnode> block(lower_dispatch_call(target, chain_of(values), kind, name, id, result));
    const std::vector<std::vector<tai*>> all = descriptors();
    EXPECT_EQ(all.size(), sections + 1);
    if (all.empty()) return block;
    descriptor = test_support::bytes_of(all.back());
    auto* section = static_cast<tai_section*>(all.back().front());
    EXPECT_EQ(section->section_type, sec_rodata_norel);
    EXPECT_EQ(section->alignment, 4);
    return block;
  }

  // The descriptors written so far: one section each in the module's
  // typed-constant list.
  std::vector<std::vector<tai*>> descriptors() const {
    const std::unique_ptr<TAsmList>& list = asm_data.lists[al_typedconsts];
    if (list == nullptr) return {};
    return test_support::sections_of(*list);
  }

  static tcallnode* helper_call(tnode* block) {
    for (tnode* statement : statements(block))
      if (statement->nodetype == calln) return static_cast<tcallnode*>(statement);
    return nullptr;
  }

  static std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> result;
    for (int v : values) result.push_back(static_cast<uint8_t>(v));
    return result;
  }
  // The descriptor is a record of alignment 4: zero bytes fill it up to
  // its size.
  static std::vector<uint8_t> padded(std::vector<uint8_t> data) {
    while (data.size() % 4 != 0) data.push_back(0);
    return data;
  }
  static std::vector<uint8_t> with_text(std::vector<uint8_t> head, const std::string& tail) {
    for (char c : tail) head.push_back(static_cast<uint8_t>(c));
    head.push_back(0);
    return head;
  }

  std::string asm_data_name = "NODETEST";
  TAsmData asm_data{ctor_asmdata_create{}, asm_data_name};
  tsavedglobal<TAsmData*> saved_asm_data{current_asm_data, &asm_data};
  tobjectdef* dispatch_interface = nullptr;
  std::vector<uint8_t> descriptor;
};

TEST_F(NcalDispatchTest, VariantMethodWithIntegerAndTextConstant) {
  std::unique_ptr<tnode> block =
      lower(var(variant_def), {constant(5, longint_def), text("ab")}, dct_method, "Foo", 0, nullptr);
  // Kind 1, two arguments, none named; the WideString (second argument)
  // comes first, then the LongInt; then the name.
  EXPECT_EQ(descriptor, padded(with_text(bytes({1, 2, 0, 8, 3}), "Foo")));
  EXPECT_TRUE(shown_messages.empty());
  tcallnode* call = helper_call(block.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->routine_name(), "zek_dispinvoke_variant");
  // No result: the block yields nothing and the result address is nil.
  EXPECT_NE(statements(block.get()).back()->nodetype, temprefn);
  tnode* result_address = call->parameter_value(0);
  ASSERT_EQ(result_address->nodetype, typeconvn);
  EXPECT_EQ(static_cast<tunarynode*>(result_address)->left->nodetype, niln);
  // The descriptor is a typed constant of the module's static table.
  const TSymList* symbols = module->local_symtable->sym_list;
  tsym* symbol = symbols->item_at(static_cast<uint64_t>(symbols->count() - 1));
  EXPECT_EQ(symbol->real_name, "$itp_vardisp_calldesc$NODETEST$" + std::to_string(symbols->count() - 1));
  EXPECT_EQ(static_cast<tabstractvarsym*>(symbol)->var_state, vs_initialised);
}

TEST_F(NcalDispatchTest, DispatchPropertyReadPutsTheIdAndResultTypeFirst) {
  struct tcase {
    const char* name;
    tdef* result;
    std::vector<uint8_t> expected;
    bool yields_result;
  };
  const tcase cases[] = {
      {"result wanted", longint_def, bytes({7, 1, 0, 0, 3, 2, 0, 0}), true},
      {"result unused", nullptr, bytes({7, 1, 0, 0, 0, 2, 0, 0}), false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<tnode> block =
        lower(var(dispatch_interface), {}, dct_propget, "", 263, c.result);
    EXPECT_EQ(descriptor, padded(c.expected));
    tcallnode* call = helper_call(block.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->routine_name(), "zek_dispatch_by_id");
    EXPECT_EQ(statements(block.get()).back()->nodetype == temprefn, c.yields_result);
    EXPECT_EQ(static_cast<tunarynode*>(call->parameter_value(0))->left->nodetype,
              c.yields_result ? addrn : niln);
  }
}

TEST_F(NcalDispatchTest, OmittedArgumentsAndArgumentTransport) {
  // Variant call: the omitted middle argument is counted as type 10; the
  // assignable LongInt travels by reference, the Boolean as a WordBool.
  std::unique_ptr<tnode> block = lower(var(variant_def),
                                       {var(longint_def, 2), omitted(), boolean_const()},
                                       dct_method, "M", 0, nullptr);
  EXPECT_EQ(descriptor, padded(with_text(bytes({1, 3, 0, 11, 10, 0x83}), "M")));
  // Dispatch-interface call: the omitted argument is dropped; a value
  // travels as itself, widened.
  block = lower(var(dispatch_interface), {constant(4, longint_def), omitted()}, dct_propput, "", 5,
                nullptr);
  EXPECT_EQ(descriptor, padded(bytes({5, 0, 0, 0, 0, 4, 1, 0, 3})));
  EXPECT_TRUE(shown_messages.empty());
}

TEST_F(NcalDispatchTest, NamedArgumentsFollowTheMethodName) {
  tnode* chain = chain_of({constant(1, longint_def), constant(2, longint_def)});
  static_cast<tcallparanode*>(chain)->third = text("Second");
  run_type_check(static_cast<tcallparanode*>(chain)->third);
  tnode* target = var(variant_def);
  run_type_check(target);
  std::unique_ptr<tnode> block(lower_dispatch_call(target, chain, dct_method, "Go", 0, nullptr));
  ASSERT_FALSE(descriptors().empty());
  EXPECT_EQ(test_support::bytes_of(descriptors().back()),
            padded(with_text(with_text(bytes({1, 2, 1, 3, 3}), "Go"), "Second")));
}

TEST_F(NcalDispatchTest, RecordArgumentIsNotAutomatable4078) {
  trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "TRec", new trecordsymtable("TRec", 0, 1)));
  record->append_field("A", longint_def);
  tnode* target = var(dispatch_interface);
  run_type_check(target);
  // Every argument is checked (the guarded message is shown once); then no
  // call (and no descriptor) is made.
  const size_t sections = descriptors().size();
  std::unique_ptr<tnode> result(lower_dispatch_call(
      target, chain_of({var(record, 3), constant(1, longint_def), var(record, 4)}), dct_method,
      "", 1, nullptr));
  ASSERT_EQ(message_numbers(), std::vector<int32_t>{4078});
  EXPECT_NE(shown_messages[0].text.find("Type is not automatable"), std::string::npos);
  EXPECT_EQ(result->nodetype, errorn);
  EXPECT_EQ(descriptors().size(), sections);
}

TEST_F(NcalDispatchTest, NamedArgumentWithoutTextIsInternalError) {
  tnode* chain = chain_of({constant(1, longint_def)});
  static_cast<tcallparanode*>(chain)->third = constant(3, longint_def);
  tnode* target = var(variant_def);
  run_type_check(target);
  // The error comes before the lowering takes the nodes over.
  std::unique_ptr<tnode> owned_target(target);
  std::unique_ptr<tnode> owned_chain(chain);
  expect_internal_error(ie_dispatch_argument_name, [&] {
    tnode* lowered = lower_dispatch_call(target, chain, dct_method, "Go", 0, nullptr);
    owned_target.release();
    owned_chain.release();
    delete lowered;
  });
}

// The Objective-C send of a call of an Objective-C method.
class NcalObjcSendTest : public NodeKindsTest {
protected:
  std::unique_ptr<tcallnode> objc_call(bool inherited) {
    auto* routine = keep(new tprocdef(2, false));
    routine->proc_options.include(po_objc);
    std::unique_ptr<tcallnode> call(
        tcallnode_impl->create(ctor_node_create_indirect_call{}, nullptr, nullptr));
    call->called_procdef = routine;
    if (inherited) call->callflags.include(cnf_inherited);
    return call;
  }
};

TEST_F(NcalObjcSendTest, WithoutTheModeSwitchIsFatal3292BeforeAnythingElse) {
  active_settings.mode_switch_set.exclude(m_objectivec1);
  for (bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "inherited" : "plain");
    std::unique_ptr<tcallnode> call = objc_call(inherited);
    EXPECT_THROW(call->lower_objc_message_send(), ECompilerAbort);
    ASSERT_FALSE(shown_messages.empty());
    EXPECT_EQ(shown_messages.back().number, 3292);
    EXPECT_FALSE(call->callflags.contains(cnf_objc_processed));
  }
}

TEST_F(NcalObjcSendTest, MissingSendRoutineIsFatal6046NamingIt) {
  active_settings.mode_switch_set.include(m_objectivec1);
  std::unique_ptr<tcallnode> call = objc_call(false);
  EXPECT_THROW(call->lower_objc_message_send(), ECompilerAbort);
  ASSERT_FALSE(shown_messages.empty());
  EXPECT_EQ(shown_messages.back().number, 6046);
  EXPECT_NE(shown_messages.back().text.find("\"objc.OBJC_MSGSEND\""), std::string::npos);
}

}  // namespace
