{$mode iso}
{ A land survey in standard Pascal.  Plots are given by the integer
  coordinates of their corners in decimetres; for each plot the area
  by the shoelace formula (half the cross sum), the perimeter, the
  centroid and the cost of fencing it; the triangle is checked against
  Heron's formula, a circular pond is cut out of the meadow, and the
  totals are given in square metres, hectares and acres.  Every real
  literal is a Real: half a product of two large coordinates keeps all
  of its digits. }
program iso_survey_areas(output);

const
  maxcorners = 6;
  nplots = 4;
  half = 0.5;
  pi = 3.14159265358979;
  fenceprice = 1.75;
  gateprice = 120.0;

type
  corner = record
    x, y: integer
  end;
  name = packed array[1..8] of char;
  plot = record
    title: name;
    count: integer;
    corners: array[1..maxcorners] of corner
  end;

var
  plots: array[1..nplots] of plot;
  p, i, j: integer;
  area, perimeter, cx, cy, cross, fence: real;
  total, fencing, pond, a, b, c, s, heron: real;

procedure setcorner(var pl: plot; k, x, y: integer);
begin
  pl.corners[k].x := x;
  pl.corners[k].y := y
end;

{ Half the cross sum of the corners: positive when they run
  anticlockwise. }
function shoelace(var pl: plot): real;
var
  k, m: integer;
  sum: real;
begin
  sum := 0.0;
  for k := 1 to pl.count do
  begin
    m := k mod pl.count + 1;
    sum := sum + half * pl.corners[k].x * pl.corners[m].y
               - half * pl.corners[m].x * pl.corners[k].y
  end;
  shoelace := sum
end;

{ The length of a side in decimetres. }
function side(var pl: plot; k, m: integer): real;
begin
  side := sqrt(sqr(1.0 * (pl.corners[m].x - pl.corners[k].x)) +
               sqr(1.0 * (pl.corners[m].y - pl.corners[k].y)))
end;

begin
  plots[1].title := 'meadow  ';
  plots[1].count := 4;
  setcorner(plots[1], 1, 0, 0);
  setcorner(plots[1], 2, 12345, 0);
  setcorner(plots[1], 3, 12345, 6789);
  setcorner(plots[1], 4, 0, 6789);
  plots[2].title := 'orchard ';
  plots[2].count := 5;
  setcorner(plots[2], 1, 1000, 500);
  setcorner(plots[2], 2, 9876, 1234);
  setcorner(plots[2], 3, 11000, 8080);
  setcorner(plots[2], 4, 5432, 9999);
  setcorner(plots[2], 5, 333, 7070);
  plots[3].title := 'pasture ';
  plots[3].count := 6;
  setcorner(plots[3], 1, 20000, 0);
  setcorner(plots[3], 2, 28701, 4123);
  setcorner(plots[3], 3, 30199, 13000);
  setcorner(plots[3], 4, 24444, 18765);
  setcorner(plots[3], 5, 17171, 15000);
  setcorner(plots[3], 6, 16543, 5252);
  plots[4].title := 'garden  ';
  plots[4].count := 3;
  setcorner(plots[4], 1, 100, 200);
  setcorner(plots[4], 2, 4050, 300);
  setcorner(plots[4], 3, 2001, 3501);

  writeln('plot      area m2       perimeter m  centroid m');
  total := 0.0;
  fencing := 0.0;
  for p := 1 to nplots do
  begin
    area := shoelace(plots[p]);
    perimeter := 0.0;
    cx := 0.0;
    cy := 0.0;
    for i := 1 to plots[p].count do
    begin
      j := i mod plots[p].count + 1;
      perimeter := perimeter + side(plots[p], i, j);
      cross := 1.0 * plots[p].corners[i].x * plots[p].corners[j].y
               - 1.0 * plots[p].corners[j].x * plots[p].corners[i].y;
      cx := cx + (plots[p].corners[i].x + plots[p].corners[j].x) * cross;
      cy := cy + (plots[p].corners[i].y + plots[p].corners[j].y) * cross
    end;
    cx := cx / (6.0 * area) / 10.0;
    cy := cy / (6.0 * area) / 10.0;
    area := area / 100.0;
    perimeter := perimeter / 10.0;
    writeln(plots[p].title, area:14:4, perimeter:14:3, cx:11:3, cy:10:3);
    total := total + area;
    fence := perimeter * fenceprice + gateprice;
    fencing := fencing + fence;
    writeln('  fence ', fence:0:2, ', posts every 2.5 m: ',
            trunc(perimeter / 2.5) + 1:0)
  end;

  { The triangle by Heron's formula, from its sides in metres. }
  a := side(plots[4], 1, 2) / 10.0;
  b := side(plots[4], 2, 3) / 10.0;
  c := side(plots[4], 3, 1) / 10.0;
  s := (a + b + c) * half;
  heron := sqrt(s * (s - a) * (s - b) * (s - c));
  writeln('garden by Heron ', heron:0:4, ', by corners ',
          shoelace(plots[4]) / 100.0:0:4);
  writeln('difference below a square centimetre: ',
          abs(heron - shoelace(plots[4]) / 100.0) < 0.0001);

  { A round pond of radius 12.5 m in the meadow. }
  pond := pi * sqr(12.5);
  writeln('pond ', pond:0:4, ' m2, shore ', 2.0 * pi * 12.5:0:4, ' m');
  total := total - pond;

  writeln('total ', total:0:4, ' m2');
  writeln('hectares ', total / 10000.0:0:6);
  writeln('acres ', total * 0.000247105381:0:6);
  writeln('fencing ', fencing:0:2);
  writeln('average per plot ', fencing / nplots:0:2);
  writeln('largest product kept: ', half * 30199 * 18765:0:1);
  writeln('a third of a metre ', 1.0 / 3:0:15)
end.
