// The runtime library compiled for the legacy native exception mode: a
// program of that mode compiles against it, links with it and runs with its
// unit's initialisation and finalisation.  A unit file of the other mode is
// refused with 10068 in either direction, the system unit's as a program's
// own unit's.
// RUN: rm -rf %t && mkdir -p %t/legacy %t/default %t/src %t/mixed
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -Fu%S/Inputs -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/legacy.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
//
// The library of the default mode, and the legacy one under the default mode.
// RUN: not %zek -vq -n -Fu%rtl -CTLEGACYEXCEPTIONS -Fu%S/Inputs -FE%t/mixed -FU%t/mixed %s \
// RUN:   | FileCheck %s --check-prefix=REFUSED-SYSTEM
// RUN: not %zek -vq -n -Fu%rtl-legacy -Fu%S/Inputs -FE%t/mixed -FU%t/mixed %s \
// RUN:   | FileCheck %s --check-prefix=REFUSED-SYSTEM
//
// The program's unit compiled in the default mode, its source gone.
// RUN: cp %S/Inputs/legacy_unit.pp %t/src/
// RUN: %zek -n -Fu%rtl -FE%t/default -FU%t/default %t/src/legacy_unit.pp
// RUN: rm %t/src/legacy_unit.pp
// RUN: not %zek -vq -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -Fu%t/default -FE%t/mixed -FU%t/mixed %s \
// RUN:   | FileCheck %s --check-prefix=REFUSED-UNIT
program legacy_units;

uses legacy_unit;

begin
  greet('legacy mode');
end.

// COMPILE-NOT: not implemented

// OUT:      unit initialized
// OUT-NEXT: hello, legacy mode
// OUT-NEXT: unit finalized

// REFUSED-SYSTEM: (10068) ZAZ is compiled for another WebAssembly exceptions mode
// REFUSED-SYSTEM: Fatal: (10022) Can't find unit system used by legacy_units

// REFUSED-UNIT: (10068) ZAZ is compiled for another WebAssembly exceptions mode
// REFUSED-UNIT: Fatal: (10022) Can't find unit legacy_unit used by legacy_units
