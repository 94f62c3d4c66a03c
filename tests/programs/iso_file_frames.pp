{$mode iso}
{ Stock movements kept in files that live in the frames of routines: each
  routine writes its own scratch files (a text file of lines and a typed
  file of records), reads them back and leaves them to close when it ends.
  Files sit in records, in arrays and on the heap; the routines run again
  and again in loops, each time after a deep recursion has filled the
  stack with numbers that look like file records. }
program iso_file_frames(output);

const
  depotcount = 3;
  rounds = 4;

type
  movement = record
    item: integer;
    qty: integer
  end;
  movefile = file of movement;
  depot = record
    code: char;
    moves: movefile;
    notes: text
  end;
  depots = array[1..depotcount] of depot;
  depotptr = ^depot;
  row = array[1..5] of integer;

var
  total, r: integer;
  stock: row;

{ Recursion whose frames hold words that a closed or open file's mode
  word could hold. }
function churn(depth: integer): integer;
var
  junk: array[1..64] of integer;
  k: integer;
begin
  for k := 1 to 64 do
    if odd(k) then
      junk[k] := -10320 + (k mod 5)
    else
      junk[k] := 0;
  if depth = 0 then
    churn := junk[3] + 10320
  else
    churn := churn(depth - 1) + junk[depth mod 64 + 1] - junk[depth mod 64 + 1]
end;

{ A text file of its own: numbers written, then summed. }
function sumlines(n: integer): integer;
var
  f: text;
  k, v, s: integer;
begin
  rewrite(f);
  for k := 1 to n do
    writeln(f, k * k);
  reset(f);
  s := 0;
  while not eof(f) do
  begin
    readln(f, v);
    s := s + v
  end;
  sumlines := s
end;

{ A typed file of movements through its buffer variable. }
procedure record_moves(var into: row; seed: integer);
var
  m: movefile;
  k: integer;
begin
  rewrite(m);
  for k := 1 to 5 do
  begin
    m^.item := (k + seed) mod 5 + 1;
    m^.qty := k * seed;
    put(m)
  end;
  reset(m);
  while not eof(m) do
  begin
    into[m^.item] := into[m^.item] + m^.qty;
    get(m)
  end
end;

{ Depots in an array: each with its own typed file and notes. }
procedure run_depots(var into: row);
var
  d: depots;
  k, j: integer;
  mv: movement;
  ch: char;
begin
  for k := 1 to depotcount do
  begin
    d[k].code := chr(ord('a') + k - 1);
    rewrite(d[k].moves);
    rewrite(d[k].notes);
    for j := 1 to k do
    begin
      mv.item := j;
      mv.qty := 10 * k;
      write(d[k].moves, mv);
      writeln(d[k].notes, d[k].code, j : 1)
    end
  end;
  for k := depotcount downto 1 do
  begin
    reset(d[k].moves);
    while not eof(d[k].moves) do
    begin
      read(d[k].moves, mv);
      into[mv.item] := into[mv.item] + mv.qty
    end;
    reset(d[k].notes);
    while not eof(d[k].notes) do
    begin
      while not eoln(d[k].notes) do
      begin
        read(d[k].notes, ch);
        write(ch)
      end;
      readln(d[k].notes);
      write(' ')
    end
  end;
  writeln
end;

{ A depot on the heap, given back with dispose. }
function heap_depot(n: integer): integer;
var
  p: depotptr;
  k, s: integer;
begin
  new(p);
  p^.code := 'h';
  rewrite(p^.notes);
  for k := 1 to n do
    write(p^.notes, k : 3);
  writeln(p^.notes);
  reset(p^.notes);
  s := 0;
  while not eoln(p^.notes) do
  begin
    read(p^.notes, k);
    s := s + k
  end;
  dispose(p);
  heap_depot := s
end;

{ A file local to a routine that returns early with goto. }
function first_over(limit: integer): integer;
label
  9;
var
  f: text;
  v: integer;
begin
  rewrite(f);
  for v := 1 to 20 do
    writeln(f, v * 7);
  reset(f);
  first_over := -1;
  while not eof(f) do
  begin
    readln(f, v);
    if v > limit then
    begin
      first_over := v;
      goto 9
    end
  end;
  9:
end;

begin
  total := 0;
  for r := 1 to 5 do
    stock[r] := 0;
  for r := 1 to rounds do
  begin
    total := total + churn(40);
    write('round ', r : 1, ': ');
    write(sumlines(r + 2) : 4);
    total := total + churn(30);
    record_moves(stock, r);
    total := total + churn(20);
    write(heap_depot(r + 1) : 4);
    total := total + churn(10);
    writeln(first_over(r * 25) : 4)
  end;
  total := total + churn(50);
  run_depots(stock);
  write('stock:');
  for r := 1 to 5 do
    write(stock[r] : 5);
  writeln;
  writeln('churn ', total : 1)
end.
