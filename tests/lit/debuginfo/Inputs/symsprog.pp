program symsprog;
uses symsunit;
var
  q: TPoint;
begin
  q := origin;
  WriteLn(q.x, ' ', tv);
end.
