{ Ends with the run-time error its first argument names; the unit
  errorexit_unit writes when it is finalised. }
program errorexit;

uses errorexit_unit;

var
  kind: string[20];
  b: byte;
  i, big: longint;

begin
  kind := ParamStr(1);
  writeln('before ', kind);
  write('partial line');
  big := 65536;
  if kind = 'overflow' then
  begin
    {$Q+}
    big := big * big;
    {$Q-}
  end
  else if kind = 'range' then
  begin
    i := 300;
    {$R+}
    b := i;
    {$R-}
  end
  else if kind = 'runerror' then
    RunError(216)
  else if kind = 'final' then
    FailInFinalization := true
  else if kind = 'halt' then
    Halt(7);
  writeln;
  writeln('after ', kind, ' ', big, ' ', b);
end.
