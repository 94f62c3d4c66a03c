program hello;
begin
  WriteLn('Hello')
end.
