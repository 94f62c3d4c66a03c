program routine;
procedure a;
begin
  {$fatal routine}
end;
begin
end.
