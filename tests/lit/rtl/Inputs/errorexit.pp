{ Ends with the run-time error that the defined symbol names; the unit
  errorexit_unit writes when it is finalised. }
program errorexit;

uses errorexit_unit;

var
  b: byte;
  i, big: longint;

begin
  writeln('before');
  write('partial line');
  big := 65536;
  i := 300;
{$ifdef OVERFLOW}
  {$Q+}
  big := big * big;
  {$Q-}
{$endif}
{$ifdef RANGE}
  {$R+}
  b := i;
  {$R-}
{$endif}
{$ifdef RUNERROR}
  RunError(216);
{$endif}
{$ifdef FINAL}
  FailInFinalization := true;
{$endif}
{$ifdef HALT}
  Halt(7);
{$endif}
  writeln;
  writeln('after ', big, ' ', b);
end.
