program uses_failing;
uses abort_used;
begin
end.
