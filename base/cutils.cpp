#include "base/cutils.h"

#include <cstdio>
#include <cstdlib>
#include <cinttypes>

tinternalerrorproc internal_error_proc = internal_error_fallback;

unsigned char upper_case_table[256];
unsigned char lower_case_table[256];

void internal_error_fallback(int64_t number) {
  std::printf("Internal error %" PRId64 "\n", number);
  std::fflush(stdout);
  std::exit(255);
}
