#ifndef ZEK_SYMBOLS_SYMSTACK_H
#define ZEK_SYMBOLS_SYMSTACK_H

// The scope stack used while compiling.
//
// Type helpers (class, record and type helpers) and generic dummy symbols
// are visible exactly while the unit or type that declares them is on the
// scope stack.  tdefawaresymtablestack registers them with the current
// module when it pushes a table that declares them, and removes them when
// it pops that table.  The member lookup reads the module's helper map
// (keyed by helper_registry_key of the extended type); the generic-name
// lookup of the declaration parser reads its generic-dummy map.
//
// A table takes part when it declares generics (sto_has_generic), or when
// it is a unit's interface or implementation table that declares helpers
// (sto_has_helper).  Helpers declared inside record or object types of a
// pushed table are registered with it; popping the unit's table leaves
// them registered, because the walk of remove_helpers stops before a unit
// table is compared.

#include <cstdint>
#include <string_view>

#include "base/chashlists.h"
#include "base/clists.h"
#include "symbols/symtable.h"

class tdef;
class tmodule;
class tsym;

// ---------------------------------------------------------------------------
// The registries a module keeps

// The helpers registered for one extended type, in registration order.
class thelperregistryentry : public TZEHashObject {
public:
  // Enters the entry into the map under the key.
  thelperregistryentry(TZEHashObjectList* map, std::string_view key) : TZEHashObject(map, key) {}

  TZETypedObjectList<tdef> helpers{false};  // not owned
};
using thelpermap = TZETypedHashObjectList<thelperregistryentry>;

// One generic dummy symbol and the symbol it resolves to.
class tgenericdummyentry : public TZEObject {
public:
  tgenericdummyentry(tsym* dummy, tsym* resolved) : dummy_sym(dummy), resolved_sym(resolved) {}

  tsym* dummy_sym;
  tsym* resolved_sym;
};

// The dummy entries registered under one generic base name.
class tgenericdummylist : public TZEHashObject {
public:
  tgenericdummylist(TZEHashObjectList* map, std::string_view base_name)
      : TZEHashObject(map, base_name) {}

  TZETypedObjectList<tgenericdummyentry> entries{true};  // owned
};
// An item of the map may be nil: an entry without a list.
using tgenericdummymap = TZETypedHashObjectList<tgenericdummylist>;

// Both maps of one module (tmodule.scope_registries); each owns its
// entries.
struct tmodulescoperegistries {
  thelpermap helper_map{true};
  tgenericdummymap generic_dummy_map{true};
};

// ---------------------------------------------------------------------------
// The stack

class tdefawaresymtablestack : public TSymtablestack {
public:
  // Registers the table's helpers and generic dummies when it takes part,
  // then pushes it.
  void push(TSymtable* table) override;
  // The same registration, then the table goes directly below `other`.
  void insert_below(TSymtable* table, TSymtable* other) override;
  // Pops the table, then removes its helpers (sto_has_helper) and generic
  // dummies (sto_has_generic) when it takes part.
  void pop(TSymtable* table) override;

  // remove_helpers with sto_has_helper, remove_generic_dummies with
  // sto_has_generic, whether the table takes part or not.
  static void remove_helpers_and_generics(TSymtable* table);
  // The registration of push without pushing.
  static void add_helpers_if_needed(TSymtable* table);

  // sto_has_generic, or a unit's interface or implementation table with
  // sto_has_helper.
  static bool takes_part(const TSymtable* table);
  // Registers every helper declared by the type and routine symbols of
  // the table (and of the record and object types declared in it that
  // declare helpers themselves) in the current module's helper map, and,
  // with the flag, offers every other such symbol to the declaration
  // parser's register_generic_dummy.
  static void add_helpers_and_generics(TSymtable* table, bool with_generics);
  // Removes from the current module's helper map every helper declared in
  // the table (directly, or in record and object types nested in it below
  // the unit level); entries left empty are deleted.  Internal error
  // 2011031501 for an entry that is not an object type.
  static void remove_helpers(TSymtable* table);
  // Removes every generic dummy entry whose resolved symbol lies in the
  // table; entries left empty are deleted.
  static void remove_generic_dummies(TSymtable* table);
};

// ---------------------------------------------------------------------------
// The registries of a module

// The module's helper map and generic-dummy map (tmodule.scope_registries),
// made on first request; nil for nil.
tmodulescoperegistries* module_scope_registries(tmodule* module);

// For the member lookup: whether the module has registered any helper,
// and the helpers registered under the key (nil when none).
bool module_has_registered_helpers(tmodule* module);
TZEObjectList* module_registered_helpers(tmodule* module, std::string_view key);

// The numbers of this unit's internal errors.
inline constexpr int32_t ie_remove_helper_kind = 2011031501;

#endif
