// Joining and inserting ansistrings of different code pages gives text of
// the result's code page (an é of code page 28591 is one byte, two in
// UTF-8), whether two parts are joined or more; UTF-8 for a value beyond
// U+10FFFF becomes one question mark in a unicode string, not a lone
// surrogate.  Text files and WriteStr/ReadStr hold the system's code
// page, so such a string is transcoded on its way out and in.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
// RUN: %zek -O2 -FE%t -FU%t -o%t/p2.wasm %s
// RUN: %wasi-run %t/p2.wasm | FileCheck %s --match-full-lines
program ansistrcodepagejoin;
{$mode objzek}{$H+}{$codepage utf8}
type
  TLatin = type AnsiString(28591);
var
  l, l2: TLatin;
  a, b: AnsiString;
  u: UnicodeString;
  i: Integer;

procedure show(const what: string; const s: RawByteString);
var
  i: Integer;
begin
  write(what, ' ', StringCodePage(s), ' ', Length(s), ':');
  for i := 1 to Length(s) do
    write(' ', Ord(s[i]));
  writeln;
end;

begin
  l := 'é';
  a := 'é';
  b := a + l;
  // CHECK: utf8+latin 0 4: 195 169 195 169
  show('utf8+latin', b);
  b := l + l;
  // CHECK-NEXT: latin+latin 0 4: 195 169 195 169
  show('latin+latin', b);
  b := 'x' + l;
  // CHECK-NEXT: const+latin 0 3: 120 195 169
  show('const+latin', b);
  b := l + l + l;
  // CHECK-NEXT: three 0 6: 195 169 195 169 195 169
  show('three', b);
  l2 := a + 'x';
  // CHECK-NEXT: into latin 28591 2: 233 120
  show('into latin', l2);
  a := 'ab';
  Insert(l, a, 2);
  // CHECK-NEXT: insert latin 65001 4: 97 195 169 98
  show('insert latin', a);
  a := 'é';
  l := 'xy';
  Insert(a, l, 2);
  // CHECK-NEXT: insert utf8 28591 3: 120 233 121
  show('insert utf8', l);
  a := #$F4#$90#$80#$80#$F7#$BF#$BF#$BF'z';
  u := a;
  write('beyond ', Length(u), ':');
  for i := 1 to Length(u) do
    write(' ', HexStr(Ord(u[i]), 4));
  writeln;
  // CHECK-NEXT: beyond 3: 003F 003F 007A
  l := 'café';
  writeln('written ', l, ' ', l:6, '|');
  // CHECK-NEXT: written café   café|
  WriteStr(a, l);
  // CHECK-NEXT: writestr 0 5: 99 97 102 195 169
  show('writestr', a);
  ReadStr('é', l);
  // CHECK-NEXT: readstr 28591 1: 233
  show('readstr', l);
end.
