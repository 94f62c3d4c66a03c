// A slice passed to a var open-array parameter: the routine works on the
// slice's elements in place, as on a const open array it reads them.  The
// array may be static or dynamic, the bounds constants or variables, and
// an open array may pass a slice of itself on.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program slicevaropenarray;
type TInts = array of LongInt;
var a: array[0..5] of LongInt; d: TInts; i: Integer;
procedure DoubleAll(var x: array of LongInt);
var i: Integer;
begin for i := 0 to High(x) do x[i] := x[i] * 2; end;
procedure PassOn(var x: array of LongInt);
begin writeln('high ', High(x)); DoubleAll(x[1..High(x)]); end;
function Sum(const x: array of LongInt): LongInt;
var i: Integer;
begin Result := 0; for i := 0 to High(x) do Result := Result + x[i]; end;
procedure Show(const x: array of LongInt);
var i: Integer;
begin for i := 0 to High(x) do write(' ', x[i]); writeln; end;
begin
  for i := 0 to 5 do a[i] := i + 1;
  DoubleAll(a[1..2]); Show(a);
  PassOn(a[2..5]); Show(a);
  SetLength(d, 4); for i := 0 to 3 do d[i] := 10 * i;
  DoubleAll(d[2..3]); Show(d);
  writeln(Sum(a[0..1]), ' ', Sum(d[1..3]));
  i := 3; DoubleAll(a[i..i]); Show(a);
end.

// CHECK: 1 4 6 4 5 6
// CHECK-NEXT:high 3
// CHECK-NEXT: 1 4 6 8 10 12
// CHECK-NEXT: 0 10 40 60
// CHECK-NEXT:5 110
// CHECK-NEXT: 1 4 6 16 10 12
// CHECK-NEXT:exit code 0
