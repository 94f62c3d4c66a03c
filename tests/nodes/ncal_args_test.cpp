// Checking a call's arguments against the chosen routine's parameters, the
// routine-variable tests, and routines converted to procedure values.

#include <memory>
#include <vector>

#include "codegen/paramgr.h"
#include "node_kinds_fixture.h"
#include "nodes/htypechk.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncnv.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_proc.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"
#include "wasm/cpupara.h"

namespace {

// A parameter manager that passes short strings by value, as targets do
// whose callers copy them.
class tshortstringsbyvalue : public tcpuparamanager {
public:
  bool passes_parameter_by_reference(tvarspez kind, const tdef* def,
                                     tproccalloption calloption) override {
    if (kind == vs_value && def_is_shortstring(def)) return false;
    return tcpuparamanager::passes_parameter_by_reference(kind, def, calloption);
  }
};

class NcalArgsTest : public NodeKindsTest {
protected:
  void SetUp() override {
    NodeKindsTest::SetUp();
    routine.procdef = &owner;
    callee = keep(new tprocdef(2, false));
    callee->return_def = void_def;
  }
  void TearDown() override {
    calls.clear();
    formals.clear();
    NodeKindsTest::TearDown();
  }

  // A checked load of a new local of the routine being compiled, not yet
  // set unless `initialised`.
  tnode* local(const char* name, tdef* def, bool initialised = false) {
    auto* sym = new tlocalvarsym(ctor_sym_create{}, name, vs_value, def, tvaroptions{});
    if (initialised) sym->var_state = vs_initialised;
    owner.local_symtable->add_symbol(sym, false);
    tnode* load = create_symbol_load(sym);
    run_type_check(load);
    return load;
  }
  static tabstractvarsym* symbol_of(tnode* load) {
    return static_cast<tabstractvarsym*>(static_cast<tloadnode*>(load)->symbol);
  }

  // A call of `callee` with one argument bound to a parameter of that kind
  // and type, as the call's type check leaves it; the argument is checked.
  tcallparanode* checked_argument(tnode* value, tvarspez kind, tdef* type,
                                  tvaroptions options = {}) {
    auto* argument = static_cast<tcallparanode*>(
        tcallparanode_impl->create(ctor_node_create{}, value, nullptr));
    auto* call = static_cast<tcallnode*>(
        tcallnode_impl->create(ctor_node_create_indirect_call{}, argument, nullptr));
    calls.emplace_back(call);
    call->called_procdef = callee;
    call->set_para_back_links(call);
    formals.emplace_back(cparavarsym->create(ctor_sym_create{}, "p", 10, kind, type, options));
    argument->parasym = static_cast<tparavarsym*>(formals.back().get());
    argument->check_list_types();
    argument->check_arguments();
    return argument;
  }

  tstringdef* short_string(uint8_t length) {
    return keep(static_cast<tstringdef*>(
        cstringdef->create(ctor_def_create_short_string_type{}, length, false)));
  }
  tdef* formal() { return keep(cformaldef->create(ctor_def_create{}, false)); }

  // A routine at unit level (level 2) or nested in one (level 3).
  tprocdef* routine_at(uint8_t level) {
    tprocdef* def = keep(new tprocdef(level, false));
    def->return_def = void_def;
    return def;
  }
  tprocvardef* procvar_type(uint8_t level, bool method_pointer = false) {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, level, false));
    def->return_def = void_def;
    if (method_pointer) def->proc_options.include(po_methodpointer);
    return def;
  }

  tprocdef owner{2, false};
  tprocdef* callee = nullptr;
  std::vector<std::unique_ptr<tnode>> calls;
  std::vector<std::unique_ptr<tsym>> formals;
};

// The messages of arguments passed by reference, and what is recorded of
// the variables they name.
TEST_F(NcalArgsTest, ArgumentsByReference) {
  struct tcase {
    const char* what;
    bool variable;  // else the constant 5
    tvarspez kind;
    bool untyped;
    std::vector<int32_t> messages;
    tvarstate state;  // of the variable afterwards
  };
  const std::vector<tcase> cases = {
      {"variable to var", true, vs_var, false, {5057}, vs_readwritten},
      {"variable to out", true, vs_out, false, {}, vs_readwritten},
      {"variable to constref", true, vs_constref, false, {5057}, vs_read},
      {"constant to var", false, vs_var, false, {4004}, vs_none},
      {"constant to untyped var", false, vs_var, true, {4004}, vs_none},
      {"variable to untyped const", true, vs_const, true, {}, vs_declared},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    error_already_shown = false;
    tnode* value = c.variable ? local("v", longint_def) : constant(5, longint_def);
    tdef* type = c.untyped ? formal() : longint_def;
    tcallparanode* argument = checked_argument(value, c.kind, type);
    EXPECT_EQ(message_numbers(), c.messages);
    EXPECT_EQ(argument->resultdef, type);
    if (c.variable) {
      EXPECT_EQ(symbol_of(argument->left)->var_state, c.state);
      // The routine's body is not known: the address escapes.
      EXPECT_TRUE(symbol_of(argument->left)->address_taken());
    }
  }
}

// A read-only temp given to an untyped var parameter fails without a
// message of its own: 3024.
TEST_F(NcalArgsTest, IllegalParameterListForASilentFailure) {
  auto* temp = static_cast<ttempcreatenode*>(ttempcreatenode_impl->create(
      ctor_node_create{}, longint_def, 4, tt_persistent, true));
  std::unique_ptr<tnode> owned_temp(temp);
  // The release frees the temp's record.
  std::unique_ptr<tnode> release(ttempdeletenode_impl->create(ctor_node_create{}, temp));
  temp->tempinfo->flags.include(ti_readonly);
  checked_argument(ttemprefnode_impl->create(ctor_node_create{}, temp), vs_var, formal());
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{3024}));
}

// Short strings: a value that may not fit a by-value parameter is copied
// into a temp of the parameter's type (where the target passes short
// strings by value); with strict var strings, differing types by reference
// give 4016 unless the parameter is an open string.
TEST_F(NcalArgsTest, ShortStrings) {
  tshortstringsbyvalue by_value;
  tsavedglobal<tparamanager*> saved_manager{parameter_manager, &by_value};
  struct tcase {
    const char* what;
    uint8_t value_length;
    tvarspez kind;
    uint8_t parameter_length;  // 0: the open string
    bool strict;
    bool copied;
    std::vector<int32_t> messages;
  };
  const std::vector<tcase> cases = {
      {"255 to 10 by value", 255, vs_value, 10, false, true, {}},
      {"10 to 10 by value", 10, vs_value, 10, false, false, {}},
      {"10 to 20 var, strict", 10, vs_var, 20, true, false, {4016}},
      {"10 to open var, strict", 10, vs_var, 0, true, false, {}},
      {"10 to 20 var, not strict", 10, vs_var, 20, false, false, {}},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    error_already_shown = false;
    if (c.strict)
      active_settings.local_switch_set.include(cs_strict_var_strings);
    else
      active_settings.local_switch_set.exclude(cs_strict_var_strings);
    tdef* parameter = short_string(c.parameter_length);
    tcallparanode* argument =
        checked_argument(local("s", short_string(c.value_length), true), c.kind, parameter);
    EXPECT_EQ(argument->left->nodetype == blockn, c.copied);
    if (c.copied) {
      EXPECT_EQ(argument->left->resultdef, parameter);
    }
    EXPECT_EQ(message_numbers(), c.messages);
  }
}

// An open-array parameter keeps the value's own type (its range is passed
// along); another conversion warns of a size mismatch first.
TEST_F(NcalArgsTest, OpenArraysAndSizeMismatch) {
  size_sint_def = longint_def;
  tarraydef* open = keep(carraydef->create(ctor_def_create_open{}));
  open->element_def = longint_def;
  open->range_def = longint_def;
  tdef* static_array = keep(carraydef->create(ctor_def_create{}, 2, 5, longint_def));
  static_cast<tarraydef*>(static_array)->element_def = longint_def;
  tcallparanode* argument = checked_argument(local("a", static_array), vs_const, open);
  EXPECT_EQ(argument->left->resultdef, static_array);
  EXPECT_EQ(argument->resultdef, open);

  active_settings.local_switch_set.include(cs_check_ordinal_size);
  active_settings.local_switch_set.include(cs_check_range);
  shown_messages.clear();
  checked_argument(local("i", int64_def, true), vs_value, longint_def);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4048}));
  active_settings.local_switch_set.exclude(cs_check_range);
  shown_messages.clear();
  checked_argument(local("j", int64_def, true), vs_value, longint_def);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4049}));
}

TEST_F(NcalArgsTest, ArgumentWithoutFormalParameterIsAnInternalError) {
  auto* argument = static_cast<tcallparanode*>(
      tcallparanode_impl->create(ctor_node_create{}, constant(1, longint_def), nullptr));
  std::unique_ptr<tnode> owned(argument);
  argument->check_list_types();
  expect_internal_error(2026121740, [&] { argument->check_arguments(); });
}

// 4030: a nested routine to a plain routine variable, unless nested
// routine variables are on, the target is nested or the routine anonymous.
TEST_F(NcalArgsTest, LocalRoutineToProcedureVariable) {
  struct tcase {
    const char* what;
    uint8_t routine_level;
    bool anonymous;
    uint8_t target_level;
    bool nested_procvars;
    bool reported;
  };
  const tcase cases[] = {
      {"nested to plain", 3, false, 2, false, true},
      {"nested to plain, nested procvars on", 3, false, 2, true, false},
      {"nested to nested", 3, false, 3, false, false},
      {"anonymous nested to plain", 3, true, 2, false, false},
      {"global to plain", 2, false, 2, false, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    shown_messages.clear();
    if (c.nested_procvars)
      active_settings.mode_switch_set.include(m_nested_procvars);
    else
      active_settings.mode_switch_set.exclude(m_nested_procvars);
    tprocvardef* value = procvar_type(c.routine_level);
    if (c.anonymous) value->proc_options.include(po_anonymous);
    check_local_proc_to_procvar(value, procvar_type(c.target_level));
    EXPECT_EQ(message_numbers(), c.reported ? std::vector<int32_t>{4030} : std::vector<int32_t>{});
  }
}

// The routine-variable tests that overload rating uses.
TEST_F(NcalArgsTest, RoutineValueTests) {
  tprocdef* function = routine_at(2);
  function->return_def = longint_def;
  auto* function_sym = new tprocsym(ctor_sym_create{}, "F");
  scope->add_symbol(function_sym, false);
  function->proc_sym = function_sym;
  auto* result = new tlocalvarsym(ctor_sym_create{}, "F", vs_value, longint_def,
                                  tvaroptions{vo_is_funcret});
  function->local_symtable->add_symbol(result, false);
  tnode* load = create_symbol_load(result);
  run_type_check(load);
  std::unique_ptr<tnode> result_load(load);
  tprocdef* found = nullptr;
  EXPECT_TRUE(is_own_function_result_load(result_load.get(), found));
  EXPECT_EQ(found, function);
  result->var_options.include(vo_is_result);
  EXPECT_FALSE(is_own_function_result_load(result_load.get(), found));

  auto* conversion = static_cast<ttypeconvnode*>(ttypeconvnode_impl->create(
      ctor_node_create_proc_as_procvar{},
      tloadnode_impl->create(ctor_node_create_procedure_load{}, function_sym, function, scope)));
  std::unique_ptr<tnode> owned(conversion);
  conversion->left->resultdef = function;
  EXPECT_TRUE(is_proc_to_procvar_conversion(conversion, found));
  EXPECT_EQ(found, function);
  EXPECT_FALSE(is_proc_to_procvar_conversion(conversion->left, found));
}

// A routine converted without a target routine-variable type gets its
// shared type: address-only for a global routine, and for a nested one
// unless nested routine variables are on.
TEST_F(NcalArgsTest, RoutineAsProcedureValueGetsItsSharedType) {
  struct tcase {
    const char* what;
    uint8_t level;
    bool nested_procvars;
    tproccopytyp mode;
  };
  const tcase cases[] = {
      {"global", 2, false, pc_address_only},
      {"nested", 3, false, pc_address_only},
      {"nested, nested procvars on", 3, true, pc_normal},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.nested_procvars)
      active_settings.mode_switch_set.include(m_nested_procvars);
    else
      active_settings.mode_switch_set.exclude(m_nested_procvars);
    tprocdef* def = routine_at(c.level);
    auto* sym = new tprocsym(ctor_sym_create{}, "P");
    scope->add_symbol(sym, false);
    auto* conversion = static_cast<ttypeconvnode*>(ttypeconvnode_impl->create(
        ctor_node_create_proc_as_procvar{},
        tloadnode_impl->create(ctor_node_create_procedure_load{}, sym, def, scope)));
    std::unique_ptr<tnode> owned(conversion);
    conversion->left->resultdef = def;
    EXPECT_EQ(conversion->check_proc_2_procvar(), nullptr);
    EXPECT_EQ(conversion->resultdef, tprocvardef::get_shared(def, c.mode));
  }
}

// Anonymous routines: one that captures nothing becomes a method on nil of
// TObject when assigned to a method pointer; one that captures a local
// cannot become a plain procedure variable.
TEST_F(NcalArgsTest, AnonymousRoutinesAsProcedureValues) {
  auto make_anonymous = [&](bool captures_local) {
    tprocdef* def = routine_at(3);
    def->proc_options.include(po_anonymous);
    def->proc_options.include(po_delphi_nested_cc);
    def->impl_data = std::make_unique<timplprocdefinfo>();
    auto* frame = cparavarsym->create(ctor_sym_create{}, "$parentfp", 2, vs_value, void_pointer,
                                      tvaroptions{vo_is_parentfp, vo_is_hidden_para});
    def->para_symtable->add_symbol(frame, false);
    def->rebuild_param_list();
    if (captures_local) {
      auto* captured = new tlocalvarsym(ctor_sym_create{}, "x", vs_value, longint_def, {});
      owner.local_symtable->add_symbol(captured, false);
      def->add_captured_symbol(captured, longint_def, tfileposinfo{});
    }
    auto* sym = new tprocsym(ctor_sym_create{}, "$anon");
    scope->add_symbol(sym, false);
    tnode* load = tloadnode_impl->create(ctor_node_create_procedure_load{}, sym, def, scope);
    load->resultdef = def;
    return std::make_pair(def, load);
  };

  auto [method, method_load] = make_anonymous(false);
  auto* to_method = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create{}, method_load, procvar_type(2, true)));
  std::unique_ptr<tnode> owned_method(to_method);
  EXPECT_EQ(to_method->check_proc_2_procvar(), nullptr);
  EXPECT_TRUE(method->proc_options.contains(po_methodpointer));
  EXPECT_FALSE(method->proc_options.contains(po_delphi_nested_cc));
  EXPECT_EQ(method->param_level(), 2);
  EXPECT_EQ(method->owning_struct, tobject_def);
  // The parent frame went; the instance (nil of TObject) came.
  ASSERT_EQ(method->para_list->count(), 1);
  const tparavarsym* self = method->para_list->item_at(0);
  EXPECT_TRUE(self->var_options.contains(vo_is_self));
  EXPECT_EQ(self->var_type, tobject_def);
  EXPECT_EQ(self->var_kind, vs_value);
  tnode* base = static_cast<tloadnode*>(to_method->left)->left;
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->nodetype, niln);
  EXPECT_EQ(to_method->resultdef, to_method->totypedef);

  auto [capturing, capturing_load] = make_anonymous(true);
  auto* to_plain = static_cast<ttypeconvnode*>(
      ttypeconvnode_impl->create(ctor_node_create{}, capturing_load, procvar_type(2)));
  std::unique_ptr<tnode> owned_plain(to_plain);
  std::unique_ptr<tnode> replacement(to_plain->check_proc_2_procvar());
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->nodetype, errorn);
  EXPECT_TRUE(capturing->proc_options.contains(po_delphi_nested_cc));
}

// A routine that cannot become a block: 4054 with both types.
TEST_F(NcalArgsTest, NestedRoutineToBlockIsAnIllegalConversion) {
  tprocdef* def = routine_at(3);
  auto* sym = new tprocsym(ctor_sym_create{}, "N");
  scope->add_symbol(sym, false);
  tnode* load = tloadnode_impl->create(ctor_node_create_procedure_load{}, sym, def, scope);
  load->resultdef = def;
  tprocvardef* block = procvar_type(2);
  block->proc_options.include(po_is_block);
  auto* conversion =
      static_cast<ttypeconvnode*>(ttypeconvnode_impl->create(ctor_node_create{}, load, block));
  std::unique_ptr<tnode> owned(conversion);
  EXPECT_EQ(conversion->check_proc_2_procvar(), nullptr);
  EXPECT_EQ(message_numbers(), (std::vector<int32_t>{4054}));
  EXPECT_EQ(conversion->resultdef, block);
}

}  // namespace
