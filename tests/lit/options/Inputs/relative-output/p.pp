program p;
uses u;
begin
  writeln('twice ', Twice(21));
end.
