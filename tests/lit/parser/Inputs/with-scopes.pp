{$mode objzek}
program withscopes;
type
  TBase = class
    function Name: LongInt;
    function Only: LongInt;
  end;
  TC = class(TBase)
    function Name: LongInt;
    function Only: AnsiString;
  end;
  TCHelper = class helper for TC
    function Name: AnsiString;
  end;
  TR = record a: LongInt end;

function TBase.Name: LongInt; begin Result := 1 end;
function TBase.Only: LongInt; begin Result := 1 end;
function TC.Name: LongInt; begin Result := 2 end;
function TC.Only: AnsiString; begin Result := 'x' end;
function TCHelper.Name: AnsiString; begin Result := 'h' end;

procedure Outer;
var lr: TR;
  procedure Nested;
  begin
    with lr do a := 1;
  end;
begin
  with lr do a := 2;
  Nested;
end;

var c: TC; s: AnsiString;
begin
  with c do s := Name;
  with c do s := Only;
end.
