{ Complex numbers with overloaded operators: the roots of unity and a few
  iterations of the Mandelbrot recurrence. }
program operator_complex;

type
  TComplex = record
    re, im: double;
  end;

operator + (const a, b: TComplex) r: TComplex;
begin
  r.re := a.re + b.re;
  r.im := a.im + b.im;
end;

operator - (const a, b: TComplex) r: TComplex;
begin
  r.re := a.re - b.re;
  r.im := a.im - b.im;
end;

operator * (const a, b: TComplex) r: TComplex;
begin
  r.re := a.re * b.re - a.im * b.im;
  r.im := a.re * b.im + a.im * b.re;
end;

operator * (const a: TComplex; k: double) r: TComplex;
begin
  r.re := a.re * k;
  r.im := a.im * k;
end;

operator = (const a, b: TComplex) r: boolean;
begin
  r := (abs(a.re - b.re) < 1e-9) and (abs(a.im - b.im) < 1e-9);
end;

function cplx(re, im: double): TComplex;
begin
  cplx.re := re;
  cplx.im := im;
end;

function modulus2(const z: TComplex): double;
begin
  modulus2 := z.re * z.re + z.im * z.im;
end;

procedure show(const z: TComplex);
begin
  write('(', z.re: 0: 4, ', ', z.im: 0: 4, ')');
end;

function escape_time(const c: TComplex; limit: integer): integer;
var
  z: TComplex;
  n: integer;
begin
  z := cplx(0, 0);
  n := 0;
  while (n < limit) and (modulus2(z) <= 4.0) do
  begin
    z := z * z + c;
    inc(n);
  end;
  escape_time := n;
end;

var
  k, row, col: integer;
  w, p: TComplex;
  a, b: TComplex;

begin
  a := cplx(1, 2);
  b := cplx(3, -1);
  show(a + b); writeln;
  show(a - b); writeln;
  show(a * b); writeln;
  show(a * 2.5); writeln;
  writeln('a = a: ', a = a, ', a = b: ', a = b);

  { the sixth roots of unity raised to the sixth power are all 1 }
  for k := 0 to 5 do
  begin
    w := cplx(cos(2 * Pi * k / 6), sin(2 * Pi * k / 6));
    p := w * w * w * w * w * w;
    write(k, ': ');
    show(w);
    writeln(' sixth power is one: ', p = cplx(1, 0));
  end;

  for row := -4 to 4 do
  begin
    for col := -10 to 5 do
      if escape_time(cplx(col / 5, row / 4), 30) >= 30 then
        write('#')
      else
        write('.');
    writeln;
  end;
end.
