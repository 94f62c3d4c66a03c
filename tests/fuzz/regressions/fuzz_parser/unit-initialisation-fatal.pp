unit fuzzprog;
interface
implementation
begin
  x := 1
end.
