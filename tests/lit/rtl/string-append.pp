// Appending to a string held in one place grows it in its own block: the
// characters already there stay, a copy held elsewhere is left alone, the
// string appended to itself doubles, the terminator follows the new end,
// and unicode and wide strings append by two-byte elements.  100,000
// appends of short pieces give the full length and the right characters.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program stringappend;

var
  s, t, keep: AnsiString;
  u: UnicodeString;
  w: WideString;
  i, bad: LongInt;
  p: PChar;

begin
  s := 'ab';
  s := s + 'cd';
  keep := s;
  s := s + 'ef';
  WriteLn(s, ' ', keep);
// CHECK:abcdef abcd
  s := s + s;
  WriteLn(s, ' ', Length(s));
// CHECK:abcdefabcdef 12
  t := 'x';
  s := 'head';
  s := s + t;
  for i := 1 to 3 do
    s := s + '-' ;
  p := PChar(s);
  WriteLn(p, ' ', Ord(p[Length(s)]));
// CHECK:headx--- 0
  s := s + '';
  WriteLn(s);
// CHECK:headx---
  u := 'uni';
  u := u + 'code';
  u := u + u;
  WriteLn(u, ' ', Length(u));
// CHECK:unicodeunicode 14
  w := 'wi';
  w := w + 'de';
  w := w + '!';
  WriteLn(w, ' ', Length(w));
// CHECK:wide! 5
  s := '';
  for i := 1 to 100000 do
    s := s + Chr(Ord('a') + i mod 26) + 'z';
  bad := 0;
  for i := 1 to 100000 do
    if (s[2 * i - 1] <> Chr(Ord('a') + i mod 26)) or (s[2 * i] <> 'z') then
      Inc(bad);
  WriteLn(Length(s), ' ', bad);
// CHECK:200000 0
  keep := s;
  s := s + '.';
  WriteLn(Length(s), ' ', Length(keep), ' ', s[200001], ' ', keep[200000]);
// CHECK:200001 200000 . z
end.
