program local_proctype;
procedure p;
type
  F = procedure(x: longint) of;
begin
end;
begin
end.
