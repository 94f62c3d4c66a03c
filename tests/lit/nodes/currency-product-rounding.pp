// A product of two currency values is rounded to the nearest 1/10000,
// halves away from zero, as a quotient is, where the product's last digits
// would otherwise be cut: folded from constants and computed at run time
// alike, with and without overflow checks.  A currency value meeting a
// real one is computed as a real (the result is a Double): the real operand
// is not cut to four decimals first; only a store into a currency variable
// rounds.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program currencyproductrounding;

const
  Folded = Currency(1.0003) * Currency(0.5);

var
  a, b, c: Currency;
  d, r: Double;
  s: Single;

procedure Product(x, y: Currency);
begin
  c := x * y;
  write(c:0:4, ' ');
  c := -x * y;
  write(c:0:4, ' ');
  writeln(x * y * 2:0:4);
end;

begin
  Product(1.0003, 0.5);
  Product(231.7199, 0.0825);
  Product(0.0001, 0.5);
  Product(0.0001, 0.4999);
  Product(0.0003, 0.5);
  Product(12345.6789, 98.7654);
  Product(-0.5, 0.0001);
  writeln(Folded:0:4, ' ', Currency(231.7199) * Currency(0.0825):0:4, ' ',
          Currency(-231.7199) * Currency(0.0825):0:4);
  a := 1.0003;
  b := 0.5;
  writeln(a * b = 0.5002, ' ', a * b + a * b:0:4, ' ', a * b - b:0:4);
  { Currency and Double: computed in Double. }
  c := 1000;
  d := 0.00001;
  r := c * d;
  writeln(r:0:6);
  c := c * d;
  writeln(c:0:4);
  c := 100;
  d := 1.23456789;
  writeln(c * d:0:8);
  c := c * d;
  writeln(c:0:4);
  c := 100;
  c := c + d;
  writeln(c:0:4);
  c := 2;
  writeln(c / 3:0:6, ' ', c * 0.33333:0:5, ' ', c - 0.00004:0:5, ' ', c > 1.99999);
  s := 0.25;
  c := 3;
  writeln(c * s:0:4);
  writeln(c * d);
end.

// CHECK:0.5002 -0.5002 1.0004
// CHECK-NEXT:19.1169 -19.1169 38.2338
// CHECK-NEXT:0.0001 -0.0001 0.0002
// CHECK-NEXT:0.0000 0.0000 0.0000
// CHECK-NEXT:0.0002 -0.0002 0.0004
// CHECK-NEXT:1219325.9148 -1219325.9148 2438651.8296
// CHECK-NEXT:-0.0001 0.0001 -0.0002
// CHECK-NEXT:0.5002 19.1169 -19.1169
// CHECK-NEXT:TRUE 1.0004 0.0002
// CHECK-NEXT:0.010000
// CHECK-NEXT:0.0100
// CHECK-NEXT:123.45678900
// CHECK-NEXT:123.4568
// CHECK-NEXT:101.2346
// CHECK-NEXT:0.666667 0.66666 1.99996 TRUE
// CHECK-NEXT:0.7500
// CHECK-NEXT: 3.7037036699999994E+000
// CHECK-NEXT:exit code 0
