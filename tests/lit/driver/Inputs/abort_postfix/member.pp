program member;
type
  R = record a: integer; end;
var
  x: R;
begin
  x.a{$fatal member} := 1;
end.
