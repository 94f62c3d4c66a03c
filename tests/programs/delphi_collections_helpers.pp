{$mode delphi}
{ Collections written as Delphi users write them: a class with a nested
  enumerator type used by for..in, a class constructor that fills a class
  variable, class properties, overloaded methods with default parameters,
  a reintroduced method, strict private fields, a record helper and a
  class helper, and for..in over strings, sets and arrays. }
program delphi_collections_helpers;

type
  TColor = (Red, Green, Blue, Yellow);
  TColors = set of TColor;

  TBag = class
  strict private
    FItems: array of string;
    class var FNames: array[TColor] of string;
    class var FMade: Integer;
    class constructor CreateClass;
    class function GetMade: Integer; static;
  public type
    TEnumerator = class
    private
      FBag: TBag;
      FIndex: Integer;
    public
      constructor Create(bag: TBag);
      function MoveNext: Boolean;
      function GetCurrent: string;
      property Current: string read GetCurrent;
    end;
  public
    constructor Create;
    function GetEnumerator: TEnumerator;
    procedure Add(const s: string); overload;
    procedure Add(c: TColor; times: Integer = 1); overload;
    procedure Add(const parts: array of string); overload;
    function Count: Integer;
    function Item(i: Integer): string;
    class function ColorName(c: TColor): string;
    class property Made: Integer read GetMade;
  end;

  TSortedBag = class(TBag)
  public
    procedure Add(const s: string); reintroduce;
  end;

  TIntHelper = record helper for Integer
    function Twice: Integer;
    function IsEven: Boolean;
    function AsText: string;
  end;

  TBagHelper = class helper for TBag
    function Joined(const sep: string = ', '): string;
  end;

class constructor TBag.CreateClass;
begin
  FNames[Red] := 'red';
  FNames[Green] := 'green';
  FNames[Blue] := 'blue';
  FNames[Yellow] := 'yellow';
  FMade := 0;
end;

class function TBag.GetMade: Integer;
begin
  Result := FMade;
end;

constructor TBag.TEnumerator.Create(bag: TBag);
begin
  inherited Create;
  FBag := bag;
  FIndex := -1;
end;

function TBag.TEnumerator.MoveNext: Boolean;
begin
  Inc(FIndex);
  Result := FIndex < FBag.Count;
end;

function TBag.TEnumerator.GetCurrent: string;
begin
  Result := FBag.Item(FIndex);
end;

constructor TBag.Create;
begin
  inherited Create;
  Inc(FMade);
end;

function TBag.GetEnumerator: TEnumerator;
begin
  Result := TEnumerator.Create(Self);
end;

procedure TBag.Add(const s: string);
begin
  SetLength(FItems, Length(FItems) + 1);
  FItems[High(FItems)] := s;
end;

procedure TBag.Add(c: TColor; times: Integer);
var
  i: Integer;
begin
  for i := 1 to times do
    Add(FNames[c]);
end;

procedure TBag.Add(const parts: array of string);
var
  s: string;
begin
  for s in parts do
    Add(s);
end;

function TBag.Count: Integer;
begin
  Result := Length(FItems);
end;

function TBag.Item(i: Integer): string;
begin
  Result := FItems[i];
end;

class function TBag.ColorName(c: TColor): string;
begin
  Result := FNames[c];
end;

procedure TSortedBag.Add(const s: string);
var
  i, j: Integer;
  tmp: string;
  items: array of string;
begin
  inherited Add(s);
  SetLength(items, Count);
  for i := 0 to Count - 1 do
    items[i] := Item(i);
  for i := High(items) downto 1 do
    if items[i] < items[i - 1] then
    begin
      tmp := items[i];
      items[i] := items[i - 1];
      items[i - 1] := tmp;
    end;
  Write('  sorted so far:');
  for j := 0 to High(items) do
    Write(' ', items[j]);
  Writeln;
end;

function TIntHelper.Twice: Integer;
begin
  Result := Self * 2;
end;

function TIntHelper.IsEven: Boolean;
begin
  Result := not Odd(Self);
end;

function TIntHelper.AsText: string;
begin
  Str(Self, Result);
end;

function TBagHelper.Joined(const sep: string): string;
var
  s: string;
begin
  Result := '';
  for s in Self do
  begin
    if Result <> '' then
      Result := Result + sep;
    Result := Result + s;
  end;
end;

var
  bag: TBag;
  sorted: TSortedBag;
  s: string;
  c: Char;
  col: TColor;
  n, total: Integer;
  nums: array of Integer;

begin
  Writeln('made before: ', TBag.Made);
  bag := TBag.Create;
  bag.Add('one');
  bag.Add(Blue);
  bag.Add(Red, 2);
  bag.Add(['x', 'y']);
  for s in bag do
    Write('[', s, ']');
  Writeln;
  Writeln('joined: ', bag.Joined, ' | ', bag.Joined('-'));
  Writeln('count ', bag.Count, ' made ', TBag.Made);

  sorted := TSortedBag.Create;
  sorted.Add('pear');
  sorted.Add('apple');
  sorted.Add('fig');
  TBag(sorted).Add(Green);
  Writeln('sorted bag: ', sorted.Joined(' '));
  Writeln('made ', TBag.Made, ' ', TSortedBag.Made);

  n := 21;
  Writeln('helpers: ', n.Twice, ' ', n.IsEven, ' ', n.Twice.IsEven, ' [', n.AsText, '] ',
    Integer(7).Twice);
  total := 0;
  for c in 'a1b22c' do
    if c in ['0'..'9'] then
      total := total + Ord(c) - Ord('0');
  Writeln('digit sum ', total);
  for col in [Green, Yellow] do
    Write(TBag.ColorName(col), ' ');
  Writeln;
  nums := [3, 4, 5];
  total := 0;
  for n in nums do
    total := total + n.Twice;
  Writeln('twice sum ', total);
  bag.Free;
  sorted.Free;
end.
