program pvdelphi;
{$mode delphi}
type
  TM = procedure(x: integer) of object;
  TMF0 = function: integer of object;
  TPF0 = function: integer;
  TP0 = procedure;
  TC = class
    procedure m(x: integer);
    function mf0: integer;
  end;

procedure TC.m(x: integer); begin end;
function TC.mf0: integer; begin result := 1 end;
function pf0: integer; begin result := 0 end;
procedure pp0; begin end;
procedure takep(f: TPF0); begin end;
procedure takem(f: TM); begin f(2) end;

var
  f: TM; ff0: TMF0; c: TC; i: integer; pf: TPF0; p0: TP0;
begin
  c := TC.Create;
  f := c.m; f(1); takem(c.m); takem(f);
  ff0 := c.mf0; i := ff0(); i := ff0 + 1; if ff0 > 1 then f(ff0);
  pf := pf0; pf := @pf0; i := pf(); i := pf + 1; takep(pf0); takep(@pf0); takep(pf);
  p0 := pp0; p0; p0();
  if assigned(pf) then i := pf;
  if @pf = @pf0 then i := 0;
end.
