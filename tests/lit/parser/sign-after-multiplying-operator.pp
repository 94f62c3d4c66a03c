// A sign after a multiplying operator takes the next factor only, in every
// mode: 100 div -5 * 2 is (100 div -5) * 2.  With the ISO-like unary minus
// (ISO, Extended Pascal, Mac) a sign at the start of a simple expression
// still takes the whole term, which gives the same values here.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for m in iso extendedpascal macpas tp zek; do for o in 1 2 3 4; do \
// RUN:   mkdir -p %t/$m$o && %zek -vq -M$m -O$o -FE%t/$m$o %s || echo "$m -O$o failed"; done; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=failed
// RUN: sh -c 'for m in iso extendedpascal macpas tp zek; do for o in 1 2 3 4; do \
// RUN:   %wasi-run %t/$m$o/sign-after-multiplying-operator.wasm; done; done' \
// RUN:   | sort | uniq -c | FileCheck %s
// COMPILE-NOT: Fatal
// The 20 runs print the same lines.
// CHECK-DAG: 20 a -40
// CHECK-DAG: 20 b -5.00
// CHECK-DAG: 20 c -12 -24 -24
// CHECK-DAG: 20 d -24 -24 -3
// CHECK-DAG: 20 e 6 -6
// CHECK-DAG: 20 f -1.50
program signs(output);
var
  a, b: integer;
  x: real;
begin
  a := 3;
  b := 4;
  x := 4.0;
  writeln('a ', 100 div -5 * 2);
  writeln('b ', 10 / -4 * 2 :0:2);
  writeln('c ', -a * b, ' ', a * -b * 2, ' ', a * (-b * 2));
  writeln('d ', -a * b + a * - b, ' ', -a * b - a * b, ' ', 12 div -b * 1);
  writeln('e ', a * -b div -2, ' ', -a * -b div -2);
  writeln('f ', 12 / -x / 2 :0:2)
end.
