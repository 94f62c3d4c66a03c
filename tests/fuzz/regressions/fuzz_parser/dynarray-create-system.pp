unit system;
interface
type TA = array of longint;
implementation
procedure p;
var a: TA;
begin
  a := TA.create(1, 2);
end;
end.
