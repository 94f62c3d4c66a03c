// With only R < Integer and R <= Integer declared, 5 > r and 5 >= r are
// found with the operands exchanged, although the system unit's Variant
// comparisons are candidates too (none of them takes a record); an equality
// alone also gives the inequality.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/op.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/op.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
program exchangedoperands;
{$mode objzek}
type
  R = record
    v: integer;
  end;

operator < (a: R; b: integer) res: boolean;
begin
  res := a.v < b
end;

operator <= (a: R; b: integer) res: boolean;
begin
  res := a.v <= b
end;

operator = (a, b: R) res: boolean;
begin
  res := a.v = b.v
end;

operator * (a: R; b: integer) res: integer;
begin
  res := a.v * b
end;

var
  x, y: R;
  n: integer;
begin
  x.v := 3;
  n := 5;
  writeln(n > x);
  writeln(x < 5);
  writeln(2 > x);
  writeln(3 >= x);
  writeln(2 >= x);
  y.v := 4;
  writeln(x <> y);
  writeln(4 * x);
end.
// CHECK:      TRUE
// CHECK-NEXT: TRUE
// CHECK-NEXT: FALSE
// CHECK-NEXT: TRUE
// CHECK-NEXT: FALSE
// CHECK-NEXT: TRUE
// CHECK-NEXT: 12
