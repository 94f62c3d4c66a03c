/*
 * Shows that one class reference pointer can build a base or a derived object through the same
 * create call. The tag passed first selects the constructor, and the reference object pointed to
 * selects the class that is built.
 */
#include "base/classref.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
struct ctor_create {};
struct ctor_named {};

struct tshape {
  tshape(ctor_create, int s) : size(s) {}
  tshape(ctor_named, const std::string& n) : name(n) {}
  virtual ~tshape() = default;
  virtual std::string kind() const { return "shape"; }
  int size = 0;
  std::string name;
};
struct tcircle : tshape {
  using tshape::tshape;
  std::string kind() const override { return "circle"; }
};

using tshapeclass = TClassObject<tshape, TClassCtor<ctor_create, tshape, int>,
                                 TClassCtor<ctor_named, tshape, const std::string&>>;
const TClassOf<tshape, tshapeclass> tshape_class;
const TClassOf<tcircle, tshapeclass> tcircle_class;
}  // namespace

TEST(ClassRef, CreatesTheInstalledClassThroughEachConstructor) {
  const tshapeclass* cshape = &tshape_class;
  std::unique_ptr<tshape> a(cshape->create(ctor_create{}, 3));
  EXPECT_EQ(a->kind(), "shape");
  EXPECT_EQ(a->size, 3);

  // Only the pointer changes here: its static type stays tshapeclass, yet both tags now yield a
  // tcircle, with the arguments still reaching the inherited constructors.
  cshape = &tcircle_class;  // a target installs its subclass
  std::unique_ptr<tshape> b(cshape->create(ctor_create{}, 5));
  std::unique_ptr<tshape> c(cshape->create(ctor_named{}, "c"));
  EXPECT_EQ(b->kind(), "circle");
  EXPECT_EQ(b->size, 5);
  EXPECT_EQ(c->kind(), "circle");
  EXPECT_EQ(c->name, "c");
}
