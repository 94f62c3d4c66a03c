{ zek-options: -Co }
{ zek-exit-code: 215 }
{ Overflow checks: factorials in LongInt are exact up to 12!; 13! does not
  fit and ends the program with run-time error 215.  The units' finalisation
  sections still run after the error, the last unit first. }
program runerror_overflow_final;

uses journal, tally;

var
  n, f: longint;

function factorial(k: longint): longint;
var
  r, j: longint;
begin
  r := 1;
  for j := 2 to k do
    r := r * j;
  factorial := r;
end;

begin
  Note('program starts');
  writeln('65535 * 65535 as a 64-bit product: ', int64(65535) * 65535);
  for n := 1 to 20 do
  begin
    f := factorial(n);
    Count;
    writeln(n:2, '! = ', f);
  end;
  Note('not reached');
end.
