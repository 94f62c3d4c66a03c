program hoist;
var
  r: Double;

function scale(x: Double): Double;
begin
  scale := x * 2.5 + 2.5;
end;

procedure many(var s: Double);
begin
  s := s * 1.25;
  WriteLn(s:0:3);
  s := s + 1.25;
  WriteLn(s:0:3);
  s := s - 1.25;
  WriteLn(s:0:3);
end;

begin
  r := scale(2.0);
  WriteLn(r:0:3);
  many(r);
end.
