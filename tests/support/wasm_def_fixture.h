#ifndef ZEK_TESTS_SUPPORT_WASM_DEF_FIXTURE_H
#define ZEK_TESTS_SUPPORT_WASM_DEF_FIXTURE_H

// The fixture of the tests of the WebAssembly classes of definitions: the
// symbol units started, the WebAssembly symbol and definition classes
// installed (the classes before are put back at the end), the void,
// LongInt, Int64, Single and Double types, and routines of given
// parameter and result types.  Every definition made through it is freed
// at the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "symbols/symcpu.h"
#include "symbols/symdef.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_class_refs.h"

namespace {

class WasmDefFixture : public ::testing::Test {
protected:
  void SetUp() override {
    init_symbol_units();
    saved = std::make_unique<saved_class_refs>();
    init_symcpu();
    void_def = ord(uvoid, 0, 0);
    longint_def = ord(s32bit, -2147483648LL, 2147483647LL);
    int64_def = ord(s64bit, -9223372036854775807LL - 1, 9223372036854775807LL);
    single_def = keep(cfloatdef->create(ctor_def_create{}, s32real, false));
    double_def = keep(cfloatdef->create(ctor_def_create{}, s64real, false));
  }

  void TearDown() override {
    defs.clear();
    saved.reset();
  }

  template <class T>
  T* keep(T* def) {
    defs.emplace_back(def);
    return def;
  }
  torddef* ord(tordtype kind, int64_t low, int64_t high) {
    return keep(corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                constexpr_from_int64(high), false));
  }
  tprocdef* routine(const std::vector<tdef*>& params, tdef* result) {
    tprocdef* def = keep(cprocdef->create(ctor_def_create{}, 2, false));
    def->return_def = result;
    uint16_t number = 1;
    for (tdef* type : params) {
      def->para_symtable->add_symbol(
          cparavarsym->create(ctor_sym_create{}, "P" + std::to_string(number), number, vs_value,
                              type, tvaroptions()),
          false);
      ++number;
    }
    def->rebuild_param_list();
    return def;
  }

  // The messages and internal errors recorded.
  tmessagecapture capture{false};
  std::unique_ptr<saved_class_refs> saved;
  std::vector<std::unique_ptr<tdef>> defs;
  tdef* void_def = nullptr;
  tdef* longint_def = nullptr;
  tdef* int64_def = nullptr;
  tdef* single_def = nullptr;
  tdef* double_def = nullptr;
};

}  // namespace

#endif
