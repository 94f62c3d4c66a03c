// An element of a bit-packed array of an enumeration has the smallest size
// that holds the enumeration's values, whatever size the enumeration
// packing gave the declared type; loads and stores of such elements keep
// their values, also for elements that straddle a byte boundary.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/bitpacked-enum-element-size.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: Internal error
// CHECK:      sizes: 1 1 2 4 1 1
// CHECK-NEXT: declared: 4 4 4 4 1 1
// CHECK-NEXT: four: 0 1 2 3 3 2 2 3 2 2 0 1 3 3 2 1
// CHECK-NEXT: five: 4 3 2 1 0 4 3 2 1 0 4 3 2 1 0 4
// CHECK-NEXT: wide: 300 0 300 0 70000 0 70000 0
// CHECK-NEXT: copied: 3 1 f1 3
{$mode objzek}
program bitpackedenumsize;
type
  TFour = (f0, f1, f2, f3);
  TFive = (v0, v1, v2, v3, v4);
  TNine = (n0, n300 = 300);
  TSeventeen = (s0, s70000 = 70000);
{$packenum 1}
  TFourSmall = (g0, g1, g2, g3);
  TByte = (b0, b255 = 255);
{$packenum 4}
var
  four: bitpacked array[0..15] of TFour;
  five: bitpacked array[0..15] of TFive;
  nine: bitpacked array[1..4] of TNine;
  seventeen: bitpacked array[1..4] of TSeventeen;
  foursmall: bitpacked array[0..7] of TFourSmall;
  bytes: bitpacked array[0..3] of TByte;
  plain: TFour;
  i: integer;
begin
  writeln('sizes: ', SizeOf(four[3]), ' ', SizeOf(five[3]), ' ', SizeOf(nine[2]), ' ',
    SizeOf(seventeen[2]), ' ', SizeOf(foursmall[1]), ' ', SizeOf(bytes[1]));
  writeln('declared: ', SizeOf(TFour), ' ', SizeOf(TFive), ' ', SizeOf(TNine), ' ',
    SizeOf(TSeventeen), ' ', SizeOf(TFourSmall), ' ', SizeOf(TByte));
  for i := 0 to 15 do
    four[i] := TFour(i mod 4);
  for i := 0 to 7 do
    four[i + 4] := four[7 - i];
  four[8] := f2;
  four[9] := four[8];
  four[10] := f0;
  four[11] := Succ(four[10]);
  four[12] := High(TFour);
  four[13] := four[12];
  four[14] := Pred(four[15]);
  four[15] := f1;
  write('four:');
  for i := 0 to 15 do
    write(' ', Ord(four[i]));
  writeln;
  for i := 0 to 15 do
    five[i] := TFive(4 - i mod 5);
  write('five:');
  for i := 0 to 15 do
    write(' ', Ord(five[i]));
  writeln;
  nine[1] := n300;
  nine[2] := n0;
  nine[3] := nine[1];
  seventeen[1] := s70000;
  seventeen[3] := seventeen[1];
  writeln('wide: ', Ord(nine[1]), ' ', Ord(nine[2]), ' ', Ord(nine[3]), ' ', Ord(nine[4]), ' ',
    Ord(seventeen[1]), ' ', Ord(seventeen[2]), ' ', Ord(seventeen[3]), ' ', Ord(seventeen[4]));
  plain := four[12];
  foursmall[5] := g3;
  writeln('copied: ', Ord(plain), ' ', Ord(four[15]), ' ', four[15], ' ', Ord(foursmall[5]));
end.
