// The rotations, arithmetic shifts, bit scans and byte swaps of the system
// unit, on values known only at run time and on constants (which the
// compiler folds): each width with and without a count, a count as wide as
// the value, the sign of negative values under Sar, and 255 from a bit
// scan of 0.  The same results with range and overflow checks on.
// RUN: rm -rf %t && mkdir -p %t/plain %t/checked
// RUN: %zek -vq -FE%t/plain %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %zek -vq -Cr -Co -FE%t/checked %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/plain/bit-rotate-routines.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// RUN: sh -c '%wasi-run %t/checked/bit-rotate-routines.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      rol 3 24 3 24 3 24 3 24
// CHECK-NEXT: ror 192 24 49152 6144 3221225472 402653184 13835058055282163712 1729382256910270464
// CHECK-NEXT: full 129 32769 165 165
// CHECK-NEXT: const 3 192 402653184 9223372036854775808 24
// CHECK-NEXT: sar -4 -2 -500 -63 -50000 -6250 -5000000000 -625000000
// CHECK-NEXT: sar+ 4 2 62 0
// CHECK-NEXT: sar const -4 -1 -1
// CHECK-NEXT: bsf 3 8 20 40
// CHECK-NEXT: bsr 5 9 23 40
// CHECK-NEXT: zero 255 255 255 255 255 255 255 255
// CHECK-NEXT: top 7 15 31 63
// CHECK-NEXT: swap 13330 -257 2018915346 16777216 578437695752307201 72057594037927936
// CHECK-NEXT: swap twice 4660 305419896
// CHECK-NEXT: exit code 0
program bitroutines;
{$mode objzek}
var
  b: Byte;
  w: Word;
  d: DWord;
  q: QWord;
  si: ShortInt;
  sm: SmallInt;
  li: LongInt;
  i6: Int64;
  n: Byte;
begin
  b := $81; w := $8001; d := $80000001; q := QWord($8000000000000001); n := 4;
  writeln('rol ', RolByte(b), ' ', RolByte(b, n), ' ', RolWord(w), ' ', RolWord(w, n), ' ',
    RolDWord(d), ' ', RolDWord(d, n), ' ', RolQWord(q), ' ', RolQWord(q, n));
  writeln('ror ', RorByte(b), ' ', RorByte(b, n), ' ', RorWord(w), ' ', RorWord(w, n), ' ',
    RorDWord(d), ' ', RorDWord(d, n), ' ', RorQWord(q), ' ', RorQWord(q, n));
  { A count of the full width leaves the value as it is; 12 on a Byte is 4. }
  n := 8;
  b := $81;
  write('full ', RolByte(b, n), ' ');
  n := 16;
  w := $8001;
  write(RorWord(w, n), ' ');
  n := 12;
  b := $5A;
  writeln(RolByte(b, n), ' ', RorByte(b, n));
  writeln('const ', RolByte($81), ' ', RorByte($81), ' ', RorDWord($80000001, 4), ' ',
    RolQWord(1, 63), ' ', RolByte($81, 12));
  si := -8; sm := -1000; li := -100000; i6 := -10000000000; n := 4;
  writeln('sar ', SarShortint(si), ' ', SarShortint(si, 2), ' ', SarSmallint(sm), ' ',
    SarSmallint(sm, n), ' ', SarLongint(li), ' ', SarLongint(li, n), ' ', SarInt64(i6), ' ',
    SarInt64(i6, n));
  si := 8; sm := 1000; li := 1;
  writeln('sar+ ', SarShortint(si), ' ', SarShortint(si, 2), ' ', SarSmallint(sm, n), ' ',
    SarLongint(li));
  writeln('sar const ', SarShortint(-8, 1), ' ', SarInt64(-1, 63), ' ', SarLongint(-1));
  b := $28; w := $0300; d := $00F00000; q := QWord(1) shl 40;
  writeln('bsf ', BsfByte(b), ' ', BsfWord(w), ' ', BsfDWord(d), ' ', BsfQWord(q));
  writeln('bsr ', BsrByte(b), ' ', BsrWord(w), ' ', BsrDWord(d), ' ', BsrQWord(q));
  b := 0; w := 0; d := 0; q := 0;
  writeln('zero ', BsfByte(b), ' ', BsrByte(b), ' ', BsfWord(w), ' ', BsrWord(w), ' ',
    BsfDWord(d), ' ', BsrDWord(d), ' ', BsfQWord(q), ' ', BsrQWord(q));
  b := $FF; w := $FFFF; d := $FFFFFFFF; q := not QWord(0);
  writeln('top ', BsrByte(b), ' ', BsrWord(w), ' ', BsrDWord(d), ' ', BsrQWord(q));
  writeln('swap ', SwapEndian(Word($1234)), ' ', SwapEndian(SmallInt(-2)), ' ',
    SwapEndian(DWord($12345678)), ' ', SwapEndian(LongInt(1)), ' ',
    SwapEndian(QWord($0102030405060708)), ' ', SwapEndian(Int64(1)));
  w := $1234; d := $12345678;
  writeln('swap twice ', SwapEndian(SwapEndian(w)), ' ', SwapEndian(SwapEndian(d)));
end.
