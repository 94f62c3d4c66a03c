// Reference-counted ansistrings: concatenation of two and of several
// parts, Length, Copy, Insert, Delete, Pos, comparison, SetLength, a write
// into a shared or constant string that copies it first, conversions from
// and to short strings, characters and character pointers, Write with a
// field width, Str of integers into an ansistring, and 100,000 assignments in a loop that leave the memory as
// large as it was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program ansistrvalues;

const
  Greeting: AnsiString = 'Hello';

var
  s, t, u, e, n1, n2, n3: AnsiString;
  sh: ShortString;
  c: Char;
  buf: array[0..5] of Char;
  pages, i: LongInt;

function exclaim(const a: AnsiString): AnsiString;
begin
  exclaim := a + '!';
end;

begin
  s := Greeting;
  t := ', world';
  u := s + t + exclaim('');
  // CHECK:Hello, world! 13
  writeln(u, ' ', Length(u));
  // CHECK-NEXT:[Hello][world!][Hel][][][Hello, world!]
  writeln('[', Copy(u, 1, 5), '][', Copy(u, 8, 100), '][', Copy(u, 0, 3), '][',
    Copy(u, 14, 1), '][', Copy(u, 3, 0), '][', Copy(u, 1, 13), ']');
  // CHECK-NEXT:8 0 0
  writeln(Pos('world', u), ' ', Pos('x', u), ' ', Pos('', u));

  // A write into a shared string copies it; the constant stays as it is.
  t := s;
  t[1] := 'J';
  // CHECK-NEXT:Hello Jello Hello
  writeln(s, ' ', t, ' ', Greeting);

  Insert('XX', t, 3);
  // CHECK-NEXT:JeXXllo
  writeln(t);
  Insert('<', t, 0);
  Insert('>', t, 100);
  // CHECK-NEXT:<JeXXllo>
  writeln(t);
  Delete(t, 2, 3);
  // CHECK-NEXT:<Xllo>
  writeln(t);
  Delete(t, 5, 100);
  Delete(t, 0, 1);
  Delete(t, 10, 1);
  // CHECK-NEXT:<Xll
  writeln(t);

  // CHECK-NEXT:TRUE FALSE TRUE TRUE TRUE
  writeln(s = 'Hello', ' ', s = 'Hell', ' ', s > 'Hell', ' ', 'Hello' < 'Hellp', ' ', e = '');

  SetLength(s, 3);
  // CHECK-NEXT:Hel 3
  writeln(s, ' ', Length(s));
  SetLength(s, 5);
  s[4] := '-';
  s[5] := '-';
  // CHECK-NEXT:Hel-- 5 Hello
  writeln(s, ' ', Length(s), ' ', Greeting);
  SetLength(s, 0);
  // CHECK-NEXT:0 TRUE
  writeln(Length(s), ' ', Pointer(s) = nil);

  sh := u;
  s := sh + '?';
  c := 'c';
  t := c;
  buf[0] := 'a';
  buf[1] := 'b';
  buf[2] := #0;
  u := PChar(@buf[0]);
  // CHECK-NEXT:Hello, world!? c ab 2
  writeln(s, ' ', t, ' ', u, ' ', Length(u));

  // CHECK-NEXT:[   ab][ab][]
  writeln('[', u:5, '][', u:1, '][', e, ']');

  Str(-42, n1);
  Str(42:6, n2);
  Str(Int64(-9223372036854775807) - 1, n3);
  // CHECK-NEXT:[-42][    42][-9223372036854775808]
  writeln('[', n1, '][', n2, '][', n3, ']');
  Str(QWord(18446744073709551615):22, n1);
  Str(LongWord(4000000000), n2);
  // CHECK-NEXT:[  18446744073709551615][4000000000]
  writeln('[', n1, '][', n2, ']');

  pages := zek_wasm32_memory_size;
  for i := 1 to 100000 do
  begin
    s := 'abc' + u;
    t := s;
    t := t + s + 'x';
  end;
  // CHECK-NEXT:pages grown 0
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
  // CHECK-NEXT:abcab abcababcabx
  writeln(s, ' ', t);

  // Appending in a loop.
  s := '';
  for i := 1 to 1000 do
    s := s + Chr(Ord('a') + i mod 26);
  // CHECK-NEXT:1000 b m
  writeln(Length(s), ' ', s[1], ' ', s[1000]);
end.
