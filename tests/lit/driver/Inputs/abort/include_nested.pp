program include_nested;
procedure a;
  procedure b;
  begin
    {$i abort_fatal.inc}
  end;
begin
end;
begin
end.
