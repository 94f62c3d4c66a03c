{$H+}
{ Word frequencies of a text held in ansistrings: splitting, lower case,
  a table kept sorted by insertion, and the most frequent words. }
program hplus_wordfreq;

const
  Text1 = 'It was the best of times, it was the worst of times, it was the age ' +
          'of wisdom, it was the age of foolishness, it was the epoch of belief, ' +
          'it was the epoch of incredulity, it was the season of Light, it was ' +
          'the season of Darkness';

type
  TEntry = record
    word: string;
    count: integer;
  end;

var
  entries: array of TEntry;
  used: integer;

function lower(const s: string): string;
var
  i: integer;
begin
  lower := s;
  for i := 1 to length(s) do
    if s[i] in ['A'..'Z'] then
      lower[i] := chr(ord(s[i]) + 32);
end;

procedure add_word(const w: string);
var
  i, j: integer;
begin
  for i := 0 to used - 1 do
    if entries[i].word = w then
    begin
      inc(entries[i].count);
      exit;
    end;
  if used = length(entries) then
    setlength(entries, used * 2 + 4);
  i := used;
  while (i > 0) and (entries[i - 1].word > w) do
    dec(i);
  for j := used downto i + 1 do
    entries[j] := entries[j - 1];
  entries[i].word := w;
  entries[i].count := 1;
  inc(used);
end;

procedure split(const s: string);
var
  i, start: integer;
begin
  start := 0;
  for i := 1 to length(s) + 1 do
    if (i > length(s)) or not (s[i] in ['a'..'z', 'A'..'Z']) then
    begin
      if start > 0 then
        add_word(lower(copy(s, start, i - start)));
      start := 0;
    end
    else if start = 0 then
      start := i;
end;

procedure top(n: integer);
var
  k, i, best: integer;
  taken: array of boolean;
begin
  setlength(taken, used);
  for i := 0 to used - 1 do
    taken[i] := false;
  for k := 1 to n do
  begin
    best := -1;
    for i := 0 to used - 1 do
      if not taken[i] and ((best < 0) or (entries[i].count > entries[best].count)) then
        best := i;
    if best < 0 then
      exit;
    taken[best] := true;
    writeln(k, '. ', entries[best].word, ' x', entries[best].count);
  end;
end;

var
  i: integer;
  longest: string;

begin
  used := 0;
  split(Text1);
  writeln('text length ', length(Text1), ', distinct words ', used);
  for i := 0 to used - 1 do
    write(entries[i].word, ' ');
  writeln;
  top(4);
  longest := '';
  for i := 0 to used - 1 do
    if length(entries[i].word) > length(longest) then
      longest := entries[i].word;
  writeln('longest word: ', longest, ' (', length(longest), ')');
end.
