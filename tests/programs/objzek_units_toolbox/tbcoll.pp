{$mode objzek}{$H+}{$modeswitch advancedrecords}
{ Generic containers, an inline helper and a counted interface that the
  program specialises and uses; the unit logs its initialisation and
  finalisation. }
unit tbcoll;

interface

type
  generic TStack<T> = class
  private
    FItems: array of T;
    FCount: longint;
  public
    procedure Push(const v: T);
    function Pop: T;
    function Peek: T;
    function IsEmpty: boolean; inline;
    property Count: longint read FCount;
  end;

  generic TMinMax<T> = record
    Lo, Hi: T;
    Seen: boolean;
    procedure Take(const v: T);
  end;

  IShape = interface
    ['{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}']
    function Area: double;
    function Name: string;
  end;

function Clamp(v, lo, hi: longint): longint; inline;
function MakeSquare(side: double): IShape;
function MakeRect(w, h: double): IShape;
function ShapesAlive: longint;

var
  Log: string;

implementation

type
  TSquare = class(TInterfacedObject, IShape)
  private
    FSide: double;
  public
    constructor Create(side: double);
    destructor Destroy; override;
    function Area: double; virtual;
    function Name: string; virtual;
  end;

  TRect = class(TSquare)
  private
    FH: double;
  public
    constructor Create(w, h: double);
    function Area: double; override;
    function Name: string; override;
  end;

var
  Alive: longint;

procedure TStack.Push(const v: T);
begin
  if FCount = Length(FItems) then
    SetLength(FItems, FCount + 4);
  FItems[FCount] := v;
  Inc(FCount);
end;

function TStack.Pop: T;
begin
  Dec(FCount);
  Result := FItems[FCount];
  FItems[FCount] := Default(T);
end;

function TStack.Peek: T;
begin
  Result := FItems[FCount - 1];
end;

function TStack.IsEmpty: boolean;
begin
  Result := FCount = 0;
end;

procedure TMinMax.Take(const v: T);
begin
  if not Seen then
  begin
    Lo := v;
    Hi := v;
    Seen := true;
  end
  else
  begin
    if v < Lo then Lo := v;
    if v > Hi then Hi := v;
  end;
end;

function Clamp(v, lo, hi: longint): longint;
begin
  if v < lo then
    Result := lo
  else if v > hi then
    Result := hi
  else
    Result := v;
end;

constructor TSquare.Create(side: double);
begin
  inherited Create;
  FSide := side;
  Inc(Alive);
end;

destructor TSquare.Destroy;
begin
  Dec(Alive);
  inherited Destroy;
end;

function TSquare.Area: double;
begin
  Result := FSide * FSide;
end;

function TSquare.Name: string;
begin
  Result := 'square';
end;

constructor TRect.Create(w, h: double);
begin
  inherited Create(w);
  FH := h;
end;

function TRect.Area: double;
begin
  Result := FSide * FH;
end;

function TRect.Name: string;
begin
  Result := 'rect';
end;

function MakeSquare(side: double): IShape;
begin
  Result := TSquare.Create(side);
end;

function MakeRect(w, h: double): IShape;
begin
  Result := TRect.Create(w, h);
end;

function ShapesAlive: longint;
begin
  Result := Alive;
end;

initialization
  Log := 'coll-init';
  Alive := 0;
finalization
  writeln('tbcoll finalised, shapes alive ', Alive);
end.
