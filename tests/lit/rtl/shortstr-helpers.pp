// The string helpers of short strings and a few others: SetLength on a
// short string (and ParamStr, which is built on it, with the arguments the
// host passes), Copy of a character, SetString into each string kind, Str
// of booleans and of integers into a character array, Insert of a
// character, and the length of a character pointer.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t %s
// RUN: %wasi-run %t/shortstr-helpers.wasm 'one two' x '' | FileCheck %s --match-full-lines --strict-whitespace
program shortstrhelpers;

var
  r: ShortString;
  s5: string[5];
  a: AnsiString;
  u: UnicodeString;
  w: WideString;
  c: Char;
  i: LongInt;
  buf: array[0..7] of Char;
  p: PChar;

procedure show(const caption: ShortString; const v: ShortString);
begin
  writeln(caption, ' [', v, '] ', Length(v));
end;

begin
  r := '';
  SetLength(r, 1);
  writeln('setlength 1: ', Length(r));
  r := 'abcdef';
  SetLength(r, 3);
  show('shortened', r);
  SetLength(r, 6);
  show('lengthened', r);
  s5 := 'ab';
  SetLength(s5, 200);
  writeln('cut to declared: ', Length(s5));
  SetLength(s5, -4);
  writeln('negative: ', Length(s5));
// CHECK:setlength 1: 1
// CHECK-NEXT:shortened [abc] 3
// CHECK-NEXT:lengthened [abcdef] 6
// CHECK-NEXT:cut to declared: 5
// CHECK-NEXT:negative: 0

  writeln('paramcount ', ParamCount);
  for i := 1 to ParamCount + 1 do
    show('paramstr', ParamStr(i));
// CHECK-NEXT:paramcount 3
// CHECK-NEXT:paramstr [one two] 7
// CHECK-NEXT:paramstr [x] 1
// CHECK-NEXT:paramstr [] 0
// CHECK-NEXT:paramstr [] 0

  c := 'q';
  show('copy 1 1', Copy(c, 1, 1));
  show('copy 0 5', Copy(c, 0, 5));
  show('copy 2 1', Copy(c, 2, 1));
  show('copy 1 0', Copy(c, 1, 0));
// CHECK-NEXT:copy 1 1 [q] 1
// CHECK-NEXT:copy 0 5 [q] 1
// CHECK-NEXT:copy 2 1 [] 0
// CHECK-NEXT:copy 1 0 [] 0

  p := 'Hello, world';
  SetString(r, p, 5);
  show('setstring short', r);
  SetString(s5, p, 9);
  show('setstring cut', s5);
  SetString(r, nil, 3);
  show('setstring nil', r);
  SetString(a, p + 7, 5);
  writeln('setstring ansi [', a, '] ', Length(a));
  SetString(u, p, 4);
  writeln('setstring unicode [', u, '] ', Length(u));
  SetString(w, p, 3);
  writeln('setstring wide [', w, '] ', Length(w));
  writeln('pchar length ', Length(p));
// CHECK-NEXT:setstring short [Hello] 5
// CHECK-NEXT:setstring cut [Hello] 5
// CHECK-NEXT:setstring nil [] 0
// CHECK-NEXT:setstring ansi [world] 5
// CHECK-NEXT:setstring unicode [Hell] 4
// CHECK-NEXT:setstring wide [Hel] 3
// CHECK-NEXT:pchar length 12

  Str(True, r);
  show('str true', r);
  Str(False:7, r);
  show('str false', r);
  Str(True, a);
  writeln('str ansi [', a, ']');
  Str(-42:5, buf);
  writeln('chararray [', buf, ']');
  Str(High(QWord), buf);
  writeln('chararray cut [', buf, ']');
// CHECK-NEXT:str true [TRUE] 4
// CHECK-NEXT:str false [  FALSE] 7
// CHECK-NEXT:str ansi [TRUE]
// CHECK-NEXT:chararray [  -42]
// CHECK-NEXT:chararray cut [18446744]

  r := 'ace';
  Insert('b', r, 2);
  show('insert char', r);
  Insert('f', r, 99);
  show('insert at end', r);
  s5 := 'abcde';
  Insert('X', s5, 1);
  show('insert full', s5);
// CHECK-NEXT:insert char [abce] 4
// CHECK-NEXT:insert at end [abcef] 5
// CHECK-NEXT:insert full [Xabcd] 5
end.
