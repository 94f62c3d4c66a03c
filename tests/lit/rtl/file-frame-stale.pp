// A local typed file after a routine that left the pattern of a closed
// file's mode word in the stack: Rewrite opens a scratch file of its own,
// and nothing of the file reaches the standard output, in the default
// exception mode and in the legacy one.
// RUN: rm -rf %t && mkdir -p %t/bf %t/legacy
// RUN: %zek -Xe -Miso -FE%t/bf -FU%t/bf -o%t/bf.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/bf.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -Xe -Miso -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t/legacy -FU%t/legacy -o%t/legacy.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/legacy.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: not implemented
program p(output); procedure a; var r: array[1..400] of integer; k: integer; begin for k := 1 to 400 do r[k] := 0; for k := 0 to 49 do r[8*k+3] := -10320; writeln('a done') end; procedure b; var f: file of char; begin rewrite(f); f^ := 'X'; put(f); f^ := 'Y'; put(f); writeln('b done') end; begin a; b end.
// CHECK:a done
// CHECK-NEXT:b done
// CHECK-NEXT:exit code 0
