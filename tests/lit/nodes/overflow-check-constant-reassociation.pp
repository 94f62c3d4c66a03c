// Under overflow checking, (x op c1) op c2 keeps the check of each
// operation: the constants are only brought together where the folded
// operation overflows exactly where the two would (a sum of constants of
// one sign, a product of positive ones, the folded constant within the
// type); otherwise the inner result is checked first, at every level.
// Without checks the folded and the unfolded forms wrap alike.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -O- -FE%t -FU%t -o%t/o0.wasm %s
// RUN: %zek -O3 -FE%t -FU%t -o%t/o3.wasm %s
// RUN: %zek -O2 -Co -FE%t -FU%t -o%t/co.wasm %s
// RUN: %wasi-run %t/o0.wasm | FileCheck %s --check-prefix=KEPT --match-full-lines
// RUN: %wasi-run %t/o3.wasm | FileCheck %s --check-prefix=KEPT --match-full-lines
// RUN: %wasi-run %t/co.wasm | FileCheck %s --check-prefix=KEPT --match-full-lines
// RUN: %zek -O- -dUNCHECKED -FE%t -FU%t -o%t/wrap.wasm %s
// RUN: %wasi-run %t/wrap.wasm | FileCheck %s --check-prefix=WRAP --match-full-lines
// RUN: sh -c '%wasi-run %t/o0.wasm mul 2>&1; echo "exit $?"; %wasi-run %t/o0.wasm add 2>&1; echo "exit $?"; %wasi-run %t/o0.wasm mixed 2>&1; echo "exit $?"' | FileCheck %s --check-prefix=TRAP --match-full-lines
// RUN: sh -c '%wasi-run %t/o3.wasm mul 2>&1; echo "exit $?"; %wasi-run %t/o3.wasm add 2>&1; echo "exit $?"; %wasi-run %t/o3.wasm mixed 2>&1; echo "exit $?"' | FileCheck %s --check-prefix=TRAP --match-full-lines
{$mode objzek}
{$ifndef UNCHECKED}{$Q+}{$endif}
program overflowcheckconstantreassociation;

var
  v, t: LongInt;
  w: Cardinal;
  q: Int64;

begin
  v := 3;
  if ParamCount = 0 then
  begin
    { Folded or not, these stay in range. }
    t := v + 1 + 2;
    writeln(t);
    t := v * 2 * 3;
    writeln(t);
    t := v * (-2) * 3;
    writeln(t);
    t := 2147483640 + v + 4;
    writeln(t);
    w := 5;
    w := w + 10 + 20;
    writeln(w);
    q := v;
    q := q * 1000000000 * 1000000000;
    writeln(q);
{$ifdef UNCHECKED}
    t := v * 70000 * 70000;
    writeln(t);
    t := v + 2147483647 + 5;
    writeln(t);
{$endif}
    exit;
  end;
  if ParamStr(1) = 'mul' then
    t := v * 70000 * 70000
  else if ParamStr(1) = 'add' then
    t := v + 2147483647 + 5
  else
  begin
    v := 2147483647;
    t := v + 5 + (-5);
  end;
  writeln('not stopped ', t);
end.

// KEPT:6
// KEPT-NEXT:18
// KEPT-NEXT:-18
// KEPT-NEXT:2147483647
// KEPT-NEXT:35
// KEPT-NEXT:3000000000000000000

// WRAP:6
// WRAP:1815098112
// WRAP-NEXT:-2147483641

// TRAP:Runtime error 215
// TRAP-NEXT:exit 215
// TRAP-NEXT:Runtime error 215
// TRAP-NEXT:exit 215
// TRAP-NEXT:Runtime error 215
// TRAP-NEXT:exit 215
