// A unit's class constructor runs before the program's statements and its
// class destructor after them, each once, around the unit's own
// initialisation and finalisation.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Fu%S/Inputs -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %link-rtl -o %t/p.wasm %t/classes-unit-ctor.o %t/classes_unit.o
// RUN: sh -c '%wasi-run %t/p.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program classes_unit_ctor;

uses classes_unit;

begin
  WriteLn('main program');
  TRegistry.Add('main');
end.

// COMPILE: Linking is not implemented yet

// CHECK:      class constructor of TRegistry
// CHECK-NEXT: initialization of classes_unit
// CHECK-NEXT: main program
// CHECK-NEXT: finalization of classes_unit
// CHECK-NEXT: class destructor of TRegistry: boot,main
// CHECK-NEXT: exit code 0
