{$mode objzek}
program ctorconst;
type
  TC = class(TObject)
    FX: LongInt;
    constructor Create;
  end;
  TObj = object
    a, b: LongInt;
    constructor Init;
    procedure M; virtual;
  end;
constructor TC.Create;
begin
  FX := 7;
end;
constructor TObj.Init;
begin
  a := 1;
end;
procedure TObj.M;
begin
end;
var c: TC; o: TObj;
begin
  c := TC.Create;
  o.Init;
end.
