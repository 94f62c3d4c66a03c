// Enumeration values by their names: written plainly, in a field, from a
// set, with gaps between the values (a searched table), with two names for
// one value (the first declared is written), of a subrange and of a type
// declared in a routine or in a unit (and the system unit); Str into short
// and ansi strings; Val and Read find a value by its name in any case.  Writing a value that has no name
// is I/O error 107, reading a name that is not one I/O error 106.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -vn -FE%t -FU%t -o%t/p.wasm -Fu%S/Inputs %s | FileCheck %s --check-prefix=COMPILE --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t && %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE: enum-names.pp({{[0-9]+}},{{[0-9]+}}) Note: Values in enumeration types have to be ascending
// COMPILE-NOT: not implemented
{$mode objzek}
program enumnames;

uses
  enumunit;

type
  TColor = (Red, Green, Blue);
  TGap = (gOne = 1, gHundred = 100);
  TOdd = (oOne = 1, oThree = 3, oFive = 5);
  TDup = (dZero, dOne, dAlias = 1);
  TWarm = Red..Green;

procedure LocalType;
type
  TLocal = (lFirst, lSecond);
var
  l: TLocal;
begin
  for l := lFirst to lSecond do
    Write(l, ' ');
  WriteLn;
end;

var
  c: TColor;
  g: TGap;
  o: TOdd;
  d: TDup;
  w: TWarm;
  s: set of TColor;
  short: ShortString;
  ansi: AnsiString;
  code: LongInt;
  f: Text;
begin
  for c := Low(TColor) to High(TColor) do
    WriteLn(c);
// CHECK:Red
// CHECK-NEXT:Green
// CHECK-NEXT:Blue
  WriteLn('[', Green:8, '][', Blue:2, ']');
// CHECK-NEXT:[   Green][Blue]
  s := [Red, Blue];
  for c in s do
    Write(c, ' ');
  WriteLn;
// CHECK-NEXT:Red Blue 
  g := gHundred;
  WriteLn(gOne, ' ', g);
// CHECK-NEXT:gOne gHundred
  for o := oOne to oFive do
    if o in [oOne, oThree, oFive] then
      Write(o, ' ');
  WriteLn;
// CHECK-NEXT:oOne oThree oFive 
  d := dAlias;
  WriteLn(dZero, ' ', d);
// CHECK-NEXT:dZero dOne
  w := Green;
  WriteLn(w);
// CHECK-NEXT:Green
  LocalType;
// CHECK-NEXT:lFirst lSecond 
  WriteSuits;
// CHECK-NEXT:Clubs Diamonds Hearts Spades pTwo
  WriteLn(Hearts, ' ', sLow, ' ', sHigh, ' ', tkClass);
// CHECK-NEXT:Hearts sLow sHigh tkClass
  Str(Blue, short);
  Str(gHundred:10, ansi);
  WriteLn(short, '|', ansi, '|');
// CHECK-NEXT:Blue|  gHundred|
  Val('green', c, code);
  WriteLn(Ord(c), ' ', code);
// CHECK-NEXT:1 0
  Val('  GHUNDRED', g, code);
  WriteLn(Ord(g), ' ', code);
// CHECK-NEXT:100 0
  Val('purple', c, code);
  WriteLn(code);
// CHECK-NEXT:1
  {$I-}
  o := TOdd(2);
  Write(o);
  WriteLn(IOResult);
// CHECK-NEXT:107
  {$I+}
  Assign(f, 'colors.txt');
  Rewrite(f);
  WriteLn(f, 'blue   rED');
  WriteLn(f, 'violet');
  Close(f);
  Reset(f);
  Read(f, c);
  Write(c, ' ');
  ReadLn(f, c);
  WriteLn(c);
// CHECK-NEXT:Blue Red
  {$I-}
  Read(f, c);
  WriteLn(IOResult);
// CHECK-NEXT:106
  {$I+}
  Close(f);
end.
