{$mode objzek}{$H+}
{ Matrix arithmetic through a unit of the program's own that overloads
  +, * and = for a matrix record: products that do not commute, a scalar
  product, Fibonacci numbers from a power by repeated squaring, a
  transpose, and shape errors raised by the operators and handled here. }
program objzek_matrix_unit;

uses
  matrices;

var
  A, B, C, F, S, D, AB, BA, T, P, F10, F50: TMatrix;

procedure Attempt(const what: string; const x, y: TMatrix; multiply: boolean);
var
  r: TMatrix;
begin
  try
    if multiply then
      r := x * y
    else
      r := x + y;
    Print(what, r);
  except
    on E: EDimension do
      writeln(what, ': error: ', E.Text);
  end;
end;

begin
  A := Make(2, 2, [1, 2, 3, 4]);
  B := Make(2, 2, [0, 1, 1, 0]);
  AB := A * B;
  BA := B * A;
  S := A + B;
  D := 2 * A;
  Print('A', A);
  Print('B', B);
  Print('A + B', S);
  Print('A * B', AB);
  Print('B * A', BA);
  Print('2 * A', D);
  writeln('A * B = B * A: ', AB = BA);
  writeln('A + A = 2 * A: ', (A + A) = D);

  F := Make(2, 2, [1, 1, 1, 0]);
  F10 := Power(F, 10);
  Print('F^10', F10);
  F50 := Power(F, 50);
  writeln('F(50) = ', F50.Cells[1, 2], ', F(49) = ', F50.Cells[2, 2]);

  C := Make(2, 3, [1, 2, 3, 4, 5, 6]);
  T := Transpose(C);
  Print('C', C);
  Print('transposed', T);
  P := C * T;
  Print('C * transposed', P);
  writeln('I = transpose(I): ', Identity(3) = Transpose(Identity(3)));
  writeln('C = transposed: ', C = T);

  Attempt('A + C', A, C, false);
  Attempt('C * C', C, C, true);
  Attempt('T * C', T, C, true);
  writeln('operations so far: ', OpCount);
end.
