{$mode objzek}
program inhCalls;
type
  TA = class
    x: LongInt;
    property PX: LongInt read x write x;
    procedure P(a: LongInt); virtual;
    class procedure CM; virtual;
    procedure Msg(var m); message 5;
    procedure Other(var m); message 7;
    procedure Named(var m); message 'named';
  end;
  TB = class(TA)
    procedure P(a: LongInt); override;
    class procedure CM; override;
    procedure Msg(var m); message 5;
    procedure Other(var m); message 8;
    procedure Named(var m); message 'named';
    procedure Fresh;
    procedure Props;
  end;
  TBHelper = class helper for TB
    procedure P(a: LongInt);
  end;
procedure TA.P(a: LongInt); begin x := a; end;
class procedure TA.CM; begin end;
procedure TA.Msg(var m); begin end;
procedure TA.Other(var m); begin end;
procedure TA.Named(var m); begin end;
procedure TB.P(a: LongInt); begin inherited; end;
class procedure TB.CM; begin inherited CM; end;
procedure TB.Msg(var m); begin inherited; end;
procedure TB.Other(var m); begin inherited; end;
procedure TB.Named(var m); begin inherited; end;
procedure TB.Fresh; begin inherited; end;
procedure TB.Props; begin inherited PX := inherited PX + 1; end;
procedure TBHelper.P(a: LongInt); begin inherited P(a); end;
var b: TB;
begin
  b.P(1);
end.
