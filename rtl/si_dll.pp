{ The start-up code of libraries; the linker takes it as a library's first
  unit.  A host that loads the library calls "_initialize" (exported by
  name) once before any other export: it notes the top of the stack for
  the heap and runs the library's main routine, which initialises the
  units and runs the library's own block. }
{$mode zek}
unit si_dll;

interface

implementation

procedure zek_library_main; external name 'PASCALMAIN';

procedure zek_initialize_library;
begin
{$ifdef ZEK_WASM_THREADS}
  zek_threads_start_up;
{$endif}
  zek_library_main;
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
