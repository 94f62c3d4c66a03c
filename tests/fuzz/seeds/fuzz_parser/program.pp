program fuzzprog;
begin
end.
