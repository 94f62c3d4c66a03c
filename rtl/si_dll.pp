{ The start-up code of libraries; the linker takes it as a library's first
  unit.  A host that loads the library calls "_initialize" (exported by
  name) once before any other export: it runs the library's main routine,
  which initialises the units and runs the library's own block. }
{$mode zek}
unit si_dll;

interface

implementation

procedure zek_library_main; external name 'PASCALMAIN';

procedure zek_initialize;
begin
  zek_library_main;
end;

exports
  zek_initialize name '_initialize';

end.
