{$mode tp}
{ A text file of measurements written with Rewrite, extended with Append
  and read back with Read and ReadLn of integers, reals, characters and
  strings: Eoln and Eof steer the loops, numbers spread over several
  lines and blank lines are skipped by Read, and SeekEof-free loops end on
  the last line. }
program tp_textfile_numbers;

var
  f: Text;
  i, n, count, sum, code: integer;
  x, total: real;
  c: char;
  name: string[20];
  line: string;
  lines: integer;

procedure WriteData;
begin
  Assign(f, 'data.txt');
  Rewrite(f);
  writeln(f, 'alpha 3 1 2 3');
  writeln(f, 'beta 2 10');
  writeln(f, '   20');
  writeln(f, 'gamma 0');
  write(f, 'delta 1 -7');
  Close(f);
  Append(f);
  writeln(f);
  writeln(f, 'prices');
  writeln(f, '1.25 2.5');
  writeln(f, '  -0.75');
  write(f, '10');
  Close(f);
end;

begin
  WriteData;

  Reset(f);
  lines := 0;
  while not Eof(f) do
  begin
    ReadLn(f, line);
    Inc(lines);
    writeln(lines:2, ' [', line, '] ', Length(line));
  end;
  Close(f);

  Reset(f);
  for i := 1 to 4 do
  begin
    name := '';
    Read(f, c);
    while c <> ' ' do
    begin
      name := name + c;
      Read(f, c);
    end;
    Read(f, count);
    sum := 0;
    for n := 1 to count do
    begin
      Read(f, code);
      sum := sum + code;
    end;
    ReadLn(f);
    writeln(name:6, ' count ', count, ' sum ', sum:4);
  end;
  ReadLn(f, name);
  writeln('heading: ', name, ' eoln=', Eoln(f));
  total := 0;
  n := 0;
  while not Eof(f) do
  begin
    Read(f, x);
    total := total + x;
    Inc(n);
    writeln('  value ', x:8:3, ' eoln=', Eoln(f));
  end;
  writeln(n, ' values total ', total:0:2);
  Close(f);

  Assign(f, 'chars.txt');
  Rewrite(f);
  writeln(f, 'ab');
  writeln(f);
  writeln(f, 'c');
  Close(f);
  Reset(f);
  count := 0;
  while not Eof(f) do
  begin
    if Eoln(f) then
    begin
      write('|');
      ReadLn(f);
    end
    else
    begin
      Read(f, c);
      write(c);
      Inc(count);
    end;
  end;
  writeln;
  writeln('characters: ', count);
  Close(f);
  Erase(f);
  Assign(f, 'data.txt');
  Erase(f);
  writeln('done');
end.
