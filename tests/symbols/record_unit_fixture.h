#ifndef ZEK_TESTS_SYMBOLS_RECORD_UNIT_FIXTURE_H
#define ZEK_TESTS_SYMBOLS_RECORD_UNIT_FIXTURE_H

// The fixture of the tests of structured types: the unit MyUnit being
// compiled, with its module side, reference data, value nodes as trees,
// recorded messages and internal errors, and helpers that make ordinal and
// record types and write and load tables through unit files.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/comphook.h"
#include "base/cstores.h"
#include "base/globals.h"
#include "base/verbose.h"
#include "modules/fmodule.h"
#include "msgidx.h"
#include "symbols/symconstsym.h"
#include "symbols/symdef_ord.h"
#include "symbols/symdef_record.h"
#include "symbols/symsym.h"
#include "symbols/symvar.h"
#include "tests/support/internal_errors.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"
#include "tests/symbols/value_nodes.h"

namespace {

// ---------------------------------------------------------------------------
// Fixture: the unit MyUnit being compiled

class RecordUnitTest : public ::testing::Test {
protected:
  // The start-up of further units a suite needs, before the unit is made.
  virtual void init_more_units() {}

  void SetUp() override {
    init_symdef();
    init_symvar();
    init_symdef_ord();
    init_symdef_record();
    init_more_units();
    compile_status.error_limit = 1000;
    compile_status.error_total = 0;
    freed_value_nodes = 0;
    symtable_stack = nullptr;
    module = new tmodule(nullptr, "MyUnit", "", true);
    current_module = module;
    unit = keep(new tglobalsymtable("MyUnit", module->unit_index));
    module->global_symtable = unit->share();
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
    loose.clear();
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

  ttypesym* name_type(TSymtable* table, std::string_view name, tdef* def) {
    ttypesym* sym = ctypesym->create(ctor_sym_create{}, name, def);
    table->add_symbol(sym, false);
    return sym;
  }

  tdef* new_ord(TSymtable* table, std::string_view name, tordtype kind, int64_t low,
                int64_t high) {
    torddef* def = corddef->create(ctor_def_create{}, kind, constexpr_from_int64(low),
                                   constexpr_from_int64(high), false);
    table->add_def(def);
    name_type(table, name, def);
    return def;
  }

  // A record of the table with its own record table and a type symbol.
  trecorddef* new_record(TSymtable* table, std::string_view name, int8_t packing = 0) {
    auto* members = new trecordsymtable(name, packing, 1);
    trecorddef* def = crecorddef->create(ctor_def_create{}, name, members);
    table->add_def(def);
    if (!name.empty()) name_type(table, name, def);
    return def;
  }

  // Registers the table's contents, encodes its references and writes it
  // as the only contents of a unit file.
  void write_table(const std::string& name, tstoredsymtable* table) {
    table->register_contents();
    table->encode_references();
    Tcompilerppufile file(path(name));
    ASSERT_TRUE(file.create_for_writing());
    table->write_to_unit_file(file);
    file.store_header();
    file.finish_and_close();
  }
  // Loads it into a new interface table (which resolves the references).
  tglobalsymtable* load_table(const std::string& file_name, std::string_view table_name) {
    auto* table = keep(new tglobalsymtable(table_name, module->unit_index));
    Tcompilerppufile file(path(file_name));
    EXPECT_TRUE(file.open_for_reading());
    table->load_from_unit_file(file);
    EXPECT_FALSE(file.error);
    return table;
  }

  static trecorddef* record_named(TSymtable* table, const std::string& name) {
    for (int32_t i = 0; i < table->def_list->count(); ++i)
      if (auto* def = dynamic_cast<trecorddef*>(table->def_list->item_at(i));
          def != nullptr && def->struct_real_name == name)
        return def;
    return nullptr;
  }
  static tdef* type_named(TSymtable* table, const std::string& key) {
    tsym* sym = table->find_symbol(key);
    return sym != nullptr ? sym->symbol_type() : nullptr;
  }

  tmodule* module = nullptr;
  tglobalsymtable* unit = nullptr;
  tdef* longint_type = nullptr;
  tdef* byte_type = nullptr;
  tdef* boolean_type = nullptr;
  std::vector<TSymtable*> tables;
  std::vector<std::unique_ptr<tdef>> loose;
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
