{$mode tp}
{ A character-by-character reader of text files whose last line has no
  line end: the program writes its own files, then reads each back one
  character at a time with Read and Eof, counting characters, lines and
  words, summing a table row by row, splitting a source into tokens and
  copying files.  Every file reads back exactly what was written to it. }
program tp_char_reader;

const
  LF = #10; CR = #13;

type
  TStats = record
    chars, lineEnds, words, digits: Integer;
    checksum: LongInt;
    last: Integer;
  end;

var
  f, g: Text; c: Char;

procedure WriteFile(const name, text: string);
begin
  Assign(f, name);
  Rewrite(f);
  Write(f, text);
  Close(f);
end;

function IsLetter(ch: Char): Boolean;
begin
  IsLetter := ch in ['a'..'z', 'A'..'Z'];
end;

function IsDigit(ch: Char): Boolean;
begin
  IsDigit := ch in ['0'..'9'];
end;

{ Counts what a file holds, one character at a time. }
procedure Scan(const name: string; var st: TStats);
var
  inWord: Boolean;
begin
  st.chars := 0;
  st.lineEnds := 0;
  st.words := 0;
  st.digits := 0;
  st.checksum := 0;
  st.last := -1;
  inWord := False;
  Assign(f, name);
  Reset(f);
  while not Eof(f) do
  begin
    Read(f, c);
    Inc(st.chars);
    st.checksum := (st.checksum * 31 + Ord(c)) mod 1000003;
    st.last := Ord(c);
    if c = LF then
      Inc(st.lineEnds);
    if IsDigit(c) then
      Inc(st.digits);
    if (IsLetter(c) or IsDigit(c)) and not inWord then
      Inc(st.words);
    inWord := IsLetter(c) or IsDigit(c);
  end;
  Close(f);
end;

procedure Report(const name: string);
var
  st: TStats;
begin
  Scan(name, st);
  Write(name: 12, ': ', st.chars: 4, ' chars ', st.lineEnds: 2, ' line ends ',
    st.words: 3, ' words ', st.digits: 3, ' digits  sum ', st.checksum: 7);
  if st.last < 0 then
    WriteLn('  (empty)')
  else if st.last = Ord(LF) then
    WriteLn('  ends with a line end')
  else
    WriteLn('  last char ', st.last);
end;

{ Sums the numbers of each row of a table whose fields are separated by
  commas; a row ends at a line end or at the end of the file. }
procedure SumTable(const name: string);
var
  value, rowSum, row, fields: LongInt;
  inNumber, negative: Boolean;

  procedure EndField;
  begin
    if inNumber then
    begin
      if negative then
        value := -value;
      rowSum := rowSum + value;
      Inc(fields);
    end;
    value := 0;
    inNumber := False;
    negative := False;
  end;

  procedure EndRow;
  begin
    EndField;
    if fields > 0 then
    begin
      Inc(row);
      WriteLn('  row ', row, ': ', fields, ' fields, sum ', rowSum);
    end;
    rowSum := 0;
    fields := 0;
  end;

begin
  WriteLn('table ', name);
  value := 0;
  rowSum := 0;
  row := 0;
  fields := 0;
  inNumber := False;
  negative := False;
  Assign(f, name);
  Reset(f);
  while not Eof(f) do
  begin
    Read(f, c);
    if IsDigit(c) then
    begin
      value := value * 10 + (Ord(c) - Ord('0'));
      inNumber := True;
    end
    else if c = '-' then
      negative := True
    else if c = ',' then
      EndField
    else if c = LF then
      EndRow
    else if c <> CR then
      EndField;
  end;
  EndRow;
  Close(f);
  WriteLn('  ', row, ' rows');
end;

{ Splits a source text into identifiers, numbers and single symbols. }
procedure Tokens(const name: string);
var
  tok: string;
  kind: Char;
  count: Integer;

  procedure Flush;
  begin
    if tok <> '' then
    begin
      Inc(count);
      Write(' ', kind, ':', tok);
      tok := '';
    end;
  end;

begin
  Write('tokens of ', name, ':');
  tok := '';
  kind := ' ';
  count := 0;
  Assign(f, name);
  Reset(f);
  while not Eof(f) do
  begin
    Read(f, c);
    if IsLetter(c) or ((kind = 'i') and IsDigit(c) and (tok <> '')) then
    begin
      if kind <> 'i' then
        Flush;
      kind := 'i';
      tok := tok + c;
    end
    else if IsDigit(c) then
    begin
      if kind <> 'n' then
        Flush;
      kind := 'n';
      tok := tok + c;
    end
    else
    begin
      Flush;
      if (c <> ' ') and (c <> LF) and (c <> CR) then
      begin
        kind := 's';
        tok := c;
        Flush;
      end;
      kind := ' ';
    end;
  end;
  Flush;
  Close(f);
  WriteLn;
  WriteLn('  ', count, ' tokens');
end;

{ Copies a file one character at a time and compares the copy with it. }
procedure CopyAndCompare(const source, dest: string);
var
  a, b: Char;
  same: Boolean;
  n: Integer;
begin
  Assign(f, source);
  Reset(f);
  Assign(g, dest);
  Rewrite(g);
  while not Eof(f) do
  begin
    Read(f, c);
    Write(g, c);
  end;
  Close(g);
  Close(f);
  Reset(f);
  Reset(g);
  same := True;
  n := 0;
  while not Eof(f) and not Eof(g) do
  begin
    Read(f, a);
    Read(g, b);
    Inc(n);
    if a <> b then
      same := False;
  end;
  if Eof(f) <> Eof(g) then
    same := False;
  Close(g);
  Close(f);
  if same then
    WriteLn('copy of ', source, ': ', n, ' chars, the same')
  else
    WriteLn('copy of ', source, ': differs after ', n, ' chars');
end;

{ Eoln at each character of a short file, and what a read past the end
  gives. }
procedure LineEnds(const name: string);
begin
  Assign(f, name);
  Reset(f);
  Write('eoln of ', name, ':');
  while not Eof(f) do
  begin
    if Eoln(f) then
      Write(' +')
    else
      Write(' -');
    Read(f, c);
  end;
  Read(f, c);
  WriteLn('  past the end ', Ord(c), ' eof ', Eof(f), ' eoln ', Eoln(f));
  Close(f);
end;

begin
  WriteFile('notes.txt', 'The reader sees every byte' + LF +
    'and no line end the writer' + LF + 'never wrote: 3 lines, 2 ends');
  WriteFile('table.csv', '1,2,3' + LF + '10,-4,7,1' + LF + LF + '5,5' + LF + '100,-1');
  WriteFile('crlf.txt', 'one' + CR + LF + 'two' + CR + LF + 'three');
  WriteFile('source.pas', 'x1 := (alpha + 42) * beta;' + LF + 'if x1 > 7 then halt');
  WriteFile('single.txt', 'Z');
  WriteFile('empty.txt', '');
  WriteFile('ended.txt', 'last line ended' + LF);

  Report('notes.txt');
  Report('table.csv');
  Report('crlf.txt');
  Report('source.pas');
  Report('single.txt');
  Report('empty.txt');
  Report('ended.txt');
  WriteLn;
  SumTable('table.csv');
  WriteLn;
  Tokens('source.pas');
  WriteLn;
  CopyAndCompare('notes.txt', 'copy1.txt');
  CopyAndCompare('crlf.txt', 'copy2.txt');
  CopyAndCompare('single.txt', 'copy3.txt');
  CopyAndCompare('empty.txt', 'copy4.txt');
  WriteLn;
  LineEnds('single.txt');
  LineEnds('crlf.txt');
  LineEnds('ended.txt');
end.
