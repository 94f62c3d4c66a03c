// Node-building utilities: small trees that type checking and lowering
// need again and again.

#include <string>
#include <string_view>

#include "base/cutils.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "nodes/nadd.h"
#include "nodes/nbas.h"
#include "nodes/nbas_temp.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pstatmnt.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_procdef.h"
#include "msgidx.h"
#include "symbols/defutil.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symppu.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// A chain of explicit conversions whose innermost operand is a class
// reference.
bool is_class_reference_expression(const tnode* node) {
  // Implicit conversions stop the descent, so the answer comes from the type of the first node
  // that is not an explicit conversion with an operand. For two nested explicit casts around a
  // load, it is the load's type that counts, not the type of either cast.
  while (node->nodetype == typeconvn && node->flags.contains(nf_explicit) &&
         static_cast<const tunarynode*>(node)->left != nullptr)
    node = static_cast<const tunarynode*>(node)->left;
  // A node that has not been type-checked has no resultdef and counts as not being a class
  // reference.
  return node->resultdef != nullptr && node->resultdef->kind == classrefdef;
}

}  // namespace

// Each place that reads a temp needs a reference node of its own, because a node belongs to one
// parent. insert_object_check calls this anew for every use of its two temps.
tnode* temp_ref(ttempcreatenode* temp) {
  return ttemprefnode_impl->create(ctor_node_create{}, temp);
}

// The expression must already be type-checked, since its resultdef selects everything that
// follows. Without checks the result is a plain typed read of the class table. With checks it is a
// block: store the instance in a temp, test it for nil where that can occur, store the class table
// in a second temp, call the helper, release the temps, and yield the table as the value of the
// last statement.
tnode* insert_object_check(tnode* expression) {
  tdef* type = expression->resultdef;
  tdef* class_def = nullptr;
  if (type != nullptr && type->kind == objectdef)
    class_def = type;
  else if (type != nullptr && type->kind == classrefdef)
    class_def = static_cast<tabstractpointerdef*>(type)->pointed_def;
  // This also rejects a class reference whose pointed_def is not an object type, so the cast below
  // holds for both ways of finding the class.
  if (class_def == nullptr || class_def->kind != objectdef)
    report_internal_error(ie_object_check_not_object);
  auto* object_type = static_cast<tobjectdef*>(class_def);
  // A type helper stands for the type it extends.
  if (object_type->object_kind == odt_helper && object_type->extended_def != nullptr &&
      object_type->extended_def->kind == objectdef)
    object_type = static_cast<tobjectdef*>(object_type->extended_def);
  // This has to be decided while expression is still the original tree. Once it has been replaced
  // by a temp reference further down, the conversions that is_class_reference_expression looks
  // through are no longer visible.
  const bool class_reference = is_class_reference_expression(expression);
  const tlocalswitches& switches = active_settings.local_switch_set;
  // For these four kinds the two check switches have no effect, and the unchecked table expression
  // is returned.
  const bool checked_kind = !is_com_interface_def(object_type) &&
                            !is_corba_interface_def(object_type) &&
                            !is_cpp_class_def(object_type) &&
                            !is_objc_class_or_protocol_def(object_type);
  // Either switch turns the checks on; which helper is called is decided later by cs_check_object
  // alone.
  const bool check = checked_kind && (switches.contains(cs_check_range) ||
                                      switches.contains(cs_check_object));

  // last is the append position in the block: each append_statement call receives it, so the order
  // of those calls is the order of execution at run time.
  tstatementnode* last = nullptr;
  tblocknode* block = nullptr;
  ttempcreatenode* instance_temp = nullptr;
  // A class reference to an old-style object type is excluded: it is already a pointer-like value
  // and goes into the temp as it is, without taking an address.
  const bool old_style_object = is_object_def(object_type) && !class_reference;
  if (check) {
    block = create_internal_block(last);
    // Noted now because expression becomes a temp reference below, and then its node kind no
    // longer tells how the object was reached.
    const bool through_deref = expression->nodetype == derefn;
    // The instance is evaluated once: an object by its address.
    tdef* temp_type = expression->resultdef;
    // Storing an old-style object itself would copy all its fields and check the copy. The temp
    // therefore holds the object's address, and its type changes to a pointer along with the
    // value.
    tnode* value = expression;
    if (old_style_object) {
      temp_type = tpointerdef::get_shared(object_type);
      value = taddrnode_impl->create(ctor_node_create_internal{}, expression);
      insert_internal_conversion(value, temp_type);
    }
    // The type check comes before the temp node takes the value as its initialiser, so the temp is
    // built from the checked tree.
    run_type_check(value);
    instance_temp = ttempcreatenode_impl->create(ctor_node_create_initialised{}, temp_type,
                                                 temp_type->byte_size(), tt_persistent, true,
                                                 value);
    append_statement(last, instance_temp);
    // A class instance or class reference can be nil. An old-style object can have a nil address
    // when it was reached through a pointer, as in p^, but not when it is a variable with storage
    // of its own, so the test is left out there.
    if (is_class_def(object_type) || (old_style_object && through_deref)) {
      // Comparing as an untyped pointer keeps the test independent of the class type. The
      // comparison gets its own temp reference and does not evaluate the original expression
      // again.
      tnode* as_pointer = temp_ref(instance_temp);
      insert_internal_conversion(as_pointer, void_pointer);
      tnode* is_nil = taddnode_impl->create(ctor_node_create_internal{}, equaln, as_pointer,
                                            tnilnode_impl->create(ctor_node_create{}));
      tnode* raise = tcallnode_impl->create(ctor_node_create_compiler_routine_call{},
                                            "zek_objecterror", nullptr);
      append_statement(last, tifnode_impl->create(ctor_node_create_internal{}, is_nil, raise,
                                                  nullptr));
    }
    // From here on the instance is read through the temp. For an old-style object the temp holds
    // an address, so a dereference turns it back into an object expression, which the field access
    // below expects.
    expression = temp_ref(instance_temp);
    if (old_style_object) expression = tderefnode_impl->create(ctor_node_create{}, expression);
    run_type_check(expression);
  }

  // The class table: the reference itself, the class-table field, or the
  // instance's first pointer-sized word.
  tnode* table = nullptr;
  // The three branches give expressions of different types; the explicit conversion after them
  // brings all three to a pointer to the class-table layout, so callers can rely on one result
  // type.
  if (class_reference) {
    table = expression;
  } else if (object_type->vmt_field != nullptr) {
    table = tsubscriptnode_impl->create(ctor_node_create{}, object_type->vmt_field, expression);
  } else {
    // The instance is seen as a pointer to an untyped pointer, so the dereference reads exactly
    // one pointer from the start of the instance.
    tnode* as_pointer = expression;
    insert_explicit_conversion(as_pointer, tpointerdef::get_shared(void_pointer));
    table = tderefnode_impl->create(ctor_node_create{}, as_pointer);
  }
  table = ttypeconvnode_impl->create(ctor_node_create_explicit{}, table,
                                     tpointerdef::get_shared(object_type->vmt_layout_record()));
  run_type_check(table);
  // Without checks no block or temp was created, and the result is this single expression.
  if (!check) return table;

  // The table is needed twice, as the helper's argument and as the value of the block, so it is
  // read once into a temp that serves both.
  auto* table_temp = ttempcreatenode_impl->create(ctor_node_create_initialised{},
                                                  table->resultdef,
                                                  table->resultdef->byte_size(), tt_persistent,
                                                  true, table);
  append_statement(last, table_temp);
  // The argument chain holds the last argument first. The table alone gives
  // zek_check_object(table); putting the expected table in front of it below gives
  // zek_check_object_ext(table, expected).
  tnode* parameters = tcallparanode_impl->create(ctor_node_create{}, temp_ref(table_temp), nullptr);
  const char* routine = "zek_check_object";
  // When both switches are on, the object check wins: the extended helper also receives the class
  // table of the static type to compare with.
  if (switches.contains(cs_check_object)) {
    routine = "zek_check_object_ext";
    tnode* expected = tloadvmtaddrnode_impl->create(
        ctor_node_create{}, ttypenode_impl->create(ctor_node_create{}, object_type));
    parameters = tcallparanode_impl->create(ctor_node_create{}, expected, parameters);
  }
  append_statement(last, tcallnode_impl->create(ctor_node_create_compiler_routine_call{}, routine,
                                                parameters));
  // The table temp is only released to normal here, because the block's last statement still reads
  // it. The instance temp has no later use and is deleted outright. The table reference must stay
  // last, since the last statement gives the block its value.
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create_release_to_normal{},
                                                      table_temp));
  append_statement(last, ttempdeletenode_impl->create(ctor_node_create{}, instance_temp));
  append_statement(last, temp_ref(table_temp));
  tnode* result = block;
  run_type_check(result);
  return result;
}

// ---------------------------------------------------------------------------
// Hidden variables

tsym* find_local_variable(std::string_view name) {
  // Outside a routine there is nothing to search, and callers get nil.
  if (current_procinfo == nullptr) return nullptr;
  // Hidden variables are named "$" + a lower-case name, which is their key.
  const std::string key(name);
  tdef* routine = current_procinfo->procdef;
  // The search runs from the innermost routine outwards and stops at the first hit. Inside a
  // procedure nested in a method, for example, "self" is absent from the procedure's own tables
  // and is found among those of the method.
  tsym* found = nullptr;
  while (routine != nullptr && found == nullptr) {
    auto* def = static_cast<tprocdef*>(routine);
    // Locals come before parameters, so a local variable takes precedence over a parameter with
    // the same key in the same routine.
    if (def->local_symtable != nullptr) found = def->local_symtable->find_symbol(key);
    if (found == nullptr && def->para_symtable != nullptr)
      found = def->para_symtable->find_symbol(key);
    // A nested routine continues with the routine it is declared in.
    TSymtable* owner = def->owner;
    // The owning table of a method belongs to its object type, not to a routine, so the outward
    // search ends there as it does for a unit-level routine.
    routine = owner != nullptr && owner->def_owner != nullptr &&
                      owner->def_owner->kind == procdef
                  ? owner->def_owner
                  : nullptr;
  }
  // A match of another kind is an internal error; the search does not continue outwards past it.
  if (found != nullptr && found->kind != localvarsym && found->kind != paravarsym)
    report_internal_error(ie_hidden_variable_kind);
  return found;
}

namespace {

// The result of the search goes to create_symbol_load even when it is nil, so callers that touch
// load fields must test the node kind first.
tnode* checked_load_of(std::string_view name) {
  tnode* load = create_symbol_load(find_local_variable(name));
  run_type_check(load);
  return load;
}

}  // namespace

tnode* make_self_load() {
  // The load is marked after type checking, and an error node is passed on unmarked. Any other
  // kind means that "self" did not resolve to a plain load, which is an internal error.
  tnode* load = checked_load_of("self");
  if (load->nodetype == loadn)
    static_cast<tloadnode*>(load)->loadnodeflags.include(loadnf_is_self);
  else if (load->nodetype != errorn)
    report_internal_error(ie_self_load_kind);
  return load;
}

tnode* make_self_address_load() {
  // Unlike in make_self_load, the type check has to wait: loadnf_load_addr must be set before it,
  // so that the load is typed with the flag in place.
  tnode* load = create_symbol_load(find_local_variable("self"));
  if (load->nodetype == loadn) {
    tdef* type = static_cast<tloadnode*>(load)->symbol->symbol_type();
    // Old-style objects and records are values, so their address has to be asked for. For other
    // types, such as classes, the load stays as it is.
    if (is_object_def(type) || (type != nullptr && type->kind == recorddef))
      static_cast<tloadnode*>(load)->loadnodeflags.include(loadnf_load_addr);
  } else if (load->nodetype != errorn) {
    report_internal_error(ie_self_address_load_kind);
  }
  run_type_check(load);
  return load;
}

tnode* make_result_load() { return checked_load_of("result"); }
tnode* make_safecall_result_load() { return checked_load_of("safecallresult"); }
tnode* make_vmt_load() { return checked_load_of("vmt"); }

tnode* make_high_parameter_load(tsym* parameter) {
  // The parameter must be a variable symbol; the cast does not check this.
  tnode* load = create_symbol_load(static_cast<tabstractvarsym*>(parameter)->find_high_companion());
  run_type_check(load);
  return load;
}

bool is_load_of_self_parameter(const tnode* node) {
  if (node->nodetype != loadn) return false;
  // The parameter is recognised by its vo_is_self option and not by its name, so a program's own
  // parameter called self does not count.
  const tsym* sym = static_cast<const tloadnode*>(node)->symbol;
  return sym->kind == paravarsym &&
         static_cast<const tabstractvarsym*>(sym)->var_options.contains(vo_is_self);
}

// ---------------------------------------------------------------------------
// Routine variables

namespace {

// The expression, followed through subscripts, dereferences, conversions,
// indexing and blocks, ends in a variable, a call or a temp.
bool ends_in_callable_value(tnode* node) {
  // Only the base of an access matters: for an indexed element the walk follows the array and
  // ignores the index. Constants, address-of and arithmetic nodes end it with false, as does a
  // block without content, for which the node becomes nil.
  while (node != nullptr) {
    switch (node->nodetype) {
      case subscriptn:
      case derefn:
      case typeconvn:
      case vecn:
        node = static_cast<tunarynode*>(node)->left;
        break;
      case blockn:
        node = last_statement_content(node);
        break;
      case loadn:
      case calln:
      case temprefn:
        return true;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

bool insert_implicit_procvar_call(tnode*& node, bool mode_dependent) {
  // The node must have been type-checked; without a type it is left alone.
  tdef* type = node->resultdef;
  if (type == nullptr) return false;
  if (type->kind == objectdef) {
    if (!def_is_invokable_interface(type) || node->flags.contains(nf_load_procvar)) return false;
    // The call is inserted without arguments, so an invokable interface that is not a function
    // reference qualifies only when its invoke can be called that way.
    if (!def_is_function_reference_interface(type) && !invokable_has_parameterless_invoke(type))
      return false;
  } else if (type->kind != procvardef) {
    return false;
  }
  // With mode_dependent false this test is skipped, and the call is inserted in every language
  // mode.
  if (mode_dependent && !active_settings.mode_switch_set.contains(m_tp_procvar)) return false;
  if (!ends_in_callable_value(node)) return false;
  // The old node moves into the call as the callee expression and the call takes its slot; on
  // every false return above, the slot is unchanged.
  node = tcallnode_impl->create(ctor_node_create_indirect_call{}, nullptr, node);
  run_type_check(node);
  return true;
}

void procvar_call_to_load(tnode*& slot) {
  if (slot->nodetype != calln) report_internal_error(ie_procvar_call_expected);
  auto* call = static_cast<tcallnode*>(slot);
  tnode* result = nullptr;
  // In an indirect call, right holds the expression that yields the routine variable. It is
  // detached before the call is deleted, since otherwise it would be freed along with the call.
  if (call->right != nullptr) {
    result = call->right;
    call->right = nullptr;
  } else {
    // In a direct call the routine is known by symbol and definition, and the load is built from
    // the call's own fields.
    auto* load = static_cast<tloadnode*>(tloadnode_impl->create(
        ctor_node_create_procedure_load{}, call->called_procsym,
        static_cast<tprocdef*>(call->called_procdef),
        call->procsym_table));
    load->set_base_expression(
        routine_value_base(call->methodpointer, static_cast<tprocdef*>(call->called_procdef)));
    result = load;
  }
  run_type_check(result);
  // The call goes last, because both branches read from it.
  delete slot;
  slot = result;
}

tnode* make_ordinal_constant(Tconstexprint value, tdef* def, bool use_definition,
                             bool range_check) {
  // With use_definition false, def and range_check are not used: the value alone determines the
  // type.
  if (use_definition) return tordconstnode_impl->create(ctor_node_create{}, value, def, range_check);
  return create_integer_constant(value);
}

tnode* make_run_time_ordinal_constant(Tconstexprint value, tdef* def, bool overflow_check) {
  Tconstexprint low;
  Tconstexprint high;
  ordinal_bounds(def, low, high);
  // A value whose overflow mark is set counts as outside, even if its digits happen to lie within
  // the bounds.
  if (value.overflow || value < low || high < value) {
    if (overflow_check) {
      emit_message(msg_parser_overflow_in_arithmetic_operation);
      value = constexpr_from_int64(0);
    }
    // The mark is cleared first, so that the fitted constant is not taken for an overflow again.
    // For a Byte, 300 lies outside 0 .. 255 and is cut to 300 - 256 = 44; with overflow_check it
    // has already become 0 and stays 0.
    value.overflow = false;
    fit_constant_to_type(def, value, true, false, false);
  }
  // No range check is requested, because the value now fits def.
  auto* constant = tordconstnode_impl->create(ctor_node_create{}, value, def, false);
  // This mark is what is_type_given_constant tests, so a further operation on the result can be
  // folded by the same rules.
  constant->type_given = true;
  return constant;
}

bool is_type_given_constant(const tnode* node) {
  return node != nullptr && node->nodetype == ordconstn &&
         static_cast<const tordconstnode*>(node)->type_given;
}

// ---------------------------------------------------------------------------
// Property access lists

void nodes_from_access_list(tnode*& slot, TSymtable* table, const tpropaccesslist& list) {
  // Each step wraps the tree built so far, so the list runs from the root outwards. The steps load
  // r, subscript a, index 2 give the tree for r.a[2]. The slot may start as nil when the first
  // step is a load.
  for (const tpropaccesslistitem* step = list.first_step; step != nullptr; step = step->next) {
    switch (step->kind) {
      case sl_load: {
        tsym* sym = step->sym;
        sym->count_reference();
        // A table given by the caller takes precedence over the symbol's own one, except for the
        // variable kinds singled out below.
        TSymtable* owner = table != nullptr ? table : sym->owner;
        // A local variable or a parameter is loaded from its own table: a
        // path that starts in another one (a function's result under its
        // name, an alias in the locals of a routine whose result is a
        // hidden parameter) still reads the parameter as a parameter, by
        // reference where it is passed so.
        if (sym->kind == localvarsym || sym->kind == paravarsym) owner = sym->owner;
        if (sym->kind == staticvarsym) {
          // A global needs no instance: it is loaded from its own table,
          // also when the path belongs to a class (no self is involved).
          delete slot;
          // Besides avoiding a dangling pointer, nil matters here: the base is taken from the slot
          // next, and a leftover node would turn the global into a subscript.
          slot = nullptr;
          owner = sym->owner;
        }
        // An expression already in the slot serves as the instance. Only without one is a base
        // made up: self for a member of an object, the with expression for a member of a with
        // table, and none otherwise, which leads to a plain load.
        tnode* base = slot;
        if (base == nullptr && owner != nullptr) {
          if (owner->symtable_type == ObjectSymtable)
            base = make_self_load();
          else if (owner->symtable_type == withsymtable)
            base = with_member_base(static_cast<twithsymtable*>(owner));
        }
        if (base != nullptr)
          slot = tsubscriptnode_impl->create(ctor_node_create{}, sym, base);
        else
          slot = tloadnode_impl->create(ctor_node_create{}, sym, owner);
        break;
      }
      case sl_subscript:
        step->sym->count_reference();
        slot = tsubscriptnode_impl->create(ctor_node_create{}, step->sym, slot);
        break;
      case sl_vec:
        // The index constant is range-checked against its recorded type.
        slot = tvecnode_impl->create(ctor_node_create{}, slot,
                                     make_ordinal_constant(step->value, step->value_def, true, true));
        break;
      case sl_typeconv:
        slot = ttypeconvnode_impl->create(ctor_node_create{}, slot, step->def);
        break;
      case sl_absolutetype:
        // The conversion node is the same as for sl_typeconv; nf_absolute is what tells the two
        // apart when add_access_steps turns the tree back into a list.
        slot = ttypeconvnode_impl->create(ctor_node_create{}, slot, step->def);
        slot->flags.include(nf_absolute);
        break;
      default:
        report_internal_error(ie_access_list_step_kind);
    }
  }
}

namespace {

void add_access_steps(tpropaccesslist& list, tnode* node) {
  // The recursion adds the steps of left before the node's own step. The tree has its root
  // innermost and the list needs it first, so r.a[2] gives load r, subscript a, index 2. Every
  // path has to end in a load, the one case that does not recurse.
  switch (node->nodetype) {
    case loadn:
      list.add_symbol_step(sl_load, static_cast<tloadnode*>(node)->symbol);
      break;
    case subscriptn:
      add_access_steps(list, static_cast<tsubscriptnode*>(node)->left);
      list.add_symbol_step(sl_subscript, static_cast<tsubscriptnode*>(node)->field);
      break;
    case typeconvn: {
      auto* conversion = static_cast<ttypeconvnode*>(node);
      add_access_steps(list, conversion->left);
      list.add_type_step(node->flags.contains(nf_absolute) ? sl_absolutetype : sl_typeconv,
                         conversion->totypedef);
      break;
    }
    case vecn: {
      auto* vec = static_cast<tvecnode*>(node);
      add_access_steps(list, vec->left);
      if (vec->right->nodetype == ordconstn) {
        auto* index = static_cast<tordconstnode*>(vec->right);
        list.add_index_step(sl_vec, index->value, index->resultdef);
      } else {
        // After the error an index of 0 stands in, so the list stays complete and compilation can
        // go on to report further errors.
        emit_message(msg_parser_illegal_expression);
        list.add_index_step(sl_vec, constexpr_from_int64(0), vec->right->resultdef);
      }
      break;
    }
    default:
      report_internal_error(ie_node_not_access_list);
  }
}

}  // namespace

tpropaccesslist* access_list_from_nodes(tnode* node) {
  // The caller owns the returned list. The nodes are only read and stay with their owner. If
  // building a step throws, the partly filled list is freed before the exception travels on.
  auto* list = new tpropaccesslist;
  try {
    add_access_steps(*list, node);
  } catch (...) {
    delete list;
    throw;
  }
  return list;
}

// ---------------------------------------------------------------------------
// Fields

bool redirect_static_field_load(tsym* field, tnode*& slot) {
  // Every false return leaves the slot untouched, so the caller can go on with an ordinary field
  // access.
  if (!field->sym_options.contains(sp_static)) return false;
  tdef* owner = field->owner != nullptr ? field->owner->def_owner : nullptr;
  if (owner == nullptr) return false;
  // The field of a generic, or of a specialisation inside one, has no
  // hidden global outside its type: the variable of a generic lives in the
  // type's own table, and reaching it from there needs an instance, which
  // class-level routines do not have.  Both are reached through a base.
  bool in_generic = owner->def_options.contains(df_generic);
  // A specialisation counts as generic when any type or routine around it is generic, so the
  // owners are followed outwards to the end.
  if (owner->def_options.contains(df_specialization))
    for (tdef* def = owner; def != nullptr;
         def = def->owner != nullptr ? def->owner->def_owner : nullptr)
      if (def->def_options.contains(df_generic)) in_generic = true;
  if (in_generic) {
    tnode* base = nullptr;
    // Inside nested routines it is the outermost routine that decides whether there is a self to
    // use.
    tprocinfo* outermost =
        current_procinfo != nullptr ? current_procinfo->outermost_non_nested() : nullptr;
    // A class-level routine has no instance, so the class table address of its own struct serves
    // as the base; elsewhere it is self.
    if (outermost != nullptr && outermost->procdef != nullptr &&
        outermost->procdef->is_class_level() && outermost->procdef->owning_struct != nullptr)
      base = tloadvmtaddrnode_impl->create(
          ctor_node_create{},
          ttypenode_impl->create(ctor_node_create{}, outermost->procdef->owning_struct));
    else
      base = make_self_load();
    // The instance expression the program wrote is dropped, since the field does not depend on a
    // particular instance.
    delete slot;
    slot = tsubscriptnode_impl->create(ctor_node_create{}, field, base);
    return true;
  }
  // The alias of the hidden global is keyed by the lower-case path and
  // the field's own key (the "$" in front of its name keeps its case).
  const std::string name =
      lower_string(nested_struct_path_name(field->owner, "_")) + "_" + field->name();
  // The lookup also returns the table in which the alias was found; the path is then built against
  // that table.
  tsym* found = nullptr;
  TSymtable* found_table = nullptr;
  if (owner->kind == objectdef)
    lookup_member_in_class(owner, owner, name, found, found_table, tsymbol_search_flags{});
  else
    lookup_member_in_record(owner, name, found, found_table);
  // The alias must be an absolute variable that carries an access list, because that list is the
  // path to the real storage.
  if (found == nullptr || found->kind != absolutevarsym ||
      static_cast<tabsolutevarsym*>(found)->absolute_ref == nullptr)
    report_internal_error(ie_static_field_variable_missing);
  report_symbol_hints_here(found, found->sym_options, found->deprecation_message.get());
  delete slot;
  // The slot must be nil before the path is built, or its first load could be attached to the old
  // instance expression.
  slot = nullptr;
  nodes_from_access_list(slot, found_table, *static_cast<tabsolutevarsym*>(found)->absolute_ref);
  return true;
}

tnode* subscript_field_by_name(tnode* record, std::string_view name) {
  // The field is looked up in the type of the record, so an expression that has not been
  // type-checked yet is checked here first.
  if (record->resultdef == nullptr) run_type_check(record);
  tsym* sym = nullptr;
  tdef* type = record->resultdef;
  TSymtable* members = type != nullptr ? type->own_symtable(gs_record) : nullptr;
  if (members != nullptr) sym = members->find_symbol(TSymtable::make_key(name));
  // A type without a member table ends here too, as does a name that belongs to a method or
  // property instead of a field.
  if (sym == nullptr || sym->kind != fieldvarsym) report_internal_error(ie_no_such_field);
  return tsubscriptnode_impl->create(ctor_node_create{}, sym, record);
}

tnode* call_argument(tnode* value, tnode* rest) {
  // For a helper called as f(a, b), the chain is call_argument(b, call_argument(a, nullptr)).
  return tcallparanode_impl->create(ctor_node_create{}, value, rest);
}

tnode* as_untyped_pointer(tnode* value) {
  // This node and the one from init_type_information_address are returned without a type check, so
  // it has to happen with the tree they are put into.
  return ttypeconvnode_impl->create(ctor_node_create_internal{}, value, void_pointer);
}

tnode* init_type_information_address(tdef* def) {
  return taddrnode_impl->create(ctor_node_create_internal{},
                                trttinode_impl->create(ctor_node_create{}, def, initrtti, rdt_normal));
}
