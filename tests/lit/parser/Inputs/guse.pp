program guse;
{$mode objzek}
uses gu;
type
  TL = specialize TList<LongInt>;
var l: TL;
begin
  l := TL.Create;
  l.Put(3);
  if l.Get = 3 then ;
end.
