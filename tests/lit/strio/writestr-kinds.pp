// WriteStr into each kind of string: a short string keeps as many
// characters as it holds; ansi, wide and unicode strings take everything,
// also past the 256 characters of the text buffer; the string may be among
// the values written; numbers, reals, booleans, characters, enumerations
// and strings keep their field widths; wide characters and unicode text
// come back whole; a loop of long WriteStr leaves the memory as it was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/writestr-kinds.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: Warning
program writestrkinds;
{$codepage utf8}

type
  TColor = (red, green, blue);
  TShort10 = string[10];
  T1252 = type AnsiString(1252);

var
  s1: string[1];
  s10: TShort10;
  ss: ShortString;
  a: AnsiString;
  a1252: T1252;
  raw: RawByteString;
  w: WideString;
  u: UnicodeString;
  cur: Currency;
  c: Char;
  col: TColor;
  q: QWord;
  i, pages: LongInt;

procedure fill(var s: TShort10; n: LongInt);
begin
  WriteStr(s, n:12);
end;

begin
  // CHECK:[abcdefghij] 10
  WriteStr(s10, 'abcdefghijklmnop');
  writeln('[', s10, '] ', Length(s10));
  // CHECK-NEXT:[x] 1
  WriteStr(s1, 'xyz');
  writeln('[', s1, '] ', Length(s1));
  // A var parameter of a short string type keeps its type's length: 12
  // characters cut to 10.
  // CHECK-NEXT:[         1]
  fill(s10, 123);
  writeln('[', s10, ']');
  // 300 characters into a short string: the first 255 stay.
  // CHECK-NEXT:255 0123456789 3
  WriteStr(ss, 'x');
  for i := 1 to 30 do
    WriteStr(ss, ss, '0123456789');
  writeln(Length(ss), ' ', Copy(ss, 2, 10), ' ', ss[255]);
  // CHECK-NEXT:[]
  WriteStr(ss, '');
  writeln('[', ss, ']');

  // The string read while it is written to is the old one.
  // CHECK-NEXT:[start+start]
  a := 'start';
  WriteStr(a, a, '+', a);
  writeln('[', a, ']');
  // CHECK-NEXT:[-42|    7|  TRUE|FALSE|red|  blue|  z|2.50| 1.3E+000|18446744073709551615]
  q := High(QWord);
  WriteStr(a, -42, '|', 7:5, '|', True:6, '|', False, '|', red, '|', blue:6, '|', 'z':3, '|',
    2.5:0:2, '|', 1.25:9, '|', q);
  writeln('[', a, ']');
  // CHECK-NEXT:[   12.35|-0.5000]
  cur := 12.345;
  WriteStr(a, cur:8:2, '|', Currency(-0.5):0:4);
  writeln('[', a, ']');
  // Grown past the text buffer: 100 fields of four.
  // CHECK-NEXT:400 [   1   2] [  99 100]
  a := '';
  for i := 1 to 100 do
    WriteStr(a, a, i:4);
  writeln(Length(a), ' [', Copy(a, 1, 8), '] [', Copy(a, 393, 8), ']');
  // CHECK-NEXT:5000
  WriteStr(a, '':5000);
  writeln(Length(a));

  // An ansi string gets the bytes written and its type's code page, which
  // the string's header keeps two bytes before its length and reference
  // count.
  // CHECK-NEXT:120 233 53 cp 1252
  c := #$E9;
  WriteStr(a1252, 'x', c, 5);
  for i := 1 to Length(a1252) do
    write(Ord(a1252[i]), ' ');
  writeln('cp ', PWord(PtrUInt(Pointer(a1252)) - 12)^);
  // CHECK-NEXT:[é6] 3
  WriteStr(a, 'é', 6);
  writeln('[', a, '] ', Length(a));
  // CHECK-NEXT:[z7]
  WriteStr(raw, 'z', 7);
  writeln('[', raw, ']');

  // CHECK-NEXT:[wide 12345 ☺] 12
  WriteStr(w, 'wide ', 12345, ' ', WideChar($263A));
  writeln('[', w, '] ', Length(w));
  // CHECK-NEXT:[ünï=7 ☺] 7
  u := 'ünï';
  WriteStr(u, u, '=', 7, ' ', WideChar($263A));
  writeln('[', u, '] ', Length(u));
  // The field of a unicode string counts its characters.
  // CHECK-NEXT:[  ünï]
  u := 'ünï';
  WriteStr(ss, u:5);
  writeln('[', ss, ']');
  // CHECK-NEXT:[] 0
  WriteStr(u, '');
  writeln('[', u, '] ', Length(u));

  // CHECK-NEXT:pages grown 0
  for i := 1 to 2000 do
  begin
    WriteStr(a, i:1000, 'x');
    WriteStr(u, i:1000, 'x');
  end;
  pages := zek_wasm32_memory_size;
  for i := 1 to 20000 do
  begin
    WriteStr(a, i:1000, 'x');
    WriteStr(u, i:1000, 'x');
  end;
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
  // CHECK-NEXT:1001 x
  writeln(Length(a), ' ', a[1001]);
end.
