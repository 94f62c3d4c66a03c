{$mode delphi}
{ Generic containers nested in one another: a stack of pairs, a box of a box,
  a list of lists of integers.  Nested specialisations are closed by one
  ">>" (and ">>>" for three levels), as people write them. }
program delphi_nested_generics;

type
  TPair<K, V> = record
    Key: K;
    Value: V;
  end;

  TBox<T> = record
    Item: T;
    Filled: Boolean;
  end;

  TStack<T> = class
  private
    FItems: array of T;
    FCount: Integer;
  public
    procedure Push(const Item: T);
    function Pop: T;
    function Peek: T;
    function IsEmpty: Boolean;
    property Count: Integer read FCount;
  end;

  TIntList = class
  private
    FItems: array of Integer;
    FCount: Integer;
  public
    procedure Add(Value: Integer);
    function Get(Index: Integer): Integer;
    function Sum: Integer;
    property Count: Integer read FCount;
  end;

  TNamedScore = TPair<string, Integer>;
  TScoreStack = TStack<TPair<string, Integer>>;
  TBoxedBox = TBox<TBox<Integer>>;
  TTripleBox = TBox<TBox<TBox<Char>>>;
  TListStack = TStack<TIntList>;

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

function TStack<T>.Peek: T;
begin
  Result := FItems[FCount - 1];
end;

function TStack<T>.IsEmpty: Boolean;
begin
  Result := FCount = 0;
end;

procedure TIntList.Add(Value: Integer);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, FCount * 2 + 4);
  FItems[FCount] := Value;
  Inc(FCount);
end;

function TIntList.Get(Index: Integer): Integer;
begin
  Result := FItems[Index];
end;

function TIntList.Sum: Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to FCount - 1 do
    Inc(Result, FItems[i]);
end;

function MakeScore(const Name: string; Points: Integer): TNamedScore;
begin
  Result.Key := Name;
  Result.Value := Points;
end;

function Wrap(Value: Integer): TBox<TBox<Integer>>;
begin
  Result.Item.Item := Value;
  Result.Item.Filled := True;
  Result.Filled := True;
end;

function Unwrap(const Box: TBox<TBox<Integer>>): Integer;
begin
  if Box.Filled and Box.Item.Filled then
    Result := Box.Item.Item
  else
    Result := -1;
end;

procedure ShowScores(Scores: TStack<TPair<string, Integer>>);
var
  Best: TPair<string, Integer>;
  Total: Integer;
begin
  Total := 0;
  Best := MakeScore('', -1);
  while not Scores.IsEmpty do
  begin
    with Scores.Pop do
    begin
      WriteLn(Key, ': ', Value);
      Inc(Total, Value);
      if Value > Best.Value then
        Best := MakeScore(Key, Value);
    end;
  end;
  WriteLn('total ', Total, ', best ', Best.Key);
end;

var
  Scores: TScoreStack;
  Boxes: array[1..3] of TBoxedBox;
  Deep: TTripleBox;
  Lists: TListStack;
  Row: TIntList;
  i, j: Integer;

begin
  Scores := TStack<TPair<string, Integer>>.Create;
  Scores.Push(MakeScore('ada', 17));
  Scores.Push(MakeScore('brian', 42));
  Scores.Push(MakeScore('cleo', 29));
  WriteLn('scores held: ', Scores.Count);
  ShowScores(Scores);
  Scores.Free;

  for i := Low(Boxes) to High(Boxes) do
    Boxes[i] := Wrap(i * i);
  Boxes[2].Item.Filled := False;
  for i := Low(Boxes) to High(Boxes) do
    WriteLn('box ', i, ' holds ', Unwrap(Boxes[i]));

  Deep.Item.Item.Item := 'z';
  Deep.Item.Item.Filled := True;
  Deep.Item.Filled := True;
  Deep.Filled := SizeOf(TBox<TBox<Char>>) > 0;
  if Deep.Filled then
    WriteLn('deep box holds ', Deep.Item.Item.Item);

  Lists := TStack<TIntList>.Create;
  for i := 1 to 4 do
  begin
    Row := TIntList.Create;
    for j := 1 to i do
      Row.Add(i * j);
    Lists.Push(Row);
  end;
  while not Lists.IsEmpty do
  begin
    Row := Lists.Pop;
    Write('row of ', Row.Count, ':');
    for j := 0 to Row.Count - 1 do
      Write(' ', Row.Get(j));
    WriteLn(' sum ', Row.Sum);
    Row.Free;
  end;
  Lists.Free;
end.
