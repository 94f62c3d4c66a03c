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
  i, e: longint; s: shortstring;
begin
  val(s, i, e);
end;
end.
