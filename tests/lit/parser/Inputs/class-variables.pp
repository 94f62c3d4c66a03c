{$mode objzek}
program classvars;
type
  TCounter = class
    class var count: LongInt;
    class procedure Bump;
    procedure Reset;
  end;
class procedure TCounter.Bump; begin count := count + 1; end;
procedure TCounter.Reset; begin count := 0; end;
var t: TCounter; i: LongInt;
begin
  TCounter.count := 4;
  i := t.count;
  TCounter.Bump;
end.
