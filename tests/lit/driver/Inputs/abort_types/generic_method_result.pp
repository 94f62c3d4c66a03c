{$mode delphi}
program generic_method_result;
type
  G<T> = class end;
  C = class
    function f<T>: G<G<T>>.;
  end;
begin
end.
