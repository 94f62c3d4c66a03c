program assign;
var a: longint;
begin
  a := {$fatal assignment} 1;
end.
