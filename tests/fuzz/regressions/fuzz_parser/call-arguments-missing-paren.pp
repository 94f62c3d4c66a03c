program p;
procedure q(a, b: LongInt); begin end;
begin
  q(1, 2;
end.
