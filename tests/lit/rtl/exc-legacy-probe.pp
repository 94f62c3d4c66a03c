// With the legacy exception mode, catching an exception restores the
// linear-memory stack: a probe procedure prints the address of its local
// before and after 100,000 rounds of raising an object in a nested call
// and catching it, and the two addresses are the same.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -n -Fu%rtl-legacy -CTLEGACYEXCEPTIONS -FE%t -FU%t -o%t/p.wasm %s \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/p.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program exc_legacy_probe;

type
  EProbe = class(TObject);

procedure probe;
var
  local: array[0..15] of Byte;
begin
  local[0] := 0;
  WriteLn('probe ', PtrUInt(@local));
end;

procedure deep(n: LongInt);
var
  frame: array[0..63] of Byte;
begin
  frame[n mod 64] := 1;
  if n > 0 then
    deep(n - 1)
  else
    raise EProbe.Create;
end;

var
  i, caught: LongInt;
begin
  probe;
  caught := 0;
  for i := 1 to 100000 do
    try
      deep(3);
    except
      on e: EProbe do caught := caught + 1;
    end;
  probe;
  WriteLn('caught ', caught);
end.

// COMPILE-NOT: not implemented

// CHECK:      probe [[ADDR:[0-9]+]]
// CHECK-NEXT: probe [[ADDR]]
// CHECK-NEXT: caught 100000
// CHECK-NEXT: exit code 0
