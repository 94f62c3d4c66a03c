// An operation on a constant whose type the program gave (a cast) folds to
// what the code computes in the operation's type at run time: each line
// prints the folded value and then the same operation on a variable.
// Literals keep the wide arithmetic of constant expressions.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/plain.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=Warning
// RUN: %wasi-run %t/plain.wasm | FileCheck %s --check-prefixes=CHECK,UNCHECKED --match-full-lines
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=Warning
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --check-prefixes=CHECK,UNCHECKED --match-full-lines
// Range checking: the shifts fold without a range error.  A LongWord
// beyond LongInt negated, or a QWord beyond Int64 divided by a negative
// number, is a range error at run time, so those lines are left out.
// RUN: %zek -Cr -dCHECKED -FE%t -FU%t -o%t/cr.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=Warning
// RUN: %wasi-run %t/cr.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
{$mode objzek}
program foldasruntime;

var
  s: ShortInt;
  b: Byte;
  w: LongWord;
  q: QWord;
  i: SmallInt;
  l, k: LongInt;
  f, g: Single;
  d1, d2: Double;

begin
  s := -5;
  b := 200;
  w := 4000000000;
  q := 10000000000000000000;
  i := -300;
  f := 1.5;
  k := 65536;
  writeln('shl ', ShortInt(-5) shl 3, ' ', s shl 3);
  writeln('shl 0 ', ShortInt(-5) shl 0, ' ', s shl 0);
  writeln('shr ', ShortInt(-5) shr 3, ' ', s shr 3);
  writeln('not ', not Byte(200), ' ', not b);
  writeln('longword shl ', LongWord(4000000000) shl 3, ' ', w shl 3);
  writeln('longword mul ', LongWord(4000000000) * 2, ' ', w * 2);
{$ifndef CHECKED}
  writeln('longword neg ', -LongWord(4000000000), ' ', -w);
  writeln('qword div ', QWord(10000000000000000000) div -7, ' ', q div -7);
{$endif}
  writeln('hi ', Hi(SmallInt(-300)), ' ', Hi(i));
  writeln('sqr ', Sqr(LongInt(65536)), ' ', Sqr(k));
  l := LongInt(-1) shl 30;
  writeln('shl 30 ', l);
  d1 := Sqrt(Single(1.5));
  d2 := Sqrt(f);
  writeln('sqrt ', d1:0:15, ' ', d2:0:15);
  d1 := Sqr(Single(1.1));
  g := 1.1;
  d2 := Sqr(g);
  writeln('single sqr ', d1 = d2);
  { Literals: constant expressions in 64 bits. }
  writeln('literal shl ', 1 shl 40, ' ', (-5) shl 3);
  writeln('literal not ', not $FF);
end.
// CHECK:            shl -40 -40
// CHECK-NEXT:       shl 0 -5 -5
// CHECK-NEXT:       shr 536870911 536870911
// CHECK-NEXT:       not 55 55
// CHECK-NEXT:       longword shl 1935228928 1935228928
// CHECK-NEXT:       longword mul 3705032704 3705032704
// UNCHECKED-NEXT:   longword neg 294967296 294967296
// UNCHECKED-NEXT:   qword div 1206677724815650230 1206677724815650230
// CHECK-NEXT:       hi 254 254
// CHECK-NEXT:       sqr 0 0
// CHECK-NEXT:       shl 30 -1073741824
// CHECK-NEXT:       sqrt 1.224744915962219 1.224744915962219
// CHECK-NEXT:       single sqr TRUE
// CHECK-NEXT:       literal shl 1099511627776 -40
// CHECK-NEXT:       literal not -256
