{$mode objzek}
{ A registry of shape classes: class references with virtual
  constructors, class methods and class fields, is/as tests, properties
  with index specifiers, an indexed default property and overridden
  virtual methods called through the base class. }
program objzek_class_registry;

type
  TShape = class;
  TShapeClass = class of TShape;

  TShape = class
  private
    FName: string;
    FDims: array[0..2] of longint;
    class var FCreated: longint;
    function GetDim(index: longint): longint;
    procedure SetDim(index: longint; value: longint);
  public
    constructor Create(const aname: string); virtual;
    destructor Destroy; override;
    function Area: longint; virtual; abstract;
    function Describe: string; virtual;
    class function Kind: string; virtual;
    class function Created: longint;
    property Name: string read FName;
    property Width: longint index 0 read GetDim write SetDim;
    property Height: longint index 1 read GetDim write SetDim;
    property Depth: longint index 2 read GetDim write SetDim;
  end;

  TRect = class(TShape)
  public
    constructor Create(const aname: string); override;
    function Area: longint; override;
    class function Kind: string; override;
  end;

  TSquare = class(TRect)
  public
    function Describe: string; override;
    class function Kind: string; override;
  end;

  TTriangle = class(TShape)
  public
    function Area: longint; override;
    class function Kind: string; override;
  end;

  TShapeList = class
  private
    FItems: array of TShape;
    function GetItem(i: longint): TShape;
    function GetCount: longint;
  public
    destructor Destroy; override;
    procedure Add(s: TShape);
    property Items[i: longint]: TShape read GetItem; default;
    property Count: longint read GetCount;
  end;

function TShape.GetDim(index: longint): longint;
begin
  Result := FDims[index];
end;

procedure TShape.SetDim(index: longint; value: longint);
begin
  if value < 0 then
    value := 0;
  FDims[index] := value;
end;

constructor TShape.Create(const aname: string);
begin
  inherited Create;
  FName := aname;
  FDims[0] := 1;
  FDims[1] := 1;
  FDims[2] := 1;
  Inc(FCreated);
end;

destructor TShape.Destroy;
begin
  writeln('  freeing ', FName);
  inherited Destroy;
end;

function TShape.Describe: string;
var
  s: string;
begin
  Str(Area, s);
  Result := Kind + ' ' + FName + ' area ' + s;
end;

class function TShape.Kind: string;
begin
  Result := 'shape';
end;

class function TShape.Created: longint;
begin
  Result := FCreated;
end;

constructor TRect.Create(const aname: string);
begin
  inherited Create(aname);
  Width := 2;
  Height := 3;
end;

function TRect.Area: longint;
begin
  Result := Width * Height;
end;

class function TRect.Kind: string;
begin
  Result := 'rect';
end;

function TSquare.Describe: string;
begin
  Height := Width;
  Result := inherited Describe + ' (square)';
end;

class function TSquare.Kind: string;
begin
  Result := 'square';
end;

function TTriangle.Area: longint;
begin
  Result := (Width * Height) div 2;
end;

class function TTriangle.Kind: string;
begin
  Result := 'triangle';
end;

function TShapeList.GetItem(i: longint): TShape;
begin
  Result := FItems[i];
end;

function TShapeList.GetCount: longint;
begin
  Result := Length(FItems);
end;

procedure TShapeList.Add(s: TShape);
begin
  SetLength(FItems, Length(FItems) + 1);
  FItems[High(FItems)] := s;
end;

destructor TShapeList.Destroy;
var
  i: longint;
begin
  for i := 0 to High(FItems) do
    FItems[i].Free;
  inherited Destroy;
end;

function Make(cls: TShapeClass; const aname: string; w, h: longint): TShape;
begin
  Result := cls.Create(aname);
  Result.Width := w;
  Result.Height := h;
end;

const
  classes: array[0..2] of TShapeClass = (TRect, TSquare, TTriangle);

var
  list: TShapeList;
  i, total: longint;
  s: TShape;
  cls: TShapeClass;

begin
  list := TShapeList.Create;
  list.Add(Make(TRect, 'r1', 4, 5));
  list.Add(Make(TSquare, 's1', 6, 1));
  list.Add(Make(TTriangle, 't1', 7, 4));
  list.Add(Make(classes[0], 'r2', -3, 8));
  for i := 0 to 2 do
    list.Add(classes[i].Create('d' + chr(ord('0') + i)));
  writeln('created: ', TShape.Created);
  total := 0;
  for i := 0 to list.Count - 1 do
  begin
    s := list[i];
    writeln(i, ': ', s.Describe);
    total := total + s.Area;
  end;
  writeln('total area: ', total);

  for i := 0 to list.Count - 1 do
  begin
    s := list[i];
    write(s.Name, ':');
    if s is TSquare then write(' square');
    if s is TRect then write(' rect');
    if s is TTriangle then write(' triangle');
    if s is TShape then write(' shape');
    writeln(' class=', s.ClassName, ' parent=', s.ClassParent.ClassName);
  end;

  s := list[1];
  writeln('as rect: ', (s as TRect).Area);
  cls := TShapeClass(s.ClassType);
  writeln('kind via class ref: ', cls.Kind);
  writeln('inherits: ', TSquare.InheritsFrom(TRect), ' ',
    TTriangle.InheritsFrom(TRect));
  s := list[2];
  s.Depth := 9;
  writeln('depth: ', s.Depth, ' width: ', s.Width, ' height: ', s.Height);
  writeln('kinds: ', TShape.Kind, ' ', TRect.Kind, ' ', classes[2].Kind);
  list.Free;
  writeln('done ', TShape.Created);
end.
