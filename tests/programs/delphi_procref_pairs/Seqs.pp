{$mode delphi}
{ Sequences of values walked with routine references: mapping, filtering,
  folding and visiting. }
unit Seqs;

interface

uses FuncTypes;

type
  TSeq = class
    class function Range(First, Last: Integer): TArray<Integer>;
    class function Map<T, R>(const Items: TArray<T>; const F: TFunc<T, R>): TArray<R>;
    class function Filter<T>(const Items: TArray<T>; const P: TPredicate<T>): TArray<T>;
    class procedure ForEach<T>(const Items: TArray<T>; const Action: TProc<T>);
    class procedure ForEachIndexed<T>(const Items: TArray<T>; const Action: TProc<Integer, T>);
    class function Fold<T>(const Items: TArray<T>; const Start: T;
      const Step: TFunc<TArray<T>, T>): T;
  end;

implementation

class function TSeq.Range(First, Last: Integer): TArray<Integer>;
var
  i: Integer;
begin
  SetLength(Result, Last - First + 1);
  for i := First to Last do
    Result[i - First] := i;
end;

class function TSeq.Map<T, R>(const Items: TArray<T>; const F: TFunc<T, R>): TArray<R>;
var
  i: Integer;
begin
  SetLength(Result, Length(Items));
  for i := 0 to High(Items) do
    Result[i] := F(Items[i]);
end;

class function TSeq.Filter<T>(const Items: TArray<T>; const P: TPredicate<T>): TArray<T>;
var
  i, n: Integer;
begin
  SetLength(Result, Length(Items));
  n := 0;
  for i := 0 to High(Items) do
    if P(Items[i]) then
    begin
      Result[n] := Items[i];
      Inc(n);
    end;
  SetLength(Result, n);
end;

class procedure TSeq.ForEach<T>(const Items: TArray<T>; const Action: TProc<T>);
var
  i: Integer;
begin
  for i := 0 to High(Items) do
    Action(Items[i]);
end;

class procedure TSeq.ForEachIndexed<T>(const Items: TArray<T>; const Action: TProc<Integer, T>);
var
  i: Integer;
begin
  for i := 0 to High(Items) do
    Action(i, Items[i]);
end;

class function TSeq.Fold<T>(const Items: TArray<T>; const Start: T;
  const Step: TFunc<TArray<T>, T>): T;
var
  i: Integer;
  pair: TArray<T>;
begin
  Result := Start;
  SetLength(pair, 2);
  for i := 0 to High(Items) do
  begin
    pair[0] := Result;
    pair[1] := Items[i];
    Result := Step(pair);
  end;
end;

end.
