{$mode iso}
{ A journal of fixed-width names: long packed character arrays are
  sorted, compared and written whole; the journal goes to a text file
  whose last line has no line end and is read back three ways; a
  bit-packed table of flags is scanned with labels, and a search that
  finds what it looks for leaves through a goto to the main program. }
program packedjournal(output);

label 9;

const
  namelen = 150;
  maxentries = 8;
  flagcount = 40;

type
  name = packed array [1..namelen] of char;
  flag = 0..3;
  flagrow = packed array [1..flagcount] of flag;

var
  journal: text;
  names: array [1..maxentries] of name;
  count: integer;
  flags: flagrow;
  i, j: integer;
  tmp: name;
  found: integer;

function yesno(b: boolean): char;
begin
  if b then yesno := 'Y' else yesno := 'N'
end;

procedure fill(var n: name; c: char; len: integer; mark: char; markpos: integer);
var
  k: integer;
begin
  for k := 1 to namelen do
    if k <= len then n[k] := c else n[k] := '.';
  if (markpos >= 1) and (markpos <= namelen) then
    n[markpos] := mark
end;

procedure add(c: char; len: integer; mark: char; markpos: integer);
begin
  count := count + 1;
  fill(names[count], c, len, mark, markpos)
end;

procedure describe(var n: name);
var
  k: integer;
begin
  for k := 1 to 5 do
    write(n[k]);
  write(' ', n[129], n[140], n[150])
end;

procedure compare(a, b: integer);
begin
  write(a:1, '?', b:1, ' <', yesno(names[a] < names[b]), ' =', yesno(names[a] = names[b]));
  writeln(' >', yesno(names[a] > names[b]), ' <=', yesno(names[a] <= names[b]),
    ' >=', yesno(names[a] >= names[b]), ' <>', yesno(names[a] <> names[b]))
end;

procedure sortnames;
var
  k, m: integer;
begin
  for k := 2 to count do
  begin
    tmp := names[k];
    m := k - 1;
    while (m >= 1) and (tmp < names[m]) do
    begin
      names[m + 1] := names[m];
      m := m - 1
    end;
    names[m + 1] := tmp
  end
end;

procedure writejournal;
var
  k, m: integer;
begin
  rewrite(journal);
  writeln(journal, 'entries ', count:1);
  for k := 1 to count do
  begin
    write(journal, k:1, ' ');
    for m := 1 to 5 do
      write(journal, names[k][m]);
    writeln(journal)
  end;
  write(journal, 'total 42 7')
end;

procedure countjournal;
var
  lines, chars: integer;
  ch: char;
begin
  reset(journal);
  lines := 0;
  chars := 0;
  while not eof(journal) do
    if eoln(journal) then
    begin
      lines := lines + 1;
      readln(journal)
    end
    else
    begin
      read(journal, ch);
      chars := chars + 1
    end;
  writeln('lines ', lines:1, ' chars ', chars:1)
end;

procedure readjournal;
var
  k, n, a, b, sum: integer;
  ch: char;
begin
  reset(journal);
  readln(journal);
  sum := 0;
  for k := 1 to count do
  begin
    read(journal, n);
    read(journal, ch);
    sum := sum + n;
    readln(journal)
  end;
  repeat
    read(journal, ch)
  until ch = ' ';
  read(journal, a, b);
  writeln('numbers ', sum:1, ' ', a:1, ' ', b:1, ' eoln ', yesno(eoln(journal)),
    ' eof ', yesno(eof(journal)));
  readln(journal);
  writeln('after readln eof ', yesno(eof(journal)))
end;

procedure stepjournal;
var
  f: text;
begin
  rewrite(f);
  write(f, 'AB');
  reset(f);
  write(f^);
  get(f);
  write(f^, yesno(eoln(f)));
  get(f);
  writeln(' [', f^, '] eoln ', yesno(eoln(f)), ' eof ', yesno(eof(f)));
  get(f);
  writeln('end eof ', yesno(eof(f)))
end;

procedure scanflags;
label 1, 2;
var
  k, runs: integer;
begin
  k := 0;
  runs := 0;
1:
  k := k + 1;
  if k > flagcount then
    goto 2;
  if flags[k] = 3 then
    runs := runs + 1;
  write(ord(flags[k]):1);
  goto 1;
2:
  writeln;
  writeln('threes ', runs:1)
end;

procedure search(want: flag; after: integer);
var
  k: integer;
begin
  for k := after + 1 to flagcount do
    if flags[k] = want then
    begin
      found := k;
      goto 9
    end;
  found := 0
end;

begin
  count := 0;
  add('m', 150, 'b', 140);
  add('m', 150, 'a', 140);
  add('m', 150, 'c', 129);
  add('m', 130, 'z', 1);
  add('a', 10, 'q', 150);
  add('m', 150, 'b', 140);
  add('m', 150, 'm', 150);
  add('k', 149, 'k', 1);
  compare(1, 2);
  compare(1, 6);
  compare(3, 7);
  compare(4, 5);
  compare(7, 1);
  sortnames;
  for i := 1 to count do
  begin
    write(i:1, ' ');
    describe(names[i]);
    if i > 1 then
      write(' ', yesno(names[i] = names[i - 1]));
    writeln
  end;
  writeln(names[1]);
  writeln(names[count]);
  writejournal;
  countjournal;
  readjournal;
  stepjournal;
  for j := 1 to flagcount do
    flags[j] := (j * j + j div 3) mod 4;
  scanflags;
  found := -1;
  search(2, 0);
  writeln('no two after 0');
9:
  writeln('found ', found:1, ' flag ', ord(flags[found]):1);
  if found < 20 then
  begin
    search(2, found + 20);
    writeln('no two after ', found + 20:1)
  end;
  writeln('done')
end.
