// The real functions of the runtime library on variables: Sin and Cos in
// radians (large arguments reduced without losing the result), Exp, Ln,
// ArcTan, Frac and Int.  Ln of zero or of a negative value ends the
// program with run-time error 207.
// RUN: rm -rf %t && mkdir -p %t/ok %t/zero %t/neg
// RUN: %zek -Xe -FE%t/ok -FU%t/ok -o%t/ok.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/ok.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -Xe -dLNZERO -FE%t/zero -FU%t/zero -o%t/zero.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/zero.wasm 2>%t/zero.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=ERROR --match-full-lines
// RUN: FileCheck %s --check-prefix=ERROR-TEXT --match-full-lines < %t/zero.err
// RUN: %zek -Xe -dLNNEG -FE%t/neg -FU%t/neg -o%t/neg.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty
// RUN: sh -c '%wasi-run %t/neg.wasm 2>%t/neg.err; echo "exit code $?"' \
// RUN:   | FileCheck %s --check-prefix=ERROR --match-full-lines
// RUN: FileCheck %s --check-prefix=ERROR-TEXT --match-full-lines < %t/neg.err
// COMPILE-NOT: not implemented
// ERROR:      before
// ERROR-NEXT: exit code 207
// ERROR-TEXT: Runtime error 207
program realfunctions;
var
  zero, one, two, halfpi, pi_, x: Double;
  i: LongInt;
begin
{$if defined(LNZERO) or defined(LNNEG)}
  WriteLn('before');
  zero := 0.0;
{$ifdef LNNEG}
  zero := zero - 1.0;
{$endif}
  x := Ln(zero);
  WriteLn('not reached ', x:0:3);
{$else}
  zero := 0.0;
  one := 1.0;
  two := 2.0;
  pi_ := 3.141592653589793;
  halfpi := pi_ / 2;
  // CHECK:sin 0.000000000000 1.000000000000 -1.000000000000 0.841470984808
  WriteLn('sin ', Sin(zero):0:12, ' ', Sin(halfpi):0:12, ' ', Sin(-halfpi):0:12, ' ', Sin(one):0:12);
  // CHECK-NEXT:cos 1.000000000000 -1.000000000000 0.000000000000 0.540302305868
  WriteLn('cos ', Cos(zero):0:12, ' ', Cos(pi_):0:12, ' ', Cos(halfpi):0:12, ' ', Cos(one):0:12);
  // Arguments far from zero: the reduction by pi/2 keeps every digit.
  x := 1e6;
  // CHECK-NEXT:large -0.349993502171 0.936752127533
  WriteLn('large ', Sin(x):0:12, ' ', Cos(x):0:12);
  x := 1e22;
  // CHECK-NEXT:larger -0.852200849767 0.523214785395
  WriteLn('larger ', Sin(x):0:12, ' ', Cos(x):0:12);
  // CHECK-NEXT:exp 2.718281828459 1.000000000000 0.367879441171 22026.465795
  WriteLn('exp ', Exp(one):0:12, ' ', Exp(zero):0:12, ' ', Exp(-one):0:12, ' ', Exp(10 * one):0:6);
  // CHECK-NEXT:ln 2.000000000000 0.000000000000 0.693147180560 -23.025851
  WriteLn('ln ', Ln(Exp(two)):0:12, ' ', Ln(one):0:12, ' ', Ln(two):0:12, ' ', Ln(1e-10 * one):0:6);
  // The smallest and the largest doubles.
  x := 5e-324;
  // CHECK-NEXT:ln extremes -744.440072 709.782713
  WriteLn('ln extremes ', Ln(x):0:6, ' ', Ln(1.7976931348623157e308 * one):0:6);
  // CHECK-NEXT:arctan 3.141592653590 0.000000000000 -0.463647609001 1.570796326795 -1.570796326795
  WriteLn('arctan ', ArcTan(one) * 4:0:12, ' ', ArcTan(zero):0:12, ' ', ArcTan(-0.5 * one):0:12, ' ',
    ArcTan(1e300 * one):0:12, ' ', ArcTan(-1e300 * one):0:12);
  // CHECK-NEXT:frac 0.400000000000 -0.600000000000 0.000000000000
  WriteLn('frac ', Frac(2.4 * one):0:12, ' ', Frac(-2.6 * one):0:12, ' ', Frac(1e20 * one):0:12);
  // CHECK-NEXT:int -2.000000000000 3.000000000000
  WriteLn('int ', Int(-2.7 * one):0:12, ' ', Int(3.99 * one):0:12);
  // Identities over a range of arguments: Sin^2 + Cos^2 = 1, Ln(Exp(x)) =
  // x, Tan(ArcTan(x)) = x.
  x := -20.0;
  for i := 0 to 80 do
  begin
    if (Abs(Sqr(Sin(x)) + Sqr(Cos(x)) - 1) > 1e-15) or (Abs(Ln(Exp(x)) - x) > 1e-14) or
       (Abs(Sin(ArcTan(x)) / Cos(ArcTan(x)) - x) > 1e-14 * (Abs(x) + 1)) then
      WriteLn('identity fails at ', x:0:3);
    x := x + 0.5;
  end;
  // CHECK-NEXT:identities done
  WriteLn('identities done');
{$endif}
end.
