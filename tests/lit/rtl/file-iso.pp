// ISO files.  A file variable never given a name is the program's own: it
// is written and read back (through Write and Read or through its buffer
// variable with Put and Get) and leaves nothing in the directory.  The
// helpers of the files named in the program heading bind a file to the
// program argument of its index; without that argument the file is the
// program's own, or the file of the variable's name in the form with a
// name.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: cd %t/run && %wasi-run %t/file-iso.wasm first.txt numbers.dat | FileCheck %s --match-full-lines --strict-whitespace
// RUN: ls %t/run | FileCheck %s --check-prefix=LEFT --match-full-lines
// RUN: FileCheck %s --check-prefix=FIRST --match-full-lines < %t/run/first.txt
// COMPILE-NOT: not implemented
// LEFT:byname.txt
// LEFT-NEXT:first.txt
// LEFT-NEXT:numbers.dat
// LEFT-NOT: {{.}}
// FIRST:to the first argument
{$mode iso}
program fileiso(input, output);
type
  intfile = file of integer;
var
  scratch, named, other: text;
  squares, bound: intfile;
  count, total, k: integer;
  ch: char;
  line: packed array[1..5] of char;

procedure textinit(var t: text; index: integer); external name 'zek_textinit_iso';
procedure textinitname(var t: text; index: integer; name: shortstring); external name 'zek_textinit_filename_iso';
procedure textclose(var t: text); external name 'zek_textclose_iso';
procedure typedinit(var f: intfile; index: integer); external name 'zek_typedfile_init_iso';
procedure typedclose(var f: intfile); external name 'zek_typedfile_close_iso';

begin
  rewrite(scratch);
  writeln(scratch, 'ab');
  write(scratch, 'c');
  reset(scratch);
  { The buffer variable shows the next character, a blank at a line end. }
  count := 0;
  while not eof(scratch) do
  begin
    write('[', scratch^, ']');
    get(scratch);
    count := count + 1
  end;
  // The last line, written without a line end, reads as if it had one.
  // CHECK:[a][b][ ][c][ ] 5
  writeln(' ', count: 1);

  rewrite(squares);
  for count := 1 to 10 do
  begin
    squares^ := count * count;
    put(squares)
  end;
  reset(squares);
  total := 0;
  count := 0;
  while not eof(squares) do
  begin
    total := total + squares^;
    count := count + 1;
    get(squares)
  end;
  // CHECK:10 squares, sum 385
  writeln(count: 1, ' squares, sum ', total: 1);

  textinit(named, 1);
  rewrite(named);
  writeln(named, 'to the first argument');
  reset(named);
  read(named, ch);
  // CHECK:t
  writeln(ch);
  textclose(named);

  typedinit(bound, 2);
  rewrite(bound);
  write(bound, 42, 43);
  reset(bound);
  read(bound, k);
  // CHECK:42 FALSE
  writeln(k: 1, ' ', eof(bound));
  typedclose(bound);

  { No third argument: the file is the program's own. }
  textinit(other, 3);
  rewrite(other);
  writeln(other, 'own');
  reset(other);
  readln(other, line[1], line[2], line[3]);
  // CHECK:own
  writeln(line[1], line[2], line[3]);
  textclose(other);
  textinitname(other, 3, 'byname.txt');
  rewrite(other);
  writeln(other, 'by name');
  textclose(other)
end.
