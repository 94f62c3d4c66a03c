{ The internal resources unit: every program and library loads it, and
  unloads it again when no unit has resources.  Empty so far. }
{$mode zek}
unit zeintres;

interface

implementation

end.
