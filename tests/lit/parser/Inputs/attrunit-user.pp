{ Attribute classes of a unit, named with and without their suffix and
  through the unit's name. }
program attruser;
{$mode objzek}
{$modeswitch prefixedattributes}
uses attrunit;
type
  [TTag(4, 'four'), attrunit.TTag(5, 'five'), TTagAttribute(6, 'six')]
  TY = class(TX) end;
begin
end.
