program usesmissing;
uses nosuchunit;
begin
end.
