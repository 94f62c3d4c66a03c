/*
 * Raises internal errors with numbers given as literals, constants, conditional operands or a
 * local variable, both directly and through functions and a lambda that pass the number on.
 */
#include "front/f.h"

void fail_at(int32_t code) { report_internal_error(code); }
void fail_twice(int line, int32_t code) { fail_at(code); }

void checks(bool flag) {
  report_internal_error(2026000009);
  report_internal_error(flag ? ie_front_one : 2026000010);
  report_internal_error_with_text(
      2026000011, "text");
  fail_at(2026000012);
  fail_twice(3, 2026000013);
  fail_twice(4, ie_front_one);
  const auto fail = [](int32_t code) { report_internal_error(code); };
  fail(2026000014);
  // report_internal_error(2026000015) in a comment is no call.
  log("report_internal_error(2026000016)");
  report_internal_error(ie_front_twice);
}

[[noreturn]] static void table_error(int64_t number) { internal_error_proc(number); }

// With both flags set, ie_front_one replaces 2026000018, as b is tested last.
void state_check(bool a, bool b) {
  int32_t code = 0;
  if (a) code = 2026000018;
  if (b) code = ie_front_one;
  if (code != 0) report_internal_error(code);
  table_error(2026000019);
}
