program unknown;
procedure a;
begin
end;
begin
  a := b + c * (d -
