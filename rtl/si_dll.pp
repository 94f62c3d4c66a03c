{ The start-up code of libraries; the linker takes it as a library's first
  unit.  Empty until the code generator needs it. }
{$mode zek}
unit si_dll;

interface

implementation

end.
