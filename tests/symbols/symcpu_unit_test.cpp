// The WebAssembly classes in a compiled-unit file: the external-reference
// flag of a pointer type is the last byte of its entry and comes back.

#include <gtest/gtest.h>

#include <memory>

#include "symbols/symcpu.h"
#include "symbols/symdef_ptr.h"
#include "tests/symbols/record_unit_fixture.h"
#include "tests/support/saved_class_refs.h"

namespace {

// Writes one external-reference pointer and one plain pointer to a unit file and reads both back,
// so that a flag lost, or set on every pointer, would show.
class SymcpuUnitTest : public RecordUnitTest {
protected:
  void init_more_units() override {
    init_symdef_ptr();
    // Must stand between the two calls: it saves the references after the pointer classes are
    // installed and before init_symcpu replaces them.
    saved = std::make_unique<saved_class_refs>();
    init_symcpu();
  }
  void TearDown() override {
    // The base fixture cleans up first, while the WebAssembly classes are still installed.
    RecordUnitTest::TearDown();
    saved.reset();
  }
  std::unique_ptr<saved_class_refs> saved;
};

TEST_F(SymcpuUnitTest, TheExternalReferenceFlagRoundTrips) {
  tpointerdef* externref = tcpupointerdef::create_externref(longint_type);
  unit->add_def(externref);
  name_type(unit, "PExtern", externref);
  tpointerdef* plain = cpointerdef->create(ctor_def_create{}, longint_type);
  unit->add_def(plain);
  name_type(unit, "PPlain", plain);
  write_table("pointers", unit);

  tglobalsymtable* loaded = load_table("pointers", "MyUnit");
  // The types are looked up by their upper-case names, although they were declared as PExtern and
  // PPlain.
  auto* back_externref = dynamic_cast<tcpupointerdef*>(type_named(loaded, "PEXTERN"));
  auto* back_plain = dynamic_cast<tcpupointerdef*>(type_named(loaded, "PPLAIN"));
  ASSERT_NE(back_externref, nullptr);
  ASSERT_NE(back_plain, nullptr);
  EXPECT_TRUE(back_externref->is_wasm_externref);
  EXPECT_FALSE(back_plain->is_wasm_externref);
  EXPECT_EQ(back_externref->display_name(), externref->display_name());
  EXPECT_TRUE(internal_errors.empty());
}

}  // namespace
