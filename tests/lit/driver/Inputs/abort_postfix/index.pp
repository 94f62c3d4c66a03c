program index;
var
  x: array[1..2] of integer;
begin
  x[1{$fatal index}] := 1;
end.
