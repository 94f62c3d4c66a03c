{ The sample that `make run` compiles. }
program hello;
begin
end.
