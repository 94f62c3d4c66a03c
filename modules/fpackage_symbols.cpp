// The symbols of packages: what a unit that goes into a package being
// compiled exports, and the imports of the modules outside packages from
// the package libraries.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asmlists/aasmcnst.h"
#include "base/verbose.h"
#include "link/link.h"
#include "modules/fmodule.h"
#include "modules/fpackage.h"
#include "modules/fpackage_pcp.h"
#include "modules/fppu.h"
#include "parser/pdecsub.h"
#include "parser/psub.h"
#include "symbols/symasm.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_procdef.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"
#include "symbols/symvar.h"

namespace {

// Added to the names of imported data and cut off again from indirect references, so both
// directions depend on this one spelling.
constexpr std::string_view indirect_suffix = "$indirect";

// ---------------------------------------------------------------------------
// Exports

void export_name_as_variable(const std::string& name) {
  // Needs current_export_library to be set; the item is handed over to it. The is_variable mark is
  // what sets it apart from the items of export_name_as_routine.
  auto item = std::make_unique<texported_item>();
  item->name = name.substr(0, 255);
  item->options.include(eo_name);
  item->is_variable = true;
  current_export_library->add_exported_variable(std::move(item));
}

void export_name_as_routine(const std::string& name) {
  auto item = std::make_unique<texported_item>();
  item->name = name.substr(0, 255);
  item->options.include(eo_name);
  current_export_library->add_exported_routine(std::move(item));
}

bool is_record_table(const TSymtable* table) {
  return table->symtable_type == recordsymtable || table->symtable_type == ObjectSymtable;
}

// The owning table is part of the name. Exports and imports both build it here, so that the two
// sides agree on the spelling.
std::string resource_string_name(tsym* sym) {
  return build_assembler_name("RESSTR", sym->owner, sym->name());
}

// The routines of the symbol that lies in `table`, by where it lies.
void export_routines(tmodule* unit, tprocsym* sym, TSymtable* table) {
  // Routines of the interface and of records and objects are exported without further conditions;
  // those of the implementation table have to pass the test in the loop. A table that is none of
  // these gives nothing.
  const bool always = table == unit->global_symtable || is_record_table(table);
  if (!always && table != unit->local_symtable) return;
  texportoptions options;
  options.include(eo_name);
  options.include(eo_no_sym_name);
  for (int32_t i = 0; i < sym->overloads.count(); ++i) {
    tprocdef* def = sym->overloads.item_at(i);
    // These overloads are passed over singly, so a symbol with one external and one ordinary
    // overload still exports the ordinary one.
    if (def->def_options.contains(df_generic) || def->calling_convention == pocall_internproc ||
        def->proc_options.contains(po_external))
      continue;
    // An implementation routine needs just one of the three marks. Without any of them it is not
    // exported.
    if (!always && !def->proc_options.contains(po_public) &&
        !def->proc_options.contains(po_has_public_name) &&
        !def->def_options.contains(df_has_global_ref))
      continue;
    export_procdef_names(sym, def, options);
  }
}

// Declared ahead because export_members and export_type_tables call each other for nested types.
void export_type_tables(tmodule* unit, TSymtable* table, tdef* def, bool interface_type);

// The members of a record or object type: static fields, nested record and
// object types, and (unless the type is an interface) routines.
void export_members(tmodule* unit, tabstractrecorddef* def, bool interface_type) {
  // A type without a symbol table of its own has no members to export.
  TSymtable* members = def->own_symtable(gs_record);
  if (members == nullptr) return;
  const bool interface = is_pascal_interface_def(def);
  for (uint64_t i = 0; i < static_cast<uint64_t>(members->sym_list->count()); ++i) {
    tsym* sym = members->sym_list->item_at(i);
    switch (sym->kind) {
      case staticvarsym:
        export_name_as_variable(sym->linker_name());
        break;
      case typesym: {
        tdef* nested = static_cast<ttypesym*>(sym)->type_def;
        // The nested type is passed with the member table, not the unit's, because
        // export_type_tables takes only types owned by the table it is given. Nested types of
        // other kinds are left out.
        if (nested != nullptr && (nested->kind == recorddef || nested->kind == objectdef))
          export_type_tables(unit, members, nested, interface_type);
        break;
      }
      case procsym:
        if (!interface) export_routines(unit, static_cast<tprocsym*>(sym), members);
        break;
      default:
        break;
    }
  }
}

// The tables of a type declared in `table`: its type information, its
// separate initialisation table, its members, its class table and the
// identity of an interface.
void export_type_tables(tmodule* unit, TSymtable* table, tdef* def, bool interface_type) {
  // From the implementation only classes get through. This also holds for nested types, as
  // interface_type is handed down: a plain record inside an implementation class is skipped.
  if (def == nullptr || (!interface_type && !is_class_def(def))) return;
  // A type symbol can name a type that another table owns; comparing the owner keeps such a type
  // from being exported here a second time.
  if (def->def_options.contains(df_generic) || def->def_options.contains(df_internal) ||
      def->owner != table)
    return;
  // A label is exported only when the state says its table was written, since an export needs a
  // definition behind it. The initialisation table must also be separate from the full type
  // information.
  if (def->def_states.contains(ds_rtti_table_written))
    export_name_as_variable(def->type_info_label(fullrtti));
  if (def->def_states.contains(ds_init_table_written) && def->has_separate_init_info(false))
    export_name_as_variable(def->type_info_label(initrtti));
  // The casts below hold only for these two kinds, so other types stop after their information
  // tables.
  if (def->kind != recorddef && def->kind != objectdef) return;
  export_members(unit, static_cast<tabstractrecorddef*>(def), interface_type);
  if (def->kind != objectdef) return;
  auto* object = static_cast<tobjectdef*>(def);
  if (object->object_options.contains(oo_has_vmt)) export_name_as_variable(object->vmt_label_name());
  if (is_pascal_interface_def(object)) {
    // The IID symbol depends on the interface having a GUID; the IIDSTR symbol is exported with or
    // without one.
    if (object->interface_guid)
      export_name_as_variable(build_assembler_name("IID", object->owner, object->struct_name));
    export_name_as_variable(build_assembler_name("IIDSTR", object->owner, object->struct_name));
  }
}

void export_table_symbols(tmodule* unit, TSymtable* table) {
  // Either unit table may be nil, which simply exports nothing.
  if (table == nullptr) return;
  const bool global = table == unit->global_symtable;
  for (uint64_t i = 0; i < static_cast<uint64_t>(table->sym_list->count()); ++i) {
    tsym* sym = table->sym_list->item_at(i);
    switch (sym->kind) {
      case staticvarsym: {
        const auto* variable = static_cast<tstaticvarsym*>(sym);
        // An interface variable always goes out; one of the implementation needs to be public or
        // referred to globally.
        if (global || variable->var_options.contains(vo_is_public) ||
            variable->var_options.contains(vo_has_global_ref))
          export_name_as_variable(sym->linker_name());
        break;
      }
      case typesym:
        export_type_tables(unit, table, static_cast<ttypesym*>(sym)->type_def, global);
        break;
      case procsym:
        export_routines(unit, static_cast<tprocsym*>(sym), table);
        break;
      case constsym:
        // Resource strings are exported from both tables alike. Other constants fall through
        // without an error.
        if (static_cast<tconstsym*>(sym)->const_kind == constresourcestring)
          export_name_as_variable(resource_string_name(sym));
        break;
      // These kinds have nothing to export and are listed by name, so that a kind not considered
      // here reaches the internal error instead of being dropped silently.
      case unitsym:
      case enumsym:
      case syssym:
      case absolutevarsym:
      case propertysym:
      case namespacesym:
        break;
      default:
        report_internal_error(ie_package_export_symbol_kind);
    }
  }
}

// ---------------------------------------------------------------------------
// Imports from package libraries

// The unit-level table that holds the symbol, out of records and objects.
TSymtable* unit_table_of(const tsym* sym) {
  // Climbs from a member table to the table owning the type: for a field of a record nested in a
  // class, first to the class's table, then to the unit's. It stops early at a table without a
  // defining type.
  TSymtable* table = sym->owner;
  while (table != nullptr && is_record_table(table) && table->def_owner != nullptr)
    table = table->def_owner->owner;
  return table;
}

tmodule* loaded_module_of_table(const TSymtable* table) {
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* module = static_cast<tmodule*>(item);
    // The nil test matters because a module's own table may be nil, and a nil argument would then
    // match that module.
    if (table != nullptr && (module->global_symtable == table || module->local_symtable == table))
      return module;
  }
  return nullptr;
}

bool is_resource_string(const tsym* sym) {
  return sym->kind == constsym &&
         static_cast<const tconstsym*>(sym)->const_kind == constresourcestring;
}

// The imports of the modules outside packages, with what both passes
// share: the symbols handled and the assembler names already decided
// (with the package that supplies each, nil for none).
class tindirectreferences {
public:
  // First pass: imports what the module uses by symbol. A symbol qualifies when its unit carries
  // the library flag and is contained in a listed package; it is then imported from that package's
  // library.
  void import_symbols_of(tmodule* module) {
    for (int32_t i = 0; i < module->imported_syms.count(); ++i) {
      tsym* sym = static_cast<tunitimportsym*>(module->imported_syms.item_at(i))->sym;
      // Several modules may use the same symbol; once imported for one, it is skipped for the
      // others.
      if (sym == nullptr || is_handled(sym)) continue;
      if (sym->kind != staticvarsym && sym->kind != procsym && !is_resource_string(sym)) continue;
      tmodule* owner = loaded_module_of_table(unit_table_of(sym));
      if (owner == nullptr) report_internal_error(ie_imported_symbol_without_module);
      if ((owner->unit_header_flags & unit_flag_in_library) == 0) continue;
      for (int32_t p = 0; p < package_list->count(); ++p) {
        auto* package =
            dynamic_cast<tpcppackage*>(static_cast<tpackageentry*>(
                                           package_list->data_at(static_cast<uint64_t>(p)))
                                           ->package);
        // An entry whose package is nil or of another class gives nil here and is passed over.
        if (package == nullptr) continue;
        for (int32_t u = 0; u < package->contained_modules.count(); ++u) {
          const auto* unit = static_cast<const tcontainedunit*>(
              package->contained_modules.data_at(static_cast<uint64_t>(u)));
          if (unit->module == owner) import_symbol(sym, *package);
        }
      }
    }
  }

  // Second pass: handles assembler references that the first pass did not cover. It relies on
  // handled_symbols being complete for the modules concerned.
  void import_asm_symbols_of(tmodule* module) {
    for (int32_t i = 0; i < module->external_asm_symbols.count(); ++i) {
      const TAsmSymbol* symbol = module->external_asm_symbols.item_at(static_cast<uint64_t>(i));
      if (symbol == nullptr) continue;
      if (symbol->bind != AB_EXTERNAL && symbol->bind != AB_EXTERNAL_INDIRECT) continue;
      std::string name = symbol->name();
      if (symbol->bind == AB_EXTERNAL_INDIRECT) {
        if (name.size() < indirect_suffix.size() ||
            name.compare(name.size() - indirect_suffix.size(), indirect_suffix.size(),
                         indirect_suffix) != 0)
          report_internal_error(ie_indirect_symbol_without_suffix);
        // The suffix has 9 characters, so "FOO$indirect" with 12 is cut to "FOO". Direct and
        // indirect references to one name thus share a single decision.
        name.resize(name.size() - indirect_suffix.size());
      }
      if (decided_names.count(name) != 0) continue;
      // The first pass has already seen to this name. It is recorded with nil, so that neither
      // this search nor the one through the packages is repeated.
      if (handled_symbol_produces(name)) {
        decided_names.emplace(name, nullptr);
        continue;
      }
      // A nil answer is stored too, so a name no package supplies is looked up only once.
      decided_names.emplace(name, supplying_package(name));
    }
  }

private:
  bool is_handled(const tsym* sym) const {
    for (const tsym* handled : handled_symbols)
      if (handled == sym) return true;
    return false;
  }

  // Routines are imported directly under their own names, data through the indirect name. That is
  // why the routine case returns early instead of reaching the shared call at the end.
  void import_symbol(tsym* sym, const tpcppackage& package) {
    std::string import_name;
    switch (sym->kind) {
      case staticvarsym:
        import_name = sym->linker_name();
        break;
      case procsym: {
        auto* routines = static_cast<tprocsym*>(sym);
        for (int32_t i = 0; i < routines->overloads.count(); ++i) {
          tprocdef* def = routines->overloads.item_at(i);
          // An external routine is not defined by the package, so it is recorded as an import of
          // its own and not taken from the package library.
          if (def->proc_options.contains(po_external)) {
            record_external_routine_import(def);
            continue;
          }
          // Without aliases the assembler name is imported; with them, one import is made for each
          // alias instead.
          if (def->alias_names.count == 0) {
            current_module->add_import(package.ppl_file_name, def->assembler_name(),
                                       def->assembler_name(), 0, false, true);
            continue;
          }
          for (const TLinkedListItem* alias = def->alias_names.first; alias != nullptr;
               alias = alias->next) {
            const std::string& alias_name = static_cast<const TCmdStrListItem*>(alias)->str;
            current_module->add_import(package.ppl_file_name, alias_name, alias_name, 0, false,
                                       true);
          }
        }
        handled_symbols.push_back(sym);
        return;
      }
      case constsym:
        import_name = resource_string_name(sym);
        break;
      default:
        report_internal_error(ie_imported_symbol_kind);
    }
    // A variable "X" is imported together with "X$indirect". The fifth argument is true for data
    // and false for routines, as in supplying_package.
    current_module->add_import(package.ppl_file_name, import_name,
                               import_name + std::string(indirect_suffix), 0, true, true);
    handled_symbols.push_back(sym);
  }

  // Whether one of the handled symbols has the assembler name.
  bool handled_symbol_produces(const std::string& name) const {
    // Has to cover the names the first pass can have imported: the linker name of a variable, the
    // assembler, alias and external import names of a routine, and the name of a resource string.
    // Missing one would let the second pass import it again.
    for (tsym* sym : handled_symbols) {
      switch (sym->kind) {
        case staticvarsym:
          if (sym->linker_name() == name) return true;
          break;
        case procsym: {
          auto* routines = static_cast<tprocsym*>(sym);
          for (int32_t i = 0; i < routines->overloads.count(); ++i) {
            tprocdef* def = routines->overloads.item_at(i);
            if (def->assembler_name() == name || def->alias_names.locate_string(name) != nullptr)
              return true;
            if (def->proc_options.contains(po_external) &&
                external_routine_import_name(def) == name)
              return true;
          }
          break;
        }
        case constsym:
          if (resource_string_name(sym) == name) return true;
          break;
        default:
          break;
      }
    }
    return false;
  }

  // The package whose first contained unit defines the name decides: a
  // global definition is imported from its library; nil otherwise.
  tpcppackage* supplying_package(const std::string& name) {
    for (int32_t p = 0; p < package_list->count(); ++p) {
      auto* package = dynamic_cast<tpcppackage*>(
          static_cast<tpackageentry*>(package_list->data_at(static_cast<uint64_t>(p)))->package);
      if (package == nullptr) continue;
      for (int32_t u = 0; u < package->contained_modules.count(); ++u) {
        const auto* unit = static_cast<const tcontainedunit*>(
            package->contained_modules.data_at(static_cast<uint64_t>(u)));
        const auto* module = dynamic_cast<const tmodule*>(unit->module);
        if (module == nullptr) continue;
        const TAsmSymbol* defined = module->public_asm_symbols.lookup(name);
        // A unit that merely refers to the name does not decide; the search goes on to the next
        // unit.
        if (defined == nullptr || defined->bind == AB_EXTERNAL ||
            defined->bind == AB_WEAK_EXTERNAL)
          continue;
        // The first real definition settles the matter. If it is not global, the search stops with
        // nil and later packages are not asked.
        if (defined->bind != AB_GLOBAL) return nullptr;
        const bool data = defined->typ == AT_DATA;
        current_module->add_import(package->ppl_file_name, name,
                                   data ? name + std::string(indirect_suffix) : name, 0, data,
                                   true);
        return package;
      }
    }
    return nullptr;
  }

  std::vector<tsym*> handled_symbols;
  // Keys are names without the indirect suffix.
  std::unordered_map<std::string, tpcppackage*> decided_names;
};

}  // namespace

// The names must match what the unit really defines, so the flags of the module decide which of
// its extra symbols exist. Initialisation and finalisation names are built from the interface
// table, the thread-variable list and the resource-string bounds from the implementation table.
void export_unit_symbols_to_package(tmodule* unit) {
  export_table_symbols(unit, unit->global_symtable);
  export_table_symbols(unit, unit->local_symtable);
  if (unit->module_flags.contains(mf_init))
    export_name_as_routine(build_assembler_name("INIT$", unit->global_symtable, ""));
  if (unit->module_flags.contains(mf_finalize))
    export_name_as_routine(build_assembler_name("FINALIZE$", unit->global_symtable, ""));
  if (unit->module_flags.contains(mf_threadvars))
    export_name_as_variable(build_assembler_name("THREADVARLIST", unit->local_symtable, ""));
  if (unit->module_flags.contains(mf_has_resourcestrings)) {
    const ttcdeadstripsectionsymboloptions no_options{};
    export_name_as_variable(
        ttai_typedconstbuilder::vector_start_symbol("RESSTR", unit->local_symtable, no_options)
            ->name());
    export_name_as_variable(
        ttai_typedconstbuilder::vector_end_symbol("RESSTR", unit->local_symtable, no_options)
            ->name());
  }
  for (int32_t i = 0; i < unit->public_asm_symbols.count(); ++i) {
    const TAsmSymbol* symbol = unit->public_asm_symbols.item_at(static_cast<uint64_t>(i));
    // Only indirect symbols are added here. They are the counterparts of the suffixed names under
    // which other modules import data.
    if (symbol != nullptr && symbol->bind == AB_INDIRECT) export_name_as_variable(symbol->name());
  }
}

void create_indirect_package_references() {
  // Without a unit list or a package list there is nothing to import.
  if (loaded_units == nullptr || package_list == nullptr) return;
  tindirectreferences references;
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* module = static_cast<tmodule*>(item);
    if (module->package_entry == nullptr) references.import_symbols_of(module);
  }
  // This needs a loop of its own: an assembler name may belong to a symbol that only a later
  // module uses, and handled_symbol_produces can recognise it only after the first pass has seen
  // the whole list.
  for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
    auto* module = static_cast<tmodule*>(item);
    if (module->package_entry == nullptr) references.import_asm_symbols_of(module);
  }
}
