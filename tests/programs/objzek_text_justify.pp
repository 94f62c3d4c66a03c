{$mode objzek}
{$H+}
{ Text layout with reference-counted strings: a paragraph is split into
  an array of words, filled and justified into lines of a fixed width,
  searched with Pos and rewritten with Copy; a copy of its words is sorted
  by comparison while the original keeps its order. }
program objzek_text_justify;

const
  Paragraph = 'Strings that count their references are shared until one ' +
    'of them is written, and then the writer gets a copy of its own; so ' +
    'a program may pass them around freely.';
  Width = 30;

type
  TWordList = array of string;

function Spaces(n: Integer): string;
var
  i: Integer;
begin
  Result := '';
  for i := 1 to n do
    Result := Result + ' ';
end;

function SplitWords(const s: string): TWordList;
var
  i, start, count: Integer;
begin
  Result := nil;
  count := 0;
  start := 0;
  for i := 1 to Length(s) + 1 do
    if (i > Length(s)) or (s[i] = ' ') then
    begin
      if start > 0 then
      begin
        if count = Length(Result) then
          SetLength(Result, count * 2 + 2);
        Result[count] := Copy(s, start, i - start);
        Inc(count);
        start := 0;
      end;
    end
    else if start = 0 then
      start := i;
  SetLength(Result, count);
end;

{ The words first..last as one line of the given width: spaces are spread
  over the gaps, the leftmost gaps taking one more; a last line or a line
  of one word is filled on the right instead. }
function JustifyLine(const words: TWordList; first, last, width: Integer;
  lastline: Boolean): string;
var
  i, letters, gaps, room, n: Integer;
begin
  Result := words[first];
  gaps := last - first;
  if (gaps = 0) or lastline then
  begin
    for i := first + 1 to last do
      Result := Result + ' ' + words[i];
    Result := Result + Spaces(width - Length(Result));
    Exit;
  end;
  letters := 0;
  for i := first to last do
    letters := letters + Length(words[i]);
  room := width - letters;
  for i := first + 1 to last do
  begin
    n := room div gaps;
    if i - first <= room mod gaps then
      Inc(n);
    Result := Result + Spaces(n) + words[i];
  end;
end;

function ReplaceAll(const s, find, by: string): string;
var
  rest: string;
  p: Integer;
begin
  Result := '';
  rest := s;
  p := Pos(find, rest);
  while p > 0 do
  begin
    Result := Result + Copy(rest, 1, p - 1) + by;
    rest := Copy(rest, p + Length(find), Length(rest));
    p := Pos(find, rest);
  end;
  Result := Result + rest;
end;

function CountOf(const find, s: string): Integer;
var
  rest: string;
  p: Integer;
begin
  Result := 0;
  rest := s;
  p := Pos(find, rest);
  while p > 0 do
  begin
    Inc(Result);
    rest := Copy(rest, p + 1, Length(rest));
    p := Pos(find, rest);
  end;
end;

var
  words, sorted, alias: TWordList;
  line, a, b: string;
  first, last, used, i, j: Integer;
  key: string;

begin
  words := SplitWords(Paragraph);
  Writeln('words: ', Length(words), ', characters: ', Length(Paragraph));
  first := 0;
  while first <= High(words) do
  begin
    last := first;
    used := Length(words[first]);
    while (last < High(words)) and (used + 1 + Length(words[last + 1]) <= Width) do
    begin
      Inc(last);
      used := used + 1 + Length(words[last]);
    end;
    line := JustifyLine(words, first, last, Width, last = High(words));
    Writeln('|', line, '|');
    first := last + 1;
  end;

  Writeln('"the" occurs ', CountOf('the', Paragraph), ' times, "e" ',
    CountOf('e', Paragraph), ' times');
  Writeln('first "copy" at ', Pos('copy', Paragraph), ', "paste" at ',
    Pos('paste', Paragraph));
  Writeln(ReplaceAll('them is written, and then the writer', 'the', 'THE'));
  Writeln(ReplaceAll('aaaa', 'aa', 'b'), ' ', ReplaceAll('', 'x', 'y'), '.');

  { a string written after it was shared gets a copy of its own }
  a := words[0];
  b := a;
  b[1] := 's';
  Writeln(a, ' ', b, ' ', a = b, ' ', a < b, ' ', Length(a + b));

  { a copy of the array is sorted; an alias shares the original }
  SetLength(sorted, Length(words));
  for i := 0 to High(words) do
    sorted[i] := words[i];
  for i := 1 to High(sorted) do
  begin
    key := sorted[i];
    j := i - 1;
    while (j >= 0) and (sorted[j] > key) do
    begin
      sorted[j + 1] := sorted[j];
      Dec(j);
    end;
    sorted[j + 1] := key;
  end;
  Write('sorted:');
  for i := 0 to 4 do
    Write(' ', sorted[i]);
  Write(' ...');
  for i := High(sorted) - 2 to High(sorted) do
    Write(' ', sorted[i]);
  Writeln;
  alias := words;
  alias[0] := 'Texts';
  Writeln('original: ', words[0], ' ', words[1], ', sorted first: ', sorted[0]);
  sorted := nil;
  Writeln('after nil: ', Length(sorted), ' ', High(sorted), ', words: ', Length(words));
end.
