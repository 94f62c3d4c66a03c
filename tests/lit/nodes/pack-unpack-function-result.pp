// Pack and Unpack take a function's result as their source array (the
// unpacked array of Pack, the packed one of Unpack), also an array field of
// a function's record result; the function is called once.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -Cr -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: wasm-validate %t/pack-unpack-function-result.o
// RUN: %wasi-run %t/pack-unpack-function-result.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      cdef 1
// CHECK-NEXT: .wxyz... 1
// CHECK-NEXT: fgh 1
// CHECK-NEXT: ..pq.... 1
{$mode objzek}
{$bitpacking on}
program packresult;
type
  TRow = array[1..8] of Char;
  TPacked = packed array[1..4] of Char;
  TShort = packed array[1..3] of Char;
  THolder = record
    tag: LongInt;
    row: TRow;
    bits: packed array[0..1] of Char;
  end;
var
  p: TPacked;
  s: TShort;
  u: TRow;
  i, calls: LongInt;

function make: TRow;
var
  k: LongInt;
begin
  calls := calls + 1;
  for k := 1 to 8 do
    make[k] := Chr(Ord('a') + k - 1);
end;

function packed_of: TPacked;
begin
  calls := calls + 1;
  packed_of := 'wxyz';
end;

function holder: THolder;
begin
  calls := calls + 1;
  holder.tag := 1;
  holder.row := make;
  holder.bits[0] := 'p';
  holder.bits[1] := 'q';
end;

procedure clear;
begin
  for i := 1 to 8 do
    u[i] := '.';
  calls := 0;
end;

begin
  calls := 0;
  Pack(make(), 3, p);
  WriteLn(p, ' ', calls);
  clear;
  Unpack(packed_of(), u, 2);
  for i := 1 to 8 do
    Write(u[i]);
  WriteLn(' ', calls);
  calls := 0;
  Pack(holder.row, 6, s);
  { holder calls make once more. }
  WriteLn(s, ' ', calls - 1);
  clear;
  Unpack(holder.bits, u, 3);
  for i := 1 to 8 do
    Write(u[i]);
  WriteLn(' ', calls - 1);
end.
