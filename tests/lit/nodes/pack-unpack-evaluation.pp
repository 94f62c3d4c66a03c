// Pack and Unpack evaluate each argument once, before the copy: a function
// as the start index is called once however many elements are copied, an
// array reached through a function is fetched once, and an index read
// from the destination array is the value it had before the copy.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -Cr -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/pack-unpack-evaluation.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      bcd 1
// CHECK-NEXT: abcdefbcdj 1
// CHECK-NEXT: cde 1 1
// CHECK-NEXT: 0000222
{$mode iso}
program packeval(output);
type
  row = array[1..10] of char;
  rowptr = ^row;
var
  u: row;
  p: packed array[1..3] of char;
  calls, fetches, i: integer;
  r: rowptr;
  nums: array[1..7] of integer;
  bits: packed array[1..3] of integer;

function start: integer;
begin
  calls := calls + 1;
  start := 2
end;

function therow: rowptr;
begin
  fetches := fetches + 1;
  therow := r
end;

begin
  for i := 1 to 10 do
    u[i] := chr(ord('a') + i - 1);
  calls := 0;
  pack(u, start, p);
  writeln(p, ' ', calls);
  calls := 0;
  unpack(p, u, start + 5);
  for i := 1 to 10 do
    write(u[i]);
  writeln(' ', calls);
  new(r);
  for i := 1 to 10 do
    r^[i] := chr(ord('a') + i - 1);
  calls := 0;
  fetches := 0;
  pack(therow^, start + 1, p);
  writeln(p, ' ', calls, ' ', fetches);
  for i := 1 to 7 do
    nums[i] := 0;
  nums[5] := 5;
  for i := 1 to 3 do
    bits[i] := 2;
  unpack(bits, nums, nums[5]);
  for i := 1 to 7 do
    write(nums[i]:1);
  writeln
end.
