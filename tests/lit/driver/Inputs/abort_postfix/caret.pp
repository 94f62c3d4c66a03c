program caret;
var
  x: ^integer;
begin
  x^{$fatal caret} := 1;
end.
