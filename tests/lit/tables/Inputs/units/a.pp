unit a;
interface
uses b, c;
implementation
initialization
  cv := 3;
end.
