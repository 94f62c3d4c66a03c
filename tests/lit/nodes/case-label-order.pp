// Case labels written in rising and in falling order, so that each goes to
// an edge of the label tree: neighbours of the same branch join, a label
// that overlaps the lowest or the highest one is a duplicate, and labels
// inside the covered span still find their place.  The program then shows
// that every value reaches its branch.
// RUN: rm -rf %t && mkdir -p %t
// RUN: not %zek -vq -FE%t -FU%t -dWITHERRORS %s 2>&1 | FileCheck %s --check-prefix=ERR --implicit-check-not=Error
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error
// RUN: %wasi-run %t/case-label-order.wasm | FileCheck %s --check-prefix=OUT --match-full-lines
// COMPILE-NOT: Fatal
program caselabelorder;
var i: LongInt;

function rising(v: LongInt): LongInt;
begin
  case v of
    0: rising := 10;
    1: rising := 10;
    2..3: rising := 10;
    5: rising := 11;
    6..7: rising := 12;
    8: rising := 12;
    20: rising := 13;
    10: rising := 14;
{$ifdef WITHERRORS}
    // ERR: case-label-order.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    19..20: rising := 15;
    // ERR: case-label-order.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    -1..0: rising := 15;
{$endif}
  else
    rising := -1;
  end;
end;

function falling(v: LongInt): LongInt;
begin
  case v of
    9: falling := 20;
    8: falling := 20;
    6..7: falling := 20;
    4: falling := 21;
    2..3: falling := 22;
    1: falling := 22;
    -5: falling := 23;
    -2: falling := 24;
{$ifdef WITHERRORS}
    // ERR: case-label-order.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    -6..-5: falling := 25;
    // ERR: case-label-order.pp([[@LINE+1]],{{[0-9]+}}) Error: (3037) Duplicate case label
    9..12: falling := 25;
{$endif}
  else
    falling := -1;
  end;
end;

begin
  for i := -6 to 21 do
    write(rising(i), ' ');
  writeln;
  for i := -6 to 10 do
    write(falling(i), ' ');
  writeln;
end.
// OUT: -1 -1 -1 -1 -1 -1 10 10 10 10 -1 11 12 12 12 -1 14 -1 -1 -1 -1 -1 -1 -1 -1 -1 13 -1
// OUT-NEXT: -1 23 -1 -1 24 -1 -1 22 22 22 21 -1 20 20 20 20 -1
