program generic_specialised;
{$mode objzek}
type
  generic G<T> = class
    f: T;
    procedure m;
  end;
procedure G.m;
begin
  f := f +;
end;
var
  v: specialize G<longint>;
begin
end.
