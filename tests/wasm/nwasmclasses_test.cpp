// The table of the node classes that run on the WebAssembly targets: each
// node class variable has one row, and installing the table leaves every
// variable with the class that the units' own registration gives when the
// generic units register first and the WebAssembly units over them.

#include <gtest/gtest.h>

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

void register_wasm_units() {
  init_nwasmbas();
  init_nwasmflw();
  init_nwasmset();
  init_nwasmadd();
  init_nwasmmat();
  init_nwasmcnv();
  init_nwasmcal();
  init_nwasmld();
  init_nwasmmem();
  init_nwasminl();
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

TEST(NodeClassTableTest, InstallsWhatTheUnitsRegisterInOrder) {
  const std::span<const tnodeclassrow> rows = wasm_node_class_rows();
  tsavedclasses saved(rows);

  register_generic_units();
  register_wasm_units();
  const std::vector<const void*> registered = installed_classes(rows);

  // From the generic classes, so that a row left generic shows.
  register_generic_units();
  install_node_classes(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].installed(), registered[i]) << rows[i].variable_name;
    EXPECT_EQ(rows[i].installed(), rows[i].class_object) << rows[i].variable_name;
  }

  // A few by name: the WebAssembly class where there is one, else the
  // generic one.
  EXPECT_EQ(static_cast<const void*>(taddnode_impl),
            static_cast<const taddnodeclass*>(&twasmaddnode_class));
  EXPECT_EQ(static_cast<const void*>(tblocknode_impl),
            static_cast<const tblocknodeclass*>(&twasmblocknode_class));
  EXPECT_EQ(static_cast<const void*>(tstatementnode_impl),
            static_cast<const tstatementnodeclass*>(&tcgstatementnode_class));
  EXPECT_EQ(static_cast<const void*>(tasnode_impl),
            static_cast<const tasnodeclass*>(&tcgasnode_class));
}

}  // namespace
