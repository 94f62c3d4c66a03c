program p;
var p: Pointer; x: LongInt;
begin
  p := @(x;
end.
