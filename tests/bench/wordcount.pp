{ Counts the lines, words and characters of words.txt (a text of about
  20 MB that the benchmark writes into the current folder), each line read
  with ReadLn into an ansistring, and prints a histogram of the word
  lengths. }
{$mode objzek}
{$H+}
program wordcount;
const
  LongestCounted = 16;
var
  f: Text;
  line: AnsiString;
  i, n, len: LongInt;
  lines, words: LongInt;
  chars: Int64;
  histogram: array[1..LongestCounted] of LongInt;
begin
  for len := 1 to LongestCounted do
    histogram[len] := 0;
  lines := 0;
  words := 0;
  chars := 0;
  Assign(f, 'words.txt');
  Reset(f);
  while not Eof(f) do
  begin
    ReadLn(f, line);
    lines := lines + 1;
    n := Length(line);
    chars := chars + n;
    i := 1;
    while i <= n do
    begin
      while (i <= n) and (line[i] = ' ') do
        i := i + 1;
      len := 0;
      while (i <= n) and (line[i] <> ' ') do
      begin
        i := i + 1;
        len := len + 1;
      end;
      if len > 0 then
      begin
        words := words + 1;
        if len > LongestCounted then
          len := LongestCounted;
        histogram[len] := histogram[len] + 1;
      end;
    end;
  end;
  Close(f);
  writeln(lines, ' lines, ', words, ' words, ', chars, ' characters');
  for len := 1 to LongestCounted do
    if histogram[len] > 0 then
      writeln(len:2, ' ', histogram[len]);
end.
