{ The start-up code of programs; the linker takes it as a program's first
  unit.  The host starts a WASI program at "_start", which runs the
  program's main routine: that initialises the units, runs the program's
  block and ends through the system unit's exit, which finalises the units
  and ends the process with the exit code.  Should the main routine return
  all the same, the exit is taken here. }
{$mode zek}
unit si_prc;

interface

implementation

procedure zek_program_main; external name 'PASCALMAIN';
procedure zek_program_exit; external name 'zek_do_exit';

procedure zek_start; public name '_start';
begin
  zek_program_main;
  zek_program_exit;
end;

end.
