{$mode delphi}
{ People held in a dynamic array of records (each with a dynamic array of
  scores), sorted by a stable merge sort that takes the comparison as a
  procedure variable, and by an insertion sort that takes a method
  pointer.  Copy gives an independent array while plain assignment shares
  it; an element is removed by shifting and SetLength. }
program delphi_people_sort;

type
  TPerson = record
    Name: string;
    City: string;
    Age: Integer;
    Scores: array of Integer;
  end;
  TPeople = array of TPerson;
  TCompare = function(const a, b: TPerson): Integer;
  TCompareMethod = function(const a, b: TPerson): Integer of object;

  TAgeGap = class
  private
    FPivot: Integer;
  public
    constructor Create(pivot: Integer);
    function Compare(const a, b: TPerson): Integer;
  end;

var
  people, alias, copied: TPeople;
  gap: TAgeGap;
  i: Integer;

function Person(const name, city: string; age: Integer;
  const scores: array of Integer): TPerson;
var
  k: Integer;
begin
  Result.Name := name;
  Result.City := city;
  Result.Age := age;
  SetLength(Result.Scores, Length(scores));
  for k := 0 to High(scores) do
    Result.Scores[k] := scores[k];
end;

function Total(const p: TPerson): Integer;
var
  k: Integer;
begin
  Result := 0;
  for k := 0 to High(p.Scores) do
    Inc(Result, p.Scores[k]);
end;

function CompareText(const a, b: string): Integer;
begin
  if a < b then
    Result := -1
  else if a > b then
    Result := 1
  else
    Result := 0;
end;

function ByName(const a, b: TPerson): Integer;
begin
  Result := CompareText(a.Name, b.Name);
end;

function ByAgeDesc(const a, b: TPerson): Integer;
begin
  Result := b.Age - a.Age;
end;

function ByCityThenName(const a, b: TPerson): Integer;
begin
  Result := CompareText(a.City, b.City);
  if Result = 0 then
    Result := ByName(a, b);
end;

function ByTotalDesc(const a, b: TPerson): Integer;
begin
  Result := Total(b) - Total(a);
  if Result = 0 then
    Result := ByName(a, b);
end;

constructor TAgeGap.Create(pivot: Integer);
begin
  inherited Create;
  FPivot := pivot;
end;

function TAgeGap.Compare(const a, b: TPerson): Integer;
begin
  Result := Abs(a.Age - FPivot) - Abs(b.Age - FPivot);
end;

procedure MergeSort(var items: TPeople; compare: TCompare);
var
  tmp: TPeople;

  procedure Sort(lo, hi: Integer);
  var
    mid, i, j, k: Integer;
  begin
    if hi - lo < 2 then
      Exit;
    mid := (lo + hi) div 2;
    Sort(lo, mid);
    Sort(mid, hi);
    i := lo;
    j := mid;
    k := lo;
    while (i < mid) and (j < hi) do
    begin
      if compare(items[j], items[i]) < 0 then
      begin
        tmp[k] := items[j];
        Inc(j);
      end
      else
      begin
        tmp[k] := items[i];
        Inc(i);
      end;
      Inc(k);
    end;
    while i < mid do
    begin
      tmp[k] := items[i];
      Inc(i);
      Inc(k);
    end;
    while j < hi do
    begin
      tmp[k] := items[j];
      Inc(j);
      Inc(k);
    end;
    for k := lo to hi - 1 do
      items[k] := tmp[k];
  end;

begin
  SetLength(tmp, Length(items));
  Sort(0, Length(items));
end;

procedure InsertionSort(var items: TPeople; compare: TCompareMethod);
var
  i, j: Integer;
  x: TPerson;
begin
  for i := 1 to High(items) do
  begin
    x := items[i];
    j := i - 1;
    while (j >= 0) and (compare(items[j], x) > 0) do
    begin
      items[j + 1] := items[j];
      Dec(j);
    end;
    items[j + 1] := x;
  end;
end;

function Names(const a: TPeople): string;
var
  k: Integer;
begin
  Result := '';
  for k := 0 to High(a) do
  begin
    if k > 0 then
      Result := Result + ' ';
    Result := Result + a[k].Name;
  end;
end;

procedure ShowSorted(const title: string; compare: TCompare);
var
  c: TPeople;
begin
  c := Copy(people);
  MergeSort(c, compare);
  WriteLn(title, ': ', Names(c));
end;

procedure RemoveAt(var a: TPeople; index: Integer);
var
  k: Integer;
begin
  for k := index to High(a) - 1 do
    a[k] := a[k + 1];
  SetLength(a, Length(a) - 1);
end;

function Pad(const s: string; width: Integer): string;
begin
  Result := s;
  while Length(Result) < width do
    Result := Result + ' ';
end;

procedure Table;
var
  k, j, best: Integer;
begin
  for k := 0 to High(people) do
    with people[k] do
    begin
      Write(Pad(Name, 6), Pad(City, 7), Age:3, '  total ', Total(people[k]):3, '  best ');
      if Length(Scores) = 0 then
        WriteLn('-')
      else
      begin
        best := Scores[0];
        for j := 1 to High(Scores) do
          if Scores[j] > best then
            best := Scores[j];
        WriteLn(best);
      end;
    end;
end;

begin
  SetLength(people, 6);
  people[0] := Person('Maria', 'Lisbon', 34, [7, 9, 8]);
  people[1] := Person('Jan', 'Oslo', 27, [6, 5]);
  people[2] := Person('Chen', 'Lisbon', 41, [9, 9, 10, 8]);
  people[3] := Person('Ana', 'Oslo', 27, []);
  people[4] := Person('Omar', 'Cairo', 34, [10]);
  people[5] := Person('Lea', 'Cairo', 19, [5, 6, 7]);
  WriteLn('people: ', Length(people), ', last index ', High(people));

  ShowSorted('by name', ByName);
  ShowSorted('by age, oldest first', ByAgeDesc);
  ShowSorted('by city, then name', ByCityThenName);
  ShowSorted('by total score', ByTotalDesc);

  gap := TAgeGap.Create(30);
  copied := Copy(people);
  InsertionSort(copied, gap.Compare);
  WriteLn('closest to 30: ', Names(copied));
  gap.Free;
  WriteLn('original: ', Names(people));

  alias := people;
  alias[0].Age := 35;
  copied := Copy(people);
  copied[1].Age := 99;
  WriteLn('after alias: ', people[0].Age, ', after copy: ', people[1].Age);

  i := 0;
  while i <= High(people) do
    if people[i].Age < 20 then
      RemoveAt(people, i)
    else
      Inc(i);
  WriteLn('people: ', Length(people), ', alias still has ', Length(alias));
  MergeSort(people, ByName);
  Table;
end.
