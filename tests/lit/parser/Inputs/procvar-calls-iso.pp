program pviso(output);
var g: integer;

procedure q(procedure f(x: integer); function h(y: integer): integer; function z: integer;
            procedure v(var a: integer));
var k: integer;
begin
  f(1); k := h(2) + h(3); writeln(h(4)); k := z; k := z + 1; v(k); v(g);
  if h(k) > z then f(h(z))
end;

procedure r(procedure f(x: integer); function h(y: integer): integer; function z: integer;
            procedure v(var a: integer));
begin
  q(f, h, z, v)
end;

procedure p1(x: integer); begin g := x end;
function h1(y: integer): integer; begin h1 := y end;
function z1: integer; begin z1 := 0 end;
procedure v1(var a: integer); begin a := 1 end;

procedure outer;
var n: integer;
  procedure np(x: integer); begin n := x end;
  function nh(y: integer): integer; begin nh := y + n end;
begin
  q(np, nh, z1, v1)
end;

begin
  q(p1, h1, z1, v1); r(p1, h1, z1, v1)
end.
