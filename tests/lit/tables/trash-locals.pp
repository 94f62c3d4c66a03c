// With -gt an uninitialised local is filled with the bytes 0x55 before the
// routine's first statement, with -gtt with 0xAA, -gttt 0xEF and -gtttt
// zero; without -gt it is not filled.  An out parameter is filled too; a
// value parameter and a local with an initial value keep their values.
// RUN: rm -rf %t && mkdir -p %t/1 %t/2 %t/3 %t/4
// RUN: %zek -gt -FE%t/1 -FU%t/1 -o%t/1/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/1/p.wasm | FileCheck %s --check-prefix=GT --match-full-lines
// RUN: %zek -gtt -FE%t/2 -FU%t/2 -o%t/2/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/2/p.wasm | FileCheck %s --check-prefix=GTT --match-full-lines
// RUN: %zek -gttt -FE%t/3 -FU%t/3 -o%t/3/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/3/p.wasm | FileCheck %s --check-prefix=GTTT --match-full-lines
// RUN: %zek -gtttt -FE%t/4 -FU%t/4 -o%t/4/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/4/p.wasm | FileCheck %s --check-prefix=GTTTT --match-full-lines
// COMPILE-NOT: not implemented

// GT:      1431655765 21845 85 1431655765 7 3
// GTT:     -1431655766 -21846 -86 -1431655766 7 3
// GTTT:    -269488145 -4113 -17 -269488145 7 3
// GTTTT:   0 0 0 0 7 3
{$mode objzek}
program trashlocals;

procedure fill_out(out o: LongInt);
begin
  Write(o, ' ');
  o := 0;
end;

procedure show(v: LongInt);
var
  i: LongInt;
  w: SmallInt;
  b: ShortInt;
  o: LongInt;
  k: LongInt = 7;
begin
  Write(i, ' ', w, ' ', b, ' ');
  fill_out(o);
  WriteLn(k, ' ', v);
end;

begin
  show(3);
end.
