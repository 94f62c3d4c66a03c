#ifndef ZEK_TESTS_SUPPORT_RUNTIME_LIBRARY_H
#define ZEK_TESTS_SUPPORT_RUNTIME_LIBRARY_H

// The runtime library's units as the build compiled them, for the tests
// that compile against them.  The build names their folder in
// ZEK_RTL_UNIT_DIR when it compiles the runtime library (the CMake option
// ZEK_BUILD_RTL, on by default).  A folder without the system unit means
// that the runtime library's build broke, and a build that leaves the
// runtime library out cannot run these tests: either way such a test fails.
//
//   void SetUp() override { REQUIRE_RUNTIME_LIBRARY(); }

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The folder of the built runtime library's units; empty when the build
// leaves the runtime library out.
inline std::string rtl_unit_folder() {
#ifdef ZEK_RTL_UNIT_DIR
  return ZEK_RTL_UNIT_DIR;
#else
  return std::string();
#endif
}

// Whether the built system unit is in that folder.
inline bool rtl_system_unit_built() {
  const std::string folder = rtl_unit_folder();
  return !folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / "system.zaz");
}

}  // namespace

// Ends the test (or the SetUp it is in) with a failure unless the built
// runtime library is there.
#define REQUIRE_RUNTIME_LIBRARY()                                                  \
  do {                                                                             \
    if (rtl_unit_folder().empty())                                                 \
      FAIL() << "the build leaves the runtime library out (ZEK_BUILD_RTL=OFF),"   \
             << " which this test compiles against";                              \
    if (!rtl_system_unit_built())                                                  \
      FAIL() << "no system unit in " << rtl_unit_folder()                          \
             << ": the runtime library's build failed or did not run";             \
  } while (false)

#endif
