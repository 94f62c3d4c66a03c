// The tables a program needs to start and stop its units: the order of the
// unit table's entries over a uses graph, its layout with and without
// entries, and the program symbols of each kind of target.

#include "tables/ngenutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asmlists/aasmdata.h"
#include "asmlists/aasmtai.h"
#include "base/systeminfo.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "modules/fmodule.h"
#include "symbols/symtable.h"
#include "tests/parser/routine_fixture.h"
#include "tests/support/list_data.h"
#include "tests/support/saved_global.h"

namespace {

using parser_test::ProgramTest;
using test_support::address_symbols_of;
using test_support::all_items_of;
using test_support::bytes_of;

// Program P with the System table and a module's assembler data current.
class UnitTablesTest : public ProgramTest {
protected:
  void SetUp() override {
    ProgramTest::SetUp();
    open_parser_program();
    start("begin");
    current_asm_data = data.get();
  }

  void TearDown() override {
    for (tmodule* unit : units) {
      unit->global_symtable->release();
      unit->global_symtable = nullptr;
      delete unit;
    }
    close_program_with_system();
    free_symtable_globals();
    compile_status.error_total = 0;
    ProgramTest::TearDown();
  }

  // A unit with its interface table and the module flags.
  tmodule* unit(const std::string& name, tmoduleflags flags) {
    auto* module = new tmodule(nullptr, name, "", true);
    module->global_symtable =
        new tglobalsymtable(name, static_cast<uint16_t>(module->unit_index));
    module->real_module_name = name;
    module->module_flags = flags;
    units.push_back(module);
    return module;
  }

  static void uses(tmodule* user, tmodule* used) {
    if (user->used_units == nullptr) user->used_units = std::make_unique<TLinkedList>();
    user->used_units->append_item(new tused_unit(used, true, true, nullptr));
  }

  // The items of the global data that follow the symbol's definition, up
  // to its end.
  std::vector<tai*> table_items(const char* name) {
    TAsmSymbol* symbol = data->find_symbol(name);
    EXPECT_NE(symbol, nullptr) << name;
    std::vector<tai*> inside;
    bool in = false;
    for (tai* item : all_items_of(data->list(al_globals))) {
      if (item->kind == ait_symbol && static_cast<tai_symbol*>(item)->symbol == symbol) {
        in = true;
        continue;
      }
      if (item->kind == ait_symbol_end && static_cast<tai_symbol_end*>(item)->symbol == symbol)
        break;
      if (in) inside.push_back(item);
    }
    return inside;
  }

  std::string module_name = "P";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data{current_asm_data};
  std::vector<tmodule*> units;
};

std::vector<std::string> names_of(const std::vector<tinitfinalentry>& entries) {
  std::vector<std::string> names;
  for (const tinitfinalentry& entry : entries)
    names.push_back(entry.owner_module->real_module_name + ":" + entry.init_name + "/" +
                    entry.final_name);
  return names;
}

// A uses B and C, B uses C, the program uses A and D (only a finalisation)
// and E (neither): every unit after the units it uses, each once, the
// program last.
TEST_F(UnitTablesTest, EntriesFollowTheUsesGraphDepthFirst) {
  tmodule* a = unit("A", {mf_init});
  tmodule* b = unit("B", {mf_init, mf_finalize});
  tmodule* c = unit("C", {mf_init});
  tmodule* d = unit("D", {mf_finalize});
  tmodule* e = unit("E", {});
  uses(a, b);
  uses(a, c);
  uses(b, c);
  uses(d, c);
  uses(program, a);
  uses(program, d);
  uses(program, e);
  program->real_module_name = "P";
  program->module_flags.include(mf_init);

  EXPECT_EQ(names_of(collect_init_final_entries(program)),
            (std::vector<std::string>{"C:INIT$_$C/", "B:INIT$_$B/FINALIZE$_$B", "A:INIT$_$A/",
                                      "D:/FINALIZE$_$D", "P:INIT$_$P/"}));
  // A second walk finds the same: the visited marks are the walk's own.
  EXPECT_EQ(collect_init_final_entries(program).size(), 5u);

  // Without a flag the program has no entry of its own.
  program->module_flags.exclude(mf_init);
  EXPECT_EQ(names_of(collect_init_final_entries(program)).back(), "D:/FINALIZE$_$D");
}

// The count comes first (8 bytes), then 8 reserved bytes, then three
// addresses per entry: a nil one where the unit has no routine of a kind.
TEST_F(UnitTablesTest, TheTableHoldsTheCountAndThreeAddressesPerEntry) {
  tmodule* d = unit("D", {mf_finalize});
  std::vector<tinitfinalentry> entries(1);
  entries[0].final_name = "FINALIZE$_$D";
  entries[0].owner_module = d;
  node_utilities_class->write_init_final_entries(entries);
  std::vector<tai*> items = table_items("INITFINAL");
  std::vector<uint8_t> bytes = bytes_of(items);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<TAsmSymbol*> addresses = address_symbols_of(items);
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[0], nullptr);
  ASSERT_NE(addresses[1], nullptr);
  EXPECT_EQ(addresses[1]->name(), "FINALIZE$_$D");
  EXPECT_EQ(addresses[1]->typ, AT_FUNCTION);
  ASSERT_NE(addresses[2], nullptr);  // the pooled short string 'D'
}

TEST_F(UnitTablesTest, AProgramWithoutEntriesStillGetsATableOfCountZero) {
  node_utilities_class->write_init_final_table(program);
  const std::vector<uint8_t> bytes = bytes_of(table_items("INITFINAL"));
  EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0));
  // Without start-up items no list is written and the flags stay clear.
  node_utilities_class->write_unit_wideinit_table();
  node_utilities_class->write_unit_resstrinit_table();
  EXPECT_FALSE(program->module_flags.contains(mf_wideinits));
  EXPECT_FALSE(program->module_flags.contains(mf_resstrinits));
  node_utilities_class->write_program_wideinit_tables();
  EXPECT_EQ(bytes_of(table_items("ZEK_WIDEINITTABLES")), std::vector<uint8_t>(4, 0));
}

// The WASI targets get "__stklen" and the resource location, the embedded
// target gets the initial heap instead.
TEST_F(UnitTablesTest, ProgramSymbolsDependOnTheTarget) {
  struct tcase {
    const tsysteminfo* target;
    bool stklen;
    bool initial_heap;
    bool resource_location;
  } cases[] = {
      {&system_wasm32_wasip1_info, true, false, true},
      {&system_wasm32_embedded_info, false, true, false},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.target->short_name);
    tsavedglobal<tsysteminfo> target(target_info, *c.target);
    std::unique_ptr<TAsmData> own{asm_data_class->create(ctor_asmdata_create{}, module_name)};
    tsavedglobal<TAsmData*> current(current_asm_data, own.get());
    node_utilities_class->write_program_symbols();
    node_utilities_class->write_resource_info(false);
    EXPECT_EQ(own->find_symbol("__stklen") != nullptr, c.stklen);
    EXPECT_EQ(own->find_symbol("__zek_initialheap") != nullptr, c.initial_heap);
    EXPECT_EQ(own->find_symbol("ZEK_RESLOCATION") != nullptr, c.resource_location);
    ASSERT_NE(own->find_symbol("__heapsize"), nullptr);
    ASSERT_NE(own->find_symbol("__zek_valgrind"), nullptr);
    TAsmSymbol* ident = own->find_symbol("__zek_ident");
    ASSERT_NE(ident, nullptr);
    EXPECT_EQ(ident->bind, AB_LOCAL);
  }
}

}  // namespace
