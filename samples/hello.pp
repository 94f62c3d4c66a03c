{ The sample that `make run` compiles, links and runs. }
program hello;
begin
  writeln('Hello')
end.
