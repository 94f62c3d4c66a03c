// Integers of every width, Int64, QWord and Currency convert to and from
// the real types without a runtime helper: the code generator converts.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -vq %s 2>&1 | FileCheck --allow-empty %s --implicit-check-not=Error --implicit-check-not=Fatal --implicit-check-not="Runtime error"
// CHECK-NOT: not implemented
program inttoreal;
var
  d: Double;
  s: Single;
  e: Extended;
  i: LongInt;
  u: LongWord;
  i64: Int64;
  q: QWord;
  c: Currency;
  w: Word;
  b: Byte;
  sh: ShortInt;
begin
  i := 3; u := 4; i64 := 5; q := 6; c := 1.5; w := 7; b := 8; sh := -1;
  d := i;
  d := u;
  s := q;
  d := i64;
  e := i;
  d := w;
  s := b;
  s := sh;
  d := c;
  c := d;
  c := i;
  c := i64;
  d := i / 2;
  d := i64 / i;
  d := c * d;
  c := c * i;
  c := c + 1;
  d := d + i;
  d := q - 1.5;
  if d < i then d := i;
  if c > i then c := 2;
end.
