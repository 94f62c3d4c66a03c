// Package records and the package list.

#include "modules/fpackage.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/globutil.h"
#include "modules/fmodule.h"
#include "modules/fppu.h"

namespace {

int destroyed = 0;

class tcountedpackage : public tpackage {
public:
  using tpackage::tpackage;
  ~tcountedpackage() override { ++destroyed; }
};

TEST(PackageTest, NamesKeepTheirSpellingAndAreKeyedInUpperCase) {
  tpackage package("mypack");
  EXPECT_EQ(package.real_package_name, "mypack");
  EXPECT_EQ(package.package_name, "MYPACK");
  EXPECT_EQ(package.contained_modules.count(), 0);
  EXPECT_EQ(package.required_packages.count(), 0);
}

TEST(PackageTest, FreeingAPackageLeavesRequiredPackagesAndModules) {
  destroyed = 0;
  auto base = std::make_unique<tcountedpackage>("Base");
  auto module = std::make_unique<tppumodule>(nullptr, "Utils", "", true);
  {
    tcountedpackage package("Extra");
    package.required_packages.append(base->package_name, base.get());
    tcontainedunit* unit = package.add_contained_unit("UTILS", module.get(), "utils.zaz");
    EXPECT_EQ(package.contained_unit("UTILS"), unit);
    EXPECT_EQ(unit->unit_file_name, "utils.zaz");
    EXPECT_EQ(unit->offset, 0);
    EXPECT_EQ(package.contained_unit("OTHER"), nullptr);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(base->package_name, "BASE");
  EXPECT_EQ(module->module_name, "UTILS");
}

TEST(PackageTest, TheListFreesEveryPackageOnceAtTheEnd) {
  start_package_list();
  ASSERT_NE(package_list, nullptr);
  destroyed = 0;
  for (const char* name : {"One", "Two"}) {
    auto* entry = new tpackageentry;
    entry->package = new tcountedpackage(name);
    entry->real_package_name = name;
    package_list->append(entry->package->package_name, entry);
  }
  end_package_list();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(package_list, nullptr);
  end_package_list();  // nothing left to free
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
