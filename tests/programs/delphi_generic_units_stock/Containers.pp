{$mode delphi}
{ Small generic containers, and routines of the unit that use them.  The
  stack is specialised for the first time inside one of the unit's own
  routines; the cache is a generic of the implementation part. }
unit Containers;

interface

type
  TStack<T> = class
  private
    FItems: array of T;
    FCount: Integer;
  public
    constructor Create;
    procedure Push(const Item: T);
    function Pop: T;
    function IsEmpty: Boolean;
    property Count: Integer read FCount;
  end;

  TPair<K, V> = class
  public
    Key: K;
    Value: V;
    constructor Create(const AKey: K; const AValue: V);
  end;

function ReverseDigits(N: Integer): Integer;
function Square(N: Integer): Integer;
function CacheHits: Integer;

implementation

type
  TCache<T> = class
  private
    FKeys: array of Integer;
    FValues: array of T;
    FHits: Integer;
  public
    function Find(Key: Integer; out Value: T): Boolean;
    procedure Add(Key: Integer; const Value: T);
    property Hits: Integer read FHits;
  end;

var
  SquareCache: TCache<Integer>;

constructor TStack<T>.Create;
begin
  inherited Create;
  FCount := 0;
end;

procedure TStack<T>.Push(const Item: T);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, FCount * 2 + 4);
  FItems[FCount] := Item;
  Inc(FCount);
end;

function TStack<T>.Pop: T;
begin
  Dec(FCount);
  Result := FItems[FCount];
end;

function TStack<T>.IsEmpty: Boolean;
begin
  Result := FCount = 0;
end;

constructor TPair<K, V>.Create(const AKey: K; const AValue: V);
begin
  inherited Create;
  Key := AKey;
  Value := AValue;
end;

function TCache<T>.Find(Key: Integer; out Value: T): Boolean;
var
  I: Integer;
begin
  for I := 0 to High(FKeys) do
    if FKeys[I] = Key then
    begin
      Value := FValues[I];
      Inc(FHits);
      Exit(True);
    end;
  Result := False;
end;

procedure TCache<T>.Add(Key: Integer; const Value: T);
begin
  SetLength(FKeys, Length(FKeys) + 1);
  SetLength(FValues, Length(FValues) + 1);
  FKeys[High(FKeys)] := Key;
  FValues[High(FValues)] := Value;
end;

function ReverseDigits(N: Integer): Integer;
var
  Digits: TStack<Integer>;
  Place: Integer;
begin
  Digits := TStack<Integer>.Create;
  repeat
    Digits.Push(N mod 10);
    N := N div 10;
  until N = 0;
  Result := 0;
  Place := 1;
  while not Digits.IsEmpty do
  begin
    Result := Result + Digits.Pop * Place;
    Place := Place * 10;
  end;
  Digits.Free;
end;

function Square(N: Integer): Integer;
begin
  if not SquareCache.Find(N, Result) then
  begin
    Result := N * N;
    SquareCache.Add(N, Result);
  end;
end;

function CacheHits: Integer;
begin
  Result := SquareCache.Hits;
end;

initialization
  SquareCache := TCache<Integer>.Create;

finalization
  SquareCache.Free;

end.
