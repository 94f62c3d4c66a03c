// Arguments of managed out parameters: finalised before the call through a
// pointer temp, the argument becoming the dereferenced temp.

#include "node_kinds_fixture.h"
#include "nodes/nbas.h"
#include "nodes/nmem.h"
#include "symbols/symdef_array.h"
#include "symbols/symvar.h"
#include "tables/ngenutil.h"

namespace {

class NcalOutTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    // Open arrays are indexed by the size integer.
    size_sint_def = longint_def;
    ansistring_def =
        keep(cstringdef->create(ctor_def_create_ansi_string_type{}, uint16_t{0}, false));
    open_of_ansistring = open_array_of(ansistring_def);
    open_of_longint = open_array_of(longint_def);
    // The helpers take and return the types set above.
    system_unit->refresh();
  }
  tarraydef* open_array_of(tdef* element) {
    tarraydef* def = keep(carraydef->create(ctor_def_create_open{}));
    def->element_def = element;
    return def;
  }

  // A call of a routine with one parameter of that kind and type, with the
  // value as its argument, type-checked; the chain then gets its first
  // pass.  An open array's high value is given as the check of a routine
  // with a hidden high parameter leaves it.
  tcallnode* call_with(tnode* value, tvarspez kind, tdef* formal) {
    auto* def = keep(new tprocdef(2, false));
    def->return_def = void_def;
    def->proc_type = potype_procedure;
    def->para_symtable->add_symbol(
        cparavarsym->create(ctor_sym_create{}, "p", 1, kind, formal, tvaroptions{}), false);
    def->rebuild_param_list();
    auto* sym = new tprocsym(ctor_sym_create{}, "takes" + std::to_string(++routines));
    scope->add_symbol(sym, false);
    def->proc_sym = sym;
    sym->overloads.append(def);
    auto* argument = static_cast<tcallparanode*>(
        tcallparanode_impl->create(ctor_node_create{}, value, nullptr));
    auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
        ctor_node_create{}, argument, sym, scope, nullptr, tcallnodeflags{}));
    tnode* slot = call;
    run_type_check(slot);
    if (def_is_open_array(formal)) {
      argument->third = var(longint_def, 7);
      run_type_check(argument->third);
    }
    argument->first_pass_of_list();
    return call;
  }

  tnode* checked_var(tdef* def) {
    tnode* load = var(def, 3);
    run_type_check(load);
    return load;
  }

  tdef* ansistring_def = nullptr;
  tarraydef* open_of_ansistring = nullptr;
  tarraydef* open_of_longint = nullptr;
  int32_t routines = 0;
};

TEST_F(NcalOutTest, ManagedOutArgumentsAreFinalisedThroughAPointerTemp) {
  struct tcase {
    const char* what;
    tdef* value_type;
    tvarspez kind;
    tdef* formal;
    const char* helper;  // nil: the argument is left as it is
  };
  const tcase cases[] = {
      {"ansistring to out", ansistring_def, vs_out, ansistring_def, "zek_ansistr_decr_ref"},
      {"managed open array", open_of_ansistring, vs_out, open_of_ansistring,
       "zek_finalize_array"},
      {"unmanaged open array", open_of_longint, vs_out, open_of_longint, nullptr},
      {"ansistring to var", ansistring_def, vs_var, ansistring_def, nullptr},
      {"unmanaged out", longint_def, vs_out, longint_def, nullptr},
  };
  for (const tcase& c : cases) {
    std::unique_ptr<tnode> call(call_with(var(c.value_type), c.kind, c.formal));
    auto* cn = static_cast<tcallnode*>(call.get());
    auto* argument = static_cast<tcallparanode*>(cn->left);
    if (c.helper == nullptr) {
      EXPECT_EQ(argument->left->nodetype, loadn) << c.what;
      EXPECT_EQ(cn->callinitblock, nullptr) << c.what;
      EXPECT_EQ(cn->callcleanupblock, nullptr) << c.what;
      continue;
    }
    // The value is read once, through the temp.
    ASSERT_EQ(argument->left->nodetype, derefn) << c.what;
    EXPECT_EQ(static_cast<tderefnode*>(argument->left)->left->nodetype, temprefn) << c.what;
    const std::string init = dump(cn->callinitblock);
    EXPECT_NE(init.find("tempcreaten"), std::string::npos) << c.what << init;
    EXPECT_NE(init.find("assignn"), std::string::npos) << c.what << init;
    EXPECT_NE(init.find(c.helper), std::string::npos) << c.what << init;
    EXPECT_NE(init.find("v1"), std::string::npos) << c.what << init;
    EXPECT_NE(dump(cn->callcleanupblock).find("tempdeleten"), std::string::npos) << c.what;
  }
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{});
}

TEST_F(NcalOutTest, OpenArrayCountIsTheHighValuePlusOne) {
  std::unique_ptr<tnode> call(call_with(var(open_of_ansistring), vs_out, open_of_ansistring));
  const std::string init = dump(static_cast<tcallnode*>(call.get())->callinitblock);
  // The copy of the high value (v7) and the constant 1 under one addition.
  const size_t add = init.find("addn");
  ASSERT_NE(add, std::string::npos) << init;
  EXPECT_NE(init.find("v7", add), std::string::npos) << init;
  EXPECT_NE(init.find("rttin"), std::string::npos) << init;
}

TEST_F(NcalOutTest, NothingArgumentIsNotFinalised) {
  std::unique_ptr<tnode> call(call_with(
      tnothingnode_impl->create(ctor_node_create{}), vs_out, ansistring_def));
  EXPECT_EQ(static_cast<tcallnode*>(call.get())->callinitblock, nullptr);
}

TEST_F(NcalOutTest, FinaliseNodeCallsTheHelperOfTheType) {
  std::unique_ptr<tnode> statement(node_utilities_class->make_finalise_node(checked_var(ansistring_def)));
  EXPECT_EQ(static_cast<tcallnode*>(statement.get())->routine_name(), "zek_ansistr_decr_ref");
  tarraydef* dynamic = keep(carraydef->create(ctor_def_create{}, 0, -1, longint_def));
  dynamic->element_def = ansistring_def;
  dynamic->array_options.include(ado_IsDynamicArray);
  std::unique_ptr<tnode> other(node_utilities_class->make_finalise_node(checked_var(dynamic)));
  auto* call = static_cast<tcallnode*>(other.get());
  EXPECT_EQ(call->routine_name(), "zek_finalize");
  // Source order: the data's address, then the type information.
  EXPECT_EQ(call->parameter_value(0)->nodetype, typeconvn);
  EXPECT_EQ(call->parameter_value(1)->nodetype, addrn);
}

}  // namespace
