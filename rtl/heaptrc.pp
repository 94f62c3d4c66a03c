{ Heap tracing.  A program compiled with -gh loads this unit first, so
  that its initialisation comes before, and its finalisation after, those
  of the program's other units: from its initialisation on the heap counts
  the blocks it hands out and takes back, and reports a block freed twice
  or a pointer freed that is not from the heap (then runtime error 204);
  its finalisation reports on the standard error how many blocks were
  handed out and freed, and the blocks not freed with their bytes.
  Under pointer checks compiled code calls zek_checkpointer with every
  address it reaches through a pointer, before the access: an address in
  the free area at the bottom of the memory (nil and what lies near it)
  or beyond the memory is runtime error 216. }
{$mode zek}
unit heaptrc;

interface

{ The address about to be read or written through a pointer. }
procedure zek_checkpointer(p: Pointer);

implementation

procedure zek_checkpointer(p: Pointer);
begin
  if zek_is_invalid_address(p) then
    RunError(216);
end;

procedure zek_heap_trace_report;
var
  in_use, bytes, taken, freed: PtrUInt;
begin
  zek_heap_trace_counts(in_use, bytes, taken, freed);
  writeln(StdErr, 'Heap trace: ', taken, ' blocks allocated, ', freed, ' freed');
  if in_use = 0 then
    writeln(StdErr, 'Heap trace: all blocks freed')
  else
    writeln(StdErr, 'Heap trace: ', in_use, ' blocks not freed, ', bytes, ' bytes');
  Flush(StdErr);
end;

initialization
  zek_heap_trace_start;
finalization
  zek_heap_trace_report;
end.
