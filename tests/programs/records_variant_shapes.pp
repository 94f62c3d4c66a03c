{ Geometric shapes held in a record with variant parts: areas, perimeters
  and a summary by kind. }
program records_variant_shapes;

type
  TShapeKind = (skCircle, skRectangle, skTriangle);

  TShape = record
    name: string[12];
    case kind: TShapeKind of
      skCircle: (radius: real);
      skRectangle: (width, height: real);
      skTriangle: (a, b, c: real);
  end;

var
  shapes: array[1..5] of TShape;
  i: integer;
  total: real;
  perKind: array[TShapeKind] of integer;
  k: TShapeKind;

function area(const s: TShape): real;
var
  p: real;
begin
  case s.kind of
    skCircle: area := Pi * s.radius * s.radius;
    skRectangle: area := s.width * s.height;
    skTriangle:
      begin
        p := (s.a + s.b + s.c) / 2;
        area := sqrt(p * (p - s.a) * (p - s.b) * (p - s.c));
      end;
  end;
end;

function perimeter(const s: TShape): real;
begin
  case s.kind of
    skCircle: perimeter := 2 * Pi * s.radius;
    skRectangle: perimeter := 2 * (s.width + s.height);
    skTriangle: perimeter := s.a + s.b + s.c;
  end;
end;

procedure make_circle(var s: TShape; const n: string; r: real);
begin
  s.name := n;
  s.kind := skCircle;
  s.radius := r;
end;

procedure make_rect(var s: TShape; const n: string; w, h: real);
begin
  s.name := n;
  s.kind := skRectangle;
  s.width := w;
  s.height := h;
end;

procedure make_triangle(var s: TShape; const n: string; a, b, c: real);
begin
  s.name := n;
  s.kind := skTriangle;
  s.a := a;
  s.b := b;
  s.c := c;
end;

begin
  make_circle(shapes[1], 'coin', 1.0);
  make_rect(shapes[2], 'door', 0.9, 2.1);
  make_triangle(shapes[3], 'roof', 3.0, 4.0, 5.0);
  make_rect(shapes[4], 'tile', 0.5, 0.5);
  make_circle(shapes[5], 'plate', 0.15);
  total := 0;
  for k := low(TShapeKind) to high(TShapeKind) do
    perKind[k] := 0;
  for i := 1 to 5 do
  begin
    writeln(shapes[i].name: 6, ' area ', area(shapes[i]): 8: 3,
      ' perimeter ', perimeter(shapes[i]): 8: 3);
    total := total + area(shapes[i]);
    inc(perKind[shapes[i].kind]);
  end;
  writeln('total area ', total: 0: 3);
  for k := skCircle to skTriangle do
    writeln(ord(k), ': ', perKind[k]);
end.
