program p;
var s: string;
begin
  s := string(s;
end.
