{$mode objzek}
{$modeswitch advancedrecords}
unit mop_interface_unit;

interface

type
  TMarked = record
    Id: Integer;
    class operator Initialize(var r: TMarked);
  end;
  THolder = record
    Name: string;
    Marked: TMarked;
  end;

var
  Own: TMarked;
  Held: THolder;
  Counter: Integer;

implementation

class operator TMarked.Initialize(var r: TMarked);
begin
  Inc(Counter);
  r.Id := Counter;
end;

end.
