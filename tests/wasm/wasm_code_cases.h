#ifndef ZEK_TESTS_WASM_WASM_CODE_CASES_H
#define ZEK_TESTS_WASM_WASM_CODE_CASES_H

// Matching of a routine's code lines as wasm_compile_harness.h keeps them,
// and cases of whole sources checked by their lines.  A wanted line
// matches a code line that starts with it, so "local.get" matches any
// local and "i32.load U_$P$P_$$_A" the load of one global.
//
//   EXPECT_TRUE(lines_in_order(main->lines, {"call zek_overflow", "i64.div_s"}));
//   EXPECT_TRUE(lines_in_a_row(main->lines, {"f64.load X", "local.get", "f64.sub"}));
//   EXPECT_EQ(count_lines_starting_with(main->lines, "call zek_overflow"), 1);
//
//   const twasmcodecase cases[] = {{"name", "program p; ... end.", "-Co", "",
//                                   {"call zek_overflow", "i64.div_s"}, {}, {"i64.rem_s"}}};
//   check_wasm_code_case(cases[0]);

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "wasm_compile_harness.h"

namespace {

inline bool line_matches(const std::string& line, const std::string& wanted) {
  return line.compare(0, wanted.size(), wanted) == 0;
}

// The wanted lines appear in this order, other lines between them allowed.
inline bool lines_in_order(const std::vector<std::string>& lines,
                           const std::vector<std::string>& wanted) {
  std::size_t next = 0;
  for (const std::string& line : lines)
    if (next < wanted.size() && line_matches(line, wanted[next])) ++next;
  return next == wanted.size();
}

// The wanted lines appear one after the other somewhere.
inline bool lines_in_a_row(const std::vector<std::string>& lines,
                           const std::vector<std::string>& wanted) {
  if (wanted.empty()) return true;
  for (std::size_t start = 0; start + wanted.size() <= lines.size(); ++start) {
    std::size_t i = 0;
    while (i < wanted.size() && line_matches(lines[start + i], wanted[i])) ++i;
    if (i == wanted.size()) return true;
  }
  return false;
}

inline int32_t count_lines_starting_with(const std::vector<std::string>& lines,
                                         const std::string& wanted) {
  int32_t count = 0;
  for (const std::string& line : lines)
    if (line_matches(line, wanted)) ++count;
  return count;
}

// A source, the options of its compile and what the code of one routine
// (the main block when `routine` is empty) must and must not hold.
struct twasmcodecase {
  const char* name;
  const char* source;
  const char* options;
  const char* routine;
  std::vector<std::string> in_order;  // in this order, others between
  std::vector<std::string> in_a_row;  // one right after the other
  std::vector<std::string> absent;    // no line starts with any of these
};

inline void PrintTo(const twasmcodecase& c, std::ostream* out) { *out << c.name; }

// The case's name without blanks and punctuation, as a test name.
inline std::string wasm_case_test_name(const twasmcodecase& c) {
  std::string name;
  for (const char* p = c.name; *p != 0; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name;
}

// Compiles the case: every routine passes the validator and ends at stack
// height 0, and the routine's lines are as the case wants them.
inline void check_wasm_code_case(const twasmcodecase& c) {
  twasmcompileharness harness;
  ASSERT_TRUE(harness.compile(c.source, c.options)) << harness.listing();
  for (const twasmroutine& routine : harness.routines) {
    SCOPED_TRACE(routine.name);
    EXPECT_TRUE(routine.validated) << harness.listing();
    EXPECT_EQ(routine.stack_height, 0) << harness.listing();
  }
  const twasmroutine* routine =
      *c.routine == 0 ? harness.main_routine() : harness.routine(c.routine);
  ASSERT_NE(routine, nullptr) << harness.listing();
  EXPECT_TRUE(lines_in_order(routine->lines, c.in_order)) << harness.listing();
  EXPECT_TRUE(lines_in_a_row(routine->lines, c.in_a_row)) << harness.listing();
  for (const std::string& line : c.absent)
    EXPECT_EQ(count_lines_starting_with(routine->lines, line), 0)
        << line << "\n" << harness.listing();
}

}  // namespace

#endif
