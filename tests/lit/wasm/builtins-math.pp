// Round, Trunc, Int, Abs, Sqr, Sqrt and PopCnt of variables (constants
// fold at compile time) run as single instructions: Round rounds ties to
// even, Trunc and Int cut towards zero, PopCnt counts the bits of the
// value's own width.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s
// The saturating switch keeps the results of values in range.
// RUN: rm -rf %t/sat && mkdir -p %t/sat
// RUN: %zek -Xe -CTSATURATINGFLOATTOINT -FE%t/sat -FU%t/sat -o%t/sat/p.wasm %s
// RUN: %wasi-run %t/sat/p.wasm | FileCheck %s
program builtinsmath;
var
  d: Double;
  s: Single;
  b: Byte;
  w: Word;
  c: Cardinal;
  q: QWord;
  i: Int64;
  sh: ShortInt;
  sm: SmallInt;
  n: LongInt;

procedure yes(ok: Boolean; const what: ShortString);
begin
  if ok then writeln(what, ' ok') else writeln(what, ' WRONG');
end;

begin
  d := 2.5;
  // CHECK: round 2.5: 2
  writeln('round 2.5: ', Round(d));
  d := 3.5;
  // CHECK-NEXT: round 3.5: 4
  writeln('round 3.5: ', Round(d));
  d := -2.5;
  // CHECK-NEXT: round -2.5: -2
  writeln('round -2.5: ', Round(d));
  d := -2.7;
  // CHECK-NEXT: trunc -2.7: -2
  writeln('trunc -2.7: ', Trunc(d));
  s := 7.75;
  // CHECK-NEXT: single: 8 7
  writeln('single: ', Round(s), ' ', Trunc(s));
  d := 16.0;
  // CHECK-NEXT: sqrt ok
  yes(Sqrt(d) = 4.0, 'sqrt');
  d := -3.75;
  // CHECK-NEXT: int ok
  yes(Int(d) = -3.0, 'int');
  // CHECK-NEXT: abs ok
  yes(Abs(d) = 3.75, 'abs');
  // CHECK-NEXT: sqr ok
  yes(Sqr(d) = 14.0625, 'sqr');
  s := -1.5;
  // CHECK-NEXT: single abs sqr ok
  yes((Abs(s) = 1.5) and (Sqr(s) = 2.25), 'single abs sqr');
  // A large value: Round of 2^40 + 0.5 is even, outside 32 bits.
  d := 1099511627776.5;
  // CHECK-NEXT: big: 1099511627776
  writeln('big: ', Round(d));
  b := 255;
  w := $F0F0;
  c := $FFFFFFFF;
  q := $8000000000000001;
  // CHECK-NEXT: popcnt: 8 8 32 2
  writeln('popcnt: ', PopCnt(b), ' ', PopCnt(w), ' ', PopCnt(c), ' ', PopCnt(q));
  i := -1;
  sh := -1;
  sm := -2;
  n := -1;
  // CHECK-NEXT: popcnt signed: 64 8 15 32
  writeln('popcnt signed: ', PopCnt(i), ' ', PopCnt(sh), ' ', PopCnt(sm), ' ', PopCnt(n));
end.
