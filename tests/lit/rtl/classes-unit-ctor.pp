// A unit's class constructor runs before the program's statements and its
// class destructor after them, each once, around the unit's own
// initialisation and finalisation.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -Fu%S/Inputs -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/p.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program classes_unit_ctor;

uses classes_unit;

begin
  WriteLn('main program');
  TRegistry.Add('main');
end.

// COMPILE-NOT: not implemented

// CHECK:      class constructor of TRegistry
// CHECK-NEXT: initialization of classes_unit
// CHECK-NEXT: main program
// CHECK-NEXT: finalization of classes_unit
// CHECK-NEXT: class destructor of TRegistry: boot,main
// CHECK-NEXT: exit code 0
