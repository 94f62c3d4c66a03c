// The module parser: uses clauses, the loading of used units, the system
// unit, the default units that switches and modes imply, the units of the
// option reader, the implicit variants unit, the resource unit that is
// dropped when nothing needs it, and the PIC macros.
//
// Loading a unit itself (finding and reading its compiled file, or
// scheduling its compilation) belongs to the module loader and the task
// handler; this file asks for it and reads the unit's state afterwards.

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/cfileutl.h"
#include "base/cutils.h"
#include "base/globals.h"
#include "base/systeminfo.h"
#include "base/targetreg.h"
#include "base/verbose.h"
#include "modules/ctask.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"
#include "modules/globstat.h"
#include "modules/pmodules_driver.h"
#include "msgidx.h"
#include "parser/pbase.h"
#include "parser/pexpr.h"
#include "parser/pmodules.h"
#include "parser/psystem.h"
#include "scanner/scanner.h"
#include "symbols/defutil.h"
#include "symbols/predefmacros.h"
#include "symbols/symdef.h"
#include "symbols/symdef_object.h"
#include "symbols/symglobals.h"
#include "symbols/symsym.h"
#include "symbols/symtable.h"

namespace {

// Internal errors of unloading the resource unit.
constexpr int32_t ie_resource_unit_not_loaded = 200801071;
constexpr int32_t ie_resource_unit_not_in_program_units = 200801072;
constexpr int32_t ie_resource_unit_not_in_used_units = 2024020701;
// The module that adds a unit has no table for unit symbols.
constexpr int32_t ie_no_table_for_unit_symbol = 2026122450;

bool is_ready(const tmodule* module) {
  return module != nullptr && (module->state == ms_compiled || module->state == ms_processed);
}

// The size of the system unit's Char in bytes; 0 while it is not known.
int64_t system_char_size() {
  const tdef* system_char = demand_system_char_def();
  return system_char != nullptr ? system_char->byte_size() : 0;
}

// Appends a newly registered unit to the program-wide list of used units.
void note_program_used_unit(tmodule* unit, bool from_interface, bool named_in_uses) {
  if (all_used_units == nullptr) all_used_units = new TLinkedList;
  all_used_units->append_item(new tused_unit(unit, from_interface, named_in_uses, nullptr));
}

// Sets the global source position for the lifetime of the guard.
class tpositionguard {
public:
  explicit tpositionguard(const tfileposinfo& position) : saved_(current_source_position) {
    current_source_position = position;
  }
  ~tpositionguard() { current_source_position = saved_; }
  tpositionguard(const tpositionguard&) = delete;
  tpositionguard& operator=(const tpositionguard&) = delete;

private:
  tfileposinfo saved_;
};

// Parks the scanner's input and snapshots the global state; restore()
// brings both back.  A guard that is not restored (the compile is being
// aborted) only frees its snapshot.
class tloadguard {
public:
  explicit tloadguard(tscannerfile* module_scanner) : module_scanner_(module_scanner) {
    if (tscannerfile* scanner = active_scanner()) scanner->park_input_file();
    state_ = std::make_unique<tglobalstate>(false);
  }
  // A load ended by an abort still puts the module's globals back, so that
  // its symbol-table stacks are freed with the module's compile.
  ~tloadguard() {
    if (state_) state_->restore_global_state();
  }
  tloadguard(const tloadguard&) = delete;
  tloadguard& operator=(const tloadguard&) = delete;
  void restore() {
    state_->restore_global_state();
    tscannerfile* scanner = active_scanner();
    if (scanner != nullptr && scanner == module_scanner_ && scanner->input_file != nullptr)
      scanner->resume_input_file();
    state_.reset();
  }

private:
  tscannerfile* module_scanner_;
  std::unique_ptr<tglobalstate> state_;
};

// add_used_unit, with fatal 10022 when the unit is not ready afterwards.
bool add_default_unit(tmodule* module, const std::string& name) {
  tmodule* unit = add_used_unit(module, name, true);
  if (!is_ready(unit))
    emit_message_2args(msg_unit_cant_find_unit_used_by, name, module->real_module_name);
  return is_ready(unit);
}

bool target_has_winlike_resources() {
  return target_info.flags.contains(tf_has_winlike_resources);
}

// The resource unit of the target's resource format.
const char* resource_unit_name() { return target_res.id == res_ext ? "zeextres" : "zeintres"; }

}  // namespace

// ---------------------------------------------------------------------------
// Uses clauses

void parse_uses_clause(tmodule* module) {
  expect_token(_USES);
  tscannerfile& scanner = *active_scanner();
  for (;;) {
    std::string name = scanner.pattern;
    std::string written = scanner.raw_pattern;
    const tfileposinfo position = current_token_position;
    expect_token(_ID);
    while (scanner.token == _POINT) {
      expect_token(_POINT);
      name += "." + scanner.pattern;
      written += "." + scanner.raw_pattern;
      expect_token(_ID);
    }

    std::string file_name;
    if (!active_settings.mode_switch_set.contains(m_tp7) && accept_token(_IN)) {
      // The whole name: a path is never cut.
      file_name = normalise_file_name(parse_file_name_constant());
    }

    if (name == "LINEINFO") {
      emit_message(msg_parser_dont_load_lineinfo_unit_manually_use);
      if (target_dbg.id == dbg_dwarf2 || target_dbg.id == dbg_dwarf3) name = "LNFODWRF";
      written = name;
    }
    if (name == "OBJPAS") emit_message(msg_parser_dont_load_objpas_unit_manually_use);

    bool duplicate = name == module->module_name;
    for (TLinkedListItem* item = module->used_units->first; item != nullptr && !duplicate;
         item = item->next)
      duplicate = static_cast<tused_unit*>(item)->module->module_name == name;
    if (duplicate) {
      emit_message_at_1arg(position, msg_sym_duplicate_identifier_error, name);
    } else {
      bool is_new = false;
      tppumodule* unit = find_or_add_unit_module(module, written, file_name, is_new);
      if (is_new) note_program_used_unit(unit, module->in_interface, true);
      tpositionguard at_name(position);
      tsym* unit_symbol = cunitsym->create(ctor_sym_create{}, written, nullptr);
      module->append_used_unit(unit, true, unit_symbol)->owns_unitsym = true;
    }

    if (scanner.token != _COMMA) break;
    scanner.pattern.clear();
    expect_token(_COMMA);
  }
}

bool load_used_units(tmodule* module, bool from_interface) {
  bool result = true;
  tloadguard guard(module->scanner);
  // The units load with the message states of the command line.
  active_settings.message_states = nullptr;
  apply_message_states(nullptr);
  for (TLinkedListItem* item = module->used_units->first; item != nullptr; item = item->next) {
    auto* entry = static_cast<tused_unit*>(item);
    if (!entry->in_uses || entry->in_interface != from_interface) continue;
    if (!entry->dependency_recorded) {
      entry->module->record_dependent_module(module, from_interface);
      entry->dependency_recorded = true;
    }
    static_cast<tppumodule*>(entry->module)->begin_load(module);
    // Compiled meanwhile (or failed) through another path: stop here.
    if (module->state < ms_compile || module->state > ms_compiling_waitimpl) {
      result = false;
      break;
    }
    if (!entry->module->interface_compiled || entry->module->do_reload || tasks_changed) {
      tasks_changed = true;
      result = false;
    }
    entry->warn_unit_hints();
  }
  guard.restore();
  return result;
}

tmodule* add_used_unit(tmodule* module, const std::string& name, bool named_in_uses) {
  tmodule* unit = add_used_unit_from_file(module, name, named_in_uses, false);
  if (named_in_uses) {
    auto* entry = static_cast<tused_unit*>(module->used_units->last);
    if (entry != nullptr && entry->module == unit) entry->added_implicitly = true;
  }
  return unit;
}

tmodule* add_used_unit_from_file(tmodule* module, const std::string& name, bool named_in_uses,
                                 bool must_have_unit_file) {
  bool is_new = false;
  tppumodule* unit = find_or_add_unit_module(module, name, "", is_new);
  if (is_new) note_program_used_unit(unit, true, named_in_uses);
  unit->record_dependent_module(module, module->in_interface);
  unit->begin_load(module);
  // A unit finished at once comes from its unit file; one that would have
  // to be compiled first cannot be used here.
  if (must_have_unit_file && unit->do_recompile)
    emit_message_2args(msg_unit_cant_find_unit_used_by, name, module->real_module_name);
  call_finish_module_hook(unit);
  if (unit->global_symtable != nullptr) symtable_stack->push(unit->global_symtable);
  if (active_settings.mode_switch_set.contains(m_mac) && unit->global_macro_symtable != nullptr)
    macro_symtable_stack->push(unit->global_macro_symtable);

  auto* table = dynamic_cast<tabstractuniTSymtable*>(module->local_symtable);
  if (table == nullptr) report_internal_error(ie_no_table_for_unit_symbol);
  tsym* unit_symbol = cunitsym->create(ctor_sym_create{}, unit->module_name, unit);
  unit_symbol->count_reference();
  table->add_unit_symbol_with_namespaces(unit_symbol);
  if (named_in_uses) {
    tused_unit* entry = module->append_used_unit(unit, false, unit_symbol);
    entry->in_uses = true;
  }
  return unit;
}

// ---------------------------------------------------------------------------
// The system unit, default and option units

void use_system_unit_table(tmodule* module, TSymtable* table) {
  system_unit_symtable = table;
  ++system_unit_loads;
  {
    tloadguard guard(module->scanner);
    load_base_types();
    guard.restore();
  }
  error_symbol->owner = system_unit_symtable;
  error_type->owner = system_unit_symtable;
}

namespace {

// What a kept system unit was loaded under, and what its reading set
// besides its own tables: the settings in force, the unit search paths,
// the unit file as it was on disk, and the global definition slots the
// reading filled (TObject, IUnknown and the like).  A later compile takes
// the unit over only when all of it is the same.
struct tkeptsystemunitkey {
  tsettings settings;
  std::string search_paths;
  std::string unit_file;
  std::filesystem::file_time_type unit_file_time;
  std::uintmax_t unit_file_size = 0;
};

using tkeptlinklist = std::vector<std::pair<std::string, uint32_t>>;

struct tkeptsystemunitrecord {
  // The unit the record describes (a unit freed since may leave its record
  // behind: the id must match too).
  const tmodule* unit = nullptr;
  uint16_t unit_index = 0;
  tkeptsystemunitkey key;
  std::vector<std::pair<int32_t, tdef*>> slots;
  // The unit's link lists as loaded: linking a program empties them, and
  // the next compile that takes the unit over links it again.
  std::array<tkeptlinklist, 7> link_lists;
};

std::array<tlinkcontainer*, 7> link_lists_of(tmodule* unit) {
  return {&unit->link_unit_objects,          &unit->link_unit_static_libraries,
          &unit->link_unit_shared_libraries, &unit->link_other_objects,
          &unit->link_other_shared_libraries, &unit->link_other_static_libraries,
          &unit->link_other_frameworks};
}

void save_link_lists(tmodule* unit, std::array<tkeptlinklist, 7>& saved) {
  const auto lists = link_lists_of(unit);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    saved[i].clear();
    for (const TLinkedListItem* item = lists[i]->first; item != nullptr; item = item->next) {
      const auto* entry = static_cast<const tlinkcontaineritem*>(item);
      saved[i].emplace_back(entry->name, entry->flags);
    }
  }
}

void restore_link_lists(tmodule* unit, const std::array<tkeptlinklist, 7>& saved) {
  const auto lists = link_lists_of(unit);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::string name;
    uint32_t flags = 0;
    while (lists[i]->first != nullptr) lists[i]->pop_first(name, flags);
    for (const auto& [entry_name, entry_flags] : saved[i]) lists[i]->append_entry(entry_name, entry_flags);
  }
}

// One record per kept system unit (and stale ones of units freed since,
// dropped at the next fresh reading).
std::vector<tkeptsystemunitrecord> kept_system_unit_records;

const tkeptsystemunitrecord* kept_record_of(const tmodule* unit) {
  for (const tkeptsystemunitrecord& record : kept_system_unit_records)
    if (record.unit == unit && record.unit_index == unit->unit_index) return &record;
  return nullptr;
}

void append_search_paths(std::string& text, const TSearchPathList* list) {
  text += '|';
  if (list == nullptr) return;
  for (const TLinkedListItem* item = list->first; item != nullptr; item = item->next) {
    text += static_cast<const TCmdStrListItem*>(item)->str;
    text += ';';
  }
}

// The settings and search paths of a load by the module now.
void set_kept_unit_load_key(const tmodule* module, tkeptsystemunitkey& key) {
  key.settings = active_settings;
  key.settings.message_states = nullptr;
  key.search_paths.clear();
  append_search_paths(key.search_paths, ::unit_search_path.get());
  append_search_paths(key.search_paths, module->unit_search_path.get());
}

// The unit file's part of the key, from the unit; false when the file
// cannot be looked at.
bool set_kept_unit_file_key(const tmodule* unit, tkeptsystemunitkey& key) {
  key.unit_file = unit->unit_file_name;
  std::error_code error;
  key.unit_file_time = std::filesystem::last_write_time(key.unit_file, error);
  if (error) return false;
  key.unit_file_size = std::filesystem::file_size(key.unit_file, error);
  return !error;
}

bool same_load_key(const tkeptsystemunitkey& a, const tkeptsystemunitkey& b) {
  return a.settings == b.settings && a.search_paths == b.search_paths;
}

bool same_file_key(const tkeptsystemunitkey& a, const tkeptsystemunitkey& b) {
  return a.unit_file == b.unit_file && a.unit_file_time == b.unit_file_time &&
         a.unit_file_size == b.unit_file_size;
}

// A system unit an earlier compile kept, back in loaded_units with the
// slots its reading filled, when it was loaded under the same key; nil
// when none was.  Only for the compile's first load of the system unit.
tmodule* reuse_kept_system_unit(tmodule* module) {
  tkeptsystemunitkey key;
  set_kept_unit_load_key(module, key);
  const std::vector<tmodule*>& kept = kept_system_units();
  tmodule* unit = nullptr;
  const tkeptsystemunitrecord* record = nullptr;
  for (auto candidate = kept.rbegin(); candidate != kept.rend() && unit == nullptr; ++candidate) {
    record = kept_record_of(*candidate);
    if (record != nullptr && same_load_key(key, record->key) &&
        set_kept_unit_file_key(*candidate, key) && same_file_key(key, record->key))
      unit = *candidate;
  }
  if (unit == nullptr) return nullptr;
  take_kept_system_unit(unit);
  // Module ids grow along loaded_units, and the kept unit's id is older
  // than every module of this compile: it goes first.
  if (loaded_units == nullptr) loaded_units = new TLinkedList;
  loaded_units->prepend_item(unit);
  for (const auto& [slot, def] : record->slots) global_def_slots[slot] = def;
  restore_link_lists(unit, record->link_lists);
  note_program_used_unit(unit, true, true);
  offer_system_unit_for_keeping(unit);
  return unit;
}

}  // namespace

bool load_system_unit(tmodule* module) {
  symtable_stack->clear();
  macro_symtable_stack->clear();
  macro_symtable_stack->push(initial_macro_symtable);

  if (active_settings.module_switch_set.contains(cs_compilesystem)) {
    // The unit is the system unit: its table under construction gets the
    // built-in types and routines.
    system_unit_symtable =
        module->local_symtable != nullptr ? module->local_symtable : module->global_symtable;
    create_base_types();
    create_builtin_routine_symbols();
    error_symbol->owner = system_unit_symtable;
    error_type->owner = system_unit_symtable;
    return false;
  }

  tmodule* system_module = nullptr;
  // Nothing to note when no unit is kept, when a module compiled earlier
  // in this compile has the system unit loaded already, or when a kept one
  // is taken over (a module named like the system unit finds itself, not
  // the kept unit).
  if (!keeping_system_unit_between_compiles() || system_unit_offered_for_keeping() != nullptr ||
      (module->module_name != "SYSTEM" && reuse_kept_system_unit(module) != nullptr)) {
    system_module = add_used_unit(module, "system", true);
  } else {
    // Read afresh; what the reading filled besides the unit is noted, so
    // that a later compile can take the unit over.  Records of units no
    // longer kept go.
    std::erase_if(kept_system_unit_records, [](const tkeptsystemunitrecord& record) {
      return std::find(kept_system_units().begin(), kept_system_units().end(), record.unit) ==
             kept_system_units().end();
    });
    std::array<tdef*, global_def_slot_count> slots_before;
    std::copy(std::begin(global_def_slots), std::end(global_def_slots), slots_before.begin());
    tkeptsystemunitrecord record;
    set_kept_unit_load_key(module, record.key);
    system_module = add_used_unit(module, "system", true);
    if (is_ready(system_module) && system_module->from_unit_file &&
        set_kept_unit_file_key(system_module, record.key)) {
      record.unit = system_module;
      record.unit_index = system_module->unit_index;
      save_link_lists(system_module, record.link_lists);
      record.slots.clear();
      for (int32_t slot = 0; slot < global_def_slot_count; ++slot)
        if (global_def_slots[slot] != slots_before[static_cast<std::size_t>(slot)])
          record.slots.emplace_back(slot, global_def_slots[slot]);
      kept_system_unit_records.push_back(std::move(record));
      offer_system_unit_for_keeping(system_module);
    }
  }
  const bool ready = is_ready(system_module);
  use_system_unit_table(module, symtable_stack->top());

  tmodeswitches& modes = active_settings.mode_switch_set;
  if ((modes.contains(m_objzek) || modes.contains(m_delphi)) && system_char_is_wide())
    modes.include(m_default_unicodestring);

  if (const auto* tobject = dynamic_cast<const tobjectdef*>(tobject_def)) {
    tmodule::trttidirective& rtti = module->rtti_directive;
    rtti.clause = static_cast<uint8_t>(tobject->rtti_clause);
    rtti.methods = static_cast<uint8_t>(tobject->rtti_visibilities[ro_methods].to_bits());
    rtti.fields = static_cast<uint8_t>(tobject->rtti_visibilities[ro_fields].to_bits());
    rtti.properties = static_cast<uint8_t>(tobject->rtti_visibilities[ro_properties].to_bits());
  }
  return ready;
}

bool load_default_units(tmodule* module) {
  bool ready = true;
  auto add = [&](const char* name) { ready = add_default_unit(module, name) && ready; };
  const tsettings& settings = active_settings;
  const tmodeswitches& modes = settings.mode_switch_set;

  if (!module->is_unit) {
    if (settings.global_switch_set.contains(cs_use_heaptrc)) add("heaptrc");
    if (settings.global_switch_set.contains(cs_gdb_valgrind) ||
        settings.module_switch_set.contains(cs_sanitize_address))
      add("cmem");
    if (settings.global_switch_set.contains(cs_use_lineinfo))
      add(target_dbg.id == dbg_stabs ? "lineinfo" : "lnfodwrf");
    if (target_has_winlike_resources()) add(resource_unit_name());
  } else if (settings.local_switch_set.contains(cs_checkpointer)) {
    add("heaptrc");
  }
  if (modes.contains(m_objpas)) add("objpas");
  if (modes.contains(m_mac)) add("macpas");
  if (modes.contains(m_iso)) add("iso7185");
  if (modes.contains(m_extpas)) {
    add("iso7185");
    add("extpas");
  }
  if (modes.contains(m_blocks)) add("blockrtl");
  const int64_t char_size = system_char_size();
  if (char_size == 2 && !modes.contains(m_default_ansistring) && module->module_name != "UACHAR")
    add("uachar");
  if (char_size == 1 && modes.contains(m_default_unicodestring)) add("uuchar");
  if (modes.contains(m_objectivec1)) {
    add("objc");
    bind_objc_base_types();
    if (!(module->is_unit && module->module_name == "OBJCBASE")) add("objcbase");
  }
  if (settings.global_switch_set.contains(cs_load_zekylix_unit)) {
    add("zekylix");
    add("dynlibs");
  }
  return ready;
}

bool load_option_units(tmodule* module) {
  bool ready = true;
  std::string names = autoload_units;
  while (!names.empty()) {
    const std::string name = take_token(names, ',');
    if (!name.empty()) ready = is_ready(add_used_unit(module, name, true)) && ready;
  }
  return ready;
}

// ---------------------------------------------------------------------------
// Variants and resources

bool maybe_add_variants_unit(tmodule* module) {
  if (!module->module_flags.contains(mf_uses_variants) || module->module_name == "VARUTILS" ||
      module->module_name == "SYSTEM.VARUTILS")
    return true;
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr; item = item->next) {
      const std::string& name = static_cast<tmodule*>(item)->module_name;
      if (name == "VARIANTS" || name == "SYSTEM.VARIANTS") return true;
    }

  emit_message(msg_parser_implicit_uses_of_variants_unit);
  // The unit may be known only as System.Variants.
  TCmdStrList no_namespaces;
  TCmdStrList* const saved_namespaces = active_namespaces;
  if (active_namespaces == nullptr) active_namespaces = &no_namespaces;
  const bool add_system = active_namespaces->locate_string_any_case("System") == nullptr;
  TCmdStrListItem* added = nullptr;
  if (add_system) {
    active_namespaces->append_string("System");
    added = static_cast<TCmdStrListItem*>(active_namespaces->last);
  }
  auto take_back = [&] {
    if (added != nullptr) {
      active_namespaces->unlink_item(added);
      delete added;
    }
    active_namespaces = saved_namespaces;
  };
  tmodule* unit = nullptr;
  try {
    unit = add_used_unit(module, "variants", true);
  } catch (...) {
    take_back();
    throw;
  }
  take_back();
  return is_ready(unit);
}

bool module_or_used_unit_has_resources(tmodule* module) {
  if (!target_has_winlike_resources()) return false;
  if (module->module_flags.contains(mf_has_resourcefiles)) return true;
  if (all_used_units != nullptr)
    for (TLinkedListItem* item = all_used_units->first; item != nullptr; item = item->next) {
      if (static_cast<tused_unit*>(item)->module->module_flags.contains(mf_has_resourcefiles))
        return true;
    }
  return false;
}

bool unload_unneeded_resource_unit(tmodule* module) {
  const bool keep = module_or_used_unit_has_resources(module);
  if (keep || !target_has_winlike_resources()) return keep;

  const std::string name = upper_string(std::string(resource_unit_name()));
  emit_message_1arg(msg_unit_unloading_resource_unit_not_needed, name);
  tmodule* unit = nullptr;
  if (loaded_units != nullptr)
    for (TLinkedListItem* item = loaded_units->first; item != nullptr && unit == nullptr;
         item = item->next)
      if (static_cast<tmodule*>(item)->module_name == name) unit = static_cast<tmodule*>(item);
  if (unit == nullptr) report_internal_error(ie_resource_unit_not_loaded);

  auto entry_of = [unit](TLinkedList* list) -> TLinkedListItem* {
    if (list == nullptr) return nullptr;
    for (TLinkedListItem* item = list->first; item != nullptr; item = item->next)
      if (static_cast<tused_unit*>(item)->module == unit) return item;
    return nullptr;
  };
  TLinkedListItem* program_entry = entry_of(all_used_units);
  if (program_entry == nullptr) report_internal_error(ie_resource_unit_not_in_program_units);
  TLinkedListItem* used_entry = entry_of(module->used_units.get());
  if (used_entry == nullptr) report_internal_error(ie_resource_unit_not_in_used_units);

  all_used_units->unlink_item(program_entry);
  delete program_entry;
  module->used_units->unlink_item(used_entry);
  delete used_entry;
  loaded_units->unlink_item(unit);
  if (unloaded_units == nullptr) unloaded_units = new TLinkedList;
  unloaded_units->append_item(unit);
  return keep;
}

// ---------------------------------------------------------------------------
// PIC macros

void define_pic_macros() {
  if (!active_settings.module_switch_set.contains(cs_create_pic)) return;
  define_predefined_macro("ZEK_PIC");
  define_predefined_macro("PIC");
}
