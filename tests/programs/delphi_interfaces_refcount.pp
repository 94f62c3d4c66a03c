{$mode delphi}
{ Reference-counted interfaces: objects reached only through interfaces
  are freed when the last reference goes, whether that reference is a
  local, a field, an element of a dynamic array or a parameter.  An
  interface inherits from another, a virtual method implements an
  interface method, and interfaces are converted with is and as, to other
  interfaces and back to the object. }
program delphi_interfaces_refcount;

type
  ILogger = interface
    ['{A1B2C3D4-0001-4000-8000-000000000001}']
    procedure Log(const s: string);
    function Lines: Integer;
  end;

  INamed = interface
    ['{A1B2C3D4-0001-4000-8000-000000000002}']
    function Name: string;
  end;

  IShape = interface(INamed)
    ['{A1B2C3D4-0001-4000-8000-000000000003}']
    function Area: Integer;
  end;

  TLogger = class(TInterfacedObject, ILogger)
  private
    FLines: Integer;
  public
    destructor Destroy; override;
    procedure Log(const s: string);
    function Lines: Integer;
  end;

  TShapeBase = class(TInterfacedObject, IShape, INamed)
  private
    FName: string;
    FLog: ILogger;
  public
    constructor Create(const AName: string; const ALog: ILogger);
    destructor Destroy; override;
    function Name: string;
    function Area: Integer; virtual; abstract;
  end;

  TRect = class(TShapeBase)
  private
    FW, FH: Integer;
  public
    constructor Create(const AName: string; const ALog: ILogger; W, H: Integer);
    function Area: Integer; override;
  end;

  TSquare = class(TRect)
  public
    constructor Create(const ALog: ILogger; S: Integer);
  end;

  TTag = class(TInterfacedObject, INamed)
  public
    destructor Destroy; override;
    function Name: string;
  end;

  THolder = class
  private
    FItem: INamed;
  public
    destructor Destroy; override;
    property Item: INamed read FItem write FItem;
  end;

destructor TLogger.Destroy;
begin
  Writeln('logger closed after ', FLines, ' lines');
  inherited;
end;

procedure TLogger.Log(const s: string);
begin
  Inc(FLines);
  Writeln('  log: ', s);
end;

function TLogger.Lines: Integer;
begin
  Result := FLines;
end;

constructor TShapeBase.Create(const AName: string; const ALog: ILogger);
begin
  inherited Create;
  FName := AName;
  FLog := ALog;
  FLog.Log('made ' + AName);
end;

destructor TShapeBase.Destroy;
begin
  FLog.Log('freed ' + FName);
  inherited;
end;

function TShapeBase.Name: string;
begin
  Result := FName;
end;

constructor TRect.Create(const AName: string; const ALog: ILogger; W, H: Integer);
begin
  inherited Create(AName, ALog);
  FW := W;
  FH := H;
end;

function TRect.Area: Integer;
begin
  Result := FW * FH;
end;

constructor TSquare.Create(const ALog: ILogger; S: Integer);
begin
  inherited Create('square', ALog, S, S);
end;

destructor TTag.Destroy;
begin
  Writeln('tag freed');
  inherited;
end;

function TTag.Name: string;
begin
  Result := 'tag';
end;

destructor THolder.Destroy;
begin
  Writeln('holder freed');
  inherited;
end;

function Total(const Shapes: array of IShape): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(Shapes) do
    Inc(Result, Shapes[i].Area);
end;

procedure Show(N: INamed);
var
  S: IShape;
begin
  Write(N.Name);
  if N is IShape then
  begin
    S := N as IShape;
    Write(' with area ', S.Area);
  end
  else
    Write(' without an area');
  Writeln;
end;

procedure Run;
var
  Log: ILogger;
  A, B: IShape;
  N: INamed;
  Holder: THolder;
  Shapes: array of IShape;
  Obj: TObject;
begin
  Log := TLogger.Create;
  A := TRect.Create('rect', Log, 3, 4);
  B := TSquare.Create(Log, 5);
  Writeln('total area ', Total([A, B]));
  Show(A);
  N := TTag.Create;
  Show(N);
  N := nil;
  N := B;
  B := nil;
  Writeln('square still held as ', N.Name);
  N := nil;
  Writeln('square released');
  SetLength(Shapes, 2);
  Shapes[0] := A;
  Shapes[1] := TSquare.Create(Log, 2);
  A := nil;
  Writeln('array total ', Total(Shapes));
  Holder := THolder.Create;
  Holder.Item := Shapes[1];
  Shapes := nil;
  Writeln('array cleared');
  Obj := Holder.Item as TObject;
  Writeln('holder keeps a ', Obj.ClassName);
  Holder.Free;
  Writeln('lines logged: ', Log.Lines);
end;

begin
  Run;
  Writeln('end');
end.
