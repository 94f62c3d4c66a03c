/*
 * Compiles the source named by PROBE_SRC with the options in PROBE_OPT, then prints OK or FAIL and
 * the listing, asserting nothing; skips without PROBE_SRC.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include "wasm_compile_harness.h"
TEST(Probe, Listing) {
  const char* path = std::getenv("PROBE_SRC");
  if (path == nullptr) GTEST_SKIP();
  std::ifstream in(path); std::stringstream ss; ss << in.rdbuf();
  const char* opts = std::getenv("PROBE_OPT");
  twasmcompileharness harness;
  bool ok = harness.compile(ss.str(), opts ? opts : "");
  std::cout << (ok ? "OK\n" : "FAIL\n") << harness.listing();
}
