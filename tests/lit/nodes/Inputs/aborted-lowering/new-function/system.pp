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
  R = record s: ansistring; end;
  PR = ^R;
implementation
procedure p;
var
  p: PR;
begin
  p := new(PR);
end;
end.
