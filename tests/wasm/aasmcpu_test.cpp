// The module declaration items and the assembler symbol of a global.

#include "wasm/aasmcpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asmlists/aasmdata.h"
#include "tests/support/internal_errors.h"
#include "tests/support/saved_global.h"

namespace {

// A module's assembler data, current while the test runs.
class WasmDirectiveTest : public ::testing::Test {
protected:
  // The items are built without being given the assembler data, so they reach it through
  // current_asm_data. The initializer reads data.get(), which is why data is declared before
  // saved_data.
  WasmDirectiveTest() : saved_data(current_asm_data, data.get()) {}

  // The cast gives null for a symbol of another class, so a name held by a plain symbol does not
  // pass as a global.
  TWasmGlobalAsmSymbol* global_symbol(const char* name) {
    return dynamic_cast<TWasmGlobalAsmSymbol*>(data->find_symbol(name));
  }

  // Must stay above data, whose initializer reads it.
  std::string module_name = "PROG";
  std::unique_ptr<TAsmData> data{asm_data_class->create(ctor_asmdata_create{}, module_name)};
  tsavedglobal<TAsmData*> saved_data;
};

TEST_F(WasmDirectiveTest, TheThreeFormsOfAGlobalDeclaration) {
  struct tcase {
    const char* name;
    std::unique_ptr<tai_globaltype> item;
    TAsmsymbind bind;
    bool is_external;
    bool is_global;
  };
  // An external declaration is not marked global and a local one has neither flag, so the two
  // flags are never both set here.
  tcase cases[] = {
      {"__stack_pointer",
       std::make_unique<tai_globaltype>(ctor_globaltype_create_external{}, "__stack_pointer",
                                        wbt_i32, false),
       AB_EXTERNAL, true, false},
      {"counter",
       std::make_unique<tai_globaltype>(ctor_globaltype_create_local{}, "counter", wbt_i64, true,
                                        nullptr),
       AB_LOCAL, false, false},
      {"shared",
       std::make_unique<tai_globaltype>(ctor_globaltype_create_global{}, "shared",
                                        wbt_externref, false, nullptr),
       AB_GLOBAL, false, true},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item->kind, ait_globaltype);
    EXPECT_EQ(c.item->global_name, c.name);
    EXPECT_EQ(c.item->is_external, c.is_external);
    EXPECT_EQ(c.item->is_global, c.is_global);
    // The item must hold the very symbol that the dictionary finds under the name. The check is
    // fatal because the next lines read through that pointer.
    ASSERT_EQ(c.item->symbol, global_symbol(c.name));
    EXPECT_EQ(c.item->symbol->bind, c.bind);
    EXPECT_EQ(c.item->symbol->typ, AT_WASM_GLOBAL);
    EXPECT_EQ(c.item->symbol->global_type, c.item->value_type);
  }
  // Only "counter" was built with true for this argument.
  EXPECT_TRUE(cases[1].item->immutable);
  EXPECT_FALSE(cases[2].item->immutable);
}

TEST_F(WasmDirectiveTest, AGlobalDeclaredTwiceWithOneTypeKeepsOneSymbol) {
  tai_globaltype first(ctor_globaltype_create_local{}, "g", wbt_f64, false, nullptr);
  tai_globaltype again(ctor_globaltype_create_local{}, "g", wbt_f64, false, nullptr);
  tai_globaltype imported(ctor_globaltype_create_external{}, "g", wbt_f64, false);
  EXPECT_EQ(first.symbol, again.symbol);
  EXPECT_EQ(first.symbol, imported.symbol);
  // Three declarations leave one entry, so later ones reuse the symbol, even when one is local and
  // another external.
  EXPECT_EQ(data->symbol_dictionary.count(), 1);
  EXPECT_EQ(first.symbol->global_type, wbt_f64);
}

TEST_F(WasmDirectiveTest, AGlobalGivenAnotherTypeIsAnInternalError) {
  tai_globaltype first(ctor_globaltype_create_global{}, "g", wbt_i32, false, nullptr);
  // The temporary is built only to run its constructor, which finds "g" already recorded as i32.
  expect_internal_error(2024022503, [] {
    tai_globaltype(ctor_globaltype_create_external{}, "g", wbt_i64, false);
  });
  // The refused declaration leaves the recorded type as it was.
  EXPECT_EQ(first.symbol->global_type, wbt_i32);

  // The symbol's own operation: the same type changes nothing, a first
  // type on an unknown one is recorded.
  auto* symbol = static_cast<TWasmGlobalAsmSymbol*>(wasm_global_asm_symbol_class.create(
      ctor_asmsym_create{}, &data->symbol_dictionary, std::string_view("fresh"), AB_EXTERNAL,
      AT_WASM_GLOBAL));
  // A symbol created directly has no type yet. The first call below records funcref, the second is
  // accepted without effect, and f32 is then refused with the same number as above.
  EXPECT_EQ(symbol->global_type, wbt_Unknown);
  symbol->set_global_type(wbt_funcref);
  symbol->set_global_type(wbt_funcref);
  EXPECT_EQ(symbol->global_type, wbt_funcref);
  expect_internal_error(2024022503, [symbol] { symbol->set_global_type(wbt_f32); });
}

TEST_F(WasmDirectiveTest, ANameTakenByAnotherKindOfSymbolIsAnInternalError) {
  // This makes an ordinary data symbol, which has no place for a global's type. The clash is
  // reported with its own number, apart from the one for differing types.
  data->reference_symbol("plain", AT_DATA);
  expect_internal_error(2026138101, [] {
    tai_globaltype(ctor_globaltype_create_local{}, "plain", wbt_i32, false, nullptr);
  });
}

TEST_F(WasmDirectiveTest, LocalsAreKeptInOrder) {
  tai_local locals({});
  EXPECT_EQ(locals.kind, ait_local);
  // Both calls append at the end. Equal types are not merged, since each entry stands for one
  // local and its position counts.
  locals.add_locals({wbt_i32, wbt_i32, wbt_f64});
  locals.add_local(wbt_externref);
  EXPECT_EQ(locals.locals, (TWasmLocalsDynArray{wbt_i32, wbt_i32, wbt_f64, wbt_externref}));
}

TEST_F(WasmDirectiveTest, ItemsOwnCopiesOfWhatTheyWereGiven) {
  TWasmResultType carried{wbt_i32};
  tai_tagtype tag("__ZEK_exception", carried);
  // Changing the caller's vector afterwards shows that the tag item took a copy and not a
  // reference.
  carried.push_back(wbt_i64);
  EXPECT_EQ(tag.kind, ait_tagtype);
  EXPECT_EQ(tag.params, (TWasmResultType{wbt_i32}));

  tai_functype declaration("P$PROG_$$_RUN",
                           new TWasmFuncType({wbt_i32}, {wbt_f64}), true);
  EXPECT_EQ(declaration.kind, ait_functype);
  EXPECT_TRUE(declaration.is_repeat_declaration);
  std::unique_ptr<TLinkedListItem> copy(declaration.make_copy());
  auto* copied = dynamic_cast<tai_functype*>(copy.get());
  // Fatal, because the checks below read through the pointer.
  ASSERT_NE(copied, nullptr);
  // The copy has a function type of its own with equal contents, so either item can be destroyed
  // without harming the other.
  EXPECT_NE(copied->function_type.get(), declaration.function_type.get());
  EXPECT_TRUE(copied->function_type->equals(declaration.function_type.get()));
  EXPECT_EQ(copied->function_name, "P$PROG_$$_RUN");
  EXPECT_TRUE(copied->is_repeat_declaration);
}

TEST_F(WasmDirectiveTest, ImportItemsNameTheSymbolAndWhereItComesFrom) {
  // Both items take the symbol's name first. The second argument is the module here and the name
  // within the module below, so swapping the two strings would still compile.
  tai_import_module module("fd_write", "wasi_snapshot_preview1");
  tai_import_name name("fd_write", "fd_write_import");
  EXPECT_EQ(module.kind, ait_import_module);
  EXPECT_EQ(module.symbol_name, "fd_write");
  EXPECT_EQ(module.module_name, "wasi_snapshot_preview1");
  EXPECT_EQ(name.kind, ait_import_name);
  EXPECT_EQ(name.symbol_name, "fd_write");
  EXPECT_EQ(name.import_name, "fd_write_import");
}

}  // namespace
