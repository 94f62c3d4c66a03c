{ Big integer arithmetic in Int64 and QWord: factorials, Fibonacci numbers,
  the greatest common divisor, modular powers and Collatz chains. }
program int64_factorial;

var
  i: longint;
  f: int64;
  q, a, b: qword;
  best, bestStart, len: longint;

function factorial(n: longint): int64;
begin
  if n <= 1 then
    factorial := 1
  else
    factorial := n * factorial(n - 1);
end;

function fib(n: longint): qword;
var
  x, y, t: qword;
  i: longint;
begin
  x := 0;
  y := 1;
  for i := 1 to n do
  begin
    t := x + y;
    x := y;
    y := t;
  end;
  fib := x;
end;

function gcd(a, b: qword): qword;
var
  t: qword;
begin
  while b <> 0 do
  begin
    t := a mod b;
    a := b;
    b := t;
  end;
  gcd := a;
end;

function powmod(base, e, m: qword): qword;
var
  r: qword;
begin
  r := 1;
  base := base mod m;
  while e > 0 do
  begin
    if odd(e) then
      r := (r * base) mod m;
    base := (base * base) mod m;
    e := e shr 1;
  end;
  powmod := r;
end;

function collatz_length(n: int64): longint;
var
  steps: longint;
begin
  steps := 1;
  while n <> 1 do
  begin
    if n mod 2 = 0 then
      n := n div 2
    else
      n := 3 * n + 1;
    inc(steps);
  end;
  collatz_length := steps;
end;

begin
  for i := 15 to 20 do
  begin
    f := factorial(i);
    writeln(i: 2, '! = ', f);
  end;
  writeln('fib(90) = ', fib(90));
  writeln('fib(93) = ', fib(93));
  a := fib(60);
  b := fib(45);
  writeln('gcd(fib 60, fib 45) = ', gcd(a, b), ' = fib 15 = ', fib(15));
  q := powmod(2, 62, 1000000007);
  writeln('2^62 mod 1000000007 = ', q);
  writeln('3^100000 mod 97 = ', powmod(3, 100000, 97));
  writeln('high(int64) = ', high(int64));
  writeln('low(int64)  = ', low(int64));
  writeln('high(qword) = ', high(qword));
  best := 0;
  bestStart := 0;
  for i := 1 to 10000 do
  begin
    len := collatz_length(i);
    if len > best then
    begin
      best := len;
      bestStart := i;
    end;
  end;
  writeln('longest Collatz chain below 10000 starts at ', bestStart, ' (', best, ' terms)');
  f := int64(1) shl 40;
  writeln('2^40 = ', f, ', divided by 3: ', f div 3, ' remainder ', f mod 3);
end.
