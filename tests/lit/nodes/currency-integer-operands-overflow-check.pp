// An integer operand of any width next to a currency value is scaled once,
// with and without overflow checking and at every optimisation level: under
// -Co the conversion of a 32-bit or narrower integer is a call of the
// widening multiplication by 10000, which keeps the currency type and
// scaled mark of the product it stands for, so that a sum, difference or
// comparison does not scale its result again.  Every row prints the same
// in every configuration.
// RUN: rm -rf %t && mkdir -p %t
// RUN: sh -c 'for opts in "" -O3 -Co "-Co -O3" "-Co -O4"; do \
// RUN:   d=%t/x$(echo "$opts" | tr -d " -"); mkdir -p $d; \
// RUN:   %zek $opts -FE$d -FU$d -o$d/p.wasm %s > $d/compile.log 2>&1 || echo "FAIL compile $opts"; \
// RUN:   %wasi-run $d/p.wasm > $d/output || echo "FAIL run $opts"; done' \
// RUN:   | FileCheck %s --check-prefix=BUILD --allow-empty
// BUILD-NOT: FAIL
// RUN: FileCheck %s --match-full-lines --strict-whitespace --input-file=%t/x/output
// RUN: FileCheck %s --match-full-lines --strict-whitespace --input-file=%t/xO3/output
// RUN: FileCheck %s --match-full-lines --strict-whitespace --input-file=%t/xCo/output
// RUN: FileCheck %s --match-full-lines --strict-whitespace --input-file=%t/xCoO3/output
// RUN: FileCheck %s --match-full-lines --strict-whitespace --input-file=%t/xCoO4/output
{$mode objzek}
program currencyintegeroperands;

var
  c, d: Currency;
  s: ShortInt;
  b: Byte;
  i: Integer;
  w: Word;
  l: LongInt;
  u: Cardinal;
  q: Int64;
  r: Real;

// The array-of-const element's type (12 is vtCurrency) and value.
function Element(const args: array of const): string;
begin
  if args[0].VType = vtCurrency then
    WriteStr(Result, args[0].VType, ' ', args[0].VCurrency^:0:2)
  else
    WriteStr(Result, args[0].VType);
end;

procedure Row(const name: string; sum, difference, product, converted, stored: Currency;
  quotient: Double; greater, less: Boolean; const element: string);
begin
  writeln(name, ': ', sum:0:2, ' ', difference:0:2, ' ', product:0:2, ' ', converted:0:2, ' ',
    stored:0:2, ' ', quotient:0:4, ' ', greater, ' ', less, ' ', element);
end;

begin
  c := 19.99;
  s := -3; b := 3; i := 3; w := 3; l := 3; u := 3; q := 3; r := 3;
  d := s; Row('ShortInt', c + s, s - c, c * s, c + Currency(s), d, c / s, c > s, s < c, Element([c + s]));
  d := b; Row('Byte', c + b, b - c, c * b, c + Currency(b), d, c / b, c > b, b < c, Element([c + b]));
  d := i; Row('Integer', c + i, i - c, c * i, c + Currency(i), d, c / i, c > i, i < c, Element([c - i]));
  d := w; Row('Word', c + w, w - c, c * w, c + Currency(w), d, c / w, c > w, w < c, Element([w + c]));
  d := l; Row('LongInt', c + l, l - c, c * l, c + Currency(l), d, c / l, c > l, l < c, Element([c + l]));
  d := u; Row('Cardinal', c + u, u - c, c * u, c + Currency(u), d, c / u, c > u, u < c, Element([c + u]));
  d := q; Row('Int64', c + q, q - c, c * q, c + Currency(q), d, c / q, c > q, q < c, Element([c + q]));
  d := r; Row('Real', c + r, r - c, c * r, c + Currency(r), d, c / r, c > r, r < c, Element([c + r]));
  c := 3;
  writeln(c = i, ' ', c <> w, ' ', c >= l, ' ', u <= c, ' ', c - i * 2 + l:0:2);
end.

// CHECK:ShortInt: 16.99 -22.99 -59.97 16.99 -3.00 -6.6633 TRUE TRUE 12 16.99
// CHECK-NEXT:Byte: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 22.99
// CHECK-NEXT:Integer: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 16.99
// CHECK-NEXT:Word: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 22.99
// CHECK-NEXT:LongInt: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 22.99
// CHECK-NEXT:Cardinal: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 22.99
// CHECK-NEXT:Int64: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 12 22.99
// CHECK-NEXT:Real: 22.99 -16.99 59.97 22.99 3.00 6.6633 TRUE TRUE 3
// CHECK-NEXT:TRUE FALSE TRUE TRUE 0.00
