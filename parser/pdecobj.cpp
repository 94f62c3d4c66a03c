// Classes, old-style objects, COM, CORBA and dispatch interfaces, external
// C++ classes and helpers: the heading (ABSTRACT, SEALED, EXTERNAL), the
// parent list with the default parents, the interface GUID, the extended
// type of a helper, forward declarations and their completion, and the
// completion of the type after its members.

#include <filesystem>
#include <memory>
#include <string>

#include "base/csaved.h"
#include "base/globals.h"
#include "base/globutil.h"
#include "base/systeminfo.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "parser/pbase.h"
#include "parser/pdecobj.h"
#include "parser/pexpr.h"
#include "parser/pgenutil.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defcmp.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symstack.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Turns the text after an object-type keyword into a tobjectdef. parse_object_type picks or
// creates the def, makes it the current structure, pushes its member table and runs the heading
// readers in source order: directives, parents, extended type, GUID, then members. Each reader
// stores its result in the def and reports bad input by message, mostly going on with a default
// parent or error_type in place of what was refused. Order matters, since attaching the parent may
// change the object kind, which the GUID and completion steps read. The last steps add the VMT
// pointer, register helpers and pad the table.
constexpr int32_t ie_extended_type_of_non_helper = 2011021103;
// Two codes for the same unknown helper kind: this one is raised when no usable extended type was
// read, the next one when the type was read and is being checked.
constexpr int32_t ie_unknown_helper_kind = 2019050531;
constexpr int32_t ie_unknown_helper_kind_check = 2019050532;

bool compiling_system_unit() {
  return active_settings.module_switch_set.contains(cs_compilesystem);
}

// ---------------------------------------------------------------------------
// Directives of the heading

// The library and external name of an external C++ class.
void parse_cpp_external_spec(tobjectdef* def) {
  if (at_word(_EXTERNAL)) {
    expect_token(_EXTERNAL);
    // The library is optional: EXTERNAL may be followed directly by NAME, and then import_lib_name
    // is left alone.
    if (active_scanner()->token == _CSTRING || active_scanner()->token == _CCHAR) {
      std::string library = parse_string_constant();
      if (!library.empty()) {
        // Both additions are made just when missing. With ".so" as extension and "lib" as prefix,
        // "foo" becomes "libfoo.so", while "libfoo.so" stays as written. An empty prefix compares
        // equal and adds nothing.
        if (!std::filesystem::path(library).has_extension())
          library += target_info.shared_lib_ext;
        const std::string& prefix = target_info.shared_lib_prefix;
        if (library.compare(0, prefix.size(), prefix) != 0) library = prefix + library;
        def->import_lib_name = std::make_unique<std::string>(std::move(library));
      }
    }
    if (at_word(_NAME)) {
      expect_token(_NAME);
      def->external_name = std::make_unique<std::string>(parse_string_constant());
    } else {
      // With no NAME clause the declared name, in its original spelling, serves as the external
      // name.
      def->external_name = std::make_unique<std::string>(def->struct_real_name);
    }
    def->object_options.include(oo_is_external);
  } else {
    // A class without EXTERNAL still gets an external name, but not oo_is_external, so
    // parse_object_type keeps it marked as forward until its members have been read.
    def->external_name = std::make_unique<std::string>(def->struct_real_name);
  }
}

// Directive words arrive as plain identifiers with the keyword in keyword_token, hence the double
// test. The loop takes them in any order and repeated, and stops at the first other token. Kinds
// without a case here consume nothing.
void parse_object_type_directives(tobjectdef* def) {
  switch (def->object_kind) {
    case odt_class:
    case odt_object:
      for (;;) {
        if (active_scanner()->token == _ID && active_scanner()->keyword_token == _ABSTRACT) {
          expect_token(_ABSTRACT);
          def->object_options.include(oo_is_abstract);
        } else if (active_scanner()->token == _ID &&
                   active_scanner()->keyword_token == _SEALED) {
          expect_token(_SEALED);
          def->object_options.include(oo_is_sealed);
        } else {
          break;
        }
      }
      // Checked after the loop so that the order of the two words does not matter. The message
      // leaves both options set.
      if (def->object_options.contains(oo_is_abstract) &&
          def->object_options.contains(oo_is_sealed))
        emit_message(msg_parser_abstract_and_sealed_conflict);
      break;
    case odt_cppclass:
      parse_cpp_external_spec(def);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Parents and implemented interfaces

void add_implemented_interface(tobjectdef* def, tdef* entry) {
  // The kind is tested first, then completeness, then duplicates. A refused entry gets its message
  // and is dropped, and the caller goes on with the next one. In class(TObject, IFoo, IFoo) the
  // second IFoo ends at the duplicate test.
  tobjectdef* intf = as_object(entry);
  if (intf == nullptr || !is_com_or_corba(intf)) {
    emit_message_1arg(msg_type_interface_type_expected_but_got, entry->qualified_type_name());
    return;
  }
  if (intf->object_options.contains(oo_is_forward) ||
      intf->object_options.contains(oo_is_formal)) {
    emit_message_1arg(msg_parser_forward_declaration_must_be_resolved_before,
                      intf->struct_real_name);
    return;
  }
  if (implemented_interface_entry(def, intf) != nullptr) {
    emit_message_1arg(msg_sym_duplicate_identifier_error, intf->struct_name);
    return;
  }
  def->add_implemented_interface(intf, true);
}

// Starts at a comma because parse_object_parents has already read the first entry. It stops at the
// first token that is not a comma and leaves the closing parenthesis to the caller.
void parse_implemented_interface_list(tobjectdef* def) {
  while (accept_token(_COMMA)) {
    tdef* entry = nullptr;
    parse_named_type(entry, tsingletypeoptions{stoAllowSpecialization, stoParseClassParent});
    if (entry == nullptr) entry = error_type;
    // The error type has had its message already.
    if (entry->kind == objectdef)
      add_implemented_interface(def, entry);
    else if (entry != error_type)
      emit_message_1arg(msg_type_interface_type_expected_but_got, entry->qualified_type_name());
  }
}

// The parent the first entry gives a type of the declared kind; nil (after
// its message) when it gives none.  `first_interface` receives an
// interface a class names first.
tobjectdef* parent_from_first_entry(tobjectdef* def, tobjectdef* entry,
                                    tobjectdef*& first_interface) {
  switch (def->object_kind) {
    case odt_class:
      if (entry->object_kind == odt_class) {
        // A formal class is replaced by its full definition where one is found. If none is, the
        // formal one goes back and parse_object_parents reports it.
        auto* full = as_object(full_class_definition_of_formal(entry, false));
        if (full != nullptr) entry = full;
        // A sealed parent is reported but still returned, so the new class is attached to it and
        // not to the default parent.
        if (entry->object_options.contains(oo_is_sealed))
          emit_message_1arg(msg_parser_cannot_create_a_descendant_of_the,
                            entry->readable_type_name());
        return entry;
      }
      if (is_com_or_corba(entry)) {
        // In class(IFoo) the first entry is no parent: the class descends from TObject, and IFoo
        // is handed back for the caller to add ahead of the remaining interfaces.
        first_interface = entry;
        return as_object(tobject_def);
      }
      emit_message(msg_parser_the_mix_of_different_kind_of);
      return nullptr;
    case odt_object:
      if (entry->object_kind == odt_object) {
        if (entry->object_options.contains(oo_is_sealed))
          emit_message_1arg(msg_parser_cannot_create_a_descendant_of_the,
                            entry->qualified_type_name());
        return entry;
      }
      emit_message(msg_parser_the_mix_of_different_kind_of);
      return nullptr;
    case odt_interfacecom:
    case odt_interfacecorba:
      // The kind follows the parent both ways, so a CORBA interface with a COM parent becomes a
      // COM one. Code after the parent list must therefore read def->object_kind and not the kind
      // the type was declared with.
      if (is_com_or_corba(entry)) {
        // An interface inheriting from a CORBA interface is one itself.
        def->object_kind = entry->object_kind;
        return entry;
      }
      emit_message(msg_parser_the_mix_of_different_kind_of);
      return nullptr;
    case odt_cppclass:
      if (entry->object_kind == odt_cppclass) return entry;
      emit_message(msg_parser_the_mix_of_different_kind_of);
      return nullptr;
    case odt_dispinterface:
      // The nil result makes the caller fall back to IDispatch, so the type still ends up with a
      // parent.
      emit_message(msg_parser_a_dispinterface_cannot_have_a_parent);
      return nullptr;
    case odt_helper:
      if (entry->object_kind == odt_helper) return entry;
      emit_message(msg_type_helper_type_expected);
      return nullptr;
    default:
      emit_message(msg_parser_the_mix_of_different_kind_of);
      return nullptr;
  }
}

// Reads the optional parenthesized list and attaches the parent. A first entry that was refused
// leaves parent nil just as a missing list does, so class(Integer) gets its message and then
// TObject as parent.
void parse_object_parents(tobjectdef* def) {
  tobjectdef* parent = nullptr;
  tobjectdef* first_interface = nullptr;
  const bool has_list = accept_token(_LKLAMMER);
  if (has_list) {
    tdef* entry = nullptr;
    parse_named_type(entry, tsingletypeoptions{stoAllowSpecialization, stoParseClassParent});
    if (entry == nullptr) entry = error_type;
    if (tobjectdef* object = as_object(entry); object != nullptr) {
      parent = parent_from_first_entry(def, object, first_interface);
    } else if (entry != error_type) {
      emit_message_1arg(msg_type_class_type_expected_but_got, entry->qualified_type_name());
    }
  }

  if (parent == nullptr) {
    switch (def->object_kind) {
      case odt_class:
        // The test keeps TObject from becoming its own parent: in the system unit make_new has
        // stored the def in tobject_def before the heading is read. IUnknown is guarded in the
        // same way below.
        if (def != tobject_def) parent = as_object(tobject_def);
        break;
      case odt_interfacecom:
        if (def != iunknown_def) parent = as_object(iunknown_def);
        break;
      case odt_dispinterface:
        // No such test is needed here, as make_new takes idispatch_def from a COM interface and
        // not from a dispatch interface.
        parent = as_object(idispatch_def);
        break;
      default:
        break;
    }
  }

  if (parent != nullptr) {
    // A parent must be complete before it is attached. An incomplete one is reported and the type
    // is left without a parent; the default is not used instead.
    if (parent->object_options.contains(oo_is_forward))
      emit_message_1arg(msg_parser_forward_declaration_of_class_must_be, parent->struct_real_name);
    else if (parent->object_options.contains(oo_is_formal))
      emit_message_1arg(msg_sym_no_full_definition_of_the_formally, parent->struct_real_name);
    else
      def->attach_parent(parent);
  }

  if (has_list) {
    // Just classes take further entries. For the other kinds the closing parenthesis has to follow
    // the first entry, so a comma there ends in expect_token.
    if (def->object_kind == odt_class) {
      // Added before the rest of the list to keep the interfaces in source order.
      if (first_interface != nullptr) add_implemented_interface(def, first_interface);
      parse_implemented_interface_list(def);
    }
    expect_token(_RKLAMMER);
  }
}

// ---------------------------------------------------------------------------
// The interface GUID

void parse_guid_string(tobjectdef* def) {
  // The GUID is read as an expression, so a named string constant works as well as a literal. The
  // node is owned here and freed on return; the text is copied out of it.
  std::unique_ptr<tnode> value(parse_checked_expression(texprflags{}));
  if (value != nullptr && value->nodetype == stringconstn) {
    std::string text = static_cast<tstringconstnode*>(value.get())->value_as_string();
    // The text is cut to 255 characters before it is stored and parsed.
    if (text.size() > 255) text.resize(255);
    def->interface_guid_text = std::make_unique<std::string>(text);
    if (!def->interface_guid) def->interface_guid = std::make_unique<tguid>();
    // A CORBA interface may be identified by any string, so a text that is no GUID brings no
    // message there. The text itself is kept in interface_guid_text either way.
    const bool parsed = parse_guid(text, *def->interface_guid);
    if (!parsed && def->object_kind != odt_interfacecorba)
      emit_message(msg_parser_improper_guid_syntax);
    def->object_options.include(oo_has_valid_guid);
  } else {
    emit_message(msg_parser_illegal_expression);
  }
}

void parse_interface_guid(tobjectdef* def) {
  // For kinds without a GUID an opening bracket is left unread. For the others the clause is
  // optional, except for a dispatch interface, which must have one.
  if (!object_kind_has_guid(def->object_kind)) return;
  if (accept_token(_LECKKLAMMER)) {
    parse_guid_string(def);
    expect_token(_RECKKLAMMER);
  } else if (def->object_kind == odt_dispinterface) {
    emit_message(msg_parser_a_dispinterface_needs_a_guid);
  }
}

// ---------------------------------------------------------------------------
// The extended type of a helper

// 4120 and the error type for a type no type helper can extend.
void check_type_helper_extendable(tdef*& extended) {
  bool refused = false;
  switch (extended->kind) {
    case abstractdef:
    case procdef:
    case filedef:
    case formaldef:
    case procvardef:
    case classrefdef:
    case forwarddef:
    case undefineddef:
      refused = true;
      break;
    case objectdef: {
      const tobjecttyp kind = static_cast<tobjectdef*>(extended)->object_kind;
      // Of the object types, classes, COM and CORBA interfaces and dispatch interfaces pass.
      // Old-style objects, C++ classes and helpers are refused.
      refused = kind != odt_class && kind != odt_interfacecom && kind != odt_interfacecorba &&
                kind != odt_dispinterface;
      break;
    }
    default:
      break;
  }
  if (refused) {
    emit_message_1arg(msg_type_type_cannot_be_extended_by_a, extended->qualified_type_name());
    // The caller's variable is replaced through the reference, which makes the parent checks that
    // follow return at once and avoids a second message.
    extended = error_type;
  }
}

// When helper B descends from helper A, and A extends TBase, B must extend a type derived from
// TBase. There is nothing to check without a parent helper, or when either extended type is
// missing or the error type. The kind test stands first, so def_derives_from is asked about class
// and interface parents alone.
void check_class_helper_parent(tobjectdef* def, tdef*& extended) {
  if (extended == error_type || def->parent_def == nullptr) return;
  tdef* parent_extended = def->parent_def->extended_def;
  if (parent_extended == nullptr || parent_extended == error_type) return;
  // A parent helper that extends a record or a simple type has no class
  // this type could descend from: the same message names its type.
  if (!is_class_or_any_interface_def(parent_extended) ||
      !def_derives_from(extended, parent_extended)) {
    emit_message_1arg(msg_type_derived_class_helper_must_extend_a,
                      parent_extended->qualified_type_name());
    extended = error_type;
  }
}

void check_record_helper_parent(tobjectdef* def, tdef*& extended) {
  if (extended == error_type || def->parent_def == nullptr) return;
  tdef* parent_extended = def->parent_def->extended_def;
  if (parent_extended == nullptr || parent_extended == error_type) return;
  // Follows source_def for as long as the type is marked df_unique. If TMyInt is a unique type
  // made from Integer, its helper may inherit from a helper for Integer: the first step is TMyInt,
  // the second Integer, which matches. The reverse fails, as Integer does not lead back to TMyInt.
  for (tdef* step = extended; step != nullptr;) {
    if (step == parent_extended) return;
    auto* stored = dynamic_cast<tstoreddef*>(step);
    if (stored == nullptr || !stored->def_options.contains(df_unique)) break;
    step = stored->source_def;
  }
  emit_message_1arg(msg_type_derived_record_or_type_helper_must,
                    parent_extended->qualified_type_name());
  extended = error_type;
}

void parse_helper_extended_type(tobjectdef* def, thelpertype helper_kind) {
  if (def->object_kind != odt_helper) report_internal_error(ie_extended_type_of_non_helper);
  expect_token(_FOR);
  // Set before the name is read, so that the early return below leaves the error type in place,
  // which register_helper skips.
  def->extended_def = error_type;
  tdef* extended = nullptr;
  parse_named_type(extended, tsingletypeoptions{stoParseClassParent});
  if (extended == nullptr || extended == error_type) {
    // The name is empty when the type reader gave back nil, since there is no type to ask.
    const std::string name = extended != nullptr ? extended->qualified_type_name() : std::string();
    switch (helper_kind) {
      case ht_class:
        emit_message_1arg(msg_type_class_type_expected_but_got, name);
        break;
      case ht_record:
        emit_message(msg_type_record_type_expected);
        break;
      case ht_type:
        emit_message(msg_type_type_identifier_expected);
        break;
      default:
        report_internal_error(ie_unknown_helper_kind);
    }
    return;
  }
  switch (helper_kind) {
    case ht_class:
      if (!is_class_def(extended)) {
        emit_message_1arg(msg_type_class_type_expected_but_got, extended->qualified_type_name());
        extended = error_type;
      }
      check_class_helper_parent(def, extended);
      break;
    case ht_record:
      // An object type is refused in every mode. Outside Delphi mode just a record will do; in
      // Delphi mode a record helper may also extend other types, which then go through the same
      // test as for a type helper.
      if (extended->kind == objectdef || (!mode_on(m_delphi) && extended->kind != recorddef)) {
        emit_message_1arg(msg_type_record_type_expected, extended->qualified_type_name());
        extended = error_type;
      } else if (mode_on(m_delphi) && extended->kind != recorddef) {
        check_type_helper_extendable(extended);
      }
      check_record_helper_parent(def, extended);
      break;
    case ht_type:
      check_type_helper_extendable(extended);
      // A type helper for a class or interface follows the class rule for its parent helper. Other
      // types, and the error type, go to the record check, which returns at once for the error
      // type.
      if (extended != error_type && is_class_or_any_interface_def(extended) &&
          static_cast<tobjectdef*>(extended)->object_kind != odt_interfacejava)
        check_class_helper_parent(def, extended);
      else
        check_record_helper_parent(def, extended);
      break;
    default:
      report_internal_error(ie_unknown_helper_kind_check);
  }
  def->extended_def = extended;
}

// ---------------------------------------------------------------------------
// Completion

void mark_interface_methods_virtual(tobjectdef* def) {
  // The methods of an interface have no bodies of their own, so each overload is made virtual and
  // its forward state is cleared; otherwise an implementation would still be expected.
  def->object_options.include(oo_has_virtual);
  TSymList* symbols = def->member_table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || sym->kind != procsym) continue;
    const tprocdeflist& overloads = static_cast<tprocsym*>(sym)->overloads;
    for (int32_t j = 0; j < overloads.count(); ++j) {
      tprocdef* routine = overloads.item_at(j);
      if (routine == nullptr) continue;
      routine->proc_options.include(po_virtualmethod);
      routine->set_forward(false);
    }
  }
}

// Whether the table, seen through the record and object types that
// enclose it, belongs to a unit or program.
bool declared_at_unit_level(TSymtable* table) {
  // Climbs from a member table to the table that holds the owning type. A helper nested in a class
  // of a unit reaches the unit's table and counts; one inside a routine stops at a table of
  // another kind and does not.
  while (table != nullptr &&
         (table->symtable_type == ObjectSymtable || table->symtable_type == recordsymtable)) {
    tdef* owner = table->def_owner;
    table = owner != nullptr ? owner->owner : nullptr;
  }
  return table != nullptr &&
         (table->symtable_type == globalsymtable || table->symtable_type == staticsymtable);
}

void register_helper(tobjectdef* def) {
  // A helper whose extended type was missing or refused is not registered, and neither is a local
  // one.
  if (def->extended_def == nullptr || def->extended_def == error_type) return;
  if (!declared_at_unit_level(def->owner)) return;
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr) return;
  const std::string key = helper_registry_key(def->extended_def);
  emit_message_1arg(msg_sym_adding_helper_for, key);
  thelperregistryentry* entry = registries->helper_map.lookup(key);
  // The first helper for a type creates the entry, which is given the map and the key. Later
  // helpers for the same type join its list in the order of their declaration.
  if (entry == nullptr) entry = new thelperregistryentry(&registries->helper_map, key);
  entry->helpers.append(def);
}

void settle_generic_state(tobjectdef* def, bool generic_at_entry) {
  // A type read inside a generic is generic itself, even without parameters of its own.
  // parsing_generic is then set from the def, so it also becomes true when the option was set
  // earlier, and false for a type that is not generic.
  if (generic_at_entry) def->def_options.include(df_generic);
  parsing_generic = def->def_options.contains(df_generic);
}

}  // namespace

// ---------------------------------------------------------------------------
// The object-type reader

tobjectdef* parse_object_type(tobjecttyp kind, const std::string& name, ttypesym* declared_sym,
                              tdef* generic_def, TZEObjectList* generic_params,
                              tobjectdef* forward_def, thelpertype helper_kind) {
  tscannerfile& scanner = *active_scanner();
  // This and generic_at_entry must be read before the lines below: saved_struct puts nil in
  // current_struct_def, and settle_generic_state later overwrites parsing_generic.
  tabstractrecorddef* const outer_struct = current_struct_def;
  const bool generic_at_entry = parsing_generic;
  tsaved<tabstractrecorddef*> saved_struct(current_struct_def, nullptr);
  tsaved<tstoreddef*> saved_generic(current_generic_def, nullptr);
  tsaved<tstoreddef*> saved_specialization(current_specialization_def, nullptr);
  tsaved<bool> saved_parsing_generic(parsing_generic);

  switch (symtable_stack->top()->symtable_type) {
    case globalsymtable:
    case staticsymtable:
    case ObjectSymtable:
    case recordsymtable:
      break;
    default:
      // A message only; the type is still read to its end. With generic parameters no message is
      // given here.
      if (generic_params == nullptr) emit_message(msg_parser_local_class_definitions_are_not_allowed);
  }

  tobjectdef* def = nullptr;
  const auto make_new = [&]() {
    def = cobjectdef->create(ctor_def_create{}, kind, name, nullptr, true);
    def->helper_kind = helper_kind;
    // The def starts out as forward. The mark goes once the members are read, or before them for
    // an external class; after a bare forward declaration it stays.
    def->object_options.include(oo_is_forward);
    // The root types are recorded as soon as they exist, because the parent list and the VMT step
    // compare the def with them.
    if (compiling_system_unit()) {
      if (kind == odt_class && def->struct_name == "TOBJECT") tobject_def = def;
      if (kind == odt_interfacecom && def->struct_name == "IUNKNOWN") iunknown_def = def;
      if (kind == odt_interfacecom && def->struct_name == "IDISPATCH") idispatch_def = def;
    }
  };
  if (forward_def == nullptr) {
    if (name.empty()) emit_message(msg_parser_anonymous_class_definitions_are_not_allowed);
    make_new();
  } else {
    // A completion must agree with its forward declaration both in kind and in being generic. If
    // TList<T> was declared forward, completing it as plain TList gives the message and a new def.
    // A specialization that still has a generic parameter bound counts as generic.
    const bool generic_forward =
        forward_def->is_open_generic() ||
        (forward_def->def_options.contains(df_specialization) &&
         forward_def->has_bound_generic_parameter());
    if (forward_def->object_kind == kind && generic_forward == (generic_params != nullptr)) {
      // Going on with the same def keeps earlier references to the forward type valid.
      def = forward_def;
    } else {
      emit_message(msg_parser_forward_type_definition_does_not_match);
      make_new();
    }
  }
  current_struct_def = def;

  if (generic_def != nullptr) current_specialization_def = def;
  if (generic_params != nullptr) current_generic_def = def;
  if (outer_struct != nullptr) {
    // A type nested in a generic or a specialization takes over that state, even when it has no
    // parameters itself.
    if (outer_struct->def_options.contains(df_specialization))
      def->def_options.include(df_specialization);
    if (outer_struct->def_options.contains(df_generic)) {
      def->def_options.include(df_generic);
      current_generic_def = def;
    }
  }

  if (switch_on(cs_generate_rtti) &&
      (kind == odt_class || kind == odt_interfacecom || kind == odt_interfacecorba ||
       kind == odt_helper))
    def->object_options.include(oo_can_have_published);

  TSymtable* table = def->member_table;
  if (scanner.token == _SEMICOLON) {
    // A forward declaration.
    if (forward_def == nullptr) {
      // The token is known to be a semicolon, so asking for FOR gives the syntax message: a helper
      // cannot be declared forward.
      if (kind == odt_helper) expect_token(_FOR);
      if (current_module != nullptr) current_module->forward_type_references.append(def);
      // The member table is on the stack just while the generic parameters are attached, then
      // comes off again, as a forward declaration has no members to read.
      symtable_stack->push(table);
      attach_generic_parameters(def, generic_params);
      if (generic_def != nullptr) def->generic_def = generic_def;
      settle_generic_state(def, generic_at_entry);
      symtable_stack->pop(table);
    } else {
      emit_message_1arg(msg_parser_duplicate_forward_type_declaration, name);
    }
  } else {
    if (kind == odt_helper) def->object_options.include(oo_is_classhelper);
    parse_object_type_directives(def);
    symtable_stack->push(table);
    // Takes the table off the stack if an exception leaves this block. It checks the top first, so
    // it does not pop a table that belongs to someone else, and it is switched off before the
    // normal pop below to avoid popping twice.
    struct tpop_guard {
      TSymtable* table;
      bool active = true;
      ~tpop_guard() {
        if (active && symtable_stack != nullptr && symtable_stack->top() == table)
          symtable_stack->pop(table);
      }
    } pop_guard{table};
    // Comes before the parent list, which may use the parameters, as in TList<T> =
    // class(TBase<T>).
    attach_generic_parameters(def, generic_params);
    if (generic_def != nullptr) def->generic_def = generic_def;
    settle_generic_state(def, generic_at_entry);
    declare_generic_own_name(name, generic_params);

    // A record helper in Delphi mode goes straight on to FOR: it reads no parent list and gets no
    // parent here.
    if (!(helper_kind == ht_record && mode_on(m_delphi))) parse_object_parents(def);
    if (def->object_options.contains(oo_is_external)) def->object_options.exclude(oo_is_forward);
    if (kind == odt_helper) parse_helper_extended_type(def, helper_kind);
    // Being invokable passes from parent to child interface, so this has to wait until the parent
    // is attached.
    if (is_com_or_corba(def) && def->parent_def != nullptr && is_com_or_corba(def->parent_def) &&
        def->parent_def->object_options.contains(oo_is_invokable))
      def->object_options.include(oo_is_invokable);
    // Must follow the parent list: a parent can turn a COM interface into a CORBA one, and with
    // that change which GUID texts are accepted without a message.
    parse_interface_guid(def);

    // While the members are read the type symbol names this type.
    bool linked = false;
    tdef* previous_type = nullptr;
    tsym* previous_symbol = nullptr;
    if (declared_sym != nullptr && def->object_kind != odt_cppclass &&
        declared_sym->type_def != def) {
      // Both directions of the link are kept, type and symbol, so that they can be put back after
      // the members.
      previous_type = declared_sym->type_def;
      previous_symbol = def->type_symbol;
      declared_sym->type_def = def;
      def->type_symbol = declared_sym;
      linked = true;
    }

    // A directive in force in the module wins. Without one a class copies clause and visibilities
    // from its parent, which must be attached by now; other kinds keep what they have.
    if (current_module != nullptr && current_module->rtti_directive.clause != rtc_none) {
      const tmodule::trttidirective& rtti = current_module->rtti_directive;
      def->apply_rtti_directive(
          static_cast<trtti_clause>(rtti.clause),
          {trtti_visibilities::from_bits(rtti.methods), trtti_visibilities::from_bits(rtti.fields),
           trtti_visibilities::from_bits(rtti.properties)});
    } else if (def->object_kind == odt_class && def->parent_def != nullptr) {
      def->rtti_clause = def->parent_def->rtti_clause;
      def->rtti_visibilities = def->parent_def->rtti_visibilities;
    }

    // Done before the members are read, so that the VMT pointer comes ahead of the fields TObject
    // declares.
    if (def == tobject_def && compiling_system_unit()) def->insert_vmt_pointer_field();

    parse_object_members();

    // If the symbol had no type before, there is nothing to put back and it goes on naming this
    // def.
    if (linked && previous_type != nullptr) {
      declared_sym->type_def = previous_type;
      def->type_symbol = previous_symbol;
    }
    pop_guard.active = false;
    symtable_stack->pop(table);
    def->object_options.exclude(oo_is_forward);
  }

  // Completion.
  const tobjectoptions& options = def->object_options;
  // An old-style object gets a VMT pointer only when it has a virtual method, a constructor or a
  // destructor; a plain one stays free of the extra field. Classes are left out, TObject having
  // been handled above, as are helpers, forward types and generics.
  if (!options.contains(oo_has_vmt) && def->object_kind != odt_class &&
      !options.contains(oo_is_forward) && def->object_kind != odt_helper && !parsing_generic &&
      (options.contains(oo_has_virtual) || options.contains(oo_has_constructor) ||
       options.contains(oo_has_destructor)))
    def->insert_vmt_pointer_field();
  // In an old-style object it is the constructor that sets the VMT pointer, so virtual methods
  // without one would be called through a pointer that was not set up.
  if (def->object_options.contains(oo_has_vmt) && !def->object_options.contains(oo_is_forward) &&
      !def->object_options.contains(oo_has_constructor))
    emit_message_1arg(msg_parser_virtual_methods_are_used_without_a, def->struct_real_name);
  if (is_com_or_corba(def)) mark_interface_methods_virtual(def);
  if (def->object_kind == odt_helper) register_helper(def);
  // Comes last so that a VMT pointer added above is counted in the padded size.
  if (auto* own = dynamic_cast<tabstractrecordsymtable*>(def->member_table); own != nullptr)
    own->pad_to_alignment();
  return def;
}
