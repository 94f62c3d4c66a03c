{ Heap tracing.  A program compiled with -gh loads this unit first.  Under
  pointer checks compiled code calls zek_checkpointer with every address
  it reaches through a pointer, before the access; the heap bookkeeping
  that would tell a valid address from a stale one comes with the heap
  manager, so every address passes for now. }
{$mode zek}
unit heaptrc;

interface

{ The address about to be read or written through a pointer. }
procedure zek_checkpointer(p: Pointer);

implementation

procedure zek_checkpointer(p: Pointer);
begin
end;

end.
