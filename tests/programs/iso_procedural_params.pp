{$mode iso}
{ Functional and procedural parameters of standard Pascal: tabulating
  functions, finding a maximum over a range and applying an action to
  each element of an array. }
program iso_procedural_params(output);

const
  size = 8;

type
  vector = array[1..size] of integer;

var
  v: vector;
  i: integer;
  total: integer;

function square(x: integer): integer;
begin
  square := x * x
end;

function triangle(x: integer): integer;
begin
  triangle := x * (x + 1) div 2
end;

function wave(x: integer): integer;
begin
  wave := 10 - abs(x - 5) * 3
end;

procedure tabulate(function f(x: integer): integer; lo, hi: integer);
var
  x: integer;
begin
  for x := lo to hi do
    write(f(x): 5);
  writeln
end;

function argmax(function f(x: integer): integer; lo, hi: integer): integer;
var
  x, best: integer;
begin
  best := lo;
  for x := lo + 1 to hi do
    if f(x) > f(best) then
      best := x;
  argmax := best
end;

procedure foreach(var a: vector; procedure action(var item: integer));
var
  i: integer;
begin
  for i := 1 to size do
    action(a[i])
end;

procedure double(var item: integer);
begin
  item := 2 * item
end;

procedure add_to_total(var item: integer);
begin
  total := total + item
end;

procedure print(var item: integer);
begin
  write(item: 4)
end;

begin
  tabulate(square, 1, 8);
  tabulate(triangle, 1, 8);
  tabulate(wave, 1, 8);
  writeln('wave is highest at ', argmax(wave, 0, 10): 1);
  writeln('square is highest at ', argmax(square, -3, 2): 1);
  for i := 1 to size do
    v[i] := i * 3 - 10;
  foreach(v, print);
  writeln;
  foreach(v, double);
  foreach(v, print);
  writeln;
  total := 0;
  foreach(v, add_to_total);
  writeln('total ', total: 1)
end.
