// Reads and writes of properties in expressions: the access path of a
// field accessor, or a call of the getter or setter with the property's
// arguments, its index and (for a write) the assigned value.

#include <memory>

#include "base/constexp.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/nld.h"
#include "nodes/node.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

bool is_variable_step(const tsym* sym) {
  return sym != nullptr && (sym->kind == fieldvarsym || sym->kind == staticvarsym);
}

// The nodes of a field accessor's path on the base (taken over).  A static
// field is reached through its hidden global; the rest of the path is
// applied to that.
tnode* field_access_nodes(TSymtable* table, const tpropaccesslist& list, tnode*& base) {
  tnode* slot = base;
  base = nullptr;
  tsym* first = list.first_step->sym;
  if (first->kind == fieldvarsym && first->sym_options.contains(sp_static) &&
      redirect_static_field_load(first, slot)) {
    first->count_reference();
    std::unique_ptr<tpropaccesslist> rest = list.make_copy();
    tpropaccesslistitem* head = rest->first_step;
    rest->first_step = head->next;
    if (rest->first_step == nullptr) rest->last_step = nullptr;
    delete head;
    nodes_from_access_list(slot, table, *rest);
    return slot;
  }
  nodes_from_access_list(slot, table, list);
  return slot;
}

// The getter or setter call with the arguments (taken over).
tcallnode* accessor_call(tsym* routine, TSymtable* table, tnode*& base, tnode* arguments) {
  tcallnodeflags flags;
  if (implicit_self_for_call(table, base)) flags.include(cnf_member_call);
  auto* call = static_cast<tcallnode*>(tcallnode_impl->create(
      ctor_node_create{}, arguments, static_cast<tprocsym*>(routine), table, base, flags));
  base = nullptr;
  return call;
}

// The assigned value after ":=", converted for a procedure-variable or
// invokable-interface property.
tnode* assigned_value(tdef* property_type) {
  expect_token(_ASSIGNMENT);
  const tassignment_target_reset target_reset;
  if (property_type != nullptr && property_type->kind == procvardef)
    assignment_procvar_target = property_type;
  else if (property_type != nullptr && def_is_invokable_interface(property_type))
    assignment_funcref_target = property_type;
  tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
  if (assignment_procvar_target != nullptr)
    convert_call_to_procvar_load(value, assignment_procvar_target);
  else if (assignment_funcref_target != nullptr)
    convert_call_to_funcref_load(value, assignment_funcref_target);
  return value;
}

}  // namespace

tnode* build_property_access(tpropertysym* property, TSymtable* table, tnode*& base) {
  // What is built is held until it is returned: the reads in between may
  // end the compile.
  const tnode_abort_guard base_guard(base);
  std::unique_ptr<tnode> arguments;
  if (property->property_options.contains(ppo_hasparameters) && token() == _LECKKLAMMER) {
    expect_token(_LECKKLAMMER);
    arguments.reset(parse_call_arguments(false, false, _RECKKLAMMER));
    expect_token(_RECKKLAMMER);
  }
  // The index goes after the declared parameters: at the head of the
  // chain, which lists the last argument first.
  if (property->property_options.contains(ppo_indexed)) {
    tnode* index = make_ordinal_constant(constexpr_from_int64(property->index_value),
                                         property->index_type, true, true);
    arguments.reset(tcallparanode_impl->create(ctor_node_create{}, index, arguments.release()));
  }

  std::unique_ptr<tnode> result;
  tpropaccesslist* list = nullptr;
  if (token() == _ASSIGNMENT) {
    tsym* first = nullptr;
    if (property->find_access_list(palt_write, list) && list->first_step != nullptr)
      first = list->first_step->sym;
    if (is_variable_step(first)) {
      std::unique_ptr<tnode> target(field_access_nodes(table, *list, base));
      target->flags.include(nf_isproperty);
      tnode* value = assigned_value(property->property_type);
      result.reset(tassignmentnode_impl->create(ctor_node_create{}, target.release(), value));
    } else if (first != nullptr && first->kind == procsym) {
      result.reset(accessor_call(first, table, base, arguments.release()));
      first->count_reference();
      tnode* value = assigned_value(property->property_type);
      // The value is the last argument: the new head of the chain.
      auto* call = static_cast<tcallnode*>(result.get());
      call->left = tcallparanode_impl->create(ctor_node_create{}, value, call->left);
      call->flags.include(nf_isproperty);
    } else {
      emit_message(msg_parser_no_member_is_provided_to_access);
      result.reset(error_node());
    }
  } else if (!property->find_access_list(palt_read, list) || list->first_step == nullptr) {
    emit_message(msg_parser_no_member_is_provided_to_access);
    result.reset(error_node());
  } else {
    tsym* first = list->first_step->sym;
    if (is_variable_step(first)) {
      result.reset(field_access_nodes(table, *list, base));
    } else if (first != nullptr && first->kind == procsym) {
      result.reset(accessor_call(first, table, base, arguments.release()));
    } else {
      emit_message(msg_type_type_mismatch);
      result.reset(error_node());
    }
    if (result->nodetype != errorn) {
      result->flags.include(nf_isproperty);
      result->flags.include(nf_no_lvalue);
    }
  }
  delete base;
  base = nullptr;
  return result.release();
}
