{$mode delphi}
{ Generic containers whose methods keep values of the type parameter in
  locals named like the parameter itself (t: T), next to parameters of that
  type: a ring buffer, a min/max tracker and a sorter with class methods,
  used with integers, strings and a record type. }
program delphi_generic_locals;

type
  TPoint = record
    X, Y: Integer;
  end;

  TRing<T> = class
  private
    FItems: array of T;
    FHead, FCount: Integer;
  public
    constructor Create(Capacity: Integer);
    procedure Put(const Value: T);
    function Take(out Value: T): Boolean;
    procedure Rotate(Steps: Integer);
    property Count: Integer read FCount;
  end;

  TLess<T> = function(const a, b: T): Boolean;

  TSorter<T> = class
    class procedure Swap(var a, b: T);
    class procedure Sort(var Items: array of T; Less: TLess<T>);
    class function MinOf(const Items: array of T; Less: TLess<T>): T;
  end;

  TTracker<T> = class
  private
    FLow, FHigh: T;
    FSeen: Boolean;
    FLess: TLess<T>;
  public
    constructor Create(Less: TLess<T>);
    procedure Note(const Value: T);
    procedure Exchange(var a: T; b: T);
    property Low: T read FLow;
    property High: T read FHigh;
  end;

constructor TRing<T>.Create(Capacity: Integer);
begin
  SetLength(FItems, Capacity);
end;

procedure TRing<T>.Put(const Value: T);
var t: T;
    slot: Integer;
begin
  t := Value;
  slot := (FHead + FCount) mod Length(FItems);
  if FCount = Length(FItems) then
    FHead := (FHead + 1) mod Length(FItems)
  else
    Inc(FCount);
  FItems[slot] := t;
end;

function TRing<T>.Take(out Value: T): Boolean;
var t: T;
begin
  Result := FCount > 0;
  if not Result then Exit;
  t := FItems[FHead];
  FHead := (FHead + 1) mod Length(FItems);
  Dec(FCount);
  Value := t;
end;

procedure TRing<T>.Rotate(Steps: Integer);
var t: T;
    i: Integer;
begin
  for i := 1 to Steps do
    if Take(t) then Put(t);
end;

class procedure TSorter<T>.Swap(var a, b: T);
var t: T;
begin
  t := a;
  a := b;
  b := t;
end;

class procedure TSorter<T>.Sort(var Items: array of T; Less: TLess<T>);
var i, j: Integer;
    t: T;
begin
  for i := 1 to High(Items) do
  begin
    t := Items[i];
    j := i - 1;
    while (j >= 0) and Less(t, Items[j]) do
    begin
      Items[j + 1] := Items[j];
      Dec(j);
    end;
    Items[j + 1] := t;
  end;
end;

class function TSorter<T>.MinOf(const Items: array of T; Less: TLess<T>): T;
var t: T;
    i: Integer;
begin
  t := Items[0];
  for i := 1 to High(Items) do
    if Less(Items[i], t) then t := Items[i];
  Result := t;
end;

constructor TTracker<T>.Create(Less: TLess<T>);
begin
  FLess := Less;
end;

procedure TTracker<T>.Note(const Value: T);
var t: T;
begin
  t := Value;
  if not FSeen then
  begin
    FLow := t;
    FHigh := t;
    FSeen := True;
  end
  else
  begin
    if FLess(t, FLow) then FLow := t;
    if FLess(FHigh, t) then FHigh := t;
  end;
end;

procedure TTracker<T>.Exchange(var a: T; b: T);
var t: T;
begin
  t := a;
  a := b;
  Note(t);
end;

function IntLess(const a, b: Integer): Boolean;
begin
  Result := a < b;
end;

function StrLess(const a, b: string): Boolean;
begin
  Result := a < b;
end;

function PointLess(const a, b: TPoint): Boolean;
begin
  Result := (a.X * a.X + a.Y * a.Y) < (b.X * b.X + b.Y * b.Y);
end;

function Pt(X, Y: Integer): TPoint;
begin
  Result.X := X;
  Result.Y := Y;
end;

var
  ints: TRing<Integer>;
  words: TRing<string>;
  n, i: Integer;
  w: string;
  nums: array[0..5] of Integer;
  names: array[0..3] of string;
  pts: array[0..2] of TPoint;
  p: TPoint;
  tracker: TTracker<string>;
  a, b: Integer;
begin
  ints := TRing<Integer>.Create(3);
  for i := 1 to 5 do ints.Put(i * 10);
  ints.Rotate(1);
  write('ring:');
  while ints.Take(n) do write(' ', n);
  writeln;

  words := TRing<string>.Create(4);
  words.Put('alpha'); words.Put('beta'); words.Put('gamma');
  words.Rotate(2);
  write('words:');
  while words.Take(w) do write(' ', w);
  writeln(' (', words.Count, ' left)');

  nums[0] := 5; nums[1] := -2; nums[2] := 9; nums[3] := 0; nums[4] := 7; nums[5] := 3;
  TSorter<Integer>.Sort(nums, IntLess);
  write('sorted:');
  for i := 0 to 5 do write(' ', nums[i]);
  writeln;

  names[0] := 'pear'; names[1] := 'apple'; names[2] := 'fig'; names[3] := 'kiwi';
  TSorter<string>.Sort(names, StrLess);
  writeln('names: ', names[0], ',', names[1], ',', names[2], ',', names[3]);
  writeln('min name: ', TSorter<string>.MinOf(names, StrLess));

  pts[0] := Pt(3, 4); pts[1] := Pt(1, 1); pts[2] := Pt(-2, 0);
  p := TSorter<TPoint>.MinOf(pts, PointLess);
  writeln('nearest: ', p.X, ',', p.Y);
  TSorter<TPoint>.Swap(pts[0], pts[2]);
  writeln('swapped: ', pts[0].X, ',', pts[0].Y, ' ', pts[2].X, ',', pts[2].Y);

  a := 1; b := 2;
  TSorter<Integer>.Swap(a, b);
  writeln('a=', a, ' b=', b);

  tracker := TTracker<string>.Create(StrLess);
  tracker.Note('m');
  tracker.Note('c');
  w := 'x';
  tracker.Exchange(w, 'z');
  writeln('range: ', tracker.Low, '..', tracker.High, ' w=', w);
end.
