// Property declarations: the member form inside records, classes, objects,
// interfaces and helpers, and the global form of a unit's PROPERTY section.
// A property is a tpropertysym whose read, write and stored accessors are
// access paths to fields or methods; the accessor methods are checked
// against two signature templates that carry the property's parameters.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "base/constexp.h"
#include "base/csaved.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "nodes/nbas.h"
#include "nodes/ncnv.h"
#include "nodes/ncon.h"
#include "nodes/node.h"
#include "nodes/npass.h"
#include "nodes/nutils.h"
#include "parser/pbase.h"
#include "parser/pdecl.h"
#include "parser/pdecsub.h"
#include "parser/pexpr.h"
#include "parser/ptype.h"
#include "scanner/scanner.h"
#include "scanner/tokens.h"
#include "symbols/defcmp.h"
#include "symbols/defutil.h"
#include "symbols/symattr.h"
#include "symbols/symdef.h"
#include "symbols/symdef_array.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_proc.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symglobals.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Internal errors of states the checks before them exclude.
constexpr int32_t ie_default_value_node = 2019050525;
constexpr int32_t ie_implements_accessor_kind = 200802161;
constexpr int32_t ie_implements_class_kind = 200912101;
constexpr int32_t ie_stored_field_without_type = 200310073;

// The default value that marks a property without default.
constexpr int32_t no_default_value = INT32_MIN;

// A record owner and the null owner of a global property both give nullptr, so callers test the
// result before touching class data.
tobjectdef* as_object(tabstractrecorddef* owner) {
  return owner != nullptr && owner->kind == objectdef ? static_cast<tobjectdef*>(owner)
                                                      : nullptr;
}

// The owner predicates accept a null owner, which is what a global property passes, and answer
// false for it.
bool owner_is_dispinterface(tabstractrecorddef* owner) {
  return owner != nullptr && is_dispinterface_def(owner);
}

bool owner_is_com_or_corba(tabstractrecorddef* owner) {
  return owner != nullptr && (is_com_interface_def(owner) || is_corba_interface_def(owner));
}

bool owner_is_record(tabstractrecorddef* owner) {
  return owner != nullptr && owner->kind == recorddef;
}

// The table the property is declared in: the member table of the enclosing
// type, else the top of the stack.
TSymtable* declaring_table(tabstractrecorddef* owner) {
  if (owner != nullptr && owner->member_table != nullptr) return owner->member_table;
  return symtable_stack->top();
}

// The number of parameters in the property's parameter table (a list past
// the limit, already reported, counts as the limit).
uint16_t parameter_count(const tpropertysym* property) {
  // Without a bracketed parameter list no table is created, and the count is zero.
  if (property->param_table == nullptr) return 0;
  // The count is clamped while still 64 bits wide, so the narrowing to 16 bits cannot wrap round
  // to a small number.
  const int64_t count = static_cast<int64_t>(property->param_table->sym_list->count());
  return static_cast<uint16_t>(std::min<int64_t>(count, max_declared_parameters));
}

// The two signature templates of one declaration; freed unless they became
// accessor methods.
struct taccessor_templates {
  tprocdef* read = nullptr;
  tprocdef* write = nullptr;

  // Both templates exist from the start, before it is known which accessors follow, because the
  // array parameters and the index are added to the two of them as soon as they are read.
  taccessor_templates() {
    read = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
    write = static_cast<tprocdef*>(cprocdef->create(ctor_def_create{}, 2, false));
  }
  // finish() sets each pointer to nullptr after dealing with its template, so this frees something
  // only when a declaration is left before finish(), as happens when the property name is missing.
  ~taccessor_templates() {
    delete read;
    delete write;
  }
  taccessor_templates(const taccessor_templates&) = delete;
  taccessor_templates& operator=(const taccessor_templates&) = delete;

  // Keeps a template that became an accessor method: it goes into the
  // current scope (only registered while the module reads its unit file).
  static void keep_or_free(tprocdef*& routine) {
    // create_dispinterface_accessor leaves a null pointer when an earlier declaration took the
    // place of the template.
    if (routine == nullptr) return;
    // The procedure type decides ownership. The dispatch interface path marks its templates as
    // getter or setter; a template that carries neither mark here is deleted.
    if (routine->proc_type == potype_propgetter || routine->proc_type == potype_propsetter) {
      if (current_module != nullptr && current_module->state == ms_load)
        routine->register_with_module();
      else
        routine->add_to_current_scope();
    } else {
      delete routine;
    }
    // Clearing the caller's pointer keeps the destructor from deleting a routine that now belongs
    // to a scope.
    routine = nullptr;
  }
  void finish() {
    keep_or_free(read);
    keep_or_free(write);
  }
};

// A "$value" parameter of the property's type, numbered after the
// parameters (and the index).
void add_value_parameter(tpropertysym* property, tprocdef* write_template) {
  // The value comes after the array parameters and the index. With one array parameter and an
  // INDEX clause the count goes from 1 to 2 and the value is declared as number 3; a plain
  // property gives it number 1.
  uint16_t count = parameter_count(property);
  if (property->property_options.contains(ppo_indexed)) ++count;
  tparavarsym* value =
      cparavarsym->create(ctor_sym_create{}, "$value", declared_parameter_number(count + 1),
                          vs_value, property->property_type, tvaroptions());
  write_template->own_symtable(gs_para)->add_symbol(value, false);
}

// Completes an accessor template: only declared and checked inside a type,
// with its hidden parameters outside one.
void complete_template(tprocdef* routine, tabstractrecorddef* owner) {
  thccflags flags{hcc_declaration, hcc_check};
  if (owner == nullptr) flags.include(hcc_insert_hidden_paras);
  check_and_complete_routine_heading(routine, flags);
}

// The parameters of an array property, "[" current.
void parse_array_parameters(tpropertysym* property, tabstractrecorddef* owner,
                            taccessor_templates& templates) {
  tscannerfile& scanner = *active_scanner();
  expect_token(_LECKKLAMMER);
  // A published array property is accepted only in Delphi mode and only inside a COM or dispatch
  // interface. The message does not stop the parse, so the parameters are still read and the
  // brackets stay balanced.
  if (property->visibility == vis_published &&
      !(mode_on(m_delphi) && owner != nullptr && is_com_or_dispinterface_def(owner)))
    emit_message(msg_parser_this_kind_of_property_cannot_be);
  // The table belongs to the property from here on and is on the symbol stack only while the list
  // is read; the pop after the loop must match this push.
  property->param_table = new tparasymtable(nullptr, 0);
  symtable_stack->push(property->param_table);
  // The accessors take an index and a value after these.
  constexpr int32_t max_property_parameters = max_declared_parameters - 2;
  // The counter runs on across semicolons, so in [A, B: Integer; C: string] the numbers requested
  // are 1, 2 and 3.
  int32_t count = 0;
  do {
    tvarspez var_kind = vs_value;
    if (accept_token(_VAR))
      var_kind = vs_var;
    else if (accept_token(_CONST))
      var_kind = vs_const;
    else if (scanner.token == _ID && scanner.keyword_token == _CONSTREF) {
      // This word reaches the parser as an identifier with a keyword code, so it is consumed as
      // _ID, unlike VAR and CONST, which are tokens of their own.
      expect_token(_ID);
      var_kind = vs_constref;
    } else if (mode_on(m_out) && scanner.token == _ID && scanner.keyword_token == _OUT) {
      // OUT is a specifier only where the mode enables it; elsewhere the same word is taken as the
      // name of a parameter.
      expect_token(_ID);
      var_kind = vs_out;
    }
    // The type follows the names, so the parameters of one comma list are gathered here and typed
    // together once it is known.
    std::vector<tparavarsym*> group;
    do {
      // The test is for equality, so the first parameter past the limit gives one message and
      // those after it are read without another.
      if (++count == max_property_parameters + 1)
        emit_message_1arg(msg_parser_too_many_parameters,
                          std::to_string(max_property_parameters));
      // The name is taken from the scanner before expect_token moves on. The pointer stays owned
      // here until the table takes it, so a compile that ends at the missing identifier does not
      // leak the symbol.
      std::unique_ptr<tparavarsym> para(static_cast<tparavarsym*>(
          cparavarsym->create(ctor_sym_create{}, scanner.raw_pattern,
                              declared_parameter_number(count), var_kind, nullptr, tvaroptions())));
      para->file_pos = current_token_position;
      expect_token(_ID);
      group.push_back(para.get());
      property->param_table->add_symbol(para.release(), true);
    } while (accept_token(_COMMA));
    // A group without ":" is untyped and keeps formal_def.
    tdef* type = formal_def;
    if (accept_token(_COLON)) {
      if (accept_token(_ARRAY)) {
        expect_token(_OF);
        // "array of T" makes a new open array definition for this group; the element has to be a
        // named type.
        auto* array = static_cast<tarraydef*>(carraydef->create(ctor_def_create_open{}));
        tdef* element = nullptr;
        parse_named_type(element, tsingletypeoptions{});
        array->element_def = element;
        // Owned by the enclosing type's table (or the scope of a global
        // property).
        if (owner != nullptr && owner->member_table != nullptr)
          owner->member_table->add_def(array);
        else
          array->add_to_current_scope();
        type = array;
      } else {
        parse_named_type(type, tsingletypeoptions{});
      }
    }
    // The whole group shares one type definition, including an open array created just above.
    for (tparavarsym* para : group) para->assign_type(type);
  } while (accept_token(_SEMICOLON));
  symtable_stack->pop(property->param_table);
  expect_token(_RECKKLAMMER);
  // The templates are extended after the types are assigned and before INDEX is read, which puts
  // the array parameters ahead of the index and the value. The option set here also makes the ":"
  // and type mandatory and rules out a DEFAULT value.
  if (property->param_table->sym_list->count() > 0) {
    property->extend_accessor_params(templates.read, templates.write);
    property->property_options.include(ppo_hasparameters);
  }
}

// "INDEX" and its constant.
void parse_property_index(tpropertysym* property, taccessor_templates& templates) {
  expect_token(_INDEX);
  tnode* value = parse_checked_expression(texprflags{});
  // Integer constants are brought to longint first. Other ordinals, such as an enumeration value,
  // keep their own type, and a 64-bit constant is left unconverted so that the next test refuses
  // it.
  if (value->nodetype == ordconstn && def_is_ordinal(value->resultdef) &&
      !def_is_64bit_integer(value->resultdef)) {
    if (def_is_integer(value->resultdef)) insert_type_conversion(value, longint_def, cm_implicit);
  }
  // The test is repeated because the conversion may have replaced the node that value points to.
  if (value->nodetype == ordconstn && def_is_ordinal(value->resultdef) &&
      !def_is_64bit_integer(value->resultdef)) {
    property->index_value = static_cast<int32_t>(static_cast<tordconstnode*>(value)->value.svalue());
    property->index_type = value->resultdef;
  } else {
    // After the error the property still gets an index value and a type that is not null, since it
    // is marked as indexed either way and the STORED check builds a parameter from index_type.
    emit_message(msg_parser_the_value_for_a_property_index);
    property->index_value = 0;
    property->index_type = value->resultdef != nullptr ? value->resultdef : error_type;
  }
  delete value;
  property->property_options.include(ppo_indexed);
  // The count covers the array parameters alone, so the index takes the place right after them.
  // add_value_parameter later leaves room for it by testing ppo_indexed.
  uint16_t count = parameter_count(property);
  property->extend_accessor_params_with_index(count, templates.read, templates.write);
}

// A declaration without type redeclares the parent's property.
void copy_overridden_property(tpropertysym* property, tabstractrecorddef* owner,
                              taccessor_templates& templates) {
  // A record or a missing owner gives no object here, so the lookup is skipped and the declaration
  // ends in the error below.
  tobjectdef* object = as_object(owner);
  tsym* overridden = nullptr;
  // The search starts at the parent, not at the owner: the new property is already in the owner's
  // table and would otherwise find itself.
  if (object != nullptr && object->parent_def != nullptr)
    overridden = lookup_struct_member_without_helpers(object->parent_def, property->name());
  // A parent member of another kind does not count as a property to redeclare, and a dispatch
  // interface must state the type itself.
  if (overridden != nullptr && overridden->kind == propertysym && !owner_is_dispinterface(owner)) {
    auto* parent_property = static_cast<tpropertysym*>(overridden);
    property->copy_from_overridden(parent_property, templates.read, templates.write);
    property->set_overridden_property(parent_property);
  } else {
    emit_message(msg_parser_no_property_found_to_override);
    // error_type gives the remaining clauses a type to test, where the field would otherwise have
    // been left unset.
    property->property_type = error_type;
  }
}

// Published properties whose type or kind cannot be published become
// public.
void check_publishing(tpropertysym* property, tabstractrecorddef* owner, bool is_class_property) {
  // Members of a dispatch interface are checked whatever their visibility; elsewhere only
  // published ones are.
  if (property->visibility != vis_published && !owner_is_dispinterface(owner)) return;
  tdef* type = property->property_type;
  const bool open_generic = owner != nullptr && owner->def_options.contains(df_generic);
  // Inside an open generic the type may be a parameter that is not known yet, so it cannot be
  // judged here.
  if (open_generic && type != nullptr && type->kind == undefineddef) return;
  if (owner_is_com_or_corba(owner)) return;
  // A missing type is treated like one that cannot be published.
  const tpublishproperty publish = type != nullptr ? type->can_be_published() : pp_error;
  // A class property is refused for publishing even when its type would allow it.
  if (is_class_property || publish == pp_error) {
    emit_message(msg_parser_this_kind_of_property_cannot_be);
    property->visibility = vis_public;
  } else if (publish == pp_ignore) {
    // This case differs from the one above only in its message; both move the property to public,
    // so that it does not stay published.
    emit_message(msg_parser_this_property_will_not_be_published);
    property->visibility = vis_public;
  }
}

// One read or write accessor, its word consumed.
void parse_accessor(tpropertysym* property, tpropaccesslisttypes kind, tabstractrecorddef* owner,
                    tprocdef* accessor_template) {
  tpropaccesslist& list = property->access_list(kind);
  // Steps that are already in the list must go first, or the new path would be appended to them.
  list.clear();
  tdef* path_type = nullptr;
  // A faulty path has been reported by the reader; the accessor is then not set and its template
  // is left incomplete.
  if (!parse_property_access_path(list, path_type)) return;
  // The first step decides between field and method access: Pos.X starts with the field Pos, a
  // getter with its procedure symbol.
  tsym* sym = list.first_step != nullptr ? list.first_step->sym : nullptr;
  if (sym == nullptr) return;
  // Only a method needs a finished signature to be compared with. The getter returns the
  // property's type; the setter returns nothing and takes the value as an extra last parameter,
  // which has to be added before the heading is completed.
  if (sym->kind == procsym) {
    if (kind == palt_read) {
      accessor_template->return_def = property->property_type;
    } else {
      accessor_template->return_def = void_def;
      add_value_parameter(property, accessor_template);
    }
    complete_template(accessor_template, owner);
  }
  property->set_accessor(kind, sym, path_type, accessor_template);
}

// ---------------------------------------------------------------------------
// Dispatch interfaces

// Makes the template the accessor method `name` of the dispatch interface
// and the access list one call of it.
void create_dispinterface_accessor(tpropertysym* property, tprocdef*& accessor_template,
                                   tpropaccesslisttypes kind, const std::string& name,
                                   tabstractrecorddef* owner) {
  // The local pointer is separate from the caller's because the match below may redirect it to
  // another definition.
  tprocdef* routine = accessor_template;
  complete_template(routine, owner);
  auto* sym = cprocsym->create(ctor_sym_create{}, name);
  symtable_stack->top()->add_symbol(sym, true);
  routine->proc_sym = sym;
  routine->owning_struct = owner;
  routine->proc_options.include(po_dispid);
  routine->proc_options.include(po_global);
  routine->visibility = vis_private;
  // When an earlier declaration matches, routine refers to that one. The template is then deleted
  // and the caller's pointer cleared, so that finish() does not put a freed routine into the
  // scope.
  if (match_previous_declaration(routine) && routine != accessor_template) {
    delete accessor_template;
    accessor_template = nullptr;
  }
  // The property reaches its accessor through a single call step, and routine_def names the exact
  // routine, so no overload has to be chosen for it.
  tpropaccesslist& list = property->access_list(kind);
  list.clear();
  list.add_symbol_step(sl_call, sym);
  list.routine_def = routine;
}

// A dispatch interface names no accessor methods. Both directions are created unless READONLY or
// WRITEONLY drops one, and the getter and setter share one dispatch id, either given by DISPID or
// taken from the interface's own numbering.
void parse_dispinterface_property_accessors(tpropertysym* property, tabstractrecorddef* owner,
                                            taccessor_templates& templates) {
  property->access_list(palt_read).clear();
  property->access_list(palt_write).clear();
  bool has_read = true;
  bool has_write = true;
  if (accept_token(_READONLY))
    has_write = false;
  else if (accept_token(_WRITEONLY))
    has_read = false;
  // The id stays 0 when the DISPID expression is rejected; parsing goes on so that later errors
  // are found too.
  int32_t dispatch_id = 0;
  if (accept_token(_DISPID)) {
    tnode* value = parse_checked_expression(texprflags{});
    if (value->nodetype == ordconstn && def_is_integer(value->resultdef)) {
      const Tconstexprint id = static_cast<tordconstnode*>(value)->value;
      uint64_t magnitude = 0;
      // Sign and magnitude are compared separately because the two bounds differ by one:
      // -2147483648 has magnitude 2147483648 and is accepted, while +2147483648 is refused.
      const bool negative = constexpr_magnitude(id, magnitude);
      if (id.overflow || (negative ? magnitude > uint64_t{2147483648u}
                                   : magnitude > uint64_t{2147483647u}))
        emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                           constexpr_to_str(id), "-2147483648", "2147483647");
      else
        dispatch_id = static_cast<int32_t>(id.svalue());
    } else {
      emit_message(msg_parser_dispatch_ids_must_be_ordinal_constants);
    }
    delete value;
  } else if (tobjectdef* object = as_object(owner)) {
    // The next number is drawn only when no DISPID clause is present, so an explicit id does not
    // use one up.
    dispatch_id = object->next_dispatch_id();
  }
  // A property Count gets the methods get$count and put$count. The "$" cannot occur in a source
  // identifier, so these names do not clash with declared members. Only the letters A to Z are
  // lowered.
  std::string lower_name = property->real_name;
  for (char& c : lower_name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (has_read) {
    templates.read->return_def = property->property_type;
    templates.read->dispatch_id = dispatch_id;
    // This mark is what makes finish() hand the template to the scope; without it the routine
    // would be deleted while the access list still points to it.
    templates.read->proc_type = potype_propgetter;
    create_dispinterface_accessor(property, templates.read, palt_read, "get$" + lower_name,
                                  owner);
  }
  if (has_write) {
    templates.write->return_def = void_def;
    // The value parameter has to be in place before the accessor is created, because creation
    // completes the heading and then looks for a matching declaration.
    add_value_parameter(property, templates.write);
    templates.write->dispatch_id = dispatch_id;
    templates.write->proc_type = potype_propsetter;
    create_dispinterface_accessor(property, templates.write, palt_write, "put$" + lower_name,
                                  owner);
  }
}

// ---------------------------------------------------------------------------
// STORED, DEFAULT, IMPLEMENTS

void parse_stored(tpropertysym* property, tabstractrecorddef* owner) {
  tscannerfile& scanner = *active_scanner();
  // STORED with nothing after it means stored, so the option is set first and only a constant
  // False takes it away again.
  property->property_options.include(ppo_stored);
  tpropaccesslist& list = property->access_list(palt_stored);
  list.clear();
  // DEFAULT also arrives as an identifier. Without this test "stored default 5" would look for a
  // symbol called DEFAULT.
  if (scanner.token != _ID || scanner.keyword_token == _DEFAULT) return;
  // Members win over symbols of the surrounding scopes. The lookup only peeks at the name: the
  // token is still current and is read again by the expression parser or by the path reader.
  tsym* sym = lookup_struct_member_without_helpers(owner, scanner.pattern);
  if (sym == nullptr) {
    TSymtable* table = nullptr;
    lookup_symbol(scanner.pattern, sym, table);
  }
  // A constant settles the matter at compile time: "stored False" removes the option, "stored
  // True" leaves it, and the access list stays empty in both cases.
  if (sym != nullptr && sym->kind == constsym) {
    tnode* value = parse_checked_expression(texprflags{});
    if (value->nodetype == ordconstn && def_is_boolean(value->resultdef)) {
      if (static_cast<tordconstnode*>(value)->value.value == 0)
        property->property_options.exclude(ppo_stored);
    } else {
      emit_message(msg_parser_the_type_of_the_storage_symbol);
    }
    delete value;
    return;
  }
  tdef* path_type = nullptr;
  if (!parse_property_access_path(list, path_type)) return;
  // The kind comes from the first step while path_type is the type at the end of the path, so for
  // Rec.Flag the field Rec selects the case and the type of Flag must be Boolean.
  sym = list.first_step != nullptr ? list.first_step->sym : nullptr;
  if (sym == nullptr) return;
  switch (sym->kind) {
    case fieldvarsym:
      if (path_type == nullptr) report_internal_error(ie_stored_field_without_type);
      // A field cannot serve an array property, as it has no way to receive the element's
      // parameters.
      if (!def_is_boolean(path_type) || property->property_options.contains(ppo_hasparameters))
        emit_message(msg_parser_the_type_of_the_storage_symbol);
      break;
    case procsym: {
      // function: Boolean of object, with "$index" for indexed properties.
      auto* pattern = static_cast<tprocvardef*>(cprocvardef->create(ctor_def_create{}, 2, false));
      pattern->proc_options.include(po_methodpointer);
      pattern->return_def = boolean_def;
      // An indexed property passes its index to the STORED function too, so one function can
      // answer for several properties.
      if (property->property_options.contains(ppo_indexed)) {
        auto* index = cparavarsym->create(ctor_sym_create{}, "$index", 10, vs_value,
                                          property->index_type, tvaroptions());
        pattern->own_symtable(gs_para)->add_symbol(index, false);
      }
      // The parameter list is rebuilt after the index has entered the symbol table, because the
      // match below reads para_list.
      pattern->rebuild_param_list();
      tprocdef* chosen = static_cast<tprocsym*>(sym)->match_overload_by_params(
          pattern->para_list, pattern->return_def,
          tcompare_paras_options{cpo_allowdefaults, cpo_ignorehidden});
      // The pattern served only for the comparison. The chosen routine comes from the procedure
      // symbol, not from the pattern, so it outlives this delete.
      delete pattern;
      list.routine_def = chosen;
      if (chosen == nullptr) emit_message(msg_parser_this_symbol_isnt_allowed_as_storage);
      break;
    }
    default:
      // The path reader also accepts static variables, and a path that begins with one is refused
      // here.
      emit_message(msg_parser_illegal_symbol_for_property_access);
      break;
  }
}

// Whether an ordinal default lies within -2147483648 .. 4294967295; else
// error 4109 with the value and these bounds.
bool default_fits_32_bits(const Tconstexprint& number) {
  // The upper bound is that of an unsigned 32-bit number, so defaults of unsigned types above
  // 2147483647 pass as well; they are stored by their bit pattern.
  uint64_t magnitude = 0;
  const bool negative = constexpr_magnitude(number, magnitude);
  if (!number.overflow &&
      (negative ? magnitude <= uint64_t{2147483648u} : magnitude <= uint64_t{4294967295u}))
    return true;
  emit_message_3args(msg_type_range_check_error_while_evaluating_constants_error,
                     constexpr_to_str(number), "-2147483648", "4294967295");
  return false;
}

void parse_default_value(tpropertysym* property) {
  // The expression is still parsed and thrown away, so the scanner stands behind it and the
  // clauses that follow are read normally.
  if (!property_default_allowed(property)) {
    emit_message(msg_parser_property_cannot_have_a_default_value);
    delete parse_checked_expression(texprflags{ef_accept_equal});
    return;
  }
  tnode* value = parse_checked_expression(texprflags{ef_accept_equal});
  tdef* type = property->property_type;
  // A bracketed list such as [a, b] is parsed as an array constructor. It is turned into a set and
  // type-checked here, before the conversion to the property's type.
  if (def_is_set(type) && value->nodetype == arrayconstructorn) {
    value = set_from_array_constructor(value, true);
    run_type_check(value);
  }
  // The default is stored in 32 bits: an ordinal constant outside them is
  // refused before the conversion to the property's type could cut it.
  if (value->nodetype == ordconstn && !def_is_float(type) &&
      !default_fits_32_bits(static_cast<tordconstnode*>(value)->value)) {
    delete value;
    return;
  }
  insert_type_conversion(value, type, cm_implicit);
  // The test comes after the conversion, since only the converted node shows whether a constant of
  // the property's type remains.
  if (!is_constant_node(value)) {
    emit_message(msg_parser_the_default_value_of_a_property);
    delete value;
    return;
  }
  switch (value->nodetype) {
    case ordconstn: {
      const Tconstexprint number = static_cast<tordconstnode*>(value)->value;
      // An integer literal given for a floating-point property can still be an ordinal node. It is
      // stored as a Single, and the option records how the 32 bits are to be read.
      if (def_is_float(type)) {
        property->set_default_value_single(static_cast<float>(number.svalue()));
        property->property_options.include(ppo_default_is_single);
        break;
      }
      // The conversion may have changed the value, so it is checked once more. A failure leaves
      // the previous default in place and still reaches the delete at the end.
      if (!default_fits_32_bits(number)) break;
      // The cast goes through the unsigned type to keep the low 32 bits as they are: 4294967295 is
      // stored as -1, and -5 stays -5.
      property->default_value = static_cast<int32_t>(static_cast<uint32_t>(number.value));
      break;
    }
    case realconstn:
      property->set_default_value_single(
          static_cast<float>(static_cast<trealconstnode*>(value)->value));
      property->property_options.include(ppo_default_is_single);
      break;
    case niln:
      property->default_value = 0;
      break;
    case setconstn: {
      const auto* set = static_cast<tsetconstnode*>(value);
      // The first four bytes of the set are packed with byte 0 lowest, so the bytes 2, 1, 0, 0
      // give 2 + 256 = 258. A node without a value counts as the empty set and gives 0.
      uint32_t bits = 0;
      if (set->value != nullptr)
        for (int i = 0; i < 4; ++i)
          bits |= static_cast<uint32_t>((*set->value)[static_cast<size_t>(i)]) << (8 * i);
      property->default_value = static_cast<int32_t>(bits);
      property->property_options.include(ppo_default_is_set);
      break;
    }
    default:
      // After an earlier error the node may be of some other kind, so the internal error is raised
      // only when nothing has been reported yet.
      if (!error_already_shown) report_internal_error(ie_default_value_node);
      break;
  }
  delete value;
}

// The implemented-interface entry of the class or an ancestor whose
// interface is or descends from `interface`; nil when none.
TImplementedInterface* find_interface_entry(tobjectdef* class_def, tobjectdef* interface) {
  // The class itself is searched before its ancestors, so the nearest entry wins. A class without
  // an interface list is passed over and does not end the walk.
  for (tobjectdef* c = class_def; c != nullptr; c = c->parent_def) {
    if (c->implemented_interfaces == nullptr) continue;
    for (auto& entry : *c->implemented_interfaces)
      if (entry->interface_def != nullptr && def_derives_from(entry->interface_def, interface))
        return entry.get();
  }
  return nullptr;
}

// One interface of the IMPLEMENTS list; false when the rest of the list is
// not to be read.
bool parse_implemented_interface(tpropertysym* property, tabstractrecorddef* owner) {
  tdef* named = nullptr;
  parse_named_type(named, tsingletypeoptions{});
  if (!is_com_interface_def(named) && !is_corba_interface_def(named)) {
    // A name that is no interface spoils only its own entry, so the result is true and the list
    // goes on after the next comma.
    emit_message(msg_parser_type_used_by_implements_must_be);
    return true;
  }
  auto* interface = static_cast<tobjectdef*>(named);
  tdef* type = property->property_type;
  // The property's type decides the check: an interface must be the named one or descend from it,
  // a class must implement it itself or through an ancestor, and any other type ends the list.
  if (is_com_interface_def(type) || is_corba_interface_def(type)) {
    if (!def_derives_from(type, interface)) {
      emit_message_2args(msg_parser_implements_property_must_implement_interface_of,
                         interface->display_name(), type->display_name());
      return false;
    }
  } else if (is_class_def(type)) {
    TImplementedInterface* entry = find_interface_entry(static_cast<tobjectdef*>(type), interface);
    if (entry == nullptr) {
      emit_message_2args(msg_parser_class_does_not_implement_interface, type->display_name(),
                         interface->display_name());
      return false;
    }
    if (!def_derives_from(entry->interface_def, interface)) {
      emit_message_2args(msg_parser_implements_property_must_implement_interface_of,
                         entry->interface_def->display_name(), interface->display_name());
      return false;
    }
  } else {
    emit_message(msg_parser_implements_property_must_have_class_or);
    return false;
  }
  tpropaccesslist* read = nullptr;
  // The access lists are consulted here, which is why IMPLEMENTS can be handled only after READ,
  // WRITE and STORED have been parsed.
  if (!property->find_access_list(palt_read, read)) {
    emit_message(msg_parser_implements_property_must_have_read_specifier);
    return false;
  }
  // A getter with another calling convention is reported, but the clause is still carried out. A
  // path to a field has no routine and skips this.
  if (read->routine_def != nullptr && read->routine_def->kind == procdef &&
      static_cast<tprocdef*>(read->routine_def)->calling_convention != pocall_stdcall)
    emit_message(msg_parser_getter_for_implements_interface_must_use);
  tpropaccesslist* other = nullptr;
  if (property->find_access_list(palt_write, other)) {
    emit_message(msg_parser_implements_property_must_not_have_write);
    return false;
  }
  if (property->find_access_list(palt_stored, other)) {
    emit_message(msg_parser_implements_property_must_not_have_stored);
    return false;
  }
  // Only the owner's own list is searched. An interface that just an ancestor lists cannot be
  // delegated from here and gives the error below.
  tobjectdef* object = as_object(owner);
  TImplementedInterface* entry = nullptr;
  if (object != nullptr && object->implemented_interfaces != nullptr)
    for (auto& candidate : *object->implemented_interfaces)
      if (candidate->interface_def != nullptr &&
          def_derives_from(candidate->interface_def, interface)) {
        entry = candidate.get();
        break;
      }
  if (entry == nullptr) {
    emit_message_1arg(msg_parser_implements_property_used_on_unimplemented_interface,
                      interface->display_name());
    return true;
  }
  // getter_sym doubles as the sign that the interface is already delegated, so a second clause for
  // it is refused and the first one stays.
  if (entry->getter_sym != nullptr) {
    emit_message_1arg(msg_parser_duplicate_implements_clause_for_interface,
                      interface->display_name());
    return true;
  }
  // An entry with its own method name mappings cannot be delegated to a property as well.
  if (!entry->name_mappings.empty()) {
    emit_message_2args(msg_parser_interface_cannot_be_delegated_by_it, interface->display_name(),
                       owner->display_name());
    return true;
  }
  entry->getter_sym = property;
  entry->shared_table_entry = entry;
  // The way the interface is obtained at run time follows from the first step of the read path: a
  // field is read directly, a method is called.
  tsym* first = read->first_step != nullptr ? read->first_step->sym : nullptr;
  tinterfaceentrytype kind = etStandard;
  if (first != nullptr && first->kind == fieldvarsym) {
    kind = etFieldValue;
    entry->implementing_field = static_cast<tfieldvarsym*>(first);
  } else if (first != nullptr && first->kind == procsym) {
    // The virtual kind needs a known getter that is virtual, outside a helper. A getter that was
    // not resolved is treated like a static one.
    const auto* getter = static_cast<const tprocdef*>(read->routine_def);
    kind = getter != nullptr && getter->proc_options.contains(po_virtualmethod) &&
                   !is_any_helper_def(owner)
               ? etVirtualMethodResult
               : etStaticMethodResult;
  } else {
    report_internal_error(ie_implements_accessor_kind);
  }
  // When the property holds a class and not an interface, each kind is replaced by its class
  // counterpart; a virtual getter, for example, goes from etVirtualMethodResult to
  // etVirtualMethodClass.
  if (is_class_def(type)) {
    switch (kind) {
      case etVirtualMethodResult: kind = etVirtualMethodClass; break;
      case etStaticMethodResult: kind = etStaticMethodClass; break;
      case etFieldValue: kind = etFieldValueClass; break;
      default: report_internal_error(ie_implements_class_kind);
    }
  }
  entry->entry_kind = kind;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

bool property_default_allowed(const tpropertysym* property) {
  // An array property has one value per parameter set, so a single default cannot describe it.
  if (property->property_options.contains(ppo_hasparameters)) return false;
  const tdef* type = property->property_type;
  if (type == nullptr) return false;
  return def_is_ordinal(type) || def_is_64bit_integer(type) || is_class_def(type) ||
         def_is_single(type) || def_is_pointer(type) || type->kind == classrefdef ||
         def_is_register_sized_set(type);
}

// Strings, binary reals and pointers count as having the default 0 when none is written.
// parse_property_declaration applies this before it reads DEFAULT or NODEFAULT, so either clause
// overrides it.
bool property_has_implicit_default(const tpropertysym* property) {
  const tdef* type = property->property_type;
  return type != nullptr && (def_is_string(type) || def_is_binary_real(type) ||
                             def_is_pointer(type));
}

// Reads a path such as Rec.Items[2] into steps: load Rec, subscript Items, index 2. On success
// type is that of the last step; for a method it stays error_type, since the accessor check works
// with the signature instead. False means that a message was given and type is error_type.
bool parse_property_access_path(tpropaccesslist& list, tdef*& type) {
  tscannerfile& scanner = *active_scanner();
  type = error_type;
  tabstractrecorddef* owner = current_struct_def;
  tsym* sym = nullptr;
  if (scanner.token != _ID) expect_token(_ID);
  {
    if (owner != nullptr) {
      sym = lookup_struct_member_without_helpers(owner, scanner.pattern);
      // A member that is not visible is reported, but the path goes on with it, so the rest is
      // still checked.
      if (sym != nullptr && !symbol_visible_from_struct(sym, owner))
        emit_message(msg_parser_cannot_access_a_private_field_of);
    } else {
      // A global property has no enclosing type, so its accessor is looked up through the scopes
      // on the stack.
      TSymtable* table = nullptr;
      lookup_symbol(scanner.pattern, sym, table);
    }
  }
  bool usable = true;
  if (sym != nullptr && (sym->kind == fieldvarsym || sym->kind == staticvarsym)) {
    list.add_symbol_step(sl_load, sym);
    type = static_cast<tabstractvarsym*>(sym)->var_type;
  } else if (sym != nullptr && sym->kind == procsym) {
    list.add_symbol_step(sl_call, sym);
  } else {
    // The message needs the current identifier, so it is given before the token is consumed below.
    emit_message_1arg(msg_parser_unknown_class_field_or_method_identifier, scanner.raw_pattern);
    usable = false;
  }
  expect_token(_ID);
  // The word of the next clause, such as WRITE or STORED, can arrive as an identifier, so an
  // identifier ends the path just as ";" does.
  while (usable && scanner.token != _SEMICOLON && scanner.token != _ID) {
    if (accept_token(_LECKKLAMMER)) {
      // Indexes separated by commas work like separate brackets: in A[1, 2] the first step moves
      // type to the element of A, and the second must find an array again.
      do {
        if (type == nullptr || type->kind != arraydef) {
          emit_message(msg_parser_illegal_qualifier);
          usable = false;
          break;
        }
        auto* array = static_cast<tarraydef*>(type);
        tnode* index = parse_checked_expression(texprflags{});
        if (index->nodetype == ordconstn) {
          insert_type_conversion(index, array->range_def, cm_implicit);
        }
        // The node is tested again because the conversion to the index type may not have left an
        // ordinal constant.
        if (index->nodetype != ordconstn) {
          emit_message(msg_type_ordinal_expression_expected);
          usable = false;
        } else {
          const Tconstexprint value = static_cast<tordconstnode*>(index)->value;
          uint64_t magnitude = 0;
          const bool negative = constexpr_magnitude(value, magnitude);
          // Index steps are held to the signed 32-bit range: 2147483647 passes and 2147483648 is
          // refused.
          if (value.overflow || (negative ? magnitude > uint64_t{2147483648u}
                                          : magnitude > uint64_t{2147483647u})) {
            emit_message(msg_parser_the_range_of_the_array_is);
            usable = false;
          } else {
            list.add_index_step(sl_vec, value, index->resultdef);
            type = array->element_def;
          }
        }
        // The step has taken the value and the type, so the node is freed here on success and on
        // error alike. The break above happens before an index node exists.
        delete index;
      } while (usable && accept_token(_COMMA));
      if (!usable) break;
      expect_token(_RECKKLAMMER);
    } else if (accept_token(_POINT)) {
      if (type == nullptr || (type->kind != recorddef && type->kind != objectdef)) {
        emit_message(msg_sym_record_or_object_type_expected);
        usable = false;
        // The name after the point is consumed although the path is faulty. The recovery below
        // stops at an identifier, so the name would otherwise be taken for the next clause.
        if (scanner.token == _ID) expect_token(_ID);
        break;
      }
      auto* structure = static_cast<tabstractrecorddef*>(type);
      tsym* field = nullptr;
      if (structure->member_table == nullptr) {
        emit_message(msg_parser_illegal_qualifier);
        usable = false;
        if (scanner.token == _ID) expect_token(_ID);
        break;
      }
      field = type->kind == objectdef
                  ? lookup_struct_member_without_helpers(structure, scanner.pattern)
                  : structure->member_table->find_symbol(scanner.pattern);
      // Only fields can follow a point; a method or a property in the middle of a path is refused
      // like an unknown name.
      if (field != nullptr && field->kind == fieldvarsym) {
        list.add_symbol_step(sl_subscript, field);
        type = static_cast<tfieldvarsym*>(field)->var_type;
      } else {
        emit_message_1arg(msg_sym_unknown_record_field_identifier, scanner.raw_pattern);
        usable = false;
      }
      expect_token(_ID);
    } else {
      emit_message(msg_parser_illegal_symbol_for_property_access);
      usable = false;
    }
  }
  // Steps added before the fault stay in the list, so callers must go by the result and not by the
  // list's contents.
  if (!usable) {
    type = error_type;
    // Error recovery: the rest of a faulty path up to ";".
    if (scanner.token != _SEMICOLON && scanner.token != _ID) skip_to_token(_SEMICOLON);
  }
  return usable;
}

// The clauses are read in a fixed order, and later ones rely on earlier results: parameters, type
// and index, accessors, STORED, defaults, IMPLEMENTS. The closing ";" is left to the caller. The
// result is nullptr only when no name was found; otherwise the property is already in its table.
tpropertysym* parse_property_declaration(bool is_class_property, tabstractrecorddef* owner) {
  tscannerfile& scanner = *active_scanner();
  taccessor_templates templates;
  if (is_class_property) {
    // The accessors of a class property have no instance to work on, so both templates demand
    // static class methods.
    for (tprocdef* routine : {templates.read, templates.write}) {
      routine->proc_options.include(po_classmethod);
      routine->proc_options.include(po_staticmethod);
    }
  }
  if (scanner.token != _ID) {
    expect_token(_ID);
    expect_token(_SEMICOLON);
    return nullptr;
  }

  // The symbol.
  TSymtable* table = declaring_table(owner);
  // The name is taken as written in the source, and it has to be read before the identifier is
  // consumed.
  tpropertysym* property = cpropertysym->create(ctor_sym_create{}, scanner.raw_pattern);
  property->file_pos = current_token_position;
  property->visibility = table->current_visibility;
  // INT32_MIN stands for "no default" until an implicit default or a DEFAULT clause replaces it.
  property->default_value = no_default_value;
  if (is_class_property) property->sym_options.include(sp_static);
  table->add_symbol(property, true);
  expect_token(_ID);

  if (scanner.token == _LECKKLAMMER) parse_array_parameters(property, owner, templates);

  // The type, the index, or the redeclared property.
  if (scanner.token == _COLON || property->property_options.contains(ppo_hasparameters) ||
      owner == nullptr) {
    // An array property or a global one cannot take its type from a parent, so a missing ":" is an
    // error here and does not lead to the redeclaration branch.
    expect_token(_COLON);
    tdef* type = nullptr;
    parse_named_type(type, tsingletypeoptions{stoAllowSpecialization});
    property->property_type = type;
    if (owner_is_dispinterface(owner) && !def_is_automation_compatible(type))
      emit_message_1arg(msg_type_type_is_not_automatable, type->display_name());
    // INDEX can come as its own token or as an identifier with that keyword code; both forms start
    // the clause.
    if (scanner.token == _INDEX || (scanner.token == _ID && scanner.keyword_token == _INDEX))
      parse_property_index(property, templates);
  } else {
    copy_overridden_property(property, owner, templates);
  }

  // The check needs the property's type, so it follows both ways of setting it.
  check_publishing(property, owner, is_class_property);

  // The accessors.
  if (owner_is_dispinterface(owner)) {
    parse_dispinterface_property_accessors(property, owner, templates);
  } else {
    bool given = false;
    if (accept_token(_READ)) {
      parse_accessor(property, palt_read, owner, templates.read);
      given = true;
    } else {
      property->on_accessor_parsed(palt_read);
    }
    if (accept_token(_WRITE)) {
      parse_accessor(property, palt_write, owner, templates.write);
      given = true;
    }
    // At least one accessor is required. Redeclared properties and members of COM or CORBA
    // interfaces are exempt; for the others, expecting READ at this point produces the error.
    if (!given && !property->property_options.contains(ppo_overrides) &&
        !owner_is_com_or_corba(owner))
      expect_token(_READ);
  }

  // STORED.
  if (owner != nullptr && !owner_is_dispinterface(owner) && !owner_is_record(owner) &&
      !is_class_property) {
    // A new property counts as stored unless its STORED clause says otherwise; a redeclared one
    // keeps the setting it already has.
    if (!property->property_options.contains(ppo_overrides))
      property->property_options.include(ppo_stored);
    if (accept_token(_STORED)) parse_stored(property, owner);
  }

  if (!property->property_options.contains(ppo_overrides) &&
      property_has_implicit_default(property))
    property->default_value = 0;

  // DEFAULT value, NODEFAULT, IMPLEMENTS: not in records.
  if (!owner_is_record(owner)) {
    // This DEFAULT belongs to the declaration and takes a value. The "default;" that marks the
    // default array property comes after the ";" and is read by parse_struct_property.
    if (accept_token(_DEFAULT)) {
      parse_default_value(property);
    } else if (accept_token(_NODEFAULT)) {
      property->default_value = no_default_value;
    }
    if (accept_token(_IMPLEMENTS)) {
      property->property_options.include(ppo_implements);
      do {
        // False gives up the rest of the list; the tokens left over meet the caller's check for
        // ";".
        if (!parse_implemented_interface(property, owner)) break;
      } while (accept_token(_COMMA));
    }
  }

  // From here on the templates are either in a scope or deleted, so no clause that uses them may
  // follow.
  templates.finish();
  return property;
}

void parse_struct_property(bool is_class_property, trtti_attribute_list*& pending_attributes) {
  tscannerfile& scanner = *active_scanner();
  tabstractrecorddef* owner = current_struct_def;
  bool allowed = false;
  if (owner != nullptr) {
    // Records, classes, interfaces and helpers accept properties in every mode; old-style object
    // types do so except in m_tp7.
    if (owner->kind == recorddef)
      allowed = true;
    else if (is_class_def(owner) || is_com_interface_def(owner) ||
             is_corba_interface_def(owner) || is_dispinterface_def(owner) ||
             is_any_helper_def(owner))
      allowed = true;
    else if (is_object_def(owner) && !mode_on(m_tp7))
      allowed = true;
  }
  // The error does not end the method: the declaration is still parsed, so the scanner gets past
  // it.
  if (!allowed) emit_message(msg_parser_parser_syntax_error);

  expect_token(_PROPERTY);
  tpropertysym* property = parse_property_declaration(is_class_property, owner);
  expect_token(_SEMICOLON);
  // Without a symbol the waiting attributes have nothing to attach to, so they are reported here.
  if (property == nullptr) {
    report_unbound_attributes(pending_attributes);
    return;
  }

  // "default;": the default array property.
  if (accept_token(_DEFAULT)) {
    // A second default property is reported but still marked like the first.
    if (owner->object_options.contains(oo_has_default_property))
      emit_message(msg_parser_only_one_default_property_is_allowed);
    owner->object_options.include(oo_has_default_property);
    property->property_options.include(ppo_defaultproperty);
    if (!property->property_options.contains(ppo_hasparameters))
      emit_message(msg_parser_the_default_property_must_be_an);
    // A ":" after the word shows that it was meant as a field called Default, which may not follow
    // a property. The rest up to ";" is skipped.
    if (scanner.token == _COLON) {
      emit_message(msg_parser_fields_cannot_appear_after_a_method);
      skip_to_token(_SEMICOLON);
    }
    expect_token(_SEMICOLON);
  }

  // "enumerator Current;".
  if (accept_token(_ENUMERATOR)) {
    if (scanner.token == _ID) {
      // pattern holds the upper-case form of the identifier, so Current matches in any spelling,
      // while the message below shows the name as written.
      if (scanner.pattern == "CURRENT") {
        if (owner->object_options.contains(oo_has_enumerator_current)) {
          emit_message(msg_parser_only_one_enumerator_current_property_is);
        } else {
          tpropaccesslist* read = nullptr;
          // An enumerator reads its Current value, so a property without a read accessor cannot
          // take the role, and neither mark is set.
          if (!property->find_access_list(palt_read, read)) {
            emit_message(msg_parser_enumerator_current_pattern_property_is_not);
          } else {
            owner->object_options.include(oo_has_enumerator_current);
            property->property_options.include(ppo_enumerator_current);
          }
        }
      } else {
        emit_message_1arg(msg_parser_invalid_enumerator_identifier, scanner.raw_pattern);
      }
      expect_token(_ID);
    } else {
      emit_message(msg_parser_enumerator_identifier_required);
    }
    expect_token(_SEMICOLON);
  }

  // The attributes written before the property move to its list. Clearing the pointer keeps the
  // next member from receiving them again.
  if (pending_attributes != nullptr) {
    trtti_attribute_list::bind_pending(pending_attributes, property->attribute_list);
    pending_attributes = nullptr;
  }
  // Each group of hints ends with its own ";", so several groups in a row add to the same symbol
  // options.
  while (parse_hint_directives(property->sym_options, property->deprecation_message))
    expect_token(_SEMICOLON);
}
