program al;
{$codealign recordmin=8}
type
  r = record a: byte; end;
{$codealign varmax=2}
var
  small: r;
  wide: int64;
  one: byte;
begin
end.
