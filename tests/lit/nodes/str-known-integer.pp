// Str of an integer whose value the optimiser knows (-O3 and -O4 fold it
// into the text) stores the text into a short string, an AnsiString, a
// shorter short string (cut) and an array of char, with and without a
// width, in every configuration.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program strknowninteger;

var
  l: LongInt;
  q: Int64;
  w: LongWord;
  t: string;
  a: AnsiString;
  s5: string[5];
  c: array[0..9] of Char;

begin
  l := 1000;
  Str(l, t);
  writeln(t);
  l := 10;
  Str(l:6, t);
  writeln('[', t, ']');
  q := 123456789012;
  Str(q, t);
  writeln(t);
  q := -9223372036854775807;
  Str(q:22, t);
  writeln('[', t, ']');
  w := 4000000000;
  Str(w:12, t);
  writeln('[', t, ']');
  l := 7;
  Str(l, t);
  writeln(t);
  l := 1000;
  Str(l, a);
  writeln(a);
  l := 1234567;
  Str(l, s5);
  writeln(s5);
  w := 12;
  Str(w, c);
  writeln(c);
  l := 10;
  Str(l:1, t);
  writeln(t);
end.

// CHECK:1000
// CHECK-NEXT:[    10]
// CHECK-NEXT:123456789012
// CHECK-NEXT:[  -9223372036854775807]
// CHECK-NEXT:[  4000000000]
// CHECK-NEXT:7
// CHECK-NEXT:1000
// CHECK-NEXT:12345
// CHECK-NEXT:12
// CHECK-NEXT:10
// CHECK-NEXT:exit code 0
