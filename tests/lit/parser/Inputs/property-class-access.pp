// Properties of classes read and written through an instance, the class
// name and a descendant that redeclares one (property-class-access.test).
{$mode objzek}
program q;
type
  TBase = class
  private
    FX: Integer;
    function GetItem(i: Integer): Integer;
    procedure SetItem(i: Integer; v: Integer);
    class function GetCount: Integer; static;
    class procedure SetCount(v: Integer); static;
  public
    property X: Integer read FX write FX;
    property Items[i: Integer]: Integer read GetItem write SetItem; default;
    class property Count: Integer read GetCount write SetCount;
  end;
  TDerived = class(TBase)
  public
    property X;
  end;
function TBase.GetItem(i: Integer): Integer; begin GetItem := i; end;
procedure TBase.SetItem(i: Integer; v: Integer); begin end;
class function TBase.GetCount: Integer; begin GetCount := 3; end;
class procedure TBase.SetCount(v: Integer); begin end;
var
  d: TDerived;
  n: Integer;
begin
  d := TDerived.Create;
  d.X := 4;
  n := d.X;
  d.Items[1] := 7;
  n := d[2];
  TBase.Count := 9;
  n := TDerived.Count;
  n := d.Count;
end.
