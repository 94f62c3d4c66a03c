// The call's type check: argument counts of routine-variable calls, the
// C-style variable arguments, the hidden high values of open arrays, the
// abstract-method warnings of constructor calls and a whole resolution of
// an overloaded call with a routine argument.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgidx.h"
#include "node_kinds_fixture.h"
#include "nodes/compinnr.h"
#include "nodes/htypechk.h"
#include "nodes/nadd.h"
#include "nodes/ncnv.h"
#include "nodes/ninl.h"
#include "nodes/nmem.h"
#include "nodes/nset.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"

namespace {

struct tparam {
  tdef* type;
  bool has_default = false;
};

class NcalCheckTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    ptr_sint_def = longint_def;
    default_value = cconstsym->create(ctor_sym_create_ordinal{}, "dflt", constord,
                                      constexpr_from_int64(7), longint_def);
    scope->add_symbol(default_value, false);
  }

  void add_parameters(tabstractprocdef* def, const std::vector<tparam>& params) {
    uint16_t number = 1;
    for (const tparam& p : params) {
      parameters.push_back(std::make_unique<tparavarsym>("p" + std::to_string(number), number,
                                                         vs_value, p.type, tvaroptions{}));
      if (p.has_default) parameters.back()->default_value = default_value;
      def->para_list->append(parameters.back().get());
      ++def->max_param_count;
      if (!p.has_default) ++def->min_param_count;
      ++number;
    }
  }

  tprocsym* routine_symbol(const std::string& name) {
    auto* sym = new tprocsym(ctor_sym_create{}, name);
    scope->add_symbol(sym, false);
    return sym;
  }

  tprocdef* overload(tprocsym* sym, const std::vector<tparam>& params) {
    auto* def = new tprocdef;
    def->proc_sym = sym;
    def->proc_type = potype_procedure;
    def->return_def = void_def;
    def->proc_options.include(po_overload);
    add_parameters(def, params);
    scope->add_def(def);
    sym->overloads.append(def);
    return def;
  }

  tprocvardef* procvar_type(const std::vector<tparam>& params) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, 2, false));
    def->return_def = void_def;
    add_parameters(def, params);
    return def;
  }

  // The argument chain of the values in source order.
  static tnode* arguments(const std::vector<tnode*>& values) {
    tnode* chain = nullptr;
    for (tnode* value : values) chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
    return chain;
  }

  static tcallnode* call_of_symbol(tprocsym* sym, TSymtable* table, tnode* params) {
    return tcallnode_impl->create(ctor_node_create{}, params, sym, table, nullptr,
                                  tcallnodeflags{});
  }

  // The value of a constant expression the simplified operator checks leave
  // unfolded: ordinal constants, internal conversions and subtractions.
  static int64_t evaluate(const tnode* node) {
    switch (node->nodetype) {
      case ordconstn:
        return constexpr_to_int64(static_cast<const tordconstnode*>(node)->value);
      case typeconvn:
        return evaluate(static_cast<const tunarynode*>(node)->left);
      case subn:
        return evaluate(static_cast<const tbinarynode*>(node)->left) -
               evaluate(static_cast<const tbinarynode*>(node)->right);
      default:
        ADD_FAILURE() << "not a constant expression: " << dump(node);
        return 0;
    }
  }

  tmessagerecorder recorder;
  tsym* default_value = nullptr;
  std::vector<std::unique_ptr<tparavarsym>> parameters;
};

// A routine variable whose second parameter has a default value.
TEST_F(NcalCheckTest, ProcedureVariableArgumentCounts) {
  struct tcase {
    const char* what;
    int32_t given;
    bool accepted;
  };
  const tcase cases[] = {
      {"the default fills the second", 1, true},
      {"both given", 2, true},
      {"a third is one too many", 3, false},
      {"none: the first has no default", 0, false},
  };
  tprocvardef* type = procvar_type({{longint_def}, {longint_def, true}});
  for (const tcase& c : cases) {
    recorder.clear();
    std::vector<tnode*> values;
    for (int32_t i = 0; i < c.given; ++i) values.push_back(constant(i + 1, longint_def));
    tnode* chain = arguments(values);
    // Each argument on the line of its number in source order.
    int32_t line = c.given;
    for (tnode* p = chain; p != nullptr; p = static_cast<tcallparanode*>(p)->right)
      p->fileposinfo.line = line--;
    tnode* call = tcallnode_impl->create(ctor_node_create_indirect_call{}, chain,
                                         var(type, 50 + c.given));
    call->fileposinfo.line = 100;
    std::unique_ptr<tnode> owner(call);
    tnode* replacement = call->check_types();
    EXPECT_EQ(replacement, nullptr) << c.what;
    if (c.accepted) {
      EXPECT_TRUE(recorder.empty()) << c.what << ": " << recorder.lines().front();
      EXPECT_EQ(static_cast<tcallnode*>(call)->parameter_count(), 2) << c.what;
    } else {
      ASSERT_EQ(recorder.numbers(), std::vector<int32_t>{3026}) << c.what;
      EXPECT_NE(recorder.messages.front().text.find("<Procedure Variable>"), std::string::npos)
          << c.what;
      // A surplus argument is named where it is; a missing one at the call.
      EXPECT_EQ(recorder.messages.front().position.line, c.given > 2 ? 3 : 100) << c.what;
      EXPECT_EQ(static_cast<tcallnode*>(call)->parameter_count(), c.given) << c.what;
    }
    error_already_shown = false;
  }
}

TEST_F(NcalCheckTest, SurplusArgumentsOfCVarargsRoutine) {
  tprocsym* f = routine_symbol("printf_like");
  tprocdef* def = overload(f, {{longint_def}});
  def->proc_options.include(po_varargs);
  def->calling_convention = pocall_cdecl;
  tcallnode* call = call_of_symbol(
      f, scope, arguments({constant(1, longint_def), var(byte_def, 2), var(int64_def, 3)}));
  std::unique_ptr<tnode> owner(call);
  EXPECT_EQ(call->check_types(), nullptr);
  EXPECT_TRUE(recorder.empty());
  EXPECT_EQ(call->called_procdef, def);
  EXPECT_TRUE(call->callflags.contains(cnf_uses_varargs));
  EXPECT_TRUE(routine.flags.contains(pi_calls_c_varargs));
  // From the head: the last argument written is "va2", the one before "va1".
  std::vector<std::string> names;
  std::vector<tdef*> types;
  for (auto* p = static_cast<tcallparanode*>(call->left); p != nullptr; p = p->next()) {
    names.push_back(p->parasym->real_name);
    types.push_back(p->parasym->var_type);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"va2", "va1", "p1"}));
  // Each symbol has its argument's type after the C promotions: a Byte is
  // passed as a LongInt, an Int64 as it is.
  EXPECT_EQ(types[0], int64_def);
  EXPECT_EQ(types[1], longint_def);
  ASSERT_NE(call->varargs_paras, nullptr);
  ASSERT_EQ(call->varargs_paras->size(), 2u);
  EXPECT_EQ((*call->varargs_paras)[0]->param_number, 1);
  // A copy owns its own symbols: freeing the original leaves it intact.
  std::unique_ptr<tnode> copy(call->copy_tree());
  owner.reset();
  auto* copied = static_cast<tcallnode*>(copy.get());
  EXPECT_EQ(static_cast<tcallparanode*>(copied->left)->parasym->real_name, "va2");
}

TEST_F(NcalCheckTest, HighValuesOfSlicesAndRanges) {
  tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, 9, longint_def));
  array->assign_element_type(byte_def);
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->assign_element_type(byte_def);
  tcallnode* call = call_of_symbol(routine_symbol("g"), scope, nullptr);
  std::unique_ptr<tnode> owner(call);

  // Slice(a, 4): the high value is 3 and the array itself is passed.  The
  // parser gives Slice its arguments in source order, the array at the head.
  tnode* a = var(array, 1);
  tnode* slice = tinlinenode_impl->create(ctor_node_create{}, in_slice_x, false,
                                          arguments({constant(4, longint_def), a}));
  slice->resultdef = open;
  std::unique_ptr<tnode> high(call->build_high_value(slice, open));
  std::unique_ptr<tnode> passed(slice);
  EXPECT_EQ(evaluate(high.get()), 3);
  EXPECT_EQ(passed.get(), a);

  // a[2..5]: the high value is 3 and the argument becomes a[2].
  tnode* range = trangenode_impl->create(ctor_node_create{}, constant(2, longint_def),
                                         constant(5, longint_def));
  tnode* element = tvecnode_impl->create(ctor_node_create{}, var(array, 2), range);
  element->resultdef = array;
  high.reset(call->build_high_value(element, open));
  passed.reset(element);
  EXPECT_EQ(evaluate(high.get()), 3);
  ASSERT_EQ(element->nodetype, vecn);
  EXPECT_EQ(evaluate(static_cast<tbinarynode*>(element)->right), 2);

  // One element passed as an open array: 0.
  tnode* single = var(byte_def, 3);
  run_type_check(single);
  high.reset(call->build_high_value(single, open));
  passed.reset(single);
  EXPECT_EQ(evaluate(high.get()), 0);
}

TEST_F(NcalCheckTest, AbstractMethodsOfAConstructedClass) {
  struct tcase {
    const char* what;
    bool overridden;
    std::vector<int32_t> messages;
  };
  const tcase cases[] = {
      {"a descendant overrides the abstract method", true, {}},
      {"no class overrides it", false, {4046, 5062}},
  };
  for (const tcase& c : cases) {
    recorder.clear();
    auto* base = keep(cobjectdef->create(ctor_def_create{}, odt_class, "TBase", nullptr, false));
    auto* derived =
        keep(cobjectdef->create(ctor_def_create{}, odt_class, "TDerived", base, false));
    auto method = [&](tobjectdef* owner_class, bool abstract) {
      auto* sym = new tprocsym(ctor_sym_create{}, "Run");
      owner_class->member_table->add_symbol(sym, false);
      auto* def = new tprocdef;
      def->proc_sym = sym;
      def->proc_type = potype_procedure;
      def->return_def = void_def;
      def->proc_options.include(po_virtualmethod);
      if (abstract) def->proc_options.include(po_abstractmethod);
      def->owning_struct = owner_class;
      owner_class->member_table->add_def(def);
      sym->overloads.append(def);
    };
    method(base, true);
    if (c.overridden) method(derived, false);
    tcallnode* call = call_of_symbol(routine_symbol(std::string("Create") + (c.overridden ? "1" : "2")),
                                     scope, nullptr);
    std::unique_ptr<tnode> owner(call);
    call->methodpointer = var(derived, c.overridden ? 11 : 12);
    run_type_check(call->methodpointer);
    call->check_abstract_methods_on_create();
    EXPECT_EQ(recorder.numbers(), c.messages) << c.what;
    if (!c.overridden && recorder.size() == 2) {
      EXPECT_NE(recorder.messages[0].text.find("TDerived"), std::string::npos);
      EXPECT_NE(recorder.messages[0].text.find("Run"), std::string::npos);
    }
  }
}

// f(TProcA; LongInt) declared before f(TProcB; Byte), called as f(g, b)
// with a Byte b and g overloaded for both routine types.
TEST_F(NcalCheckTest, RoutineArgumentKeepsTheChoiceOfTheWinner) {
  tprocvardef* proc_a = procvar_type({{longint_def}});
  tprocvardef* proc_b = procvar_type({{byte_def}});
  tprocsym* g = routine_symbol("G");
  overload(g, {{longint_def}});
  tprocdef* g_for_b = overload(g, {{byte_def}});
  tprocsym* f = routine_symbol("F");
  overload(f, {{proc_a}, {longint_def}});
  tprocdef* f_b = overload(f, {{proc_b}, {byte_def}});
  active_settings.mode_switch_set.include(m_tp_procvar);
  tnode* load_g = tloadnode_impl->create(ctor_node_create{}, g, scope);
  tcallnode* call = call_of_symbol(f, scope, arguments({load_g, var(byte_def, 2)}));
  std::unique_ptr<tnode> owner(call);
  EXPECT_EQ(call->check_types(), nullptr);
  EXPECT_TRUE(recorder.empty()) << recorder.lines().front();
  EXPECT_EQ(call->called_procdef, f_b);
  EXPECT_EQ(call->resultdef, void_def);
  // The first argument written is the last of the chain.
  tcallparanode* first = static_cast<tcallparanode*>(call->left)->next();
  tprocdef* routine_value = nullptr;
  ASSERT_TRUE(is_proc_to_procvar_conversion(first->left, routine_value) ||
              first->left->nodetype == loadn);
  if (routine_value == nullptr) routine_value = static_cast<tloadnode*>(first->left)->procdef;
  EXPECT_EQ(routine_value, g_for_b);
}

TEST_F(NcalCheckTest, NoOverloadAndDefaultArguments) {
  // A routine whose second parameter has a default, called with one.
  tprocsym* h = routine_symbol("H");
  tprocdef* def = overload(h, {{longint_def}, {longint_def, true}});
  tcallnode* call = call_of_symbol(h, scope, arguments({constant(1, longint_def)}));
  std::unique_ptr<tnode> owner(call);
  EXPECT_EQ(call->check_types(), nullptr);
  EXPECT_TRUE(recorder.empty());
  EXPECT_EQ(call->called_procdef, def);
  ASSERT_EQ(call->parameter_count(), 2);
  EXPECT_EQ(evaluate(call->parameter_value(1)), 7);

  // Three arguments fit no overload: 3026 with the symbol's name and 5088.
  recorder.clear();
  tcallnode* wrong = call_of_symbol(
      h, scope,
      arguments({constant(1, longint_def), constant(2, longint_def), constant(3, longint_def)}));
  std::unique_ptr<tnode> wrong_owner(wrong);
  EXPECT_EQ(wrong->check_types(), nullptr);
  EXPECT_EQ(recorder.numbers(), (std::vector<int32_t>{3026, 5088}));
  EXPECT_EQ(wrong->called_procdef, nullptr);
  error_already_shown = false;

  // In the TP routine-variable mode a call without arguments and without a
  // parameterless overload becomes a load of the routine.
  recorder.clear();
  active_settings.mode_switch_set.include(m_tp_procvar);
  tnode* bare = call_of_symbol(h, scope, nullptr);
  run_type_check(bare);
  std::unique_ptr<tnode> bare_owner(bare);
  EXPECT_EQ(bare->nodetype, loadn);
  EXPECT_TRUE(recorder.empty());
}

// An argument that fits no candidate: 4025 and the declaration as a hint,
// and the call is erroneous, so that a conversion around it stays silent
// and does not look at a missing type.
TEST_F(NcalCheckTest, ArgumentFittingNoCandidateMakesTheCallErroneous) {
  tprocsym* k = routine_symbol("K");
  overload(k, {{longint_def}});
  tnode* call = call_of_symbol(k, scope, arguments({var(s64real_def)}));
  tnode* tree = ttypeconvnode_impl->create(ctor_node_create{}, call, int64_def);
  run_type_check(tree);
  std::unique_ptr<tnode> owner(tree);
  EXPECT_EQ(recorder.numbers(), (std::vector<int32_t>{4025, 5039}));
  EXPECT_TRUE(tree->transient_flags.contains(tnf_error));
  EXPECT_EQ(static_cast<tunarynode*>(tree)->left->resultdef, error_type);
  error_already_shown = false;
}

TEST_F(NcalCheckTest, InternalErrors) {
  tcallnode* call = call_of_symbol(routine_symbol("K"), scope, nullptr);
  std::unique_ptr<tnode> owner(call);
  tparavarsym* high = new tparavarsym("high", 1, vs_value, longint_def,
                                      tvaroptions{vo_is_hidden_para, vo_is_high_para});
  parameters.emplace_back(high);
  auto* def = new tprocdef;
  def->return_def = void_def;
  def->para_list->append(high);
  scope->add_def(def);
  call->called_procdef = def;
  expect_internal_error(ie_call_high_without_argument, [&] { call->insert_hidden_parameters(); });
}

}  // namespace
