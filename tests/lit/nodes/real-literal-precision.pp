// A real literal that a Single holds exactly is still a Double: with an
// integer or another literal it is computed and folded in Double; beside a
// Single variable, parameter, field, typed constant or cast the operation
// stays Single.  {$MINFPCONSTPREC 32} and -CF32, where given, make such
// literals Single again; DEFAULT returns to the rule above.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/zek.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/zek.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mtp -FE%t -FU%t -o%t/tp.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/tp.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mobjzek -FE%t -FU%t -o%t/objzek.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/objzek.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mdelphi -FE%t -FU%t -o%t/delphi.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/delphi.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Mmacpas -FE%t -FU%t -o%t/macpas.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/macpas.wasm | FileCheck %s --match-full-lines
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --match-full-lines
// The command line's -CF32 types the first literals Single (the source's
// DEFAULT later ends that); -CF64 and -CFDEFAULT keep them Double.
// RUN: %zek -CF32 -FE%t -FU%t -o%t/cf32.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/cf32.wasm | FileCheck %s --check-prefix=CF32 --match-full-lines
// RUN: %zek -CF64 -FE%t -FU%t -o%t/cf64.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/cf64.wasm | FileCheck %s --check-prefix=CF64 --match-full-lines
// RUN: %zek -CFDEFAULT -FE%t -FU%t -o%t/cfdefault.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/cfdefault.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
program realliteralprecision;

{ Delphi mode computes Single operations in Double unless told otherwise. }
{$EXCESSPRECISION OFF}

type
  TBox = record
    side: Single;
  end;

const
  third = 1.0 / 3.0;
  tc: Single = 3.0;

var
  b, h, i: LongInt;
  d: Double;
  s: Single;
  box: TBox;

function ThirdOf(p: Single): Double;
begin
  ThirdOf := p / 3.0;
end;

begin
  b := 12345;
  h := 6789;
  i := 3;
  d := 0.5 * b * h;
  writeln('half product ', d:0:1);
  d := 1.0 / i;
  writeln('reciprocal ', d:0:15);
  d := 16777216.0 + 1;
  writeln('sum ', d:0:1);
  writeln('folded ', third:0:15);
  d := 1.0 / 3.0;
  writeln('quotient ', d:0:15);
  d := -0.5 * b * h;
  writeln('negated ', d:0:1);
  writeln('compared ', 16777217 > 16777216.0);
  d := sqrt(2.0);
  writeln('root ', d:0:15);
  { Single operands keep their precision. }
  s := 1.0;
  d := s / 3.0;
  writeln('variable ', d:0:15);
  d := ThirdOf(1.0);
  writeln('parameter ', d:0:15);
  box.side := 1.0;
  d := box.side / 3.0;
  writeln('field ', d:0:15);
  d := 1.0 / tc;
  writeln('typed constant ', d:0:15);
  d := Single(1.0) / i;
  writeln('cast ', d:0:15);
  s := 16777216.0;
  d := s + 1.0;
  writeln('single sum ', d:0:1);
{$MINFPCONSTPREC 32}
  d := 0.5 * b * h;
  writeln('given 32 ', d:0:1);
{$MINFPCONSTPREC 64}
  d := 0.5 * b * h;
  writeln('given 64 ', d:0:1);
  s := 1.0;
  d := s / 3.0;
  writeln('given 64 variable ', d:0:15);
{$MINFPCONSTPREC DEFAULT}
  d := 0.5 * b * h;
  writeln('default again ', d:0:1);
end.
// CHECK:      half product 41905102.5
// CHECK-NEXT: reciprocal 0.333333333333333
// CHECK-NEXT: sum 16777217.0
// CHECK-NEXT: folded 0.333333333333333
// CHECK-NEXT: quotient 0.333333333333333
// CHECK-NEXT: negated -41905102.5
// CHECK-NEXT: compared TRUE
// CHECK-NEXT: root 1.414213562373095
// CHECK-NEXT: variable 0.333333343267441
// CHECK-NEXT: parameter 0.333333343267441
// CHECK-NEXT: field 0.333333343267441
// CHECK-NEXT: typed constant 0.333333343267441
// CHECK-NEXT: cast 0.333333343267441
// CHECK-NEXT: single sum 16777216.0
// CHECK-NEXT: given 32 41905104.0
// CHECK-NEXT: given 64 41905102.5
// CHECK-NEXT: given 64 variable 0.333333333333333
// CHECK-NEXT: default again 41905102.5
// CF32:      half product 41905104.0
// CF32-NEXT: reciprocal 0.333333343267441
// CF32-NEXT: sum 16777216.0
// CF32-NEXT: folded 0.333333343267441
// CF32-NEXT: quotient 0.333333343267441
// CF32-NEXT: negated -41905104.0
// CF32-NEXT: compared FALSE
// CF32:      default again 41905102.5
// CF64:      half product 41905102.5
// CF64:      variable 0.333333333333333
// CF64-NEXT: parameter 0.333333333333333
// CF64:      default again 41905102.5
