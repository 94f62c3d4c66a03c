{$mode objzek}
program p;
type
  TBox = class
  public type
    TInner = LongInt;
  end;
var x: LongInt;
begin
  x := TBox.TInner(x + 1;
end.
