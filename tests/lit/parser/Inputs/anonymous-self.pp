program anonself;
{$mode objzek}{$modeswitch anonymousfunctions}
type
  TEvent = procedure(x: integer) of object;
  TC = class
    Field: integer;
    FOnEvent: TEvent;
    procedure Setup;
  end;

procedure Fire(e: TEvent); begin e(1) end;

procedure TC.Setup;
begin
  FOnEvent := procedure(x: integer) begin Self.Field := x end;
  FOnEvent := procedure(x: integer) begin Field := x + Field end;
  FOnEvent := procedure(x: integer) begin end;
  Fire(procedure(x: integer) begin Field := x end);
  FOnEvent(2);
end;

begin
end.
