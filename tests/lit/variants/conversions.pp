// Conversions of variants to and from the simple types.  To text: integers
// in decimal, Booleans as True and False, reals as the shortest text that
// reads back as the same value (plain decimals, or an exponent when the
// point is far from the digits), currencies with up to four decimals.
// From text: a number with blanks around it, in decimal or hexadecimal,
// True or False in any case for a Boolean.  A character is held as a
// string of one character; Write of a variant writes its text.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s
// RUN: %wasi-run %t/p.wasm | FileCheck %s --match-full-lines --strict-whitespace
program conversions;
{$mode delphi}
uses variants;

var
  v: Variant;
  s: AnsiString;
  u: UnicodeString;
  ws: WideString;
  ss: ShortString;
  i: Integer;
  i64: Int64;
  d: Double;
  c: Currency;
  b: Boolean;
  ch: Char;
  wc: WideChar;
  sg: Single;
  by: Byte;
  q: QWord;

procedure show(const v: Variant);
begin
  writeln(VarToStr(v), ' ', VarType(v));
end;

begin
  // CHECK:0.1 5
  d := 0.1; show(d);
  // CHECK-NEXT:0.3333333333333333 5
  d := 1 / 3; show(d);
  // CHECK-NEXT:1E20 5
  d := 1e20; show(d);
  // CHECK-NEXT:1.5E-10 5
  d := 1.5e-10; show(d);
  // CHECK-NEXT:-123.25 5
  d := -123.25; show(d);
  // CHECK-NEXT:100 5
  d := 100; show(d);
  // CHECK-NEXT:0.00001 5
  d := 0.00001; show(d);
  // CHECK-NEXT:123456789012345 5
  d := 123456789012345.0; show(d);
  // A Single gives the shortest text of the Single.
  // CHECK-NEXT:0.1 4
  sg := 0.1; show(sg);
  // CHECK-NEXT:12.5 6
  c := 12.5; show(c);
  // CHECK-NEXT:-0.0001 6
  c := -0.0001; show(c);
  // CHECK-NEXT:7 6
  c := 7; show(c);
  // CHECK-NEXT:True 11
  b := True; show(b);
  // True is -1 as an integer.
  // CHECK-NEXT:-1
  v := b; i := v; writeln(i);
  // CHECK-NEXT:Z 256
  ch := 'Z'; show(ch);
  // CHECK-NEXT:Z
  v := ch; ch := v; writeln(ch);
  // CHECK-NEXT:W 258
  wc := 'W'; show(wc);
  // CHECK-NEXT:1234567890123 20
  i64 := 1234567890123; show(i64);
  // CHECK-NEXT:-9223372036854775808 20
  i64 := Low(Int64); show(i64);
  // CHECK-NEXT:200 17
  by := 200; show(by);
  // CHECK-NEXT:21
  q := 18446744073709551615; v := q; writeln(VarType(v));

  // CHECK-NEXT:42
  v := '  42  '; i := v; writeln(i);
  // CHECK-NEXT:3.75
  v := '3.75'; d := v; writeln(d:0:2);
  // A real converts to an integer as Round rounds it.
  // CHECK-NEXT:4 3
  i := v; write(i, ' '); v := 2.5; i := v; writeln(i);
  // CHECK-NEXT:2.50
  v := '2.5'; c := v; writeln(c:0:2);
  // CHECK-NEXT:TRUE FALSE TRUE
  v := 'true'; b := v; write(b, ' ');
  v := '0'; b := v; write(b, ' ');
  v := ' 3 '; b := v; writeln(b);
  // CHECK-NEXT:255
  v := '$FF'; i := v; writeln(i);
  // CHECK-NEXT:65
  v := 65; ch := v; writeln(Ord(ch));

  // Every string kind keeps its own type code and converts to the others.
  // CHECK-NEXT:258 unicode
  u := 'unicode'; v := u; s := v; writeln(VarType(v), ' ', s);
  // CHECK-NEXT:8 wide
  ws := 'wide'; v := ws; u := v; writeln(VarType(v), ' ', u);
  // CHECK-NEXT:256 short
  ss := 'short'; v := ss; ss := v; writeln(VarType(v), ' ', ss);
  // CHECK-NEXT:7 7 7 7
  v := 7; s := v; ws := v; u := v; ss := v; writeln(s, ' ', ws, ' ', u, ' ', ss);
  // CHECK-NEXT:3.5 3.5
  v := 3.5; s := v; u := v; writeln(s, ' ', u);

  // Write of a variant writes its text in the field.
  // CHECK-NEXT:3.5|   3.5|txt|  txt|-9|True
  v := 3.5; write(v, '|', v:6, '|');
  v := 'txt'; write(v, '|', v:5, '|');
  v := -9; write(v, '|');
  v := True; writeln(v);
end.
