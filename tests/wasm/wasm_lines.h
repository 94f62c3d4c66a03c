#ifndef ZEK_TESTS_WASM_WASM_LINES_H
#define ZEK_TESTS_WASM_WASM_LINES_H

// Questions about a routine's code lines as wasm_compile_harness.h keeps
// them: runs of consecutive lines found in a given order, and counts.
//
//   EXPECT_TRUE(lines_have_runs_in_order(main->lines,
//                                        {{"i32.const 4", "i32.lt_u", "br_if 3"}, {"br 3"}}));

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using tlinerun = std::vector<std::string>;

// Whether every run occurs as consecutive lines, each run after the end of
// the one before it.
inline bool lines_have_runs_in_order(const std::vector<std::string>& lines,
                                     const std::vector<tlinerun>& runs) {
  auto from = lines.begin();
  for (const tlinerun& run : runs) {
    const auto found = std::search(from, lines.end(), run.begin(), run.end());
    if (found == lines.end()) return false;
    from = found + static_cast<std::ptrdiff_t>(run.size());
  }
  return true;
}

inline int64_t count_lines(const std::vector<std::string>& lines, const std::string& line) {
  return std::count(lines.begin(), lines.end(), line);
}

}  // namespace

#endif
