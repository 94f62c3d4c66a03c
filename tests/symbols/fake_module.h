#ifndef ZEK_TESTS_SYMBOLS_FAKE_MODULE_H
#define ZEK_TESTS_SYMBOLS_FAKE_MODULE_H

// The module side of the symbol tests: until the module record holds them,
// these fakes give each module its symbol and definition lists and unit
// tables, and give stored references their reference data.  A test installs
// its link and reference data through active_modules and active_ref_data,
// and current_fake_ref_data as current_unit_ref_data_hook.  A module's
// interface and implementation tables answer nullptr until a test sets them.

#include <cstdint>
#include <map>

#include "base/clists.h"
#include "base/cstores.h"
#include "modules/fmodule.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

namespace {

struct fake_module_data {
  TZEObjectList definitions{false};
  TZEObjectList symbols{false};
  TSymtable* interface_table = nullptr;
  TSymtable* implementation_table = nullptr;
};

class fake_module_link : public tsymtable_module_link {
public:
  TZEObjectList* definition_list(tmodule* module) const override {
    return &data[module].definitions;
  }
  TZEObjectList* symbol_list(tmodule* module) const override { return &data[module].symbols; }
  TSymtable* interface_symtable(const tmodule* module) const override {
    return data[module].interface_table;
  }
  TSymtable* implementation_symtable(const tmodule* module) const override {
    return data[module].implementation_table;
  }
  mutable std::map<const tmodule*, fake_module_data> data;
};

inline fake_module_link* active_modules = nullptr;

// One module's reference data; ids are looked up in the current module's
// lists.
class fake_ref_data : public tunitrefdata {
public:
  tdynamicarray& reference_data() override { return data; }
  uint16_t reference_map_index(int32_t) override { return 0; }
  tunitrefdata* resolve_unit(uint16_t) override { return this; }
  TZEObject* symbol_at(int32_t id) override { return at(module_data().symbols, id); }
  TZEObject* definition_at(int32_t id) override { return at(module_data().definitions, id); }

  tdynamicarray data{1024};

private:
  static fake_module_data& module_data() { return active_modules->data[current_module]; }
  static TZEObject* at(const TZEObjectList& list, int32_t id) {
    return id >= 0 && id < list.count() ? list.item_at(id) : nullptr;
  }
};

inline fake_ref_data* active_ref_data = nullptr;
inline tunitrefdata* current_fake_ref_data() { return active_ref_data; }

}  // namespace

#endif
