unit unit_implementation;
interface
procedure p;
implementation
procedure p;
  procedure q;
  begin
    {$fatal implementation}
  end;
begin
end;
end.
