// Strings of single-byte code pages other than ISO 8859-1 convert at run
// time through the tables of their code pages: to and from UnicodeString,
// WideString and UTF-8, between two single-byte code pages byte for byte
// ("?" for a character the target lacks), and with SetCodePage; every byte
// of code page 1252 goes to its character (U+FFFD for the byte it leaves
// undefined) and back.  Every optimisation level and both exception modes
// print the same.
// RUN: rm -rf %t && mkdir -p %t/o0
// RUN: %zek -O- -FE%t/o0 -FU%t/o0 -o%t/o0/p.wasm %s
// RUN: sh -c '%wasi-run %t/o0/p.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines --strict-whitespace
// RUN: sh %S/../nodes/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t/each \
// RUN:   | FileCheck %s --match-full-lines --strict-whitespace
//
// CHECK:198 230
// CHECK-NEXT:Жж 1046
// CHECK-NEXT:128
// CHECK-NEXT:866: 134 166
// CHECK-NEXT:1252: 63 63 122
// CHECK-NEXT:866: 134 166
// CHECK-NEXT:1251: 136 63
// CHECK-NEXT:1252: 136 63
// CHECK-NEXT:937 956
// CHECK-NEXT:65001: 208 150 208 182
// CHECK-NEXT:1251: 198 230
// CHECK-NEXT:1253: 217 236 63
// CHECK-NEXT:256 8364 65533 376 255
// CHECK-NEXT:256 128 63 159 255
// CHECK-NEXT:Жж Ωμ?
// CHECK-NEXT:exit code 0
{$mode delphiunicode}
{$codepage utf8}
program cpruntime;
type
  TCyr = type AnsiString(1251);
  TDos = type AnsiString(866);
  TWin = type AnsiString(1252);
  TGreek = type AnsiString(1253);
var
  c: TCyr;
  d: TDos;
  w: TWin;
  g: TGreek;
  u: string;
  ws: WideString;
  s8: UTF8String;
  r: RawByteString;
  i: Integer;

procedure Bytes(const s: RawByteString);
var
  i: Integer;
begin
  Write(StringCodePage(s), ':');
  for i := 1 to Length(s) do
    Write(' ', Ord(s[i]));
  Writeln;
end;

begin
  c := TCyr('Жж');
  Writeln(Ord(c[1]), ' ', Ord(c[2]));
  u := string(c);
  Writeln(u, ' ', Ord(u[1]));
  u := '€';
  w := TWin(u);
  Writeln(Ord(w[1]));
  { Between two single-byte code pages. }
  d := TDos(c);
  Bytes(d);
  w := TWin(c + 'z');
  Bytes(w);
  { SetCodePage with and without converting. }
  r := c;
  SetCodePage(r, 866, True);
  Bytes(r);
  r := TWin('€é');
  SetCodePage(r, 1251, True);
  Bytes(r);
  SetCodePage(r, 1252, False);
  Bytes(r);
  { To and from WideString, UTF-8 and back. }
  g := TGreek('Ωμ');
  ws := g;
  Writeln(Ord(ws[1]), ' ', Ord(ws[2]));
  s8 := UTF8String(c);
  Bytes(s8);
  c := TCyr(s8);
  Bytes(c);
  g := TGreek(ws + 'Ж');
  Bytes(g);
  { Every byte of code page 1252 and back. }
  SetLength(r, 256);
  for i := 1 to 256 do
    r[i] := AnsiChar(i - 1);
  SetCodePage(r, 1252, False);
  u := string(r);
  Writeln(Length(u), ' ', Ord(u[129]), ' ', Ord(u[130]), ' ', Ord(u[160]), ' ', Ord(u[256]));
  w := TWin(u);
  Writeln(Length(w), ' ', Ord(w[129]), ' ', Ord(w[130]), ' ', Ord(w[160]), ' ', Ord(w[256]));
  Writeln(c, ' ', g);
end.
