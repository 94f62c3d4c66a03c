// In TP mode (strict var strings on) short strings of any declared length
// are assigned, returned, built and changed by the string routines without
// error 4016: the run-time routines behind them take the destination as an
// open string.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error
// CHECK-NOT: not implemented
{$mode tp}
program tpstrings;
type
  S = string[20];
var
  a: string[10];
  b: string;
  c: S;
  n: string[12];
  ch: Char;
  code: Integer;
  i: LongInt;
  r: Double;
  f: Text;

function f1: S;
var
  x: S;
begin
  x := 'x';
  f1 := x;
end;

function f2: S;
begin
  f2 := 'a literal';
end;

begin
  b := 'x';
  a := b;
  b := a;
  c := f1;
  a := f2;
  a := ch;
  a := a + b;
  c := 'abc' + a + c;
  Str(5, n);
  Str(i:3, a);
  Str(r:8:2, c);
  Val(n, i, code);
  Insert('q', a, 1);
  Insert(ch, c, 2);
  Delete(a, 1, 2);
  ReadLn(f, a, c);
  ReadLn(a);
end.
