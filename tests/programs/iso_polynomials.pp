{$mode iso}
{ Polynomials with integer coefficients in standard Pascal: records hold
  the coefficients, results come back through var parameters, nested
  procedures share their caller's locals, a table of values is printed,
  and Newton's method finds a root of a polynomial passed to it as a
  functional parameter together with its derivative. }
program iso_polynomials(output);

const
  maxdeg = 8;

type
  poly = record
    deg: 0..maxdeg;
    c: array[0..maxdeg] of integer
  end;

var
  p, q, r, d, e: poly;
  root: real;
  steps, x: integer;

procedure normalize(var a: poly);
begin
  with a do
    while (deg > 0) and (c[deg] = 0) do
      deg := deg - 1
end;

procedure make(var a: poly; c0, c1, c2, c3: integer);
var
  i: integer;
begin
  with a do
  begin
    for i := 0 to maxdeg do
      c[i] := 0;
    c[0] := c0;
    c[1] := c1;
    c[2] := c2;
    c[3] := c3;
    deg := 3
  end;
  normalize(a)
end;

procedure scale(a: poly; k: integer; var s: poly);
var
  i: integer;
begin
  s := a;
  for i := 0 to a.deg do
    s.c[i] := k * a.c[i];
  normalize(s)
end;

procedure add(a, b: poly; var s: poly);
var
  i: integer;
begin
  make(s, 0, 0, 0, 0);
  if a.deg > b.deg then
    s.deg := a.deg
  else
    s.deg := b.deg;
  for i := 0 to s.deg do
  begin
    if i <= a.deg then
      s.c[i] := s.c[i] + a.c[i];
    if i <= b.deg then
      s.c[i] := s.c[i] + b.c[i]
  end;
  normalize(s)
end;

procedure mul(a, b: poly; var m: poly);
var
  i, j: integer;

  procedure accumulate(var target: poly; power, amount: integer);
  begin
    target.c[power] := target.c[power] + amount;
    if power > target.deg then
      target.deg := power
  end;

begin
  make(m, 0, 0, 0, 0);
  for i := 0 to a.deg do
    for j := 0 to b.deg do
      accumulate(m, i + j, a.c[i] * b.c[j]);
  normalize(m)
end;

procedure derive(a: poly; var d: poly);
var
  i: integer;
begin
  make(d, 0, 0, 0, 0);
  if a.deg > 0 then
  begin
    d.deg := a.deg - 1;
    for i := 1 to a.deg do
      d.c[i - 1] := i * a.c[i]
  end;
  normalize(d)
end;

function evali(var a: poly; x: integer): integer;
var
  i, v: integer;
begin
  v := 0;
  for i := a.deg downto 0 do
    v := v * x + a.c[i];
  evali := v
end;

function evalr(var a: poly; x: real): real;
var
  i: integer;
  v: real;
begin
  v := 0;
  for i := a.deg downto 0 do
    v := v * x + a.c[i];
  evalr := v
end;

procedure show(name: char; var a: poly);
var
  i: integer;
  first: boolean;

  procedure term(coef, power: integer);
  var
    m: integer;
  begin
    if coef <> 0 then
    begin
      m := abs(coef);
      if first then
      begin
        if coef < 0 then
          write('-')
      end
      else if coef < 0 then
        write(' - ')
      else
        write(' + ');
      if (m <> 1) or (power = 0) then
        write(m:1);
      if power > 0 then
        write('x');
      if power > 1 then
        write('^', power:1);
      first := false
    end
  end;

begin
  write(name, '(x) = ');
  first := true;
  for i := a.deg downto 0 do
    term(a.c[i], i);
  if first then
    write('0');
  writeln
end;

function pf(x: real): real;
begin
  pf := evalr(p, x)
end;

function dpf(x: real): real;
begin
  dpf := evalr(d, x)
end;

procedure newton(function f(x: real): real; function df(x: real): real;
                 start: real; var x: real; var n: integer);
var
  dx: real;
begin
  x := start;
  n := 0;
  repeat
    dx := f(x) / df(x);
    x := x - dx;
    n := n + 1
  until (abs(dx) < 1e-9) or (n = 20)
end;

begin
  make(p, -5, -2, 0, 1);
  make(q, 3, 2, 0, 0);
  show('p', p);
  show('q', q);
  add(p, q, r);
  show('s', r);
  mul(p, q, r);
  show('m', r);
  derive(r, e);
  show('e', e);
  scale(p, -1, e);
  add(p, e, e);
  show('z', e);
  derive(p, d);
  show('d', d);

  for x := -2 to 3 do
    write(x:3, ':', evali(p, x):1);
  writeln;
  newton(pf, dpf, 2.0, root, steps);
  write('root ', root:0:6, ' after ', steps:1, ' steps');
  if abs(pf(root)) < 1e-12 then
    writeln(', p(root) is 0 to 12 places')
  else
    writeln(', p(root) is not 0');
  newton(pf, dpf, 10.0, root, steps);
  writeln('from 10: root ', root:0:6, ' after ', steps:1, ' steps')
end.
