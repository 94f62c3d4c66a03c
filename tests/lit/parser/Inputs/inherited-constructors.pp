{$mode objzek}
program inhCtor;
type
  TA = class
    fv: LongInt;
    constructor Create(a: LongInt);
    destructor Destroy; override;
    function GetV: LongInt;
  end;
  TB = class(TA)
    constructor Create(a: LongInt);
    destructor Destroy; override;
    procedure Nested;
  end;
constructor TA.Create(a: LongInt); begin inherited Create; fv := a; end;
destructor TA.Destroy; begin inherited; end;
function TA.GetV: LongInt; begin GetV := fv; end;
constructor TB.Create(a: LongInt); begin inherited; end;
destructor TB.Destroy; begin inherited Destroy; end;
procedure TB.Nested;
  procedure Inner; begin inherited GetV; end;
begin
  Inner;
end;
var b: TB;
begin
  b := TB.Create(1);
  b.Free;
end.
