{$mode delphi}
{ Points in the plane and the distance between them. }
unit Geo.Points;

interface

type
  TPoint2 = record
    X, Y: Double;
  end;

function Point(x, y: Double): TPoint2;
function Distance(const a, b: TPoint2): Double;
function PointsMade: Integer;

implementation

var
  made: Integer;

function Point(x, y: Double): TPoint2;
begin
  Result.X := x;
  Result.Y := y;
  Inc(made);
end;

function Distance(const a, b: TPoint2): Double;
begin
  Result := Sqrt(Sqr(a.X - b.X) + Sqr(a.Y - b.Y));
end;

function PointsMade: Integer;
begin
  Result := made;
end;

initialization
  made := 0;
  Writeln('points ready');

finalization
  Writeln('points done after ', made, ' points');
end.
