// Delphi mode: a type declared before a generic function reference of the
// same name (TProc, then TProc<T>).  The plain name keeps its own type; it
// is no unspecialised generic, also as a type argument of TArray.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -o%t/p.wasm %s | FileCheck %s --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// OUT:      a
// OUT-NEXT: b5
// OUT-NEXT: a
// OUT-NEXT: f7
// OUT-NEXT: g8
program plain_first;
{$mode delphi}
type
  TProc = reference to procedure;
  TProc<T> = reference to procedure(const x: T);
  TFunc = function(x: Integer): Integer;
  TFunc<T, R> = reference to function(const x: T): R;

function Twice(x: Integer): Integer;
begin
  Result := x * 2;
end;

var
  a: TProc;
  b: TProc<Integer>;
  arr: TArray<TProc>;
  f: TFunc;
  g: TFunc<Integer, Integer>;
begin
  a := procedure begin writeln('a'); end;
  b := procedure(const x: Integer) begin writeln('b', x); end;
  SetLength(arr, 1);
  arr[0] := a;
  a();
  b(5);
  arr[0]();
  f := Twice;
  writeln('f', f(3) + 1);
  g := function(const x: Integer): Integer begin Result := x + 1; end;
  writeln('g', g(7));
end.
