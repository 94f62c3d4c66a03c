{$mode iso}
{ Primes and perfect numbers with sets and a goto out of nested loops, as
  standard Pascal writes an early exit; strings are packed arrays of
  char. }
program iso_primes_goto(output);

label
  99;

const
  limit = 200;
  setmax = 255;

type
  numberset = set of 0..setmax;
  name = packed array[1..8] of char;

var
  sieve, primes: numberset;
  i, j, count, target, a, b: integer;
  found: boolean;
  label1: name;

function divisorsum(n: integer): integer;
var
  d, s: integer;
begin
  s := 0;
  for d := 1 to n div 2 do
    if n mod d = 0 then
      s := s + d;
  divisorsum := s
end;

begin
  sieve := [2..limit];
  primes := [];
  for i := 2 to limit do
    if i in sieve then
    begin
      primes := primes + [i];
      j := i;
      while j <= limit do
      begin
        sieve := sieve - [j];
        j := j + i
      end
    end;
  count := 0;
  for i := 0 to limit do
    if i in primes then
      count := count + 1;
  writeln('primes up to ', limit: 1, ': ', count: 1);

  { the first even number above 100 with a Goldbach pair whose smaller part exceeds 20 }
  found := false;
  for target := 102 to limit do
    if not odd(target) then
      for a := 21 to target div 2 do
        if (a in primes) and ((target - a) in primes) then
        begin
          b := target - a;
          found := true;
          goto 99
        end;
99:
  if found then
    writeln(target: 1, ' = ', a: 1, ' + ', b: 1);

  label1 := 'perfect ';
  for i := 2 to 500 do
    if divisorsum(i) = i then
      writeln(label1, i: 1);
  writeln('mod of negative: ', (-7) mod 3: 1, ', div: ', (-7) div 3: 1)
end.
