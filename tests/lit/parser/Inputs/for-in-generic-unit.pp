{$mode objzek}{$modeswitch advancedrecords}
unit forinunit;
interface
type
  generic TList<T> = class
  type
    TEnumerator = class
      FItems: array of T;
      FIndex: LongInt;
      function MoveNext: Boolean;
      function GetCurrent: T;
      property Current: T read GetCurrent;
    end;
  public
    Items: array of T;
    function GetEnumerator: TEnumerator;
  end;
  TRangeEnum = record
    FI, FHigh: LongInt;
    function MoveNext: Boolean;
    property Current: LongInt read FI;
  end;
  TRange = record
    Lo, Hi: LongInt;
  end;
operator enumerator(const r: TRange): TRangeEnum;
implementation
function TList.TEnumerator.MoveNext: Boolean;
begin
  Inc(FIndex);
  Result := FIndex < Length(FItems);
end;
function TList.TEnumerator.GetCurrent: T;
begin
  Result := FItems[FIndex];
end;
function TList.GetEnumerator: TEnumerator;
begin
  Result := TEnumerator.Create;
  Result.FItems := Items;
  Result.FIndex := -1;
end;
function TRangeEnum.MoveNext: Boolean; begin Inc(FI); Result := FI <= FHigh end;
operator enumerator(const r: TRange): TRangeEnum;
begin
  Result.FI := r.Lo - 1;
  Result.FHigh := r.Hi;
end;
end.
