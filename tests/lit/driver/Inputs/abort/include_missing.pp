program include_missing;
procedure a;
  procedure b;
  begin
    {$i abort_missing.inc}
  end;
begin
end;
begin
end.
