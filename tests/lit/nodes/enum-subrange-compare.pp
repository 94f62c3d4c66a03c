// Two subranges of one enumeration are compared by their values in the
// whole enumeration: neither operand is converted to the other's subrange,
// so range checking (-Cr) finds nothing to check and a constant outside
// the other subrange is no error.  Without and with -Cr.
// RUN: rm -rf %t && mkdir -p %t/plain %t/checked
// RUN: %zek -vq -FE%t/plain %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Warning
// RUN: %zek -vq -Cr -FE%t/checked %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Warning
// RUN: sh -c '%wasi-run %t/plain/enum-subrange-compare.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: sh -c '%wasi-run %t/checked/enum-subrange-compare.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// COMPILE-NOT: Fatal
// CHECK:      TRUE TRUE FALSE TRUE FALSE FALSE
// CHECK-NEXT: FALSE TRUE TRUE FALSE TRUE TRUE
// CHECK-NEXT: FALSE TRUE FALSE TRUE
// CHECK-NEXT: exit code 0
program enumsubrange;
type
  col = (red, orange, yellow, green, blue, brown);
var
  a: red..yellow;
  b: green..brown;
  some: orange..green;
begin
  a := red;
  b := brown;
  writeln(a < b, ' ', b > a, ' ', a = b, ' ', a <> b, ' ', b <= a, ' ', a >= b);
  a := yellow;
  b := green;
  writeln(b < a, ' ', a < b, ' ', a <> b, ' ', b = a, ' ', a <= b, ' ', b >= a);
  some := yellow;
  writeln(red = pred(some), ' ', pred(some) = orange, ' ', pred(some) = red, ' ', brown > some)
end.
