// The export and import library classes by system id, and the instances
// made through them.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/globals.h"
#include "base/systeminfo.h"
#include "driver/systems.h"
#include "link/i_embed.h"
#include "link/i_wasi.h"
#include "link/link.h"
#include "link/t_wasm.h"
#include "msgidx.h"
#include "tests/support/message_recorder.h"
#include "tests/support/saved_global.h"

namespace {

class LibraryRegistryTest : public ::testing::Test {
protected:
  LibraryRegistryTest() { init_target_registrations(); }
  ~LibraryRegistryTest() override {
    free_export_library_instance();
    free_import_library_instance();
  }

  tsavedglobal<tsysteminfo> saved_target{target_info};
  tsavedglobal<std::array<const texportlibclass*, library_scanner_slot_offset>> saved_exports{
      export_library_classes};
  tsavedglobal<std::array<timportlibraryslot, 2 * library_scanner_slot_offset>> saved_imports{
      import_library_classes};
  tsavedglobal<texportlib*> saved_export_library{current_export_library, nullptr};
  tsavedglobal<timportlib*> saved_import_library{current_import_library, nullptr};
  tmessagecapture capture{true};
};

// Each of the four WebAssembly targets registers its own export and
// import library; no target registers a library scanner.
TEST_F(LibraryRegistryTest, EveryWebAssemblyTargetGetsItsLibraries) {
  for (const tsysteminfo* info : {&system_wasm32_wasip1_info, &system_wasm32_wasip1threads_info,
                                  &system_wasm32_wasip2_info, &system_wasm32_embedded_info}) {
    SCOPED_TRACE(info->short_name);
    target_info = *info;
    make_export_library_instance();
    make_import_library_instance();
    EXPECT_EQ(typeid(*current_export_library), typeid(texportlibwasi));
    EXPECT_EQ(typeid(*current_import_library), typeid(timportlibwasi));
    EXPECT_EQ(library_scanner_class_of(info->system), nullptr);
    current_export_library->prepare_exports("LIB");
    current_export_library->finish_exports();
    current_import_library->produce_import_library();
  }
  EXPECT_TRUE(capture.messages.empty()) << capture.messages.lines().front();
}

// A system id without registered classes gets the base classes, whose
// first use reports error 9019 and later ones nothing; a later
// registration for an id replaces the earlier one.
TEST_F(LibraryRegistryTest, AnUnregisteredSystemGetsTheBaseClasses) {
  target_info.system = system_x86_64_linux;
  make_export_library_instance();
  make_import_library_instance();
  EXPECT_EQ(typeid(*current_export_library), typeid(texportlib));
  EXPECT_EQ(typeid(*current_import_library), typeid(timportlib));
  current_export_library->prepare_exports("LIB");
  current_export_library->add_exported_routine(std::make_unique<texported_item>());
  current_export_library->finish_exports();
  EXPECT_EQ(capture.messages.count_of(msg_exec_creation_of_dynamic_shared_libraries_not), 1);
  current_import_library->produce_import_library();
  current_import_library->produce_import_library();
  EXPECT_EQ(capture.messages.count_of(msg_exec_creation_of_dynamic_shared_libraries_not), 2);

  // The WebAssembly classes registered for it replace the base ones.
  register_wasi_export_import_libraries(system_x86_64_linux);
  make_export_library_instance();
  make_import_library_instance();
  EXPECT_EQ(typeid(*current_export_library), typeid(texportlibwasi));
  EXPECT_EQ(typeid(*current_import_library), typeid(timportlibwasi));
}

}  // namespace
