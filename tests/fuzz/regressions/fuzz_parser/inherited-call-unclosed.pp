{$mode objzek}
program i;
type
  TA = class
    procedure Run(n: integer); virtual;
  end;
  TB = class(TA)
    procedure Run(n: integer); override;
  end;
procedure TA.Run(n: integer);
begin
end;
procedure TB.Run(n: integer);
begin
  inherited Run(1;
end;
begin
end.
