{ progen seed=170916 safe=0 }
{ a 64-bit shift by 38 stored into a SmallInt was done in 32 bits, its count masked to 6 }
{$mode delphi}
program s;
var b: Byte; k: LongInt; w: LongWord; r: SmallInt;
begin
  b := 33; k := 9; w := 74;
  r := (b - (k and w)) shl 38;
  writeln('V1 ', r); {=0}
end.
