{ Multiplies two 300x300 matrices of doubles; prints a checksum. }
program matmul;
const n = 300;
type TMatrix = array[0..n - 1, 0..n - 1] of Double;
var a, b, c: TMatrix;
  i, j, k: LongInt;
  sum: Double;
begin
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
    begin
      a[i, j] := (i * n + j) mod 17 - 8;
      b[i, j] := (i + 2 * j) mod 13 - 6;
    end;
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
    begin
      sum := 0;
      for k := 0 to n - 1 do
        sum := sum + a[i, k] * b[k, j];
      c[i, j] := sum;
    end;
  sum := 0;
  for i := 0 to n - 1 do
    for j := 0 to n - 1 do
      sum := sum + c[i, j] * ((i + j) mod 5);
  writeln(Trunc(sum));
end.
