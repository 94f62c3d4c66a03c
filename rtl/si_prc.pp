{ The start-up code of programs; the linker takes it as a program's first
  unit.  Empty until the code generator needs it. }
{$mode zek}
unit si_prc;

interface

implementation

end.
