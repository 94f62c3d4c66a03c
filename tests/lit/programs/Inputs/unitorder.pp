program unitorder;
uses unitorder_fin, unitorder_a;
begin
  writeln('P')
end.
