// Comparisons that fit no operator, neither in the written order nor
// exchanged: 3284 with the types in the written order, once each.
// RUN: not %zek -n -Fu%rtl -vq %s 2>&1 | FileCheck %s --implicit-check-not="Internal error"
program exchangederrors;
{$mode objzek}
type
  R = record
    v: integer;
  end;

operator < (a: R; b: integer) res: boolean;
begin
  res := a.v < b
end;

var
  x: R;
  b: boolean;
  i: integer;
begin
  x.v := 1;
  i := 2;
  b := 'a' > x;
  b := x >= i;
end.
// CHECK:      operator-exchanged-errors.pp(23,{{[0-9]+}}) Error: (3284) Operator is not overloaded: "AnsiChar" > "<record type R>"
// CHECK-NEXT: operator-exchanged-errors.pp(24,{{[0-9]+}}) Error: (3284) Operator is not overloaded: "<record type R>" >= "LongInt"
// CHECK-NOT:  Error
