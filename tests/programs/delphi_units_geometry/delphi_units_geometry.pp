{$mode delphi}
{ Polygons from a geometry unit that depends on a unit of points; both
  units count their use in initialization and report in finalization. }
program delphi_units_geometry;

uses
  Geo.Points, Geo.Polygons;

var
  square, triangle, house: TPolygon;

begin
  square := TPolygon.Create;
  square.Add(Point(0, 0));
  square.Add(Point(4, 0));
  square.Add(Point(4, 4));
  square.Add(Point(0, 4));
  triangle := TPolygon.Create;
  triangle.Add(Point(0, 0));
  triangle.Add(Point(6, 0));
  triangle.Add(Point(3, 5));
  house := TPolygon.Create;
  house.Add(Point(0, 0));
  house.Add(Point(4, 0));
  house.Add(Point(4, 3));
  house.Add(Point(2, 5));
  house.Add(Point(0, 3));
  Writeln('square: area ', square.Area:0:1, ', perimeter ', square.Perimeter:0:3);
  Writeln('triangle: area ', triangle.Area:0:1, ', perimeter ', triangle.Perimeter:0:3);
  Writeln('house: area ', house.Area:0:1, ', perimeter ', house.Perimeter:0:3);
  Writeln('house contains (2, 4): ', house.Contains(Point(2, 4)));
  Writeln('house contains (3, 4.5): ', house.Contains(Point(3, 4.5)));
  Writeln('points made: ', PointsMade);
  square.Free;
  triangle.Free;
  house.Free;
end.
