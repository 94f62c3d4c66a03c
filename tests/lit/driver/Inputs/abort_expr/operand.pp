program operands;
var a, b: longint;
begin
  a := b + (a * {$fatal operand} b);
end.
