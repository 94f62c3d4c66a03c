{$mode macpas}
{ A functional parameter of the Mac dialect given a nested and a global
  function. }
program procparams_macpas;

function Square(x: integer): integer;
begin
  Square := x * x;
end;

procedure Walk(n: integer; function F(k: integer): integer);
var
  i: integer;
begin
  for i := 1 to n do
    write(F(i): 4);
  writeln;
end;

procedure Outer(m: integer);
  function Times(k: integer): integer;
  begin
    Times := k * m;
  end;
begin
  Walk(3, Times);
  Walk(3, Square);
end;

begin
  Outer(7);
  Walk(2, Square);
end.
