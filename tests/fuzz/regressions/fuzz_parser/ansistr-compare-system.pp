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
  a, b: ansistring;
begin
  if a = b then ;
end;
end.
