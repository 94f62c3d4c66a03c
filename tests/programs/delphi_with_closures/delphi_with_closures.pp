{$mode delphi}
{ A canvas whose drawing steps are closures made inside with statements:
  the steps change the records, objects and array elements the with
  statements named, also after those statements (and the routines that
  held them) are left. }
program delphi_with_closures;

uses
  Canvas.Queue;

type
  PPoint = ^TPoint;
  TPoint = record
    X, Y: Integer;
  end;
  TShape = class
  private
    FColour: Integer;
    procedure SetColour(value: Integer);
  public
    Origin: TPoint;
    Moves: Integer;
    procedure MoveBy(dx, dy: Integer);
    procedure Describe;
    procedure PlanSelf;
    property Colour: Integer read FColour write SetColour;
  end;

procedure TShape.SetColour(value: Integer);
begin
  FColour := value;
end;

procedure TShape.MoveBy(dx, dy: Integer);
begin
  Inc(Origin.X, dx);
  Inc(Origin.Y, dy);
  Inc(Moves);
end;

procedure TShape.Describe;
begin
  writeln('shape (', Origin.X, ',', Origin.Y, ') moves ', Moves, ' colour ', FColour);
end;

{ A method: a field record of Self and Self itself as with targets. }
procedure TShape.PlanSelf;
begin
  with Origin do
    Enqueue(procedure
      begin
        X := X + Moves;
        Y := -Y;
      end);
  with Self do
    Enqueue(procedure
      begin
        Colour := Colour + 1;
        MoveBy(1, 1);
      end);
end;

function Corner(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
end;

procedure Report(const title: string; const p: TPoint);
begin
  writeln(title, ' ', p.X, ' ', p.Y);
end;

var
  points: array[0..4] of TPoint;
  heap: PPoint;
  shape: TShape;
  total: TMeasure;

{ Records of the routine's own frame, a pointer's target and an element
  chosen by a computed index: the steps outlive the routine. }
procedure PlanLocal;
var
  local: TPoint;
  i: Integer;
begin
  local := Corner(2, 3);
  with local do
    Enqueue(procedure
      begin
        X := X * 10;
        Report('local', local);
      end);
  local.Y := 30;
  with heap^ do
    Enqueue(procedure
      begin
        Inc(X, 5);
        Inc(Y, 6);
      end);
  for i := 0 to High(points) do
    points[i] := Corner(i, i * i);
  i := 3;
  with points[i * 2 - 3] do
    Enqueue(procedure
      begin
        Y := Y + 100;
      end);
  i := 0;
end;

{ A with statement in a nested routine, a value computed by the with
  statement, and two with targets at once. }
procedure PlanNested(base: Integer);
var
  sum: Integer;

  procedure Inner;
  var
    edge: TPoint;
  begin
    edge := Corner(base, base + 1);
    with edge do
      total := function: Integer
        begin
          Result := X + Y + sum;
        end;
  end;

begin
  sum := 1000;
  Inner;
  writeln('nested total ', total());
  with Corner(7, 8) do
  begin
    total := function: Integer
      begin
        X := X + 1;
        Result := X * Y;
      end;
    writeln('computed ', total(), ' then ', X);
  end;
  writeln('computed later ', total());
  with shape, points[0] do
    Enqueue(procedure
      begin
        MoveBy(X, Y + 2);
      end);
end;

{ Closures made inside closures, reaching the with statement's target
  of the outermost routine, and a class made for the statement alone. }
procedure PlanDeep;
var
  p: TPoint;
begin
  p := Corner(1, 1);
  with p do
    Enqueue(procedure
      var
        again: TStep;
      begin
        again := procedure
          begin
            X := X + 20;
          end;
        again();
        again();
        Report('deep', p);
      end);
  with TShape.Create do
  begin
    Colour := 9;
    Enqueue(procedure
      var
        paint: TStep;
      begin
        paint := procedure
          begin
            Colour := Colour * 2;
          end;
        paint();
        writeln('temporary shape colour ', Colour);
        Free;
      end);
  end;
end;

begin
  writeln('startup area ', StartupArea);
  New(heap);
  heap^ := Corner(40, 50);
  shape := TShape.Create;
  shape.Origin := Corner(4, 5);
  shape.Moves := 2;
  PlanLocal;
  PlanNested(10);
  shape.PlanSelf;
  PlanDeep;
  with shape.Origin do
    Enqueue(procedure
      begin
        writeln('main sees ', X, ' ', Y);
      end);
  writeln('queued ', QueuedSteps);
  RunQueue;
  Report('heap', heap^);
  Report('points[3]', points[3]);
  shape.Describe;
  Dispose(heap);
  shape.Free;
end.
