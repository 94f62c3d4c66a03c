// A cast of a boolean to an integer type reads the boolean's storage as an
// integer of its size (signed for ByteBool, WordBool, LongBool and QWordBool,
// whose True is -1) and converts that to the target type: narrower or of
// other signedness it is cut (Byte of True is 255, Word of a LongBool True
// 65535), and what is then done with it (widening for a sum, for Write)
// starts from the cut value.  Each line prints variables, function results
// and comparisons, then the same casts of constants, which fold.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -O- -FE%t -FU%t -o%t/o0.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/o0.wasm | FileCheck %s --match-full-lines
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
{$mode objzek}
program booltointcasts;

function GetBB: ByteBool; begin GetBB := True; end;
function GetWB: WordBool; begin GetWB := True; end;
function GetLB: LongBool; begin GetLB := True; end;

var
  bb: ByteBool;
  wb: WordBool;
  lb: LongBool;
  qb: QWordBool;
  b: Boolean;
  li: LongInt;
  lbi: LongBool absolute li;
  sm: SmallInt;
  wbs: WordBool absolute sm;
  x, y: LongInt;
  b8: Byte;
  w16: Word;

begin
  bb := True; wb := True; lb := True; qb := True; b := True; x := 1; y := 2;
  // CHECK:      bytebool 255 -1 65535 -1 4294967295 -1 18446744073709551615 -1
  writeln('bytebool ', Byte(bb), ' ', ShortInt(bb), ' ', Word(bb), ' ', SmallInt(bb), ' ',
    LongWord(bb), ' ', LongInt(bb), ' ', QWord(bb), ' ', Int64(bb));
  // CHECK-NEXT: wordbool 255 -1 65535 -1 4294967295 -1 18446744073709551615 -1
  writeln('wordbool ', Byte(wb), ' ', ShortInt(wb), ' ', Word(wb), ' ', SmallInt(wb), ' ',
    LongWord(wb), ' ', LongInt(wb), ' ', QWord(wb), ' ', Int64(wb));
  // CHECK-NEXT: longbool 255 -1 65535 -1 4294967295 -1 18446744073709551615 -1
  writeln('longbool ', Byte(lb), ' ', ShortInt(lb), ' ', Word(lb), ' ', SmallInt(lb), ' ',
    LongWord(lb), ' ', LongInt(lb), ' ', QWord(lb), ' ', Int64(lb));
  // CHECK-NEXT: qwordbool 255 -1 65535 -1 4294967295 -1 18446744073709551615 -1
  writeln('qwordbool ', Byte(qb), ' ', ShortInt(qb), ' ', Word(qb), ' ', SmallInt(qb), ' ',
    LongWord(qb), ' ', LongInt(qb), ' ', QWord(qb), ' ', Int64(qb));
  // CHECK-NEXT: results 255 65535 255 65535 255 65535 4294967295 -1
  writeln('results ', Byte(GetBB), ' ', Word(GetBB), ' ', Byte(GetWB), ' ', Word(GetWB), ' ',
    Byte(GetLB), ' ', Word(GetLB), ' ', LongWord(GetLB), ' ', LongInt(GetLB));
  // CHECK-NEXT: sums 256 65536 65536 2
  writeln('sums ', Byte(bb) + 1, ' ', Word(wb) + 1, ' ', Word(lb) + 1, ' ', Byte(b) + 1);
  b8 := Byte(bb); w16 := Word(lb);
  // CHECK-NEXT: stored 255 65535
  writeln('stored ', b8, ' ', w16);
  // True with other bits than all ones: only the cast's own bits are kept.
  li := $10000;
  // CHECK-NEXT: longbool $10000 0 65536 1 0 65536
  writeln('longbool $10000 ', Word(lbi), ' ', LongWord(lbi), ' ', Word(lbi) + 1, ' ',
    SmallInt(lbi), ' ', Int64(lbi));
  sm := -300;
  // CHECK-NEXT: wordbool -300 212 -44 65236 -300 4294966996 18446744073709551316
  writeln('wordbool -300 ', Byte(wbs), ' ', ShortInt(wbs), ' ', Word(wbs), ' ', LongInt(wbs), ' ',
    LongWord(wbs), ' ', QWord(wbs));
  // CHECK-NEXT: comparisons 1 2 -1 255
  writeln('comparisons ', Byte(x < y), ' ', Word(x < y) + 1, ' ', LongInt(ByteBool(x < y)), ' ',
    Byte(ByteBool(x < y)) + 0);
  // CHECK-NEXT: constants 255 -1 65535 65535 4294967295 256 65536
  writeln('constants ', Byte(ByteBool(True)), ' ', ShortInt(ByteBool(True)), ' ',
    Word(ByteBool(True)), ' ', Word(LongBool(True)), ' ', LongWord(ByteBool(True)), ' ',
    Byte(ByteBool(True)) + 1, ' ', Word(LongBool(True)) + 1);
end.
