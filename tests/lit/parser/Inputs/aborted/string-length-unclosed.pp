program s;
var v: string[5;
begin
end.
