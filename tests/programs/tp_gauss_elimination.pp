{$mode tp}
{ Solves a system of linear equations by Gaussian elimination with
  partial pivoting, then checks the solution and the determinant. }
program tp_gauss_elimination;

const
  N = 4;

type
  TMatrix = array[1..N, 1..N] of real;
  TVector = array[1..N] of real;

const
  A0: TMatrix = ((2, 1, -1, 3), (-3, -1, 2, 1), (-2, 1, 2, -2), (1, 2, 3, 4));
  B0: TVector = (13, -4, -1, 24);

var
  a: TMatrix;
  b, x: TVector;
  det: real;
  i, j: integer;
  residual, sum: real;

procedure SwapRows(var m: TMatrix; var v: TVector; r1, r2: integer);
var
  k: integer;
  t: real;
begin
  for k := 1 to N do
  begin
    t := m[r1, k]; m[r1, k] := m[r2, k]; m[r2, k] := t;
  end;
  t := v[r1]; v[r1] := v[r2]; v[r2] := t;
end;

function Solve(var m: TMatrix; var v: TVector; var sol: TVector): real;
var
  col, row, best, k: integer;
  factor, d, s: real;
begin
  d := 1;
  for col := 1 to N do
  begin
    best := col;
    for row := col + 1 to N do
      if abs(m[row, col]) > abs(m[best, col]) then
        best := row;
    if best <> col then
    begin
      SwapRows(m, v, best, col);
      d := -d;
    end;
    d := d * m[col, col];
    for row := col + 1 to N do
    begin
      factor := m[row, col] / m[col, col];
      for k := col to N do
        m[row, k] := m[row, k] - factor * m[col, k];
      v[row] := v[row] - factor * v[col];
    end;
  end;
  for row := N downto 1 do
  begin
    s := v[row];
    for k := row + 1 to N do
      s := s - m[row, k] * sol[k];
    sol[row] := s / m[row, row];
  end;
  Solve := d;
end;

begin
  a := A0;
  b := B0;
  det := Solve(a, b, x);
  for i := 1 to N do
    writeln('x', i, ' = ', x[i]: 10: 6);
  writeln('determinant = ', det: 0: 4);
  residual := 0;
  for i := 1 to N do
  begin
    sum := 0;
    for j := 1 to N do
      sum := sum + A0[i, j] * x[j];
    residual := residual + abs(sum - B0[i]);
  end;
  writeln('residual small: ', residual < 1e-9);
end.
