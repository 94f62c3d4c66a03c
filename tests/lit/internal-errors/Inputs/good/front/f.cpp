/*
 * Passes named constants to the reporting functions, directly, through a conditional or through a
 * forwarding function.
 */
#include "front/f.h"

void fail_at(int32_t code) { report_internal_error(code); }

void checks(bool flag, int32_t count) {
  report_internal_error(flag ? ie_front_one : ie_front_shared);
  report_internal_error_with_text(ie_front_one, "count " + std::to_string(count + 1));
  fail_at(ie_front_one);
  other_call(2026000020);
}
