{$mode objzek}
program p;
type
  TBox = class
    function Get(i: integer): integer;
    property Items[;
  end;
begin
end.
