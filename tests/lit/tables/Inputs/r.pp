program r;
uses rsi;
begin
end.
