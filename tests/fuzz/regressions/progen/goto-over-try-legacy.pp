{ progen seed=100042 safe=0 }
{ a goto over a try..finally in the same routine made a module of the legacy exception mode that did not validate (rethrow depth) }
{$mode delphi}
program g;
procedure P(b: Boolean);
label L1;
var x: LongInt;
begin
  x := 1;
  if b then goto L1;
  try x := 2; finally writeln('V1 ', x); {=2} end;
  L1: ;
end;
begin P(False); P(True) end.
