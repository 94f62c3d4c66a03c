{$mode delphi}
{ Dynamic arrays in the Delphi dialect: a jagged array holds the rows of
  Pascal's triangle, SetLength grows and shrinks an array and keeps its
  elements, assignment shares an array while an element-wise clone does
  not, a nil array has no elements, and arrays of strings are joined. }
program delphi_dynarray_triangle;

type
  TRow = array of Integer;
  TTriangle = array of TRow;
  TNames = array of string;

function Triangle(n: Integer): TTriangle;
var
  i, j: Integer;
begin
  SetLength(Result, n);
  for i := 0 to n - 1 do
  begin
    SetLength(Result[i], i + 1);
    Result[i][0] := 1;
    Result[i][i] := 1;
    for j := 1 to i - 1 do
      Result[i][j] := Result[i - 1][j - 1] + Result[i - 1][j];
  end;
end;

function Sum(const a: TRow): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(a) to High(a) do
    Inc(Result, a[i]);
end;

function Largest(const a: array of Integer): Integer;
var
  i: Integer;
begin
  Result := a[0];
  for i := 1 to High(a) do
    if a[i] > Result then
      Result := a[i];
end;

function Clone(const a: TRow): TRow;
var
  i: Integer;
begin
  SetLength(Result, Length(a));
  for i := 0 to High(a) do
    Result[i] := a[i];
end;

procedure Show(const title: string; const a: TRow);
var
  i: Integer;
begin
  Write(title, ' (', Length(a), ', ', High(a), '):');
  for i := 0 to High(a) do
    Write(' ', a[i]);
  Writeln;
end;

function Primes(limit: Integer): TRow;
var
  n, d, count: Integer;
  prime: Boolean;
begin
  Result := nil;
  count := 0;
  for n := 2 to limit do
  begin
    prime := True;
    d := 2;
    while prime and (d * d <= n) do
    begin
      if n mod d = 0 then
        prime := False;
      Inc(d);
    end;
    if prime then
    begin
      if count = Length(Result) then
        SetLength(Result, 2 * count + 1);
      Result[count] := n;
      Inc(count);
    end;
  end;
  SetLength(Result, count);
end;

function Join(const names: TNames; const separator: string): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(names) do
  begin
    if i > 0 then
      Result := Result + separator;
    Result := Result + names[i];
  end;
end;

var
  t: TTriangle;
  a, b, c, empty: TRow;
  names, others: TNames;
  i, j, total: Integer;

begin
  t := Triangle(8);
  for i := 0 to High(t) do
  begin
    for j := 0 to High(t[i]) do
      Write(t[i][j]: 4);
    Writeln;
  end;
  Writeln('rows ', Length(t), ', last row sum ', Sum(t[High(t)]), ', largest ',
    Largest(t[High(t)]), ', row 5 has ', Length(t[5]));

  SetLength(a, 10);
  Writeln('SetLength 10: Length ', Length(a), ', High ', High(a), ', Low ', Low(a));
  for i := 0 to High(a) do
    a[i] := i * i;
  b := a;
  c := Clone(a);
  b[3] := -1;
  Writeln('shared a[3] ', a[3], ', b[3] ', b[3], ', clone c[3] ', c[3]);
  SetLength(c, 4);
  Show('shrunk', c);
  SetLength(c, 6);
  c[4] := 100;
  c[5] := 200;
  Show('grown', c);
  Show('empty', empty);
  Writeln('empty is nil: ', empty = nil, ', sum ', Sum(empty));
  b := nil;
  Writeln('after b := nil, a still has ', Length(a), ', b has ', Length(b), ', High ', High(b));

  Show('primes', Primes(50));
  total := 0;
  for i := 1 to 2000 do
  begin
    b := Clone(a);
    total := total + b[i mod 10];
  end;
  Writeln('total of 2000 clones ', total);

  SetLength(names, 3);
  names[0] := 'Ada';
  names[1] := 'Blaise';
  names[2] := 'Charles';
  others := names;
  others[1] := 'Grace';
  SetLength(names, 4);
  names[3] := 'Dorothy';
  Writeln(Join(names, ', '), ' (', Length(names), ')');
  Writeln('[', Join(nil, '+'), '] ', Length(Join(names, '')));
  names := nil;
  Writeln('names left ', Length(names), ', High ', High(names));
end.
