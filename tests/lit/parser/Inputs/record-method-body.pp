{$mode objzek}{$modeswitch advancedrecords}
program q;
type
  TR = record
    x: LongInt;
    procedure SetX(v: LongInt);
    function GetX: LongInt;
    function Twice: LongInt;
  end;
procedure TR.SetX(v: LongInt);
begin
  x := v;
end;
function TR.GetX: LongInt;
begin
  Result := Self.x;
end;
function TR.Twice: LongInt;
  function Inner: LongInt;
  begin
    Inner := x;
  end;
begin
  Twice := Inner + GetX;
end;
function Plain: LongInt;
begin
  Result := 1;
end;
var r: TR;
begin
  r.SetX(Plain);
end.
