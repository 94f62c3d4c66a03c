// A string literal takes any string kind: among overloads it goes with the
// kind of the typed arguments beside it, and only breaks their ties (two
// character literals alone still pick the ShortString form in Delphi mode).
// Pos('llo', u) with u a UnicodeString counts UTF-16 code units, as
// Pos(sub, u) does.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for o in 1 2 3 4; do mkdir -p %t/o$o && %zek -vq -O$o -FE%t/o$o %s || echo "-O$o failed"; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=failed
// RUN: sh -c 'for o in 1 2 3 4; do %wasi-run %t/o$o/string-literal-overloads.wasm; done' \
// RUN:   | sort | uniq -c | FileCheck %s
// COMPILE-NOT: Fatal
// CHECK-DAG: 4 pos 3 3 3 4
// CHECK-DAG: 4 ansi 3 3
// CHECK-DAG: 4 short 3
// CHECK-DAG: 4 show unicode unicode
// CHECK-DAG: 4 show ansi ansi short
// CHECK-DAG: 4 show short
{$mode delphi}
program literals;

procedure Show(const s, t: AnsiString); overload;
begin
  Write(' ansi');
end;

procedure Show(const s, t: UnicodeString); overload;
begin
  Write(' unicode');
end;

procedure Show(const s: ShortString; n: ShortString); overload;
begin
  Write(' short');
end;

var
  u, sub: UnicodeString;
  a: AnsiString;
  s: ShortString;
begin
  u := 'h' + #$00E9 + 'llo';
  sub := 'llo';
  a := 'hello';
  s := 'hello';
  WriteLn('pos ', Pos('llo', u), ' ', Pos(sub, u), ' ', Pos(sub, 'ohllo'), ' ',
          Pos('lo', u + 'x'));
  WriteLn('ansi ', Pos('llo', a), ' ', Pos('l', a));
  WriteLn('short ', Pos('llo', s));
  Write('show');
  Show('x', u);
  Show(u, 'x');
  WriteLn;
  Write('show');
  Show('x', a);
  Show(a, 'x');
  Show('x', 'y');
  WriteLn;
  Write('show');
  Show('x', s);
  WriteLn;
end.
