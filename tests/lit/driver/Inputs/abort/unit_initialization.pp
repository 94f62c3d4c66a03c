unit unit_initialization;
interface
implementation
procedure p;
begin
end;
initialization
  p;
  {$fatal initialization}
end.
