{$mode delphi}
program generic_result;
type
  G<T> = class
    function f: G<G<T>>.;
  end;
begin
end.
