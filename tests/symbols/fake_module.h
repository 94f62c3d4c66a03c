#ifndef ZEK_TESTS_SYMBOLS_FAKE_MODULE_H
#define ZEK_TESTS_SYMBOLS_FAKE_MODULE_H

// Stored references of the symbol tests: one module's reference data,
// whose ids are looked up in the current module's own definition and
// symbol lists.  A test installs it through active_ref_data, and
// current_fake_ref_data as current_unit_ref_data_hook.

#include <cstdint>

#include "base/clists.h"
#include "base/cstores.h"
#include "modules/fmodule.h"
#include "symbols/symppu.h"
#include "symbols/symtable.h"

namespace {

class fake_ref_data : public tunitrefdata {
public:
  tdynamicarray& reference_data() override { return data; }
  uint16_t reference_map_index(int32_t) override { return 0; }
  tunitrefdata* resolve_unit(uint16_t) override { return this; }
  TZEObject* symbol_at(int32_t id) override { return at(current_module->sym_list.get(), id); }
  TZEObject* definition_at(int32_t id) override {
    return at(current_module->def_list.get(), id);
  }

  tdynamicarray data{1024};

private:
  static TZEObject* at(const TZEObjectList* list, int32_t id) {
    return list != nullptr && id >= 0 && id < list->count() ? list->item_at(id) : nullptr;
  }
};

inline fake_ref_data* active_ref_data = nullptr;
inline tunitrefdata* current_fake_ref_data() { return active_ref_data; }

}  // namespace

#endif
