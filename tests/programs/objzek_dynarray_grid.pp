{$mode objzek}{$H+}{$modeswitch arrayoperators}
{ Dynamic arrays as users write them: a ragged two-dimensional grid made
  with SetLength, rectangular SetLength with two lengths, Copy of whole
  arrays and slices, shared references that split on SetLength, open
  array parameters fed with dynamic arrays, slices and constructors,
  arrays of records with strings, concatenation with +, Insert, Delete
  and Concat, and comparison with nil. }
program objzek_dynarray_grid;

type
  TIntArray = array of longint;
  TGrid = array of array of longint;
  TEntry = record
    Key: string;
    Hits: longint;
  end;
  TEntries = array of TEntry;

procedure Dump(const lab: string; const a: array of longint);
var
  i: longint;
begin
  write(lab, ' (', Length(a), '):');
  for i := 0 to High(a) do
    write(' ', a[i]);
  writeln;
end;

function Sum(const a: array of longint): longint;
var
  x: longint;
begin
  Result := 0;
  for x in a do
    Inc(Result, x);
end;

function Squares(n: longint): TIntArray;
var
  i: longint;
begin
  SetLength(Result, n);
  for i := 0 to n - 1 do
    Result[i] := i * i;
end;

procedure Bump(var e: TEntries; const key: string);
var
  i: longint;
begin
  for i := 0 to High(e) do
    if e[i].Key = key then
    begin
      Inc(e[i].Hits);
      Exit;
    end;
  SetLength(e, Length(e) + 1);
  e[High(e)].Key := key;
  e[High(e)].Hits := 1;
end;

var
  grid, rect: TGrid;
  a, b, c: TIntArray;
  e: TEntries;
  i, j: longint;
  words: array of string;

begin
  SetLength(grid, 4);
  for i := 0 to High(grid) do
  begin
    SetLength(grid[i], i + 1);
    grid[i][0] := 1;
    grid[i][i] := 1;
    for j := 1 to i - 1 do
      grid[i][j] := grid[i - 1][j - 1] + grid[i - 1][j];
  end;
  for i := 0 to High(grid) do
    Dump('row ' + Chr(Ord('0') + i), grid[i]);

  SetLength(rect, 3, 5);
  for i := 0 to 2 do
    for j := 0 to 4 do
      rect[i, j] := i * 10 + j;
  writeln('rect ', Length(rect), 'x', Length(rect[0]), ' corner ', rect[2, 4],
    ' row sum ', Sum(rect[1]));

  a := Squares(6);
  Dump('squares', a);
  b := a;
  b[0] := 99;
  writeln('shared: a[0]=', a[0]);
  SetLength(b, 3);
  b[1] := -1;
  writeln('after SetLength: a[1]=', a[1], ' b[1]=', b[1]);
  c := Copy(a, 2, 3);
  Dump('copy 2,3', c);
  c := Copy(a, 4);
  Dump('copy from 4', c);
  c := Copy(a);
  c[5] := 0;
  Dump('full copy', c);
  Dump('a intact', a);
  Dump('slice', a[1..3]);
  writeln('slice sum ', Sum(a[2..4]), ' constructor sum ', Sum([5, 6, 7]));

  c := [1, 2];
  c := c + [3];
  c := c + a;
  Dump('concat', c);
  c := [0] + c;
  Delete(c, 1, 3);
  Dump('deleted', c);
  Insert([7, 8], c, 2);
  Dump('inserted', c);
  Insert(100, c, 0);
  Dump('insert one', c);
  c := Concat(b, [4, 4]);
  Dump('Concat', c);

  b := nil;
  writeln('nil: ', b = nil, ' length ', Length(b), ' high ', High(b));
  SetLength(c, 0);
  writeln('emptied: ', c = nil);

  SetLength(words, 7);
  words[0] := 'apple'; words[1] := 'pear'; words[2] := 'apple'; words[3] := 'fig';
  words[4] := 'pear'; words[5] := 'apple'; words[6] := 'kiwi';
  e := nil;
  for i := 0 to High(words) do
    Bump(e, words[i]);
  for i := 0 to High(e) do
    writeln('  ', e[i].Key, ' ', e[i].Hits);
  writeln('entries ', Length(e));
  grid := nil;
  writeln('done');
end.
