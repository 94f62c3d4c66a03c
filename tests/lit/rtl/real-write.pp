// Reals written as text and by Str: the fixed form with a width and
// decimals rounds half away from zero on the value's exact decimal digits;
// the floating form has 16 decimals and 3 exponent digits for a Double, 8
// and 2 for a Single, a width choosing fewer decimals (at least 1) or
// blanks in front.  Val reads a real and gives the position of the first
// character that does not fit.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/real-write.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: not implemented
program realwrite;
var
  d: Double;
  s: Single;
  st: string;
  code: LongInt;
  tiny, huge, inf, nan: Double;
  bits: QWord;
begin
  d := 3.5;
  // CHECK:3.50|   3.500| 3.5000000000000000E+000|
  WriteLn(d:0:2, '|', d:8:3, '|', d, '|');
  d := -3.5;
  // CHECK:-3.50|-3.5E+000|-3.50E+000|      -3.5000000000000000E+000|
  WriteLn(d:0:2, '|', d:1, '|', d:10, '|', d:30, '|');
  // Halves round away from zero; a value that rounds to zero has no sign.
  d := 2.5;
  // CHECK:3 -3 0.13 0.00 1234567.9
  WriteLn(d:0:0, ' ', -d:0:0, ' ', 0.125:0:2, ' ', -0.001:0:2, ' ', 1234567.891:0:1);
  // The fixed form rounds the value's exact digits once: 0.1 shows the
  // digits of its Double, and 2.675 is a little below it as a Double and
  // gives 2.67.
  // CHECK:0.10000000000000000555 2.67 2.67
  d := 0.1;
  Write(d:0:20, ' ');
  Val('2.675', d, code);
  Write(d:0:2, ' ');
  Val('2.67499999', d, code);
  WriteLn(d:0:2);
  // Carries through nines into a new digit, in both forms.
  d := 9.9999;
  // CHECK:10.00| 1.00E+001|
  WriteLn(d:0:2, '|', d:10, '|');
  d := 123456789012345678.0;
  // CHECK:123456789012345680 1.2345678901234568E+017
  WriteLn(d:0:0, d);
  d := 0.0;
  // CHECK: 0.0000000000000000E+000 0.00
  WriteLn(d, ' ', d:0:2);
  s := 0.1;
  // CHECK: 1.00000001E-01|0.100|
  WriteLn(s, '|', s:0:3, '|');
  tiny := 1.0e-300;
  huge := 1.0e300;
  // CHECK: 1.0000000000000000E-300 1.0000000000000001E+300
  WriteLn(tiny, huge);
  bits := QWord($7FF0000000000000);
  inf := PDouble(@bits)^;
  bits := QWord($7FF8000000000000);
  nan := PDouble(@bits)^;
  // CHECK:+Inf|    -Inf|Nan|
  WriteLn(inf:0:2, '|', -inf:8, '|', nan, '|');
  Str(3.25:0:3, st);
  // CHECK:[3.250]
  WriteLn('[', st, ']');
  Str(-2.75:9:1, st);
  // CHECK:[     -2.8]
  WriteLn('[', st, ']');
  d := 1.5;
  Str(d:12, st);
  // CHECK:[ 1.5000E+000]
  WriteLn('[', st, ']');
  Val('3.25e2', d, code);
  // CHECK:325.00 0
  WriteLn(d:0:2, ' ', code);
  Val(' -0.0625', d, code);
  // CHECK:-0.0625 0
  WriteLn(d:0:4, ' ', code);
  Val('1.5E-3', d, code);
  // CHECK:0.0015 0
  WriteLn(d:0:4, ' ', code);
  // CHECK:3 4 1 4
  Val('12x', d, code);
  Write(code, ' ');
  Val('1e+', d, code);
  Write(code, ' ');
  Val('', d, code);
  Write(code, ' ');
  Val('1.5 ', d, code);
  WriteLn(code);
end.
