// Swap of a constant folds to what Swap of a variable holding the same value
// gives: the halves of the argument's width exchanged, also for a negative
// SmallInt, LongInt or Int64 and for an unsigned value whose low half has its
// top bit set.  Each line prints the folded values, then the same on
// variables.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/plain.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=Warning
// RUN: %wasi-run %t/plain.wasm | FileCheck %s --match-full-lines
// RUN: %zek -Cr -O3 -FE%t -FU%t -o%t/cr.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not=Warning
// RUN: %wasi-run %t/cr.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
{$mode objzek}
program swapconstants;

const
  negative = -2;
  small = 200;

var
  sh: ShortInt;
  b: Byte;
  sm: SmallInt;
  w: Word;
  li: LongInt;
  lw: LongWord;
  i6: Int64;
  q: QWord;

begin
  // CHECK:      16 -257 51200 -257 511 128 13330
  writeln('16 ', Swap(negative), ' ', Swap(small), ' ', Swap(SmallInt(-2)), ' ',
    Swap(Word($FF01)), ' ', Swap(SmallInt(-32768)), ' ', Swap(Word($1234)));
  sh := negative; b := small; sm := -2; w := $FF01;
  write('16 ', Swap(sh), ' ', Swap(b), ' ', Swap(sm), ' ', Swap(w), ' ');
  sm := -32768; w := $1234;
  writeln(Swap(sm), ' ', Swap(w));
  // CHECK-NEXT: 16 -257 51200 -257 511 128 13330
  // CHECK-NEXT: 32 -65537 98304 -2147450881 32768
  writeln('32 ', Swap(LongInt(-2)), ' ', Swap(LongWord($80000001)), ' ',
    Swap(LongInt($7FFF8000)), ' ', Swap(LongInt(-2147483648)));
  li := -2; lw := $80000001;
  write('32 ', Swap(li), ' ', Swap(lw), ' ');
  li := $7FFF8000; write(Swap(li), ' ');
  li := -2147483648; writeln(Swap(li));
  // CHECK-NEXT: 32 -65537 98304 -2147450881 32768
  // CHECK-NEXT: 64 9920249030613615975 -4294967297 -9223372034707292161 4294967295
  writeln('64 ', Swap(QWord($0123456789ABCDEF)), ' ', Swap(Int64(-2)), ' ',
    Swap(Int64($7FFFFFFF80000000)), ' ', Swap(QWord($FFFFFFFF00000000)));
  q := $0123456789ABCDEF; i6 := -2;
  write('64 ', Swap(q), ' ', Swap(i6), ' ');
  i6 := $7FFFFFFF80000000; q := $FFFFFFFF00000000;
  writeln(Swap(i6), ' ', Swap(q));
  // CHECK-NEXT: 64 9920249030613615975 -4294967297 -9223372034707292161 4294967295
end.
