// Duplicate identifiers: the rule of each kind of table for a name that is
// already visible in the scope a new symbol enters, the report of a clash,
// and the hiding of a symbol that gives way to another.

#include <string>

#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symlookup.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "symbols/symtable.h"

int32_t duplicate_counter = 0;

namespace {

bool is_function_result(const tsym* sym) {
  if (sym->kind != localvarsym && sym->kind != paravarsym && sym->kind != absolutevarsym)
    return false;
  const tabstractvarsym* variable = sym->as_abstractvarsym();
  return variable != nullptr && variable->var_options.contains(vo_is_funcret);
}

// With duplicate names allowed, a result variable named like its function
// gives way to another symbol of that name, unless it is the variable
// Result of the mode that has one.
bool result_variable_gives_way(const tsym* sym) {
  if (!mode_on(m_duplicate_names)) return false;
  if (sym->kind != localvarsym && sym->kind != absolutevarsym) return false;
  const tabstractvarsym* variable = sym->as_abstractvarsym();
  if (variable == nullptr) return false;
  return variable->var_options.contains(vo_is_funcret) &&
         !(mode_on(m_result) && variable->var_options.contains(vo_is_result));
}

// The table of the record or object type whose method the routine is,
// when the routine is declared directly in it; nil otherwise.
TSymtable* class_table_of_method(const tdef* routine) {
  const tprocdef* method = routine != nullptr ? routine->as_procdef() : nullptr;
  if (method == nullptr) return nullptr;
  const tdef* struct_def = method->owning_struct;
  if (struct_def == nullptr) return nullptr;
  TSymtable* members = struct_def->own_symtable(gs_record);
  return members != nullptr && routine->owner == members ? members : nullptr;
}

// Gives the symbol's entry in its table a new key.  Only the newest entry
// of a key can be renamed in place; an older one is entered again.
void rekey_symbol(tsym* sym, const std::string& new_key) {
  TZEHashObjectList* list = sym->TZEHashObject::owner();
  if (list == nullptr) return;
  if (list->lookup_with_hash(sym->name(), sym->hash()) == sym) {
    sym->change_name(new_key);
  } else {
    list->take_out(sym);
    sym->attach_to_list(list, new_key);
  }
}

// The name of the file of the position in the module, empty when unknown.
std::string source_file_name(const tmodule* module, const tfileposinfo& pos) {
  if (module == nullptr || !module->source_files) return std::string();
  return module->source_files->name_of_index(pos.fileindex);
}

}  // namespace

// ---------------------------------------------------------------------------
// Report and hiding

void report_duplicate_symbol(THashedIDString& hashed_id, tsym* new_sym, tsym* existing,
                             bool as_warning) {
  // A generic's symbol carries its parameter count after a "$" (TG$1):
  // the message names it as written.
  std::string shown = existing->tsym::display_name();
  if (shown.empty()) shown = existing->declared_name();
  emit_message_1arg(
      as_warning ? msg_sym_duplicate_identifier_warning : msg_sym_duplicate_identifier_error,
      shown);

  // Where the existing symbol was declared.  A definition that is still
  // being read may not be entered in any table yet (a routine type that
  // becomes a function reference): its place is then not shown.
  TSymtable* unit_table = existing->owner;
  while (unit_table != nullptr && unit_table->symtable_type != globalsymtable &&
         unit_table->symtable_type != staticsymtable &&
         unit_table->symtable_type != exportedmacrosymtable &&
         unit_table->symtable_type != localmacrosymtable)
    unit_table = unit_table->def_owner != nullptr ? unit_table->def_owner->owner : nullptr;
  std::string place;
  bool known = true;
  if (unit_table == nullptr) {
    known = false;
  } else if (unit_table->symtable_type == globalsymtable && unit_table->belongs_to_current_module()) {
    place = source_file_name(current_module, existing->file_pos);
  } else if (!unit_table->name.empty()) {
    place = "unit " + unit_table->name;
    const std::string file_name =
        source_file_name(module_by_id(unit_table->module_id), existing->file_pos);
    if (!file_name.empty()) place += ": " + file_name;
  } else {
    known = false;
  }
  if (known)
    emit_message_2args(msg_sym_identifier_already_defined_in_at_line, place,
                       std::to_string(existing->file_pos.line));

  // A caller that goes on to insert under the key inserts under one that
  // no identifier can produce.
  ++duplicate_counter;
  const std::string key = "dup" + std::to_string(duplicate_counter) + std::string(hashed_id.id());
  hashed_id.assign_name(key);
  if (new_sym != nullptr) new_sym->sym_options.include(sp_implicitrename);
}

void hide_symbol(tsym* sym) {
  sym->set_declared_name("$hidden" + sym->declared_name());
  sym->visibility = vis_hidden;
}

bool rename_generic_dummy(tsym* existing, tsymoptions& new_options) {
  // Every symbol but the error symbol is a stored one.
  if (existing == nullptr || existing->kind == errorsym)
    report_internal_error(ie_rename_dummy_kind);
  if (!existing->sym_options.contains(sp_generic_dummy) || existing->kind != typesym ||
      !mode_on(m_delphi))
    return false;
  const tdef* type = existing->symbol_type();
  if (type == nullptr || type->kind != undefineddef) return false;
  ++duplicate_counter;
  rekey_symbol(existing, "dup_" + std::to_string(duplicate_counter) + existing->declared_name());
  existing->sym_options.include(sp_implicitrename);
  new_options.include(sp_generic_dummy);
  return true;
}

// ---------------------------------------------------------------------------
// Rules by kind of table

bool tstoredsymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  tsym* existing = find_by_hashed_name(hashed_id);
  if (existing == nullptr) return false;
  report_duplicate_symbol(hashed_id, sym, existing, false);
  return true;
}

bool tObjectSymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  if (def_owner == nullptr) report_internal_error(ie_object_table_without_owner);
  // Overloads and overrides are sorted out by the routine and property
  // rules; only this table matters for them.
  if (sym->kind == procsym || sym->kind == propertysym || sym->sym_options.contains(sp_internal))
    return tstoredsymtable::has_duplicate(hashed_id, sym);

  tsym* existing = lookup_struct_member(def_owner, hashed_id.id());
  if (existing == nullptr) return false;
  bool clash;
  if (!mode_on(m_delphi))
    // An inherited member the type cannot see may be declared again.
    clash = symbol_visible_from_struct(existing, def_owner);
  else
    clash = is_object_def(def_owner) || existing->owner == this;
  if (!clash) return false;

  // A variable named like a member of a helper or category only warns.
  const tdef* existing_type = existing->owner != nullptr ? existing->owner->def_owner : nullptr;
  const bool as_warning =
      (is_helper_def(existing_type) || is_objc_category_def(existing_type)) &&
      (sym->kind == localvarsym || sym->kind == paravarsym || sym->kind == fieldvarsym);
  report_duplicate_symbol(hashed_id, sym, existing, as_warning);
  return true;
}

bool tlocalsymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  if (def_owner == nullptr || def_owner->kind != procdef)
    report_internal_error(ie_local_table_owner_kind);

  if (tsym* existing = find_by_hashed_name(hashed_id)) {
    if (result_variable_gives_way(existing))
      hide_symbol(existing);
    else
      report_duplicate_symbol(hashed_id, sym, existing, false);
    return true;
  }

  if (const TSymtable* parameters = def_owner->own_symtable(gs_para)) {
    if (tsym* existing = parameters->find_by_hashed_name(hashed_id)) {
      // A result variable named like a parameter hides itself.
      if (result_variable_gives_way(sym))
        hide_symbol(sym);
      else
        report_duplicate_symbol(hashed_id, sym, existing, false);
      return true;
    }
  }

  if (is_function_result(sym)) return false;

  // A method's locals may not reuse the names of its class's members,
  // unless the mode allows it for classes.
  if (TSymtable* members = class_table_of_method(def_owner)) {
    const tdef* struct_def = members->def_owner;
    if (!mode_on(m_duplicate_names) ||
        is_object_def(struct_def))
      return members->has_duplicate(hashed_id, sym);
  }
  return false;
}

bool tparasymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  if (tstoredsymtable::has_duplicate(hashed_id, sym)) return true;
  if (mode_on(m_duplicate_names)) return false;
  if (TSymtable* members = class_table_of_method(def_owner)) {
    const tdef* struct_def = members->def_owner;
    if (!mode_on(m_delphi) || is_object_def(struct_def))
      return members->has_duplicate(hashed_id, sym);
  }
  return false;
}

bool tabstractuniTSymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  tsym* existing = find_by_hashed_name(hashed_id);
  if (existing == nullptr) return false;

  // A declaration that takes over the name of a generic.
  if (sym->kind != errorsym && rename_generic_dummy(existing, sym->sym_options)) return false;

  if (existing->kind == namespacesym) {
    if (sym->kind == unitsym) {
      // The unit keeps the name for the namespace, which refers to it.
      hide_symbol(sym);
      if (auto* space = dynamic_cast<tnamespacesym*>(existing))
        space->unit_symbol = dynamic_cast<tunitsym*>(sym);
    } else if (sym->kind != namespacesym) {
      hide_symbol(existing);
    }
    return true;
  }

  if (existing->kind == unitsym && (mode_on(m_delphi) || sym->kind == namespacesym)) {
    hide_symbol(existing);
    if (auto* space = dynamic_cast<tnamespacesym*>(sym))
      space->unit_symbol = dynamic_cast<tunitsym*>(existing);
    return true;
  }

  if (mode_on(m_isolike_program_para) && existing->kind == programparasym &&
      sym->kind == staticvarsym) {
    const auto* parameter = dynamic_cast<const tprogramparasym*>(existing);
    const int32_t index = parameter != nullptr ? parameter->param_index : 0;
    if (index != 0) {
      hide_symbol(existing);
      // The variable takes over the parameter's index.
      if (auto* variable = dynamic_cast<tstaticvarsym*>(sym)) variable->program_param_index = index;
      return true;
    }
  }

  if (mode_on(m_iso) && existing->kind == unitsym) {
    hide_symbol(existing);
    return true;
  }

  report_duplicate_symbol(hashed_id, sym, existing, false);
  return true;
}

bool tstaticsymtable::has_duplicate(THashedIDString& hashed_id, tsym* sym) {
  if (tabstractuniTSymtable::has_duplicate(hashed_id, sym)) return true;
  // An implementation symbol may not reuse a name of the interface.
  if (current_module == nullptr ||
      current_module->local_symtable != this)
    return false;
  TSymtable* unit_interface = current_module->global_symtable;
  return unit_interface != nullptr && unit_interface->has_duplicate(hashed_id, sym);
}
