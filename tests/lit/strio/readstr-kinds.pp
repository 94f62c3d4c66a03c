// ReadStr from each kind of string into integers, reals, currencies,
// characters, wide characters, enumerations and every kind of string: the
// string reads as a text file holding it as its one line.  Reading past
// its end is reading at the end of a file: a number reads as 0 and a
// character as the line end and then #26.  A source longer than the text
// buffer reads whole; the source may be the string read into; a loop of
// long ReadStr leaves the memory as it was.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: %wasi-run %t/readstr-kinds.wasm | FileCheck %s --match-full-lines --strict-whitespace
// COMPILE-NOT: Warning
program readstrkinds;
{$codepage utf8}

type
  TColor = (red, green, blue);

var
  s5: string[5];
  ss: ShortString;
  a, src: AnsiString;
  w: WideString;
  u: UnicodeString;
  i, j, pages: LongInt;
  q: Int64;
  qw: QWord;
  by: Byte;
  d: Double;
  cur: Currency;
  c1, c2, c3: Char;
  wc: WideChar;
  col: TColor;

begin
  // CHECK:-17 255 9223372036854775807 200 18446744073709551615
  ReadStr('  -17   $ff  9223372036854775807 200 18446744073709551615', i, j, q, by, qw);
  writeln(i, ' ', j, ' ', q, ' ', by, ' ', qw);
  // CHECK-NEXT:325.0 0.125
  ReadStr('3.25e2'#10'  .125', d, cur);
  writeln(d:0:1, ' ', cur:0:3);
  // Currencies round to four decimals, half away from zero.
  // CHECK-NEXT:12.3457 -0.0001 1000.0000
  a := '12.34567 -0.00005 1e3';
  ReadStr(a, cur);
  write(cur:0:4, ' ');
  ReadStr(a, d, cur);
  write(cur:0:4, ' ');
  ReadStr(a, d, d, cur);
  writeln(cur:0:4);
  // CHECK-NEXT:1 3 2
  ReadStr('green 3', col, j);
  write(Ord(col), ' ', j, ' ');
  ReadStr('BLUE', col);
  writeln(Ord(col));
  // The string takes the rest of the line, the blank after the number
  // too; a short string as much of it as it holds.
  // CHECK-NEXT:[ ab][abcde][ abcdefgh]
  ReadStr('12 abcdefgh', i, ss);
  write('[', Copy(ss, 1, 3), ']');
  ReadStr('abcdefgh', s5);
  write('[', s5, ']');
  ReadStr('12 abcdefgh', i, a);
  writeln('[', a, ']');
  // CHECK-NEXT:[ab][line one]
  ReadStr('ab', ss);
  write('[', ss, ']');
  ReadStr('line one'#10'line two', ss);
  writeln('[', ss, ']');

  // From unicode and wide strings, as UTF-8.
  // CHECK-NEXT:42 [ ünï ☺] 6
  u := '42 ünï ☺';
  ReadStr(u, i, u);
  writeln(i, ' [', u, '] ', Length(u));
  // CHECK-NEXT:252 110 [ï]
  w := 'ünï';
  ReadStr(w, wc, c1, w);
  writeln(Ord(wc), ' ', Ord(c1), ' [', w, ']');
  // CHECK-NEXT:9786 [x]
  ReadStr(WideString(WideChar($263A)) + 'x', wc, ss);
  writeln(Ord(wc), ' [', ss, ']');

  // Past the end; the numbers skip the line end.
  // CHECK-NEXT:0 0.0 0 [] 26 26 26
  i := 5;
  d := 1.5;
  cur := 7;
  ss := 'x';
  ReadStr('', i, d, cur, ss, c1, c2);
  ReadStr('', c3, c3);
  writeln(i, ' ', d:0:1, ' ', cur:0:0, ' [', ss, '] ', Ord(c1), ' ', Ord(c2), ' ', Ord(c3));
  // CHECK-NEXT:a 10 26
  ReadStr('a', c1, c2, c3);
  writeln(c1, ' ', Ord(c2), ' ', Ord(c3));
  // CHECK-NEXT:7 0
  ReadStr('7', i, j);
  writeln(i, ' ', j);

  // A source longer than the text buffer.
  // CHECK-NEXT:1001 499500 [ end]
  src := '';
  for i := 0 to 999 do
    src := src + ' ' + Chr(Ord('0') + i div 100) + Chr(Ord('0') + i div 10 mod 10) + Chr(Ord('0') + i mod 10);
  src := src + ' end';
  q := 0;
  a := src;
  for i := 0 to 999 do
  begin
    ReadStr(a, j, a);
    q := q + j;
  end;
  writeln(Length(src) div 4, ' ', q, ' [', a, ']');
  // Nothing leaks: after a first round, which may grow the memory to
  // what the loop needs at once, the memory stays as it is.
  // CHECK-NEXT:pages grown 0
  for i := 0 to 20000 do
  begin
    if i = 100 then
      pages := zek_wasm32_memory_size;
    ReadStr(src, j, a);
    u := src;
    ReadStr(u, j);
  end;
  writeln('pages grown ', LongInt(zek_wasm32_memory_size) - pages);
end.
