program currencylevels;
{ Currency arithmetic prints the same at every optimisation level: a
  quotient by a constant keeps its scale (no reciprocal of a scaled
  value), constants of a currency computation are not brought together
  under fast math, and a negated currency value stays scaled. }
var
  c1, c2, c3: Currency;
  d: Double;
  i: LongInt;
  i64: Int64;
begin
  c1 := 12.3456;
  c2 := 2.5;
  i := 3;
  i64 := 7;
  c3 := c1 / 4; WriteLn('c1 / 4 = ', c3:0:4);
  c3 := c1 / 2; WriteLn('c1 / 2 = ', c3:0:4);
  c3 := c1 / 0.5; WriteLn('c1 / 0.5 = ', c3:0:4);
  c3 := c1 / 3; WriteLn('c1 / 3 = ', c3:0:4);
  c3 := c1 / c2; WriteLn('c1 / c2 = ', c3:0:4);
  c3 := c1 * 4; WriteLn('c1 * 4 = ', c3:0:4);
  c3 := c1 * 0.25; WriteLn('c1 * 0.25 = ', c3:0:4);
  c3 := c1 * c2; WriteLn('c1 * c2 = ', c3:0:4);
  c3 := c1 * 2 * 3; WriteLn('c1 * 2 * 3 = ', c3:0:4);
  c3 := (c1 + 1.5) - 0.25; WriteLn('(c1 + 1.5) - 0.25 = ', c3:0:4);
  c3 := (c1 - 1.5) + 0.25; WriteLn('(c1 - 1.5) + 0.25 = ', c3:0:4);
  c3 := c1 / i; WriteLn('c1 / i = ', c3:0:4);
  c3 := c1 * i / 4; WriteLn('c1 * i / 4 = ', c3:0:4);
  c3 := c1 / 4 * 2; WriteLn('c1 / 4 * 2 = ', c3:0:4);
  c3 := 2 * (3 * c1); WriteLn('2 * (3 * c1) = ', c3:0:4);
  c3 := c1 + c2 * 0.5; WriteLn('c1 + c2 * 0.5 = ', c3:0:4);
  c3 := i64 / 8; WriteLn('i64 / 8 = ', c3:0:4);
  d := c1 / 4; WriteLn('double c1 / 4 = ', d:0:4);
  d := c1 / 8.0; WriteLn('double c1 / 8.0 = ', d:0:4);
  c3 := d / 2; WriteLn('d / 2 = ', c3:0:4);
  c3 := c1 / 10000; WriteLn('c1 / 10000 = ', c3:0:4);
  d := 1.5;
  c3 := 1.0 * c1; WriteLn('1.0 * c1 = ', c3:0:4);
  c3 := c1 * 1.0; WriteLn('c1 * 1.0 = ', c3:0:4);
  c3 := c1 / 1.0; WriteLn('c1 / 1.0 = ', c3:0:4);
  c3 := c1 * 2.0; WriteLn('c1 * 2.0 = ', c3:0:4);
  c3 := c1 - 0.0; WriteLn('c1 - 0.0 = ', c3:0:4);
  c3 := c1 + 0.0; WriteLn('c1 + 0.0 = ', c3:0:4);
  c3 := c1 * 0.0; WriteLn('c1 * 0.0 = ', c3:0:4);
  c3 := c1 / 4 / 2; WriteLn('c1 / 4 / 2 = ', c3:0:4);
  c3 := c1 * 1000000; WriteLn('c1 * 1000000 = ', c3:0:4);
  WriteLn(c1 / 4 = 3.0864, ' ', c1 > 12.3);
  c3 := -c1 / 4; WriteLn('-c1 / 4 = ', c3:0:4);
  c3 := c2 + -c1; WriteLn('c2 + -c1 = ', c3:0:4);
  c3 := -c1 * c2; WriteLn('-c1 * c2 = ', c3:0:4);
  c3 := Abs(-c1); WriteLn('Abs(-c1) = ', c3:0:4);
  WriteLn(-c1 < c2);
end.
