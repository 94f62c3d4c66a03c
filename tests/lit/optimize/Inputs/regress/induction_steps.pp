program induction_steps;
{ Arrays of 12-byte records indexed by the counter of loops with a continue
  (the step comes first), upward and downward, and a loop whose start is a
  call that must run once. }
type
  TTriple = record a, b, c: LongInt; end;
procedure run(n: LongInt);
var
  t: array[1..20] of TTriple;
  i, s: LongInt;
begin
  for i := 1 to n do begin t[i].a := i; t[i].b := 10 * i; t[i].c := 0; end;
  s := 0;
  for i := 1 to n do begin if odd(i) then continue; s := s + t[i].b; t[i].c := s; end;
  WriteLn(s);
  s := 0;
  for i := n downto 2 do begin if i mod 3 = 0 then continue; s := s + t[i].a * t[i - 1].b + t[i].c; end;
  WriteLn(s);
end;
function f(var calls: LongInt): LongInt;
begin
  Inc(calls);
  f := 2;
end;
procedure starts(n: LongInt);
var
  t: array[1..20] of TTriple;
  i, s, calls: LongInt;
begin
  calls := 0;
  for i := 1 to n do t[i].b := i;
  s := 0;
  for i := f(calls) to n do s := s + t[i].b + i * 4;
  WriteLn(s, ' ', calls);
end;
begin
  run(12); run(0); starts(10);
end.
