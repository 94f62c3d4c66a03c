{ Writes a small table of sales to a text file, reads it back line by line
  and prints totals per region. }
program textfile_report;

const
  FileName = 'textfile_report.tmp';
  Regions: array[1..4] of string[8] = ('north', 'south', 'east', 'west');

var
  f: text;
  i, month, amount, lineCount: integer;
  totals: array[1..4] of longint;
  region: integer;
  grand: longint;
  seed: longint;
  header: string;

procedure write_data;
begin
  assign(f, FileName);
  rewrite(f);
  writeln(f, 'region month amount');
  seed := 7;
  for region := 1 to 4 do
    for month := 1 to 3 do
    begin
      seed := (seed * 31 + 11) mod 997;
      writeln(f, region, ' ', month, ' ', seed);
    end;
  close(f);
end;

procedure read_data;
begin
  assign(f, FileName);
  reset(f);
  readln(f, header);
  lineCount := 0;
  while not eof(f) do
  begin
    readln(f, region, month, amount);
    inc(lineCount);
    totals[region] := totals[region] + amount;
  end;
  close(f);
end;

begin
  for i := 1 to 4 do
    totals[i] := 0;
  write_data;
  read_data;
  writeln('header: ', header);
  writeln('records read: ', lineCount);
  grand := 0;
  for i := 1 to 4 do
  begin
    writeln(Regions[i]: 6, totals[i]: 7);
    grand := grand + totals[i];
  end;
  writeln('total': 6, grand: 7);
  assign(f, FileName);
  append(f);
  writeln(f, '# end of report');
  close(f);
  erase(f);
  writeln('done');
end.
