{ A unit with a public and a hidden variable and a thread variable, and a
  program that uses them. }
unit symsunit;
interface
type
  TPoint = record
    x, y: LongInt;
  end;
var
  origin: TPoint;
threadvar
  tv: LongInt;
implementation
var
  hidden: LongInt;
begin
  origin.x := 3;
  hidden := 1;
  tv := hidden;
end.
