/*
 * Checks a set type over a small enumeration: initialiser lists, union, intersection, difference,
 * subset, single-element changes and bit conversion.
 */
#include "base/settypes.h"

#include <gtest/gtest.h>

namespace {
enum tcolour { c_red, c_green, c_blue, c_black };
using tcolours = tenumset<tcolour, 4>;
}  // namespace

TEST(EnumSet, IncludeExcludeAndAlgebra) {
  tcolours a{c_red, c_green};
  tcolours b{c_green, c_blue};
  EXPECT_TRUE(a.contains(c_red));
  EXPECT_FALSE(a.contains(c_blue));
  EXPECT_EQ(a + b, (tcolours{c_red, c_green, c_blue}));
  EXPECT_EQ(a * b, (tcolours{c_green}));
  EXPECT_EQ(a - b, (tcolours{c_red}));
  EXPECT_TRUE((tcolours{c_green}).subset_of(a));
  EXPECT_FALSE(b.subset_of(a));
  a.exclude(c_red);
  a.include(c_black);
  EXPECT_EQ(a, (tcolours{c_green, c_black}));
  // Each element is the bit of its ordinal: c_green is 2 and c_black 8, giving 10.
  EXPECT_EQ(a.to_bits(), 0b1010u);
  EXPECT_EQ(tcolours::from_bits(0b1010), a);
  EXPECT_TRUE(tcolours().empty());
}
