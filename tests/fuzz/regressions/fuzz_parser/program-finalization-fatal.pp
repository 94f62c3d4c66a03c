program p;
begin
end
finalization
  x := 1
end.
