{ A library catalogue in Extended Pascal: each entry is a line of fields
  separated by bars, taken apart with index and substr and read with
  readstr; entries are sorted with the string comparison functions, the
  genres held form a set, a case with otherwise labels the age of a book,
  functional parameters choose the books to list, and writestr builds
  the summary. }
program extpas_library_catalog(output);

{$mode extendedpascal}

const
  entries = 7;

type
  line = shortstring;
  genre = (fiction, history, science, poetry, travel);
  genres = set of genre;
  book = record
    title, author: line;
    year, copies: integer;
    kind: genre
  end;

var
  catalogue: array[1..entries] of book;
  data: array[1..entries] of line;
  genrename: array[genre] of line;
  n, i, j, total, oldest, newest, thes: integer;
  seen: genres;
  g: genre;
  summary: line;
  b: book;

function fieldcount(s: line): integer;
var
  k, c: integer;
begin
  c := 1;
  for k := 1 to length(s) do
    if s[k] = '|' then
      c := c + 1;
  fieldcount := c
end;

{ s without the blanks at both ends. }
function strip(s: line): line;
var
  k: integer;
begin
  k := 1;
  while (k <= length(s)) and (s[k] = ' ') do
    k := k + 1;
  strip := trim(substr(s, k))
end;

{ The text before the first bar; s keeps what follows it. }
function nextfield(var s: line): line;
var
  p: integer;
begin
  p := index(s, '|');
  if p = 0 then
  begin
    nextfield := strip(s);
    s := ''
  end
  else
  begin
    nextfield := strip(substr(s, 1, p - 1));
    s := substr(s, p + 1)
  end
end;

function genreof(s: line): genre;
var
  k, found: genre;
begin
  found := travel;
  for k := fiction to travel do
    if eq(s, genrename[k]) then
      found := k;
  genreof := found
end;

function before(var a, b: book): boolean;
begin
  if eq(a.author, b.author) then
    before := a.year < b.year
  else
    before := lt(a.author, b.author)
end;

function age(year: integer): line;
begin
  case year div 100 of
    17, 18: age := 'classic';
    19: age := 'modern'
  otherwise
    age := 'new'
  end
end;

function isscience(var b: book): boolean;
begin
  isscience := b.kind = science
end;

function hasseveral(var b: book): boolean;
begin
  hasseveral := b.copies > 1
end;

procedure listwhere(title: line; function keep(var b: book): boolean);
var
  k: integer;
  first: boolean;
begin
  write(title, ':');
  first := true;
  for k := 1 to n do
    if keep(catalogue[k]) then
    begin
      if first then
        write(' ')
      else
        write('; ');
      write(catalogue[k].title);
      first := false
    end;
  writeln
end;

procedure parse(s: line; number: integer);
var
  f: line;
begin
  if fieldcount(s) <> 5 then
    writeln('entry ', number:1, ' has ', fieldcount(s):1, ' field(s), 5 needed')
  else
  begin
    n := n + 1;
    with catalogue[n] do
    begin
      title := nextfield(s);
      author := nextfield(s);
      f := nextfield(s);
      readstr(f, year);
      kind := genreof(nextfield(s));
      f := nextfield(s);
      readstr(f, copies)
    end
  end
end;

begin
  genrename[fiction] := 'fiction';
  genrename[history] := 'history';
  genrename[science] := 'science';
  genrename[poetry] := 'poetry';
  genrename[travel] := 'travel';
  data[1] := 'The Great Gatsby|Fitzgerald|1925|fiction|3';
  data[2] := 'A Brief History of Time|Hawking|1988|science|2';
  data[3] := 'The Guns of August | Tuchman | 1962 | history | 1';
  data[4] := 'Leaves of Grass|Whitman|1855|poetry|4';
  data[5] := 'bad entry|without|fields';
  data[6] := 'Tender Is the Night|Fitzgerald|1934|fiction|1';
  data[7] := 'The Origin of Species|Darwin|1859|science|2';

  n := 0;
  for i := 1 to entries do
    parse(data[i], i);

  for i := 2 to n do
  begin
    b := catalogue[i];
    j := i - 1;
    while (j >= 1) and before(b, catalogue[j]) do
    begin
      catalogue[j + 1] := catalogue[j];
      j := j - 1
    end;
    catalogue[j + 1] := b
  end;

  seen := [];
  total := 0;
  oldest := maxint;
  newest := 0;
  thes := 0;
  for i := 1 to n do
    with catalogue[i] do
    begin
      writeln(author, ', ', title, ' (', year:1, ') ', genrename[kind], ' x', copies:1,
              ' [', age(year), ']');
      seen := seen + [kind];
      total := total + copies;
      if year < oldest then
        oldest := year;
      if year > newest then
        newest := year;
      if index(title, 'The ') = 1 then
        thes := thes + 1
    end;

  write('genres held:');
  for g := fiction to travel do
    if g in seen then
      write(' ', genrename[g]);
  writeln;
  write('no books on:');
  for g := fiction to travel do
    if not (g in seen) then
      write(' ', genrename[g]);
  writeln;
  listwhere('science', isscience);
  listwhere('several copies', hasseveral);
  writestr(summary, n:1, ' books, ', total:1, ' copies, years ', oldest:1, '-', newest:1,
           ', ', thes:1, ' titles start with The');
  writeln(summary)
end.
