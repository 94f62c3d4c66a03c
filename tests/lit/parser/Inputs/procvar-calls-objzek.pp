program pvobjzek;
{$mode objzek}{$modeswitch nestedprocvars}
type
  TM = procedure(x: integer) of object;
  TMF = function(x: integer): integer of object;
  TM0 = procedure of object;
  TMF0 = function: integer of object;
  TN = procedure(x: integer) is nested;
  TNF = function(x: integer): integer is nested;
  TNF0 = function: integer is nested;
  TPF0 = function: integer;
  TC = class
    procedure m(x: integer);
    function mf(x: integer): integer;
    procedure m0;
    function mf0: integer;
  end;

procedure TC.m(x: integer); begin end;
function TC.mf(x: integer): integer; begin mf := x end;
procedure TC.m0; begin end;
function TC.mf0: integer; begin mf0 := 1 end;

procedure takem(f: TM); begin f(2) end;
procedure takemf(f: TMF); var i: integer; begin i := f(1) * f(2) end;
procedure taken(f: TN); begin f(3) end;
procedure takenf(f: TNF); var i: integer; begin i := f(3) + f(4) end;
function pf0: integer; begin pf0 := 0 end;

procedure outer;
var k: integer;
  procedure inner(x: integer); begin k := x end;
  function innerf(x: integer): integer; begin innerf := x + k end;
  function innerf0: integer; begin innerf0 := k end;
var n: TN; nf: TNF; nf0: TNF0;
begin
  n := @inner; n(1); taken(n); taken(@inner);
  nf := @innerf; k := nf(1); k := nf(2) * 2; takenf(nf); takenf(@innerf);
  nf0 := @innerf0; k := nf0(); k := nf0() + 1;
  if nf0() = 3 then k := nf(nf0());
end;

var
  f: TM; ff: TMF; f0: TM0; ff0: TMF0; c: TC; i: integer; pf: TPF0;
begin
  c := TC.Create;
  f := @c.m; f(1); takem(f); takem(@c.m);
  ff := @c.mf; i := ff(1); i := ff(1) + ff(2); writeln(ff(3)); takemf(ff);
  f0 := @c.m0; f0; f0();
  ff0 := @c.mf0; i := ff0(); i := ff0() + 1; if ff0() > 1 then f(ff0());
  pf := @pf0; i := pf(); i := pf() + 1;
  if assigned(ff) then i := ff(0);
end.
