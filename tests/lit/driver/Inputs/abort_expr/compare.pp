{$mode delphi}
program compare;
var a, b: longint;
begin
  if (a < b) = (b < {$fatal compare} a) then ;
end.
