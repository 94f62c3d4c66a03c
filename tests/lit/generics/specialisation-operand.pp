// In Delphi mode a specialisation that opens an expression, with the
// member access and call after it, is the leftmost operand of the
// operators that follow it at every precedence level: additive,
// multiplicative and comparison operators, and several of them in a row.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: Error
// COMPILE-NOT: Fatal
{$mode delphi}
program specialisationoperand;

type
  TBox<T> = record
    V: T;
    class function Make(a: T): TBox<T>; static;
    class operator Add(const a, b: TBox<T>): TBox<T>;
  end;

class function TBox<T>.Make(a: T): TBox<T>;
begin
  Result.V := a;
end;

class operator TBox<T>.Add(const a, b: TBox<T>): TBox<T>;
begin
  Result.V := a.V + b.V;
end;

var
  i: Integer;
  b: TBox<Integer>;
  ok: Boolean;

begin
  i := TBox<Integer>.Make(1).V + 5;
  Writeln(i);
  i := TBox<Integer>.Make(3).V * 4 - 2;
  Writeln(i);
  b := TBox<Integer>.Make(10) + TBox<Integer>.Make(20) + TBox<Integer>.Make(30);
  Writeln(b.V);
  ok := TBox<Integer>.Make(2).V + 1 = 3;
  Writeln(ok);
  if TBox<Integer>.Make(7).V div 2 > 2 then
    Writeln('greater');
  Writeln(TBox<string>.Make('ab').V + 'cd');
end.

// CHECK:6
// CHECK-NEXT:10
// CHECK-NEXT:60
// CHECK-NEXT:TRUE
// CHECK-NEXT:greater
// CHECK-NEXT:abcd
