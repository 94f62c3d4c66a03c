program sets;
var s: set of byte;
begin
  s := [1, 2..3, 4 {$fatal set}];
end.
