{ The unit a program or unit that uses variants loads: it installs the
  variant manager.  Empty so far. }
{$mode zek}
unit variants;

interface

implementation

end.
