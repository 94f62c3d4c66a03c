// Unicode strings: concatenation, Length in UTF-16 code units, Copy and
// Pos, a write into a shared string, conversion to and from ansistrings
// (UTF-8) and short strings, and Write in a field counted in characters.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$codepage utf8}
program ansistrunicode;

var
  u, w, v: UnicodeString;
  a: AnsiString;
  sh: ShortString;
  c: WideChar;

begin
  u := 'Grüße';
  w := u + ' ' + 'Ω';
  // CHECK:Grüße Ω 7
  writeln(w, ' ', Length(w));
  a := w;
  // CHECK-NEXT:Grüße Ω 10
  writeln(a, ' ', Length(a));
  v := a;
  // CHECK-NEXT:TRUE üß 4 0
  writeln(v = w, ' ', Copy(w, 3, 2), ' ', Pos('ß', w), ' ', Pos('x', w));
  v := w;
  v[1] := 'K';
  // CHECK-NEXT:[   Krüße Ω][Grüße Ω]
  writeln('[', v:10, '][', w, ']');
  sh := w;
  // CHECK-NEXT:Grüße Ω 10
  writeln(sh, ' ', Length(sh));
  // A code point beyond 16 bits takes two code units.
  a := 'a😀b';
  u := a;
  // CHECK-NEXT:4 a😀b 6
  writeln(Length(u), ' ', u, ' ', Length(a));
  c := u[1];
  u := c;
  // CHECK-NEXT:a 1 TRUE
  writeln(u, ' ', Length(u), ' ', u > w);
end.
