program nested;
procedure a;
  procedure b;
  begin
    {$fatal nested}
  end;
begin
end;
begin
end.
