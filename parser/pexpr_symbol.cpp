// The factors of symbols found by name: loads of variables, constants,
// enumeration values, type conversions and type nodes, routine calls and
// routine addresses, labels, and members reached through an implicit self.

#include <memory>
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
#include "parser/pstatmnt.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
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

// Turns a symbol that lookup has already found into the syntax tree for its use in an expression,
// reading from the scanner what follows the name. build_symbol_factor branches on the symbol's
// kind; a member found in a structure's own table is given a base and goes through
// build_member_access, which hands methods on to build_routine_call. Nodes and specialization
// contexts travel as raw pointers with an owner: a function that takes over a base passed by
// reference deletes it or puts it in the tree, then clears the caller's pointer. Parser globals
// such as the block type, the current structure and routine, and the assignment targets steer the
// choices. Most failures emit a message and yield an error node, so callers still get a tree.
constexpr int32_t ie_member_of_no_structure = 2007012006;
constexpr int32_t ie_with_base_already_set = 2007012002;
constexpr int32_t ie_member_specialization_kind = 2015070302;
constexpr int32_t ie_qualified_call_outside_structure = 200310031;
constexpr int32_t ie_property_member_of_no_structure = 2009111510;
constexpr int32_t ie_context_for_non_routine_member = 2015091801;

// A parenthesised argument list after an erroneous name is read and
// dropped, so that parsing goes on after it.
void skip_argument_list() {
  // Without an opening parenthesis no token is consumed, so callers may call this unconditionally.
  // For "()" the argument parser is not entered; otherwise the tree it returns belongs to this
  // function and is deleted at once.
  if (token() != _LKLAMMER) return;
  expect_token(_LKLAMMER);
  if (token() != _RKLAMMER) delete parse_call_arguments(false, false, _RKLAMMER);
  expect_token(_RKLAMMER);
}

// A type node of the structure (records) or a class-reference load of it
// (classes and objects).
tnode* structure_reference(tdef* structure) {
  // The type node becomes the operand of the class-reference load, so the caller owns a single
  // tree in both cases.
  tnode* type = ttypenode_impl->create(ctor_node_create{}, structure);
  if (structure->kind == recorddef) return type;
  return tloadvmtaddrnode_impl->create(ctor_node_create{}, type);
}

// The current structure is declared inside `structure` (and is another).
bool current_struct_nested_in(const tdef* structure) {
  // The test is strict: code inside the structure itself gets false, and so does code outside any
  // structure. True means that Self, if there is one, belongs to the inner structure and cannot
  // serve as an instance of the outer one.
  return current_struct_def != nullptr && current_struct_def != structure &&
         def_is_nested_in(current_struct_def, structure);
}

// Asks the outermost routine rather than the current one, so that a routine nested in a class
// method gets the same answer as the method around it. Outside a routine the answer is false.
bool outermost_routine_is_class_level() {
  if (current_procinfo == nullptr) return false;
  const tprocinfo* outermost = current_procinfo->outermost_non_nested();
  return outermost != nullptr && outermost->procdef != nullptr &&
         outermost->procdef->is_class_level();
}

// The class a helper for a class extends; nil for other helpers.
tdef* class_extended_by(tdef* structure) {
  if (structure == nullptr || !is_any_helper_def(structure)) return nullptr;
  tdef* extended = static_cast<tobjectdef*>(structure)->extended_def;
  return extended != nullptr && is_class_def(extended) ? extended : nullptr;
}

// The base of a member named without one: the structure, its class
// reference, or self.
// Inside a class method that is not static, a method of the method's own
// class or of one of its parents is called on Self, the class the method
// was called on, so that a descendant's class reaches the callee. In a
// helper for a class, Self is a class the helper extends. A member of a
// helper is reached on a class that helper extends (the current helper's
// own members and its parents' on the class it extends).
bool class_method_self_serves(tdef* structure) {
  if (structure == nullptr || structure->kind != objectdef || current_struct_def == nullptr ||
      current_struct_def->kind != objectdef)
    return false;
  const bool in_helper = is_any_helper_def(current_struct_def);
  // Example: in a method of class D, derived from C, a call to a method of C gives self_class D
  // and needed C, and D derives from C. If the method belongs to a helper for C instead, needed is
  // again C, taken from the class that helper extends.
  tdef* self_class = in_helper ? class_extended_by(current_struct_def) : current_struct_def;
  tdef* needed = structure;
  if (is_any_helper_def(structure))
    needed = in_helper && def_derives_from(current_struct_def, structure)
                 ? self_class
                 : class_extended_by(structure);
  // self_class is null when the current helper extends something other than a class, and needed is
  // null when the member's helper does. In both cases there is no class to compare, and the caller
  // falls back to a class reference.
  if (self_class == nullptr || needed == nullptr || !def_derives_from(self_class, needed))
    return false;
  return self_is_available();
}

// The class reference a class-level routine reaches a member of
// `structure` through when Self does not serve: a helper for a class has
// no class reference of its own, the class it extends stands for it.
tnode* class_level_reference(tdef* structure) {
  if (tdef* extended = class_extended_by(structure)) return structure_reference(extended);
  return structure_reference(structure);
}

// What build_member_access notes about the base a member is reached on.
struct tbasekind {
  bool class_reference = false;    // its type is a class reference
  bool record_type = false;        // a type node of a record
  bool object_type = false;        // a type node of an old-style object
  bool helper_on_type = false;     // a helper's member on a type node of another type
  tobjectdef* abstract_class = nullptr;  // a class-reference load of an abstract class
};

bool is_self_load(const tnode* node) {
  return node->nodetype == loadn &&
         static_cast<const tloadnode*>(node)->loadnodeflags.contains(loadnf_is_self);
}

// The facts are copied out because the base is soon moved into the new node or deleted, while the
// checks that need them run afterwards. The base must have been type-checked, since its resultdef
// is read here.
tbasekind classify_member_base(const tnode* base, const tsym* member) {
  tbasekind kind;
  const tdef* type = base->resultdef;
  kind.class_reference = type != nullptr && type->kind == classrefdef;
  if (base->nodetype == typen) {
    const tdef* named = static_cast<const ttypenode*>(base)->type_def;
    kind.record_type = named != nullptr && named->kind == recorddef;
    kind.object_type = is_object_def(named);
    const tdef* owner = member->owner != nullptr ? member->owner->def_owner : nullptr;
    kind.helper_on_type = owner != nullptr && is_any_helper_def(owner) && named != nullptr &&
                          !is_any_helper_def(named);
  }
  if (base->nodetype == loadvmtaddrn) {
    // A type node as operand means the class is written out in the source. A class reference held
    // in a variable does not match, so abstract_class stays null for it.
    const tnode* operand = static_cast<const tunarynode*>(base)->left;
    if (operand != nullptr && operand->nodetype == typen) {
      tdef* named = static_cast<const ttypenode*>(operand)->type_def;
      if (is_class_def(named) &&
          static_cast<tobjectdef*>(named)->object_options.contains(oo_is_abstract))
        kind.abstract_class = static_cast<tobjectdef*>(named);
    }
  }
  return kind;
}

// The uses of a method that its base does not allow: an instance method
// through a class reference or a type (3053), an old-style object's
// method through its type from outside it (3349), an abstract class
// created (warning 4122).
void check_member_routine_use(tnode*& result, tdef* structure, bool address,
                              const tcallnodeflags& flags, const tbasekind& base_kind) {
  // A load here is a routine address. With address false, the caller asked for a call, but
  // build_routine_call chose the address itself because of a procedural assignment target; such a
  // load needs an instance unless the routine is a class method.
  if (result->nodetype == loadn) {
    auto* load = static_cast<tloadnode*>(result);
    const tprocdef* routine = load->procdef;
    if (!address && routine != nullptr && !routine->proc_options.contains(po_classmethod) &&
        (load->left == nullptr ||
         (load->left->resultdef != nullptr && load->left->resultdef->kind == classrefdef)))
      emit_message(msg_parser_only_class_methods_class_properties_and_error_3053);
    return;
  }
  if (result->nodetype != calln) return;
  auto* call = static_cast<tcallnode*>(result);
  const tabstractprocdef* routine = call->called_procdef;
  // Without a resolved routine there are no options to judge. Inherited calls are exempt, because
  // they may name a parent's instance method while running on the current instance.
  if (routine == nullptr || flags.contains(cnf_inherited)) return;
  const bool through_type =
      base_kind.object_type || base_kind.record_type || base_kind.helper_on_type;
  if (!base_kind.class_reference && !through_type) return;
  const bool constructor = routine->proc_type == potype_constructor;
  // Old-style objects have their own rule: constructors and static methods pass, and so does a
  // method named from inside a structure that derives from this one. Otherwise the call is deleted
  // and replaced by an error node, so call and routine must not be touched after that.
  if (base_kind.object_type) {
    if (constructor || routine->proc_options.contains(po_staticmethod)) return;
    if (current_struct_def != nullptr && structure != nullptr &&
        def_derives_from(current_struct_def, structure))
      return;
    delete result;
    result = error_node();
    emit_message(msg_parser_only_static_methods_and_static_variables);
    return;
  }
  // A constructor passes the first test although it is no class method, since creating an instance
  // is a legal use of a class reference. That leaves the abstract-class warning to constructors
  // whose class is named directly.
  if (!routine->proc_options.contains(po_classmethod) && !constructor)
    emit_message(msg_parser_only_class_methods_class_properties_and_error_3053);
  else if (constructor && base_kind.abstract_class != nullptr)
    emit_message_1arg(msg_type_creating_an_instance_of_abstract_class,
                      base_kind.abstract_class->readable_type_name());
}

// Picks the base for a variable or field named alone. Example: inside Inner, nested in Outer, a
// field of Outer gets a reference to Outer, because Self is an Inner. Static members take the same
// path, as they need no instance. In a class-level routine the current structure's reference
// stands in, and elsewhere Self is loaded.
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
  // For a structure's own table the base is left null on purpose: the callers decide between Self
  // and a type reference, and that choice differs by symbol kind.
  if (is_struct_symtable(table)) {
    structure = table->def_owner;
    return true;
  }
  if (table->symtable_type == withsymtable) {
    // The base must be null on entry, because the assignment below would otherwise overwrite a
    // node that somebody still has to free.
    if (base != nullptr) report_internal_error(ie_with_base_already_set);
    base = with_member_base(static_cast<twithsymtable*>(table));
    // The structure is filled in for objects, classes and class references. A with statement over
    // a record therefore returns true with a base but a null structure, and callers must cope with
    // that.
    tdef* type = base->resultdef;
    if (type != nullptr && type->kind == objectdef)
      structure = type;
    else if (type != nullptr && type->kind == classrefdef)
      structure = static_cast<tclassrefdef*>(type)->pointed_def;
    return true;
  }
  return false;
}

// Supplies the base of a method call written without one. True means the base came from the
// enclosing structure, which makes build_routine_call add cnf_member_call. A with table may also
// set the base, yet the result stays false and the flag is not added.
bool implicit_self_for_call(TSymtable* table, tnode*& base) {
  if (base != nullptr || table == nullptr) return false;
  if (is_struct_symtable(table)) {
    tdef* structure = table->def_owner;
    if (outermost_routine_is_class_level() && class_method_self_serves(structure))
      base = make_self_load();
    else if (outermost_routine_is_class_level())
      base = class_level_reference(structure);
    else
      base = make_self_load();
    return true;
  }
  if (table->symtable_type == withsymtable) {
    tnode* with_expression = static_cast<twithsymtable*>(table)->with_node;
    if (with_expression != nullptr && with_expression->resultdef != nullptr &&
        with_expression->resultdef->kind == objectdef)
      base = with_member_base(static_cast<twithsymtable*>(table));
  }
  return false;
}

// Builds a call or, when the address is wanted, a load of the routine. It takes over base and
// spez_context: on return base is null, and the context has been passed to the call node or
// deleted.
tnode* build_routine_call(tprocsym* sym, TSymtable* table, tdef* structure, bool get_address,
                          bool& again, tnode*& base, tcallnodeflags flags,
                          tspecializationcontext* spez_context) {
  const tnode_abort_guard base_guard(base);
  // The flag is cleared while arguments are parsed, so that the setting of the surrounding
  // expression does not reach into them. Both returns put the saved value back, and a new return
  // would have to do the same.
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
    // In a constant declaration a bare routine name assigned to a procedural type means its
    // address, with no address operator needed. The overload is picked here by the target's
    // signature.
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
  // An opening parenthesis forces the call branch even when an address was requested, since
  // arguments can only belong to a call.
  if (get_address && token() != _LKLAMMER) {
    // This branch is the last owner of the context and the base, so both are freed before the
    // early return.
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
      // For an inherited method the load is marked and the given base is exchanged for Self: the
      // instance is the current one, and only the choice of routine comes from the parent.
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
          // The type node becomes the operand of the new load, so unlike in the other branch it
          // must not be deleted.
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
    // Holds the context while arguments are parsed, so that it is freed if that is left by an
    // exception. It is released only when the call node takes it over.
    std::unique_ptr<tspecializationcontext> held_context(spez_context);
    // A bare "inherited" has no written list, so its arguments are built rather than read. The
    // test precedes accept_token so that a parenthesis coming next is not consumed as an argument
    // list.
    if (anonymous_inherited) {
      arguments = build_anonymous_inherited_arguments();
    } else if (accept_token(_LKLAMMER)) {
      // "f()" leaves arguments null, which makes it the same call as plain "f".
      if (token() != _RKLAMMER) arguments = parse_call_arguments(false, true, _RKLAMMER);
      expect_token_after(arguments, _RKLAMMER);
    }
    // An inherited or qualified call searches the overloads of the
    // structure's own table.
    if (structure != nullptr && !is_struct_symtable(table))
      report_internal_error(ie_qualified_call_outside_structure);
    auto* call = tcallnode_impl->create(ctor_node_create{}, arguments, sym, table, base, flags,
                                        held_context.release());
    base = nullptr;
    // With a single anonymous routine there is no overload to choose, so the definition is bound
    // at once.
    if (sym->overloads.count() == 1) {
      auto* only = static_cast<tprocdef*>(sym->overloads.item_at(0));
      if (only->proc_options.contains(po_anonymous)) call->called_procdef = only;
    }
    result = call;
  }
  expression_value_needed = saved_value_needed;
  return result;
}

// Builds the access to a member on the given base. Cases that need no instance, such as static
// variables, constants and nested types, delete the base; fields, methods and properties pass it
// on. The context is held in a smart pointer until a method call takes it, so the other ways out
// free it.
tnode* build_member_access(tdef* structure, bool get_address, tsym* member, tnode*& base,
                           bool& again, tcallnodeflags flags,
                           tspecializationcontext* spez_context) {
  (void)structure;
  const tnode_abort_guard base_guard(base);
  std::unique_ptr<tspecializationcontext> held_context(spez_context);
  if (member == nullptr) {
    delete base;
    base = nullptr;
    held_context.reset();
    emit_message_1arg(msg_sym_identifier_idents_no_member, active_scanner()->raw_pattern);
    again = false;
    return error_node();
  }
  tbasekind base_kind;
  if (base != nullptr) {
    // The type check has to precede classify_member_base, which reads the base's resultdef.
    run_type_check(base);
    base_kind = classify_member_base(base, member);
    // Only a routine is specialised through a member access.
    if (held_context != nullptr && member->kind != procsym)
      report_internal_error(ie_context_for_non_routine_member);
  }
  tnode* result = nullptr;
  switch (member->kind) {
    case staticvarsym:
      delete base;
      base = nullptr;
      result = tloadnode_impl->create(ctor_node_create{}, member, member->owner);
      break;
    case fieldvarsym: {
      // Noted before the subscript node takes the base, because the choice of message further down
      // still depends on it and base is null by then.
      const bool self_base = base != nullptr && is_self_load(base);
      result = tsubscriptnode_impl->create(ctor_node_create{}, member, base);
      base = nullptr;
      // A static field lives in its hidden global.
      if (redirect_static_field_load(member, result)) break;
      if (base_kind.class_reference) {
        const tprocinfo* outermost =
            current_procinfo != nullptr ? current_procinfo->outermost_non_nested() : nullptr;
        // Selects the wording: an instance field named through Self, or from a class-level routine
        // of the same structure, gets 3054, and other uses through a class reference get 3053.
        const bool in_own_class_method =
            outermost != nullptr && outermost->procdef != nullptr &&
            outermost->procdef->is_class_level() && outermost->procdef->owning_struct == structure;
        emit_message(self_base || in_own_class_method
                         ? msg_parser_only_class_methods_class_properties_and_error_3054
                         : msg_parser_only_class_methods_class_properties_and_error_3053);
      }
      break;
    }
    case typesym: {
      delete base;
      base = nullptr;
      tdef* type = static_cast<ttypesym*>(member)->type_def;
      // Written as a conversion, so explicit, like a conversion through a
      // type name of its own.
      if (accept_token(_LKLAMMER)) {
        tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
        expect_token_after(value, _RKLAMMER);
        result = ttypeconvnode_impl->create(ctor_node_create_explicit{}, value, type);
      } else {
        result = ttypenode_impl->create(ctor_node_create{}, type);
        // In an expression the name of a class stands for its class reference, while in type,
        // typed-constant and variable declarations it has to remain a plain type node.
        if ((is_class_def(type) || is_objc_class_def(type)) && current_block_type != bt_type &&
            current_block_type != bt_const_type && current_block_type != bt_var_type)
          result = tloadvmtaddrnode_impl->create(ctor_node_create{}, result);
      }
      break;
    }
    case procsym: {
      // With "^" or "." next, the address operator applies to what follows, so the method itself
      // is called and its result is used.
      const bool address = get_address && token() != _CARET && token() != _POINT;
      result = build_routine_call(static_cast<tprocsym*>(member), member->owner, structure,
                                  address, again, base, flags, held_context.release());
      // Needed before the check below, which reads resolved types and called_procdef;
      // build_routine_call itself fills in the latter just for a lone anonymous routine.
      run_type_check(result);
      check_member_routine_use(result, structure, address, flags, base_kind);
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
      // The error does not end the case: the property is still built, so that what belongs to it
      // is parsed and the base is taken over.
      if (base_kind.class_reference && !member->sym_options.contains(sp_static))
        emit_message(msg_parser_only_class_methods_class_properties_and_error_3053);
      result = build_property_access(static_cast<tpropertysym*>(member), member->owner, base);
      break;
    default:
      report_internal_error(ie_symbol_factor_kind);
      result = error_node();
      break;
  }
  return result;
}

namespace {

// A variable, or a field reached through its structure.
tnode* build_variable_factor(tsym* sym, TSymtable* table, bool& again, bool get_address) {
  tnode* base = nullptr;
  tdef* structure = nullptr;
  if (member_context_of_symbol(sym, table, base, structure)) {
    // A field in a structure's table still needs a base and the checks of build_member_access. For
    // a with table the base already is the with expression, so the subscript is built on it
    // directly. Other variables are plain loads.
    if (is_struct_symtable(table)) {
      base = implicit_member_base(sym, structure);
      return build_member_access(structure, get_address, sym, base, again, tcallnodeflags{},
                                 nullptr);
    }
    return tsubscriptnode_impl->create(ctor_node_create{}, sym, base);
  }
  return tloadnode_impl->create(ctor_node_create{}, sym, table);
}

// A type: a conversion or the type itself; in Delphi mode a generic's
// placeholder followed by "<" is a specialisation.
tnode* build_type_symbol_factor(ttypesym* type_sym, bool& again, bool get_address,
                                bool unit_qualified, texprflags flags) {
  tsym* sym = type_sym;
  // A type symbol without a definition has nothing to convert to or load, so it ends as an error
  // node.
  if (type_sym->type_def == nullptr) {
    again = false;
    return error_node();
  }
  if (mode_on(m_delphi) && sym->sym_options.contains(sp_generic_dummy) &&
      (token() == _LT || token() == _LSHARPBRACKET)) {
    // In an expression the type arguments are still unread, so a specialization node carries the
    // symbol on and the "<" stays in the token stream.
    if (current_block_type != bt_type && current_block_type != bt_const_type &&
        current_block_type != bt_var_type)
      return tspecializenode_impl->create(ctor_node_create{}, nullptr, get_address, sym,
                                          unit_qualified);
    // In a type context the arguments are read at once, so that a
    // specialisation can itself be the argument of another one.
    tsym* specialized = sym;
    TSymtable* specialized_table = nullptr;
    tspecializationcontext* context = nullptr;
    // specialized goes in as the placeholder and comes back as the concrete type's symbol, or as
    // another symbol on failure. The original sym is left alone.
    const bool found = parse_member_specialization(specialized, unit_qualified, sym->real_name,
                                                   specialized_table, context);
    if (found && specialized->kind == typesym) {
      delete context;
      return build_type_factor(static_cast<ttypesym*>(specialized)->type_def, get_address, again,
                               static_cast<ttypesym*>(specialized), flags.contains(ef_type_only));
    }
    if (found && specialized->kind != procsym)
      report_internal_error(ie_specialized_routine_not_procsym);
    delete context;
    skip_argument_list();
    return error_node();
  }
  tdef* type = type_sym->type_def;
  // Naming one of the variant types is enough to mark the module as using variants. The system
  // unit's own compilation is exempt.
  if ((type == variant_def || type == olevariant_def) && type != nullptr &&
      !active_settings.module_switch_set.contains(cs_compilesystem) &&
      current_module != nullptr)
    current_module->module_flags.include(mf_uses_variants);
  return build_type_factor(type, get_address, again, type_sym, flags.contains(ef_type_only));
}

// A routine: a call, a method reached through its structure, or in Delphi
// mode a generic's placeholder followed by "<" (a specialisation). The
// specialisation context goes to the call.
tnode* build_routine_symbol_factor(tsym* sym, TSymtable* table, bool& again, bool get_address,
                                   bool unit_qualified, tspecializationcontext*& spez_context) {
  if (mode_on(m_delphi) && sym->sym_options.contains(sp_generic_dummy) &&
      (token() == _LT || token() == _LSHARPBRACKET))
    return tspecializenode_impl->create(ctor_node_create{}, nullptr, get_address, sym,
                                        unit_qualified);
  tnode* result = nullptr;
  tnode* base = nullptr;
  tdef* structure = nullptr;
  if (member_context_of_symbol(sym, table, base, structure)) {
    // The base is set here just for a member of an enclosing structure. Otherwise it stays null,
    // so that build_routine_call finds it through implicit_self_for_call and adds cnf_member_call.
    if (base == nullptr && structure != nullptr && current_struct_nested_in(structure))
      base = structure_reference(structure);
    if (!is_struct_symtable(sym->owner)) report_internal_error(ie_member_of_no_structure);
    result = build_member_access(structure, get_address, sym, base, again, tcallnodeflags{},
                                 spez_context);
  } else {
    bool address = get_address;
    // Example: in "@f.x" the address is that of x in the result of f, so f is called. A following
    // "^" counts the same way except in Turbo Pascal procvar mode, where it does not cancel the
    // address request.
    if (token() == _LECKKLAMMER || token() == _POINT ||
        (token() == _CARET && !mode_on(m_tp_procvar)))
      address = false;
    tcallnodeflags call_flags;
    if (unit_qualified) call_flags.include(cnf_unit_specified);
    result = build_routine_call(static_cast<tprocsym*>(sym), table, nullptr, address, again,
                                base, call_flags, spez_context);
  }
  // The context was handed on above, so the caller's pointer is cleared to keep it from being
  // freed twice. The early return for "<" leaves it with the caller.
  spez_context = nullptr;
  return result;
}

// A label: its address, or its definition before ":".
tnode* build_label_factor(tlabelsym* label, TSymtable* table, bool get_address) {
  tsym* sym = label;
  if (get_address) {
    // A table other than the innermost one means the label was not declared in the current scope.
    if (symtable_stack != nullptr && table != symtable_stack->top())
      emit_message_guarded(msg_parser_taking_the_address_of_labels_defined);
    return tloadnode_impl->create(ctor_node_create{}, sym, table);
  }
  expect_token(_COLON);
  if (label->is_defined) emit_message(msg_sym_label_already_defined);
  // A label defined away from the scope that declares it may be the target of jumps between
  // routines, which the routine's flags have to record.
  if (symtable_stack != nullptr && table != symtable_stack->top() &&
      current_procinfo != nullptr)
    current_procinfo->flags.include(pi_has_interproclabel);
  if (current_procinfo != nullptr && current_procinfo->procdef != nullptr &&
      (current_procinfo->procdef->proc_type == potype_unitinit ||
       current_procinfo->procdef->proc_type == potype_unitfinalize))
    emit_message(msg_sym_gotos_into_initialization_or_finalization_blocks);
  // The symbol and its node are linked both ways: the node holds the symbol, and label_code leads
  // from the symbol to the node. The is_defined mark is what exposes a second definition.
  label->is_defined = true;
  auto* node = tlabelnode_impl->create(ctor_node_create{}, nullptr, sym);
  label->label_code = node;
  return node;
}

}  // namespace

// Entry point for a name that lookup has resolved. Just the routine case uses spez_context and
// clears it; for other kinds the context stays with the caller.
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
    case fieldvarsym:
      result = build_variable_factor(sym, table, again, get_address);
      break;
    case absolutevarsym: {
      auto* absolute = static_cast<tabsolutevarsym*>(sym);
      // A variable laid over another one has no storage of its own. Its access list is turned into
      // nodes that reach the other variable, and the conversion gives that memory the declared
      // type; nf_absolute marks it as an overlay rather than a written conversion. Other absolute
      // kinds are loaded through their own symbol.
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
    case typesym:
      result = build_type_symbol_factor(static_cast<ttypesym*>(sym), again, get_address,
                                        unit_qualified, flags);
      break;
    case procsym:
      result = build_routine_symbol_factor(sym, table, again, get_address, unit_qualified,
                                           spez_context);
      break;
    case constsym: {
      auto* constant = static_cast<tconstsym*>(sym);
      // Resource strings can be replaced at run time, so they are loaded like variables instead of
      // being folded into a constant.
      if (constant->const_kind == constresourcestring ||
          constant->const_kind == constwresourcestring) {
        result = tloadnode_impl->create(ctor_node_create{}, sym, table);
        run_type_check(result);
        // Set after the type check, so that the string type chosen here is the one that stays:
        // Unicode when the system character type is the wide one, ANSI otherwise, also when no
        // character type is set.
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
      skip_argument_list();
      result = error_node();
      break;
    case syssym:
      result = parse_builtin_routine(static_cast<tsyssym*>(sym)->intrinsic_number);
      break;
    case labelsym:
      result = build_label_factor(static_cast<tlabelsym*>(sym), table, get_address);
      break;
    case propertysym: {
      tnode* base = nullptr;
      tdef* structure = nullptr;
      if (member_context_of_symbol(sym, table, base, structure)) {
        if (!is_struct_symtable(sym->owner))
          report_internal_error(ie_property_member_of_no_structure);
        // A with table has already supplied its base. For a structure's table, a property of an
        // outer structure or one used in a class-level routine gets a type reference, since no
        // matching instance exists there; otherwise Self is loaded.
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
    case programparasym:
      // A program parameter that no variable declares: the heading's error,
      // once, and the unknown name here; hidden from now on, later uses are
      // unknown names.
      emit_message_at_1arg(sym->file_pos, msg_sym_identifier_not_found, sym->display_name());
      emit_message_1arg(msg_sym_identifier_not_found, sym->display_name());
      hide_symbol(sym);
      skip_argument_list();
      result = error_node();
      break;
    case undefinedsym: {
      result = tnothingnode_impl->create(ctor_node_create{});
      result->resultdef = cundefineddef->create(ctor_def_create{}, true);
      // The symbol is owned by this use and ends here, so callers must not touch sym after the
      // call when its kind is undefinedsym.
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
  // Callers without a symbol may pass null; the definition's own type symbol is then recorded in
  // the type node. def itself must not be null.
  if (sym == nullptr) sym = static_cast<ttypesym*>(def->type_symbol);
  // A type conversion: Type(expression).
  if ((!type_only || def_is_ordinal(def)) && accept_token(_LKLAMMER)) {
    tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
    expect_token_after(value, _RKLAMMER);
    // A helper cannot be the target of a conversion. The parsed operand is returned unconverted,
    // so its tree is neither lost nor left without an owner.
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

// Reads the type arguments after a generic's name. On success sym and table describe the
// specialization; spez_context is non-null at most for a routine, and then belongs to the caller.
// On failure the context is null, and sym is the error symbol once argument parsing has been
// reached, but unchanged if the name was rejected before that.
bool parse_member_specialization(tsym*& sym, bool unit_qualified, const std::string& written,
                                 TSymtable*& table, tspecializationcontext*& spez_context) {
  table = nullptr;
  spez_context = nullptr;
  if (sym == nullptr) {
    emit_message_1arg(msg_sym_identifier_idents_no_member, written);
    return false;
  }
  if (sym->kind != typesym && sym->kind != procsym) {
    emit_message(msg_type_type_identifier_expected);
    return false;
  }
  tdef* generic_def = nullptr;
  if (sym->kind == typesym) {
    generic_def = static_cast<ttypesym*>(sym)->type_def;
  } else {
    auto* routine = static_cast<tprocsym*>(sym);
    // The first overload stands for the generic routine while its arguments are read. With no
    // overloads generic_def stays null.
    if (routine->overloads.count() > 0) generic_def = routine->overloads.item_at(0);
  }
  tdef* def = parse_specialization_parameters(spez_context, generic_def, unit_qualified,
                                              sym->real_name, sym->owner);
  if (def == nullptr || def == error_type) {
    delete spez_context;
    spez_context = nullptr;
    sym = error_symbol;
    return false;
  }
  switch (def->kind) {
    case arraydef:
    case recorddef:
    case objectdef:
    case procvardef: {
      // Freed also when the instantiation aborts.
      std::unique_ptr<tspecializationcontext> owned_context(spez_context);
      spez_context = nullptr;
      tdef* specialization = instantiate_generic(owned_context.get(), def, false, "");
      owned_context.reset();
      // Callers go on with a symbol, so a specialization without a type symbol counts as a failure
      // just like the error type.
      if (specialization == error_type || specialization->type_symbol == nullptr) {
        sym = error_symbol;
        return false;
      }
      sym = specialization->type_symbol;
      table = sym->owner;
      report_symbol_hints_here(sym, sym->sym_options, sym->deprecation_message.get());
      return true;
    }
    case procdef:
      // Specialized routines are accepted only inside a body. The context stays alive on this
      // path, as the later call needs it; on the error path below it is deleted.
      if (current_block_type == bt_body) {
        sym = static_cast<tprocdef*>(def)->proc_sym;
        table = sym->owner;
        return true;
      }
      emit_message(msg_parser_illegal_expression);
      delete spez_context;
      spez_context = nullptr;
      sym = error_symbol;
      return false;
    default:
      report_internal_error(ie_member_specialization_kind);
  }
}
