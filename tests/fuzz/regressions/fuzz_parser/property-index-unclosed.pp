{$mode objzek}
program p;
type
  TBox = class
    function Get(i: integer): integer;
    property Items[i: integer]: integer read Get;
  end;
function TBox.Get(i: integer): integer;
begin
  Get := i;
end;
var b: TBox; x: integer;
begin
  x := b.Items[1;
end.
