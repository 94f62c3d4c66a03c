// The operators on variants and the type codes of their results: integers
// give an Integer (an Int64 past its range), a real operand gives a
// Double, a currency operand a Currency, / always a Double; two strings
// join, a string beside a number converts to the number it holds; and, or
// and xor of Booleans are Boolean.  Comparisons of two strings compare the
// texts, of a string and a number the numbers.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program operators;
{$mode delphi}
uses variants;

var
  a, b, r: Variant;
  u: UnicodeString;
  c: Currency;
  i: Integer;

procedure show(const name: string; const v: Variant);
begin
  writeln(name, ' = ', VarToStr(v), ' (', VarType(v), ')');
end;

begin
  a := 7; b := 2;
  // CHECK:7+2 = 9 (3)
  show('7+2', a + b);
  // CHECK-NEXT:7-2 = 5 (3)
  show('7-2', a - b);
  // CHECK-NEXT:7*2 = 14 (3)
  show('7*2', a * b);
  // CHECK-NEXT:7/2 = 3.5 (5)
  show('7/2', a / b);
  // CHECK-NEXT:7 div 2 = 3 (3)
  show('7 div 2', a div b);
  // CHECK-NEXT:-7 mod 2 = -1 (3)
  show('-7 mod 2', -a mod b);
  // CHECK-NEXT:7 and 2 = 2 (3)
  show('7 and 2', a and b);
  // CHECK-NEXT:7 or 8 = 15 (3)
  show('7 or 8', a or 8);
  // CHECK-NEXT:7 xor 2 = 5 (3)
  show('7 xor 2', a xor b);
  // CHECK-NEXT:7 shl 2 = 28 (3)
  show('7 shl 2', a shl b);
  // CHECK-NEXT:-8 shr 28 = 15 (3)
  a := -8; show('-8 shr 28', a shr 28);
  // CHECK-NEXT:-7 = -7 (3)
  a := 7; show('-7', -a);
  // CHECK-NEXT:not 7 = -8 (3)
  show('not 7', not a);
  // CHECK-NEXT:maxint+1 = 2147483648 (20)
  a := 2147483647; show('maxint+1', a + 1);
  // CHECK-NEXT:2.5+2 = 4.5 (5)
  a := 2.5; show('2.5+2', a + b);
  // CHECK-NEXT:0.1+0.2 = 0.30000000000000004 (5)
  a := 0.1; show('0.1+0.2', a + 0.2);
  // CHECK-NEXT:cur*3 = 37.5 (6)
  c := 12.5; a := c; show('cur*3', a * 3);
  // CHECK-NEXT:cur+0.25 = 12.75 (5)
  show('cur+0.25', a + 0.25);
  // CHECK-NEXT:cur/2 = 6.25 (5)
  show('cur/2', a / 2);

  // CHECK-NEXT:ab+cd = abcd (256)
  a := 'ab'; b := 'cd'; show('ab+cd', a + b);
  // CHECK-NEXT:ab+uni = abuni (258)
  u := 'uni'; b := u; show('ab+uni', a + b);
  // CHECK-NEXT:'10'+3 = 13 (3)
  a := '10'; b := 3; show('''10''+3', a + b);
  // CHECK-NEXT:'10'*3 = 30 (3)
  show('''10''*3', a * b);
  // CHECK-NEXT:'1.5'+3 = 4.5 (5)
  a := '1.5'; show('''1.5''+3', a + b);
  // CHECK-NEXT:'x'+1 as text = x1 (256)
  a := 'x'; b := '1'; show('''x''+1 as text', a + b);

  // CHECK-NEXT:T and F = False (11)
  a := True; b := False; show('T and F', a and b);
  // CHECK-NEXT:T or F = True (11)
  show('T or F', a or b);
  // CHECK-NEXT:T xor T = False (11)
  show('T xor T', a xor a);
  // CHECK-NEXT:not T = False (11)
  show('not T', not a);
  // CHECK-NEXT:not 'false' = True (11)
  a := 'false'; show('not ''false''', not a);

  // CHECK-NEXT:10 > '9': TRUE
  a := 10; b := '9'; writeln('10 > ''9'': ', a > b);
  // CHECK-NEXT:'10' > '9': FALSE
  a := '10'; writeln('''10'' > ''9'': ', a > b);
  // CHECK-NEXT:abc ? abd: TRUE FALSE TRUE TRUE FALSE FALSE
  a := 'abc'; b := 'abd';
  writeln('abc ? abd: ', a < b, ' ', a = b, ' ', a <> b, ' ', a <= b, ' ', a >= b, ' ', a > b);
  // CHECK-NEXT:3 = 3.0: TRUE
  a := 3; b := 3.0; writeln('3 = 3.0: ', a = b);
  // CHECK-NEXT:False < True: TRUE
  a := False; b := True; writeln('False < True: ', a < b);
  // CHECK-NEXT:const: TRUE TRUE
  a := 'hello'; b := 4; writeln('const: ', a = 'hello', ' ', b * 2 > 7.5);

  // A variant in a loop and in expressions with other types.
  r := 0;
  for i := 1 to 10 do
    r := r + i;
  // CHECK-NEXT:sum 55 mean 5.5
  writeln('sum ', r, ' mean ', r / 10);
  // CHECK-NEXT:int 56
  i := r + 1; writeln('int ', i);
end.
