program literal;
var a, b: longint;
begin
  a := b + a * (b - 1 {$fatal literal});
end.
