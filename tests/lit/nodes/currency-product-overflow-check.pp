// Under overflow checking a currency product is a call of the checked
// 64-bit multiplication; the call keeps the product's scaled form, so that
// a sum, difference or comparison it is an operand of does not scale it a
// second time, and its currency type, so that an array-of-const element
// is a vtCurrency (12), not a vtInt64 (16) holding the scaled value.
// Every line prints the same with and without -Co.
// RUN: rm -rf %t && mkdir -p %t/plain %t/checked
// RUN: %zek -FE%t/plain -FU%t/plain -o%t/plain/p.wasm %s
// RUN: %zek -Co -FE%t/checked -FU%t/checked -o%t/checked/p.wasm %s
// RUN: %wasi-run %t/plain/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
// RUN: %wasi-run %t/checked/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
{$mode objzek}
program currencyproductoverflowcheck;

var
  a, t, r: Currency;
  i: LongInt;
  q: Int64;

function Id(x: Currency): Currency;
begin
  Result := x;
end;

procedure Show(const args: array of const);
var
  k: LongInt;
begin
  for k := 0 to High(args) do
  begin
    if k > 0 then
      write(' ');
    if args[k].VType = vtCurrency then
      write(args[k].VType, ' ', args[k].VCurrency^:0:2)
    else if args[k].VType = vtInt64 then
      write(args[k].VType, ' ', args[k].VInt64^)
    else
      write(args[k].VType);
  end;
  writeln;
end;

begin
  a := 9.08;
  t := 27.24;
  i := 3;
  q := 4;
  r := t - 3 * a;
  writeln(r:0:4);
  r := t - a * i;
  writeln(r:0:4);
  r := t - 3 * Id(a);
  writeln(r:0:4);
  r := t + a * 2;
  writeln(r:0:4);
  r := t - q * a;
  writeln(r:0:4);
  r := t - a * a * 2;
  writeln(r:0:4);
  writeln(a * 2 > 100, ' ', i * a < 30, ' ', a * i = t);
  a := 19.99;
  Show([a * 3, a * i, 3 * a, i * a]);
  Show([a + a + a, a * a, a * q]);
end.

// CHECK:0.0000
// CHECK-NEXT:0.0000
// CHECK-NEXT:0.0000
// CHECK-NEXT:45.4000
// CHECK-NEXT:-9.0800
// CHECK-NEXT:-137.6528
// CHECK-NEXT:FALSE TRUE TRUE
// CHECK-NEXT:12 59.97 12 59.97 12 59.97 12 59.97
// CHECK-NEXT:12 59.97 12 399.60 12 79.96
