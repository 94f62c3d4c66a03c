{ The start-up code of libraries; the linker takes it as a library's first
  unit.  A host that loads the library calls "_initialize" (exported by
  name) once before any other export: it notes the top of the stack for
  the heap and runs the library's main routine, which initialises the
  units and runs the library's own block. }
{$mode zek}
{$modeswitch exceptions}
unit si_dll;

interface

implementation

procedure zek_library_main; external name 'PASCALMAIN';

{ In the branchful exception mode an exception that leaves the library's
  main routine (a unit's initialisation or the library's block) would come
  back to the host as an ordinary return and leave the pending flag set for
  every later export: it ends the library's run with runtime error 217, as
  one that leaves an exported routine does. }
procedure zek_initialize_library;
begin
{$ifdef ZEK_WASM_THREADS}
  zek_threads_start_up;
{$endif}
{$if defined(ZEK_WASM_LEGACY_EXCEPTIONS) or defined(ZEK_WASM_EXNREF_EXCEPTIONS) or defined(ZEK_WASM_NO_EXCEPTIONS)}
  zek_library_main;
{$else}
  try
    zek_library_main;
  except
    repeat
      try
        __zek_export_exception_escaped;
      except
      end;
    until False;
  end;
{$endif}
end;

{ The stack pointer is read before any frame lowers it, so the heap
  starts above the whole stack. }
procedure zek_initialize; assembler; nostackframe;
asm
  global.get $__stack_pointer
  call $zek_heap_note_stack_top
  call $zek_initialize_library
end;

exports
  zek_initialize name '_initialize';

end.
