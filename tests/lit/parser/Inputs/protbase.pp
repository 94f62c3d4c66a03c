unit protbase;
{$mode objzek}
interface
type
  TProtBase = class
  strict protected
    function StrictOne: LongInt;
  protected
    FCount: LongInt;
    function Hidden: LongInt;
    procedure Bump;
    function GetVal: LongInt;
    property Val: LongInt read GetVal;
    class function Make: LongInt;
    function Over(a: LongInt): LongInt; overload;
    constructor CreateWith(n: LongInt);
  public
    function Over(const s: string): LongInt; overload;
  end;
implementation
function TProtBase.StrictOne: LongInt; begin Result := 1; end;
function TProtBase.Hidden: LongInt; begin Inc(FCount); Result := 40 + FCount; end;
procedure TProtBase.Bump; begin Inc(FCount); end;
function TProtBase.GetVal: LongInt; begin Result := FCount * 10; end;
class function TProtBase.Make: LongInt; begin Result := 7; end;
function TProtBase.Over(a: LongInt): LongInt; begin Result := a * 2; end;
function TProtBase.Over(const s: string): LongInt; begin Result := Length(s); end;
constructor TProtBase.CreateWith(n: LongInt); begin FCount := n; end;
end.
