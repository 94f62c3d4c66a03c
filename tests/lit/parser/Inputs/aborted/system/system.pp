unit system;
interface
implementation
procedure p;
begin
  writeln(1);
end;
end.
