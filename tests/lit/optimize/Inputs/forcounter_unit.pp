unit forcounter_unit;
{ The loops of a unit's routine leave counters that other routines read:
  one of the interface, read by the program, and one of the
  implementation, read by a later routine. }
interface

var
  shared_counter: LongInt;

procedure loop_unit_globals(count: LongInt);
procedure show_unit_global;

implementation

var
  g, total: LongInt;

procedure loop_unit_globals(count: LongInt);
begin
  total := 0;
  for g := 1 to count do total := total + 1;
  for shared_counter := 1 to 500 do total := total + 1;
end;

procedure show_unit_global;
begin
  WriteLn('unit ', g, ' ', total);
end;

end.
