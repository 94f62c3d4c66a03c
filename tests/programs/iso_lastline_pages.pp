{ zek-args: report.txt }
{$mode iso}
{ A survey of readings kept in text files whose last line has no line
  end: one of the program's own and one named on the command line.  The
  readings are read back by characters through the buffer variable, by
  numbers and by lines; the report is split into pages, and the readings
  are summed and written as reals in the fixed and floating forms. }
program iso_lastline_pages(output, report);

const
  count = 6;

type
  reading = record
    station: char;
    value: real
  end;

var
  report, scratch: text;
  readings: array[1..count] of reading;
  i, lines, blanks, letters, n: integer;
  total, mean, x, least, most: real;
  ch: char;

procedure fill;
begin
  readings[1].station := 'A'; readings[1].value := 12.5;
  readings[2].station := 'B'; readings[2].value := -3.25;
  readings[3].station := 'C'; readings[3].value := 0.1;
  readings[4].station := 'D'; readings[4].value := 1.0e-5;
  readings[5].station := 'E'; x := 2; readings[5].value := x / 3;
  readings[6].station := 'F'; readings[6].value := 123456.789
end;

{ Every reading on a line of its own; the last line gets no line end. }
procedure save(var f: text);
var
  k: integer;
begin
  rewrite(f);
  for k := 1 to count do
  begin
    write(f, readings[k].station, ' ', readings[k].value);
    if k < count then
      writeln(f)
  end
end;

{ Counts lines, blanks and letters through the buffer variable; the line
  end of the last line shows as a blank like the others. }
procedure scan(var f: text);
begin
  reset(f);
  lines := 0;
  blanks := 0;
  letters := 0;
  while not eof(f) do
  begin
    if eoln(f) then
      lines := lines + 1;
    if f^ = ' ' then
      blanks := blanks + 1
    else if (f^ >= 'A') and (f^ <= 'Z') then
      letters := letters + 1;
    get(f)
  end
end;

{ Reads the station letters and values back and sums them. }
procedure load(var f: text);
var
  k: integer;
begin
  reset(f);
  total := 0;
  least := 1.0e30;
  most := -1.0e30;
  k := 0;
  while not eof(f) do
  begin
    read(f, ch, x);
    k := k + 1;
    total := total + x;
    if x < least then
      least := x;
    if x > most then
      most := x;
    if x <> readings[k].value then
      writeln('reading ', k:1, ' of ', ch, ' came back as ', x);
    readln(f)
  end;
  n := k
end;

begin
  fill;
  writeln('Survey');
  write('saved to the named file');
  save(report);
  page(output);
  scan(report);
  writeln('lines ', lines:1, ', blanks ', blanks:1, ', letters ', letters:1);
  load(report);
  mean := total / n;
  writeln('readings ', n:1);
  writeln('total ', total:0:6, ' mean ', mean:0:10);
  writeln('least', least:12, ' most', most:12);
  writeln('mean ', mean, ' total ', total);
  page(output);

  { The same through a file of the program's own, with numbers alone on
    the last line. }
  rewrite(scratch);
  writeln(scratch, 'totals');
  write(scratch, total:0:4, ' ', n:1);
  reset(scratch);
  readln(scratch);
  read(scratch, x, i);
  writeln('scratch: ', x:0:4, ' ', i:1, ' eoln ', eoln(scratch), ' eof ', eof(scratch));
  get(scratch);
  writeln('after get: eof ', eof(scratch));
  page(output);
  page(output);

  { Each value with as many decimals as asked, from 0 to 17. }
  for i := 0 to 17 do
    writeln(i:2, ' ', readings[5].value:0:i, ' ', readings[3].value:0:i);
  writeln('pi ', 4 * arctan(1.0):0:15, ' ', 4 * arctan(1.0));
  writeln('widths ', readings[6].value:8, readings[6].value:15, readings[6].value:30);
  write('unfinished line');
  page(output);
  writeln('done')
end.
