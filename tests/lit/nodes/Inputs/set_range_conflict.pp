program set_range_conflict;
type
  TColour = (red, green, blue);
var
  e: TColour;
  n: integer;
begin
  e := red; n := 1;
  if 1 in [e, 1..2] then writeln('1');
  if 'a' in [n, 'a'..'b'] then writeln('a')
end.
