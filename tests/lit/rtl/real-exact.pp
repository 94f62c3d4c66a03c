// Reals are written from the exact decimal digits of their binary value,
// rounded once: the fixed form to its decimals, the floating form to the
// 17 significant digits of a Double or the 9 of a Single.  A Currency in
// the floating form takes a Double's layout with the digits of its exact
// value.  Str and WriteStr give the text Write gives.  Val and Read give
// the Double nearest to the text (ties to the even one), so a value
// written in the floating form reads back as itself.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/real-exact.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: not implemented
{$mode objzek}{$H+}
program realexact;
var
  d, back: Double;
  s: Single;
  c: Currency;
  st, st2: string;
  code, i, bad, bad_single: LongInt;
  bits, seed: QWord;
  bits32: LongWord;
  t: Text;

function Bits64(x: Double): QWord;
begin
  Result := PQWord(@x)^;
end;

procedure ShowVal(const text: string);
var
  v: Double;
  n: LongInt;
begin
  Val(text, v, n);
  WriteLn(Bits64(v), ' ', n);
end;

begin
  // CHECK:3.141592653589793|0.3333333333333333|12.234567890123|
  WriteLn(Pi:0:15, '|', 1/3:0:16, '|', 12.234567890123499:0:12, '|');
  // Below the half, at the half (away from zero), and digits beyond 17.
  // CHECK-NEXT:2.67|0.13|-0.13|0.10000000000000000555|99999999999999991611392|
  WriteLn(2.675:0:2, '|', 0.125:0:2, '|', -0.125:0:2, '|', 0.1:0:20, '|', 1e23:0:0, '|');
  // CHECK-NEXT: 3.1415926535897931E+000|-3.3333333333333331E-001| 9.9999999999999992E+022|
  WriteLn(Pi, '|', -1/3, '|', 1e23, '|');
  d := 1.7976931348623157e308;
  back := 1.0;
  // CHECK-NEXT: 1.7976931348623157E+308| 4.9406564584124654E-324| 1.0000000000000000E+000|
  WriteLn(d, '|', 4.9406564584124654e-324, '|', back, '|');
  // A width gives fewer decimals, never more than the default.
  // CHECK-NEXT: 3.1416E+000|    3.1415926535897931E+000|
  WriteLn(Pi:12, '|', Pi:27, '|');
  s := 0.1;
  // CHECK-NEXT: 1.00000001E-01| 3.14159274E+00|0.1000000015|3.1415927|
  WriteLn(s, '|', Single(Pi), '|', s:0:10, '|', Single(Pi):0:7, '|');

  // Str and WriteStr.
  Str(Pi:0:15, st);
  WriteStr(st2, Pi, '|', s:0:10);
  // CHECK-NEXT:[3.141592653589793] [ 3.1415926535897931E+000|0.1000000015]
  WriteLn('[', st, '] [', st2, ']');
  Str(Single(Pi), st);
  // CHECK-NEXT:[ 3.14159274E+00]
  WriteLn('[', st, ']');

  // Currency: exact in both forms, also beyond a Double's digits.
  c := 12.5;
  c := c * 3 - 0.0001;
  // CHECK-NEXT:37.4999|37.50|37| 3.7499900000000000E+001|
  WriteLn(c:0:4, '|', c:0:2, '|', c:0:0, '|', c, '|');
  PInt64(@c)^ := High(Int64);
  Str(c, st);
  // CHECK-NEXT:922337203685477.5807| 9.2233720368547758E+014| 9.2233720368547758E+014|
  WriteLn(c:0:4, '|', c, '|', st, '|');

  // Val: ties to even, the edges of the subnormals and of the largest
  // value, and more digits than are kept.
  // CHECK-NEXT:4845873199050653696 0
  ShowVal('9007199254740993');
  // CHECK-NEXT:4845873199050653698 0
  ShowVal('9007199254740995');
  // CHECK-NEXT:4845873199050653697 0
  ShowVal('9007199254740993.' + StringOfChar('0', 800) + '1');
  // CHECK-NEXT:4950912855330343670 0
  ShowVal('1e23');
  // CHECK-NEXT:4503599627370495 0
  ShowVal('2.2250738585072011e-308');
  // CHECK-NEXT:0 0
  ShowVal('2.4703282292062327e-324');
  // CHECK-NEXT:1 0
  ShowVal('2.4703282292062328e-324');
  // CHECK-NEXT:9218868437227405311 0
  ShowVal('1.7976931348623158e308');
  // CHECK-NEXT:9218868437227405312 0
  ShowVal('1.7976931348623159e308');
  // CHECK-NEXT:5042042089369253694 0
  ShowVal('123456789012345678901234567890');
  // CHECK-NEXT:4591870180066957722 0
  ShowVal('0.1');
  // CHECK-NEXT:0 0
  ShowVal('1e-400');
  // CHECK-NEXT:4617315517961601024 0
  ShowVal('.5e1');

  // Values of every magnitude written and read back, by Str and Val and
  // through a text file.
  seed := 12345;
  bad := 0;
  bad_single := 0;
  Assign(t, 'reals.txt');
  Rewrite(t);
  for i := 1 to 3000 do
  begin
    seed := seed * 6364136223846793005 + 1442695040888963407;
    bits := seed;
    if (bits shr 52) and $7FF = $7FF then
      bits := bits xor (QWord(1) shl 62);
    d := PDouble(@bits)^;
    Str(d, st);
    Val(st, back, code);
    if (code <> 0) or (Bits64(back) <> bits) then
    begin
      bad := bad + 1;
      WriteLn('bad ', st);
    end;
    WriteLn(t, d);
    bits32 := LongWord(seed shr 32);
    if (bits32 shr 23) and $FF = $FF then
      bits32 := bits32 xor (LongWord(1) shl 30);
    s := PSingle(@bits32)^;
    Str(s, st);
    Val(st, back, code);
    if (code <> 0) or (Single(back) <> s) then
      bad_single := bad_single + 1;
  end;
  Close(t);
  Reset(t);
  seed := 12345;
  for i := 1 to 3000 do
  begin
    seed := seed * 6364136223846793005 + 1442695040888963407;
    bits := seed;
    if (bits shr 52) and $7FF = $7FF then
      bits := bits xor (QWord(1) shl 62);
    Read(t, back);
    if Bits64(back) <> bits then
      bad := bad + 1;
  end;
  Close(t);
  // CHECK-NEXT:0 0
  WriteLn(bad, ' ', bad_single);
end.
