unit b;
interface
uses c;
implementation
initialization
  cv := 2;
end.
