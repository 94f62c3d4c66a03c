// A text file ends with a line end: a last line written without one reads
// as if it had one, in files of the program, in the standard input and in
// files named on the command line.  Eoln is true at that implied line end,
// the buffer variable shows a blank there, Get and Read go past it, and
// only then is Eof true.  An empty file has no line at all.
// RUN: rm -rf %t && mkdir -p %t/run
// RUN: %zek -Xe -FE%t -FU%t %s | FileCheck %s --check-prefix=COMPILE --allow-empty \
// RUN:   --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: printf 'program p;\nbegin\nend.' > %t/run/src.txt
// RUN: cd %t/run && printf 'x y\nlast' | %wasi-run %t/text-last-line-iso.wasm src.txt \
// RUN:   | FileCheck %s --match-full-lines --strict-whitespace
// RUN: printf 'q' > %t/run/q.txt
// RUN: cd %t/run && not %wasi-run %t/text-last-line-iso.wasm src.txt q.txt < /dev/null 2>&1 \
// RUN:   | FileCheck %s --check-prefix=PAST
// COMPILE-NOT: not implemented
{$mode iso}
program lastline(input, output, named, extra);
var
  f, ft, named, extra: text;
  ca: char;
  i, n: integer;
  x: real;
begin
  rewrite(f);
  write(f, 'A');
  reset(f);
  get(f);
  // CHECK:TRUE [ ] FALSE
  writeln(eoln(f), ' [', f^, '] ', eof(f));
  get(f);
  // CHECK-NEXT:TRUE
  writeln(eof(f));

  rewrite(ft);
  writeln(ft, 'ab');
  write(ft, 'cd');
  reset(ft);
  while not eof(ft) do
  begin
    if eoln(ft) then
      write('<eoln>');
    read(ft, ca);
    write(ca)
  end;
  // CHECK-NEXT:ab<eoln> cd<eoln> |
  writeln('|');

  { Numbers and ReadLn at the implied line end. }
  rewrite(f);
  writeln(f, '12 3.5');
  write(f, '-7 2.25');
  reset(f);
  readln(f, i, x);
  read(f, i, x);
  // CHECK-NEXT:-7 2.25 TRUE FALSE
  writeln(i:1, ' ', x:0:2, ' ', eoln(f), ' ', eof(f));
  readln(f);
  // CHECK-NEXT:TRUE
  writeln(eof(f));

  { An empty file: at its end at once. }
  rewrite(f);
  reset(f);
  // CHECK-NEXT:TRUE
  writeln(eof(f));

  { The standard input, its last line without a line end. }
  while not eof do
  begin
    write('[');
    while not eoln do
    begin
      read(ca);
      write(ca)
    end;
    readln;
    writeln(']')
  end;
  // CHECK-NEXT:[x y]
  // CHECK-NEXT:[last]

  { A file named on the command line, read character by character: the
    blank of "program p;" and one for each of its three line ends, the
    last line "end." having none of its own. }
  reset(named);
  n := 0;
  while not eof(named) do
  begin
    read(named, ca);
    if ca = ' ' then
      n := n + 1
  end;
  // CHECK-NEXT:4 blanks
  writeln(n:1, ' blanks');
  reset(named);
  n := 0;
  while not eof(named) do
  begin
    readln(named);
    n := n + 1
  end;
  // CHECK-NEXT:3 lines
  writeln(n:1, ' lines');

  { A second file named on the command line holds "q" without a line
    end; a Get past the implied line end stops the program.  Without the
    argument the file is an empty one of the program's own. }
  reset(extra);
  if not eof(extra) then
  begin
    get(extra);
    // PAST:[ ] TRUE FALSE
    writeln('[', extra^, '] ', eoln(extra), ' ', eof(extra));
    get(extra);
    // PAST-NEXT:TRUE
    writeln(eof(extra));
    get(extra);
    // PAST-NOT: after
    // PAST: Runtime error 100
    writeln('after')
  end
end.
