{ Numerical integration and root finding with procedural variables: the
  integrand is a function variable, chosen from a table. }
program procvar_integrate;

type
  TRealFunc = function(x: double): double;
  TEntry = record
    name: string[10];
    f: TRealFunc;
    a, b: double;
  end;

function square(x: double): double;
begin
  square := x * x;
end;

function cube_minus_two(x: double): double;
begin
  cube_minus_two := x * x * x - 2;
end;

function sine(x: double): double;
begin
  sine := sin(x);
end;

function simpson(f: TRealFunc; a, b: double; n: integer): double;
var
  h, s: double;
  i: integer;
begin
  if odd(n) then
    inc(n);
  h := (b - a) / n;
  s := f(a) + f(b);
  for i := 1 to n - 1 do
    if odd(i) then
      s := s + 4 * f(a + i * h)
    else
      s := s + 2 * f(a + i * h);
  simpson := s * h / 3;
end;

function bisect(f: TRealFunc; lo, hi: double): double;
var
  mid: double;
  i: integer;
begin
  for i := 1 to 60 do
  begin
    mid := (lo + hi) / 2;
    if (f(lo) < 0) = (f(mid) < 0) then
      lo := mid
    else
      hi := mid;
  end;
  bisect := (lo + hi) / 2;
end;

var
  table: array[1..3] of TEntry;
  i: integer;
  chosen: TRealFunc;

begin
  table[1].name := 'x^2';
  table[1].f := @square;
  table[1].a := 0;
  table[1].b := 3;
  table[2].name := 'x^3-2';
  table[2].f := @cube_minus_two;
  table[2].a := 0;
  table[2].b := 2;
  table[3].name := 'sin';
  table[3].f := @sine;
  table[3].a := 0;
  table[3].b := Pi;
  for i := 1 to 3 do
    writeln('integral of ', table[i].name, ' over [', table[i].a: 0: 2, ', ',
      table[i].b: 0: 2, '] = ', simpson(table[i].f, table[i].a, table[i].b, 100): 0: 6);
  writeln('cube root of 2 = ', bisect(@cube_minus_two, 0, 2): 0: 9);
  chosen := nil;
  if chosen = nil then
    writeln('no function chosen yet');
  chosen := table[3].f;
  if chosen <> nil then
    writeln('sin(pi/6) = ', chosen(Pi / 6): 0: 6);
  writeln('same function: ', chosen = table[3].f);
end.
