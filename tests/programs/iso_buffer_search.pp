{ Standard Pascal at work: a function passed as a parameter squares a
  vector, a search leaves its procedure with a goto to the main program's
  label, packed arrays of char go through unpack and pack, and text and
  integer files are written and read through their buffer variables with
  put and get. }
program iso_buffer_search(output, data, nums);
{$mode iso}
label 99;
type
  vec = array[1..5] of integer;
  pstr = packed array[1..6] of char;
var
  data: text;
  nums: file of integer;
  v: vec;
  p: pstr;
  u: array[1..6] of char;
  i, total: integer;
  ch: char;
  x: real;

function sum(var a: vec): integer;
var k, s: integer;
begin
  s := 0;
  for k := 1 to 5 do s := s + a[k];
  sum := s
end;

procedure apply(function f(x: integer): integer; var a: vec);
var k: integer;
begin
  for k := 1 to 5 do a[k] := f(a[k])
end;

function sq(x: integer): integer;
begin
  sq := x * x
end;

procedure search(target: integer);
var k: integer;
begin
  for k := 1 to 5 do
    if v[k] = target then
    begin
      writeln('found ', target:1, ' at ', k:1);
      goto 99
    end;
  writeln('not found ', target:1)
end;

begin
  for i := 1 to 5 do v[i] := i;
  apply(sq, v);
  writeln('sum ', sum(v):1);
  search(7);
  search(16);
  writeln('not reached');
99:
  p := 'packed';
  unpack(p, u, 1);
  u[1] := 'P';
  pack(u, 1, p);
  writeln(p, ' ', p < 'packee');
  rewrite(data);
  data^ := 'x'; put(data);
  write(data, 'yz');
  writeln(data);
  writeln(data, 'second');
  reset(data);
  total := 0;
  while not eof(data) do
  begin
    while not eoln(data) do
    begin
      ch := data^;
      write(ch);
      get(data);
      total := total + 1
    end;
    write('|');
    readln(data)
  end;
  writeln(' ', total:1);
  rewrite(nums);
  for i := 1 to 4 do begin nums^ := i * 11; put(nums) end;
  reset(nums);
  total := 0;
  while not eof(nums) do begin total := total + nums^; get(nums) end;
  writeln('nums ', total:1);
  x := -2.25;
  writeln(x:10, ' ', 3:4, ' ', 'end')
end.
