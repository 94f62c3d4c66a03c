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
procedure zek_program_unhandled_exception; external name 'zek_unhandled_exception';

{ In the native exception modes an exception that leaves the main routine
  (or a unit's initialisation or finalisation) arrives here: it ends the
  program with runtime error 217 instead of the host's report of an
  uncaught exception.  In the branchful mode the system unit's exit sees
  the pending exception itself. }
{$ifdef ZEK_WASM_LEGACY_EXCEPTIONS}
  {$define ZEK_START_CATCHES}
{$endif}
{$ifdef ZEK_WASM_EXNREF_EXCEPTIONS}
  {$define ZEK_START_CATCHES}
{$endif}

procedure zek_start; public name '_start';
begin
{$ifdef ZEK_START_CATCHES}
  try
    zek_program_main;
    zek_program_exit;
  except
    zek_program_unhandled_exception;
  end;
{$else}
  zek_program_main;
{$endif}
  zek_program_exit;
end;

end.
