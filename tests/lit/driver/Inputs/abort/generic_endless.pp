program generic_endless;
{$mode objzek}
type
  generic G<T> = record
    x: ^specialize G<specialize G<T>>;
  end;
var
  v: specialize G<longint>;
begin
end.
