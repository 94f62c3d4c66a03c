{$mode delphi}
{ A generic list class with a sort that takes a comparison function
  reference, used to order a table of cities by several keys. }
program delphi_generic_list_sort;

type
  TComparison<T> = reference to function(const a, b: T): Integer;

  TList<T> = class
  private
    FItems: array of T;
    FCount: Integer;
    function GetItem(i: Integer): T;
  public
    procedure Add(const v: T);
    procedure Sort(const cmp: TComparison<T>);
    function IndexOf(const v: T; const cmp: TComparison<T>): Integer;
    property Count: Integer read FCount;
    property Items[i: Integer]: T read GetItem; default;
  end;

  TCity = record
    Name: string;
    Population: Integer;
    Area: Double;
  end;

function TList<T>.GetItem(i: Integer): T;
begin
  Result := FItems[i];
end;

procedure TList<T>.Add(const v: T);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, FCount * 2 + 4);
  FItems[FCount] := v;
  Inc(FCount);
end;

procedure TList<T>.Sort(const cmp: TComparison<T>);
var
  i, j: Integer;
  tmp: T;
begin
  { insertion sort: stable, so earlier sorts survive as tie-breakers }
  for i := 1 to FCount - 1 do
  begin
    tmp := FItems[i];
    j := i - 1;
    while (j >= 0) and (cmp(FItems[j], tmp) > 0) do
    begin
      FItems[j + 1] := FItems[j];
      Dec(j);
    end;
    FItems[j + 1] := tmp;
  end;
end;

function TList<T>.IndexOf(const v: T; const cmp: TComparison<T>): Integer;
var
  i: Integer;
begin
  for i := 0 to FCount - 1 do
    if cmp(FItems[i], v) = 0 then
      Exit(i);
  Result := -1;
end;

function City(const n: string; p: Integer; a: Double): TCity;
begin
  Result.Name := n;
  Result.Population := p;
  Result.Area := a;
end;

function ByName(const a, b: TCity): Integer;
begin
  if a.Name < b.Name then
    Result := -1
  else if a.Name > b.Name then
    Result := 1
  else
    Result := 0;
end;

procedure Print(list: TList<TCity>; const title: string);
var
  i: Integer;
begin
  Writeln(title);
  for i := 0 to list.Count - 1 do
    Writeln('  ', list[i].Name: 10, list[i].Population: 9, list[i].Area: 8: 1,
      list[i].Population / list[i].Area: 9: 1);
end;

var
  cities: TList<TCity>;
  ints: TList<Integer>;
  i: Integer;

begin
  cities := TList<TCity>.Create;
  cities.Add(City('Lyon', 522000, 47.9));
  cities.Add(City('Porto', 232000, 41.4));
  cities.Add(City('Graz', 291000, 127.6));
  cities.Add(City('Gent', 263000, 156.2));
  cities.Add(City('Bergen', 286000, 465.3));
  cities.Sort(ByName);
  Print(cities, 'by name');
  cities.Sort(
    function(const a, b: TCity): Integer
    begin
      Result := b.Population - a.Population;
    end);
  Print(cities, 'by population, largest first');
  cities.Sort(
    function(const a, b: TCity): Integer
    begin
      if a.Population / a.Area < b.Population / b.Area then
        Result := -1
      else
        Result := 1;
    end);
  Print(cities, 'by density');
  Writeln('Graz is at ', cities.IndexOf(City('Graz', 0, 0), ByName));
  cities.Free;

  ints := TList<Integer>.Create;
  for i := 1 to 10 do
    ints.Add((i * 7) mod 11);
  ints.Sort(
    function(const a, b: Integer): Integer
    begin
      Result := a - b;
    end);
  for i := 0 to ints.Count - 1 do
    Write(ints[i], ' ');
  Writeln;
  ints.Free;
end.
