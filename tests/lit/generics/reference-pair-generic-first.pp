// Delphi mode: a generic function reference declared before a type of the
// same name (TProc<T>, then TProc).  The plain type takes the generic's
// placeholder over; both names are usable, also as type arguments.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -o%t/p.wasm %s | FileCheck %s --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// OUT:      q
// OUT-NEXT: b5
// OUT-NEXT: f42
// OUT-NEXT: n3
// OUT-NEXT: q
program generic_first;
{$mode delphi}
type
  TProc<T> = reference to procedure(const x: T);
  TProc = procedure;
  TFunc<T, R> = reference to function(const x: T): R;
  TFunc = reference to function: Integer;

procedure Q;
begin
  writeln('q');
end;

var
  a: TProc;
  b: TProc<Integer>;
  f: TFunc<Integer, string>;
  n: TFunc;
  list: TArray<TProc>;
  s: string;
begin
  a := Q;
  a();
  b := procedure(const x: Integer) begin writeln('b', x); end;
  b(5);
  f := function(const x: Integer): string begin Str(x, Result); Result := 'f' + Result; end;
  writeln(f(42));
  n := function: Integer begin Result := 3; end;
  Str(n(), s);
  writeln('n', s);
  SetLength(list, 1);
  list[0] := Q;
  list[0]();
end.
