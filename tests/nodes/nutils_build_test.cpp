#include <gtest/gtest.h>

#include <memory>

#include "msgidx.h"
#include "node_kinds_fixture.h"
#include "nodes/ncnv.h"
#include "nodes/nmem.h"
#include "nodes/nutils.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symppu.h"

namespace {

class NutilsBuildTest : public NodeKindsTest {
protected:
  tprocvardef* procvar_type() {
    tprocvardef* def = keep(cprocvardef->create(ctor_def_create{}, uint8_t{2}, false));
    def->return_def = longint_def;
    return def;
  }
  static void set_tp_procvar(bool on) {
    if (on)
      active_settings.mode_switch_set.include(m_tp_procvar);
    else
      active_settings.mode_switch_set.exclude(m_tp_procvar);
  }
};

// Inside a nested routine without a result, "result" is the enclosing
// function's.
TEST_F(NutilsBuildTest, HiddenVariablesOfEnclosingRoutines) {
  tprocdef* outer = new tprocdef(2, false);
  scope->add_def(outer);
  auto* result = new tlocalvarsym(ctor_sym_create{}, "$result", vs_value, longint_def, tvaroptions{});
  outer->local_symtable->add_symbol(result, false);
  tprocdef* nested = new tprocdef(3, false);
  outer->local_symtable->add_def(nested);
  auto* self = new tparavarsym(ctor_sym_create{}, "$self", 1, vs_value, longint_def,
                               tvaroptions{vo_is_self});
  nested->para_symtable->add_symbol(self, false);
  // The frame of the enclosing routine is reached through this parameter.
  nested->para_symtable->add_symbol(
      new tparavarsym(ctor_sym_create{}, "$parentfp", 2, vs_value, void_pointer, tvaroptions{}),
      false);
  routine.procdef = nested;

  EXPECT_EQ(find_local_variable("result"), result);
  EXPECT_EQ(find_local_variable("vmt"), nullptr);
  tnode* self_load = make_self_load();
  ASSERT_EQ(self_load->nodetype, loadn);
  EXPECT_TRUE(static_cast<tloadnode*>(self_load)->loadnodeflags.contains(loadnf_is_self));
  EXPECT_TRUE(is_load_of_self_parameter(self_load));
  delete self_load;
  tnode* result_load = make_result_load();
  EXPECT_FALSE(is_load_of_self_parameter(result_load));
  delete result_load;

  // A hit that is no variable is an internal error.
  auto* constant_sym = new ttypesym(ctor_sym_create{}, "$vmt", longint_def);
  nested->local_symtable->add_symbol(constant_sym, false);
  expect_internal_error(ie_hidden_variable_kind, [] { find_local_variable("vmt"); });
  routine.procdef = nullptr;
  EXPECT_EQ(find_local_variable("result"), nullptr);
}

// A routine variable becomes a call of it, unless the call is asked for
// only in the TP modes and they are off; a call through a routine variable
// turns back into the variable.
TEST_F(NutilsBuildTest, ImplicitRoutineVariableCalls) {
  tprocvardef* type = procvar_type();
  struct tcase {
    const char* name;
    bool mode_dependent;
    bool tp_procvar;
    bool called;
  };
  const tcase cases[] = {
      {"always", false, false, true},
      {"TP modes only, off", true, false, false},
      {"TP modes only, on", true, true, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    set_tp_procvar(c.tp_procvar);
    tnode* node = var(type);
    checked(node);
    tnode* before = node;
    EXPECT_EQ(insert_implicit_procvar_call(node, c.mode_dependent), c.called);
    if (c.called) {
      ASSERT_EQ(node->nodetype, calln);
      EXPECT_EQ(node->resultdef, longint_def);
      EXPECT_EQ(static_cast<tcallnode*>(node)->right, before);
      procvar_call_to_load(node);
      EXPECT_EQ(node, before);
    } else {
      EXPECT_EQ(node, before);
    }
    delete node;
  }
  set_tp_procvar(false);
  // An integer is never called; a constant is no callable value.
  tnode* integer = var(longint_def, 2);
  checked(integer);
  EXPECT_FALSE(insert_implicit_procvar_call(integer, false));
  delete integer;

  tnode* not_a_call = var(longint_def, 3);
  expect_internal_error(ie_procvar_call_expected, [&] { procvar_call_to_load(not_a_call); });
  delete not_a_call;
}

// A path of a variable, a field, an index and a conversion becomes an access
// list and back the same tree.
TEST_F(NutilsBuildTest, AccessListsRoundTrip) {
  tarraydef* array = keep(carraydef->create(ctor_def_create{}, 0, 3, longint_def));
  array->assign_element_type(smallint_def);
  auto* members = new trecordsymtable("r", 0, 1);
  trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
  tfieldvarsym* field = record->append_field("items", array);
  auto* variable = new tlocalvarsym(ctor_sym_create{}, "rv", vs_value, record, tvaroptions{});
  scope->add_symbol(variable, false);

  tnode* path = ttypeconvnode_impl->create(
      ctor_node_create{},
      tvecnode_impl->create(
          ctor_node_create{},
          tsubscriptnode_impl->create(ctor_node_create{}, field,
                                      tloadnode_impl->create(ctor_node_create{}, variable, scope)),
          constant(2, longint_def)),
      word_def);
  checked(path);
  std::unique_ptr<tpropaccesslist> list(access_list_from_nodes(path));
  std::vector<tsltype> kinds;
  for (const tpropaccesslistitem* step = list->first_step; step != nullptr; step = step->next)
    kinds.push_back(step->kind);
  EXPECT_EQ(kinds, (std::vector<tsltype>{sl_load, sl_subscript, sl_vec, sl_typeconv}));

  tnode* rebuilt = nullptr;
  nodes_from_access_list(rebuilt, scope, *list);
  checked(rebuilt);
  EXPECT_TRUE(nodes_equal(rebuilt, path));
  delete rebuilt;
  delete path;

  // A variable index cannot be stored: 3203, and index 0.
  tnode* variable_index = tvecnode_impl->create(
      ctor_node_create{}, tloadnode_impl->create(ctor_node_create{}, variable, scope),
      var(longint_def, 4));
  checked(static_cast<tvecnode*>(variable_index)->right);
  list.reset(access_list_from_nodes(variable_index));
  EXPECT_EQ(message_numbers(), std::vector<int32_t>{msg_parser_illegal_expression});
  ASSERT_NE(list->last_step, nullptr);
  EXPECT_EQ(constexpr_to_int64(list->last_step->value), 0);
  delete variable_index;

  tnode* call = call_of(longint_def);
  expect_internal_error(ie_node_not_access_list, [&] { access_list_from_nodes(call); });
  delete call;
}

TEST_F(NutilsBuildTest, FieldsByName) {
  auto* members = new trecordsymtable("r", 0, 1);
  trecorddef* record = keep(crecorddef->create(ctor_def_create{}, "r", members));
  tfieldvarsym* field = record->append_field("count", longint_def);
  tfieldvarsym* hidden = record->append_field("$self", void_pointer);
  tnode* access = subscript_field_by_name(var(record), "count");
  EXPECT_EQ(static_cast<tsubscriptnode*>(access)->field, field);
  delete access;
  // A compiler-made name is found as declared, "$" and case kept; the
  // plain word names no such field.
  access = subscript_field_by_name(var(record, 4), "$self");
  EXPECT_EQ(static_cast<tsubscriptnode*>(access)->field, hidden);
  delete access;
  tnode* plain = var(record, 5);
  expect_internal_error(ie_no_such_field, [&] { subscript_field_by_name(plain, "self"); });
  delete plain;
  tnode* other = var(record, 2);
  expect_internal_error(ie_no_such_field, [&] { subscript_field_by_name(other, "missing"); });
  delete other;
  // A field that is not static is left alone.
  tnode* slot = var(record, 3);
  tnode* before = slot;
  EXPECT_FALSE(redirect_static_field_load(field, slot));
  EXPECT_EQ(slot, before);
  delete slot;
}

}  // namespace
