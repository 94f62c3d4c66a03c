// The wide-string helpers: Insert and Delete, conversions from character
// pointers and to and from character arrays, and Str of a real into a
// wide and a unicode string.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t %s
// RUN: %wasi-run %t/widestr-helpers.wasm | FileCheck %s --match-full-lines --strict-whitespace
program widestrhelpers;

var
  w: WideString;
  u: UnicodeString;
  a: AnsiString;
  r: ShortString;
  p: PChar;
  pw: PWideChar;
  ca: array[0..5] of Char;
  wa: array[0..5] of WideChar;
  i: LongInt;

begin
  w := 'acd';
  Insert('b', w, 2);
  Delete(w, 4, 1);
  writeln('insert delete [', w, '] ', Length(w));
// CHECK:insert delete [abc] 3

  p := 'from pchar';
  w := p;
  writeln('pchar [', w, '] ', Length(w));
  u := 'units';
  pw := PWideChar(u);
  w := pw;
  r := pw;
  writeln('pwidechar [', w, '] [', r, ']');
// CHECK-NEXT:pchar [from pchar] 10
// CHECK-NEXT:pwidechar [units] [units]

  w := 'wide';
  ca := w;
  writeln('to chararray [', ca, ']');
  u := 'uni';
  ca := u;
  writeln('unicode to chararray [', ca, ']');
  r := 'short';
  wa := r;
  a := 'ansi';
  w := wa;
  writeln('short to widechararray [', w, ']');
  wa := a;
  r := wa;
  writeln('ansi to widechararray [', r, ']');
  w := 'wide!';
  wa := w;
  u := wa;
  writeln('wide to widechararray [', u, ']');
  ca := 'chars';
  w := ca;
  writeln('chararray to wide [', w, '] ', Length(w));
// CHECK-NEXT:to chararray [wide]
// CHECK-NEXT:unicode to chararray [uni]
// CHECK-NEXT:short to widechararray [short]
// CHECK-NEXT:ansi to widechararray [ansi]
// CHECK-NEXT:wide to widechararray [wide!]
// CHECK-NEXT:chararray to wide [chars] 5

  Str(2.5:8:2, w);
  writeln('str wide [', w, ']');
  Str(-0.125:0:3, u);
  writeln('str unicode [', u, ']');
// CHECK-NEXT:str wide [    2.50]
// CHECK-NEXT:str unicode [-0.125]
end.
