{ The start-up code of programs; the linker takes it as a program's first
  unit.  The host starts a WASI program at "_start" (exported by name: the
  linker is told there is no entry), which notes the top of the stack for
  the heap and runs the program's main routine: that initialises the
  units, runs the program's block and ends through the system unit's exit,
  which finalises the units and ends the process with the exit code.
  Should the main routine return all the same, the exit is taken here.
  Where the target has threads, the host starts every further thread at
  "wasi_thread_start". }
{$mode zek}
{$modeswitch exceptions}
unit si_prc;

interface

implementation

procedure zek_program_main; external name 'PASCALMAIN';
procedure zek_program_exit; external name 'zek_do_exit';
procedure zek_program_exception_escaped; external name 'zek_note_escaped_exception';

{ Ends the program through the system unit's exit.  An exception that
  reaches here from a unit's finalisation is noted like the first, and the
  exit goes on with the units before it. }
procedure zek_exit_program;
var
  finished: Boolean;
begin
  finished := False;
  repeat
    try
      zek_program_exit;
      finished := True;
    except
      zek_program_exception_escaped;
    end;
  until finished;
end;

{ An exception that leaves the main routine, or a unit's initialisation or
  finalisation, arrives here (in the native exception modes it would
  otherwise reach the host, which reports a crash): it is noted, and the
  exit then ends the program with runtime error 217.  Should a unit's
  finalisation raise again during that exit, the exit goes on with the
  units before it.  (Without exceptions a raise ends the program where it
  happens.) }
procedure zek_start_program;
begin
{$ifdef ZEK_WASM_THREADS}
  zek_threads_start_up;
{$endif}
  try
    zek_program_main;
  except
    zek_program_exception_escaped;
  end;
  zek_exit_program;
end;

{ The entry: the stack pointer is read before any frame lowers it, so the
  heap starts above the whole stack. }
procedure zek_start; assembler; nostackframe; public name '_start';
asm
  global.get $__stack_pointer
  call $zek_heap_note_stack_top
  call $zek_start_program
end;

exports
  zek_start name '_start';

{$ifdef ZEK_WASM_THREADS}
{ A thread started by BeginThread.  An exception that leaves the thread's
  function ends the whole program with runtime error 217, as one that
  leaves the main routine does. }
procedure zek_thread_main(tid: LongInt; t: Pointer);
var
  escaped: Boolean;
begin
  zek_thread_enter(t);
  escaped := False;
  try
    zek_thread_run(t);
  except
    zek_program_exception_escaped;
    escaped := True;
  end;
  if escaped then
    zek_exit_program;
end;

{ The host's entry of a new thread, in its own instance of the module: its
  globals start as the main thread's did, so the stack pointer moves to
  the thread's own stack (the first field of the thread's record) before
  anything uses the stack.  After the thread's function the thread marks
  itself ended (the word at offset 4 of its record) and wakes whoever
  waits for it; that store is its last access to memory, as another
  thread may then free its stack.  (The routine keeps a frame, as the
  compiler gives one to every assembler routine with parameters; its
  entry and exit only read and set the stack pointer, never memory.) }
procedure zek_wasi_thread_start(tid: LongInt; t: Pointer); assembler; public name 'wasi_thread_start';
asm
  local.get 1
  i32.load
  global.set $__stack_pointer
  local.get 0
  local.get 1
  call $zek_thread_main
  local.get 1
  i32.const 4
  i32.add
  i32.const 1
  i32.atomic.store
  local.get 1
  i32.const 4
  i32.add
  i32.const -1
  memory.atomic.notify
  drop
end;

exports
  zek_wasi_thread_start name 'wasi_thread_start';
{$endif}

end.
