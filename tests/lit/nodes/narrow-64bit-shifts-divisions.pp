// A 64-bit expression stored into a 32-bit (or narrower) variable is
// computed in 32 bits only where that gives the same low bits: a left shift
// only by a count known to stay below 32 (a 32-bit shift uses the count's
// low five bits), a right shift, a div and a mod at the top only of exact
// 32-bit values, not of sums or products that may have carried into the
// high half.
// RUN: rm -rf %t && mkdir -p %t/O0
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -O- -FE%t/O0 -o%t/O0/p.wasm %s
// RUN: wasm-validate %t/O0/p.wasm
// RUN: %wasi-run %t/O0/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$R-}{$Q-}
program narrowshifts;

const
  Seven = QWord(7);

type
  TCount = 0 .. 31;

var
  j: Int64;
  i, k, r: LongInt;
  w, lw: LongWord;
  wd: Word;
  b: Byte;
  c: TCount;
  q: Int64;

procedure Init;
begin
  j := 1;
  i := 1;
  w := 0;
  k := 33;
  c := 3;
end;

procedure Wide;
begin
  w := High(LongWord);
end;

begin
  Init;
  r := (j shl k) and 31;
  q := (j shl k) and 31;
  writeln('and ', r, ' ', q);
  r := (i + w) shl k;
  writeln('shl ', r, ' ', (i + w) shl 33 and $FFFFFFFF, ' ', LongInt((i + w) shl 33));
  wd := (i + w) shl k;
  b := (i + w) shl k;
  writeln('narrower ', wd, ' ', b);
  r := (i + w) shl c;
  writeln('small count ', r);
  // After constant propagation: (0 + 2147483648) shr 33.
  i := 0;
  w := $80000000;
  k := 33;
  r := (i + w) shr k;
  writeln('shr ', r, ' ', LongInt((i + w) shr 1));
  // Sums and products that pass 32 bits before the division.
  Wide;
  lw := (w + Seven) div 2;
  write('div ', lw);
  lw := (w + Seven) mod 1000;
  write(' mod ', lw);
  lw := (w * Seven) div 7;
  writeln(' product ', lw);
end.

// CHECK:and 0 0
// CHECK-NEXT:shl 0 0 0
// CHECK-NEXT:narrower 0 0
// CHECK-NEXT:small count 8
// CHECK-NEXT:shr 0 1073741824
// CHECK-NEXT:div 2147483651 mod 302 product 4294967295
