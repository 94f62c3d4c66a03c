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
  TA = array of longint;
implementation
procedure p;
var
  d: TA;
begin
  setlength(d, 3);
end;
end.
