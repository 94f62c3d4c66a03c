{$mode delphi}
{ A small text formatter: it writes a source of words to a file whose
  last line has no line end, reads it back with ReadLn, Read and
  SeekEof, fills lines to a width and breaks the output into pages of a
  few lines with Page, which ends an unfinished line first.  A summary of the
  word lengths follows in reals. }
program delphi_text_pages;

const
  Width = 28;
  PageLines = 3;
  Source: array[0..5] of string = (
    'A text file ends with a line end even when the last',
    'line written to it had none.',
    '',
    'Numbers at the end: 12 7 2.5',
    'Page starts a new page and ends an unfinished',
    'line first');

var
  f, pages: Text;
  words, lineCount, pageCount, total, longest, i, a, b: Integer;
  line, word, current: string;
  r, mean, spread: Double;
  lengths: array[1..64] of Integer;

{ Each line stays unfinished until the next one comes: a line end ends
  it, or at a page break Page does, before its form feed. }
procedure EmitLine(var t: Text; const s: string);
begin
  if (lineCount > 0) and (lineCount mod PageLines = 0) then
  begin
    Page(t);
    Inc(pageCount);
  end
  else if lineCount > 0 then
    WriteLn(t);
  Write(t, s);
  Inc(lineCount);
end;

procedure Fill(var t: Text);
begin
  current := '';
  Reset(f);
  while not Eof(f) do
  begin
    ReadLn(f, line);
    line := line + ' ';
    while Pos(' ', line) > 0 do
    begin
      word := Copy(line, 1, Pos(' ', line) - 1);
      Delete(line, 1, Pos(' ', line));
      if word = '' then
        Continue;
      Inc(words);
      lengths[words] := Length(word);
      if Length(current) + 1 + Length(word) > Width then
      begin
        EmitLine(t, current);
        current := word;
      end
      else if current = '' then
        current := word
      else
        current := current + ' ' + word;
    end;
  end;
  if current <> '' then
    EmitLine(t, current);
  WriteLn(t);
  Close(f);
end;

begin
  Assign(f, 'source.txt');
  Rewrite(f);
  for i := Low(Source) to High(Source) do
  begin
    Write(f, Source[i]);
    if i < High(Source) then
      WriteLn(f);
  end;
  Close(f);

  words := 0;
  lineCount := 0;
  pageCount := 1;
  Fill(Output);
  Page(Output);
  WriteLn('words ', words, ', lines ', lineCount, ', pages ', pageCount);

  { The same into a file, then counted by its form feeds. }
  lineCount := 0;
  pageCount := 1;
  words := 0;
  Assign(pages, 'pages.txt');
  Rewrite(pages);
  Fill(pages);
  Close(pages);
  Reset(pages);
  total := 0;
  while not Eof(pages) do
  begin
    ReadLn(pages, line);
    for i := 1 to Length(line) do
      if line[i] = #12 then
        Inc(total);
  end;
  Close(pages);
  WriteLn('form feeds in the file ', total);

  { Read at the implied end of the last line. }
  Reset(f);
  for i := 1 to 3 do
    ReadLn(f);
  Read(f, line);
  WriteLn('[', line, '] eoln ', Eoln(f), ' eof ', Eof(f));
  ReadLn(f);
  ReadLn(f);
  Read(f, line);
  WriteLn('[', line, '] eoln ', Eoln(f), ' eof ', Eof(f));
  ReadLn(f);
  WriteLn('after ReadLn eof ', Eof(f));
  Close(f);

  Assign(f, 'numbers.txt');
  Rewrite(f);
  Write(f, '12 7', #10, '  2.5');
  Close(f);
  Reset(f);
  Read(f, a, b, r);
  WriteLn(a + b, ' ', r:0:2, ' eoln ', Eoln(f), ' seekeof ', SeekEof(f), ' eof ', Eof(f));
  Close(f);
  Erase(f);

  total := 0;
  longest := 0;
  for i := 1 to words do
  begin
    total := total + lengths[i];
    if lengths[i] > longest then
      longest := lengths[i];
  end;
  mean := total / words;
  spread := 0;
  for i := 1 to words do
    spread := spread + Sqr(lengths[i] - mean);
  spread := Sqrt(spread / words);
  WriteLn('mean length ', mean:0:6, ' spread ', spread:0:6, ' longest ', longest);
  WriteLn('mean ', mean, ' spread ', spread);
  WriteLn('as single ', Single(mean), ' ', Single(spread):0:9);
  Write('last line without its end');
  Page(Output);
  WriteLn('end');
end.
