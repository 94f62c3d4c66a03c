{ A unit whose file holds routines, classes, interfaces, properties,
  generics and their specialisations: the damage check breaks copies of
  its compiled file. }
{$mode objzek}
unit dmgunit;

interface

type
  TColour = (red, green, blue);
  TColours = set of TColour;
  TPoint = record
    x, y: LongInt;
  end;
  PPoint = ^TPoint;

  IShape = interface ['{8F4C2E1A-3B5D-4C6E-9F70-112233445566}']
    function Area: LongInt;
  end;

  TShape = class(TInterfacedObject, IShape)
  private
    FName: AnsiString;
    FColour: TColour;
  protected
    procedure SetName(const n: AnsiString); virtual;
  public
    constructor Create(const n: AnsiString);
    destructor Destroy; override;
    function Area: LongInt; virtual; abstract;
    property Name: AnsiString read FName write SetName;
    property Colour: TColour read FColour write FColour default red;
  end;

  TSquare = class(TShape)
    Side: LongInt;
    function Area: LongInt; override;
  end;

  generic TList<T> = class
  private
    FItems: array of T;
    FCount: LongInt;
    function GetItem(i: LongInt): T;
  public
    procedure Add(const x: T);
    property Items[i: LongInt]: T read GetItem; default;
    property Count: LongInt read FCount;
  end;

  TIntList = specialize TList<LongInt>;
  TShapeList = specialize TList<TShape>;

  generic TPair<K, V> = record
    Key: K;
    Value: V;
  end;

const
  Origin: TPoint = (x: 0; y: 0);
  Greeting = 'damaged units';
  Primes: array[0..4] of LongInt = (2, 3, 5, 7, 11);

var
  Shapes: TShapeList;
  Counter: LongInt;

function Twice(x: LongInt): LongInt; inline;
procedure Swap(var a, b: LongInt);
function Sum(const a: array of LongInt): LongInt;
generic function Largest<T>(a, b: T): T;
function Describe(c: TColour; s: TColours = []): AnsiString; overload;
function Describe(p: TPoint): AnsiString; overload;

implementation

constructor TShape.Create(const n: AnsiString);
begin
  inherited Create;
  FName := n;
end;

destructor TShape.Destroy;
begin
  FName := '';
  inherited Destroy;
end;

procedure TShape.SetName(const n: AnsiString);
begin
  FName := n;
end;

function TSquare.Area: LongInt;
begin
  Result := Side * Side;
end;

function TList.GetItem(i: LongInt): T;
begin
  Result := FItems[i];
end;

procedure TList.Add(const x: T);
begin
  SetLength(FItems, FCount + 1);
  FItems[FCount] := x;
  Inc(FCount);
end;

function Twice(x: LongInt): LongInt; inline;
begin
  Result := x * 2;
end;

procedure Swap(var a, b: LongInt);
var
  t: LongInt;
begin
  t := a;
  a := b;
  b := t;
end;

function Sum(const a: array of LongInt): LongInt;
var
  i: LongInt;
begin
  Result := 0;
  for i := Low(a) to High(a) do
    Result := Result + a[i];
end;

generic function Largest<T>(a, b: T): T;
begin
  if a > b then
    Result := a
  else
    Result := b;
end;

function Describe(c: TColour; s: TColours): AnsiString;
begin
  case c of
    red: Result := 'red';
    green: Result := 'green';
  else
    Result := 'blue';
  end;
  if c in s then
    Result := Result + '*';
end;

function Describe(p: TPoint): AnsiString;
begin
  if (p.x = 0) and (p.y = 0) then
    Result := 'origin'
  else
    Result := 'point';
end;

end.
