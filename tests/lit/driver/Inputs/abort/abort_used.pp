unit abort_used;
interface
procedure p;
implementation
procedure p;
  procedure q;
  begin
    {$fatal used unit}
  end;
begin
end;
end.
