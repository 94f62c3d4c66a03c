program dbgprog;

uses dbgunit;

var
  pair: TPair;

procedure Show(x: LongInt);
var
  doubled: LongInt;
begin
  doubled := x * 2;
  WriteLn(doubled)
end;

begin
  pair.a := 20;
  pair.b := 1;
  Show(Sum(pair))
end.
