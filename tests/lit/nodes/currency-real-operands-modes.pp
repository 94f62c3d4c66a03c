// Currency meeting Single, Double, Extended and integer operands in + - *
// / and comparisons computes the same values in every mode: in the Delphi
// modes, where two Single values are divided as Doubles, the quotient that
// takes a currency value out of its scale is brought back to Single, so
// that a Single operation does not get a Double operand (the module was
// invalid).
// RUN: rm -rf %t && mkdir -p %t/delphi %t/unicode %t/objzek %t/tp
// RUN: sh %S/Inputs/each-configuration.sh "%zek" "%wasi-run" %s %t/delphi -Mdelphi | FileCheck %s --check-prefixes=CHECK,EXIT --match-full-lines --strict-whitespace
// RUN: %zek -O- -Mdelphiunicode -FE%t/unicode -o%t/unicode/p.wasm %s
// RUN: wasm-validate %t/unicode/p.wasm
// RUN: %wasi-run %t/unicode/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -O- -Mdelphi -FE%t/delphi -o%t/delphi/p.wasm %s
// RUN: wasm-validate %t/delphi/p.wasm
// RUN: %wasi-run %t/delphi/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -O- -Mobjzek -FE%t/objzek -o%t/objzek/p.wasm %s
// RUN: %wasi-run %t/objzek/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %zek -O2 -Mtp -FE%t/tp -o%t/tp/p.wasm %s
// RUN: %wasi-run %t/tp/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program currencyrealoperands;

var
  c, d, r: Currency;
  s, t: Single;
  db, x: Double;
  e: Extended;
  i: LongInt;
  b: Byte;
  q: Int64;

begin
  c := 2.5; d := 1.25; s := 1; db := 0.5; e := 4; i := 3; b := 2; q := 7;
  t := c; write(t:0:2, ' ');
  t := s + c; write(t:0:2, ' ');
  t := c + s; write(t:0:2, ' ');
  t := s - c; write(t:0:2, ' ');
  t := c - s; write(t:0:2, ' ');
  t := s * c; write(t:0:2, ' ');
  t := c * s; write(t:0:2, ' ');
  t := s / c; write(t:0:2, ' ');
  t := c / s; write(t:0:2, ' ');
  t := c + 0.25; write(t:0:2, ' ');
  t := s * c + s; writeln(t:0:2);
  writeln(s < c, ' ', c < s, ' ', s = c, ' ', c = s, ' ', s <> c, ' ', s >= c, ' ', c > s, ' ',
          c <= s);
  x := db + c; write(x:0:4, ' ');
  x := c - db; write(x:0:4, ' ');
  x := db * c; write(x:0:4, ' ');
  x := c / db; write(x:0:4, ' ');
  x := db / c; writeln(x:0:4, ' ', db < c, ' ', c = db);
  x := e + c; write(x:0:4, ' ');
  x := c - e; write(x:0:4, ' ');
  x := e * c; write(x:0:4, ' ');
  x := c / e; writeln(x:0:4, ' ', e < c, ' ', c = e);
  r := c + i; write(r:0:4, ' ');
  r := i - c; write(r:0:4, ' ');
  r := c * i; write(r:0:4, ' ');
  r := b * c; write(r:0:4, ' ');
  x := c / i; write(x:0:4, ' ');
  x := i / c; write(x:0:4, ' ');
  r := c + q; write(r:0:4, ' ');
  r := c * q; writeln(r:0:4, ' ', c < i, ' ', i = c, ' ', c > b);
  r := c * d; write(r:0:4, ' ');
  x := c / d; write(x:0:4, ' ');
  r := c - d; writeln(r:0:4, ' ', c < d, ' ', c = d);
  r := s; write(r:0:4, ' ');
  r := c + s; write(r:0:4, ' ');
  r := c * s; write(r:0:4, ' ');
  r := db; write(r:0:4, ' ');
  r := c * db; write(r:0:4, ' ');
  r := c / s; write(r:0:4, ' ');
  s := c; write(s:0:4, ' ');
  e := c; writeln(e:0:4);
end.

// CHECK:2.50 3.50 3.50 -1.50 1.50 2.50 2.50 0.40 2.50 2.75 3.50
// CHECK-NEXT:TRUE FALSE FALSE FALSE TRUE FALSE TRUE FALSE
// CHECK-NEXT:3.0000 2.0000 1.2500 5.0000 0.2000 TRUE FALSE
// CHECK-NEXT:6.5000 -1.5000 10.0000 0.6250 FALSE FALSE
// CHECK-NEXT:5.5000 0.5000 7.5000 5.0000 0.8333 1.2000 9.5000 17.5000 TRUE FALSE TRUE
// CHECK-NEXT:3.1250 2.0000 1.2500 FALSE FALSE
// CHECK-NEXT:1.0000 3.5000 2.5000 0.5000 1.2500 2.5000 2.5000 2.5000
// EXIT-NEXT:exit code 0
