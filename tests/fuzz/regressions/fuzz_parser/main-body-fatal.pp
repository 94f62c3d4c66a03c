program p;
var v: LongInt;
begin
end.
