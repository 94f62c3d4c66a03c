{$mode delphi}
{ Simple polygons: area by the shoelace formula, perimeter and a
  point-in-polygon test by ray casting. }
unit Geo.Polygons;

interface

uses
  Geo.Points;

type
  TPolygon = class
  private
    FPoints: array of TPoint2;
  public
    procedure Add(const p: TPoint2);
    function Area: Double;
    function Perimeter: Double;
    function Contains(const p: TPoint2): Boolean;
  end;

implementation

var
  polygons: Integer;

procedure TPolygon.Add(const p: TPoint2);
begin
  if Length(FPoints) = 0 then
    Inc(polygons);
  SetLength(FPoints, Length(FPoints) + 1);
  FPoints[High(FPoints)] := p;
end;

function TPolygon.Area: Double;
var
  i, j: Integer;
begin
  Result := 0;
  for i := 0 to High(FPoints) do
  begin
    j := (i + 1) mod Length(FPoints);
    Result := Result + FPoints[i].X * FPoints[j].Y - FPoints[j].X * FPoints[i].Y;
  end;
  Result := Abs(Result) / 2;
end;

function TPolygon.Perimeter: Double;
var
  i: Integer;
begin
  Result := 0;
  for i := 0 to High(FPoints) do
    Result := Result + Distance(FPoints[i], FPoints[(i + 1) mod Length(FPoints)]);
end;

function TPolygon.Contains(const p: TPoint2): Boolean;
var
  i, j: Integer;
  a, b: TPoint2;
begin
  Result := False;
  j := High(FPoints);
  for i := 0 to High(FPoints) do
  begin
    a := FPoints[i];
    b := FPoints[j];
    if ((a.Y > p.Y) <> (b.Y > p.Y)) and
       (p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X) then
      Result := not Result;
    j := i;
  end;
end;

initialization
  polygons := 0;

finalization
  Writeln('polygons built: ', polygons);
end.
