// The node tests' system unit: the named types the lowerings look up.

#include <gtest/gtest.h>

#include "nodes/ncal.h"
#include "nodes/ncnv.h"
#include "nodes/nld.h"
#include "node_kinds_fixture.h"
#include "symbols/symdef_object.h"
#include "symbols/symdef_ptr.h"
#include "symbols/symlookup.h"

namespace {

// Looks up named types of the system unit and checks their kind, size and identity, then shows a
// lowering that depends on one of them. The first test walks a table of names and compares the
// standard class and interface globals with the declared types. The second runs the first pass
// over a Variant assignment and inspects the call node that takes its place.
class SystemUnitTest : public NodeKindsTest {};

TEST_F(SystemUnitTest, NamedTypesAreFoundAsTheRuntimeLibraryDeclaresThem) {
  struct tcase {
    const char* key;
    tdeftyp kind;
    int64_t size;  // -1: not checked
  } cases[] = {
      {"TEXT", filedef, -1},        {"VALSINT", orddef, 4},     {"TMETHOD", recorddef, 8},
      {"TVARDATA", recorddef, 16},  {"PVARDATA", pointerdef, 4}, {"TOBJECT", objectdef, -1},
      {"IDISPATCH", objectdef, -1},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.key);
    tsym* sym = lookup_system_type_if_present(c.key);
    ASSERT_NE(sym, nullptr);
    tdef* def = sym->symbol_type();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->kind, c.kind);
    // PVARDATA is expected at 4 bytes, so the table's sizes hold for a target with 32-bit
    // pointers.
    if (c.size >= 0) {
      EXPECT_EQ(def->byte_size(), c.size);
    }
  }
  EXPECT_TRUE(shown_messages.empty());
  EXPECT_EQ(static_cast<tfiledef*>(lookup_system_type("TEXT")->symbol_type())->file_kind, ft_text);
  EXPECT_EQ(static_cast<tpointerdef*>(lookup_system_type("PVARDATA")->symbol_type())->pointed_def,
            lookup_system_type("TVARDATA")->symbol_type());
  // The standard class and interface slots point at the declared types.
  EXPECT_EQ(tobject_def, lookup_system_type("TOBJECT")->symbol_type());
  // The table gives TOBJECT and IDISPATCH the same kind, objectdef; object_kind is what tells a
  // class from an interface.
  EXPECT_EQ(static_cast<tobjectdef*>(tobject_def)->object_kind, odt_class);
  EXPECT_EQ(idispatch_def, lookup_system_type("IDISPATCH")->symbol_type());
  EXPECT_EQ(static_cast<tobjectdef*>(idispatch_def)->object_kind, odt_interfacecom);
}

// A Variant assignment is lowered to the copy helper with both sides seen
// as the system unit's TVarData.
TEST_F(SystemUnitTest, VariantAssignmentLowersThroughTVarData) {
  variant_def = keep(cvariantdef->create(ctor_def_create{}, vt_normalvariant));
  tnode* tree = tassignmentnode_impl->create(ctor_node_create{}, var(variant_def, 1),
                                             var(variant_def, 2));
  run_first_pass(tree);
  // Ownership is taken after the pass because the pass puts another node in tree; an owner made
  // earlier would hold the assignment's old pointer.
  std::unique_ptr<tnode> owned(tree);
  EXPECT_TRUE(shown_messages.empty());
  ASSERT_EQ(tree->nodetype, calln);
  auto* call = static_cast<tcallnode*>(tree);
  EXPECT_EQ(call->routine_name(), "zek_variant_copy");
  ASSERT_EQ(call->parameter_count(), 2);
  tdef* vardata = lookup_system_type("TVARDATA")->symbol_type();
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    tnode* value = call->parameter_value(i);
    EXPECT_EQ(value->nodetype, typeconvn);
    EXPECT_EQ(value->resultdef, vardata);
  }
}

}  // namespace
