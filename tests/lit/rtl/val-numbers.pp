// Val of each string kind into the integer types, Int64, QWord, Currency
// and Double: blanks and a sign in front, the base prefixes, the bounds
// of each type, and the position of the first wrong character as the
// code (0 when the text is a number), an exponent's sign and digits, and
// its missing digits; then Write and Str of a currency.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t %s
// RUN: %wasi-run %t/val-numbers.wasm | FileCheck %s --match-full-lines --strict-whitespace
program valnumbers;

var
  code: LongInt;
  wcode: Word;
  li: LongInt;
  si: ShortInt;
  wd: Word;
  dw: LongWord;
  i64: Int64;
  q: QWord;
  cy: Currency;
  d: Double;
  a: AnsiString;
  u: UnicodeString;
  w: WideString;

procedure int64_case(const s: ShortString);
begin
  a := s;
  Val(a, i64, code);
  writeln('int64 [', s, '] ', i64, ' ', code);
end;

procedure qword_case(const s: ShortString);
begin
  a := s;
  Val(a, q, code);
  writeln('qword [', s, '] ', q, ' ', code);
end;

procedure currency_case(const s: ShortString);
begin
  a := s;
  Val(a, cy, code);
  writeln('currency [', s, '] ', cy:0:4, ' ', code);
end;

procedure real_case(const s: ShortString);
begin
  d := -1.0;
  Val(s, d, code);
  writeln('real [', s, '] ', d:0:4, ' ', code);
end;

procedure longint_case(const s: ShortString);
begin
  Val(s, li, code);
  writeln('longint [', s, '] ', li, ' ', code);
end;

begin
  int64_case('123');
  int64_case('  -9223372036854775808');
  int64_case('9223372036854775807');
  int64_case('9223372036854775808');
  int64_case('$7FFFFFFFFFFFFFFF');
  int64_case('$FFFFFFFFFFFFFFFF');
  int64_case('12a4');
  int64_case('');
  int64_case('-');
  int64_case('0x1F');
  int64_case('+%101');
  int64_case('&17');
  int64_case('1 ');
// CHECK:int64 [123] 123 0
// CHECK-NEXT:int64 [  -9223372036854775808] -9223372036854775808 0
// CHECK-NEXT:int64 [9223372036854775807] 9223372036854775807 0
// CHECK-NEXT:int64 [9223372036854775808] 0 19
// CHECK-NEXT:int64 [$7FFFFFFFFFFFFFFF] 9223372036854775807 0
// CHECK-NEXT:int64 [$FFFFFFFFFFFFFFFF] -1 0
// CHECK-NEXT:int64 [12a4] 0 3
// CHECK-NEXT:int64 [] 0 1
// CHECK-NEXT:int64 [-] 0 2
// CHECK-NEXT:int64 [0x1F] 31 0
// CHECK-NEXT:int64 [+%101] 5 0
// CHECK-NEXT:int64 [&17] 15 0
// CHECK-NEXT:int64 [1 ] 0 2

  qword_case('18446744073709551615');
  qword_case('18446744073709551616');
  qword_case('-1');
  qword_case(' $ff');
// CHECK-NEXT:qword [18446744073709551615] 18446744073709551615 0
// CHECK-NEXT:qword [18446744073709551616] 0 20
// CHECK-NEXT:qword [-1] 0 1
// CHECK-NEXT:qword [ $ff] 255 0

  currency_case('12.5');
  currency_case('-0.00005');
  currency_case('0.00004');
  currency_case('1.23456');
  currency_case('922337203685477.5807');
  currency_case('922337203685477.5808');
  currency_case('-922337203685477.5808');
  currency_case('1.5e3');
  currency_case('25E-2');
  currency_case('1e15');
  currency_case('.5');
  currency_case('1.2.3');
  currency_case('e5');
  currency_case('3e');
// CHECK-NEXT:currency [12.5] 12.5000 0
// CHECK-NEXT:currency [-0.00005] -0.0001 0
// CHECK-NEXT:currency [0.00004] 0.0000 0
// CHECK-NEXT:currency [1.23456] 1.2346 0
// CHECK-NEXT:currency [922337203685477.5807] 922337203685477.5807 0
// CHECK-NEXT:currency [922337203685477.5808] 0.0000 20
// CHECK-NEXT:currency [-922337203685477.5808] -922337203685477.5808 0
// CHECK-NEXT:currency [1.5e3] 1500.0000 0
// CHECK-NEXT:currency [25E-2] 0.2500 0
// CHECK-NEXT:currency [1e15] 0.0000 4
// CHECK-NEXT:currency [.5] 0.5000 0
// CHECK-NEXT:currency [1.2.3] 0.0000 4
// CHECK-NEXT:currency [e5] 0.0000 1
// CHECK-NEXT:currency [3e] 0.0000 3

  currency_case('  -1.5E+1');
  currency_case('2e-x');
  real_case('  -2.5E-1');
  real_case('+1.5e+2');
  real_case('7E0010');
  real_case('3e');
  real_case('1e+');
  real_case('1.5e3x');
  real_case('-');
  real_case('');
// CHECK-NEXT:currency [  -1.5E+1] -15.0000 0
// CHECK-NEXT:currency [2e-x] 0.0000 4
// CHECK-NEXT:real [  -2.5E-1] -0.2500 0
// CHECK-NEXT:real [+1.5e+2] 150.0000 0
// CHECK-NEXT:real [7E0010] 70000000000.0000 0
// CHECK-NEXT:real [3e] 0.0000 3
// CHECK-NEXT:real [1e+] 0.0000 4
// CHECK-NEXT:real [1.5e3x] 0.0000 6
// CHECK-NEXT:real [-] 0.0000 2
// CHECK-NEXT:real [] 0.0000 1

  longint_case('-2147483648');
  longint_case('2147483648');
  longint_case('$FFFFFFFF');
// CHECK-NEXT:longint [-2147483648] -2147483648 0
// CHECK-NEXT:longint [2147483648] 0 10
// CHECK-NEXT:longint [$FFFFFFFF] -1 0

  Val('-128', si, code);
  writeln('shortint ', si, ' ', code);
  Val('128', si, code);
  writeln('shortint over ', si, ' ', code);
  Val('65535', wd, wcode);
  writeln('word ', wd, ' ', wcode);
  Val('65536', wd, wcode);
  writeln('word over ', wd, ' ', wcode);
  a := '4294967295';
  Val(a, dw, code);
  writeln('longword ', dw, ' ', code);
// CHECK-NEXT:shortint -128 0
// CHECK-NEXT:shortint over 0 3
// CHECK-NEXT:word 65535 0
// CHECK-NEXT:word over 0 5
// CHECK-NEXT:longword 4294967295 0

  u := '  77';
  Val(u, li, code);
  writeln('unicode longint ', li, ' ', code);
  u := '7' + WideChar($263A);
  Val(u, i64, code);
  writeln('unicode bad ', i64, ' ', code);
  w := '-3.25';
  Val(w, cy, code);
  writeln('wide currency ', cy:0:2, ' ', code);
  u := '2.5e1';
  Val(u, d, code);
  writeln('unicode real ', d:0:1, ' ', code);
  w := '1x';
  Val(w, q, code);
  writeln('wide qword ', q, ' ', code);
// CHECK-NEXT:unicode longint 77 0
// CHECK-NEXT:unicode bad 0 2
// CHECK-NEXT:wide currency -3.25 0
// CHECK-NEXT:unicode real 25.0 0
// CHECK-NEXT:wide qword 0 2

  { Write and Str of a currency: exact with decimals, a real without. }
  Val('-1234.5678', cy, code);
  writeln('write [', cy:12:2, '] [', cy:0:0, '] [', cy:0:6, ']');
  writeln('write real [', cy, ']');
  Val('-0.004', cy, code);
  writeln('write small [', cy:0:2, ']');
  Str(cy:8:3, a);
  writeln('str [', a, ']');
// CHECK-NEXT:write [    -1234.57] [-1235] [-1234.567800]
// CHECK-NEXT:write real [-1.2345678000000000E+003]
// CHECK-NEXT:write small [0.00]
// CHECK-NEXT:str [  -0.004]
end.
