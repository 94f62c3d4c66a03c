{$mode iso}
{ Writes a few lines to a scratch text file, then reads it back character
  by character with eoln and eof to count lines, words and letters; also
  uses the buffer variable with get and put. }
program iso_textfile_wordcount(output);

var
  f: text;
  lines, words, letters, chars: integer;
  inword: boolean;
  ch: char;
  numbers: file of integer;
  total, count: integer;

begin
  rewrite(f);
  writeln(f, 'It is a truth universally acknowledged,');
  writeln(f, 'that a single man in possession');
  writeln(f);
  writeln(f, 'of a good fortune, must be in want of a wife.');
  reset(f);
  lines := 0; words := 0; letters := 0; chars := 0;
  while not eof(f) do
  begin
    inword := false;
    while not eoln(f) do
    begin
      read(f, ch);
      chars := chars + 1;
      if ch in ['a'..'z', 'A'..'Z'] then
      begin
        letters := letters + 1;
        if not inword then
          words := words + 1;
        inword := true
      end
      else
        inword := false
    end;
    readln(f);
    lines := lines + 1
  end;
  writeln('lines ', lines: 1, ', words ', words: 1, ', letters ', letters: 1,
    ', characters ', chars: 1);

  rewrite(numbers);
  for count := 1 to 10 do
  begin
    numbers^ := count * count;
    put(numbers)
  end;
  reset(numbers);
  total := 0;
  count := 0;
  while not eof(numbers) do
  begin
    total := total + numbers^;
    count := count + 1;
    get(numbers)
  end;
  writeln('read ', count: 1, ' squares, sum ', total: 1);
  page(output);
  writeln('after the page break')
end.
