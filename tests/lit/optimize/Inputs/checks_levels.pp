program checks_levels;
{ Values that reach checked operations through constant propagation: the
  checks stay run-time checks at every optimisation level. }
var
  big, i: LongInt;
  b: Byte;
begin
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
  b := i;
  big := big * big;
  WriteLn(b, ' ', big);
end.
