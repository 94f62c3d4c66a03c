// Write of a character pointer, a character array, a variant and a
// longword, in the plain form and with ISO-like I/O: without a width the
// field is as wide as the text, a wider field puts blanks in front, and a
// narrower one keeps the whole text in the plain form but only its first
// characters in the ISO form (numbers keep all their digits in both).  A
// nil pointer writes nothing; an array that starts at 0 ends at its first
// #0, one that starts at 1 is written whole.  Str of each integer type into
// a short string lays the digits out the same way as Write.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/plain.wasm %s
// RUN: %wasi-run %t/plain.wasm | FileCheck %s --check-prefixes=CHECK,PLAIN --match-full-lines --strict-whitespace
// RUN: %zek -Xe -FE%t -FU%t -dISOIO -o%t/iso.wasm %s
// RUN: %wasi-run %t/iso.wasm | FileCheck %s --check-prefixes=CHECK,ISO --match-full-lines --strict-whitespace
program writefields;
{$mode objzek}
{$ifdef ISOIO}
{$modeswitch isoio}
{$endif}
uses variants;

var
  p: PChar;
  z: array[0..5] of Char;
  a: array[1..4] of Char;
  v: Variant;
  w: LongWord;
  s: ShortString;
  s4: string[4];
  i: LongInt;
  i64: Int64;
  q: QWord;
begin
  p := 'pointer';
  writeln('[', p, '][', p:9, '][', p:3, ']');
  p := nil;
  writeln('[', p, '][', p:2, ']');
  z[0] := 'a'; z[1] := 'b'; z[2] := 'c'; z[3] := #0; z[4] := 'x'; z[5] := 'y';
  writeln('[', z, '][', z:5, '][', z:2, ']');
  a[1] := 'w'; a[2] := 'x'; a[3] := #0; a[4] := 'z';
  writeln('[', a:4, '][', a:6, '][', a:2, ']');
  v := 'variant';
  writeln('[', v, '][', v:9, '][', v:3, ']');
  w := 4000000000;
  writeln('[', w, '][', w:12, '][', w:3, ']');
  i := -42;
  Str(i, s);
  write('[', s, ']');
  Str(i:6, s);
  write('[', s, ']');
  Str(i:1, s);
  writeln('[', s, ']');
  i64 := -9000000000;
  Str(i64:12, s);
  write('[', s, ']');
  q := 18446744073709551615;
  Str(q, s);
  write('[', s, ']');
  Str(w:11, s);
  writeln('[', s, ']');
  Str(i64, s4);
  Str(w, s);
  writeln('[', s4, '][', s, ']');
end.

// PLAIN:[pointer][  pointer][pointer]
// ISO:[pointer][  pointer][poi]
// CHECK-NEXT:[][  ]
// PLAIN-NEXT:[abc][  abc][abc]
// ISO-NEXT:[abc][  abc][ab]
// PLAIN-NEXT:[wx{{.}}z][  wx{{.}}z][wx{{.}}z]
// ISO-NEXT:[wx{{.}}z][  wx{{.}}z][wx]
// PLAIN-NEXT:[variant][  variant][variant]
// ISO-NEXT:[variant][  variant][var]
// CHECK-NEXT:[4000000000][  4000000000][4000000000]
// CHECK-NEXT:[-42][   -42][-42]
// CHECK-NEXT:[ -9000000000][18446744073709551615][ 4000000000]
// CHECK-NEXT:[-900][4000000000]
