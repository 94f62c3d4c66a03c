// An element of an open array of Currency read with range checks on keeps
// its scale: assigned, summed, returned and passed on, it is the value
// stored, not 10,000 times it.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -Cr -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/open-array-currency-range-check.wasm | FileCheck %s --match-full-lines
// RUN: %zek -vq -Cr -O3 -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/open-array-currency-range-check.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      assigned 1.50
// CHECK-NEXT: written 2.25
// CHECK-NEXT: sum 3.75
// CHECK-NEXT: first 1.50
// CHECK-NEXT: scaled 0.1125
// CHECK-NEXT: record 7.25
// CHECK-NEXT: slice 3.75
{$mode objzek}
program opencurrency;
type
  TLine = record
    price: Currency;
  end;

function First(const xs: array of Currency): Currency;
begin
  Result := xs[0];
end;

function Sum(const xs: array of Currency): Currency;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(xs) do
    Result := Result + xs[i];
end;

procedure Show(const xs: array of Currency; const lines: array of TLine);
var
  c: Currency;
  i: Integer;
begin
  i := 0;
  c := xs[i];
  WriteLn('assigned ', c:0:2);
  WriteLn('written ', xs[i + 1]:0:2);
  WriteLn('sum ', Sum(xs):0:2);
  WriteLn('first ', First(xs):0:2);
  c := xs[0] * 3 / 40;
  WriteLn('scaled ', c:0:4);
  c := lines[i].price;
  WriteLn('record ', c:0:2);
end;

var
  a: array[0..1] of Currency;
  l: array[0..0] of TLine;
begin
  a[0] := 1.5;
  a[1] := 2.25;
  l[0].price := 7.25;
  Show(a, l);
  WriteLn('slice ', Sum(Slice(a, 2)):0:2);
end.
