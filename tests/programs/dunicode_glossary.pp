{$mode delphiunicode}
{$codepage utf8}
{ A small multilingual glossary kept in unicode strings from a UTF-8
  source: entries are taken apart with Pos and Copy, measured in UTF-16
  code units and in UTF-8 bytes (a character outside the basic plane is
  a surrogate pair), sorted by code units, grouped by meaning, and edited
  with Delete and Insert. }
program dunicode_glossary;

type
  TEntry = record
    Word: string;
    Lang: string;
    Meaning: string;
  end;

const
  Source: array[0..7] of string = (
    'de:Straße=street',
    'fr:café=coffee',
    'da:Ørsted=eel meadow',
    'el:θάλασσα=sea',
    'ja:海=sea',
    'es:niño=child',
    'emoji:😀=grin',
    'broken entry');

var
  Entries: array of TEntry;
  i, j, k: Integer;
  e: TEntry;
  s: string;
  done: string;

function Pad(const s: string; n: Integer): string;
begin
  Result := s;
  while Length(Result) < n do
    Result := Result + ' ';
end;

function Surrogates(const s: string): Integer;
var
  c: Char;
begin
  Result := 0;
  for c in s do
    if (c >= #$D800) and (c <= #$DFFF) then
      Inc(Result);
end;

function AsciiUpper(const s: string): string;
var
  n: Integer;
begin
  Result := s;
  for n := 1 to Length(Result) do
    if (Result[n] >= 'a') and (Result[n] <= 'z') then
      Result[n] := Char(Ord(Result[n]) - 32);
end;

function Reverse(const s: string): string;
var
  n: Integer;
begin
  SetLength(Result, Length(s));
  for n := 1 to Length(s) do
    Result[n] := s[Length(s) - n + 1];
end;

function Parse(const line: string; out entry: TEntry): Boolean;
var
  p, q: Integer;
begin
  p := Pos(':', line);
  q := Pos('=', line);
  Result := (p > 1) and (q > p + 1);
  if Result then
  begin
    entry.Lang := Copy(line, 1, p - 1);
    entry.Word := Copy(line, p + 1, q - p - 1);
    entry.Meaning := Copy(line, q + 1, MaxInt);
  end;
end;

begin
  for i := Low(Source) to High(Source) do
    if Parse(Source[i], e) then
    begin
      SetLength(Entries, Length(Entries) + 1);
      Entries[High(Entries)] := e;
    end
    else
      WriteLn('skipped: "', Source[i], '"');

  for i := 1 to High(Entries) do
  begin
    e := Entries[i];
    j := i - 1;
    while (j >= 0) and (Entries[j].Word > e.Word) do
    begin
      Entries[j + 1] := Entries[j];
      Dec(j);
    end;
    Entries[j + 1] := e;
  end;

  for i := 0 to High(Entries) do
    with Entries[i] do
      WriteLn(Pad(Lang, 6), Word, ' = ', Meaning, ' (', Length(Word), ' units, ',
              Length(UTF8String(Word)), ' bytes, ', Surrogates(Word), ' surrogates, first U+',
              HexStr(Ord(Word[1]), 4), ')');

  done := '';
  for i := 0 to High(Entries) do
    if Pos('|' + Entries[i].Meaning + '|', done) = 0 then
    begin
      s := Entries[i].Word;
      k := 1;
      for j := i + 1 to High(Entries) do
        if Entries[j].Meaning = Entries[i].Meaning then
        begin
          s := s + ', ' + Entries[j].Word;
          Inc(k);
        end;
      if k > 1 then
        WriteLn(Entries[i].Meaning, ': ', s);
      done := done + '|' + Entries[i].Meaning + '|';
    end;

  s := Entries[0].Word;
  k := Pos('ß', s);
  Delete(s, k, 1);
  Insert('ss', s, k);
  WriteLn(Entries[0].Word, ' -> ', s, ', ', AsciiUpper(s), ', ß at ', k);
  for i := 0 to High(Entries) do
    if Entries[i].Lang = 'el' then
      WriteLn(Entries[i].Word, ' reversed: ', Reverse(Entries[i].Word));
  s := 'naïve ' + Entries[High(Entries)].Word + ' ' + Entries[High(Entries) - 1].Word;
  WriteLn(s, ' has ', Length(s), ' units; ', Copy(s, 7, 2), ' is one character');
end.
