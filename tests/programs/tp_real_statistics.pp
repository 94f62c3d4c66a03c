{$mode tp}
{ Statistics of a day of temperature readings with reals: the mean, the
  standard deviation, a least-squares line, Newton's square root against
  Sqrt, compound interest, and rounding and truncation of positive and
  negative values, all written with a width and decimals. }
program tp_real_statistics;

const
  N = 10;
  Hours: array[1..N] of Real = (1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0);
  Temps: array[1..N] of Real = (12.1, 13.4, 15.2, 16.0, 18.3, 19.9, 21.4, 22.1, 24.8, 25.5);
  Samples: array[1..7] of Real = (2.4, 2.6, -2.4, -2.6, 7.49, -7.51, 1234.567);

type
  TSeries = array[1..N] of Real;

var
  x, y: TSeries;
  i: Integer;
  m, s, slope, intercept, balance, v: Real;
  warm: Integer;

function Mean(var a: TSeries): Real;
var
  i: Integer;
  sum: Real;
begin
  sum := 0;
  for i := 1 to N do
    sum := sum + a[i];
  Mean := sum / N;
end;

function StdDev(var a: TSeries): Real;
var
  i: Integer;
  m, sum: Real;
begin
  m := Mean(a);
  sum := 0;
  for i := 1 to N do
    sum := sum + Sqr(a[i] - m);
  StdDev := Sqrt(sum / (N - 1));
end;

procedure Fit(var xs, ys: TSeries; var k, d: Real);
var
  i: Integer;
  mx, my, sxy, sxx: Real;
begin
  mx := Mean(xs);
  my := Mean(ys);
  sxy := 0;
  sxx := 0;
  for i := 1 to N do
  begin
    sxy := sxy + (xs[i] - mx) * (ys[i] - my);
    sxx := sxx + Sqr(xs[i] - mx);
  end;
  k := sxy / sxx;
  d := my - k * mx;
end;

function NewtonRoot(a: Real; var steps: Integer): Real;
var
  r, last: Real;
begin
  r := a;
  steps := 0;
  repeat
    last := r;
    r := (r + a / r) / 2;
    steps := steps + 1;
  until Abs(r - last) < 1e-12;
  NewtonRoot := r;
end;

var
  steps: Integer;

begin
  for i := 1 to N do
  begin
    x[i] := Hours[i];
    y[i] := Temps[i];
  end;
  m := Mean(y);
  s := StdDev(y);
  Writeln('mean ', m: 0: 3, ', standard deviation ', s: 0: 3);
  warm := 0;
  for i := 1 to N do
    if y[i] > m + s / 2 then
      warm := warm + 1;
  Writeln('readings above mean + sd/2: ', warm);
  Fit(x, y, slope, intercept);
  Writeln('line: t = ', slope: 0: 4, ' * h + ', intercept: 0: 4);
  for i := 1 to 3 do
  begin
    v := 10 + 2 * i;
    Writeln('  at hour ', v: 4: 1, ' expect ', slope * v + intercept: 7: 2);
  end;

  Writeln('     a    Sqrt(a)     Newton steps');
  for i := 1 to 5 do
  begin
    v := i * i * 2.5;
    Writeln(v: 6: 1, Sqrt(v): 11: 6, NewtonRoot(v, steps): 11: 6, steps: 6);
  end;
  Writeln('Sqrt(16.0) = ', Sqrt(16.0): 0: 1, ', Sqr(1.5) = ', Sqr(1.5): 0: 2,
    ', Abs(-3.25) = ', Abs(-3.25): 0: 2);

  balance := 1000;
  for i := 1 to 10 do
  begin
    balance := balance * 1.035;
    if i mod 3 = 1 then
      Writeln('year ', i: 2, balance: 12: 2);
  end;
  Writeln('after 10 years ', balance: 0: 2, ', interest ', balance - 1000: 0: 2);

  for i := 1 to 7 do
  begin
    v := Samples[i];
    Writeln(v: 10: 3, Round(v): 6, Trunc(v): 6, Int(v): 8: 1, Frac(v): 8: 3);
  end;
end.
