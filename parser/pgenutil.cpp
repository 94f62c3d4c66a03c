#include "parser/pgenutil.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "base/cutils.h"
#include "modules/fmodule.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef.h"
#include "symbols/symlookup.h"
#include "symbols/symstack.h"

void register_generic_dummy(tsym* sym, std::string_view name) {
  if (sym == nullptr || !sym->sym_options.contains(sp_generic_dummy)) return;
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr) return;
  std::string key(sym->name());
  if (key.empty()) key = name;
  tgenericdummymap& map = registries->generic_dummy_map;
  tgenericdummylist* list = map.lookup(key);
  if (list == nullptr) list = new tgenericdummylist(&map, key);

  tsym* resolved = nullptr;
  if (sym->kind == typesym) {
    const tdef* type = static_cast<const ttypesym*>(sym)->type_def;
    const auto* stored = dynamic_cast<const tstoreddef*>(type);
    if (type != nullptr && (type->kind == undefineddef ||
                            (stored != nullptr && stored->is_open_generic()))) {
      TSymtable* table = nullptr;
      if (!lookup_symbol_flagged(key, resolved, table, tsymbol_search_flags{ssf_no_addsymref}))
        resolved = nullptr;
    }
  } else if (sym->kind == procsym) {
    resolved = sym;
  }
  if (resolved != nullptr) list->entries.append(new tgenericdummyentry(sym, resolved));
}

tsym* lookup_generic_dummy(std::string_view name) {
  tmodulescoperegistries* registries = module_scope_registries(current_module);
  if (registries == nullptr || name.empty()) return nullptr;
  const tgenericdummylist* list = registries->generic_dummy_map.lookup(upper_string(std::string(name)));
  if (list == nullptr || list->entries.count() == 0) return nullptr;
  return list->entries.item_at(list->entries.count() - 1)->resolved_sym;
}

void split_generic_parameter_count(const std::string& name, std::string& base, int32_t& count) {
  base = name;
  count = 0;
  const std::size_t last_dollar = name.rfind('$');
  if (last_dollar == std::string::npos || last_dollar + 1 >= name.size()) return;
  int64_t value = 0;
  for (std::size_t i = last_dollar + 1; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isdigit(c)) return;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return;
  }
  base = name.substr(0, last_dollar);
  count = static_cast<int32_t>(value);
}
