// Inside a generic routine a name under a with statement that names none
// of the known symbols is left to the specialisation, where the with
// expression has its real type: a field of a record, a field and a method
// of a class, nested with statements, a function's result.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/gw.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/gw.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
program genericwith;
{$mode objzek}
type
  TR = record
    x: integer;
  end;
  TPair = record
    x: integer;
    y: string;
  end;
  TBox = class
    x: integer;
    function Twice: integer;
  end;

function TBox.Twice: integer;
begin
  Twice := 2 * x
end;

generic procedure Show<T>(const a: T);
begin
  with a do writeln(x)
end;

generic procedure ShowBoth<T, U>(const a: T; const b: U);
begin
  with a do
    with b do
      writeln(x, ' ', y)
end;

generic function Doubled<T>(a: T): integer;
begin
  with a do Result := Twice + x
end;

var
  r: TR;
  p: TPair;
  b: TBox;
begin
  r.x := 5;
  specialize Show<TR>(r);
  p.x := 7;
  p.y := 'seven';
  specialize Show<TPair>(p);
  specialize ShowBoth<TR, TPair>(r, p);
  b := TBox.Create;
  b.x := 4;
  specialize Show<TBox>(b);
  writeln(specialize Doubled<TBox>(b));
  b.Free
end.
// CHECK:      5
// CHECK-NEXT: 7
// CHECK-NEXT: 7 seven
// CHECK-NEXT: 4
// CHECK-NEXT: 12
