// A product of two currency values is exact whenever the result fits the
// currency range, also where the product of the two scaled values (each
// the number times 10000) is beyond 64 bits: at run time and folded from
// constants alike, rounded halves away from zero.  Under overflow checking
// only a result beyond the range stops with runtime error 215; without
// checks such a result wraps.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -O- -FE%t -FU%t -o%t/o0.wasm %s
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s
// RUN: %zek -O2 -Co -FE%t -FU%t -o%t/co.wasm %s
// RUN: %wasi-run %t/o0.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/co.wasm | FileCheck %s --match-full-lines
// RUN: sh -c '%wasi-run %t/o0.wasm over 2>&1; echo "exit $?"' | FileCheck %s --check-prefix=WRAP --match-full-lines
// RUN: sh -c '%wasi-run %t/co.wasm over 2>&1; echo "exit $?"' | FileCheck %s --check-prefix=TRAP --match-full-lines
{$mode objzek}
program currencyproductwideintermediate;

var
  a, b, c: Currency;
  i: LongInt;

procedure Product(x, y: Currency);
begin
  c := x * y;
  writeln(c:0:4, ' ', (-x * y):0:4);
end;

begin
  b := 1;
  if ParamCount > 0 then
  begin
    { 9e14 * 9e14 is beyond the currency range. }
    a := 900000000000000;
    c := a * a;
    writeln('wrapped ', c:0:4);
    exit;
  end;
  Product(1000000000, 1000);
  Product(1000000, 10000);
  Product(100000000.5, 10000.5);
  Product(900000000000000, 1.0001);
  Product(922337203685477.5807, 1);
  a := -922337203685477.5808;
  c := 0.5;
  writeln((a * 1):0:4, ' ', (a * b):0:4, ' ', (a * c):0:4);
  Product(30000000.00005, 0.5);
  Product(30000000.00015, 0.5);
  Product(30370004.9997, 30370004.9997);
  writeln((Currency(100000000.5) * Currency(10000.5)):0:4, ' ',
          (Currency(1000000000) * Currency(1000)):0:4);
  a := 10000000;
  writeln(Sqr(a):0:4);
  a := 1000000000;
  b := 1000;
  a := a * b;
  writeln(a:0:4);
  i := 100;
  writeln((a * i):0:4, ' ', (a / b):0:4, ' ', (a / 0.001):0:4);
end.

// CHECK:1000000000000.0000 -1000000000000.0000
// CHECK-NEXT:10000000000.0000 -10000000000.0000
// CHECK-NEXT:1000050005000.2500 -1000050005000.2500
// CHECK-NEXT:900090000000000.0000 -900090000000000.0000
// CHECK-NEXT:922337203685477.5807 -922337203685477.5807
// CHECK-NEXT:-922337203685477.5808 -922337203685477.5808 -461168601842738.7904
// CHECK-NEXT:15000000.0000 -15000000.0000
// CHECK-NEXT:15000000.0001 -15000000.0001
// CHECK-NEXT:922337203681802.9970 -922337203681802.9970
// CHECK-NEXT:1000050005000.2500 1000000000000.0000
// CHECK-NEXT:100000000000000.0000
// CHECK-NEXT:1000000000000.0000
// CHECK-NEXT:100000000000000.0000 1000000000.0000 1000000000000000.0000

// WRAP:wrapped {{.*}}
// WRAP-NEXT:exit 0

// TRAP:Runtime error 215
// TRAP-NEXT:exit 215
