// In ISO mode a packed array of 200 characters is compared and written
// through the runtime library's open-array routines: with the whole 200
// characters, not a length cut to 8 bits.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/iso-long-packed-strings.wasm > %t/out
// RUN: FileCheck %s --match-full-lines < %t/out
// RUN: awk '{ print length($0) }' %t/out | FileCheck %s --check-prefix=LENGTHS
// COMPILE-NOT: not implemented
// CHECK:      FALSE TRUE TRUE FALSE
// CHECK-NEXT: TRUE FALSE
// CHECK-NEXT: [{{x+}}]|
// CHECK-NEXT: {{ +}}[{{x+}}]|
// LENGTHS:      21
// LENGTHS-NEXT: 10
// LENGTHS-NEXT: 201
// LENGTHS-NEXT: 211
{$mode iso}
program isolong(output);
type
  long = packed array[1..200] of char;
var
  a, b: long;
  i: integer;
begin
  for i := 1 to 200 do
  begin
    a[i] := 'x';
    b[i] := 'x'
  end;
  b[150] := 'y';
  writeln(a = b, ' ', a < b, ' ', a <> b, ' ', a > b);
  b[150] := 'x';
  writeln(a = b, ' ', a < b);
  a[1] := '[';
  a[200] := ']';
  write(a);
  writeln('|');
  writeln(a:210, '|')
end.
