unit c;
interface
var cv: longint;
implementation
initialization
  cv := 1;
end.
