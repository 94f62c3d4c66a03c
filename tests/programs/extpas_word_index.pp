{ A word index in Extended Pascal: lines are split into words with index
  and substr, trimmed, compared with the string relations EQ and LT,
  sorted by insertion, counted in a table, and classified with case
  statements that use otherwise. }
program extpas_word_index(output);

{$mode extendedpascal}

const
  maxwords = 40;
  nlines = 4;

type
  word = shortstring;
  entry = record
    text: word;
    count: integer;
    firstline: integer;
  end;

var
  lines: array[1..nlines] of shortstring;
  table: array[1..maxwords] of entry;
  nwords: integer;
  i, j, total: integer;

function lower(s: word): word;
var
  k: integer;
begin
  for k := 1 to length(s) do
    case s[k] of
      'A'..'Z': s[k] := chr(ord(s[k]) - ord('A') + ord('a'));
      otherwise
    end;
  lower := s
end;

procedure add(w: word; line: integer);
var
  k, pos: integer;
  found, moving: boolean;
begin
  w := lower(trim(w));
  if length(w) > 0 then
  begin
    found := false;
    k := 1;
    while (k <= nwords) and not found do
      if EQ(table[k].text, w) then
        found := true
      else
        k := k + 1;
    if found then
      table[k].count := table[k].count + 1
    else
    begin
      pos := nwords + 1;
      moving := pos > 1;
      while moving do
        if LT(w, table[pos - 1].text) then
        begin
          table[pos] := table[pos - 1];
          pos := pos - 1;
          moving := pos > 1
        end
        else
          moving := false;
      table[pos].text := w;
      table[pos].count := 1;
      table[pos].firstline := line;
      nwords := nwords + 1
    end
  end
end;

procedure split(s: shortstring; line: integer);
var
  p: integer;
begin
  s := s + ' ';
  p := index(s, ' ');
  while p > 0 do
  begin
    add(substr(s, 1, p - 1), line);
    s := substr(s, p + 1);
    p := index(s, ' ')
  end
end;

function kind(const w: word): shortstring;
begin
  case length(w) of
    1, 2: kind := 'short';
    3..5: kind := 'medium';
    otherwise kind := 'long'
  end
end;

begin
  lines[1] := 'The quick brown fox';
  lines[2] := '  jumps over the  lazy dog ';
  lines[3] := 'the DOG sleeps';
  lines[4] := 'a fox is quick';
  nwords := 0;
  for i := 1 to nlines do
    split(lines[i], i);
  total := 0;
  for i := 1 to nwords do
  begin
    writeln(table[i].text:8, table[i].count:3, table[i].firstline:3, ' ', kind(table[i].text));
    total := total + table[i].count
  end;
  writeln('distinct ', nwords:1, ' total ', total:1);
  writeln('index of "fox" in line 1: ', index(lines[1], 'fox'):1);
  writeln('substr 5..9 of line 1: "', substr(lines[1], 5, 5), '"');
  writeln('trimmed line 2: "', trim(lines[2]), '"');
  j := 0;
  for i := 1 to nwords do
    if GT(table[i].text, 'm') or (table[i].count > 1) then
      j := j + 1;
  writeln('after m or repeated: ', j:1);
  writeln('compare: ', ord(LT('abc', 'abd')):1, ord(EQ('a', 'a ')):1, ord(NE('x', 'y')):1)
end.
