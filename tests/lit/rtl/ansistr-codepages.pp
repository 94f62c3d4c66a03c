// Ansistrings of a code page other than UTF-8: they convert to unicode and
// to UTF-8 through their own code page (an é of code page 1252 is one
// byte, U+00E9, and two bytes in UTF-8), StringCodePage tells the page,
// and SetCodePage changes it with or without converting the characters.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines
program ansistrcodepages;
{$mode delphi}
type
  TLatin = type AnsiString(1252);
var
  l: TLatin;
  u: UnicodeString;
  w: WideString;
  s8: UTF8String;
  r: RawByteString;
begin
  l := TLatin(#$E9#$41);
  SetCodePage(RawByteString(l), 1252, False);
  u := l;
  w := l;
  s8 := l;
  // CHECK: 1252 2 233 65
  writeln(StringCodePage(l), ' ', Length(u), ' ', Ord(u[1]), ' ', Ord(u[2]));
  // CHECK-NEXT: 2 233
  writeln(Length(w), ' ', Ord(w[1]));
  // CHECK-NEXT: 65001 3 195 169
  writeln(StringCodePage(s8), ' ', Length(s8), ' ', Ord(s8[1]), ' ', Ord(s8[2]));
  r := s8;
  SetCodePage(r, 1252, True);
  // CHECK-NEXT: 1252 2 233 65 3
  writeln(StringCodePage(r), ' ', Length(r), ' ', Ord(r[1]), ' ', Ord(r[2]), ' ', Length(s8));
  r := s8;
  SetCodePage(r, 1252, False);
  // CHECK-NEXT: 1252 3 195
  writeln(StringCodePage(r), ' ', Length(r), ' ', Ord(r[1]));
  r := '';
  SetCodePage(r, 1252, True);
  // CHECK-NEXT: 0 0
  writeln(StringCodePage(r), ' ', Length(r));
end.
