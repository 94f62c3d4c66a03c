program point;
type
  R = record a: integer; end;
var
  x: R;
begin
  x.{$fatal point}a := 1;
end.
