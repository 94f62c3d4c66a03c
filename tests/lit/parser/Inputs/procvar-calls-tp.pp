program pvtp;
{$mode tp}
type
  TM = procedure(x: integer) of object;
  TPF0 = function: integer;
  TP0 = procedure;
  TOb = object
    procedure m(x: integer);
  end;

procedure TOb.m(x: integer); begin end;
function pf0: integer; far; begin pf0 := 0 end;
procedure pp0; far; begin end;
procedure takep(f: TPF0); begin end;
procedure takem(f: TM); begin f(2) end;

var
  f: TM; o: TOb; i: integer; pf: TPF0; p0: TP0;
begin
  f := o.m; f(1); takem(o.m); takem(f);
  pf := pf0; i := pf; i := pf + 1; takep(pf0); takep(pf);
  p0 := pp0; p0;
  @pf := @pf0; i := pf;
end.
