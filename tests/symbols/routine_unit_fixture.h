#ifndef ZEK_TESTS_SYMBOLS_ROUTINE_UNIT_FIXTURE_H
#define ZEK_TESTS_SYMBOLS_ROUTINE_UNIT_FIXTURE_H

// The fixture of the tests of routine types: the unit MyUnit being compiled,
// with its module side, reference data, recorded messages and internal
// errors, and helpers that make ordinal types, constants, parameters and
// routine-variable types and write and load tables through unit files.

#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "base/ccrc.h"
#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "symbols/symdef_proc.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

// A parameter as the tests describe it.
struct param_spec {
  const char* name;
  tvarspez var_kind = vs_value;
  tdef* type = nullptr;
  bool hidden = false;
  tsym* default_value = nullptr;
  bool univ = false;
};

// ---------------------------------------------------------------------------
// Fixture: the unit MyUnit being compiled

class RoutineUnitTest : public ::testing::Test {
protected:
  // The start-up of further units a suite needs, before the unit is made.
  virtual void init_more_units() {}

  void SetUp() override {
    init_symdef();
    init_symvar();
    init_symdef_ord();
    init_symdef_proc();
    init_more_units();
    compile_status.error_limit = 1000;
    compile_status.error_total = 0;
    compile_status.verbosity_mask = vl_all;
    symtable_stack = nullptr;
    module = new tmodule(nullptr, "MyUnit", "", true);
    current_module = module;
    unit = keep(new tglobalsymtable("MyUnit", module->unit_index));
    module->global_symtable = unit->share();
    void_def = corddef->create(ctor_def_create{}, uvoid, constexpr_from_int64(0),
                               constexpr_from_int64(0), false);
    unit->add_def(void_def);
    longint_type = new_ord(unit, "LongInt", s32bit, -2147483648LL, 2147483647LL);
    byte_type = new_ord(unit, "Byte", u8bit, 0, 255);
    boolean_type = new_ord(unit, "Boolean", pasbool1, 0, 1);
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
              "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->release();
    current_module = nullptr;
    delete module;
    clear_global_def_slots();
    std::filesystem::remove_all(folder);
  }

  template <class T>
  T* keep(T* table) {
    tables.push_back(table);
    return table;
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  tdef* new_ord(TSymtable* table, std::string_view name, tordtype kind, int64_t low,
                int64_t high) {
    torddef* def = corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                   constexpr_from_int64(high), false);
    table->add_def(def);
    table->add_symbol(ctypesym->create(ctor_sym_create{}, name, def), false);
    return def;
  }

  // Adds the parameters, numbered from 1, and rebuilds the list.
  static void add_params(tabstractprocdef* def, const std::vector<param_spec>& params) {
    // Numbered as the parser numbers written parameters: 10, 20, 30 ...
    uint16_t number = 0;
    for (const param_spec& p : params) {
      tvaroptions options;
      if (p.hidden) options.include(vo_is_hidden_para);
      number = static_cast<uint16_t>(number + 10);
      tparavarsym* sym =
          cparavarsym->create(ctor_sym_create{}, p.name, number, p.var_kind, p.type, options);
      sym->default_value = p.default_value;
      sym->is_univ = p.univ;
      def->para_symtable->add_symbol(sym, false);
    }
    def->rebuild_param_list();
  }

  // A routine-variable type in the unit's table.
  tprocvardef* new_procvar(const std::vector<param_spec>& params, tdef* result = nullptr,
                           uint8_t level = 2) {
    tprocvardef* def = cprocvardef->create(ctor_def_create{}, level, false);
    unit->add_def(def);
    if (result != nullptr) def->return_def = result;
    add_params(def, params);
    return def;
  }

  tconstsym* new_const(std::string_view name, tconsttyp kind, int64_t value, tdef* type) {
    tconstsym* sym = cconstsym->create(ctor_sym_create_ordinal{}, name, kind,
                                       constexpr_from_int64(value), type);
    unit->add_symbol(sym, false);
    return sym;
  }

  tmodule* module = nullptr;
  tglobalsymtable* unit = nullptr;
  tdef* longint_type = nullptr;
  tdef* byte_type = nullptr;
  tdef* boolean_type = nullptr;
  std::vector<TSymtable*> tables;
  std::filesystem::path folder;
  tsavedglobal<TSymtablestack*> saved_stack{symtable_stack};
  // The catalogue (the compile status comes back at the end), the messages
  // shown and the internal errors.
  tmessagecapture capture{false};
  std::vector<trecordedmessage>& messages = capture.messages.messages;
  std::vector<int32_t>& internal_errors = capture.internal_errors.codes;
};

}  // namespace

#endif
