{$mode iso}
{ Functional and procedural parameters given global and nested routines:
  the same parameter receives both kinds, is passed on to other routines,
  is used in recursion, and calls through it appear inside expressions and
  as arguments of further calls through it. }
program procparams(output);

var
  level: integer;

function twice(x: integer): integer;
begin
  twice := 2 * x
end;

function half(r: real): real;
begin
  half := r / 2
end;

procedure show(i: integer);
begin
  write(i: 3)
end;

procedure bump(var n: integer);
begin
  n := n + level
end;

function apply(function f(x: integer): integer; x: integer): integer;
begin
  apply := f(x)
end;

{ Passes its parameter on, and to itself. }
function iterate(function f(x: integer): integer; n, x: integer): integer;
begin
  if n = 0 then
    iterate := x
  else
    iterate := iterate(f, n - 1, apply(f, x))
end;

function composed(function f(x: integer): integer; x: integer): integer;
begin
  composed := f(f(x)) + f(x) * 10
end;

function total(function h(r: real): real; a, b: integer): real;
var
  i: integer;
  s: real;
begin
  s := 0;
  for i := a to b do
    s := s + h(i);
  total := s
end;

procedure each(n: integer; procedure p(i: integer));
var
  i: integer;
begin
  for i := 1 to n do
    p(i)
end;

procedure update(var n: integer; procedure change(var n: integer));
begin
  change(n)
end;

procedure outer(k: integer);
var
  acc, v: integer;

  function addk(x: integer): integer;
  begin
    addk := x + k
  end;

  function scale(r: real): real;
  begin
    scale := r * k
  end;

  procedure collect(i: integer);
    procedure deeper(j: integer);
    begin
      acc := acc + j * k
    end;
  begin
    each(1, deeper);
    acc := acc + i
  end;

  procedure addacc(var n: integer);
  begin
    n := n + acc
  end;

  { Each level passes its own nested function and a global one. }
  procedure again(depth: integer);
    function adddepth(x: integer): integer;
    begin
      adddepth := x + depth * k
    end;
  begin
    if depth > 0 then
    begin
      writeln('depth ', depth: 1, ': ', apply(adddepth, 1): 1, ' ',
              apply(twice, depth): 1, ' ', iterate(adddepth, depth, 0): 1);
      again(depth - 1)
    end
  end;

begin
  acc := 0;
  writeln('apply ', apply(addk, 1): 1, ' ', apply(twice, 1): 1);
  writeln('iterate ', iterate(addk, 3, 0): 1, ' ', iterate(twice, 3, 1): 1);
  writeln('composed ', composed(addk, 1): 1, ' ', composed(twice, 1): 1);
  each(4, collect);
  writeln('acc ', acc: 1);
  each(3, show);
  writeln;
  writeln('total ', total(scale, 1, 3): 1: 1, ' ', total(half, 1, 3): 1: 1);
  v := 1;
  level := 5;
  update(v, bump);
  update(v, addacc);
  writeln('v ', v: 1);
  again(2)
end;

begin
  outer(10)
end.
