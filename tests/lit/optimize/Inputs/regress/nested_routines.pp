program nested_routines;
{ Nested routines that read and write the locals and parameters of the
  routines around them, recursion through a nested routine, and functions
  whose result is set on several paths. }

function Outer(n: LongInt): LongInt;
var
  acc, calls: LongInt;

  procedure Add(v: LongInt);
  begin
    acc := acc + v * n;
    Inc(calls);
  end;

  function Depth(d: LongInt): LongInt;
    function Inner(x: LongInt): LongInt;
    begin
      Inner := x + acc + d;
      Inc(calls);
    end;
  begin
    if d <= 0 then
      Depth := Inner(0)
    else
      Depth := Depth(d - 1) + Inner(d);
  end;

var
  i: LongInt;
begin
  acc := 0;
  calls := 0;
  for i := 1 to n do Add(i);
  Outer := Depth(3) + calls * 1000;
end;

procedure Swap(var a, b: LongInt);
var
  t: LongInt;
begin
  t := a;
  a := b;
  b := t;
end;

function Sign(x: LongInt): LongInt;
begin
  if x > 0 then
    Sign := 1
  else if x < 0 then
    Sign := -1
  else
    Sign := 0;
end;

function Collatz(n: LongInt): LongInt;
var
  steps: LongInt;
begin
  steps := 0;
  while n <> 1 do
  begin
    if odd(n) then n := 3 * n + 1 else n := n div 2;
    Inc(steps);
  end;
  Collatz := steps;
end;

var
  x, y, i, best, bestn: LongInt;
begin
  WriteLn('outer 4: ', Outer(4));
  WriteLn('outer 0: ', Outer(0));
  x := 3;
  y := 11;
  Swap(x, y);
  WriteLn('swapped: ', x, ' ', y);
  WriteLn('signs: ', Sign(-5), ' ', Sign(0), ' ', Sign(42));
  best := 0;
  bestn := 0;
  for i := 1 to 30 do
    if Collatz(i) > best then
    begin
      best := Collatz(i);
      bestn := i;
    end;
  WriteLn('collatz: ', bestn, ' takes ', best);
end.
