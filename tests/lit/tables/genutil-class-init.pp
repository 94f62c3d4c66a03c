// A unit's class constructors run when the unit is initialised, before the
// program, and its class destructors when it is finalised, also for a unit
// without initialization and finalization sections; the same for a type
// of the program itself, whose constructor runs after the unit's.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm -Fu%S/Inputs %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      class constructor
// CHECK-NEXT: program class constructor
// CHECK-NEXT: main 42
// CHECK-NEXT: program class destructor
// CHECK-NEXT: class destructor 43
{$mode delphi}
program classinit;
uses genutilclass;
type
  TOwn = record
    class constructor Create;
    class destructor Destroy;
  end;
class constructor TOwn.Create;
begin
  WriteLn('program class constructor');
end;
class destructor TOwn.Destroy;
begin
  WriteLn('program class destructor');
end;
begin
  WriteLn('main ', TCounter.n);
  TCounter.n := 43;
end.
