{ Old-style objects with constructors, virtual methods and inheritance:
  a drawing of shapes on a small character canvas. }
program objects_shapes;

const
  W = 20;
  H = 8;

type
  TCanvas = array[0..H - 1, 0..W - 1] of char;

  PShape = ^TShape;
  TShape = object
    x, y: integer;
    constructor Init(ax, ay: integer);
    destructor Done; virtual;
    procedure Draw(var c: TCanvas); virtual;
    function Name: string; virtual;
    function Area: integer; virtual;
  end;

  PBox = ^TBox;
  TBox = object(TShape)
    w, h: integer;
    constructor Init(ax, ay, aw, ah: integer);
    procedure Draw(var c: TCanvas); virtual;
    function Name: string; virtual;
    function Area: integer; virtual;
  end;

  PLine = ^TLine;
  TLine = object(TShape)
    len: integer;
    constructor Init(ax, ay, alen: integer);
    procedure Draw(var c: TCanvas); virtual;
    function Name: string; virtual;
    function Area: integer; virtual;
  end;

constructor TShape.Init(ax, ay: integer);
begin
  x := ax;
  y := ay;
end;

destructor TShape.Done;
begin
end;

procedure TShape.Draw(var c: TCanvas);
begin
  c[y, x] := '*';
end;

function TShape.Name: string;
begin
  Name := 'point';
end;

function TShape.Area: integer;
begin
  Area := 1;
end;

constructor TBox.Init(ax, ay, aw, ah: integer);
begin
  inherited Init(ax, ay);
  w := aw;
  h := ah;
end;

procedure TBox.Draw(var c: TCanvas);
var
  i, j: integer;
begin
  for i := y to y + h - 1 do
    for j := x to x + w - 1 do
      if (i = y) or (i = y + h - 1) or (j = x) or (j = x + w - 1) then
        c[i, j] := '#';
end;

function TBox.Name: string;
begin
  Name := 'box';
end;

function TBox.Area: integer;
begin
  Area := w * h;
end;

constructor TLine.Init(ax, ay, alen: integer);
begin
  inherited Init(ax, ay);
  len := alen;
end;

procedure TLine.Draw(var c: TCanvas);
var
  j: integer;
begin
  for j := x to x + len - 1 do
    c[y, j] := '-';
end;

function TLine.Name: string;
begin
  Name := 'line';
end;

function TLine.Area: integer;
begin
  Area := len;
end;

var
  canvas: TCanvas;
  shapes: array[1..4] of PShape;
  i, j, total: integer;

begin
  for i := 0 to H - 1 do
    for j := 0 to W - 1 do
      canvas[i, j] := '.';
  shapes[1] := New(PBox, Init(1, 1, 6, 4));
  shapes[2] := New(PLine, Init(9, 2, 8));
  shapes[3] := New(PShape, Init(18, 6));
  shapes[4] := New(PBox, Init(10, 4, 4, 3));
  total := 0;
  for i := 1 to 4 do
  begin
    shapes[i]^.Draw(canvas);
    writeln(shapes[i]^.Name, ' area ', shapes[i]^.Area);
    total := total + shapes[i]^.Area;
  end;
  for i := 0 to H - 1 do
  begin
    for j := 0 to W - 1 do
      write(canvas[i, j]);
    writeln;
  end;
  writeln('total area ', total);
  for i := 1 to 4 do
    Dispose(shapes[i], Done);
end.
