program generic_method;
{$mode objzek}
type
  generic G<T> = class
    procedure m;
  end;
procedure G.m;
begin
  {$fatal generic}
end;
begin
end.
