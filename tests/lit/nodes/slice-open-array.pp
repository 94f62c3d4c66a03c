// Slice(a, n) passed to an open-array parameter passes the first n
// elements of a: High is n - 1 inside the routine.  The array may be a
// static array of any low bound or an open array passed on; a count that
// is not a constant is evaluated where the call is made.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -Cr -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Warning --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/slice-open-array.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      1: 10 20
// CHECK-NEXT: 2: 10 20 30
// CHECK-NEXT: 0: 1
// CHECK-NEXT: 4: 1 2 3 4 5
// CHECK-NEXT: 2: 1 2 3
// CHECK-NEXT: 3: 10 20 30 40
// CHECK-NEXT: sum 6
// CHECK-NEXT: exit code 0
program slices;
{$mode objzek}
var
  arr: array[0..3] of LongInt;
  arr2: array[5..9] of LongInt;
  n: LongInt;

procedure Show(xs: array of LongInt);
var
  i: Integer;
begin
  write(High(xs), ':');
  for i := 0 to High(xs) do
    write(' ', xs[i]);
  writeln;
end;

function Sum(const xs: array of LongInt): LongInt;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(xs) to High(xs) do
    Result := Result + xs[i];
end;

procedure PassOn(const xs: array of LongInt; count: LongInt);
begin
  Show(Slice(xs, count));
end;

begin
  arr[0] := 10; arr[1] := 20; arr[2] := 30; arr[3] := 40;
  for n := 5 to 9 do
    arr2[n] := n - 4;
  Show(Slice(arr, 2));
  PassOn(arr, 3);
  PassOn(arr2, 1);
  Show(Slice(arr2, 5));
  n := 3;
  Show(Slice(arr2, n));
  PassOn(Slice(arr, 4), 4);
  writeln('sum ', Sum(Slice(arr2, n)));
end.
