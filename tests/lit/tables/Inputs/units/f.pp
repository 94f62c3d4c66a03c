unit f;
interface
implementation
uses c;
finalization
  cv := 4;
end.
