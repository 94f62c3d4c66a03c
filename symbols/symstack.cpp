/*
 * Keeps the current module's helper map and generic-dummy map in step with the scope stack.
 * Entering a table walks its symbols and files what it finds; leaving it searches both maps for
 * entries that lead back to that table, since no record is kept of what a push added. Both
 * directions go through the global current_module, so a table has to be popped while the same
 * module is current as when it was pushed. The maps come into being with the first registration,
 * and the lookup functions only read them.
 */
#include "symbols/symstack.h"

#include <exception>
#include <memory>
#include <string>

#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "parser/pgenutil.h"
#include "symbols/symbase.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symlookup.h"

namespace {

// The maps of the module when it has any yet; nil otherwise.
tmodulescoperegistries* existing_registries(const tmodule* module) {
  return module != nullptr ? module->scope_registries.get() : nullptr;
}

// The type a helper extends; nil for anything but an object type.
tdef* extended_type_of(tdef* helper) {
  const auto* object = dynamic_cast<const tobjectdef*>(helper);
  return object != nullptr ? object->extended_def : nullptr;
}

}  // namespace

tmodulescoperegistries* module_scope_registries(tmodule* module) {
  if (module == nullptr) return nullptr;
  if (!module->scope_registries)
    module->scope_registries = std::make_unique<tmodulescoperegistries>();
  return module->scope_registries.get();
}

bool module_has_registered_helpers(tmodule* module) {
  // A positive count means a real helper exists, because remove_helpers deletes an entry as soon
  // as its list is empty.
  const tmodulescoperegistries* registries = existing_registries(module);
  return registries != nullptr && registries->helper_map.count() > 0;
}

TZEObjectList* module_registered_helpers(tmodule* module, std::string_view key) {
  tmodulescoperegistries* registries = existing_registries(module);
  if (registries == nullptr) return nullptr;
  thelperregistryentry* entry = registries->helper_map.lookup(key);
  // The result points into the map entry, which remove_helpers deletes with its last helper, so it
  // must not be kept across a pop.
  return entry != nullptr ? &entry->helpers : nullptr;
}

// ---------------------------------------------------------------------------
// tdefawaresymtablestack

bool tdefawaresymtablestack::takes_part(const TSymtable* table) {
  if (table == nullptr) return false;
  // A record table whose only option is sto_has_helper yields false here; its helpers are reached
  // through the walk of the table that declares the record.
  return table->table_options.contains(sto_has_generic) ||
         (is_unit_symtable(table) && table->table_options.contains(sto_has_helper));
}

void tdefawaresymtablestack::push(TSymtable* table) {
  if (takes_part(table)) add_helpers_and_generics(table, true);
  TSymtablestack::push(table);
}

void tdefawaresymtablestack::insert_below(TSymtable* table, TSymtable* other) {
  if (takes_part(table)) add_helpers_and_generics(table, true);
  TSymtablestack::insert_below(table, other);
}

void tdefawaresymtablestack::pop(TSymtable* table) {
  // While an exception unwinds, scopes above this one may still be on the stack, so they are
  // discarded first. If that reports false, the stack and both maps are left as they are.
  if (std::uncaught_exceptions() > 0 && !discard_entries_above(table)) return;
  TSymtablestack::pop(table);
  if (!takes_part(table)) return;
  if (table->table_options.contains(sto_has_helper)) remove_helpers(table);
  if (table->table_options.contains(sto_has_generic)) remove_generic_dummies(table);
}

void tdefawaresymtablestack::remove_helpers_and_generics(TSymtable* table) {
  // Reads the options directly, so unlike pop this needs a table that is not nil.
  if (table->table_options.contains(sto_has_helper)) remove_helpers(table);
  if (table->table_options.contains(sto_has_generic)) remove_generic_dummies(table);
}

void tdefawaresymtablestack::add_helpers_if_needed(TSymtable* table) {
  if (takes_part(table)) add_helpers_and_generics(table, true);
}

void tdefawaresymtablestack::add_helpers_and_generics(TSymtable* table, bool with_generics) {
  TSymList* symbols = table->sym_list;
  for (int32_t i = 0; i < symbols->count(); ++i) {
    tsym* sym = symbols->item_at(static_cast<uint64_t>(i));
    if (sym == nullptr || (sym->kind != typesym && sym->kind != procsym)) continue;
    // A routine symbol has no type: only its generic registration applies.
    tdef* type = sym->kind == typesym ? sym->symbol_type() : nullptr;
    if (type != nullptr && is_helper_def(type)) {
      const std::string key = helper_registry_key(extended_type_of(type));
      emit_message_1arg(msg_sym_adding_helper_for, key);
      tmodulescoperegistries* registries = module_scope_registries(current_module);
      if (registries == nullptr) continue;
      thelperregistryentry* entry = registries->helper_map.lookup(key);
      // The constructor enters the new entry into the map, which owns it, so no other pointer has
      // to be kept.
      if (entry == nullptr) entry = new thelperregistryentry(&registries->helper_map, key);
      entry->helpers.append(type);
      // A helper is finished here: it is neither offered as a generic nor searched for nested
      // types.
      continue;
    }
    if (with_generics) register_generic_dummy(sym, sym->name());
    // Helpers declared inside record and object types are registered too.
    if (type != nullptr && (type->kind == recorddef || type->kind == objectdef)) {
      TSymtable* own = type->own_symtable(gs_record);
      if (own != nullptr && own->table_options.contains(sto_has_helper) &&
          !def_is_nested_in(type, table->def_owner))
        add_helpers_and_generics(own, false);
    }
  }
}

void tdefawaresymtablestack::remove_helpers(TSymtable* table) {
  tmodulescoperegistries* registries = existing_registries(current_module);
  if (registries == nullptr) return;
  thelpermap& map = registries->helper_map;
  // Both loops count down so that a deletion cannot disturb the indexes still to be visited. With
  // items 0, 1 and 2, deleting 1 leaves 0 next in turn.
  for (int32_t i = map.count() - 1; i >= 0; --i) {
    thelperregistryentry* entry = map.item_at(static_cast<uint64_t>(i));
    if (entry == nullptr) continue;
    TZETypedObjectList<tdef>& helpers = entry->helpers;
    for (int32_t j = helpers.count() - 1; j >= 0; --j) {
      tdef* helper = helpers.item_at(j);
      if (helper == nullptr || helper->kind != objectdef)
        report_internal_error(ie_remove_helper_kind);
      // The helper belongs to the table when it is declared in it, or in a
      // record or object type nested in it; the walk never compares a unit
      // table reached from a nested type.
      for (TSymtable* level = helper->owner; level != nullptr;) {
        if (level == table) {
          helpers.delete_at(j);
          // Leaves only the walk up the owners; the remaining helpers of the entry are still
          // checked.
          break;
        }
        if (level->def_owner == nullptr) break;
        level = level->def_owner->owner;
        if (is_unit_symtable(level)) break;
      }
    }
    if (helpers.count() == 0) map.delete_at(static_cast<uint64_t>(i));
  }
}

void tdefawaresymtablestack::remove_generic_dummies(TSymtable* table) {
  tmodulescoperegistries* registries = existing_registries(current_module);
  if (registries == nullptr) return;
  tgenericdummymap& map = registries->generic_dummy_map;
  for (int32_t i = map.count() - 1; i >= 0; --i) {
    tgenericdummylist* list = map.item_at(static_cast<uint64_t>(i));
    if (list == nullptr) continue;
    TZETypedObjectList<tgenericdummyentry>& entries = list->entries;
    for (int32_t j = entries.count() - 1; j >= 0; --j) {
      const tgenericdummyentry* entry = entries.item_at(j);
      // The owner of the resolved symbol decides, not that of the dummy, and an entry that
      // resolves to nothing stays.
      if (entry != nullptr && entry->resolved_sym != nullptr &&
          entry->resolved_sym->owner == table)
        entries.delete_at(j);
    }
    if (entries.count() == 0) map.delete_at(static_cast<uint64_t>(i));
  }
}
