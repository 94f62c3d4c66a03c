// The initial memory size read from a linked module: a memory the module
// defines or imports, and the modules it cannot be read from.

#include "objects/ogwasm_memlimits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/wasm_bytes.h"

namespace {

// The four magic bytes, "\0asm", then the format version 1 as a little-endian 32-bit number.
const tbytes header = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};

// The size prefix is computed from the payload, so a case that needs a wrong size has to spell out
// its section bytes by hand.
tbytes section(uint8_t id, const tbytes& payload) {
  return cat({{id}, uleb(payload.size()), payload});
}

tbytes name(const std::string& text) {
  return cat({uleb(text.size()), tbytes(text.begin(), text.end())});
}

// An import section: a function import, then the shared memory the
// threads target imports.
tbytes imports_with_memory(uint64_t initial) {
  // The function import (kind 0, type 0) comes first, so a reader must step over its whole entry
  // to reach the memory (kind 2). Limits flag 3 means shared with a maximum, here 512.
  return section(2, cat({{2}, name("wasi"), name("f"), {0, 0},  //
                         name("env"), name("memory"), {2, 3}, uleb(initial), uleb(512)}));
}

struct tcase {
  const char* what;
  tbytes module;
  // When false, pages is not compared, so the 0 in those rows is only filler.
  bool readable;
  uint64_t pages;
};

TEST(WasmMemoryLimitsTest, ReadsTheInitialPagesOrRefuses) {
  const tbytes types = section(1, {1, 0x60, 0, 0});
  // 374 needs two LEB128 bytes, 0xF6 0x02 (118 + 2 * 128), so reading a single byte would give the
  // wrong count.
  const tbytes memory = section(5, cat({{1, 1}, uleb(374), uleb(512)}));
  // Each refused module breaks in one place: the bad magic still precedes a valid memory section,
  // the long section claims 40 bytes but has 3, and the lone 0x80 promises a further byte that
  // never comes.
  const tcase cases[] = {
      {"defined memory", cat({header, types, memory}), true, 374},
      {"defined memory without maximum", cat({header, section(5, cat({{1, 0}, uleb(300)}))}), true, 300},
      {"imported memory", cat({header, types, imports_with_memory(256)}), true, 256},
      {"no memory", cat({header, types}), false, 0},
      {"empty memory section", cat({header, section(5, {0})}), false, 0},
      {"not a module", cat({{0x00, 0x61, 0x73, 0x6E}, {1, 0, 0, 0}, memory}), false, 0},
      {"section longer than the file", cat({header, {5, 40, 1, 0, 2}}), false, 0},
      {"import count beyond the bytes", cat({header, section(2, cat({uleb(1000000)}))}), false, 0},
      {"truncated limits", cat({header, section(5, {1, 1, 0x80})}), false, 0},
      {"unknown import kind", cat({header, section(2, cat({{1}, name("a"), name("b"), {9}}))}), false, 0},
  };
  for (const tcase& c : cases) {
    uint64_t pages = 0;
    EXPECT_EQ(read_wasm_memory_initial_pages(c.module, pages), c.readable) << c.what;
    if (c.readable) {
      EXPECT_EQ(pages, c.pages) << c.what;
    }
  }
}

TEST(WasmMemoryLimitsTest, AMissingFileIsNotRead) {
  uint64_t pages = 0;
  EXPECT_FALSE(read_wasm_memory_initial_pages_of_file("no-such-module.wasm", pages));
}

}  // namespace
