{ Sorts a fixed table of numbers with quicksort, checks the order, and
  looks values up with a binary search. }
program sort_quicksort;

const
  Count = 20;

type
  TTable = array[1..Count] of longint;

var
  table: TTable;
  i, found: longint;

procedure fill(var t: TTable);
var
  i: longint;
  seed: longint;
begin
  seed := 12345;
  for i := 1 to Count do
  begin
    seed := (seed * 1103 + 12849) mod 65536;
    t[i] := seed mod 1000;
  end;
end;

procedure swap(var a, b: longint);
var
  t: longint;
begin
  t := a;
  a := b;
  b := t;
end;

procedure quicksort(var t: TTable; lo, hi: longint);
var
  i, j, pivot: longint;
begin
  i := lo;
  j := hi;
  pivot := t[(lo + hi) div 2];
  repeat
    while t[i] < pivot do
      inc(i);
    while t[j] > pivot do
      dec(j);
    if i <= j then
    begin
      swap(t[i], t[j]);
      inc(i);
      dec(j);
    end;
  until i > j;
  if lo < j then
    quicksort(t, lo, j);
  if i < hi then
    quicksort(t, i, hi);
end;

function is_sorted(const t: TTable): boolean;
var
  i: longint;
begin
  is_sorted := true;
  for i := 2 to Count do
    if t[i - 1] > t[i] then
    begin
      is_sorted := false;
      exit;
    end;
end;

function binary_search(const t: TTable; key: longint): longint;
var
  lo, hi, mid: longint;
begin
  lo := 1;
  hi := Count;
  binary_search := 0;
  while lo <= hi do
  begin
    mid := (lo + hi) div 2;
    if t[mid] = key then
    begin
      binary_search := mid;
      exit;
    end
    else if t[mid] < key then
      lo := mid + 1
    else
      hi := mid - 1;
  end;
end;

begin
  fill(table);
  quicksort(table, 1, Count);
  for i := 1 to Count do
    write(table[i], ' ');
  writeln;
  writeln('sorted: ', is_sorted(table));
  found := binary_search(table, table[7]);
  writeln('found ', table[7], ' at a position holding ', table[found]);
  writeln('search for -1 gives ', binary_search(table, -1));
end.
