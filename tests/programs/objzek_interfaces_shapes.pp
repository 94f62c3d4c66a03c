{$mode objzek}
{ Reference-counted interfaces: shapes implement an area interface and a
  description interface; the program asks objects for interfaces with
  "is", "as" and Supports-style queries. }
program objzek_interfaces_shapes;

type
  IArea = interface
    ['{6C7A1B52-3F01-4C1E-9A10-7B1F2C3D4E01}']
    function Area: double;
  end;

  IDescribe = interface
    ['{6C7A1B52-3F01-4C1E-9A10-7B1F2C3D4E02}']
    function Describe: string;
  end;

  TSquare = class(TInterfacedObject, IArea, IDescribe)
  private
    FSide: double;
  public
    constructor Create(side: double);
    function Area: double;
    function Describe: string;
  end;

  TCircle = class(TInterfacedObject, IArea)
  private
    FRadius: double;
  public
    constructor Create(r: double);
    function Area: double;
  end;

  TLabel = class(TInterfacedObject, IDescribe)
  private
    FText: string;
  public
    constructor Create(const t: string);
    function Describe: string;
  end;

var
  liveObjects: integer = 0;

constructor TSquare.Create(side: double);
begin
  inherited Create;
  FSide := side;
  inc(liveObjects);
end;

function TSquare.Area: double;
begin
  Result := FSide * FSide;
end;

function TSquare.Describe: string;
var
  s: string;
begin
  str(FSide: 0: 1, s);
  Result := 'square of side ' + s;
end;

constructor TCircle.Create(r: double);
begin
  inherited Create;
  FRadius := r;
  inc(liveObjects);
end;

function TCircle.Area: double;
begin
  Result := 3.14159265 * FRadius * FRadius;
end;

constructor TLabel.Create(const t: string);
begin
  inherited Create;
  FText := t;
  inc(liveObjects);
end;

function TLabel.Describe: string;
begin
  Result := 'label "' + FText + '"';
end;

function TotalArea(const items: array of IArea): double;
var
  i: integer;
begin
  Result := 0;
  for i := low(items) to high(items) do
    Result := Result + items[i].Area;
end;

procedure Report(obj: TObject);
var
  d: IDescribe;
  a: IArea;
begin
  if obj is TSquare then
    write('[square] ');
  if obj.GetInterface(IDescribe, d) then
    write(d.Describe)
  else
    write('(no description)');
  if obj.GetInterface(IArea, a) then
    write(', area ', a.Area: 0: 2);
  writeln;
end;

var
  sq: TSquare;
  a1, a2: IArea;
  d: IDescribe;
  objs: array[1..3] of TObject;
  i: integer;

begin
  a1 := TSquare.Create(3);
  a2 := TCircle.Create(1);
  writeln('total area ', TotalArea([a1, a2]): 0: 4);
  d := a1 as IDescribe;
  writeln(d.Describe);
  a1 := nil;
  d := nil;
  a2 := nil;
  sq := TSquare.Create(2);
  objs[1] := sq;
  objs[2] := TCircle.Create(2);
  objs[3] := TLabel.Create('north');
  for i := 1 to 3 do
    Report(objs[i]);
  writeln('objects created: ', liveObjects);
end.
