program tail_recursion;
{ Functions and procedures that call themselves in tail position, with
  value parameters, an accumulator, and a var parameter. }

function Gcd(a, b: LongInt): LongInt;
begin
  if b = 0 then
    Gcd := a
  else
    Gcd := Gcd(b, a mod b);
end;

function SumTo(n, acc: LongInt): LongInt;
begin
  if n = 0 then
    SumTo := acc
  else
    SumTo := SumTo(n - 1, acc + n);
end;

function Power(base, exp, acc: Int64): Int64;
begin
  if exp = 0 then
    Power := acc
  else if odd(exp) then
    Power := Power(base * base, exp div 2, acc * base)
  else
    Power := Power(base * base, exp div 2, acc);
end;

procedure CountDown(n: LongInt; var log: LongInt);
begin
  if n <= 0 then exit;
  log := log * 3 + n;
  CountDown(n - 1, log);
end;

function Digits(n: LongInt; count: LongInt): LongInt;
begin
  if n < 10 then
    exit(count + 1);
  Digits := Digits(n div 10, count + 1);
end;

function Ackermann(m, n: LongInt): LongInt;
begin
  if m = 0 then
    Ackermann := n + 1
  else if n = 0 then
    Ackermann := Ackermann(m - 1, 1)
  else
    Ackermann := Ackermann(m - 1, Ackermann(m, n - 1));
end;

var
  log: LongInt;
begin
  WriteLn('gcd: ', Gcd(1071, 462), ' ', Gcd(17, 5), ' ', Gcd(0, 9));
  WriteLn('sum: ', SumTo(10000, 0));
  WriteLn('power: ', Power(3, 13, 1), ' ', Power(2, 40, 1));
  log := 0;
  CountDown(6, log);
  WriteLn('countdown: ', log);
  WriteLn('digits: ', Digits(7, 0), ' ', Digits(1234567, 0));
  WriteLn('ackermann: ', Ackermann(2, 3));
end.
