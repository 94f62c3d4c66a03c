// The table of the node classes that run on the WebAssembly targets: each
// node class variable has one row, and installing the table leaves every
// variable with its row's class: the WebAssembly class where there is one,
// else the generic code generator's.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "codegen/nodes/ncgadd.h"
#include "codegen/nodes/ncgarr.h"
#include "codegen/nodes/ncgbas.h"
#include "codegen/nodes/ncgcal.h"
#include "codegen/nodes/ncgcnv.h"
#include "codegen/nodes/ncgcon.h"
#include "codegen/nodes/ncgflw.h"
#include "codegen/nodes/ncginl.h"
#include "codegen/nodes/ncgld.h"
#include "codegen/nodes/ncgmat.h"
#include "codegen/nodes/ncgmem.h"
#include "codegen/nodes/ncgset.h"
#include "nodes/nadd.h"
#include "wasm/nwasmadd.h"
#include "wasm/nwasmbas.h"
#include "wasm/nwasmcal.h"
#include "wasm/nwasmclasses.h"
#include "wasm/nwasmcnv.h"
#include "wasm/nwasmflw.h"
#include "wasm/nwasminl.h"
#include "wasm/nwasmld.h"
#include "wasm/nwasmmat.h"
#include "wasm/nwasmmem.h"
#include "wasm/nwasmset.h"

namespace {

void register_generic_units() {
  init_ncgbas();
  init_ncgcon();
  init_ncgflw();
  init_ncgadd();
  init_ncgcnv();
  init_ncgmem();
  init_ncgmat();
  init_ncgld();
  init_ncgarr();
  init_ncgcal();
  init_ncgset();
  init_ncginl();
}

// The variable name of the first row whose variable an earlier row names
// too; nullptr when each variable has one row.
const char* node_class_named_twice(std::span<const tnodeclassrow> rows) {
  std::set<const void*> seen;
  for (const tnodeclassrow& row : rows)
    if (!seen.insert(row.variable).second) return row.variable_name;
  return nullptr;
}

std::vector<const void*> installed_classes(std::span<const tnodeclassrow> rows) {
  std::vector<const void*> classes;
  for (const tnodeclassrow& row : rows) classes.push_back(row.installed());
  return classes;
}

// Puts back the classes the variables of the rows had.
class tsavedclasses {
public:
  explicit tsavedclasses(std::span<const tnodeclassrow> rows)
      : rows_(rows), saved_(installed_classes(rows)) {}
  ~tsavedclasses() {
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].store(saved_[i]);
  }

private:
  std::span<const tnodeclassrow> rows_;
  std::vector<const void*> saved_;
};

TEST(NodeClassTableTest, NamesEachVariableOnce) {
  EXPECT_EQ(node_class_named_twice(wasm_node_class_rows()), nullptr);

  // A table that names one variable twice is found out, whatever the order.
  const std::span<const tnodeclassrow> rows = wasm_node_class_rows();
  std::vector<tnodeclassrow> doubled(rows.begin(), rows.end());
  doubled.insert(doubled.begin() + 1, rows.back());
  ASSERT_NE(node_class_named_twice(doubled), nullptr);
  EXPECT_STREQ(node_class_named_twice(doubled), rows.back().variable_name);
}

TEST(NodeClassTableTest, InstallsTheClassOfEachRow) {
  const std::span<const tnodeclassrow> rows = wasm_node_class_rows();
  tsavedclasses saved(rows);

  // From the generic classes, so that a row left generic shows.
  register_generic_units();
  init_nwasmclasses();
  for (const tnodeclassrow& row : rows)
    EXPECT_EQ(row.installed(), row.class_object) << row.variable_name;

  // Every WebAssembly class of the node units is installed in its variable.
  EXPECT_EQ(taddnode_impl, &twasmaddnode_class);
  EXPECT_EQ(tblocknode_impl, &twasmblocknode_class);
  EXPECT_EQ(tcallparanode_impl, &twasmcallparanode_class);
  EXPECT_EQ(tcallnode_impl, &twasmcallnode_class);
  EXPECT_EQ(ttypeconvnode_impl, &twasmtypeconvnode_class);
  EXPECT_EQ(twhilerepeatnode_impl, &twasmwhilerepeatnode_class);
  EXPECT_EQ(tifnode_impl, &twasmifnode_class);
  EXPECT_EQ(traisenode_impl, &twasmraisenode_class);
  EXPECT_EQ(ttryexceptnode_impl, &twasmtryexceptnode_class);
  EXPECT_EQ(ttryfinallynode_impl, &twasmtryfinallynode_class);
  EXPECT_EQ(tonnode_impl, &twasmonnode_class);
  EXPECT_EQ(tinlinenode_impl, &twasminlinenode_class);
  EXPECT_EQ(tloadnode_impl, &twasmloadnode_class);
  EXPECT_EQ(tmoddivnode_impl, &twasmmoddivnode_class);
  EXPECT_EQ(tunaryminusnode_impl, &twasmunaryminusnode_class);
  EXPECT_EQ(tshlshrnode_impl, &twasmshlshrnode_class);
  EXPECT_EQ(tnotnode_impl, &twasmnotnode_class);
  EXPECT_EQ(taddrnode_impl, &twasmaddrnode_class);
  EXPECT_EQ(tinnode_impl, &twasminnode_class);
  EXPECT_EQ(tcasenode_impl, &twasmcasenode_class);
  // The others keep the generic class.
  EXPECT_EQ(static_cast<const void*>(tstatementnode_impl),
            static_cast<const tstatementnodeclass*>(&tcgstatementnode_class));
  EXPECT_EQ(static_cast<const void*>(tasnode_impl),
            static_cast<const tasnodeclass*>(&tcgasnode_class));
}

}  // namespace
