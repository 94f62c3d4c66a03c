// Extended Pascal: a substring s[i..j] of a string is a string value of
// length j - i + 1, wherever a string is expected; a bound that is not
// constant is evaluated once.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for o in 1 2 3 4; do mkdir -p %t/o$o && %zek -vq -O$o -FE%t/o$o %s || echo "-O$o failed"; done' \
// RUN:   | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=failed
// RUN: sh -c 'for o in 1 2 3 4; do %wasi-run %t/o$o/extpas-substrings.wasm; done' \
// RUN:   | sort | uniq -c | FileCheck %s
// COMPILE-NOT: Fatal
// CHECK-DAG: 4 length 4 3 8
// CHECK-DAG: 4 assigned xten
// CHECK-DAG: 4 equal TRUE FALSE
// CHECK-DAG: 4 bounds tend 4 calls 1
// CHECK-DAG: 4 ansi asc
// CHECK-DAG: 4 literal ite
// CHECK-DAG: 4 concat [xt-ed]
{$mode extendedpascal}
program substrings(output);
var
  s, t: shortstring;
  a: ansistring;
  i, j, calls: integer;

function start: integer;
begin
  calls := calls + 1;
  start := 3
end;

begin
  s := 'extended';
  calls := 0;
  writeln('length ', length(s[2..5]), ' ', length(s[6..8]), ' ', length(s[1..8]));
  t := s[2..5];
  writeln('assigned ', t);
  writeln('equal ', s[2..5] = 'xten', ' ', s[2..5] = 'xte');
  i := 3;
  j := 6;
  t := s[start..j];
  writeln('bounds ', t, ' ', length(s[i..j]), ' calls ', calls);
  a := 'pascal';
  t := a[2..4];
  writeln('ansi ', t);
  t := 'literal'[2..4];
  writeln('literal ', t);
  t := '[' + s[2..3] + '-' + s[7..8] + ']';
  writeln('concat ', t)
end.
