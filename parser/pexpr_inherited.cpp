// The inherited factor: `inherited` with or without a method name inside a
// method of a class, object or helper, and the arguments an anonymous
// `inherited` passes on.

#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "codegen/procinfo.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "nodes/nmem.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "scanner/scanner.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

constexpr int32_t ie_no_routine_for_anonymous_inherited = 200305054;
constexpr int32_t ie_default_handler_not_a_routine = 200303171;

// The message method of the parent that an anonymous `inherited` in a
// message method calls; its parameter types convert the passed arguments.
// Set only while that call is built.
tprocdef* anonymous_inherited_message_def = nullptr;

// The routine being compiled, when its body belongs to a method of a
// class or old-style object (helpers included).
bool inside_object_method() {
  return current_procinfo != nullptr && current_struct_def != nullptr &&
         current_struct_def->kind == objectdef;
}

// What the parent of the current structure's member lookups is: the
// parent class, for an Objective-C category the parent of that parent.
tobjectdef* inherited_parent(tobjectdef* structure) {
  tobjectdef* parent = structure->parent_def;
  if (is_objc_category_def(structure) && parent != nullptr) parent = parent->parent_def;
  return parent;
}

// The name looked up in the current helper (skipping its own table) or in
// the parent as seen from the current structure.
bool lookup_inherited_member(tobjectdef* structure, tobjectdef* parent, std::string_view name,
                             tsym*& sym, TSymtable*& table) {
  sym = nullptr;
  table = nullptr;
  if (is_any_helper_def(structure))
    return lookup_member_in_helper(structure, structure, name, sym, table,
                                   tsymbol_search_flags{ssf_has_inherited});
  if (parent == nullptr) return false;
  return lookup_member_in_class(parent, structure, name, sym, table,
                                tsymbol_search_flags{ssf_search_helper});
}

// The routine definition of the symbol with the message text; nil when
// none has it.
tprocdef* overload_with_message_text(tsym* sym, const std::string& text) {
  if (sym == nullptr || sym->kind != procsym) return nullptr;
  auto* routine = static_cast<tprocsym*>(sym);
  for (int32_t i = 0; i < routine->overloads.count(); ++i) {
    auto* def = static_cast<tprocdef*>(routine->overloads.item_at(i));
    if (def->message_info.text != nullptr && *def->message_info.text == text) return def;
  }
  return nullptr;
}

// The base an inherited method is called on, for a routine or type
// member found from the current structure.
tnode* inherited_base(tobjectdef* structure, tobjectdef* parent, tsym* sym) {
  tdef* base_type = parent;
  bool convert_self = false;
  if (is_any_helper_def(structure)) {
    auto* owner = sym->owner != nullptr ? sym->owner->def_owner : nullptr;
    if (owner != nullptr && is_any_helper_def(owner)) {
      if (def_derives_from(structure, owner) && structure->parent_def != nullptr) {
        base_type = structure->parent_def;
      } else {
        base_type = static_cast<tobjectdef*>(owner)->extended_def;
        convert_self = true;
      }
    } else {
      base_type = owner;
      convert_self = true;
    }
  }
  if (base_type == nullptr) base_type = parent != nullptr ? parent : structure;
  const tprocdef* routine = current_procinfo->procdef;
  if (routine != nullptr && (routine->proc_options.contains(po_classmethod) ||
                             routine->proc_options.contains(po_staticmethod)))
    base_type = cclassrefdef->create(ctor_def_create{}, base_type);
  if (convert_self)
    return ttypeconvnode_impl->create(ctor_node_create_internal{}, make_self_load(), base_type);
  auto* type = static_cast<ttypenode*>(ttypenode_impl->create(ctor_node_create{}, base_type));
  type->helper_allowed = true;
  return type;
}

// The factor after `inherited` has been read and its context checked.
tnode* read_inherited_member(tobjectdef* structure, bool get_address, bool& again) {
  tobjectdef* parent = inherited_parent(structure);
  const bool anonymous = token() != _ID;
  bool had_specialize = false;
  tsym* sym = nullptr;
  TSymtable* table = nullptr;
  tspecializationcontext* context = nullptr;
  tprocdef* message_def = nullptr;
  bool message_method = false;
  std::string written_name;
  bool specialization_failed = false;

  // Cleared however the member ends, so that no later compile finds it set.
  const tsaved<bool> saved_anonymous(anonymous_inherited);
  if (anonymous) {
    tsym* own = current_procinfo->procdef->proc_sym;
    anonymous_inherited = true;
    tprocdef* first = nullptr;
    if (own != nullptr && own->kind == procsym &&
        static_cast<tprocsym*>(own)->overloads.count() > 0)
      first = static_cast<tprocsym*>(own)->overloads.item_at(0);
    written_name = own != nullptr ? own->real_name : std::string();
    if (first != nullptr && first->proc_options.contains(po_msgint)) {
      message_method = true;
      tdef* found = nullptr;
      if (parent != nullptr &&
          lookup_message_method_by_number(parent, first->message_info.number, found, sym, table))
        message_def = static_cast<tprocdef*>(found);
    } else if (first != nullptr && first->proc_options.contains(po_msgstr)) {
      message_method = true;
      const std::string text = first->message_info.text != nullptr ? *first->message_info.text
                                                                   : std::string();
      if (parent != nullptr && lookup_message_method_by_text(parent, text, sym, table))
        message_def = overload_with_message_text(sym, text);
    } else if (own != nullptr) {
      lookup_inherited_member(structure, parent, own->name(), sym, table);
    }
  } else {
    if (!mode_on(m_delphi) && in_specializing_block() && token() == _ID &&
        scanner().keyword_token == _SPECIALIZE) {
      scanner().read_next_token(true);
      had_specialize = true;
      if (token() != _ID) emit_message(msg_parser_method_identifier_expected);
    }
    if (token() == _ID) {
      written_name = active_scanner()->raw_pattern;
      const std::string name = active_scanner()->pattern;
      scanner().read_next_token(true);
      lookup_inherited_member(structure, parent, name, sym, table);
      if (had_specialize &&
          !parse_member_specialization(sym, false, written_name, table, context)) {
        // Reported there.
        sym = nullptr;
        specialization_failed = true;
      }
    }
  }

  tnode* result = nullptr;
  if (sym != nullptr) {
    const bool pending_specialization = mode_on(m_delphi) && (token() == _LT || token() == _LSHARPBRACKET) &&
                                        sym->sym_options.contains(sp_generic_dummy);
    if ((sym->kind == typesym && !pending_specialization) ||
        (sym->kind != procsym && sym->kind != typesym && sym->kind != propertysym)) {
      emit_message(msg_parser_method_identifier_expected);
      delete context;
      result = error_node();
    } else {
      tnode* base = nullptr;
      if (sym->kind == propertysym) {
        // The parent's property on the current instance.
        base = current_procinfo->procdef->is_class_level()
                   ? tloadvmtaddrnode_impl->create(ctor_node_create{},
                                                   ttypenode_impl->create(ctor_node_create{},
                                                                          structure))
                   : make_self_load();
      } else {
        base = inherited_base(structure, parent, sym);
      }
      if (pending_specialization) {
        result = tspecializenode_impl->create(ctor_node_create_inherited{}, base, get_address,
                                              sym, parent);
      } else {
        if (!had_specialize)
          report_symbol_hints_here(sym, sym->sym_options, sym->deprecation_message.get());
        current_procinfo->flags.include(pi_has_inherited);
        tcallnodeflags flags{cnf_inherited};
        if (anonymous) flags.include(cnf_anon_inherited);
        const tsaved<tprocdef*> saved_message_def(anonymous_inherited_message_def, message_def);
        result = build_member_access(parent, get_address, sym, base, again, flags, context);
        delete base;
      }
    }
  } else if (anonymous && message_method) {
    // No message method of that id or text: the parent's default handler.
    tsym* handler = nullptr;
    TSymtable* handler_table = nullptr;
    if (parent != nullptr &&
        lookup_member_in_class(parent, structure, "DEFAULTHANDLER", handler, handler_table,
                               tsymbol_search_flags{ssf_search_helper})) {
      if (handler->kind != procsym) {
        report_internal_error(ie_default_handler_not_a_routine);
      } else {
        tnode* base = nullptr;
        result = build_routine_call(static_cast<tprocsym*>(handler), handler->owner, parent,
                                    false, again, base, tcallnodeflags{}, nullptr);
        delete base;
      }
    }
    if (result == nullptr) result = tnothingnode_impl->create(ctor_node_create{});
    again = false;
  } else if (anonymous) {
    // Nothing to inherit.
    result = tnothingnode_impl->create(ctor_node_create{});
    again = false;
  } else {
    if (!specialization_failed && (!written_name.empty() || !had_specialize))
      emit_message_1arg(msg_sym_identifier_idents_no_member, written_name);
    result = error_node();
    again = false;
  }
  return result;
}

// After a misplaced `inherited`: the method name and its arguments are
// read and dropped, so that the statement goes on after them.
void skip_inherited_call() {
  if (accept_token(_ID) && accept_token(_LKLAMMER)) {
    if (token() != _RKLAMMER) delete parse_call_arguments(false, false, _RKLAMMER);
    expect_token(_RKLAMMER);
  }
}

}  // namespace

tnode* build_anonymous_inherited_arguments() {
  if (current_procinfo == nullptr || current_procinfo->procdef == nullptr) {
    report_internal_error(ie_no_routine_for_anonymous_inherited);
    return nullptr;
  }
  const tprocdef* routine = current_procinfo->procdef;
  const tprocdef* message_def = anonymous_inherited_message_def;
  tnode* chain = nullptr;
  if (routine->para_list == nullptr) return nullptr;
  int32_t message_index = 0;
  for (int32_t i = 0; i < routine->para_list->count(); ++i) {
    tparavarsym* para = routine->para_list->item_at(i);
    if (para->var_options.contains(vo_is_hidden_para)) continue;
    tnode* value = tloadnode_impl->create(ctor_node_create{}, para, para->owner);
    if (message_def != nullptr && message_def->para_list != nullptr) {
      // Skip the hidden parameters of the message method too.
      while (message_index < message_def->para_list->count() &&
             message_def->para_list->item_at(message_index)
                 ->var_options.contains(vo_is_hidden_para))
        ++message_index;
      if (message_index < message_def->para_list->count()) {
        value = ttypeconvnode_impl->create(ctor_node_create_internal{}, value, formal_def);
        value = ttypeconvnode_impl->create(
            ctor_node_create_internal{}, value,
            message_def->para_list->item_at(message_index)->var_type);
        ++message_index;
      }
    }
    chain = tcallparanode_impl->create(ctor_node_create{}, value, chain);
  }
  return chain;
}

tnode* parse_inherited_factor(bool get_address, bool& again) {
  scanner().read_next_token(true);
  again = true;
  if (!inside_object_method()) {
    if (current_struct_def != nullptr && current_struct_def->kind == recorddef)
      emit_message(msg_parser_the_use_of_inherited_is_not);
    else
      emit_message(msg_parser_methods_can_be_only_in_other);
    again = false;
    skip_inherited_call();
    return error_node();
  }
  auto* structure = static_cast<tobjectdef*>(current_struct_def);
  if (mode_on(m_delphi) && is_any_helper_def(structure) && structure->helper_kind == ht_record)
    emit_message(msg_parser_the_use_of_inherited_is_not);
  tnode* result = read_inherited_member(structure, get_address, again);
  if (result->nodetype != specializen) parse_postfix_operators(result, again, get_address);
  return result;
}
