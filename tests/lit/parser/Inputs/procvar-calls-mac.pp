program pvmac;
type TP = procedure(x: integer);
  TF = function(x: integer): integer;
var g: integer;

procedure q(procedure f(x: integer); function h(y: integer): integer);
begin f(1); g := h(2) + h(3) end;

procedure p1(x: integer); begin g := x end;
function h1(y: integer): integer; begin h1 := y end;
procedure r(p: TP; f: TF); begin p(1); g := f(2) end;

procedure outer;
var n: integer;
  procedure np(x: integer); begin n := x end;
  function nh(y: integer): integer; begin nh := y + n end;
begin q(np, nh) end;

begin q(p1, h1); r(p1, h1); r(@p1, @h1) end.
