{$mode objzek}{$modeswitch advancedrecords}
program propaccess;
type
  TR = record
  private
    FX: Integer;
    FA: array[0..3] of Integer;
    function GetCell(i: Integer; Index: Integer): Integer;
    procedure SetCell(i: Integer; Index: Integer; v: Integer);
  public
    property X: Integer read FX write FX;
    property Third: Integer read FA[2];
    property Cells[i: Integer]: Integer index 9 read GetCell write SetCell; default;
  end;
function TR.GetCell(i: Integer; Index: Integer): Integer; begin Result := i + Index; end;
procedure TR.SetCell(i: Integer; Index: Integer; v: Integer); begin FX := v + i + Index; end;
var
  r: TR;
  n: Integer;
begin
  r.X := 5;
  n := r.Third;
  r.Cells[4] := 7;
  n := r[6];
end.
