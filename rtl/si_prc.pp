{ The start-up code of programs; the linker takes it as a program's first
  unit.  The host starts a WASI program at "_start" (exported by name: the
  linker is told there is no entry), which runs the
  program's main routine: that initialises the units, runs the program's
  block and ends through the system unit's exit, which finalises the units
  and ends the process with the exit code.  Should the main routine return
  all the same, the exit is taken here. }
{$mode zek}
{$modeswitch exceptions}
unit si_prc;

interface

implementation

procedure zek_program_main; external name 'PASCALMAIN';
procedure zek_program_exit; external name 'zek_do_exit';
procedure zek_program_exception_escaped; external name 'zek_note_escaped_exception';

{ An exception that leaves the main routine, or a unit's initialisation or
  finalisation, arrives here (in the native exception modes it would
  otherwise reach the host, which reports a crash): it is noted, and the
  exit then ends the program with runtime error 217.  Should a unit's
  finalisation raise again during that exit, the exit goes on with the
  units before it.  (Without exceptions a raise ends the program where it
  happens.) }
procedure zek_start; public name '_start';
var
  started, finished: Boolean;
begin
  started := False;
  finished := False;
  repeat
    try
      if not started then
      begin
        started := True;
        zek_program_main;
      end;
      zek_program_exit;
      finished := True;
    except
      zek_program_exception_escaped;
    end;
  until finished;
end;

exports
  zek_start name '_start';

end.
