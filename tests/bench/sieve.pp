{ The sieve of Eratosthenes up to 5,000,000, ten times; prints the count
  of primes. }
program sieve;
const limit = 5000000;
var flags: array[0..limit] of Boolean;
  i, j, count, round: LongInt;
begin
  count := 0;
  for round := 1 to 10 do
  begin
    for i := 0 to limit do flags[i] := True;
    flags[0] := False;
    flags[1] := False;
    i := 2;
    while i * i <= limit do
    begin
      if flags[i] then
      begin
        j := i * i;
        while j <= limit do
        begin
          flags[j] := False;
          j := j + i;
        end;
      end;
      i := i + 1;
    end;
    count := 0;
    for i := 0 to limit do
      if flags[i] then count := count + 1;
  end;
  writeln(count);
end.
