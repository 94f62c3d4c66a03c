{$mode objzek}
{ A traffic-light controller as a state machine over enumerations, with
  for-in loops over enumeration ranges, sets and arrays. }
program objzek_traffic_state_machine;

type
  TLight = (lRed, lRedAmber, lGreen, lAmber);
  TEvent = (eTick, ePedestrian, eFault, eRepair);
  TLights = set of TLight;

  TController = class
  private
    FState: TLight;
    FTicks: integer;
    FFault: boolean;
    FHistory: array of TLight;
    function Duration(l: TLight): integer;
  public
    constructor Create;
    procedure Handle(e: TEvent);
    property State: TLight read FState;
    function Visited: TLights;
  end;

const
  LightNames: array[TLight] of string = ('red', 'red+amber', 'green', 'amber');
  EventNames: array[TEvent] of string = ('tick', 'pedestrian', 'fault', 'repair');

constructor TController.Create;
begin
  inherited Create;
  FState := lRed;
  FTicks := 0;
end;

function TController.Duration(l: TLight): integer;
begin
  case l of
    lRed: Result := 3;
    lRedAmber: Result := 1;
    lGreen: Result := 4;
    lAmber: Result := 1;
  end;
end;

procedure TController.Handle(e: TEvent);
begin
  case e of
    eTick:
      if not FFault then
      begin
        inc(FTicks);
        if FTicks >= Duration(FState) then
        begin
          FTicks := 0;
          if FState = high(TLight) then
            FState := low(TLight)
          else
            FState := succ(FState);
          setlength(FHistory, length(FHistory) + 1);
          FHistory[high(FHistory)] := FState;
        end;
      end;
    ePedestrian:
      if FState = lGreen then
      begin
        FState := lAmber;
        FTicks := 0;
      end;
    eFault:
      begin
        FFault := true;
        FState := lAmber;
      end;
    eRepair:
      begin
        FFault := false;
        FState := lRed;
        FTicks := 0;
      end;
  end;
end;

function TController.Visited: TLights;
var
  l: TLight;
begin
  Result := [];
  for l in FHistory do
    Include(Result, l);
end;

const
  Script: array[1..16] of TEvent = (eTick, eTick, eTick, eTick, eTick, eTick,
    ePedestrian, eTick, eTick, eFault, eTick, eTick, eRepair, eTick, eTick, eTick);

var
  c: TController;
  e: TEvent;
  l: TLight;
  step: integer;
  seen: TLights;

begin
  c := TController.Create;
  step := 0;
  for e in Script do
  begin
    inc(step);
    c.Handle(e);
    writeln(step: 2, ' ', EventNames[e]: 10, ' -> ', LightNames[c.State]);
  end;
  seen := c.Visited;
  write('states reached by ticks:');
  for l in TLight do
    if l in seen then
      write(' ', LightNames[l]);
  writeln;
  write('never reached by ticks:');
  for l in [lRed..lAmber] - seen do
    write(' ', LightNames[l]);
  writeln;
  writeln('green after red: ', lGreen > lRed);
  c.Free;
end.
