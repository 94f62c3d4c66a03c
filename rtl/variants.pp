{ The unit a program or unit that uses variants loads: it installs the
  variant manager.  Empty so far. }
unit variants;

interface

implementation

end.
