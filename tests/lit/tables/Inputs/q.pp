program q;
uses strs;
begin
end.
