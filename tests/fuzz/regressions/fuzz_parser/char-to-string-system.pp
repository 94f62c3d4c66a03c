unit system;
interface
type Char = AnsiChar;
implementation
procedure p;
var s: ansistring; c: char;
begin
  c := 'a';
  s := c;
end;
end.
