{$mode iso}
{ Matrix arithmetic in standard Pascal: products, transposes, powers of
  a matrix and the Fibonacci numbers read off a power. }
program iso_matrix(output);

const
  n = 3;

type
  index = 1..n;
  matrix = array[index, index] of integer;

var
  a, b, c, p: matrix;
  i, j, k: index;
  fib: array[1..2, 1..2] of integer;
  f, g, t: array[1..2, 1..2] of integer;
  step: integer;
  r, s: 1..2;

procedure identity(var m: matrix);
var
  i, j: index;
begin
  for i := 1 to n do
    for j := 1 to n do
      if i = j then
        m[i, j] := 1
      else
        m[i, j] := 0
end;

procedure multiply(x, y: matrix; var z: matrix);
var
  i, j, k: index;
  sum: integer;
begin
  for i := 1 to n do
    for j := 1 to n do
    begin
      sum := 0;
      for k := 1 to n do
        sum := sum + x[i, k] * y[k, j];
      z[i, j] := sum
    end
end;

procedure transpose(x: matrix; var z: matrix);
var
  i, j: index;
begin
  for i := 1 to n do
    for j := 1 to n do
      z[j, i] := x[i, j]
end;

procedure show(m: matrix);
var
  i, j: index;
begin
  for i := 1 to n do
  begin
    for j := 1 to n do
      write(m[i, j]: 6);
    writeln
  end;
  writeln
end;

function trace(m: matrix): integer;
var
  i: index;
  s: integer;
begin
  s := 0;
  for i := 1 to n do
    s := s + m[i, i];
  trace := s
end;

begin
  for i := 1 to n do
    for j := 1 to n do
      a[i, j] := i + 2 * j - 2;
  show(a);
  transpose(a, b);
  show(b);
  multiply(a, b, c);
  show(c);
  writeln('trace of a*at = ', trace(c): 1);
  identity(p);
  for k := 1 to 3 do
  begin
    multiply(p, a, c);
    p := c
  end;
  show(p);

  fib[1, 1] := 1; fib[1, 2] := 1; fib[2, 1] := 1; fib[2, 2] := 0;
  f := fib;
  for step := 2 to 20 do
  begin
    for r := 1 to 2 do
      for s := 1 to 2 do
        t[r, s] := f[r, 1] * fib[1, s] + f[r, 2] * fib[2, s];
    f := t
  end;
  g := f;
  writeln('fib(20) = ', g[1, 2]: 1, ', fib(21) = ', g[1, 1]: 1)
end.
