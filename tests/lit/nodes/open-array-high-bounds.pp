// The high bound passed with a static array to an open-array parameter is
// High - Low in the 32-bit bounds type, whatever the array's bounds: 128
// elements and more, a low bound other than 0, more than 32767 elements.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -vq -FE%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/open-array-high-bounds.wasm | FileCheck %s --match-full-lines
// COMPILE-NOT: not implemented
// CHECK:      128 129
// CHECK-NEXT: 205 206
// CHECK-NEXT: 39999
// CHECK-NEXT: 127 128
// CHECK-NEXT: 255 256
// CHECK-NEXT: 199 200
// CHECK-NEXT: 128 129
program r1b;
var
  c: array [1..129] of integer;
  d: array [-5..200] of integer;
  w: array [1..40000] of byte;
  e: array [-128..-1] of integer;
  f: array [char] of integer;
  g: array [1..200] of char;

procedure pn(const x: array of integer);
begin
  writeln(high(x), ' ', length(x))
end;

procedure pw(const x: array of byte);
begin
  writeln(high(x))
end;

procedure pc(const x: array of char);
begin
  writeln(high(x), ' ', length(x))
end;

begin
  pn(c);
  pn(d);
  pw(w);
  pn(e);
  pn(f);
  pc(g);
  pn(d[0..128])
end.
