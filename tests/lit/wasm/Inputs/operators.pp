program operators;

var
  a, b: LongInt;
  c, d, s: Int64;
  n: Byte;
  f, g: Single;
  x, y: Double;
  t, r: Boolean;

function side(value: Boolean): Boolean;
begin
  writeln('side');
  side := value;
end;

begin
  { div truncates towards zero; mod takes the sign of the dividend }
  a := -7; b := 2;
  writeln(a div b, ' ', a mod b);
  a := 7; b := -2;
  writeln(a div b, ' ', a mod b);
  a := -7; b := -2;
  writeln(a div b, ' ', a mod b);
  c := -7000000001; d := 2;
  writeln(c div d, ' ', c mod d);
  { the count of a shift is taken modulo the width }
  n := 65; s := 3;
  writeln(s shl n, ' ', s shr n);
  s := -8;
  writeln(s shr n);
  { float comparisons, both ways round }
  f := 1.5; g := 2.5;
  writeln(f < g, ' ', f <= g, ' ', f > g, ' ', f >= g, ' ', f = g, ' ', f <> g);
  x := 2.5; y := 1.5;
  writeln(x < y, ' ', x <= y, ' ', x > y, ' ', x >= y, ' ', x = y, ' ', x <> y);
  { operands exchanged for the code keep their order }
  x := 1.0; y := 3.0;
  writeln((x * 2.0) - ((y * y) * (x * 1.0)) = -7.0, ' ', (x * 6.0) / ((y * 1.0) * (x * 2.0)) = 1.0);
  writeln((x * 2.0) < ((y * y) * (x * 1.0)), ' ', -(x * 2.0) = -2.0);
  { integers to floats }
  a := -3; x := a;
  n := 200; f := n;
  writeln(x = -3.0, ' ', f = 200.0);
  { short-circuit evaluation: side writes only when it is needed }
  t := true;
  r := t or side(false);
  writeln(r);
  r := (not t) and side(true);
  writeln(r);
  r := t and side(false);
  writeln(r);
end.
