// Null and Unassigned.  An empty variant converts to 0, False and the empty
// string, joins a string as the empty string and computes as 0.  Null
// carries through arithmetic, is equal only to Null, and has no order
// against a value; VarToStr gives the empty string for both.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program nullempty;
{$mode delphi}
uses variants;

var
  e, n, v: Variant;
  i: Integer;
  d: Double;
  b: Boolean;
  s: AnsiString;

begin
  // CHECK:empty 0 TRUE FALSE
  writeln('empty ', VarType(e), ' ', VarIsEmpty(e), ' ', VarIsNull(e));
  i := e; d := e; b := e; s := e;
  // CHECK-NEXT:as values 0 0.0 FALSE []
  writeln('as values ', i, ' ', d:0:1, ' ', b, ' [', s, ']');
  // CHECK-NEXT:joined [x] 5 3
  v := e + 'x'; write('joined [', VarToStr(v), '] ');
  v := e + 5; write(VarToStr(v), ' ');
  v := 3 - e; writeln(VarToStr(v));
  // CHECK-NEXT:compared TRUE TRUE TRUE
  writeln('compared ', e = 0, ' ', e < 1, ' ', e = '');

  n := Null;
  // CHECK-NEXT:null 1 FALSE TRUE []
  writeln('null ', VarType(n), ' ', VarIsEmpty(n), ' ', VarIsNull(n), ' [', VarToStr(n), ']');
  // CHECK-NEXT:arithmetic TRUE TRUE TRUE TRUE
  writeln('arithmetic ', VarIsNull(n + 1), ' ', VarIsNull(2 * n), ' ', VarIsNull(-n), ' ',
    VarIsNull(n + 'text'));
  // CHECK-NEXT:null = null TRUE, <> FALSE, <= TRUE
  writeln('null = null ', n = Null, ', <> ', n <> Null, ', <= ', n <= Null);
  // CHECK-NEXT:null ? 1: = FALSE <> TRUE < FALSE > FALSE <= FALSE >= FALSE
  writeln('null ? 1: = ', n = 1, ' <> ', n <> 1, ' < ', n < 1, ' > ', n > 1, ' <= ', n <= 1,
    ' >= ', n >= 1);

  // Clearing leaves a variant empty; Unassigned makes one empty.
  v := 'held';
  VarClear(v);
  b := VarIsEmpty(v);
  v := 4;
  v := Unassigned;
  // CHECK-NEXT:cleared TRUE TRUE
  writeln('cleared ', b, ' ', VarIsEmpty(v));
end.
