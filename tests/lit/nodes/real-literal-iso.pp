// With one real type, ISO and Extended Pascal read every real literal as
// Real (a Double): arithmetic with integers and folding of literals keep
// its precision, and epsreal added to 1.0 is seen.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Miso -FE%t -FU%t -o%t/iso.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/iso.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mextendedpascal -FE%t -FU%t -o%t/extpas.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/extpas.wasm | FileCheck %s --check-prefixes=CHECK,EXTPAS --match-full-lines
// COMPILE-NOT: not implemented
program realliteraliso(output);
const
  third = 1.0 / 3.0;
var
  b, h, i: integer;
  x: real;
begin
  b := 12345;
  h := 6789;
  i := 3;
  x := 0.5 * b * h;
  writeln('half product ', x:0:1);
  x := 1.0 / i;
  writeln('reciprocal ', x:0:15);
  x := 16777216.0 + 1;
  writeln('sum ', x:0:1);
  writeln('folded ', third:0:15);
  writeln('compared ', 16777217 > 16777216.0);
  x := 1.0;
  writeln('one third ', x / 3.0:0:15);
{$ifdef ZEK_EXTENDEDPASCAL}
  writeln('epsilon seen ', 1.0 + epsreal > 1.0);
{$endif}
end.
// CHECK:      half product 41905102.5
// CHECK-NEXT: reciprocal 0.333333333333333
// CHECK-NEXT: sum 16777217.0
// CHECK-NEXT: folded 0.333333333333333
// CHECK-NEXT: compared {{true|TRUE}}
// CHECK-NEXT: one third 0.333333333333333
// EXTPAS-NEXT: epsilon seen {{true|TRUE}}
