// The factors of symbols found by name: loads of variables, constants,
// enumeration values, type conversions and type nodes, routine calls and
// routine addresses, labels, and members reached through an implicit self.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/nflw.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_member_of_no_structure = 2007012006;
constexpr int32_t ie_with_base_already_set = 2007012002;

bool is_struct_table(const TSymtable* table) {
  return table != nullptr &&
         (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable);
}

// A parenthesised argument list after an erroneous name is read and
// dropped, so that parsing goes on after it.
void skip_argument_list() {
  if (token() != _LKLAMMER) return;
  expect_token(_LKLAMMER);
  if (token() != _RKLAMMER) delete parse_call_arguments(false, false, _RKLAMMER);
  expect_token(_RKLAMMER);
}

// A type node of the structure (records) or a class-reference load of it
// (classes and objects).
tnode* structure_reference(tdef* structure) {
  tnode* type = ttypenode_impl->create(ctor_node_create{}, structure);
  if (structure->kind == recorddef) return type;
  return tloadvmtaddrnode_impl->create(ctor_node_create{}, type);
}

// The current structure is declared inside `structure` (and is another).
bool current_struct_nested_in(const tdef* structure) {
  return current_struct_def != nullptr && current_struct_def != structure &&
         def_is_nested_in(current_struct_def, structure);
}

bool outermost_routine_is_class_level() {
  if (current_procinfo == nullptr) return false;
  const tprocinfo* outermost = current_procinfo->outermost_non_nested();
  return outermost != nullptr && outermost->procdef != nullptr &&
         outermost->procdef->is_class_level();
}

// The base of a member named without one: the structure, its class
// reference, or self.
tnode* implicit_member_base(tsym* sym, tdef* structure) {
  if (structure != nullptr &&
      (current_struct_nested_in(structure) || sym->sym_options.contains(sp_static)))
    return structure_reference(structure);
  if (outermost_routine_is_class_level() && current_struct_def != nullptr)
    return structure_reference(current_struct_def);
  return make_self_load();
}

}  // namespace

// ---------------------------------------------------------------------------

bool member_context_of_symbol(tsym* sym, TSymtable* table, tnode*& base, tdef*& structure) {
  (void)sym;
  structure = nullptr;
  if (table == nullptr) return false;
  if (is_struct_table(table)) {
    structure = table->def_owner;
    return true;
  }
  if (table->symtable_type == withsymtable) {
    if (base != nullptr) report_internal_error(ie_with_base_already_set);
    base = static_cast<twithsymtable*>(table)->with_node->clone();
    tdef* type = base->resultdef;
    if (type != nullptr && type->kind == objectdef)
      structure = type;
    else if (type != nullptr && type->kind == classrefdef)
      structure = static_cast<tclassrefdef*>(type)->pointed_def;
    return true;
  }
  return false;
}

bool implicit_self_for_call(TSymtable* table, tnode*& base) {
  if (base != nullptr || table == nullptr) return false;
  if (is_struct_table(table)) {
    tdef* structure = table->def_owner;
    if (outermost_routine_is_class_level())
      base = structure_reference(structure);
    else
      base = make_self_load();
    return true;
  }
  if (table->symtable_type == withsymtable) {
    tnode* with_expression = static_cast<twithsymtable*>(table)->with_node;
    if (with_expression != nullptr && with_expression->resultdef != nullptr &&
        with_expression->resultdef->kind == objectdef)
      base = with_expression->clone();
  }
  return false;
}

tnode* build_routine_call(tprocsym* sym, TSymtable* table, tdef* structure, bool get_address,
                          bool& again, tnode*& base, tcallnodeflags flags,
                          tspecializationcontext* spez_context) {
  const bool saved_value_needed = expression_value_needed;
  expression_value_needed = false;
  if (base == nullptr && implicit_self_for_call(table, base)) flags.include(cnf_member_call);

  tprocdef* chosen = nullptr;
  auto* procvar_target = static_cast<tprocvardef*>(
      assignment_procvar_target != nullptr && assignment_procvar_target->kind == procvardef
          ? assignment_procvar_target
          : nullptr);
  auto* funcref_target = static_cast<tobjectdef*>(
      assignment_funcref_target != nullptr && assignment_funcref_target->kind == objectdef
          ? assignment_funcref_target
          : nullptr);
  if (procvar_target != nullptr || funcref_target != nullptr) {
    if (current_block_type == bt_const || get_address) {
      chosen = funcref_target != nullptr ? sym->best_overload_for_funcref(funcref_target)
                                         : sym->best_overload_for_procvar(procvar_target);
      get_address = true;
    } else if ((mode_on(m_tp_procvar) || mode_on(m_mac_procvar)) && token() != _CARET &&
               token() != _POINT && token() != _LKLAMMER) {
      chosen = funcref_target != nullptr ? sym->best_overload_for_funcref(funcref_target)
                                         : sym->best_overload_for_procvar(procvar_target);
      if (chosen != nullptr) get_address = true;
    }
  }

  tnode* result;
  if (get_address && token() != _LKLAMMER) {
    if (spez_context != nullptr) {
      emit_text(vl_error, "Pointers to generics functions not implemented");
      delete spez_context;
      delete base;
      base = nullptr;
      expression_value_needed = saved_value_needed;
      return error_node();
    }
    if (chosen == nullptr && procvar_target != nullptr)
      chosen = sym->best_overload_for_procvar(procvar_target);
    if (chosen == nullptr && funcref_target != nullptr)
      chosen = sym->best_overload_for_funcref(funcref_target);
    auto* load = tloadnode_impl->create(ctor_node_create_procedure_load{}, sym, chosen, table);
    if (base != nullptr) {
      if (flags.contains(cnf_inherited)) {
        load->loadnodeflags.include(loadnf_inherited);
        delete base;
        base = make_self_load();
      }
      if (base->nodetype == typen) {
        run_type_check(base);
        // A type as base: for a class reference the load takes its class
        // reference; otherwise there is no instance to keep.
        if (base->resultdef != nullptr && is_class_def(base->resultdef)) {
          load->set_base_expression(tloadvmtaddrnode_impl->create(ctor_node_create{}, base));
        } else {
          delete base;
        }
      } else {
        load->set_base_expression(base);
      }
      base = nullptr;
    }
    again = false;
    result = load;
  } else {
    tnode* arguments = nullptr;
    if (anonymous_inherited) {
      arguments = build_anonymous_inherited_arguments();
    } else if (accept_token(_LKLAMMER)) {
      if (token() != _RKLAMMER) arguments = parse_call_arguments(false, true, _RKLAMMER);
      expect_token(_RKLAMMER);
    }
    (void)structure;
    auto* call = tcallnode_impl->create(ctor_node_create{}, arguments, sym, table, base, flags);
    base = nullptr;
    if (sym->overloads.count() == 1) {
      auto* only = static_cast<tprocdef*>(sym->overloads.item_at(0));
      if (only->proc_options.contains(po_anonymous)) call->called_procdef = only;
    }
    if (spez_context != nullptr) delete spez_context;
    result = call;
  }
  expression_value_needed = saved_value_needed;
  return result;
}

tnode* build_member_access(tdef* structure, bool get_address, tsym* member, tnode*& base,
                           bool& again, tcallnodeflags flags,
                           tspecializationcontext* spez_context) {
  (void)structure;
  if (member == nullptr) {
    emit_message_1arg(msg_sym_identifier_idents_no_member, active_scanner()->raw_pattern);
    delete base;
    base = nullptr;
    delete spez_context;
    again = false;
    return error_node();
  }
  if (base != nullptr) run_type_check(base);
  tnode* result = nullptr;
  switch (member->kind) {
    case staticvarsym:
      delete base;
      base = nullptr;
      result = tloadnode_impl->create(ctor_node_create{}, member, member->owner);
      break;
    case fieldvarsym:
      result = tsubscriptnode_impl->create(ctor_node_create{}, member, base);
      base = nullptr;
      // A static field lives in its hidden global.
      redirect_static_field_load(member, result);
      break;
    case typesym: {
      delete base;
      base = nullptr;
      tdef* type = static_cast<ttypesym*>(member)->type_def;
      if (accept_token(_LKLAMMER)) {
        tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
        expect_token(_RKLAMMER);
        result = ttypeconvnode_impl->create(ctor_node_create{}, value, type);
      } else {
        result = ttypenode_impl->create(ctor_node_create{}, type);
        if ((is_class_def(type) || is_objc_class_def(type)) && current_block_type != bt_type &&
            current_block_type != bt_const_type && current_block_type != bt_var_type)
          result = tloadvmtaddrnode_impl->create(ctor_node_create{}, result);
      }
      break;
    }
    case procsym: {
      const bool address = get_address && token() != _CARET && token() != _POINT;
      result = build_routine_call(static_cast<tprocsym*>(member), member->owner, structure,
                                  address, again, base, flags, spez_context);
      spez_context = nullptr;
      run_type_check(result);
      break;
    }
    case constsym:
      delete base;
      base = nullptr;
      result = create_constant_from_symbol(static_cast<tconstsym*>(member));
      break;
    case absolutevarsym:
      delete base;
      base = nullptr;
      result = tloadnode_impl->create(ctor_node_create{}, member, member->owner);
      break;
    case propertysym:
      result = build_property_access(static_cast<tpropertysym*>(member), member->owner, base);
      break;
    default:
      report_internal_error(16);
      result = error_node();
      break;
  }
  delete spez_context;
  return result;
}

tnode* build_symbol_factor(tsym* sym, TSymtable* table, bool& again, bool get_address,
                           bool unit_qualified, texprflags flags,
                           tspecializationcontext*& spez_context) {
  tnode* result = nullptr;
  if (sym == nullptr) {
    // No error symbol: as for one.
    skip_argument_list();
    return error_node();
  }
  switch (sym->kind) {
    case staticvarsym:
    case localvarsym:
    case paravarsym:
    case fieldvarsym: {
      tnode* base = nullptr;
      tdef* structure = nullptr;
      if (member_context_of_symbol(sym, table, base, structure)) {
        if (is_struct_table(table)) {
          base = implicit_member_base(sym, structure);
          result = build_member_access(structure, get_address, sym, base, again, tcallnodeflags{},
                                       nullptr);
        } else {
          result = tsubscriptnode_impl->create(ctor_node_create{}, sym, base);
        }
      } else {
        result = tloadnode_impl->create(ctor_node_create{}, sym, table);
      }
      break;
    }
    case absolutevarsym: {
      auto* absolute = static_cast<tabsolutevarsym*>(sym);
      if (absolute->absolute_kind == tovar && absolute->absolute_ref != nullptr) {
        tnode* path = nullptr;
        nodes_from_access_list(path, table, *absolute->absolute_ref);
        result = ttypeconvnode_impl->create(ctor_node_create{}, path, absolute->var_type);
        result->flags.include(nf_absolute);
        if (def_is_currency(absolute->var_type)) result->flags.include(nf_is_currency);
      } else {
        result = tloadnode_impl->create(ctor_node_create{}, sym, table);
      }
      break;
    }
    case typesym: {
      auto* type_sym = static_cast<ttypesym*>(sym);
      if (type_sym->type_def == nullptr) {
        again = false;
        result = error_node();
        break;
      }
      if (mode_on(m_delphi) && sym->sym_options.contains(sp_generic_dummy) &&
          (token() == _LT || token() == _LSHARPBRACKET) && current_block_type != bt_type &&
          current_block_type != bt_const_type && current_block_type != bt_var_type) {
        result = tspecializenode_impl->create(ctor_node_create{}, nullptr, get_address, sym,
                                              unit_qualified);
        break;
      }
      tdef* type = type_sym->type_def;
      if ((type == variant_def || type == olevariant_def) && type != nullptr &&
          !active_settings.module_switch_set.contains(cs_compilesystem) &&
          current_module != nullptr)
        current_module->module_flags.include(mf_uses_variants);
      result = build_type_factor(type, get_address, again, type_sym,
                                 flags.contains(ef_type_only));
      break;
    }
    case procsym: {
      if (mode_on(m_delphi) && sym->sym_options.contains(sp_generic_dummy) &&
          (token() == _LT || token() == _LSHARPBRACKET)) {
        result = tspecializenode_impl->create(ctor_node_create{}, nullptr, get_address, sym,
                                              unit_qualified);
        break;
      }
      tnode* base = nullptr;
      tdef* structure = nullptr;
      if (member_context_of_symbol(sym, table, base, structure)) {
        if (base == nullptr && structure != nullptr && current_struct_nested_in(structure))
          base = structure_reference(structure);
        if (!is_struct_table(sym->owner)) report_internal_error(ie_member_of_no_structure);
        result = build_member_access(structure, get_address, sym, base, again, tcallnodeflags{},
                                     spez_context);
      } else {
        bool address = get_address;
        if (token() == _LECKKLAMMER || token() == _POINT ||
            (token() == _CARET && !mode_on(m_tp_procvar)))
          address = false;
        tcallnodeflags call_flags;
        if (unit_qualified) call_flags.include(cnf_unit_specified);
        result = build_routine_call(static_cast<tprocsym*>(sym), table, nullptr, address, again,
                                    base, call_flags, spez_context);
      }
      spez_context = nullptr;
      break;
    }
    case constsym: {
      auto* constant = static_cast<tconstsym*>(sym);
      if (constant->const_kind == constresourcestring ||
          constant->const_kind == constwresourcestring) {
        result = tloadnode_impl->create(ctor_node_create{}, sym, table);
        run_type_check(result);
        result->resultdef = system_char_def != nullptr && system_char_def == widechar_def
                                ? unicodestring_def
                                : ansistring_def;
      } else {
        result = create_constant_from_symbol(constant);
      }
      break;
    }
    case enumsym:
      result = create_ordinal_constant_from_symbol_value(static_cast<tenumsym*>(sym));
      break;
    case errorsym:
      result = error_node();
      skip_argument_list();
      break;
    case syssym:
      result = parse_builtin_routine(static_cast<tsyssym*>(sym)->intrinsic_number);
      break;
    case labelsym: {
      auto* label = static_cast<tlabelsym*>(sym);
      if (get_address) {
        if (symtable_stack != nullptr && table != symtable_stack->top())
          emit_message_guarded(msg_parser_taking_the_address_of_labels_defined);
        result = tloadnode_impl->create(ctor_node_create{}, sym, table);
        break;
      }
      expect_token(_COLON);
      if (label->is_defined) emit_message(msg_sym_label_already_defined);
      if (symtable_stack != nullptr && table != symtable_stack->top() &&
          current_procinfo != nullptr)
        current_procinfo->flags.include(pi_has_interproclabel);
      if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
          (current_procinfo->procdef->proc_type == potype_unitinit ||
           current_procinfo->procdef->proc_type == potype_unitfinalize))
        emit_message(msg_sym_gotos_into_initialization_or_finalization_blocks);
      label->is_defined = true;
      auto* node = tlabelnode_impl->create(ctor_node_create{}, nullptr, sym);
      label->label_code = node;
      result = node;
      break;
    }
    case propertysym: {
      tnode* base = nullptr;
      tdef* structure = nullptr;
      if (member_context_of_symbol(sym, table, base, structure)) {
        if (base == nullptr && structure != nullptr)
          base = (current_struct_nested_in(structure) || outermost_routine_is_class_level())
                     ? structure_reference(structure)
                     : make_self_load();
        result = build_member_access(structure, get_address, sym, base, again, tcallnodeflags{},
                                     nullptr);
      } else {
        tnode* no_base = nullptr;
        result = build_property_access(static_cast<tpropertysym*>(sym), table, no_base);
      }
      break;
    }
    case undefinedsym: {
      result = tnothingnode_impl->create(ctor_node_create{});
      result->resultdef = cundefineddef->create(ctor_def_create{}, true);
      delete sym;
      break;
    }
    default:
      emit_message(msg_parser_illegal_expression);
      result = error_node();
      break;
  }
  return result;
}

tnode* build_type_factor(tdef* def, bool get_address, bool& again, ttypesym* sym,
                         bool type_only) {
  if (sym == nullptr) sym = static_cast<ttypesym*>(def->type_symbol);
  // A type conversion: Type(expression).
  if ((!type_only || def_is_ordinal(def)) && accept_token(_LKLAMMER)) {
    tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
    expect_token(_RKLAMMER);
    if (is_any_helper_def(def)) {
      emit_message(msg_parser_objective_c_categories_and_object_pascal);
      return value;
    }
    tnode* conversion = ttypeconvnode_impl->create(ctor_node_create_explicit{}, value, def);
    if (def_is_currency(def)) conversion->flags.include(nf_is_currency);
    return conversion;
  }
  (void)get_address;
  (void)again;
  auto* type = ttypenode_impl->create(ctor_node_create{}, def);
  type->type_sym = sym;
  if ((is_class_def(def) || is_objc_class_def(def)) && current_block_type != bt_type &&
      current_block_type != bt_const_type && current_block_type != bt_var_type)
    return tloadvmtaddrnode_impl->create(ctor_node_create{}, type);
  return type;
}
