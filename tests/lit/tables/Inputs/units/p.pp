program p;
uses f, a;
begin
end.
