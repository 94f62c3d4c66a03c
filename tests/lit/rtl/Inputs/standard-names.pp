{ The standard routines, constants and variables of the system unit, as
  ordinary programs of the modes other than ISO use them. }
program names;
var
  i: LongInt; w: Word; si: SmallInt; b: Byte; q: QWord; i64: Int64; lw: LongWord;
  r: Real; d: Double; s: Single; c: Char; ss: ShortString; a: AnsiString;
  u: UnicodeString; p: Pointer; pl: ^LongInt; t: Text; f: File; fi: file of LongInt;
  ok: Boolean; res: LongInt; code: Word; buf: array[0..15] of Byte;
begin
  i := -3; w := $1234; si := -2; b := 7; q := 5; i64 := -9; lw := 4;
  d := 2.0; s := 1.5; r := 0.5; c := 'a'; ss := 'abc'; a := 'xyz'; u := 'uvw';
  p := nil;
  writeln(abs(-3), abs(i), abs(i64), abs(-2.5), abs(s), sqr(2.5), sqr(i), sqr(i64), sqr(q), sqr(d));
  writeln(sqrt(d), sin(1.0), cos(r), exp(d), ln(d), arctan(d), frac(d), int(d), trunc(d),
    round(r), pi);
  writeln(odd(3), odd(i), odd(lw), odd(i64), odd(q));
  writeln(hi(w), lo(w), hi(i), lo(i), hi(q), lo(i64), hi(si), lo(b), swap(w), swap(i), swap(q));
  writeln(upcase(c), upcase(ss), upcase(a), lowercase(c), lowercase(ss), lowercase(a), upcase(u));
  writeln(pos('b', ss), pos(c, ss), pos('y', a), pos(ss, a), pos('bc', 'abc'), pos(u, u),
    pos('c', ss, 2));
  writeln(stringofchar('-', 10), space(3), hexstr(i, 8), hexstr(p), octstr(i, 4), binstr(i64, 16));
  writeln(random(10), random(i64), random, maxint, maxlongint, maxsmallint, exitcode, ioresult);
  writeln(chr(65), ord(c), succ(c), pred(c), paramcount, paramstr(0), lineending);
  randomize;
  randseed := 42;
  p := ptr(0, $100);
  getmem(p, 10); freemem(p); p := getmem(10); freemem(p, 10); p := allocmem(4);
  reallocmem(p, 20); getmem(pl, 4); freemem(pl);
  new(pl); dispose(pl);
  fillchar(buf, sizeof(buf), 0); fillchar(buf, 4, 'x'); move(buf[0], buf[4], 4);
  fillbyte(buf, 2, 1); fillword(buf, 2, 3); filldword(buf, 1, 5);
  i := comparebyte(buf[0], buf[1], 2);
  assign(t, 'out.txt'); rewrite(t); writeln(t, 'hello'); append(t); flush(t); close(t);
  reset(t); ok := eof(t) or eoln(t) or seekeof(t) or seekeoln(t) or eof or eoln;
  readln(t, ss); close(t); erase(t); rename(t, 'new.txt');
  settextbuf(t, buf); settextbuf(t, buf, 8);
  assign(f, 'data.bin'); rewrite(f, 1); blockwrite(f, buf, 4); blockwrite(f, buf, 4, res);
  reset(f); blockread(f, buf, 4, res); blockread(f, buf, 4); seek(f, 0);
  i64 := filepos(f) + filesize(f); truncate(f); close(f); erase(f);
  assign(fi, 'ints.bin'); rewrite(fi); write(fi, i); reset(fi); read(fi, i); seek(fi, 1);
  i64 := filepos(fi) + filesize(fi); ok := ok or eof(fi); close(fi); rename(fi, 'x');
  page(output); page; writeln(output, 'x'); writeln(stderr, 'e'); writeln(erroutput, 'e');
  writeln(stdout, 'o'); readln(input, ss);
  str(i, ss); str(d:8:2, a); val(ss, i, code); val(a, d);
  chdir('/'); mkdir('x'); rmdir('x'); getdir(0, ss);
  if ok then halt(1);
  if i = 0 then runerror(201);
  halt;
end.
