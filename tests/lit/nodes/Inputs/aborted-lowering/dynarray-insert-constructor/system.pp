{$mode zek}
unit system;
{$modeswitch class}
{$modeswitch out}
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
  insert([1, 2], d, 0);
end;
end.
