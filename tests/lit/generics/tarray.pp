// TArray<T>, the dynamic array of any element type that the object modes
// know: as a function result, a generic method's result, a variable of
// each mode's own spelling, and walked by for-in.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
program dynarrays;
{$mode delphi}
type
  TUtil = class
    class function Copied<T>(const a: array of T): TArray<T>;
  end;

class function TUtil.Copied<T>(const a: array of T): TArray<T>;
var
  i: Integer;
begin
  SetLength(Result, Length(a));
  for i := 0 to High(a) do
    Result[i] := a[i];
end;

function Squares(n: Integer): TArray<Integer>;
var
  i: Integer;
begin
  SetLength(Result, n);
  for i := 0 to n - 1 do
    Result[i] := i * i;
end;

var
  x: TArray<Integer>;
  s: TArray<string>;
  i: Integer;
begin
  x := Squares(5);
  for i in x do
    write(i, ' ');
  writeln;
  s := TUtil.Copied<string>(['a', 'bc', 'def']);
  writeln(Length(s), ' ', s[2]);
end.
// CHECK: 0 1 4 9 16
// CHECK-NEXT: 3 def
