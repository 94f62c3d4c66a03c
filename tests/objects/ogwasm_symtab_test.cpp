// The listing copy of a linked module: a "linking" section with a symbol
// table of the named defined functions, in its place among the sections;
// modules that have one already, modules that do not parse, and files that
// are no regular files.

#include "objects/ogwasm_symtab.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/wasm_bytes.h"

namespace fs = std::filesystem;

namespace {

tbytes name(const std::string& text) {
  tbytes out = uleb(text.size());
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

tbytes section(uint8_t id, const tbytes& payload) {
  return cat({{id}, uleb(payload.size()), payload});
}

const tbytes header = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

// One imported function (0) and three defined ones (1 to 3), a memory, and
// the exports of the memory and of function 2.
tbytes standard_sections() {
  return cat({
      section(1, {0x01, 0x60, 0x00, 0x00}),
      section(2, cat({{0x01}, name("env"), name("f"), {0x00, 0x00}})),
      section(3, {0x03, 0x00, 0x00, 0x00}),
      section(5, {0x01, 0x00, 0x01}),
      section(7, cat({{0x02}, name("memory"), {0x02, 0x00}, name("run"), {0x00, 0x02}})),
      section(10, {0x03, 0x02, 0x00, 0x0B, 0x02, 0x00, 0x0B, 0x02, 0x00, 0x0B}),
  });
}

// The import, two defined functions and a second name for one of them;
// function 3 has none.
tbytes name_section() {
  const tbytes names = cat({{0x04}, {0x00}, name("f"), {0x01}, name("a"), {0x02}, name("b"),
                            {0x02}, name("again")});
  return section(0, cat({name("name"), {0x01}, uleb(names.size()), names}));
}

tbytes producers_section() {
  return section(0, cat({name("producers"), {0x00}}));
}

// The expected section: "a" local (not exported), "b" global (exported).
tbytes linking_section() {
  const tbytes table = cat({{0x02}, {0x00, 0x02, 0x01}, name("a"), {0x00, 0x00, 0x02}, name("b")});
  return section(0, cat({name("linking"), {0x02, 0x08}, uleb(table.size()), table}));
}

TEST(WasmSymbolTable, TheTableGoesBeforeTheNameSection) {
  const tbytes module = cat({header, standard_sections(), name_section(), producers_section()});
  tbytes copy;
  uint32_t symbols = 99;
  std::string reason;
  ASSERT_TRUE(wasm_module_with_symbol_table(module, copy, symbols, reason)) << reason;
  EXPECT_EQ(symbols, 2u);
  EXPECT_EQ(copy, cat({header, standard_sections(), linking_section(), name_section(),
                       producers_section()}));
}

TEST(WasmSymbolTable, TheTableGoesBeforeTheNameSectionWhateverFollowsIt) {
  const tbytes debug = section(0, cat({name(".debug_info"), {0x01, 0x02}}));
  const tbytes module = cat({header, standard_sections(), name_section(), debug});
  tbytes copy;
  uint32_t symbols = 0;
  std::string reason;
  ASSERT_TRUE(wasm_module_with_symbol_table(module, copy, symbols, reason)) << reason;
  EXPECT_EQ(copy, cat({header, standard_sections(), linking_section(), name_section(), debug}));
  // Without a name section the table comes last.
  const tbytes bare = cat({header, standard_sections(), debug});
  ASSERT_TRUE(wasm_module_with_symbol_table(bare, copy, symbols, reason)) << reason;
  EXPECT_EQ(symbols, 0u);
  EXPECT_EQ(copy, cat({bare, section(0, cat({name("linking"), {0x02, 0x08, 0x01, 0x00}}))}));
}

TEST(WasmSymbolTable, AModuleWithALinkingSectionIsCopiedAsItIs) {
  const tbytes module = cat({header, standard_sections(), linking_section(), name_section()});
  tbytes copy;
  uint32_t symbols = 99;
  std::string reason;
  ASSERT_TRUE(wasm_module_with_symbol_table(module, copy, symbols, reason)) << reason;
  EXPECT_EQ(symbols, 0u);
  EXPECT_EQ(copy, module);
}

TEST(WasmSymbolTable, AModuleWithoutNamesGetsAnEmptyTable) {
  const tbytes module = cat({header, standard_sections()});
  tbytes copy;
  uint32_t symbols = 99;
  std::string reason;
  ASSERT_TRUE(wasm_module_with_symbol_table(module, copy, symbols, reason)) << reason;
  EXPECT_EQ(symbols, 0u);
  EXPECT_EQ(copy, cat({module, section(0, cat({name("linking"), {0x02, 0x08, 0x01, 0x00}}))}));
}

TEST(WasmSymbolTable, ModulesThatDoNotParseAreRefused) {
  const tbytes whole = cat({header, standard_sections(), name_section()});
  // Cut inside the code section; a section count beyond its bytes; no header.
  tbytes cut(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(name_section().size()) - 3);
  tbytes memories = cat({header, section(5, {0x7F, 0x00, 0x01})});
  for (const tbytes& module : {cut, memories, tbytes{0x00, 0x61}}) {
    tbytes copy;
    uint32_t symbols = 0;
    std::string reason;
    EXPECT_FALSE(wasm_module_with_symbol_table(module, copy, symbols, reason));
    EXPECT_FALSE(reason.empty());
  }
}

TEST(WasmSymbolTable, OnlyARegularFileIsRead) {
  const fs::path dir = fs::path(::testing::TempDir()) /
                       ("zek_symtab_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const tbytes module = cat({header, standard_sections(), name_section()});
  {
    std::ofstream out(dir / "m.wasm", std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()),
              static_cast<std::streamsize>(module.size()));
  }
  tbytes copy;
  uint32_t symbols = 0;
  std::string reason;
  EXPECT_TRUE(wasm_module_file_with_symbol_table((dir / "m.wasm").string(), copy, symbols,
                                                 reason))
      << reason;
  EXPECT_EQ(symbols, 2u);
  // A pipe without a writer would block a plain read.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(
      wasm_module_file_with_symbol_table((dir / "pipe").string(), copy, symbols, reason));
  EXPECT_EQ(reason, "the module is not a regular file");
  EXPECT_FALSE(wasm_module_file_with_symbol_table(dir.string(), copy, symbols, reason));
  EXPECT_FALSE(
      wasm_module_file_with_symbol_table((dir / "missing").string(), copy, symbols, reason));
  fs::remove_all(dir);
}

}  // namespace
