{$mode zek}
unit system;
{$modeswitch class}
{$modeswitch out}
{$modeswitch defaultparameters}
interface
type
  Char = AnsiChar;
  Real = Double;
  PChar = ^Char;
  ValSInt = LongInt;
  ValUInt = LongWord;
implementation
procedure p;
var
  i, j, k: longint;
begin
  if i in [j, k] then ;
end;
end.
