// Under overflow checking a currency product is a call of the checked
// 64-bit multiplication; the call keeps the product's scaled form, so that
// a sum, difference or comparison it is an operand of does not scale it a
// second time.  Every line prints the same with and without -Co.
// RUN: rm -rf %t && mkdir -p %t/plain %t/checked
// RUN: %zek -FE%t/plain -FU%t/plain -o%t/plain/p.wasm %s
// RUN: %zek -Co -FE%t/checked -FU%t/checked -o%t/checked/p.wasm %s
// RUN: %wasi-run %t/plain/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %wasi-run %t/checked/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program currencyproductoverflowcheck;

var
  a, t, r: Currency;
  i: LongInt;
  q: Int64;

function Id(x: Currency): Currency;
begin
  Result := x;
end;

begin
  a := 9.08;
  t := 27.24;
  i := 3;
  q := 4;
  r := t - 3 * a;
  writeln(r:0:4);
  r := t - a * i;
  writeln(r:0:4);
  r := t - 3 * Id(a);
  writeln(r:0:4);
  r := t + a * 2;
  writeln(r:0:4);
  r := t - q * a;
  writeln(r:0:4);
  r := t - a * a * 2;
  writeln(r:0:4);
  writeln(a * 2 > 100, ' ', i * a < 30, ' ', a * i = t);
end.

// CHECK:0.0000
// CHECK-NEXT:0.0000
// CHECK-NEXT:0.0000
// CHECK-NEXT:45.4000
// CHECK-NEXT:-9.0800
// CHECK-NEXT:-137.6528
// CHECK-NEXT:FALSE TRUE TRUE
