program grtuse;
{$mode objzek}
uses grt;
var i: LongInt;
begin
  i := specialize Twice<LongInt>(4);
end.
