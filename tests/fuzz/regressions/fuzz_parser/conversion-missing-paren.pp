program p;
var x: LongInt;
begin
  x := LongInt(x + 1;
end.
