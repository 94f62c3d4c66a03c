program typed_const_routine_addr;
{$mode objzek}{$modeswitch functionreferences}
type
  TPair = record
    o: TObject;
    b: byte;
    i: IInterface;
    n: integer;
  end;
procedure hi; begin writeln('hi') end;
function two: integer; begin two := 2 end;
function add(a, b: integer): integer; begin add := a + b end;
procedure bye; cdecl; begin writeln('bye') end;
const
  c: procedure = nil;
  d: procedure = @hi;
  e: function: integer = @two;
  g: function(x, y: integer): integer = @add;
  k: procedure; cdecl = @bye;
  r: reference to function: integer = nil;
  o: TObject = nil;
  u: IInterface = nil;
  p: TPair = (o: nil; b: 3; i: nil; n: 5);
type
  TThing = class
    const m: procedure = @hi;
  end;
procedure local;
const q: function: integer = @two;
begin
  writeln(q() + 1);
end;
begin
  if not assigned(c) then writeln('nil');
  d();
  writeln(e());
  writeln(g(3, 4));
  k();
  if r = nil then writeln('rnil');
  if (o = nil) and (u = nil) then writeln('objects nil');
  if (p.o = nil) and (p.i = nil) then writeln(p.b, ' ', p.n);
  TThing.m();
  local;
end.
