// Rotations in every width: Rol and Ror of Byte, Word, DWord and QWord, as
// functions and in place, by a count known only at run time and by literal
// counts, on locals, globals and record fields, each checked against the
// rotation built from shifts of a QWord.  The in-place forms are the
// built-ins 92 and 93, which must rotate in the variable's own width (a
// 32-bit rotation of a Byte or Word lost the bits that left its top), and
// whose QWord forms, like the in-place shifts of 64-bit values, take a
// count held in a 32-bit register.
// RUN: rm -rf %t && mkdir -p %t/o1 %t/o3
// RUN: %zek -vq -O1 -FE%t/o1 %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %zek -vq -O3 -FE%t/o3 %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/o1/rotate-widths.wasm | FileCheck %s --match-full-lines
// RUN: %wasi-run %t/o3/rotate-widths.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      in place 3 3 3 3 192 49152 3221225472 13835058055282163712
// CHECK-NEXT: signed 3 -64 3 -16384
// CHECK-NEXT: fields 3 49152 11
// CHECK-NEXT: shift64 68719476736 4096 -4096
// CHECK-NEXT: wrong 0
// CHECK-NEXT: checked 552
program rotatewidths;

procedure RolInB(var Value: Byte; Count: LongInt); internproc: 92;
procedure RorInB(var Value: Byte; Count: LongInt); internproc: 93;
procedure RolInW(var Value: Word; Count: LongInt); internproc: 92;
procedure RorInW(var Value: Word; Count: LongInt); internproc: 93;
procedure RolInD(var Value: DWord; Count: LongInt); internproc: 92;
procedure RorInD(var Value: DWord; Count: LongInt); internproc: 93;
procedure RolInQ(var Value: QWord; Count: LongInt); internproc: 92;
procedure RorInQ(var Value: QWord; Count: LongInt); internproc: 93;
procedure ShlInQ(var Value: QWord; Count: LongInt); internproc: 90;
procedure ShrInQ(var Value: QWord; Count: LongInt); internproc: 91;
procedure SarInI(var Value: Int64; Count: LongInt); internproc: 89;
procedure RolInSI(var Value: ShortInt; Count: LongInt); internproc: 92;
procedure RorInSI(var Value: ShortInt; Count: LongInt); internproc: 93;
procedure RolInSM(var Value: SmallInt; Count: LongInt); internproc: 92;
procedure RorInSM(var Value: SmallInt; Count: LongInt); internproc: 93;

type
  TFields = record
    tag: Byte;
    b: Byte;
    w: Word;
  end;

var
  wrong, checked: LongInt;
  gb: Byte;
  gw: Word;
  gd: DWord;
  gq: QWord;
  fields: TFields;

{ The rotation of the low Bits bits of V by N, from shifts. }
function Expected(V: QWord; Bits, N: LongInt; Left: Boolean): QWord;
var
  mask: QWord;
begin
  if Bits = 64 then mask := not QWord(0) else mask := (QWord(1) shl Bits) - 1;
  V := V and mask;
  N := N mod Bits;
  if N = 0 then
    Expected := V
  else if Left then
    Expected := ((V shl N) or (V shr (Bits - N))) and mask
  else
    Expected := ((V shr N) or (V shl (Bits - N))) and mask;
end;

procedure Check(const What: string; Bits, N: LongInt; Left: Boolean; V, Got: QWord);
var
  want: QWord;
begin
  Inc(checked);
  want := Expected(V, Bits, N, Left);
  if Got <> want then
  begin
    Inc(wrong);
    writeln('wrong ', What, ' by ', N, ': ', Got, ' instead of ', want);
  end;
end;

{ Counts known at run time: 0, 1, width - 1, width, width + 1, 2 * width + 3. }
procedure ByCount(N: LongInt);
var
  b: Byte; w: Word; d: DWord; q: QWord;
begin
  b := $A5; b := RolByte(b, N); Check('RolByte', 8, N, True, $A5, b);
  b := $A5; RolInB(b, N); Check('RolInB local', 8, N, True, $A5, b);
  gb := $A5; RolInB(gb, N); Check('RolInB global', 8, N, True, $A5, gb);
  b := $A5; b := RorByte(b, N); Check('RorByte', 8, N, False, $A5, b);
  b := $A5; RorInB(b, N); Check('RorInB local', 8, N, False, $A5, b);
  gb := $A5; RorInB(gb, N); Check('RorInB global', 8, N, False, $A5, gb);
  w := $F00D; w := RolWord(w, N); Check('RolWord', 16, N, True, $F00D, w);
  w := $F00D; RolInW(w, N); Check('RolInW local', 16, N, True, $F00D, w);
  gw := $F00D; RolInW(gw, N); Check('RolInW global', 16, N, True, $F00D, gw);
  w := $F00D; w := RorWord(w, N); Check('RorWord', 16, N, False, $F00D, w);
  w := $F00D; RorInW(w, N); Check('RorInW local', 16, N, False, $F00D, w);
  gw := $F00D; RorInW(gw, N); Check('RorInW global', 16, N, False, $F00D, gw);
  d := $12345678; d := RolDWord(d, N); Check('RolDWord', 32, N, True, $12345678, d);
  d := $12345678; RolInD(d, N); Check('RolInD local', 32, N, True, $12345678, d);
  gd := $12345678; RolInD(gd, N); Check('RolInD global', 32, N, True, $12345678, gd);
  d := $12345678; d := RorDWord(d, N); Check('RorDWord', 32, N, False, $12345678, d);
  d := $12345678; RorInD(d, N); Check('RorInD local', 32, N, False, $12345678, d);
  gd := $12345678; RorInD(gd, N); Check('RorInD global', 32, N, False, $12345678, gd);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, N); Check('RolQWord', 64, N, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, N); Check('RolInQ local', 64, N, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, N); Check('RolInQ global', 64, N, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, N); Check('RorQWord', 64, N, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, N); Check('RorInQ local', 64, N, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, N); Check('RorInQ global', 64, N, False, QWord($0123456789ABCDEF), gq);
end;

{ Literal counts, which the code generator reduces itself. }
procedure ByLiteral;
var
  b: Byte; w: Word; d: DWord; q: QWord;
begin
  b := $A5; RolInB(b, 0); Check('RolInB local', 8, 0, True, $A5, b);
  gb := $A5; RolInB(gb, 0); Check('RolInB global', 8, 0, True, $A5, gb);
  b := $A5; b := RolByte(b, 0); Check('RolByte', 8, 0, True, $A5, b);
  b := $A5; RorInB(b, 0); Check('RorInB local', 8, 0, False, $A5, b);
  gb := $A5; RorInB(gb, 0); Check('RorInB global', 8, 0, False, $A5, gb);
  b := $A5; b := RorByte(b, 0); Check('RorByte', 8, 0, False, $A5, b);
  b := $A5; RolInB(b, 1); Check('RolInB local', 8, 1, True, $A5, b);
  gb := $A5; RolInB(gb, 1); Check('RolInB global', 8, 1, True, $A5, gb);
  b := $A5; b := RolByte(b, 1); Check('RolByte', 8, 1, True, $A5, b);
  b := $A5; RorInB(b, 1); Check('RorInB local', 8, 1, False, $A5, b);
  gb := $A5; RorInB(gb, 1); Check('RorInB global', 8, 1, False, $A5, gb);
  b := $A5; b := RorByte(b, 1); Check('RorByte', 8, 1, False, $A5, b);
  b := $A5; RolInB(b, 7); Check('RolInB local', 8, 7, True, $A5, b);
  gb := $A5; RolInB(gb, 7); Check('RolInB global', 8, 7, True, $A5, gb);
  b := $A5; b := RolByte(b, 7); Check('RolByte', 8, 7, True, $A5, b);
  b := $A5; RorInB(b, 7); Check('RorInB local', 8, 7, False, $A5, b);
  gb := $A5; RorInB(gb, 7); Check('RorInB global', 8, 7, False, $A5, gb);
  b := $A5; b := RorByte(b, 7); Check('RorByte', 8, 7, False, $A5, b);
  b := $A5; RolInB(b, 8); Check('RolInB local', 8, 8, True, $A5, b);
  gb := $A5; RolInB(gb, 8); Check('RolInB global', 8, 8, True, $A5, gb);
  b := $A5; b := RolByte(b, 8); Check('RolByte', 8, 8, True, $A5, b);
  b := $A5; RorInB(b, 8); Check('RorInB local', 8, 8, False, $A5, b);
  gb := $A5; RorInB(gb, 8); Check('RorInB global', 8, 8, False, $A5, gb);
  b := $A5; b := RorByte(b, 8); Check('RorByte', 8, 8, False, $A5, b);
  b := $A5; RolInB(b, 9); Check('RolInB local', 8, 9, True, $A5, b);
  gb := $A5; RolInB(gb, 9); Check('RolInB global', 8, 9, True, $A5, gb);
  b := $A5; b := RolByte(b, 9); Check('RolByte', 8, 9, True, $A5, b);
  b := $A5; RorInB(b, 9); Check('RorInB local', 8, 9, False, $A5, b);
  gb := $A5; RorInB(gb, 9); Check('RorInB global', 8, 9, False, $A5, gb);
  b := $A5; b := RorByte(b, 9); Check('RorByte', 8, 9, False, $A5, b);
  b := $A5; RolInB(b, 19); Check('RolInB local', 8, 19, True, $A5, b);
  gb := $A5; RolInB(gb, 19); Check('RolInB global', 8, 19, True, $A5, gb);
  b := $A5; b := RolByte(b, 19); Check('RolByte', 8, 19, True, $A5, b);
  b := $A5; RorInB(b, 19); Check('RorInB local', 8, 19, False, $A5, b);
  gb := $A5; RorInB(gb, 19); Check('RorInB global', 8, 19, False, $A5, gb);
  b := $A5; b := RorByte(b, 19); Check('RorByte', 8, 19, False, $A5, b);
  w := $F00D; RolInW(w, 0); Check('RolInW local', 16, 0, True, $F00D, w);
  gw := $F00D; RolInW(gw, 0); Check('RolInW global', 16, 0, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 0); Check('RolWord', 16, 0, True, $F00D, w);
  w := $F00D; RorInW(w, 0); Check('RorInW local', 16, 0, False, $F00D, w);
  gw := $F00D; RorInW(gw, 0); Check('RorInW global', 16, 0, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 0); Check('RorWord', 16, 0, False, $F00D, w);
  w := $F00D; RolInW(w, 1); Check('RolInW local', 16, 1, True, $F00D, w);
  gw := $F00D; RolInW(gw, 1); Check('RolInW global', 16, 1, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 1); Check('RolWord', 16, 1, True, $F00D, w);
  w := $F00D; RorInW(w, 1); Check('RorInW local', 16, 1, False, $F00D, w);
  gw := $F00D; RorInW(gw, 1); Check('RorInW global', 16, 1, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 1); Check('RorWord', 16, 1, False, $F00D, w);
  w := $F00D; RolInW(w, 15); Check('RolInW local', 16, 15, True, $F00D, w);
  gw := $F00D; RolInW(gw, 15); Check('RolInW global', 16, 15, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 15); Check('RolWord', 16, 15, True, $F00D, w);
  w := $F00D; RorInW(w, 15); Check('RorInW local', 16, 15, False, $F00D, w);
  gw := $F00D; RorInW(gw, 15); Check('RorInW global', 16, 15, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 15); Check('RorWord', 16, 15, False, $F00D, w);
  w := $F00D; RolInW(w, 16); Check('RolInW local', 16, 16, True, $F00D, w);
  gw := $F00D; RolInW(gw, 16); Check('RolInW global', 16, 16, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 16); Check('RolWord', 16, 16, True, $F00D, w);
  w := $F00D; RorInW(w, 16); Check('RorInW local', 16, 16, False, $F00D, w);
  gw := $F00D; RorInW(gw, 16); Check('RorInW global', 16, 16, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 16); Check('RorWord', 16, 16, False, $F00D, w);
  w := $F00D; RolInW(w, 17); Check('RolInW local', 16, 17, True, $F00D, w);
  gw := $F00D; RolInW(gw, 17); Check('RolInW global', 16, 17, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 17); Check('RolWord', 16, 17, True, $F00D, w);
  w := $F00D; RorInW(w, 17); Check('RorInW local', 16, 17, False, $F00D, w);
  gw := $F00D; RorInW(gw, 17); Check('RorInW global', 16, 17, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 17); Check('RorWord', 16, 17, False, $F00D, w);
  w := $F00D; RolInW(w, 35); Check('RolInW local', 16, 35, True, $F00D, w);
  gw := $F00D; RolInW(gw, 35); Check('RolInW global', 16, 35, True, $F00D, gw);
  w := $F00D; w := RolWord(w, 35); Check('RolWord', 16, 35, True, $F00D, w);
  w := $F00D; RorInW(w, 35); Check('RorInW local', 16, 35, False, $F00D, w);
  gw := $F00D; RorInW(gw, 35); Check('RorInW global', 16, 35, False, $F00D, gw);
  w := $F00D; w := RorWord(w, 35); Check('RorWord', 16, 35, False, $F00D, w);
  d := $12345678; RolInD(d, 0); Check('RolInD local', 32, 0, True, $12345678, d);
  gd := $12345678; RolInD(gd, 0); Check('RolInD global', 32, 0, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 0); Check('RolDWord', 32, 0, True, $12345678, d);
  d := $12345678; RorInD(d, 0); Check('RorInD local', 32, 0, False, $12345678, d);
  gd := $12345678; RorInD(gd, 0); Check('RorInD global', 32, 0, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 0); Check('RorDWord', 32, 0, False, $12345678, d);
  d := $12345678; RolInD(d, 1); Check('RolInD local', 32, 1, True, $12345678, d);
  gd := $12345678; RolInD(gd, 1); Check('RolInD global', 32, 1, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 1); Check('RolDWord', 32, 1, True, $12345678, d);
  d := $12345678; RorInD(d, 1); Check('RorInD local', 32, 1, False, $12345678, d);
  gd := $12345678; RorInD(gd, 1); Check('RorInD global', 32, 1, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 1); Check('RorDWord', 32, 1, False, $12345678, d);
  d := $12345678; RolInD(d, 31); Check('RolInD local', 32, 31, True, $12345678, d);
  gd := $12345678; RolInD(gd, 31); Check('RolInD global', 32, 31, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 31); Check('RolDWord', 32, 31, True, $12345678, d);
  d := $12345678; RorInD(d, 31); Check('RorInD local', 32, 31, False, $12345678, d);
  gd := $12345678; RorInD(gd, 31); Check('RorInD global', 32, 31, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 31); Check('RorDWord', 32, 31, False, $12345678, d);
  d := $12345678; RolInD(d, 32); Check('RolInD local', 32, 32, True, $12345678, d);
  gd := $12345678; RolInD(gd, 32); Check('RolInD global', 32, 32, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 32); Check('RolDWord', 32, 32, True, $12345678, d);
  d := $12345678; RorInD(d, 32); Check('RorInD local', 32, 32, False, $12345678, d);
  gd := $12345678; RorInD(gd, 32); Check('RorInD global', 32, 32, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 32); Check('RorDWord', 32, 32, False, $12345678, d);
  d := $12345678; RolInD(d, 33); Check('RolInD local', 32, 33, True, $12345678, d);
  gd := $12345678; RolInD(gd, 33); Check('RolInD global', 32, 33, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 33); Check('RolDWord', 32, 33, True, $12345678, d);
  d := $12345678; RorInD(d, 33); Check('RorInD local', 32, 33, False, $12345678, d);
  gd := $12345678; RorInD(gd, 33); Check('RorInD global', 32, 33, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 33); Check('RorDWord', 32, 33, False, $12345678, d);
  d := $12345678; RolInD(d, 67); Check('RolInD local', 32, 67, True, $12345678, d);
  gd := $12345678; RolInD(gd, 67); Check('RolInD global', 32, 67, True, $12345678, gd);
  d := $12345678; d := RolDWord(d, 67); Check('RolDWord', 32, 67, True, $12345678, d);
  d := $12345678; RorInD(d, 67); Check('RorInD local', 32, 67, False, $12345678, d);
  gd := $12345678; RorInD(gd, 67); Check('RorInD global', 32, 67, False, $12345678, gd);
  d := $12345678; d := RorDWord(d, 67); Check('RorDWord', 32, 67, False, $12345678, d);
  q := QWord($0123456789ABCDEF); RolInQ(q, 0); Check('RolInQ local', 64, 0, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 0); Check('RolInQ global', 64, 0, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 0); Check('RolQWord', 64, 0, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 0); Check('RorInQ local', 64, 0, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 0); Check('RorInQ global', 64, 0, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 0); Check('RorQWord', 64, 0, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, 1); Check('RolInQ local', 64, 1, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 1); Check('RolInQ global', 64, 1, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 1); Check('RolQWord', 64, 1, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 1); Check('RorInQ local', 64, 1, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 1); Check('RorInQ global', 64, 1, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 1); Check('RorQWord', 64, 1, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, 63); Check('RolInQ local', 64, 63, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 63); Check('RolInQ global', 64, 63, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 63); Check('RolQWord', 64, 63, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 63); Check('RorInQ local', 64, 63, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 63); Check('RorInQ global', 64, 63, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 63); Check('RorQWord', 64, 63, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, 64); Check('RolInQ local', 64, 64, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 64); Check('RolInQ global', 64, 64, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 64); Check('RolQWord', 64, 64, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 64); Check('RorInQ local', 64, 64, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 64); Check('RorInQ global', 64, 64, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 64); Check('RorQWord', 64, 64, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, 65); Check('RolInQ local', 64, 65, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 65); Check('RolInQ global', 64, 65, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 65); Check('RolQWord', 64, 65, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 65); Check('RorInQ local', 64, 65, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 65); Check('RorInQ global', 64, 65, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 65); Check('RorQWord', 64, 65, False, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RolInQ(q, 131); Check('RolInQ local', 64, 131, True, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RolInQ(gq, 131); Check('RolInQ global', 64, 131, True, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RolQWord(q, 131); Check('RolQWord', 64, 131, True, QWord($0123456789ABCDEF), q);
  q := QWord($0123456789ABCDEF); RorInQ(q, 131); Check('RorInQ local', 64, 131, False, QWord($0123456789ABCDEF), q);
  gq := QWord($0123456789ABCDEF); RorInQ(gq, 131); Check('RorInQ global', 64, 131, False, QWord($0123456789ABCDEF), gq);
  q := QWord($0123456789ABCDEF); q := RorQWord(q, 131); Check('RorQWord', 64, 131, False, QWord($0123456789ABCDEF), q);
end;

var
  n: LongInt;
  b: Byte; w: Word; d: DWord; q: QWord;
  si: ShortInt; sm: SmallInt; i6: Int64;
begin
  wrong := 0;
  checked := 0;
  b := $81; w := $8001; d := $80000001; q := QWord($8000000000000001);
  RolInB(b, 1); RolInW(w, 1); RolInD(d, 1); RolInQ(q, 1);
  write('in place ', b, ' ', w, ' ', d, ' ', q);
  b := $81; w := $8001; d := $80000001; q := QWord($8000000000000001);
  RorInB(b, 1); RorInW(w, 1); RorInD(d, 1); RorInQ(q, 1);
  writeln(' ', b, ' ', w, ' ', d, ' ', q);
  { The sign bit comes round to bit 0, the low bit to the sign. }
  si := -127; sm := -32767;
  RolInSI(si, 1);
  write('signed ', si);
  si := -127;
  RorInSI(si, 1);
  write(' ', si);
  RolInSM(sm, 1);
  write(' ', sm);
  sm := -32767;
  RorInSM(sm, 1);
  writeln(' ', sm);
  fields.tag := 7; fields.b := $81; fields.w := $8001;
  RolInB(fields.b, 1); RorInW(fields.w, 1);
  n := 3; RolInB(fields.tag, n);
  writeln('fields ', fields.b, ' ', fields.w, ' ', fields.tag div 5);
  q := 1; n := 36; ShlInQ(q, n);
  write('shift64 ', q);
  n := 24; ShrInQ(q, n);
  write(' ', q);
  i6 := -65536; n := 4; SarInI(i6, n);
  writeln(' ', i6);
  for n := 0 to 19 do
    if (n <= 2) or (n in [7, 8, 9, 15, 16, 17, 19]) then
      ByCount(n);
  ByCount(31); ByCount(32); ByCount(33); ByCount(63); ByCount(64); ByCount(65); ByCount(131);
  ByLiteral;
  writeln('wrong ', wrong);
  writeln('checked ', checked);
end.
