unit ulast;

interface

implementation

finalization
  writeln('finalization-only unit after P');
end.
