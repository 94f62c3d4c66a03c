// A product with an explicit conversion of an integer to Currency as one or
// both factors: the conversion's own scaling is dropped from one factor
// only, so that the product stays scaled once.  Every line prints the same
// with and without overflow checks and at -O3 (where constants fold).
// RUN: rm -rf %t && mkdir -p %t/plain %t/checked %t/o3
// RUN: %zek -FE%t/plain -FU%t/plain -o%t/plain/p.wasm %s
// RUN: %zek -Co -FE%t/checked -FU%t/checked -o%t/checked/p.wasm %s
// RUN: %zek -O3 -Co -FE%t/o3 -FU%t/o3 -o%t/o3/p.wasm %s
// RUN: %wasi-run %t/plain/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %wasi-run %t/checked/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %wasi-run %t/o3/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program currencyconversionproducts;

var
  t, u, b: Currency;
  i, j: LongInt;
  q: Int64;

begin
  i := 3;
  j := 4;
  q := -7;
  b := 2.5;
  t := 1.5;
  writeln(Currency(i):0:2);
  u := Currency(i) * Currency(j);
  writeln(u:0:2);
  u := Currency(i) * b;
  writeln(u:0:2);
  u := b * Currency(j);
  writeln(u:0:2);
  u := t + Currency(i) * Currency(j);
  writeln(u:0:2);
  u := t - Currency(q) * Currency(i) * b;
  writeln(u:0:2);
  u := Currency(3) * Currency(4) + Currency(i) * 2;
  writeln(u:0:2);
  writeln(Currency(i) * Currency(j) = 12, ' ', Currency(i) * b < 7.5);
end.

// CHECK:3.00
// CHECK-NEXT:12.00
// CHECK-NEXT:7.50
// CHECK-NEXT:10.00
// CHECK-NEXT:13.50
// CHECK-NEXT:54.00
// CHECK-NEXT:18.00
// CHECK-NEXT:TRUE FALSE
