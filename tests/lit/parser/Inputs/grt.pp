unit grt;
{$mode objzek}
interface
generic function Twice<T>(x: T): T;
implementation
generic function Twice<T>(x: T): T;
begin
  Result := x + x;
end;
end.
