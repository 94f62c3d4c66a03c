// A real literal that becomes a currency value is scaled from its decimal
// digits exactly and rounded to four decimals with halves to even, as a
// Double is when it becomes a currency at run time: a literal and a Double
// variable holding it give the same value at every level.  The extreme
// currency values are written exactly.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -O- -FE%t -FU%t -o%t/o0.wasm %s
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s
// RUN: %wasi-run %t/o0.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --match-full-lines
{$mode objzek}
program currencyliteralhalves;

const
  Highest: Currency = 922337203685477.5807;
  Lowest: Currency = -922337203685477.5808;

var
  d: Double;
  c: Currency;

begin
  d := 0.00025;
  c := d;
  writeln(c:0:4, ' ', Currency(0.00025):0:4);
  d := 0.00035;
  c := d;
  writeln(c:0:4, ' ', Currency(0.00035):0:4);
  d := -2.5e-4;
  c := d;
  writeln(c:0:4, ' ', Currency(-2.5e-4):0:4);
  c := 0.00005;
  write(c:0:4, ' ');
  c := 0.000051;
  write(c:0:4, ' ');
  c := 0.0000499999999999999999999;
  write(c:0:4, ' ');
  c := 12345.6789E-2;
  write(c:0:4, ' ');
  c := 1.00005;
  write(c:0:4, ' ');
  c := 1.000150;
  writeln(c:0:4);
  writeln(Highest:0:4, ' ', Lowest:0:4);
end.

// CHECK:0.0002 0.0002
// CHECK-NEXT:0.0004 0.0004
// CHECK-NEXT:-0.0002 -0.0002
// CHECK-NEXT:0.0000 0.0001 0.0000 123.4568 1.0000 1.0002
// CHECK-NEXT:922337203685477.5807 -922337203685477.5808
